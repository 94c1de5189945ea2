// The visibility grid behind the map facade: the current map's terrain and
// vis data feed it, and its debug image shows the window with the hidden
// cells dimmed.
#include <cstdint>
#include <vector>

#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/sight/sight.h"
#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/mapvisdebug.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

class MapVisFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrSetCullSpan(-0x40000000, 0x40000000);
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    }
    void TearDown() override { MapDestroy(); }
};

// The dimming of a 565 colour, from the rule worked by hand.
TEST(MapVisDebugDimTest, KnownColours) {
    struct Case {
        uint16_t in, out;
    } cases[] = {
        {0x0000, 0x0000},
        // r 31, g 63, b 31: red (63 + 124 + 62) >> 4 = 15, green 250 >> 3 = 31,
        // blue (63 + 62 + 124) >> 4 = 15.
        {0xFFFF, 0x7BEF},
        // r 31 only: red 124 >> 4 = 7, green 62 >> 3 = 7, blue 62 >> 4 = 3.
        {0xF800, 0x38E3},
        // 0x5555: r 10, g 42, b 21: red (42 + 40 + 42) >> 4 = 7, green
        // 146 >> 3 = 18, blue (42 + 20 + 84) >> 4 = 9.
        {0x5555, 0x3A49},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapVisDebugDim(c.in), c.out) << std::hex << c.in;
}

// The default map (-3072 .. 3072 on both axes, flat at z -100) from its
// middle: the facade binds its terrain; the window's origin lies 12 chunks
// before the camera's chunk (chunk 1), so the map's vertices 0 .. 64 fill
// pixels 176 .. 208 of the image.
TEST_F(MapVisFrameTest, TheDebugImageShowsTheMapAndDimsWhatIsHidden) {
    bool water = false;
    // The water plane above the ground (z -200 < -100): the ground is under
    // water and takes the water colour.
    EXPECT_TRUE(MapVisUpdate(MathVec3{0.0f, 0.0f, -600.0f}, -200.0f, &water));
    MapVisState state;
    MapVisGetState(&state);
    EXPECT_EQ(state.originColumn, -352);
    EXPECT_EQ(state.originRow, -352);
    EXPECT_EQ(state.eye, -650.0f);
    float top, bottom;
    MapVisGetCell(200, 200, &top, &bottom);
    EXPECT_EQ(top, -100.0f - 240.0f);
    EXPECT_EQ(bottom, -100.0f);

    std::vector<uint16_t> image(256 * 256);
    MapVisDebugImage(MapGetData(), image.data());
    const uint16_t offMap = MapVisDebugDim(MapVisDebugDim(0x5555));
    EXPECT_EQ(image[0], offMap);
    EXPECT_EQ(image[255 * 256 + 255], offMap);
    EXPECT_EQ(image[100 * 256 + 200], offMap);
    for (uint32_t p : {177u, 190u, 207u})
        EXPECT_EQ(image[p * 256 + p], 13201) << p;

    // The same with the ground above the water: the surface colour, not
    // dimmed; nothing is recomputed for the same cell unless the water
    // plane moves.
    EXPECT_TRUE(MapVisUpdate(MathVec3{0.0f, 0.0f, -600.0f}, 0.0f, &water));
    EXPECT_FALSE(MapVisUpdate(MathVec3{0.0f, 0.0f, -600.0f}, 0.0f, &water));
    MapVisDebugImage(MapGetData(), image.data());
    EXPECT_NE(image[190 * 256 + 190], 13201);
    EXPECT_NE(image[190 * 256 + 190], offMap);
    EXPECT_EQ(image[190 * 256 + 190], image[200 * 256 + 180]);
}

// A new map binds again: the window of a map whose camera stands in its
// corner still holds the camera cell in 192 .. 207, and the grid accessor
// reads the grid's levels.
TEST_F(MapVisFrameTest, TheAccessorReadsTheGrid) {
    bool water = false;
    MapVisUpdate(MathVec3{-3072.0f, 3072.0f, -600.0f}, 0.0f, &water);
    MapVisState state;
    MapVisGetState(&state);
    EXPECT_GE(state.cameraCellX, 192);
    EXPECT_LT(state.cameraCellX, 208);
    EXPECT_GE(state.cameraCellY, 192);
    EXPECT_LT(state.cameraCellY, 208);
    for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
        const uint32_t* end = nullptr;
        const uint32_t* rows = MapGetVisGrid(MAP_VIS_TERRAIN, level, &end);
        EXPECT_EQ(rows, MapVisGetGrid(MAP_VIS_TERRAIN, level, nullptr));
        EXPECT_EQ(end - rows, (ptrdiff_t)((400u >> level) * (((400u >> level) + 31) >> 5)));
    }
    // The camera's chunk is bit 12 of row 12 at level 4.
    EXPECT_TRUE((MapGetVisGrid(MAP_VIS_TERRAIN, 4, nullptr)[12] >> 12) & 1);
    MapStandInSetVisGrid(nullptr);
    EXPECT_EQ(MapGetVisGrid(MAP_VIS_WATER, 2, nullptr)[5], 0xFFFFFFFFu);
}

}  // namespace
