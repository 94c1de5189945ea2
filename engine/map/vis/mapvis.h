// The map's visibility grid: once per frame, which ground cells around the
// camera can be seen, with the terrain as occluder, for the main view (type
// 0) and for the water's reflection (type 1), reduced into a pyramid of five
// levels. A window of 25 x 25 terrain chunks (400 x 400 cells of 2 x 2
// vertices) follows the camera's chunk; the camera's chunk is the 13th in
// each direction. One map at a time: the state is process-wide. Game thread.
#pragma once

#include <cstdint>

// MAP_VIS_MIP_LEVELS: the partition checks its cells against the same pyramid.
#include "engine/services/partition.h"

struct MapVisData;
struct GrCullSpan;

constexpr uint32_t MAP_VIS_TERRAIN = 0;
constexpr uint32_t MAP_VIS_WATER = 1;
constexpr uint32_t MAP_VIS_CX = 400;
constexpr uint32_t MAP_VIS_CX_DWORDS = 13;

// Reads the heights of the 33 x 33 vertices from vertex (column, row), row
// by row, into heights (z down: smaller is higher).
using MapVisHeightReader = void (*)(void* context, uint32_t column, uint32_t row, float* heights);
// Fills the frustum spans of grid rows rangeMin .. rangeMax - 1 (one span per
// row, in 192-unit grid columns). Null: the graphics layer's current view.
using MapVisSpanReader = void (*)(void* context, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans);

struct MapVisSource {
    float x0, y0, x1, y1;  // the map rectangle
    MapVisHeightReader heights;
    void* heightContext;
    const MapVisData* visData;  // may be null
    MapVisSpanReader spans;    // null: GrCullBuildLines
    void* spanContext;
};

// A new map: the cache is invalid, the eye and the highest point +infinity,
// the height bias 240. The source is copied.
void MapVisReset(const MapVisSource& source);
// A new map whose source is not known yet (the facade binds it at the first
// update): like MapVisReset, the source kept.
void MapVisResetForMap();
// The source of the current map: copied; the cache is invalidated, the
// height bias and the vis-data switch stay.
void MapVisBindSource(const MapVisSource& source);
// The vis data of the map (null: none); invalidates the cache.
void MapVisSetVisData(const MapVisData* visData);
void MapVisSetHeightBias(float bias);
// Flips the vis-data switch (on at start) and resets.
void MapVisToggleVisData();
// The per-frame step: *recomputedOut 1 when the window moved or the sets
// were recomputed; *waterVisibleOut 1 when level 4 of type 1 has a bit.
void MapVisUpdate(float x, float y, float z, float waterPlaneZ, uint32_t* recomputedOut, uint32_t* waterVisibleOut);
// The rows of a type and level: level L has 400 >> L rows of
// ((400 >> L) + 31) >> 5 words; bit c of a row is word c / 32, bit c % 32.
const uint32_t* MapVisGetGrid(uint32_t type, uint32_t level, const uint32_t** endOut);
// Every word of every level of both types set.
void MapVisSetAllGridVisible();

// For tests and the debug view: the window's state.
struct MapVisState {
    int32_t originColumn, originRow;  // vertex units
    int32_t cameraCellX, cameraCellY;
    float eye, waterPlane, highest, heightBias;
    uint32_t chunkFills;  // chunk cache fills since the reset
};
void MapVisGetState(MapVisState* state);
// The ray bits of a type (400 rows of 13 words).
const uint32_t* MapVisGetRayBits(uint32_t type);
// Replaces level 0 of a type by 400 rows of 13 words and rebuilds its levels
// 1 to 4 from it.
void MapVisBuildPyramidFrom(uint32_t type, const uint32_t* level0);
// The height grid cell (top, bottom) at window column and row.
void MapVisGetCell(uint32_t column, uint32_t row, float* top, float* bottom);
