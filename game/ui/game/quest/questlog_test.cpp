#include "game/ui/game/quest/questlog.h"
#include "testsupport/vh_test.h"

namespace {

const QuestTag kMission = {QUEST_TYPE_MISSION, 0xFFFFFFFFu};
const QuestTag kNone = {QUEST_TYPE_NONE, 0xFFFFFFFFu};

// The row selected on opening: an active quest without a marker yields to
// the mission row.
TEST(QuestLog, InitialSelectionTable) {
    const struct {
        bool hasActive;
        bool marker;
        bool missionRow;
        QuestTag selected;
    } cases[] = {
        {true, true, true, {QUEST_TYPE_CHALLENGE, 42}},
        {true, false, true, kMission},
        {true, false, false, {QUEST_TYPE_CHALLENGE, 42}},
        {true, true, false, {QUEST_TYPE_CHALLENGE, 42}},
        {false, false, true, kMission},
        {false, true, true, kMission},
        {false, false, false, kNone},
    };
    for (const auto& c : cases) {
        const QuestTag got = QuestLogInitialSelection(c.hasActive, 42, c.marker, c.missionRow);
        EXPECT_EQ(c.selected, got) << c.hasActive << c.marker << c.missionRow;
    }
}

// The abandon button: hidden, disabled with a tooltip, or enabled.
TEST(QuestLog, AbandonStateTable) {
    const QuestTag quest = {QUEST_TYPE_CHALLENGE, 7};
    const struct {
        QuestTag selected;
        uint32_t flags;
        bool outpost;
        bool shown;
        bool enabled;
        uint32_t tip;
    } cases[] = {
        {quest, 0, true, true, true, 0},
        {quest, 0, false, true, false, 1119},
        {quest, QUEST_FLAG_NO_ABANDON, true, true, false, 73947},
        {quest, QUEST_FLAG_NO_ABANDON, false, true, false, 73947},
        {quest, QUEST_FLAG_LOCAL, true, false, false, 0},
        {quest, QUEST_FLAG_LOCAL | QUEST_FLAG_NO_ABANDON, false, false, false, 0},
        {kMission, 0, true, false, false, 0},
        {kNone, 0, true, false, false, 0},
    };
    for (const auto& c : cases) {
        const QuestAbandonState state = QuestLogAbandonState(c.selected, c.flags, c.outpost);
        EXPECT_EQ(c.shown, state.shown) << c.flags << c.outpost;
        EXPECT_EQ(c.enabled, state.enabled) << c.flags << c.outpost;
        EXPECT_EQ(c.tip, state.tipText) << c.flags << c.outpost;
    }
}

// The list takes at most 40 % of what the heading leaves and at least 80;
// the button is at least 100 wide; the detail view fills the rest.
TEST(QuestLog, Layout) {
    const struct {
        float height;
        float listAsk;
        bool buttonShown;
        float buttonWidth;
        float listHeight;
        float buttonX0;
    } cases[] = {
        {524, 1000, true, 60, 200, 300},  // asks too much: 40 % of 500
        {524, 120, true, 130, 120, 270},  // asks less: what it asks
        {524, 10, false, 60, 80, 400},    // asks little: 80; no button
        {104, 1000, true, 60, 80, 300},   // small window: still 80
    };
    for (const auto& c : cases) {
        QuestLogLayoutIn in = {400, c.height, 20, c.listAsk, c.buttonShown, c.buttonWidth, 24, 16};
        const QuestLogLayoutOut out = QuestLogLayout(in);
        EXPECT_FLOAT_EQ(c.height - 20, out.heading.y0);
        EXPECT_FLOAT_EQ(c.height, out.heading.y1);
        EXPECT_FLOAT_EQ(c.height - 24, out.list.y1);
        EXPECT_FLOAT_EQ(c.listHeight, out.list.y1 - out.list.y0) << c.listAsk;
        EXPECT_FLOAT_EQ(2, out.list.x0);
        EXPECT_FLOAT_EQ(398, out.list.x1);
        const float rowTop = out.list.y0 - 4;
        EXPECT_FLOAT_EQ(rowTop, out.caption.y1);
        EXPECT_FLOAT_EQ(c.buttonX0, out.button.x0);
        EXPECT_FLOAT_EQ(c.buttonX0, out.caption.x1);
        const float rowHeight = c.buttonShown ? 24 : 16;
        EXPECT_FLOAT_EQ(rowTop - rowHeight - 5 > 0 ? rowTop - rowHeight - 5 : 0, out.detail.y1);
        EXPECT_FLOAT_EQ(0, out.detail.y0);
    }
}

}  // namespace
