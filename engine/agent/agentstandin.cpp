// What of the agents' API is not built yet: AgentClear has no agents to
// clear until the protocol creates them (the call is logged, "Stand-in:
// ..."), AgentSetWorldRect only logs, and the tracker only keeps the
// connection it is given, which is all the game connection relies on.
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/agent/agent_int.h"

namespace {

void* s_trackerSink;

}  // namespace

void AgentClear(uint32_t advance) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AgentClear(%u)", advance);
}

void AgentSetTrackerSink(void* connection) {
    s_trackerSink = connection;
}

void* AgentGetTrackerSink() {
    return s_trackerSink;
}

void AgentSetWorldRect(const float rect[4]) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AgentSetWorldRect(%.0f, %.0f, %.0f, %.0f)", rect[0], rect[1],
            rect[2], rect[3]);
}

// ---------------------------------------------------------------------------
// Until the cell maps and the movement tracker exist: agents take no cells,
// meet no obstacle and no other agent, and the tracker records nothing. Each
// stand-in clears the event time it owns, so nothing is scheduled for it.

bool Agent::PlaceInCells(uint32_t time, const AgentPoint& point) {
    (void)time;
    (void)point;
    m_timeCellEvent = 0;
    return false;
}

bool Agent::UpdateObstacleEvent(uint32_t time, const AgentPoint& point) {
    (void)time;
    (void)point;
    m_timeObstacleEvent = 0;
    return false;
}

bool Agent::UpdateContactEvents(uint32_t time, const AgentPoint& point, bool recalcAll,
                                bool includeReceding) {
    (void)time;
    (void)point;
    (void)recalcAll;
    (void)includeReceding;
    m_timeRadiusEvent = 0;
    return false;
}

void Agent::UpdateNeighbours(uint32_t time, const AgentPoint& point, bool recalcAll,
                             bool includeReceding) {
    (void)time;
    (void)point;
    (void)recalcAll;
    (void)includeReceding;
}

void IAgentTrackerRegister(AgentContext* context, uint32_t agent) {
    (void)context;
    (void)agent;
}

void IAgentTrackerUnregister(AgentContext* context, uint32_t agent) {
    (void)context;
    (void)agent;
}

void IAgentTrackerMovementChanged(AgentContext* context, Agent* agent) {
    (void)context;
    (void)agent;
}
