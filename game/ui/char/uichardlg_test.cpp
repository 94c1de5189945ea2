// The character select screen's delete and rename dialogs on the root
// frame, without a server: which input enables the confirming buttons, what
// the marks of the paid rename show, what the dialogs tell their parent,
// and that the paid rename asks for a confirmation before anything is sent.
// The requests and the server's replies: uichardlg_live_test.cpp.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uichardlg_test.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Fixture for dialogs opened under a host frame, whose procedure takes the notifications they send
// to their parent. A test opens a dialog with Open(), finds its controls by child code, types and
// clicks through the helpers, and then reads s_uiCharDlgTestNotices. The client state is reset
// before and after a test, so product values or requests do not carry over.
class UiCharDlgTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here. Otherwise the host would be created on a root that may not exist.
        if (HasFatalFailure())
            return;
        s_uiCharDlgTestNotices.clear();
        IGcApiReset();
        m_host = FrameCreate(m_root, 0, 40, UiCharDlgTestHostProc, nullptr, L"Host");
    }
    void TearDown() override {
        // m_host is still 0 when SetUp stopped early, and TearDown runs even then.
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        IGcApiReset();
        UiRootFrameTest::TearDown();
    }

    // Creates a dialog with the name as its create parameter. An assertion raised meanwhile is
    // caught and reported as a test failure with its expression, and the result stays 0, so
    // callers check it before going on. The message after EXPECT_FALSE is evaluated only when the
    // check fails, so failure is dereferenced only when it holds something.
    uint32_t Open(FrameProc proc, uint32_t code, const wchar_t* name) {
        uint32_t dialog = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { dialog = FrameCreate(m_host, 0, code, proc, const_cast<wchar_t*>(name), nullptr); });
        EXPECT_FALSE(failure) << failure->expression;
        return dialog;
    }
    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static void Type(uint32_t edit, const wchar_t* text) { UiCharDlgTestType(edit, text); }
    static void TypeName(uint32_t creator, const wchar_t* text) { UiCharDlgTestTypeName(creator, text); }
    static void Click(uint32_t button) { UiCharDlgTestClick(button); }
    static std::wstring Text(uint32_t frame) { return UiCharDlgTestText(frame); }
    // A missing child (0) counts as disabled, so a false result alone does not prove that the
    // control exists.
    static bool Enabled(uint32_t frame) { return frame && FrameIsEnabled(frame); }

    uint32_t m_host = 0;
};

TEST_F(UiCharDlgTest, DeleteIsEnabledOnlyByTheNameTypedInAnyCaseAndSpacing) {
    const uint32_t dialog = Open(UiCharDlgDeleteProc, UI_CHAR_DLG_TEST_DELETE_CODE, L"John Smith");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_TEXT)),
              std::wstring(TextEncode(469, {{TEXT_PARAM_STR1, L"John Smith"}})));
    EXPECT_FALSE(Enabled(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_DELETE))) << "before anything is typed";
    // Case is ignored, blanks at the ends are dropped and a run of blanks or a tab counts as one
    // space. The space itself is required, so "JohnSmith" fails, and so does the reversed order.
    // All cases run in one dialog, so the button must also go back to disabled at "John Smit" and
    // come on again at the tab case.
    const struct {
        const wchar_t* typed;
        bool enables;
    } cases[] = {
        {L"jOHN   smith", true},  {L"John Smith", true},   {L"  john smith ", true}, {L"John Smit", false},
        {L"John Smiths", false},  {L"JohnSmith", false},   {L"", false},             {L"john\tsmith", true},
        {L"Smith John", false},
    };
    for (const auto& c : cases) {
        Type(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_EDIT), c.typed);
        EXPECT_EQ(Enabled(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_DELETE)), c.enables)
            << std::string(c.typed, c.typed + wcslen(c.typed));
    }
    // Typing alone, even the right name, tells the parent nothing.
    EXPECT_TRUE(s_uiCharDlgTestNotices.empty());
}

TEST_F(UiCharDlgTest, DeleteAndCancelTellTheScreenAndClose) {
    uint32_t dialog = Open(UiCharDlgDeleteProc, UI_CHAR_DLG_TEST_DELETE_CODE, L"John Smith");
    ASSERT_TRUE(dialog);
    // A click that reaches Delete while the wrong name is typed does nothing.
    Type(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_EDIT), L"John Smit");
    Click(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_DELETE));
    EXPECT_TRUE(s_uiCharDlgTestNotices.empty());
    EXPECT_TRUE(FrameIsValid(dialog));
    Type(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_EDIT), L"jOHN   smith");
    Click(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_DELETE));
    ASSERT_EQ(s_uiCharDlgTestNotices.size(), 1u);
    EXPECT_EQ(s_uiCharDlgTestNotices[0].notifyId, (uint32_t)UI_CHAR_DLG_NOTIFY_DONE);
    // The notification carries the name the dialog was created with, not the "jOHN   smith" that
    // was typed.
    EXPECT_EQ(s_uiCharDlgTestNotices[0].first, L"John Smith");
    // The dialog is looked up by its code under the host and must be gone by the time the click
    // returns.
    EXPECT_FALSE(FrameGetChild(m_host, UI_CHAR_DLG_TEST_DELETE_CODE));

    dialog = Open(UiCharDlgDeleteProc, UI_CHAR_DLG_TEST_DELETE_CODE, L"John Smith");
    ASSERT_TRUE(dialog);
    Click(Child(dialog, UI_CHAR_DLG_DELETE_CHILD_CANCEL));
    // The list was not cleared after the first dialog, so the cancellation is the second entry.
    ASSERT_EQ(s_uiCharDlgTestNotices.size(), 2u);
    EXPECT_EQ(s_uiCharDlgTestNotices[1].notifyId, (uint32_t)UI_CHAR_DLG_NOTIFY_CANCEL);
    EXPECT_FALSE(FrameGetChild(m_host, UI_CHAR_DLG_TEST_DELETE_CODE));
}

// Checked before anything is made: the procedures are called as the frame
// system calls a class's create.
TEST_F(UiCharDlgTest, EachDialogNeedsTheCharactersName) {
    for (FrameProc proc : {UiCharDlgDeleteProc, UiCharDlgRenameProc, UiCharDlgPaidRenameProc}) {
        // Stays null unless the procedure stores something through the header, which shows whether
        // it made anything before the assertion.
        void* slot = nullptr;
        const FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
        // The create message's param is the address of the create parameter, so the missing name
        // is a null here and not a null param.
        void* createWord = nullptr;
        EXPECT_ASSERTS(proc(&hdr, &createWord, nullptr), "msg.createParam");
        EXPECT_FALSE(slot);
    }
}

TEST_F(UiCharDlgTest, RenameNeedsAValidNameOtherThanTheOldOne) {
    const uint32_t dialog = Open(UiCharDlgRenameProc, UI_CHAR_DLG_TEST_RENAME_CODE, L"Brynja Oak");
    ASSERT_TRUE(dialog);
    const uint32_t creator = Child(dialog, UI_CHAR_DLG_RENAME_CHILD_NAME);
    const uint32_t rename = Child(dialog, UI_CHAR_DLG_RENAME_CHILD_RENAME);
    ASSERT_TRUE(creator);
    EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_TEXT)),
              std::wstring(TextEncode(446, {{TEXT_PARAM_STR1, L"Brynja Oak"}})));
    EXPECT_FALSE(Enabled(rename));
    EXPECT_TRUE(Enabled(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_CANCEL)));
    // The valid name comes again at the end to show that Rename recovers after two refused names.
    const struct {
        const wchar_t* name;
        bool enables;
    } cases[] = {
        {L"Brynja Elm", true},
        {L"Brynja Oak", false},  // the old name
        {L"Ab", false},          // not a valid name
        {L"Brynja Elm", true},
    };
    for (const auto& c : cases) {
        TypeName(creator, c.name);
        // Starts at 0, so a creator that does not answer the message counts as holding an invalid
        // name.
        uint32_t valid = 0;
        FrameSendMessage(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        // Checked only for accepted names: if the creator itself refused one, a disabled Rename
        // would say nothing about the dialog.
        if (c.enables) {
            ASSERT_TRUE(valid) << "the name creator takes the name";
        }
        EXPECT_EQ(Enabled(rename), c.enables) << std::string(c.name, c.name + wcslen(c.name));
    }
    // Disabling the dialog disables Rename, Cancel and the name creator;
    // enabling it again weighs the name again.
    FrameEnable(dialog, 0);
    EXPECT_FALSE(Enabled(rename));
    EXPECT_FALSE(Enabled(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_CANCEL)));
    EXPECT_FALSE(Enabled(creator));
    FrameEnable(dialog, 1);
    EXPECT_TRUE(Enabled(rename));
    EXPECT_TRUE(Enabled(creator));
    Click(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_CANCEL));
    ASSERT_EQ(s_uiCharDlgTestNotices.size(), 1u);
    EXPECT_EQ(s_uiCharDlgTestNotices[0].notifyId, (uint32_t)UI_CHAR_DLG_NOTIFY_CANCEL);
    EXPECT_FALSE(FrameGetChild(m_host, UI_CHAR_DLG_TEST_RENAME_CODE));
}

TEST_F(UiCharDlgTest, PaidRenameWithNoRenamesLeftShowsTheFailingMarkAndStaysDisabled) {
    // After the reset none are bought and none used, so 0 less 0 leaves 0. The rest of the test
    // depends on this.
    ASSERT_EQ(UiCharDlgRenamesLeft(), 0u) << "no product values: none bought";
    const uint32_t dialog = Open(UiCharDlgPaidRenameProc, UI_CHAR_DLG_TEST_RENAME_CODE, L"Egil Stone");
    ASSERT_TRUE(dialog);
    const uint32_t rename = Child(dialog, UI_CHAR_DLG_RENAME_CHILD_RENAME);
    EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT)),
              std::wstring(TextEncode(87733, {{TEXT_PARAM_NUM1, 0}})));
    EXPECT_EQ(CtlImageListGetIndex(Child(dialog, UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE)),
              (uint32_t)UI_CHAR_DLG_PICTURE_FAILS);
    // The typed-name mark: its label and the failing picture at first.
    EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT)), std::wstring(TextEncodeId(87532)));
    EXPECT_EQ(CtlImageListGetIndex(Child(dialog, UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE)),
              (uint32_t)UI_CHAR_DLG_PICTURE_FAILS);
    // The picture has to follow the typed name both ways: from 3 at the start to 1, back to 3 when
    // the last letter is missing, and to 1 again.
    const struct {
        const wchar_t* typed;
        uint32_t text, picture;
    } marks[] = {
        {L"egil   STONE", 87736, UI_CHAR_DLG_PICTURE_HOLDS},
        {L"Egil Ston", 87735, UI_CHAR_DLG_PICTURE_FAILS},
        {L"Egil Stone", 87736, UI_CHAR_DLG_PICTURE_HOLDS},
    };
    // The new name is entered first, so in the first and third cases the lack of renames is the
    // only thing left to keep Rename disabled.
    TypeName(Child(dialog, UI_CHAR_DLG_PAID_CHILD_NAME), L"Egil Flint");
    for (const auto& m : marks) {
        Type(Child(dialog, UI_CHAR_DLG_PAID_CHILD_EDIT), m.typed);
        EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT)), std::wstring(TextEncodeId(m.text)));
        EXPECT_EQ(CtlImageListGetIndex(Child(dialog, UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE)), m.picture);
        // A valid new name and the old name typed again, but none left.
        EXPECT_FALSE(Enabled(rename));
    }
    // A click that reaches the disabled button opens no confirmation.
    Click(rename);
    EXPECT_FALSE(Child(dialog, UI_CHAR_DLG_PAID_CHILD_CONFIRM));
    // Counted as well as the confirmation, because a request sent without asking would leave no
    // confirmation to find.
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
}

}  // namespace
