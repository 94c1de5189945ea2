// The hero commanders' slot table: each of the player's own heroes in the
// party keeps one of seven commander slots (the floating dialogs
// AgentCommander0..6) for as long as it stays, and its number among the
// player's heroes, which the commander's title shows. The table lives in
// the game-UI context. Game thread only.
#pragma once

#include <cstdint>

#include "game/ui/game/gmcontext.h"

constexpr uint32_t GM_HERO_COMMANDER_SLOTS = 7;

// UI messages (param: a record of one word): a hero commander's title
// changes {hero agent}; open the commander of a hero {hero id}.
enum : uint32_t {
    GM_HERO_COMMANDER_UI_RETITLE = 0x10000184,
    GM_HERO_COMMANDER_UI_OPEN = 0x10000198,
};

// The record of a hero, or null.
GmHeroCommander* GmHeroCommanderFind(uint32_t heroId);
// The record of the hero in a slot; null for a free slot or a slot above 6.
GmHeroCommander* GmHeroCommanderGetBySlot(uint32_t slot);
// The record of the next occupied slot at or after *index, which then
// points past it; null after slot 6.
GmHeroCommander* GmHeroCommanderEnum(uint32_t* index);
// The hero's record, made in the first free slot when it has none (roster
// index not set). Null, with a log line, when all seven slots are taken.
GmHeroCommander* GmHeroCommanderGetOrAdd(uint32_t heroId);
// As GetOrAdd, with the roster index the own party gives the hero (left
// unset, with a log line, when the party does not list it).
GmHeroCommander* GmHeroCommanderAddPlayerHero(uint32_t heroId);
// Follows the own party's hero entries owned by the player: records of
// heroes that left go (their slots become free), the others get their
// roster index, and the commander of each hero whose slot's window
// preference is marked shown is asked open (GM_HERO_COMMANDER_UI_OPEN).
// A party that gives the player more than seven heroes is server data out
// of range: the heroes past the seventh are left out with a log line.
void GmHeroCommanderSync();
// Frees the hero's slot; the heroes numbered after it move up by one and
// their commanders are told (GM_HERO_COMMANDER_UI_RETITLE).
void GmHeroCommanderRemove(uint32_t heroId);
// The window preference of a commander slot (slots 0-2: 51-53, 3-6: 94-97).
uint32_t GmHeroCommanderSlotPref(uint32_t slot);
