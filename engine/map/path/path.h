// The map's path data as the map passes and the facade reach it. Until the
// path maps come, pathstandin.cpp makes empty path data with no debug model
// and records every call (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/map/mapprogress.h"

struct PathData;
struct MapBloatState;
struct Terrain;
struct Props;
struct Zones;
struct MapCollision;

// Path data with the map's GUID and one start point (0, 0).
PathData* PathCreate(const uint32_t guid[4]);
// Null when the chunk is corrupt.
PathData* PathImportData(unsigned bytes, const void* data, const uint32_t guid[4]);
void PathDestroy(PathData* path);
// Builds the bloated path maps from the stripped chunk and the components
// built so far (nothing appended: keep the bytes).
bool PathBloatData(uint32_t level, MapBloatState* state, uint32_t flags, unsigned bytes,
                   const void* data, Terrain* terrain, Props* props, Zones* zones,
                   MapCollision* collision, MapProgress* progress, TArray<uint8_t>* target);
// Appends the path debug model when it is shown.
void PathAddDebugModel(PathData* path, TArray<HGrModel>* models);
