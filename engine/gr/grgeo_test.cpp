// Geosets: creation, copy on write with the back end's queries, and the ray,
// cone and cylinder casts against a brute-force reference.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grtrans.h"
#include "testsupport/logcapture.h"

using namespace grtest;

namespace {

// One mesh of the included reference table. Vertices are packed x, y, z triples without padding,
// so coordinate axis of vertex v sits at 3 * v + axis, and the same memory goes straight into
// GrGeosetCreate as GR_FVF_POSITION data.
struct CastMesh {
    uint32_t vertexCount;
    const float* vertices;
    uint32_t indexCount;
    const uint16_t* indices;
    // The three rows of the model matrix, loaded before each cast on this mesh. The vertices
    // themselves stay in the mesh's own space.
    float rows[3][4];
};

// One cast with its reference answer. For kinds 0 to 2, dist is the distance to beat and expected
// the result. A miss is stored as an expected value that is not below dist. Kinds 3 and 4 compare
// touched and ignore both distances.
struct CastCase {
    uint32_t mesh;
    uint32_t kind;  // 0-2 intersect by ray, cone, cylinder; 3-4 query by ray, cylinder
    float origin[3];
    float direction[3];
    float radius;
    float dist;
    float expected;
    // Bit t stands for triangle t, so a value of 5 means triangles 0 and 2. A mesh used by a query
    // case can therefore have at most 64 triangles.
    uint64_t touched;  // triangles the query collects, as bits
};

#include "engine/gr/grgeo_cast_reference.inc"

constexpr uint32_t FVF_GROUPED = GR_FVF_POSITION | GR_FVF_GROUP;  // 16 bytes

// Must match the layout FVF_GROUPED describes: 12 bytes of position, then the 4-byte group number.
// The creation test checks the resulting stride of 16.
struct GroupedVertex {
    float x, y, z;
    uint32_t group;
};

// Fixture that closes the geosets a test registers through Keep and puts the model matrix back to
// identity on both sides of a test. A matrix loaded by a cast test thus cannot shift the meshes of
// the next one.
class GrGeosetTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    }
    void TearDown() override {
        // The handles are closed before GrTest::TearDown, while the base fixture is still set up.
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTest::TearDown();
    }

    // Registers a handle for closing in TearDown and returns it, so that it can wrap a creation
    // call. A kept handle must not be closed by the test as well, and a creation that may be
    // refused with null is not passed through here.
    HGrGeoset Keep(HGrGeoset geoset) {
        m_geosets.push_back(geoset);
        return geoset;
    }

    // A geoset of positions only.
    HGrGeoset Positions(const std::vector<MathVec3>& points, const std::vector<uint16_t>& indices) {
        // Flags of 0 make the geoset copy both arrays, so callers may pass temporaries that are
        // gone after this statement.
        return Keep(GrGeosetCreate((uint32_t)points.size(), GR_FVF_POSITION, points.data(),
                                   (uint32_t)indices.size(), indices.data(), 0));
    }

    // Vertices of the given group sizes (group g's vertices carry g).
    std::vector<GroupedVertex> Groups(const std::vector<uint32_t>& sizes) {
        // The groups come out contiguous and in ascending order. Sizes {2, 3} give two vertices
        // with y = 0 and group 0, then three with y = 1 and group 1, with x counting from 0 again
        // in each group.
        std::vector<GroupedVertex> vertices;
        for (uint32_t g = 0; g < sizes.size(); ++g)
            for (uint32_t i = 0; i < sizes[g]; ++i)
                vertices.push_back({(float)i, (float)g, 0, g});
        return vertices;
    }

    std::vector<HGrGeoset> m_geosets;
};

const MathVec3 ORIGIN{0, 0, 0};
const MathVec3 FORWARD{0, 0, 1};
// Start distance for "nothing hit so far". Since a cast only lowers the distance, finding this
// value afterwards means a miss.
const float GRGEO_INF = INFINITY;

// Copies into a std::vector so that EXPECT_EQ can compare whole lists and print both on failure.
std::vector<uint32_t> GeoArray(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.Ptr(), array.Ptr() + array.Count());
}

// --- Creation ----------------------------------------------------------------

TEST_F(GrGeosetTest, GroupedCreationFillsTheGroupTablesAndDefaults) {
    // One creation call with the group tables it should leave behind. The want fields are written
    // out by hand, so each row shows how a missing or short input is completed.
    struct Case {
        const char* name;
        std::vector<uint32_t> groupSizes;
        uint32_t groupCount;
        // Transforms per group. When null is passed, each group is expected to get a count of 1.
        std::vector<uint32_t> transformCounts;  // empty: null
        // The flat list of transform numbers. A missing or short list is filled with zeros up to
        // the group count: counts {1, 2, 1} without a list expect three zeros, although the counts
        // add up to 4.
        std::vector<uint32_t> transformIndex;   // empty: null
        std::vector<uint32_t> wantCounts;
        std::vector<uint32_t> wantIndex;
        // One more than the largest number in the completed list: {0, 3, 1} gives 4, {7, 0, 0}
        // gives 8, and a list of zeros gives 1.
        uint32_t wantTransforms;
    };
    const Case cases[] = {
        {"counts and list given", {2, 3}, 2, {2, 1}, {0, 3, 1}, {2, 1}, {0, 3, 1}, 4},
        {"no counts: one transform each", {2, 3}, 2, {}, {4, 2}, {1, 1}, {4, 2}, 5},
        {"no list: all zero, one transform", {1, 1, 1}, 3, {1, 2, 1}, {}, {1, 2, 1}, {0, 0, 0}, 1},
        {"group count 0 is one group", {4}, 0, {}, {}, {1}, {0}, 1},
        {"a short list is padded with zeros", {1, 1, 1}, 3, {}, {7}, {1, 1, 1}, {7, 0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GroupedVertex> vertices = Groups(c.groupSizes);
        // The smallest mesh in the table has three vertices, so these indices are valid in each
        // row. The triangle is degenerate, which does not matter because nothing is cast here.
        const uint16_t indices[3] = {0, 1, 0};
        // An empty vector is turned into a null pointer explicitly, because data() of an empty
        // vector need not be null and the null case is what the rows describe.
        HGrGeoset handle = Keep(GrGeosetCreateGrouped(
            (uint32_t)vertices.size(), FVF_GROUPED, vertices.data(), 3, indices, c.groupCount,
            c.transformCounts.empty() ? nullptr : c.transformCounts.data(),
            (uint32_t)c.transformIndex.size(),
            c.transformIndex.empty() ? nullptr : c.transformIndex.data(), 0));
        const CIGrGeoset* geoset = IGrGeosetFromHandle(handle);
        const TArray<uint32_t>* counts;
        const TArray<uint32_t>* list;
        IGrGeosetGetTransformLists(geoset, &counts, &list);
        EXPECT_EQ(GeoArray(*counts), c.wantCounts);
        EXPECT_EQ(GeoArray(*list), c.wantIndex);
        EXPECT_EQ(IGrGeosetGetTransformCount(geoset), c.wantTransforms);
        // For the row with group count 0 this expects 1, since the completed counts hold a single
        // entry.
        EXPECT_EQ(IGrGeosetGetGroupCount(geoset), (uint32_t)c.wantCounts.size());
        // The vertices per group are not passed in. They are counted from the group number in each
        // vertex, so they must equal the sizes the vertices were built from.
        EXPECT_EQ(GeoArray(geoset->m_data->m_groupVertexCount), c.groupSizes);
        EXPECT_EQ(IGrGeosetGetVertexCount(geoset), (uint32_t)vertices.size());
        EXPECT_EQ(geoset->m_data->m_vertexStride, 16u);
    }
}

// Each faulty call is matched by the text of the assertion it trips, so rewording one of those
// conditions in the engine means changing the string here too.
TEST_F(GrGeosetTest, CreationFaultsAreFatal) {
    std::vector<GroupedVertex> vertices = Groups({2, 2});
    const uint16_t indices[3] = {0, 1, 2};
    // The second group has no transform at all, which the creation must refuse even though the
    // first entry is fine.
    const uint32_t zeroCount[2] = {1, 0};
    EXPECT_ASSERTS(GrGeosetCreate(4, GR_FVF_NORMAL, vertices.data(), 3, indices, 0),
                   "vertexFvf & GR_FVF_POSITION");
    // Two groups are asked for, but the format has no group field to tell which vertex belongs
    // where. With a count of 0 or 1 the same format would be accepted.
    EXPECT_ASSERTS(GrGeosetCreateGrouped(4, GR_FVF_POSITION, vertices.data(), 3, indices, 2,
                                         nullptr, 0, nullptr, 0),
                   "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    EXPECT_ASSERTS(GrGeosetCreateGrouped(4, FVF_GROUPED, vertices.data(), 3, indices, 2, zeroCount,
                                         0, nullptr, 0),
                   "geo->groupTransformCount[group]");
    EXPECT_ASSERTS(IGrGeosetFromHandle(nullptr), "ptr");
    // A dynaset handle carries the same access key but not a geoset.
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    // The cast gets the wrong handle type past the compiler, so that the run-time type check is
    // what stops it.
    EXPECT_ASSERTS(IGrGeosetFromHandle(reinterpret_cast<HGrGeoset>(dynaset)),
                   "ptr->m_type == type");
    // Closed by hand because Keep only takes geoset handles.
    HandleClose(dynaset);
}

// Unlike the fatal faults above, a bad group number is treated as bad data: creation returns null
// and logs one diagnostic, and the program goes on.
TEST_F(GrGeosetTest, VertexGroupsBeyondTheCountRefuseTheGeoset) {
    struct Case {
        const char* what;
        uint32_t groups[4];
        uint32_t groupCount;
        uint32_t flags;
        bool refused;
    };
    // Valid groups run from 0 to count - 1, so with a count of 2 the value 2 is the first bad one.
    // 0xFFFFFFFF catches a check written as group + 1 <= count, where the sum would wrap to 0 and
    // pass. A count of 0 is taken as 1, which makes group 1 invalid.
    const Case cases[] = {
        {"every group below the count", {0, 1, 1, 0}, 2, 0, false},
        {"the last vertex at the count", {0, 0, 1, 2}, 2, 0, true},
        {"the first vertex far beyond", {0xFFFFFFFF, 0, 0, 0}, 2, 0, true},
        {"group count 0 is one group", {0, 0, 1, 0}, 0, 0, true},
        {"taken-over buffers", {0, 5, 0, 0}, 1,
         GR_GEOSET_TRANSFER_VERTICES | GR_GEOSET_TRANSFER_INDICES, true},
    };
    const uint16_t indices[3] = {0, 1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each row, so the message count below covers this row's creation alone.
        vhtest::LogCapture log;
        std::vector<GroupedVertex> vertices;
        for (uint32_t i = 0; i < 4; ++i)
            vertices.push_back({(float)i, 0, 0, c.groups[i]});
        const void* vertexData = vertices.data();
        const uint16_t* indexData = indices;
        // Buffers to be taken over must come from MEM_ALLOC, so the row's data is copied into
        // fresh blocks. The test does not free them although this row is refused: ownership passes
        // with the call, not with its success.
        if (c.flags) {
            void* ownedVertices = MEM_ALLOC(vertices.size() * sizeof(GroupedVertex), 0);
            std::memcpy(ownedVertices, vertices.data(), vertices.size() * sizeof(GroupedVertex));
            auto* ownedIndices = static_cast<uint16_t*>(MEM_ALLOC(sizeof(indices), 0));
            std::memcpy(ownedIndices, indices, sizeof(indices));
            vertexData = ownedVertices;
            indexData = ownedIndices;
        }
        HGrGeoset handle = GrGeosetCreateGrouped(4, FVF_GROUPED, vertexData, 3, indexData,
                                                 c.groupCount, nullptr, 0, nullptr, c.flags);
        EXPECT_EQ(handle == nullptr, c.refused);
        // Each refused row has exactly one bad vertex, so exactly one message is expected, and
        // none for the accepted row.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"GrGeosetCreate(): vertex "), c.refused ? 1u : 0u);
        // The handle is closed here and not kept, because a refused row leaves null.
        if (handle)
            HandleClose(handle);
    }
}

// The same refusal for indices: null and one diagnostic. Each refused row contains a single index
// that is not below the vertex count of 3.
TEST_F(GrGeosetTest, IndicesBeyondTheVerticesRefuseTheGeoset) {
    const MathVec3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        uint16_t indices[6];
        uint32_t flags;
        bool refused;
    };
    // The bad index sits in the first or the last triangle depending on the row, so checking only
    // part of the list would let a row through. Index 3 is the smallest bad one with three
    // vertices.
    const Case cases[] = {
        {"every index below the count", {0, 1, 2, 2, 1, 0}, 0, false},
        {"one past the last vertex", {0, 1, 2, 0, 3, 1}, 0, true},
        {"far beyond", {0xFFFF, 1, 2, 0, 1, 2}, 0, true},
        {"taken-over buffers", {0, 1, 2, 0, 1, 7}, GR_GEOSET_TRANSFER_INDICES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        const uint16_t* indices = c.indices;
        // Only the index buffer is handed over in this test. The points live on the stack and must
        // be copied, which also shows that the two transfer flags work independently.
        if (c.flags & GR_GEOSET_TRANSFER_INDICES) {
            auto* owned = static_cast<uint16_t*>(MEM_ALLOC(sizeof(c.indices), 0));
            std::memcpy(owned, c.indices, sizeof(c.indices));
            indices = owned;
        }
        HGrGeoset handle = GrGeosetCreate(3, GR_FVF_POSITION, points, 6, indices, c.flags);
        EXPECT_EQ(handle == nullptr, c.refused);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"GrGeosetCreate(): index "), c.refused ? 1u : 0u);
        if (handle)
            HandleClose(handle);
    }
}

// Taking over is checked by address: the geoset must use the very blocks it was given, not equal
// copies of them.
TEST_F(GrGeosetTest, TakenOverBuffersBecomeTheGeosetsArrays) {
    auto* vertices = static_cast<MathVec3*>(MEM_ALLOC(3 * sizeof(MathVec3), 0));
    auto* indices = static_cast<uint16_t*>(MEM_ALLOC(3 * sizeof(uint16_t), 0));
    vertices[0] = {0, 0, 1};
    vertices[1] = {1, 0, 1};
    vertices[2] = {0, 1, 1};
    indices[0] = 0;
    indices[1] = 2;
    indices[2] = 1;
    HGrGeoset handle = Keep(GrGeosetCreate(
        3, GR_FVF_POSITION, vertices, 3, indices,
        GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES));
    const CIGrGeosetData* data = IGrGeosetFromHandle(handle)->m_data;
    // Both sides are cast to const void* so that only the addresses are compared, whatever element
    // type the vertex array uses.
    EXPECT_EQ((const void*)data->m_vertices.Ptr(), (const void*)vertices);
    EXPECT_EQ(data->m_indices.Ptr(), indices);

    // Copied buffers are the geoset's own.
    HGrGeoset copy = Keep(GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0));
    // The source buffers belong to the first geoset by now. They can still be read because Keep
    // holds that geoset open until TearDown.
    const CIGrGeosetData* copied = IGrGeosetFromHandle(copy)->m_data;
    EXPECT_NE(copied->m_indices.Ptr(), indices);
    // 36 bytes are three vertices of 12 bytes each.
    EXPECT_EQ(std::memcmp(copied->m_vertices.Ptr(), vertices, 36), 0);
}

// The number of groups in use is derived from the used vertex count given with the indices, not
// from the group count given at creation.
TEST_F(GrGeosetTest, TheUsedGroupsFollowTheUsedVertexCount) {
    // Groups of 4, 4 and 4 vertices start at 0, 4 and 8.
    struct Case {
        uint32_t usedVertices;
        uint32_t wantGroups;
    };
    // A group counts as used once the used count reaches its first vertex. At 3 only group 0
    // counts; at 4 group 1 is included although its first vertex, number 4, is itself not yet
    // used. Even a count of 0 leaves one group.
    const Case cases[] = {{0, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 3}, {12, 3}};
    std::vector<GroupedVertex> vertices = Groups({4, 4, 4});
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset handle = Keep(GrGeosetCreateGrouped(12, FVF_GROUPED, vertices.data(), 3, indices, 3,
                                                  nullptr, 0, nullptr, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedVertices);
        GrGeosetSetIndices(handle, 3, indices, c.usedVertices, 0);
        const CIGrGeoset* geoset = IGrGeosetFromHandle(handle);
        EXPECT_EQ(IGrGeosetGetGroupCount(geoset), c.wantGroups);
        EXPECT_EQ(IGrGeosetGetVertexCount(geoset), c.usedVertices);
    }
}

// Follows one index change from the geoset through the id tables to the devices' command queues:
// the id stays the same, the data record is replaced, and devices holding the id are told to drop
// what they have for it.
TEST_F(GrGeosetTest, SettingIndicesInstallsANewRecordAndReleasesTheIdOnHoldingDevices) {
    GrDevice* holder = QuietDevice();
    // This device sits between the two holders and never holds the id, so a release sent to every
    // device would show up on it.
    GrDevice* other = QuietDevice();
    GrDevice* secondHolder = QuietDevice();
    const MathVec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[6] = {0, 1, 2, 1, 3, 2};
    HGrGeoset handle = Keep(GrGeosetCreate(4, GR_FVF_POSITION, points, 3, first, 0));
    const uint32_t id = IGrGeosetGetId(IGrGeosetFromHandle(handle));

    // The back end reads the buffers through its query table and holds the id.
    ASSERT_TRUE(rec.queries);
    // The query table stores untyped slots. Casting to the type of the engine function itself
    // keeps the call in step with that function's signature.
    auto getIndices = reinterpret_cast<decltype(&IGrGeosetGetIndices)>(
        rec.queries->slot[DDI_QUERY_GEOSET_GET_INDICES]);
    auto getVertices = reinterpret_cast<decltype(&IGrGeosetGetVertices)>(
        rec.queries->slot[DDI_QUERY_GEOSET_GET_VERTICES]);
    uint32_t count = 0, used = 0, fvf = 0;
    const uint16_t* indices = nullptr;
    const void* vertices = nullptr;
    getIndices(id, &count, &indices, &used);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), std::vector<uint16_t>(first, first + 3));
    // Creation counts all four vertices as used, although the three indices only reach vertex 2.
    EXPECT_EQ(used, 4u);
    getVertices(id, &count, &vertices, &fvf);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(fvf, (uint32_t)GR_FVF_POSITION);
    EXPECT_EQ(std::memcmp(vertices, points, sizeof(points)), 0);
    // Stands in for the back end, which marks an id after creating its own object for it. Without
    // a mark the change below would queue nothing.
    IGrIdMarkDevice(GrDeviceGetId(holder), DDI_ID_GEOSET, id);
    IGrIdMarkDevice(GrDeviceGetId(secondHolder), DDI_ID_GEOSET, id);

    const CIGrGeosetData* before = IGrGeosetFromHandle(handle)->m_data;
    GrGeosetSetIndices(handle, 6, second, 3, 0);
    // The old record is only compared by address and not read, since the geoset may have let go of
    // it when the new one was installed.
    EXPECT_NE(IGrGeosetFromHandle(handle)->m_data, before);
    // The device without the id is flushed first, while the call list is still empty. Flushed
    // later, a stray record of its own would be harder to tell from those of the holders.
    EXPECT_TRUE(GrDeviceFlushQueues(other));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(GrDeviceFlushQueues(holder));
    EXPECT_TRUE(GrDeviceFlushQueues(secondHolder));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].device, GrDeviceGetId(holder));
    // The record is 16 bytes, four 32-bit words: size, command, id type and id.
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_DESTROY_ID, DDI_ID_GEOSET, id}}));
    EXPECT_EQ(rec.calls[1].device, GrDeviceGetId(secondHolder));
    EXPECT_EQ(Words(1), (Records{{16, DDI_CMD_DESTROY_ID, DDI_ID_GEOSET, id}}));

    // Asking again under the same id returns the new indices, which is how a back end gets the
    // current data after dropping its old object.
    getIndices(id, &count, &indices, &used);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), std::vector<uint16_t>(second, second + 6));
    EXPECT_EQ(used, 3u);

    // A second change with no device holding the id queues nothing.
    GrGeosetSetIndices(handle, 3, first, 4, 0);
    EXPECT_TRUE(GrDeviceFlushQueues(holder));
    // The first change cleared the hold marks as it queued the releases, so the count stays at 2
    // until a device marks the id again.
    EXPECT_EQ(rec.calls.size(), 2u);
}

// A copy shares the vertex contents and the used counts of its source but gets its own id and its
// own indices.
TEST_F(GrGeosetTest, ACopyHasItsOwnIdAndIndicesAndTheSourcesUsedCounts) {
    std::vector<GroupedVertex> vertices = Groups({3, 3});
    const uint16_t indices[3] = {0, 1, 2};
    const uint16_t other[6] = {3, 4, 5, 0, 1, 2};
    HGrGeoset source = Keep(GrGeosetCreateGrouped(6, FVF_GROUPED, vertices.data(), 3, indices, 2,
                                                  nullptr, 0, nullptr, 0));
    // Lowers the used count from 6 to 3 before copying, so the copy can be seen to inherit 3
    // instead of starting over with all the vertices.
    GrGeosetSetIndices(source, 3, indices, 3, 0);
    HGrGeoset copy = Keep(GrGeosetCreateCopy(source, 6, other, 0));
    const CIGrGeoset* a = IGrGeosetFromHandle(source);
    const CIGrGeoset* b = IGrGeosetFromHandle(copy);
    EXPECT_NE(IGrGeosetGetId(a), IGrGeosetGetId(b));
    EXPECT_EQ(IGrGeosetGetIndexCount(a), 3u);
    EXPECT_EQ(IGrGeosetGetIndexCount(b), 6u);
    // The copy's indices reach vertex 5, yet its used count is still the source's 3: it is taken
    // over, not computed from the indices.
    EXPECT_EQ(IGrGeosetGetVertexCount(b), 3u);
    // Group 1 starts at vertex 3, which the used count of 3 just reaches, so both groups count.
    EXPECT_EQ(IGrGeosetGetGroupCount(b), 2u);
    // All six vertices are compared, including the three beyond the used count.
    EXPECT_EQ(std::memcmp(b->m_data->m_vertices.Ptr(), vertices.data(), 6 * 16), 0);
    EXPECT_ASSERTS(GrGeosetCreateCopy(nullptr, 3, indices, 0), "sourcePtr");
}

TEST_F(GrGeosetTest, IdLookupsOfMissingOrForeignObjectsAreFatal) {
    const MathVec3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    // Not passed to Keep, because the test closes the handle itself to make the id stale.
    HGrGeoset handle = GrGeosetCreate(3, GR_FVF_POSITION, points, 3, indices, 0);
    const uint32_t id = IGrGeosetGetId(IGrGeosetFromHandle(handle));
    EXPECT_EQ(IGrGeosetFromId(id)->m_vertexCount, 3u);
    HandleClose(handle);
    EXPECT_ASSERTS(IGrGeosetFromId(id), "ptr");

    // The internal creation returns the object with a single reference that belongs to the caller.
    // There is no handle to close, so DecRef is what gives it up.
    CIGrGeoset* held = IGrGeosetCreate(3, GR_FVF_POSITION, points, 3, indices, 0);
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(IGrGeosetGetIndexCount(held), 3u);
    held->DecRef();
}

TEST_F(GrGeosetTest, GroupBoundsCoverEachUsedGroup) {
    const GroupedVertex vertices[5] = {
        {0, 0, 0, 0}, {2, 0, 0, 0}, {10, 10, 10, 1}, {10, 14, 10, 1}, {10, 10, 12, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset handle = Keep(GrGeosetCreateGrouped(5, FVF_GROUPED, vertices, 3, indices, 2, nullptr,
                                                  0, nullptr, 0));
    // The caller supplies one bound for each group, here two.
    GrBound bounds[2];
    IGrGeosetCalcGroupBounds(IGrGeosetFromHandle(handle), bounds);
    // The extents are half sizes. Group 0 spans x from 0 to 2, giving center 1 and extent 1. Group
    // 1 spans y from 10 to 14 and z from 10 to 12, giving centers 12 and 11 and a y extent of 2.
    EXPECT_FLOAT_EQ(bounds[0].m_center.x, 1);
    EXPECT_FLOAT_EQ(bounds[0].m_boxExtent.x, 1);
    EXPECT_FLOAT_EQ(bounds[1].m_center.y, 12);
    EXPECT_FLOAT_EQ(bounds[1].m_center.z, 11);
    EXPECT_FLOAT_EQ(bounds[1].m_boxExtent.y, 2);
}

TEST_F(GrGeosetTest, AppendingConvertsPlacesAndOffsetsTheIndices) {
    struct Vertex {
        float x, y, z, u, v;
    };
    const Vertex vertices[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    const uint16_t indices[3] = {0, 2, 1};
    HGrGeoset handle = Keep(GrGeosetCreate(3, GR_VERTEX_XYZ_UV, vertices, 3, indices, 0));
    GrMatrix world;
    // The world matrix moves x by 5; the fourth column holds the translation.
    const float r0[4] = {1, 0, 0, 5}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0};
    GrMatrixFromRows(&world, r0, r1, r2);
    GrMatrix texture;
    // The texture matrix doubles both coordinates and then adds 0.5 to v, again from the fourth
    // column.
    const float t0[4] = {2, 0, 0, 0}, t1[4] = {0, 2, 0, 0.5f};
    GrMatrixFromRows(&texture, t0, t1, r2);

    // Both targets have room in front of the appended part, and the index array also has one slot
    // behind it, so writes outside the range would show as nonzero values.
    Vertex dest[5] = {};
    uint16_t destIndices[5] = {};
    // The offsets count elements, not bytes. They say where to start writing and are moved past
    // the appended data, so the next geoset can follow directly.
    uint32_t vertexOffset = 2, indexOffset = 1;
    IGrGeosetAppendTransformed(IGrGeosetFromHandle(handle), dest, GR_VERTEX_XYZ_UV, destIndices,
                               &vertexOffset, &indexOffset, &world, &texture);
    EXPECT_EQ(vertexOffset, 5u);
    EXPECT_EQ(indexOffset, 4u);
    // Each source index is raised by the starting vertex offset: {0, 2, 1} becomes {2, 4, 3} in
    // slots 1 to 3, and the zeros around it are untouched.
    EXPECT_EQ(std::vector<uint16_t>(destIndices, destIndices + 5),
              (std::vector<uint16_t>{0, 2, 4, 3, 0}));
    // Source vertex 1 lands at 3: x is 1 + 5 = 6 and u is 2 * 1 = 2. Source vertex 2 lands at 4,
    // where v is 2 * 1 + 0.5 = 2.5.
    EXPECT_FLOAT_EQ(dest[3].x, 6);
    EXPECT_FLOAT_EQ(dest[3].u, 2);
    EXPECT_FLOAT_EQ(dest[4].v, 2.5f);
    EXPECT_EQ(dest[0].x, 0);
}

TEST_F(GrGeosetTest, TexCoordConstantsFillOnlySetsTheGeosetLacks) {
    const MathVec3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    const CIGrGeoset* plain = IGrGeosetFromHandle(
        Keep(GrGeosetCreate(3, GR_FVF_POSITION, points, 3, indices, 0)));
    struct Vertex {
        float x, y, z, uv[2][2];
    };
    constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    Vertex buffer[3];
    // Fills each float with the bit pattern 0x7F7F7F7F, a huge number that is neither 0 nor one of
    // the constants, so untouched fields can be told from written ones.
    std::memset(buffer, 0x7F, sizeof(buffer));
    const float value[2] = {0.25f, 0.75f};
    // The last argument picks the texture coordinate set. Set 0 must keep its fill pattern, which
    // the loop checks for each vertex.
    IGrGeosetSetTexCoordConstant(plain, buffer, FVF, sizeof(Vertex), value, 1);
    for (const Vertex& v : buffer) {
        EXPECT_EQ(v.uv[1][0], 0.25f);
        EXPECT_EQ(v.uv[1][1], 0.75f);
        EXPECT_NE(v.uv[0][0], 0.25f);
    }
    IGrGeosetClearTexCoord(plain, buffer, FVF, sizeof(Vertex), 1);
    EXPECT_EQ(buffer[2].uv[1][1], 0.0f);

    struct Textured {
        float x, y, z, u, v;
    };
    const Textured textured[3] = {};
    const CIGrGeoset* withSet = IGrGeosetFromHandle(
        Keep(GrGeosetCreate(3, GR_VERTEX_XYZ_UV, textured, 3, indices, 0)));
    // The buffer's set 0 still has the fill pattern. This geoset supplies set 0 from its own
    // vertices, so the constant must not be written there.
    IGrGeosetSetTexCoordConstant(withSet, buffer, FVF, sizeof(Vertex), value, 0);
    EXPECT_NE(buffer[0].uv[0][0], 0.25f);  // the geoset has set 0 itself
    // The format has two sets, 0 and 1, so 2 is the first number out of range.
    EXPECT_ASSERTS(IGrGeosetSetTexCoordConstant(plain, buffer, FVF, sizeof(Vertex), value, 2),
                   "texCoord < texCount");
    // With a stride of 56 the third vertex would start at byte 112, beyond the 84 bytes that three
    // 28-byte vertices take.
    EXPECT_ASSERTS(IGrGeosetClearTexCoord(plain, buffer, FVF, 2 * sizeof(Vertex), 1),
                   "curr < destTerm");
}

// --- Casts -------------------------------------------------------------------

TEST_F(GrGeosetTest, CastsMatchTheReferenceOnRandomMeshes) {
    // Created once, in table order, so a case's mesh number indexes both this list and
    // CAST_MESHES.
    std::vector<HGrGeoset> meshes;
    for (const CastMesh& mesh : CAST_MESHES)
        meshes.push_back(Keep(GrGeosetCreate(mesh.vertexCount, GR_FVF_POSITION, mesh.vertices,
                                             mesh.indexCount, mesh.indices, 0)));
    uint32_t index = 0;
    for (const CastCase& c : CAST_CASES) {
        SCOPED_TRACE(::testing::Message() << "case " << index++ << " kind " << c.kind);
        const CastMesh& mesh = CAST_MESHES[c.mesh];
        GrMatrix model;
        GrMatrixFromRows(&model, mesh.rows[0], mesh.rows[1], mesh.rows[2]);
        // Loaded for each case because neighbouring cases may use different meshes. The casts
        // place the vertices with this matrix, while origin and direction are passed as the table
        // gives them.
        GrTransformLoad(GR_TRANSFORM_MODEL, &model);
        const MathVec3 origin{c.origin[0], c.origin[1], c.origin[2]};
        const MathVec3 direction{c.direction[0], c.direction[1], c.direction[2]};
        HGrGeoset geoset = meshes[c.mesh];
        // Kinds 0 and 1 share one call: a radius of 0 casts a ray, any other a cone.
        if (c.kind < 3) {
            float dist = c.dist;
            bool lowered = c.kind == 2
                               ? GrGeosetIntersectCylinder(geoset, origin, direction, c.radius, &dist)
                               : GrGeosetIntersect(geoset, origin, direction, c.radius, &dist);
            // The return value says whether the distance was lowered. On a hit it may differ
            // slightly from the reference; on a miss the start value must come back exactly.
            EXPECT_EQ(lowered, c.expected < c.dist);
            if (c.expected < c.dist)
                EXPECT_NEAR(dist, c.expected, 2e-3);
            else
                EXPECT_EQ(dist, c.dist);
        } else {
            // A fresh array for each case, because the query appends to what it is given.
            TArray<MathVec3> points;
            GrGeosetQueryNearest(geoset, origin, direction, c.kind == 4 ? c.radius : 0, &points);
            // The expected points are the raw mesh vertices, not transformed ones: the query tests
            // against the placed triangles but returns corners in the mesh's own space. That is
            // why an exact comparison works here.
            std::vector<float> want;
            for (uint32_t tri = 0; tri < mesh.indexCount / 3; ++tri)
                if (c.touched >> tri & 1)
                    for (uint32_t k = 0; k < 3; ++k)
                        for (uint32_t axis = 0; axis < 3; ++axis)
                            want.push_back(mesh.vertices[3 * mesh.indices[3 * tri + k] + axis]);
            std::vector<float> got;
            for (unsigned i = 0; i < points.Count(); ++i)
                got.insert(got.end(), {points[i].x, points[i].y, points[i].z});
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(GrGeosetTest, AGeosetWhollyBehindTheOriginIsRejectedBeforeAnyTriangle) {
    // Two triangles across the axis, both behind the origin.
    HGrGeoset geoset = Positions({{-1, -1, -2}, {0, 2, -2}, {2, -1, -2}, {-1, -1, -5}},
                                 {0, 1, 2, 3, 2, 1});
    struct Case {
        const char* name;
        int shape;  // 0 ray, 1 cone, 2 cylinder
        float radius;
    };
    // The radii make the cone and cylinder wide enough to matter, so the rejection cannot rest on
    // the shape being a thin line.
    const Case cases[] = {{"ray", 0, 0}, {"cone", 1, 0.5f}, {"cylinder", 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float dist = GRGEO_INF;
        bool hit = c.shape == 2 ? GrGeosetIntersectCylinder(geoset, ORIGIN, FORWARD, c.radius, &dist)
                                : GrGeosetIntersect(geoset, ORIGIN, FORWARD, c.radius, &dist);
        EXPECT_FALSE(hit);
        EXPECT_EQ(dist, GRGEO_INF);
        // A count of 0 shows that the cast gave up on the geoset as a whole. Testing and missing
        // both triangles would give the same distance but a different count.
        EXPECT_EQ(IGrGeosetGetTrianglesTested(), 0u);
    }
    // Looking the other way, the same mesh is hit.
    float dist = GRGEO_INF;
    // The second triangle is wound the other way round and so faces a cast along -z. This also
    // proves that the counter moves, which gives the zeros above their meaning.
    EXPECT_TRUE(GrGeosetIntersect(geoset, ORIGIN, MathVec3{0, 0, -1}, 0, &dist));
    EXPECT_GT(IGrGeosetGetTrianglesTested(), 0u);
}

TEST_F(GrGeosetTest, BackFacingTrianglesAreNeverHitNorCollected) {
    // The same triangle across the axis at depth 4, in both windings.
    const std::vector<MathVec3> points = {{-1, -1, 4}, {0, 2, 4}, {2, -1, 4}};
    // With this order the edges (1, 3, 0) and (3, 0, 0) have the cross product (0, 0, -9), which
    // points against FORWARD, so the triangle faces the cast. Swapping the last two indices turns
    // it around.
    HGrGeoset front = Positions(points, {0, 1, 2});
    HGrGeoset back = Positions(points, {0, 2, 1});
    struct Case {
        const char* name;
        int call;  // 0 intersect, 1 cylinder, 2 query
        float radius;
    };
    const Case cases[] = {{"ray", 0, 0},        {"cone", 0, 0.1f},  {"cylinder", 1, 0.5f},
                          {"query ray", 2, 0}, {"query cylinder", 2, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (HGrGeoset geoset : {front, back}) {
            const bool wantHit = geoset == front;
            if (c.call == 2) {
                TArray<MathVec3> collected;
                GrGeosetQueryNearest(geoset, ORIGIN, FORWARD, c.radius, &collected);
                // A query returns whole triangles, so a single hit gives three points.
                EXPECT_EQ(collected.Count(), wantHit ? 3u : 0u);
                continue;
            }
            float dist = GRGEO_INF;
            const bool hit = c.call == 1
                                 ? GrGeosetIntersectCylinder(geoset, ORIGIN, FORWARD, c.radius, &dist)
                                 : GrGeosetIntersect(geoset, ORIGIN, FORWARD, c.radius, &dist);
            EXPECT_EQ(hit, wantHit);
            // An exact comparison is possible because the triangle lies flat at depth 4 and each
            // of the shapes first touches it there.
            EXPECT_EQ(dist, wantHit ? 4.0f : GRGEO_INF);
        }
    }
}

TEST_F(GrGeosetTest, ConeAndCylinderDepthsFollowTheirContactRules) {
    struct Case {
        const char* name;
        std::vector<MathVec3> points;
        bool cylinder;
        float radius;
        float startDist;
        float want;  // the start distance: no hit
    };
    // A small tilted triangle about the axis whose plane meets the axis at
    // 5.2: with every corner inside the shape the nearest corner counts.
    const std::vector<MathVec3> tilted = {{-0.1f, -0.1f, 5}, {0, 0.1f, 5.2f}, {0.1f, -0.1f, 5.4f}};
    // A triangle in the plane y = 0 (parallel to the axis) with a vertical
    // edge at x = 1 from z = 5 to 8 and its third corner far off at x = -3.
    const std::vector<MathVec3> upright = {{1, 0, 5}, {1, 0, 8}, {-3, 0, 6.5f}};
    // The wide plane is z = 15 + y / 2. A cylinder of radius 1 touches it at y = -1, depth 14.5. A
    // cone's radius grows with depth, so 0.5 means t = 15 - t / 4, which gives 12. For the upright
    // triangle at radius 0.5, the slanted edge enters at x = 0.5, depth 5 + 0.5 * 1.5 / 4 =
    // 5.1875.
    const Case cases[] = {
        {"ray meets the plane", tilted, false, 0, GRGEO_INF, 5.2f},
        {"cone holding every corner", tilted, false, 0.5f, GRGEO_INF, 5},
        {"cylinder holding every corner", tilted, true, 0.5f, GRGEO_INF, 5},
        {"corners nearer than the start only", tilted, true, 0.5f, 5.0f, 5.0f},
        {"vertical edge inside the cylinder gives its lower end", upright, true, 1.2f, GRGEO_INF, 5},
        {"vertical edge outside the cylinder misses", upright, true, 0.5f, GRGEO_INF, 5.1875f},
        {"wide plane: the cylinder rim touches first",
         {{-10, -10, 10}, {0, 10, 20}, {10, -10, 10}}, true, 1, GRGEO_INF, 14.5f},
        {"wide plane: the cone rim touches first",
         {{-10, -10, 10}, {0, 10, 20}, {10, -10, 10}}, false, 0.5f, GRGEO_INF, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrGeoset geoset = Positions(c.points, {0, 1, 2});
        float dist = c.startDist;
        const bool hit = c.cylinder ? GrGeosetIntersectCylinder(geoset, ORIGIN, FORWARD, c.radius, &dist)
                                    : GrGeosetIntersect(geoset, ORIGIN, FORWARD, c.radius, &dist);
        // A hit needs a depth strictly below the start distance: the row that starts at 5 with its
        // nearest corner at 5 is a miss.
        EXPECT_EQ(hit, c.want < c.startDist);
        EXPECT_NEAR(dist, c.want, 1e-4);
    }
}

TEST_F(GrGeosetTest, TheNearestQueryCollectsFrontFacingTrianglesInIndexOrder) {
    // Triangles across the axis at depths 9 (front), 5 (back) and 3 (front),
    // and one beside the axis (front, missed by the ray).
    HGrGeoset geoset = Positions({{-1, -1, 9}, {0, 2, 9}, {2, -1, 9},
                                  {-1, -1, 5}, {0, 2, 5}, {2, -1, 5},
                                  {-1, -1, 3}, {0, 2, 3}, {2, -1, 3},
                                  {4, 4, 1}, {4, 6, 1}, {6, 4, 1}},
                                 {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11});
    TArray<MathVec3> points;
    GrGeosetQueryNearest(geoset, ORIGIN, FORWARD, 0, &points);
    // Both front-facing triangles on the axis are returned, three points each. Despite the name,
    // the query does not reduce them to the nearest: the one at depth 9 comes before the one at
    // depth 3. Stopping here on a wrong count protects the element reads below.
    ASSERT_EQ(points.Count(), 6u);
    EXPECT_EQ(points[0].z, 9);
    EXPECT_EQ(points[1].y, 2);
    EXPECT_EQ(points[3].z, 3);
    EXPECT_EQ(points[5].x, 2);

    // A wide cylinder also reaches the triangle beside the axis; points are
    // appended to what the array held.
    GrGeosetQueryNearest(geoset, ORIGIN, FORWARD, 6, &points);
    // The 6 points already there plus 9 new ones. The closest corner beside the axis is (4, 4),
    // about 5.66 away and so within the radius of 6; its triangle fills places 12 to 14.
    ASSERT_EQ(points.Count(), 15u);
    EXPECT_EQ(points[12].x, 4);
    EXPECT_EQ(points[14].x, 6);
}

TEST_F(GrGeosetTest, CastsPlaceVerticesByStackTwoOrByEachGroupsMatrix) {
    // Group 0 straddles the axis at depth 4; group 1 lies beside it at depth 2.
    const GroupedVertex vertices[6] = {{-1, -1, 4, 0}, {0, 2, 4, 0}, {2, -1, 4, 0},
                                       {9, 9, 2, 1},   {10, 11, 2, 1}, {12, 9, 2, 1}};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset handle = Keep(GrGeosetCreateGrouped(6, FVF_GROUPED, vertices, 6, indices, 2, nullptr,
                                                  0, nullptr, 0));
    // The model matrix is still the identity from SetUp, so the depth is that of the vertices.
    float dist = GRGEO_INF;
    EXPECT_TRUE(GrGeosetIntersect(handle, ORIGIN, FORWARD, 0, &dist));
    EXPECT_EQ(dist, 4);

    // Stack 2 moves everything 3 farther.
    const MathVec3 offset{0, 0, 3};
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    dist = GRGEO_INF;
    EXPECT_TRUE(GrGeosetIntersect(handle, ORIGIN, FORWARD, 0, &dist));
    EXPECT_FLOAT_EQ(dist, 7);
    // A nearer hit so far is kept.
    dist = 6;
    EXPECT_FALSE(GrGeosetIntersect(handle, ORIGIN, FORWARD, 0, &dist));
    EXPECT_EQ(dist, 6);

    // Per-group matrices: group 1 brought onto the axis.
    GrMatrix groups[2];
    GrMatrixSetIdentity(&groups[0]);
    // Moves group 1 by -10 in x and y, which puts its corners at (-1, -1), (0, 1) and (2, -1),
    // around the axis.
    const float r0[4] = {1, 0, 0, -10}, r1[4] = {0, 1, 0, -10}, r2[4] = {0, 0, 1, 0};
    GrMatrixFromRows(&groups[1], r0, r1, r2);
    dist = GRGEO_INF;
    EXPECT_TRUE(IGrGeosetIntersectGroups(IGrGeosetFromHandle(handle), groups, ORIGIN, FORWARD, 0,
                                         &dist));
    // The result is 2 and not 5 although the model matrix still adds 3: the group matrices replace
    // it and are not combined with it.
    EXPECT_FLOAT_EQ(dist, 2);

    // With only group 0 in use, group 1 takes no part.
    GrGeosetSetIndices(handle, 3, indices, 3, 0);
    dist = GRGEO_INF;
    EXPECT_TRUE(IGrGeosetIntersectGroups(IGrGeosetFromHandle(handle), groups, ORIGIN, FORWARD, 0,
                                         &dist));
    EXPECT_FLOAT_EQ(dist, 4);
}

}  // namespace
