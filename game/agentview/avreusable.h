// The view manager's reusable agents beyond the operations of av.h: the
// lookup and forgetting them (when the manager ends).
#pragma once

#include <cstdint>

// Whether a reusable agent of the key is kept; its last point (x, y) goes
// to position when not null.
bool AvManagerReusableFind(uint32_t value, float position[2]);
void AvManagerReusableClear();
