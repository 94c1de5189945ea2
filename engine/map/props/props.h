// The map's props as the map passes and the facade reach them. Until the
// props come, propsstandin.cpp makes empty prop sets that draw nothing and
// records every call (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

struct Props;

Props* PropsCreate();
// Null when the chunk is corrupt.
Props* PropsImport(unsigned bytes, const void* data, const wchar_t* deps);
void PropsDestroy(Props* props);
// Appends the bloated content of a stripped chunk (nothing: keep the bytes).
bool PropsBloat(unsigned bytes, const void* data, const wchar_t* deps, TArray<uint8_t>* target);
void PropsUpdate(Props* props, const MathVec3& eye, const MathVec3& target, float viewDistance);
// Pass 0 main, 1 reflection; `extra` (or null) takes the models drawn apart.
void PropsRender(Props* props, uint32_t pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra);
void PropsSetFadeEnabled(Props* props, bool enabled);
// 1 normal, 2 with the detail boost.
void PropsSetDetail(uint32_t detail);
