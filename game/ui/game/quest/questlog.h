// The quest log window's rules: which row it selects when it opens, the
// abandon button's state, and where its children go.
#pragma once

#include <cstdint>

#include "game/ui/game/quest/questgroup.h"

// The row selected when the window opens: the active quest when its marker
// is set or there is no mission row, else the mission row when it exists,
// else nothing.
QuestTag QuestLogInitialSelection(bool hasActive, uint32_t activeQuest, bool activeHasMarker, bool missionRow);

// Tooltip text ids of the abandon button.
enum : uint32_t {
    QUEST_TEXT_ABANDON_ONLY_OUTPOST = 1119,
    QUEST_TEXT_ABANDON_NEVER = 73947,
};
struct QuestAbandonState {
    bool shown;
    bool enabled;
    uint32_t tipText;  // 0: no tooltip
};
// The button for the selected row: hidden for local quests, the mission row
// and nothing; a quest that cannot be abandoned keeps its tooltip everywhere
// (the flag is tested first); elsewhere than an outpost it is disabled.
QuestAbandonState QuestLogAbandonState(const QuestTag& selected, uint32_t questFlags, bool inOutpost);

// The window's layout in client coordinates (the vertical axis grows
// upward). Heights are the children's measured heights; listAsk is what the
// list view asks for inside its area.
struct QuestLogLayoutIn {
    float width, height;
    float headingHeight;
    float listAsk;
    bool buttonShown;
    float buttonWidth, buttonHeight;  // measured
    float captionHeight;
};
struct QuestRect {
    float x0, y0, x1, y1;
};
struct QuestLogLayoutOut {
    QuestRect heading, list, button, caption, detail;
};
constexpr float QUEST_LOG_LIST_SHARE = 0.4f;
constexpr float QUEST_LOG_LIST_MIN_HEIGHT = 80;
constexpr float QUEST_LOG_BUTTON_MIN_WIDTH = 100;
QuestLogLayoutOut QuestLogLayout(const QuestLogLayoutIn& in);
