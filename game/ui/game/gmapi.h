// Helpers of the game UI that its windows share: how long a text stays up,
// the text naming an item's kind and the pair tables of the preferences.
#pragma once

#include <cstdint>

#include "game/pref/prapi.h"

enum : uint32_t {
    GM_TEXT_NONE = 100298,  // the text id that stands for no text
};

// Seconds a text stays on screen: 1 + 0.075 per character.
float GmTextGetDisplaySeconds(const wchar_t* text);
// The text id that names an item of the type with the given flags
// (GM_TEXT_NONE when the type has none).
uint32_t GmItemTypeText(uint32_t itemType, uint32_t flags);
// The {client, stored} pairs of a preference table: kind 0 the tournament
// window's party sort, 16 and 18 three pairs, 17 eight, others none.
void GmGetPairTable(uint32_t kind, const PrefMapping** pairs, uint32_t* count);
