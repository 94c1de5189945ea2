// Mannequins: up to 64 character figures built from an appearance and a
// list of item composites, standing at fixed places in the world at 2.5
// times natural size (the character client shows costumes and equipment on
// them). They are drawn by the manager's model collection. Game thread
// only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

// The table's room: indices come with server data, so an index of this or
// more is refused with a log line.
constexpr uint32_t AV_MANNEQUINS = 64;

// Builds the figure of an entry (created when new) anew: a player composite
// of the appearance at the entry's point wearing count item composites
// (each with its colour word and dye byte); their files are asked for at
// high priority; the model faces the entry's direction, plays the idle
// sequence and stands 2.5 times larger.
void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* compositeIds,
                       const uint32_t* colourWords, const uint8_t* dyeBytes);
// The point and facing of an entry (created when new).
void AvMannequinSetPlacement(uint32_t index, const MathVec3* p, const float direction[2]);
// Releases the figure of an entry (the entry stays); nothing for an index
// without one.
void AvMannequinDestroy(uint32_t index);
// Draws every figure within reach of the eye into the list at time 0.
void AvMannequinCollect(const MathVec3& eye, float reach, float dt, TArray<HGrModel>* list);
// Releases every figure and frees the table (AvShutdown).
void AvMannequinShutdown();

// For tests: the table's entries (0 before the first) and whether an entry
// exists and has a figure.
uint32_t AvMannequinCount();
bool AvMannequinExists(uint32_t index);
bool AvMannequinHasFigure(uint32_t index);
