// What of the agents is not built yet: the cell maps, obstacles and contacts
// and the movement tracker's history.
#include "engine/agent/agent_int.h"

// ---------------------------------------------------------------------------
// Until the cell maps and the tracker's movement history exist: agents take
// no cells, meet no obstacle and no other agent, and the tracker records no
// movement (its pass only counts itself). Each stand-in clears the event time
// it owns, so nothing is scheduled for it.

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

void IAgentTrackerMovementChanged(AgentContext* context, Agent* agent) {
    (void)context;
    (void)agent;
}

void IAgentTrackerPass(AgentContext* context, uint32_t now) {
    (void)now;
    ++context->tracker.passes;
}
