// Internal to the graphics layer: what the view states read of the transform
// stacks, and the seams the tests use.
#pragma once

#include <cstdint>

#include "engine/gr/grtrans.h"

// The kept inverse of stack 0's current matrix.
const GrMatrix* IGrTransformGetProjectionInverse();

// The slot of the current matrix and the current level of a stack (5: the
// kept inverse of stack 0), for the tests and diagnostics.
uint32_t IGrTransformGetSlot(uint32_t stack);
uint32_t IGrTransformGetLevel(uint32_t stack);

// Puts every stack back into its start state (identity in slot 0 at level 0),
// for the tests.
void IGrTransformResetAll();
