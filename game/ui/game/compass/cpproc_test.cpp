// The compass frame: nothing before its first paint, the pieces made and
// drawn on it, moved by the pre-render broadcast, the marker UI codes, the
// measured shape and the hit test through the frame system.
#include "engine/frame/frame_test.h"
#include "game/char/charsrv.h"
#include "game/party/partycli.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/compass/cp_test.h"
#include "testsupport/fakegr.h"

namespace {

using cptest::World;

class CompassProcTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        vhtest::FakeGrReset();
        World() = cptest::CpWorld{};
        World().mapRect[2] = World().mapRect[3] = 96 * 300;
        World().fullyExplored = true;
        World().hasPlayer = true;
        World().player = {9600, 9600};
        CompassSetWorld(cptest::Fake());
        compass = FrameCreate(1, 0, 13, CompassProc, nullptr, L"Compass");
        FrameSetRect(compass, {0, 0}, {200, 220});
    }
    void TearDown() override {
        CompassSetWorld(nullptr);
        FrameTest::TearDown();
    }
    static void PreRender(float seconds) {
        FrameMsgPreRender step = {seconds};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    }
    static void Paint() {
        FrameLayoutPass();
        IFrameContentUpdate(0);
    }
    int HitTest(float x, float y) {
        int result = -1;
        FrameMsgHitTest hit = {x, y, 200, 220, &result};
        IFrameSend(FrameFromId(compass), FRAME_MSG_HIT_TEST_CLIENT, &hit, nullptr);
        return result;
    }
    uint32_t compass = 0;
};

TEST_F(CompassProcTest, NothingBeforeTheFirstPaintThenDrawnAndMoved) {
    World().markers[4] = {4, 9600, 9000, 0, COMPASS_MARKER_SHOWN, 70};
    IFrameBroadcast(COMPASS_UI_MARKER, reinterpret_cast<void*>(uintptr_t{4}), nullptr);
    IFrameBroadcast(COMPASS_UI_EXPLORED, nullptr, nullptr);
    PreRender(0.1f);
    EXPECT_TRUE(World().loads.empty());
    EXPECT_TRUE(World().textures.empty());
    EXPECT_EQ(HitTest(100, 120), 0);  // nothing drawn yet: the point goes through

    Paint();
    ASSERT_EQ(World().textures.size(), 1u);
    // Standing still: no new texture; walking 4,000 units east: one.
    PreRender(0.016f);
    EXPECT_EQ(World().textures.size(), 1u);
    World().player = {13600, 9600};
    PreRender(0.016f);
    EXPECT_EQ(World().textures.size(), 2u);
    // The disc of 200 x 220 is the upper 200 x 200 square: its middle
    // takes the point, its corners and the strip below let it through.
    EXPECT_EQ(HitTest(100, 120), 1);
    EXPECT_EQ(HitTest(4, 216), 0);
    EXPECT_EQ(HitTest(100, 5), 0);
}

TEST_F(CompassProcTest, MeasureKeepsTheShape) {
    struct Case {
        FrameSize avail, want;
    };
    const Case cases[] = {{{100, 200}, {100, 110}}, {{300, 110}, {100, 110}}, {{100, 110}, {100, 110}}};
    for (const Case& c : cases) {
        const FrameSize size = FrameMeasure(compass, c.avail);
        EXPECT_NEAR(size.width, c.want.width, 1e-3f) << c.avail.width << " x " << c.avail.height;
        EXPECT_NEAR(size.height, c.want.height, 1e-3f) << c.avail.width << " x " << c.avail.height;
    }
}

TEST_F(CompassProcTest, PartyDrawingsPingsAndCallsReachThePieces) {
    Paint();
    auto* core = static_cast<CompassCore*>(FrameFromId(compass)->msg.m_classes[0].param);
    ASSERT_TRUE(core && core->Pings() && core->Paths() && core->Target());
    World().pieceCalls.clear();
    // A point message: a ping at 96 times its knot, in its colour.
    const int32_t point[3] = {2, -3, (int32_t)0xFF00FF00u};
    IFrameBroadcast(CHAR_MSG_MINIMAP_POINT, const_cast<int32_t*>(point), nullptr);
    ASSERT_EQ(core->Pings()->Pings().size(), 1u);
    EXPECT_FLOAT_EQ(core->Pings()->Pings()[0].world.x, 192);
    EXPECT_FLOAT_EQ(core->Pings()->Pings()[0].world.y, -288);
    EXPECT_EQ(core->Pings()->Pings()[0].color, 0xFF00FF00u);
    // A drawing of three knots: a path of that player; of one knot: a ping
    // of the compass (not the world's).
    const CharMsgKnot knots[3] = {{1, 1}, {2, 1}, {3, 2}};
    const CharMsgStroke stroke = {40, 2, 3, knots};
    IFrameBroadcast(CHAR_MSG_MINIMAP_STROKE, const_cast<CharMsgStroke*>(&stroke), nullptr);
    ASSERT_TRUE(core->Paths()->Find(40, 2));
    EXPECT_EQ(core->Paths()->Find(40, 2)->points.size(), 3u);
    const CharMsgStroke single = {41, 2, 1, knots};
    IFrameBroadcast(CHAR_MSG_MINIMAP_STROKE, const_cast<CharMsgStroke*>(&single), nullptr);
    EXPECT_EQ(core->Pings()->Pings().size(), 2u);
    // A party call: a ping that follows the called agent.
    const uint32_t call[3] = {7, 123, 0};
    IFrameBroadcast(PARTY_MSG_CALL, const_cast<uint32_t*>(call), nullptr);
    ASSERT_EQ(core->Pings()->Pings().size(), 3u);
    EXPECT_EQ(core->Pings()->Pings()[2].agent, 123u);
    EXPECT_EQ(World().pieceCalls, (std::vector<std::string>{"ping sound", "ping sound", "ping sound"}));
    // The frame's update ages them: the agent without a view ends at once.
    PreRender(0.1f);
    EXPECT_EQ(core->Pings()->Pings().size(), 2u);
}

}  // namespace
