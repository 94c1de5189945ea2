// The party sort preference's selectable values.
#include "game/ui/game/autotourn/autotourn.h"

namespace {

// {client, stored}: the plain listing first, then the paired one.
const PrefMapping AtnPartySortValues[] = {{1, 0}, {0, 1}};

}  // namespace

void AtnGetPartySortValues(const PrefMapping** table, uint32_t* count) {
    *table = AtnPartySortValues;
    *count = sizeof(AtnPartySortValues) / sizeof(AtnPartySortValues[0]);
}
