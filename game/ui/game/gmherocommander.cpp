// The hero commanders' slot table.
#include "game/ui/game/gmherocommander.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/charhero.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"

namespace {

constexpr uint32_t GM_HERO_COMMANDER_OWN_PARTY = 0;
constexpr uint32_t GM_HERO_COMMANDER_PREF_FIRST = 51;
// The slot is added whole, not counted from 3: slot 3 gives 94 and slot 6 gives 97, while slots 0
// to 2 give 51 to 53.
constexpr uint32_t GM_HERO_COMMANDER_PREF_SECOND = 91;  // + slot, for slots 3..6
constexpr uint32_t GM_HERO_COMMANDER_FIRST_ROW_SLOTS = 3;

// Relies on heroCommanders being sorted by hero id. On a miss, `index` receives the place where
// the id would be inserted, which GmHeroCommanderGetOrAdd uses.
GmHeroCommander* GmHeroCommanderFindAt(uint32_t heroId, unsigned* index) {
    return GmContextGet()->heroCommanders.SortedFind(heroId, index, &GmHeroCommander::heroId);
}

// The own party's heroes owned by the player, in the party's order, at
// most `capacity`; the number the party lists goes to *total.
uint32_t GmHeroCommanderOwnHeroes(uint32_t* heroes, uint32_t capacity, uint32_t* total) {
    const uint32_t player = MissionCliGetPlayerId();
    const uint32_t count = PartyCliGetHeroCount(GM_HERO_COMMANDER_OWN_PARTY);
    uint32_t listed = 0;
    *total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PartyHero* entry = PartyCliGetHero(GM_HERO_COMMANDER_OWN_PARTY, i);
        // Other players' heroes are skipped without using up a position, so a roster index counts
        // the player's own heroes only: for a party of another's hero, then A, then B, A is 0 and
        // B is 1.
        if (!entry || entry->ownerPlayerId != player)
            continue;
        // The total keeps counting once the array is full, which lets GmHeroCommanderSync notice
        // heroes that were left out.
        if (listed < capacity)
            heroes[listed++] = entry->valueA;
        ++*total;
    }
    return listed;
}

}  // namespace

uint32_t GmHeroCommanderSlotPref(uint32_t slot) {
    ASSERT_TEXT(slot < GM_HERO_COMMANDER_SLOTS, "slot < arrsize(context->heroCommanderSlot)");
    return slot < GM_HERO_COMMANDER_FIRST_ROW_SLOTS ? GM_HERO_COMMANDER_PREF_FIRST + slot
                                                    : GM_HERO_COMMANDER_PREF_SECOND + slot;
}

GmHeroCommander* GmHeroCommanderFind(uint32_t heroId) {
    return GmHeroCommanderFindAt(heroId, nullptr);
}

GmHeroCommander* GmHeroCommanderGetBySlot(uint32_t slot) {
    if (slot >= GM_HERO_COMMANDER_SLOTS)
        return nullptr;
    const uint32_t heroId = GmContextGet()->heroCommanderSlot[slot];
    // A hero id of 0 marks a free slot.
    return heroId ? GmHeroCommanderFind(heroId) : nullptr;
}

// Walks the commanders in slot order, not hero id order. The caller starts *index at 0 and passes
// it back unchanged; it is left one past the returned slot, and null ends the walk.
GmHeroCommander* GmHeroCommanderEnum(uint32_t* index) {
    ASSERT_TEXT(index, "index");
    GmContext* context = GmContextGet();
    while (*index < GM_HERO_COMMANDER_SLOTS) {
        const uint32_t heroId = context->heroCommanderSlot[(*index)++];
        if (!heroId)
            continue;
        GmHeroCommander* record = GmHeroCommanderFind(heroId);
        // Each occupied slot must have a record in heroCommanders, so both are changed together
        // wherever a commander is added or removed.
        ASSERT_TEXT(record, "commander");
        return record;
    }
    return nullptr;
}

// An existing record is returned untouched. A new hero takes the lowest free slot, and null means
// that all slots are taken.
GmHeroCommander* GmHeroCommanderGetOrAdd(uint32_t heroId) {
    unsigned index = 0;
    if (GmHeroCommander* record = GmHeroCommanderFindAt(heroId, &index))
        return record;
    GmContext* context = GmContextGet();
    uint32_t slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context->heroCommanderSlot[slot])
        ++slot;
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogMsgA(LOG_WARNING, "Hero commanders: all %u slots are taken; hero %u gets none",
                GM_HERO_COMMANDER_SLOTS, heroId);
        return nullptr;
    }
    context->heroCommanderSlot[slot] = heroId;
    // `index` still holds the insertion place from the failed search, as the array has not changed
    // since; inserting there keeps it sorted. The roster index stays unset until the caller fills
    // it in.
    context->heroCommanders.Insert(index, GmHeroCommander{GM_HERO_COMMANDER_NO_ROSTER, slot, heroId});
    // The pointer is good only until the next insert or delete in the array.
    return &context->heroCommanders[index];
}

GmHeroCommander* GmHeroCommanderAddPlayerHero(uint32_t heroId) {
    uint32_t heroes[GM_HERO_COMMANDER_SLOTS];
    uint32_t total = 0;
    const uint32_t listed = GmHeroCommanderOwnHeroes(heroes, GM_HERO_COMMANDER_SLOTS, &total);
    uint32_t rosterIndex = GM_HERO_COMMANDER_NO_ROSTER;
    for (uint32_t i = 0; i < listed; ++i) {
        if (heroes[i] == heroId) {
            rosterIndex = i;
            break;
        }
    }
    // A hero missing from the party is still given a commander, but without a roster index; one
    // that an existing record held is overwritten.
    if (rosterIndex == GM_HERO_COMMANDER_NO_ROSTER)
        LogMsgA(LOG_WARNING, "Hero commanders: hero %u is not among the player's heroes in the party", heroId);
    GmHeroCommander* record = GmHeroCommanderGetOrAdd(heroId);
    if (record)
        record->rosterIndex = rosterIndex;
    return record;
}

void GmHeroCommanderSync() {
    uint32_t heroes[GM_HERO_COMMANDER_SLOTS];
    uint32_t total = 0;
    const uint32_t listed = GmHeroCommanderOwnHeroes(heroes, GM_HERO_COMMANDER_SLOTS, &total);
    if (total > listed)
        LogMsgA(LOG_WARNING, "Hero commanders: the party gives the player %u heroes; those past %u are left out",
                total, GM_HERO_COMMANDER_SLOTS);
    GmContext* context = GmContextGet();
    // Runs backwards because a delete shifts only the entries behind it, which have been visited
    // already.
    for (unsigned i = context->heroCommanders.Count(); i-- > 0;) {
        const GmHeroCommander record = context->heroCommanders[i];
        bool kept = false;
        for (uint32_t k = 0; k < listed && !kept; ++k)
            kept = heroes[k] == record.heroId;
        if (kept)
            continue;
        // Departed heroes give up their slots before the loop below adds new ones, so a full table
        // can still take replacements.
        context->heroCommanderSlot[record.slotIndex] = 0;
        context->heroCommanders.DeleteOrdered(i);
    }
    for (uint32_t k = 0; k < listed; ++k) {
        GmHeroCommander* record = GmHeroCommanderGetOrAdd(heroes[k]);
        if (!record)
            continue;
        // A hero that stayed keeps its slot, and with it its window preference, even when its
        // place in the roster moved.
        record->rosterIndex = k;
        // Sent for heroes that already had a commander as well, so listeners can get it repeatedly
        // for one hero. The parameter points into a local array.
        if (PrefGetWindowShown(GmHeroCommanderSlotPref(record->slotIndex)))
            FrameBroadcastMessage(GM_HERO_COMMANDER_UI_OPEN, &heroes[k], nullptr);
    }
}

void GmHeroCommanderRemove(uint32_t heroId) {
    unsigned index = 0;
    GmHeroCommander* found = GmHeroCommanderFindAt(heroId, &index);
    if (!found)
        return;
    GmContext* context = GmContextGet();
    // Copied because `found` points into the array and the delete below overwrites or ends that
    // element.
    const GmHeroCommander removed = *found;
    context->heroCommanderSlot[removed.slotIndex] = 0;
    context->heroCommanders.DeleteOrdered(index);
    if (removed.rosterIndex == GM_HERO_COMMANDER_NO_ROSTER)
        return;
    for (unsigned i = 0; i < context->heroCommanders.Count(); ++i) {
        GmHeroCommander& record = context->heroCommanders[i];
        // Closes the gap in the roster: with indices 0, 1 and 2, removing 1 turns 2 into 1 and
        // leaves 0 alone. Records without a roster index are skipped so that their marker value is
        // not decremented.
        if (record.rosterIndex == GM_HERO_COMMANDER_NO_ROSTER || record.rosterIndex <= removed.rosterIndex)
            continue;
        --record.rosterIndex;
        const HeroData* data = HeroDataFind(record.heroId);
        // The index has already been lowered at this point, so only the retitle message is
        // skipped.
        if (!data || !data->agent) {
            LogMsgA(LOG_WARNING, "Hero commanders: hero %u has no %s; its commander keeps its title",
                    record.heroId, data ? "agent" : "data record");
            continue;
        }
        uint32_t agent = data->agent;
        // The parameter is the agent id here, whereas the open message carries the hero id.
        FrameBroadcastMessage(GM_HERO_COMMANDER_UI_RETITLE, &agent, nullptr);
    }
}
