// The visibility grid's debug view (mapvisframe.cpp), for its tests: the
// 256 x 256 RGB 565 image of the window (one pixel per 2 x 2 vertices from
// the window's origin) and its dimming of hidden cells. Game thread.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

struct MapData;

// Fills 256 x 256 pixels: 0x5555 where the window leaves the terrain, the
// surface colour of the vertex's terrain type above the water plane, 13201
// under it; the cells not set in level 0 of the main view dimmed once, those
// of level 4 dimmed again.
void MapVisDebugImage(const MapData* map, uint16_t* image);
// The dimming of one RGB 565 colour.
uint16_t MapVisDebugDim(uint16_t color);
// The texture of the last MapVisDebugDraw (null: none or released).
HGrTexture MapVisDebugTexture();
