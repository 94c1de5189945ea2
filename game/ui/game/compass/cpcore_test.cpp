// The compass core: nothing before the first paint, the pieces made on it,
// the centre following the player agent or the followed marker, the
// rotation from the camera or north up, the UI codes, the hit test and the
// compass-to-world direction.
#include <cmath>
#include <cstring>

#include "game/ui/game/compass/cp_test.h"
#include "testsupport/vh_test.h"

namespace {

using cptest::World;

class CompassCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        World() = cptest::CpWorld{};
        World().mapRect[2] = World().mapRect[3] = 96 * 300;
        World().fullyExplored = true;
    }
};

TEST_F(CompassCoreTest, NothingHappensBeforeTheFirstPaint) {
    World().markers[4] = {4, 100, 100, 0, COMPASS_MARKER_SHOWN, 77};
    CompassCore core(cptest::Fake());
    core.UiCode(COMPASS_UI_MARKER, 4);
    core.UiCode(COMPASS_UI_EXPLORED, 0);
    core.PreRender(0.1f);
    EXPECT_FALSE(core.HitTest({50, 50}));
    MathVec2 w{};
    World().hasPlayer = true;
    EXPECT_FALSE(core.CompassToWorld({50, 50}, &w));
    EXPECT_EQ(core.Map(), nullptr);
    EXPECT_EQ(core.Markers(), nullptr);
    EXPECT_TRUE(World().textures.empty());
    EXPECT_TRUE(World().loads.empty());
}

TEST_F(CompassCoreTest, TheFirstPaintMakesThePiecesAndDrawsOnce) {
    World().hasPlayer = true;
    World().player = {9600, 9600};
    World().markers[4] = {4, 9600, 10600, 0, COMPASS_MARKER_SHOWN, 77};
    CompassCore core(cptest::Fake());
    core.Paint(200, 220);
    ASSERT_NE(core.Map(), nullptr);
    ASSERT_NE(core.Markers(), nullptr);
    EXPECT_EQ(World().textures.size(), 1u);
    EXPECT_EQ(core.View().centre.value.x, 9600.0f);
    EXPECT_EQ(core.Markers()->GroupVertices(0).size(), 4u);
    CompassMap* map = core.Map();
    core.Paint(100, 110);  // a resize keeps the pieces
    EXPECT_EQ(core.Map(), map);
    EXPECT_EQ(core.Layout().side, 100.0f);
    EXPECT_EQ(World().textures.size(), 1u);
    // A marker that arrives later is added through its UI code.
    World().markers[9] = {9, 9000, 9000, 0, COMPASS_MARKER_SHOWN, 78};
    core.UiCode(COMPASS_UI_MARKER, 9);
    core.PreRender(0.016f);
    EXPECT_EQ(core.Markers()->GroupVertices(0).size(), 8u);
    core.UiCode(COMPASS_UI_MARKER, 12);  // not found: nothing
    EXPECT_EQ(core.Markers()->CellOf(12), 0xFFFFFFFFu);
}

TEST_F(CompassCoreTest, TheCentreFollowsThePlayerElseTheFollowedMarker) {
    World().markers[6] = {6, 3000, 4000, 0, COMPASS_MARKER_SHOWN, 70};
    CompassCore core(cptest::Fake());
    struct Step {
        bool hasPlayer;
        MathVec2 player;
        uint32_t focus;
        MathVec2 centre;
    };
    const Step steps[] = {
        {false, {0, 0}, 0, {0, 0}},           // neither: the previous target (the start)
        {false, {0, 0}, 6, {3000, 4000}},     // the followed marker
        {false, {0, 0}, 7, {3000, 4000}},     // a marker not found: the previous target stays
        {true, {500, 600}, 6, {500, 600}},    // the player agent first
    };
    core.Paint(100, 110);
    for (const Step& s : steps) {
        World().hasPlayer = s.hasPlayer;
        World().player = s.player;
        World().focusMarker = s.focus;
        core.PreRender(0.1f);
        EXPECT_EQ(core.View().centre.value.x, s.centre.x) << s.focus;
        EXPECT_EQ(core.View().centre.value.y, s.centre.y) << s.focus;
    }
    // Observing: the centre glides.
    World().observer = true;
    World().player = {1500, 600};
    core.PreRender(0.1f);
    EXPECT_GT(core.View().centre.value.x, 500.0f);
    EXPECT_LT(core.View().centre.value.x, 1000.0f);
}

TEST_F(CompassCoreTest, RotationFromTheCameraOrNorthUp) {
    World().hasPlayer = true;
    CompassCore core(cptest::Fake());
    core.Paint(100, 110);
    struct Step {
        MathVec2 look;
        bool northUp;
        MathVec2 rot;
    };
    const Step steps[] = {
        {{10, 0}, false, {1, 0}},
        {{0.001f, 0.001f}, false, {1, 0}},   // straight down: kept
        {{-3, -4}, true, {0, 1}},            // north up: the dial stands still
        {{-3, -4}, false, {-0.6f, -0.8f}},
    };
    for (const Step& s : steps) {
        World().look = s.look;
        World().northUp = s.northUp;
        core.PreRender(0.016f);
        EXPECT_NEAR(core.Rotation().x, s.rot.x, 1e-6f);
        EXPECT_NEAR(core.Rotation().y, s.rot.y, 1e-6f);
        const CompassTexTransform fixed = CompassDialFixedTransform();
        const bool still = std::memcmp(&core.DialTransform(), &fixed, sizeof fixed) == 0;
        EXPECT_EQ(still, s.rot.x == 0 && s.rot.y == 1) << s.look.x;
    }
}

TEST_F(CompassCoreTest, HitTestAndCompassToWorld) {
    World().hasPlayer = true;
    World().player = {1000, 2000};
    World().look = {0, -1};  // facing south: south is up
    World().markers[3] = {3, 1000, 2000 - 20000, 0, COMPASS_MARKER_SHOWN, 70};  // far south: on the rim
    CompassCore core(cptest::Fake());
    core.Paint(256, 256 * 1.1f);
    const float y0 = core.Layout().disc.y0;
    EXPECT_TRUE(core.HitTest({128, y0 + 128}));
    EXPECT_FALSE(core.HitTest({3, y0 + 3}));                 // a corner outside the disc
    EXPECT_TRUE(core.HitTest({128, y0 + 128 + 104 + 10}));   // the marker on the rim, past the disc
    MathVec2 w{};
    ASSERT_TRUE(core.CompassToWorld({128, y0 + 128 + 52}, &w));
    EXPECT_NEAR(w.x, 1000, 1.0f);
    EXPECT_NEAR(w.y, 2000 - 2250, 1.0f);
    World().northUp = true;
    ASSERT_TRUE(core.CompassToWorld({128, y0 + 128 + 52}, &w));
    EXPECT_NEAR(w.y, 2000 + 2250, 1.0f);
    World().hasPlayer = false;
    EXPECT_FALSE(core.CompassToWorld({128, y0 + 128}, &w));
}

}  // namespace
