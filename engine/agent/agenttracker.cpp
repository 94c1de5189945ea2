// The movement tracker's record of the agents: which predicted copies the
// player moves locally (those keep their own facing and turns against the
// server's until the prediction is thrown away), and the clock smoothing's
// state, which starts afresh when the last agent goes.
#include "base/os/oserr.h"
#include "engine/agent/agent_int.h"

void IAgentTrackerRegister(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    TArray<AgentTrackerState>& states = tracker.states;
    if (states.Count() <= agent) {
        const unsigned count = states.Count();
        states.SetCount(agent + 1, agent + 1);
        states.Zero(count, agent + 1 - count);
    }
    ++tracker.m_agentCount;
    if (agent == tracker.controlledAgent)
        tracker.controlledAgent = 0;
}

void IAgentTrackerUnregister(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    if (agent < tracker.states.Count())
        tracker.states[agent] = AgentTrackerState{};
    ASSERT_TEXT(tracker.m_agentCount, "m_agentCount");
    if (--tracker.m_agentCount)
        return;
    tracker.rateRemainder = 0;
    tracker.controlledAgent = 0;
    tracker.previousLag = 0;
    tracker.states.SetAlloc(0, 0);
}

void IAgentTrackerMarkControlled(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    ASSERT(agent < tracker.states.Count());
    AgentTrackerState& state = tracker.states[agent];
    if (state.clientControlled)
        return;
    tracker.controlledAgent = agent;
    state.clientControlled = 1;
}

void IAgentTrackerForget(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    if (agent < tracker.states.Count())
        tracker.states[agent].clientControlled = 0;
}

bool IAgentTrackerIsReserved(const AgentContext* context, uint32_t agent) {
    const AgentTracker& tracker = context->tracker;
    if (agent == tracker.controlledAgent)
        return true;
    return agent < tracker.states.Count() && tracker.states[agent].clientControlled;
}
