// The hero flag control: the ring's buttons by their c ranges, the buttons'
// and the clear button's images, the tooltip index, and the selection by
// clicks, drops, double clicks, world clicks and hot keys.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "game/ui/game/compass/cp_int.h"
#include "testsupport/vh_test.h"

namespace {

struct FlagTestWorld {
    uint32_t heroes = 7;  // flags 1..heroes available, and 0
    std::set<uint32_t> placed;
    bool canForm = false;
    std::vector<std::string> heard;
};
FlagTestWorld s_flagWorld;

const CompassFlagWorld FLAG_TEST_WORLD = {
    [](uint32_t flag) { return flag <= s_flagWorld.heroes; },
    [](uint32_t flag) { return s_flagWorld.placed.count(flag) != 0; },
    [] { return s_flagWorld.canForm; },
    [](uint32_t flag, float x, float y, uint32_t plane) {
        char text[80];
        std::snprintf(text, sizeof(text), "send %u %g %g %u", flag, x, y, plane);
        s_flagWorld.heard.push_back(text);
    },
    [] { s_flagWorld.heard.push_back("drag cancel"); },
    [](bool start) { s_flagWorld.heard.push_back(start ? "timer start" : "timer stop"); },
};

// A point of the 256 x 256 ring square at radius 0.42 of it, in the lower
// half, whose c (u over the radius) is the given one.
MathVec2 FlagTestPoint(float c, float radius = 0.42f, bool lower = true) {
    const float u = c * radius, v = std::sqrt(radius * radius - u * u) * (lower ? -1.0f : 1.0f);
    return {(u + 0.5f) * 256, (v + 0.5f) * 256};
}

class CompassFlagsTest : public ::testing::Test {
protected:
    void SetUp() override { s_flagWorld = FlagTestWorld{}; }
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        for (const std::string& h : s_flagWorld.heard) {
            if (h.rfind("timer", 0) != 0)
                heard.push_back(h);
        }
        s_flagWorld.heard.clear();
        return heard;
    }
    CompassFlagControl control{&FLAG_TEST_WORLD};
};

TEST_F(CompassFlagsTest, TheRingsButtonsByTheirRanges) {
    const struct {
        float c;
        float radius;
        bool lower;
        bool anyPlaced;
        uint32_t button;
    } cases[] = {
        {-0.4f, 0.42f, true, false, 0},   {-0.1f, 0.42f, true, false, 1},  {0.2f, 0.42f, true, false, 2},
        {0.5f, 0.42f, true, false, 3},    {0.7f, 0.42f, true, true, COMPASS_AI_CLEAR_BUTTON},
        {0.7f, 0.42f, true, false, COMPASS_AI_NONE},  // the clear button only with a flag placed
        {0.95f, 0.42f, true, true, COMPASS_AI_NONE},  {-0.6f, 0.42f, true, true, COMPASS_AI_NONE},
        {0.2f, 0.42f, false, true, COMPASS_AI_NONE},  // the upper half
        {0.2f, 0.3f, true, true, COMPASS_AI_NONE},    // inside the ring
        {0.2f, 0.49f, true, true, COMPASS_AI_NONE},   // outside it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompassFlagButtonAt(256, 256, FlagTestPoint(c.c, c.radius, c.lower), c.anyPlaced), c.button)
            << c.c << " at " << c.radius;
    }
    EXPECT_EQ(CompassFlagButtonAt(0, 0, {0, 0}, true), COMPASS_AI_NONE);
}

TEST_F(CompassFlagsTest, ImagesOfTheButtonsAndTheClearButton) {
    s_flagWorld.heroes = 1;  // heroes 2 and 3 missing
    EXPECT_EQ(control.ButtonImage(0), 0u);
    EXPECT_EQ(control.ButtonImage(1), 1u);
    EXPECT_EQ(control.ButtonImage(2), 22u);
    EXPECT_EQ(control.ButtonImage(3), 23u);
    EXPECT_EQ(control.ClearImage(), 26u);
    EXPECT_FALSE(control.Hover(2)) << "a missing hero's button takes no hover";
    EXPECT_FALSE(control.Hover(COMPASS_AI_CLEAR_BUTTON)) << "nothing placed: the clear button stays";
    EXPECT_EQ(control.TipIndex(), 7u);
    s_flagWorld.placed = {1};
    EXPECT_EQ(control.ButtonImage(1), 9u);
    EXPECT_EQ(control.ClearImage(), 24u);
    EXPECT_TRUE(control.Hover(COMPASS_AI_CLEAR_BUTTON));
    EXPECT_EQ(control.ClearImage(), 25u);
    EXPECT_EQ(control.TipIndex(), 0u);
    EXPECT_TRUE(control.Hover(1));
    EXPECT_EQ(control.ButtonImage(1), 13u);
    EXPECT_EQ(control.TipIndex(), 1u);
    EXPECT_TRUE(control.Hover(0));
    EXPECT_EQ(control.ButtonImage(0), 4u);
    EXPECT_EQ(control.TipIndex(), 2u);
    s_flagWorld.canForm = true;
    EXPECT_EQ(control.TipIndex(), 3u);
    control.MouseUp(0);
    EXPECT_EQ(control.ButtonImage(0), 12u);
    control.Hover(COMPASS_AI_NONE);
    EXPECT_EQ(control.ButtonImage(0), 16u);
    s_flagWorld.heroes = 3;
    control.Hover(3);
    EXPECT_EQ(control.TipIndex(), 6u);
}

TEST_F(CompassFlagsTest, ClickThenDropPlacesTheFlag) {
    control.MouseUp(1);
    EXPECT_EQ(control.State(), 1u);
    EXPECT_TRUE(control.TakePendingDrag());
    EXPECT_FALSE(control.TakePendingDrag());
    const MathVec2 world = {960, -480};
    control.Drop(COMPASS_AI_NONE, false, nullptr, &world);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 1 960 -480 0"}));
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    // On a marker: its exact position.
    control.MouseUp(2);
    const MathVec2 marker = {123.5f, 456.25f};
    control.Drop(COMPASS_AI_NONE, false, &marker, &world);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 2 123.5 456.25 0"}));
    // On its own button: deselected, nothing sent; on another: switched.
    control.MouseUp(3);
    control.Drop(3, false, nullptr, nullptr);
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    control.MouseUp(3);
    control.TakePendingDrag();
    control.Drop(1, false, nullptr, nullptr);
    EXPECT_EQ(control.State(), 1u);
    EXPECT_FALSE(control.TakePendingDrag()) << "switching keeps the drag";
    // Outside the disc and not on a marker: ends without a command.
    control.Drop(COMPASS_AI_NONE, false, nullptr, nullptr);
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    EXPECT_TRUE(Heard().empty());
    // A missing hero's button blocks.
    s_flagWorld.heroes = 1;
    control.MouseUp(2);
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    EXPECT_FALSE(control.TakePendingDrag());
}

TEST_F(CompassFlagsTest, DoubleClicksAndTheClearButtonClear) {
    s_flagWorld.placed = {0, 2};
    control.MouseUp(2);
    control.Drop(2, true, nullptr, nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 2 inf inf 0"}));
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    // A double click in the disc away from the buttons clears every flag.
    control.MouseUp(1);
    const MathVec2 world = {0, 0};
    control.Drop(COMPASS_AI_NONE, true, nullptr, &world);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 0 inf inf 0", "send 2 inf inf 0"}));
    control.MouseUp(COMPASS_AI_CLEAR_BUTTON);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 0 inf inf 0", "send 2 inf inf 0"}));
}

TEST_F(CompassFlagsTest, HotKeysSelectAfterTheirTimeAndClearOnASecondPress) {
    s_flagWorld.placed = {3};
    control.HotKey(3);
    EXPECT_EQ(control.KeyFlag(), 3u);
    EXPECT_EQ(s_flagWorld.heard.back(), "timer start");
    control.HotKey(3);  // within the time
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 3 inf inf 0", "drag cancel"}));
    EXPECT_EQ(control.KeyFlag(), COMPASS_AI_NONE);
    // Once: the timer selects it.
    control.HotKey(2);
    control.KeyTimerExpired();
    EXPECT_EQ(control.State(), 2u);
    EXPECT_TRUE(control.TakePendingDrag());
    // Once more while selected: deselected.
    Heard();
    control.HotKey(2);
    control.KeyTimerExpired();
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"drag cancel"}));
    // Twice on a flag not placed: nothing cleared, the key forgotten.
    control.HotKey(5);
    control.HotKey(5);
    EXPECT_EQ(control.KeyFlag(), COMPASS_AI_NONE);
    EXPECT_TRUE(Heard().empty());
    // An unavailable flag is ignored; 8 cancels a selection.
    s_flagWorld.heroes = 2;
    control.HotKey(6);
    EXPECT_EQ(control.KeyFlag(), COMPASS_AI_NONE);
    control.MouseUp(1);
    control.HotKey(COMPASS_AI_NONE);
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
}

TEST_F(CompassFlagsTest, AWorldClickGoesToTheHitAndEndsThePlacing) {
    EXPECT_FALSE(control.WorldClick(true, 1, 2, 0)) << "nothing selected: not taken";
    control.MouseUp(0);
    EXPECT_TRUE(control.WorldClick(true, 100, 200, 3));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 0 100 200 3"}));
    control.MouseUp(0);
    EXPECT_TRUE(control.WorldClick(false, 0, 0, 0));
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
    EXPECT_TRUE(Heard().empty());
    control.MouseUp(1);
    control.WorldPoint(5, 6);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"send 1 5 6 0"}));
    // A drag that nobody took ends the placing.
    control.MouseUp(1);
    control.DragEnded(false);
    EXPECT_EQ(control.State(), COMPASS_AI_NONE);
}

}  // namespace
