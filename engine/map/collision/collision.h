// The map's collision lines as the map passes reach them. Until they come,
// collisionstandin.cpp makes empty objects and records every call
// (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MapCollision;

MapCollision* MapCollisionCreate();
// Null when the chunk is corrupt.
MapCollision* MapCollisionImport(unsigned bytes, const void* data);
void MapCollisionDestroy(MapCollision* object);
