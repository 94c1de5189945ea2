// Welding and adjacency: neighbours by raw index and by welded position, weld
// groups and their order, the tolerance rule, the bucket rule and the checks.
#include <vector>

#include "engine/services/meshreduce/meshreduce.h"
#include "testsupport/vh_test.h"

namespace {

// Twelve bytes without padding. Build passes sizeof(V) as the vertex stride while the precondition
// test passes a literal 12 for the same layout, so a field added here would make the two disagree.
struct V {
    float x, y, z;
};

// Copies of the build's output as std::vectors, so one EXPECT_EQ compares a whole array. The flag
// is the build's return value: 1 when a directed pair of welded corners occurs more than once,
// otherwise 0.
struct Result {
    int flag;
    std::vector<int32_t> adjacency, shared;
    std::vector<uint16_t> lists;
};

// Starts from a fresh MeshReduceAdjacency on each call, so no case sees lists left by the one
// before.
Result Build(const std::vector<V>& vertices, const std::vector<uint16_t>& indices,
             float tolerance = 0.1f) {
    MeshReduceAdjacency adj;
    Result r;
    r.flag = MeshReduceBuildAdjacency(sizeof(V), (uint32_t)vertices.size(), vertices.data(),
                                      (uint32_t)indices.size(), indices.data(), tolerance, &adj);
    r.adjacency.assign(adj.adjacency.Ptr(), adj.adjacency.Ptr() + adj.adjacency.Count());
    r.shared.assign(adj.sharedAdjacency.Ptr(),
                    adj.sharedAdjacency.Ptr() + adj.sharedAdjacency.Count());
    r.lists.assign(adj.sharedLists.Ptr(), adj.sharedLists.Ptr() + adj.sharedLists.Count());
    return r;
}

using I = std::vector<int32_t>;
using L = std::vector<uint16_t>;

TEST(MeshReduceAdjacency, NeighboursByIndexAndByPosition) {
    const std::vector<V> quad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // The second triangle's corners duplicated: same positions, new indices.
    const std::vector<V> split = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}};
    struct Case {
        const char* name;
        std::vector<V> vertices;
        std::vector<uint16_t> indices;
        int flag;
        I adjacency, shared;
        L lists;
    };
    // Entry 3 * t + k names the triangle across the edge from corner k of triangle t to its next
    // corner, or -1. In the first case triangle 0 runs 1->2 as edge 1 and triangle 1 runs 2->1 as
    // edge 0, so entry 1 is 1 and entry 3 is 0. With duplicated corners the raw pairs are 1->2 and
    // 4->5, which match only once 5 is welded to 1 and 4 to 2. In the fan, triangles 1 and 2 both
    // name 0 but 0 names only 1, so the relation need not be symmetric.
    const Case cases[] = {
        {"two triangles sharing an edge", quad, {0, 1, 2, 2, 1, 3}, 0,
         {-1, 1, -1, 0, -1, -1}, {-1, 1, -1, 0, -1, -1}, {}},
        {"duplicated corners", split, {0, 1, 2, 4, 5, 3}, 0,
         {-1, -1, -1, -1, -1, -1}, {-1, 1, -1, 0, -1, -1}, {2, 5, 1, 2, 4, 2}},
        // The same winding over the shared edge: 1->2 twice.
        {"a flipped neighbour", quad, {0, 1, 2, 1, 2, 3}, 1,
         {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {}},
        // Three triangles on one edge: the first across it wins.
        {"a fan of three on one edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}},
         {0, 1, 2, 2, 1, 3, 2, 1, 4}, 1,
         {-1, 1, -1, 0, -1, -1, 0, -1, -1}, {-1, 1, -1, 0, -1, -1, 0, -1, -1}, {}},
    };
    for (const Case& c : cases) {
        const Result r = Build(c.vertices, c.indices);
        EXPECT_EQ(r.flag, c.flag) << c.name;
        EXPECT_EQ(r.adjacency, c.adjacency) << c.name;
        EXPECT_EQ(r.shared, c.shared) << c.name;
        EXPECT_EQ(r.lists, c.lists) << c.name;
    }
}

TEST(MeshReduceAdjacency, WhoWeldsWithWhom) {
    struct Case {
        const char* name;
        std::vector<V> vertices;
        float tolerance;
        // Per group, the member count and then the members, latest first. Groups of one are left
        // out.
        L lists;
    };
    // A group is filed under its first vertex's bucket minus one, and a vertex probes its own
    // bucket and the one on either side. So 1.02 files under 0, which 0.98 reaches by probing -1
    // to 1. In the other order 0.98 files under -1, which 1.02 misses with 0 to 2, although the
    // two are only 0.04 apart.
    const Case cases[] = {
        // Membership is decided against the group's first vertex only.
        {"near the second member, far from the first",
         {{0, 0, 0}, {0.09f, 0, 0}, {0.18f, 0, 0}}, 0.1f, {2, 1, 0}},
        // Exactly the tolerance apart (0.5^2 is exact): the test is <=.
        {"exactly the tolerance apart", {{0, 0, 0}, {0.5f, 0, 0}}, 0.5f, {2, 1, 0}},
        {"just beyond it", {{0, 0, 0}, {0.50001f, 0, 0}}, 0.5f, {}},
        // Buckets of x + y + z over 1.0: a group made in bucket 1 is found
        // from bucket 0, one made in bucket 0 is not found from bucket 1.
        {"a group made in the bucket above", {{1.02f, 0, 0}, {0.98f, 0, 0}}, 0.1f, {2, 1, 0}},
        {"a group made in the bucket below", {{0.98f, 0, 0}, {1.02f, 0, 0}}, 0.1f, {}},
        {"three copies, latest first", {{5, 5, 5}, {1, 1, 1}, {5, 5, 5}, {1, 1, 1}, {5, 5, 5}},
         0.1f, {3, 4, 2, 0, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        // The build insists on at least one triangle, but it welds all vertices, indexed or not:
        // the five-vertex case names only 0, 1 and 4 here and still lists 2 and 3.
        const std::vector<uint16_t> indices = {0, 1, (uint16_t)(c.vertices.size() - 1)};
        EXPECT_EQ(Build(c.vertices, indices, c.tolerance).lists, c.lists) << c.name;
    }
}

TEST(MeshReduceAdjacency, PreconditionsAreFatal) {
    const std::vector<V> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t idx[] = {0, 1, 2, 0};
    MeshReduceAdjacency adj;
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(8, 3, v.data(), 3, idx, 0.1f, &adj),
                   "vertexSize >= sizeof(Coord3f)");
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(12, 3, v.data(), 4, idx, 0.1f, &adj),
                   "indexCount % 3 == 0");
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(12, 0, v.data(), 3, idx, 0.1f, &adj),
                   "vertexCount && vertex");
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(12, 3, nullptr, 3, idx, 0.1f, &adj),
                   "vertexCount && vertex");
    // Zero passes the % 3 check that runs earlier, so it is the later count check that fires.
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(12, 3, v.data(), 0, idx, 0.1f, &adj),
                   "indexCount && index");
    EXPECT_ASSERTS(MeshReduceBuildAdjacency(12, 3, v.data(), 3, idx, 0.1f, nullptr), "result");
    // A failed call leaves the next one free to run.
    EXPECT_EQ(MeshReduceBuildAdjacency(12, 3, v.data(), 3, idx, 0.1f, &adj), 0);
}

}  // namespace

namespace {

#include "engine/services/meshreduce/meshreduce_weld_reference.inc"

// The reference meshes lie end to end in shared arrays. Points are three floats each, hence 3 *
// firstPoint; both adjacency arrays run parallel to the indices, so firstIndex serves all three.
TEST(MeshReduceAdjacency, RandomMeshesMatchTheBruteForceReference) {
    for (const MeshWeldRef& r : MESH_WELD_REF) {
        // The case number comes from the element's address, so the loop must bind by reference,
        // not copy.
        const size_t n = &r - MESH_WELD_REF;
        MeshReduceAdjacency adj;
        const int result = MeshReduceBuildAdjacency(
            12, r.pointCount, MESH_WELD_REF_POINTS + 3 * r.firstPoint, r.indexCount,
            MESH_WELD_REF_INDICES + r.firstIndex, 0.1f, &adj);
        EXPECT_EQ(result, r.result) << "case " << n;
        ASSERT_EQ(adj.adjacency.Count(), r.indexCount);
        for (uint32_t i = 0; i < r.indexCount; ++i) {
            EXPECT_EQ(adj.adjacency[i], MESH_WELD_REF_ADJACENCY[r.firstIndex + i]) << n << "," << i;
            EXPECT_EQ(adj.sharedAdjacency[i], MESH_WELD_REF_SHARED[r.firstIndex + i]) << n << "," << i;
        }
        // Checked before the loop, which indexes the output by the reference's count.
        ASSERT_EQ(adj.sharedLists.Count(), r.listCount) << "case " << n;
        for (uint32_t i = 0; i < r.listCount; ++i)
            EXPECT_EQ(adj.sharedLists[i], MESH_WELD_REF_LISTS[r.firstList + i]) << n << "," << i;
    }
}

}  // namespace
