// Mesh reduction: locked meshes stay, flat grids lose their interior at no
// cost, seam copies go together, the cloth budget, and properties over random
// height-field meshes (input vertices only, locked corners kept, triangle
// order and winding kept).
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t FVF_UV = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

struct VUv {
    float x, y, z, u, v;
};
static_assert(sizeof(VUv) == 20);

struct Mesh {
    std::vector<VUv> vertices;
    std::vector<uint16_t> indices;
};

// An n x m grid of quads over [0, n] x [0, m], two triangles each, counter-
// clockwise seen from +z; heights from `height`, u = x / n, v = y / m.
template <class Height>
Mesh Grid(uint32_t n, uint32_t m, Height height) {
    Mesh mesh;
    for (uint32_t j = 0; j <= m; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            mesh.vertices.push_back({(float)i, (float)j, height(i, j), (float)i / (float)n,
                                     (float)j / (float)m});
    for (uint32_t j = 0; j < m; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t a = (uint16_t)(j * (n + 1) + i), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + n + 1), d = (uint16_t)(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    }
    return mesh;
}

Mesh Flat(uint32_t n, uint32_t m) {
    return Grid(n, m, [](uint32_t, uint32_t) { return 0.0f; });
}

std::vector<uint16_t> Reduce(const Mesh& mesh, uint32_t fvf, float maxError,
                             const std::vector<uint16_t>& locked = {}, float weight = 100) {
    MeshReduceAdjacency adj;
    const uint32_t size = GrFvfGetVertexSize(fvf);
    // Repack to the format's size (position only: the first 12 bytes).
    std::vector<uint8_t> data;
    for (const VUv& v : mesh.vertices) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        data.insert(data.end(), p, p + size);
    }
    MeshReduceBuildAdjacency(size, (uint32_t)mesh.vertices.size(), data.data(),
                             (uint32_t)mesh.indices.size(), mesh.indices.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    MeshReduceRun(fvf, (uint32_t)mesh.vertices.size(), data.data(), (uint32_t)mesh.indices.size(),
                  mesh.indices.data(), (uint32_t)locked.size(), locked.data(), adj, maxError,
                  weight, weight, &out);
    return std::vector<uint16_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Signed area seen from +z.
float AreaZ(const Mesh& mesh, const std::vector<uint16_t>& tri, size_t t) {
    const VUv& a = mesh.vertices[tri[3 * t]];
    const VUv& b = mesh.vertices[tri[3 * t + 1]];
    const VUv& c = mesh.vertices[tri[3 * t + 2]];
    return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

TEST(MeshReduce, ALockedSquareStaysAsItIs) {
    const Mesh square = Flat(1, 1);
    for (uint32_t fvf : {(uint32_t)GR_FVF_POSITION, FVF_UV})
        EXPECT_EQ(Reduce(square, fvf, 10, {0, 1, 2, 3}), square.indices) << fvf;
}

TEST(MeshReduce, AFlatGridLosesItsInteriorAtNoCost) {
    const Mesh grid = Flat(6, 6);
    // Far below any real cost: only collapses that cost nothing are taken.
    const std::vector<uint16_t> out = Reduce(grid, GR_FVF_POSITION, 1e-6f);
    ASSERT_EQ(out.size() % 3, 0u);
    EXPECT_LT(out.size(), grid.indices.size() / 2);
    // The square is still covered exactly once, every triangle facing +z.
    float area = 0;
    for (size_t t = 0; t < out.size() / 3; ++t) {
        const float a = AreaZ(grid, out, t);
        EXPECT_GE(a, 0) << t;
        area += a;
    }
    EXPECT_NEAR(area, 36, 1e-3);
    // The corners cannot move along the border: all four are kept.
    const std::set<uint16_t> used(out.begin(), out.end());
    for (uint16_t corner : {0, 6, 42, 48})
        EXPECT_TRUE(used.count(corner)) << corner;
    // A border vertex off the corners may slide along its border line, which
    // costs nothing either; no vertex ever leaves the line it was on.
    for (uint16_t v : used) {
        const VUv& p = grid.vertices[v];
        const bool border = p.x == 0 || p.x == 6 || p.y == 0 || p.y == 6;
        EXPECT_TRUE(border) << "interior vertex " << v << " kept";
    }
    // Without the border planes nothing holds the outline: moving a border
    // vertex inward costs nothing either, and the square shrinks.
    const std::vector<uint16_t> loose = Reduce(grid, GR_FVF_POSITION, 1e-6f, {}, 0);
    float looseArea = 0;
    for (size_t t = 0; t < loose.size() / 3; ++t)
        looseArea += AreaZ(grid, loose, t);
    EXPECT_LT(looseArea, 35);
}

TEST(MeshReduce, ABentGridKeepsItsFoldUnderASmallBound) {
    // Two planes meeting along x = 3: collapses across the fold cost more
    // than the bound, those within each plane nothing.
    const Mesh roof = Grid(6, 4, [](uint32_t i, uint32_t) { return i <= 3 ? (float)i : 6.0f - (float)i; });
    const std::vector<uint16_t> out = Reduce(roof, GR_FVF_POSITION, 0.01f);
    EXPECT_LT(out.size(), roof.indices.size());
    const std::set<uint16_t> used(out.begin(), out.end());
    bool foldKept = false;
    for (uint16_t v : used)
        foldKept |= roof.vertices[v].x == 3;
    EXPECT_TRUE(foldKept);
    // Nothing sags: every remaining vertex's height is where it was, so the
    // ridge of both corners of the fold line survive.
    EXPECT_TRUE(used.count(3));
    EXPECT_TRUE(used.count(4 * 7 + 3));
}

// A strip whose middle column is a texture seam: the vertices there come
// twice, with different u on each side.
Mesh SeamStrip() {
    Mesh mesh;
    const uint32_t rows = 6;
    // Columns: 0, 1, seam-left (x = 2), seam-right (x = 2), 3, 4.
    const float xs[6] = {0, 1, 2, 2, 3, 4};
    const float us[6] = {0, 0.25f, 0.5f, 0.6f, 0.8f, 1.0f};
    for (uint32_t j = 0; j <= rows; ++j)
        for (uint32_t c = 0; c < 6; ++c)
            mesh.vertices.push_back({xs[c], (float)j, 0, us[c], (float)j / rows});
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t c : {0u, 1u, 3u, 4u}) {
            const uint16_t a = (uint16_t)(j * 6 + c), b = (uint16_t)(a + 1);
            const uint16_t cc = (uint16_t)(a + 6), d = (uint16_t)(cc + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, cc});
        }
    }
    return mesh;
}

TEST(MeshReduce, SeamCopiesCollapseTogether) {
    const Mesh strip = SeamStrip();
    // From a bound that takes nothing to ones that take edges along the
    // seam (they keep it straight) while both sides keep triangles.
    for (float bound : {0.05f, 0.5f, 1.5f, 2.0f, 3.0f}) {
        const std::vector<uint16_t> out = Reduce(strip, FVF_UV, bound, {}, 1);
        const std::set<uint16_t> used(out.begin(), out.end());
        // Both copies of each seam vertex are kept, or both are gone.
        for (uint32_t j = 0; j <= 6; ++j)
            EXPECT_EQ(used.count((uint16_t)(j * 6 + 2)), used.count((uint16_t)(j * 6 + 3)))
                << "row " << j << ", bound " << bound;
        // No triangle mixes the two sides' copies: each side keeps its own u.
        for (size_t t = 0; t < out.size() / 3; ++t) {
            bool left = false, right = false;
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = out[3 * t + k];
                left |= v % 6 < 2;
                right |= v % 6 > 3;
            }
            EXPECT_FALSE(left && right) << t;
        }
        uint32_t seamKept = 0;
        for (uint32_t j = 0; j <= 6; ++j)
            seamKept += (uint32_t)used.count((uint16_t)(j * 6 + 2));
        if (bound > 1) {
            EXPECT_LT(seamKept, 7u) << bound;
            EXPECT_GT(seamKept, 1u) << bound;
        }
    }
}

// The seam strip made lopsided: the right side is a narrow band whose
// texture lies far from the left side's. Its seam copies carry little of the
// welded corners' area, so moving them costs more than moving the left ones.
Mesh LopsidedSeamStrip() {
    Mesh mesh = SeamStrip();
    const float xs[6] = {0, 1, 2, 2, 2.2f, 2.4f};
    const float us[6] = {0, 0.25f, 0.5f, 3.0f, 3.1f, 3.2f};
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        mesh.vertices[i].x = xs[i % 6];
        mesh.vertices[i].u = us[i % 6];
    }
    return mesh;
}

TEST(MeshReduce, ASeamEdgeWaitsForItsDearestCopy) {
    const Mesh strip = LopsidedSeamStrip();
    struct Case {
        float bound;
        bool seamWhole;  // every seam vertex kept on both sides
    };
    // Between the two sides' costs the cheap left edge comes up first, finds
    // its right copy dearer, and goes back at that cost: above the bound.
    // Past both costs the seam loses vertices, still in pairs.
    const Case cases[] = {{0.5f, true}, {1.15f, true}, {1.3f, true}, {1.8f, false}};
    for (const Case& c : cases) {
        const std::vector<uint16_t> out = Reduce(strip, FVF_UV, c.bound, {}, 1);
        const std::set<uint16_t> used(out.begin(), out.end());
        uint32_t left = 0, right = 0;
        for (uint32_t j = 0; j <= 6; ++j) {
            left += (uint32_t)used.count((uint16_t)(j * 6 + 2));
            right += (uint32_t)used.count((uint16_t)(j * 6 + 3));
        }
        EXPECT_EQ(left, right) << c.bound;
        EXPECT_EQ(left == 7, c.seamWhole) << c.bound;
    }
}

TEST(MeshReduce, ClothMakesAtMostItsBudgetOfCollapses) {
    // 10 x 10 quads = 200 triangles; target 100: (200 - 100) / 2 = 50
    // collapses, each taking at most two triangles (no weld copies here).
    const Mesh cloth = Grid(10, 10, [](uint32_t i, uint32_t j) {
        return 0.3f * std::sin((float)i) * std::cos((float)j);
    });
    MeshReduceAdjacency adj;
    MeshReduceBuildAdjacency(sizeof(VUv), (uint32_t)cloth.vertices.size(), cloth.vertices.data(),
                             (uint32_t)cloth.indices.size(), cloth.indices.data(), 0.1f, &adj);
    // Each collapse takes one triangle (on the border) or two.
    struct Case {
        uint32_t target, lockedCount;
        size_t minTriangles, maxTriangles;
    };
    const Case cases[] = {
        {100, 0, 100, 150},  // 50 collapses
        {100, 11, 100, 150},
        {190, 0, 190, 195},  // 5 collapses
        {199, 0, 200, 200},  // (200 - 199) / 2 = 0 collapses
        {200, 0, 200, 200},
    };
    const std::vector<uint16_t> locked = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Case& c : cases) {
        TArray<uint16_t> out;
        MeshReduceRunCloth(FVF_UV, (uint32_t)cloth.vertices.size(), cloth.vertices.data(),
                           (uint32_t)cloth.indices.size(), cloth.indices.data(), c.lockedCount,
                           locked.data(), adj, c.target, 100, 100, &out);
        const size_t triangles = out.Count() / 3;
        EXPECT_GE(triangles, c.minTriangles) << c.target;
        EXPECT_LE(triangles, c.maxTriangles) << c.target;
    }
    // A target above the triangle count sets no limit: the reduction runs
    // until nothing is left to take.
    TArray<uint16_t> out;
    MeshReduceRunCloth(FVF_UV, (uint32_t)cloth.vertices.size(), cloth.vertices.data(),
                       (uint32_t)cloth.indices.size(), cloth.indices.data(), 0, nullptr, adj, 500,
                       100, 100, &out);
    EXPECT_LT(out.Count() / 3, 100u);
}

TEST(MeshReduce, AVertexInTwoWeldGroupsIsFatal) {
    const Mesh square = Flat(1, 1);
    MeshReduceAdjacency adj;
    MeshReduceBuildAdjacency(sizeof(VUv), 4, square.vertices.data(), 6, square.indices.data(), 0.1f,
                             &adj);
    const uint16_t lists[] = {2, 0, 1, 2, 2, 0};
    for (uint16_t v : lists)
        adj.sharedLists.Add(v);
    TArray<uint16_t> out;
    EXPECT_ASSERTS(MeshReduceRun(FVF_UV, 4, square.vertices.data(), 6, square.indices.data(), 0,
                                 nullptr, adj, 1, 100, 100, &out),
                   "v0->shared == NULL");
    // The failed call leaves the next one free to run.
    MeshReduceBuildAdjacency(sizeof(VUv), 4, square.vertices.data(), 6, square.indices.data(), 0.1f,
                             &adj);
    MeshReduceRun(FVF_UV, 4, square.vertices.data(), 6, square.indices.data(), 0, nullptr, adj, 0,
                  100, 100, &out);
    EXPECT_EQ(out.Count(), 6u);
}

// Random height fields, random locks, random bounds. The output is the input
// triangles in order, some left out, each with its corners in place or
// replaced (never a locked one), over vertices the input used.
TEST(MeshReduce, RandomMeshesKeepOrderWindingAndLocks) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> h(-0.4f, 0.4f), bound(0.001f, 3.0f);
    for (int round = 0; round < 40; ++round) {
        const uint32_t n = 2 + rng() % 9, m = 2 + rng() % 9;
        std::vector<float> heights((n + 1) * (m + 1));
        for (float& v : heights)
            v = h(rng);
        const Mesh mesh = Grid(n, m, [&](uint32_t i, uint32_t j) { return heights[j * (n + 1) + i]; });
        std::vector<uint16_t> locked;
        std::vector<bool> isLocked(mesh.vertices.size());
        for (uint16_t v = 0; v < mesh.vertices.size(); ++v) {
            if (rng() % 5 == 0) {
                locked.push_back(v);
                isLocked[v] = true;
            }
        }
        const uint32_t fvf = round % 2 ? FVF_UV : (uint32_t)GR_FVF_POSITION;
        const std::vector<uint16_t> out = Reduce(mesh, fvf, bound(rng), locked);
        ASSERT_EQ(out.size() % 3, 0u);
        const std::set<uint16_t> input(mesh.indices.begin(), mesh.indices.end());
        for (uint16_t v : out)
            ASSERT_TRUE(input.count(v)) << v;

        // Greedy embedding of the output into the input, triangle by triangle.
        size_t i = 0;
        for (size_t t = 0; t < out.size() / 3; ++t) {
            bool matched = false;
            for (; i < mesh.indices.size() / 3 && !matched; ++i) {
                matched = true;
                for (int k = 0; k < 3; ++k) {
                    const uint16_t was = mesh.indices[3 * i + k], now = out[3 * t + k];
                    if (was != now && isLocked[was])
                        matched = false;
                }
                // The winding is kept: no corner turns into one of its own
                // triangle's other corners in another order.
                if (matched && out[3 * t] == mesh.indices[3 * i + 1] &&
                    out[3 * t + 1] == mesh.indices[3 * i])
                    matched = false;
            }
            ASSERT_TRUE(matched) << "round " << round << ", output triangle " << t;
        }
        // Locked vertices never move: a triangle made only of locked
        // corners is never touched.
        for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
            if (!isLocked[mesh.indices[3 * t]] || !isLocked[mesh.indices[3 * t + 1]] ||
                !isLocked[mesh.indices[3 * t + 2]])
                continue;
            bool found = false;
            for (size_t u = 0; u < out.size() / 3 && !found; ++u)
                found = out[3 * u] == mesh.indices[3 * t] && out[3 * u + 1] == mesh.indices[3 * t + 1] &&
                        out[3 * u + 2] == mesh.indices[3 * t + 2];
            EXPECT_TRUE(found) << "round " << round << ", locked triangle " << t;
        }
    }
}

}  // namespace
