/*
 * Tests the options window and its general, key-binding and layout pages by sending the
 * notifications and messages their controls would send, then reading back preferences, control
 * state and broadcasts. The base fixture prepares a one-mode display and a broadcast listener, and
 * the derived fixtures open the window on the page they examine. Control runs from a helper such
 * as Notify or Press through the window's handlers into the preferences, which the test reads
 * directly. The remembered page, the last error and the recorded broadcasts outlive a window, so
 * SetUp clears them before each test. Frame ids belong to one opening and must be fetched again
 * after Close and Open.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/optionsdlg.h"
#include "game/ui/dialog/optionsdlg_int.h"
#include "game/ui/dialog/optkeys_int.h"
#include "game/ui/dialog/optlayout_int.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmhud.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Raises a notification at the child's parent as if the control had sent it; the control's own
// state is not touched here, so tests that depend on it set it first. An assertion inside the
// handler is caught and becomes a non-fatal failure with its place in the source, and the rest of
// the test still runs.
void Notify(uint32_t child, uint32_t notifyId, intptr_t param) {
    const auto failure = vhtest::CatchAssertion(
        [&] { FrameNotifyParent(child, notifyId, reinterpret_cast<void*>(param), nullptr); });
    if (failure)
        ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
}
// Sends only the click notification and does not look at whether the button is enabled, so a test
// that cares checks Enabled itself.
void Click(uint32_t button) {
    Notify(button, CTL_BTN_NOTIFY_CLICKED, 0);
}
// Gives the value stored with the selected item, not its row. Select notifications carry the row,
// so the two must not be mixed.
uint32_t Selected(uint32_t list) {
    return CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
}
// Turns an item value into its row, the reverse of Selected. The first match wins and -1 means the
// list has no such value, which the language tests use to prove that a language is left out.
int32_t IndexOf(uint32_t list, uint32_t value) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemValue(list, i) == value)
            return (int32_t)i;
    return -1;
}

// Every UI_MSG_PLACE_SHOW seen, in order.
std::vector<uint32_t> s_placeShows;

// Registers for the broadcast while being created and then lets the default handler finish the
// creation. The page flag is copied out of param at once, so the record does not depend on the
// sender's storage.
int OptionsdlgListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_PLACE_SHOW);
    if (hdr->msgId == UI_MSG_PLACE_SHOW) {
        s_placeShows.push_back(*static_cast<const uint32_t*>(param));
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// The game view as the layout page sees it: nine windows (the observer's
// table), the last of them always shown, each a titled child.
const uint32_t HUD_CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
// The three arrays are parallel: one index names the same window in each, and HUD_COUNT must match
// their length. Only index 7 (code 110, preference 27) has a non-zero flag, and the layout list is
// expected to have no box for it.
const uint32_t HUD_PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
const uint32_t HUD_FLAGS[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
constexpr uint32_t HUD_COUNT = 9;

// Plays the game view for the layout page: it creates the windows with itself and answers the
// table request with pointers to the static arrays above, which therefore stay valid after the
// call.
int HudProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterBroadcast(hdr->frameId, GM_MSG_GET_HUD_TABLE);
        for (uint32_t i = 0; i < HUD_COUNT; ++i) {
            const uint32_t window = FrameCreate(hdr->frameId, 0, HUD_CODES[i], FrameDefProc, nullptr, nullptr);
            // Each window starts 10 units right of the one before, so they have different places
            // although they overlap: window 3 starts at 30 and reaches 130.
            FrameSetRect(window, {10.0f * i, 20}, {100, 50});
        }
        return 1;
    case GM_MSG_GET_HUD_TABLE: {
        // The flags come before the preferences in this initializer. Both are arrays of the same
        // type, so swapping them would still compile and give the page wrong ids. The last value
        // is the child code of the first placement handle, which Handle() counts on from.
        auto* table = static_cast<GmHudTable*>(out);
        *table = {hdr->frameId, HUD_COUNT, HUD_CODES, HUD_FLAGS, HUD_PREFS, 135};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The effects the information line is sent (message 75) from its creation
// on: the creation hook pushes a recording class on it before the window's
// create handler goes on.
std::vector<uintptr_t> s_optionsInfoEffects;

// Notes the effects value and still passes the message on, so the text control underneath works as
// usual.
int OptionsInfoSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CTLTEXT_MSG_SET_EFFECTS)
        s_optionsInfoEffects.push_back(reinterpret_cast<uintptr_t>(param));
    return FrameDefProc(hdr, param, out);
}

// Runs for frames as they are created, so it has to pick out one. Code 0 alone is too common a
// child code; the text class and the options window as parent narrow it to the information line.
void OptionsInfoCreateHook(uint32_t id) {
    if (FrameGetCode(id) == OPTIONS_DLG_CHILD_INFO && FrameHasClass(id, CtlTextProc) &&
        FrameHasClass(FrameGetParent(id), OptionsDlgProc))
        FrameSubclass(id, OptionsInfoSpyProc, 0);
}

class OptionsDlgTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the lines below use its recorder and root frame.
        UiRootFrameTest::SetUp();
        // The graphics page asks the back end for its display modes: one.
        m_rec->hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
            // Only a call holding exactly one command, the mode query, is answered here; other
            // calls leave the result as it was.
            const auto types = vhtest::CRecordingDdi::Types(call.bytes);
            if (types.size() == 1 && types[0] == DDI_CMD_MODE_INFO) {
                // The command carries pointers to the caller's variables, and the answer is
                // written through them. Mode 0 gets 1024 by 768, and any higher index gets the
                // no-mode error, so a caller counting upwards finds one mode and stops.
                const auto info = DdiCmdRead<DdiCmdModeInfo>(call.bytes.data());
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
        const uint32_t id = GrDeviceGetDefaultId();
        // These metrics are set before a test opens the window, so the pages find them in place
        // when they are created.
        for (uint32_t mode : {0u, 2u}) {
            IGrDeviceSetModeMetric(id, mode, 5, 0, 0);
            IGrDeviceSetModeMetric(id, mode, 19, 0, 0);
        }
        IGrDeviceSetModeMetric(id, 0, 8, 60, 0);
        SetDisplay(0, 1024, 768, 0);
        s_placeShows.clear();
        // The remembered page is kept outside the window, so a page picked in an earlier test
        // would otherwise decide where this one opens.
        IOptionsDlgSetLastPage(0);
        // Reading the last error also forgets it, so this call is made only to drop what an
        // earlier test left.
        IOptionsDlgLastError(nullptr);
        // The listener must exist before the window does, because the window already broadcasts
        // while it opens and the tests compare that first value.
        m_listener = FrameCreate(m_root, 0, 92, OptionsdlgListenerProc, nullptr, nullptr);
    }
    // The window goes first, while the listener and the game view it works with still exist, and
    // the base fixture last, since these frames are children of its root. A zero id means there is
    // nothing to destroy.
    void TearDown() override {
        if (m_window)
            FrameDestroy(m_window);
        FrameDestroy(m_listener);
        if (m_hud)
            FrameDestroy(m_hud);
        UiRootFrameTest::TearDown();
    }

    // Replaces any window still open. The id is set to 0 before the creation because an assertion
    // leaves the lambda before its assignment; the caller then gets 0 and its ASSERT_TRUE stops
    // the test.
    uint32_t Open(uint32_t styles) {
        if (m_window)
            FrameDestroy(m_window);
        m_window = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { m_window = FrameCreate(m_root, styles, 93, OptionsDlgProc, nullptr, L"Options"); });
        if (failure)
            ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
        return m_window;
    }
    // The id is cleared so that neither TearDown nor the next Open destroys the same frame again.
    void Close() {
        FrameDestroy(m_window);
        m_window = 0;
    }
    uint32_t Pages() const { return FrameGetChild(m_window, OPTIONS_DLG_CHILD_PAGES); }
    // Starts from -2, which is no page number, so a request that nobody answers cannot pass for a
    // selected page.
    int32_t SelectedPage() const {
        int32_t page = -2;
        FrameSendMessage(Pages(), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        return page;
    }
    uint32_t PageFrame(int32_t code) const { return CtlPageGetPageFrame(Pages(), code); }
    // The general page sits in a scrolling view: the page frame is the view, the view has an inner
    // page, and child 0 of that holds the controls. GeneralChild therefore has to start here and
    // not at the page frame.
    uint32_t General() const {
        return FrameGetChild(CtlViewGetPage(PageFrame(OPTIONS_DLG_PAGE_GENERAL)), 0);
    }
    // Gives 0 when the page has no child with this code, which the tests use to check that a
    // control was left out.
    uint32_t GeneralChild(uint32_t code) const { return FrameGetChild(General(), code); }
    // The player picks a page by its tab.
    void PickPage(uint32_t page) {
        // Two steps stand for one pick: the message moves the tab, and the notification tells the
        // window about it. The notification is what tests of the remembered page and the
        // broadcasts rely on.
        FrameSendMessage(Pages(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)page), nullptr);
        Notify(Pages(), CTL_PAGE_NOTIFY_SELECTED, (intptr_t)page);
    }

    // 0 while no window is open.
    uint32_t m_window = 0;
    uint32_t m_listener = 0;
    uint32_t m_hud = 0;
};

// --- The window --------------------------------------------------------------

TEST_F(OptionsDlgTest, OutsideTheGameTheKeyAndLayoutTabsAreDisabled) {
    // Pages 3 and 4 are the disabled ones, and page 2 is the counterpart that must still be
    // restored. The value is set before each opening because it is read when the window is
    // created.
    for (uint32_t remembered : {3u, 4u, 2u}) {
        IOptionsDlgSetLastPage(remembered);
        s_placeShows.clear();
        ASSERT_TRUE(Open(0x20 | OPTIONS_DLG_STYLE_OUTSIDE_GAME));
        EXPECT_TRUE(CtlPageIsPageEnabled(Pages(), 0));
        EXPECT_TRUE(CtlPageIsPageEnabled(Pages(), 2));
        EXPECT_FALSE(CtlPageIsPageEnabled(Pages(), 3));
        EXPECT_FALSE(CtlPageIsPageEnabled(Pages(), 4));
        // A remembered page that is disabled is not selected.
        if (remembered == 2) {
            EXPECT_EQ(SelectedPage(), 2);
        } else {
            // Which page is chosen instead is left open; the test only demands that it is not the
            // disabled one.
            EXPECT_NE(SelectedPage(), (int32_t)remembered);
        }
        // The broadcast value 1 means that the layout page is showing, so it must not occur in an
        // opening where that page is disabled.
        EXPECT_TRUE(std::find(s_placeShows.begin(), s_placeShows.end(), 1u) == s_placeShows.end());
        Close();
    }
    // In the game both exist and a remembered page 3 is selected.
    IOptionsDlgSetLastPage(3);
    ASSERT_TRUE(Open(0x20));
    EXPECT_TRUE(CtlPageIsPageEnabled(Pages(), 3));
    EXPECT_TRUE(CtlPageIsPageEnabled(Pages(), 4));
    EXPECT_EQ(SelectedPage(), 3);
    EXPECT_TRUE(FrameHasClass(PageFrame(3), UiOptKeysProc));
}

TEST_F(OptionsDlgTest, TheInformationLineIsSetInFont16) {
    for (uint32_t styles : {0x20u, 0x20u | OPTIONS_DLG_STYLE_OUTSIDE_GAME}) {
        s_optionsInfoEffects.clear();
        // The hook has to be in place before Open, since the effects are sent during creation and
        // a spy attached afterwards would miss them. It is removed straight after, before an
        // assertion can leave the test with it still set.
        IFrameSetCreateHook(OptionsInfoCreateHook);
        const uint32_t window = Open(styles);
        IFrameSetCreateHook(nullptr);
        ASSERT_TRUE(window);
        const uint32_t info = FrameGetChild(window, OPTIONS_DLG_CHILD_INFO);
        // Makes sure the spy was really attached; otherwise an empty record below could be
        // mistaken for effects that were not sent.
        ASSERT_TRUE(FrameHasClass(info, OptionsInfoSpyProc));
        // The braces build a vector with the single element 16, not one of sixteen elements, so
        // this also fails if the effects are sent twice.
        EXPECT_EQ(s_optionsInfoEffects, std::vector<uintptr_t>{16});
        Close();
    }
}

TEST_F(OptionsDlgTest, TheLayoutStyleSelectsPageFourAndForgetsTabChanges) {
    // Page 1 is remembered on purpose: the style has to win over it in the selection, and the
    // value has to be unchanged after the tab change below.
    IOptionsDlgSetLastPage(1);
    ASSERT_TRUE(Open(0x20 | OPTIONS_DLG_STYLE_LAYOUT));
    EXPECT_EQ(SelectedPage(), 4);
    // Opening on the layout page sends one 1. Leaving it sends a 0, which is appended, so the
    // record after the pick is 1, 0.
    EXPECT_EQ(s_placeShows, std::vector<uint32_t>{1});
    PickPage(2);
    EXPECT_EQ(IOptionsDlgGetLastPage(), 1u);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(s_placeShows, (std::vector<uint32_t>{1, 0}));
    Close();

    // Without it a tab change is remembered for the next opening.
    s_placeShows.clear();
    ASSERT_TRUE(Open(0x20));
    EXPECT_EQ(SelectedPage(), 1);
    // Opening on another page broadcasts a 0 too, so listeners hear the state at each opening and
    // not only when it changes.
    EXPECT_EQ(s_placeShows, std::vector<uint32_t>{0});
    PickPage(4);
    // This window was opened without the layout style, so the pick is stored, and the next opening
    // starts on page 4 without any style asking for it.
    EXPECT_EQ(IOptionsDlgGetLastPage(), 4u);
    EXPECT_EQ(s_placeShows, (std::vector<uint32_t>{0, 1}));
    Close();
    ASSERT_TRUE(Open(0x20));
    EXPECT_EQ(SelectedPage(), 4);
}

TEST_F(OptionsDlgTest, TheWindowPreferencePlacesOnlyWithFlagsTwelveOrThirteen) {
    const struct {
        uint32_t styles;
        uint32_t pref;
        uint32_t flags;
        bool placed;
    } cases[] = {
        {0x20, OPTIONS_DLG_PREF_WINDOW, 12, true},
        {0x20, OPTIONS_DLG_PREF_WINDOW, 13, true},
        {0x20, OPTIONS_DLG_PREF_WINDOW, 0, false},
        {0x20, OPTIONS_DLG_PREF_WINDOW, 14, false},
        {0x20, OPTIONS_DLG_PREF_WINDOW, 4, false},
        {0x1020, OPTIONS_DLG_PREF_WINDOW_OUTSIDE, 12, true},
        // The other place is not read outside the game.
        {0x1020, OPTIONS_DLG_PREF_WINDOW, 12, false},
    };
    for (const auto& c : cases) {
        // Both records are reset for each case; a place left by the case before would otherwise
        // position the window and spoil the cases that expect none.
        PrefResetWindow(OPTIONS_DLG_PREF_WINDOW);
        PrefResetWindow(OPTIONS_DLG_PREF_WINDOW_OUTSIDE);
        // The record holds left, top, right and bottom, measured from the top left corner of the
        // parent.
        PrefSetWindow(c.pref, PrefWindowRecord{c.flags, 30, 40, 330, 440});
        ASSERT_TRUE(Open(c.styles));
        FramePosition position = {};
        FrameGetPosition(m_window, &position);
        if (c.placed) {
            // The frame position takes the same edges in another order: left, bottom, right, top.
            // The record 30, 40, 330, 440 therefore arrives as 30, 440, 330, 40.
            EXPECT_EQ(position.flags, 18u) << c.flags;
            EXPECT_EQ(position.c0, 30.0f);
            EXPECT_EQ(position.c1, 440.0f);
            EXPECT_EQ(position.c2, 330.0f);
            EXPECT_EQ(position.c3, 40.0f);
        } else {
            // Only the combination is ruled out, because a default position may happen to share
            // one of these numbers.
            EXPECT_FALSE(position.flags == 18u && position.c0 == 30.0f && position.c2 == 330.0f)
                << c.styles << " " << c.pref << " " << c.flags;
        }
        Close();
    }
}

TEST_F(OptionsDlgTest, AMoveStoresThePlaceMeasuredFromTheTopLeft) {
    ASSERT_TRUE(Open(0x20));
    // The window is marked as shown before the move, and the stored flags are compared exactly
    // below.
    PrefSetWindowShown(OPTIONS_DLG_PREF_WINDOW, 1);
    FrameSetRect(m_window, {50, 100}, {400, 300});
    // The layout pass runs before the placement is read, so the parent's size is the one that
    // belongs to the new rectangle.
    FrameLayoutPass();
    FrameSize parent = {};
    FrameGetPlacement(m_window, nullptr, nullptr, &parent, nullptr);
    // Nothing is dragged: the message that ends a move is sent alone, and the window stores the
    // rectangle it has at that moment.
    IFrameSend(FrameFromId(m_window), FRAME_MSG_MOVE_END, nullptr, nullptr);
    PrefWindowRecord record = {};
    PrefGetWindow(OPTIONS_DLG_PREF_WINDOW, &record);
    // 13 is one of the two flag values that place the window, so the record can be read back at
    // the next opening.
    EXPECT_EQ(record.flags, 13u);
    EXPECT_EQ(record.pos1, 50.0f);
    // Frame coordinates count upwards from the bottom, the record downwards from the top. The
    // window reaches from 100 up to 400, so in a parent 768 high its top is stored as 368 and its
    // bottom as 668.
    EXPECT_EQ(record.pos2, parent.height - 400.0f);
    EXPECT_EQ(record.pos3, 450.0f);
    EXPECT_EQ(record.pos4, parent.height - 100.0f);
    // Read back, it puts the window where it was.
    Close();
    ASSERT_TRUE(Open(0x20));
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(m_window, &pos, &size, nullptr, nullptr);
    FramePosition position = {};
    FrameGetPosition(m_window, &position);
    EXPECT_EQ(position.flags, 18u);
    EXPECT_EQ(position.c0, 50.0f);
    EXPECT_EQ(position.c2, 450.0f);
}

// --- The general page -----------------------------------------------------------

TEST_F(OptionsDlgTest, CheckBoxesWriteTheirFlags) {
    ASSERT_TRUE(Open(0x20));
    // Each row gives the child code, the preference flag and whether the box shows the flag's
    // opposite. Box 6 with flag 21 is such an inverse one: checking it must store 0.
    const struct {
        uint32_t code, flag;
        bool inverse;
    } boxes[] = {{5, 92, false},  {6, 21, true},  {7, 23, true},  {8, 22, false}, {10, 50, false},
                 {11, 85, false}, {12, 86, false}, {13, 51, false}, {14, 52, false}, {15, 87, false},
                 {16, 88, false}, {17, 89, false}, {18, 90, false}, {19, 57, false}, {20, 58, false},
                 {21, 59, false}, {22, 60, true},  {23, 66, false}, {24, 69, false}, {25, 17, false}};
    for (const auto& b : boxes) {
        const uint32_t box = GeneralChild(b.code);
        ASSERT_TRUE(box) << b.code;
        // The box shows the flag (inverted where marked).
        EXPECT_EQ(CtlBtnIsChecked(box) != 0, (PrefGetFlag(b.flag) != 0) != b.inverse) << b.code;
        // Going on, off and on again makes each box write both values after the opposite one, so a
        // flag that already had the first value cannot hide a box that writes nothing.
        for (bool on : {true, false, true}) {
            // The box is changed before the notification, as a real click would leave it, so a
            // handler may look at either.
            CtlBtnSetChecked(box, on);
            Notify(box, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0);
            // The comparison binds tighter than the conditional, so this reads as 1 if on differs
            // from inverse. For box 6, on and inverse are both true, which gives 0.
            EXPECT_EQ(PrefGetFlag(b.flag), on != b.inverse ? 1u : 0u) << b.code << " " << on;
        }
    }
    // The ratings box exists only for territory 1.
    EXPECT_EQ(GeneralChild(9), 0u);
}

// A slider moved with the keys tells only the change (7), a drag ends with
// the release (8): both are stored, and the camera takes its values at once.
TEST_F(OptionsDlgTest, SlidersAreStoredOnChangeAndRelease) {
    ASSERT_TRUE(Open(0x20));
    const struct {
        uint32_t code, pref;
        int32_t value, stored;
    } cases[] = {
        {OPTIONS_GENERAL_CHILD_FLOATER_SCALE, OPTIONS_PREF_VALUE_FLOATER_SCALE, 37, 37},
        {OPTIONS_GENERAL_CHILD_CAMERA_FOV, PREF_VALUE_CAMERA_FOV, 61, 61},
        {OPTIONS_GENERAL_CHILD_CAMERA_ROTATE, PREF_VALUE_CAMERA_ROTATION_SPEED, 140, 140},
        {OPTIONS_GENERAL_CHILD_CAMERA_FOV, PREF_VALUE_CAMERA_FOV, 10, 50},  // clamped
    };
    // Both notifications run through the same cases, because either may be the only one that
    // brings a value.
    for (uint32_t notifyId : {CTL_SLIDER_NOTIFY_CHANGED, CTL_SLIDER_NOTIFY_RELEASED}) {
        for (const auto& c : cases) {
            // The preference is first set to something none of the cases expects, so a value
            // stored in the pass before cannot satisfy the check. In the clamped case the field of
            // view starts at 90 and a request for 10 must end at 50.
            PrefSetValue(c.pref, c.pref == PREF_VALUE_CAMERA_FOV ? 90 : 100);
            Notify(GeneralChild(c.code), notifyId, c.value);
            EXPECT_EQ(PrefGetValue(c.pref), (uint32_t)c.stored) << c.code << " " << notifyId;
        }
    }
    // A press alone stores nothing.
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 90);
    // The press carries 70, different from the stored 90, so a handler that stored it would be
    // noticed.
    Notify(GeneralChild(OPTIONS_GENERAL_CHILD_CAMERA_FOV), CTL_SLIDER_NOTIFY_PRESSED, 70);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 90u);
}

TEST_F(OptionsDlgTest, ClockAndFilterLists) {
    ASSERT_TRUE(Open(0x20));
    const uint32_t clock = GeneralChild(OPTIONS_GENERAL_CHILD_CLOCK);
    ASSERT_EQ(CtlDropListGetCount(clock), 3u);
    // The parameter is the row, and in the clock and filter lists the row is also the value that
    // gets stored.
    Notify(clock, CTL_DROPLIST_NOTIFY_SELECT, 2);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    const uint32_t filter = GeneralChild(OPTIONS_GENERAL_CHILD_FILTER);
    EXPECT_TRUE(FrameIsEnabled(filter));
    // The order 0, 2, 1 makes each level differ from the one before it, so each pass after the
    // first needs a real change.
    for (uint32_t level : {0u, 2u, 1u}) {
        Notify(filter, CTL_DROPLIST_NOTIFY_SELECT, level);
        EXPECT_EQ(PrefGetChatFilterLevel(), level);
    }
}

TEST_F(OptionsDlgTest, LanguageListsWaitForTheNativeNames) {
    ASSERT_TRUE(Open(0x20));
    const uint32_t text = GeneralChild(OPTIONS_GENERAL_CHILD_LANGUAGE);
    const uint32_t audio = GeneralChild(OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE);
    // Every text language the rules allow, the current one selected; the
    // audio list starts with "same".
    EXPECT_EQ(Selected(text), UiGetLanguage(LANGUAGE_USE_TEXT));
    EXPECT_EQ(IndexOf(text, 7), -1);
    EXPECT_NE(IndexOf(text, 10), -1);
    // The first audio row holds 0xffff in place of a language number; it stands for following the
    // text language.
    EXPECT_EQ(CtlDropListGetItemValue(audio, 0), 0xffffu);
    EXPECT_EQ(IndexOf(audio, 6), -1);  // no voices
    EXPECT_NE(IndexOf(audio, 5), -1);
    // The names come in one by one (answers for languages 10 down to 0);
    // the lists open once all are in.
    const bool namesIn = FrameIsEnabled(text);
    if (!namesIn) {
        EXPECT_FALSE(FrameIsEnabled(audio));
        // The test is made before the decrement, so the body runs for 10 down to 0. The list is
        // checked before each name is sent, so it must stay closed even when only the name of
        // language 0 is still to come.
        for (uint32_t language = 11; language-- > 0;) {
            EXPECT_FALSE(FrameIsEnabled(text)) << language;
            const std::wstring name = L"Name" + std::to_wstring(language);
            FrameMsgText msg = {language, name.c_str()};
            IFrameSend(FrameFromId(General()), FRAME_MSG_TEXT, &msg, nullptr);
        }
    }
    EXPECT_TRUE(FrameIsEnabled(text));
    EXPECT_TRUE(FrameIsEnabled(audio));
    // A tag past the languages is a programming error.
    FrameMsgText bad = {11, L"x"};
    EXPECT_ASSERTS(IFrameSend(FrameFromId(General()), FRAME_MSG_TEXT, &bad, nullptr), "msg.tag < LANGUAGE_NAMES");
}

TEST_F(OptionsDlgTest, SameInTheAudioListWhileFollowingDoesNothing) {
    // Set before the window opens, because the list's first selection is made from this flag.
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    ASSERT_TRUE(Open(0x20));
    const uint32_t audio = GeneralChild(OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE);
    EXPECT_EQ(CtlDropListGetSelection(audio), 0u);
    const uint32_t before = UiGetLanguage(LANGUAGE_USE_AUDIO);
    Notify(audio, CTL_DROPLIST_NOTIFY_SELECT, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    EXPECT_EQ(UiGetLanguage(LANGUAGE_USE_AUDIO), before);
    // Choosing what is already in force must not count as a refused change, so no error dialog may
    // have been shown.
    EXPECT_EQ(IOptionsDlgLastError(nullptr), 0u);

    // A language of its own ends the following; "same" again brings it back.
    const uint32_t other = UiGetLanguage(LANGUAGE_USE_TEXT) == 3 ? 2 : 3;
    CtlDropListSetSelection(audio, (uint32_t)IndexOf(audio, other));
    Notify(audio, CTL_DROPLIST_NOTIFY_SELECT, IndexOf(audio, other));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 0u);
    EXPECT_EQ(UiGetLanguage(LANGUAGE_USE_AUDIO), other);
    // Row 0 is chosen again, now with the flag cleared, so this time the choice has work to do: it
    // sets the flag and takes over the text language.
    Notify(audio, CTL_DROPLIST_NOTIFY_SELECT, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    EXPECT_EQ(UiGetLanguage(LANGUAGE_USE_AUDIO), UiGetLanguage(LANGUAGE_USE_TEXT));
}

TEST_F(OptionsDlgTest, AFailedLanguageChangeKeepsTheListAndShowsTheError) {
    ASSERT_TRUE(Open(0x20));
    const uint32_t text = GeneralChild(OPTIONS_GENERAL_CHILD_LANGUAGE);
    const uint32_t current = UiGetLanguage(LANGUAGE_USE_TEXT);
    // Language 6 has to be a real change, or there would be nothing to refuse. With it already
    // current, the checks below would prove nothing.
    ASSERT_NE(current, 6u);
    const int32_t index = IndexOf(text, 6);
    ASSERT_NE(index, -1);
    // In the store Traditional Chinese is refused for the state.
    s_state = UI_STATE_STORE;
    // The list is moved to the refused language first, as a player's choice would do, so the check
    // of Selected shows that the page put it back.
    CtlDropListSetSelection(text, (uint32_t)index);
    Notify(text, CTL_DROPLIST_NOTIFY_SELECT, index);
    EXPECT_EQ(UiGetLanguage(LANGUAGE_USE_TEXT), current);
    EXPECT_EQ(Selected(text), current);
    uint32_t textId = 0;
    // Reading the error forgets it, which lets the end of the test expect 0 after the successful
    // change.
    const uint32_t dialog = IOptionsDlgLastError(&textId);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiErrorProc));
    EXPECT_EQ(textId, 40930u);
    // The test destroys the dialog itself, so it does not stay open over the second half.
    FrameDestroy(dialog);

    // The texts of the reasons: the account's, the state's, none else.
    EXPECT_EQ(IOptionsLanguageErrorText(UI_LANGUAGE_REFUSED_ACCOUNT), 1382u);
    EXPECT_EQ(IOptionsLanguageErrorText(UI_LANGUAGE_REFUSED_STATE), 40930u);
    for (uint32_t reason : {UI_LANGUAGE_REFUSED_REGION, UI_LANGUAGE_REFUSED_USE, UI_LANGUAGE_REFUSED_TERRITORY})
        EXPECT_EQ(IOptionsLanguageErrorText(reason), 0u) << reason;

    // An allowed one changes the language.
    s_state = UI_STATE_CHAR_SELECT;
    // Chooses between 2 and 3 whichever is not current, so the allowed change is visible.
    const uint32_t other = current == 3 ? 2 : 3;
    Notify(text, CTL_DROPLIST_NOTIFY_SELECT, IndexOf(text, other));
    EXPECT_EQ(UiGetLanguage(LANGUAGE_USE_TEXT), other);
    EXPECT_EQ(IOptionsDlgLastError(nullptr), 0u);
}

// --- The key-binding page --------------------------------------------------------

class OptionsKeysTest : public OptionsDlgTest {
protected:
    // Opens the window before the test body runs. The key page can be reached without being
    // selected, since its frame is looked up by page number.
    void SetUp() override {
        OptionsDlgTest::SetUp();
        ASSERT_TRUE(Open(0x20));
        m_page = PageFrame(OPTIONS_DLG_PAGE_KEYS);
        ASSERT_TRUE(FrameHasClass(m_page, UiOptKeysProc));
        // A copy is taken because the preferences hand out a pointer to the table that the tests
        // are about to change.
        m_opening.assign(PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS);
    }
    // Looks the control up from m_page, so a test that reopens the window must fetch m_page again
    // first.
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)); }
    void SelectAction(uint32_t action) {
        // The notification comes from the list's inner page, not from the scrolling view around
        // it, and its parameter is the action number.
        Notify(CtlViewGetPage(Child(UI_OPT_KEYS_CHILD_ACTIONS)), CTL_FRAMELIST_NOTIFY_SELECTED, action);
    }
    // Sends the key straight to the capture field, so no input focus is needed, and returns the
    // field's answer; 1 means that the field used up the key.
    int Press(uint32_t key) {
        FrameMsgKey k = {key, 0, 0};
        int result = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { result = IFrameSend(FrameFromId(Child(UI_OPT_KEYS_CHILD_CAPTURE)), FRAME_MSG_KEY_DOWN, &k, nullptr); });
        if (failure)
            ADD_FAILURE() << failure->expression;
        return result;
    }
    // Reads the list of bound keys from top to bottom. Each item's parameter is the key, so a
    // position in the result is also the row to select in the list.
    std::vector<uint32_t> BoundRows() const {
        std::vector<uint32_t> rows;
        uint32_t count = 0;
        FrameSendMessage(Child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_GET_COUNT, &count, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            CtlListItem item = {};
            // The mask asks for the parameter only; the item is made anew for each row, so nothing
            // carries over from the last one.
            item.fieldMask = CtlListItem::FIELD_PARAM;
            item.index = i;
            FrameSendMessage(Child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_GET_ITEM, &item, nullptr);
            rows.push_back(item.param);
        }
        return rows;
    }
    // Stored reads the table in the preferences and Working the one the page edits. Both are
    // indexed by key and hold the action, and both return copies that stay as they were while the
    // test goes on.
    std::vector<uint32_t> Stored() const { return {PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS}; }
    std::vector<uint32_t> Working() const {
        return {IUiOptKeysGetTable(), IUiOptKeysGetTable() + CONST_KEY_BINDINGS};
    }
    // A key bound to an action and one bound to another action.
    uint32_t KeyOf(uint32_t action, uint32_t skip = CONST_KEY_BINDINGS) const {
        // Returns the first key that has the action, or CONST_KEY_BINDINGS if none does. The
        // default for skip is that same number past the end, so it leaves out no key.
        for (uint32_t k = 0; k < CONST_KEY_BINDINGS; ++k)
            if (IUiOptKeysGetTable()[k] == action && k != skip)
                return k;
        return CONST_KEY_BINDINGS;
    }
    uint32_t m_page = 0;
    std::vector<uint32_t> m_opening;
};

TEST_F(OptionsKeysTest, AssignIsDisabledWithoutAUsableKey) {
    const uint32_t action = CONST_KEY_FIRST;
    SelectAction(action);
    EXPECT_EQ(IUiOptKeysGetCaptured(), -1);
    EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_ASSIGN));
    // Key 116 stands for none: swallowed, nothing captured.
    EXPECT_EQ(Press(116), 1);
    EXPECT_EQ(IUiOptKeysGetCaptured(), -1);
    // The same key is now reported by notification, past the field's own filter, so the page has
    // to reject it as well.
    Notify(Child(UI_OPT_KEYS_CHILD_CAPTURE), UI_OPT_KEYS_NOTIFY_CAPTURED, 116);
    EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_ASSIGN));
    // A key the action already has.
    const uint32_t own = KeyOf(action);
    // The action may have no key at all, and then KeyOf gives the number past the end and this
    // part is left out.
    if (own < CONST_KEY_BINDINGS) {
        Press(own);
        EXPECT_EQ(IUiOptKeysGetCaptured(), (int32_t)own);
        EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_ASSIGN));
    }
    // Any other key enables it.
    uint32_t other = 0;
    // Besides the action's own keys this passes over 9, 18, 20 and 22, which the field treats
    // differently when it holds text.
    while (IUiOptKeysGetTable()[other] == action || other == 9 || other == 18 || other == 20 || other == 22)
        ++other;
    // The field is emptied first, so the text of the key captured before has no part in how this
    // one is taken.
    CtlEditSetText(Child(UI_OPT_KEYS_CHILD_CAPTURE), L"");
    Press(other);
    EXPECT_EQ(IUiOptKeysGetCaptured(), (int32_t)other);
    EXPECT_TRUE(Enabled(UI_OPT_KEYS_CHILD_ASSIGN));
}

TEST_F(OptionsKeysTest, AssigningAKeyBoundElsewhereRebindsIt) {
    // A key bound to some action other than the one selected.
    uint32_t key = 0;
    // Only entries from CONST_KEY_FIRST up to but not including CONST_KEY_TERM hold an action, so
    // unbound keys are passed over. The four keys with special handling in the field are left out
    // too.
    while (key < CONST_KEY_BINDINGS &&
           (IUiOptKeysGetTable()[key] < CONST_KEY_FIRST || IUiOptKeysGetTable()[key] >= CONST_KEY_TERM ||
            key == 9 || key == 18 || key == 20 || key == 22))
        ++key;
    ASSERT_LT(key, CONST_KEY_BINDINGS);
    // Remembered now, because the assignment overwrites the entry while the text check needs the
    // earlier action.
    const uint32_t was = IUiOptKeysGetTable()[key];
    // Always differs from the action the key has: if that is the first plus 1, the first plus 2 is
    // taken. Otherwise Assign would stay disabled.
    const uint32_t action = was == CONST_KEY_FIRST + 1 ? CONST_KEY_FIRST + 2 : CONST_KEY_FIRST + 1;
    SelectAction(action);
    Press(key);
    // Text 7 names the action the key has now.
    TArray<wchar_t> coded;
    FrameSendMessage(Child(UI_OPT_KEYS_CHILD_BINDING), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    // Compares the coded form, text 164 with the earlier action's name as its parameter, so the
    // check does not depend on how either text reads in the current language.
    const std::wstring expected = TextEncode(164, {{TEXT_PARAM_CODED1, ConstKeyGetKeyText(was)}});
    EXPECT_EQ(std::wstring(coded.Ptr()), expected);
    ASSERT_TRUE(Enabled(UI_OPT_KEYS_CHILD_ASSIGN));
    Click(Child(UI_OPT_KEYS_CHILD_ASSIGN));
    EXPECT_EQ(IUiOptKeysGetTable()[key], action);
    // The assignment reaches the preferences at once; there is no separate step to apply it. The
    // capture is then cleared, so a second click has no key to assign.
    EXPECT_EQ(Stored()[key], action);
    EXPECT_EQ(IUiOptKeysGetCaptured(), -1);
    EXPECT_EQ(CtlEditGetTextLength(Child(UI_OPT_KEYS_CHILD_CAPTURE)), 0u);
    const auto rows = BoundRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), key), rows.end());
    EXPECT_TRUE(Enabled(UI_OPT_KEYS_CHILD_UNDO));
    // Remove unbinds it again (the key's own index).
    const int32_t row = (int32_t)(std::find(rows.begin(), rows.end(), key) - rows.begin());
    // The row is selected in the list before the notification, so the page finds the key whether
    // it uses the list or the parameter.
    FrameSendMessage(Child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_SELECT, reinterpret_cast<void*>((intptr_t)row), nullptr);
    Notify(Child(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_NOTIFY_SELECT, row);
    ASSERT_TRUE(Enabled(UI_OPT_KEYS_CHILD_REMOVE));
    Click(Child(UI_OPT_KEYS_CHILD_REMOVE));
    // An unbound key holds its own index and not 0: after Remove, the entry of key 40 would be 40.
    EXPECT_EQ(Stored()[key], key);
    EXPECT_EQ(BoundRows().size(), rows.size() - 1);
}

TEST_F(OptionsKeysTest, UndoAfterResetRestoresTheOpeningTable) {
    // A changed table: the page opens on it.
    std::vector<uint32_t> changed = m_opening;
    uint32_t key = 0;
    // Finds a key that does not yet have this action, so the table really changes, and avoids 116,
    // which stands for no key.
    while (changed[key] == CONST_KEY_FIRST + 5 || key == 116)
        ++key;
    changed[key] = CONST_KEY_FIRST + 5;
    PrefSetKeys(CONST_KEY_BINDINGS, changed.data());
    // The page takes its undo table when it opens, so the changed table is stored first and the
    // window opened again.
    Close();
    ASSERT_TRUE(Open(0x20));
    // The old page went with the old window, so its id has to be fetched again.
    m_page = PageFrame(OPTIONS_DLG_PAGE_KEYS);
    // The two buttons compare with different tables: Reset with the defaults, Undo with the table
    // at opening. On a changed table that was just opened, only Reset has something to do.
    EXPECT_TRUE(Enabled(UI_OPT_KEYS_CHILD_RESET));
    EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_UNDO));
    Click(Child(UI_OPT_KEYS_CHILD_RESET));
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    EXPECT_EQ(Stored(), std::vector<uint32_t>(defaults, defaults + CONST_KEY_BINDINGS));
    EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_RESET));
    EXPECT_TRUE(Enabled(UI_OPT_KEYS_CHILD_UNDO));
    Click(Child(UI_OPT_KEYS_CHILD_UNDO));
    // Undo goes back to the table the page opened with, including the changed key, and not to the
    // defaults or to the fixture's earlier copy.
    EXPECT_EQ(Stored(), changed);
    EXPECT_EQ(Working(), changed);
    EXPECT_FALSE(Enabled(UI_OPT_KEYS_CHILD_UNDO));
    EXPECT_TRUE(Enabled(UI_OPT_KEYS_CHILD_RESET));
}

TEST_F(OptionsKeysTest, TheCaptureFieldByItsText) {
    const uint32_t field = Child(UI_OPT_KEYS_CHILD_CAPTURE);
    const struct {
        uint32_t key;
        bool withText;
        int32_t captured;  // -2: left to the edit box (capture unchanged)
    } cases[] = {
        {18, true, -1},   {18, false, 18},  // Backspace clears, or is captured
        {9, false, 9},    {9, true, -2},    // Esc
        {20, false, 20},  {20, true, -2},   // Enter
        {22, false, 22},  {22, true, -2},   // Tab
        {40, true, 40},   {40, false, 40},  // any other key
    };
    for (const auto& c : cases) {
        // The capture is seeded with 50, which no case expects as its own result, so a key left to
        // the edit box can be told apart by the 50 that remains.
        Notify(field, UI_OPT_KEYS_NOTIFY_CAPTURED, 50);  // some earlier capture
        // The text is set after the seeding, so the field holds exactly what the case asks for
        // when the key arrives.
        CtlEditSetText(field, c.withText ? L"X" : L"");
        Press(c.key);
        // A -2 in the table turns into the seeded 50: Esc with text must leave 50, while Esc in an
        // empty field must give 9.
        const int32_t expected = c.captured == -2 ? 50 : c.captured;
        EXPECT_EQ(IUiOptKeysGetCaptured(), expected) << c.key << " " << c.withText;
        if (c.key == 18 && c.withText) {
            EXPECT_EQ(CtlEditGetTextLength(field), 0u);
        }
    }
    // Typed characters never reach the field.
    FrameMsgKey ch = {L'a', 0, 0};
    CtlEditSetText(field, L"");
    EXPECT_EQ(IFrameSend(FrameFromId(field), FRAME_MSG_CHAR, &ch, nullptr), 1);
    EXPECT_EQ(CtlEditGetTextLength(field), 0u);
}

// --- The interface layout page ------------------------------------------------------

class OptionsLayoutTest : public OptionsDlgTest {
protected:
    void SetUp() override {
        OptionsDlgTest::SetUp();
        for (uint32_t pref : HUD_PREFS)
            PrefResetWindow(pref);
        m_hud = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 95, HudProc, nullptr, nullptr);
        // The layout style opens the window on page 4, so the handles are showing when a test
        // starts.
        ASSERT_TRUE(Open(0x20 | OPTIONS_DLG_STYLE_LAYOUT));
        m_page = PageFrame(OPTIONS_DLG_PAGE_LAYOUT);
        ASSERT_TRUE(FrameHasClass(m_page, UiOptLayoutProc));
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)); }
    // The handles are children of the game view, not of the options window, with codes counted
    // from the 135 in the table: the handle of window 2 has code 137.
    uint32_t Handle(uint32_t i) const { return FrameGetChild(m_hud, 135 + i); }
    // The boxes lie in the view's inner page, and their child codes are the preference ids of the
    // windows they stand for.
    uint32_t List() const { return CtlViewGetPage(Child(UI_OPT_LAYOUT_CHILD_LIST)); }
    uint32_t m_page = 0;
};

TEST_F(OptionsLayoutTest, HandlesShowOnPageFourHideElsewhereAndGoWithTheWindow) {
    for (uint32_t i = 0; i < HUD_COUNT; ++i) {
        ASSERT_TRUE(Handle(i)) << i;
        EXPECT_TRUE(FrameHasClass(Handle(i), UiCtlPlaceProc));
        EXPECT_TRUE(FrameIsShown(Handle(i))) << i;
    }
    // On another page the handles are only hidden and keep their frames, so coming back shows them
    // again. Closing the window is what removes them, although the game view lives on.
    PickPage(OPTIONS_DLG_PAGE_SOUND);
    for (uint32_t i = 0; i < HUD_COUNT; ++i)
        EXPECT_FALSE(FrameIsShown(Handle(i))) << i;
    PickPage(OPTIONS_DLG_PAGE_LAYOUT);
    EXPECT_TRUE(FrameIsShown(Handle(0)));
    Close();
    for (uint32_t i = 0; i < HUD_COUNT; ++i)
        EXPECT_EQ(Handle(i), 0u) << i;
}

TEST_F(OptionsLayoutTest, TheListHasABoxPerWindowThatMayBeHidden) {
    for (uint32_t i = 0; i < HUD_COUNT; ++i) {
        const uint32_t box = FrameGetChild(List(), HUD_PREFS[i]);
        // A box has to exist exactly where the flag is 0, so index 7 must give no child and the
        // other eight must give one.
        EXPECT_EQ(box != 0, HUD_FLAGS[i] == 0) << i;
        if (box) {
            EXPECT_EQ(CtlBtnIsChecked(box), PrefGetWindowShown(HUD_PREFS[i]) ? 1u : 0u);
        }
    }
    // Unchecking clears the shown bit and offers undo.
    const uint32_t pref = HUD_PREFS[1];
    // The window is marked as shown before the reopening, so the state saved for undo has it
    // shown, and unchecking the box is a difference that undo can take back.
    PrefSetWindowShown(pref, 1);
    Close();
    ASSERT_TRUE(Open(0x20 | OPTIONS_DLG_STYLE_LAYOUT));
    m_page = PageFrame(OPTIONS_DLG_PAGE_LAYOUT);
    const uint32_t box = FrameGetChild(List(), pref);
    ASSERT_TRUE(box);
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_UNDO));
    CtlBtnSetChecked(box, 0);
    Notify(box, CTL_BTN_NOTIFY_UNCHECKED, 0);
    EXPECT_EQ(PrefGetWindowShown(pref), 0u);
    EXPECT_TRUE(Enabled(UI_OPT_LAYOUT_CHILD_UNDO));
    // A change from elsewhere moves the box.
    PrefSetWindowShown(pref, 1);
    EXPECT_EQ(CtlBtnIsChecked(box), 1u);
}

TEST_F(OptionsLayoutTest, UndoRestoresTheSavedPlaceAndResetTheDefaults) {
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_RESET));  // every window at its default
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_UNDO));
    // The records are cleared before they are filled because memcmp compares them whole, including
    // any bytes between the fields.
    PrefWindowRecord saved = {};
    PrefGetWindow(HUD_PREFS[2], &saved);
    // The player moves a window with its handle.
    FrameMsgKey key = {31, 0, 0};  // up
    // The key goes to the handle itself, which moves its window and stores the new place, and the
    // page's buttons react to that change of preference.
    IFrameSend(FrameFromId(Handle(2)), FRAME_MSG_KEY_DOWN, &key, nullptr);
    PrefWindowRecord moved = {};
    PrefGetWindow(HUD_PREFS[2], &moved);
    ASSERT_FALSE(memcmp(&moved, &saved, sizeof(saved)) == 0);
    EXPECT_TRUE(Enabled(UI_OPT_LAYOUT_CHILD_RESET));
    EXPECT_TRUE(Enabled(UI_OPT_LAYOUT_CHILD_UNDO));
    Click(Child(UI_OPT_LAYOUT_CHILD_UNDO));
    PrefWindowRecord back = {};
    PrefGetWindow(HUD_PREFS[2], &back);
    EXPECT_EQ(memcmp(&back, &saved, sizeof(saved)), 0);
    // The saved place was also the default one, so undo leaves neither button anything to do.
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_UNDO));
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_RESET));

    // Reset puts every window at its default.
    IFrameSend(FrameFromId(Handle(4)), FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_FALSE(PrefIsWindowDefault(HUD_PREFS[4]));
    Click(Child(UI_OPT_LAYOUT_CHILD_RESET));
    for (uint32_t pref : HUD_PREFS)
        EXPECT_TRUE(PrefIsWindowDefault(pref)) << pref;
    EXPECT_FALSE(Enabled(UI_OPT_LAYOUT_CHILD_RESET));
}

// The game view's stand-in answers with the player's table.
TEST_F(OptionsDlgTest, TheGameViewAnswersThePlayersWindowTable) {
    const uint32_t view = FrameCreate(m_root, 0, 96, GmViewProc, nullptr, nullptr);
    GmHudTable table = {};
    // The request carries no parameter; the view fills the table through the out pointer before
    // the broadcast returns.
    FrameBroadcastMessage(GM_MSG_GET_HUD_TABLE, nullptr, &table);
    // The view is destroyed before the table is read, so its arrays have to outlive the frame,
    // while its frame id is compared only as a number.
    FrameDestroy(view);
    EXPECT_EQ(table.frameId, view);
    EXPECT_EQ(table.count, 26u);
    EXPECT_EQ(table.firstHandleCode, 135u);
    EXPECT_EQ(table.codes[0], 11u);
    EXPECT_EQ(table.prefs[0], 3u);
    EXPECT_EQ(table.flags[0], 1u);
    // With 26 windows, index 25 is the last, so the first and last entries check that the three
    // arrays line up at both ends.
    EXPECT_EQ(table.codes[25], 113u);
    EXPECT_EQ(table.prefs[25], 34u);
    EXPECT_ASSERTS(GmViewGetHudTable(7, nullptr), "create");
}

}  // namespace
