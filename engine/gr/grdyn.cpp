// Dynamic geometry and dynasets: the shared base, lock and refill, and the
// back end's queries.
#include "engine/gr/grdyn.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grview_int.h"

namespace {

// Keeps vertex and index arrays that a caller fills through a handle and the back end copies out
// by id while drawing. On the handle side, a lock sizes an array and returns its storage, and the
// matching unlock ends the write; the vertex unlock also supplies the bounds. On the id side,
// format and counts are queried first and then handed back to the fill, which dispatches to the
// object's own virtual output. Group tables live in the shared base and need an init call after
// construction, because the constructor only clears the bounds.
constexpr uint32_t GRDYN_GEOMETRY_KEY = HANDLE_KEY("grgm");
constexpr float BOUND_LIMIT = 1000000.0f;
constexpr unsigned INDEX_GROWTH = 128;
constexpr unsigned VERTEX_GROWTH = 256;

CGrIdObject* Deref(uint32_t type, uint32_t id) {
    return IGrIdDeref(type, id);
}

CIGrDynGeometry* GeometryFromId(uint32_t id) {
    return static_cast<CIGrDynGeometry*>(Deref(DDI_ID_DYNASET, id));
}

}  // namespace

CIGrDynGeometry::CIGrDynGeometry() : CGrIdObject(DDI_ID_DYNASET) {
    GrBoundClear(&m_bounds);
}

CIGrDynaset::CIGrDynaset(uint32_t vertexFvf)
    : m_vertexFvf(vertexFvf), m_vertexSize(GrFvfGetVertexSize(vertexFvf)) {
    m_index.SetChunkSize(INDEX_GROWTH);
    // This array counts bytes, not vertices, so a step of 256 covers eight vertices of 32 bytes.
    m_vertices.SetChunkSize(VERTEX_GROWTH);
}

void CIGrDynaset::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                 uint32_t indexCount, uint16_t* indices, const GrMatrix*,
                                 const GrMatrix*, uint32_t* transformed, uint32_t) {
    // The copies below take their sizes from the arguments, so these must match the stored state:
    // a larger count would read past the arrays, and another format would misread the stride.
    ASSERT(vertexFvf == m_vertexFvf);
    ASSERT(indexCount == m_index.Count());
    ASSERT(vertexCount == m_vertexCount);
    // An empty array can have a null pointer, which memcpy must not be given even for zero bytes.
    if (vertexCount)
        std::memcpy(vertices, m_vertices.Ptr(), (size_t)vertexCount * m_vertexSize);
    if (indexCount)
        std::memcpy(indices, m_index.Ptr(), (size_t)indexCount * 2);
    *transformed = 0;
}

void IGrDynGeometryInit(CIGrDynGeometry* object, uint32_t transformIndex) {
    IGrDynGeometryInitGroups(object, 1, nullptr, 1, &transformIndex);
}

void IGrDynGeometryInitGroups(CIGrDynGeometry* object, uint32_t groupCount,
                              const uint32_t* groupTransformCount, uint32_t indexCount,
                              const uint32_t* transformIndex) {
    ASSERT(object);
    if (!groupCount)
        groupCount = 1;
    object->m_groupCount = groupCount;
    object->m_groupTransformCount = TArray<uint32_t>(groupCount);
    for (uint32_t group = 0; group < groupCount; ++group) {
        object->m_groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        ASSERT_TEXT(object->m_groupTransformCount[group], "m_groupTransformCount[group]");
    }
    // A table given shorter than the group count is read for its own length
    // only; the remaining entries are 0.
    const uint32_t entries = groupCount > indexCount ? groupCount : indexCount;
    // With 3 groups and a one-entry table {6}, three entries are allocated and zeroed, and the
    // copy then overwrites only the first, giving {6, 0, 0}.
    object->m_transformIndex = TArray<uint32_t>(entries);
    object->m_transformIndex.Zero(0, entries);
    if (transformIndex)
        std::memcpy(object->m_transformIndex.Ptr(), transformIndex, 4 * (size_t)indexCount);
    // Recomputed from zero so that a repeated init forgets the old table. {1, 4, 2} gives 5, the
    // size a transform array needs for index 4 to be valid.
    object->m_transformCount = 0;
    for (uint32_t i = 0; i < entries; ++i)
        if (object->m_transformIndex[i] + 1 > object->m_transformCount)
            object->m_transformCount = object->m_transformIndex[i] + 1;
    GrBoundClear(&object->m_bounds);
}

void IGrDynSetBounds(CIGrDynGeometry* object, const MathVec3& min, const MathVec3& max) {
    // Written so that a NaN (a simulation gone astray) clears the bounds too.
    if (!(min.x >= -BOUND_LIMIT && min.y >= -BOUND_LIMIT && min.z >= -BOUND_LIMIT &&
          max.x <= BOUND_LIMIT && max.y <= BOUND_LIMIT && max.z <= BOUND_LIMIT))
        GrBoundClear(&object->m_bounds);
    else
        GrBoundFromBox(&object->m_bounds, min, max);
}

void IGrDynClearBounds(CIGrDynGeometry* object) {
    GrBoundClear(&object->m_bounds);
}

// The object keeps one bound for all its groups, so each group receives the whole box. The
// caller's array must hold m_groupCount entries.
void IGrDynGetGroupBounds(const CIGrDynGeometry* object, GrBound* bounds) {
    for (uint32_t group = 0; group < object->m_groupCount; ++group)
        bounds[group] = object->m_bounds;
}

void IGrDynGetGroupArrays(const CIGrDynGeometry* object,
                          const TArray<uint32_t>** groupTransformCount,
                          const TArray<uint32_t>** transformIndex) {
    *groupTransformCount = &object->m_groupTransformCount;
    *transformIndex = &object->m_transformIndex;
}

CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(dynaset, GRDYN_GEOMETRY_KEY));
    ASSERT(ptr);
    // Geosets share the access key, so the handle lookup alone does not prove the kind. The
    // mismatch is logged before the assertion because only the log carries both type numbers.
    if (ptr->m_type != DDI_ID_DYNASET)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n",
                DDI_ID_DYNASET, ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_DYNASET, "ptr->m_type == type");
    return static_cast<CIGrDynaset*>(ptr);
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    auto* dynaset = new CIGrDynaset(vertexFvf);
    // Must precede handing out the handle: until then the object has zero groups and empty tables.
    IGrDynGeometryInit(dynaset, transformIndex);
    return HandleCreate<HGrDynaset>(dynaset, "HGrDynaset", GRDYN_GEOMETRY_KEY);
}

uint16_t* GrDynasetLockIndices(HGrDynaset handle, uint32_t count) {
    CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    ASSERT_TEXT(!dynaset->m_indicesLocked, "!m_indicesLocked");
    dynaset->m_indicesLocked = 1;
    dynaset->m_index.SetCount(count, count);
    return dynaset->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset handle) {
    CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    ASSERT_TEXT(dynaset->m_indicesLocked, "m_indicesLocked");
    dynaset->m_indicesLocked = 0;
}

void* GrDynasetLockVertices(HGrDynaset handle, uint32_t count) {
    CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    ASSERT_TEXT(!dynaset->m_verticesLocked, "!m_verticesLocked");
    dynaset->m_verticesLocked = 1;
    // Recorded at the lock, so the count query already answers the new number while the caller is
    // still writing.
    dynaset->m_vertexCount = count;
    // Multiplied in 64 bits so that overflow is seen, not wrapped: 134217728 vertices of 32 bytes
    // make 4294967296, one more than the assertion lets through.
    const uint64_t bytes = (uint64_t)count * dynaset->m_vertexSize;
    ASSERT(bytes <= UINT32_MAX);
    dynaset->m_vertices.SetCount((unsigned)bytes, (unsigned)bytes);
    return dynaset->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset handle, const MathVec3& min, const MathVec3& max) {
    CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    ASSERT_TEXT(dynaset->m_verticesLocked, "m_verticesLocked");
    dynaset->m_verticesLocked = 0;
    IGrDynSetBounds(dynaset, min, max);
}

void GrDynasetSetIndices(HGrDynaset handle, uint32_t count, const uint16_t* indices) {
    CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    if (!count) {
        // Unlike a lock with count 0, this gives the storage back and leaves a null pointer;
        // indices may be null here.
        dynaset->m_index.SetAlloc(0, 0);
        return;
    }
    ASSERT(indices);
    dynaset->m_index.SetAlloc(count, count);
    std::memcpy(dynaset->m_index.Ptr(), indices, (size_t)count * 2);
}

uint32_t IGrDynasetGetFormat(uint32_t id) {
    return GeometryFromId(id)->GetVertexFvf();
}

uint32_t IGrDynasetGetIndexCount(uint32_t id) {
    return GeometryFromId(id)->GetIndexCount();
}

uint32_t IGrDynasetGetVertexCount(uint32_t id) {
    return GeometryFromId(id)->GetVertexCount();
}

void IGrDynasetFill(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t* indices, uint32_t dynasetId, uint32_t viewId,
                    const GrMatrix* transform, uint32_t* transformed, uint32_t renderFlags) {
    CIGrDynGeometry* geometry = GeometryFromId(dynasetId);
    // Both ids are resolved on every fill, so the view must exist even for geometry whose output
    // ignores the view matrix, as a dynaset's does.
    const auto* view = static_cast<const CGrView*>(Deref(DDI_ID_VIEW, viewId));
    geometry->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices, transform,
                             IGrViewGetViewMatrix(view), transformed, renderFlags);
}
