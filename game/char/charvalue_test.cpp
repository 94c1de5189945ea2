// Agent values and floats through the receive rows, with the agent view's
// calls as the character views record them and the actions and effects
// they post on the agent's character view.
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/char/charcli_test.h"
#include "game/char/charvalue.h"
#include "testsupport/avfakeenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using CharvalueCalls = std::vector<std::string>;

// The expected strings below spell this id out as 7 and SOURCE as 3, so a new value here means
// editing them as well.
constexpr uint32_t CHARVALUE_AGENT = 7;
constexpr uint32_t SOURCE = 3;

// Each test feeds raw message rows through Dispatch, then compares what the view recorded with
// TakeCalls or reads the client context directly.
class CharValueTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        AvInit();
        AvCreateCharView(CHARVALUE_AGENT, 0x20000001);
        // The source gets a view as well, so messages that name a second agent name one the view
        // knows.
        AvCreateCharView(SOURCE, 0x20000001);
        // Recording starts last, which keeps the creation of the two views out of the first take.
        AvCharRecordCalls(true);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: recording, then the view, then the client fixture underneath.
        AvCharRecordCalls(false);
        AvShutdown();
        CharCliTest::TearDown();
    }
    // The view calls since the last take, then the actions ("A3 3 0 9") and
    // effects ("E2 ...") posted on the agent's view, their words up to the
    // last non-zero one; the view's queues are emptied.
    static CharvalueCalls TakeCalls() {
        // A copy, taken before the next line starts the record afresh. Without that restart each
        // take would repeat the calls of the earlier ones.
        CharvalueCalls calls = AvCharRecordedCalls();
        AvCharRecordCalls(true);
        // The agent's view must still exist here; the pointer is used without a test.
        CAgentChar* view = AvCharFind(CHARVALUE_AGENT);
        auto words = [](char kind, uint32_t code, const uint32_t* w) {
            // Looks at words 0 to 5 and drops only the trailing zeros: 3 0 0 1 0 0 prints as "3 0
            // 0 1", and six zeros print the code alone, as in "A0".
            int last = 5;
            while (last >= 0 && !w[last])
                --last;
            // The code becomes a string before the letter is joined to it; a char added to a bare
            // number would give a number.
            std::string line = kind + std::to_string(code);
            for (int k = 0; k <= last; ++k)
                line += " " + std::to_string(w[k]);
            return line;
        };
        // Actions are listed ahead of effects whatever order they were posted in, so expected
        // lists read calls, then A lines, then E lines.
        for (auto* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
            calls.push_back(words('A', a->code, a->words));
        for (auto* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
            calls.push_back(words('E', e->code, e->words));
        // Without this the next take would report the same actions and effects again.
        view->FreeEverything();
        return calls;
    }
    // Queue words are printed as unsigned decimals, so a float is expected as its bit pattern: 0.5
    // is 0x3F000000, printed as 1056964608.
    static std::string W(float value) { return std::to_string(Bits(value)); }

    // As a member it is built before SetUp runs and outlives TearDown, so it is there for the
    // whole life of the view.
    vhtest::AvFakeEnv m_avEnv;
};

// Each value kind reaches the character view member its kind maps to, with
// the action or effect code and words it posts.
TEST_F(CharValueTest, EachKindReachesItsViewOperation) {
    struct Case {
        // The row number, then its fields: 158 is kind, agent, value and 159 puts a source before
        // the value. Rows 161 and 162 are the same pair with float bits last. The rows without a
        // source show up as source 0.
        std::vector<uint32_t> message;
        CharvalueCalls calls;
    };
    // The order of the cases matters, because state carries over. Kind 19 makes the next kind 4
    // post a 1 in word 3, and the second kind 10 leaves the 9 that kind 16 reports; kind 17 then
    // sees 0. Kind 33 sets the shown statistic to 0.25, so two changes of 0.5 are expected to
    // apply 0.5 and then 0.25, which fits a ceiling of 1.
    const Case cases[] = {
        {{158, 0, CHARVALUE_AGENT, 9}, {"AvCharRefreshModel 7"}},
        {{158, 1, CHARVALUE_AGENT, 9}, {"AvCharPostAction0 7", "A0"}},
        {{158, 2, CHARVALUE_AGENT, 9}, {"AvCharPostAction1 7", "A1"}},
        {{158, 3, CHARVALUE_AGENT, 9}, {"AvCharPostAction2 7", "A2"}},
        {{159, 4, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostAttack 7 3 0", "A3 3"}},
        {{158, 6, CHARVALUE_AGENT, 12}, {"AvCharPostEffect0 7 12 1", "E0 12 1"}},
        {{158, 7, CHARVALUE_AGENT, 12}, {"AvCharPostEffect0 7 12 0", "E0 12"}},
        {{158, 9, CHARVALUE_AGENT, 9}, {"AvCharPostEffect1 7", "E1"}},
        {{158, 10, CHARVALUE_AGENT, 9}, {}},
        {{158, 11, CHARVALUE_AGENT, 9}, {"AvCharSetBang 7 9"}},
        {{158, 12, CHARVALUE_AGENT, 9}, {"AvCharClearBang 7"}},
        {{158, 13, CHARVALUE_AGENT, 9}, {"AvCharPostAction15 7", "A15"}},
        {{159, 14, CHARVALUE_AGENT, 4, 9}, {"AvCharRefreshModel 7"}},
        {{159, 15, CHARVALUE_AGENT, 0, 9}, {"AvCharRefreshModel 7"}},
        {{158, 19, CHARVALUE_AGENT, 9}, {"AvCharMarkNextAttack 7"}},
        {{159, 4, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostAttack 7 3 0", "A3 3 0 0 1"}},  // marked
        {{159, 20, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostEffect9 7 3 9", "E9 3 9"}},
        {{159, 21, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostEffect9 7 7 9", "E9 7 9"}},
        {{158, 29, CHARVALUE_AGENT, 9}, {"AvCharSetGlow 7 9"}},
        {{158, 30, CHARVALUE_AGENT, 9}, {"AvCharSetGuild 7 9"}},
        {{158, 31, CHARVALUE_AGENT, 9}, {"AvCharSetGuildNow 7 9"}},
        {{158, 32, CHARVALUE_AGENT, 9}, {"AvCharSetStatRate 7 1 0", "AvCharSetStatShown 7 1 1", "E15 1"}},
        {{158, 35, CHARVALUE_AGENT, 9}, {"AvCharPostEffect19 7 0.4", "E19 " + W(0.4f)}},
        {{158, 36, CHARVALUE_AGENT, 9}, {"AvCharSetLevel 7 9"}},
        {{158, 37, CHARVALUE_AGENT, 9}, {"AvCharLevelUp 7 9", "E6 9"}},
        {{159, 38, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostEffect7 7 3 9", "E7 3 9"}},
        {{158, 39, CHARVALUE_AGENT, 9}, {"AvCharPostAction13 7 9", "A13 9"}},
        {{158, 41, CHARVALUE_AGENT, 9}, {"AvCharSetStatMax 7 0 9", "E14 0 9"}},
        {{158, 42, CHARVALUE_AGENT, 9}, {"AvCharSetStatMax 7 1 9", "E14 1 9"}},
        {{158, 45, CHARVALUE_AGENT, 9}, {"AvFindCharView 7"}},
        {{158, 46, CHARVALUE_AGENT, 9}, {"AvCharPostAction17 7", "A17"}},
        {{158, 47, CHARVALUE_AGENT, 9}, {"AvCharPostAction18 7", "A18"}},
        {{158, 48, CHARVALUE_AGENT, 9}, {}},
        {{158, 49, CHARVALUE_AGENT, 9}, {"AvCharPostAction19 7", "A19"}},
        {{159, 50, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostAttackAlt 7 3 9", "A21 3 0 9"}},
        {{158, 54, CHARVALUE_AGENT, 9}, {"AvCharPostEffect13 7 0 9", "E13 0 9"}},
        {{158, 57, CHARVALUE_AGENT, 9}, {"AvFindCharView 7"}},
        {{158, 58, CHARVALUE_AGENT, 9}, {"AvCharPostAction22 7", "A22"}},
        {{158, 59, CHARVALUE_AGENT, 9}, {"AvCharPostAction23 7", "A23"}},
        {{159, 60, CHARVALUE_AGENT, SOURCE, 9}, {"AvCharPostAction25 7 3 9", "A25 3 9"}},
        {{158, 64, CHARVALUE_AGENT, 9}, {}},
        {{158, 65, CHARVALUE_AGENT, 9}, {"AvCharSetTeam 7 9"}},
        {{158, 66, CHARVALUE_AGENT, 9}, {"AvCharSetSitPose 7 9"}},
        {{158, 67, CHARVALUE_AGENT, 9}, {}},
        {{158, 10, CHARVALUE_AGENT, 9}, {}},  // the pending float parameter
        {{161, 16, CHARVALUE_AGENT, Bits(0.5f)}, {"AvCharChangeHealth 7 0 0.5 9 0", "E2 0 " + W(0.5f) + " 0 9"}},
        {{162, 17, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeHealth 7 3 0.5 0 1", "E2 3 " + W(0.5f) + " 0 0 1"}},
        {{162, 18, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeHealth 7 3 0.5 0 2", "E2 3 " + W(0.5f) + " 0 0 2"}},
        {{161, 33, CHARVALUE_AGENT, Bits(0.25f)}, {"AvCharSetStatShown 7 0 0.25"}},
        {{161, 34, CHARVALUE_AGENT, Bits(0.25f)}, {"AvCharSetStatShown 7 1 0.25"}},
        {{161, 43, CHARVALUE_AGENT, Bits(2.0f)}, {"AvCharSetStatRate 7 0 2", "E15 0 " + W(2.0f)}},
        {{161, 44, CHARVALUE_AGENT, Bits(2.0f)}, {"AvCharSetStatRate 7 1 2", "E15 1 " + W(2.0f)}},
        // With a view the stored statistic follows the change: the applied
        // part travels in word 3.
        {{162, 52, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeStat 7 3 0 0.5 0 0", "E11 3 0 " + W(0.5f) + " " + W(0.5f)}},
        {{162, 53, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeStat 7 3 0 0.5 0 1", "E11 3 0 " + W(0.5f) + " " + W(0.25f) + " 0 1"}},
        {{162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeStat 7 3 1 0.5 0 0", "E11 3 1 " + W(0.5f) + " " + W(0.5f)}},
        {{162, 56, CHARVALUE_AGENT, SOURCE, Bits(0.5f)},
         {"AvCharChangeStat 7 3 1 0.5 0 1", "E11 3 1 " + W(0.5f) + " " + W(0.25f) + " 0 1"}},
        {{161, 61, CHARVALUE_AGENT, Bits(1.5f)}, {"AvCharPostAction24 7 1.5", "A24 " + W(1.5f)}},
        {{161, 62, CHARVALUE_AGENT, Bits(1.5f)}, {"AvCharChangeEnergy 7 0 1.5", "E16 0 " + W(1.5f)}},
        {{161, 63, CHARVALUE_AGENT, Bits(1.5f)}, {"AvCharPostEffect19 7 1.5", "E19 " + W(1.5f)}},
        {{161, 64, CHARVALUE_AGENT, Bits(1.5f)}, {}},
    };
    for (const Case& c : cases) {
        // One message per take, so a stray call or action is pinned to the case that caused it.
        Dispatch(c.message);
        EXPECT_EQ(c.calls, TakeCalls()) << c.message[0] << " kind " << c.message[1];
    }
    // Kind 48 has an empty call list above because it goes out as a broadcast. The whole table
    // must produce exactly one, with the agent and the value.
    EXPECT_EQ(m_sim.Of(CHAR_MSG_AGENT_VALUE_48),
              (std::vector<Broadcast>{{CHAR_MSG_AGENT_VALUE_48, {CHARVALUE_AGENT, 9}, 0}}));
}

// Rows that assert the agent or need a view: the server's agent 0, or an
// agent without a view, stops at a log line.
TEST_F(CharValueTest, ServerAgentsNeverReachTheViewAssertions) {
    vhtest::LogCapture log;
    // These are the value kinds that ViewValue puts behind ViewAgentOk. Agent 0 has to be turned
    // away there, before the view call is made.
    for (uint32_t kind : {41u, 42u, 65u, 66u, 32u})
        Dispatch({158, kind, 0, 9});
    // One float kind from each group in CharCliOnAgentFloat that tests the agent first.
    for (uint32_t kind : {16u, 33u, 43u, 52u, 55u})
        Dispatch({161, kind, 0, Bits(0.5f)});
    // A lower bound: seven of the ten messages are tested under a name that begins with AvCharSet,
    // while kinds 16, 52 and 55 use AvCharChange names.
    EXPECT_GE(log.Count(LOG_WARNING, L"AvCharSet"), 5u);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(CharValueTest, TheSyntheticFlagStopsTheViewAndNothingElse) {
    // Set before the first message, since both handlers read the flag anew on every call.
    Context()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    TakeCalls();
    Dispatch({158, 41, CHARVALUE_AGENT, 300});
    Dispatch({158, 0, CHARVALUE_AGENT, 11});
    Dispatch({159, 14, CHARVALUE_AGENT, 2, 12});
    Dispatch({159, 15, CHARVALUE_AGENT, 4, 13});
    Dispatch({158, 36, CHARVALUE_AGENT, 14});
    Dispatch({158, 10, CHARVALUE_AGENT, 15});
    // The value is 0 on purpose: kind 64 stores the agent and not the value, so 7 is expected
    // further down.
    Dispatch({158, 64, CHARVALUE_AGENT, 0});
    Dispatch({158, 23, CHARVALUE_AGENT, 16});
    // Half of the 300 set by kind 41, hence the 150 expected in pool 0.
    Dispatch({161, 33, CHARVALUE_AGENT, Bits(0.5f)});
    EXPECT_TRUE(TakeCalls().empty());
    // The tables are indexed by agent id directly.
    const CharAgentPools& pools = Context()->agentPools[CHARVALUE_AGENT];
    EXPECT_EQ(300.0f, pools.pool[0].maximum);
    // Pool 1 has no message of its own here; kind 41 sets both maxima.
    EXPECT_EQ(300.0f, pools.pool[1].maximum);
    EXPECT_EQ(150.0f, pools.pool[0].value);
    const CharAgentExtra& extra = Context()->agentExtras[CHARVALUE_AGENT];
    EXPECT_EQ(11u, extra.value0);
    EXPECT_EQ(12u, extra.value14[2]);
    EXPECT_EQ(13u, extra.value15[4]);
    // The 14 came with kind 36, which shares this field with kind 37.
    EXPECT_EQ(14u, extra.value11);
    EXPECT_EQ(15u, Context()->pendingFloatParam);
    EXPECT_EQ(16u, Context()->pendingEffect[0]);
    EXPECT_EQ(CHARVALUE_AGENT, CharCliGetLastValue64Agent());
    // A pool float keeps the parameter while the view is off.
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    // The handler returns for the flag before it reaches the switch that would reset the
    // parameter, so the 15 is still there.
    EXPECT_EQ(15u, Context()->pendingFloatParam);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(CharValueTest, PendingEffectParametersDecideTheEffectAndAreCleared) {
    struct Case {
        std::vector<uint32_t> params;  // kinds 23..27 in order
        CharvalueCalls calls;
    };
    // Each row takes away the parameter that won the row before: 4 from kind 26 wins first, then 5
    // from kind 27, then 3 from kind 25. The last two rows fall back to action 5.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {"AvCharPostAction7 7 9 4", "A7 9 4"}},
        {{1, 2, 3, 0, 5}, {"AvCharPostAction8 7 9 5", "A8 9 5"}},
        {{1, 2, 3, 0, 0}, {"AvCharPostAction6 7 9 3", "A6 9 3"}},
        {{1, 2, 0, 0, 0}, {"AvCharPostAction5 7 9 2 0x1", "A5 9 1 2"}},
        {{0, 0, 0, 0, 0}, {"AvCharPostAction5 7 9 0 0x0", "A5 9"}},
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 5; ++k) {
            // Zeros are not sent. The slot is expected to be 0 already because the previous case
            // cleared it, so a missed clear would also spoil the next row.
            if (c.params[k])
                Dispatch({158, 23 + k, CHARVALUE_AGENT, c.params[k]});
        }
        Dispatch({158, 22, CHARVALUE_AGENT, 9});
        EXPECT_EQ(c.calls, TakeCalls());
        // All five slots are checked, including those the chosen action did not use.
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(0u, Context()->pendingEffect[k]);
    }
    // Kind 28 sets bit 0x10 of p0, also when p0 is 0.
    Dispatch({158, 24, CHARVALUE_AGENT, 2});
    // Only p1 is set, so p0 goes out as 0 | 0x10, which is 16.
    Dispatch({158, 28, CHARVALUE_AGENT, 9});
    Dispatch({158, 23, CHARVALUE_AGENT, 1});
    // The 2 from kind 24 must be gone by now: p1 is 0 and p0 is 1 | 0x10, which is 17.
    Dispatch({158, 28, CHARVALUE_AGENT, 9});
    // The call text prints p1 and then p0 in hex, while the action words hold p0 and then p1. That
    // is why 2 0x10 in a call matches 16 2 in the action.
    EXPECT_EQ((CharvalueCalls{"AvCharPostAction5 7 9 2 0x10", "AvCharPostAction5 7 9 0 0x11", "A5 9 16 2",
                              "A5 9 17"}),
              TakeCalls());
    EXPECT_EQ(0u, Context()->pendingEffect[0]);
}

TEST_F(CharValueTest, APoolFloatConsumesThePendingParameter) {
    Dispatch({158, 10, CHARVALUE_AGENT, 44});
    // The first of the two equal messages takes the 44; the second must report 0.
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    Dispatch({158, 10, CHARVALUE_AGENT, 45});
    // Kinds 17 and 18 share one pending parameter, so 45 goes to the first and 0 to the second.
    Dispatch({161, 17, CHARVALUE_AGENT, Bits(1.0f)});
    Dispatch({161, 18, CHARVALUE_AGENT, Bits(1.0f)});
    EXPECT_EQ((CharvalueCalls{"AvCharChangeStat 7 3 1 0.5 44 0", "AvCharChangeStat 7 3 1 0.5 0 0",
                              "AvCharChangeHealth 7 0 1 45 1", "AvCharChangeHealth 7 0 1 0 2",
                              "E11 3 1 " + W(0.5f) + " 0 44", "E11 3 1 " + W(0.5f),
                              "E2 0 " + W(1.0f) + " 0 45 1", "E2 0 " + W(1.0f) + " 0 0 2"}),
              TakeCalls());
}

TEST_F(CharValueTest, BadSourceIndexAndAgentIdsAreDroppedWithALogLine) {
    vhtest::LogCapture log;
    // 5 is the first index past the five slots, and the other message uses the largest unsigned
    // value, which a signed comparison would read as -1 and let through.
    Dispatch({159, 14, CHARVALUE_AGENT, 5, 12});
    Dispatch({159, 15, CHARVALUE_AGENT, 0xFFFFFFFF, 12});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentValue (kind 14, agent 7): source index 5"));
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentValue (kind 15, agent 7): source index 4294967295"));
    EXPECT_TRUE(TakeCalls().empty());
    // Both tables are still empty because the index is tested before Pools or Extra can grow them.
    EXPECT_EQ(0u, Context()->agentExtras.Count());
    EXPECT_EQ(0u, Context()->agentPools.Count());
    // Here the index plays no part: the agent id itself is over the limit, so the pool table is
    // refused and must not grow.
    Dispatch({158, 41, 0x10000, 5});
    EXPECT_EQ(1u, log.Count(2, L"Agent value (agent 65536): agent id out of range"));
    EXPECT_EQ(0u, Context()->agentPools.Count());
}

}  // namespace
