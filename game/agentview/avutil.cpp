// The agent views' shared helpers: angle wrapping, a model's action points
// through one reusable array, and log lines.
#include <cstdarg>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/agentview/avint.h"
#include "game/agentview/avseq.h"

namespace {

// Gives the agent views helpers for wrapping angles, fetching a model's action points and logging
// formatted text. Both point queries fill one shared array, copy from it and empty it before
// returning; each asserts that it is empty on entry, so they must not overlap.
constexpr float AV_UTIL_PI = 3.14159265358979f;
constexpr float AV_UTIL_TWO_PI = 6.2831855f;

TArray<MathVec3> s_actionPoints;

}  // namespace

// Shifts by one turn at most: 4.0 becomes about -2.283, but 10.0 only comes down to about 3.717,
// so callers must pass angles less than a turn out of range.
void AvAngleWrap(float* angle) {
    if (*angle > AV_UTIL_PI)
        *angle -= AV_UTIL_TWO_PI;
    else if (*angle < -AV_UTIL_PI)
        *angle += AV_UTIL_TWO_PI;
}

bool AvUtilGetActionPoint(HModel model, uint32_t pointId, MathVec3* out) {
    ASSERT_TEXT(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPointPositions(model, pointId, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    *out = found ? s_actionPoints[0] : MathVec3{0, 0, 0};
    s_actionPoints.Truncate(0);
    return found;
}

bool AvUtilGetActionPoints(HModel model, uint32_t pointId, uint32_t count, MathVec3* out) {
    ASSERT_TEXT(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPointPositions(model, pointId, &s_actionPoints, nullptr);
    const bool enough = s_actionPoints.Count() >= count;
    // All or nothing: with fewer than count points, out is left untouched, unlike the single-point
    // query, which writes zeros.
    if (enough)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = s_actionPoints[i];
    s_actionPoints.Truncate(0);
    return enough;
}

bool AvUtilActionPointsEmpty() {
    return !s_actionPoints.Count();
}

void AvUtilShutdown() {
    s_actionPoints.Truncate(0);
}

void AvLogf(uint32_t severity, const wchar_t* format, ...) {
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, 256, format, args);
    va_end(args);
    // The finished text goes in as an argument, so a percent sign in it is not taken as a format
    // again.
    LogMsg((int)severity, L"%s", text);
}
