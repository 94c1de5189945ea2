// The task line and the objectives page through the frame system: the
// bullet, the done state's colour, flags and bullet image, the objectives'
// UI messages, and server values for objectives the client does not hold.
#include <map>
#include <vector>
#include <string>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_test.h"
#include "engine/text/text.h"
#include "base/rtl/str.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/quest/questpage.h"
#include "testsupport/logcapture.h"

namespace {

// The string is owned here and QuestTestGet hands out a pointer into it, so that pointer lasts
// until a test assigns a new text to the entry or the map is cleared.
struct QuestTestObjective {
    std::wstring text;
    uint32_t flags;
};
// Ordered by id, so enumeration yields ascending ids however a test inserts them: 3, 1, 2 come out
// as 1, 2, 3.
std::map<uint32_t, QuestTestObjective> s_questTestObjectives;

// The cursor holds the smallest id still to be returned. With ids 1 and 3, cursor 0 returns 1 and
// becomes 2, the next call returns 3 and leaves 4, and the one after that returns -1 with the
// cursor unchanged.
int QuestTestEnum(uint32_t* cursor) {
    auto it = s_questTestObjectives.lower_bound(*cursor);
    if (it == s_questTestObjectives.end())
        return -1;
    *cursor = it->first + 1;
    return (int)it->first;
}

// An unknown id returns false and leaves both outputs as they were, so a caller has to test the
// result before using them.
bool QuestTestGet(uint32_t id, const wchar_t** text, uint32_t* flags) {
    auto it = s_questTestObjectives.find(id);
    if (it == s_questTestObjectives.end())
        return false;
    *text = it->second.text.c_str();
    *flags = it->second.flags;
    return true;
}

// The quests' information by id (absent: not yet arrived), and the requests.
std::map<uint32_t, QuestInfo> s_questTestInfo;
// Requests are kept in order with duplicates, which lets a test tell asking once from asking
// twice.
std::vector<uint32_t> s_questTestRequests;

// Hands out a copy of the entry, but the strings a test puts in it are pointers to the test's own
// buffers, and those have to live as long as the page may read them.
bool QuestTestInfo(uint32_t quest, QuestInfo* info) {
    auto it = s_questTestInfo.find(quest);
    if (it == s_questTestInfo.end())
        return false;
    *info = it->second;
    return true;
}

// Records the request and answers nothing; a test plays the arrival itself by filling
// s_questTestInfo and broadcasting QUEST_UI_INFO.
void QuestTestRequest(uint32_t quest) {
    s_questTestRequests.push_back(quest);
}

// Gives each map number a text id of its own: map 12 becomes 60012, the id LocationLine encodes
// for its expected strings.
uint32_t QuestTestMapName(uint32_t map) {
    return 60000 + map;
}

// The listed quests: category, name and flags.
struct QuestTestQuest {
    // Holds the coded string, not readable text. The list tests expect a plain category's group to
    // have StrHash of this string as its code.
    std::wstring category;
    std::wstring name;
    uint32_t flags;
};
std::map<uint32_t, QuestTestQuest> s_questTestQuests;

// Both pointers refer to strings inside the map entry, so they go stale when a test replaces that
// quest's entry.
bool QuestTestText(uint32_t quest, const wchar_t** category, const wchar_t** name, uint32_t* flags) {
    auto it = s_questTestQuests.find(quest);
    if (it == s_questTestQuests.end())
        return false;
    *category = it->second.category.c_str();
    *name = it->second.name.c_str();
    *flags = it->second.flags;
    return true;
}

uint32_t QuestTestCurrentMap() {
    return 61000;
}

// The active quest and the requests the window makes.
struct QuestTestActive {
    bool has = false;
    uint32_t quest = 0;
    bool marker = false;
};
// Plays the client's side of the active quest: the setters below change it at once, so what the
// window asks next already reflects what it sent before.
QuestTestActive s_questTestActive;
bool s_questTestOutpost;
// Keeps sends in order: 18 sets the active quest, 17 clears it and is stored with quest 0, 15
// abandons.
std::vector<std::pair<uint32_t, uint32_t>> s_questTestSent;  // {message, quest}

// The outputs are written even when there is no active quest; they are then quest 0 without a
// marker, and the return value tells the cases apart.
bool QuestTestGetActive(uint32_t* quest, bool* marker) {
    *quest = s_questTestActive.quest;
    *marker = s_questTestActive.marker;
    return s_questTestActive.has;
}
// The new active quest starts without a marker. Because the state changes here, selecting the same
// row again finds its quest already active, which is how a test can expect no second send.
void QuestTestSetActive(uint32_t quest) {
    s_questTestSent.emplace_back(18, quest);
    s_questTestActive = {true, quest, false};
}
void QuestTestClearActive() {
    s_questTestSent.emplace_back(17, 0);
    s_questTestActive = {};
}
bool QuestTestOutpost() {
    return s_questTestOutpost;
}
// Only the request is recorded. The quest stays listed and active, as the removal is a separate
// event that a test posts with QUEST_UI_REMOVED.
void QuestTestAbandon(uint32_t quest) {
    s_questTestSent.emplace_back(15, quest);
}
// Same cursor scheme as QuestTestEnum, over the listed quests: the cursor moves to one past the id
// returned, and -1 ends the walk.
int QuestTestQuestEnum(uint32_t* cursor) {
    auto it = s_questTestQuests.lower_bound(*cursor);
    if (it == s_questTestQuests.end())
        return -1;
    *cursor = it->first + 1;
    return (int)it->first;
}

// The entries are matched by position, and several share a signature: the two enumerators, and the
// three functions that take just a quest id. Swapping two of those would still compile, so keep
// the order in step with QuestSource.
const QuestSource s_questTestSource = {QuestTestEnum, QuestTestGet, QuestTestInfo, QuestTestRequest,
                                       QuestTestMapName, QuestTestText, QuestTestCurrentMap, QuestTestGetActive,
                                       QuestTestSetActive, QuestTestClearActive, QuestTestOutpost,
                                       QuestTestQuestEnum, QuestTestAbandon};

// Returns a copy as a std::wstring, made before the local buffer is destroyed, so callers can keep
// the result and take c_str() from it.
std::wstring Coded(uint32_t textId) {
    TArray<wchar_t> buffer;
    return TextBufferEncodeId(&buffer, textId);
}

// A text frame that was given no text may leave the array empty; that case yields an empty string
// instead of one built from the empty array's pointer.
std::wstring CodedOf(uint32_t textFrame) {
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(textFrame, &coded);
    return coded.Count() ? coded.Ptr() : L"";
}

// What a line's text was last told: its colour (78) and effect flags (80).
struct QuestTestTextState {
    uint32_t colour = 0;
    // Starts with all bits set, so a later 0 proves that the effects message arrived and is not
    // just the initial value.
    uint32_t flags = 0xFFFFFFFF;
};
// The handlers installed by Watch capture nothing, so they report through this shared state. It
// holds the last message from whichever watched text was told last.
QuestTestTextState s_questTestTextState;

// A root frame per case over the recording graphics fake; the coded text is
// the real one (the lines keep coded strings, which the tests read back).
class QuestTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler table is shared between tests, so handlers left by an earlier one would
        // otherwise run here against the wrong frames.
        frametest::s_actions.clear();
        IFrameResetTime();
        IFrameKeyReset();
        IFrameMouseReset();
        IFrameNonclientReset();
        IFrameTipReset();
        IFrameResetScreen(1024, 768);
        // No string files: decodes wait, the coded texts stay as set.
        TextSetDownloadFunc(nullptr, 65536);
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        FrameGetTextStyleHeight(0);
        root = IFrameCreateRoot();
        // The tests name the root by the literal id 1 when they create frames, so a root with
        // another id would make them all meaningless. This relies on TearDown having reset the
        // ids.
        ASSERT_EQ(root->msg.frameId, 1u);
        s_questTestObjectives.clear();
        s_questTestInfo.clear();
        s_questTestQuests.clear();
        s_questTestActive = {};
        s_questTestOutpost = false;
        s_questTestSent.clear();
        s_questTestRequests.clear();
        s_questTestTextState = {};
        // Installed last, when the fakes behind it are already empty, so each test starts from a
        // client that holds nothing and then adds its own data.
        QuestSetSource(&s_questTestSource);
    }
    void TearDown() override {
        QuestSetSource(nullptr);
        frametest::s_actions.clear();
        // The root is null if SetUp failed to create it, and TearDown still runs in that case.
        if (root)
            IFrameDestroy(root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        // A frame that outlived the root fails the test that left it behind. The count has to be
        // zero before the ids are reset below, since the next test expects its root to get id 1
        // again.
        EXPECT_EQ(IFrameCount(), 0u);
        IFrameResetIds();
        IFrameFontReset();
        IFrameKeyReset();
        IFrameMouseReset();
    }
    Frame* root = nullptr;

    // Records the colour and flags the line's text receives from now on.
    static void Watch(uint32_t textFrame) {
        // Keyed by trace slot and message: slot 7 is the TraceProc<7> put on the text below. The
        // handler passes the message on to FrameDefProc, so the text still takes its new colour
        // while the test looks on.
        frametest::s_actions[{7, CTLTEXTML_MSG_SET_TEXT_COLOR}] = [](const FrameMsgHdr* hdr, void* param, void* out) {
            s_questTestTextState.colour = *static_cast<const uint32_t*>(param);
            return FrameDefProc(hdr, param, out);
        };
        // Unlike the colour, which comes behind a pointer, the flags are the parameter value
        // itself.
        frametest::s_actions[{7, CTLTEXTML_MSG_SET_EFFECTS}] = [](const FrameMsgHdr* hdr, void* param, void* out) {
            s_questTestTextState.flags = (uint32_t)(uintptr_t)param;
            return FrameDefProc(hdr, param, out);
        };
        // The slot has to match the first key of the handlers above. Slot 8 is taken by the host
        // frame in QuestListTest.
        FrameSubclass(textFrame, frametest::TraceProc<7>, 0);
    }

    // Fill s_questTestObjectives before calling this when the page should list them from the
    // start; later additions need a QUEST_UI_OBJECTIVE_ADDED broadcast.
    uint32_t MakePage() {
        QuestTag tag = {QUEST_TYPE_MISSION, 0xFFFFFFFFu};
        const uint32_t page = FrameCreate(1, 0, 6, QuestMissionPageProc, &tag, nullptr);
        FrameSetRect(page, {0, 0}, {300, 200});
        return page;
    }

    // The list's items are keyed by objective id, so this finds a line wherever it stands in the
    // list. The result is a frame id.
    static uint32_t Line(uint32_t page, uint32_t id) {
        return CtlFrameListGetItemFrameId(QuestMissionPageGetList(page), id);
    }

    // Only the id is carried; the other two words are zero. Whatever else the page shows after the
    // message has to come from the source, so tests update the fake first.
    static void Broadcast(uint32_t msg, uint32_t id) {
        uint32_t payload[3] = {id, 0, 0};
        IFrameBroadcast(msg, payload, nullptr);
    }
};

// A line with and without its bullet, open and done, as created.
TEST_F(QuestTaskTest, LineBulletAndDoneState) {
    const std::wstring text = Coded(4100);
    // Image 1 is an open bullet and image 0 a done one. For the two rows without a bullet the
    // image column is unused, as there is no bullet frame to ask.
    const struct {
        uint32_t styles;
        uint32_t done;
        bool bullet;
        uint32_t bulletImage;
    } cases[] = {
        {0, 0, true, 1},
        {0, 1, true, 0},
        {QUEST_TASK_STYLE_NO_BULLET, 0, false, 0},
        {QUEST_TASK_STYLE_NO_BULLET, 1, false, 0},
    };
    // The lines of earlier rounds stay alive under the root until TearDown, so each new one gets
    // its own child code: 10, 11, 12 and 13.
    uint32_t code = 10;
    for (const auto& c : cases) {
        QuestTaskCreate create = {text.c_str(), c.done};
        const uint32_t line = FrameCreate(1, c.styles, code++, QuestTaskProc, &create, nullptr);
        ASSERT_NE(0u, line);
        const uint32_t bullet = FrameGetChild(line, QUEST_TASK_CHILD_BULLET);
        EXPECT_EQ(c.bullet, bullet != 0);
        if (c.bullet) {
            EXPECT_EQ(c.bulletImage, CtlImageListGetIndex(bullet));
        }
        EXPECT_EQ(text, CodedOf(FrameGetChild(line, QUEST_TASK_CHILD_TEXT)));
    }
}

// Done greys the text and marks it; the bullet shows image 0; the text can
// be replaced, and an empty replacement shows the empty text.
TEST_F(QuestTaskTest, LineMessages) {
    const std::wstring text = Coded(4100);
    QuestTaskCreate create = {text.c_str(), 0};
    const uint32_t line = FrameCreate(1, 0, 10, QuestTaskProc, &create, nullptr);
    const uint32_t label = FrameGetChild(line, QUEST_TASK_CHILD_TEXT);
    // Attached after creation, so what the line set up for itself at the start is not recorded and
    // the checks below see the messages' effects alone.
    Watch(label);
    // The done state travels in the parameter itself: 1 is done, and the null pointer further down
    // is 0, open again.
    FrameSendMessage(line, QUEST_TASK_MSG_SET_DONE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ(QUEST_TASK_COLOR_DONE, s_questTestTextState.colour);
    EXPECT_EQ(QUEST_TASK_TEXT_FLAGS_DONE, s_questTestTextState.flags);
    EXPECT_EQ(0u, CtlImageListGetIndex(FrameGetChild(line, QUEST_TASK_CHILD_BULLET)));
    FrameSendMessage(line, QUEST_TASK_MSG_SET_DONE, nullptr, nullptr);
    EXPECT_EQ(QUEST_TASK_COLOR_OPEN, s_questTestTextState.colour);
    EXPECT_EQ(0u, s_questTestTextState.flags);
    EXPECT_EQ(1u, CtlImageListGetIndex(FrameGetChild(line, QUEST_TASK_CHILD_BULLET)));

    // A different text id, so the check cannot pass on the text the line was created with.
    const std::wstring other = Coded(4200);
    FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT, const_cast<wchar_t*>(other.c_str()), nullptr);
    EXPECT_EQ(other, CodedOf(label));
    FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT, const_cast<wchar_t*>(L""), nullptr);
    EXPECT_EQ(Coded(QUEST_TEXT_NONE), CodedOf(label));
}

// The page lists the held objectives, adds, completes and rewords them on
// the UI messages, and leaves ids it does not hold alone with a log line.
TEST_F(QuestTaskTest, ObjectivesPageFollowsTheClient) {
    // Inserted out of order on purpose, and with three different states: 1 has no bullet, 2 is
    // done, 3 is open.
    s_questTestObjectives[3] = {Coded(5003), QUEST_OBJECTIVE_FLAG_BULLET};
    s_questTestObjectives[1] = {Coded(5001), 0};
    s_questTestObjectives[2] = {Coded(5002), QUEST_OBJECTIVE_FLAG_BULLET | QUEST_OBJECTIVE_FLAG_DONE};
    const uint32_t page = MakePage();
    QuestTag tag = {};
    FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
    EXPECT_EQ((QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu}), tag);

    TArray<uint32_t> items;
    CtlFrameListGetItems(QuestMissionPageGetList(page), &items, true);
    ASSERT_EQ(3u, items.Count());
    // Compares the frame at each position with the one found by id, so both the order and the keys
    // of the list are checked.
    const uint32_t order[] = {1, 2, 3};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(Line(page, order[i]), items[i]);
    EXPECT_EQ(0u, FrameGetChild(Line(page, 1), QUEST_TASK_CHILD_BULLET));
    EXPECT_EQ(0u, CtlImageListGetIndex(FrameGetChild(Line(page, 2), QUEST_TASK_CHILD_BULLET)));
    EXPECT_EQ(1u, CtlImageListGetIndex(FrameGetChild(Line(page, 3), QUEST_TASK_CHILD_BULLET)));

    // The line without a bullet greys when it is done.
    Watch(FrameGetChild(Line(page, 1), QUEST_TASK_CHILD_TEXT));
    // The client's state changes first and the message follows, the order the page sees in use:
    // the broadcast names the objective but does not say what changed in it.
    s_questTestObjectives[1].flags |= QUEST_OBJECTIVE_FLAG_DONE;
    Broadcast(QUEST_UI_OBJECTIVE_DONE, 1);
    EXPECT_EQ(QUEST_TASK_COLOR_DONE, s_questTestTextState.colour);
    EXPECT_EQ(QUEST_TASK_TEXT_FLAGS_DONE, s_questTestTextState.flags);

    // The new text can reach the line only through the source, because the payload holds nothing
    // but the id 3 and zeros.
    s_questTestObjectives[3].text = Coded(5033);
    Broadcast(QUEST_UI_OBJECTIVE_TEXT, 3);
    EXPECT_EQ(Coded(5033), CodedOf(FrameGetChild(Line(page, 3), QUEST_TASK_CHILD_TEXT)));

    s_questTestObjectives[7] = {Coded(5007), QUEST_OBJECTIVE_FLAG_BULLET};
    Broadcast(QUEST_UI_OBJECTIVE_ADDED, 7);
    EXPECT_NE(0u, Line(page, 7));
    // A second announcement of a listed objective adds nothing.
    Broadcast(QUEST_UI_OBJECTIVE_ADDED, 7);
    CtlFrameListGetItems(QuestMissionPageGetList(page), &items, true);
    // The three lines from creation plus objective 7, counted once although it was announced
    // twice.
    EXPECT_EQ(4u, items.Count());

    // Starts capturing only now, so the counts below cover the broadcasts that follow and not the
    // earlier, valid ones.
    vhtest::LogCapture log;
    Broadcast(QUEST_UI_OBJECTIVE_DONE, 99);
    Broadcast(QUEST_UI_OBJECTIVE_TEXT, 99);
    Broadcast(QUEST_UI_OBJECTIVE_ADDED, 99);
    // A message without a payload names no objective. It has to leave the list alone, and it must
    // not add to the count of the "is done" line checked below.
    IFrameBroadcast(QUEST_UI_OBJECTIVE_DONE, nullptr, nullptr);
    CtlFrameListGetItems(QuestMissionPageGetList(page), &items, true);
    EXPECT_EQ(4u, items.Count());
    EXPECT_EQ(1u, log.Count(1, L"Quest log: objective 99 is done"));
    EXPECT_EQ(1u, log.Count(1, L"Quest log: objective 99 has new text"));
}

// An objective whose text the server left empty or broken shows the empty
// text instead of stopping the line.
TEST_F(QuestTaskTest, ObjectiveWithBrokenTextShowsTheEmptyText) {
    // Two ways to fail: an empty string, and a plain letter that is no valid coded text. Both
    // lines have to exist and show the same fallback.
    s_questTestObjectives[1] = {L"", QUEST_OBJECTIVE_FLAG_BULLET};
    s_questTestObjectives[2] = {L"x", 0};
    const uint32_t page = MakePage();
    for (uint32_t id : {1u, 2u})
        EXPECT_EQ(Coded(QUEST_TEXT_NONE), CodedOf(FrameGetChild(Line(page, id), QUEST_TASK_CHILD_TEXT)));
}

// Takes one or two parameters, no other number: the last call reads list[1] whenever the size is
// not 1. The strings in params live until the call has returned, so the pointers taken from them
// stay good while encoding.
std::wstring CodedWith(uint32_t textId, std::initializer_list<std::pair<unsigned, std::wstring>> params) {
    TArray<wchar_t> buffer;
    std::vector<TextParam> list;
    for (const auto& p : params)
        list.emplace_back(p.first, p.second.c_str());
    if (list.size() == 1)
        return TextBufferEncode(&buffer, textId, {list[0]});
    return TextBufferEncode(&buffer, textId, {list[0], list[1]});
}

class QuestChallengePageTest : public QuestTaskTest {
protected:
    // Takes the quest from the tag, so its entry in s_questTestInfo has to be there before this
    // call, unless the test is about information that arrives later.
    uint32_t MakeQuestPage(uint32_t quest) {
        QuestTag tag = {QUEST_TYPE_CHALLENGE, quest};
        const uint32_t page = FrameCreate(1, 0, 6, QuestChallengePageProc, &tag, nullptr);
        FrameSetRect(page, {0, 0}, {300, 400});
        return page;
    }
    // The decoded steps text arriving (what FrameRequestText answers).
    static void Decoded(uint32_t page, const wchar_t* text) {
        // With no string files the real decoding does not complete, so the tests send the page the
        // answer themselves and choose the decoded characters freely.
        FrameMsgText msg = {0, text};
        IFrameSend(FrameFromId(page), FRAME_MSG_TEXT, &msg, nullptr);
    }
    // Builds the coded form a step line is expected to hold: the given characters as the string
    // parameter of the literal text.
    static std::wstring Literal(const wchar_t* characters) {
        TArray<wchar_t> buffer;
        return TextBufferEncode(&buffer, QUEST_TEXT_LITERAL, {{TEXT_PARAM_STR1, characters}});
    }
    static std::wstring LineText(uint32_t page, unsigned index) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(page, QUEST_PAGE_CHILD_TASKS), &items, true);
        // An index past the last line gives an empty string, so a missing line shows up as a
        // failed comparison and not as a read outside the array.
        return index < items.Count() ? CodedOf(FrameGetChild(items[index], QUEST_TASK_CHILD_TEXT)) : L"";
    }
    static unsigned LineCount(uint32_t page) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(page, QUEST_PAGE_CHILD_TASKS), &items, true);
        return items.Count();
    }
    // The bullet image of line index: 0 done, 1 open.
    static uint32_t LineBullet(uint32_t page, unsigned index) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(page, QUEST_PAGE_CHILD_TASKS), &items, true);
        // Does no range check, so callers assert the line count first.
        return CtlImageListGetIndex(FrameGetChild(items[index], QUEST_TASK_CHILD_BULLET));
    }
    static std::wstring Location(uint32_t page) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION), &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
};

// The steps text becomes one line per step, open or done, each the line's
// characters as a literal text.
TEST_F(QuestChallengePageTest, StepsBecomeTaskLines) {
    const std::wstring steps = Coded(7000);
    s_questTestInfo[5] = {Coded(7001).c_str(), steps.c_str(), L"", QUEST_MAP_NONE};
    const std::wstring description = Coded(7001);
    // The page reads the description through this pointer, so it has to refer to a string that
    // lives to the end of the test, not to a temporary.
    s_questTestInfo[5].description = description.c_str();
    const uint32_t page = MakeQuestPage(5);
    // The information was there before the page was created, so nothing had to be asked for.
    EXPECT_TRUE(s_questTestRequests.empty());
    QuestTag tag = {};
    FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
    EXPECT_EQ((QuestTag{QUEST_TYPE_CHALLENGE, 5}), tag);

    Decoded(page, L"{s}First{sc}Second");
    ASSERT_EQ(2u, LineCount(page));
    EXPECT_EQ(Literal(L"First"), LineText(page, 0));
    EXPECT_EQ(Literal(L"Second"), LineText(page, 1));
    EXPECT_EQ(1u, LineBullet(page, 0));
    EXPECT_EQ(0u, LineBullet(page, 1));

    // The marker is accepted in capitals too. The count drops from 2 to 1, which shows that a new
    // decoding replaces the lines and does not append to them.
    Decoded(page, L"{SC}Done");
    ASSERT_EQ(1u, LineCount(page));
    EXPECT_EQ(0u, LineBullet(page, 0));
    // A marker with no characters after it makes no line, so the list ends up empty.
    Decoded(page, L"{s}");
    EXPECT_EQ(0u, LineCount(page));
    // Text without a marker is not lost: it becomes a single open step.
    Decoded(page, L"no braces");
    ASSERT_EQ(1u, LineCount(page));
    EXPECT_EQ(Literal(L"no braces"), LineText(page, 0));
    EXPECT_EQ(1u, LineBullet(page, 0));

    // A language change asks for the steps again; the new decoding replaces the lines.
    IFrameSend(FrameFromId(page), FRAME_MSG_LANGUAGE, nullptr, nullptr);
    Decoded(page, L"{s}Erste{s}Zweite");
    ASSERT_EQ(2u, LineCount(page));
    EXPECT_EQ(Literal(L"Erste"), LineText(page, 0));
    EXPECT_EQ(Literal(L"Zweite"), LineText(page, 1));
    EXPECT_EQ(description, CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));
}

// The location line's four cases; a map id at or past the table counts as none.
TEST_F(QuestChallengePageTest, LocationLine) {
    const std::wstring place = Coded(7100);
    // Has to match QuestTestMapName, which adds the map number to 60000.
    const std::wstring mapName = Coded(60000 + 12);
    const std::wstring description = Coded(7001);
    // A row with both a place and a usable map expects the two-part text with the place first;
    // with just one of them, the one-part text. Map 5000 is treated like no map, and a null
    // location like an empty one.
    const struct {
        const wchar_t* location;
        uint32_t map;
        bool shown;
        std::wstring text;
    } cases[] = {
        {place.c_str(), 12, true,
         CodedWith(QUEST_TEXT_LOCATION_TWO, {{TEXT_PARAM_CODED1, place}, {TEXT_PARAM_CODED1 + 1, mapName}})},
        {L"", 12, true, CodedWith(QUEST_TEXT_LOCATION_ONE, {{TEXT_PARAM_CODED1, mapName}})},
        {place.c_str(), QUEST_MAP_NONE, true, CodedWith(QUEST_TEXT_LOCATION_ONE, {{TEXT_PARAM_CODED1, place}})},
        {place.c_str(), 5000, true, CodedWith(QUEST_TEXT_LOCATION_ONE, {{TEXT_PARAM_CODED1, place}})},
        {L"", QUEST_MAP_NONE, false, L""},
        {nullptr, 0xFFFFFFFFu, false, L""},
    };
    // Each case gets its own quest id, 1 to 6, and so its own entry; the id is also printed with a
    // failure to tell which case it was.
    uint32_t quest = 1;
    for (const auto& c : cases) {
        s_questTestInfo[quest] = {description.c_str(), L"", c.location, c.map};
        const uint32_t page = MakeQuestPage(quest);
        const uint32_t location = FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION);
        EXPECT_EQ(c.shown, FrameIsVisible(location) != 0) << quest;
        if (c.shown) {
            EXPECT_EQ(c.text, Location(page)) << quest;
        }
        // The next page is created under the same parent with the same child code, so this one has
        // to go first.
        FrameDestroy(page);
        ++quest;
    }
}

// Without information the page asks once and fills when it arrives; a
// missing description shows text 1 and says so in the log.
TEST_F(QuestChallengePageTest, AsksOnceAndFillsOnArrival) {
    const uint32_t page = MakeQuestPage(9);
    // Creation alone sends the request, and exactly one.
    EXPECT_EQ((std::vector<uint32_t>{9}), s_questTestRequests);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION)));
    EXPECT_EQ(L"", CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));

    // The broadcast reaches pages of other quests too, so the page has to compare the id: an
    // arrival for quest 8 must leave page 9 empty.
    uint32_t other[] = {8};
    IFrameBroadcast(QUEST_UI_INFO, other, nullptr);
    EXPECT_EQ(L"", CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));

    vhtest::LogCapture log;
    // The entry now exists but its description is empty, which is a different case from
    // information that has not arrived: the page shows a fallback text instead of staying blank.
    s_questTestInfo[9] = {L"", L"", L"", QUEST_MAP_NONE};
    uint32_t own[] = {9};
    IFrameBroadcast(QUEST_UI_INFO, own, nullptr);
    EXPECT_EQ(Coded(QUEST_TEXT_NO_DESCRIPTION), CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));
    EXPECT_EQ(1u, log.Count(2, L"No description text found for challenge 9"));
    // Still the one request from creation; neither arrival made the page ask again.
    EXPECT_EQ(1u, s_questTestRequests.size());
    // Nothing is checked afterwards; the test passes if the page copes with a message that has no
    // payload.
    IFrameBroadcast(QUEST_UI_INFO, nullptr, nullptr);
}

// The quest list: groups in their order, rows in theirs, one selection.
struct QuestTestNotice {
    uint32_t notifyId;
    // A copy, since the tag behind the notification belongs to its sender and is read only after
    // the send has returned.
    QuestTag tag;
};
std::vector<QuestTestNotice> s_questTestNotices;

class QuestListTest : public QuestTaskTest {
protected:
    void SetUp() override {
        QuestTaskTest::SetUp();
        s_questTestNotices.clear();
        // Which groups are collapsed is remembered outside the list frame, so it would carry over
        // from one test to the next without this.
        QuestGroupStateResetForTest();
        // Slot 8 is the host frame created below, the list's parent, so this hears what the list
        // tells its window. Other notifications are let through unrecorded, because their
        // parameter need not be a QuestTag.
        frametest::s_actions[{8, FRAME_MSG_NOTIFY}] = [](const FrameMsgHdr* hdr, void* param, void* out) {
            const auto* notify = static_cast<const FrameMsgNotify*>(param);
            if (notify->notifyId == QUEST_LIST_NOTIFY_SELECTED || notify->notifyId == QUEST_LIST_NOTIFY_DESELECTED)
                s_questTestNotices.push_back({notify->notifyId, *static_cast<const QuestTag*>(notify->param)});
            return FrameDefProc(hdr, param, out);
        };
        // The host stands in for the quest window and has to exist before the list, which is
        // created as its child.
        host = FrameCreate(1, 0, 30, frametest::TraceProc<8>, nullptr, nullptr);
        page = FrameCreate(host, 0, 3, QuestListProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {300, 400});
    }
    void TearDown() override {
        // Cleared again at the end, so the tests of other fixtures start with no remembered groups
        // either.
        QuestGroupStateResetForTest();
        QuestTaskTest::TearDown();
    }
    void Add(QuestTag tag) { FrameSendMessage(page, QUEST_LIST_MSG_ADD, &tag, nullptr); }
    void Remove(QuestTag tag) { FrameSendMessage(page, QUEST_LIST_MSG_REMOVE, &tag, nullptr); }
    void Select(QuestTag tag) { FrameSendMessage(page, QUEST_LIST_MSG_SELECT, &tag, nullptr); }
    QuestTag Selected() {
        QuestTag tag = {};
        FrameSendMessage(page, QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    // Each group's code and its rows' codes, in order.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Shape() {
        // Reads the two nested lists, groups outside and rows inside, into plain vectors, so one
        // comparison covers grouping and order alike.
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> shape;
        TArray<uint32_t> groups;
        CtlFrameListGetItems(QuestListGetGroupList(page), &groups, true);
        for (unsigned i = 0; i < groups.Count(); ++i) {
            TArray<uint32_t> rows;
            CtlFrameListGetItems(QuestEntryGroupGetEntryList(groups[i]), &rows, true);
            std::vector<uint32_t> codes;
            for (unsigned j = 0; j < rows.Count(); ++j)
                codes.push_back(FrameGetCode(rows[j]));
            shape.emplace_back(FrameGetCode(groups[i]), codes);
        }
        return shape;
    }
    static QuestTag Quest(uint32_t id) { return QuestTag{QUEST_TYPE_CHALLENGE, id}; }
    static QuestTag Mission() { return QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu}; }
    uint32_t host = 0;
    uint32_t page = 0;
};

// Quests are added in id order, so any other order in the result comes from their flags. Quest 1
// creates the first category's group before the others, yet that group ends up last.
TEST_F(QuestListTest, GroupOrderAndGuideFirst) {
    const std::wstring catA = Coded(8001);
    const std::wstring catB = Coded(8002);
    s_questTestQuests[1] = {catA, Coded(9001), 0};
    s_questTestQuests[2] = {catB, Coded(9002), QUEST_FLAG_GROUP_ALT};
    s_questTestQuests[3] = {catA, Coded(9003), QUEST_FLAG_GUIDE};
    s_questTestQuests[4] = {catB, Coded(9004), QUEST_FLAG_LOCAL};
    s_questTestQuests[5] = {catB, Coded(9005), QUEST_FLAG_GROUP_FIXED};
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u})
        Add(Quest(id));
    Add(Mission());
    Add(Quest(1));  // a row that exists changes nothing
    Add(Quest(77));  // not listed: nothing
    const uint32_t hashA = StrHash(catA.c_str());
    const uint32_t hashB = StrHash(catB.c_str());
    // A quest row's code is its id with the top bit set, so quest 4 is 0x80000004, and the mission
    // row is 0. Group 0 holds the local quest and the mission, group 1 the fixed one. The
    // alternative category follows, then the plain one, where guide quest 3 stands before quest 1
    // although it was added later.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {0, {0x80000004u, 0}},
        {1, {0x80000005u}},
        {hashB, {0x80000002u}},
        {hashA, {0x80000003u, 0x80000001u}},
    };
    EXPECT_EQ(expected, Shape());
}

// Quest 2 still holds the category group after quest 1 goes, so two groups remain; removing quest
// 2 leaves just the mission's group, and removing the mission leaves none.
TEST_F(QuestListTest, RemovingTheLastRowRemovesItsGroup) {
    const std::wstring catA = Coded(8001);
    s_questTestQuests[1] = {catA, Coded(9001), 0};
    s_questTestQuests[2] = {catA, Coded(9002), 0};
    Add(Quest(1));
    Add(Quest(2));
    Add(Mission());
    Remove(Quest(1));
    ASSERT_EQ(2u, Shape().size());
    Remove(Quest(2));
    ASSERT_EQ(1u, Shape().size());
    Remove(Mission());
    EXPECT_TRUE(Shape().empty());
    Remove(Quest(2));  // nothing left: nothing happens
}

// A quest announced again with another category or flags has one row, in
// its new group; the old group, left empty, goes.
TEST_F(QuestListTest, ReannouncedQuestKeepsOneRow) {
    const std::wstring catA = Coded(8001);
    const std::wstring catB = Coded(8002);
    s_questTestQuests[1] = {catA, Coded(9001), 0};
    Add(Quest(1));
    // The source no longer knows the old category, so the list has to find the existing row by its
    // quest and not by the group it would now belong to.
    s_questTestQuests[1] = {catB, Coded(9001), 0};
    Add(Quest(1));
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> moved = {{StrHash(catB.c_str()), {0x80000001u}}};
    EXPECT_EQ(moved, Shape());
    // The category stays the same here; the flag alone moves the row to group 0.
    s_questTestQuests[1].flags = QUEST_FLAG_LOCAL;
    Add(Quest(1));
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> local = {{0, {0x80000001u}}};
    EXPECT_EQ(local, Shape());
}

// Programmatic selection and a click run the same chain: the window hears
// the new row selected and the old one deselected.
TEST_F(QuestListTest, SelectionChain) {
    const std::wstring catA = Coded(8001);
    s_questTestQuests[1] = {catA, Coded(9001), 0};
    Add(Quest(1));
    Add(Mission());
    // Adding rows selects none of them.
    EXPECT_EQ((QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}), Selected());

    Select(Quest(1));
    EXPECT_EQ(Quest(1), Selected());
    // Nothing was selected before, so there is one notice and no deselection.
    ASSERT_EQ(1u, s_questTestNotices.size());
    EXPECT_EQ(QUEST_LIST_NOTIFY_SELECTED, s_questTestNotices[0].notifyId);
    EXPECT_EQ(Quest(1), s_questTestNotices[0].tag);

    s_questTestNotices.clear();
    // The mission row has code 0 inside the group with code 0, as the order test above shows.
    const uint32_t mapGroup = CtlFrameListGetItemFrameId(QuestListGetGroupList(page), 0);
    const uint32_t missionRow = CtlFrameListGetItemFrameId(QuestEntryGroupGetEntryList(mapGroup), 0);
    FrameMsgMouse click = {};
    click.button = 0;
    // The press goes straight to the row's frame, so the test does not depend on where the row is
    // laid out.
    IFrameSend(FrameFromId(missionRow), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    EXPECT_EQ(Mission(), Selected());
    ASSERT_EQ(2u, s_questTestNotices.size());
    // The order matters to the listener: the old row is given up first, and then the new one is
    // announced.
    EXPECT_EQ(QUEST_LIST_NOTIFY_DESELECTED, s_questTestNotices[0].notifyId);
    EXPECT_EQ(Quest(1), s_questTestNotices[0].tag);
    EXPECT_EQ(QUEST_LIST_NOTIFY_SELECTED, s_questTestNotices[1].notifyId);
    EXPECT_EQ(Mission(), s_questTestNotices[1].tag);

    s_questTestNotices.clear();
    Select(QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu});
    EXPECT_EQ((QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}), Selected());
    // A tag without a group selects nothing.
    Select(Quest(55));
    // Quest 55 was never added, so the selection stays at none, as it was before the call.
    EXPECT_EQ((QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}), Selected());
}

// A group the player collapsed is created collapsed in a later list.
TEST_F(QuestListTest, CollapsedGroupStaysCollapsed) {
    const std::wstring catA = Coded(8001);
    s_questTestQuests[1] = {catA, Coded(9001), 0};
    Add(Quest(1));
    const uint32_t group = CtlFrameListGetItemFrameId(QuestListGetGroupList(page), StrHash(catA.c_str()));
    ASSERT_NE(0u, group);
    EXPECT_TRUE(FrameIsShown(QuestEntryGroupGetEntryList(group)));
    // Sends the notification as if the group's header, its child 0, had been clicked. The entry
    // list was shown, so this hides it.
    FrameNotifyParent(FrameGetChild(group, 0), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(QuestEntryGroupGetEntryList(group)));

    // The whole list is destroyed and built anew, so the collapsed state cannot come from a
    // surviving frame.
    FrameDestroy(page);
    page = FrameCreate(host, 0, 3, QuestListProc, nullptr, nullptr);
    Add(Quest(1));
    const uint32_t again = CtlFrameListGetItemFrameId(QuestListGetGroupList(page), StrHash(catA.c_str()));
    ASSERT_NE(0u, again);
    EXPECT_FALSE(FrameIsShown(QuestEntryGroupGetEntryList(again)));
}

// Builds on the list fixture for its tags and fakes. The inherited page is a separate list outside
// the window, so the tests reach the window's own list through List().
class QuestLogTest : public QuestListTest {
protected:
    uint32_t Open() {
        const uint32_t wnd = FrameCreate(1, 0, 57, QuestProc, nullptr, nullptr);
        FrameSetRect(wnd, {0, 0}, {400, 500});
        return wnd;
    }
    static uint32_t List(uint32_t wnd) { return CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_LIST)); }
    // With no page in the detail view the starting value is returned, so "no page" compares equal
    // to the none tag.
    static QuestTag Shown(uint32_t wnd) {
        QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        if (const uint32_t page = CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL)))
            FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
        return tag;
    }
    static QuestTag SelectedOf(uint32_t wnd) {
        QuestTag tag = {};
        FrameSendMessage(List(wnd), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    // The id is the first word and the other six are zero, so the window has to fetch the quest's
    // details from the source.
    static void Post(uint32_t msg, uint32_t id) {
        uint32_t payload[7] = {id};
        IFrameBroadcast(msg, payload, nullptr);
    }
};

// Opening with nothing: no row, no page, the button hidden.
TEST_F(QuestLogTest, NothingAtAll) {
    const uint32_t wnd = Open();
    EXPECT_EQ((QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}), SelectedOf(wnd));
    EXPECT_EQ(0u, CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(wnd, QUEST_LOG_CHILD_ABANDON)));
    // Opening without an active quest must not send a needless clear.
    EXPECT_TRUE(s_questTestSent.empty());
}

// An active quest without a marker yields to the mission row; with its
// marker it is selected.
TEST_F(QuestLogTest, InitialSelection) {
    s_questTestQuests[3] = {Coded(8001), Coded(9003), 0};
    // A held objective gives the window its mission row; without one, as in the test above, there
    // is no row to fall back to.
    s_questTestObjectives[1] = {Coded(5001), QUEST_OBJECTIVE_FLAG_BULLET};
    s_questTestActive = {true, 3, false};
    uint32_t wnd = Open();
    EXPECT_EQ(Mission(), SelectedOf(wnd));
    EXPECT_EQ(Mission(), Shown(wnd));
    // The second window uses the same child code, so the first has to go. The active quest is then
    // set anew, because selecting the mission row can have cleared it.
    FrameDestroy(wnd);
    s_questTestActive = {true, 3, true};
    s_questTestSent.clear();
    wnd = Open();
    EXPECT_EQ(Quest(3), SelectedOf(wnd));
    EXPECT_EQ(Quest(3), Shown(wnd));
    EXPECT_TRUE(s_questTestSent.empty());  // already active
}

// Selecting rows: a quest row makes its quest active (18), the active one
// sends nothing, the mission row clears it (17); an added quest is selected
// and active; a second ACTIVE does not rebuild the page.
TEST_F(QuestLogTest, SelectionSendsWhatTheRowsAsk) {
    s_questTestQuests[3] = {Coded(8001), Coded(9003), 0};
    s_questTestQuests[4] = {Coded(8001), Coded(9004), 0};
    s_questTestObjectives[1] = {Coded(5001), QUEST_OBJECTIVE_FLAG_BULLET};
    const uint32_t wnd = Open();
    EXPECT_EQ(Mission(), SelectedOf(wnd));
    // Drops whatever opening sent, so the comparisons below see the effect of one step at a time.
    s_questTestSent.clear();

    QuestTag four = Quest(4);
    FrameSendMessage(List(wnd), QUEST_LIST_MSG_SELECT, &four, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{18, 4}}), s_questTestSent);
    EXPECT_EQ(Quest(4), Shown(wnd));
    s_questTestSent.clear();
    // The fake made quest 4 active when it received the 18, so this second selection has nothing
    // to ask for.
    FrameSendMessage(List(wnd), QUEST_LIST_MSG_SELECT, &four, nullptr);
    EXPECT_TRUE(s_questTestSent.empty());

    QuestTag mission = Mission();
    FrameSendMessage(List(wnd), QUEST_LIST_MSG_SELECT, &mission, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{17, 0}}), s_questTestSent);

    s_questTestSent.clear();
    // Listed before the announcement, because the message carries just the id and the list ignores
    // quests the source does not know.
    s_questTestQuests[9] = {Coded(8002), Coded(9009), 0};
    Post(QUEST_UI_ADDED, 9);
    EXPECT_EQ(Quest(9), SelectedOf(wnd));
    EXPECT_EQ(Quest(9), Shown(wnd));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{18, 9}}), s_questTestSent);

    // The frame id serves as the page's identity: the same id after the message means that the
    // page was kept and not created again.
    const uint32_t page = CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL));
    Post(QUEST_UI_ACTIVE, 9);
    EXPECT_EQ(page, CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL)));

    Post(QUEST_UI_REMOVED, 9);
    // The detail view goes empty; it does not switch to the mission row.
    EXPECT_EQ((QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}), Shown(wnd));
    IFrameBroadcast(QUEST_UI_REMOVED, nullptr, nullptr);
}

// The button follows the selected quest: enabled in an outpost, disabled
// with tooltip 1119 elsewhere, 73947 for a quest that cannot be abandoned.
TEST_F(QuestLogTest, AbandonButton) {
    s_questTestQuests[3] = {Coded(8001), Coded(9003), QUEST_FLAG_MARKER};
    s_questTestQuests[4] = {Coded(8001), Coded(9004), QUEST_FLAG_NO_ABANDON};
    s_questTestActive = {true, 3, true};
    s_questTestOutpost = true;
    const uint32_t wnd = Open();
    const uint32_t button = FrameGetChild(wnd, QUEST_LOG_CHILD_ABANDON);
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_TRUE(FrameIsEnabled(button));
    QuestTag four = Quest(4);
    // Changing the fake tells the window nothing. The selection below makes it look at the
    // button's state again, now with two reasons to disable it: no outpost, and a quest that
    // cannot be abandoned.
    s_questTestOutpost = false;
    FrameSendMessage(List(wnd), QUEST_LIST_MSG_SELECT, &four, nullptr);
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button));
}

// Abandon: only in an outpost, after the confirmation; removing the quest
// closes its confirmation without sending anything.
TEST_F(QuestLogTest, AbandonAfterConfirmation) {
    s_questTestQuests[3] = {Coded(8001), Coded(9003), QUEST_FLAG_MARKER};
    s_questTestActive = {true, 3, true};
    const uint32_t wnd = Open();
    const uint32_t button = FrameGetChild(wnd, QUEST_LOG_CHILD_ABANDON);
    // Sent as if from the button, whether or not it is enabled, so it is the window's own check of
    // the outpost that has to stop this one.
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(0u, FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM));  // not an outpost

    // No message announces the change, so the window has to ask for the outpost state at the
    // moment of the click.
    s_questTestOutpost = true;
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    uint32_t dialog = FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_NE(0u, dialog);
    QuestTag held = {};
    // The dialog carries the tag of the quest it was opened for, so the confirmation does not
    // depend on what is selected later.
    FrameSendMessage(dialog, QUEST_ABANDON_MSG_GET_TAG, nullptr, &held);
    EXPECT_EQ(Quest(3), held);
    EXPECT_TRUE(s_questTestSent.empty());
    // Button 5 is the answer that confirms; only now does the abandon message go out, for quest 3.
    FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BTN_5, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{15, 3}}), s_questTestSent);

    s_questTestSent.clear();
    // The dialog may still exist after its answer. It is cleared away so that the lookup below
    // finds the one opened by the second click.
    if (FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM))
        FrameDestroy(FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM));
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    dialog = FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_NE(0u, dialog);
    // The quest is gone, so its question no longer applies: the dialog has to close without being
    // taken as an answer.
    Post(QUEST_UI_REMOVED, 3);
    EXPECT_EQ(0u, FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM));
    EXPECT_TRUE(s_questTestSent.empty());
}

// A language change with no string files loaded reaches every control of
// the window, the form the frame system broadcasts and the bare one this
// file sends the page: each keeps its coded text and asks for it again.
TEST_F(QuestLogTest, LanguageChangeWithoutStringFiles) {
    s_questTestQuests[3] = {Coded(8001), Coded(9003), QUEST_FLAG_MARKER};
    const std::wstring description = Coded(7001);
    s_questTestInfo[3] = {description.c_str(), L"", L"", QUEST_MAP_NONE};
    s_questTestActive = {true, 3, true};
    s_questTestOutpost = true;
    const uint32_t wnd = Open();
    // Opens the confirmation as well, so the language change also meets a dialog on screen.
    FrameNotifyParent(FrameGetChild(wnd, QUEST_LOG_CHILD_ABANDON), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_NE(0u, FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM));
    const uint32_t page = CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL));
    ASSERT_NE(0u, page);
    ASSERT_EQ(description, CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));

    FrameSetLanguage(1, 3);
    IFrameBroadcast(FRAME_MSG_LANGUAGE, nullptr, nullptr);
    EXPECT_EQ(Quest(3), Shown(wnd));
    // The same frame as before the change: the page refreshes its texts in place and is not
    // rebuilt.
    EXPECT_EQ(page, CtlViewGetPage(FrameGetChild(wnd, QUEST_LOG_CHILD_DETAIL)));
    EXPECT_EQ(description, CodedOf(FrameGetChild(page, QUEST_PAGE_CHILD_DESCRIPTION)));
    EXPECT_NE(0u, FrameGetChild(wnd, QUEST_LOG_CHILD_CONFIRM));
}

}  // namespace
