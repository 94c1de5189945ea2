// Model vertex formats: the model files' own vertex format word, its mapping
// to the graphics layer's GR_FVF bits (engine/gr/grfvf.h), building a format
// from its parts, interleaving separate component arrays into one vertex
// buffer, and the texture coordinate test that decides whether two seam
// vertices may be welded.
//
// Model format word: 0x1 position, 0x2 group number, 0x4 normal, 0x8 diffuse,
// 0x10 << k texture coordinate set k (k = 0..7, contiguous from set 0),
// 0x1000 tangent, 0x2000 bitangent; bits 14-31 mean nothing. In a vertex the
// components lie in GR_FVF order: position, group, normal, diffuse, tangent,
// bitangent, then the texture coordinate sets.
//
// Pure functions over caller memory; any thread may call.
#pragma once

#include <cstdint>

enum : uint32_t {
    MDL_FVF_POSITION = 0x1,
    MDL_FVF_GROUP = 0x2,
    MDL_FVF_NORMAL = 0x4,
    MDL_FVF_DIFFUSE = 0x8,
    MDL_FVF_TEXCOORD0 = 0x10,  // set k is MDL_FVF_TEXCOORD0 << k
    MDL_FVF_TANGENT = 0x1000,
    MDL_FVF_BITANGENT = 0x2000,
};

// The GR_FVF format of a model format: bits 0-3 stay, 12-13 move to 4-5,
// 4-11 move to 8-15; everything else is dropped.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf);

// The model format of a vertex with a position, n texture sets (n <= 8) and
// the parts asked for; the group component when forced or when there is more
// than one group. *format gets the format; the vertex size (also in *size when
// size is not null) is the result. Asserts "texSets <= 8".
uint32_t MdlFvfMake(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texSets,
                    uint32_t groupCount, uint32_t* format, uint32_t* size);

// Writes each component the GR_FVF format has (but diffuse) for count
// vertices of stride bytes into dest, from separate arrays: positions,
// normals, tangents and bitangents (3 floats per vertex) and texCoords[k]
// (2 floats per vertex) for set k. With groupCount above 0 the vertices get
// group numbers in runs: group g covers the next min(groupVertices[g],
// vertices left); vertices after the last run are not written. Asserts
// "destOffset + sourceSize <= destStride" for a component that does not fit
// and "index < vertexCount".
void MdlFvfFillVertices(void* dest, uint32_t grFvf, uint32_t stride, uint32_t count,
                        const float* positions, const float* normals, const float* tangents,
                        const float* bitangents, const float* const* texCoords,
                        uint32_t groupCount, const uint32_t* groupVertices);

// True when every texture coordinate of vertex a is within 1/256 of vertex
// b's (NaN never matches). Asserts "GR_FVF_TEXCOORDS(8) & grFvf".
bool MdlFvfTexCoordsMatch(uint32_t grFvf, uint32_t stride, const void* a, const void* b);

// The default impostor distance of a skeleton from its first bounding
// cylinder: max(top, 2 radius) * 5.2083335 / 0.76732701, clamped to
// 3000..16000.
float MdlDefaultImpostorDistance(float radius, float top);
