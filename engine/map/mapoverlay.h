// Map overlays: textured decals laid over the ground or over a prop's
// walkable surface (selection rings, area markers, target circles). Each is
// a handle (HMapOverlay) whose geometry is the patch of terrain, or of the
// prop's model, under its footprint, rebuilt when it moves or the camera
// changes; its layers' texture coordinates follow its centre and facing and
// may pulse or spin. The map holds the set in place and draws every visible
// overlay in its main pass. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/path/pathapi.h"

HANDLE_DECLARE(HMapOverlay);

struct MapOverlay;

// The set of overlays of a map. Overlays must be closed before their map
// goes: a set that still holds one at destruction is a fatal assertion
// ("!m_list.Head()"), and the remaining overlays are deleted.
struct MapOverlays {
    double time = 0;       // seconds, advanced by the render step
    MapOverlay* head = nullptr;
    MapOverlay* tail = nullptr;
    uint32_t dirty = 0;    // the camera changed since the last render step
    MapOverlays() = default;
    MapOverlays(const MapOverlays&) = delete;
    MapOverlays& operator=(const MapOverlays&) = delete;
    ~MapOverlays();
};

// The camera changed: the overlays rebuild before they are drawn next.
void MapOverlaysSetDirty(MapOverlays* overlays);
// The render step: advances the time, rebuilds what must be and appends the
// model of every shown overlay (a reference each) to the list.
void MapOverlaysRender(MapOverlays* overlays, TArray<HGrModel>* models);
// Advances by elapsed seconds first (MapOverlaysRender advances by 0).
void MapOverlaysRenderTimed(MapOverlays* overlays, float elapsed, TArray<HGrModel>* models);

// Layer flags.
enum : uint32_t {
    MAP_OVERLAY_ALPHA_PULSE = 0x01,
    MAP_OVERLAY_SECOND_OP = 0x02,
    MAP_OVERLAY_SCALE_PULSE = 0x04,
    MAP_OVERLAY_LAYER_FLAG = 0x08,  // passed to the material layer
    MAP_OVERLAY_SPIN = 0x10,
};
constexpr uint32_t MAP_OVERLAY_PARAMS = 7;

struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param;
    float value;
};

// Overlays of the current map (the map must exist). The rectangle is
// relative to the position; an empty one is fatal ("!MathRectIsEmpty(rect)").
HMapOverlay MapOverlayCreate(const MathRect& rect, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags);
// A disc of radius max(radius, 1).
HMapOverlay MapOverlayCreateScaled(float radius, uint32_t layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags);
void MapOverlaySetPosition(HMapOverlay overlay, const PathPoint& position, const MathVec2& facing);
void MapOverlaySetRect(HMapOverlay overlay, const MathRect& rect);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
// scale <= 1 ("scale <= 1.0f"): the texture shrinks to it.
void MapOverlaySetScale(HMapOverlay overlay, float scale);
// Returns the alpha of the colour.
uint8_t MapOverlaySetRgba(HMapOverlay overlay, const uint8_t rgba[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
void MapOverlaySetTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);
void MapOverlaySetParam(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
// A duplicate of the layer's texture handle (the caller closes it).
HGrTexture MapOverlayGetLayer(HMapOverlay overlay, uint32_t layerIndex);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);

// For tests: the overlay behind a handle, and the layer animation values at
// time t: the alpha and the texture scale factor of layer i.
MapOverlay* MapOverlayGet(HMapOverlay overlay);
uint8_t MapOverlayPulseAlpha(uint8_t alpha, const float params[MAP_OVERLAY_PARAMS], double t);
float MapOverlayPulseScale(const float params[MAP_OVERLAY_PARAMS], double t);
// The rectangle (relative to the position) and the radius.
MathRect MapOverlayGetRect(HMapOverlay overlay);
float MapOverlayGetRadius(HMapOverlay overlay);
// How often the overlay's geometry was rebuilt.
uint32_t MapOverlayRebuildCount(HMapOverlay overlay);
// Whether the layers pass the parameter checks.
bool MapOverlayLayersValid(const MapOverlay* overlay);
