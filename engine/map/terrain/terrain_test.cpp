// Default terrains, block fields and their row iterators, the segment grid,
// and the light intensity of a sample.
#include <cmath>
#include <vector>

#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"
#include "testsupport/vh_test.h"

namespace {

// Checks terrain building, sample access and light intensity against values worked out by hand.
// The terrain cases build a Terrain from a map rectangle, read it through its fields and query
// calls and destroy it again; those that need distinct heights run Fill first, so that a wrong
// sample shows up as a wrong number. The light cases need no Terrain: Intensity reorders plain
// rows into 32 by 32 blocks, runs the computation and reorders the bytes back, so results are
// indexed as y * width + x.
MapParams TerrainParams(float x0, float y0, float x1, float y1) {
    MapParams params = {};
    params.x0 = x0;
    params.y0 = y0;
    params.x1 = x1;
    params.y1 = y1;
    return params;
}

// The expected dims are the side over 96, rounded up to a multiple of 32, while a side of zero
// gives 64. So 33 * 96 needs 33 cells and gets 64, and 96 * 100.4 gets 128.
TEST(TerrainCreateFromMap, SizesFromTheMapRect) {
    struct Case {
        float width, height;
        uint32_t dimsX, dimsY;
    };
    const Case cases[] = {
        {0, 3072, 64, 32},
        {33 * 96, 32 * 96, 64, 32},
        {32 * 96, 0, 32, 64},
        {6144, 6144, 64, 64},
        {96 * 100.4f, 96 * 95, 128, 96},
        {4096 * 96, 96, 4096, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const MapParams params = TerrainParams(-1000, 500, -1000 + c.width, 500 + c.height);
        Terrain* terrain = TerrainCreateFromMap(&params, 0);
        EXPECT_EQ(terrain->dims.x, c.dimsX);
        EXPECT_EQ(terrain->dims.y, c.dimsY);
        EXPECT_EQ(terrain->gridDims.x, c.dimsX / 32);
        // x0 and y1 stay; x1 and y0 follow the dims.
        EXPECT_EQ(terrain->rect.x0, -1000.0f);
        EXPECT_EQ(terrain->rect.y1, 500.0f + c.height);
        EXPECT_EQ(terrain->rect.x1, -1000.0f + 96.0f * c.dimsX);
        EXPECT_EQ(terrain->rect.y0, 500.0f + c.height - 96.0f * c.dimsY);
        TerrainDestroy(terrain);
    }
}

TEST(TerrainCreateFromMap, DefaultTerrainIsFlatWithOneTileAndEmptyShadows) {
    const MapParams params = TerrainParams(0, 0, 64 * 96, 96 * 96);
    Terrain* terrain = TerrainCreateFromMap(&params, 0x20);
    uint32_t count = 0;
    const uint32_t* types = TerrainGetTileTypes(terrain, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(types[0], 0u);
    EXPECT_EQ(terrain->tex.alternate, 1u);
    for (uint32_t y = 0; y < 96; y += 7)
        for (uint32_t x = 0; x < 64; x += 5) {
            EXPECT_EQ(TerrainGetSurfaceType(terrain, x, y), 0u);
            EXPECT_EQ(terrain->mapMgr.heights.At(x, y), -100.0f);
            // min(1, 0.7 sin 40 deg + 0.55) = 0.99996
            EXPECT_EQ(terrain->mapMgr.intensity.At(x, y), 255);
        }
    // A segment that ends just past the ground meets it (the chunks' height
    // ranges hold the ground, not the zero height).
    for (const float reach : {901.0f, 960.0f, 2000.0f}) {
        // The call takes the reach in distance and writes the hit distance back, so each round
        // starts from a fresh copy. From z -1000 to the ground at -100 is 900, which 901 just
        // covers and 899 below does not.
        float distance = reach;
        EXPECT_TRUE(TerrainIntersectSegment(terrain, {3000, 4000, -1000}, {0, 0, 1}, &distance)) << reach;
        EXPECT_NEAR(distance, 900.0f, 0.01f) << reach;
    }
    float shortReach = 899;
    EXPECT_FALSE(TerrainIntersectSegment(terrain, {3000, 4000, -1000}, {0, 0, 1}, &shortReach));
    // 64 by 96 cells make 2 by 3 chunks, hence six records. The data count is the size of one
    // record, not the sum of six.
    const TerrainShadowStore& shadow = terrain->mapMgr.shadow;
    ASSERT_EQ(shadow.m_count, 6u);
    EXPECT_EQ(shadow.m_shadowData.Count(), 2u * 272);
    // Starts as 0xFF, so a Decode that wrote nothing would fail the comparison with zeros on the
    // first chunk.
    std::vector<uint8_t> image(TERRAIN_SHADOW_IMAGE_BYTES, 0xFF);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(shadow.records[y * 2 + x].bytes, 544u);
            ASSERT_TRUE(shadow.Decode(x, y, image.data()));
            EXPECT_EQ(image, std::vector<uint8_t>(TERRAIN_SHADOW_IMAGE_BYTES, 0));
        }
    TerrainDestroy(terrain);
}

// Sample (x, y) of a test field holds x + 10000 y.
void Fill(Terrain* terrain) {
    // The bounds are inclusive because the field has one more row and column of samples than
    // cells. The largest value the tests reach, 96 + 640000, is exact in a float, so they can
    // compare for equality.
    for (uint32_t y = 0; y <= terrain->dims.y; ++y)
        for (uint32_t x = 0; x <= terrain->dims.x; ++x)
            terrain->mapMgr.heights.At(x, y) = (float)(x + 10000 * y);
}

TEST(TerrainBlockField, InteriorIsInBlockOrderAndStripsHoldTheExtraSamples) {
    const MapParams params = TerrainParams(0, 0, 64 * 96, 32 * 96);
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    Fill(terrain);
    const float* interior = terrain->mapMgr.heights.Interior();
    EXPECT_EQ(interior[0], 0.0f);
    EXPECT_EQ(interior[31], 31.0f);
    EXPECT_EQ(interior[32], 10000.0f);
    EXPECT_EQ(interior[1024], 32.0f);  // chunk (1, 0)
    // Column 64 and row 32 lie past the 64 by 32 interior, so these reads cover the right strip,
    // the corner and the bottom strip.
    EXPECT_EQ(terrain->mapMgr.heights.At(64, 31), 64.0f + 310000);
    EXPECT_EQ(terrain->mapMgr.heights.At(64, 32), 64.0f + 320000);
    EXPECT_EQ(terrain->mapMgr.heights.At(17, 32), 17.0f + 320000);
    TerrainDestroy(terrain);
}

TEST(TerrainRowIter, WalksRectsAcrossBlocksAndStrips) {
    const MapParams params = TerrainParams(0, 0, 96 * 96, 64 * 96);
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    Fill(terrain);
    // In order: a rectangle across the block borders at 32, the whole field with its extra
    // samples, one that runs from the interior into the strips, an empty one, and exactly one
    // block.
    const TerrainRect rects[] = {{30, 31, 35, 34}, {0, 0, 97, 65}, {60, 63, 97, 65}, {5, 5, 5, 9}, {32, 32, 64, 64}};
    for (const TerrainRect& rect : rects) {
        SCOPED_TRACE(rect.x0 * 1000 + rect.y0);
        TerrainRowIter<float> iter;
        TerrainGetRect(&iter, terrain, rect);
        size_t visited = 0;
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1) {
            uint32_t x = rect.x0, y = rect.y0;
            // The iterator already stands on the first sample after TerrainGetRect, so the value
            // is read before the first step. Samples are expected row by row, and the empty
            // rectangle skips the loop and must count 0 visits.
            do {
                ASSERT_EQ(*TerrainRowIterCurrent(&iter), (float)(x + 10000 * y));
                ++visited;
                if (++x == rect.x1) {
                    x = rect.x0;
                    ++y;
                }
            } while (TerrainRowIterNext(&iter));
        }
        EXPECT_EQ(visited, (size_t)(rect.x1 - rect.x0) * (rect.y1 - rect.y0));
    }
    TerrainDestroy(terrain);
}

TEST(TerrainSegmentGrid, RowsFromRowZeroWithoutTheExtraSamples) {
    const MapParams params = TerrainParams(0, 0, 64 * 96, 32 * 96);
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    Fill(terrain);
    TerrainDims dims;
    TArray<float> grid;
    TerrainGetSegmentGrid(terrain, &dims, &grid);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 32u);
    ASSERT_EQ(grid.Count(), 2048u);
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(grid[i], (float)(i % 64 + 10000 * (i / 64))) << i;
    TerrainDestroy(terrain);
}

// ---------------------------------------------------------------------------
// Light intensity.

std::vector<uint8_t> Intensity(TerrainDims dims, const MathVec3& light, const std::vector<float>& rows) {
    // Rows to block order.
    std::vector<float> blocks(rows.size());
    // A sample's place is its block number times 1024 plus its place in the block: (33, 1) is in
    // block 1 and lands at 1024 + 32 + 1 = 1057. Both dims must be multiples of 32 for this to
    // fill the array exactly.
    const uint32_t gx = dims.x / 32;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            blocks[((y / 32) * gx + x / 32) * 1024 + (y % 32) * 32 + x % 32] = rows[y * dims.x + x];
    // The array starts with one marker byte, which must survive: the computation appends its
    // output. That is why the results are read from index 1 on.
    TArray<uint8_t> out;
    const uint8_t before = 0x5A;
    ByteArrayAppend(&out, &before, 1);
    TerrainTexComputeIntensity(dims, light, reinterpret_cast<const uint8_t*>(blocks.data()), &out);
    EXPECT_EQ(out[0], 0x5A);
    std::vector<uint8_t> result(rows.size());
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            result[y * dims.x + x] = out[1 + ((y / 32) * gx + x / 32) * 1024 + (y % 32) * 32 + x % 32];
    return result;
}

// A unit vector in the x-z plane, with the angle measured from +x toward +z; half pi shines
// straight along z.
MathVec3 Light(float angle) {
    return {cosf(angle), 0.0f, sinf(angle)};
}

TEST(TerrainIntensity, FlatGroundAndSlopes) {
    const TerrainDims dims = {64, 32};
    std::vector<float> flat(64 * 32, -250.0f);
    for (uint8_t v : Intensity(dims, Light(1.5707964f), flat))
        ASSERT_EQ(v, 255);
    // 40 degrees: 1 - (1 - sin 40)^4 = 0.98371.
    for (uint8_t v : Intensity(dims, Light(0.6981317f), flat))
        ASSERT_EQ(v, 251);
    // Heights growing with x face away from a low light from +x.
    std::vector<float> away(64 * 32);
    // A rise of 50 per 96 tilts the ground by about 27.5 degrees, more than the 11.5 degrees (0.2
    // radians) at which the light stands, so the ramp is turned away from it.
    for (uint32_t i = 0; i < away.size(); ++i)
        away[i] = 50.0f * (float)(i % 64);
    const std::vector<uint8_t> dark = Intensity(dims, Light(0.2f), away);
    for (uint32_t i = 0; i < dark.size(); ++i)
        ASSERT_EQ(dark[i], 0) << i;
    // The same ramp falling toward the light is lit.
    for (float& h : away)
        h = -h;
    const std::vector<uint8_t> lit = Intensity(dims, Light(0.2f), away);
    // Sample (20, 10) is away from the borders, where a missing neighbour changes the slope.
    EXPECT_GT(lit[64 * 10 + 20], 200);
}

// A missing left neighbour takes the sample's own height: column 0 of a ramp
// is lit as a sample whose left side is level with it.
TEST(TerrainIntensity, ColumnZeroTakesItsOwnHeightOnTheLeft) {
    const TerrainDims dims = {32, 32};
    std::vector<float> ramp(32 * 32), kinked(32 * 32);
    for (uint32_t i = 0; i < ramp.size(); ++i) {
        const float x = (float)(i % 32);
        ramp[i] = -40.0f * x;
        // Level up to column 5, then falling by 40 a column. Column 5 therefore has a left
        // neighbour at its own height and a right one 40 lower, which is what column 0 of the
        // plain ramp should see.
        kinked[i] = -40.0f * (x > 5 ? x - 5 : 0);
    }
    const MathVec3 light = Light(0.5f);
    const std::vector<uint8_t> a = Intensity(dims, light, ramp);
    const std::vector<uint8_t> b = Intensity(dims, light, kinked);
    // The first and last rows are left out because they lack a neighbour above or below.
    for (uint32_t y = 1; y < 31; ++y) {
        EXPECT_EQ(a[y * 32], b[y * 32 + 5]) << y;
        EXPECT_NE(a[y * 32], a[y * 32 + 1]) << y;
    }
    TArray<uint8_t> none;
    TerrainTexComputeIntensity({0, 0}, light, nullptr, &none);
    EXPECT_EQ(none.Count(), 0u);
}

// Imported heights may be any float: a sample next to one that is no
// number, or infinite, is unlit rather than a fault.
TEST(TerrainIntensity, HeightsThatAreNoNumbersLightNothing) {
    const TerrainDims dims = {32, 32};
    std::vector<float> rows(32 * 32, 10.0f);
    rows[5 * 32 + 5] = NAN;
    rows[20 * 32 + 7] = INFINITY;
    rows[25 * 32 + 30] = -INFINITY;
    const std::vector<uint8_t> v = Intensity(dims, Light(0.7f), rows);
    // A bad height darkens its own sample and its neighbours: here the sample itself, the one to
    // its right and the one in the row before.
    EXPECT_EQ(v[5 * 32 + 5], 0);
    EXPECT_EQ(v[5 * 32 + 6], 0);
    EXPECT_EQ(v[4 * 32 + 5], 0);
    EXPECT_EQ(v[20 * 32 + 7], 0);
    EXPECT_EQ(v[10 * 32 + 10], Intensity(dims, Light(0.7f), std::vector<float>(32 * 32, 10.0f))[0]);
}

TEST(TerrainIntensity, TriangleUnitNormalIsNearlyUnit) {
    MathVec3 n;
    // The cross product of these edges is (-2880, 480, 9216), of length about 9667, so n.z is near
    // 0.953. Its positive sign pins the winding, and the 0.01 tolerance admits an approximate
    // normalisation.
    TriangleUnitNormal({0, -96, 5}, {0, 0, 0}, {-96, 0, -30}, &n);
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 0.01f);
    EXPECT_GT(n.z, 0.9f);
}

}  // namespace
