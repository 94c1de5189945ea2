// Score boxes: the slot of each box id in every corner code, the corner
// code of a container on the screen, and what a record shows.
#include "game/ui/game/score/scorecore.h"
#include "testsupport/vh_test.h"

namespace {

TEST(ScoreBoxes, SlotsOfEveryBoxInEveryCornerCode) {
    // Wide containers are 466 x 208 (c = 233), tall ones 308 x 316 (c = 158).
    struct Case {
        uint32_t corner;
        float x[6], y[6];  // by box id
    };
    const Case cases[] = {
        // Upper half, wide: edge row at 208 - 100, box 3 at 208 - 208.
        {0, {158, 0, 316, 158, 79, 237}, {108, 108, 108, 0, 108, 108}},
        {1, {158, 0, 316, 158, 79, 237}, {108, 108, 108, 0, 108, 108}},
        // Lower half, wide: edge row at 0, box 3 at 108.
        {2, {158, 0, 316, 158, 79, 237}, {0, 0, 0, 108, 0, 0}},
        {3, {158, 0, 316, 158, 79, 237}, {0, 0, 0, 108, 0, 0}},
        // Tall, left half: edge column at 0, box 3 at 158.
        {4, {0, 0, 0, 158, 0, 0}, {108, 0, 216, 108, 54, 162}},
        {6, {0, 0, 0, 158, 0, 0}, {108, 0, 216, 108, 54, 162}},
        // Tall, right half: edge column at 308 - 150, box 3 at 308 - 308.
        {5, {158, 158, 158, 0, 158, 158}, {108, 0, 216, 108, 54, 162}},
        {7, {158, 158, 158, 0, 158, 158}, {108, 0, 216, 108, 54, 162}},
    };
    for (const Case& c : cases) {
        const bool tall = (c.corner & SCORE_CORNER_TALL) != 0;
        const float w = tall ? 308 : 466, h = tall ? 316 : 208;
        for (uint32_t id = 0; id < 6; ++id) {
            float x = -1, y = -1;
            ASSERT_TRUE(ScoreBoxesSlot(c.corner, id, w, h, 100, &x, &y));
            EXPECT_FLOAT_EQ(x, c.x[id]) << "corner " << c.corner << " box " << id;
            EXPECT_FLOAT_EQ(y, c.y[id]) << "corner " << c.corner << " box " << id;
        }
    }
}

TEST(ScoreBoxes, ShortBoxSitsAtTheTopOfItsSlotAndUnknownIdsHaveNone) {
    float x = 0, y = 0;
    ASSERT_TRUE(ScoreBoxesSlot(2, 0, 466, 208, 60, &x, &y));
    EXPECT_FLOAT_EQ(y, 40);
    ASSERT_TRUE(ScoreBoxesSlot(5, 3, 308, 316, 30, &x, &y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 178);
    for (uint32_t id : {6u, 7u, 100u, 0xFFFFFFFFu}) {
        x = y = 123;
        EXPECT_FALSE(ScoreBoxesSlot(0, id, 466, 208, 100, &x, &y)) << id;
        EXPECT_EQ(x, 123);
        EXPECT_EQ(y, 123);
    }
}

TEST(ScoreBoxes, GroupsOfThreeAndTwoShareTheEdgeRowAndOverlap) {
    float x0, y0, x4, y4;
    ASSERT_TRUE(ScoreBoxesSlot(0, 0, 466, 208, 100, &x0, &y0));
    ASSERT_TRUE(ScoreBoxesSlot(0, 4, 466, 208, 100, &x4, &y4));
    EXPECT_EQ(y0, y4);
    EXPECT_LT(x4, x0 + SCORE_BOX_WIDTH);
    EXPECT_GT(x4 + SCORE_BOX_WIDTH, x0);
}

TEST(ScoreBoxes, CornerCodeFollowsTheContainersPlaceOnTheScreen) {
    struct Case {
        float cx, cy, w, h;
        uint32_t want;
    };
    // A 1000 x 800 root; y grows upward, so a small y is the lower half.
    const Case cases[] = {
        {100, 700, 466, 208, 0},
        {900, 700, 466, 208, 1},
        {100, 100, 466, 208, 2},
        {900, 100, 466, 208, 3},
        {100, 700, 308, 316, 4},
        {900, 100, 308, 316, 7},
        {500, 400, 466, 208, 0},  // the middle counts as left and upper
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScoreBoxesCornerCode(c.cx, c.cy, c.w, c.h, 1000, 800), c.want)
            << c.cx << "," << c.cy;
}

TEST(ScoreBoxes, MovingToTheLowerHalfPutsTheRowAtTheBottomEdge) {
    const uint32_t upper = ScoreBoxesCornerCode(500, 700, 466, 208, 1000, 800);
    const uint32_t lower = ScoreBoxesCornerCode(500, 100, 466, 208, 1000, 800);
    float x, yUpper, yLower;
    ASSERT_TRUE(ScoreBoxesSlot(upper, 1, 466, 208, 100, &x, &yUpper));
    ASSERT_TRUE(ScoreBoxesSlot(lower, 1, 466, 208, 100, &x, &yLower));
    EXPECT_EQ(yUpper, 108);
    EXPECT_EQ(yLower, 0);
}

TEST(ScoreBoxes, MeasureTakesTheShapeOfTheOfferedSpace) {
    float w, h;
    ScoreBoxesMeasure(300, 500, &w, &h);
    EXPECT_EQ(w, 308);
    EXPECT_EQ(h, 316);
    ScoreBoxesMeasure(500, 500, &w, &h);
    EXPECT_EQ(w, 466);
    EXPECT_EQ(h, 208);
}

TEST(ScoreBoxes, IconValuesThatShowAnImage) {
    for (uint32_t icon = 0; icon < 40; ++icon) {
        const bool want = icon <= 10 || icon == 14 || icon == 16 || icon == 17;
        EXPECT_EQ(ScoreBoxIconShown(icon), want) << icon;
    }
    EXPECT_FALSE(ScoreBoxIconShown(SCORE_BOX_ICON_NONE));
    EXPECT_FALSE(ScoreBoxIconShown(0xFFFFFFFFu));
}

TEST(ScoreBoxes, IconColourZeroFromTheServerTintsNothing) {
    EXPECT_FALSE(ScoreBoxIconTinted(0));
    for (uint32_t id : {1u, 7u, 8u, 0xFFFFFFFFu})
        EXPECT_TRUE(ScoreBoxIconTinted(id)) << id;
}

TEST(ScoreBoxes, TextBFlashesOnAChangingUpdateOnly) {
    struct Case {
        bool isUpdate, hadText;
        const wchar_t *oldText, *newText;
        bool want;
    };
    const Case cases[] = {
        {false, false, L"", L"10", false},   // first display
        {true, true, L"10", L"10", false},   // same text
        {true, true, L"10", L"11", true},    // changed
        {true, false, L"", L"11", true},     // text B appears
        {true, true, L"10", L"", false},     // text B goes
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScoreBoxTextBFlashes(c.isUpdate, c.hadText, c.oldText, c.newText), c.want)
            << c.oldText << " -> " << c.newText;
}

}  // namespace
