// The score chart's state: team series, kind, scroll, the geometry rebuilt
// once per frame when dirty and the cached time labels of the view.
#include <cmath>

#include "base/rtl/log.h"
#include "game/ui/game/score/scorecore.h"

// Keeps the score chart's state and puts off the geometry work: a change of kind, scroll, size or
// data raises m_dirty, and the next PreRender turns each team's samples into vertices and indices.
// Time labels don't wait for that flag; they are placed again at once when the scroll or width
// changes. A null source is allowed and gives labels without series.
ScoreHistoryModel::ScoreHistoryModel(const ScoreHistorySource* source, uint32_t kind)
    : m_source(source), m_kind(kind < SCORE_KINDS ? kind : 2) {
    BuildLabels();
    ReloadTeams();
}

// The old series go with their switches, so a team switched off before a reload comes back
// enabled.
void ScoreHistoryModel::ReloadTeams() {
    m_series.Truncate(0);
    uint32_t cursor = 0, team = 0;
    // Team 0 has no colour: a series of it is not charted.
    while (m_source && m_source->nextTeam(&cursor, &team)) {
        if (team != 0)
            m_series.Add(Series{team, true, {}, {}});
    }
    m_dirty = true;
}

bool ScoreHistoryModel::SetSeriesEnabled(uint32_t index, bool enabled) {
    if (index >= m_series.Count()) {
        LogMsg(LOG_WARNING, L"ScoreHistory: series %u of %u cannot be switched", index, m_series.Count());
        return false;
    }
    // m_dirty stays as it is: PreRender builds disabled series too, so their geometry is ready
    // when switched on.
    m_series[index].enabled = enabled;
    return true;
}

bool ScoreHistoryModel::SetKind(uint32_t kind) {
    if (kind >= SCORE_KINDS)
        return false;
    m_kind = kind;
    m_dirty = true;
    BuildLabels();
    return true;
}

void ScoreHistoryModel::SetScroll(uint32_t position) {
    m_scroll = ScoreChartScroll(position);
    m_dirty = true;
    BuildLabels();
}

bool ScoreHistoryModel::Layout(float width, float height, uint32_t* extent) {
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        // Same scroll, new size: this call is for its side effects, the dirty flag and labels for
        // the new width.
        SetScroll(m_scroll);
    }
    // Later calls leave *extent untouched; growth is then reported through OnSlice.
    if (!m_extentPending)
        return false;
    m_extentPending = false;
    m_samples.Truncate(0);
    if (m_series.Count() && m_source)
        m_source->getColumn(m_series[0].team, m_kind, &m_samples);
    m_dirty = true;
    *extent = ScoreChartExtent(m_samples.Count(), m_width);
    return true;
}

uint32_t ScoreHistoryModel::OnSlice(uint32_t sliceCount) {
    m_dirty = true;
    return ScoreChartExtent(sliceCount, m_width);
}

bool ScoreHistoryModel::PreRender() {
    if (!m_dirty)
        return false;
    for (unsigned i = 0; i < m_series.Count(); ++i) {
        // getColumn appends to this shared buffer, so without the reset a team would also get the
        // samples of the team before it.
        m_samples.Truncate(0);
        if (m_source)
            m_source->getColumn(m_series[i].team, m_kind, &m_samples);
        ScoreChartBuildSeries(m_samples.Ptr(), m_samples.Count(), m_scroll, m_width, m_height,
                              &m_series[i].vertices, &m_series[i].indices);
    }
    m_dirty = false;
    ++m_rebuilds;
    return true;
}

void ScoreHistoryModel::BuildLabels() {
    ScoreChartLabelPlaces(m_scroll, m_width, &m_labels);
    for (unsigned k = 0; k < m_labels.Count(); ++k) {
        const uint32_t seconds = m_labels[k].seconds;
        // emplace inserts only when the key is absent, so the text is formatted once and scrolling
        // back reuses it.
        if (m_labelCache.emplace(seconds, std::wstring()).second) {
            m_labelCache[seconds] = ScoreChartLabelText(seconds);
            ++m_labelsMade;
        }
    }
}

const std::wstring& ScoreHistoryModel::LabelText(uint32_t index) const {
    return m_labelCache.at(m_labels[index].seconds);
}
