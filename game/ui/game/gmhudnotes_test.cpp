// The HUD's notes in real frame queues on the root frame, with the real
// text system and character client, the test clock driving their timers
// and fades, and their sounds and broadcasts recorded: the balloons'
// reading times and cuts, the chat line a shown balloon adds, the hint's
// skill or picture, and the blurb's panel, bullets and timing.
#include <string>
#include <vector>

#include "base/rtl/time.h"
#include "engine/controls/ctllist.h"
#include "game/char/charsrv.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charequip.h"
#include "game/char/charskill.h"
#include "game/comm/comm.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmbundle.h"
#include "game/ui/game/gmdmgmonitor.h"
#include "game/ui/game/gmagentdialogue.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmhint.h"
#include "game/ui/game/gmhudnote.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

std::vector<uint32_t> s_notesSounds;
std::vector<uint32_t> s_notesHintsShown;
struct NotesChatLine {
    uint32_t channel;
    std::wstring text, name;
    uint32_t agent, reserved;
};
std::vector<NotesChatLine> s_notesChat;

const GmHudNoteTestHooks NOTES_HOOKS = {[](uint32_t fileId) { s_notesSounds.push_back(fileId); }};

int NotesListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_AGENT_MESSAGE) {
        const auto* line = static_cast<const CommAgentChatLine*>(param);
        s_notesChat.push_back({line->channel, line->text ? line->text : L"", line->name ? line->name : L"",
                               line->agent, line->reserved});
        return 1;
    }
    if (hdr->msgId == GM_HINT_MSG_SHOWN) {
        s_notesHintsShown.push_back(*static_cast<const uint32_t*>(param));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A literal as coded text (text 8 of its one string).
std::wstring NotesCoded(const std::wstring& literal) {
    return TextEncode(8, {{TEXT_PARAM_STR1, literal.c_str()}});
}

constexpr uint32_t NOTES_SPEAKER = 41;

class GmHudNotesTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        IUiFrameQueueReset();
        s_notesSounds.clear();
        s_notesChat.clear();
        s_notesHintsShown.clear();
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        TimeUseContextClock();
        GmHudNoteSetTestHooks(&NOTES_HOOKS);
        const uint32_t listener = FrameCreate(m_root, 0, 900, NotesListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, CHAR_MSG_AGENT_MESSAGE);
        FrameRegisterBroadcast(listener, GM_HINT_MSG_SHOWN);
    }
    void TearDown() override {
        GmHudNoteSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
        TimeUseRealClock();
        IUiFrameQueueReset();
    }
    uint32_t Queue(uint32_t code, uint32_t priority) {
        const uint32_t queue = FrameCreate(m_root, 0, code, UiFrameQueueProc, &priority, nullptr);
        FrameSetRect(queue, {100, 100}, {600, 300});
        return queue;
    }
    static uint32_t Add(uint32_t queue, uint32_t code, FrameProc proc, const void* create) {
        UiPlacementItemCreate item = {0, code, proc, const_cast<void*>(create)};
        uint32_t entry = 0;
        FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &item, &entry);
        return entry;
    }
    uint32_t Balloon(uint32_t queue, uint32_t code, const std::wstring& words, uint32_t displayMs) {
        m_words.push_back(NotesCoded(words));
        const GmNpcDialogueCreate create = {NOTES_SPEAKER, L"Orla Venn", m_words.back().c_str(), displayMs};
        return Add(queue, code, GmNpcDialogueItemProc, &create);
    }
    // ms of the test clock in steps of at most 100 ms: the frame system's
    // ticks and updates (timers, fades, text decodes).
    void Run(uint32_t ms) {
        while (ms) {
            uint32_t step = ms < 100 ? ms : 100;
            ms -= step;
            TimeAdvance(step);
            uint32_t consumed = 0, result[2] = {};
            EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
            IFrameOnElapsed(&elapsedHdr, &step);
            EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
            IFrameOnUpdate(&updateHdr, &step);
            IFrameContentUpdate(float(step) / 1000.0f);
        }
    }
    std::vector<std::wstring> m_words;
};

// A balloon given 4 s of display time runs timer 0 for 5 s (the reading
// time and the fade in); showing plays the dialogue sound and puts the line
// in the chat log; after the time it leaves the queue and its fade-out
// destroys it.
TEST_F(GmHudNotesTest, ABalloonShowsForItsTimeAndTellsTheChatLog) {
    const uint32_t queue = Queue(92, 3);
    const uint32_t balloon = Balloon(queue, 1, L"the words", 4000);
    ASSERT_TRUE(balloon);
    EXPECT_EQ(IUiFrameQueueActive(), balloon);
    EXPECT_FLOAT_EQ(GmNpcDialogueGetDisplaySeconds(balloon), 5.0f);
    EXPECT_EQ(s_notesSounds, std::vector<uint32_t>{GM_NPC_DIALOGUE_SOUND_SHOWN});
    ASSERT_EQ(s_notesChat.size(), 1u);
    EXPECT_EQ(s_notesChat[0].channel, 11u);
    EXPECT_EQ(s_notesChat[0].text, NotesCoded(L"the words"));
    EXPECT_EQ(s_notesChat[0].name, L"Orla Venn");
    EXPECT_EQ(s_notesChat[0].agent, NOTES_SPEAKER);
    EXPECT_EQ(s_notesChat[0].reserved, 1u);
    Run(4900);
    EXPECT_EQ(IUiFrameQueueActive(), balloon);
    Run(200);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    EXPECT_TRUE(FrameIsValid(balloon));
    Run(1100);
    EXPECT_FALSE(FrameIsValid(balloon));
}

// A balloon of 10 s shown while another waits is cut to 4 s; a newcomer
// 2 s after the show cuts the rest to 2 s; one after 4 s ends it at once.
TEST_F(GmHudNotesTest, WaitingBalloonsCutTheShownOne) {
    struct Case {
        const char* name;
        bool waiting;           // a second balloon waits before the first shows
        uint32_t newcomerAtMs;  // 0: none
        uint32_t endsAfterMs;   // from the show
    };
    const Case cases[] = {
        {"alone", false, 0, 11000},
        {"one waits", true, 0, 4000},
        {"newcomer after 2 s", false, 2000, 4000},
        {"newcomer after 4.5 s", false, 4500, 4500},
    };
    for (const Case& c : cases) {
        const uint32_t queue = Queue(92, 3);
        // A balloon of a higher queue holds the screen while both are added.
        const uint32_t blockerQueue = Queue(93, 5);
        const uint32_t blocker = c.waiting ? Balloon(blockerQueue, 1, L"first", 500) : 0;
        const uint32_t shown = Balloon(queue, 1, L"ten seconds", 10000);
        if (c.waiting)
            Balloon(queue, 2, L"waits", 10000);
        if (blocker) {
            FrameDestroy(blocker);
            ASSERT_EQ(IUiFrameQueueActive(), shown) << c.name;
        }
        uint32_t at = 0;
        bool ended = false;
        while (at < 12000 && !ended) {
            if (c.newcomerAtMs && at == c.newcomerAtMs)
                Balloon(queue, 3, L"newcomer", 10000);
            Run(50);
            at += 50;
            ended = IUiFrameQueueActive() != shown;
        }
        EXPECT_TRUE(ended) << c.name;
        EXPECT_NEAR(double(at), double(c.endsAfterMs), 60.0) << c.name;
        FrameDestroy(queue);
        FrameDestroy(blockerQueue);
    }
}

// A left double click destroys a balloon; a single click does not.
TEST_F(GmHudNotesTest, ALeftDoubleClickDestroysABalloon) {
    const uint32_t queue = Queue(92, 3);
    const uint32_t balloon = Balloon(queue, 1, L"click me", 3000);
    FrameMsgMouse single = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(balloon), FRAME_MSG_MOUSE_DOWN, &single, nullptr);
    EXPECT_TRUE(FrameIsValid(balloon));
    FrameMsgMouse right = {1, 1, 5, 5, 1, 2, 0};
    IFrameSend(FrameFromId(balloon), FRAME_MSG_MOUSE_DOWN, &right, nullptr);
    EXPECT_TRUE(FrameIsValid(balloon));
    FrameMsgMouse twice = {0, 1, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(balloon), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    EXPECT_FALSE(FrameIsValid(balloon));
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
}

// Hints without a picture show their text only; they show one after the other, each for its time and the fade,
// and broadcast their id when they show.
TEST_F(GmHudNotesTest, AHintWithoutAPictureShowsItsTextAndTakesItsTurn) {
    const uint32_t queue = Queue(95, 2);
    const std::wstring text = NotesCoded(L"use it");
    const GmHintCreate plain = {0, text.c_str(), 0, 2000, 40};
    const uint32_t hint = Add(queue, 1, GmHintItemProc, &plain);
    ASSERT_TRUE(hint);
    EXPECT_TRUE(FrameGetChild(hint, GM_HINT_CHILD_TEXT));
    EXPECT_EQ(s_notesHintsShown, std::vector<uint32_t>{40});

    const GmHintCreate next = {0, text.c_str(), 0, 2000, 30};
    const uint32_t second = Add(queue, 2, GmHintItemProc, &next);
    EXPECT_FALSE(FrameGetChild(second, GM_HINT_CHILD_PICTURE));
    EXPECT_FALSE(FrameGetChild(second, GM_HINT_CHILD_SKILL));

    Run(2900);
    EXPECT_EQ(IUiFrameQueueActive(), hint);
    Run(200);
    EXPECT_EQ(IUiFrameQueueActive(), second);
    EXPECT_EQ(s_notesHintsShown, (std::vector<uint32_t>{40, 30}));
}

// The blurb: pending lines at creation, a single line has no bullet, a
// second shows the first's, a line with flag bit 1 empties the panel; it
// stays 21 s, fades for 1 s and hides; new lines play their sound.
TEST_F(GmHudNotesTest, TheBlurbCollectsLinesAndFadesAfter21Seconds) {
    const uint32_t queue = Queue(94, 0);
    const uint32_t blurb = Add(queue, 0, GmBlurbItemProc, nullptr);
    // No pending line: the item waits out of the queue.
    ASSERT_TRUE(blurb);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    const uint32_t list = FrameGetChild(blurb, GM_BLURB_CHILD_LIST);
    auto lines = [&] {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, true);
        std::vector<uint32_t> out(items.Ptr(), items.Ptr() + items.Count());
        return out;
    };
    auto bulletShown = [](uint32_t line) {
        const uint32_t bullet = FrameGetChild(line, GM_BLURB_LINE_CHILD_BULLET);
        return bullet && FrameIsShown(bullet);
    };
    const std::wstring one = NotesCoded(L"one"), two = NotesCoded(L"two"), three = NotesCoded(L"three");
    CharMsgInfoLine first = {one.c_str(), 0};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &first, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_FALSE(bulletShown(lines()[0]));
    EXPECT_EQ(s_notesSounds, std::vector<uint32_t>{GM_BLURB_SOUND_NEW_LINES});
    CharMsgInfoLine second = {two.c_str(), 0};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &second, nullptr);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_TRUE(bulletShown(lines()[0]));
    EXPECT_TRUE(bulletShown(lines()[1]));
    // Lines that join a shown panel play nothing more.
    EXPECT_EQ(s_notesSounds.size(), 1u);
    // A new panel starts empty and sounds again.
    CharMsgInfoLine fresh = {three.c_str(), GM_BLURB_LINE_NEW_PANEL};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &fresh, nullptr);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_FALSE(bulletShown(lines()[0]));
    EXPECT_EQ(s_notesSounds.size(), 2u);

    // 21 s from the last show, then 1 s of fade, then hidden.
    Run(20900);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 1.0f);
    Run(200);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    EXPECT_TRUE(FrameIsShown(blurb));
    EXPECT_LT(FrameGetOpacity(blurb), 1.0f);
    Run(1000);
    EXPECT_FALSE(FrameIsShown(blurb));
    EXPECT_TRUE(FrameIsValid(blurb));

    // A line after it hid queues it again with the sound.
    CharMsgInfoLine later = {one.c_str(), 0};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &later, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);
    EXPECT_EQ(s_notesSounds.size(), 3u);
}

}  // namespace

namespace {

uint32_t s_notesMissionsChanged, s_notesSkillsChanged;

int NotesGuideListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == HELP_GUIDE_MSG_MISSIONS_CHANGED) {
        ++s_notesMissionsChanged;
        return 1;
    }
    if (hdr->msgId == HELP_GUIDE_MSG_SKILLS_CHANGED) {
        ++s_notesSkillsChanged;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The help guide's recent lists (with the game-UI context of the root):
// six missions keep the last five, a listed one moves to the head, a map id
// past the mission table is ignored; skill 0 and ids past the table are
// ignored, and 19 skills keep the last 18. Each change is broadcast once.
TEST_F(GmHudNotesTest, TheHelpGuideKeepsTheRecentMissionsAndSkills) {
    ASSERT_TRUE(HelpGuideContextExists());
    HelpGuideContextReset();
    s_notesMissionsChanged = s_notesSkillsChanged = 0;
    const uint32_t listener = FrameCreate(m_root, 0, 901, NotesGuideListenerProc, nullptr, nullptr);
    FrameRegisterBroadcast(listener, HELP_GUIDE_MSG_MISSIONS_CHANGED);
    FrameRegisterBroadcast(listener, HELP_GUIDE_MSG_SKILLS_CHANGED);
    auto missions = [] {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < HelpGuideRecentMissionCount(); ++i)
            ids.push_back(HelpGuideRecentMissionGet(i).missionId);
        return ids;
    };
    for (uint32_t id = 10; id <= 15; ++id)
        HelpGuideAddRecentMission(id, HELP_GUIDE_MAP_OUTPOST);
    EXPECT_EQ(missions(), (std::vector<uint32_t>{15, 14, 13, 12, 11}));
    EXPECT_EQ(s_notesMissionsChanged, 6u);
    HelpGuideAddRecentMission(12, HELP_GUIDE_MAP_OUTPOST);
    EXPECT_EQ(missions(), (std::vector<uint32_t>{12, 15, 14, 13, 11}));
    EXPECT_EQ(s_notesMissionsChanged, 7u);
    // The head again, the same mission as explorable, and map ids past the
    // table (mended: ignored with a line).
    HelpGuideAddRecentMission(12, HELP_GUIDE_MAP_OUTPOST);
    EXPECT_EQ(s_notesMissionsChanged, 7u);
    HelpGuideAddRecentMission(12, HELP_GUIDE_MAP_EXPLORABLE);
    EXPECT_EQ(HelpGuideRecentMissionGet(0).missionMap, uint32_t(HELP_GUIDE_MAP_EXPLORABLE));
    EXPECT_EQ(HelpGuideRecentMissionCount(), 5u);
    vhtest::LogCapture log;
    HelpGuideAddRecentMission(877, HELP_GUIDE_MAP_OUTPOST);
    HelpGuideAddRecentMission(5000, HELP_GUIDE_MAP_EXPLORABLE);
    EXPECT_EQ(HelpGuideRecentMissionGet(0).missionId, 12u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Help guide: map"), 2u);

    HelpGuideAddRecentSkill(0);
    HelpGuideAddRecentSkill(3433);
    EXPECT_EQ(HelpGuideRecentSkillCount(), 0u);
    EXPECT_EQ(s_notesSkillsChanged, 0u);
    for (uint32_t skill = 1; skill <= 19; ++skill)
        HelpGuideAddRecentSkill(skill);
    ASSERT_EQ(HelpGuideRecentSkillCount(), 18u);
    EXPECT_EQ(HelpGuideRecentSkillGet(0), 19u);
    EXPECT_EQ(HelpGuideRecentSkillGet(17), 2u);
    EXPECT_EQ(s_notesSkillsChanged, 19u);
    HelpGuideContextReset();
    EXPECT_EQ(HelpGuideRecentSkillCount(), 0u);
    EXPECT_EQ(HelpGuideRecentMissionCount(), 0u);
}

}  // namespace

namespace {

// Makes agent the controlled character (player 2) with the skills on its bar.
void NotesControl(uint32_t agent, const uint32_t* skills) {
    constexpr uint32_t player = 2;
    CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, player, CHAR_PLAYER_ID_MAX);
    ASSERT_TRUE(record);
    record->agentId = agent;
    ICharCliGetContext()->playerId = player;
    IMissionCliGetContext()->playerId = player;
    ASSERT_EQ(CharCliAgentGetControlled(), agent);
    const uint32_t copies[8] = {};
    CharCliSkillOnBarSet(agent, 8, skills, 8, copies, 1);
}

void NotesUncontrol() {
    ICharCliGetContext()->playerId = 0;
    IMissionCliGetContext()->playerId = 0;
}

// Hint ids 6..13 show the skill of slots 0..7 of the controlled character's
// bar (id 9: slot 3) and no picture, an empty slot shows no skill; a
// picture whose file makes no texture shows no picture.
TEST_F(GmHudNotesTest, AHintShowsTheSkillOfItsSlot) {
    const uint32_t skills[8] = {11, 12, 13, 14, 0, 16, 17, 18};
    NotesControl(17, skills);
    if (HasFatalFailure())
        return;
    const uint32_t queue = Queue(95, 2);
    const std::wstring text = NotesCoded(L"use it");
    struct Case {
        uint32_t hintId;
        bool skill;
    };
    uint32_t code = 1;
    for (const Case& c : {Case{9, true}, Case{6, true}, Case{13, true}, Case{10, false}, Case{14, false},
                          Case{5, false}}) {
        const GmHintCreate create = {0, text.c_str(), 0, 2000, c.hintId};
        const uint32_t hint = Add(queue, code++, GmHintItemProc, &create);
        ASSERT_TRUE(hint);
        EXPECT_EQ(FrameGetChild(hint, GM_HINT_CHILD_SKILL) != 0, c.skill) << c.hintId;
        EXPECT_FALSE(FrameGetChild(hint, GM_HINT_CHILD_PICTURE)) << c.hintId;
    }
    NotesUncontrol();
}

// The damage monitor's entries, found in list order.
std::vector<uint32_t> NotesDmgEntries(uint32_t monitor) {
    TArray<uint32_t> items;
    CtlFrameListGetItems(FrameGetChild(monitor, GM_DMG_MONITOR_CHILD_LIST), &items, true);
    return std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count());
}

GmDmgMonitorHit NotesDmgHit(uint32_t entry) {
    GmDmgMonitorHit hit = {0, 0};
    FrameSendMessage(entry, GM_DMG_MONITOR_MSG_GET_HIT, nullptr, &hit);
    return hit;
}

class GmHudDmgMonitorTest : public GmHudNotesTest {
protected:
    void SetUp() override {
        GmHudNotesTest::SetUp();
        if (HasFatalFailure())
            return;
        for (uint32_t skill = 1; skill < CONST_SKILLS && m_skills.size() < 4; ++skill) {
            if (ConstSkillGet(skill)->nameText)
                m_skills.push_back(skill);
        }
        ASSERT_EQ(m_skills.size(), 4u);
        m_monitor = FrameCreate(m_root, 0, 14, GmDmgMonitorProc, nullptr, L"DamageMonitor");
        m_rowHeight = GmDmgMonitorEntryHeight(m_monitor);
        Size(3 * m_rowHeight);
    }
    void Size(float height) {
        FrameSetRect(m_monitor, {100, 100}, {300, height});
        FrameLayoutPass();
    }
    void Hit(int32_t amount, uint32_t skill) {
        GmDmgMonitorHit hit = {amount, skill};
        FrameBroadcastMessage(GM_DMG_MONITOR_MSG_DAMAGE, &hit, nullptr);
    }
    static void Age(float seconds) {
        FrameMsgPreRender pre = {seconds};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
    }
    std::vector<uint32_t> m_skills;
    uint32_t m_monitor = 0;
    float m_rowHeight = 0;
};

// Three hits of 20 by one skill: one entry with the sum 60 and the count 3
// shown; the skill becomes the help guide's most recent; skill 0 is ignored.
TEST_F(GmHudDmgMonitorTest, HitsOfOneSkillAddUpInOneEntry) {
    HelpGuideContextReset();
    Hit(50, 0);
    EXPECT_TRUE(NotesDmgEntries(m_monitor).empty());
    EXPECT_EQ(HelpGuideRecentSkillCount(), 0u);
    for (int i = 0; i < 3; ++i)
        Hit(20, m_skills[0]);
    const auto entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(NotesDmgHit(entries[0]).amount, 60);
    EXPECT_EQ(NotesDmgHit(entries[0]).skillId, m_skills[0]);
    const uint32_t count = FrameGetChild(entries[0], GM_DMG_MONITOR_CHILD_COUNT);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<wchar_t> coded;
    CtlTextGetCodedText(count, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncode(55319, {{TEXT_PARAM_NUM1, 3u}})));
    ASSERT_EQ(HelpGuideRecentSkillCount(), 1u);
    EXPECT_EQ(HelpGuideRecentSkillGet(0), m_skills[0]);
}

// Three entries fill a monitor three rows high: a fourth skill takes the
// entry hit longest ago (its count starts over); shrinking to 1.75 rows
// keeps entries 0 and 1.
TEST_F(GmHudDmgMonitorTest, AFullMonitorReusesTheLongestIdleEntryAndShrinkingTrims) {
    Hit(10, m_skills[0]);
    Age(1.0f);
    Hit(10, m_skills[1]);
    Hit(10, m_skills[1]);
    Age(1.0f);
    Hit(10, m_skills[2]);
    Age(0.5f);
    auto entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 3u);
    Hit(7, m_skills[3]);
    entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(NotesDmgHit(entries[0]).skillId, m_skills[3]);
    EXPECT_EQ(NotesDmgHit(entries[0]).amount, 7);
    EXPECT_EQ(NotesDmgHit(entries[1]).skillId, m_skills[1]);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entries[0], GM_DMG_MONITOR_CHILD_COUNT)));
    // The second hit of skill 1 reused nothing.
    Hit(1, m_skills[1]);
    EXPECT_EQ(NotesDmgHit(entries[1]).amount, 21);

    Size(1.75f * m_rowHeight);
    entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(NotesDmgHit(entries[0]).skillId, m_skills[3]);
    EXPECT_EQ(NotesDmgHit(entries[1]).skillId, m_skills[1]);
}

// An entry stays fully shown for 4.75 s after its last hit, fades over
// 0.25 s and is then free: the next new skill takes it.
TEST_F(GmHudDmgMonitorTest, EntriesFadeAfterTheirTimeAndAreReused) {
    Hit(10, m_skills[0]);
    auto entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 1u);
    IFrameContentUpdate(0.3f);
    Age(4.7f);
    IFrameContentUpdate(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entries[0]), 1.0f);
    Age(0.1f);
    IFrameContentUpdate(0.3f);
    EXPECT_LT(FrameGetOpacity(entries[0]), 0.05f);
    Age(0.01f);
    EXPECT_EQ(NotesDmgHit(entries[0]).skillId, 0u);
    Hit(5, m_skills[1]);
    entries = NotesDmgEntries(m_monitor);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(NotesDmgHit(entries[0]).skillId, m_skills[1]);
    IFrameContentUpdate(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entries[0]), 1.0f);
}

// The bundle's drop button fades in over 0.15 s when the controlled
// character takes a bundle and out when it goes; others' bundles change
// nothing.
TEST_F(GmHudNotesTest, TheBundleButtonFollowsTheControlledCharactersBundle) {
    const uint32_t skills[8] = {};
    NotesControl(23, skills);
    if (HasFatalFailure())
        return;
    const uint32_t bundle = FrameCreate(m_root, 0, 11, GmBundleProc, nullptr, L"Bundle");
    const uint32_t button = FrameGetChild(bundle, GM_BUNDLE_CHILD_BUTTON);
    auto item = [&] {
        uint32_t shown = 0;
        FrameSendMessage(bundle, GM_BUNDLE_MSG_GET_ITEM, nullptr, &shown);
        return shown;
    };
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 0.0f);
    uint32_t other[2] = {99, 500};
    FrameBroadcastMessage(CHAR_MSG_BUNDLE_TAKEN, other, nullptr);
    EXPECT_EQ(item(), 0u);
    uint32_t taken[2] = {23, 501};
    FrameBroadcastMessage(CHAR_MSG_BUNDLE_TAKEN, taken, nullptr);
    EXPECT_EQ(item(), 501u);
    EXPECT_TRUE(FrameIsEnabled(button));
    IFrameContentUpdate(0.1f);
    EXPECT_NEAR(FrameGetOpacity(button), 0.1f / 0.15f, 0.01f);
    IFrameContentUpdate(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 1.0f);
    uint32_t dropped = 23;
    FrameBroadcastMessage(CHAR_MSG_BUNDLE_DROPPED, &dropped, nullptr);
    EXPECT_EQ(item(), 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    IFrameContentUpdate(0.16f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 0.0f);
    NotesUncontrol();
}

}  // namespace

namespace {

// A picture id shows a 96 x 96 picture; an id the archive cannot name
// makes no texture and shows no picture, with a line.
TEST_F(GmHudNotesTest, AHintPictureShowsOrIsLeftOut) {
    const uint32_t queue = Queue(95, 2);
    const std::wstring text = NotesCoded(L"look");
    const GmHintCreate good = {0, text.c_str(), 5120, 2000, 30};
    const uint32_t hint = Add(queue, 1, GmHintItemProc, &good);
    const uint32_t picture = FrameGetChild(hint, GM_HINT_CHILD_PICTURE);
    ASSERT_TRUE(picture);
    FrameSetRect(queue, {0, 0}, {600, 300});
    FrameLayoutPass();
    const FrameRect rect = FrameFromId(picture)->geometry.frameRect;
    EXPECT_FLOAT_EQ(rect.x1 - rect.x0, GM_HINT_PICTURE_SIDE);
    EXPECT_FLOAT_EQ(rect.y1 - rect.y0, GM_HINT_PICTURE_SIDE);

    vhtest::LogCapture log;
    const GmHintCreate bad = {0, text.c_str(), 0xFF000000u, 2000, 31};
    uint32_t second = 0;
    const auto failure = vhtest::CatchAssertion([&] { second = Add(queue, 2, GmHintItemProc, &bad); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_FALSE(FrameGetChild(second, GM_HINT_CHILD_PICTURE));
    EXPECT_TRUE(FrameGetChild(second, GM_HINT_CHILD_TEXT));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Hint: picture file"), 1u);
}

}  // namespace

namespace {

// The clear message fades the blurb away and empties the panel before the
// next line; a close request or a left double click takes it off at once.
TEST_F(GmHudNotesTest, TheBlurbClearsAndCloses) {
    const uint32_t queue = Queue(94, 0);
    const uint32_t blurb = Add(queue, 0, GmBlurbItemProc, nullptr);
    const uint32_t list = FrameGetChild(blurb, GM_BLURB_CHILD_LIST);
    const std::wstring one = NotesCoded(L"one"), two = NotesCoded(L"two");
    CharMsgInfoLine first = {one.c_str(), 0};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &first, nullptr);
    Run(1000);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);
    FrameBroadcastMessage(CHAR_MSG_INFO_CLEAR, nullptr, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    Run(1100);
    EXPECT_FALSE(FrameIsShown(blurb));
    CharMsgInfoLine second = {two.c_str(), 0};
    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &second, nullptr);
    TArray<uint32_t> items;
    CtlFrameListGetItems(list, &items, true);
    EXPECT_EQ(items.Count(), 1u);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);

    int veto = 0;
    IFrameSend(FrameFromId(blurb), FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    EXPECT_EQ(veto, 1);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 0.0f);
    EXPECT_TRUE(FrameIsValid(blurb));

    FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &first, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), blurb);
    FrameMsgMouse twice = {0, 1, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(blurb), FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
}

}  // namespace

namespace {

// A hint left of the screen's middle has its picture in the top left
// corner, one right of it in the top right corner.
TEST_F(GmHudNotesTest, AHintsPictureTakesTheOuterSide) {
    const std::wstring text = NotesCoded(L"look");
    for (const bool left : {true, false}) {
        const uint32_t queue = Queue(95, 2);
        const float screen = FrameGetScreenSize().width;
        FrameSetRect(queue, {left ? 0.0f : screen - 300.0f, 100}, {300, 200});
        const GmHintCreate create = {0, text.c_str(), 5120, 2000, 30};
        const uint32_t hint = Add(queue, 1, GmHintItemProc, &create);
        for (int i = 0; i < 3; ++i)
            FrameLayoutPass();
        const FrameRect h = FrameFromId(hint)->geometry.clientRect;
        const FrameRect p = FrameFromId(FrameGetChild(hint, GM_HINT_CHILD_PICTURE))->geometry.frameRect;
        if (left)
            EXPECT_FLOAT_EQ(p.x0, h.x0);
        else
            EXPECT_FLOAT_EQ(p.x1, h.x1);
        EXPECT_FLOAT_EQ(p.y1, h.y1) << left;
        FrameDestroy(queue);
    }
}

}  // namespace
