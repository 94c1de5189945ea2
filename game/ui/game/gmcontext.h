// The game-UI context: the few values several game windows share while the
// game UI runs (one at a time).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct GmHeroCommander {
    uint32_t hero;
    uint32_t value;
    uint32_t slot;
};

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
