// What the world actions ask of the game and tell it, replaceable by tests
// (GmCoreSetTestHooks; null restores the program's bindings).
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "game/ui/game/gmcoreaction.h"

struct GmCoreWorld {
    // The agent view: validity, type (219, 512, 1024), character kind and
    // flags (0x10 dead), the player of a character (0: none).
    bool (*valid)(uint32_t agent);
    uint32_t (*viewType)(uint32_t agent);
    uint32_t (*charKind)(uint32_t agent);
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*playerOf)(uint32_t agent);
    void (*point)(uint32_t agent, MathVec2* position, uint32_t* plane);
    uint32_t (*autoTarget)();
    void (*setSelected)(uint32_t agent);
    // The instance: observer, map kind (0 outpost, 1 game map), the current
    // mission row's flags and type, the own player id.
    bool (*observer)();
    uint32_t (*mapKind)();
    void (*missionRow)(uint32_t* flags, uint32_t* type);
    uint32_t (*ownPlayer)();
    // The controlled character: agent (0: none), the class flag word of an
    // agent, and whether it carries no bundle and holds an attacking weapon.
    uint32_t (*controlled)();
    uint32_t (*classFlags)(uint32_t agent);
    bool (*canAttack)();
    // The own party: a player in it, a hero or henchman of it.
    bool (*partyHasPlayer)(uint32_t player);
    bool (*partyHasAgent)(uint32_t agent);
    // Key action 148 held.
    bool (*callKeyHeld)();
    // The "Hint" window hidden by the user.
    bool (*hintHidden)();
    // Requests and notices.
    void (*broadcast)(uint32_t msg, const uint32_t* words, uint32_t count);
    void (*noteClick)();
    void (*moveToPoint)(float x, float y, uint32_t plane);
    void (*attack)(uint32_t agent, uint32_t called);    // character message 36
    void (*moveTo)(uint32_t agent);                     // 49
    void (*talk)(uint32_t agent, uint32_t called);      // 55
    void (*pickUp)(uint32_t agent, uint32_t called);    // 61
    void (*useGadget)(uint32_t agent, uint32_t called);  // 79
    void (*agentAction)(uint32_t kind, uint32_t agent);  // 33
    void (*focusPlayer)(uint32_t player);               // 66
    void (*focusAgent)(uint32_t agent);                 // 64
};
void GmCoreSetTestHooks(const GmCoreWorld* world);
const GmCoreWorld* IGmCoreWorld();
