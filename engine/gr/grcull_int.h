// Internal to the footprint spans: the outline lines, for the tests.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

constexpr uint32_t MAX_LINE_COUNT = 5;

// A footprint line: (a, b) of about unit length; (x, y) is inside when
// a x + b y + c <= 0.
struct GrCullLine {
    float a, b, c;
};

// The distinct outline lines of the pyramid's footprint (edges that are
// vertical, not on the outline or parallel to the x axis add none); returns
// their count.
uint32_t IGrCullBuildFootprint(const MathPlane planes[5], const MathVec3 points[5],
                               GrCullLine lines[MAX_LINE_COUNT]);
