// Internal to the graphics layer and its back end: dynamic geometry (the
// base of dynasets, cloth, particle clouds, lightning and streaks), the
// dynaset object, and the back end's four queries.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

// The base of every dynamic geometry object: a DDI id of type 2, its bounds
// and its group transform tables (filled by IGrDynGeometryInit or
// IGrDynGeometryInitGroups right after construction).
class CIGrDynGeometry : public CGrIdObject {
public:
    CIGrDynGeometry();

    virtual uint32_t GetModelKey() const { return 0; }
    virtual uint32_t GetVertexFvf() const = 0;
    // Writes vertexCount vertices of vertexFvf and indexCount indices (the
    // counts and format the object answered) into the back end's locked
    // buffers. transform is the draw item's combined transform array, view
    // the view state's view matrix and renderFlags the material's render
    // flags; *transformed becomes 1 when the vertices written are already in
    // view space, 0 when they are in the object's own space.
    virtual void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                                const GrMatrix* view, uint32_t* transformed,
                                uint32_t renderFlags) = 0;
    virtual uint32_t GetIndexCount() const { return 0; }
    virtual uint32_t GetVertexCount() const = 0;

    GrBound m_bounds;  // all zero when cleared
    TArray<uint32_t> m_groupTransformCount;  // one per group, each at least 1
    // The transform indices of the groups, group after group.
    TArray<uint32_t> m_transformIndex;
    uint32_t m_transformCount = 0;  // largest entry of m_transformIndex + 1
    uint32_t m_groupCount = 0;
};

// The object behind an HGrDynaset (access key 'grgm', shared by every
// geometry handle).
class CIGrDynaset : public CIGrDynGeometry {
public:
    explicit CIGrDynaset(uint32_t vertexFvf);

    uint32_t GetVertexFvf() const override { return m_vertexFvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override;
    uint32_t GetIndexCount() const override { return m_index.Count(); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index;     // grows by 128
    TArray<uint8_t> m_vertices;   // m_vertexCount x m_vertexSize bytes; grows by 256
    uint32_t m_vertexCount = 0;   // as of the last vertex lock
    uint32_t m_vertexFvf;
    uint32_t m_vertexSize;
};

// One group placed by transform t: transform counts [1], table [t], transform
// count t + 1, bounds cleared.
void IGrDynGeometryInit(CIGrDynGeometry* object, uint32_t transformIndex);
// max(groupCount, 1) groups; counts copied (each non-zero) or all 1; a table
// of max(groupCount, indexCount) entries copied (as far as given) or zeroed.
void IGrDynGeometryInitGroups(CIGrDynGeometry* object, uint32_t groupCount,
                              const uint32_t* groupTransformCount, uint32_t indexCount,
                              const uint32_t* transformIndex);
// Bounds from the box, cleared when a min coordinate lies below -1,000,000 or
// a max coordinate above 1,000,000.
void IGrDynSetBounds(CIGrDynGeometry* object, const MathVec3& min, const MathVec3& max);
void IGrDynClearBounds(CIGrDynGeometry* object);
// The bounds, once per group.
void IGrDynGetGroupBounds(const CIGrDynGeometry* object, GrBound* bounds);
void IGrDynGetGroupArrays(const CIGrDynGeometry* object,
                          const TArray<uint32_t>** groupTransformCount,
                          const TArray<uint32_t>** transformIndex);

// The dynaset behind a handle; another kind of object logs "Unexpected type
// on id object.  Expected %u, got %u.\n" and fails "ptr->m_type == type".
CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset);

// Back-end queries (query-table slots 10-13) by DDI id of type 2; a missing
// object or one of another type is fatal.
uint32_t IGrDynasetGetFormat(uint32_t id);
uint32_t IGrDynasetGetIndexCount(uint32_t id);
uint32_t IGrDynasetGetVertexCount(uint32_t id);
// Has the object write its vertices and indices into the back end's buffers:
// OutputVertices with the view state's (type 3) view matrix; transform,
// transformed and renderFlags pass through unchanged.
void IGrDynasetFill(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t* indices, uint32_t dynasetId, uint32_t viewId,
                    const GrMatrix* transform, uint32_t* transformed, uint32_t renderFlags);
