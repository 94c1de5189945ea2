// The map's cube-map samples as the map passes reach them. Until they come,
// cubemapstandin.cpp makes empty objects and records every call
// (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct CubeMap;

CubeMap* CubeMapCreate();
// Null when the chunk is corrupt.
CubeMap* CubeMapImport(unsigned bytes, const void* data);
void CubeMapDestroy(CubeMap* object);
