// Buffs through the client's receive rows.
#include <vector>

#include "game/char/charbuff.h"
#include "game/char/charcli_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

using CharBuffTest = CharCliTest;

// Sends server messages through Dispatch and checks the result from three sides: the records read
// back through the enumerators, the broadcasts kept in m_sim and the captured log lines. Each
// message is a list of words, the message id first, then the fields in the order of the matching
// function's parameters. TargetIds keeps the enumeration order, so comparing its result checks the
// sorting as well as the contents.
std::vector<uint32_t> TargetIds(uint32_t agent) {
    std::vector<uint32_t> out;
    unsigned cursor = 0;
    while (const BuffTarget* target = BuffTargetEnum(agent, &cursor))
        out.push_back(target->buffId);
    return out;
}

// The pointer refers to the live record, not a copy, so fetch it again after a message that adds
// or removes targets.
const BuffTarget* Target(uint32_t agent, uint32_t buffId) {
    unsigned cursor = 0;
    while (const BuffTarget* target = BuffTargetEnum(agent, &cursor))
        if (target->buffId == buffId)
            return target;
    return nullptr;
}

TEST_F(CharBuffTest, ADuplicateBuffIdKeepsTheFirstRecord) {
    // Agent 5 gets buff 7, maintained by agent 9, with skill 100 and value 1. These are the values
    // that must survive the two refused adds.
    Dispatch({64, 5, 9, 100, 1, 7});
    {
        vhtest::LogCapture log;
        Dispatch({64, 5, 8, 200, 2, 7});
        EXPECT_EQ(1u, log.Count(2, L"BuffTargetAdd (agent 5, skill 200, buffId 7): "
                                   L"BuffId exists on agent already"));
        // Timed and maintained buffs share one id space per agent, so a timed add with id 7 is
        // refused too.
        Dispatch({65, 5, 300, 3, 7, Bits(4.0f)});
        EXPECT_EQ(1u, log.Count(2, L"BuffTargetAdd (agent 5, skill 300, buffId 7): "
                                   L"BuffId exists on agent already"));
        // The target, 5, comes before the maintainer, 6, so both source records are meant for
        // agent 6.
        Dispatch({62, 5, 6, 400, 4, 3});
        Dispatch({62, 5, 6, 401, 4, 3});
        EXPECT_EQ(1u, log.Count(2, L"BuffSourceAdd (agent 6, skill 401): "
                                   L"BuffId exists on agent already"));
    }
    const BuffTarget* target = Target(5, 7);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(100u, target->skill);
    EXPECT_EQ(9u, target->sourceAgent);
    EXPECT_EQ(1u, target->value);
    EXPECT_EQ(TargetIds(5), std::vector<uint32_t>{7});
    unsigned cursor = 0;
    const BuffSource* source = BuffSourceEnum(6, &cursor);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(400u, source->skill);
    EXPECT_EQ(5u, source->targetAgent);
    // The first call moved the cursor to 1, so null here proves that the second add left no
    // record.
    EXPECT_EQ(nullptr, BuffSourceEnum(6, &cursor));
    unsigned added = 0;
    for (const Broadcast& b : m_sim.broadcasts)
        added += b.msgId == CHAR_MSG_BUFF_TARGET_ADDED || b.msgId == CHAR_MSG_BUFF_SOURCE_ADDED;
    // Five adds were sent and three refused; only target 7 and source 3 may have been announced.
    EXPECT_EQ(2u, added);
}

TEST_F(CharBuffTest, TargetsAndSourcesStaySortedByBuffId) {
    // The ids arrive unsorted to exercise inserts at the front and in the middle: 10 goes before
    // 30, then 20 between them. Skill is id + 1, so it differs from the id.
    for (uint32_t id : {30u, 10u, 20u})
        Dispatch({64, 5, 9, id + 1, 0, id});
    EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{10, 20, 30}));
    Dispatch({67, 5, 20});
    EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{10, 30}));
    EXPECT_EQ(m_sim.broadcasts.back(), Broadcast({CHAR_MSG_BUFF_TARGET_REMOVED, {}, 20}));
    // The last buff gone leaves the state; message 247 takes it.
    Dispatch({67, 5, 10});
    Dispatch({67, 5, 30});
    vhtest::LogCapture log;
    // The wording tells the two misses apart: "not on agent" shows that the empty state still
    // exists, while the same removal after message 247 finds no state.
    Dispatch({67, 5, 30});
    EXPECT_EQ(1u, log.Count(2, L"BuffTargetRemove (agent 5, buffId 30): BuffId is not on agent"));
    Dispatch({247, 5});
    Dispatch({67, 5, 30});
    EXPECT_EQ(1u, log.Count(2, L"BuffTargetRemove (agent 5, buffId 30): "
                               L"No BuffState exists for agent"));
}

TEST_F(CharBuffTest, ExtendingRestartsATimedBuffAndRefusesAMaintainedOne) {
    // The clock is set by hand, so the start times can be compared exactly.
    m_sim.now = 5000;
    Dispatch({65, 5, 300, 3, 7, Bits(4.0f)});
    Dispatch({64, 5, 9, 100, 1, 8});
    const BuffTarget* timed = Target(5, 7);
    ASSERT_NE(nullptr, timed);
    EXPECT_EQ(0u, timed->sourceAgent);
    EXPECT_EQ(4.0f, timed->duration);
    EXPECT_EQ(5000u, timed->startTime);

    m_sim.now = 6500;
    m_sim.broadcasts.clear();
    Dispatch({66, 5, 11, 7, Bits(10.0f)});
    timed = Target(5, 7);
    EXPECT_EQ(10.0f, timed->duration);
    EXPECT_EQ(6500u, timed->startTime);
    // The payload is buff id, value and duration bits; the final 0 is the message parameter,
    // unused here.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_BUFF_TARGET_EXTENDED, {7, 11, Bits(10.0f)}, 0}}));

    m_sim.broadcasts.clear();
    vhtest::LogCapture log;
    // Buff 8 came with source agent 9, so the extension must be refused, leaving its zero times
    // alone and broadcasting nothing.
    Dispatch({66, 5, 11, 8, Bits(10.0f)});
    EXPECT_EQ(1u, log.Count(2, L"BuffTargetExtendTimed (agent 5, buffId 8): "
                               L"Buff is maintained by agent 9"));
    const BuffTarget* maintained = Target(5, 8);
    EXPECT_EQ(0.0f, maintained->duration);
    EXPECT_EQ(0u, maintained->startTime);
    EXPECT_TRUE(m_sim.broadcasts.empty());
}

TEST_F(CharBuffTest, EveryMissIsLoggedAndChangesNothing) {
    struct Case {
        std::vector<uint32_t> message;
        const wchar_t* log;
    };
    // Agent 4 has no state and agent 5 has one without buff 2, so each of the three operations
    // runs into both of its misses.
    const Case cases[] = {
        {{63, 4, 1}, L"BuffSourceRemove (agent 4, buffId 1): No BuffState exists for agent"},
        {{66, 4, 0, 1, 0}, L"BuffTargetExtendTimed (agent 4, buffId 1): No BuffState exists for agent"},
        {{67, 4, 1}, L"BuffTargetRemove (agent 4, buffId 1): No BuffState exists for agent"},
        {{63, 5, 2}, L"BuffSourceRemove (agent 5, buffId 2): BuffId is not on agent"},
        {{66, 5, 0, 2, 0}, L"BuffTargetExtendTimed (agent 5, buffId 2): BuffId not found for agent"},
        {{67, 5, 2}, L"BuffTargetRemove (agent 5, buffId 2): BuffId is not on agent"},
    };
    // Agent 5 needs a target and a source, both with id 7, so that its misses come from searching
    // filled lists.
    Dispatch({64, 5, 9, 100, 1, 7});
    Dispatch({62, 9, 5, 100, 1, 7});
    // Forgets the two setup adds, so that a broadcast found after the loop must come from a miss.
    m_sim.broadcasts.clear();
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        Dispatch(c.message);
        EXPECT_EQ(1u, log.Count(2, c.log)) << c.message[0];
    }
    EXPECT_TRUE(m_sim.broadcasts.empty());
    EXPECT_EQ(TargetIds(5), std::vector<uint32_t>{7});
    unsigned cursor = 0;
    // Null also fits the rule that a miss creates no state for agent 4.
    EXPECT_EQ(nullptr, BuffTargetEnum(4, &cursor));
    cursor = 0;
    ASSERT_NE(nullptr, BuffSourceEnum(5, &cursor));
    // A matching removal does broadcast, which shows that the silence above came from the misses
    // and not from the recorder.
    Dispatch({63, 5, 7});
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_BUFF_SOURCE_REMOVED, {5, 7}, 0}}));
}

}  // namespace
