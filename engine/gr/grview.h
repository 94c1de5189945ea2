// View states: the projection and camera of the transform stacks frozen into
// a DDI id object (type 3) that models take when they are drawn and that the
// back end reads by id, with the view volume's planes and corner points in
// world space and the occluder planes added for the frame.
//
// There is at most one current view state; a change to stack 0 or 1 drops it
// and the next GrViewGetCurrent builds a new one with a new DDI id. View
// states that nobody else holds return to a pool without an id and are freed
// with the last device. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

class CGrView;

// The current view state, built from stacks 0 and 1 when there is none; a
// device must exist. The current state holds one reference of its own; a
// holder that keeps it beyond the next stack change takes another (IncRef)
// and gives it back with GrViewRelease.
CGrView* GrViewGetCurrent();

// Gives back a reference: the last one returns the view state's DDI id,
// forgets its occluders and puts it into the pool.
void GrViewRelease(CGrView* view);

// Drops the current view state and frees the pool (when the last device
// goes). Nobody else may hold a view state then.
void GrViewFreePool();

// Adds five planes per quadrilateral of four world points to the current view
// state: the plane of the quadrilateral and one through the eye and each
// edge, oriented so that the volume hidden behind it lies inside all five.
void GrViewAddOccluders(uint32_t count, const MathVec3 (*quads)[4]);
