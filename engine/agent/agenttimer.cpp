// Timer queues on the world clocks and the notifications to the game.
//
// A queue is a binary heap ordered by due time (wrap-safe) and then by the
// unsigned tie key, so timers due together fire in a fixed order on every
// client. Notifications are queued as they are posted and delivered in
// batches between timer steps; records of destroyed agents are freed only at
// delivery, after the game saw their destroy notification.
#include "base/os/oserr.h"
#include "engine/agent/agent_int.h"

AgentTimer::~AgentTimer() {
    if (m_queue)
        m_queue->Remove(GetHeapPosition());
}

AgentTimerQueue::AgentTimerQueue() {
    m_heap.SetLinkOffset(PriorityLinkOffset(&AgentTimer::m_priority));
}

AgentTimerQueue::~AgentTimerQueue() {
    // Timers still queued (another module's) leave it; their owners
    // outlive no context.
    while (m_heap.Count())
        Remove(m_heap.Count() - 1);
}

uint32_t AgentTimerQueue::Insert(AgentTimer* timer) {
    m_heap.Insert(timer);
    timer->m_queue = this;
    ASSERT(timer->IsLinked());
    const uint32_t delay = timer->GetTargetMs() - m_time;
    ASSERT_TEXT((int32_t)delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    ASSERT_TEXT(!m_errorRepsAtTime || (int32_t)delay > 0,
                "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
    return delay;
}

void AgentTimerQueue::Remove(unsigned heapPosition) {
    ASSERT_TEXT(m_heap.Count(), "this->m_count");
    AgentTimer* timer = m_heap[heapPosition];
    m_heap.RemoveAt(heapPosition);
    timer->m_queue = nullptr;
}

uint32_t AgentTimerQueue::Set(AgentTimer* timer, uint32_t dueMs) {
    if (timer->m_queue) {
        ASSERT(timer->m_queue == this);
        Remove(timer->GetHeapPosition());
    }
    timer->m_priority.m_due = dueMs;
    return Insert(timer);
}

void AgentTimerQueue::SetTime(uint32_t time) {
    const uint32_t shift = time - m_time;
    for (unsigned i = 0; i < m_heap.Count(); ++i)
        m_heap[i]->m_priority.m_due += shift;
    m_time = time;
    ++m_instant;
}

uint32_t AgentTimerQueue::CountFire(AgentTimer* timer) {
    if (timer->m_instant != m_instant) {
        timer->m_instant = m_instant;
        timer->m_instantFires = 0;
    }
    return ++timer->m_instantFires;
}

int AgentTimerQueue::Advance(uint32_t elapsedMs) {
    ASSERT_TEXT((int32_t)elapsedMs >= 0, "(int)elapsedMs >= 0");
    ASSERT(!m_advancing);
    m_advancing = 1;
    uint32_t remaining = elapsedMs;
    // The check catches a timer set for the same instant without end: it
    // counts each timer's own firings at the instant, so that any number of
    // timers (agents created together, whose first events fall on the end of
    // one 64 ms block) may be due together.
    ++m_instant;
    for (;;) {
        if (m_context)
            IAgentNotifyDeliver(m_context);
        AgentTimer* timer = m_heap.Top();
        if (!timer)
            break;
        ASSERT(timer->IsLinked());
        if (timer->GetTargetMs() != m_time) {
            const uint32_t delay = timer->GetTargetMs() - m_time;
            ASSERT((int32_t)delay >= 0);
            if (delay > remaining)
                break;
            m_time += delay;
            remaining -= delay;
            ++m_instant;
            m_errorRepsAtTime = 0;
        }
        const uint32_t repsAtTime = CountFire(timer);
        if (repsAtTime >= AGENT_ERROR_REPS_AT_TIME)
            m_errorRepsAtTime = 1;
        ASSERT(repsAtTime < 0x1000);
        ++m_fired;
        timer->TimerEvent();
    }
    m_time += remaining;
    if (remaining) {
        m_errorRepsAtTime = 0;
        ++m_instant;
    }
    m_advancing = 0;
    AgentTimer* next = m_heap.Top();
    if (!next)
        return -1;
    const uint32_t delay = next->GetTargetMs() - m_time;
    ASSERT(delay);
    return (int)delay;
}

void AgentTimerSet(AgentTimer* timer, uint32_t dueMs) {
    AgentTimerQueue* queue = timer->GetQueue();
    if (!queue)
        queue = &IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue;
    queue->Set(timer, dueMs);
}

void AgentTimerQueueRemove(AgentTimerQueue* queue, unsigned heapPosition) {
    queue->Remove(heapPosition);
}

// ---------------------------------------------------------------------------
// Notifications.

void IAgentNotifyRegister(AgentContext* context, uint32_t agent, AgentNotifyFunc func,
                          void* object) {
    ASSERT(agent);
    ASSERT(func);
    TArray<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    if (entries.Count() <= agent) {
        const unsigned count = entries.Count();
        entries.SetCount(agent + 1, agent + 1);
        entries.Zero(count, agent + 1 - count);
    }
    entries[agent] = AgentNotifyEntry{func, object};
}

void IAgentNotifyUnregister(AgentContext* context, uint32_t agent) {
    ASSERT(agent);
    TArray<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    if (agent < entries.Count())
        entries[agent] = AgentNotifyEntry{nullptr, nullptr};
}

namespace {

bool SyncCopyDestroying(AgentContext* context, uint32_t agent) {
    const Agent* sync = IAgentFind(context, AGENT_WORLD_SYNC, agent);
    return sync && (sync->m_flags & INTERNAL_FLAG_DESTROYING);
}

AgentNotifyEntry EntryOf(AgentContext* context, uint32_t agent) {
    const TArray<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    return agent < entries.Count() ? entries[agent] : AgentNotifyEntry{nullptr, nullptr};
}

}  // namespace

void IAgentNotifyPost(AgentContext* context, uint32_t code, const Agent* agent,
                      const Agent* other, uint32_t value) {
    const Agent* target = agent;
    ASSERT(target);
    if (SyncCopyDestroying(context, target->GetId()))
        return;
    if (other && SyncCopyDestroying(context, other->GetId()))
        return;
    const AgentNotifyEntry entry = EntryOf(context, target->GetId());
    ASSERT(entry.func);
    AgentNotifyRecord record{};
    record.func = entry.func;
    record.notification.code = code;
    record.notification.targetAgent = target->GetId();
    record.notification.targetAgentDef = target->m_agentDef;
    record.notification.targetObject = entry.object;
    if (other) {
        record.notification.otherAgent = other->GetId();
        record.notification.otherAgentDef = other->m_agentDef;
        record.notification.otherObject = EntryOf(context, other->GetId()).object;
    }
    record.notification.value = value;
    AgentNotifyQueue& notify = context->notifyQueue;
    notify.queue[notify.current].Add(record);
}

void IAgentNotifyDeliver(AgentContext* context) {
    AgentNotifyQueue& notify = context->notifyQueue;
    for (int pass = 0; pass < 2; ++pass) {
        if (!notify.queue[notify.current].Count())
            return;
        // What the functions post meanwhile goes to the other queue.
        const uint32_t processing = notify.current;
        notify.current ^= 1;
        TArray<AgentNotifyRecord>& records = notify.queue[processing];
        for (unsigned i = 0; i < records.Count(); ++i) {
            const AgentNotifyRecord record = records[i];
            record.func(&record.notification);
            if (record.notification.code == NOTIFY_DESTROY) {
                const uint32_t id = record.notification.targetAgent;
                Agent* agentPtr = IAgentFind(context, AGENT_WORLD_SYNC, id);
                ASSERT(agentPtr);
                IAgentDelete(agentPtr);
                agentPtr = IAgentFind(context, AGENT_WORLD_ASYNC, id);
                ASSERT(agentPtr);
                IAgentDelete(agentPtr);
            }
        }
        records.Truncate(0);
    }
}
