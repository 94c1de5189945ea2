// Footprint lines of the view pyramid and the grid row spans they bound.
#include "engine/gr/grcull.h"

#include "base/os/oserr.h"
#include "engine/gr/grcull_int.h"
#include "engine/gr/grview.h"
#include "engine/gr/grview_int.h"

namespace {

// How far a row's right bound may lie left of its left bound before the
// lines are taken to be inconsistent.
constexpr float GR_CULL_TOLERANCE = 0.1f;

// The pyramid's edges: the two planes that meet in it, its end points, and
// for each plane the two points whose distances decide whether a vertical
// plane's edge is on the outline.
struct CullEdge {
    uint8_t planeA, planeB, p, q, checkA1, checkA2, checkB1, checkB2;
};

const CullEdge s_cullEdges[8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4},
    {3, 0, 0, 4, 3, 3, 1, 1}, {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4},
    {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

float DistSq3(const MathVec3& a, const MathVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A vertical plane's edge is on the outline only when it is the longest of
// the distances between its ends and the plane's two check points.
bool VerticalEdgeCounts(const MathVec3* pt, const MathVec3& p, const MathVec3& q, uint8_t c1,
                        uint8_t c2) {
    const float pq = DistSq3(p, q);
    for (uint8_t c : {c1, c2}) {
        if (pq < DistSq3(p, pt[c]) || pq < DistSq3(q, pt[c]))
            return false;
    }
    return true;
}

void AddEdgeLine(const MathPlane* planes, const MathVec3* pt, const CullEdge& edge,
                 GrCullLine* lines, uint32_t* lineCount) {
    const MathVec3& p = pt[edge.p];
    const MathVec3& q = pt[edge.q];
    if (p.x == q.x && p.y == q.y)
        return;
    const MathPlane& a = planes[edge.planeA];
    const MathPlane& b = planes[edge.planeB];
    if ((a.nz < 0 && b.nz < 0) || (a.nz > 0 && b.nz > 0))
        return;
    if (a.nz == 0 && !VerticalEdgeCounts(pt, p, q, edge.checkA1, edge.checkA2))
        return;
    if (b.nz == 0 && !VerticalEdgeCounts(pt, p, q, edge.checkB1, edge.checkB2))
        return;

    const float dy = p.y - q.y, dx = q.x - p.x;
    float r = dy * dy + dx * dx;
    MathFastRecipSqrt(&r);
    GrCullLine line{dy * r, dx * r, 0};
    line.c = -(line.a * p.x + line.b * p.y);
    if (line.a == 0)
        return;  // parallel to the x axis: the bounding rows cover it

    // Outward: the same turn from the edge as the planes' summed normal.
    const float nx = a.nx + b.nx, ny = a.ny + b.ny;
    const float ex = q.x - p.x, ey = q.y - p.y;
    const float planeTurn = nx * ey - ny * ex;
    const float lineTurn = line.a * ey - line.b * ex;
    if ((planeTurn > 0) != (lineTurn > 0))
        line = {-line.a, -line.b, -line.c};

    for (uint32_t i = 0; i < *lineCount; ++i) {
        if (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c)
            return;
    }
    ASSERT_TEXT(*lineCount < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
    lines[(*lineCount)++] = line;
}

int32_t Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}

}  // namespace

uint32_t IGrCullBuildFootprint(const MathPlane planes[5], const MathVec3 points[5],
                               GrCullLine lines[MAX_LINE_COUNT]) {
    uint32_t count = 0;
    for (const CullEdge& edge : s_cullEdges)
        AddEdgeLine(planes, points, edge, lines, &count);
    return count;
}

void GrCullBuildLinesFromVolume(const MathPlane planes[5], const MathVec3 points[5], float stepX,
                                float stepY, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans,
                                GrCullBounds* bounds) {
    ASSERT_TEXT(stepX > 0, "gridStep.x > 0");
    ASSERT_TEXT(stepY > 0, "gridStep.y > 0");
    ASSERT_TEXT(spans || (rangeMin == rangeMax), "horzLineData || (horzLineRange.min == horzLineRange.max)");
    ASSERT_TEXT(spans || bounds, "horzLineData || overallBounds");
    ASSERT(planes && points);

    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < 5; ++i) {
        minX = MathMin(&points[i].x, &minX);
        maxX = MathMax(&points[i].x, &maxX);
        minY = MathMin(&points[i].y, &minY);
        maxY = MathMax(&points[i].y, &maxY);
    }
    const GrCullBounds box{MathFloorToInt(minX / stepX), MathFloorToInt(minY / stepY),
                           MathCeilToInt(maxX / stepX), MathCeilToInt(maxY / stepY)};

    if (spans) {
        GrCullLine lines[MAX_LINE_COUNT];
        const uint32_t lineCount = IGrCullBuildFootprint(planes, points, lines);
        GrCullSpan* out = spans;
        const int32_t firstRow = Max(rangeMin, box.y0);
        const int32_t endRow = Min(box.y1, rangeMax);
        for (int32_t i = rangeMin; i < Min(box.y0, rangeMax); ++i)
            *out++ = {0, 0};
        for (int32_t i = firstRow; i < endRow; ++i) {
            const float lower = (float)i * stepY, upper = (float)(i + 1) * stepY;
            float lo = minX, hi = maxX;
            for (uint32_t k = 0; k < lineCount; ++k) {
                const GrCullLine& curr = lines[k];
                ASSERT_TEXT(curr.a != 0, "curr->x");
                const float y = curr.b > 0 ? lower : upper;
                const float x = (-curr.b * y - curr.c) / curr.a;
                if (curr.a < 0)
                    lo = MathMax(&x, &lo);
                else
                    hi = MathMin(&x, &hi);
            }
            ASSERT_TEXT(hi + GR_CULL_TOLERANCE >= lo, "x1 + TOLERANCE >= x0");
            *out++ = {MathFloorToInt(lo / stepX), MathCeilToInt(hi / stepX)};
        }
        while (out < spans + (rangeMax - rangeMin))
            *out++ = {0, 0};
    }
    if (bounds)
        *bounds = box;
}

void GrCullBuildLines(float stepX, float stepY, int32_t rangeMin, int32_t rangeMax,
                      GrCullSpan* spans, GrCullBounds* bounds) {
    const MathPlane* planes;
    const MathVec3* points;
    IGrViewGetVolume(GrViewGetCurrent(), &planes, &points);
    GrCullBuildLinesFromVolume(planes, points, stepX, stepY, rangeMin, rangeMax, spans, bounds);
}
