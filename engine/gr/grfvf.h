// Vertex formats: the 16-bit word that says which elements a vertex holds
// (in a fixed order and fixed sizes), the vertex size, and the converters
// that rewrite vertex arrays from one format into another, optionally placing
// each vertex by the matrix its group selects.
//
// Elements appear in this order, each only when its bit is set: position
// (3 f32), group (u32, converters use its low byte), normal (3 f32), diffuse
// (u32), tangent (3 f32), bitangent (3 f32), packed frame (3 u32: normal,
// tangent and bitangent packed), then texture-coordinate sets 0-7 (2 f32
// each), used contiguously from set 0.
//
// Pure functions over caller memory; any thread may call.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

enum : uint32_t {
    GR_FVF_POSITION = 0x1,
    GR_FVF_GROUP = 0x2,
    GR_FVF_NORMAL = 0x4,
    GR_FVF_DIFFUSE = 0x8,
    GR_FVF_TANGENT = 0x10,
    GR_FVF_BITANGENT = 0x20,
    GR_FVF_PACKED_FRAME = 0x40,
    GR_FVF_TEXCOORD0 = 0x100,  // set n is GR_FVF_TEXCOORD0 << n
};

// The bits of the first n texture-coordinate sets.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t n) {
    return ((1u << n) - 1) << 8;
}

// The number of texture-coordinate sets: one more than the highest set used.
constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    uint32_t count = 0;
    for (uint32_t n = 0; n < 8; ++n)
        if (fvf & (GR_FVF_TEXCOORD0 << n))
            count = n + 1;
    return count;
}

// Bytes per vertex of the format.
uint32_t GrFvfGetVertexSize(uint32_t fvf);

// The format of position, n texture-coordinate sets, normals when asked and
// the group element when there is more than one group; *size (when given)
// receives its vertex size.
uint32_t GrFvfBuild(bool normals, uint32_t texCoordSets, uint32_t groupCount, uint32_t* size);

// A unit vector as the u32 (X << 16) | (Y << 8) | Z, each component mapped
// from -1..1 onto 0..255.
uint32_t GrFvfPackVector(const MathVec3& vector);

// Writes count vertices of format destFvf from index first of dest on, taken
// from source of format sourceFvf. Elements the source lacks are zero (a
// packed frame is computed when the source has normal, tangent and
// bitangent); elements the destination lacks are dropped. With transform the
// position is placed as a point and the normal, tangent and bitangent
// rotated (not renormalised) by matrices[low byte of the vertex's group], or
// matrices[0] for a source without groups. A grouped source going to an
// ungrouped destination is always transformed. A transform into a grouped
// destination is a caller fault (fatal).
void ConvertFvf(void* dest, uint32_t first, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices, bool transform);

// ConvertFvf under its other name.
void GrFvfConvertAt(void* dest, uint32_t first, uint32_t destFvf, const void* source,
                    uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices,
                    bool transform);

// Rewrites texture-coordinate set (< the format's set count) of count vertices
// from index first by the 2-D part of the matrix: by its flags word, 0 only
// moves (nothing for no translation), GR_MATRIX_SCALE scales and moves u and
// v independently, anything else applies the full 2x2 part and translation.
void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix* matrix);
