// The score boxes' answers from the game: the mission client's clocks, the
// clock text and the game's tooltip background; the chart's history.
#include "game/char/charscore.h"
#include "game/const/consttime.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/score/scorecore.h"

namespace {

const ScoreBoxHooks s_scoreBoxGameHooks = {MissionCliScoreGetTime, ConstTimeFormatClock, UiCtlTipProc, nullptr};
const ScoreHistorySource s_scoreHistoryGameSource = {CharCliScoreNextSeries, CharCliScoreGetColumn};

}  // namespace

void ScoreBoxesUseGame() {
    ScoreBoxesSetHooks(&s_scoreBoxGameHooks);
}

const ScoreHistorySource* ScoreHistoryGameSource() {
    return &s_scoreHistoryGameSource;
}
