// The rename dialogs against the test auth server (tools/peers/authpeer.py,
// script "normal", which CTest's game_ui_auth_live starts): what the client
// sends for each rename, how the dialogs take the server's answers (a
// rename, a refusal, a wait the player cancels) and a reply that names
// other characters, which the dialog shows as a failed rename.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uichardlg_test.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// authpeer.py: the new names it refuses (code 25) and never answers.
constexpr const wchar_t* UICHARDLGLIVE_TAKEN = L"Taken Name";
constexpr const wchar_t* UICHARDLGLIVE_HELD = L"Held Name";
constexpr const wchar_t* UICHARDLGLIVE_OLD = L"Egil Stone";
constexpr const wchar_t* UICHARDLGLIVE_NEW = L"Egil Flint";

std::string UichardlgliveNarrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class UiCharDlgLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }

    void SetUpClient() override {
        StartFrames();
        s_uiCharDlgTestNotices.clear();
        m_host = m_root ? FrameCreate(m_root, 0, 41, UiCharDlgTestHostProc, nullptr, L"Host") : 0;
    }
    void TearDownClient() override { StopFrames(m_context->Get()); }
    void ReleaseClient() override { ForgetHooks(); }

    bool Connect() {
        GcConnStartAuth(0, nullptr);
        return WaitFor([] {
            for (const gctest::Posted& p : gctest::PostedList())
                if (p.code == GC_CODE_SERVER_HELLO)
                    return true;
            return false;
        });
    }
    // The account's bought renames as the server's masks notice gives them.
    bool Bought(uint32_t renames) {
        const std::wstring text = L"PRODUCTS 89:" + std::to_wstring(renames);
        if (GcApiSendClientText(text.c_str()) != 0)
            return false;
        return WaitFor([&] { return GcApiGetProductValue(UI_CHAR_DLG_PRODUCT_RENAMES) == renames; });
    }

    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static void Type(uint32_t edit, const wchar_t* text) { UiCharDlgTestType(edit, text); }
    static void Click(uint32_t button) { UiCharDlgTestClick(button); }
    static std::wstring Text(uint32_t frame) { return UiCharDlgTestText(frame); }

    // Opens a rename dialog for the old name, gives it the new name (and,
    // for the paid rename, the old name typed again) and presses Rename;
    // the paid rename's confirmation is confirmed. The request is on its way.
    uint32_t Rename(bool paid, const wchar_t* newName) {
        const uint32_t dialog = FrameCreate(m_host, 0, UI_CHAR_DLG_TEST_RENAME_CODE,
                                            paid ? UiCharDlgPaidRenameProc : UiCharDlgRenameProc,
                                            const_cast<wchar_t*>(UICHARDLGLIVE_OLD), nullptr);
        if (!dialog)
            return 0;
        const uint32_t creator = Child(dialog, paid ? UI_CHAR_DLG_PAID_CHILD_NAME : UI_CHAR_DLG_RENAME_CHILD_NAME);
        UiCharDlgTestTypeName(creator, newName);
        if (paid)
            Type(Child(dialog, UI_CHAR_DLG_PAID_CHILD_EDIT), L"egil  STONE");
        const uint32_t rename = Child(dialog, UI_CHAR_DLG_RENAME_CHILD_RENAME);
        EXPECT_TRUE(FrameIsEnabled(rename));
        Click(rename);
        if (paid) {
            const uint32_t confirm = Child(dialog, UI_CHAR_DLG_PAID_CHILD_CONFIRM);
            EXPECT_TRUE(confirm);
            if (confirm)
                Click(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_6));
        }
        EXPECT_FALSE(FrameIsEnabled(dialog)) << "disabled while the request is under way";
        EXPECT_TRUE(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT));
        return dialog;
    }

    // The server's reports of the renames it received: "<id>:<trans>,<old>,<new>".
    std::vector<std::string> Sent(bool paid) { return ReportsOf(paid ? "55:" : "42:"); }

    uint32_t m_host = 0;
};

TEST_F(UiCharDlgLiveTest, ARenameSendsItsNamesAndTellsTheScreen) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Bought(2));
    for (bool paid : {false, true}) {
        SCOPED_TRACE(paid ? "paid rename" : "rename");
        s_uiCharDlgTestNotices.clear();
        const uint32_t before = UiCharDlgRenamesLeft();
        const uint32_t dialog = Rename(paid, UICHARDLGLIVE_NEW);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(WaitFor([] { return !s_uiCharDlgTestNotices.empty(); }));
        ASSERT_EQ(s_uiCharDlgTestNotices.size(), 1u);
        EXPECT_EQ(s_uiCharDlgTestNotices[0].notifyId, (uint32_t)UI_CHAR_DLG_NOTIFY_DONE);
        EXPECT_EQ(s_uiCharDlgTestNotices[0].first, UICHARDLGLIVE_OLD);
        EXPECT_EQ(s_uiCharDlgTestNotices[0].second, UICHARDLGLIVE_NEW);
        EXPECT_FALSE(FrameGetChild(m_host, UI_CHAR_DLG_TEST_RENAME_CODE)) << "closed after the rename";
        const std::vector<std::string> sent = Sent(paid);
        ASSERT_EQ(sent.size(), 1u);
        const std::string names = "," + UichardlgliveNarrow(UICHARDLGLIVE_OLD) + "," +
                                  UichardlgliveNarrow(UICHARDLGLIVE_NEW);
        EXPECT_EQ(sent[0].substr(sent[0].size() - names.size()), names) << sent[0];
        EXPECT_TRUE(Sent(!paid).size() == (paid ? 1u : 0u)) << "the other message only for the other dialog";
        // A paid rename spends one of the bought renames.
        EXPECT_EQ(UiCharDlgRenamesLeft(), paid ? before - 1 : before);
    }
    EXPECT_EQ(GcApiGetRenamesUsed(), 1u);
}

TEST_F(UiCharDlgLiveTest, ThePaidRenameAsksBeforeItSends) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Bought(1));
    const uint32_t dialog = FrameCreate(m_host, 0, UI_CHAR_DLG_TEST_RENAME_CODE, UiCharDlgPaidRenameProc,
                                        const_cast<wchar_t*>(UICHARDLGLIVE_OLD), nullptr);
    ASSERT_TRUE(dialog);
    // One rename left: its mark holds.
    EXPECT_EQ(Text(Child(dialog, UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT)),
              std::wstring(TextEncode(87734, {{TEXT_PARAM_NUM1, 1}})));
    EXPECT_EQ(CtlImageListGetIndex(Child(dialog, UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE)),
              (uint32_t)UI_CHAR_DLG_PICTURE_HOLDS);
    UiCharDlgTestTypeName(Child(dialog, UI_CHAR_DLG_PAID_CHILD_NAME), UICHARDLGLIVE_NEW);
    Type(Child(dialog, UI_CHAR_DLG_PAID_CHILD_EDIT), UICHARDLGLIVE_OLD);
    Click(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_RENAME));
    const uint32_t confirm = Child(dialog, UI_CHAR_DLG_PAID_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    // Nothing reached the server; declining sends nothing either.
    Sync();
    EXPECT_TRUE(Sent(true).empty());
    Click(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_4));
    Sync();
    EXPECT_TRUE(Sent(true).empty());
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_FALSE(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT));
}

// A refusal, a wait the player cancels (result 1) and a reply for other
// names all keep the dialog open and enabled for another try; only the
// refusal and the other names show the error dialog, and nothing is spent.
TEST_F(UiCharDlgLiveTest, RefusalsCancelsAndOtherNamesKeepTheDialog) {
    ASSERT_TRUE(m_host);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Bought(2));
    enum Outcome { REFUSED, CANCELLED, OTHER_NAMES };
    for (bool paid : {false, true}) {
        for (Outcome outcome : {REFUSED, CANCELLED, OTHER_NAMES}) {
            SCOPED_TRACE(std::string(paid ? "paid rename, " : "rename, ") +
                         (outcome == REFUSED ? "refused" : outcome == CANCELLED ? "cancelled" : "other names"));
            vhtest::LogCapture log;
            s_uiCharDlgTestNotices.clear();
            const size_t sentBefore = Sent(paid).size();
            const uint32_t dialog = Rename(paid, outcome == REFUSED ? UICHARDLGLIVE_TAKEN : UICHARDLGLIVE_HELD);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(WaitFor([&] { return Sent(paid).size() > sentBefore; }));
            const uint32_t result = paid ? GC_RESULT_PAID_RENAME : GC_RESULT_RENAME;
            if (outcome == CANCELLED) {
                FrameNotifyParent(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT), DLG_NET_CANCEL_NOTIFY_CANCEL,
                                  nullptr, nullptr);
            } else if (outcome == OTHER_NAMES) {
                // The server's record for another character's rename.
                struct {
                    int32_t result;
                    wchar_t newName[20];
                    wchar_t oldName[20];
                } reply = {0, L"Someone Else", L"Egil Stone"};
                GcApiPost(result, &reply, sizeof reply);
            }
            ASSERT_TRUE(WaitFor([&] { return !Child(dialog, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT); }));
            EXPECT_TRUE(FrameIsValid(dialog));
            EXPECT_TRUE(FrameIsEnabled(dialog));
            EXPECT_TRUE(s_uiCharDlgTestNotices.empty());
            const uint32_t error = Child(dialog, UI_CHAR_DLG_RENAME_CHILD_ERROR);
            EXPECT_EQ(error != 0, outcome != CANCELLED);
            EXPECT_EQ(UiCharDlgRenamesLeft(), 2u) << "nothing spent";
            // Rename may be pressed again (for the same name).
            EXPECT_TRUE(FrameIsEnabled(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_RENAME)));
            if (outcome == OTHER_NAMES) {
                EXPECT_EQ(log.Count(LOG_WARNING, L"Rename reply"), 1u);
            }
            // No name reaches the log.
            for (const auto& [severity, text] : log.Lines()) {
                for (const wchar_t* name : {UICHARDLGLIVE_OLD, UICHARDLGLIVE_TAKEN, UICHARDLGLIVE_HELD, L"Someone"})
                    EXPECT_EQ(text.find(name), std::wstring::npos) << severity;
            }
            if (error)
                FrameNotifyParent(error, UI_ERROR_NOTIFY_OK, nullptr, nullptr);
            EXPECT_FALSE(Child(dialog, UI_CHAR_DLG_RENAME_CHILD_ERROR));
            FrameDestroy(dialog);
            // The held request ends before the next case (cancelled: result 1
            // to nobody).
            if (outcome == OTHER_NAMES) {
                GcApiCancelTransaction(19);
                ASSERT_TRUE(WaitFor([] { return IGcApiGetTransactionCount() == 0; }));
            }
        }
    }
}

}  // namespace
