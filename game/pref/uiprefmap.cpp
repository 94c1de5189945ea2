/*
 * Routes the sort, filter and view rows to GmGetPairTable; any other row leaves a null table and
 * size 0.
 */
#include "game/pref/uiprefmap.h"

#include "game/ui/game/gmapi.h"

void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size) {
    *table = nullptr;
    *size = 0;
    if (pref == PREF_VALUE_AUTO_TOURN_PARTY_SORT ||
        (pref >= PREF_VALUE_SKILL_LIST_FILTER_RARITY && pref <= PREF_VALUE_SKILL_LIST_VIEW_MODE))
        GmGetPairTable(pref, table, size);
}
