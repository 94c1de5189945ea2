#include "game/pref/uiprefmap.h"

#include "game/ui/game/atn.h"
#include "game/ui/game/gm.h"

void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size) {
    *table = nullptr;
    *size = 0;
    if (pref == PREF_VALUE_AUTO_TOURN_PARTY_SORT)
        AtnGetPrefMapping(pref, table, size);
    else if (pref >= PREF_VALUE_SKILL_LIST_FILTER_RARITY && pref <= PREF_VALUE_SKILL_LIST_VIEW_MODE)
        GmSkillListGetPrefMapping(pref, table, size);
}
