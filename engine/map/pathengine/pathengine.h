// The bridge to the outside path library as the map passes reach them. Until
// they come, pathenginestandin.cpp makes empty objects and records every call
// (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct PathEngineBridge;

PathEngineBridge* PathEngineCreate();
// Null when the chunk is corrupt.
PathEngineBridge* PathEngineLoad(unsigned bytes, const void* data);
void PathEngineDestroy(PathEngineBridge* object);
