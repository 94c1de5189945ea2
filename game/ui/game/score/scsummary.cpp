// The score summary line: single or two-team mode, the lines each mode
// keeps and the pulse of a side whose text changed.
#include <algorithm>

#include "game/ui/game/score/scorecore.h"

ScoreSummaryPlan ScoreSummaryApply(ScoreSummaryState* state, const ScoreSummaryInput& record) {
    ScoreSummaryPlan plan = {};
    plan.twoTeam = record.teamA != 0 || record.teamB != 0;
    plan.removeTeamLines = !plan.twoTeam;
    // A two-team record takes the single white line away, as a single
    // record takes the team lines away.
    plan.removeSingleLine = plan.twoTeam;
    const bool firstRecord = !state->created;
    if (plan.twoTeam && !firstRecord) {
        plan.pulse[0] = record.textA && state->hadA && state->textA != record.textA;
        plan.pulse[1] = record.textB && state->hadB && state->textB != record.textB;
    }
    state->created = true;
    state->hadA = record.textA != nullptr;
    state->hadB = record.textB != nullptr;
    state->textA = record.textA ? record.textA : L"";
    state->textB = record.textB ? record.textB : L"";
    return plan;
}

void ScoreSummaryPulsePlace(uint32_t side, float x, float y, float w, float h, float* px,
                            float* py, float* size) {
    *size = 2 * std::max(h, 24.0f);
    *px = side == 0 ? x + 12 : x + w - 12;
    *py = y + h / 2;
}
