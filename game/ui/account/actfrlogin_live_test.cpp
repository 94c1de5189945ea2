// The login screen against the test auth server and the test portal
// (tools/peers/authpeer.py through withpeers.py, inside portalpeer.py
// --run): the login dialog's submit goes through the login client to the
// portal and the auth server, and what the screen does afterwards reaches
// the auth server, which reports every message it decoded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcauthtakedown_test.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/net/cli/win32/gcportallive_test.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"
#include "net/msg/msgconn.h"

namespace {

constexpr uint32_t PREF_FLAG_REMEMBER = 45;
constexpr uint32_t TEXT_EMAIL_CHANGED = 315;   // {old name, new name}
constexpr uint32_t TEXT_VALIDATION_SENT = 338;  // {account name}
const wchar_t* s_script = L"login 8";

struct ActfrloginliveNotice {
    uint32_t notifyId;
    uintptr_t value;
};
std::vector<ActfrloginliveNotice> s_actfrloginliveNotices;

int ActfrloginliveHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        s_actfrloginliveNotices.push_back({notify.notifyId, (uintptr_t)notify.param});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

void RecordPosted(const EventHdr* hdr, const void* data) {
    gctest::RecordMessage(hdr, data);
}

class ActFrLoginLiveTest : public UiRootFrameTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }
    void SetUp() override {
        const char* port = std::getenv("VH_PEER_AUTH");
        const char* portal = std::getenv("VH_PORTAL_PEER");
        if (!port || !portal)
            GTEST_SKIP() << "runs under portalpeer.py --run and withpeers.py (CTest: game_ui_account_login)";
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        s_actfrloginliveNotices.clear();
        gctest::PostedList().clear();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, gctest::SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcAuthTestHooks authHooks = {
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, s_script, chars); },
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, L"TESTBOX", chars); }, nullptr};
        GcAuthSetTestHooks(&authHooks);
        static const ActDlgLoginTestHooks loginHooks = {[](const wchar_t*) { return 0; },
                                                        []() { return (int32_t)0; }};
        ActDlgLoginSetTestHooks(&loginHooks);
        EventRegisterHandler(EVENT_MESSAGE, RecordPosted, 5);
        IGcApiReset();
        IGcAuthReset();
        GcSrvInit();
        GcConnInit(m_context->Get(), (uint32_t)std::strtoul(port, nullptr, 10));
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(std::strtoul(port, nullptr, 10));
        GcApiSetAuthServer(server.c_str());
        m_live = true;
        LoadPortal(portal);
        m_host = FrameCreate(m_root, 0, 90, ActfrloginliveHostProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (!m_live) {
            if (m_context)
                UiRootFrameTest::TearDown();
            return;
        }
        if (GcPortalIsLoaded()) {
            GcPortalRegisterNotify(nullptr, 0);
            GcPortalUnload();
        }
        GcAuthLiveTakeDown([this] { Drain(); }, [this](auto done) { return Poll(done); });
        ActDlgLoginSetTestHooks(nullptr);
        EventUnregisterHandler(EVENT_MESSAGE, RecordPosted);
        UiRootFrameTest::TearDown();
    }
    void LoadPortal(const char* portal) {
        gctest::LoadPortalBesideProgram(portal);
    }
    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    template <typename Done>
    bool Poll(Done done) {
        for (int ms = 0; ms < 30000; ms += 2) {
            Drain();
            if (done())
                return true;
            ThreadSleep(2);
        }
        ADD_FAILURE() << "nothing for 30 s";
        return false;
    }
    bool Posted(uint32_t code) { return gctest::WasPosted(code); }
    // Every message the auth server decoded whose report starts with prefix.
    std::vector<std::string> ReportsOf(const std::string& prefix) { return gctest::AuthReportsOf(prefix); }
    // The ids of the decoded messages among `ids`, in the order they came.
    std::vector<int> Sequence(std::initializer_list<int> ids) {
        std::vector<int> seq;
        for (const std::string& line : ReportsOf("")) {
            const int id = std::atoi(line.c_str());
            if (line.find(':') != std::string::npos && std::find(ids.begin(), ids.end(), id) != ids.end())
                seq.push_back(id);
        }
        return seq;
    }
    // The player follows link 1 of a markup text of the validation dialog.
    void FollowLink(uint32_t child) {
        const uint32_t text = FrameGetChild(Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR), child);
        ASSERT_TRUE(text) << child;
        FrameNotifyParent(text, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, reinterpret_cast<void*>((uintptr_t)1), nullptr);
    }
    void Click(uint32_t button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    // The answer typed on the matrix card's pad, then OK.
    void AnswerCard(const wchar_t* digits) {
        const uint32_t card = Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD);
        ASSERT_TRUE(card);
        const uint32_t pad = FrameGetChild(card, ACT_MATRIX_CARD_CHILD_PAD);
        for (const wchar_t* d = digits; *d; ++d)
            Click(FrameGetChild(pad, (uint32_t)(*d - L'0')));
        Click(FrameGetChild(card, ACT_MATRIX_CARD_CHILD_OK));
    }
    void Connect(const wchar_t* script) {
        s_script = script;
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(Poll([&] { return Posted(GC_CODE_SERVER_HELLO); }));
    }
    void Open() {
        m_screen = FrameCreate(m_host, 0, 3, ActFrLoginProc, nullptr, L"ActFrLogin");
        ASSERT_TRUE(m_screen);
    }
    uint32_t Screen(uint32_t code) { return FrameGetChild(m_screen, code); }
    // The coded text of the screen's information dialog as the player sees
    // it: the dialog and its message box shown and usable.
    std::wstring InfoText() {
        const uint32_t info = Screen(ACT_FR_LOGIN_CHILD_INFO);
        if (!info)
            return L"(no information dialog)";
        const uint32_t inner = FrameGetChild(info, UI_ERROR_CHILD_DIALOG);
        const uint32_t view = FrameGetChild(inner, DLG_MSG_CHILD_VIEW);
        EXPECT_TRUE(inner && view);
        if (!view)
            return L"(no text)";
        for (uint32_t frame : {m_screen, info, inner, view})
            EXPECT_TRUE(FrameIsShown(frame) && FrameIsEnabled(frame)) << frame;
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(view, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // The player closes the information dialog with its button.
    void CloseInfo() {
        const uint32_t inner = FrameGetChild(Screen(ACT_FR_LOGIN_CHILD_INFO), UI_ERROR_CHILD_DIALOG);
        ASSERT_TRUE(inner);
        FrameNotifyParent(FrameGetChild(inner, DLG_MSG_CHILD_BTN_5), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_INFO));
    }
    uint32_t Dialog() { return Screen(ACT_FR_LOGIN_CHILD_LOGIN); }
    uint32_t LoginCtl() {
        const uint32_t pages = FrameGetChild(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_LOGIN), 0);
        return CtlPageGetPageFrame(pages, 0);
    }
    void Type(uint32_t child, const wchar_t* text) {
        const uint32_t edit = FrameGetChild(LoginCtl(), child);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void Submit(const wchar_t* account, const wchar_t* password) {
        Type(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT, account);
        Type(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD, password);
        FrameNotifyParent(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_BTN_LOGIN), CTL_BTN_NOTIFY_CLICKED, nullptr,
                          nullptr);
        ASSERT_TRUE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT));
    }
    void Notify(uint32_t code, uint32_t kind, void* value = nullptr) {
        const uint32_t child = Screen(code);
        ASSERT_TRUE(child) << code;
        FrameNotifyParent(child, kind, value, nullptr);
    }

    bool m_live = false;
    uint32_t m_host = 0;
    uint32_t m_screen = 0;
};

// The default login script's reply: e-mail status 2, home territory 5 (no
// agreement), and the matrix-card block of bytes 0x60 to 0x6B, whose cells
// the card does not have.
TEST_F(ActFrLoginLiveTest, ValidationThenCellsOutOfRangeLogOut) {
    Connect(L"login 8");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    const std::vector<std::string> logins = ReportsOf("56:");
    ASSERT_EQ(logins.size(), 1u);
    {
        // The portal checks the token the auth server got against the user.
        const size_t user = logins[0].find(',') + 1;
        const size_t token = logins[0].find(',', user) + 1;
        printf("PORTAL-TOKEN %s %s\n", logins[0].substr(user, 32).c_str(), logins[0].substr(token, 32).c_str());
        fflush(stdout);
    }
    // Continue: no agreement for territory 5; the cells end the step with
    // error kind 191, and closing it logs out.
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 8);
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_EULA));
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    ASSERT_TRUE(Screen(ACT_FR_LOGIN_CHILD_ERROR));
    EXPECT_TRUE(ReportsOf("13:").empty());
    Notify(ACT_FR_LOGIN_CHILD_ERROR, UI_ERROR_NOTIFY_OK);
    ASSERT_TRUE(Poll([&] { return !ReportsOf("13:").empty(); }));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(s_actfrloginliveNotices.empty()) << "nothing handed over";
    // The fields are kept.
    LoginData data;
    FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_GET_DATA, &data, nullptr);
    EXPECT_STREQ(data.account, L"player@example.test");
}

// Cancelling the validation step logs out at the server.
TEST_F(ActFrLoginLiveTest, CancellingTheValidationStepLogsOut) {
    Connect(L"login 8");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 7);
    ASSERT_TRUE(Poll([&] { return !ReportsOf("13:").empty(); }));
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR));
    EXPECT_TRUE(FrameIsShown(Dialog()));
}

// The net wait's cancel cancels transaction 1: the login ends with code 1
// and the dialog is usable again.
TEST_F(ActFrLoginLiveTest, TheNetWaitsCancelEndsTheLogin) {
    Connect(L"login hold");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return ReportsOf("56:").size() == 1; }));
    const uint32_t wait = FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT);
    ASSERT_TRUE(wait);
    FrameNotifyParent(wait, DLG_NET_CANCEL_NOTIFY_CANCEL, nullptr, nullptr);
    ASSERT_TRUE(Poll([&] { return FrameIsEnabled(Dialog()); }));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

// The whole road: validation problem, continue, agreement (accepted 16,
// territory 0 has 17), accept (message 38 with 17), the matrix card of
// cells 0, 40 and 80, the answer (message 50), result 191 code 0 and the
// hand-over of the stored reply.
TEST_F(ActFrLoginLiveTest, TheWholeRoadToTheHandOver) {
    Connect(L"loginscr 2 16 1 0 40 80 0");
    PrefSetFlag(PREF_FLAG_REMEMBER, 1);
    PrefSetString(PREF_STRING_EMAIL, L"old@example.test");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Somebody");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    // Remembered: the preference holds the account name the server gave.
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L"player@example.test");
    EXPECT_STREQ(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), L"");
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 8);
    ASSERT_TRUE(Screen(ACT_FR_LOGIN_CHILD_EULA));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    Notify(ACT_FR_LOGIN_CHILD_EULA, 6, reinterpret_cast<void*>((uintptr_t)17));
    ASSERT_TRUE(Poll([&] { return !ReportsOf("38:").empty(); }));
    EXPECT_EQ(ReportsOf("38:"), std::vector<std::string>{"38:17"});
    ASSERT_TRUE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
    AnswerCard(L"123");
    EXPECT_FALSE(FrameIsEnabled(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD))) << "disabled while the server tests it";
    ASSERT_TRUE(Poll([&] { return !s_actfrloginliveNotices.empty(); }));
    const std::vector<std::string> answers = ReportsOf("50:");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].substr(answers[0].find(',')), ",123") << answers[0];
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    ASSERT_EQ(s_actfrloginliveNotices.size(), 1u);
    EXPECT_EQ(s_actfrloginliveNotices[0].notifyId, (uint32_t)ACT_FR_LOGIN_NOTIFY_COMPLETE);
    const GcLoginResult* reply = *reinterpret_cast<const GcLoginResult* const*>(s_actfrloginliveNotices[0].value);
    EXPECT_EQ(reply->error, 0u);
    EXPECT_EQ(reply->byteValue, 16u);
    EXPECT_EQ(reply->hasExtra, 1u);
    uint32_t cells[3];
    memcpy(cells, reply->extra, sizeof(cells));
    EXPECT_EQ(cells[0], 0u);
    EXPECT_EQ(cells[1], 40u);
    EXPECT_EQ(cells[2], 80u);
    EXPECT_TRUE(ReportsOf("13:").empty()) << "no logout on the way";
    EXPECT_FALSE(FrameIsEnabled(m_screen));
}

// The validation mail is asked for again (message 23); closing the
// information goes on with the same login: the agreement is accepted (38)
// and the card answered on its pad (50); the server refuses the answer, and
// closing its error logs out (13). One login, one logout.
TEST_F(ActFrLoginLiveTest, TheStepsReachTheServerInOrder) {
    Connect(L"loginscr 2 16 1 12 40 80 0");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    FollowLink(ACT_DLG_VALIDATION_CHILD_RESEND);
    // Code 0: the login dialog comes back with text 338 naming the account.
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) == 0; }));
    EXPECT_EQ(ReportsOf("23:").size(), 1u);
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(ReportsOf("13:").empty());
    EXPECT_EQ(InfoText(),
              std::wstring(TextEncode(TEXT_VALIDATION_SENT, {{TEXT_PARAM_STR1, L"player@example.test"}})));
    // Closing it goes on with the login the server still holds: the
    // agreement (territory 0 has 17, the reply accepted 16).
    CloseInfo();
    ASSERT_TRUE(Screen(ACT_FR_LOGIN_CHILD_EULA));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
    Notify(ACT_FR_LOGIN_CHILD_EULA, 6, reinterpret_cast<void*>((uintptr_t)17));
    ASSERT_TRUE(Poll([&] { return !ReportsOf("38:").empty(); }));
    AnswerCard(L"405");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_ERROR) != 0; }));
    const std::vector<std::string> answers = ReportsOf("50:");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].substr(answers[0].find(',')), ",405") << answers[0];
    Notify(ACT_FR_LOGIN_CHILD_ERROR, UI_ERROR_NOTIFY_OK);
    ASSERT_TRUE(Poll([&] { return ReportsOf("13:").size() == 1; }));
    EXPECT_EQ(Sequence({23, 38, 50, 13}), (std::vector<int>{23, 38, 50, 13}));
    EXPECT_EQ(ReportsOf("56:").size(), 1u) << "one login";
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

// The e-mail change from the validation step: message 5 with the proof of
// the account's password, then a logout; the login fields are cleared and
// the information dialog names both addresses.
TEST_F(ActFrLoginLiveTest, AnEmailChangeReachesTheServerThenLogsOut) {
    Connect(L"loginscr 2 0 0 0 0 0 5");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    FollowLink(ACT_DLG_VALIDATION_CHILD_CHANGE);
    const uint32_t change = Screen(ACT_FR_LOGIN_CHILD_RENAME);
    ASSERT_TRUE(change);
    const struct {
        uint32_t child;
        const wchar_t* text;
    } entries[] = {{ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1, L"New@Example.test"},
                   {ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2, L"New@Example.test"},
                   {ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD, L"correct horse \u00e9"}};
    for (const auto& e : entries) {
        const uint32_t edit = FrameGetChild(change, e.child);
        CtlEditSetText(edit, e.text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    Click(FrameGetChild(change, ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT));
    ASSERT_TRUE(Poll([&] { return ReportsOf("13:").size() == 1; }));
    EXPECT_EQ(Sequence({5, 13}), (std::vector<int>{5, 13}));
    const std::vector<std::string> changes = ReportsOf("5:");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes[0].find("new@example.test"), std::string::npos) << "sent lower-cased: " << changes[0];
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_RENAME));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    LoginData data;
    FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_GET_DATA, &data, nullptr);
    EXPECT_STREQ(data.account, L"") << "the fields are cleared";
    // The information names the account's old address and the new one as
    // the server took it (lower-cased).
    EXPECT_EQ(InfoText(), std::wstring(TextEncode(TEXT_EMAIL_CHANGED, {{TEXT_PARAM_STR1, L"player@example.test"},
                                                                       {TEXT_PARAM_STR1 + 1, L"new@example.test"}})));
    CloseInfo();
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_EULA));
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

// The portal asks app-guarded@example.test for a kind-4 second factor: the
// dialog shows text 99707, the code and the cleared box reach the portal
// (which names them in the account's game list), and the login completes.
TEST_F(ActFrLoginLiveTest, AKind4SecondFactorReachesThePortal) {
    Connect(L"login 8");
    Open();
    Submit(L"app-guarded@example.test", L"app secret");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_SECOND_FACTOR) != 0; }));
    const uint32_t dialog = Screen(ACT_FR_LOGIN_CHILD_SECOND_FACTOR);
    TArray<wchar_t> coded;
    FrameSendMessage(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_PROMPT), CTLTEXTML_MSG_GET_CODED_TEXT,
                     nullptr, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(99707)));
    CtlEditSetText(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_CODE), L"135790");
    FrameSendMessage(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER), CTL_BTN_MSG_SET_CHECKED,
                     reinterpret_cast<void*>((uintptr_t)0), nullptr);
    Click(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_OK));
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_SECOND_FACTOR));
    EXPECT_EQ(ReportsOf("56:").size(), 1u) << "the portal's token reached the auth server";
    GcPortalNotifyData list = {};
    ASSERT_EQ(GcApiGetGameAccountList(&list), 0u);
    ASSERT_EQ(list.list.count, 1u);
    EXPECT_STREQ(list.list.names[0], L"code 135790 box 0");
}

// Declining the agreement, or a refused matrix-card answer once its error is
// closed, logs out and shows the login dialog with its fields.
TEST_F(ActFrLoginLiveTest, DecliningTheAgreementLogsOut) {
    Connect(L"loginscr 0 0 1 12 1 2 2");
    PrefSetFlag(PREF_FLAG_REMEMBER, 0);
    PrefSetString(PREF_STRING_EMAIL, L"old@example.test");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_EULA) != 0; }));
    // Not remembered: the preference is emptied.
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L"");
    Notify(ACT_FR_LOGIN_CHILD_EULA, 7);
    ASSERT_TRUE(Poll([&] { return ReportsOf("13:").size() == 1; }));
    EXPECT_TRUE(ReportsOf("38:").empty());
    EXPECT_TRUE(FrameIsShown(Dialog()));
    LoginData data;
    FrameSendMessage(Dialog(), ACT_DLG_LOGIN_MSG_GET_DATA, &data, nullptr);
    EXPECT_STREQ(data.account, L"player@example.test");
}

TEST_F(ActFrLoginLiveTest, ARefusedMatrixAnswerLogsOutOnceItsErrorCloses) {
    Connect(L"loginscr 0 0 1 12 1 2 2");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_EULA) != 0; }));
    Notify(ACT_FR_LOGIN_CHILD_EULA, 6, reinterpret_cast<void*>((uintptr_t)23));
    ASSERT_TRUE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    Notify(ACT_FR_LOGIN_CHILD_MATRIX_CARD, 7, const_cast<wchar_t*>(L"999"));
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_ERROR) != 0; }));
    EXPECT_TRUE(FrameIsEnabled(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD)));
    EXPECT_TRUE(ReportsOf("13:").empty());
    Notify(ACT_FR_LOGIN_CHILD_ERROR, UI_ERROR_NOTIFY_OK);
    ASSERT_TRUE(Poll([&] { return ReportsOf("13:").size() == 1; }));
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

// The portal asks guarded@example.test for a second factor: event 205
// opens the second-factor dialog over the hidden login dialog and panel;
// closing it cancels transaction 1, which ends the login client's login:
// the portal sees the connection it waited on closed.
TEST_F(ActFrLoginLiveTest, SecondFactorOpensItsDialogAndClosingItCancelsTheLogin) {
    Connect(L"login 8");
    Open();
    Submit(L"guarded@example.test", L"second secret");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_SECOND_FACTOR) != 0; }));
    EXPECT_TRUE(Posted(GC_NOTICE_SECONDARY_AUTH));
    EXPECT_FALSE(FrameIsShown(Dialog()));
    EXPECT_FALSE(FrameIsShown(Screen(ACT_FR_LOGIN_CHILD_MOTD)));
    Notify(ACT_FR_LOGIN_CHILD_SECOND_FACTOR, 6);
    EXPECT_FALSE(Screen(ACT_FR_LOGIN_CHILD_SECOND_FACTOR));
    EXPECT_TRUE(FrameIsShown(Dialog()));
    EXPECT_TRUE(FrameIsShown(Screen(ACT_FR_LOGIN_CHILD_MOTD)));
    EXPECT_TRUE(ReportsOf("56:").empty()) << "no token reached the auth server";
    // The cancelled login ends with code 1: the login dialog is usable again.
    ASSERT_TRUE(Poll([&] { return FrameIsEnabled(Dialog()); }));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());

    // The portal's probe account names the logins abandoned while it waited
    // for their second factor.
    FrameDestroy(m_screen);
    Open();
    Submit(L"cancel-probe@example.test", L"probe pw");
    ASSERT_TRUE(Poll([&] { return Screen(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR) != 0; }));
    GcPortalNotifyData list = {};
    ASSERT_EQ(GcApiGetGameAccountList(&list), 0u);
    ASSERT_EQ(list.list.count, 1u);
    EXPECT_STREQ(list.list.names[0], L"abandoned 1");
}

// Login results from the server: code 8 logs out (the server sees message
// 13) before its error; 3039 shows its error (as 247) and leaves the dialog
// usable.
TEST_F(ActFrLoginLiveTest, ErrorCode8LogsOutBeforeItsError) {
    Connect(L"loginfail 8");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR) != 0; }));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT));
    ASSERT_TRUE(Poll([&] { return !ReportsOf("13:").empty(); }));
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

TEST_F(ActFrLoginLiveTest, ErrorCode3039LeavesTheDialogUsable) {
    Connect(L"loginfail 3039");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_ERROR_ALT) != 0; }));
    EXPECT_FALSE(FrameGetChild(Dialog(), ACT_DLG_LOGIN_CHILD_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Dialog()));
    EXPECT_TRUE(ReportsOf("13:").empty());
    EXPECT_TRUE(s_actfrloginliveNotices.empty());
}

}  // namespace
