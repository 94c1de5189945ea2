// Timer queues and notifications: due order with ties by the unsigned key,
// the clock's moves, re-queueing at the same instant, the error state at
// 3072 firings of one timer, and the two-pass delivery with its rules for destroyed
// agents.
#include <vector>

#include "engine/agent/agenttest.h"

using agenttest::AgentTest;
using agenttest::g_delivered;
using agenttest::g_onNotify;

namespace {

// Records its firings; by default leaves its queue when it fires.
class TestTimer : public AgentTimer {
public:
    TestTimer(uint32_t tieKey, std::vector<uint32_t>* fired) : AgentTimer(tieKey), m_fired(fired) {}

    void TimerEvent() override {
        m_fired->push_back(GetTieKey());
        m_firedAt.push_back(GetQueue()->GetTime());
        if (m_requeues) {
            --m_requeues;
            AgentTimerSet(this, GetTargetMs());
            return;
        }
        AgentTimerQueueRemove(GetQueue(), GetHeapPosition());
    }

    unsigned m_requeues = 0;  // times to set itself again for the same instant
    std::vector<uint32_t> m_firedAt;

private:
    std::vector<uint32_t>* m_fired;
};

using AgentTimerTest = AgentTest;

TEST_F(AgentTimerTest, TimersDueTogetherFireByTheirUnsignedTieKey) {
    // Keys whose signed difference orders them the other way round.
    struct Case {
        uint32_t clock;
        uint32_t keyA, dueA;
        uint32_t keyB, dueB;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {0, 7, 100, 3, 100, {3, 7}},
        {0, 0xFFFFFFFF, 100, 1, 100, {1, 0xFFFFFFFF}},
        {0, 1, 101, 0xFFFFFFFF, 100, {0xFFFFFFFF, 1}},
        // Across the wrap of the clock: 0x10 comes after 0xFFFFFFF0.
        {0xFFFFFF00, 5, 0x10, 6, 0xFFFFFFF0, {6, 5}},
        {0xFFFFFF00, 9, 0x10, 2, 0x10, {2, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyA);
        AgentTimerQueue& queue = Queue(AGENT_WORLD_SYNC);
        queue.SetTime(c.clock);
        std::vector<uint32_t> fired;
        TestTimer a(c.keyA, &fired);
        TestTimer b(c.keyB, &fired);
        AgentTimerSet(&a, c.dueA);
        AgentTimerSet(&b, c.dueB);
        EXPECT_EQ(&queue, a.GetQueue());
        EXPECT_EQ(-1, queue.Advance(0x200));
        EXPECT_EQ(c.order, fired);
        EXPECT_EQ(c.clock + 0x200, queue.GetTime());
        EXPECT_EQ(c.dueA, a.m_firedAt.at(0));
        EXPECT_EQ(c.dueB, b.m_firedAt.at(0));
    }
}

TEST_F(AgentTimerTest, SetTimeKeepsEveryDelay) {
    AgentTimerQueue& queue = Queue(AGENT_WORLD_SYNC);
    queue.SetTime(500);
    std::vector<uint32_t> fired;
    TestTimer a(1, &fired), b(2, &fired), c(3, &fired);
    AgentTimerSet(&a, 510);
    AgentTimerSet(&b, 1000);
    AgentTimerSet(&c, 2500);
    for (uint32_t time : {0xFFFFFF00u, 40u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(time);
        queue.SetTime(time);
        EXPECT_EQ(time, queue.GetTime());
        EXPECT_EQ(10u, a.GetTargetMs() - time);
        EXPECT_EQ(500u, b.GetTargetMs() - time);
        EXPECT_EQ(2000u, c.GetTargetMs() - time);
    }
    queue.SetTime(0xFFFFFF00);
    EXPECT_EQ(10, queue.Advance(0));
    EXPECT_EQ(490, queue.Advance(10));
    EXPECT_EQ(1500, queue.Advance(490));
    EXPECT_EQ(1, queue.Advance(1499));
    EXPECT_EQ(-1, queue.Advance(1));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), fired);
    EXPECT_EQ(0xFFFFFF0Au, a.m_firedAt[0]);
    EXPECT_EQ(0x000000F4u, b.m_firedAt[0]);
    EXPECT_EQ(0x000006D0u, c.m_firedAt[0]);
}

TEST_F(AgentTimerTest, AdvancingAnEmptyQueueMovesTheClock) {
    AgentTimerQueue& queue = Queue(AGENT_WORLD_ASYNC);
    queue.SetTime(0xFFFFFFC0);
    EXPECT_EQ(-1, queue.Advance(100));
    EXPECT_EQ(0x24u, queue.GetTime());
    EXPECT_EQ(-1, queue.Advance(0));
    EXPECT_EQ(0x24u, queue.GetTime());
}

TEST_F(AgentTimerTest, ATimerSetAgainForTheSameInstantFiresAgainInTheSameAdvance) {
    AgentTimerQueue& queue = Queue(AGENT_WORLD_SYNC);
    std::vector<uint32_t> fired;
    TestTimer again(4, &fired), later(5, &fired);
    again.m_requeues = 2;
    AgentTimerSet(&again, 30);
    AgentTimerSet(&later, 31);
    EXPECT_EQ(1, queue.Advance(30));
    EXPECT_EQ((std::vector<uint32_t>{4, 4, 4}), fired);
    EXPECT_EQ((std::vector<uint32_t>{30, 30, 30}), again.m_firedAt);
    EXPECT_TRUE(later.IsLinked());
    EXPECT_FALSE(again.IsLinked());
}

TEST_F(AgentTimerTest, SetMovesALinkedTimerAndRemoveTakesItOut) {
    AgentTimerQueue& queue = Queue(AGENT_WORLD_ASYNC);
    std::vector<uint32_t> fired;
    TestTimer a(1, &fired), b(2, &fired);
    queue.Set(&a, 50);
    queue.Set(&b, 60);
    AgentTimerSet(&a, 70);  // stays in the local queue
    EXPECT_EQ(&queue, a.GetQueue());
    EXPECT_EQ(0u, Queue(AGENT_WORLD_SYNC).Count());
    EXPECT_EQ(&b, queue.Top());
    AgentTimerQueueRemove(&queue, b.GetHeapPosition());
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(70, queue.Advance(0));
    EXPECT_EQ(-1, queue.Advance(70));
    EXPECT_EQ((std::vector<uint32_t>{1}), fired);
    // A timer that is destroyed while queued leaves its queue.
    {
        TestTimer gone(3, &fired);
        AgentTimerSet(&gone, AgentGetSyncTime() + 5);
        EXPECT_EQ(1u, Queue(AGENT_WORLD_SYNC).Count());
    }
    EXPECT_EQ(0u, Queue(AGENT_WORLD_SYNC).Count());
    // Setting a timer before the clock is a fault of the caller.
    EXPECT_ASSERTS(AgentTimerSet(&a, AgentGetSyncTime() - 1),
                   "(int)(timer->GetTargetMs() - m_time) >= 0");
    AgentTimerQueueRemove(a.GetQueue(), a.GetHeapPosition());
}

// The error state catches one timer set for the same instant again and
// again: at its 3072nd firing there no timer may be set for the instant.
// Any number of distinct timers due together fire once each and leave the
// queue in its normal state.
TEST_F(AgentTimerTest, ErrorStateAt3072FiringsOfOneTimerAtOneInstant) {
    struct Case {
        unsigned timers;  // distinct timers due at the instant
        unsigned fires;   // firings of the first of them there
        bool error;
    };
    for (const Case& c : {Case{1, 3071, false}, Case{1, 3072, true}, Case{5000, 1, false},
                          Case{5000, 3071, false}}) {
        SCOPED_TRACE(testing::Message() << c.timers << " timers, " << c.fires << " fires");
        AgentTimerQueue& queue = Queue(AGENT_WORLD_SYNC);
        std::vector<uint32_t> fired;
        std::vector<std::unique_ptr<TestTimer>> timers;
        for (unsigned i = 0; i < c.timers; ++i) {
            timers.push_back(std::make_unique<TestTimer>(i, &fired));
            AgentTimerSet(timers.back().get(), queue.GetTime());
        }
        timers[0]->m_requeues = c.fires - 1;
        EXPECT_EQ(-1, queue.Advance(0));
        EXPECT_EQ(c.timers + c.fires - 1, fired.size());
        EXPECT_EQ(c.error, queue.IsErrorRepsAtTime());
        TestTimer late(1u << 20, &fired);
        if (c.error) {
            // No timer may be set for the instant any more.
            EXPECT_ASSERTS(AgentTimerSet(&late, queue.GetTime()),
                           "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
            AgentTimerQueueRemove(late.GetQueue(), late.GetHeapPosition());
        }
        // Time moving on clears the state.
        EXPECT_EQ(-1, queue.Advance(1));
        EXPECT_FALSE(queue.IsErrorRepsAtTime());
        AgentTimerSet(&late, queue.GetTime());
        EXPECT_EQ(-1, queue.Advance(0));
    }
}

// ---------------------------------------------------------------------------
// Notifications.

using AgentNotifyTest = AgentTest;

TEST_F(AgentNotifyTest, PostsAboutADestroyedAgentAreDroppedButItsDestroyIsDelivered) {
    Agent* a = CreatePair(Params(3, 0, 0));
    Agent* b = CreatePair(Params(8, 100, 0));
    Agent* syncA = Find(AGENT_WORLD_SYNC, 3);
    IAgentDestroy(syncA);
    IAgentDestroy(a);
    // About the agent itself, and naming it as the other agent.
    IAgentNotifyPost(m_agents, NOTIFY_MOVE_ARRIVED, a, nullptr, 1);
    IAgentNotifyPost(m_agents, NOTIFY_MOVE_ARRIVED, b, a, 2);
    IAgentNotifyPost(m_agents, NOTIFY_VALUE, b, Find(AGENT_WORLD_SYNC, 8), 3);
    IAgentNotifyDeliver(m_agents);
    ASSERT_EQ(2u, g_delivered.size());
    EXPECT_EQ(NOTIFY_DESTROY, g_delivered[0].code);
    EXPECT_EQ(3u, g_delivered[0].targetAgent);
    EXPECT_EQ(1u, g_delivered[0].targetAgentDef);
    EXPECT_NE(nullptr, g_delivered[0].targetObject);
    EXPECT_EQ(NOTIFY_VALUE, g_delivered[1].code);
    EXPECT_EQ(8u, g_delivered[1].otherAgent);
    EXPECT_EQ(g_delivered[1].targetObject, g_delivered[1].otherObject);
    EXPECT_EQ(3u, g_delivered[1].value);
    // Both records went with the destroy notification.
    EXPECT_EQ(nullptr, Find(AGENT_WORLD_SYNC, 3));
    EXPECT_EQ(nullptr, Find(AGENT_WORLD_ASYNC, 3));
    EXPECT_TRUE(m_agents->notifyQueue.IsEmpty());
}

TEST_F(AgentNotifyTest, PostsOfTheFirstPassArriveInTheSecondPassOfTheSameDelivery) {
    Agent* a = CreatePair(Params(1, 0, 0));
    int depth = 0;
    g_onNotify = [&](const AgentNotification& n) {
        // Each notification posts the next, three times over.
        if (n.value < 3) {
            ++depth;
            IAgentNotifyPost(m_agents, NOTIFY_TEAM, a, nullptr, n.value + 1);
        }
    };
    IAgentNotifyPost(m_agents, NOTIFY_TEAM, a, nullptr, 1);
    IAgentNotifyDeliver(m_agents);
    // Pass one delivers 1 (posting 2), pass two delivers 2 (posting 3); 3
    // waits for the next delivery.
    ASSERT_EQ(2u, g_delivered.size());
    EXPECT_EQ(1u, g_delivered[0].value);
    EXPECT_EQ(2u, g_delivered[1].value);
    EXPECT_FALSE(m_agents->notifyQueue.IsEmpty());
    IAgentNotifyDeliver(m_agents);
    ASSERT_EQ(3u, g_delivered.size());
    EXPECT_EQ(3u, g_delivered[2].value);
    EXPECT_TRUE(m_agents->notifyQueue.IsEmpty());
    EXPECT_EQ(2, depth);
}

TEST_F(AgentNotifyTest, AnAdvanceDeliversBeforeAndBetweenTimerSteps) {
    Agent* a = CreatePair(Params(1, 0, 0));
    std::vector<uint32_t> fired;
    TestTimer t(1, &fired);
    AgentTimerSet(&t, 10);
    IAgentNotifyPost(m_agents, NOTIFY_TEAM, a, nullptr, 7);
    g_onNotify = [&](const AgentNotification&) { EXPECT_TRUE(fired.empty()); };
    Queue(AGENT_WORLD_SYNC).Advance(20);
    EXPECT_EQ(1u, g_delivered.size());
    EXPECT_EQ(1u, fired.size());
}

}  // namespace
