// The score boards' frames: the summary line of the game view (its child
// 100) and the pulse effect the summary sets beside a changed text.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/game/compass/compass.h"

enum : uint32_t {
    SCORE_MSG_UPDATE = 70,  // summary: param the next record
};

// The summary line. Create parameter and SCORE_MSG_UPDATE: the record of
// the character client's summary broadcast (CharMsgValues158: team colour
// ids A and B and an unread word, then texts A and B).
int ScoreSummaryProc(const FrameMsgHdr* hdr, void* param, void* out);

// The pulsing marker beside a changed text is the compass's quest marker
// effect (CompassQuestEffectProc, game/ui/game/compass/compass.h).

// What the score boxes ask of the game: the clock of a box (milliseconds,
// the mission client's) and its text, the tooltip background they push, and
// the icon image of a box (teamColorId 0: untinted).
struct ScoreBoxHooks {
    uint32_t (*clockMs)(uint32_t boxId);
    const wchar_t* (*formatClock)(uint32_t seconds);
    FrameProc tipProc;
    void (*setIcon)(uint32_t iconFrameId, uint32_t icon, uint32_t teamColorId);
};
void ScoreBoxesSetHooks(const ScoreBoxHooks* hooks);  // null: the game's

enum : uint32_t {
    SCORE_BOX_MSG_UPDATE = 70,  // box: param the MissionScoreMsg
};

// The container of the score boxes (the mission status display's child 0):
// one box per record of the mission client's score broadcasts.
int ScoreBoxesProc(const FrameMsgHdr* hdr, void* param, void* out);
// One box. Create parameter and SCORE_BOX_MSG_UPDATE: a MissionScoreMsg.
int ScoreBoxProc(const FrameMsgHdr* hdr, void* param, void* out);

// Installs the game's answers: the mission client's clocks and their text
// and the game's tooltip background (the icon art is not wired yet: boxes
// keep an empty icon frame).
void ScoreBoxesUseGame();

// The character client's score history, for the chart.
struct ScoreHistorySource;
const ScoreHistorySource* ScoreHistoryGameSource();

// The game view's handling of the summary broadcast until the view takes it
// over: the first record makes the summary its child 100 (depth layer 3),
// later ones go to it as SCORE_MSG_UPDATE. Returns the summary frame.
constexpr uint32_t SCORE_SUMMARY_CHILD = 100;
uint32_t ScoreSummaryOnBroadcast(uint32_t viewFrameId, const void* record);
