// Heroes of the character client: the hero pool and the activated heroes.
#include "game/char/charhero.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charplayer.h"
#include "game/const/constchar.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

namespace {

// Sends the bytes of the record itself. The payload comes by reference, so sizeof covers the whole
// struct, and T has to be a flat struct without pointers to owned data.
template <class T>
void Post(uint32_t msgId, const T& payload) {
    ICharBroadcast(msgId, &payload, sizeof(payload));
}

// On a miss, index receives the place where the hero would go in the sorted table. HeroDataAdd
// inserts there without a second search.
HeroData* FindData(uint32_t hero, unsigned* index = nullptr) {
    return ICharCliGetContext()->heroData.SortedFind(hero, index, &HeroData::hero);
}

// The same lookup by agent id. HeroActivate relies on the index that a miss leaves behind.
HeroAgent* FindAgent(uint32_t agent, unsigned* index = nullptr) {
    return ICharCliGetContext()->heroAgents.SortedFind(agent, index, &HeroAgent::agent);
}

// The costume set whose parts hold a file, for any profession (0: none).
uint32_t CostumeBodySet(uint32_t fileId) {
    // The first profession with a match decides. The item may be made for another profession than
    // its wearer's: a file that belongs to set 2 only for profession 4 still yields set 2.
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        if (const uint32_t set = ConstCostumeGetBodyByProfession(fileId, profession))
            return set;
    }
    return 0;
}

// Works like CostumeBodySet on the hat tables; 0 tells HeroSetLook to keep the armour's head
// piece.
uint32_t CostumeHatSet(uint32_t fileId) {
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        if (const uint32_t set = ConstCostumeGetHatByProfession(fileId, profession))
            return set;
    }
    return 0;
}

// Accepts 1 to 37. Ids are unsigned, so a negative number from the server arrives as a huge one
// and fails the upper bound.
bool HeroIdValid(uint32_t hero) {
    return hero != HERO_UNUSED && hero < HEROES;
}

// The activated record goes and its pool record forgets the agent; the
// windows get a copy, since the record is already out of the table.
void Deactivate(unsigned index) {
    CharCliContext* context = ICharCliGetContext();
    // Copied before the delete, because the entry at this index is gone afterwards while its hero
    // id and the broadcast are still needed.
    const HeroAgent removed = context->heroAgents[index];
    context->heroAgents.DeleteOrdered(index);
    if (HeroData* data = FindData(removed.hero))
        data->agent = 0;
    else
        LogMsgA(LOG_DIAGNOSTIC, "HeroDeactivate (agent %u): hero %u not in hero pool",
                removed.agent, removed.hero);
    // Posted after both tables have changed: a receiver that queries them finds no activated
    // record, and agent 0 in the pool record.
    Post(CHAR_MSG_HERO_DEACTIVATED, removed);
}

}  // namespace

void HeroDataAdd(const CharRecvHeroData& in) {
    // The range check comes before the search, so the pool never takes in an id that has no row in
    // the hero table.
    if (!HeroIdValid(in.hero)) {
        LogMsgA(LOG_DIAGNOSTIC, "HeroDataAdd (hero %d, level %d): hero id out of range",
                (int)in.hero, (int)in.level);
        return;
    }
    unsigned index;
    // A repeated hero keeps its first record: hero 5 added at level 20 and sent again at level 30
    // stays at 20. On a miss, index is the insertion place used below.
    if (FindData(in.hero, &index)) {
        LogMsgA(LOG_DIAGNOSTIC, "HeroDataAdd (hero %d, level %d): Hero already added", (int)in.hero,
                (int)in.level);
        return;
    }
    // Zeroing leaves agent at 0, meaning not activated, and the name empty unless it is copied
    // below.
    HeroData data = {};
    data.hero = in.hero;
    data.level = in.level;
    data.primaryProfession = in.primaryProfession;
    data.secondaryProfession = in.secondaryProfession;
    data.valueA = in.valueA;
    data.valueB = in.valueB;
    data.valueC = in.valueC;
    // Any nonzero value from the server becomes bit 0, the bit that HeroIsDisabled tests and
    // HeroEnable clears.
    data.flags = in.disabled ? 1 : 0;
    data.lookSource = in.lookSource;
    for (uint32_t k = 0; k < HERO_LOOK_WORDS; ++k) {
        data.look[k] = in.look[k];
        data.dye[k] = in.dye[k];
    }
    if (in.lookSource && in.name)
        StrCopy(data.name, in.name, HERO_NAME_CHARS);
    // Inserting at the index of the failed search keeps the pool sorted by hero id, which
    // SortedFind depends on.
    ICharCliGetContext()->heroData.Insert(index, data);
    Post(CHAR_MSG_HERO_ADDED, data);
}

void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    // Filled by the failed agent search and used by the insert further down. Nothing may change
    // heroAgents in between, or the table would lose its order.
    unsigned index;
    if (FindAgent(agent, &index)) {
        LogMsgA(LOG_DIAGNOSTIC,
                "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already "
                "activated",
                (int)hero, (int)agent, (int)inventoryId, (int)aiMode);
        return;
    }
    // An id out of range and a hero missing from the pool end in the same log line. Both checks
    // come before the first write, so a refused activation changes neither table.
    HeroData* data = HeroIdValid(hero) ? FindData(hero) : nullptr;
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC,
                "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero "
                "pool",
                (int)hero, (int)agent, (int)inventoryId, (int)aiMode);
        return;
    }
    // Links the pool record to the agent; Deactivate sets it back to 0.
    data->agent = agent;
    // The infinite flag coordinates mean that no flag is set. The zeros are the flag's plane, its
    // reserved word and the locked target.
    const HeroAgent record = {hero, agent, inventoryId, aiMode, HUGE_VALF, HUGE_VALF, 0, 0, 0};
    ICharCliGetContext()->heroAgents.Insert(index, record);
    Post(CHAR_MSG_HERO_ACTIVATED, record);
}

void HeroDeactivate(uint32_t agent) {
    unsigned index;
    if (!FindAgent(agent, &index)) {
        LogMsgA(LOG_DIAGNOSTIC, "HeroDeactivate (agent %d): Hero not activated", (int)agent);
        return;
    }
    Deactivate(index);
}

// Agents that are not heroes also leave the world, so a miss is normal here and stays silent.
void HeroOnAgentForget(uint32_t agent) {
    unsigned index;
    if (FindAgent(agent, &index))
        Deactivate(index);
}

void HeroDisable(uint32_t hero) {
    HeroData* data = FindData(hero);
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "HeroDisable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    // Only bit 0 changes. The whole record is broadcast, also when the hero was already disabled.
    data->flags |= 1;
    Post(CHAR_MSG_HERO_DISABLED, *data);
}

void HeroEnable(uint32_t hero) {
    HeroData* data = FindData(hero);
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "HeroEnable (hero %d): Hero not in hero pool", (int)hero);
        return;
    }
    data->flags &= ~1u;
    Post(CHAR_MSG_HERO_ENABLED, *data);
}

// An unknown hero is ignored without a log line, unlike in HeroDisable and HeroEnable.
void HeroSetValueB(uint32_t hero, uint32_t value) {
    HeroData* data = FindData(hero);
    if (!data)
        return;
    data->valueB = value;
    Post(CHAR_MSG_HERO_VALUE_B, *data);
}

// Addressed by agent, not hero id: the mode belongs to the activated record and goes away with it.
void HeroSetAiMode(uint32_t agent, uint32_t mode) {
    HeroAgent* record = FindAgent(agent);
    if (!record)
        return;
    record->aiMode = mode;
    Post(CHAR_MSG_HERO_AI_MODE, *record);
}

void HeroSetTarget(uint32_t agent, uint32_t target) {
    HeroAgent* record = FindAgent(agent);
    if (!record)
        return;
    record->lockedTarget = target;
    Post(CHAR_MSG_HERO_TARGET, *record);
}

void CommandMoveToPoint(uint32_t agent, const CharRecvPoint& point) {
    HeroAgent* record = FindAgent(agent);
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated",
                (int)agent, (double)point.x, (double)point.y);
        return;
    }
    record->flagX = point.x;
    record->flagY = point.y;
    record->flagPlane = point.plane;
    record->flagReserved = 0;
    // Twelve bytes: the agent and the two coordinates. The plane is kept in the record but not
    // broadcast, so a receiver that needs it has to look the agent up.
    struct {
        uint32_t agent;
        float x, y;
    } payload = {agent, point.x, point.y};
    Post(CHAR_MSG_HERO_FLAG, payload);
}

// The level lives in the pool record, so the agent is first resolved to its hero: with agent 40
// activated for hero 5, the level of hero 5 changes. No broadcast follows.
void HeroSetLevel(uint32_t agent, uint32_t level) {
    const HeroAgent* record = FindAgent(agent);
    if (!record)
        return;
    HeroData* data = FindData(record->hero);
    ASSERT(data);  // an activated hero keeps its pool record ("charHeroData")
    data->level = level;
}

// The cursor is a plain index. With two records it goes 0, 1, 2 and then stays at 2 while the
// result is null. Removing a record during a walk moves the later ones down, so the walk would
// skip one.
const HeroAgent* HeroAgentEnum(uint32_t* cursor) {
    const CharCliContext* context = ICharCliGetContext();
    return *cursor < context->heroAgents.Count() ? &context->heroAgents[(*cursor)++] : nullptr;
}

const HeroData* HeroDataEnum(uint32_t* cursor) {
    const CharCliContext* context = ICharCliGetContext();
    return *cursor < context->heroData.Count() ? &context->heroData[(*cursor)++] : nullptr;
}

const HeroAgent* HeroAgentFind(uint32_t agent) {
    return FindAgent(agent);
}

const HeroAgent* CharCliHeroEnum(uint32_t* cursor) {
    return HeroAgentEnum(cursor);
}

const HeroAgent* CharCliHeroFind(uint32_t agent) {
    return HeroAgentFind(agent);
}

// Counts the activated heroes, not the pool.
uint32_t CharCliHeroPartyCount() {
    return ICharCliGetContext()->heroAgents.Count();
}

const HeroData* HeroDataFind(uint32_t hero) {
    return FindData(hero);
}

// A hero that is not in the pool counts as not disabled.
bool HeroIsDisabled(uint32_t hero) {
    const HeroData* data = FindData(hero);
    return data && (data->flags & 1);
}

// Rebuilds the look from nothing in layers: zeros, then armour, then costumes over it, and last
// the name. The record is changed in place and no broadcast is sent.
void HeroSetLook(uint32_t hero, uint32_t lookSource) {
    HeroData* data = FindData(hero);
    if (!data)
        return;
    data->lookSource = lookSource;
    // Cleared first, so that an empty armour slot gives 0 and not a word of the previous look.
    for (uint32_t k = 0; k < HERO_LOOK_WORDS; ++k)
        data->look[k] = data->dye[k] = 0;
    if (!lookSource)
        return;

    // The armour slots 2..6 of the player's inventory give the five words.
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    // Without an inventory the words stay 0, but the name is still taken below.
    if (inventory) {
        for (uint32_t k = 0; k < HERO_LOOK_WORDS; ++k) {
            bool shown;
            const uint32_t item = ItemCliEquipGetItem(inventory, 2 + k, &shown);
            // Item 0 is an empty slot. An item without data is treated the same way, and its words
            // stay 0.
            const ItemData* itemData = item ? ItemCliGetData(item) : nullptr;
            if (itemData) {
                // Material in the high half, file in the low half: material 3 and file 2000 give
                // 198608. A file id wider than 16 bits would run into the material.
                data->look[k] = (uint32_t)itemData->material << 16 | itemData->fileId;
                data->dye[k] = itemData->dyeWord;
            }
        }
        // Costumes worn over the armour replace their parts: the set is the
        // one whose parts hold the costume item's file (for any profession),
        // the parts those of the player's profession.
        const uint32_t player = MissionCliGetPlayerId();
        const uint32_t profession = player ? CharCliPlayerGetInfo(player)->word[5] : 0;
        const uint32_t features = CharCliGetFeatureFlags();
        // The profession picks the row of the costume parts. Without a player it is 0, and the
        // costumes are left out.
        if (profession >= 1 && profession < CHAR_PROFESSIONS) {
            bool shown;
            // Feature bit 0x10 admits the costume body of slot 7, and 0x40 below the hat of slot
            // 8. With the bit clear the armour words stand.
            const uint32_t body = (features & 0x10) ? ItemCliEquipGetItem(inventory, 7, &shown) : 0;
            const ItemData* bodyData = body ? ItemCliGetData(body) : nullptr;
            const uint32_t bodySet = bodyData ? CostumeBodySet(bodyData->fileId) : 0;
            if (bodySet) {
                // Read the two arrays in pairs: word 0 takes part 3, word 1 part 1, word 3 part 0
                // and word 4 part 2. Word 2 is absent because it belongs to the hat.
                static const uint32_t kWords[4] = {0, 1, 3, 4};
                static const uint32_t kParts[4] = {3, 1, 0, 2};
                for (uint32_t k = 0; k < 4; ++k) {
                    data->look[kWords[k]] =
                        ConstCostumeGetBodyPart(bodySet, kParts[k], profession) |
                        (uint32_t)bodyData->material << 16;
                    data->dye[kWords[k]] = bodyData->dyeWord;
                }
            }
            const uint32_t hat = (features & 0x40) ? ItemCliEquipGetItem(inventory, 8, &shown) : 0;
            const ItemData* hatData = hat ? ItemCliGetData(hat) : nullptr;
            const uint32_t hatSet = hatData ? CostumeHatSet(hatData->fileId) : 0;
            if (hatSet) {
                // Word 2 comes from armour slot 4, so the hat replaces that piece alone.
                data->look[2] =
                    ConstCostumeGetHatPart(hatSet, profession) | (uint32_t)hatData->material << 16;
                data->dye[2] = hatData->dyeWord;
            }
        }
    }
    // A missing name becomes an empty string. The copy is bounded to 20 characters with the
    // terminator.
    const wchar_t* name = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    StrCopy(data->name, name ? name : L"", HERO_NAME_CHARS);
}
