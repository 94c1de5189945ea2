// The item client's native build has no models and so no composite
// characters: a changed item has no composite slot to refresh.
#include "game/composite/composite.h"

void CompositeRefreshItem(uint32_t) {}
