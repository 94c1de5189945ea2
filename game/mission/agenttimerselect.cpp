#include "game/mission/agenttimerselect.h"

#include "engine/agent/agent.h"

void AgentTimerSetEarliest(AgentTimer* timer, uint32_t mask, uint32_t count, const uint32_t* times) {
    if (!mask) {
        if (timer->IsLinked())
            AgentTimerQueueRemove(timer->GetQueue(), timer->GetHeapPosition());
        return;
    }
    bool found = false;
    uint32_t earliest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(mask & (1u << (i % 32))))
            continue;
        if (!found || (int32_t)(times[i] - earliest) < 0)
            earliest = times[i];
        found = true;
    }
    // A time of 0 would lie in the agent clock's past; with nothing selected
    // the timer keeps what it has.
    if (found)
        AgentTimerSet(timer, earliest);
}
