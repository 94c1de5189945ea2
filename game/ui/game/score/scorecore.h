// The score boards of a match without the frame system: where the score
// boxes stand, what a box shows and when it flashes, the summary line's
// modes and pulses, and the score chart's strip geometry, time labels and
// scroll range. The frames over them only apply what these decide.
#pragma once

#include <cstdint>
#include <map>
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

// The window's scroll bar notifications: 6 and 7 step 32 units right and
// left, 8 and 9 page 128, 10 sets the notification's parameter; the result
// stays within 0..rangeMax. False (nothing written) for other codes.
bool ScoreChartScrollStep(uint32_t code, uint32_t position, uint32_t param, uint32_t rangeMax,
                          uint32_t* newPosition);

// The drop list's items list the kinds 2, 0, 1 in that order. An item past
// them gives SCORE_KINDS (no kind).
uint32_t ScoreChartKindOfItem(uint32_t item);
uint32_t ScoreChartItemOfKind(uint32_t kind);  // kind below SCORE_KINDS

// ---------------------------------------------------------------------------
// The score chart's state without the graphics: the team series and their
// switches, the score kind, the scroll, the geometry rebuilt once per frame
// when dirty, and the time labels of the view from a cache kept per second
// value.

struct ScoreHistorySource {
    // The next team with history after *cursor (start at 0); false at the end.
    bool (*nextTeam)(uint32_t* cursor, uint32_t* team);
    // Appends the team's values of a kind, one per slice.
    void (*getColumn)(uint32_t team, uint32_t kind, TArray<uint32_t>* out);
};

class ScoreHistoryModel {
public:
    ScoreHistoryModel(const ScoreHistorySource* source, uint32_t kind);

    void ReloadTeams();
    uint32_t SeriesCount() const { return m_series.Count(); }
    uint32_t SeriesTeam(uint32_t index) const { return m_series[index].team; }
    bool SeriesEnabled(uint32_t index) const { return m_series[index].enabled; }
    // An index past the series changes nothing (false).
    bool SetSeriesEnabled(uint32_t index, bool enabled);
    // A kind of CHAR_SCORES_TEAM or more changes nothing (false).
    bool SetKind(uint32_t kind);
    uint32_t Kind() const { return m_kind; }

    void SetScroll(uint32_t position);
    uint32_t Scroll() const { return m_scroll; }

    // The frame's size; true (with the extent) the first time, when the
    // window learns the scroll range.
    bool Layout(float width, float height, uint32_t* extent);
    // A slice was appended: geometry dirty; the extent for the window.
    uint32_t OnSlice(uint32_t sliceCount);

    // Rebuilds every series when dirty (once per frame); true when it did.
    bool PreRender();
    const TArray<ScoreChartVertex>& SeriesVertices(uint32_t index) const { return m_series[index].vertices; }
    const TArray<uint16_t>& SeriesIndices(uint32_t index) const { return m_series[index].indices; }
    uint32_t Rebuilds() const { return m_rebuilds; }

    // The labels of the view (text, x); labels are made once per second value.
    uint32_t LabelCount() const { return m_labels.Count(); }
    const std::wstring& LabelText(uint32_t index) const;
    uint32_t LabelX(uint32_t index) const { return m_labels[index].x; }
    uint32_t LabelsMade() const { return m_labelsMade; }

private:
    struct Series {
        uint32_t team;
        bool enabled;
        TArray<ScoreChartVertex> vertices;
        TArray<uint16_t> indices;
    };
    void BuildLabels();
    const ScoreHistorySource* m_source;
    uint32_t m_kind;
    uint32_t m_scroll = 0;
    float m_width = 512, m_height = 256;
    bool m_dirty = true, m_extentPending = true;
    TArray<Series> m_series;
    TArray<uint32_t> m_samples;
    TArray<ScoreChartLabelPlace> m_labels;
    std::map<uint32_t, std::wstring> m_labelCache;  // by seconds
    uint32_t m_rebuilds = 0, m_labelsMade = 0;
};
