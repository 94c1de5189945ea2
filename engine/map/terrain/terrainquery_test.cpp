// The terrain's segment, line, basic and geometry queries on a terrain of
// 8 x 8 chunks, against references worked out here in double precision:
// brute-force segment-triangle tests over every cell, the drawn triangles
// of every chunk enumerated from its displayed box map, and the cells under
// a circle by a plain scan.
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainlod_testutil.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/map/terrain/terraintables.h"
#include "testsupport/fakegr.h"

namespace {

constexpr double TOP = 8 * 3072.0;  // the terrain rect's y1

struct D3 {
    double x, y, z;
};

D3 Sub(const D3& a, const D3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 Cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

class TerrainQueryTest : public TerrainLodFixture {
protected:
    void Heights(double a, double b, double c) {
        for (uint32_t y = 0; y <= 256; ++y)
            for (uint32_t x = 0; x <= 256; ++x)
                H(x, y) = (float)(a * x + b * y + c);
        ITerrainUpdateChunkBounds(terrain);
    }
    void Random(uint32_t seed) {
        RandomHeights(seed, 60);
        ITerrainUpdateChunkBounds(terrain);
    }
    D3 Sample(uint32_t i, uint32_t j) { return {96.0 * i, TOP - 96.0 * j, (double)H(i, j)}; }

    // The first front-side crossing of the full-resolution surface: every
    // triangle of every cell, in double precision. Negative: none.
    double BruteForceSegment(const D3& p0, const D3& p1) {
        const D3 d = Sub(p1, p0);
        double best = -1;
        auto triangle = [&](const D3& a, const D3& b, const D3& c) {
            D3 n = Cross(Sub(b, a), Sub(c, a));
            if (n.z > 0)
                n = {-n.x, -n.y, -n.z};  // toward smaller heights
            const double nd = Dot(n, d);
            if (nd >= 0)
                return;
            const double t = Dot(n, Sub(a, p0)) / nd;
            if (t < 0 || t > 1)
                return;
            const D3 x = {p0.x + t * d.x, p0.y + t * d.y, 0};
            // Inside in the plane (either winding).
            double s[3];
            const D3 v[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                const D3& p = v[k];
                const D3& q = v[(k + 1) % 3];
                s[k] = (q.x - p.x) * (x.y - p.y) - (q.y - p.y) * (x.x - p.x);
            }
            const double e = 1e-6 * 96 * 96;
            if ((s[0] >= -e && s[1] >= -e && s[2] >= -e) || (s[0] <= e && s[1] <= e && s[2] <= e))
                best = best < 0 || t < best ? t : best;
        };
        for (uint32_t j = 0; j < 256; ++j)
            for (uint32_t i = 0; i < 256; ++i) {
                const D3 P = Sample(i, j), Q = Sample(i + 1, j), R = Sample(i, j + 1), S = Sample(i + 1, j + 1);
                triangle(P, Q, R);
                triangle(Q, S, R);
            }
        return best;
    }

    // The drawn triangles of every built chunk, from its displayed box map.
    std::vector<std::array<D3, 3>> DrawnTriangles() {
        std::vector<std::array<D3, 3>> out;
        for (uint32_t cy = 0; cy < 8; ++cy)
            for (uint32_t cx = 0; cx < 8; ++cx) {
                TerrainChunk* chunk = Chunk(cx, cy);
                if (!chunk || !chunk->displayed)
                    continue;
                const ChunkBoxMap* map = chunk->displayed;
                std::vector<uint32_t> leaves, todo = {0};
                while (!todo.empty()) {
                    const uint32_t b = todo.back();
                    todo.pop_back();
                    if (b < TRN_BOXES && IsBoxSplit(map, b))
                        for (uint32_t k = 1; k <= 4; ++k)
                            todo.push_back(4 * b + k);
                    else
                        leaves.push_back(b);
                }
                for (uint32_t b : leaves) {
                    const TrnTriMap tri = TrnTriMapOf(map, b);
                    const uint32_t size = g_trnTables.boxSize[b];
                    const uint32_t last = TrnTriCount(size) / 2 - 1;
                    std::vector<uint32_t> tris = {0, 1};
                    while (!tris.empty()) {
                        const uint32_t t = tris.back();
                        tris.pop_back();
                        if (t < last && IsTriSplit(tri, t)) {
                            tris.push_back(2 * t + 2);
                            tris.push_back(2 * t + 3);
                            continue;
                        }
                        std::array<D3, 3> v;
                        for (int k = 0; k < 3; ++k) {
                            const TrnPoint p = g_trnTables.vertexPos[g_trnTables.triVertex[t][k]];
                            const uint32_t col = 32 * cx + g_trnTables.boxOrigin[b].x + p.x * size / 32;
                            const uint32_t row = 32 * cy + g_trnTables.boxOrigin[b].y + p.y * size / 32;
                            v[k] = Sample(col, row);
                        }
                        out.push_back(v);
                    }
                }
            }
        return out;
    }
    // The drawn surface's height at (x, y), or NaN when no drawn triangle
    // holds the point (within tol world units).
    static double DrawnHeight(const std::vector<std::array<D3, 3>>& tris, double x, double y, double tol = 0.01) {
        for (const auto& v : tris) {
            double s[3];
            for (int k = 0; k < 3; ++k) {
                const D3& p = v[k];
                const D3& q = v[(k + 1) % 3];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                s[k] = ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x)) / len;
            }
            if ((s[0] >= -tol && s[1] >= -tol && s[2] >= -tol) || (s[0] <= tol && s[1] <= tol && s[2] <= tol)) {
                const D3 n = Cross(Sub(v[1], v[0]), Sub(v[2], v[0]));
                return v[0].z - (n.x * (x - v[0].x) + n.y * (y - v[0].y)) / n.z;
            }
        }
        return NAN;
    }
    // The geoset's triangles (through a model of the fake device).
    std::vector<float> GeosetVertices(HGrGeoset geoset) {
        const GrColor white = {0xFFFFFFFFu};
        HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        std::vector<float> v = vhtest::FakeGrModelGeoset(model).vertices;
        EXPECT_EQ(vhtest::FakeGrModelGeoset(model).format, (uint32_t)GR_FVF_POSITION);
        HandleClose(model);
        HandleClose(material);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Segments.

TEST_F(TerrainQueryTest, SegmentFrontSideOnly) {
    Heights(0, 0, 100);
    const struct Case {
        MathVec3 p0, p1;
        bool hit;
        float t;
    } cases[] = {
        {{5000, 6000, 0}, {5000, 6000, 200}, true, 0.5f},      // downward through the ground
        {{5000, 6000, 200}, {5000, 6000, 0}, false, 0.0f},     // leaving upward from below
        {{5000, 6000, 0}, {5000, 6000, 50}, false, 0.0f},      // ends above the ground
        {{-1000, -1000, 0}, {-500, -500, 500}, false, 0.0f},   // outside the rect
        {{-1000, 6000, 0}, {1000, 6000, 200}, true, 0.5f},     // enters the rect, hits inside
        {{30000, 6000, 0}, {40000, 6000, 200}, false, 0.0f},   // beyond the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0.x << "," << c.p0.z << " -> " << c.p1.x << "," << c.p1.z);
        float t = -1;
        EXPECT_EQ(TerrainIntersectRay(terrain, c.p0, c.p1, &t), c.hit);
        EXPECT_NEAR(t, c.t, 1e-5);
    }
}

TEST_F(TerrainQueryTest, ZeroPlaneWithTheClampFlag) {
    // The ground lies below height 0 (larger values) on the left half and
    // above it on the right.
    for (uint32_t y = 0; y <= 256; ++y)
        for (uint32_t x = 0; x <= 256; ++x)
            H(x, y) = x < 128 ? 300.0f : -50.0f;
    ITerrainUpdateChunkBounds(terrain);
    terrain->flags |= TERRAIN_FLAG_CLAMP_ABOVE;
    float t = 0;
    // Over the low ground the level plane is hit first, at height 0.
    ASSERT_TRUE(TerrainIntersectRay(terrain, {3000, 5000, -100}, {3000, 5000, 500}, &t));
    EXPECT_NEAR(t, 100.0f / 600, 1e-6);
    // Over the high ground the terrain comes before it.
    ASSERT_TRUE(TerrainIntersectRay(terrain, {20000, 5000, -100}, {20000, 5000, 500}, &t));
    EXPECT_NEAR(t, 50.0f / 600, 1e-6);
    // A crossing of height 0 outside the rect does not count.
    EXPECT_FALSE(TerrainIntersectRay(terrain, {-3000, 5000, -100}, {-3000, 5000, 500}, &t));
    terrain->flags &= ~TERRAIN_FLAG_CLAMP_ABOVE;
    ASSERT_TRUE(TerrainIntersectRay(terrain, {3000, 5000, -100}, {3000, 5000, 500}, &t));
    EXPECT_NEAR(t, 400.0f / 600, 1e-6);
}

TEST_F(TerrainQueryTest, SegmentLengthIsCutTo40000) {
    Heights(0, 0, 0);
    const struct Case {
        float startZ, distance;
        bool hit;
        float result;
    } cases[] = {
        {-30000, 35000, true, 30000},
        {-30000, 29000, false, 29000},   // ends short: untouched
        {-45000, 100000, false, 100000}, // cut to 40000: never reaches the ground
        {-39999, 100000, true, 39999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startZ);
        float distance = c.distance;
        EXPECT_EQ(TerrainIntersectSegment(terrain, {5000, 5000, c.startZ}, {0, 0, 1}, &distance), c.hit);
        EXPECT_NEAR(distance, c.result, 0.05f);
    }
    // The direction is not normalized: distances are in its lengths.
    float distance = 1000;
    ASSERT_TRUE(TerrainIntersectSegment(terrain, {5000, 5000, -300}, {0, 0, 2}, &distance));
    EXPECT_NEAR(distance, 150.0f, 1e-3);
}

// A cell whose two halves slope differently: a line across the diagonal
// reports the crossing of the half it meets (the first half, on the
// top-left corner's side, is tried first).
TEST_F(TerrainQueryTest, CellHalves) {
    Heights(0, 0, 0);
    // Cell (10, 10): raise the bottom-right corner, so that only the second
    // half slopes.
    H(11, 11) = -96;
    ITerrainUpdateChunkBounds(terrain);
    const double xl = 960, yt = TOP - 960;
    float t = 0;
    // Straight down in the first half: height 0.
    ASSERT_TRUE(TerrainIntersectRay(terrain, {(float)xl + 20, (float)yt - 20, -200}, {(float)xl + 20, (float)yt - 20, 200}, &t));
    EXPECT_NEAR(-200 + 400 * t, 0.0, 1e-3);
    // Straight down in the second half, near the raised corner.
    ASSERT_TRUE(TerrainIntersectRay(terrain, {(float)xl + 80, (float)yt - 80, -200}, {(float)xl + 80, (float)yt - 80, 200}, &t));
    EXPECT_NEAR(-200 + 400 * t, -96.0 * (80 + 80 - 96) / 96, 1e-2);
}

// A ridge along a cell's diagonal (its corners Q and R raised by 96): each
// half's plane, carried on past the diagonal, lies above the other half's
// ground, so a segment over one half meets the other half's plane before the
// ground. Whichever half is tried first, the crossing reported is the first
// crossing of the ground along the segment (the brute force over every
// triangle), never a plane's crossing outside its own half.
TEST_F(TerrainQueryTest, OfACellsTwoHalvesTheFirstCrossingOfTheGroundIsReported) {
    Heights(0, 0, 0);
    H(11, 10) = -96;  // Q
    H(10, 11) = -96;  // R
    ITerrainUpdateChunkBounds(terrain);
    const double xl = 960, yt = TOP - 960;
    // (u, v): across the cell from P = (xl, yt); half 1 holds u + v <= 1.
    const auto at = [&](double u, double v, double z) { return MathVec3{float(xl + 96 * u), float(yt - 96 * v), float(z)}; };
    struct Case {
        const char* name;
        MathVec3 p0, p1;
        double groundZ;  // where the ground is crossed (0: the brute force alone); NaN: no crossing
    };
    const double none = std::nan("");
    const Case cases[] = {
        // Down over half 2: half 1's plane (tried first) lies at -144 here,
        // the ground at -48.
        {"down in half 2", at(0.75, 0.75, -300), at(0.75, 0.75, 300), -48},
        // Down over half 1: half 2's plane lies at -144, the ground at -48.
        {"down in half 1", at(0.25, 0.25, -300), at(0.25, 0.25, 300), -48},
        // Ending between the other half's plane and the ground: no crossing.
        {"short in half 2", at(0.75, 0.75, -300), at(0.75, 0.75, -60), none},
        {"short in half 1", at(0.25, 0.25, -300), at(0.25, 0.25, -60), none},
        // Across the diagonal, over the ridge, down into the far half: the
        // near half's plane is crossed first (past the diagonal), the ground
        // later.
        {"from half 1 into half 2", at(0.05, 0.1, -300), at(0.95, 0.9, 20), 0},
        {"from half 2 into half 1", at(0.95, 0.9, -300), at(0.05, 0.1, 20), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double expect = BruteForceSegment({c.p0.x, c.p0.y, c.p0.z}, {c.p1.x, c.p1.y, c.p1.z});
        float t = -1;
        const bool hit = TerrainIntersectRay(terrain, c.p0, c.p1, &t);
        if (std::isnan(c.groundZ)) {
            EXPECT_FALSE(hit) << t;
            EXPECT_LT(expect, 0.0);
            continue;
        }
        ASSERT_TRUE(hit);
        ASSERT_GE(expect, 0.0);
        EXPECT_NEAR(t, expect, 1e-4);
        if (c.groundZ != 0) {
            EXPECT_NEAR(c.p0.z + t * (c.p1.z - c.p0.z), c.groundZ, 0.05);
        }
    }
}

TEST_F(TerrainQueryTest, RandomSegmentsMatchTheBruteForce) {
    Random(7);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xy(-2000, 26576), z(-600, 600), len(50, 9000);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    int hits = 0;
    for (int n = 0; n < 60; ++n) {
        const MathVec3 p0 = {xy(rng), xy(rng), z(rng) - 300};
        const float a = angle(rng), l = len(rng);
        const MathVec3 p1 = {p0.x + l * std::cos(a), p0.y + l * std::sin(a), z(rng) + 300};
        const double expect = BruteForceSegment({p0.x, p0.y, p0.z}, {p1.x, p1.y, p1.z});
        float t = -1;
        const bool hit = TerrainIntersectRay(terrain, p0, p1, &t);
        SCOPED_TRACE(testing::Message() << n << ": " << p0.x << "," << p0.y << "," << p0.z << " -> " << p1.x << ","
                                        << p1.y << "," << p1.z);
        EXPECT_EQ(hit, expect >= 0) << expect;
        if (hit && expect >= 0) {
            ++hits;
            EXPECT_NEAR(t, expect, 2e-4);
        }
    }
    EXPECT_GT(hits, 10);
}

// ---------------------------------------------------------------------------
// Lines.

TEST_F(TerrainQueryTest, LineVerticesSimplify) {
    const TerrainLineVertex pts[] = {{0, 0, 0}, {0.05f, 0, 0.05f}, {5, 0, 0}, {5, 0.09f, 0}, {5, 0.2f, 0}, {5, 0.25f, 0}};
    TArray<TerrainLineVertex> out;
    LineVerticesSimplify(pts, 6, &out);
    // A point within 0.1 of the next on every axis goes; the last stays
    // whatever its neighbour.
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out[0].x, 0.05f);
    EXPECT_EQ(out[1].y, 0.09f);
    EXPECT_EQ(out[2].y, 0.25f);
    out.Truncate(0);
    LineVerticesSimplify(pts, 2, &out);
    EXPECT_EQ(out.Count(), 2u);
}

TEST_F(TerrainQueryTest, SegmentsInThePlane) {
    float e[2], l[2];
    // Crossing.
    ASSERT_TRUE(SegmentIntersect2d({0, 0}, {10, 0}, {5, -5}, {0, 10}, e, l));
    EXPECT_FLOAT_EQ(e[0], 0.5f);
    EXPECT_FLOAT_EQ(l[0], 0.5f);
    EXPECT_FALSE(SegmentIntersect2d({0, 0}, {10, 0}, {15, -5}, {0, 10}, e, l));
    // Collinear, along a row (the edge has no y component) and along a
    // column, overlapping in part; ranges ordered by the line.
    ASSERT_TRUE(SegmentIntersect2d({0, 0}, {10, 0}, {12, 0}, {-8, 0}, e, l));
    EXPECT_FLOAT_EQ(l[0], 0.25f);
    EXPECT_FLOAT_EQ(l[1], 1.0f);
    EXPECT_FLOAT_EQ(e[0], 1.0f);
    EXPECT_FLOAT_EQ(e[1], 0.4f);
    ASSERT_TRUE(SegmentIntersect2d({0, 0}, {0, 10}, {0, 5}, {0, 10}, e, l));
    EXPECT_FLOAT_EQ(l[0], 0.0f);
    EXPECT_FLOAT_EQ(l[1], 0.5f);
    // Parallel apart, collinear apart.
    EXPECT_FALSE(SegmentIntersect2d({0, 0}, {10, 0}, {0, 1}, {10, 0}, e, l));
    EXPECT_FALSE(SegmentIntersect2d({0, 0}, {10, 0}, {11, 0}, {10, 0}, e, l));
    EXPECT_ASSERTS(SegmentOverlap2d({0, 0}, {0, 0}, {0, 0}, {1, 0}, e, l), "seg1Ray.y");
}

TEST_F(TerrainQueryTest, LineProfileLiesOnTheDrawnSurface) {
    Random(5);
    RunAll(Eye(9000, 9000));
    const auto tris = DrawnTriangles();
    ASSERT_FALSE(tris.empty());
    const float rowY = (float)(TOP - 96 * 40);
    const struct Case {
        MathVec3 p0, p1;
        const char* what;
    } cases[] = {
        {{1000, 9000, 0}, {15000, 12000, 0}, "across chunks"},
        {{500, rowY, 0}, {14000, rowY, 0}, "along a row"},
        {{960, 3000, 0}, {960, 20000, 0}, "along a column"},
        {{-3000, 8000, 0}, {30000, 9000, 0}, "through the whole rect"},
        {{4000.5f, 4000.25f, 0}, {4100.5f, 4003, 0}, "short, inside one chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<TerrainLineVertex> line;
        line.Add(TerrainLineVertex{-1, -2, -3});  // appended to, not cleared
        ASSERT_TRUE(TerrainQueryLine(terrain, c.p0, c.p1, &line));
        ASSERT_GT(line.Count(), 3u);
        EXPECT_EQ(line[0].x, -1.0f);
        EXPECT_EQ(line[1].x, c.p0.x);
        EXPECT_EQ(line[1].y, c.p0.y);
        int off = 0;
        for (unsigned i = 1; i < line.Count(); ++i) {
            const double h = DrawnHeight(tris, line[i].x, line[i].y);
            if (std::isnan(h))
                continue;  // outside the terrain (the first point of a line from outside)
            // The first point has the drawn altitude under a unit disc.
            const double tol = i == 1 ? 2.0 : 0.05;
            if (std::fabs(h - line[i].z) > tol && off++ < 5)
                ADD_FAILURE() << i << ": (" << line[i].x << ", " << line[i].y << ", " << line[i].z << ") surface " << h;
            // On the line.
            const double dx = c.p1.x - c.p0.x, dy = c.p1.y - c.p0.y;
            const double across = ((line[i].x - c.p0.x) * dy - (line[i].y - c.p0.y) * dx) / std::hypot(dx, dy);
            EXPECT_LT(std::fabs(across), 0.05) << i;
        }
        // A line ending inside the terrain ends at its end point, at the
        // drawn surface's height there.
        const TerrainLineVertex& last = line[line.Count() - 1];
        if (c.p1.x < 24576) {
            EXPECT_NEAR(last.x, c.p1.x, 0.02);
            EXPECT_NEAR(last.y, c.p1.y, 0.02);
            EXPECT_NEAR(last.z, DrawnHeight(tris, c.p1.x, c.p1.y), 0.05);
        }
        // No two neighbours within 0.1 on every axis.
        for (unsigned i = 2; i + 1 < line.Count(); ++i)
            EXPECT_FALSE(std::fabs(line[i].x - line[i + 1].x) <= 0.1f && std::fabs(line[i].y - line[i + 1].y) <= 0.1f &&
                         std::fabs(line[i].z - line[i + 1].z) <= 0.1f)
                << i;
    }
}

TEST_F(TerrainQueryTest, LineFallbacks) {
    Random(5);
    RunAll(Eye(9000, 9000));
    TArray<TerrainLineVertex> line;
    // A point: the start with its altitude alone, then the fallback.
    EXPECT_TRUE(TerrainQueryLine(terrain, {5000, 5000, 0}, {5000, 5000, 0}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[0].x, 5000.0f);
    EXPECT_EQ(line[0].z, 0.0f);
    EXPECT_EQ(line[1].z, 0.0f);
    // Outside the terrain: result 0, the fallback.
    line.Truncate(0);
    EXPECT_FALSE(TerrainQueryLine(terrain, {-5000, 5000, 0}, {-4000, 7000, 0}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[1].x, -4000.0f);
    EXPECT_EQ(line[1].y, 7000.0f);
}

// ---------------------------------------------------------------------------
// Basic queries.

TEST_F(TerrainQueryTest, ElementSizesAndCoords) {
    float size[2];
    TerrainGetElementSize(size, 0);
    EXPECT_EQ(size[0], 3072.0f);
    TerrainGetElementSize(size, 1);
    EXPECT_EQ(size[1], 96.0f);
    EXPECT_ASSERTS(TerrainGetElementSize(size, 2), "No valid case for switch variable 'element'");
    const struct Case {
        float x, y;
        bool ok;
        uint32_t cx, cy;
    } cases[] = {
        {-48, (float)TOP + 48, true, 0, 0},     // 48 outside: the corner vertex
        {-48.5f, 100, false, 0, 0},
        {100, (float)TOP + 48.5f, false, 0, 0},
        {24576 + 47.5f, 0, true, 256, 256},    // the far border
        {24576 + 48, 0, false, 0, 0},
        {1000, (float)TOP - 1000, true, 10, 10}, // 10.42 rounds to 10
        {1010, (float)TOP - 1010, true, 11, 11}, // 10.52 rounds to 11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        TerrainVertexCoord v = {99, 99};
        EXPECT_EQ(TerrainGetCoord(terrain, {c.x, c.y}, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.x, c.cx);
            EXPECT_EQ(v.y, c.cy);
        }
    }
    TerrainVertexRect bounds;
    TerrainGetVertexBounds(&bounds, terrain);
    EXPECT_EQ(bounds.x1, 257u);
    EXPECT_EQ(bounds.y1, 257u);
}

TEST_F(TerrainQueryTest, VertexRects) {
    TerrainVertexRect v;
    TerrainVertexCoord centre, size;
    // A zero-size rect: the one vertex nearest it.
    ASSERT_TRUE(TerrainGetVertexRect(terrain, {1000, (float)TOP - 1000, 1000, (float)TOP - 1000}, 1, &v, &centre, &size));
    EXPECT_EQ(v.x0, 10u);
    EXPECT_EQ(v.x1, 11u);
    EXPECT_EQ(v.y0, 10u);
    EXPECT_EQ(v.y1, 11u);
    EXPECT_EQ(centre.x, 10u);
    EXPECT_EQ(size.x, 1u);
    // Alignment 1 leaves it as it is, 4 widens it to multiples of 4.
    const MathRect r = {1000, (float)TOP - 1500, 1500, (float)TOP - 1000};
    ASSERT_TRUE(TerrainGetVertexRect(terrain, r, 1, &v, nullptr, nullptr));
    const TerrainVertexRect unaligned = v;
    EXPECT_NE(unaligned.x0 % 4, 0u);
    ASSERT_TRUE(TerrainGetVertexRect(terrain, r, 4, &v, nullptr, nullptr));
    EXPECT_EQ(v.x0, unaligned.x0 & ~3u);
    EXPECT_EQ(v.x1 % 4, 0u);
    EXPECT_GE(v.x1, unaligned.x1);
    EXPECT_ASSERTS(TerrainGetVertexRect(terrain, r, 3, &v, nullptr, nullptr), "MathBitCount(alignment) == 1");
    // Wholly outside: empty, no failure.
    EXPECT_FALSE(TerrainGetVertexRect(terrain, {-5000, -5000, -4000, -4000}, 1, &v, nullptr, nullptr));
}

TEST_F(TerrainQueryTest, DarkPointEdges) {
    RunAll(Eye(100, 100));
    // The right and top edges are outside; so is a point without a light map.
    EXPECT_FALSE(TerrainIsPointDark(terrain, {24576, 100}));
    EXPECT_FALSE(TerrainIsPointDark(terrain, {100, 24576}));
    EXPECT_FALSE(TerrainIsPointDark(terrain, {-1, 100}));
    EXPECT_FALSE(TerrainIsPointDark(terrain, {24000, 24000}));
}

// Dark is the light map's alpha 255, sampled inside the chunk at the level
// that the chunk's texture band gives.
TEST_F(TerrainQueryTest, DarkPointSamplesTheLightMap) {
    RunAll(Eye(100, 100));
    TerrainChunk* chunk = Chunk(0, 7);
    ASSERT_NE(chunk, nullptr);
    ASSERT_NE(chunk->lightTexture, nullptr);
    const struct Case {
        uint32_t alpha;
        bool dark;
    } cases[] = {{255, true}, {254, false}, {0, false}};
    for (const Case& c : cases) {
        vhtest::FakeGrSetSampleAlpha(c.alpha);
        // A quarter into the chunk's columns, three quarters down its rows.
        EXPECT_EQ(TerrainIsPointDark(terrain, {768, 768}), c.dark) << c.alpha;
        const uint32_t level = chunk->textureBand >= 2 ? 0u : (uint32_t)(2 - chunk->textureBand);
        EXPECT_EQ(vhtest::FakeGrCalls().back(), "GrTextureSampleAlpha(0.25, 0.75, " + std::to_string(level) + ")");
    }
    vhtest::FakeGrSetSampleAlpha(0);
}

// ---------------------------------------------------------------------------
// Geometry.

TEST_F(TerrainQueryTest, CircleGeosetSignature) {
    Random(3);
    RunAll(Eye(9000, 9000));
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    TerrainQueryCircleGeoset(terrain, {9000, 9000, 0}, &geoset, &signature, &changed);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(changed, 1u);
    TerrainQueryCircleGeoset(terrain, {9000, 9000, 500}, &geoset, &signature, &changed);
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(changed, 1u);
    const HGrGeoset first = geoset;
    TerrainQueryCircleGeoset(terrain, {9000, 9000, 500}, &geoset, &signature, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);
    TerrainQueryCircleGeoset(terrain, {9100, 9000, 500}, &geoset, &signature, &changed);
    EXPECT_EQ(changed, 1u);
    // Wholly outside the terrain (the mend) and outside the active chunks.
    for (const TerrainCircle& c : {TerrainCircle{-10000, -10000, 300}, TerrainCircle{40000, 5000, 3000}}) {
        TerrainQueryCircleGeoset(terrain, c, &geoset, &signature, &changed);
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(changed, 1u);
    }
    const TerrainRect active = terrain->work->update.activeRect;
    terrain->work->update.activeRect = {0, 0, 1, 1};
    TerrainQueryCircleGeoset(terrain, {20000, 4000, 500}, &geoset, &signature, &changed);
    EXPECT_EQ(geoset, nullptr);
    terrain->work->update.activeRect = active;
    HandleCloseSafe(geoset);
}

// Chunks without records give their full-resolution cells: exactly the
// cells under the circle's bounding square; a circle of 3000 units has more
// vertices than a geoset holds and is cut to whole triangles (the mend).
TEST_F(TerrainQueryTest, FullResolutionCircle) {
    Random(4);
    terrain->work->update.activeRect = {0, 0, 8, 8};
    for (const float r : {150.0f, 700.0f, 3000.0f}) {
        SCOPED_TRACE(r);
        const double cx = 10000.3, cy = 12000.7;
        HGrGeoset geoset = nullptr;
        uint32_t signature = 0, changed = 0;
        TerrainQueryCircleGeoset(terrain, {(float)cx, (float)cy, r}, &geoset, &signature, &changed);
        ASSERT_NE(geoset, nullptr);
        const std::vector<float> v = GeosetVertices(geoset);
        HandleClose(geoset);
        // The reference: full-resolution cells are kept whole by their
        // square, every cell that overlaps the circle's bounding square
        // (open intervals), scanned in double precision.
        std::set<std::array<int64_t, 6>> expect;
        auto key = [](const D3& a, const D3& b, const D3& c) {
            return std::array<int64_t, 6>{(int64_t)a.x, (int64_t)a.y, (int64_t)b.x, (int64_t)b.y, (int64_t)c.x, (int64_t)c.y};
        };
        for (uint32_t j = 0; j < 256; ++j)
            for (uint32_t i = 0; i < 256; ++i) {
                const D3 P = Sample(i, j), Q = Sample(i + 1, j), R = Sample(i, j + 1), S = Sample(i + 1, j + 1);
                if (P.x < cx + r && cx - r < Q.x && R.y < cy + r && cy - r < P.y) {
                    expect.insert(key(P, Q, R));
                    expect.insert(key(S, Q, R));
                }
            }
        std::set<std::array<int64_t, 6>> got;
        ASSERT_EQ(v.size() % 9, 0u);
        for (size_t k = 0; k < v.size(); k += 9) {
            const D3 a = {v[k], v[k + 1], v[k + 2]}, b = {v[k + 3], v[k + 4], v[k + 5]}, c = {v[k + 6], v[k + 7], v[k + 8]};
            got.insert(key(a, b, c));
            // The heights are the samples'.
            EXPECT_EQ(a.z, (double)H((uint32_t)(a.x / 96), (uint32_t)((TOP - a.y) / 96)));
        }
        if (3 * expect.size() < 16384) {
            EXPECT_EQ(got, expect);
        } else {
            EXPECT_EQ(v.size() / 3, 16383u);
            EXPECT_EQ(got.size(), 16383u / 3);
            for (const auto& t : got)
                EXPECT_TRUE(expect.count(t));
        }
    }
}

TEST_F(TerrainQueryTest, QuadGeoset) {
    Random(4);
    terrain->work->update.activeRect = {0, 0, 8, 8};
    HGrGeoset geoset = nullptr;
    uint32_t signature = 0, changed = 0;
    // A square of 500 around (5000, 5000), counter-clockwise.
    const TerrainQuad quad = {{{4750, 4750}, {5250, 4750}, {5250, 5250}, {4750, 5250}}};
    TerrainQueryQuadGeoset(terrain, quad, &geoset, &signature, &changed);
    ASSERT_NE(geoset, nullptr);
    const std::vector<float> v = GeosetVertices(geoset);
    // Every triangle reaches into the square's cells, and the cells wholly
    // inside are all there (6 x 6 cells at least: 72 triangles).
    EXPECT_GE(v.size() / 9, 72u);
    for (size_t k = 0; k < v.size(); k += 3) {
        EXPECT_GE(v[k], 4750 - 96);
        EXPECT_LE(v[k], 5250 + 96);
    }
    const TerrainQuad outside = {{{-750, -750}, {-250, -750}, {-250, -250}, {-750, -250}}};
    TerrainQueryQuadGeoset(terrain, outside, &geoset, &signature, &changed);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(changed, 1u);
}

TEST_F(TerrainQueryTest, Normals) {
    MathVec3 n;
    // Flat ground: (0, 0, -1) at any point and for any circle, and outside.
    Heights(0, 0, -100);
    for (const TerrainCircle& c : {TerrainCircle{5000, 5000, 0}, TerrainCircle{5000, 5000, 50},
                                   TerrainCircle{5000, 5000, 900}, TerrainCircle{10, 10, 100},
                                   TerrainCircle{-5000, 5000, 10}, TerrainCircle{-5000, 5000, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.radius);
        TerrainQueryNormal(terrain, {c.x, c.y, 0}, &n);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, -1.0f);
        TerrainQueryCircleNormal(terrain, c, &n);
        EXPECT_NEAR(n.x, 0.0f, 1e-6);
        EXPECT_NEAR(n.y, 0.0f, 1e-6);
        EXPECT_NEAR(n.z, -1.0f, 2e-3);
    }
    // A plane: its normal everywhere, averaged too.
    Heights(2, -3, 0);
    const double len = std::sqrt(2.0 * 2 + 3 * 3 + 96 * 96);
    for (const TerrainCircle& c : {TerrainCircle{5000, 5000, 0}, TerrainCircle{7000.5f, 3000.25f, 400}}) {
        TerrainQueryNormal(terrain, {c.x, c.y, 0}, &n);
        EXPECT_NEAR(n.x, 2 / len, 1e-6);
        EXPECT_NEAR(n.y, 3 / len, 1e-6);
        TerrainQueryCircleNormal(terrain, c, &n);
        EXPECT_NEAR(n.x, 2 / len, 2e-3);
        EXPECT_NEAR(n.y, 3 / len, 2e-3);
    }
    // Radius 50 is the point normal.
    Random(9);
    MathVec3 m;
    for (const MathVec3& p : {MathVec3{1234.5f, 2345.5f, 0}, MathVec3{9999, 7777, 0}, MathVec3{20000, 100, 0}}) {
        TerrainQueryNormal(terrain, p, &n);
        TerrainQueryCircleNormal(terrain, {p.x, p.y, 50}, &m);
        EXPECT_EQ(n.x, m.x);
        EXPECT_EQ(n.y, m.y);
        EXPECT_EQ(n.z, m.z);
    }
    EXPECT_ASSERTS(TerrainQueryCircleNormal(terrain, {5000, 5000, -1}, &n), "circle.radius >= 0");
}

}  // namespace
