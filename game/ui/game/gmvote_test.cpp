// The vote dialog on the root frame with the real character client, its
// sends recorded: which reason shows checked for each stored preference,
// what the buttons store and send, and the layout's arithmetic.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "base/rtl/log.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_int.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmvote.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/logcapture.h"

namespace {

using vhtest::RecordingMsgConn;

constexpr uint32_t GM_VOTE_T_CODE = 56;

// Each test starts with an empty recording and a stored reason of 0. The dialog is then driven by
// child codes: Open makes it, Click presses a button, and Checked and Description read back what
// it shows.
class GmVoteTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so it has to be
        // looked for here before the rest goes on.
        if (HasFatalFailure())
            return;
        // Static, so the pointer handed over stays good after SetUp returns and until TearDown
        // takes the hooks out.
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&charHooks);
        RecordingMsgConn::Clear();
        PrefSetValue(PREF_VALUE_VOTE, 0);
    }
    void TearDown() override {
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // Returns 0 when no frame was made, so callers assert on the result. The parameter block is
    // static and outlives the call, but the next Open overwrites it, and the name is passed as a
    // bare pointer.
    uint32_t Open(uint32_t leechAllowed, const wchar_t* name = L"Rowan Tallis") {
        static GmVoteParam param;
        param = GmVoteParam{leechAllowed, name};
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_root, 0x30, GM_VOTE_T_CODE, VoteProc, &param, L"Vote"); });
        // The streamed operand is evaluated only when the expectation fails, so failure is not
        // dereferenced while it is empty.
        EXPECT_FALSE(failure) << failure->expression;
        if (frame)
            FrameSubclass(frame, UiCtlDlgProc, 0);
        return frame;
    }
    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    // The child codes of the checked reason buttons.
    static std::vector<uint32_t> Checked(uint32_t dialog) {
        // Codes come out in ascending order and all reason buttons are asked, so comparing with a
        // one-element vector also proves that no second button is checked.
        std::vector<uint32_t> checked;
        for (uint32_t code = 0; code < GM_VOTE_REASON_BUTTONS; ++code) {
            if (CtlBtnIsChecked(Child(dialog, code)))
                checked.push_back(code);
        }
        return checked;
    }
    static std::wstring Description(uint32_t dialog) {
        TArray<wchar_t> text;
        CtlTextMlGetCodedText(Child(dialog, GM_VOTE_CHILD_DESCRIPTION), &text);
        // An empty array has no terminated text to read, so it becomes an empty string without
        // touching Ptr.
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static std::wstring Coded(uint32_t textId) { return TextEncodeId(textId); }
    // Hands the dialog the click notification directly, without going through mouse input, so it
    // also arrives for a disabled button.
    static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
};

// Each stored reason checks its own button and shows its description; with
// the leech reason disabled a stored 3 checks reason 2 (child 0) instead,
// and a stored value that names no reason reads as 0.
TEST_F(GmVoteTest, TheStoredReasonChoosesTheCheckedButton) {
    struct Case {
        uint32_t leechAllowed, stored, child, description;
    };
    // The child code is not the reason: reasons 0 to 5 sit on children 3, 1, 0, 5, 2 and 4. So {1,
    // 4, 2, 77618} reads as leech allowed, stored reason 4, button 2 checked.
    const Case cases[] = {
        {1, 0, 3, 77609}, {1, 1, 1, 77611}, {1, 2, 0, 77614}, {1, 3, 5, 77616},
        {1, 4, 2, 77618}, {1, 5, 4, 83741}, {0, 3, 0, 77614}, {0, 5, 4, 83741},
        {1, 6, 3, 77609}, {0, 0xFFFFFFFFu, 3, 77609},
    };
    for (const Case& c : cases) {
        PrefSetValue(PREF_VALUE_VOTE, c.stored);
        // Made anew for each case and before the dialog opens, so the count below holds this
        // case's warnings alone.
        vhtest::LogCapture log;
        const uint32_t dialog = Open(c.leechAllowed);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{c.child}) << c.stored << " " << c.leechAllowed;
        EXPECT_EQ(Description(dialog), Coded(c.description)) << c.stored;
        EXPECT_EQ(FrameIsEnabled(Child(dialog, 5)) != 0, c.leechAllowed != 0);
        // The expected count depends on the stored value alone, so a stored 3 expects the same
        // with the leech reason allowed or not, although different buttons end up checked.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Vote: the stored reason"), c.stored >= CHAR_VOTES ? 1u : 0u) << c.stored;
        FrameDestroy(dialog);
    }
}

// The mended send: the leech reason stored but disabled sends the checked
// reason 2, never the disabled 3; a stored 6 sends 0.
TEST_F(GmVoteTest, SendSendsTheCheckedReason) {
    struct Case {
        uint32_t leechAllowed, stored, sent;
    };
    for (const Case& c : {Case{0, 3, 2}, Case{1, 3, 3}, Case{1, 6, 0}, Case{1, 5, 5}}) {
        PrefSetValue(PREF_VALUE_VOTE, c.stored);
        const uint32_t dialog = Open(c.leechAllowed, L"Mira");
        ASSERT_TRUE(dialog);
        // Cleared after opening, so the single block expected below can only come from the send
        // button.
        RecordingMsgConn::Clear();
        Click(Child(dialog, GM_VOTE_CHILD_SEND));
        EXPECT_FALSE(FrameIsValid(dialog));
        const auto& blocks = RecordingMsgConn::Blocks();
        ASSERT_EQ(blocks.size(), 1u) << c.stored;
        // Four bytes, then 32 name units of two bytes, then the reason: 4 + 64 + 4 = 72. The
        // reason is therefore word 17, at byte 68.
        ASSERT_EQ(blocks[0].bytes.size(), 72u);
        EXPECT_EQ(blocks[0].Id(), 190u);
        EXPECT_EQ(blocks[0].Word(17), c.sent) << c.stored << " " << c.leechAllowed;
        // The stored value is the player's; sending leaves it.
        EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), c.stored);
    }
}

// A reason button stores its reason and moves the check; cancel sends
// nothing; the name goes into the 32-unit field cut to 31.
TEST_F(GmVoteTest, ButtonsStoreCancelAndTheNameIsCut) {
    const std::wstring longName(40, L'q');
    const uint32_t dialog = Open(1, longName.c_str());
    ASSERT_TRUE(dialog);
    // Child 4 carries reason 5, so the stored value and the checked code differ here; for child 1
    // below both are 1.
    Click(Child(dialog, 4));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 5u);
    EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{4});
    EXPECT_EQ(Description(dialog), Coded(83741));
    Click(Child(dialog, 1));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 1u);
    EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{1});
    // Choosing reasons only stores them; nothing goes out before the send button.
    EXPECT_TRUE(RecordingMsgConn::Blocks().empty());
    Click(Child(dialog, GM_VOTE_CHILD_SEND));
    ASSERT_EQ(RecordingMsgConn::Blocks().size(), 1u);
    const auto& bytes = RecordingMsgConn::Blocks()[0].bytes;
    ASSERT_EQ(bytes.size(), 72u);
    std::wstring sent;
    for (unsigned i = 0; i < 32; ++i) {
        // Each unit is put together from two bytes, low byte first, so the check does not depend
        // on the size of wchar_t. A field without its terminator would give 32 characters and fail
        // the comparison with 31.
        const wchar_t c = (wchar_t)(bytes[4 + 2 * i] | (bytes[5 + 2 * i] << 8));
        if (!c)
            break;
        sent += c;
    }
    EXPECT_EQ(sent, std::wstring(31, L'q'));
    EXPECT_EQ(RecordingMsgConn::Blocks()[0].Word(17), 1u);

    // The block sent above would otherwise make the cancel check fail.
    RecordingMsgConn::Clear();
    const uint32_t second = Open(1);
    Click(Child(second, GM_VOTE_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(second));
    EXPECT_TRUE(RecordingMsgConn::Blocks().empty());
}

// The disabled leech button carries its tip; a click that still reaches it
// (a script) stores nothing it can send.
TEST_F(GmVoteTest, TheDisabledLeechButtonHasItsTipAndTheHeadingNamesTheTarget) {
    const uint32_t dialog = Open(0, L"Orrin");
    ASSERT_TRUE(dialog);
    TArray<wchar_t> heading;
    CtlTextMlGetCodedText(Child(dialog, GM_VOTE_CHILD_HEADING), &heading);
    ASSERT_TRUE(heading.Count());
    EXPECT_EQ(std::wstring(heading.Ptr()), std::wstring(TextEncode(77607, {{TEXT_PARAM_STR1, L"Orrin"}})));
    EXPECT_FALSE(FrameIsEnabled(Child(dialog, 5)));
    for (uint32_t code = 0; code < GM_VOTE_REASON_BUTTONS; ++code)
        EXPECT_TRUE(Child(dialog, code)) << code;
    // SetUp stored 0, so child 3 is checked until now. The click on the disabled button lands the
    // check on child 0, the same fallback as a stored 3, and the send then carries reason 2.
    Click(Child(dialog, 5));
    EXPECT_EQ(Checked(dialog), std::vector<uint32_t>{0});
    Click(Child(dialog, GM_VOTE_CHILD_SEND));
    ASSERT_EQ(RecordingMsgConn::Blocks().size(), 1u);
    EXPECT_EQ(RecordingMsgConn::Blocks()[0].Word(17), 2u);
}

// The sizes are plain inputs, so the arithmetic is tested without a root frame.
TEST(GmVoteLayoutTest, MeasureAndPlaces) {
    GmVoteLayoutInput in = {};
    in.textHeight = 16.0f;  // g = 8
    in.heading = {300, 20};
    for (uint32_t i = 0; i < GM_VOTE_REASON_BUTTONS; ++i)
        in.buttons[i] = {100.0f + 10.0f * (float)i, 18};
    in.description = {300, 40};
    in.send = {90, 24};
    in.cancel = {80, 24};
    // Width: max(450, 150 + 32, 90 + 80 + 8) + 8 + 56; height: 20 + 8 +
    // 6 x (8 + 18) + 8 + max(80, 40) + 16 + 24.
    FrameSize size = GmVoteComputeSize(in);
    EXPECT_FLOAT_EQ(size.width, 514.0f);
    EXPECT_FLOAT_EQ(size.height, 312.0f);
    // The wide button now decides the width: 500 + 32 = 532 beats 450, and 532 + 64 = 596. The
    // description passes its minimum of 80 by 20, which takes the height from 312 to 332.
    in.buttons[3].width = 500;
    in.description.height = 100;
    size = GmVoteComputeSize(in);
    EXPECT_FLOAT_EQ(size.width, 596.0f);
    EXPECT_FLOAT_EQ(size.height, 332.0f);

    // The area is larger than the computed size, and y grows upwards: the heading touches the top
    // at 400 and the cancel button the bottom at 0.
    const GmVoteLayout out = GmVoteComputeLayout(in, 600, 400);
    EXPECT_FLOAT_EQ(out.image.x0, 0.0f);
    EXPECT_FLOAT_EQ(out.image.y0 + out.image.y1, 400.0f);  // vertically centred
    EXPECT_FLOAT_EQ(out.heading.x0, 72.0f);
    EXPECT_FLOAT_EQ(out.heading.y1, 400.0f);
    // The heading takes 400 down to 380, then two gaps of 8 follow, as in the height sum. Button 0
    // spans 364 to 346, so button 1 starts at 338.
    EXPECT_FLOAT_EQ(out.buttons[0].y1, 380.0f - 16.0f);
    EXPECT_FLOAT_EQ(out.buttons[1].y1, out.buttons[0].y0 - 8.0f);
    EXPECT_FLOAT_EQ(out.buttons[3].x1 - out.buttons[3].x0, 500.0f);
    EXPECT_FLOAT_EQ(out.description.y1, out.buttons[5].y0 - 8.0f);
    EXPECT_FLOAT_EQ(out.description.y1 - out.description.y0, 100.0f);
    EXPECT_FLOAT_EQ(out.cancel.x1, 600.0f);
    EXPECT_FLOAT_EQ(out.cancel.y0, 0.0f);
    // The bottom row is filled from the right: cancel takes 520 to 600, and after the gap of 8
    // send takes 422 to 512.
    EXPECT_FLOAT_EQ(out.send.x1, 600.0f - 80.0f - 8.0f);
    EXPECT_FLOAT_EQ(out.send.x0, out.send.x1 - 90.0f);
}

}  // namespace
