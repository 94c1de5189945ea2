// The character client's seams: broadcasts, clock, agents and map.
#include "game/char/charenv.h"

#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/model/mdlinst.h"

namespace {

// Null means the defaults. Only the pointer is kept, so the caller's struct must stay alive while
// it is set.
const CharEnvHooks* s_hooks;

AgentPoint GetPoint(uint32_t agent) {
    return AgentGetPoint(agent);
}

MathVec2 GetDirection(uint32_t agent) {
    return AgentGetDirection(agent);
}

MathVec2 GetVelocity(uint32_t agent) {
    return AgentGetVelocity(agent);
}

void MoveToPoint(uint32_t agent, const AgentPoint& point, float speed, uint32_t facingMode,
                 uint32_t value) {
    AgentMoveToPoint(agent, point, speed, facingMode, value);
}

void TimerRemove(AgentTimer* timer) {
    // A timer that is not linked is left alone, so removing one twice does nothing the second
    // time.
    if (timer->IsLinked())
        AgentTimerQueueRemove(timer->GetQueue(), timer->GetHeapPosition());
}

bool TimerIsLinked(const AgentTimer* timer) {
    return timer->IsLinked();
}

uint32_t TimerGetDue(const AgentTimer* timer) {
    return timer->GetTargetMs();
}

int GetDef(uint32_t agent, uint32_t* agentDef) {
    void* object;
    return AgentGetDef(agent, agentDef, &object);
}

// Filled by position, so the order must follow the members of CharAgentSim. Entries of the same
// signature, such as AgentStopMovement and AgentStopRotation, would swap without a compile error.
const CharAgentSim s_agents = {
    AgentGetSyncTime, AgentIsValid,     GetPoint,          GetDirection,
    GetVelocity,      AgentGetTeamToken, MoveToPoint,      AgentRotateTo,
    AgentSetFacing,   AgentStopMovement, AgentStopRotation, AgentTrackerReset,
    AgentTimerSet,    TimerRemove,      TimerIsLinked,     TimerGetDue,
    MapWalkDir,       MapFindPathTo,    MapFindPath,
    MapGetRect,       MapIsPointWalkable, AgentResyncAll,
    GetDef,
};
const CharAgentSim* s_sim = &s_agents;

}  // namespace

void ICharBroadcast(uint32_t msgId, const void* payload, unsigned bytes) {
    // Each hook is tested on its own, so a test can replace the clock and keep the real broadcast,
    // or the reverse.
    if (s_hooks && s_hooks->broadcast)
        s_hooks->broadcast(msgId, payload, bytes, 0);
    else
        FrameBroadcastMessage(msgId, const_cast<void*>(payload), nullptr);
}

void ICharBroadcastValue(uint32_t msgId, uintptr_t value) {
    if (s_hooks && s_hooks->broadcast)
        s_hooks->broadcast(msgId, nullptr, 0, value);
    else
        FrameBroadcastMessage(msgId, reinterpret_cast<void*>(value), nullptr);
}

uint32_t ICharNow() {
    if (s_hooks && s_hooks->now)
        return s_hooks->now();
    return TimeGetCurrentMs();
}

void CharCliSetEnvHooks(const CharEnvHooks* hooks) {
    s_hooks = hooks;
}

void CharCliSetAgentSim(const CharAgentSim* sim) {
    // Never stores null, so callers of ICharAgentSim can use the result without a check.
    s_sim = sim ? sim : &s_agents;
}

const CharAgentSim* ICharAgentSim() {
    return s_sim;
}

void ICharPreloadModel(uint32_t fileId) {
    ModelPreload(fileId);
}
