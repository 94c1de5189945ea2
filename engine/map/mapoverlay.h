// Map overlays: the overlay set that the map holds in place. Until overlays
// come it holds none (a stand-in, mapstandin.h): marking it dirty and asking
// for its models are recorded, and it adds no model.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

struct MapOverlays {
    uint32_t dirty;
};

// The camera changed: the overlays rebuild before they are drawn next.
void MapOverlaysSetDirty(MapOverlays* overlays);
// Appends the overlays' models to the list.
void MapOverlaysRender(MapOverlays* overlays, TArray<HGrModel>* models);
