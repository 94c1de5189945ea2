// The skill progress control on the frame system with the graphics and text
// fakes: its layout, the bar's run and the glows.
#include "game/ui/game/controls/gmctlskprogress.h"

#include <cmath>
#include <limits>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/controls/gmctlskimage.h"

namespace {

class SkillProgressTest : public ctltest::CtlTest {
protected:
    uint32_t Progress(uint32_t styles, FrameSize size) {
        const uint32_t id = Make(parent, styles, 3, GmCtlSkProgressProc);
        FrameSetRect(id, {100, 600}, size);
        Paint();
        return id;
    }
    static FrameRect RectOf(uint32_t id) {
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(id, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    static uint32_t BarValue(uint32_t id, uint32_t msg) {
        uint32_t value = 0;
        FrameSendMessage(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_BAR), msg, nullptr, &value);
        return value;
    }
    static void Seconds(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            FrameMsgTick tick = {0.05f, 0.05f};
            IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
            IFrameRunTimers(0.05f);
            IFrameContentUpdate(0.05f);
        }
    }
};

// 1.2 times as wide as high: the bar beside the image; narrower: stacked.
TEST_F(SkillProgressTest, WideControlsPutTheBarBesideTheImage) {
    const struct {
        FrameSize size;
        bool beside;
    } cases[] = {{{48, 40}, true}, {{300, 40}, true}, {{47.9f, 40}, false}, {{40, 40}, false}};
    for (const auto& c : cases) {
        const uint32_t id = Progress(0, c.size);
        const FrameRect image = RectOf(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE));
        const FrameRect bar = RectOf(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_BAR));
        const float s = std::min(c.size.width, c.size.height);
        EXPECT_FLOAT_EQ(image.x1 - image.x0, s) << c.size.width;
        if (c.beside) {
            EXPECT_FLOAT_EQ(bar.x0, s) << c.size.width;
            EXPECT_FLOAT_EQ(bar.x1, c.size.width) << c.size.width;
        } else {
            EXPECT_FLOAT_EQ(bar.x0, 0) << c.size.width;
            EXPECT_FLOAT_EQ(bar.x1, s) << c.size.width;
            EXPECT_TRUE(bar.y1 <= image.y0 + 1e-3f || bar.y0 >= image.y1 - 1e-3f) << "stacked";
        }
        FrameDestroy(id);
    }
    // Without the image the bar takes the whole width.
    const uint32_t bare = Progress(GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE, {100, 20});
    EXPECT_FALSE(FrameGetChild(bare, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE));
    EXPECT_FLOAT_EQ(RectOf(FrameGetChild(bare, GM_CTL_SKILL_PROGRESS_CHILD_BAR)).x1, 100);
}

// A skill brings the skill tooltip over the image (the whole rank range);
// skill 0 takes it away: a tooltip of skill 0 would be a broken record.
TEST_F(SkillProgressTest, TheImageHasATooltipOnlyWithASkill) {
    const uint32_t id = Progress(0, {200, 40});
    const uint32_t image = FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE);
    EXPECT_FALSE(FrameHasTip(image));
    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    EXPECT_TRUE(FrameHasTip(image));
    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, nullptr, nullptr);
    EXPECT_FALSE(FrameHasTip(image));
}

// START fills the bar in the given time; STOP_FULL leaves it full; FINISH
// stops it where it is and brings the finish glows.
TEST_F(SkillProgressTest, TheBarRunsStopsAndFinishes) {
    const uint32_t id = Progress(0, {200, 40});
    float seconds = 2.5f;
    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    EXPECT_EQ(BarValue(id, CTL_PROGRESS_MSG_GET_MAX), 2500u);
    EXPECT_EQ(BarValue(id, CTL_PROGRESS_MSG_GET_CURRENT), 0u);
    Seconds(1.0f);
    EXPECT_NEAR((double)BarValue(id, CTL_PROGRESS_MSG_GET_CURRENT), 1000.0, 60.0);
    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_FINISH, nullptr, nullptr);
    const uint32_t stoppedAt = BarValue(id, CTL_PROGRESS_MSG_GET_CURRENT);
    EXPECT_TRUE(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW));
    EXPECT_TRUE(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW_2));
    Seconds(0.5f);
    EXPECT_EQ(BarValue(id, CTL_PROGRESS_MSG_GET_CURRENT), stoppedAt) << "stopped where it was";

    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    FrameSendMessage(id, GM_CTL_SKILL_PROGRESS_MSG_STOP_FULL, nullptr, nullptr);
    EXPECT_EQ(BarValue(id, CTL_PROGRESS_MSG_GET_MAX), 1u);
    EXPECT_EQ(BarValue(id, CTL_PROGRESS_MSG_GET_CURRENT), 1u) << "full";
    EXPECT_TRUE(FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_STOP_GLOW));

    // A bar alone gets no glow.
    const uint32_t bare = Progress(GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE, {100, 20});
    FrameSendMessage(bare, GM_CTL_SKILL_PROGRESS_MSG_STOP, nullptr, nullptr);
    FrameSendMessage(bare, GM_CTL_SKILL_PROGRESS_MSG_FINISH, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(bare, GM_CTL_SKILL_PROGRESS_CHILD_STOP_GLOW));
    EXPECT_FALSE(FrameGetChild(bare, GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW));
}

TEST(SkillProgressRulesTest, MaximumOfAnActivation) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float seconds;
        uint32_t maximum;
    } cases[] = {{2.5f, 2500}, {1.5f, 1500}, {0.0001f, 1}, {0, 0}, {-1, 0}, {inf, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {1e9f, 0x3FFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(SkillProgressMaximum(c.seconds), c.maximum) << c.seconds;
}

// A glow fades in to its peak and out again; with a fade-out of +infinity
// it stays at its peak.
TEST_F(SkillProgressTest, GlowWithEndlessFadeOutStaysAtItsPeak) {
    const float inf = std::numeric_limits<float>::infinity();
    SkillProgressGlowParams forever = {L"\x0101\x0100", 16, 16, 8, 4, 8, 4, 0.2f, 0.8f, inf};
    SkillProgressGlowParams brief = {L"\x0101\x0100", 16, 16, 8, 4, 8, 4, 0.2f, 0.8f, 0.5f};
    const uint32_t a = Make(parent, 0, 1, GmCtlSkProgressGlowProc, &forever);
    const uint32_t b = Make(parent, 0, 2, GmCtlSkProgressGlowProc, &brief);
    Seconds(0.3f);
    EXPECT_NEAR(FrameGetOpacity(a), 0.8f, 1e-4);
    Seconds(2.0f);
    EXPECT_NEAR(FrameGetOpacity(a), 0.8f, 1e-4) << "stays";
    EXPECT_TRUE(!FrameIsValid(b) || FrameIsDestroying(b) || FrameGetOpacity(b) < 0.01f) << "the other is gone";
}

}  // namespace
