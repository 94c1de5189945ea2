// What the walking controller asks of the game and tells it, replaceable by
// tests (GmWalkSetTestHooks; null restores the program's bindings).
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "game/ui/game/gmwalk.h"

struct GmWalkWorld {
    uint32_t (*controlledAgent)();  // 0: none
    bool (*agentValid)(uint32_t agent);
    // The agent's position and path plane.
    void (*agentPoint)(uint32_t agent, MathVec2* position, uint32_t* plane);
    // The controlled character's 2-D facing.
    MathVec2 (*facing)();
    // True while the agent's view stands still (the turn keys turn it in place).
    bool (*standing)(uint32_t agent);
    // The camera: its 2-D view direction (not normalised), its mode flags,
    // free look, and the note that a turn starts.
    MathVec2 (*viewVector)();
    void (*setCamMode)(uint32_t mode, bool on);
    bool (*camMode)(uint32_t mode);
    bool (*freeLook)();
    void (*noteWalk)();
    // The ground under a view point: false when the ray hits nothing.
    bool (*groundAt)(float x, float y, MathVec3* hit, uint32_t* plane);
    // The ground-target marker at a point.
    void (*setTargetCursor)(const MathVec3& point, uint32_t plane);
    // Whether any key remapped to the action is down.
    bool (*actionHeld)(uint32_t action);
    // Start point index of map section 1 (false: none).
    bool (*startPoint)(uint32_t index, MathVec3* point, uint32_t* plane);
    // The character client's requests.
    void (*walkDirection)(float dirX, float dirY, float distance, float forward, float strafe, bool send);
    void (*walkToPoint)(float x, float y, uint32_t plane);
    void (*setDirection)(float x, float y);
    void (*rotate)(float rate);
    void (*walkStop)();
    void (*goToPoint)(float x, float y, uint32_t plane);
};
void GmWalkSetTestHooks(const GmWalkWorld* world);

// The tap-window timer's callback body: closes the window of the key state
// (fatal for a code of 7 or more).
void GmWalkTapTimer(uint32_t code);
// The player the controller serves (0: none).
uint32_t GmWalkGetPlayer();
