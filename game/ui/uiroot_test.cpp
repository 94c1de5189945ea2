#include "game/ui/uiroot.h"

#include <map>
#include <string>
#include <vector>

#include "game/ui/controls/uictl.h"
#include "engine/text/text.h"
#include "game/alert/alert.h"
#include "game/char/charcli.h"
#include "game/const/consttime.h"
#include "game/friend/friendcli_int.h"
#include "testsupport/missionseam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/uiroot_int.h"
#include "game/ui/uiscreenshot.h"
#include "testsupport/vh_test.h"

namespace {

// The play-time notice, asked every 5 minutes: first 60 minutes after the
// play start, then 60 minutes after the last one; the long-play text once
// more than 120 minutes passed since the start.
TEST(UiRootTest, PlayTimeNotices) {
    const struct {
        int32_t start, last, now;
        uint32_t text;
    } cases[] = {
        {1000, 1000, 1055, 0},       {1000, 1000, 1059, 0},      {1000, 1000, 1060, 31476},
        {1000, 1060, 1115, 0},       {1000, 1060, 1120, 31476},  {1000, 1120, 1180, 31477},
        {1000, 1000, 1120, 31476},   {1000, 1000, 1121, 31477},  {1000, 1000, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootPlayTimeNotice(c.start, c.last, c.now), c.text)
            << c.start << " " << c.last << " " << c.now;
}

TEST(UiRootTest, CaptionButtonsByMode) {
    const struct {
        uint32_t mode, borderless;
        bool shown;
    } cases[] = {{0, 0, true}, {0, 2, true}, {2, 0, false}, {2, 1, true}, {2, 2, true}, {1, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootCaptionButtonsShown(c.mode, c.borderless), c.shown)
            << c.mode << " " << c.borderless;
}

TEST(UiRootTest, WebPagesAskByTheirKind) {
    const struct {
        const char* url;
        bool warnWiki, warnGeneric, asks;
    } cases[] = {
        {"https://wiki.example.test/wiki/Main_Page", true, false, true},
        {"https://wiki.example.test/wiki/Main_Page", false, true, false},
        {"https://www.example.test/news", false, true, true},
        {"https://www.example.test/news", true, false, false},
        {"https://www.example.test/wiki/page", true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiRootUrlNeedsQuestion(c.url, c.warnWiki, c.warnGeneric), c.asks) << c.url;
}

TEST(UiRootTest, UrlIdsOutOfRangeAreCallerFaults) {
    EXPECT_ASSERTS(UiOpenUrl(0), "urlId != URL_ID_NONE");
    EXPECT_ASSERTS(UiOpenUrl(52), "urlId < URL_IDS");
    EXPECT_ASSERTS(UiLaunchUrl(""), "url[0]");
}

}  // namespace

#include "engine/gr/grid.h"
#include "engine/gr/grperf_int.h"
#include "game/comm/comm.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uiroot_fixture_test.h"

#include "testsupport/archivefixture.h"

namespace {

// The root's cursors and forms are files of the default archive (here an
// empty one: they are missing, which the frames log and go on without).
::testing::Environment* const s_archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_ui_archive"));

TEST_F(UiRootFrameTest, ChildrenAndHotKeys) {
    for (uint32_t code : {UI_ROOT_CHILD_GAME, UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE,
                          UI_ROOT_CHILD_BTN_MIN})
        EXPECT_TRUE(FrameGetChild(m_root, code)) << code;
    EXPECT_EQ(FrameGetLayer(FrameGetChild(m_root, UI_ROOT_CHILD_GAME)), -1);
    // The system's message boxes carry the game's name; the download
    // statistics may show.
    EXPECT_STREQ(OsGetAppTitle(), "Varnholt");
    EXPECT_EQ(m_statsAllowed, 1u);

    // Ctrl and Shift with H hides the UI and shows it again; other
    // modifiers leave it.
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_HIDE_UI, 4), 0);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_HIDE_UI, 6), 1);
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_HIDE_UI, 6), 1);
    EXPECT_TRUE(FrameIsUiShown());

    // Ctrl with the debug key switches the debug drawing.
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 0), 0);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 0u);
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 4), 1);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 1u);
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 4), 1);
    EXPECT_EQ(GrDeviceGetDebugMode(nullptr), 0u);

    // The screenshot key keeps the UI unless Ctrl is held, until the drawn
    // frame (the shots themselves: uiscreenshot_test.cpp); the language key
    // down and up stores no language.
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_SCREENSHOT, 0), 1);
    EXPECT_TRUE(UiScreenshotIsWaiting());
    EXPECT_TRUE(FrameIsUiShown());
    UiScreenshotCancel();
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_SCREENSHOT, 4), 1);
    EXPECT_FALSE(FrameIsUiShown());
    UiScreenshotCancel();
    EXPECT_TRUE(FrameIsUiShown());
    const uint32_t language = PrefGetValue(PREF_VALUE_LANGUAGE);
    EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_LANGUAGE, 0), 1);
    EXPECT_EQ(UiGetLanguagePending(0), 2u);  // English shown: the default language
    EXPECT_EQ(UiGetLanguage(0), 0u);
    EXPECT_EQ(Key(FRAME_MSG_KEY_UP, UI_KEY_LANGUAGE, 0), 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), language);
    EXPECT_EQ(UiGetLanguagePending(0), UiGetLanguage(0));
}

// The debug graphs that live now, by title, with their graph ids.
std::map<std::wstring, uint32_t> LiveGraphs() {
    std::map<std::wstring, uint32_t> graphs;
    for (uint32_t id = 1; id < 256; ++id) {
        if (!IGrIdIsValid(DDI_ID_PERF_GRAPH, id))
            continue;
        const wchar_t* title = nullptr;
        uint32_t seriesCount = 0, toggleCount = 0, toggleState = 0;
        const wchar_t* const* seriesNames = nullptr;
        const wchar_t* const* toggleNames = nullptr;
        const uint32_t* colors = nullptr;
        const float* range = nullptr;
        IGrPerfGraphGetData(id, &title, &seriesCount, &seriesNames, &colors, &range, &toggleCount,
                            &toggleNames, &toggleState);
        if (title)
            graphs[title] = id;
    }
    return graphs;
}

// The samples of the newest record a graph sent to the device.
std::vector<float> LastSamples(const vhtest::CRecordingDdi& rec, uint32_t graphId) {
    std::vector<float> samples;
    for (const auto& call : rec.calls) {
        for (const auto& record : vhtest::CRecordingDdi::Records(call.bytes)) {
            if (vhtest::CRecordingDdi::Types(record).front() != DDI_CMD_PERF_GRAPH)
                continue;
            const auto cmd = DdiCmdRead<DdiCmdPerfGraph>(record.data());
            if (cmd.graphId == graphId)
                samples.assign(cmd.samples, cmd.samples + 2);
        }
    }
    return samples;
}

TEST_F(UiRootFrameTest, DebugGraphsByAccountAndTheirSamples) {
    const auto before = LiveGraphs();
    // Account type 1 sees the server's load; the ping graph is for game
    // masters only.
    IGcApiSetAccountType(1);
    GcApiSetServerLoad(0.25f, 30.0f);
    ASSERT_EQ(Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 4), 1);
    auto graphs = LiveGraphs();
    EXPECT_EQ(graphs.size(), before.size() + 2);
    ASSERT_TRUE(graphs.count(L"Network Traffic"));
    ASSERT_TRUE(graphs.count(L"Srv Context Cpu"));
    EXPECT_FALSE(graphs.count(L"Ping (ms)"));

    // A sample at once, and one each time the timer comes: the load in
    // percent beside the tick rate.
    GrDeviceFlushQueues(nullptr);
    EXPECT_EQ(LastSamples(*m_rec, graphs[L"Srv Context Cpu"]), (std::vector<float>{25.0f, 30.0f}));
    GcApiSetServerLoad(0.5f, 20.0f);
    FrameMsgTimer timer = {2, 1.0f};  // the graphs' timer
    Send(FRAME_MSG_TIMER, &timer);
    GrDeviceFlushQueues(nullptr);
    EXPECT_EQ(LastSamples(*m_rec, graphs[L"Srv Context Cpu"]), (std::vector<float>{50.0f, 20.0f}));

    // Turning the drawing off and on again makes no second set; the root's
    // end releases them.
    Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 4);
    Key(FRAME_MSG_KEY_DOWN, UI_KEY_DEBUG, 4);
    EXPECT_EQ(LiveGraphs().size(), before.size() + 2);
    FrameDestroy(m_root);
    EXPECT_EQ(LiveGraphs(), before);
    IGcApiSetAccountType(0);
    GcApiSetServerLoad(0, 0);
}

// The chat log's entries, {type, text}, oldest first.
std::vector<std::pair<uint32_t, std::wstring>> LogEntries() {
    std::vector<std::pair<uint32_t, std::wstring>> entries;
    uint32_t position = 0, type = 0;
    uint64_t time = 0;
    while (const CodedString* text = ChatLogGetEntry(&position, &type, &time))
        entries.emplace_back(type, text);
    return entries;
}

TEST_F(UiRootFrameTest, TheChatLogFollowsPlayAndWritesItsLines) {
    const CodedString* text = TextEncodeId(500);
    CommChatLine plain = {3, text};
    // Before play the root does not listen to chat lines (the log, started
    // here, stays empty) and does not end the chat.
    ChatInit();
    FrameBroadcastMessage(0x1000007E, &plain, nullptr);
    EXPECT_TRUE(LogEntries().empty());

    uint32_t play[2] = {0, 1};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
    EXPECT_TRUE(ChatIsStarted());

    CommAgentChatLine agent = {1, text, L"Ann", 5, 0};
    CommNamedChatLine tagged = {4, text, L"Bo", L"Guild"};
    CommNamedChatLine untagged = {4, text, L"Bo", L""};
    CommPlayerChatLine player = {11, text, 9};
    CommChatLine never = {COMM_CHANNEL_NEVER_LOGGED, text};
    FrameBroadcastMessage(0x1000007E, &plain, nullptr);
    FrameBroadcastMessage(0x1000007F, &agent, nullptr);
    FrameBroadcastMessage(0x10000080, &tagged, nullptr);
    FrameBroadcastMessage(0x10000080, &untagged, nullptr);
    // The player is not known: the line is logged as it is.
    FrameBroadcastMessage(0x10000081, &player, nullptr);
    // Type 7 is never logged.
    FrameBroadcastMessage(0x1000007E, &never, nullptr);
    const CodedString* tag = TextEncode(2067, {{TEXT_PARAM_STR1, L"Bo"}, {TEXT_PARAM_STR1 + 1, L"Guild"}});
    const std::vector<std::pair<uint32_t, std::wstring>> expected = {
        {3, text},
        {1, TextEncode(1643, {{TEXT_PARAM_STR1, L"Ann"}, {TEXT_PARAM_CODED1 + 1, text}})},
        {4, TextEncode(1643, {{TEXT_PARAM_CODED1, tag}, {TEXT_PARAM_CODED1 + 1, text}})},
        {4, TextEncode(1643, {{TEXT_PARAM_STR1, L"Bo"}, {TEXT_PARAM_CODED1 + 1, text}})},
        {11, text},
    };
    EXPECT_EQ(LogEntries(), expected);
    // Player 9 is not known to the character client: it has no name.
    EXPECT_EQ(CharCliPlayerGetName(9), nullptr);

    // Party, guild and guild-member changes rebuild the chat line's name set
    // (while the game view has it enabled); the player's unsent line and
    // whisper name stay.
    std::vector<wchar_t> fragment;
    bool hadFocus = false;
    for (uint32_t change : {0x100000C9u, 0x100000CAu, 0x100000D6u, 0x100000D7u, 0x100000D8u,
                            0x10000112u, 0x10000121u, 0x10000126u}) {
        ChatEditSaveMessage(L"half a line", true);
        ChatEditSaveWhisperName(L"Ann", false);
        FrameBroadcastMessage(change, nullptr, nullptr);
        EXPECT_TRUE(ChatEditLoadMessage(&fragment, &hadFocus)) << change;
        EXPECT_EQ(std::wstring(fragment.data()), L"half a line") << change;
        EXPECT_FALSE(ChatEditLoadWhisperName(&fragment, &hadFocus)) << change;
        EXPECT_EQ(std::wstring(fragment.data()), L"Ann") << change;
    }
    {
        // An online friend: the guild change posts the set with its name.
        static std::vector<std::wstring> s_sets;
        s_sets.clear();
        const uint32_t listener = FrameCreate(
            m_root, 0, 31,
            [](const FrameMsgHdr* hdr, void* param, void* out) {
                if (hdr->msgId == COMM_MSG_NAME_SET && param) {
                    s_sets.emplace_back(*static_cast<const wchar_t* const*>(param));
                    return 1;
                }
                return FrameDefProc(hdr, param, out);
            },
            nullptr, nullptr);
        FrameRegisterBroadcast(listener, COMM_MSG_NAME_SET);
        const auto record = [](std::initializer_list<uint32_t> words, uint8_t guid,
                               std::initializer_list<std::wstring> names, bool wordsFirst) {
            std::vector<uint8_t> bytes;
            const auto word = [&](uint32_t w) {
                for (int k = 0; k < 4; ++k)
                    bytes.push_back((uint8_t)(w >> (8 * k)));
            };
            if (wordsFirst)
                for (uint32_t w : words)
                    word(w);
            for (unsigned k = 0; k < 16; ++k)
                bytes.push_back((uint8_t)(guid + k));
            for (const std::wstring& name : names)
                for (unsigned k = 0; k < 20; ++k) {
                    const uint16_t c = k < name.size() ? (uint16_t)name[k] : 0;
                    bytes.push_back((uint8_t)c);
                    bytes.push_back((uint8_t)(c >> 8));
                }
            if (!wordsFirst)
                for (uint32_t w : words)
                    word(w);
            return bytes;
        };
        ChatEditEnable();
        const std::vector<uint8_t> added = record({0, 1}, 0x10, {L"Egil", L"Egil"}, true);
        IFriendListOnRecord(38, added.data(), (uint32_t)added.size());
        const std::vector<uint8_t> online = record({1}, 0x10, {L"Egil", L"Egil"}, false);
        IFriendListOnRecord(44, online.data(), (uint32_t)online.size());
        s_sets.clear();
        FrameBroadcastMessage(0x100000C9, nullptr, nullptr);
        FrameBroadcastMessage(0x100000C9, nullptr, nullptr);
        ChatEditDisable();
        ASSERT_EQ(s_sets.size(), 1u) << "posted once: the second build is the same";
        EXPECT_EQ(s_sets[0], std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Egil"}})));
        FrameDestroy(listener);
        FriendListClear();
    }

    // Entering the game ends the chat; so does the root's end.
    vhtest::LogCapture capture;
    uint32_t done[2] = {1, 1};
    FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, done, nullptr);
    EXPECT_FALSE(ChatIsStarted());
    EXPECT_EQ(capture.Count(LOG_VERBOSE, L"Stand-in: MissionCliReleaseEnterGame()"), 1u);
    ChatInit();
    FrameDestroy(m_root);
    m_root = 0;
    EXPECT_FALSE(ChatIsStarted());
}

TEST_F(UiRootFrameTest, TheRootsQuestionStoresItsAnswer) {
    uint32_t value = 0, answer = 99;
    FrameBroadcastMessage(UI_MSG_ROOT_ASK, &value, nullptr);
    EXPECT_FALSE(FrameGetChild(m_root, UI_ROOT_CHILD_QUESTION));
    FrameBroadcastMessage(UI_MSG_ROOT_ANSWER, nullptr, &answer);
    EXPECT_EQ(answer, 0u);

    value = 2;
    FrameBroadcastMessage(UI_MSG_ROOT_ASK, &value, nullptr);
    const uint32_t question = FrameGetChild(m_root, UI_ROOT_CHILD_QUESTION);
    ASSERT_TRUE(question);
    EXPECT_TRUE(FrameHasClass(question, UiCtlDlgMsgProc));
    FrameBroadcastMessage(UI_MSG_ROOT_ANSWER, nullptr, &answer);
    EXPECT_EQ(answer, 2u);

    // Accepting stores 1, marks the chapter masks stale and tells the game
    // the entry is done (the root itself closes the chat log on it).
    ChatInit();
    MissionSeamSetChapterMasks(1, 1);
    FrameNotifyParent(question, UI_DLG_RESULT_ACCEPTED, nullptr, nullptr);
    FrameBroadcastMessage(UI_MSG_ROOT_ANSWER, nullptr, &answer);
    EXPECT_EQ(answer, 1u);
    EXPECT_TRUE(MissionSeamChapterMasksStale());
    EXPECT_FALSE(ChatIsStarted());
}

TEST_F(UiRootFrameTest, TheLayoutShowsCaptionButtonsAndStoresTheMode) {
    const uint32_t exitButton = FrameGetChild(m_root, UI_ROOT_CHILD_BTN_EXIT);
    SetDisplay(2, 1000, 700, 0);
    Send(FRAME_MSG_LAYOUT, nullptr);
    EXPECT_FALSE(FrameIsShown(exitButton));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_WINDOW_SIZE_X), 1000u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y), 700u);

    SetDisplay(2, 1000, 700, 2);
    Send(FRAME_MSG_LAYOUT, nullptr);
    EXPECT_TRUE(FrameIsShown(exitButton));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u);

    SetDisplay(0, 1280, 1024, 0);
    Send(FRAME_MSG_LAYOUT, nullptr);
    EXPECT_TRUE(FrameIsShown(exitButton));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1280u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 1024u);
}

TEST_F(UiRootFrameTest, AWikiAddressAsksFirstAndTheTickedBoxStopsAsking) {
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 1);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
    // No warning for other pages: opened at once.
    UiOpenUrlA("https://www.example.test/news");
    EXPECT_EQ(s_opened, std::vector<std::string>{"https://www.example.test/news"});
    EXPECT_FALSE(FrameGetChild(m_root, UI_ROOT_CHILD_URL_QUESTION));

    // A refused scheme is never handed to the shell.
    UiLaunchUrl("file:///c:/windows/system32/calc.exe");
    EXPECT_EQ(s_opened.size(), 1u);

    const char* wiki = "https://wiki.example.test/wiki/Main_Page";
    UiOpenUrlA(wiki);
    const uint32_t question = FrameGetChild(m_root, UI_ROOT_CHILD_URL_QUESTION);
    ASSERT_TRUE(question);
    EXPECT_EQ(s_opened.size(), 1u);
    FrameSendMessage(question, DLG_MSG_SET_CHECKED, reinterpret_cast<void*>(1), nullptr);
    FrameNotifyParent(question, UI_DLG_RESULT_ACCEPTED, nullptr, nullptr);
    EXPECT_EQ(s_opened.back(), wiki);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), 0u);

    // Unticked: the warning stays on.
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 1);
    UiOpenUrlA("https://www.example.test/store");
    const uint32_t second = FrameGetChild(m_root, UI_ROOT_CHILD_URL_QUESTION);
    ASSERT_TRUE(second);
    FrameNotifyParent(second, UI_DLG_RESULT_ACCEPTED, nullptr, nullptr);
    EXPECT_EQ(s_opened.back(), "https://www.example.test/store");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), 1u);
}

TEST_F(UiRootFrameTest, PlayTimeNoticesFollowTheClock) {
    UiContext* context = UiContextGet();
    context->playStartMinutes = 1000;
    context->lastNoticeMinutes = 1000;
    RecordChatLines(m_root);
    const FrameMsgTimer timer = {UI_ROOT_TIMER_PLAY_TIME, 300.0f};
    for (s_minutes = 1005; s_minutes <= 1180; s_minutes += 5)
        Send(FRAME_MSG_TIMER, const_cast<FrameMsgTimer*>(&timer));
    // At 60, 120 and 180 minutes, on the notice channel.
    ASSERT_EQ(s_chatLines.size(), 3u);
    for (const auto& line : s_chatLines)
        EXPECT_EQ(line.first, 2u);
    EXPECT_EQ(context->lastNoticeMinutes, 1180);

    // After 125 minutes: the long-play text with the elapsed time in its
    // largest whole unit, "2 hours".
    s_chatLines.clear();
    context->lastNoticeMinutes = 1060;
    s_minutes = 1125;
    Send(FRAME_MSG_TIMER, const_cast<FrameMsgTimer*>(&timer));
    const TimeUnitCount hours = {TIME_UNIT_HOURS, 2};
    const CodedString* elapsed = ConstTimeFormatElapsedDesc(hours);
    EXPECT_EQ(std::wstring(elapsed), std::wstring(ConstTimeFormatElapsed(7500)));
    const std::vector<std::pair<uint32_t, std::wstring>> expected = {
        {2, TextEncode(31477, {{TEXT_PARAM_CODED1, elapsed}})}};
    EXPECT_EQ(s_chatLines, expected);
}

}  // namespace

namespace {

// A frame that answers the UI state query.
int StateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_GET_STATE) {
        *static_cast<uint32_t*>(out) = UI_STATE_STORE;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(UiRootFrameTest, TheStateIsTheTopFramesAnswer) {
    // The Game frame's pre-game scene opens on the login screen; without
    // the Game frame nothing answers.
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_LOGIN));
    FrameDestroy(FrameGetChild(m_root, UI_ROOT_CHILD_GAME));
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_NONE));
    const uint32_t frame = FrameCreate(m_root, 0, 20, StateProc, nullptr, nullptr);
    FrameRegisterBroadcast(frame, UI_MSG_GET_STATE);
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_STORE));
}

TEST_F(UiRootFrameTest, TheStartsLanguages) {
    // A stored text language that is refused (traditional Chinese in the
    // store) falls back to English and is stored so.
    s_state = UI_STATE_STORE;
    PrefSetValue(PREF_VALUE_LANGUAGE, 6);
    IUiLanguageStart();
    EXPECT_EQ(UiGetLanguage(0), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 0u);

    // An allowed one becomes current and is told to the mission client.
    IUiLanguageReset();
    s_state = UI_STATE_NONE;
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    MissionSeamReset();
    MissionSeamGet()->connected = true;
    MissionSeamApply();
    MissionSeamRecordSends();
    IUiLanguageStart();
    std::vector<std::string> textLanguages;
    for (uint32_t k = 0; k < MissionSeamSentCount(); ++k)
        if (std::string(MissionSeamSent(k)).rfind("146 ", 0) == 0)
            textLanguages.push_back(MissionSeamSent(k));
    EXPECT_EQ(textLanguages, std::vector<std::string>{"146 3"});
    MissionSeamReset();
    MissionSeamGet()->connected = true;
    MissionSeamApply();
    MissionSeamRecordSends();
    EXPECT_EQ(UiGetLanguage(0), 3u);

    // The registry's territory 5: no text language passes, English stays
    // without a switch; the voices keep a stored 7.
    IUiLanguageReset();
    s_territory = 5;
    PrefSetValue(PREF_VALUE_LANGUAGE, 2);
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 0);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 7);
    vhtest::LogCapture capture;
    IUiLanguageStart();
    EXPECT_EQ(UiGetLanguage(0), 0u);
    for (uint32_t k = 0; k < MissionSeamSentCount(); ++k)
        EXPECT_NE(std::string(MissionSeamSent(k)).rfind("146 ", 0), 0u) << MissionSeamSent(k);
    EXPECT_EQ(UiGetLanguage(1), 7u);
    MissionSeamReset();
}

TEST_F(UiRootFrameTest, ADriverErrorEndsTheRunWithItsAlert) {
    vhtest::LogCapture capture;
    static std::string s_shown;
    static uint32_t s_urlId;
    static const AlertTestHooks hooks = {
        [](const char* text, uint32_t urlId) {
            s_shown = text;
            s_urlId = urlId;
        },
        nullptr, nullptr, nullptr};
    AlertSetTestHooks(&hooks);
    UiOnDriverError(nullptr, nullptr);
    AlertSetTestHooks(nullptr);
    EXPECT_EQ(s_shown.rfind("The graphics driver reported", 0), 0u) << s_shown;
    EXPECT_EQ(s_urlId, 6u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Driver internal error encountered."), 1u);
}

TEST_F(UiRootFrameTest, TheContextFollowsTheAccount) {
    static const UiDistrictCountsTestHooks noServer = {
        []() { return uint32_t(0); }, []() { return true; }, []() {},
        [](uint32_t, uint32_t, uint32_t) {}};
    UiDistrictCountsSetTestHooks(&noServer);
    UiContext* context = UiContextGet();
    const uint32_t first[4] = {1, 2, 3, 4};
    UiContextSetAccount(first);
    UiDistrictCountsRequest(7, 1);
    // The game windows' shared values are the account's too.
    GmContext* game = GmContextGet();
    game->mapZoom = 2.5f;
    game->battleType = 4;
    game->battleNameA.Add(L'x');
    UiContextSetAccount(first);  // the same account: nothing starts over
    EXPECT_EQ(UiDistrictCountsState(7, 1), uint32_t(UI_DISTRICT_COUNTS_FRESH));
    EXPECT_EQ(game->mapZoom, 2.5f);
    const uint32_t second[4] = {1, 2, 3, 5};
    UiContextSetAccount(second);
    EXPECT_EQ(UiDistrictCountsState(7, 1), uint32_t(UI_DISTRICT_COUNTS_NONE));
    EXPECT_EQ(game->mapZoom, 1.0f);
    EXPECT_EQ(game->battleType, 11u);
    ASSERT_EQ(game->battleNameA.Count(), 1u);
    EXPECT_EQ(game->battleNameA[0], L'\0');
    EXPECT_ASSERTS(GmContextCreate(), "!s_context");
    EXPECT_EQ(context->accountKey[3], 5u);
    EXPECT_ASSERTS(UiContextCreate(), "!s_context");
    UiDistrictCountsSetTestHooks(nullptr);
}

}  // namespace

namespace {

// The hourly rating notice: its timer runs from a second after the
// selection shows (0x10000142) until the login shows (0x10000143); each
// time it fires in territory 1 with flag preference 18 set, child 6 is
// created (once) on layer 1, fades in, and 10 s later fades out and goes.
TEST_F(UiRootFrameTest, TheRatingNoticeComesEveryHourInTerritory1) {
    constexpr uint32_t SELECTION_SHOWN = 0x10000142;
    constexpr uint32_t LOGIN_SHOWN = 0x10000143;
    constexpr uint32_t FLAG_RATING = 18;
    auto notice = [this] { return FrameGetChild(m_root, UI_ROOT_CHILD_RATING); };
    // Seconds of UI time: timers, then fades.
    auto pass = [](float seconds) {
        IFrameRunTimers(seconds);
        IFrameContentUpdate(seconds);
        IFrameContentUpdate(0);
    };
    IGcApiSetAccountTerritory(1);
    ASSERT_TRUE(PrefGetFlag(FLAG_RATING));  // on by default

    // No timer before the selection shows.
    pass(4000);
    EXPECT_EQ(notice(), 0u);
    FrameBroadcastMessage(SELECTION_SHOWN, nullptr, nullptr);
    pass(0.9f);
    EXPECT_EQ(notice(), 0u);
    IFrameRunTimers(0.2f);
    const uint32_t first = notice();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(FrameHasClass(first, UiRatingProc));
    EXPECT_EQ(FrameGetLayer(first), 1);
    EXPECT_EQ(FrameTestStyles(first, ~0u), 0x20u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(first), 0.0f);
    IFrameContentUpdate(0.125f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(first), 0.5f);
    IFrameContentUpdate(0.125f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(first), 1.0f);
    // It measures as its art.
    FrameSize size = {};
    FrameMsgMeasure measure = {1000, 1000, &size};
    EXPECT_EQ(IFrameSend(FrameFromId(first), FRAME_MSG_MEASURE, &measure, nullptr), 1);
    EXPECT_EQ(size.width, 256.0f);
    EXPECT_EQ(size.height, 64.0f);

    // 10 s on it fades out and goes; the next one comes an hour after the
    // first, not sooner.
    pass(9.5f);
    EXPECT_TRUE(FrameIsValid(first));
    pass(0.6f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(notice(), 0u);
    pass(3600 - 11.0f);  // 10.1 s have passed
    EXPECT_EQ(notice(), 0u);
    pass(1.0f);
    const uint32_t second = notice();
    ASSERT_NE(second, 0u);
    // One still shown is not made again when the timer fires.
    IFrameRunTimers(3600);
    EXPECT_EQ(notice(), second);
    pass(11.0f);
    EXPECT_EQ(notice(), 0u);

    // Another territory, or the flag cleared: the timer goes on, nothing shows.
    IGcApiSetAccountTerritory(0);
    pass(3600);
    EXPECT_EQ(notice(), 0u);
    IGcApiSetAccountTerritory(1);
    PrefSetFlag(FLAG_RATING, 0);
    pass(3600);
    EXPECT_EQ(notice(), 0u);
    PrefSetFlag(FLAG_RATING, 1);
    pass(3600);
    EXPECT_NE(notice(), 0u);
    pass(11.0f);

    // The login screen stops the timer; the selection restarts it at 1 s,
    // whatever was left of the hour.
    FrameBroadcastMessage(LOGIN_SHOWN, nullptr, nullptr);
    pass(7200);
    EXPECT_EQ(notice(), 0u);
    FrameBroadcastMessage(SELECTION_SHOWN, nullptr, nullptr);
    FrameBroadcastMessage(SELECTION_SHOWN, nullptr, nullptr);
    IFrameRunTimers(1.0f);
    EXPECT_NE(notice(), 0u);
    IGcApiSetAccountTerritory(0);
}

}  // namespace
