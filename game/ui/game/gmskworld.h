// What the skill helpers, the skill tooltip and the skill bar ask of the
// game: the character client's skill bars, titles, attributes and commands,
// the mission client's map, the agent selection, the preferences and the
// key state. The program's binding is gmskworld.cpp
// (game_ui_game_controls_world); a test program that links the skill
// windows without it defines IGmSkillWorld itself (testsupport's
// fakeskillworld). Game thread only.
#pragma once

#include <cstdint>

struct GmSkillWorld {
    // Character client.
    uint32_t (*controlledAgent)();  // CharCliAgentGetControlled
    void (*getSlot)(uint32_t agent, uint32_t slot, uint32_t* skill, uint32_t* copy);
    // Uses the slot's skill of the controlled character on target (0: none);
    // 0 when the request went out or was refused without a reason.
    uint32_t (*useSkill)(uint32_t agent, uint32_t slot, uint32_t target, uint32_t modifier);
    bool (*targetIsValid)(uint32_t targetRule, uint32_t agent);  // CharCliSkillTargetIsValid
    bool (*isHero)(uint32_t agent);                              // CharCliHeroFind
    // The agent's level of an attribute (0 without a record).
    int32_t (*attributeLevel)(uint32_t agent, uint32_t attribute);
    int (*titleEnum)(uint32_t* cursor);  // CharCliTitleEnum: -1 at the end
    // The title's track and its maximum points; false without a record.
    bool (*titleGet)(uint32_t title, uint32_t* track, uint32_t* maxPoints);
    // The track's flags and points; false without a record.
    bool (*titleTrackGet)(uint32_t track, uint32_t* flags, uint32_t* points);
    bool (*isPvpCharacter)();
    uint32_t (*primaryProfession)(uint32_t agent);
    // The agent's professions as the character client holds them
    // (ProfessionGetPrimary/ProfessionGetSecondary: 11 without a record).
    void (*professions)(uint32_t agent, uint32_t* primary, uint32_t* secondary);
    uint32_t (*slotAdrenaline)(uint32_t agent, uint32_t slot);
    bool (*slotDisabled)(uint32_t agent, uint32_t slot);
    bool (*slotPending)(uint32_t agent, uint32_t slot);
    bool (*slotActive)(uint32_t agent, uint32_t slot);
    uint32_t (*slotRecharge)(uint32_t agent, uint32_t slot);  // milliseconds; INT32_MAX disabled
    uint32_t (*availableCopies)(uint32_t skill);              // of the controlled character
    bool (*heroSkillUnlocked)(uint32_t skill);                // the account's unlocked skills
    uint32_t (*setSlot)(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy);
    uint32_t (*swapSlots)(uint32_t agent, uint32_t slot1, uint32_t slot2);
    void (*heroSkillToggle)(uint32_t agent, uint32_t slot);
    uint32_t (*heroUseSkill)(uint32_t agent, uint32_t slot, uint32_t target);
    uint32_t (*heroCancelSkill)(uint32_t agent, uint32_t slot);
    void (*sendAgentAction)(uint32_t kind, uint32_t agent);
    // A local chat line (CommCliShowMessage).
    void (*showMessage)(uint32_t channel, const wchar_t* text);
    // Char message 34 {agent, skill}: the player points the skill out.
    void (*skillBarNotice)(uint32_t agent, uint32_t skill);
    // The agent's coded name (CharCliAgentGetName; null when unknown).
    const wchar_t* (*agentName)(uint32_t agent);

    // Mission client.
    bool (*isObserver)();
    uint32_t (*mapKind)();  // MissionCliGetMap: 0 outpost, 1 game map, 2 none
    uint32_t (*mapId)();
    bool (*isPvpMap)();
    bool (*isRestrictedMap)();
    uint32_t (*pvmChapterMask)();
    uint32_t (*pvpChapterMask)();

    // Agent view.
    bool (*validate)(uint32_t agent);
    uint32_t (*selectedAgent)();
    uint32_t (*autoTarget)();
    void (*setSelectedAgent)(uint32_t agent);
    uint32_t (*target)();
    uint32_t (*viewType)(uint32_t agent);  // AvGetType: 219 a character view, 0 none

    // Preferences and keys.
    uint32_t (*prefFlag)(uint32_t pref);
    uint32_t (*prefValue)(uint32_t pref);
    bool (*keyDown)(uint32_t osKey);  // FrameIsKeyDown
};
const GmSkillWorld* IGmSkillWorld();
