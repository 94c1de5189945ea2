// Inside the map overlays: the overlay object (mapoverlay.h).
#pragma once

#include <vector>

#include "engine/map/mapoverlay.h"

struct MapOverlayLayer {
    HGrTexture texture;
    uint32_t flags;
    float params[MAP_OVERLAY_PARAMS];
};

struct MapOverlay : CHandleObject {
    uint32_t extra = 0;
    uint8_t color[4] = {255, 255, 255, 255};  // r, g, b, a
    float facing[2] = {0, 0};  // (cos, sin) once placed
    uint32_t flags = 0;
    HGrGeoset geometry = nullptr;
    std::vector<MapOverlayLayer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    PathPoint position = {};
    float radius = 0;
    MathRect rect = {};
    float texScale[2] = {0, 0};
    float scaleFactor = 1.0f;
    MapOverlays* set = nullptr;
    MapOverlay* prev = nullptr;
    MapOverlay* next = nullptr;
    uint32_t rebuilds = 0;  // geometry rebuilds so far

    ~MapOverlay() override;
};
