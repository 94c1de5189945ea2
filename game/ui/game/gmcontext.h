// The game-UI context: the few values several game windows share while the
// game UI runs (one at a time).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// A hero's commander: its place among the player's own heroes in the party
// and the commander slot (the dialog AgentCommander0..6) it keeps while it
// stays in the party. Kept sorted by hero id.
struct GmHeroCommander {
    uint32_t rosterIndex;  // 0-based; GM_HERO_COMMANDER_NO_ROSTER before it is known
    uint32_t slotIndex;    // 0..6
    uint32_t heroId;
};
constexpr uint32_t GM_HERO_COMMANDER_NO_ROSTER = 0xFFFFFFFFu;

struct GmContext {
    uint32_t deckValue[8];  // the deck builder's value: the character, then heroes 0..6
    TArray<GmHeroCommander> heroCommanders;
    uint32_t heroCommanderSlot[7];  // the hero in each commander slot (0 = free)
    float mapZoom;                  // the map window's zoom, 1.0 to 3.5
    uint32_t battleType;            // the party battle guide's selected type
    TArray<wchar_t> battleNameA;    // the battle guide's names for map types 15 and 4
    TArray<wchar_t> battleNameB;
    uint32_t partySearchTab;        // below 3
};

void GmContextCreate();
void GmContextDestroy();
// The context's values start over; fatal without a context.
void GmContextReset();
// Fatal without a context.
GmContext* GmContextGet();
// Whether the context exists.
bool GmContextIsCreated();
