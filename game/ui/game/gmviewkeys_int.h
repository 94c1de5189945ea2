// What the game view's key actions ask of the game and tell it, replaceable
// by tests (GmViewKeysSetTestHooks; null restores the program's bindings).
#pragma once

#include <cstdint>

#include "game/ui/game/gmviewkeys.h"

// The agent view's tab-targeting steps.
enum : uint32_t {
    GM_KEYS_TARGET_NEAREST,
    GM_KEYS_TARGET_NEXT,
    GM_KEYS_TARGET_PREVIOUS,
    GM_KEYS_TARGET_RIGHT,
    GM_KEYS_TARGET_LEFT,
};

struct GmViewKeysWorld {
    bool (*gameMaster)();
    bool (*observer)();
    uint32_t (*mapKind)();
    bool (*cinematic)();
    bool (*restrictedMap)();
    bool (*pvpCharacter)();
    // A key that is the shortcut of start-menu items none of which is
    // available now.
    bool (*startMenuBlocks)(uint32_t key);
    // Targets.
    uint32_t (*target)();
    uint32_t (*selected)();
    uint32_t (*autoTarget)();
    uint32_t (*controlled)();
    bool (*valid)(uint32_t agent);
    bool (*query)(uint32_t agent, uint32_t mask);
    uint32_t (*step)(uint32_t how, uint32_t mask);
    void (*setSelected)(uint32_t agent);
    void (*clearTargetCycle)();
    // The controlled character's commands.
    void (*cancelAction)();      // character message 38
    void (*positionRefresh)();   // character message 69
    void (*bundleDrop)();        // 44
    void (*useSkill)(uint32_t slot);
    // A command text for the chat (game message 98).
    void (*chatCommand)(const wchar_t* text);
    // The engine's debug switches by developer key (33, 34, 35, 39, 40, 65,
    // 75, 79, 80, 83, 86).
    void (*devSwitch)(uint32_t key);
    // The go-to-point requests: start point index (false: none), the cursor.
    bool (*teleportToStart)(uint32_t index);
    void (*teleportToCursor)();
    uint32_t (*startCount)();
    void (*broadcast)(uint32_t msg, const uint32_t* words, uint32_t count);
};
void GmViewKeysSetTestHooks(const GmViewKeysWorld* world);
