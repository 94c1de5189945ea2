// This build has no models, so no composite characters: a changed item has
// no composite slot to refresh, there is no controlled player to summarise,
// and team textures are painted by nobody.
#include "game/composite/composite.h"

void CompositeRefreshItem(uint32_t) {}

int CompositeGetSummary(HComposite, CompositeSummary* summary) {
    *summary = CompositeSummary{};
    return 0;
}

void CompositeBlitTexture(HGrTexture, uint32_t, uint32_t, const uint32_t*) {}
