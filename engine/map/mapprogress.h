// The nested progress of a map load or bloat.
//
// A pass opens a task for each piece of work; a task owns a share (its cost)
// of the task around it, and closing it moves the position to the task's end
// and reports that position to the caller's callback. Shares compose by
// multiplication: a task of cost 0.5 inside a task of length 1/19 has length
// 1/38. Positions move only at MapProgressPop and MapProgressSet, so the
// callback sees a rising sequence while every push is matched by a pop; costs
// of sibling tasks need not add up to 1, the rest of the parent is skipped at
// its pop. A pass that fails part-way may leave tasks open; a later push
// nests inside them.
//
// The owner (usually a local of whoever starts the load) initialises it and
// frees it; it is used by one thread, on which the callback runs.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Called with (0, the user value, the new position in 0..1).
using MapProgressCallback = void (*)(uint32_t reserved, uint32_t user, float position);

struct MapProgressTask {
    float start;
    float end;
};

struct MapProgress {
    MapProgressCallback callback;  // null: positions move, nothing is called
    uint32_t user;
    float position;      // the last position reached
    float nextStart;     // where the next task opened in the innermost one begins
    float lastReported;  // the position last passed to the callback
    // Open tasks, innermost on top; the bottom task {0, 1} stays for the
    // object's life.
    TArray<MapProgressTask> m_tasks;
};

// Positions 0; the one task {0, 1}.
void MapProgressInit(MapProgress* progress, MapProgressCallback callback, uint32_t user);
// Opens a task of `cost` (at most 1: "cost <= 1.0f") of the innermost task's
// length, starting at the next start.
void MapProgressPush(MapProgress* progress, float cost);
// Closes the innermost task: the position and the next start become its end,
// and the callback (if any) gets the position. The bottom task cannot be
// closed ("m_tasks.Count() > 1").
void MapProgressPop(MapProgress* progress);
// Sets the position to `fraction` of the innermost task and reports it.
void MapProgressSet(MapProgress* progress, float fraction);
