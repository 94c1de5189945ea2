// The compass frame: nothing before its first paint, the pieces made and
// drawn on it, moved by the pre-render broadcast, the marker UI codes, the
// measured shape and the hit test through the frame system.
#include "engine/frame/frame_test.h"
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

}  // namespace
