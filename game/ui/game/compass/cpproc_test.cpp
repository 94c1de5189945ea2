// The compass frame: nothing before its first paint, the pieces made and
// drawn on it, moved by the pre-render broadcast, the marker UI codes, the
// measured shape and the hit test through the frame system.
#include "engine/frame/frame_test.h"
#include "game/char/charhero.h"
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
    void Mouse(uint32_t msg, float x, float y, uint32_t button = 0) {
        FrameMsgMouse mouse = {button, 0, x, y, 1, 0, 0};
        IFrameSend(FrameFromId(compass), msg, &mouse, nullptr);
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

// The game's binding asks the compass frame whether it is shown and hangs
// the quest effect under it: the frame made last is known until destroyed,
// and destroying another compass leaves it known.
TEST_F(CompassProcTest, TheBindingKnowsTheCompassFrame) {
    EXPECT_EQ(CompassFrame(), compass);
    const uint32_t second = FrameCreate(1, 0, 14, CompassProc, nullptr, L"Compass2");
    EXPECT_EQ(CompassFrame(), second);
    FrameDestroy(compass);
    compass = 0;
    EXPECT_EQ(CompassFrame(), second);
    FrameDestroy(second);
    EXPECT_EQ(CompassFrame(), 0u);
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

// The left button drags a path across the disc: press, moves and release
// send knots of the world points under the cursor (the disc's centre is the
// player at 9,600 east and north, 4,500 units to the rim); a click pings
// and sends its one knot; a path waits while knots are pending.
TEST_F(CompassProcTest, TheMouseDrawsAPathAcrossTheDisc) {
    Paint();
    auto* core = static_cast<CompassCore*>(FrameFromId(compass)->msg.m_classes[0].param);
    ASSERT_TRUE(core && core->Paths() && core->Pings());
    const MathRect disc = core->Layout().disc;
    const float cx = (disc.x0 + disc.x1) / 2, cy = (disc.y0 + disc.y1) / 2;
    MathVec2 centreWorld{};
    ASSERT_TRUE(core->CompassToWorld({cx, cy}, &centreWorld));
    EXPECT_NEAR(centreWorld.x, 9600, 1);
    EXPECT_NEAR(centreWorld.y, 9600, 1);
    World().pieceCalls.clear();
    World().sentKnots.clear();

    // Other buttons, points outside the disc and infinite points start nothing.
    Mouse(FRAME_MSG_MOUSE_DOWN, cx, cy, 1);
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, 218);
    Mouse(FRAME_MSG_MOUSE_DOWN, INFINITY, cy);
    EXPECT_FALSE(core->Paths()->Drawing());

    // Press at the centre, a move 30 ms later, release.
    Mouse(FRAME_MSG_MOUSE_DOWN, cx, cy);
    ASSERT_TRUE(core->Paths()->Drawing());
    const uint32_t id = core->Paths()->CurrentId();
    MathVec2 moved{};
    ASSERT_TRUE(core->CompassToWorld({cx + 20, cy}, &moved));
    World().nowMs += 30;
    Mouse(FRAME_MSG_MOUSE_MOVE, cx + 20, cy);
    World().nowMs += 30;
    Mouse(FRAME_MSG_MOUSE_UP, cx + 20, cy);
    EXPECT_FALSE(core->Paths()->Drawing());
    ASSERT_EQ(core->Paths()->Pending().size(), 3u);
    // While they wait, a new press starts nothing.
    Mouse(FRAME_MSG_MOUSE_DOWN, cx, cy);
    EXPECT_FALSE(core->Paths()->Drawing());
    World().nowMs += 300;
    PreRender(0.3f);
    ASSERT_EQ(World().sentKnots.size(), 3u);
    EXPECT_EQ(World().pieceCalls, (std::vector<std::string>{"send " + std::to_string(id) + " 3"}));
    EXPECT_EQ(World().sentKnots[0].x, 100);
    EXPECT_EQ(World().sentKnots[0].y, 100);
    EXPECT_EQ(World().sentKnots[1].x, (int32_t)std::lround(moved.x / 96));
    EXPECT_EQ(World().sentKnots[1].y, (int32_t)std::lround(moved.y / 96));
    EXPECT_NE(World().sentKnots[1].x, 100);  // 20 of the disc's units east is not the centre's knot

    // A click: a red ping of the compass at the point, one knot, no path.
    World().pieceCalls.clear();
    World().sentKnots.clear();
    const size_t paths = core->Paths()->Paths().size();
    Mouse(FRAME_MSG_MOUSE_DOWN, cx, cy);
    Mouse(FRAME_MSG_MOUSE_UP, cx, cy);
    EXPECT_EQ(core->Paths()->Paths().size(), paths);
    ASSERT_EQ(core->Pings()->Pings().size(), 1u);
    EXPECT_EQ(core->Pings()->Pings()[0].color, COMPASS_PATH_PING_COLOR);
    World().nowMs += 300;
    PreRender(0.3f);
    ASSERT_EQ(World().sentKnots.size(), 1u);
    EXPECT_EQ(World().sentKnots[0].x, 100);
    EXPECT_EQ(World().sentKnots[0].y, 100);
}

// Hero flags from the character client: a hero's by its place in the hero
// list (the eighth and those not listed have no mark), the flag of all
// heroes from its point record; an infinite point clears.
TEST_F(CompassProcTest, HeroFlagsReachTheirMarks) {
    Paint();
    auto* core = static_cast<CompassCore*>(FrameFromId(compass)->msg.m_classes[0].param);
    ASSERT_TRUE(core && core->Pings());
    World().heroes = {50, 51, 52, 53, 54, 55, 56, 57};
    World().pieceCalls.clear();
    struct HeroFlag {
        uint32_t agent;
        float x, y;
    };
    const HeroFlag flags[] = {{51, 9700, 9600}, {57, 9800, 9600}, {99, 9800, 9600}};
    for (const HeroFlag& flag : flags)
        IFrameBroadcast(CHAR_MSG_HERO_FLAG, const_cast<HeroFlag*>(&flag), nullptr);
    EXPECT_TRUE(core->Pings()->Flag(2).placed);
    EXPECT_FLOAT_EQ(core->Pings()->Flag(2).x, 9700);
    for (uint32_t n : {0u, 1u, 3u, 7u})
        EXPECT_FALSE(core->Pings()->Flag(n).placed) << n;
    EXPECT_EQ(World().pieceCalls, (std::vector<std::string>{"flag sound", "flag set 2"}));

    struct FlagPoint {
        float x, y;
        uint32_t plane, reserved;
    };
    const FlagPoint all = {9500, 9400, 0, 0}, none = {INFINITY, INFINITY, 0, 0};
    const HeroFlag cleared = {51, INFINITY, INFINITY};
    World().pieceCalls.clear();
    IFrameBroadcast(CHAR_MSG_OBJECTIVE_POINT, const_cast<FlagPoint*>(&all), nullptr);
    EXPECT_TRUE(core->Pings()->Flag(0).placed);
    IFrameBroadcast(CHAR_MSG_OBJECTIVE_POINT, const_cast<FlagPoint*>(&none), nullptr);
    IFrameBroadcast(CHAR_MSG_HERO_FLAG, const_cast<HeroFlag*>(&cleared), nullptr);
    EXPECT_FALSE(core->Pings()->Flag(0).placed);
    EXPECT_FALSE(core->Pings()->Flag(2).placed);
    EXPECT_EQ(World().pieceCalls,
              (std::vector<std::string>{"flag sound", "flag set 0", "flag clear 0", "flag clear 2"}));
}

// Quest notices move the pointer with the arrival effect, unless another
// quest is the active one; an infinite point, the list's reset and the
// removal of the shown quest clear it.
TEST_F(CompassProcTest, QuestNoticesMoveAndClearThePointer) {
    Paint();
    auto* core = static_cast<CompassCore*>(FrameFromId(compass)->msg.m_classes[0].param);
    ASSERT_TRUE(core && core->Target());
    World().pieceCalls.clear();
    const auto notice = [](uint32_t code, uint32_t quest, float x, float y) {
        CharQuestNotice record = {quest, x, y, 0, 0, 0, 0};
        IFrameBroadcast(code, &record, nullptr);
    };
    const auto shown = [&] { return core->Target()->Pointer().shown; };
    notice(CHAR_MSG_QUEST_MARKER, 5, 9700, 9600);
    EXPECT_TRUE(shown());
    EXPECT_EQ(core->Target()->QuestId(), 5u);
    EXPECT_EQ(World().pieceCalls, (std::vector<std::string>{"effect"}));
    World().activeQuest = 6;
    notice(CHAR_MSG_QUEST_MOVED, 5, INFINITY, INFINITY);
    EXPECT_TRUE(shown());
    World().activeQuest = 5;
    notice(CHAR_MSG_QUEST_ACTIVE, 5, INFINITY, INFINITY);
    EXPECT_FALSE(shown());
    notice(CHAR_MSG_QUEST, 5, 9700, INFINITY);
    EXPECT_TRUE(shown());
    uint32_t removed = 4;
    IFrameBroadcast(CHAR_MSG_QUEST_REMOVED, &removed, nullptr);
    EXPECT_TRUE(shown());
    removed = 5;
    IFrameBroadcast(CHAR_MSG_QUEST_REMOVED, &removed, nullptr);
    EXPECT_FALSE(shown());
    notice(CHAR_MSG_QUEST_MARKER, 5, 9700, 9600);
    IFrameBroadcast(CHAR_MSG_QUEST_LIST, nullptr, nullptr);
    EXPECT_FALSE(shown());
    EXPECT_EQ(World().pieceCalls, (std::vector<std::string>{"effect", "effect", "effect"}));
}

// The game view's line of world points (the compass's message 73) replaces
// the line it had.
TEST_F(CompassProcTest, TheGameViewsLineReplacesTheLast) {
    Paint();
    auto* core = static_cast<CompassCore*>(FrameFromId(compass)->msg.m_classes[0].param);
    ASSERT_TRUE(core && core->Paths());
    const MathVec2 first[3] = {{9600, 9600}, {9700, 9600}, {9800, 9700}};
    struct {
        uint32_t count;
        const MathVec2* points;
    } line = {3, first};
    IFrameSend(FrameFromId(compass), FRAME_MSG_EX + 3, &line, nullptr);
    ASSERT_TRUE(core->Paths()->Find(COMPASS_PATH_LINE, COMPASS_PATH_LINE));
    EXPECT_EQ(core->Paths()->Find(COMPASS_PATH_LINE, COMPASS_PATH_LINE)->points.size(), 3u);
    line.count = 2;
    IFrameSend(FrameFromId(compass), FRAME_MSG_EX + 3, &line, nullptr);
    EXPECT_EQ(core->Paths()->Find(COMPASS_PATH_LINE, COMPASS_PATH_LINE)->points.size(), 2u);
    EXPECT_EQ(core->Paths()->Find(COMPASS_PATH_LINE, COMPASS_PATH_LINE)->color, COMPASS_PATH_LINE_COLOR);
}

}  // namespace
