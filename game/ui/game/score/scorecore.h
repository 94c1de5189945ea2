// The score boards of a match without the frame system: where the score
// boxes stand, what a box shows and when it flashes, the summary line's
// modes and pulses, and the score chart's strip geometry, time labels and
// scroll range. The frames over them only apply what these decide.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"

// ---------------------------------------------------------------------------
// Score boxes.

constexpr uint32_t SCORE_BOX_COUNT = 6;  // box ids 0-5 have a slot
constexpr float SCORE_BOX_WIDTH = 150;
constexpr float SCORE_BOX_SLOT_HEIGHT = 100;
constexpr float SCORE_BOX_GAP = 8;
constexpr uint32_t SCORE_BOX_ICON_NONE = 18;
constexpr uint32_t SCORE_BOX_ICON_IMAGES = 18;

// Record flags.
constexpr uint32_t SCORE_BOX_FLAG_TEXT_STYLE = 0x1;
constexpr uint32_t SCORE_BOX_FLAG_CLOCK = 0x2;
constexpr uint32_t SCORE_BOX_FLAG_TIP = 0x4;

// Corner code bits of the container.
constexpr uint32_t SCORE_CORNER_RIGHT = 0x1;
constexpr uint32_t SCORE_CORNER_LOWER = 0x2;
constexpr uint32_t SCORE_CORNER_TALL = 0x4;

// The container's corner code from its centre and size in root units (the
// vertical axis grows upward).
uint32_t ScoreBoxesCornerCode(float centreX, float centreY, float width, float height,
                              float rootWidth, float rootHeight);

// The container's wanted size for the space it is offered.
void ScoreBoxesMeasure(float availWidth, float availHeight, float* width, float* height);

// The rectangle of box `boxId` measured `boxHeight` high (at most a slot) in
// a container of the given size and corner code. False (nothing written)
// for box ids without a slot.
bool ScoreBoxesSlot(uint32_t corner, uint32_t boxId, float width, float height, float boxHeight,
                    float* x, float* y);

// Whether an icon value shows an image (else the icon child goes).
bool ScoreBoxIconShown(uint32_t icon);
// Whether the icon is tinted with the team colour: the id comes from the
// server, and colour 0 (and ids past the team table) tint nothing.
bool ScoreBoxIconTinted(uint32_t teamColorId);

// Text B's flash: only an update that changes (or first brings) the text.
bool ScoreBoxTextBFlashes(bool isUpdate, bool hadText, const std::wstring& oldText,
                          const std::wstring& newText);

// ---------------------------------------------------------------------------
// Score summary.

struct ScoreSummaryInput {
    uint32_t teamA;
    const wchar_t* textA;  // null: none
    uint32_t teamB;
    const wchar_t* textB;
};

// What applying one record does to the summary's lines.
struct ScoreSummaryPlan {
    bool twoTeam;
    bool removeTeamLines;   // children 0 and 1 go (single mode)
    bool removeSingleLine;  // child 4 goes (two-team mode)
    bool pulse[2];          // side A, side B
};

// The kept texts of the summary between records.
struct ScoreSummaryState {
    bool created = false;
    std::wstring textA, textB;
    bool hadA = false, hadB = false;
};

// Applies a record (the first one creates) and returns what changes; the
// state keeps the new texts.
ScoreSummaryPlan ScoreSummaryApply(ScoreSummaryState* state, const ScoreSummaryInput& record);

// The pulse's place for a side in the text line's rectangle.
void ScoreSummaryPulsePlace(uint32_t side, float x, float y, float w, float h, float* px,
                            float* py, float* size);

// ---------------------------------------------------------------------------
// Score chart.

constexpr uint32_t SCORE_KINDS = 3;
constexpr float SCORE_CHART_SLICE_STEP = 32.0f / 15.0f;
constexpr float SCORE_CHART_AXIS = 12;
constexpr float SCORE_CHART_HALF_WIDTH = 1.5f;

struct ScoreChartVertex {
    float x, y, z, u, v;
};

// The height of value v in a chart `height` high.
float ScoreChartValueY(uint32_t value, float height);

// The vertex and index counts of one series of n samples at a scroll.
void ScoreChartSeriesCounts(uint32_t sampleCount, uint32_t scroll, float width,
                            uint32_t* vertexCount, uint32_t* indexCount);

// Builds the strip of one series (counts as above).
void ScoreChartBuildSeries(const uint32_t* samples, uint32_t sampleCount, uint32_t scroll,
                           float width, float height, TArray<ScoreChartVertex>* vertices,
                           TArray<uint16_t>* indices);

// The time label of a second value ("%02u:%02u", with hours from 3600 on).
std::wstring ScoreChartLabelText(uint32_t seconds);

// The label places of a view: x from scroll rounded down to 32, below
// floor(width) + start + 32, with the seconds of each.
struct ScoreChartLabelPlace {
    uint32_t x, seconds;
};
void ScoreChartLabelPlaces(uint32_t scroll, float width, TArray<ScoreChartLabelPlace>* out);

// The chart's extent for a slice count.
uint32_t ScoreChartExtent(uint32_t sliceCount, float width);

// The window's reaction to an extent with the scroll bar at `position` of
// range 0..`rangeMax`: false when nothing changes; else the new range
// maximum, and *moveTo set (with *move true) when the view followed the end.
bool ScoreChartOnExtent(uint32_t extent, uint32_t position, uint32_t rangeMax,
                        uint32_t* newMax, bool* move, uint32_t* moveTo);

// The scroll position of a bar position: rounded down to even.
uint32_t ScoreChartScroll(uint32_t position);
