// The mapping tables of the preference rows whose stored form differs from
// the value the client uses; the windows that use those rows own them.
#pragma once

#include <cstdint>

#include "game/pref/prapi.h"

// Clears both outputs, then asks the tournament window for the party sort
// (value row 0) and the skill list for its rarity filter, sort method and
// view mode (value rows 16 to 18). Other rows have no table.
void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size);
