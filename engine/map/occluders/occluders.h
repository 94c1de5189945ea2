// The map's occluders: flat quads that hide whatever lies behind them. They
// come from the Occluders chunk, live in a tree of bounding balls, and every
// frame those within reach of the eye go to the graphics layer, which culls
// the models behind them. Game thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

struct Occluders;

// How far from the eye an occluder is still gathered.
constexpr float OCCLUDER_QUERY_RADIUS = 20000.0f;

Occluders* OccludersCreate();
// Null when the chunk is corrupt, including an occluder that is no quad.
Occluders* OccludersImport(unsigned bytes, const void* data);
// Null allowed.
void OccludersDestroy(Occluders* occluders);
// Appends an occluder; the next gather rebuilds the tree. Returns its index.
uint32_t OccludersAdd(Occluders* occluders, const MathVec3 (&points)[4], uint32_t id);
uint32_t OccludersCount(const Occluders* occluders);
// The occluder quadrilaterals near the eye (four world points each): their
// count, and in *quads the first (valid until the next call).
uint32_t OccludersGather(Occluders* occluders, const MathVec3& eye, const MathVec3 (**quads)[4]);
void OccludersAddDebugModels(Occluders* occluders, TArray<HGrModel>* models);
// The display switch: logs its note.
void OccludersToggleDisplay(Occluders* occluders);
// For tests: how many times the tree was built.
uint32_t OccludersRebuildCount(const Occluders* occluders);
// For tests: where the tree keeps an occluder (rebuilding it when due): the
// sides taken from the root, then the pivot slot, as "11p0", or "x" for the
// list of a node at the depth limit, as "0101...x"; "" when absent.
std::string OccludersTreePath(Occluders* occluders, uint32_t index);
