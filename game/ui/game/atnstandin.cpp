// The tournament window's preference table until the window comes.
#include "game/ui/game/atn.h"

namespace {

const PrefMapping PARTY_SORT[] = {{1, 0}, {0, 1}};

}  // namespace

void AtnGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size) {
    if (pref != PREF_VALUE_AUTO_TOURN_PARTY_SORT)
        return;
    *table = PARTY_SORT;
    *size = sizeof(PARTY_SORT) / sizeof(PARTY_SORT[0]);
}
