// The template rules' questions bound to the character, item and mission
// clients.
#include "game/ui/game/templates/templatesworld.h"

#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/account/accountcli.h"
#include "game/ui/game/gmitemhelpers.h"

namespace {

// Answers the template rules' questions by forwarding them to the character, item, mission and
// party clients. Where a client's signature fits, the table points straight at its function;
// elsewhere a small adapter drops extra outputs, turns a missing record into 0 or copies fields
// across. The adapters keep no state, so each answer is as current as the client's own data.
bool TemplatesWorldAttribNext(uint32_t agent, uint32_t* cursor, uint32_t* attrib, uint32_t* rank) {
    // The cursor goes through a local of the client's own type and is written back even at the
    // end.
    unsigned at = *cursor;
    const AttribRecord* record = CharAttribEnum(agent, &at);
    *cursor = at;
    // At the end attrib and rank stay untouched. Otherwise a negative base value reads as rank 0:
    // 12 stays 12, -1 becomes 0.
    if (!record)
        return false;
    *attrib = record->attrib;
    *rank = record->baseValue > 0 ? (uint32_t)record->baseValue : 0;
    return true;
}

uint32_t TemplatesWorldBarSkill(uint32_t agent, uint32_t slot) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetSlot(agent, slot, &skill, &copy);
    return skill;
}

uint32_t TemplatesWorldItemFlags(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

uint32_t TemplatesWorldEquippedItem(uint32_t inventory, uint32_t slot) {
    // The client call needs this output, but the table has no place for it.
    bool shown = false;
    return ItemCliEquipGetItem(inventory, slot, &shown);
}

uint32_t TemplatesWorldAgentInventory(uint32_t agent) {
    return agent ? GmItemGetAgentInventory(agent) : 0;
}

bool TemplatesWorldEquipSpecGet(uint32_t inventory, uint32_t* count, AccountTemplateItem* items) {
    // items must have room for ITEM_EQUIP_SPEC_ENTRIES records. On false neither count nor items
    // is written.
    ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES] = {};
    uint32_t got = 0;
    if (!ItemCliGetEquipSpec(inventory, &got, entries))
        return false;
    // Keeps the loop inside entries whatever count the client reports.
    if (got > ITEM_EQUIP_SPEC_ENTRIES)
        got = ITEM_EQUIP_SPEC_ENTRIES;
    for (uint32_t i = 0; i < got; ++i) {
        const ItemEquipSpecEntry& entry = entries[i];
        items[i] = {entry.equipSlot, entry.pvpItem, entry.unlockCount,
                    {entry.unlocks[0], entry.unlocks[1], entry.unlocks[2]}, entry.last};
    }
    *count = got;
    return true;
}

// The initializers are matched by position, so their order must follow the struct. Several
// neighbours share one signature, and swapping those would still compile.
const TemplatesWorld s_templatesWorld = {
    CharCliAgentGetControlled,
    CharCliIsPvpCharacter,
    [](uint32_t agent) { return CharCliHeroFind(agent) != nullptr; },
    ProfessionGetPrimary,
    ProfessionGetSecondary,
    ProfessionGetSecondaryBits,
    TemplatesWorldAttribNext,
    TemplatesWorldBarSkill,
    [](uint32_t agent) -> const wchar_t* { return CharCliAgentGetName(agent); },
    CharCliSetSecondaryProfession,
    CharAttribSetAll,
    [](uint32_t agent, uint32_t count, const uint32_t* skills) { CharCliSkillSetBar(agent, count, skills); },
    TemplatesWorldAgentInventory,
    TemplatesWorldEquippedItem,
    TemplatesWorldItemFlags,
    ItemCliGetPvpItemIndex,
    ItemCliPvpItemCreate,
    ItemCliSendEquipSpecRequest,
    TemplatesWorldEquipSpecGet,
    MissionCliIsObserver,
    MissionCliGetMap,
    MissionCliGetMapId,
    MissionCliGetMapFlags,
    MissionCliGetMapType,
    MissionCliGetPvmChapterMask,
    MissionCliGetPvpChapterMask,
    PartyCliIsLocked,
};

}  // namespace

const TemplatesWorld* ITemplatesWorld() {
    return &s_templatesWorld;
}
