// Internal to the graphics layer and its back end: the geoset objects, the
// back end's two queries, and what models, fonts and the combiner read of a
// geoset.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

// One version of a geoset's data. Never changed once installed: a change
// builds a new record (copy on write), so a back end that fetched the old
// buffers by id is never handed a half-changed one.
class CIGrGeosetData : public CHandleObject {
public:
    TArray<uint16_t> m_indices;
    uint32_t m_usedGroupCount = 0;   // leading groups that take part
    uint32_t m_usedVertexCount = 0;  // leading vertices that take part
    TArray<uint8_t> m_vertices;      // m_vertexCount x m_vertexStride bytes
    TArray<uint32_t> m_groupVertexCount;     // one per group
    TArray<uint32_t> m_groupTransformCount;  // one per group, each 1..4
    // The transform indices of all groups, group after group: group g owns
    // the next m_groupTransformCount[g] entries.
    TArray<uint32_t> m_transformIndex;
    uint32_t m_vertexFvf = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexStride = 0;
    uint32_t m_transformCount = 0;  // largest entry of m_transformIndex + 1
};

// The object behind an HGrGeoset (access key 'grgm'): a DDI id of type 4 and
// one reference of its current data record.
class CIGrGeoset : public CGrIdObject {
public:
    explicit CIGrGeoset(CIGrGeosetData* data);
    ~CIGrGeoset() override;

    CIGrGeosetData* m_data;
};

// The access key of every geometry handle (geosets and dynasets).
constexpr uint32_t GR_GEOMETRY_KEY = HANDLE_KEY("grgm");

// GrGeosetCreate's geoset with one reference for the caller and no handle.
CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                            uint32_t indexCount, const uint16_t* indices, uint32_t flags);
// The geoset behind a handle ("ptr" for a null or foreign one).
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);

// The data of a geoset by DDI id; a missing object ("Dereferenced id object
// of type %u is null.\n", logged with 4) or another type ("ptr->m_type ==
// type") is fatal.
const CIGrGeosetData* IGrGeosetFromId(uint32_t id);

// Back-end queries (query-table slots 16 and 17). The pointers stay valid
// until the geoset changes or goes.
void IGrGeosetGetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* usedVertexCount);
void IGrGeosetGetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices,
                          uint32_t* vertexFvf);

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset* geoset);   // used groups
uint32_t IGrGeosetGetId(const CIGrGeoset* geoset);
uint32_t IGrGeosetGetIndexCount(const CIGrGeoset* geoset);
uint32_t IGrGeosetGetTransformCount(const CIGrGeoset* geoset);
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset* geoset);  // used vertices
void IGrGeosetGetTransformLists(const CIGrGeoset* geoset,
                                const TArray<uint32_t>** groupTransformCount,
                                const TArray<uint32_t>** transformIndex);

// One bound per used group, over that group's vertices.
void IGrGeosetCalcGroupBounds(const CIGrGeoset* geoset, GrBound* bounds);

// GrGeosetIntersect (ray for radius 0, else cone) with the vertices of group
// g placed by groupMatrices[g] (one per used group) instead of stack 2.
bool IGrGeosetIntersectGroups(const CIGrGeoset* geoset, const GrMatrix* groupMatrices,
                              const MathVec3& origin, const MathVec3& direction, float radius,
                              float* dist);

// Converts all the geoset's vertices into destFvf at *vertexOffset, placed by
// worldMatrix (untransformed when null); when destFvf has texture
// coordinates, set 0 of those vertices goes through textureMatrix. Writes
// each index plus *vertexOffset at *indexOffset, then advances both offsets.
void IGrGeosetAppendTransformed(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                                uint16_t* destIndices, uint32_t* vertexOffset,
                                uint32_t* indexOffset, const GrMatrix* worldMatrix,
                                const GrMatrix* textureMatrix);

// Writes value {u, v} (or {0, 0}) into texture-coordinate set `set` of the
// first (geoset's vertex count) vertices of buffer, stride bytes apart;
// nothing when the geoset's own format has that set. set must be below the
// buffer format's set count ("texCoord < texCount").
void IGrGeosetSetTexCoordConstant(const CIGrGeoset* geoset, void* buffer, uint32_t bufferFvf,
                                  uint32_t stride, const float value[2], uint32_t set);
void IGrGeosetClearTexCoord(const CIGrGeoset* geoset, void* buffer, uint32_t bufferFvf,
                            uint32_t stride, uint32_t set);

// The number of triangles the last cast tested (past the outcode and facing
// checks), for the tests and the benchmark.
uint32_t IGrGeosetGetTrianglesTested();
// The number of points the casts' scratch arrays hold (they only grow).
uint32_t IGrGeosetGetScratchSize();
