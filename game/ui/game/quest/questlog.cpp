// The quest log window's rules.
#include "game/ui/game/quest/questlog.h"

namespace {

// Works out the quest log's opening selection, its abandon button state and its child rectangles
// from the arguments alone, with no frame calls and no stored state. The window asks for the
// selection once, on creation, and for the other two whenever its page or layout changes. The
// layout runs from the top edge down, each block lowering the top for the next.
constexpr float QUEST_LOG_HEADING_GAP = 4;
constexpr float QUEST_LOG_LIST_INSET = 2;
constexpr float QUEST_LOG_LIST_GAP = 4;
constexpr float QUEST_LOG_ROW_GAP = 5;

float QuestLogMax(float a, float b) {
    return a > b ? a : b;
}

float QuestLogMin(float a, float b) {
    return a < b ? a : b;
}

}  // namespace

QuestTag QuestLogInitialSelection(bool hasActive, uint32_t activeQuest, bool activeHasMarker, bool missionRow) {
    const QuestTag mission = {QUEST_TYPE_MISSION, 0xFFFFFFFFu};
    if (hasActive) {
        // With quest 42 active but unmarked, a mission row wins; without that row, 42 is still
        // selected.
        if (activeHasMarker || !missionRow)
            return QuestTag{QUEST_TYPE_CHALLENGE, activeQuest};
        return mission;
    }
    return missionRow ? mission : QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu};
}

QuestAbandonState QuestLogAbandonState(const QuestTag& selected, uint32_t questFlags, bool inOutpost) {
    if (selected.questType != QUEST_TYPE_CHALLENGE || (questFlags & QUEST_FLAG_LOCAL))
        return QuestAbandonState{false, false, 0};
    if (questFlags & QUEST_FLAG_NO_ABANDON)
        return QuestAbandonState{true, false, QUEST_TEXT_ABANDON_NEVER};
    if (!inOutpost)
        return QuestAbandonState{true, false, QUEST_TEXT_ABANDON_ONLY_OUTPOST};
    return QuestAbandonState{true, true, 0};
}

QuestLogLayoutOut QuestLogLayout(const QuestLogLayoutIn& in) {
    QuestLogLayoutOut out = {};
    float top = in.height;
    out.heading = QuestRect{0, top - in.headingHeight, in.width, top};
    top -= in.headingHeight + QUEST_LOG_HEADING_GAP;

    // The list: inset on both sides, in the upper share of what is left,
    // never lower than the minimum.
    const float area = QuestLogMax(top, 0) * QUEST_LOG_LIST_SHARE;
    // The minimum is applied last, so it beats the share: height 104 less a heading of 20 and its
    // gap leaves 80, whose share is 32, yet the list gets 80.
    const float listHeight = QuestLogMax(QUEST_LOG_LIST_MIN_HEIGHT, QuestLogMin(in.listAsk, area));
    out.list = QuestRect{QUEST_LOG_LIST_INSET, top - listHeight, in.width - QUEST_LOG_LIST_INSET, top};
    top -= listHeight + QUEST_LOG_LIST_GAP;

    // The row of the button (right) and the caption (left).
    const float buttonWidth = in.buttonShown ? QuestLogMax(QUEST_LOG_BUTTON_MIN_WIDTH, in.buttonWidth) : 0;
    const float buttonHeight = in.buttonShown ? in.buttonHeight : 0;
    out.button = QuestRect{in.width - buttonWidth, top - buttonHeight, in.width, top};
    out.caption = QuestRect{0, top - in.captionHeight, in.width - buttonWidth, top};
    top -= QuestLogMax(buttonHeight, in.captionHeight) + QUEST_LOG_ROW_GAP;

    // A window too short for the rows above gives a detail view of zero height, not a negative
    // one.
    out.detail = QuestRect{0, 0, in.width, QuestLogMax(top, 0)};
    return out;
}
