// The quest marker effect: invisible at its first frame, its alpha envelope
// and colour, its size following the critically damped value (worked out
// here from the rule), the end after one second, a size of 24 against the
// compass's 65, and clicks that pass through it.
#include <cmath>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_test.h"
#include "game/ui/game/compass/compass.h"
#include "testsupport/fakegr.h"

namespace {

std::vector<std::string> s_effectTestPresses;

int EffectTestParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN)
        s_effectTestPresses.push_back("press " + std::to_string(hdr->frameId));
    return FrameDefProc(hdr, param, out);
}

// The smoothing as the rule gives it, in double precision.
struct EffectTestSmooth {
    double value = 0.0001, velocity = 0;
    void Step(double target, double dt) {
        const double omega = 2 / 0.5, x = omega * dt;
        const double e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const double change = value - target, temp = (velocity + omega * change) * dt;
        velocity = (velocity - omega * temp) * e;
        value = target + (change + temp) * e;
    }
};

class CompassQuestEffectTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        vhtest::FakeGrReset();
        s_effectTestPresses.clear();
        parent = FrameCreate(1, 0, 13, EffectTestParentProc, nullptr, nullptr);
        FrameSetRect(parent, {100, 100}, {200, 200});
    }
    uint32_t MakeEffect(float size, FramePoint at = {70, 70}) {
        const uint32_t effect = FrameCreate(parent, 0, 0, CompassQuestEffectProc, &size, nullptr);
        FrameSetRect(effect, at, {65, 65});
        FrameLayoutPass();
        return effect;
    }
    static void PreRender(float seconds) {
        FrameMsgPreRender step = {seconds};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    }
    static HGrModel Model(uint32_t effect) {
        FrameInvalidate(effect);
        IFrameContentUpdate(0);
        TArray<HGrModel>& layer = FrameFromId(effect)->content.layers[4];
        return layer.Count() ? layer[0] : nullptr;
    }
    static bool Gone(uint32_t frame) { return !FrameIsValid(frame) || FrameIsDestroying(frame); }
    uint32_t parent = 0;
};

TEST_F(CompassQuestEffectTest, InvisibleAtFirstThenOrangeUnderItsEnvelope) {
    const uint32_t effect = MakeEffect(65);
    HGrModel model = Model(effect);
    ASSERT_TRUE(model);
    PreRender(0);
    EXPECT_EQ(vhtest::FakeGrModelColor(model), 0x00FF8019u);
    // (time reached, alpha): a rises over the first tenth, holds at 0.85 and
    // falls over the last tenth.
    const struct {
        float dt;
        uint32_t alpha;
    } steps[] = {{0.05f, 108}, {0.45f, 216}, {0.4f, 216}, {0.05f, 108}, {0.045f, 10}};
    for (const auto& step : steps) {
        PreRender(step.dt);
        ASSERT_FALSE(Gone(effect));
        EXPECT_NEAR((double)(vhtest::FakeGrModelColor(model) >> 24), step.alpha, 1);
        EXPECT_EQ(vhtest::FakeGrModelColor(model) & 0xFFFFFF, 0xFF8019u);
    }
    // Past one second it destroys itself.
    PreRender(0.01f);
    EXPECT_TRUE(Gone(effect));
}

TEST_F(CompassQuestEffectTest, TheRaysFollowTheSmoothedValue) {
    const uint32_t effect = MakeEffect(65);
    ASSERT_TRUE(Model(effect));
    EffectTestSmooth smooth;
    const float dts[] = {0.016f, 0.1f, 0.2f, 0.25f, 0.1f, 0.2f};
    float elapsed = 0;
    for (float dt : dts) {
        elapsed += dt;
        smooth.Step(elapsed < 0.5f ? 1.0 : 0.0001, dt);
        PreRender(dt);
        // The outer ray's transform is stored last: size x value x 1.65.
        EXPECT_NEAR(vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x, 65 * smooth.value * 1.65, 65 * 1.65 * 1e-4)
            << "at " << elapsed;
    }
    // The rays are centred on the frame.
    EXPECT_FLOAT_EQ(vhtest::FakeGrTranslation(GR_TRANSFORM_MODEL).x, 32.5f);
    EXPECT_FLOAT_EQ(vhtest::FakeGrTranslation(GR_TRANSFORM_MODEL).y, 32.5f);
}

TEST_F(CompassQuestEffectTest, ASmallerSizeGivesAProportionalBurst) {
    MakeEffect(65);
    PreRender(0);
    PreRender(0.3f);
    const float large = vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x;
    FrameDestroyChildren(parent);
    MakeEffect(24);
    PreRender(0);
    PreRender(0.3f);
    const float small = vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x;
    ASSERT_GT(large, 0);
    EXPECT_NEAR(small / large, 24.0f / 65.0f, 1e-5f);
}

TEST_F(CompassQuestEffectTest, ClicksPassThroughToTheCompass) {
    MakeEffect(65, {70, 70});
    // The middle of the effect, on the screen (the parent at 100, 100).
    const float x = 100 + 70 + 32, y = 100 + 70 + 32;
    const FrameSize screen = FrameGetScreenSize();
    const EventMouse move = {5, 0, x / screen.width, y / screen.height, 0, 0};
    EventHdr moveHdr = {0, EVENT_MOUSE_MOVE, sizeof(move), &consumed, nullptr};
    IFrameMouseOnEvent(&moveHdr, &move);
    const EventMouse down = {0, 0, x / screen.width, y / screen.height, 1, 0};
    EventHdr downHdr = {0, EVENT_MOUSE_DOWN, sizeof(down), &consumed, nullptr};
    IFrameMouseOnEvent(&downHdr, &down);
    EXPECT_EQ(s_effectTestPresses, (std::vector<std::string>{"press " + std::to_string(parent)}));
}

}  // namespace
