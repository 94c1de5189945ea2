// The map facade's plain wrappers over the terrain, the environment, the
// water and the debug displays: each finds the current map (a programming
// error without one: "map") and forwards to the component, with the
// component's own types. A component the map lacks answers neutrally.
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/environment/env.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"

// The terrain's vertex bounds (0, 0, dims.x + 1, dims.y + 1).
void MapGetTerrainInfo(TerrainVertexRect* out);
// The vertices under worldRect, as TerrainGetVertexRect; a null vertexRect
// is fatal ("vertexRect") and answers false.
bool MapGetVertexRect(const MathRect& worldRect, uint32_t alignment, TerrainVertexRect* vertexRect,
                      TerrainVertexCoord* centre, TerrainVertexCoord* size);
// Row iterators over the terrain's heights and tile ids in a sample rect.
void MapGetTerrainRect(TerrainRowIter<float>* out, const TerrainRect& rect);
void MapGetTerrainTileRect(TerrainRowIter<uint8_t>* out, const TerrainRect& rect);
// The terrain's tile types and tile table (*count entries; null and 0
// without a terrain).
const uint32_t* MapGetTerrainDims(uint32_t* count);
const uint16_t* MapGetTerrainTable(uint32_t* count);
// The light texture of the chunk holding a sample: a new handle, or null.
HGrTexture MapGetTerrainLight(TerrainDims coord);
// The terrain vertices along the line from start to end (false when it
// crosses none).
bool MapQueryTerrainLine(const MathVec3& start, const MathVec3& end, TArray<TerrainLineVertex>* vertices);
// The terrain's first hit along the unit direction within *distance, which
// is shortened to it.
bool MapIntersectTerrain(const MathVec3& start, const MathVec3& direction, float* distance);
// The terrain's per-frame budget (index 0, 1 or 2).
void MapUpdateTerrain(uint32_t budget);

// The environment's light record: type 0 the values applied last, type 1
// the global record; another type is fatal ("No valid case for switch
// variable 'type'") and answers as type 1.
void MapGetEnvironmentRecord(uint32_t type, EnvLightRecord* out);
// Selects the light zone the renderers light their models with (0, 1 or 2).
void MapSetEnvironmentValue(uint32_t zone);
// The environment's water mode.
uint32_t MapGetEnvironmentValue();
// The water surface's height (z).
float MapGetWaterLevel();

// Debug displays: the visibility data switch, the occluders' display
// switch (which only writes its note), and the path-map debug model (the
// ground map's walls and the obstacle circles) shown in the colour, or
// hidden when it is shown.
void MapToggleDebugGrid();
void MapPrintStats();
void MapTogglePathDebug(const GrColor& color);
