// Internal to the graphics layer: the frame step of the performance counters,
// the counters the layer's own modules add to, the device's frame-time graph
// and the back end's graph queries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/gr/gr.h"

// The running counters; the layer's modules add to theirs directly.
extern uint32_t g_grCounters[GR_COUNTERS];

// One frame ends: counter 4 + 1 and a snapshot into the one-second history.
void GrPerfFrameStep();

// The device's "Frame Time (ms)" graph.
HGrPerfGraph IGrPerfGraphCreateFrameTime();

// Back-end queries: a graph's description (series and toggle counts 0 when
// the id names no graph), and the toggle state the user changed.
void IGrPerfGraphGetData(uint32_t graph, const wchar_t** title, uint32_t* seriesCount,
                         const wchar_t* const** seriesNames, const uint32_t** seriesColors,
                         const float** range, uint32_t* toggleCount,
                         const wchar_t* const** toggleNames, uint32_t* toggleState);
void IGrPerfGraphSetToggles(uint32_t graph, uint32_t toggleState);

// The graph's sample buffer (for the tests).
const float* IGrPerfGraphSamples(HGrPerfGraph graph);
uint32_t IGrPerfGraphId(HGrPerfGraph graph);

// The millisecond clock of the history (for the tests); returns the old one.
using GrPerfClockProc = uint32_t (*)();
GrPerfClockProc IGrPerfSetClock(GrPerfClockProc clock);
// Forgets the history and the counters (for the tests).
void IGrPerfReset();

// The diagnostic line of GrPerfReportBlit.
std::string IGrPerfBlitReportText(const char* label, uint32_t destFormat, uint32_t sourceFormat,
                                  uint32_t flags);
