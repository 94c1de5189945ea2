// Dynamic geometry and dynasets: locking and refilling, bounds, group tables
// and the back end's queries.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview.h"
#include "engine/gr/grview_int.h"

using namespace grtest;

namespace {

// Exercises dynamic geometry from both ends: through handles, as the game fills a dynaset, and
// through the device's query table, as the back end reads it. The fixture remembers each handle it
// creates and closes them before the base teardown, so a test closes only what it makes by other
// means. A recording geometry stands in where a test needs the shared base without a dynaset, or
// needs to see the exact arguments a fill passes on. Many checks look directly at the object
// behind the handle to tell reused storage from a fresh allocation.
class GrDynasetTest : public GrTest {
protected:
    void TearDown() override {
        for (HGrDynaset dynaset : m_dynasets)
            HandleClose(dynaset);
        GrTest::TearDown();
    }

    HGrDynaset Create(uint32_t fvf) {
        m_dynasets.push_back(GrDynasetCreate(fvf, 0));
        return m_dynasets.back();
    }

    std::vector<HGrDynaset> m_dynasets;
};

// Dynamic geometry that records what the back end hands its output.
class CRecordingGeometry : public CIGrDynGeometry {
public:
    uint32_t GetVertexFvf() const override { return 0x109; }
    uint32_t GetVertexCount() const override { return 7; }
    // Stores the pointers without reading or writing through them, so tests may pass buffers of
    // any size or content. It reports 1 in *transformed, the opposite of a dynaset, which shows
    // that the value comes from the object and not from the fill.
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override {
        m_vertexCount = vertexCount;
        m_vertices = vertices;
        m_vertexFvf = vertexFvf;
        m_indexCount = indexCount;
        m_indices = indices;
        m_transform = transform;
        m_view = view;
        m_renderFlags = renderFlags;
        *transformed = 1;
    }
    uint32_t m_vertexCount = 0, m_vertexFvf = 0, m_indexCount = 0, m_renderFlags = 0;
    void* m_vertices = nullptr;
    uint16_t* m_indices = nullptr;
    const GrMatrix* m_transform = nullptr;
    const GrMatrix* m_view = nullptr;
};

// Copies into a vector so that EXPECT_EQ can compare whole tables by content.
std::vector<uint32_t> GrdynArray(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.Ptr(), array.Ptr() + array.Count());
}

TEST_F(GrDynasetTest, VertexLocksGrowTheArrayAndKeepItsContents) {
    constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;  // 32 bytes
    HGrDynaset handle = Create(FVF);
    const CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    EXPECT_EQ(dynaset->m_vertexSize, 32u);

    // 10 vertices of 32 bytes make 320, and the array's count is in bytes.
    auto* first = static_cast<uint8_t*>(GrDynasetLockVertices(handle, 10));
    EXPECT_EQ(dynaset->m_vertices.Count(), 320u);
    EXPECT_GE(MemSize(first), 320u);
    for (uint32_t i = 0; i < 320; ++i)
        first[i] = (uint8_t)i;
    GrDynasetUnlockVertices(handle, MathVec3{0, 0, 0}, MathVec3{1, 1, 1});

    // Shrinking to 4 vertices must keep the same storage: the count drops to 4 x 32 = 128 bytes,
    // the pointer stays equal, and the bytes written under the first lock are still there.
    auto* second = static_cast<uint8_t*>(GrDynasetLockVertices(handle, 4));
    EXPECT_EQ(second, first);
    EXPECT_EQ(dynaset->m_vertices.Count(), 128u);
    EXPECT_EQ(dynaset->m_vertexCount, 4u);
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(second[i], (uint8_t)i) << i;
    GrDynasetUnlockVertices(handle, MathVec3{0, 0, 0}, MathVec3{1, 1, 1});
}

TEST_F(GrDynasetTest, IndexLocksAndCopiesSetTheIndexCount) {
    HGrDynaset handle = Create(GR_FVF_POSITION);
    const CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    uint16_t* indices = GrDynasetLockIndices(handle, 6);
    for (uint16_t i = 0; i < 6; ++i)
        indices[i] = i;
    GrDynasetUnlockIndices(handle);
    EXPECT_EQ(dynaset->GetIndexCount(), 6u);

    // A smaller lock reuses the block, so the third index still holds the 2 written under the
    // first lock.
    uint16_t* again = GrDynasetLockIndices(handle, 3);
    EXPECT_EQ(again, indices);
    EXPECT_EQ(again[2], 2);
    GrDynasetUnlockIndices(handle);
    EXPECT_EQ(dynaset->GetIndexCount(), 3u);

    const uint16_t copied[4] = {9, 8, 7, 6};
    GrDynasetSetIndices(handle, 4, copied);
    EXPECT_EQ(dynaset->GetIndexCount(), 4u);
    // Four 16-bit indices take 8 bytes.
    EXPECT_EQ(std::memcmp(dynaset->m_index.Ptr(), copied, 8), 0);
    GrDynasetSetIndices(handle, 0, nullptr);
    EXPECT_EQ(dynaset->GetIndexCount(), 0u);
    // The null pointer shows that the storage was released, not merely counted as empty.
    EXPECT_EQ(dynaset->m_index.Ptr(), nullptr);
}

TEST_F(GrDynasetTest, LockMisuseAndForeignHandlesAreFatal) {
    HGrDynaset handle = Create(GR_FVF_POSITION);
    // Nothing has been locked yet, so both unlocks must fail. The strings are the condition texts
    // that the assertions carry.
    EXPECT_ASSERTS(GrDynasetUnlockIndices(handle), "m_indicesLocked");
    EXPECT_ASSERTS(GrDynasetUnlockVertices(handle, MathVec3{}, MathVec3{}),
                   "m_verticesLocked");
    GrDynasetLockIndices(handle, 3);
    EXPECT_ASSERTS(GrDynasetLockIndices(handle, 3), "!m_indicesLocked");
    // The two locks have separate flags, so locking vertices succeeds while the indices are still
    // locked.
    GrDynasetLockVertices(handle, 3);
    EXPECT_ASSERTS(GrDynasetLockVertices(handle, 3), "!m_verticesLocked");
    // These unlocks pass only if the rejected second locks left both flags set.
    GrDynasetUnlockIndices(handle);
    GrDynasetUnlockVertices(handle, MathVec3{}, MathVec3{});

    // A geoset handle carries the same access key but not a dynaset.
    const MathVec3 points[3] = {};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, points, 3, indices, 0);
    // The cast is needed because the handle types differ at compile time. At run time the key
    // matches, so the lookup succeeds and the type check is what fails.
    EXPECT_ASSERTS(GrDynasetLockIndices(reinterpret_cast<HGrDynaset>(geoset), 3),
                   "ptr->m_type == type");
    // The fixture tracks dynasets only, so the geoset is closed here.
    HandleClose(geoset);
}

TEST_F(GrDynasetTest, BoundsFollowTheBoxUnlessItReachesBeyondTheLimit) {
    struct Case {
        const char* name;
        MathVec3 min, max;
        bool cleared;
    };
    // The limit is inclusive: a box reaching exactly 1000000 is kept, while 1000001 on a single
    // axis clears everything. A NaN fails every comparison, so it takes the clearing path whether
    // it sits in min or max.
    const Case cases[] = {
        {"an ordinary box", {-1, -2, -3}, {1, 2, 3}, false},
        {"min below the limit", {-2000000, 0, 0}, {1, 1, 1}, true},
        {"max above the limit", {0, 0, 0}, {1, 1, 1000001}, true},
        {"at the limit", {-1000000, 0, 0}, {1000000, 1, 1}, false},
        // A cloth whose simulation went astray (file data out of range).
        {"a NaN min", {NAN, 0, 0}, {1, 1, 1}, true},
        {"a NaN max", {0, 0, 0}, {1, NAN, 1}, true},
    };
    HGrDynaset handle = Create(GR_FVF_POSITION);
    const CIGrDynaset* dynaset = IGrDynasetFromHandle(handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bounds are set by the vertex unlock, which requires a lock, so each case takes one
        // first. The same dynaset serves all cases, so a cleared result must also wipe the bounds
        // left by the case before.
        GrDynasetLockVertices(handle, 1);
        GrDynasetUnlockVertices(handle, c.min, c.max);
        GrBound want;
        if (c.cleared)
            std::memset(&want, 0, sizeof(want));
        else
            GrBoundFromBox(&want, c.min, c.max);
        EXPECT_EQ(std::memcmp(&dynaset->m_bounds, &want, sizeof(want)), 0);
    }
}

TEST_F(GrDynasetTest, GroupTablesFollowTheirDefaults) {
    struct Case {
        const char* name;
        uint32_t groupCount;
        std::vector<uint32_t> counts;  // empty: null
        std::vector<uint32_t> table;   // empty: null
        std::vector<uint32_t> wantCounts, wantTable;
        uint32_t wantTransforms;
    };
    // In the second case the groups use 2 + 1 = 3 table entries, and the largest, 4, gives 5
    // transforms. In the third, one entry serves three groups: the rest become 0, and 6 gives 7
    // transforms.
    const Case cases[] = {
        {"group count 0 is one group", 0, {}, {}, {1}, {0}, 1},
        {"given", 2, {2, 1}, {1, 4, 2}, {2, 1}, {1, 4, 2}, 5},
        {"table shorter than the groups", 3, {}, {6}, {1, 1, 1}, {6, 0, 0}, 7},
    };
    auto* geometry = new CRecordingGeometry;
    // Holds a reference for the whole test; the DecRef at the end releases it.
    geometry->IncRef();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IGrDynGeometryInitGroups(geometry, c.groupCount, c.counts.empty() ? nullptr : c.counts.data(),
                                 (uint32_t)c.table.size(), c.table.empty() ? nullptr : c.table.data());
        const TArray<uint32_t>* counts;
        const TArray<uint32_t>* table;
        // The pointers refer to the object's own arrays, not to copies, so they are fetched after
        // the init whose result they show.
        IGrDynGetGroupArrays(geometry, &counts, &table);
        EXPECT_EQ(GrdynArray(*counts), c.wantCounts);
        EXPECT_EQ(GrdynArray(*table), c.wantTable);
        EXPECT_EQ(geometry->m_transformCount, c.wantTransforms);
        EXPECT_EQ(geometry->m_groupCount, (uint32_t)c.wantCounts.size());
    }

    // The same object is initialized again, so the table must shrink from three entries to one,
    // and the transform count must fall from 7 to 3 + 1 = 4.
    IGrDynGeometryInit(geometry, 3);
    EXPECT_EQ(GrdynArray(geometry->m_transformIndex), (std::vector<uint32_t>{3}));
    EXPECT_EQ(geometry->m_transformCount, 4u);
    IGrDynGeometryInitGroups(geometry, 2, nullptr, 0, nullptr);
    // Set after the init, which clears the bounds. The box from 0 to 2 has its center at 1.
    IGrDynSetBounds(geometry, MathVec3{0, 0, 0}, MathVec3{2, 2, 2});
    // Zeroed, with one element more than there are groups, so that a write past the second group
    // would show.
    GrBound bounds[3] = {};
    IGrDynGetGroupBounds(geometry, bounds);
    EXPECT_EQ(bounds[0].m_center.x, 1);
    EXPECT_EQ(bounds[1].m_center.x, 1);
    EXPECT_EQ(bounds[2].m_center.x, 0);  // two groups only
    IGrDynClearBounds(geometry);
    EXPECT_EQ(geometry->m_bounds.m_sphereRadius, 0);
    // A group without transforms is not allowed, so an explicit count of 0 must assert; a null
    // count array would have meant 1.
    const uint32_t zero[1] = {0};
    EXPECT_ASSERTS(IGrDynGeometryInitGroups(geometry, 1, zero, 0, nullptr),
                   "m_groupTransformCount[group]");
    geometry->DecRef();
}

TEST_F(GrDynasetTest, TheBackEndQueriesReadTheDynasetById) {
    QuietDevice();
    ASSERT_TRUE(rec.queries);
    // Table slots are cast to the signature of the real query. Taking it by decltype keeps the
    // cast in step if a query's parameters change.
    auto getFormat = reinterpret_cast<decltype(&IGrDynasetGetFormat)>(
        rec.queries->slot[DDI_QUERY_DYNASET_GET_FORMAT]);
    auto getIndexCount = reinterpret_cast<decltype(&IGrDynasetGetIndexCount)>(
        rec.queries->slot[DDI_QUERY_DYNASET_GET_INDEX_COUNT]);
    auto getVertexCount = reinterpret_cast<decltype(&IGrDynasetGetVertexCount)>(
        rec.queries->slot[DDI_QUERY_DYNASET_GET_VERTEX_COUNT]);
    auto fill = reinterpret_cast<decltype(&IGrDynasetFill)>(rec.queries->slot[DDI_QUERY_DYNASET_FILL]);

    constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;  // 16 bytes
    HGrDynaset handle = Create(FVF);
    const uint32_t id = IGrDynasetFromHandle(handle)->m_ddiId;
    auto* vertices = static_cast<uint8_t*>(GrDynasetLockVertices(handle, 3));
    // The product is cut to a byte, so at i = 37 the value 259 is stored as 3. The varying pattern
    // exposes a copy that is shifted or too short.
    for (uint32_t i = 0; i < 48; ++i)
        vertices[i] = (uint8_t)(i * 7);
    GrDynasetUnlockVertices(handle, MathVec3{0, 0, 0}, MathVec3{1, 1, 1});
    const uint16_t indices[3] = {2, 1, 0};
    GrDynasetSetIndices(handle, 3, indices);
    EXPECT_EQ(getFormat(id), FVF);
    EXPECT_EQ(getVertexCount(id), 3u);
    EXPECT_EQ(getIndexCount(id), 3u);

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1, 100, 1, GR_PERSPECTIVE_VERTICAL);
    CGrView* view = GrViewGetCurrent();
    uint8_t outVertices[48] = {};
    uint16_t outIndices[3] = {};
    // Starts at a value the fill does not produce, so the 0 expected below must have been written.
    uint32_t transformed = 7;
    // The null transform is fine here because a dynaset's output ignores that argument.
    fill(3, outVertices, FVF, 3, outIndices, id, view->m_ddiId, nullptr, &transformed, 0);
    EXPECT_EQ(std::memcmp(outVertices, vertices, 48), 0);
    EXPECT_EQ(std::memcmp(outIndices, indices, 6), 0);
    EXPECT_EQ(transformed, 0u);
    // Each of these three calls gets one argument wrong, so just one assertion can match. They
    // fire before any copying, so the 48-byte buffer is not overrun by the 64 bytes that 4
    // vertices would take.
    EXPECT_ASSERTS(fill(4, outVertices, FVF, 3, outIndices, id, view->m_ddiId, nullptr,
                        &transformed, 0),
                   "vertexCount == m_vertexCount");
    EXPECT_ASSERTS(fill(3, outVertices, FVF, 2, outIndices, id, view->m_ddiId, nullptr,
                        &transformed, 0),
                   "indexCount == m_index.Count()");
    EXPECT_ASSERTS(fill(3, outVertices, GR_FVF_POSITION, 3, outIndices, id, view->m_ddiId,
                        nullptr, &transformed, 0),
                   "vertexFvf == m_vertexFvf");
    GrDynasetSetIndices(handle, 0, nullptr);
    EXPECT_EQ(getIndexCount(id), 0u);

    // Other geometry gets the transform, the view matrix and the flags as
    // they came.
    auto* recording = new CRecordingGeometry;
    recording->IncRef();
    IGrDynGeometryInit(recording, 0);
    // Only the addresses of this array and of the index buffer are compared, so their contents are
    // left unset.
    GrMatrix transforms[2];
    uint16_t someIndices[1];
    // The index buffer is passed with a count of 0 to show that the pointer is forwarded even when
    // there is nothing to write.
    fill(7, outVertices, 0x109, 0, someIndices, recording->m_ddiId, view->m_ddiId, transforms,
         &transformed, 0x2000);
    EXPECT_EQ(recording->m_vertexCount, 7u);
    EXPECT_EQ(recording->m_vertices, (void*)outVertices);
    EXPECT_EQ(recording->m_vertexFvf, 0x109u);
    EXPECT_EQ(recording->m_indices, someIndices);
    EXPECT_EQ(recording->m_transform, transforms);
    EXPECT_EQ(recording->m_view, IGrViewGetViewMatrix(view));
    EXPECT_EQ(recording->m_renderFlags, 0x2000u);
    EXPECT_EQ(transformed, 1u);

    // Missing objects are fatal.
    const uint32_t gone = recording->m_ddiId;
    recording->DecRef();
    EXPECT_ASSERTS(getFormat(gone), "ptr");
    // The dynaset id is still valid, so it is the view lookup that fails, before the mismatched
    // index and vertex arguments could matter.
    EXPECT_ASSERTS(fill(3, outVertices, FVF, 0, outIndices, id, 1000000, nullptr, &transformed, 0),
                   "ptr");
    // This test changed the projection, so the transform state is reset for whatever runs next.
    IGrTransformResetAll();
}

}  // namespace
