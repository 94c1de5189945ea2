// The view's footprint on the ground plane (x, y; z ignored) as spans of a
// regular grid: for each grid row, the columns that the current view
// pyramid's footprint touches, and the footprint's bounding cells. The world
// map's visibility code draws or loads only the cells inside the spans.
//
// Spans are conservative over their whole row: each slanted outline edge is
// taken where it bounds the row loosest. Game thread only; no state is kept
// between calls.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

// A row's columns first .. end - 1 ({0, 0} for a row the footprint misses).
struct GrCullSpan {
    int32_t first, end;
};

// Cells x0 .. x1 and y0 .. y1 of the footprint's bounding box (floor of the
// minima, ceiling of the maxima, in grid steps).
struct GrCullBounds {
    int32_t x0, y0, x1, y1;
};

// Row spans for grid rows rangeMin .. rangeMax - 1 (row i covers y from
// i x stepY to (i + 1) x stepY): spans[k] is row rangeMin + k. spans may be
// null only when the range is empty; bounds may be null, but not both. The
// steps must be above 0. Needs a device (the current view).
void GrCullBuildLines(float stepX, float stepY, int32_t rangeMin, int32_t rangeMax,
                      GrCullSpan* spans, GrCullBounds* bounds);

// The same for a given pyramid: planes and points as the view state holds
// them (engine/gr/grview_int.h): point 0 the apex, 1-4 the base corners;
// planes 0-3 the sides through (0, 1, 4), (0, 1, 2), (0, 2, 3), (0, 3, 4),
// plane 4 the base; normals out.
void GrCullBuildLinesFromVolume(const MathPlane planes[5], const MathVec3 points[5], float stepX,
                                float stepY, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans,
                                GrCullBounds* bounds);
