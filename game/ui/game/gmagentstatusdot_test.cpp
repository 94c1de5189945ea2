// The agent status dots on the real frame system, with the agent view's
// answers scripted by the test.
#include "game/ui/game/gmagentstatusdot.h"

#include "engine/frame/frame_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

struct AgentDotFake {
    uint32_t agent;  // the one agent with a view
    uint32_t type;
    uint32_t flags;
    uint32_t combo;
} s_agentDotFake;

const GmAgentStatusDotTestHooks AGENT_DOT_FAKE_HOOKS = {
    [](uint32_t agent) { return agent && agent == s_agentDotFake.agent; },
    [](uint32_t agent) { return agent == s_agentDotFake.agent ? s_agentDotFake.type : 0u; },
    [](uint32_t agent) { return agent == s_agentDotFake.agent ? s_agentDotFake.flags : 0u; },
    [](uint32_t agent) { return agent == s_agentDotFake.agent ? s_agentDotFake.combo : 0u; },
};

class GmAgentStatusDotTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_agentDotFake = {7, 219, 0, 0};
        GmAgentStatusDotSetTestHooks(&AGENT_DOT_FAKE_HOOKS);
    }
    void TearDown() override {
        if (m_row)
            FrameDestroy(m_row);
        GmAgentStatusDotSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    uint32_t Create(uint32_t agent) {
        uint32_t* param = agent ? &s_createAgent : nullptr;
        s_createAgent = agent;
        const auto failure = vhtest::CatchAssertion(
            [&] { m_row = FrameCreate(m_root, 0, 201, GmAgentStatusDotProc, param, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return m_row;
    }
    // The shown children as a bit set (bit n: child n).
    uint32_t Shown() {
        uint32_t bits = 0;
        for (uint32_t code = 0; code < GM_AGENT_STATUS_DOT_CHILDREN; ++code)
            if (FrameIsShown(FrameGetChild(m_row, code)))
                bits |= 1u << code;
        return bits;
    }
    void Broadcast(uint32_t msg, void* param) {
        const auto failure = vhtest::CatchAssertion([&] { FrameBroadcastMessage(msg, param, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    static inline uint32_t s_createAgent = 0;
    uint32_t m_row = 0;
};

// The row at creation and on message 70: the flags' dots and the combo dot of
// an agent with a character view; nothing (and zero width) otherwise.
TEST_F(GmAgentStatusDotTest, TheRowShowsTheAgentsFlagsAndCombo) {
    const struct {
        const char* name;
        uint32_t agent, type, flags, combo;
        uint32_t shown;
    } cases[] = {
        {"no agent", 0, 219, 0xFFFF, 1, 0},
        {"no character view", 7, 512, 0xFFFF, 1, 0},
        {"not valid", 8, 219, 0xFFFF, 1, 0},
        {"every dot", 7, 219, 0x8882, 2, 0x1F},
        {"flag 0x80", 7, 219, 0x80, 0, 0x02},
        {"flag 0x2", 7, 219, 0x2, 0, 0x04},
        {"flag 0x800", 7, 219, 0x800, 0, 0x08},
        {"flag 0x8000", 7, 219, 0x8000, 0, 0x10},
        {"other flags", 7, 219, 0x777D, 0, 0},
        {"combo 3", 7, 219, 0, 3, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_agentDotFake = {7, c.type, c.flags, c.combo};
        ASSERT_TRUE(Create(c.agent));
        EXPECT_EQ(Shown(), c.shown);
        const FrameSize size = FrameMeasure(m_row, {200, 30});
        EXPECT_EQ(size.width, 16.0f * (float)__builtin_popcount(c.shown));
        EXPECT_EQ(size.height, 16.0f);
        EXPECT_EQ(FrameMeasure(m_row, {200, 10}).width, 10.0f * (float)__builtin_popcount(c.shown));
        // Re-targeted to nobody, then back.
        FrameSendMessage(m_row, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, nullptr, nullptr);
        EXPECT_EQ(Shown(), 0u);
        FrameSendMessage(m_row, GM_AGENT_STATUS_DOT_MSG_SET_AGENT, (void*)(uintptr_t)c.agent, nullptr);
        EXPECT_EQ(Shown(), c.shown);
        FrameDestroy(m_row);
        m_row = 0;
    }
}

// The UI messages: flags for its agent with a mask that has any of 0x8882;
// combo states for its agent; a combo state of another agent hides the combo
// dot; a state out of range hides it and is logged.
TEST_F(GmAgentStatusDotTest, TheRowFollowsItsAgentsMessages) {
    s_agentDotFake = {7, 219, 0x80, 1};
    ASSERT_TRUE(Create(7));
    ASSERT_EQ(Shown(), 0x03u);
    const struct {
        const char* name;
        bool combo;
        uint32_t agent, value, mask;
        uint32_t shown;
        size_t warnings;
    } steps[] = {
        {"mask without 0x8882", false, 7, 0x8002, 0x777D, 0x03, 0},
        {"other agent's flags", false, 8, 0x8002, 0x8882, 0x03, 0},
        {"flags 0x8002 by mask 0x2", false, 7, 0x8002, 0x2, 0x15, 0},
        {"combo 2", true, 7, 2, 0, 0x15, 0},
        {"combo 0", true, 7, 0, 0, 0x14, 0},
        {"combo 3", true, 7, 3, 0, 0x15, 0},
        {"another agent's combo", true, 9, 2, 0, 0x14, 0},
        {"combo 1", true, 7, 1, 0, 0x15, 0},
        {"combo 4 out of range", true, 7, 4, 0, 0x14, 1},
        {"combo 1 again", true, 7, 1, 0, 0x15, 0},
        {"combo far out of range", true, 7, 0xFFFFFFFF, 0, 0x14, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        vhtest::LogCapture capture;
        if (s.combo) {
            GmAgentComboMsg msg = {s.agent, s.value};
            Broadcast(GM_AGENT_STATUS_DOT_UI_COMBO, &msg);
        } else {
            GmAgentCharFlagsMsg msg = {s.agent, s.value, s.mask};
            Broadcast(GM_AGENT_STATUS_DOT_UI_CHAR_FLAGS, &msg);
        }
        EXPECT_EQ(Shown(), s.shown);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Agent status dots: agent 7 has combo state"), s.warnings);
    }
}

// The shown dots from the right edge leftwards in child order, each a
// centred square of the row's height (at most 16).
TEST_F(GmAgentStatusDotTest, TheDotsLineUpFromTheRight) {
    s_agentDotFake = {7, 219, 0x8080, 2};
    ASSERT_TRUE(Create(7));
    FrameMsgLayout layout = {100.0f, 20.0f, {0.0f, 0.0f, 100.0f, 20.0f}};
    IFrameSend(FrameFromId(m_row), FRAME_MSG_LAYOUT, &layout, nullptr);
    const struct {
        uint32_t code;
        float left;
    } places[] = {{0, 84.0f}, {1, 68.0f}, {4, 52.0f}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.code);
        // Anchored to the left and bottom edges: left, bottom, right, top.
        FramePosition pos = {};
        FrameGetPosition(FrameGetChild(m_row, p.code), &pos);
        EXPECT_EQ(pos.c0, p.left);
        EXPECT_EQ(pos.c1, 2.0f);
        EXPECT_EQ(pos.c2, p.left + 16.0f);
        EXPECT_EQ(pos.c3, 18.0f);
    }
}

}  // namespace
