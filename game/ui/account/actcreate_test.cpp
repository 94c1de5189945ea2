/*
 * Tests the account-create flow: first the rule check as a plain function, then the whole frame
 * built under a host frame. The fixture swaps the connection calls for recorders in file-level
 * variables, which SetUp clears, so a test sees just its own calls. Tests drive the frame by
 * sending the notifications its children would send and by broadcasting a result event, then read
 * back visibility, enabled state, images and dialog texts. A request stays out until the test
 * delivers a result, since the recorder answers nothing itself.
 */
#include "game/ui/account/actcreate.h"

#include <cwchar>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/account/actpages_test.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// The four rules on their own.
TEST(ActCrEmailRulesTest, RulesHoldAsTyped) {
    const uint32_t all = ACT_CR_EMAIL_RULES_ALL;
    // The expected masks read by bit: 0xC is rules 3 and 4 only, 0xD is all but rule 2, 0x7 is all
    // but rule 4, and 0x3 is rules 1 and 2 only. Rule 2 cannot hold without rule 1, nor rule 4
    // without rule 3, which is why two equal but bad texts clear two bits.
    const struct {
        const wchar_t *email, *again, *password, *passwordAgain;
        uint32_t holds;
        const char* why;
    } cases[] = {
        {L"a@b.c", L"a@b.c", L"1234567", L"1234567", all, "everything matches"},
        {L"a@b", L"a@b", L"1234567", L"1234567", 0xC, "no dot after the '@': rules 1 and 2 fail"},
        {L"@b.c", L"@b.c", L"1234567", L"1234567", 0xC, "nothing before the '@'"},
        {L"a@b.c", L"a@b.cd", L"1234567", L"1234567", 0xD, "the second address differs"},
        {L"A@B.C", L"a@b.c", L"1234567", L"1234567", 0xD, "the second address must match exactly"},
        {L"a@b.c", L"a@b.c", L"123456", L"123456", 0x3, "six characters are too few"},
        {L"a@b.c", L"a@b.c", L"1234567", L"1234568", 0x7, "the second password differs"},
        {L"", L"", L"", L"", 0, "nothing typed"},
        {nullptr, nullptr, nullptr, nullptr, 0, "no texts at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActCrEmailCheckRules(c.email, c.again, c.password, c.passwordAgain), c.holds) << c.why;
}

// What the frame asked of the connection API.
struct ActCreateCall {
    std::wstring account, password;
};
std::vector<ActCreateCall> s_actCreateCalls;
std::vector<uint32_t> s_actCreateCancels;
unsigned s_actCreateLogouts;

// Stands in for the connection API. The lambdas capture nothing, so they convert to the plain
// function pointers of the table, and that is why the records are file-level variables.
const ActCreateOps ACT_CREATE_TEST_OPS = {
    [](const wchar_t* account, wchar_t* password, unsigned chars) {
        // The strings are copied before the wipe below, and the frame wipes its own buffer after
        // the call, so a kept pointer would show an empty password.
        s_actCreateCalls.push_back({account, password});
        wmemset(password, 0, chars);
    },
    [](uint32_t kind) { s_actCreateCancels.push_back(kind); },
    [] { ++s_actCreateLogouts; },
};

class ActCreateTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // The records outlive the fixture object, so what an earlier test left must be dropped
        // here.
        s_actCreateCalls.clear();
        s_actCreateCancels.clear();
        s_actCreateLogouts = 0;
        ActCreateSetOps(&ACT_CREATE_TEST_OPS);
        m_host = ActPagesMakeHost(m_root);
        // Creating the frame runs its create message, which builds the start page. An engine
        // assertion in there is caught and reported as a failure of the test with its expression.
        const auto failure = vhtest::CatchAssertion(
            [&] { m_frame = FrameCreate(m_host, 0, 1, ActCreateProc, nullptr, L"ActCreate"); });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_frame);
        FrameSetRect(m_frame, FramePoint{0, 0}, FrameSize{1024, 768});
    }
    void TearDown() override {
        // Null puts the real calls back, so the test table does not stay in place for other tests
        // in the same program.
        ActCreateSetOps(nullptr);
        UiRootFrameTest::TearDown();
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_frame, code); }
    uint32_t Page(uint32_t code) { return FrameGetChild(Child(ACT_CREATE_CHILD_EMAIL), code); }
    // Sends a notification to the parent as if the child had raised it. The child's enabled state
    // plays no part, so Click also reaches the frame from a disabled button, and the frame's own
    // checks are what is tested.
    void Notify(uint32_t frame, uint32_t kind, void* value = nullptr) {
        ASSERT_TRUE(frame);
        FrameNotifyParent(frame, kind, value, nullptr);
    }
    void Click(uint32_t code) { Notify(Child(code), CTL_BTN_NOTIFY_CLICKED); }
    // A child that was not made yet counts as not shown, and in Enabled as not enabled, so a false
    // result alone does not tell hidden from missing.
    bool Shown(uint32_t code) { return Child(code) && FrameIsShown(Child(code)); }
    bool Enabled(uint32_t code) { return Child(code) && FrameIsEnabled(Child(code)); }
    std::wstring Title() { return ActPagesCodedText(Child(ACT_CREATE_CHILD_TOP_BAR_TEXT)); }
    // To the e-mail page.
    void ToEmailPage() {
        // Sent straight from the start page's frame with the value 1, skipping the button inside
        // it. PagesFollowTheChain covers the press on the button.
        Notify(Child(ACT_CREATE_CHILD_LOGIN), ACT_CREATE_START_NOTIFY_CHOSEN, (void*)(uintptr_t)1);
        Click(ACT_CREATE_CHILD_BTN_NEXT);
        ASSERT_TRUE(Shown(ACT_CREATE_CHILD_EMAIL));
        // No forms here: the page and its fields get a place of their own.
        FrameSetRect(Child(ACT_CREATE_CHILD_EMAIL), FramePoint{100, 100}, FrameSize{600, 500});
        // Covers the texts and fields, codes 0 to 10. The rows are 40 apart, so the last one
        // starts at 10 + 400 = 410 and ends at 440, within the page's height of 500. Without a
        // place a field could not take the focus.
        for (uint32_t code = 0; code <= ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT; ++code)
            FrameSetRect(Page(code), FramePoint{10, 10.0f + 40 * code}, FrameSize{300, 30});
    }
    // Types into a field of the e-mail page.
    void Type(uint32_t code, const wchar_t* text) {
        const uint32_t edit = Page(code);
        ASSERT_TRUE(edit) << code;
        CtlEditSetText(edit, text);
        // The test sends the change notification itself after setting the text, so the page checks
        // its rules again with the new text.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void TypeAll(const wchar_t* email, const wchar_t* again, const wchar_t* password, const wchar_t* passwordAgain) {
        Type(ACT_CR_EMAIL_CHILD_EMAIL_EDIT, email);
        Type(ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT, again);
        Type(ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, password);
        Type(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, passwordAgain);
    }
    // The image index of each rule in rule order, so {1, 3, 3, 3} means that only rule 1 holds.
    std::vector<uint32_t> Images() {
        std::vector<uint32_t> images;
        for (uint32_t rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule)
            images.push_back(CtlImageListGetIndex(Page(ACT_CR_EMAIL_CHILD_STATE_IMG_FIRST + rule)));
        return images;
    }
    void Result(const void* data, uint32_t bytes) {
        // Delivered the way the product does it, as a broadcast, so it also covers the frame's
        // registration for the message.
        FrameMsgEventMessage message = {GC_RESULT_CREATE_ACCOUNT, 0, bytes, data};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    void Result(uint32_t code) { Result(&code, sizeof(code)); }
    // Leaves the frame with a request out and the wait dialog up. The password has seven
    // characters, the fewest that rule 3 accepts.
    void Submit() {
        ToEmailPage();
        TypeAll(L"new@example.test", L"new@example.test", L"1234567", L"1234567");
        ASSERT_TRUE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
        Click(ACT_CREATE_CHILD_BTN_CREATE);
        ASSERT_TRUE(Child(ACT_CREATE_CHILD_NET_WAIT));
    }
    // Gives the message of an error or notice dialog in its coded form, or an empty string when
    // there is no message view. Coded texts are compared with each other, so no test depends on a
    // language's wording.
    static std::wstring DialogText(uint32_t dialog) {
        const uint32_t view = FrameGetChild(FrameGetChild(dialog, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
        TArray<wchar_t> coded;
        if (view)
            CtlTextMlGetCodedText(view, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }

    uint32_t m_host = 0, m_frame = 0;
};

// The start page, then the e-mail page once the create option is chosen;
// back again keeps the way forward.
TEST_F(ActCreateTest, PagesFollowTheChain) {
    EXPECT_TRUE(FrameTestStyles(m_frame, 0x80));
    for (uint32_t code : {ACT_CREATE_CHILD_BOTTOM_BAR, ACT_CREATE_CHILD_LOGIN, ACT_CREATE_CHILD_BTN_NEXT,
                          ACT_CREATE_CHILD_BTN_CANCEL, ACT_CREATE_CHILD_TOP_BAR_TEXT})
        EXPECT_TRUE(Shown(code)) << code;
    // The e-mail page is made the first time it is shown, so at this point it does not exist yet.
    EXPECT_FALSE(Shown(ACT_CREATE_CHILD_EMAIL));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_NEXT)) << "no next page before the option is chosen";
    EXPECT_EQ(Title(), ActPagesCoded(TextEncodeId(78)));

    // Pressing the start page's option enables BtnNext.
    Notify(FrameGetChild(Child(ACT_CREATE_CHILD_LOGIN), ACT_CREATE_START_CHILD_BTN_CREATE), CTL_BTN_NOTIFY_CLICKED);
    // The press went from the button to the start page, which notified the frame, which linked the
    // e-mail page as next and showed its page again.
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_BTN_NEXT));
    Click(ACT_CREATE_CHILD_BTN_NEXT);
    for (uint32_t code : {ACT_CREATE_CHILD_EMAIL, ACT_CREATE_CHILD_BTN_CREATE, ACT_CREATE_CHILD_BTN_PREV,
                          ACT_CREATE_CHILD_BOTTOM_BAR, ACT_CREATE_CHILD_TOP_BAR_TEXT})
        EXPECT_TRUE(Shown(code)) << code;
    for (uint32_t code : {ACT_CREATE_CHILD_LOGIN, ACT_CREATE_CHILD_BTN_NEXT, ACT_CREATE_CHILD_BTN_CANCEL})
        EXPECT_FALSE(Shown(code)) << code;
    // The page takes the focus when it is shown with a place (the form's;
    // none here): shown again, as a change of language does.
    FrameSetRect(Child(ACT_CREATE_CHILD_EMAIL), FramePoint{100, 100}, FrameSize{600, 500});
    // The focus is cleared first, so finding it in the page afterwards proves that the broadcast
    // put it there.
    FrameSetFocus(0);
    FrameMsgLanguage language = {};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    // Accepts the page or any frame inside it, so it does not matter which field holds the focus.
    EXPECT_TRUE(FrameContains(Child(ACT_CREATE_CHILD_EMAIL), FrameGetFocus())) << "the page takes the focus";
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    EXPECT_EQ(Title(), ActPagesCoded(TextEncodeId(76)));
    EXPECT_EQ(Images(), (std::vector<uint32_t>{3, 3, 3, 3})) << "image 3 at start";
    // Both password boxes are masked.
    EXPECT_TRUE(FrameTestStyles(Page(ACT_CR_EMAIL_CHILD_PASSWORD_EDIT), CTL_EDIT_STYLE_PASSWORD));
    EXPECT_TRUE(FrameTestStyles(Page(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT), CTL_EDIT_STYLE_PASSWORD));
    EXPECT_FALSE(FrameTestStyles(Page(ACT_CR_EMAIL_CHILD_EMAIL_EDIT), CTL_EDIT_STYLE_PASSWORD));

    Click(ACT_CREATE_CHILD_BTN_PREV);
    EXPECT_TRUE(Shown(ACT_CREATE_CHILD_LOGIN));
    EXPECT_FALSE(Shown(ACT_CREATE_CHILD_EMAIL));
    // Going back keeps the start page's link to the e-mail page, so the option need not be chosen
    // again.
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_BTN_NEXT));
    EXPECT_EQ(Title(), ActPagesCoded(TextEncodeId(78)));
}

// The state images and BtnCreate follow the rules as the player types.
TEST_F(ActCreateTest, RulesDriveImagesAndTheCreateButton) {
    ToEmailPage();
    // There is no dot after the '@', so rule 1 fails, and rule 2 fails with it.
    Type(ACT_CR_EMAIL_CHILD_EMAIL_EDIT, L"a@b");
    EXPECT_EQ(Images(), (std::vector<uint32_t>{3, 3, 3, 3}));
    Type(ACT_CR_EMAIL_CHILD_EMAIL_EDIT, L"a@b.c");
    // Rule 2 still fails because the second address is empty.
    EXPECT_EQ(Images(), (std::vector<uint32_t>{1, 3, 3, 3}));
    Type(ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT, L"a@b.c");
    Type(ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, L"123456");
    Type(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, L"123456");
    // The two passwords are equal, but six characters fail rule 3 and so rule 4 as well.
    EXPECT_EQ(Images(), (std::vector<uint32_t>{1, 1, 3, 3}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    Type(ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, L"1234567");
    // The first password now has seven characters and the second still has the old six, so rule 3
    // holds alone.
    EXPECT_EQ(Images(), (std::vector<uint32_t>{1, 1, 1, 3}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    Type(ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, L"1234567");
    EXPECT_EQ(Images(), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    // Changing the first address after both matched fails rule 2 as well.
    Type(ACT_CR_EMAIL_CHILD_EMAIL_EDIT, L"a@b.cd");
    // The new address still matches the pattern, so rule 1 holds and only the comparison with the
    // second address fails.
    EXPECT_EQ(Images(), (std::vector<uint32_t>{1, 3, 1, 1}));
    EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    // A press on a disabled create button sends nothing.
    Click(ACT_CREATE_CHILD_BTN_CREATE);
    // Click sends the notification in spite of the disabled button. The frame finds no next state
    // and makes no request, so no wait dialog appears either.
    EXPECT_TRUE(s_actCreateCalls.empty());
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_NET_WAIT));
}

// Pressing an error text moves the focus to its field.
TEST_F(ActCreateTest, ErrorTextsFocusTheirFields) {
    ToEmailPage();
    // Indexed by rule from 0, in the same order as the error texts from
    // ACT_CR_EMAIL_CHILD_ERROR_FIRST.
    const uint32_t fields[ACT_CR_EMAIL_RULES] = {ACT_CR_EMAIL_CHILD_EMAIL_EDIT, ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT,
                                                 ACT_CR_EMAIL_CHILD_PASSWORD_EDIT,
                                                 ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT};
    // In an order where each press moves the focus away from the last one.
    for (uint32_t rule : {3u, 0u, 2u, 1u}) {
        // The press as the frame system reports it to the text's parent.
        const uint32_t text = Page(ACT_CR_EMAIL_CHILD_ERROR_FIRST + rule);
        ASSERT_TRUE(text);
        IFrameNotify(FrameFromId(text), FRAME_NOTIFY_MOUSE_DOWN, nullptr, nullptr);
        EXPECT_TRUE(FrameHasFocus(Page(fields[rule]))) << rule;
    }
    // The password rule's text names the least length.
    EXPECT_EQ(ActPagesCodedText(Page(ACT_CR_EMAIL_CHILD_ERROR_FIRST + 2)),
              ActPagesCoded(TextEncode(297, {{TEXT_PARAM_NUM1, 7}})));
}

// The request: everything disabled under the net wait, the page's address
// and password handed over (and wiped), the web page opened; the results.
TEST_F(ActCreateTest, CreatedAccountShowsTheNoticeAndLeaves) {
    Submit();
    ASSERT_EQ(s_actCreateCalls.size(), 1u);
    EXPECT_EQ(s_actCreateCalls[0].account, L"new@example.test");
    EXPECT_EQ(s_actCreateCalls[0].password, L"1234567");
    EXPECT_EQ(ActPagesHost().urls, std::vector<std::string>{ActPagesUrl(26)}) << "the account web page";
    // These three are the children of the page that would let the player change or resend the
    // entries while the request is out.
    for (uint32_t code : {ACT_CREATE_CHILD_EMAIL, ACT_CREATE_CHILD_BTN_CREATE, ACT_CREATE_CHILD_BTN_PREV})
        EXPECT_FALSE(Enabled(code)) << code;

    Result(0);
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_NET_WAIT));
    const uint32_t info = Child(ACT_CREATE_CHILD_INFO);
    ASSERT_TRUE(info);
    EXPECT_EQ(DialogText(info), ActPagesCoded(TextEncodeId(298)));
    // Success alone does not leave: the parent hears nothing until the notice is closed.
    EXPECT_TRUE(ActPagesHost().notices.empty());

    // Closing the notice leaves: notification 6, the logout, a fade over
    // 0.25 s that ends with the frame.
    Notify(info, UI_ERROR_NOTIFY_OK);
    // The parent is notified and the session logged out at once, at the start of the fade and not
    // at its end.
    EXPECT_EQ(ActPagesHost().notices, std::vector<uint32_t>{ACT_CREATE_NOTIFY_LEFT});
    EXPECT_EQ(s_actCreateLogouts, 1u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_frame), 1.0f);
    // Half of the 0.25 s fade has passed, so the opacity is 1 - 0.125 / 0.25 = 0.5.
    IFrameContentUpdate(0.125f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_frame), 0.5f);
    IFrameContentUpdate(0.125f);
    // A small step past the end, so the check does not hang on the frame being destroyed in the
    // very update that completes the fade. The line after it accepts a frame that is gone or on
    // its way out.
    IFrameContentUpdate(0.01f);
    EXPECT_TRUE(!FrameIsValid(m_frame) || FrameIsDestroying(m_frame));
}

// Cancelled: everything again; a server error: the error dialog of kind 13
// over the kept entries; a short record is a failure, not a crash; a result
// with no request out changes nothing.
TEST_F(ActCreateTest, CancelledAndFailedRequestsKeepTheEntries) {
    Submit();
    Notify(Child(ACT_CREATE_CHILD_NET_WAIT), DLG_NET_CANCEL_NOTIFY_CANCEL);
    EXPECT_EQ(s_actCreateCancels, std::vector<uint32_t>{0});
    // The cancel call was only recorded. It takes this result, code 1, to close the wait dialog
    // and enable the controls.
    Result(1);
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_NET_WAIT));
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_ERROR));
    for (uint32_t code : {ACT_CREATE_CHILD_EMAIL, ACT_CREATE_CHILD_BTN_CREATE, ACT_CREATE_CHILD_BTN_PREV})
        EXPECT_TRUE(Enabled(code)) << code;

    // The first record reads as code 5 in little-endian order. The second has two of the four
    // bytes needed, so its code is taken as 0xFFFFFFFF. Both must end in the same kind of dialog.
    const struct {
        std::vector<uint8_t> record;
        const char* what;
    } failures[] = {
        {{5, 0, 0, 0}, "a server error"},
        {{5, 0}, "a record too short for its code"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // Submitting again in each round also shows that the result before it cleared the request;
        // otherwise the press would be ignored.
        Click(ACT_CREATE_CHILD_BTN_CREATE);
        ASSERT_TRUE(Child(ACT_CREATE_CHILD_NET_WAIT));
        const auto failure = vhtest::CatchAssertion([&] { Result(f.record.data(), (uint32_t)f.record.size()); });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_FALSE(Child(ACT_CREATE_CHILD_NET_WAIT));
        const uint32_t error = Child(ACT_CREATE_CHILD_ERROR);
        ASSERT_TRUE(error);
        // The shell's dialog of error kind 13 for the record.
        const uint32_t reference = UiErrorCreateFromRecord(m_root, 77, 13, f.record.data(), (uint32_t)f.record.size());
        // Without this check two empty texts would compare equal and the next line would prove
        // nothing.
        EXPECT_FALSE(DialogText(reference).empty());
        EXPECT_EQ(DialogText(error), DialogText(reference));
        // The reference goes away within the round, so that the next round can use code 77 again.
        FrameDestroy(reference);
        // The controls stay disabled while the error dialog is up, and closing it below enables
        // them.
        EXPECT_FALSE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
        wchar_t kept[64] = {};
        CtlEditGetText(Page(ACT_CR_EMAIL_CHILD_EMAIL_EDIT), kept, 64);
        EXPECT_STREQ(kept, L"new@example.test");
        Notify(error, UI_ERROR_NOTIFY_OK);
        EXPECT_FALSE(Child(ACT_CREATE_CHILD_ERROR));
        EXPECT_TRUE(Enabled(ACT_CREATE_CHILD_BTN_CREATE));
    }
    // The last failure ended its request, so even a success code must be ignored now: no notice,
    // no notification to the parent and no logout.
    Result(0);
    EXPECT_FALSE(Child(ACT_CREATE_CHILD_INFO)) << "no request was out";
    EXPECT_TRUE(ActPagesHost().notices.empty());
    EXPECT_EQ(s_actCreateLogouts, 0u);
}

// BtnCancel leaves at once.
TEST_F(ActCreateTest, CancelLeaves) {
    // BtnCancel belongs to the start page, so this works on a fresh frame, with no dialog in
    // between and no account request made.
    Click(ACT_CREATE_CHILD_BTN_CANCEL);
    EXPECT_EQ(ActPagesHost().notices, std::vector<uint32_t>{ACT_CREATE_NOTIFY_LEFT});
    EXPECT_EQ(s_actCreateLogouts, 1u);
    EXPECT_TRUE(s_actCreateCalls.empty());
}

}  // namespace
