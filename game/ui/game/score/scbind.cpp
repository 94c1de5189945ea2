// The score boxes' answers from the game: the mission client's clocks, the
// clock text and the game's tooltip background.
#include "game/const/consttime.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/score/score.h"

namespace {

const ScoreBoxHooks s_scoreBoxGameHooks = {MissionCliScoreGetTime, ConstTimeFormatClock, UiCtlTipProc, nullptr};

}  // namespace

void ScoreBoxesUseGame() {
    ScoreBoxesSetHooks(&s_scoreBoxGameHooks);
}
