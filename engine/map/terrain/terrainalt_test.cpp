// Altitude under a disc, on the full-resolution and on the drawn surface,
// against the geometry worked out here in double precision and against a
// brute-force minimum over dense samples of the cells' two triangles.
#include <cmath>
#include <limits>
#include <random>

#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainalt.h"
#include "engine/map/terrain/terrainlod_testutil.h"

namespace {

class TerrainAltitudeTest : public TerrainLodFixture {
protected:
    // World position of sample (i, j).
    double SX(double i) { return XY_DIST * i; }
    double SY(double j) { return 8 * LOD_TEST_CHUNK - XY_DIST * j; }
    void Plane(double a, double b, double c) {
        for (uint32_t y = 0; y <= 256; ++y)
            for (uint32_t x = 0; x <= 256; ++x)
                H(x, y) = (float)(a * x + b * y + c);
    }
    // The height of the full-resolution surface at a world point, in double.
    double PointHeight(double x, double y) {
        const double u = x / XY_DIST, v = (8 * LOD_TEST_CHUNK - y) / XY_DIST;
        uint32_t i = (uint32_t)std::floor(u), j = (uint32_t)std::floor(v);
        i = i > 255 ? 255 : i;
        j = j > 255 ? 255 : j;
        const double fx = u - i, fy = v - j;
        if (fx + fy <= 1.0)
            return H(i, j) + (H(i + 1, j) - H(i, j)) * fx + (H(i, j + 1) - H(i, j)) * fy;
        return H(i + 1, j + 1) + (H(i, j + 1) - H(i + 1, j + 1)) * (1 - fx) +
               (H(i + 1, j) - H(i + 1, j + 1)) * (1 - fy);
    }
    // The smallest height over the disc: every sample strictly inside and
    // dense points on the rim (a linear piece takes its minimum over a
    // convex region at a corner of the region).
    double BruteForce(double cx, double cy, double r) {
        double best = HUGE_VAL;
        for (uint32_t j = 0; j <= 256; ++j)
            for (uint32_t i = 0; i <= 256; ++i) {
                const double dx = SX(i) - cx, dy = SY(j) - cy;
                if (dx * dx + dy * dy < r * r)
                    best = std::min(best, (double)H(i, j));
            }
        const int n = 100000;
        for (int k = 0; k < n; ++k) {
            const double t = 2 * 3.14159265358979323846 * k / n;
            best = std::min(best, PointHeight(cx + r * std::cos(t), cy + r * std::sin(t)));
        }
        return best;
    }
};

TEST_F(TerrainAltitudeTest, RadiusZeroActsAsOneAndANegativeRadiusIsFatal) {
    RandomHeights(3, 40);
    for (const auto& p : {std::pair<float, float>{1000.5f, 2000.25f}, {5000, 7000}, {12345, 333}}) {
        float a0 = 0, a1 = 0, n0[3] = {}, n1[3] = {};
        EXPECT_TRUE(TerrainQueryAltitude(terrain, {p.first, p.second, 0.0f}, &a0, n0));
        EXPECT_TRUE(TerrainQueryAltitude(terrain, {p.first, p.second, 1.0f}, &a1, n1));
        EXPECT_EQ(a0, a1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(n0[k], n1[k]);
        // And it is the rim's minimum, not the centre's height.
        EXPECT_LT(a0, PointHeight(p.first, p.second));
    }
    float a = 0;
    EXPECT_ASSERTS(TerrainQueryAltitude(terrain, {100, 100, -0.5f}, &a, nullptr), "circle.radius >= 0");
    EXPECT_ASSERTS(TerrainQueryLodAltitude(terrain, {100, 100, -0.5f}, &a), "circle.radius >= 0");
}

TEST_F(TerrainAltitudeTest, ACircleOutsideTheTerrainFindsNothing) {
    RandomHeights(4, 40);
    const TerrainCircle outside[] = {{-500, 1000, 100}, {1000, -500, 100}, {30000, 100, 5}, {100, 24576 + 50, 10}};
    for (const TerrainCircle& c : outside) {
        float altitude = 7.0f, normal[3] = {9, 9, 9};
        EXPECT_FALSE(TerrainQueryAltitude(terrain, c, &altitude, normal));
        EXPECT_EQ(altitude, 0.0f);
        EXPECT_EQ(normal[0], 9.0f);
        EXPECT_EQ(normal[1], 9.0f);
        EXPECT_EQ(normal[2], 9.0f);
        altitude = 7.0f;
        EXPECT_FALSE(TerrainQueryLodAltitude(terrain, c, &altitude));
        EXPECT_EQ(altitude, 0.0f);
    }
}

// A centre or radius that is not a number covers no sample: no rects, no
// altitude (not the whole terrain scanned).
TEST_F(TerrainAltitudeTest, ANaNCircleCoversNothing) {
    RandomHeights(4, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TerrainCircle odd[] = {{nan, 1000, 100}, {1000, nan, 100}, {nan, nan, 100}, {1000, 1000, nan}};
    for (const TerrainCircle& c : odd) {
        TerrainRect vertices = {7, 7, 7, 7}, chunks = {7, 7, 7, 7};
        EXPECT_FALSE(TerrainCircleToRects(terrain, c, &vertices, &chunks)) << c.x << " " << c.y << " " << c.radius;
        EXPECT_EQ(vertices.x0, 7u);
        EXPECT_EQ(chunks.x1, 7u);
        if (std::isnan(c.radius))
            continue;  // the query itself asserts a radius of 0 or more
        float altitude = 7.0f;
        EXPECT_FALSE(TerrainQueryAltitude(terrain, c, &altitude, nullptr));
        EXPECT_EQ(altitude, 0.0f);
    }
}

// Inside one triangle of one cell: the plane's lowest point on the rim and
// that triangle's normal; planes sloping along x alone, along y alone,
// along both, and level.
TEST_F(TerrainAltitudeTest, InsideOneTriangleTheRimMinimumAndItsNormal) {
    struct Case {
        double a, b;  // height per sample along columns and rows
    } cases[] = {{2.0, 0.0}, {0.0, -3.0}, {1.5, 2.5}, {0.0, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.a << ", " << k.b);
        Plane(k.a, k.b, -100);
        // Cell (10, 20), first triangle: near its corner (10, 20).
        const double cx = SX(10) + 20, cy = SY(20) - 25, r = 12;
        float altitude = 0, normal[3] = {};
        ASSERT_TRUE(TerrainQueryAltitude(terrain, {(float)cx, (float)cy, (float)r}, &altitude, normal));
        // World gradient of the height: rows run toward -y.
        const double gx = k.a / XY_DIST, gy = -k.b / XY_DIST;
        const double expected = PointHeight(cx, cy) - r * std::sqrt(gx * gx + gy * gy);
        EXPECT_NEAR(altitude, expected, 1e-3);
        // The triangle's upward normal, (gx, gy, -1) made unit.
        const double length = std::sqrt(gx * gx + gy * gy + 1);
        EXPECT_NEAR(normal[0], gx / length, 2e-3);
        EXPECT_NEAR(normal[1], gy / length, 2e-3);
        EXPECT_NEAR(normal[2], -1 / length, 2e-3);
    }
}

TEST_F(TerrainAltitudeTest, ALevelSurfaceGivesItsHeight) {
    Plane(0, 0, 123.5);
    for (float r : {0.0f, 5.0f, 150.0f, 2000.0f}) {
        float altitude = 0;
        EXPECT_TRUE(TerrainQueryAltitude(terrain, {7000.25f, 9000.5f, r}, &altitude, nullptr));
        EXPECT_EQ(altitude, 123.5f) << r;
    }
}

TEST_F(TerrainAltitudeTest, FlagOneReportsGroundAboveZeroAsZero) {
    Plane(0.5, 0.25, 40);  // every height above 0
    terrain->flags |= TERRAIN_FLAG_CLAMP_ABOVE;
    float altitude = 5, normal[3] = {};
    EXPECT_TRUE(TerrainQueryAltitude(terrain, {3000, 3000, 50}, &altitude, normal));
    EXPECT_EQ(altitude, 0.0f);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_EQ(normal[2], -1.0f);
    altitude = 5;
    EXPECT_TRUE(TerrainQueryLodAltitude(terrain, {3000, 3000, 50}, &altitude));
    EXPECT_EQ(altitude, 0.0f);
    // Ground below zero is reported as it is.
    Plane(0.5, 0.25, -400);
    EXPECT_TRUE(TerrainQueryAltitude(terrain, {3000, 3000, 50}, &altitude, normal));
    EXPECT_LT(altitude, 0.0f);
    EXPECT_GT(normal[2], -1.0f);
}

TEST_F(TerrainAltitudeTest, RandomDiscsMatchDenseSampling) {
    RandomHeights(11, 30);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(600, 8 * LOD_TEST_CHUNK - 600), radius(0, 60);
    for (int k = 0; k < 24; ++k) {
        const float cx = (float)pos(rng), cy = (float)pos(rng), r = (float)radius(rng);
        float altitude = 0;
        ASSERT_TRUE(TerrainQueryAltitude(terrain, {cx, cy, r}, &altitude, nullptr));
        EXPECT_NEAR(altitude, BruteForce(cx, cy, std::max(r, 1.0f)), 1e-3) << cx << ", " << cy << ", " << r;
    }
}

// Without chunk records the drawn surface is the full-resolution one.
TEST_F(TerrainAltitudeTest, AChunkWithoutARecordIsAnsweredFromItsCells) {
    RandomHeights(12, 30);
    ASSERT_EQ(Chunk(2, 3), nullptr);
    for (const TerrainCircle& c : {TerrainCircle{7000, 14000, 0}, TerrainCircle{7000, 14000, 400},
                                   TerrainCircle{3072, 3072, 100}}) {
        float full = 0, drawn = 0;
        EXPECT_TRUE(TerrainQueryAltitude(terrain, c, &full, nullptr));
        EXPECT_TRUE(TerrainQueryLodAltitude(terrain, c, &drawn));
        EXPECT_EQ(full, drawn);
    }
}

// A disc over every chunk settles the root boxes from their peak vertices:
// the highest vertex of the terrain, which a coarse drawn surface leaves out.
TEST_F(TerrainAltitudeTest, ADiscCoveringTheTerrainTakesTheBoxPeaks) {
    Plane(0, 0, 0);
    H(100, 77) = -900;  // one spike
    RunAll(Eye(4 * LOD_TEST_CHUNK, 4 * LOD_TEST_CHUNK, -200000));
    const float half = 4 * LOD_TEST_CHUNK;
    float drawn = 5;
    EXPECT_TRUE(TerrainQueryLodAltitude(terrain, {half, half, 3 * half}, &drawn));
    EXPECT_EQ(drawn, -900.0f);
    float full = 5;
    EXPECT_TRUE(TerrainQueryAltitude(terrain, {half, half, 3 * half}, &full, nullptr));
    EXPECT_EQ(full, -900.0f);
    // Close by, the chunks' root boxes are split and every box under the
    // disc is settled whole: they are the surface found.
    RunAll(Eye(100 * XY_DIST, 8 * LOD_TEST_CHUNK - 77 * XY_DIST));
    ASSERT_TRUE(Chunk(3, 2)->displayed);
    ASSERT_TRUE(IsBoxSplit(Chunk(3, 2)->displayed, 0));
    drawn = 5;
    EXPECT_TRUE(TerrainQueryLodAltitude(terrain, {half, half, 3 * half}, &drawn));
    EXPECT_EQ(drawn, -900.0f);
}

// Small discs over the drawn surface lie on its triangles: never below the
// full-resolution minimum of vertices they cover fully, and on a plane the
// drawn surface is the plane.
TEST_F(TerrainAltitudeTest, TheDrawnSurfaceOfAPlaneIsThePlane) {
    Plane(1.25, -0.5, -50);
    RunAll(Eye(4 * LOD_TEST_CHUNK, 4 * LOD_TEST_CHUNK));
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> pos(600, 8 * LOD_TEST_CHUNK - 600), radius(0, 300);
    for (int k = 0; k < 16; ++k) {
        const TerrainCircle c = {(float)pos(rng), (float)pos(rng), (float)radius(rng)};
        float full = 0, drawn = 0;
        EXPECT_TRUE(TerrainQueryAltitude(terrain, c, &full, nullptr));
        EXPECT_TRUE(TerrainQueryLodAltitude(terrain, c, &drawn));
        EXPECT_NEAR(drawn, full, 2e-2) << c.x << ", " << c.y << ", " << c.radius;
    }
}

// A terrain of one chunk seen from close by: its root box is split and a
// disc over all of it settles every box under it whole; they are the
// surface it found.
TEST(TerrainAltitudeSmall, ADiscCoveringAWholeSmallTerrain) {
    MapStandInSetVisGrid(nullptr);
    TerrainSetDetailScale(1);
    TerrainSetLodScale(nullptr, 1.0f);
    MapParams params = {};
    params.x1 = params.y1 = LOD_TEST_CHUNK;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            terrain->mapMgr.heights.At(x, y) = 40.0f * std::sin(0.5f * x) * std::cos(0.3f * y);
    terrain->mapMgr.heights.At(13, 9) = -700.0f;
    const MathVec3 eye = {13 * XY_DIST, LOD_TEST_CHUNK - 9 * XY_DIST, -300};
    TerrainUpdate(terrain, eye, {eye.x, eye.y - 100, eye.z}, 3000000);
    TerrainRunAllTasks(terrain);
    TerrainChunk* chunk = TerrainChunkGet(&terrain->work->chunkMgr, {0, 0});
    ASSERT_TRUE(chunk && chunk->displayed);
    EXPECT_TRUE(IsBoxSplit(chunk->displayed, 0));
    float drawn = 5;
    EXPECT_TRUE(TerrainQueryLodAltitude(terrain, {1536, 1536, 4000}, &drawn));
    EXPECT_EQ(drawn, -700.0f);
    TerrainDestroy(terrain);
}

TEST(TerrainAltitudeSteps, PlaneMinOnCircle) {
    // A plane sloping along x alone is answered.
    TerrainPlane plane = {{0.6f, 0.0f, -0.8f}, 10.0f};
    const MathVec3 p = PlaneMinOnCircle(plane, 5);
    EXPECT_FLOAT_EQ(p.x, -5.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, -(0.6f * -5 + 10) / -0.8f);
    plane = {{0.0f, 0.0f, -1.0f}, 10.0f};
    EXPECT_ASSERTS(PlaneMinOnCircle(plane, 5), "plane.y");
}

}  // namespace
