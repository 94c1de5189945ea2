// The login dialog and the message-of-the-day panel against the test auth
// server and the test portal (tools/peers/authpeer.py through withpeers.py,
// inside portalpeer.py --run), without the login screen: what the dialog
// tells its parent, what the portal receives, the error dialogs' texts as
// shown, and the auth server's message-of-the-day file in the panel.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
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
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actmotd.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"
#include "net/msg/msgconn.h"

namespace {

// An index for TextSetLanguage. TearDown sets language 0 again, so a test that picks another one
// does not pass it on to the next.
constexpr uint32_t LANGUAGE_KOREAN = 1;
constexpr uint32_t LANGUAGE_GERMAN = 3;
constexpr uint32_t LOGIN_MODE = 2;         // the auth server's e-mail validation status (event 15)
constexpr uint32_t SECOND_FACTOR_KIND = 2;  // what the portal asks of guarded@example.test
constexpr uint32_t TEXT_UNKNOWN_ERROR = 1272;
constexpr uint32_t TEXT_OF_247 = 99707;
// The text that the first auth hook hands out. The hook is a lambda without captures, so it
// reaches the text through this global, and it reads it when called, not when installed. Just the
// pointer is kept: a script has to outlive the connection that uses it, as string literals do.
const wchar_t* s_actdlgloginliveScript = L"login 8";

// One recorded notification. value is the raw parameter: the number itself for notification 10,
// but for notification 6 the address of the dialog's success record, so a test reads reply and
// emailStatus instead. Both stay zero for other ids.
struct ActdlgloginliveNotice {
    uint32_t notifyId;
    uintptr_t value;
    GcLoginResult reply;  // of notification 6
    uint32_t emailStatus;
};
std::vector<ActdlgloginliveNotice> s_actdlgloginliveNotices;

// Stands in for the login screen as the dialog's parent. Notifications from FRAME_NOTIFY_EX up are
// recorded and answered with 1; lower ones and other messages go to FrameDefProc. The id test has
// to come first, since param is a FrameMsgNotify just for FRAME_MSG_NOTIFY.
int ActdlgloginliveHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        ActdlgloginliveNotice notice = {notify.notifyId, (uintptr_t)notify.param, {}, 0};
        if (notify.notifyId == ACT_DLG_LOGIN_NOTIFY_LOGGED_IN) {
            const auto* success = static_cast<const ActDlgLoginSuccess*>(notify.param);
            // Copied here because the record is reached through the sender's pointer, while the
            // tests look at the notice later, after the notification has returned. The size comes
            // from GcLoginResult, which the first test pins to the 304 bytes that the dialog
            // promises.
            memcpy(&notice.reply, success->reply, sizeof(notice.reply));
            notice.emailStatus = success->emailStatus;
        }
        s_actdlgloginliveNotices.push_back(notice);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

void ActdlgloginliveRecordPosted(const EventHdr* hdr, const void* data) {
    gctest::RecordMessage(hdr, data);
}

// A quiet day for the calendar (2026-08-01 12:00 UTC) and no rotation: the
// panel shows only the file's sections.
constexpr uint64_t ACTDLGLOGINLIVE_QUIET_DAY = 134300592000000000ull;
// The time is in 100 ns units since 1601: 13,430,059,200 seconds times 10,000,000. A fixed clock
// keeps the expected headers independent of the day on which the test runs.
const ActMotdTestHooks ACTDLGLOGINLIVE_MOTD_HOOKS = {
    nullptr,
    []() { return ACTDLGLOGINLIVE_QUIET_DAY; },
    []() { return (uint32_t)0; },
    []() { return (uint32_t)0; },
};

// Runs a real login against the peers. A test calls Connect, which sets the script and waits for
// the server's hello, then Open for the dialog under m_host, then Submit, which types and clicks.
// Network results arrive through the event queue, so nothing moves on until Poll or Drain pumps
// it; the host procedure collects what the dialog announces. Notices, posted codes, hooks,
// language and suffix live outside the fixture object, so SetUp and TearDown have to clear or
// restore them.
class ActDlgLoginLiveTest : public UiRootFrameTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }
    // The environment is tested before the base SetUp, so a skipped run has built nothing.
    // TearDown still runs after a skip or a failure here and tells the cases apart by m_live and
    // m_context.
    void SetUp() override {
        const char* port = std::getenv("VH_PEER_AUTH");
        const char* portal = std::getenv("VH_PORTAL_PEER");
        if (!port || !portal)
            GTEST_SKIP() << "runs under portalpeer.py --run and withpeers.py (CTest: game_ui_account_login)";
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both lists are shared by the tests of this process. Leftover entries would satisfy a
        // Poll too early and upset the exact counts.
        s_actdlgloginliveNotices.clear();
        gctest::PostedList().clear();
        // Static, as are the two tables below, because the setters receive an address that is used
        // after SetUp has returned.
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, gctest::SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcAuthTestHooks authHooks = {
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, s_actdlgloginliveScript, chars); },
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, L"TESTBOX", chars); }, nullptr};
        GcAuthSetTestHooks(&authHooks);
        // The diagnostic reports 0 without running anything, and the registry territory is fixed
        // at 0, so the machine's own settings do not decide what the dialog shows.
        static const ActDlgLoginTestHooks loginHooks = {[](const wchar_t*) { return 0; },
                                                        []() { return (int32_t)0; }};
        ActDlgLoginSetTestHooks(&loginHooks);
        // Registered before any connection starts, so that Posted can also see the earliest codes.
        // TearDown unregisters the same function.
        EventRegisterHandler(EVENT_MESSAGE, ActdlgloginliveRecordPosted, 5);
        IGcApiReset();
        IGcAuthReset();
        GcSrvInit();
        GcConnInit(m_context->Get(), (uint32_t)std::strtoul(port, nullptr, 10));
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(std::strtoul(port, nullptr, 10));
        GcApiSetAuthServer(server.c_str());
        // From here on TearDown does the full take-down. Set before the portal is loaded, so a
        // failure in the remaining steps still closes the connection side.
        m_live = true;
        gctest::LoadPortalBesideProgram(portal);
        m_host = FrameCreate(m_root, 0, 90, ActdlgloginliveHostProc, nullptr, nullptr);
        // Kept as a copy, since a test may replace the suffix of territory 1 and the returned
        // pointer need not keep the old text.
        m_koreanSuffix = ActCtlLoginGetSuffix(1);
    }
    // Undoes SetUp from the outside in: the portal, then the connections, then hooks and settings,
    // and the base fixture last, because the take-down still pumps m_context through Drain and
    // Poll.
    void TearDown() override {
        if (!m_live) {
            if (m_context)
                UiRootFrameTest::TearDown();
            return;
        }
        if (GcPortalIsLoaded()) {
            // The callback is withdrawn while the portal is still loaded; after the unload there
            // is nothing left to withdraw it from.
            GcPortalRegisterNotify(nullptr, 0);
            GcPortalUnload();
        }
        GcAuthLiveTakeDown([this] { Drain(); }, [this](auto done) { return Poll(done); });
        ActDlgLoginSetTestHooks(nullptr);
        ActMotdSetTestHooks(nullptr);
        // The suffix is a process-wide setting; without this a test after the Korean one would
        // start with "@example.test".
        ActCtlLoginSetSuffix(1, m_koreanSuffix.c_str());
        ArchiveDeleteFile(nullptr, ACT_MOTD_FILE_ID);
        TextSetLanguage(0);
        EventUnregisterHandler(EVENT_MESSAGE, ActdlgloginliveRecordPosted);
        UiRootFrameTest::TearDown();
    }
    // Several passes, so that events posted by handlers get their turn in the same call, but a
    // fixed number, so that a handler that keeps posting cannot hold the test here. The flush
    // comes last to send what the handlers queued.
    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    template <typename Done>
    bool Poll(Done done) {
        // Counts sleeps, not the clock: 30000 / 2 gives 15000 rounds, and the real wait is longer
        // by the time spent draining. The condition is tested before the sleep, so one that
        // already holds costs a single Drain.
        for (int ms = 0; ms < 30000; ms += 2) {
            Drain();
            if (done())
                return true;
            ThreadSleep(2);
        }
        // A non-fatal failure, because a function that returns a value cannot use ASSERT. The
        // false lets the caller's ASSERT_TRUE end the test.
        ADD_FAILURE() << "nothing for 30 s";
        return false;
    }
    // True for a code recorded at any time since the list was last cleared, not just since the
    // last call. A test that connects twice has to clear the list in between.
    bool Posted(uint32_t code) { return gctest::WasPosted(code); }
    // Every message the auth server decoded whose report starts with prefix.
    std::vector<std::string> ReportsOf(const std::string& prefix) { return gctest::AuthReportsOf(prefix); }
    // The script has to be in place before GcConnStartAuth, since the login hook reads it while
    // the connection is made.
    void Connect(const wchar_t* script) {
        s_actdlgloginliveScript = script;
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(Poll([&] { return Posted(GC_CODE_SERVER_HELLO); }));
    }
    // The dialog takes child code 1 of the host, so a test that opens a second one destroys the
    // first beforehand.
    void Open() {
        m_dialog = FrameCreate(m_host, 0, 1, ActDlgLoginProc, nullptr, L"ActDlgLogin");
        ASSERT_TRUE(m_dialog);
    }
    // Gives 0 when the dialog has no such child, which is how the tests see that the net wait or
    // an error has gone.
    uint32_t Child(uint32_t code) { return FrameGetChild(m_dialog, code); }
    // The dialog's child is a container: its child 0 holds the pages, and page 0 is the login
    // control. Looked up anew on each call because tests replace the dialog.
    uint32_t LoginCtl() {
        const uint32_t pages = FrameGetChild(Child(ACT_DLG_LOGIN_CHILD_LOGIN), 0);
        return CtlPageGetPageFrame(pages, 0);
    }
    // The change notice is sent by hand, so the control reacts as it does to typing whether or not
    // setting the text notifies.
    void Type(uint32_t child, const wchar_t* text) {
        const uint32_t edit = FrameGetChild(LoginCtl(), child);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    // The net wait is checked without a Drain: the click itself has to pass the name check and
    // start the login. A refused account name therefore fails here and not after a 30 s poll.
    void Submit(const wchar_t* account, const wchar_t* password) {
        Type(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT, account);
        Type(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD, password);
        FrameNotifyParent(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        ASSERT_TRUE(Child(ACT_DLG_LOGIN_CHILD_NET_WAIT));
    }
    // The coded text that the error dialog child shows.
    std::wstring ErrorText(uint32_t child) {
        const uint32_t inner = FrameGetChild(Child(child), UI_ERROR_CHILD_DIALOG);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(inner, DLG_MSG_CHILD_VIEW), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // The expected counterpart of ErrorText. For script "loginfail 3040" it nests text 1272 as the
    // coded parameter and puts "3040" in the second string slot.
    static std::wstring WithCode(uint32_t textId, const wchar_t* digits) {
        return TextEncode(UI_ERROR_TEXT_WITH_CODE,
                          {{TEXT_PARAM_CODED1, TextEncodeId(textId)}, {TEXT_PARAM_STR1 + 1, digits}});
    }

    bool m_live = false;
    uint32_t m_host = 0;
    uint32_t m_dialog = 0;
    std::wstring m_koreanSuffix;
};

// Korean UI, a name without '@': the suffix is part of the name the portal
// receives. With the suffix set to the portal account's domain the login
// goes through (notification 6 with the reply and event 15's status); with
// the default suffix the portal knows no such account.
TEST_F(ActDlgLoginLiveTest, KoreanSuffixReachesThePortal) {
    // Set before Open, as the dialog chooses its territory row from the UI language.
    TextSetLanguage(LANGUAGE_KOREAN);
    ASSERT_TRUE(ActCtlLoginSetSuffix(1, L"@example.test"));
    Connect(L"login 8");
    Open();
    // "player" has no '@', so the suffix is appended: "player" + "@example.test" is the account
    // name expected in the reply below.
    Submit(L"player", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return !s_actdlgloginliveNotices.empty(); }));
    ASSERT_EQ(s_actdlgloginliveNotices.size(), 1u);
    EXPECT_EQ(s_actdlgloginliveNotices[0].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_LOGGED_IN);
    static_assert(sizeof(GcLoginResult) == 304, "the login reply record");
    EXPECT_EQ(s_actdlgloginliveNotices[0].reply.error, 0u);
    EXPECT_STREQ(s_actdlgloginliveNotices[0].reply.accountName, L"player@example.test");
    EXPECT_EQ(s_actdlgloginliveNotices[0].emailStatus, LOGIN_MODE);
    {
        // The portal checks the token the auth server got against the user.
        const std::vector<std::string> logins = ReportsOf("56:");
        ASSERT_EQ(logins.size(), 1u);
        // The report's fields are separated by commas: the user begins after the first and the
        // token after the second, 32 characters each. Without a comma find returns npos, and npos
        // + 1 wraps to 0, so substr still gets a valid start.
        const size_t user = logins[0].find(',') + 1;
        const size_t token = logins[0].find(',', user) + 1;
        printf("PORTAL-TOKEN %s %s\n", logins[0].substr(user, 32).c_str(), logins[0].substr(token, 32).c_str());
        // Flushed at once, so that a runner reading the output through a pipe gets the line while
        // the test is still going.
        fflush(stdout);
    }

    // The default suffix: the portal refuses the name, the error shows.
    FrameDestroy(m_dialog);
    s_actdlgloginliveNotices.clear();
    ASSERT_TRUE(ActCtlLoginSetSuffix(1, m_koreanSuffix.c_str()));
    // No new Connect: the auth connection of the first login is still up, and just the dialog is
    // new.
    Open();
    Submit(L"player", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return Child(ACT_DLG_LOGIN_CHILD_ERROR) != 0; }));
    EXPECT_TRUE(s_actdlgloginliveNotices.empty());
    const uint32_t inner = FrameGetChild(Child(ACT_DLG_LOGIN_CHILD_ERROR), UI_ERROR_CHILD_DIALOG);
    // Closing the error is handled within the click, hence no Poll before the next two checks.
    FrameNotifyParent(FrameGetChild(inner, DLG_MSG_CHILD_BTN_5), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(Child(ACT_DLG_LOGIN_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
}

// Event 205 from the portal: notification 10 with the event's value, the
// net wait stays; its cancel, while the login is still the login client's,
// ends the login with code 1 and the dialog is usable again.
TEST_F(ActDlgLoginLiveTest, SecondFactorNotifiesItsValueAndTheNetWaitsCancelEndsIt) {
    Connect(L"login 8");
    Open();
    Submit(L"guarded@example.test", L"second secret");
    ASSERT_TRUE(Poll([&] { return !s_actdlgloginliveNotices.empty(); }));
    ASSERT_EQ(s_actdlgloginliveNotices.size(), 1u);
    EXPECT_EQ(s_actdlgloginliveNotices[0].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR);
    EXPECT_EQ(s_actdlgloginliveNotices[0].value, SECOND_FACTOR_KIND);
    const uint32_t wait = Child(ACT_DLG_LOGIN_CHILD_NET_WAIT);
    ASSERT_TRUE(wait);
    EXPECT_FALSE(FrameIsEnabled(m_dialog));
    FrameNotifyParent(wait, DLG_NET_CANCEL_NOTIFY_CANCEL, nullptr, nullptr);
    // Polled, because the cancelled login's result comes back through the queue, unlike the click
    // that started it.
    ASSERT_TRUE(Poll([&] { return FrameIsEnabled(m_dialog); }));
    EXPECT_FALSE(Child(ACT_DLG_LOGIN_CHILD_NET_WAIT));
    EXPECT_FALSE(Child(ACT_DLG_LOGIN_CHILD_ERROR));
    // Still one notice: the cancelled login is not announced to the parent, neither as a success
    // nor as a second request.
    EXPECT_EQ(s_actdlgloginliveNotices.size(), 1u);
    // A new login goes through after it.
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return s_actdlgloginliveNotices.size() == 2; }));
    EXPECT_EQ(s_actdlgloginliveNotices[1].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_LOGGED_IN);
}

// The error dialogs' texts as shown: 3039 as 247 (child 10), another code
// with the common text and its code (child 12).
TEST_F(ActDlgLoginLiveTest, ResultCodesShowTheirTexts) {
    // Built inside the test and not as a static table, since WithCode encodes texts and needs the
    // fixture's text system running.
    const struct {
        const wchar_t* script;
        uint32_t child;
        std::wstring text;
    } cases[] = {
        {L"loginfail 3039", ACT_DLG_LOGIN_CHILD_ERROR_ALT, WithCode(TEXT_OF_247, L"247")},
        {L"loginfail 3040", ACT_DLG_LOGIN_CHILD_ERROR, WithCode(TEXT_UNKNOWN_ERROR, L"3040")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.script);
        // The script is chosen per connection, so each case needs a connection of its own.
        Connect(c.script);
        Open();
        Submit(L"player@example.test", L"correct horse \u00e9");
        ASSERT_TRUE(Poll([&] { return Child(c.child) != 0; }));
        EXPECT_EQ(ErrorText(c.child), c.text);
        EXPECT_TRUE(s_actdlgloginliveNotices.empty());
        FrameDestroy(m_dialog);
        GcConnDisconnect(GC_PROTOCOL_AUTH);
        // The link has to be gone before the next case connects. Then the posted codes are
        // cleared, or the hello of this round would satisfy the next Connect immediately.
        ASSERT_TRUE(Poll([] { return GcSrvGetLinkCount() == 0; }));
        gctest::PostedList().clear();
    }
}

// The auth server's message-of-the-day file (motdscripts.py): code 51 fills
// the panel with the sections of the German UI in territory 2, the first
// opened, and it fades in.
TEST_F(ActDlgLoginLiveTest, TheServersFileFillsThePanel) {
    // A file left in the archive by an earlier run could fill the panel without the server's help.
    ArchiveDeleteFile(nullptr, ACT_MOTD_FILE_ID);
    ActMotdSetTestHooks(&ACTDLGLOGINLIVE_MOTD_HOOKS);
    TextSetLanguage(LANGUAGE_GERMAN);
    const uint32_t panel = FrameCreate(m_root, 0, 4, ActMotdProc, nullptr, nullptr);
    ASSERT_TRUE(panel);
    // Connect is not used because this test waits for the end of the data file instead of the
    // hello.
    s_actdlgloginliveScript = L"datafile motd 2";
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(Poll([&] { return Posted(GC_CODE_DATA_FILE_DONE); }));
    // Posted turns true as soon as the code is recorded; this gives events that follow from it a
    // chance to reach the panel before it is read.
    Drain();
    const uint32_t page = CtlViewGetPage(FrameGetChild(panel, ACT_MOTD_CHILD_LIST));
    TArray<uint32_t> items;
    CtlFrameListGetItems(page, &items, true);
    std::vector<std::wstring> headers;
    for (uint32_t item : std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count())) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER), &coded);
        headers.push_back(coded.Count() ? std::wstring(coded.Ptr()) : std::wstring());
    }
    // Wraps plain text in text 8, the coded form in which the headers are compared.
    const auto literal = [](const wchar_t* text) { return std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, text}})); };
    // motdscripts.shown_headers(3, 2).
    const std::vector<std::wstring> expected = {literal(L"Welcome back to Varnholt"), literal(L"Willkommen in Europa"),
                                                literal(L"Bonjour und Hallo"), literal(L"Maintenance on Thursday")};
    EXPECT_EQ(headers, expected);
    // Fatal, as items[0] is read next. It follows the header comparison so that a wrong count
    // still prints which headers came.
    ASSERT_EQ(items.Count(), 4u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(items[0], ACT_MOTD_ITEM_CHILD_BODY)));
    for (unsigned i = 1; i < items.Count(); ++i)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(items[i], ACT_MOTD_ITEM_CHILD_BODY))) << i;
    // Ten steps of 0.1 s make one second of frame time, by which the fade has to be complete.
    for (int i = 0; i < 10; ++i)
        IFrameContentUpdate(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 1.0f);
}

// After a login whose access mask has bit 62 the content list asks the auth
// server for the play time (message 21) and shows its reply (event 25):
// the minutes left and four entries, as tools/refs/gen_playtime_reference.py renders
// authpeer.py's reply with the time formats' units.
#include "game/ui/account/actedcontent_playtime_reference.inc"

TEST_F(ActDlgLoginLiveTest, ContentListShowsThePlayTimeTheServerSends) {
    Connect(L"login 8");
    Open();
    Submit(L"player@example.test", L"correct horse \u00e9");
    ASSERT_TRUE(Poll([&] { return !s_actdlgloginliveNotices.empty(); }));
    ASSERT_EQ(s_actdlgloginliveNotices[0].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_LOGGED_IN);
    // Without bit 62 the list would not ask for the play time, and the poll below would run into
    // its limit with a less telling message.
    ASSERT_TRUE(GcApiGetAccessMask(1) & (1ull << 62));
    FrameDestroy(m_dialog);
    const uint32_t overview = FrameCreate(m_host, ACT_EDIT_STYLE_CONTENT_EMPTY, 2, ActEditProc, nullptr, nullptr);
    ASSERT_TRUE(overview);
    const uint32_t list = FrameGetChild(FrameGetChild(overview, ACT_EDIT_CHILD_CONTENT), ACT_ED_CONTENT_CHILD_LIST_MAJOR);
    ASSERT_TRUE(list);
    auto items = [&] {
        std::vector<std::wstring> texts;
        TArray<uint32_t> frames;
        CtlFrameListGetItems(CtlViewGetPage(list), &frames, true);
        for (uint32_t i = 0; i < frames.Count(); ++i) {
            TArray<wchar_t> coded;
            FrameSendMessage(frames[i], CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
            texts.push_back(coded.Count() ? std::wstring(coded.Ptr()) : std::wstring());
        }
        return texts;
    };
    // Taken before the queue is pumped again, so the reply cannot be in it yet. The expected list
    // is these rows plus one for the time left and the four entries, which leaves the test
    // independent of what the list shows at first.
    const std::vector<std::wstring> initial = items();
    ASSERT_TRUE(Poll([&] { return Posted(GC_RESULT_ACCOUNT_CONTENT); }));
    Drain();
    // Exactly one request: the list must not ask again when the reply refreshes it.
    EXPECT_EQ(ReportsOf("21:").size(), 1u);
    auto units = [](uint32_t count, uint32_t unit) {
        return TextEncode(1635, {{TEXT_PARAM_NUM1, count}, {TEXT_PARAM_CODED1, TextEncodeId(unit)}});
    };
    // Two levels of nesting: the unit text with its number goes into units(), and that result into
    // the entry's text beside its count. The reference rows supply the arguments in the order
    // text, count, number, unit.
    auto entry = [&](uint32_t text, uint32_t count, uint32_t number, uint32_t unit) {
        return std::wstring(TextEncode(text, {{TEXT_PARAM_NUM1, count}, {TEXT_PARAM_CODED1, units(number, unit)}}));
    };
    std::vector<std::wstring> expected = initial;
    expected.push_back(TextEncode(
        87, {{TEXT_PARAM_CODED1,
              TextEncode(59835, {{TEXT_PARAM_NUM1, PLAY_TIME_REFERENCE_HOURS},
                                 {TEXT_PARAM_CODED1, TextEncodeId(PLAY_TIME_REFERENCE_HOUR_TEXT)},
                                 {TEXT_PARAM_NUM1 + 1, PLAY_TIME_REFERENCE_MINUTES},
                                 {TEXT_PARAM_CODED1 + 1, TextEncodeId(PLAY_TIME_REFERENCE_MINUTE_TEXT)}})}}));
    for (const auto& e : PLAY_TIME_REFERENCE_ENTRIES)
        expected.push_back(entry(e[0], e[1], e[2], e[3]));
    EXPECT_EQ(items(), expected);
    FrameDestroy(overview);
}

}  // namespace
