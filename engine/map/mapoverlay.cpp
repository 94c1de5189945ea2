// The overlay set before overlays come (mapoverlay.h).
#include "engine/map/mapoverlay.h"

#include "engine/map/mapstandin.h"

void MapOverlaysSetDirty(MapOverlays* overlays) {
    MapStandInRecord("MapOverlaysSetDirty()");
    overlays->dirty = 1;
}

void MapOverlaysRender(MapOverlays* overlays, TArray<HGrModel>*) {
    MapStandInRecord("MapOverlaysRender()");
    overlays->dirty = 0;
}
