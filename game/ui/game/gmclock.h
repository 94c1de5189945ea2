// The clock sweep: darkens the part of a rectangle that stands for the time
// still to run, as a pie wedge from the hand clockwise to twelve o'clock that
// shrinks as time passes. A graphics-layer model over a dynamic geometry set
// with one translucent black material shared by all clocks. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdyn.h"

// One vertex of the wedge (position, diffuse colour, one texture pair).
struct GmClockVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GmClockVertex) == 24, "a clock vertex is 24 bytes");

// At most five triangles.
constexpr uint32_t GM_CLOCK_MAX_VERTICES = 15;

// The wedge of `rect` (valid, y up) when `elapsed` of `total` seconds have
// passed: writes its triangles (three vertices each) to out and their vertex
// count to *count. False, with nothing written, when the sweep has gone all
// the way round (or the fraction is no number): the last wedge then stays.
// The hand's angle is taken on the rectangle as if it were square, so that
// the wedge always ends in the rectangle's corners and stays inside it.
bool GmClockBuildWedge(const FrameRect& rect, float elapsed, float total, GmClockVertex out[GM_CLOCK_MAX_VERTICES],
                       uint32_t* count);

class GmClock {
public:
    // Zero elapsed of totalSeconds; the first clock makes the shared material.
    explicit GmClock(float totalSeconds);
    // The last clock releases the shared material.
    ~GmClock();
    GmClock(const GmClock&) = delete;
    GmClock& operator=(const GmClock&) = delete;

    // Stores the rectangle, builds the wedge and returns a new model of it
    // (the caller closes it): identity transform 0, render flags 6.
    HGrModel CreateModel(const FrameRect& rect);
    // Restarts at elapsedSeconds of seconds; asserts the first is not larger.
    void Start(float elapsedSeconds, float seconds);
    // Advances by seconds, at most to the total, and rebuilds; true while
    // time is left.
    bool Tick(float seconds);

    float Elapsed() const { return m_elapsed; }
    float Total() const { return m_total; }
    // How many clocks exist.
    static uint32_t Count();

private:
    void Rebuild();

    HGrDynaset m_dynaset = nullptr;
    float m_elapsed = 0;
    FrameRect m_rect = {0, 0, 0, 0};
    float m_total = 0;
};
