// Agent values and floats through the receive rows, with the agent view's
// calls as the view stand-in records them.
#include <string>
#include <vector>

#include "game/agentview/avstandin.h"
#include "game/char/charcli_test.h"
#include "game/char/charvalue.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using CharvalueCalls = std::vector<std::string>;

constexpr uint32_t CHARVALUE_AGENT = 7;
constexpr uint32_t SOURCE = 3;

class CharValueTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        AvStandInResetCharCalls();
    }
    void TearDown() override {
        AvStandInResetCharCalls();
        CharCliTest::TearDown();
    }
    static CharvalueCalls TakeCalls() {
        CharvalueCalls calls = AvStandInCharCalls();
        AvStandInResetCharCalls();
        return calls;
    }
};

TEST_F(CharValueTest, EachKindReachesItsViewOperation) {
    struct Case {
        std::vector<uint32_t> message;
        CharvalueCalls calls;
    };
    const Case cases[] = {
        {{158, 0, CHARVALUE_AGENT, 9}, {"Rebuild 7"}},
        {{158, 1, CHARVALUE_AGENT, 9}, {"Kind1 7"}},
        {{158, 2, CHARVALUE_AGENT, 9}, {"Kind2 7"}},
        {{158, 3, CHARVALUE_AGENT, 9}, {"Kind3 7"}},
        {{159, 4, CHARVALUE_AGENT, SOURCE, 9}, {"Kind4 7 3 0"}},
        {{158, 6, CHARVALUE_AGENT, 12}, {"Aura 7 12 1"}},
        {{158, 7, CHARVALUE_AGENT, 12}, {"Aura 7 12 0"}},
        {{158, 9, CHARVALUE_AGENT, 9}, {"Kind9 7"}},
        {{158, 10, CHARVALUE_AGENT, 9}, {}},
        {{158, 11, CHARVALUE_AGENT, 9}, {"Kind11 7 9"}},
        {{158, 12, CHARVALUE_AGENT, 9}, {"Kind12 7"}},
        {{158, 13, CHARVALUE_AGENT, 9}, {"Kind13 7"}},
        {{159, 14, CHARVALUE_AGENT, 4, 9}, {"Rebuild 7"}},
        {{159, 15, CHARVALUE_AGENT, 0, 9}, {"Rebuild 7"}},
        {{158, 19, CHARVALUE_AGENT, 9}, {"Kind19 7"}},
        {{159, 20, CHARVALUE_AGENT, SOURCE, 9}, {"Kind20 7 3 9"}},
        {{159, 21, CHARVALUE_AGENT, SOURCE, 9}, {"Kind20 7 7 9"}},
        {{158, 29, CHARVALUE_AGENT, 9}, {"Kind29 7 9"}},
        {{158, 30, CHARVALUE_AGENT, 9}, {"Kind30 7 9"}},
        {{158, 31, CHARVALUE_AGENT, 9}, {"Kind31 7 9"}},
        {{158, 32, CHARVALUE_AGENT, 9}, {"PoolRate 7 1 0", "PoolFraction 7 1 1"}},
        {{158, 35, CHARVALUE_AGENT, 9}, {"FloatC 7 0.4"}},
        {{158, 36, CHARVALUE_AGENT, 9}, {"Kind36 7 9"}},
        {{158, 37, CHARVALUE_AGENT, 9}, {"Kind37 7 9"}},
        {{159, 38, CHARVALUE_AGENT, SOURCE, 9}, {"Kind38 7 3 9"}},
        {{158, 39, CHARVALUE_AGENT, 9}, {"Kind39 7 9"}},
        {{158, 41, CHARVALUE_AGENT, 9}, {"Kind41 7 0 9"}},
        {{158, 42, CHARVALUE_AGENT, 9}, {"Kind41 7 1 9"}},
        {{158, 45, CHARVALUE_AGENT, 9}, {"Kind45 7"}},
        {{158, 46, CHARVALUE_AGENT, 9}, {"Kind46 7"}},
        {{158, 47, CHARVALUE_AGENT, 9}, {"Kind47 7"}},
        {{158, 48, CHARVALUE_AGENT, 9}, {}},
        {{158, 49, CHARVALUE_AGENT, 9}, {"Kind49 7"}},
        {{159, 50, CHARVALUE_AGENT, SOURCE, 9}, {"Kind50 7 3 9"}},
        {{158, 54, CHARVALUE_AGENT, 9}, {"Kind54 7 0 9"}},
        {{158, 57, CHARVALUE_AGENT, 9}, {"Kind45 7"}},
        {{158, 58, CHARVALUE_AGENT, 9}, {"Kind58 7"}},
        {{158, 59, CHARVALUE_AGENT, 9}, {"Kind59 7"}},
        {{159, 60, CHARVALUE_AGENT, SOURCE, 9}, {"Kind60 7 3 9"}},
        {{158, 64, CHARVALUE_AGENT, 9}, {}},
        {{158, 65, CHARVALUE_AGENT, 9}, {"Kind65 7 9"}},
        {{158, 66, CHARVALUE_AGENT, 9}, {"Kind66 7 9"}},
        {{158, 67, CHARVALUE_AGENT, 9}, {}},
        {{161, 16, CHARVALUE_AGENT, Bits(0.5f)}, {"FloatPool 7 0 0.5 9 0"}},  // kind 10 above
        {{162, 17, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatPool 7 3 0.5 0 1"}},
        {{162, 18, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatPool 7 3 0.5 0 2"}},
        {{161, 33, CHARVALUE_AGENT, Bits(0.25f)}, {"PoolFraction 7 0 0.25"}},
        {{161, 34, CHARVALUE_AGENT, Bits(0.25f)}, {"PoolFraction 7 1 0.25"}},
        {{161, 43, CHARVALUE_AGENT, Bits(2.0f)}, {"PoolRate 7 0 2"}},
        {{161, 44, CHARVALUE_AGENT, Bits(2.0f)}, {"PoolRate 7 1 2"}},
        {{162, 52, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatD 7 3 0 0.5 0 0"}},
        {{162, 53, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatD 7 3 0 0.5 0 1"}},
        {{162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatD 7 3 1 0.5 0 0"}},
        {{162, 56, CHARVALUE_AGENT, SOURCE, Bits(0.5f)}, {"FloatD 7 3 1 0.5 0 1"}},
        {{161, 61, CHARVALUE_AGENT, Bits(1.5f)}, {"FloatE 7 1.5"}},
        {{161, 62, CHARVALUE_AGENT, Bits(1.5f)}, {"FloatF 7 0 1.5"}},
        {{161, 63, CHARVALUE_AGENT, Bits(1.5f)}, {"FloatC 7 1.5"}},
        {{161, 64, CHARVALUE_AGENT, Bits(1.5f)}, {}},
    };
    for (const Case& c : cases) {
        Dispatch(c.message);
        EXPECT_EQ(c.calls, TakeCalls()) << c.message[0] << " kind " << c.message[1];
    }
    EXPECT_EQ(m_sim.Of(CHAR_MSG_AGENT_VALUE_48),
              (std::vector<Broadcast>{{CHAR_MSG_AGENT_VALUE_48, {CHARVALUE_AGENT, 9}, 0}}));
}

TEST_F(CharValueTest, TheSyntheticFlagStopsTheViewAndNothingElse) {
    Context()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    TakeCalls();
    Dispatch({158, 41, CHARVALUE_AGENT, 300});
    Dispatch({158, 0, CHARVALUE_AGENT, 11});
    Dispatch({159, 14, CHARVALUE_AGENT, 2, 12});
    Dispatch({159, 15, CHARVALUE_AGENT, 4, 13});
    Dispatch({158, 36, CHARVALUE_AGENT, 14});
    Dispatch({158, 10, CHARVALUE_AGENT, 15});
    Dispatch({158, 64, CHARVALUE_AGENT, 0});
    Dispatch({158, 23, CHARVALUE_AGENT, 16});
    Dispatch({161, 33, CHARVALUE_AGENT, Bits(0.5f)});
    EXPECT_TRUE(TakeCalls().empty());
    const CharAgentPools& pools = Context()->agentPools[CHARVALUE_AGENT];
    EXPECT_EQ(300.0f, pools.pool[0].maximum);
    EXPECT_EQ(300.0f, pools.pool[1].maximum);
    EXPECT_EQ(150.0f, pools.pool[0].value);
    const CharAgentExtra& extra = Context()->agentExtras[CHARVALUE_AGENT];
    EXPECT_EQ(11u, extra.value0);
    EXPECT_EQ(12u, extra.value14[2]);
    EXPECT_EQ(13u, extra.value15[4]);
    EXPECT_EQ(14u, extra.value11);
    EXPECT_EQ(15u, Context()->pendingFloatParam);
    EXPECT_EQ(16u, Context()->pendingEffect[0]);
    EXPECT_EQ(CHARVALUE_AGENT, CharCliGetLastValue64Agent());
    // A pool float keeps the parameter while the view is off.
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    EXPECT_EQ(15u, Context()->pendingFloatParam);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(CharValueTest, PendingEffectParametersDecideTheEffectAndAreCleared) {
    struct Case {
        std::vector<uint32_t> params;  // kinds 23..27 in order
        std::string call;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, "EffectP3 7 9 4"},
        {{1, 2, 3, 0, 5}, "EffectP4 7 9 5"},
        {{1, 2, 3, 0, 0}, "EffectP2 7 9 3"},
        {{1, 2, 0, 0, 0}, "Effect 7 9 2 1"},
        {{0, 0, 0, 0, 0}, "Effect 7 9 0 0"},
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 5; ++k) {
            if (c.params[k])
                Dispatch({158, 23 + k, CHARVALUE_AGENT, c.params[k]});
        }
        Dispatch({158, 22, CHARVALUE_AGENT, 9});
        EXPECT_EQ(CharvalueCalls{c.call}, TakeCalls());
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(0u, Context()->pendingEffect[k]);
    }
    // Kind 28 sets bit 0x10 of p0, also when p0 is 0.
    Dispatch({158, 24, CHARVALUE_AGENT, 2});
    Dispatch({158, 28, CHARVALUE_AGENT, 9});
    Dispatch({158, 23, CHARVALUE_AGENT, 1});
    Dispatch({158, 28, CHARVALUE_AGENT, 9});
    EXPECT_EQ((CharvalueCalls{"Effect 7 9 2 16", "Effect 7 9 0 17"}), TakeCalls());
    EXPECT_EQ(0u, Context()->pendingEffect[0]);
}

TEST_F(CharValueTest, APoolFloatConsumesThePendingParameter) {
    Dispatch({158, 10, CHARVALUE_AGENT, 44});
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    Dispatch({162, 55, CHARVALUE_AGENT, SOURCE, Bits(0.5f)});
    Dispatch({158, 10, CHARVALUE_AGENT, 45});
    Dispatch({161, 17, CHARVALUE_AGENT, Bits(1.0f)});
    Dispatch({161, 18, CHARVALUE_AGENT, Bits(1.0f)});
    EXPECT_EQ((CharvalueCalls{"FloatD 7 3 1 0.5 44 0", "FloatD 7 3 1 0.5 0 0", "FloatPool 7 0 1 45 1",
                     "FloatPool 7 0 1 0 2"}),
              TakeCalls());
}

TEST_F(CharValueTest, BadSourceIndexAndAgentIdsAreDroppedWithALogLine) {
    vhtest::LogCapture log;
    Dispatch({159, 14, CHARVALUE_AGENT, 5, 12});
    Dispatch({159, 15, CHARVALUE_AGENT, 0xFFFFFFFF, 12});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentValue (kind 14, agent 7): source index 5"));
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentValue (kind 15, agent 7): source index 4294967295"));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(0u, Context()->agentExtras.Count());
    EXPECT_EQ(0u, Context()->agentPools.Count());
    Dispatch({158, 41, 0x10000, 5});
    EXPECT_EQ(1u, log.Count(2, L"Agent value (agent 65536): agent id out of range"));
    EXPECT_EQ(0u, Context()->agentPools.Count());
}

}  // namespace
