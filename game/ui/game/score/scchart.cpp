// The score chart's geometry: one strip 3 units wide per team along its
// values, the time labels of a view and the scroll range that follows the
// newest slice.
#include <cmath>
#include <cstdio>

#include "base/rtl/math.h"
#include "game/ui/game/score/scorecore.h"

namespace {

// The most points one strip takes: its 16-bit indices stay in range.
constexpr uint32_t kScoreChartMaxPoints = (0xFFFF - 1) / 3;

MathVec2 ScoreChartNormal(const MathVec2& d) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len <= 0)
        return {0, 1};
    return {-d.y / len, d.x / len};
}

MathVec2 ScoreChartOffset(const MathVec2& p, const MathVec2& n, float side) {
    return {p.x + side * SCORE_CHART_HALF_WIDTH * n.x, p.y + side * SCORE_CHART_HALF_WIDTH * n.y};
}

uint32_t ScoreChartPointCount(uint32_t sampleCount, uint32_t scroll, float width) {
    const uint32_t first = scroll / 2;
    if (first >= sampleCount || first + 1 >= sampleCount)
        return 0;
    uint32_t points = sampleCount - first - 1;
    const float floorWidth = std::floor(width);
    const uint32_t widthPoints =
        floorWidth < 1 ? 0 : (floorWidth > 1e6f ? 1000000u : (uint32_t)floorWidth - 1);
    if (points > widthPoints)
        points = widthPoints;
    if (points > kScoreChartMaxPoints)
        points = kScoreChartMaxPoints;
    return points;
}

}  // namespace

float ScoreChartValueY(uint32_t value, float height) {
    return SCORE_CHART_AXIS + (height - SCORE_CHART_AXIS) * (float)value / 255.0f;
}

void ScoreChartSeriesCounts(uint32_t sampleCount, uint32_t scroll, float width,
                            uint32_t* vertexCount, uint32_t* indexCount) {
    const uint32_t points = ScoreChartPointCount(sampleCount, scroll, width);
    *vertexCount = points ? 3 * points + 1 : 0;
    *indexCount = *vertexCount < 4 ? 0 : 3 * *vertexCount - 6;
}

void ScoreChartBuildSeries(const uint32_t* samples, uint32_t sampleCount, uint32_t scroll,
                           float width, float height, TArray<ScoreChartVertex>* vertices,
                           TArray<uint16_t>* indices) {
    vertices->Truncate(0);
    indices->Truncate(0);
    const uint32_t points = ScoreChartPointCount(sampleCount, scroll, width);
    if (points == 0)
        return;
    vertices->SetCount(3 * points + 1, 0);
    indices->SetCount(9 * points - 3, 0);
    const uint32_t first = scroll / 2;
    const float step = SCORE_CHART_SLICE_STEP;
    auto sampleY = [&](uint32_t index) { return ScoreChartValueY(samples[index], height); };
    auto add = [&](const MathVec2& p) {
        vertices->Add({p.x, p.y, 0, 0.5f, 0.5f});
        return (uint16_t)(vertices->Count() - 1);
    };
    auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        indices->Add(a);
        indices->Add(b);
        indices->Add(c);
    };

    // The opening pair, left of the view unless the scroll is 0.
    const float y0 = sampleY(first), y1 = sampleY(first + 1);
    const MathVec2 openNormal = ScoreChartNormal({2, y1 - y0});
    uint16_t prevLeft = add(ScoreChartOffset({0, y1}, openNormal, 1));
    uint16_t prevRight = add(ScoreChartOffset({0, y1}, openNormal, -1));

    MathVec2 prev = {(float)scroll - step, y0};
    for (uint32_t j = 0; j < points; ++j) {
        const MathVec2 p = {(float)scroll + (float)j * step, sampleY(first + 1 + j)};
        const uint32_t nextIndex = first + 2 + j;
        const MathVec2 next = nextIndex < sampleCount ? MathVec2{p.x + step, sampleY(nextIndex)}
                                                      : MathVec2{p.x + step, p.y};
        const MathVec2 in = {p.x - prev.x, p.y - prev.y};
        const MathVec2 out = {next.x - p.x, next.y - p.y};
        const MathVec2 outNormal = ScoreChartNormal(out);
        const bool last = j + 1 == points;
        uint16_t left, right;
        if (std::fabs(out.y - in.y) < step) {
            left = add(ScoreChartOffset(p, outNormal, 1));
            right = add(ScoreChartOffset(p, outNormal, -1));
            triangle(prevLeft, prevRight, left);
            triangle(prevRight, right, left);
            prevLeft = left;
            prevRight = right;
            if (!last) {
                const uint16_t third = add({(*vertices)[left].x, (*vertices)[left].y});
                triangle(left, right, third);
            }
        } else {
            // A bevel: the incoming strip ends where its inner edge meets
            // the outgoing one; the outer corner is cut by one triangle.
            const float cross = in.x * out.y - in.y * out.x;
            const float inside = cross > 0 ? 1.0f : -1.0f;
            const MathVec2 inNormal = ScoreChartNormal(in);
            const MathVec2 innerIn = ScoreChartOffset(prev, inNormal, inside);
            const MathVec2 innerOut = ScoreChartOffset(p, outNormal, inside);
            float t = 1, u = 0;
            if (!MathIntersectLines2(innerIn, in, innerOut, out, &t, &u))
                t = 1;
            // The inner vertex is where the inner edges meet; the outer one
            // stays at the point's end of the incoming outer edge, so the
            // incoming strip is covered up to the bevel (a cross-section at
            // the meeting place would leave the outer corner open, a sliver
            // as long as the bend is sharp). Edges that meet behind a short
            // incoming segment start the outgoing strip whole at the point.
            MathVec2 inner;
            if (t < 0) {
                inner = innerOut;
            } else {
                t = t > 1 ? 1 : t;
                const MathVec2 at = {prev.x + t * in.x, prev.y + t * in.y};
                inner = ScoreChartOffset(at, inNormal, inside);
            }
            const MathVec2 outer = ScoreChartOffset(p, inNormal, -inside);
            left = add(inside > 0 ? inner : outer);
            right = add(inside > 0 ? outer : inner);
            triangle(prevLeft, prevRight, left);
            triangle(prevRight, right, left);
            prevLeft = left;
            prevRight = right;
            if (!last) {
                const uint16_t third = add(ScoreChartOffset(p, outNormal, -inside));
                triangle(left, right, third);
                if (inside > 0)
                    prevRight = third;
                else
                    prevLeft = third;
            }
        }
        prev = p;
    }
}

std::wstring ScoreChartLabelText(uint32_t seconds) {
    wchar_t text[16];
    if (seconds > 3599)
        std::swprintf(text, 16, L"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::swprintf(text, 16, L"%02u:%02u", seconds / 60, seconds % 60);
    return text;
}

void ScoreChartLabelPlaces(uint32_t scroll, float width, TArray<ScoreChartLabelPlace>* out) {
    out->Truncate(0);
    const uint64_t start = scroll / 32 * 32;
    const float floorWidth = std::floor(width);
    const uint64_t end = (floorWidth > 0 ? (uint64_t)floorWidth : 0) + start + 32;
    uint32_t seconds = (uint32_t)(start * 30 / 32);
    for (uint64_t x = start; x < end; x += 32, seconds += 30)
        out->Add({(uint32_t)x, seconds});
}

uint32_t ScoreChartExtent(uint32_t sliceCount, float width) {
    const int64_t extent = 2 * (int64_t)sliceCount - (int64_t)std::floor(width);
    return extent > 0 ? (uint32_t)extent : 0;
}

bool ScoreChartOnExtent(uint32_t extent, uint32_t position, uint32_t rangeMax,
                        uint32_t* newMax, bool* move, uint32_t* moveTo) {
    const uint32_t wanted = extent + 32;
    *move = false;
    if (wanted == rangeMax)
        return false;
    *newMax = wanted;
    // Signed: a range of 0 (nothing yet) counts as a view at the end.
    const bool atEnd = (int64_t)position >= (int64_t)rangeMax - 32;
    if (atEnd && (int64_t)wanted > (int64_t)position + 32) {
        *move = true;
        *moveTo = extent + 64;
    }
    return true;
}

uint32_t ScoreChartScroll(uint32_t position) {
    return position & ~1u;
}

bool ScoreChartScrollStep(uint32_t code, uint32_t position, uint32_t param, uint32_t rangeMax,
                          uint32_t* newPosition) {
    int64_t target;
    switch (code) {
    case 6: target = (int64_t)position + 32; break;
    case 7: target = (int64_t)position - 32; break;
    case 8: target = (int64_t)position + 128; break;
    case 9: target = (int64_t)position - 128; break;
    case 10: target = param; break;
    default: return false;
    }
    // In signed arithmetic: a step left of 0 stops at 0 rather than
    // wrapping to the far end.
    target = target < 0 ? 0 : (target > (int64_t)rangeMax ? (int64_t)rangeMax : target);
    *newPosition = (uint32_t)target;
    return true;
}

namespace {

constexpr uint32_t kScoreChartItemKinds[SCORE_KINDS] = {2, 0, 1};

}  // namespace

uint32_t ScoreChartKindOfItem(uint32_t item) {
    return item < SCORE_KINDS ? kScoreChartItemKinds[item] : SCORE_KINDS;
}

uint32_t ScoreChartItemOfKind(uint32_t kind) {
    for (uint32_t item = 0; item < SCORE_KINDS; ++item) {
        if (kScoreChartItemKinds[item] == kind)
            return item;
    }
    return 0;
}
