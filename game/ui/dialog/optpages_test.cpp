/*
 * Builds the options pages as real frames under a recording parent and works their controls the
 * way a player would, then compares what reached the graphics device, the preferences, the map,
 * the shadows and the sound system. OptPagesTest supplies a scripted display back end, captured
 * alerts and a UI clock moved by hand; OptSoundTest adds a recording sound device on top. A case
 * usually fills s_modes and sets the display first, creates the page second and then picks, slides
 * or clicks, because a page takes its lists and positions from the state it finds at creation. The
 * file-level variables carry the script into hooks that cannot capture, so SetUp resets the ones
 * the display script uses.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlslider.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/alert/alert.h"
#include "game/const/const.h"
#include "game/param/param_int.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/dialog/optpages_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/uitip.h"
#include "testsupport/recsnddev.h"

namespace {

// Turns a fatal assertion inside the statement into an ordinary test failure that names the
// expression and its place, so the case goes on to its clean-up. The statement runs in a lambda
// that captures by reference and may therefore assign to the caller's locals. The do-while makes
// the macro one statement, usable under an if without braces.
#define EXPECT_NO_ASSERTION(statement)                                                             \
    do {                                                                                           \
        auto vh_failure_ = ::vhtest::CatchAssertion([&] { statement; });                           \
        if (vh_failure_)                                                                           \
            ADD_FAILURE() << vh_failure_->expression << " at " << vh_failure_->path << ":"         \
                          << vh_failure_->line;                                                    \
    } while (0)

// One entry of the scripted display. Its index in s_modes is the mode number the device is asked
// about, and the same size may occur several times with another depth or rate.
struct Mode {
    uint32_t width, height, bits, rate;
};

// The display modes the back end offers, and when it fails to apply the
// device's settings: always, or while full screen is set to a width.
std::vector<Mode> s_modes;
bool s_failAll;
// 0 switches this failure off. It concerns mode 0 only, so a windowed device still applies its
// settings whatever the width.
uint32_t s_badWidth;

// The texts passed to the alert hook, oldest first. A failure the page can recover from leaves
// this empty; only a failed revert is expected to fill it.
std::vector<std::string> s_alerts;
std::vector<uint32_t> s_optpagesNotified;  // the panel's notifications to its parent

// Keeps the notifications from FRAME_NOTIFY_EX upwards and answers them itself; everything else
// takes the default path. It hears a panel only when the panel is created directly under m_parent.
// Inside the graphics page the panel's parent is the page, so nothing of the panel's arrives here
// by itself.
int OptpagesParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        s_optpagesNotified.push_back(static_cast<const FrameMsgNotify*>(param)->notifyId);
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// Shared ground for the page cases: the scripted device, the parent that records, and helpers that
// change a control and then send the notification that goes with the change. m_page is the page
// created last, and Child looks controls up in that page only.
class OptPagesTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        s_modes.clear();
        s_failAll = false;
        s_badWidth = 0;
        s_alerts.clear();
        s_optpagesNotified.clear();
        UiRootFrameTest::SetUp();
        // Answers two kinds of device call from the script. A call made of a single mode query is
        // filled from s_modes, and an index past the end gets DDI_ERR_NO_MODE. In other calls the
        // hook looks for an apply command and makes it fail when the script says so. The result is
        // written only on failure, so the rest keep the recorder's own answer.
        m_rec->hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
            const auto types = vhtest::CRecordingDdi::Types(call.bytes);
            if (types.size() == 1 && types[0] == DDI_CMD_MODE_INFO) {
                const auto info = DdiCmdRead<DdiCmdModeInfo>(call.bytes.data());
                if (info.mode >= s_modes.size()) {
                    result = DDI_ERR_NO_MODE;
                    return;
                }
                const Mode& m = s_modes[info.mode];
                *info.width = m.width;
                *info.height = m.height;
                *info.colorBits = m.bits;
                *info.refreshRate = m.rate;
                return;
            }
            for (uint32_t type : types) {
                if (type != DDI_CMD_APPLY_CHANGES)
                    continue;
                // The width is read back from the device when the apply arrives, so the failure
                // follows the settings being applied. With s_badWidth at 1280, the change to 1280
                // x 1024 fails while the revert to 1024 x 768 goes through, which lets a case tell
                // a good revert from a failed one.
                uint32_t mode = 0, width = 0;
                IGrDeviceGetMode(call.device, &mode);
                IGrDeviceGetModeMetric(call.device, 10, &width);
                if (s_failAll || (s_badWidth && mode == 0 && width == s_badWidth))
                    result = DDI_ERR_NO_MODE;
            }
        };
        // Static, because the hooks stay installed after SetUp returns and are taken out in
        // TearDown. Only the first one is supplied, and it stores the text.
        static const AlertTestHooks alerts = {
            [](const char* text, uint32_t) { s_alerts.push_back(text); }, nullptr, nullptr, nullptr};
        AlertSetTestHooks(&alerts);
        m_parent = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 91, OptpagesParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        // The failures are switched off before anything is destroyed, so that no device call made
        // during the clean-up is refused by a case's script.
        s_failAll = false;
        s_badWidth = 0;
        FrameDestroy(m_parent);
        if (PostProcIsEnabled())
            PostProcDestroy();
        // These settings belong to the process and not to a page, so a case that moved the quality
        // slider would otherwise hand its values to the next case.
        MapSetPref(MAP_PREF_REFLECTIONS, 1);
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, 2);
        MapSetPref(MAP_PREF_NO_LOD, 0);
        AvSetShadowPref(0, 0);
        AlertSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }

    static uint32_t Id() { return GrDeviceGetDefaultId(); }
    // Metrics are addressed by number. FullScreen shows three of them: 5 takes the multisample
    // level, 8 the refresh rate and 19 the capability bits; 10 and 11 are compared with width and
    // height throughout. Mode 0 is full screen and 2 is windowed, and each keeps its own set of
    // values.
    static void SetMetric(uint32_t mode, uint32_t metric, uint32_t value) {
        IGrDeviceSetModeMetric(Id(), mode, metric, value, 0);
    }
    static uint32_t Metric(uint32_t mode, uint32_t metric) { return GrDeviceGetModeMetric(nullptr, mode, metric); }

    // Full screen at a size and rate, multisample level, capability bits.
    void FullScreen(uint32_t width, uint32_t height, uint32_t rate, uint32_t level, uint32_t caps) {
        // Level and capabilities go to both modes, the rate to full screen only. A case that looks
        // at the level or the capabilities thus finds the same values whichever mode is current.
        for (uint32_t mode : {0u, 2u}) {
            SetMetric(mode, 5, level);
            SetMetric(mode, 19, caps);
        }
        SetMetric(0, 8, rate);
        SetDisplay(0, width, height, 0);
    }

    // An assertion while the page is being built is reported as a failure, and m_page then keeps
    // its earlier value because the assignment never ran. Cases that build several pages destroy
    // the previous one first; FrameDestroy does not clear m_page.
    uint32_t CreatePage(FrameProc proc) {
        const auto failure =
            vhtest::CatchAssertion([&] { m_page = FrameCreate(m_parent, 0, 1, proc, nullptr, nullptr); });
        if (failure)
            ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }

    // The item values in list order, which is what PickValue searches. An index and a value are
    // different things: a multisample list with the levels 0 and 4 holds level 4 at index 1.
    static std::vector<uint32_t> Values(uint32_t list) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    // A notification as the control would send it; a fatal assertion on
    // the way fails the case with its text.
    static void Notify(uint32_t child, uint32_t notifyId, intptr_t param) {
        const auto failure = vhtest::CatchAssertion(
            [&] { FrameNotifyParent(child, notifyId, reinterpret_cast<void*>(param), nullptr); });
        if (failure)
            ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // The player picks item index of a list.
    static void Pick(uint32_t list, uint32_t index) {
        // The selection moves before the notification goes out, so the page finds the list already
        // in its new state when it reacts. Setting the selection alone, as one case does with the
        // multisample list, leaves out this helper's notification.
        CtlDropListSetSelection(list, index);
        Notify(list, CTL_DROPLIST_NOTIFY_SELECT, (intptr_t)index);
    }
    // Takes the first item with the value, so a duplicate further down is not reached. A missing
    // value fails the case and sends nothing.
    static void PickValue(uint32_t list, uint32_t value) {
        const auto values = Values(list);
        for (uint32_t i = 0; i < values.size(); ++i)
            if (values[i] == value)
                return Pick(list, i);
        ADD_FAILURE() << "no item with the value " << value;
    }
    static uint32_t SelectedValue(uint32_t list) {
        return CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
    }
    static void Slide(uint32_t slider, int32_t value) {
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<void*>((intptr_t)value), nullptr);
        Notify(slider, CTL_SLIDER_NOTIFY_CHANGED, value);
    }
    static int32_t SliderValue(uint32_t slider) {
        // Starts at -1, a position no case expects, so a slider that leaves the message unanswered
        // cannot pass for one standing at 0.
        int32_t value = -1;
        FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // Checking and unchecking are two different notifications, so the one sent has to match the
    // state that was just set.
    static void Check(uint32_t box, bool on) {
        CtlBtnSetChecked(box, on);
        Notify(box, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0);
    }
    static void Click(uint32_t button) { Notify(button, CTL_BTN_NOTIFY_CLICKED, 0); }

    // ms milliseconds of UI time in steps.
    void Run(uint32_t ms, uint32_t step = 50) {
        for (uint32_t done = 0; done < ms; done += step) {
            uint32_t consumed = 0;
            uint32_t result[2] = {};
            EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
            IFrameOnElapsed(&elapsedHdr, &step);
            EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
            IFrameOnUpdate(&updateHdr, &step);
        }
    }

    // Returns the text in its coded form, which is why the cases compare it with TextEncodeId and
    // not with readable words. An empty array gives an empty string without its pointer being
    // read.
    static std::wstring BoxText(uint32_t box) {
        TArray<wchar_t> text;
        CtlTextMlGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_VIEW), &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }

    uint32_t m_parent = 0;
    uint32_t m_page = 0;
};

// ---------------------------------------------------------------------------
// The graphics page.

const std::vector<Mode> OPTPAGES_DISPLAY = {
    {1024, 768, 32, 60}, {1024, 768, 16, 75},  {640, 480, 32, 60},   {800, 600, 32, 60},
    {799, 600, 32, 60},  {800, 599, 32, 60},   {1280, 1024, 32, 75}, {1280, 1024, 32, 60},
    {1280, 1024, 32, 60}, {1024, 768, 24, 85}, {800, 600, 24, 56},
};

// The list drops modes below 800 x 600 in either direction and those with 16 bit colour, keeps 24
// and 32 bit ones, and merges equal sizes into one row with all their rates.
TEST_F(OptPagesTest, TheResolutionListKeepsTrueColourModesFrom800x600WithEveryRate) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    std::vector<UiOptResolution> records;
    std::vector<uint32_t> rates;
    IUiOptGraphicsGetRecords(m_page, &records, &rates);
    struct Expected {
        uint32_t mode, kind, width, height;
        std::vector<uint32_t> rates;
    };
    // Three windowed rows come first, one for each kind, then the full screen sizes in ascending
    // order. Rates are sorted and preceded by 0, the default. 1024 x 768 has 60 and 85 but not 75,
    // which exists only in 16 bit; 800 x 600 gets 56 from its 24 bit mode; 1280 x 1024 lists 60
    // twice because the display reports it twice.
    const std::vector<Expected> expected = {
        {2, 0, 0, 0, {0}},       {2, 1, 0, 0, {0}},          {2, 2, 0, 0, {0}},
        {0, 0, 800, 600, {0, 56, 60}}, {0, 0, 1024, 768, {0, 60, 85}}, {0, 0, 1280, 1024, {0, 60, 60, 75}},
    };
    // Fatal on purpose: the loop uses the same index for both tables, so their lengths must agree
    // before it starts.
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].mode, expected[i].mode);
        EXPECT_EQ(records[i].kind, expected[i].kind);
        EXPECT_EQ(records[i].width, expected[i].width);
        EXPECT_EQ(records[i].height, expected[i].height);
        // Checked before the iterators are formed, since a row that points past the end of the
        // rate table would make the copy below read outside it.
        ASSERT_LE(records[i].firstRate + records[i].rateCount, rates.size());
        EXPECT_EQ(std::vector<uint32_t>(rates.begin() + records[i].firstRate,
                                        rates.begin() + records[i].firstRate + records[i].rateCount),
                  expected[i].rates);
    }
    const uint32_t resolution = Child(UI_OPT_GFX_CHILD_RESOLUTION);
    EXPECT_EQ(CtlDropListGetCount(resolution), 6u);
    // The current size is selected, its rate too, and the rate list follows
    // the size.
    EXPECT_EQ(CtlDropListGetSelection(resolution), 4u);
    // The refresh list holds the rates of row 4 only, and 60, the rate set in FullScreen, is found
    // at index 1 behind the default.
    const uint32_t refresh = Child(UI_OPT_GFX_CHILD_REFRESH);
    EXPECT_EQ(Values(refresh), (std::vector<uint32_t>{0, 60, 85}));
    EXPECT_EQ(SelectedValue(refresh), 60u);
    EXPECT_TRUE(FrameIsEnabled(refresh));
}

TEST_F(OptPagesTest, TheSameResolutionAgainChangesNothingAndAsksNothing) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    PrefSetValue(PREF_VALUE_REFRESH, 12345);
    // Row 4 is 1024 x 768, the size already in use: the three windowed rows take 0 to 2 and 800 x
    // 600 takes 3. With no new size there is nothing to confirm, so neither box may appear.
    Pick(Child(UI_OPT_GFX_CHILD_RESOLUTION), 4);
    EXPECT_EQ(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
    EXPECT_EQ(Child(UI_OPT_GFX_CHILD_ERROR), 0u);
    // The rate list was filled again with the default first; picking the
    // size again picks the device default.
    EXPECT_EQ(Metric(0, 10), 1024u);
    EXPECT_EQ(Metric(0, 11), 768u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), 0u);
}

TEST_F(OptPagesTest, ANewResolutionRunsOutAndTheAcceptedSettingsComeBack) {
    s_modes = OPTPAGES_DISPLAY;
    // The bits 1024 and 2048 offer the multisample levels 1 and 2 beside 0, so index 2 of the list
    // is level 2. The device starts at level 1, which is the value the revert has to bring back.
    FullScreen(1024, 768, 60, 1, 1024 | 2048);
    CreatePage(UiOptGraphicsProc);
    const uint32_t ms = Child(UI_OPT_GFX_CHILD_MULTISAMPLE);
    EXPECT_EQ(SelectedValue(ms), 1u);
    // A new size and rate, and a new multisample level, at once.
    const uint32_t resolution = Child(UI_OPT_GFX_CHILD_RESOLUTION);
    // No notification is sent for this list. The new level has to reach the device together with
    // the size, when the pick of the resolution is handled.
    CtlDropListSetSelection(ms, 2);
    Pick(resolution, 5);
    // The rate list was refilled for 1280 x 1024 and now reads 0, 60, 60, 75, so index 3 is 75.
    // The confirmation has to cover this second change too: the revert further down must restore
    // 60 along with the size.
    Pick(Child(UI_OPT_GFX_CHILD_REFRESH), 3);
    ASSERT_NE(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
    // Position 0 means the box's text begins with this coded text. Whatever follows it is left
    // open.
    EXPECT_EQ(BoxText(Child(UI_OPT_GFX_CHILD_CONFIRM)).find(std::wstring(TextEncodeId(1373))), 0u);
    EXPECT_EQ(Metric(0, 10), 1280u);
    EXPECT_EQ(Metric(0, 11), 1024u);
    EXPECT_EQ(Metric(0, 8), 75u);
    EXPECT_EQ(Metric(0, 5), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_REFRESH), 75u);
    // No time passes between the picks and this call, so the box is 14 seconds old afterwards and
    // must still be there with the new size in force. The next 2 seconds carry it past 15, and the
    // revert is due.
    Run(14000);
    EXPECT_NE(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
    EXPECT_EQ(Metric(0, 10), 1280u);
    Run(2000);
    EXPECT_EQ(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
    EXPECT_EQ(Metric(0, 10), 1024u);
    EXPECT_EQ(Metric(0, 11), 768u);
    EXPECT_EQ(Metric(0, 8), 60u);
    EXPECT_EQ(Metric(0, 5), 1u);
    // The stored preference has to go back with the device metric. It was already 75 while the box
    // was open, so reverting the device alone would leave the rejected rate stored.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_REFRESH), 60u);
    EXPECT_EQ(CtlDropListGetSelection(resolution), 4u);
    EXPECT_EQ(SelectedValue(Child(UI_OPT_GFX_CHILD_REFRESH)), 60u);
    EXPECT_EQ(SelectedValue(ms), 1u);
    EXPECT_TRUE(s_alerts.empty());
}

// The confirmation runs its 15 seconds on a scripted clock at any frame
// rate, to within one frame; a further change while it waits starts the
// 15 seconds again.
TEST_F(OptPagesTest, TheConfirmationLastsFifteenSecondsAtAnyFrameRate) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    const uint32_t resolution = Child(UI_OPT_GFX_CHILD_RESOLUTION);
    struct Case {
        uint32_t fps;
        uint32_t changeAgainMs;  // a second change this long after the first; 0 none
    };
    // Each case ends reverted to 1024 x 768, so the next one can start from the same accepted size
    // on the same page.
    for (const Case c : {Case{2, 0}, Case{4, 0}, Case{60, 0}, Case{4, 10000}, Case{60, 7000}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " frames a second, second change at " << c.changeAgainMs);
        Pick(resolution, 5);
        ASSERT_NE(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
        ASSERT_EQ(Metric(0, 10), 1280u);
        // The clock of frame k reads k * 1000 / fps milliseconds.
        uint32_t now = 0, since = 0;
        // Frame times are computed from the frame number and not by adding up a rounded length, so
        // they do not drift: at 60 frames a second they are 16, 33, 50 and so on. The limit of
        // 40000 ends the loop if the box never closes, and the check of the time then fails.
        for (uint32_t k = 1; Child(UI_OPT_GFX_CHILD_CONFIRM) && now < 40000; ++k) {
            const uint32_t next = (uint32_t)((uint64_t)k * 1000 / c.fps);
            // Length and step are equal, so this is exactly one frame.
            Run(next - now, next - now);
            now = next;
            if (c.changeAgainMs && now >= c.changeAgainMs && !since) {
                // since is 0 until the second change and then holds its time, so that change is
                // made once. Going through row 3 makes the return to row 5 a real change of size.
                // With the change at 10000 ms the box must close near 25000 ms, and now - since is
                // again about 15000.
                since = now;
                Pick(resolution, 3);
                Pick(resolution, 5);
            }
        }
        const double frameMs = 1000.0 / c.fps;
        // The box can only close on a frame, so it may be late by up to one: 500 ms at 2 frames a
        // second, about 17 at 60. The extra millisecond covers the rounding of the frame times.
        EXPECT_NEAR((double)(now - since), 15000.0, frameMs + 1);
        EXPECT_EQ(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
        EXPECT_EQ(Metric(0, 10), 1024u);  // run out: reverted
    }
}

TEST_F(OptPagesTest, ButtonSixKeepsTheNewResolution) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    Pick(Child(UI_OPT_GFX_CHILD_RESOLUTION), 5);
    const uint32_t box = Child(UI_OPT_GFX_CHILD_CONFIRM);
    ASSERT_NE(box, 0u);
    // The click comes well inside the 15 seconds, so it is the click and not the timeout that
    // closes the box. The 20 simulated seconds that follow show that no countdown is left running
    // to undo the choice.
    Run(3000);
    Click(FrameGetChild(box, DLG_MSG_CHILD_BTN_6));
    EXPECT_FALSE(FrameIsValid(box));
    Run(20000, 1000);
    EXPECT_EQ(Metric(0, 10), 1280u);
    // Accepted: a later failure goes back to 1280 x 1024, not to 1024 x 768.
    s_badWidth = 800;
    Pick(Child(UI_OPT_GFX_CHILD_RESOLUTION), 3);
    EXPECT_EQ(Metric(0, 10), 1280u);
    EXPECT_NE(Child(UI_OPT_GFX_CHILD_ERROR), 0u);
}

TEST_F(OptPagesTest, ADeviceThatCannotDrawRevertsAndSaysSo) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    // The change is refused but the old size can still be applied, so the page recovers by itself:
    // an error box, no confirmation, no alert.
    s_badWidth = 1280;
    Pick(Child(UI_OPT_GFX_CHILD_RESOLUTION), 5);
    EXPECT_EQ(Child(UI_OPT_GFX_CHILD_CONFIRM), 0u);
    const uint32_t box = Child(UI_OPT_GFX_CHILD_ERROR);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(BoxText(box), std::wstring(TextEncodeId(1356)));
    EXPECT_EQ(Metric(0, 10), 1024u);
    EXPECT_EQ(Metric(0, 8), 60u);
    EXPECT_EQ(CtlDropListGetSelection(Child(UI_OPT_GFX_CHILD_RESOLUTION)), 4u);
    EXPECT_TRUE(s_alerts.empty());
}

TEST_F(OptPagesTest, AFailedRevertRaisesTheAlertAndAsksToExit) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    // Static because the exit procedure is a plain function pointer and its lambda cannot capture
    // a local. It is set to 0 separately so that a repeated run in one process starts afresh.
    static uint32_t exits;
    exits = 0;
    IUiOptGraphicsSetExitProc([] { ++exits; });
    // Every apply fails now, the revert included, which leaves the page no settings it can draw
    // with. It then has to raise one alert and ask once to exit, and show no error box.
    s_failAll = true;
    Pick(Child(UI_OPT_GFX_CHILD_RESOLUTION), 5);
    // Both switches go back before the checks, so a failing check cannot leave the device refusing
    // or the counting procedure installed.
    s_failAll = false;
    IUiOptGraphicsSetExitProc(nullptr);
    std::string expected;
    EXPECT_NO_ASSERTION(expected = ConstTxtEmbGetText(60));
    EXPECT_EQ(s_alerts, std::vector<std::string>{expected});
    EXPECT_EQ(exits, 1u);
    EXPECT_EQ(Child(UI_OPT_GFX_CHILD_ERROR), 0u);
}

// The preset writes in their order, as a trace.
std::vector<std::string> s_trace;
void Trace(const char* what, int64_t value) {
    s_trace.push_back(std::string(what) + " " + std::to_string(value));
}
// Stands in for the device operations and only notes each write with its value. The initialisers
// are matched to the fields of UiOptPresetOps by position, so a field added or moved there needs
// the same change here.
const UiOptPresetOps TRACE_OPS = {
    [](int32_t v) { Trace("terrain", v); },   [](int32_t v) { Trace("reflections", v); },
    [](uint32_t v) { Trace("shader", v); },   [](uint32_t v) { Trace("filtering", v); },
    [](uint32_t v) { Trace("shadows", v); },  [](uint32_t v) { Trace("texture", v); },
    [](bool v) { Trace("postprocess", v); },  [](uint32_t v) { Trace("player", v); },
    []() { s_trace.push_back("apply"); },
};

// Order counts as much as the values: apply comes last, once the settings are written. The top two
// steps share terrain 3 and shader 3 and differ in reflections, filtering, shadows and player
// resolution. Step 4 is past the end and must stop with a fatal assertion.
TEST_F(OptPagesTest, EachQualityStepWritesItsPresetInOrder) {
    const std::vector<std::vector<std::string>> expected = {
        {"terrain 1", "reflections 0", "shader 1", "filtering 0", "shadows 1", "texture 1", "postprocess 0",
         "player 0", "apply"},
        {"terrain 2", "reflections 1", "shader 2", "filtering 0", "shadows 2", "texture 0", "postprocess 0",
         "player 0", "apply"},
        {"terrain 3", "reflections 2", "shader 3", "filtering 0", "shadows 3", "texture 0", "postprocess 1",
         "player 0", "apply"},
        {"terrain 3", "reflections 3", "shader 3", "filtering 1", "shadows 4", "texture 0", "postprocess 1",
         "player 1", "apply"},
    };
    for (uint32_t step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        s_trace.clear();
        IUiOptApplyPreset(step, TRACE_OPS);
        EXPECT_EQ(s_trace, expected[step]);
    }
    EXPECT_ASSERTS(IUiOptApplyPreset(4, TRACE_OPS), "No valid case for switch variable 'quality'");
}

TEST_F(OptPagesTest, TheQualitySliderSetsThePresetAndThePanelFollows) {
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    CreatePage(UiOptGraphicsProc);
    const uint32_t panel = Child(UI_OPT_GFX_CHILD_ADVANCED);
    // Unlike the traced case, this goes through the page to the real settings. Step 3 has to show
    // up in the live values, in the metrics of both display modes, in the stored preferences and
    // in the panel's controls, although the panel was built before the slider moved.
    Slide(Child(UI_OPT_GFX_CHILD_QUALITY), 3);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 3);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3);
    EXPECT_EQ(AvGetShadowPref(0), 4u);
    for (uint32_t mode : {0u, 2u}) {
        EXPECT_EQ(Metric(mode, 9), 3u);
        EXPECT_EQ(Metric(mode, 12), 1u);
        EXPECT_EQ(Metric(mode, 13), 0u);
    }
    EXPECT_EQ(PrefGetFlag(82), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEX_FILTER_MODE), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), 4);
    EXPECT_TRUE(PostProcIsEnabled());
    EXPECT_EQ(SelectedValue(FrameGetChild(panel, UI_OPT_ADV_CHILD_SHADOWS)), 4u);
    EXPECT_EQ(SelectedValue(FrameGetChild(panel, UI_OPT_ADV_CHILD_REFLECTIONS)), 3u);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(panel, UI_OPT_ADV_CHILD_PLAYER_RES)));

    // Going down to step 0 proves that the preset also switches things off: post-processing is
    // destroyed, flag 82 is cleared and the texture reduction becomes 1 where step 3 had 0.
    Slide(Child(UI_OPT_GFX_CHILD_QUALITY), 0);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 1);
    EXPECT_EQ(Metric(0, 13), 1u);
    EXPECT_EQ(PrefGetFlag(82), 0u);
    EXPECT_FALSE(PostProcIsEnabled());
    EXPECT_EQ(SelectedValue(FrameGetChild(panel, UI_OPT_ADV_CHILD_TEXTURE)), 1u);
}

TEST_F(OptPagesTest, TheSliderShowsTheStepOfTheCurrentSettings) {
    struct Case {
        int32_t terrain;
        bool postProcess;
        int32_t reflections;
        uint32_t shadows;
        uint32_t step;
    };
    // Terrain 1, 2 and 3 give the steps 0, 1 and 2. Post-processing lifts terrain 1 to step 2.
    // Reflections 3 together with shadows 4 give step 3 even at terrain 2 without post-processing,
    // while reflections 3 with shadows 3 do not, so terrain 1 stays at step 0.
    const Case cases[] = {
        {1, false, 0, 0, 0}, {2, false, 0, 0, 1}, {3, false, 2, 3, 2}, {1, true, 0, 0, 2},
        {3, true, 2, 3, 2},  {2, false, 3, 4, 3}, {1, false, 3, 3, 0},
        // Outside 1-3 (the stored profile is range-checked): the lowest step.
        {0, false, 0, 0, 0}, {4, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Packs the case into one decimal number, a digit for each setting: terrain 3 with
        // post-processing, reflections 2 and shadows 3 reads 3123.
        SCOPED_TRACE(c.terrain * 1000 + c.postProcess * 100 + c.reflections * 10 + (int32_t)c.shadows);
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, c.terrain);
        MapSetPref(MAP_PREF_REFLECTIONS, c.reflections);
        AvSetShadowPref(0, c.shadows);
        // Creates or destroys post-processing only when its state differs from the case, so
        // neither is called twice in a row.
        if (c.postProcess != (PostProcIsEnabled() != 0))
            c.postProcess ? PostProcCreate() : PostProcDestroy();
        EXPECT_EQ(IUiOptQualityStep(), c.step);
    }
    // The page's slider shows it: post-processing on, texture setting 1.
    s_modes = OPTPAGES_DISPLAY;
    FullScreen(1024, 768, 60, 0, 0);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 1);
    MapSetPref(MAP_PREF_REFLECTIONS, 0);
    if (!PostProcIsEnabled())
        PostProcCreate();
    // Created after the settings, since the slider takes its position from them. Shadows are still
    // 0 from the last case, so this is the fourth case again and must show step 2.
    CreatePage(UiOptGraphicsProc);
    EXPECT_EQ(SliderValue(Child(UI_OPT_GFX_CHILD_QUALITY)), 2);
}

TEST_F(OptPagesTest, TheMultisampleListOffersOnlyLevelsTheDeviceHas) {
    // Each level depends on one bit: 1024 for level 1, 2048 for 2, 4096 for 3 and 8192 for 4.
    // Level 0 needs none. The last case shows that a gap is not filled and that the unrelated bit
    // 0x80000 adds no item.
    const struct {
        uint32_t caps;
        std::vector<uint32_t> levels;
    } cases[] = {
        {0, {0}},
        {1024 | 4096, {0, 1, 3}},
        {1024 | 2048 | 4096 | 8192, {0, 1, 2, 3, 4}},
        {8192 | 0x80000, {0, 4}},
    };
    s_modes = OPTPAGES_DISPLAY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        FullScreen(1024, 768, 60, 0, c.caps);
        CreatePage(UiOptGraphicsProc);
        EXPECT_EQ(Values(Child(UI_OPT_GFX_CHILD_MULTISAMPLE)), c.levels);
        FrameDestroy(m_page);
    }
}

// ---------------------------------------------------------------------------
// The advanced panel.

TEST_F(OptPagesTest, TheGammaSliderStoresSixteenDotSixteenGamma) {
    SetDisplay(2, 1024, 768, 0);
    CreatePage(UiOptAdvancedProc);
    const uint32_t slider = Child(UI_OPT_ADV_CHILD_GAMMA);
    // The gamma is 0.5 + 3 x position / 1000, stored times 65536 with the fraction cut off.
    // Position 500 is gamma 2.0 and gives 131072; position 166 is 0.998, or 65404.9, and gives
    // 65404.
    const struct {
        int32_t position;
        uint32_t stored;
    } cases[] = {{0, 32768}, {1000, 229376}, {166, 65404}, {500, 131072}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Emptied for each position, so the comparison below demands exactly one notification for
        // one move of the slider.
        s_optpagesNotified.clear();
        Slide(slider, c.position);
        EXPECT_EQ(Metric(0, 4), c.stored);
        EXPECT_EQ(Metric(2, 4), c.stored);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), c.stored);
        EXPECT_EQ(s_optpagesNotified, std::vector<uint32_t>{UI_OPT_ADV_NOTIFY_CHANGED});
    }
    // Shown back: floor((g - 0.5) / 3 x 1000), gamma 1.0 when none is set.
    const struct {
        uint32_t stored;
        int32_t position;
    } shown[] = {{0, 166}, {65536, 166}, {32768, 0}, {229376, 1000}, {131072, 500}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.stored);
        // Only the full screen value is written, although the display is windowed. Mode 2 still
        // holds 131072 from the last slide, which would show as 500, so the other positions prove
        // that the panel reads mode 0. A stored 65536 is gamma 1.0: 0.5 / 3 x 1000 is 166.7, shown
        // as 166.
        SetMetric(0, 4, c.stored);
        FrameSendMessage(m_page, UI_OPT_ADV_MSG_REFRESH, nullptr, nullptr);
        EXPECT_EQ(SliderValue(slider), c.position);
    }
}

TEST_F(OptPagesTest, AutoDetectSetsEverythingInOneGo) {
    SetDisplay(2, 1024, 768, 0);
    // The starting values are chosen to differ from what the button must leave behind: metric 15
    // off, gamma 2.0, flag 82 and the LOD flag set. Without that a button that does nothing could
    // pass part of the checks.
    for (uint32_t mode : {0u, 2u}) {
        SetMetric(mode, 15, 0);
        SetMetric(mode, 4, 131072);
    }
    PrefSetFlag(82, 1);
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    CreatePage(UiOptAdvancedProc);
    EXPECT_TRUE(CtlBtnIsChecked(Child(UI_OPT_ADV_CHILD_PLAYER_RES)));
    EXPECT_TRUE(CtlBtnIsChecked(Child(UI_OPT_ADV_CHILD_NO_LOD)));
    // Read from the same source before the click, so the case holds on any machine whatever is
    // recommended there. Entry 0 is compared as on or off, because the device metric only takes 0
    // or 1.
    uint32_t recommended[6] = {};
    PrefGetRecommendedSettings(1, recommended);
    s_optpagesNotified.clear();
    Click(Child(UI_OPT_ADV_CHILD_AUTO_DETECT));
    // Many settings change with one click, yet the parent is to hear of it once.
    EXPECT_EQ(s_optpagesNotified, std::vector<uint32_t>{UI_OPT_ADV_NOTIFY_CHANGED});
    for (uint32_t mode : {0u, 2u}) {
        EXPECT_EQ(Metric(mode, 15), 1u);
        EXPECT_EQ(Metric(mode, 4), 65404u);
        EXPECT_EQ(Metric(mode, 13), recommended[5]);
        EXPECT_EQ(Metric(mode, 12), recommended[0] != 0);
    }
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 1u);
    EXPECT_EQ(PrefGetFlag(82), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 0u);
    EXPECT_FALSE(CtlBtnIsChecked(Child(UI_OPT_ADV_CHILD_PLAYER_RES)));
    EXPECT_FALSE(CtlBtnIsChecked(Child(UI_OPT_ADV_CHILD_NO_LOD)));
    EXPECT_TRUE(CtlBtnIsChecked(Child(UI_OPT_ADV_CHILD_VSYNC)));
    EXPECT_EQ(SliderValue(Child(UI_OPT_ADV_CHILD_GAMMA)), 166);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), (int32_t)recommended[2]);
    EXPECT_EQ(AvGetShadowPref(0), recommended[3]);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), (int32_t)recommended[4]);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), recommended[5]);
}

TEST_F(OptPagesTest, TheShadowListAloneTouchesNoOtherDeviceSetting) {
    SetDisplay(2, 1024, 768, 0);
    CreatePage(UiOptAdvancedProc);
    // Settings the panel does not show: a change of the shadows must leave
    // them as they are.
    for (uint32_t mode : {0u, 2u}) {
        // Odd values, written after the panel was created so that its controls do not hold them.
        // If the shadow list applied the whole panel, at least one would be overwritten. The two
        // gamma values, 12345 here and 4321 in the preference, differ so that a copy from one to
        // the other would be noticed too.
        SetMetric(mode, 9, 7);
        SetMetric(mode, 13, 5);
        SetMetric(mode, 15, 9);
        SetMetric(mode, 4, 12345);
    }
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 0);
    PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, 4321);
    PickValue(Child(UI_OPT_ADV_CHILD_SHADOWS), 3);
    EXPECT_EQ(AvGetShadowPref(0), 3u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), 3);
    for (uint32_t mode : {0u, 2u}) {
        EXPECT_EQ(Metric(mode, 9), 7u);
        EXPECT_EQ(Metric(mode, 13), 5u);
        EXPECT_EQ(Metric(mode, 15), 9u);
        EXPECT_EQ(Metric(mode, 4), 12345u);
    }
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), 4321u);
    // The shader list, by contrast, writes the shader quality.
    PickValue(Child(UI_OPT_ADV_CHILD_SHADER), 2);
    // Metric 9 moves from 7 to 2 in both modes, which shows that the values above could have been
    // changed. Metric 13 keeps its 5, so this list writes no more than its own setting.
    EXPECT_EQ(Metric(0, 9), 2u);
    EXPECT_EQ(Metric(2, 9), 2u);
    EXPECT_EQ(Metric(0, 13), 5u);
}

TEST_F(OptPagesTest, TheFrameRateListIsDisabledWithFpsOnTheCommandLine) {
    SetDisplay(2, 1024, 768, 0);
    CreatePage(UiOptAdvancedProc);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_OPT_ADV_CHILD_FPS)));
    PickValue(Child(UI_OPT_ADV_CHILD_FPS), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 2);
    // The page is built anew after the command line is parsed, because the check concerns the
    // state a list has when its page is created. IParamReset takes the option back out for the
    // cases that follow.
    FrameDestroy(m_page);
    IParamParseText(L"-fps 30");
    CreatePage(UiOptAdvancedProc);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_OPT_ADV_CHILD_FPS)));
    IParamReset();
}

// ---------------------------------------------------------------------------
// The sound page.

// The music plug-in's status the sound system reports to the cases that set it.
uint32_t s_optSoundPluginStatus;

// Adds a sound system that runs on a recording device, with a fixed clock and no decode thread.
// Cases change m_hooks after SetUp and expect the change to work, so the sound system must keep
// reading this same object until TearDown removes it.
class OptSoundTest : public OptPagesTest {
protected:
    void SetUp() override {
        OptPagesTest::SetUp();
        // One recorder serves as both kinds of device. The decode thread is reported as started
        // without one being created, which keeps the cases on a single thread.
        m_hooks.fmodDevice = &m_device;
        m_hooks.dsDevice = &m_device;
        m_hooks.timeGetMs = [] { return 1000u; };
        m_hooks.decodeThreadStart = [] { return true; };
        SndSetTestHooks(&m_hooks);
        ISndReset();
    }
    void TearDown() override {
        // The reset comes while the hooks are still installed, and the hooks go before the members
        // they point to are destroyed.
        ISndReset();
        SndSetTestHooks(nullptr);
        OptPagesTest::TearDown();
    }
    // The capabilities are set before SndInit so that initialisation finds them. A second Start
    // within a case needs ISndReset first, as the cases do; the first is covered by the reset in
    // SetUp.
    void Start(uint32_t voices3d, uint32_t eax) {
        m_device.voices3d = voices3d;
        m_device.eaxLevel = eax;
        SndSetDeviceKind(SND_DEVICE_FMOD);
        SndInit(1);
    }
    vhtest::CRecordingSndDevice m_device{"Options Device"};
    SndTestHooks m_hooks{};
};

TEST_F(OptSoundTest, SwitchBGovernsSwitchC) {
    Start(32, 2);
    SndSetHardware3d(true);
    SndSetEax(true);
    CreatePage(UiOptSoundProc);
    const uint32_t b = Child(UI_OPT_SND_CHILD_HARDWARE_3D);
    const uint32_t c = Child(UI_OPT_SND_CHILD_EAX);
    EXPECT_TRUE(FrameIsEnabled(b));
    EXPECT_TRUE(CtlBtnIsChecked(b));
    EXPECT_TRUE(FrameIsEnabled(c));
    EXPECT_TRUE(CtlBtnIsChecked(c));
    // Switching B off has to clear C as well as disable it. Switching B on again only makes C
    // available, and C is then checked as a separate act.
    Check(b, false);
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0u);
    EXPECT_FALSE(FrameIsEnabled(c));
    EXPECT_FALSE(CtlBtnIsChecked(c));
    Check(b, true);
    EXPECT_TRUE(SndGetHardware3d());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 1u);
    EXPECT_TRUE(FrameIsEnabled(c));
    Check(c, true);
    EXPECT_TRUE(SndGetEax());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1u);
    FrameDestroy(m_page);

    // A device without environment effects: checking B leaves C disabled.
    ISndReset();
    Start(32, 0);
    CreatePage(UiOptSoundProc);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_OPT_SND_CHILD_EAX)));
    Check(Child(UI_OPT_SND_CHILD_HARDWARE_3D), true);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_OPT_SND_CHILD_EAX)));
}

TEST_F(OptSoundTest, FifteenOrFewer3dChannelsLeaveSwitchBOff) {
    for (uint32_t channels : {0u, 15u, 16u}) {
        SCOPED_TRACE(channels);
        ISndReset();
        Start(channels, 1);
        // Both the sound system and the preference ask for hardware sound, so an unchecked box at
        // 0 or 15 channels can only come from the channel count. The limit lies between 15 and 16.
        SndSetHardware3d(true);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, 1);
        CreatePage(UiOptSoundProc);
        const uint32_t b = Child(UI_OPT_SND_CHILD_HARDWARE_3D);
        EXPECT_EQ(FrameIsEnabled(b), channels > 15);
        EXPECT_EQ(CtlBtnIsChecked(b) != 0, channels > 15);
        FrameDestroy(m_page);
    }
}

TEST_F(OptSoundTest, RestoreDefaultsStoresTheSoundSystemsValues) {
    Start(32, 1);
    // Everything is moved away from the defaults first. The focus box shows its setting inverted,
    // so global focus switched on means an unchecked box before the click and a checked one after
    // it.
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.2f);
    SndSetTypeVolume(SND_TYPE_UI, 0.4f);
    SndSetQuality(4);
    SndSetGlobalFocus(true);
    SndSetForceStereo(true);
    SndSetMasterVolume(0.3f);
    PrefSetValue(PREF_VALUE_VOL_MASTER, 30);
    for (uint32_t flag : {54u, 55u, 56u, 78u})
        PrefSetFlag(flag, 1);
    CreatePage(UiOptSoundProc);
    EXPECT_EQ(SliderValue(Child(UI_OPT_SND_CHILD_MASTER)), 30);
    EXPECT_EQ(SliderValue(Child(UI_OPT_SND_CHILD_MUSIC)), 20);
    EXPECT_FALSE(CtlBtnIsChecked(Child(UI_OPT_SND_CHILD_FOCUS)));
    Click(Child(UI_OPT_SND_CHILD_DEFAULTS));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    const struct {
        uint32_t pref, type;
    } volumes[] = {{PREF_VALUE_VOL_BACKGROUND, SND_TYPE_BACKGROUND}, {PREF_VALUE_VOL_DIALOG, SND_TYPE_DIALOG},
                   {PREF_VALUE_VOL_EFFECT, SND_TYPE_EFFECT},         {PREF_VALUE_VOL_MUSIC, SND_TYPE_MUSIC},
                   {PREF_VALUE_VOL_UI, SND_TYPE_UI}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.type);
        // Volumes are fractions and preferences whole percentages. Rounding matters here: a
        // fraction such as 0.2 is not exact as a float, and cutting off its product with 100 could
        // end one too low.
        EXPECT_EQ(PrefGetValue(v.pref), (uint32_t)std::lround(SndGetTypeVolume(v.type) * 100.0f));
    }
    for (uint32_t flag : {54u, 55u, 56u, 78u})
        EXPECT_EQ(PrefGetFlag(flag), 0u) << flag;
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 2u);
    EXPECT_EQ(SliderValue(Child(UI_OPT_SND_CHILD_MASTER)), 100);
    EXPECT_EQ(SliderValue(Child(UI_OPT_SND_CHILD_QUALITY)), 2);
    EXPECT_TRUE(CtlBtnIsChecked(Child(UI_OPT_SND_CHILD_FOCUS)));
}

TEST_F(OptSoundTest, AMusicPlugInOutsideStatesOneToThreeShowsNoIcon) {
    Start(32, 1);
    // No status hook is set yet, and the sound system then reports 0. The status control must
    // exist all the same, only without the picture as its child 0.
    ASSERT_EQ(SndGetMusicPluginStatus(), 0u);
    CreatePage(UiOptSoundProc);
    const uint32_t status = Child(UI_OPT_SND_CHILD_STATUS);
    ASSERT_NE(status, 0u);
    EXPECT_EQ(FrameGetChild(status, 0), 0u);
    FrameDestroy(m_page);
    // States the plug-in does not have either.
    m_hooks.musicPluginStatus = [] { return s_optSoundPluginStatus; };
    for (uint32_t state : {4u, ~0u}) {
        s_optSoundPluginStatus = state;
        CreatePage(UiOptSoundProc);
        EXPECT_EQ(FrameGetChild(Child(UI_OPT_SND_CHILD_STATUS), 0), 0u) << state;
        FrameDestroy(m_page);
    }
}

// States 1-3 of the music plug-in: each shows its cell of the status art,
// takes the mouse and tips its text; the control measures as its picture.
TEST_F(OptSoundTest, TheMusicPlugInStatusShowsItsCellAndTip) {
    Start(32, 1);
    m_hooks.musicPluginStatus = [] { return s_optSoundPluginStatus; };
    // The cells do not follow the order of the states: 1 shows cell 1, 2 shows cell 3 and 3 shows
    // cell 0.
    const struct {
        uint32_t state, cell, tip;
    } cases[] = {{1, 1, 481}, {2, 3, 482}, {3, 0, 483}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        s_optSoundPluginStatus = c.state;
        CreatePage(UiOptSoundProc);
        const uint32_t status = Child(UI_OPT_SND_CHILD_STATUS);
        const uint32_t picture = FrameGetChild(status, 0);
        ASSERT_NE(picture, 0u);
        EXPECT_TRUE(FrameHasClass(picture, CtlImageListProc));
        // 640 is two style bits, 512 and 128. Comparing with the full value asks for both, where a
        // plain test for non-zero would accept either.
        EXPECT_EQ(FrameTestStyles(picture, 640), 640u);
        HFrameImageList images = nullptr;
        // Starts at a value no cell has. State 3 expects cell 0, so a variable started at 0 would
        // pass without being filled in.
        uint32_t cell = ~0u;
        CtlImageListGetImage(picture, &images, &cell);
        EXPECT_EQ(cell, c.cell);
        ASSERT_NE(images, nullptr);
        const FrameSize cellSize = FrameImageListGetImageDims(images);
        EXPECT_EQ(cellSize.width, 64.0f);
        EXPECT_EQ(cellSize.height, 64.0f);
        // The image list handle is released here, after its dimensions have been read.
        HandleClose(images);
        EXPECT_EQ(FrameFromId(picture)->mouseState.flags & 16, 16u);
        // The tip the picture shows under the cursor.
        IFrameTipFollow(FrameFromId(picture));
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        ASSERT_NE(tip, 0u);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
        ASSERT_GT(coded.Count(), 0u);
        EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(c.tip)));
        // Ends the tip before the page and its picture are destroyed, so that the tip does not go
        // on following a frame that is gone.
        IFrameTipFollow(nullptr);
        const FrameSize measured = FrameMeasure(status, {500, 500});
        const FrameSize pictureSize = FrameMeasure(picture, {500, 500});
        // Makes the two comparisons below worth something: without it a status control and a
        // picture that both measured 0 would agree.
        EXPECT_GT(pictureSize.width, 0.0f);
        EXPECT_EQ(measured.width, pictureSize.width);
        EXPECT_EQ(measured.height, pictureSize.height);
        FrameDestroy(m_page);
    }
}

std::vector<std::wstring> s_sndCalls;

TEST_F(OptSoundTest, EachVolumeSliderWritesItsPreferenceAndItsVolume) {
    Start(32, 1);
    // The hook notes each sound call as text, so a slider that set the wrong type, or set its
    // volume twice, shows up in the list.
    m_hooks.call = [](const wchar_t* text) { s_sndCalls.push_back(text); };
    CreatePage(UiOptSoundProc);
    const struct {
        uint32_t code, pref;
        const wchar_t* call;
    } cases[] = {
        {UI_OPT_SND_CHILD_MASTER, PREF_VALUE_VOL_MASTER, L"SndSetMasterVolume(0.37)"},
        {UI_OPT_SND_CHILD_MUSIC, PREF_VALUE_VOL_MUSIC, L"SndSetTypeVolume(3, 0.37)"},
        {UI_OPT_SND_CHILD_BACKGROUND, PREF_VALUE_VOL_BACKGROUND, L"SndSetTypeVolume(0, 0.37)"},
        {UI_OPT_SND_CHILD_EFFECT, PREF_VALUE_VOL_EFFECT, L"SndSetTypeVolume(1, 0.37)"},
        {UI_OPT_SND_CHILD_DIALOG, PREF_VALUE_VOL_DIALOG, L"SndSetTypeVolume(4, 0.37)"},
        {UI_OPT_SND_CHILD_UI, PREF_VALUE_VOL_UI, L"SndSetTypeVolume(2, 0.37)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears what creating the page or the previous slider recorded. Position 37 must then
        // leave 37 in the preference and a single call with 0.37. The type numbers in the calls do
        // not follow the order of the sliders.
        s_sndCalls.clear();
        Slide(Child(c.code), 37);
        EXPECT_EQ(PrefGetValue(c.pref), 37u);
        EXPECT_EQ(s_sndCalls, std::vector<std::wstring>{c.call});
    }
    s_sndCalls.clear();
    Slide(Child(UI_OPT_SND_CHILD_QUALITY), 3);
    EXPECT_EQ(SndGetQuality(), 3);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 3u);
    // Switch A is shown inverted.
    Check(Child(UI_OPT_SND_CHILD_FOCUS), true);
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 0u);
    Check(Child(UI_OPT_SND_CHILD_FOCUS), false);
    EXPECT_TRUE(SndGetGlobalFocus());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 1u);
    // This box is not inverted: checked means stereo is forced, and its flag is 1.
    Check(Child(UI_OPT_SND_CHILD_STEREO), true);
    EXPECT_TRUE(SndGetForceStereo());
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 1u);
    // Recording stops here, so the reset in TearDown adds nothing to the list.
    m_hooks.call = nullptr;
}

}  // namespace
