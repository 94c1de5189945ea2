/*
 * Drives the root frame with the quit and options keys, or the messages that stand for them, and
 * checks which windows open, with which styles, and which leave requests go out. A frame beside
 * the root answers the state query from s_uiState and stores leave requests in s_leaveRequests. A
 * test therefore sets the state, presses a key or sends a button's notification, then looks at the
 * root's children and the recorded requests. The state has to be set before the step that should
 * see it. Loops over cases share one root, so each pass closes what it opened before the next
 * begins.
 */
#include "game/ui/uiscreen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/optionsdlg.h"
#include "game/ui/dialog/optionsdlg_int.h"
#include "game/const/const_int.h"
#include "testsupport/missionseam.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/uiscreen_int.h"

namespace {

// A frame beside the root that answers the UI state and records the leave
// requests (UI_MSG_ENTER_GAME_DONE {request, log out}).
uint32_t s_uiState;
// Kept in order of arrival, at file scope because the frame procedure is a plain function without
// access to the fixture.
std::vector<std::pair<uint32_t, uint32_t>> s_leaveRequests;

// Only the state query and the leave request are answered here. Creation registers for both
// broadcasts and then still goes through FrameDefProc, like every message not handled.
int UiscreenStateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_GET_STATE);
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_ENTER_GAME_DONE);
        break;
    case UI_MSG_GET_STATE:
        *static_cast<uint32_t*>(out) = s_uiState;
        // The state itself travels through out, so the return value says nothing about which state
        // it is.
        return 1;
    case UI_MSG_ENTER_GAME_DONE: {
        const auto* request = static_cast<const uint32_t*>(param);
        // Copies both words, so the record does not depend on the sender's array once the
        // broadcast is over.
        s_leaveRequests.emplace_back(request[0], request[1]);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Fixture with a root, the state frame and a display of one mode, enough for the real options
// window to be built.
class UiScreenKeysTest : public UiRootFrameTest {
protected:
    // The state and the requests live at file scope and outlast a test, so both are reset here.
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_uiState = UI_STATE_NONE;
        s_leaveRequests.clear();
        // No id is kept: the tests reach this frame through its broadcasts alone.
        FrameCreate(0, 0, 77, UiscreenStateProc, nullptr, nullptr);
        // The options window's graphics page reads the display: one mode.
        m_rec->hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
            // Only a batch of exactly one mode query is answered; for other calls the hook leaves
            // result alone.
            const auto types = vhtest::CRecordingDdi::Types(call.bytes);
            if (types.size() == 1 && types[0] == DDI_CMD_MODE_INFO) {
                const auto info = DdiCmdRead<DdiCmdModeInfo>(call.bytes.data());
                // Mode 0 is the single entry. Index 1 and above report DDI_ERR_NO_MODE, so code
                // that walks the list finds one mode, 1024 x 768.
                if (info.mode != 0) {
                    result = DDI_ERR_NO_MODE;
                    return;
                }
                *info.width = 1024;
                *info.height = 768;
                *info.colorBits = 32;
                *info.refreshRate = 60;
            }
        };
        SetDisplay(0, 1024, 768, 0);
        // The last page is kept outside the fixture, so a test that showed the layout page could
        // otherwise affect where the next one starts.
        IOptionsDlgSetLastPage(0);
    }

    // Returns 0 when no question is open. It looks the child up anew each time because a reopened
    // question is a new frame with another id.
    uint32_t Quit() const { return FrameGetChild(m_root, UI_ROOT_CHILD_QUIT); }
    uint32_t Options() const { return FrameGetChild(m_root, UI_ROOT_CHILD_OPTIONS); }
    int Press(uint32_t action) { return Key(FRAME_MSG_KEY_DOWN, action, 0); }
};

// Cancel keeps text 26 in both forms but changes place: button 2 in the game, button 4 outside,
// because in the game button 4 is log out. An answer from button 4 can therefore be understood
// only together with the state.
TEST(UiScreenTest, QuitQuestionButtons) {
    IUiScreenButton buttons[3];
    ASSERT_EQ(IUiScreenQuitButtons(true, buttons), 3u);
    EXPECT_EQ(buttons[0].childCode, DLG_MSG_CHILD_BTN_6);
    EXPECT_EQ(buttons[0].labelMsg, DLG_MSG_SET_BTN_6_TEXT);
    EXPECT_EQ(buttons[0].textId, 25u);
    EXPECT_EQ(buttons[1].childCode, DLG_MSG_CHILD_BTN_4);
    EXPECT_EQ(buttons[1].labelMsg, DLG_MSG_SET_BTN_4_TEXT);
    EXPECT_EQ(buttons[1].textId, 58772u);
    EXPECT_EQ(buttons[2].childCode, DLG_MSG_CHILD_BTN_2);
    EXPECT_EQ(buttons[2].labelMsg, DLG_MSG_SET_BTN_2_TEXT);
    EXPECT_EQ(buttons[2].textId, 26u);
    // The array is reused, so with a count of 2 the third entry does not belong to this answer and
    // is not read.
    ASSERT_EQ(IUiScreenQuitButtons(false, buttons), 2u);
    EXPECT_EQ(buttons[0].childCode, DLG_MSG_CHILD_BTN_6);
    EXPECT_EQ(buttons[0].textId, 25u);
    EXPECT_EQ(buttons[1].childCode, DLG_MSG_CHILD_BTN_4);
    EXPECT_EQ(buttons[1].labelMsg, DLG_MSG_SET_BTN_4_TEXT);
    EXPECT_EQ(buttons[1].textId, 26u);
}

// The quit key asks by the UI state; the question's buttons are the
// dialog's children that its styles make.
TEST_F(UiScreenKeysTest, TheQuitKeyAsksByTheState) {
    // Four of the eleven states ask nothing: account dialog, login, loading and leaving the game.
    // UI_STATE_NONE does ask, although the options key does nothing in it.
    const struct {
        uint32_t state;
        bool asks;
    } cases[] = {{UI_STATE_ACCOUNT_DIALOG, false}, {UI_STATE_LOGIN, false},
                 {UI_STATE_CHAR_SELECT, true},      {UI_STATE_PREGAME_CHAR_CREATE_PREPARE, true},
                 {UI_STATE_CHAR_CREATE, true},      {UI_STATE_PREGAME, true},
                 {UI_STATE_STORE, true},            {UI_STATE_LOADING, false},
                 {UI_STATE_GAME, true},             {UI_STATE_GAME_LEAVING, false},
                 {UI_STATE_NONE, true}};
    for (const auto& c : cases) {
        s_uiState = c.state;
        // By the key and by the message that stands for it.
        for (bool byMessage : {false, true}) {
            if (byMessage)
                FrameBroadcastMessage(UI_MSG_QUIT_KEY, nullptr, nullptr);
            else
                Press(UI_KEY_QUIT);
            const uint32_t dialog = Quit();
            // Compares in both directions, so a question that appears in a state that must not ask
            // fails too.
            ASSERT_EQ(dialog != 0, c.asks) << c.state << " " << byMessage;
            if (!dialog)
                continue;
            // Only UI_STATE_GAME gets the form with three buttons; the other states that ask,
            // UI_STATE_PREGAME among them, get the one with two.
            const bool inGame = c.state == UI_STATE_GAME;
            // The mask drops the low 11 bits, so only styles from bit 11 upwards are compared.
            EXPECT_EQ(FrameTestStyles(dialog, 0xFFFFF800u),
                      inGame ? UI_SCREEN_QUIT_STYLES_IN_GAME : UI_SCREEN_QUIT_STYLES)
                << c.state;
            EXPECT_TRUE(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_6)) << c.state;
            EXPECT_TRUE(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_4)) << c.state;
            EXPECT_EQ(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_2) != 0, inGame) << c.state;
            // The game's message dialog in the game's dialog frame.
            EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgMsgProc)) << c.state;
            EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc)) << c.state;
            EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_6), UiCtlBtnProc)) << c.state;
            // Without this the next pass would find the old question, and a state that must not
            // ask would seem to have asked.
            FrameDestroy(dialog);
        }
    }
    // Covers the whole loop at once: opening the question and destroying it unanswered must send
    // no request.
    EXPECT_TRUE(s_leaveRequests.empty());

    // A second press leaves one question.
    s_uiState = UI_STATE_GAME;
    Press(UI_KEY_QUIT);
    // The id is kept to show that the second press replaces the question instead of leaving the
    // old frame in place.
    const uint32_t first = Quit();
    Press(UI_KEY_QUIT);
    EXPECT_NE(Quit(), 0u);
    EXPECT_FALSE(FrameIsValid(first));
}

// Each button of the question by the state: quit and log out broadcast the
// request and close the options window, cancel only closes the question;
// in the login, loading and leaving states the question waits.
TEST_F(UiScreenKeysTest, TheQuestionsChoicesByTheState) {
    // Lies outside the two values the request's second word can take, 0 for quit and 1 for log
    // out.
    constexpr int NONE = -1;
    const struct {
        uint32_t state;
        uint32_t notifyId;
        bool closes;
        int logOut;  // the request's second word, or NONE without a request
    } cases[] = {
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_6, true, 0},
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_4, true, 1},
        {UI_STATE_GAME, DLG_MSG_NOTIFY_BTN_2, true, NONE},
        {UI_STATE_CHAR_SELECT, DLG_MSG_NOTIFY_BTN_6, true, 0},
        {UI_STATE_CHAR_SELECT, DLG_MSG_NOTIFY_BTN_4, true, NONE},
        {UI_STATE_STORE, DLG_MSG_NOTIFY_BTN_4, true, NONE},
        {UI_STATE_NONE, DLG_MSG_NOTIFY_BTN_6, true, 0},
        {UI_STATE_LOGIN, DLG_MSG_NOTIFY_BTN_6, false, NONE},
        {UI_STATE_LOADING, DLG_MSG_NOTIFY_BTN_6, false, NONE},
        {UI_STATE_GAME_LEAVING, DLG_MSG_NOTIFY_BTN_4, false, NONE},
        {UI_STATE_GAME, DLG_MSG_NOTIFY_CHECK, false, NONE},
    };
    for (const auto& c : cases) {
        s_leaveRequests.clear();
        // Asked in the game (or outside it), answered in the case's state.
        s_uiState = c.state == UI_STATE_GAME || c.state == UI_STATE_GAME_LEAVING ? UI_STATE_GAME
                                                                               : UI_STATE_CHAR_SELECT;
        // Both windows open under the state set just above, because the case's own state may
        // refuse them: UI_STATE_LOADING opens neither.
        Press(UI_KEY_OPTIONS);
        Press(UI_KEY_QUIT);
        const uint32_t dialog = Quit();
        ASSERT_TRUE(dialog && Options()) << c.state;
        // The state changes while the question is open, so the answer must follow the state at the
        // click and not at the asking. Asked in UI_STATE_CHAR_SELECT and answered in
        // UI_STATE_LOGIN, button 6 leaves the question open.
        s_uiState = c.state;
        // Gives the chapter masks a known start in each case, so that staleness found below comes
        // from this answer; it is expected after log out only.
        MissionSeamSetChapterMasks(1, 1);
        // Sends the button's notification to the parent in the dialog's name, without a simulated
        // click.
        FrameNotifyParent(dialog, c.notifyId, nullptr, nullptr);
        EXPECT_EQ(Quit() == 0, c.closes) << c.state << " " << c.notifyId;
        // The options window goes only together with a request. Cancel leaves it open, and outside
        // the game button 4 is cancel.
        const bool leaves = c.logOut != NONE;
        EXPECT_EQ(Options() == 0, leaves) << c.state << " " << c.notifyId;
        // The first word is 1 for both choices and the second tells them apart: {1, 0} is quit,
        // {1, 1} is log out.
        const std::vector<std::pair<uint32_t, uint32_t>> requests =
            leaves ? std::vector<std::pair<uint32_t, uint32_t>>{{1u, static_cast<uint32_t>(c.logOut)}}
                   : std::vector<std::pair<uint32_t, uint32_t>>{};
        EXPECT_EQ(s_leaveRequests, requests) << c.state << " " << c.notifyId;
        EXPECT_EQ(MissionSeamChapterMasksStale(), c.logOut == 1) << c.state << " " << c.notifyId;
        // A window left over would spoil the next case, since the options key would close an open
        // options window instead of opening one.
        if (const uint32_t left = Quit())
            FrameDestroy(left);
        if (const uint32_t left = Options())
            FrameDestroy(left);
    }
}

// The options keys: 141 toggles the window (styles by the state), 193 opens
// it on the layout page in the game only; neither does anything while
// loading or without a screen.
TEST_F(UiScreenKeysTest, TheOptionsKeysByTheState) {
    // Eight of the nine rows pair a state with a key whose result depends on the two together, so
    // the styles column doubles as the expectation that a window opens.
    const struct {
        uint32_t state;
        uint32_t action;
        uint32_t styles;  // 0: nothing opens
    } cases[] = {
        {UI_STATE_GAME, UI_KEY_OPTIONS, UI_SCREEN_OPTIONS_STYLES_IN_GAME},
        {UI_STATE_GAME, UI_KEY_OPTIONS_LAYOUT, UI_SCREEN_OPTIONS_STYLES_LAYOUT},
        {UI_STATE_LOGIN, UI_KEY_OPTIONS, UI_SCREEN_OPTIONS_STYLES_OUTSIDE_GAME},
        {UI_STATE_ACCOUNT_DIALOG, UI_KEY_OPTIONS, UI_SCREEN_OPTIONS_STYLES_OUTSIDE_GAME},
        {UI_STATE_GAME_LEAVING, UI_KEY_OPTIONS, UI_SCREEN_OPTIONS_STYLES_OUTSIDE_GAME},
        {UI_STATE_CHAR_SELECT, UI_KEY_OPTIONS_LAYOUT, 0},
        {UI_STATE_GAME_LEAVING, UI_KEY_OPTIONS_LAYOUT, 0},
        {UI_STATE_LOADING, UI_KEY_OPTIONS, 0},
        {UI_STATE_NONE, UI_KEY_OPTIONS, 0},
    };
    for (const auto& c : cases) {
        s_uiState = c.state;
        Press(c.action);
        const uint32_t options = Options();
        ASSERT_EQ(options != 0, c.styles != 0) << c.state << " " << c.action;
        if (!options)
            continue;
        // Compares the low 16 style bits and ignores the rest.
        EXPECT_EQ(FrameTestStyles(options, 0xFFFFu), c.styles) << c.state << " " << c.action;
        // Closable, resizable both ways, with a title bar.
        uint32_t dialogFlags = 0;
        // Several classes sit on one frame, so the list is searched for the entry of UiCtlDlgProc.
        // If it were missing, dialogFlags would stay 0 and the check below would fail.
        // CLASS_FLAG_DISPATCHABLE is masked out of the comparison.
        const TArray<FrameClassEntry>& classes = FrameFromId(options)->msg.m_classes;
        for (unsigned i = 0; i < classes.Count(); ++i) {
            if (classes[i].proc == UiCtlDlgProc)
                dialogFlags = classes[i].classFlags & ~CLASS_FLAG_DISPATCHABLE;
        }
        EXPECT_EQ(dialogFlags, 0x59u) << c.state << " " << c.action;
        // The real window: named "Options", its five pages, the key and
        // layout pages only in the game.
        EXPECT_TRUE(FrameHasClass(options, OptionsDlgProc)) << c.state << " " << c.action;
        EXPECT_EQ(IFrameFindChildByName(FrameFromId(m_root), L"Options"), FrameFromId(options));
        const uint32_t pages = FrameGetChild(options, OPTIONS_DLG_CHILD_PAGES);
        ASSERT_TRUE(pages) << c.state << " " << c.action;
        const bool inGame = c.state == UI_STATE_GAME;
        EXPECT_TRUE(CtlPageIsPageEnabled(pages, OPTIONS_DLG_PAGE_SOUND));
        EXPECT_EQ(CtlPageIsPageEnabled(pages, OPTIONS_DLG_PAGE_KEYS), inGame) << c.state;
        EXPECT_EQ(CtlPageIsPageEnabled(pages, OPTIONS_DLG_PAGE_LAYOUT), inGame) << c.state;
        if (c.action == UI_KEY_OPTIONS_LAYOUT) {
            // Starts at -1 so that a query nobody answers is not taken for a page number.
            int32_t selected = -1;
            FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
            EXPECT_EQ(selected, (int32_t)OPTIONS_DLG_PAGE_LAYOUT);
        }
        // Either key closes it again in the game; outside it only 141.
        Press(c.action == UI_KEY_OPTIONS ? UI_KEY_OPTIONS_LAYOUT : UI_KEY_OPTIONS);
        // The key pressed is the one that did not open the window. For UI_STATE_LOGIN, 141 opens
        // it, the layout key leaves it open, and the second 141 below closes it.
        EXPECT_EQ(Options() == 0, c.state == UI_STATE_GAME) << c.state << " " << c.action;
        if (Options())
            Press(UI_KEY_OPTIONS);
        EXPECT_EQ(Options(), 0u) << c.state << " " << c.action;
    }

    // The hot-key label names the first key that acts as 141.
    uint32_t remap[FRAME_KEY_REMAP_COUNT];
    // Starts from the identity so that the test adds just two keys, 40 and 90. The lower one, 40,
    // is the key whose name must be asked for.
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        remap[k] = k;
    remap[40] = UI_KEY_OPTIONS;
    remap[90] = UI_KEY_OPTIONS;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, remap);
    s_uiState = UI_STATE_CHAR_SELECT;
    {
        // The key's name asks the layout for that key alone.
        static std::vector<uint32_t> asked;
        asked.clear();
        // The hook is a plain function pointer, so the lambda can capture nothing and asked has to
        // be static.
        static const ConstTestHooks layout = {[](uint32_t key) {
                                                  asked.push_back(key);
                                                  return 0u;
                                              },
                                              nullptr, nullptr, nullptr, nullptr};
        ConstSetTestHooks(&layout);
        Press(UI_KEY_OPTIONS);
        // Removed before the assertion below, because a failed ASSERT leaves the function at once
        // and the hook would stay set for later tests.
        ConstSetTestHooks(nullptr);
        ASSERT_TRUE(Options());
        EXPECT_EQ(asked, std::vector<uint32_t>{40});
        Press(UI_KEY_OPTIONS);
    }

    // While loading or without a screen an open window stays.
    s_uiState = UI_STATE_GAME;
    // Opened by the message this time, so that path is covered as well as the key.
    FrameBroadcastMessage(UI_MSG_OPTIONS_KEY, nullptr, nullptr);
    ASSERT_TRUE(Options());
    // Presses both keys in both states; in the game either one would have closed the window.
    for (uint32_t state : {UI_STATE_LOADING, UI_STATE_NONE}) {
        s_uiState = state;
        Press(UI_KEY_OPTIONS);
        Press(UI_KEY_OPTIONS_LAYOUT);
        EXPECT_TRUE(Options()) << state;
    }
}

// While loading, the options keys are ignored and the question's answers wait, so neither would
// close a window left open. The loading message has to close both itself, and without sending a
// leave request.
TEST_F(UiScreenKeysTest, ALoadingScreenClosesBothWindows) {
    s_uiState = UI_STATE_GAME;
    Press(UI_KEY_OPTIONS);
    Press(UI_KEY_QUIT);
    ASSERT_TRUE(Options() && Quit());
    uint32_t loading[3] = {1, 0, 0};
    FrameBroadcastMessage(UI_MSG_LOADING_START, loading, nullptr);
    EXPECT_EQ(Options(), 0u);
    EXPECT_EQ(Quit(), 0u);
    EXPECT_TRUE(s_leaveRequests.empty());
    // With nothing open it is harmless.
    FrameBroadcastMessage(UI_MSG_LOADING_START, loading, nullptr);
    // Also checks that the root has its game child after the message, not merely that the two
    // windows are gone.
    EXPECT_TRUE(FrameGetChild(m_root, UI_ROOT_CHILD_GAME));
}

}  // namespace
