// What the character client asks of the modules around it, behind seams that
// tests replace: the UI broadcasts, the client clock, and the agent
// simulation with the map's way points that the controlled character walks
// on. Game thread only.
#pragma once

#include <cstdint>

#include "engine/agent/agent.h"

// Posts a UI message (FrameBroadcastMessage) whose parameter points to a
// payload record of bytes bytes, valid only during the post.
void ICharBroadcast(uint32_t msgId, const void* payload, unsigned bytes);
// Posts a UI message whose parameter is the value itself.
void ICharBroadcastValue(uint32_t msgId, uintptr_t value);

// Starts loading a model file ahead of its use (ModelPreload).
void ICharPreloadModel(uint32_t fileId);

// The client clock of skill recharges (TimeGetCurrentMs).
uint32_t ICharNow();

// Replaces the broadcast and the clock (null: the frame system's and the
// client clock).
struct CharEnvHooks {
    // payload is null and bytes 0 for the posts by value, whose value is
    // then passed as value.
    void (*broadcast)(uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value);
    uint32_t (*now)();
};
void CharCliSetEnvHooks(const CharEnvHooks* hooks);

// The agent simulation and the map as the character agents use them; the
// default is the agent module's and the map facade's own calls.
struct CharAgentSim {
    uint32_t (*getSyncTime)();
    bool (*isValid)(uint32_t agent);
    AgentPoint (*getPoint)(uint32_t agent);
    MathVec2 (*getDirection)(uint32_t agent);
    MathVec2 (*getVelocity)(uint32_t agent);
    uint32_t (*getTeamToken)(uint32_t agent);
    void (*moveToPoint)(uint32_t agent, const AgentPoint& point, float speed, uint32_t facingMode,
                        uint32_t value);
    void (*rotateTo)(uint32_t agent, float targetAngle, float rate, uint32_t value);
    void (*setFacing)(uint32_t agent, MathVec2 vector, uint32_t facingMode);
    void (*stopMovement)(uint32_t agent, uint32_t value);
    void (*stopRotation)(uint32_t agent, uint32_t value);
    void (*trackerReset)(uint32_t agent);
    // The timer of a character object: due at dueMs of the synchronous clock,
    // taken out, and where it stands (linked, due time).
    void (*timerSet)(AgentTimer* timer, uint32_t dueMs);
    void (*timerRemove)(AgentTimer* timer);
    bool (*timerIsLinked)(const AgentTimer* timer);
    uint32_t (*timerGetDue)(const AgentTimer* timer);
    // The map's way points (MapWalkDir, MapFindPathTo, MapFindPath).
    unsigned (*walkDir)(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                        unsigned maxPoints);
    unsigned (*findPathTo)(const AgentPoint& start, const AgentPoint& goal, float radius,
                           AgentPoint* points, unsigned maxPoints);
    float (*pathLength)(const AgentPoint& from, const AgentPoint& to);
    // The current map's rectangle {x0, y0, x1, y1} (MapGetRect), whether a
    // point is on walkable ground (MapIsPointWalkable), and taking every
    // agent back to the server's copy (AgentResyncAll).
    void (*getMapRect)(float out[4]);
    bool (*isPointWalkable)(const AgentPoint& point);
    void (*resyncAll)();
    // When agent names a synchronous copy: its definition kind (1: a
    // character, 2: a gadget) and 1; else 0 (AgentGetDef).
    int (*getDef)(uint32_t agent, uint32_t* agentDef);
};
// null restores the default.
void CharCliSetAgentSim(const CharAgentSim* sim);
const CharAgentSim* ICharAgentSim();
