// Dynasets: vertex and index arrays that their owner locks and refills
// whenever their content changes, drawn like geosets. The back end reads them
// by DDI id (type 2) while it draws, so a dynaset must be filled and unlocked
// before the frame is drawn.
//
// Interactive (game) thread only. Breaking a rule given below (a second lock
// before the unlock, an unlock without a lock, a handle of another kind) is a
// caller fault (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grfvf.h"

HANDLE_DECLARE(HGrDynaset);

// An empty dynaset of the vertex format, placed by a model's transform
// transformIndex. Close the handle to release it.
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);

// Lock count indices (16-bit) or count vertices of the dynaset's format for
// writing; the previous contents stay up to the new size. The arrays only
// grow, so refilling a dynaset every frame does not allocate once its size
// has settled.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count);
// Ends the vertex lock and sets the bounds to the box min-max; a box beyond
// +-1,000,000 on any axis clears the bounds instead.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const MathVec3& min, const MathVec3& max);

// Copies count indices into an array of exactly that size; 0 frees it.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices);
