// The skill warm-up bar and the skill monitor on the frame system with the
// graphics and text fakes and the recording fake of the game, their
// activation messages broadcast as the agent view posts them and the frame
// system's clock stepped.
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmskwarmup.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::FakeSkillWorld;

// Broadcasts activation messages to a warm-up bar and a skill monitor and looks at the child
// frames they make. A test creates the windows, sends starts and ends through Post, moves time on
// with Seconds, then finds entries and panels by child code or counts them with Live. The fake
// game world is shared by the tests and says which agent is controlled and which is selected, so
// it is reset before and after each one.
constexpr uint32_t WARM_T_ME = 20;
constexpr uint32_t WARM_T_OTHER = 30;
constexpr uint32_t WARM_T_THIRD = 31;
constexpr uint32_t WARM_T_SKILL = 5;

class GmSkillWarmupTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        FakeSkillWorld().controlled = WARM_T_ME;
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    static void Post(uint32_t msgId, uint32_t agent, float seconds = 0) {
        // The skill is the same in every post, so two activations of one agent differ only by
        // their order.
        SkillActivationMsg msg = {agent, WARM_T_SKILL, seconds};
        FrameBroadcastMessage(msgId, &msg, nullptr);
    }
    // Steps the frame system's clock (fades, timers).
    static void Seconds(float seconds) {
        // The 1e-4 margin keeps rounding in the summed steps from adding one more: 0.2 s runs at t
        // = 0, 0.05, 0.1 and 0.15 and stops near 0.2.
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            FrameMsgTick tick = {0.05f, 0.05f};
            IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
            IFrameRunTimers(0.05f);
            IFrameContentUpdate(0.05f);
        }
    }
    static uint32_t Live(uint32_t frame, uint32_t first, uint32_t count) {
        uint32_t live = 0;
        // A frame being destroyed may still be found by its code, so finding one is not enough to
        // count it as live.
        for (uint32_t code = first; code < first + count; ++code)
            live += FrameGetChild(frame, code) && !FrameIsDestroying(FrameGetChild(frame, code)) ? 1 : 0;
        return live;
    }
};

TEST_F(GmSkillWarmupTest, OnlyTheUsersActivationsOfOneAndAHalfSecondsShow) {
    const uint32_t bar = Make(parent, 0, 104, SkillWarmupProc);
    const uint32_t monitor = Make(parent, 0, 102, SkillMonitorProc);
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_ME, 1.4f);
    EXPECT_EQ(Live(bar, SKILL_WARMUP_ENTRY_FIRST, 4), 0u) << "1.4 s: none";
    // Ends the 1.4 s activation first, so that the 1.5 s one is the only one running when the
    // entries are counted.
    Post(UI_MSG_SKILL_ACTIVATION_END, WARM_T_ME);
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_ME, 1.5f);
    EXPECT_EQ(Live(bar, SKILL_WARMUP_ENTRY_FIRST, 4), 1u) << "1.5 s: one entry";
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_OTHER, 1.4f);
    EXPECT_EQ(Live(bar, SKILL_WARMUP_ENTRY_FIRST, 8), 1u) << "another agent's: not here";
    // A panel's code is the base plus the agent id: 0x1000000 + 30 = 0x100001E.
    const uint32_t panel = FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_OTHER);
    ASSERT_TRUE(panel) << "another agent's 1.4 s shows in its panel";
    EXPECT_TRUE(FrameGetChild(panel, CHILD_WARMUP_FIRST));
}

TEST_F(GmSkillWarmupTest, TheEndMeetsOnlyTheLaterOfTwoActivations) {
    const uint32_t bar = Make(parent, 0, 104, SkillWarmupProc);
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_ME, 2.0f);
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_ME, 2.0f);
    // The bar's first activation is found at + 1, not at + 0.
    const uint32_t first = FrameGetChild(bar, SKILL_WARMUP_ENTRY_FIRST + 1);
    const uint32_t second = FrameGetChild(bar, SKILL_WARMUP_ENTRY_FIRST + 2);
    ASSERT_TRUE(first && second);
    Seconds(0.2f);
    Post(UI_MSG_SKILL_ACTIVATION_END, WARM_T_ME);
    // Only 1.4 s have passed since both starts, short of their 2 s, so the earlier entry has no
    // reason of its own to go.
    Seconds(1.2f);
    EXPECT_EQ(Live(bar, SKILL_WARMUP_ENTRY_FIRST + 2, 1), 0u) << "the later faded out and went";
    EXPECT_EQ(FrameGetChild(bar, SKILL_WARMUP_ENTRY_FIRST + 1), first) << "the earlier stays";
}

// Entries go when their fade-out has ended: a thousand activations leave
// only what still shows.
TEST_F(GmSkillWarmupTest, FadedEntriesGo) {
    const uint32_t bar = Make(parent, 0, 104, SkillWarmupProc);
    for (int i = 0; i < 1000; ++i) {
        Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_ME, 2.0f);
        // Odd rounds end and even rounds interrupt, 500 of each, so both ways out must remove
        // their entries.
        Post(i % 2 ? UI_MSG_SKILL_ACTIVATION_END : UI_MSG_SKILL_INTERRUPTED, WARM_T_ME);
    }
    Seconds(2.2f);
    EXPECT_EQ(Live(bar, SKILL_WARMUP_ENTRY_FIRST, 2100), 0u);
}

TEST_F(GmSkillWarmupTest, TheMonitorShowsTheSelectedAgentsPanel) {
    // No target message is sent before the first opacity check, so the monitor has to ask the game
    // for the selection.
    FakeSkillWorld().selected = WARM_T_OTHER;
    const uint32_t monitor = Make(parent, 0, 102, SkillMonitorProc);
    Post(UI_MSG_SKILL_ACTIVATION_START, WARM_T_OTHER, 2.0f);
    // A panel is made for an agent that is not selected too; it is hidden by opacity, not left
    // out.
    Post(UI_MSG_SKILL_INSTANT, WARM_T_THIRD);
    const uint32_t shown = FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_OTHER);
    const uint32_t hidden = FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_THIRD);
    ASSERT_TRUE(shown && hidden);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shown), 1.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(hidden), 0.0f);

    // The manual target goes to nobody: the shown panel fades, none shows.
    uint32_t target[5] = {WARM_T_THIRD, 0, 0, 0, 0};
    FrameBroadcastMessage(0x10000020, target, nullptr);
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shown), 0.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(hidden), 0.0f) << "the automatic target alone shows nothing";
    // Word 4 holds the manual target and word 0 the automatic one: with 31 in word 0 alone the
    // panel stayed at 0, with 31 here it rises to 1.
    target[4] = WARM_T_THIRD;
    FrameBroadcastMessage(0x10000020, target, nullptr);
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(hidden), 1.0f);

    // The agent's view goes: its panel goes.
    FrameBroadcastMessage(UI_MSG_AGENT_VIEW_GONE, reinterpret_cast<void*>(uintptr_t{WARM_T_OTHER}), nullptr);
    EXPECT_FALSE(FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_OTHER) &&
                 !FrameIsDestroying(FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_OTHER)));
}

TEST_F(GmSkillWarmupTest, AnInstantSkillStandsOffsetAndFadesFiveSecondsLater) {
    const uint32_t monitor = Make(parent, 0, 102, SkillMonitorProc);
    // The smaller side is 60, so the offset is 30; half the width would give 100.
    FrameSetRect(monitor, {0, 0}, {200, 60});
    Post(UI_MSG_SKILL_INSTANT, WARM_T_OTHER);
    const uint32_t panel = FrameGetChild(monitor, CHILD_MONITOR_FIRST + WARM_T_OTHER);
    ASSERT_TRUE(panel);
    Paint();
    const uint32_t entry = FrameGetChild(panel, CHILD_FAST_BOOST_FIRST);
    ASSERT_TRUE(entry);
    FramePoint pos;
    FrameSize size;
    FrameGetPlacement(entry, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 30) << "half the panel's smaller side";
    EXPECT_FLOAT_EQ(pos.y, -30);
    Seconds(4.9f);
    EXPECT_EQ(FrameGetChild(panel, CHILD_FAST_BOOST_FIRST), entry) << "still there before 5 s";
    // Reaches 6.2 s in all, which leaves 1.2 s after the fifth second for the fade-out.
    Seconds(1.3f);
    EXPECT_FALSE(FrameGetChild(panel, CHILD_FAST_BOOST_FIRST) && !FrameIsDestroying(entry)) << "faded 5 s later";
}

}  // namespace
