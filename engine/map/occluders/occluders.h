// The map's occluders as the map passes reach them. Until they come,
// occludersstandin.cpp makes empty sets that gather no quadrilateral and
// records every call (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

struct Occluders;

Occluders* OccludersCreate();
// Null when the chunk is corrupt.
Occluders* OccludersImport(unsigned bytes, const void* data);
void OccludersDestroy(Occluders* occluders);
// The occluder quadrilaterals near the eye (four world points each): their
// count, and in *quads the first (valid until the next call).
uint32_t OccludersGather(Occluders* occluders, const MathVec3& eye, const MathVec3 (**quads)[4]);
void OccludersAddDebugModels(Occluders* occluders, TArray<HGrModel>* models);
// The display switch: logs its note.
void OccludersToggleDisplay(Occluders* occluders);
