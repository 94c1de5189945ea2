// What the template rules and controls ask of the game: the character,
// item and mission clients. The program's binding is templatesworld.cpp
// (game_ui_game_templates_world); a test program defines ITemplatesWorld
// itself (testsupport's faketemplatesworld). Game thread only.
#pragma once

#include <cstdint>

struct AccountTemplateItem;

struct TemplatesWorld {
    // Character client.
    uint32_t (*controlledAgent)();                  // CharCliAgentGetControlled
    bool (*isPvpCharacter)();                       // CharCliIsPvpCharacter
    bool (*isHero)(uint32_t agent);                 // CharCliHeroFind
    uint32_t (*primaryProfession)(uint32_t agent);  // 11 when not known
    uint32_t (*secondaryProfession)(uint32_t agent);
    uint32_t (*unlockedProfessions)(uint32_t agent);  // bit 1 << profession
    // The agent's next attribute after *cursor (start at 0) in the character
    // client's order with its bought rank; false at the end.
    bool (*attribNext)(uint32_t agent, uint32_t* cursor, uint32_t* attrib, uint32_t* rank);
    uint32_t (*barSkill)(uint32_t agent, uint32_t slot);  // 0 when empty
    const wchar_t* (*agentName)(uint32_t agent);          // coded; null when unknown
    void (*setSecondary)(uint32_t agent, uint32_t profession);
    void (*setAttributes)(uint32_t agent, uint32_t count, const uint32_t* attribs, const uint32_t* ranks);
    void (*loadSkills)(uint32_t agent, uint32_t count, const uint32_t* skills);

    // Item client.
    uint32_t (*agentInventory)(uint32_t agent);  // 0 when none
    uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot);  // 0 when none
    uint32_t (*itemFlags)(uint32_t item);
    uint32_t (*pvpItemIndex)(uint32_t item);
    void (*pvpItemCreate)(uint32_t inventory, uint32_t pvpItem, uint32_t upgradeCount, const uint32_t* upgrades,
                          uint32_t color, uint32_t slot, uint32_t mode);
    // Asks the server for the equipment spec of an inventory; UI code
    // 0x100000F8 tells when it arrived.
    void (*equipSpecRequest)(uint32_t inventory);
    // The hero's equipment entries (at most 7) once they arrived; false before.
    bool (*equipSpecGet)(uint32_t inventory, uint32_t* count, AccountTemplateItem* items);

    // Mission client.
    bool (*isObserver)();
    uint32_t (*mapKind)();  // 0 outpost, 1 game map, 2 none
    uint32_t (*mapId)();
    uint32_t (*mapFlags)();
    uint32_t (*mapType)();
    uint32_t (*pvmChapterMask)();
    uint32_t (*pvpChapterMask)();

    // Party client: the membership lock (UI code 0x10000128 releases it).
    bool (*partyLocked)();
};
const TemplatesWorld* ITemplatesWorld();
