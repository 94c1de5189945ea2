// The overlay set that the map holds in place (mapoverlay.h): apart from the
// overlays themselves, so that a map without them links without the drawing.
#include "base/os/oserr.h"
#include "engine/map/mapoverlay_int.h"

MapOverlays::~MapOverlays() {
    ASSERT_TEXT(!head, "!m_list.Head()");
    // Overlays still open outlive the set: they leave it.
    while (MapOverlay* o = head) {
        head = o->next;
        o->set = nullptr;
        o->prev = o->next = nullptr;
    }
    tail = nullptr;
}

void MapOverlaysSetDirty(MapOverlays* overlays) {
    overlays->dirty = 1;
}
