// The visibility grid: window and recompute rules, rays over flat ground,
// the camera cell at the map's corners, the OR pyramid against an
// independent reduction.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/gr/grcull.h"
#include "engine/map/vis/mapvis.h"
#include "testsupport/vh_test.h"

namespace {

float s_ground = 0.0f;
uint32_t s_reads = 0;

void FlatHeights(void*, uint32_t, uint32_t, float* heights) {
    ++s_reads;
    for (int i = 0; i < 33 * 33; ++i)
        heights[i] = s_ground;
}

void AllSpans(void*, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans) {
    for (int32_t i = rangeMin; i < rangeMax; ++i)
        spans[i - rangeMin] = {-1000000, 1000000};
}

// A map of `chunks` x `chunks` terrain chunks (3072 units each) from the origin.
void NewMap(float chunks, float ground = 0.0f) {
    s_ground = ground;
    s_reads = 0;
    MapVisSource source{};
    source.x0 = 0.0f;
    source.y0 = 0.0f;
    source.x1 = source.y1 = 3072.0f * chunks;
    source.heights = FlatHeights;
    source.spans = AllSpans;
    MapVisReset(source);
}

bool Bit(const uint32_t* rows, uint32_t words, uint32_t x, uint32_t y) {
    return (rows[y * words + (x >> 5)] >> (x & 31)) & 1;
}

struct Update {
    uint32_t recomputed, water;
};

Update MapvisStep(float x, float y, float z, float water) {
    Update u{};
    MapVisUpdate(x, y, z, water, &u.recomputed, &u.water);
    return u;
}

}  // namespace

// Flat ground at z 0, eye at -100, water plane at 0, the window inside the
// map: every cell within the walls is seen in both types.
TEST(MapVisTest, FlatGroundMarksEveryCellInBothTypes) {
    NewMap(40.0f);
    const Update u = MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f);
    EXPECT_EQ(u.recomputed, 1u);
    EXPECT_EQ(u.water, 1u);
    MapVisState state;
    MapVisGetState(&state);
    EXPECT_EQ(state.eye, -100.0f);
    for (uint32_t type : {MAP_VIS_TERRAIN, MAP_VIS_WATER}) {
        const uint32_t* rows = MapVisGetGrid(type, 0, nullptr);
        uint32_t missing = 0;
        for (uint32_t y = 1; y < 399; ++y)
            for (uint32_t x = 1; x < 399; ++x)
                missing += !Bit(rows, 13, x, y);
        EXPECT_EQ(missing, 0u) << type;
        // The walls themselves and the unused bits stay clear.
        for (uint32_t i = 0; i < 400; ++i) {
            EXPECT_FALSE(Bit(rows, 13, i, 0));
            EXPECT_FALSE(Bit(rows, 13, 0, i));
        }
        for (uint32_t y = 0; y < 400; ++y)
            EXPECT_EQ(rows[y * 13 + 12] >> 16, 0u);
    }
}

// Water plane below the ground: type 1 stays clear and water is not visible
// although type 0 has bits; on a map smaller than the window each ray sees
// the water beyond the map's edge.
TEST(MapVisTest, WaterBelowTheGround) {
    NewMap(40.0f);
    Update u = MapvisStep(61440.0f, 61440.0f, -50.0f, 10.0f);
    EXPECT_EQ(u.water, 0u);
    const uint32_t* end = nullptr;
    const uint32_t* water = MapVisGetGrid(MAP_VIS_WATER, 4, &end);
    for (const uint32_t* w = water; w < end; ++w)
        EXPECT_EQ(*w, 0u);
    EXPECT_NE(MapVisGetGrid(MAP_VIS_TERRAIN, 4, nullptr)[12], 0u);

    NewMap(4.0f);
    u = MapvisStep(6144.0f, 6144.0f, -50.0f, 10.0f);
    EXPECT_EQ(u.water, 1u);
    const uint32_t* rows = MapVisGetGrid(MAP_VIS_WATER, 0, nullptr);
    MapVisState state;
    MapVisGetState(&state);
    // The map covers window cells [(0 - origin) / 2, (128 - origin) / 2).
    const int32_t c0 = -state.originColumn / 2, c1 = c0 + 64;
    const int32_t r0 = -state.originRow / 2, r1 = r0 + 64;
    uint32_t inside = 0, edge = 0;
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 400; ++x)
            if (Bit(rows, 13, x, y)) {
                if (x >= c0 && x < c1 && y >= r0 && y < r1)
                    ++inside;
                else if (x == c0 - 1 || x == c1 || y == r0 - 1 || y == r1)
                    ++edge;
                else
                    ADD_FAILURE() << "water bit off the edge at " << x << ", " << y;
            }
    EXPECT_EQ(inside, 0u);
    EXPECT_GT(edge, 0u);
}

TEST(MapVisTest, RecomputesOnlyWhenTheCameraRisesOrChangesCell) {
    NewMap(40.0f);
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f).recomputed, 1u);
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f).recomputed, 0u);
    // 10 higher: the eye (-100) is still above.
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, -60.0f, 0.0f).recomputed, 0u);
    MapVisState state;
    MapVisGetState(&state);
    EXPECT_EQ(state.eye, -100.0f);
    // 60 higher than the first: recomputed with the eye 50 above the camera.
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, -110.0f, 0.0f).recomputed, 1u);
    MapVisGetState(&state);
    EXPECT_EQ(state.eye, -160.0f);
    // Descending never recomputes.
    for (float z : {-100.0f, 0.0f, 500.0f, 10000.0f})
        EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, z, 0.0f).recomputed, 0u) << z;
    // Any change of the water plane does.
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, 10000.0f, 0.5f).recomputed, 1u);
    // Another cell of the same chunk: recomputed, no chunk read again.
    const uint32_t fills = (MapVisGetState(&state), state.chunkFills);
    EXPECT_EQ(MapvisStep(61440.0f + 200.0f, 61440.0f, 10000.0f, 0.5f).recomputed, 1u);
    MapVisGetState(&state);
    EXPECT_EQ(state.chunkFills, fills);
    // One chunk east: the window moves; only the new column of 25 chunks is read.
    EXPECT_EQ(MapvisStep(61440.0f + 3072.0f, 61440.0f, 10000.0f, 0.5f).recomputed, 1u);
    MapVisGetState(&state);
    EXPECT_EQ(state.chunkFills, fills + 25);
}

// The camera cell stays in the window's middle chunk wherever the camera is.
TEST(MapVisTest, CameraCellAtTheCornersAndOutsideTheMap) {
    for (float chunks : {40.0f, 5.0f, 1.0f}) {
        NewMap(chunks);
        const float size = 3072.0f * chunks;
        const float points[][2] = {{0, 0},         {size, 0},          {0, size},          {size, size},
                                   {-5000, -5000}, {size + 9000, 100}, {100, size + 1e7f}, {-1e9f, 1e9f},
                                   {size / 2, size / 2}};
        for (const auto& p : points) {
            const Update u = MapvisStep(p[0], p[1], -50.0f, 0.0f);
            (void)u;
            MapVisState state;
            MapVisGetState(&state);
            EXPECT_GE(state.cameraCellX, 192);
            EXPECT_LT(state.cameraCellX, 208);
            EXPECT_GE(state.cameraCellY, 192);
            EXPECT_LT(state.cameraCellY, 208);
            EXPECT_EQ(state.originColumn % 32, 0);
            EXPECT_EQ(state.originRow % 32, 0);
        }
    }
}

// A camera that is not a finite point keeps the last window and its sets:
// nothing is recomputed and nothing moves.
TEST(MapVisTest, ANonFiniteCameraKeepsTheLastWindow) {
    NewMap(40.0f);
    const uint32_t water = MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f).water;
    MapVisState before;
    MapVisGetState(&before);
    const uint32_t* end = nullptr;
    const uint32_t* rows = MapVisGetGrid(0, 4, &end);
    const std::vector<uint32_t> grid(rows, end);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float cameras[][3] = {{nan, 0, -100}, {0, nan, -100}, {nan, nan, -100}, {61440.0f, 61440.0f, nan},
                                {inf, 61440.0f, -100}, {61440.0f, -inf, -100}, {61440.0f, 61440.0f, -inf}};
    for (const auto& c : cameras) {
        const Update u = MapvisStep(c[0], c[1], c[2], 0.0f);
        EXPECT_EQ(u.recomputed, 0u) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(u.water, water);
        MapVisState state;
        MapVisGetState(&state);
        EXPECT_EQ(state.originColumn, before.originColumn);
        EXPECT_EQ(state.originRow, before.originRow);
        EXPECT_EQ(state.cameraCellX, before.cameraCellX);
        EXPECT_EQ(state.cameraCellY, before.cameraCellY);
        EXPECT_EQ(state.eye, before.eye);
        EXPECT_EQ(std::vector<uint32_t>(rows, end), grid);
    }
    // The next finite camera carries on from the kept window.
    EXPECT_EQ(MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f).recomputed, 0u);
}

// The window's cells off the map are walls; the window's frame is -infinity.
TEST(MapVisTest, OffMapCellsAreWalls) {
    NewMap(2.0f, 5.0f);  // ground below zero counts as zero
    MapvisStep(0.0f, 0.0f, -50.0f, 0.0f);
    MapVisState state;
    MapVisGetState(&state);
    const int32_t c0 = -state.originColumn / 2, r0 = -state.originRow / 2;
    float top, bottom;
    MapVisGetCell(c0, r0, &top, &bottom);
    EXPECT_EQ(top, -240.0f);
    EXPECT_EQ(bottom, 0.0f);
    MapVisGetCell(c0 - 1, r0, &top, &bottom);
    EXPECT_EQ(top, -3.4028235e38f);
    MapVisGetCell(0, 5, &top, &bottom);
    EXPECT_TRUE(std::isinf(top) && top < 0);
}

// Each coarse bit is the OR of its 2 x 2 block: levels 1-4 against a Python
// reduction of random rows (tools/refs/gen_vis_pyramid.py).
TEST(MapVisTest, PyramidMatchesIndependentReduction) {
    const std::string path = std::string(VH_VIS_TESTDATA) + "/pyramid.bin";
    std::vector<uint32_t> words;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint32_t w;
        while (std::fread(&w, 4, 1, f) == 1)
            words.push_back(w);
        std::fclose(f);
    }
    const uint32_t sizes[5] = {400 * 13, 200 * 7, 100 * 4, 50 * 2, 25};
    const uint32_t perSeed = sizes[0] + sizes[1] + sizes[2] + sizes[3] + sizes[4];
    ASSERT_EQ(words.size(), 3u * perSeed) << path;
    for (uint32_t seed = 0; seed < 3; ++seed) {
        const uint32_t* expect = words.data() + seed * perSeed;
        for (uint32_t type : {MAP_VIS_TERRAIN, MAP_VIS_WATER}) {
            MapVisBuildPyramidFrom(type, expect);
            const uint32_t* want = expect;
            for (uint32_t level = 0; level < 5; ++level) {
                const uint32_t* end = nullptr;
                const uint32_t* got = MapVisGetGrid(type, level, &end);
                ASSERT_EQ(static_cast<uint32_t>(end - got), sizes[level]);
                uint32_t wrong = 0;
                for (uint32_t i = 0; i < sizes[level]; ++i)
                    wrong += got[i] != want[i];
                EXPECT_EQ(wrong, 0u) << "seed " << seed << " level " << level;
                want += sizes[level];
            }
        }
    }
}

// A window row whose span is empty clips to zeros; the rest keeps its bits.
TEST(MapVisTest, FrustumSpansClipLevelZero) {
    struct Spans {
        static void Half(void*, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans) {
            for (int32_t i = rangeMin; i < rangeMax; ++i)
                spans[i - rangeMin] = (i - rangeMin) % 2 ? GrCullSpan{0, 0} : GrCullSpan{-1000000, 1000000};
        }
    };
    s_ground = 0.0f;
    MapVisSource source{};
    source.x1 = source.y1 = 3072.0f * 40;
    source.heights = FlatHeights;
    source.spans = Spans::Half;
    MapVisReset(source);
    MapvisStep(61440.0f, 61440.0f, -50.0f, 0.0f);
    const uint32_t* rows = MapVisGetGrid(MAP_VIS_TERRAIN, 0, nullptr);
    // Window row i takes line (base - 1 - i), the span index 399 - i.
    for (uint32_t y = 1; y < 399; ++y) {
        const bool kept = (399 - y) % 2 == 0;
        EXPECT_EQ(Bit(rows, 13, 200, y), kept) << y;
    }
    MapVisSetAllGridVisible();
    EXPECT_EQ(MapVisGetGrid(MAP_VIS_WATER, 3, nullptr)[0], 0xFFFFFFFFu);
}
