// The map's shores as the map passes reach them. Until they come,
// shorestandin.cpp makes empty shores that draw nothing and records every
// call (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"

struct Shore;
struct EnvLight;

Shore* ShoreCreate(const MapParams* params);
// Null when the chunk is corrupt.
Shore* ShoreImport(unsigned bytes, const void* data);
void ShoreDestroy(Shore* shore);
void ShoreUpdate(Shore* shore, float elapsed, float waterZ, const MathVec3& eye);
void ShoreSetLight(Shore* shore, const EnvLight* light, const MathVec3& sunDirection);
void ShoreRender(Shore* shore, TArray<HGrModel>* models);
