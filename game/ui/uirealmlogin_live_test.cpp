// The way from the password to the character list against the test realm
// (tools/realm/realm.py --run): the Game frame starts the pre-game scene on
// its login screen with the realm's account, as the command line's `email`
// gives it; the player types the realm's password into the focused
// password field and presses Return, key by key through the event queue as
// the window's keyboard messages arrive; the login client logs in at the
// realm's portal, the auth server sends the account's characters, and the
// scene shows the character selection. The realm's servers log the login
// and the list they sent; the client logs the list it took.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/ininstall.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event_int.h"
#include "engine/text/text.h"
#include "game/main/maincli.h"
#include "game/param/param.h"
#include "game/param/param_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcauthtakedown_test.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/net/cli/win32/gcportallive_test.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storestart.h"
#include "game/ui/uigame.h"
#include "game/ui/uigame_int.h"
#include "game/ui/uipregame_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/composite/data/cpsdata.h"
#include "net/msg/msgconn.h"
#include "testsupport/compositedata.h"

// The install layer's test seam (base/os/win32/install/install_int.h, whose
// Windows headers clash with the frames' names).
void InResetForTest();

namespace {

MainCliStartInfo s_realmStart;
int32_t s_realmTerritory = -1;
const UiGameTestHooks REALM_GAME_HOOKS = {
    nullptr,  // the pre-game scene itself
    []() { return s_realmTerritory; },
    [](uint32_t territory) { s_realmTerritory = static_cast<int32_t>(territory); },
    []() { return &s_realmStart; },
};

// The Game frame as the client runs it: the installation's territory read
// from the registry and the account's stored there (the test prefix records
// no installation, so nothing is written).
const UiGameTestHooks REALM_REGISTRY_GAME_HOOKS = {
    nullptr,
    nullptr,
    nullptr,
    []() { return &s_realmStart; },
};

void RecordRealmPosted(const EventHdr* hdr, const void* data) {
    gctest::RecordMessage(hdr, data);
}

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text)
        wide += static_cast<wchar_t>(c);
    return wide;
}

std::vector<std::wstring> Split(const std::wstring& list) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(L',', start), list.size());
        if (comma > start)
            names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

class UiRealmLoginLiveTest : public UiRootFrameTest {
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
        const char* auth = std::getenv("VH_REALM_AUTH");
        const char* portal = std::getenv("VH_REALM_PORTAL");
        const char* account = std::getenv("VH_REALM_ACCOUNT");
        const char* password = std::getenv("VH_REALM_PASSWORD");
        const char* characters = std::getenv("VH_REALM_CHARACTERS");
        const char* log = std::getenv("VH_REALM_LOG");
        if (!auth || !portal || !account || !password || !characters || !log)
            GTEST_SKIP() << "runs beside the test realm (CTest: game_ui_realm_login)";
        m_account = Widen(account);
        m_password = Widen(password);
        m_characters = Split(Widen(characters));
        m_peerLog = log;
        // The command line's `-email ACCOUNT`, and the start record as it
        // fills it.
        IParamReset();
        ParamSetString(PARAM_STRING_EMAIL, m_account.c_str());
        s_realmStart = MainCliStartInfo();
        StrCopy(s_realmStart.email, m_account.c_str(), sizeof(s_realmStart.email) / sizeof(wchar_t));
        s_realmTerritory = -1;
        UiGameSetTestHooks(&REALM_GAME_HOOKS);
        m_ownGameHooks = true;
        // The login dialog, made with the root: no registry territory, no
        // network diagnostic.
        static const ActDlgLoginTestHooks loginHooks = {[](const wchar_t*) { return 0; },
                                                        []() { return (int32_t)0; }};
        ActDlgLoginSetTestHooks(&loginHooks);
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // The composite data the client reads at its start: the selection's
        // figures are composite characters.
        ASSERT_TRUE(vhtest::LoadGeneratedCompositeData(VH_COMPOSITE_DATA));
        // After the root's start, which captures the log for a moment itself.
        m_log = std::make_unique<vhtest::LogCapture>();
        gctest::PostedList().clear();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, gctest::SignalledPost};
        GcConnSetTestHooks(&hooks);
        EventRegisterHandler(EVENT_MESSAGE, RecordRealmPosted, 5);
        IGcApiReset();
        IGcAuthReset();
        GcSrvInit();
        const std::string authText = auth;
        const uint32_t port = (uint32_t)std::strtoul(authText.substr(authText.rfind(':') + 1).c_str(), nullptr, 10);
        GcConnInit(m_context->Get(), port);
        GcApiSetAuthServer(Widen(authText).c_str());
        m_live = true;
        gctest::LoadPortalBesideProgram(portal);
    }
    void TearDown() override {
        if (!m_live) {
            if (m_context)
                UiRootFrameTest::TearDown();
            UiGameSetTestHooks(nullptr);
            ActDlgLoginSetTestHooks(nullptr);
            IParamReset();
            return;
        }
        if (GcPortalIsLoaded()) {
            GcPortalRegisterNotify(nullptr, 0);
            GcPortalUnload();
        }
        GcAuthLiveTakeDown([this] { Drain(); }, [this](auto done) { return Poll(done); });
        ActDlgLoginSetTestHooks(nullptr);
        EventUnregisterHandler(EVENT_MESSAGE, RecordRealmPosted);
        UiRootFrameTest::TearDown();
        CompositeDataFree();
        UiGameSetTestHooks(nullptr);
        IEventResetInputState();
        IParamReset();
        m_log.reset();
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
        return false;
    }

    // The window's keyboard messages, translated into the context's queue
    // as the platform layer hands them over, then dispatched.
    void Os(uint32_t kind, uint32_t value) {
        OsMsg msg = {};
        msg.kind = kind;
        msg.value = value;
        EventTranslateOsInput(&msg, &m_context->Get()->mainQueue);
    }
    // One key of a US keyboard pressed and released, with the character it
    // types (Shift held for capitals).
    void TypeChar(wchar_t c) {
        uint32_t key = OS_KEY_OTHER;
        bool shift = false;
        if (c >= L'a' && c <= L'z') {
            key = OS_KEY_A + (c - L'a');
        } else if (c >= L'A' && c <= L'Z') {
            key = OS_KEY_A + (c - L'A');
            shift = true;
        } else if (c >= L'0' && c <= L'9') {
            key = OS_KEY_0 + (c - L'0');
        }
        ASSERT_NE(key, (uint32_t)OS_KEY_OTHER) << "the realm's passwords are letters and digits";
        if (shift)
            Os(OSMSG_KEY_DOWN, OS_KEY_SHIFT);
        Os(OSMSG_KEY_DOWN, key);
        Os(OSMSG_CHAR, c);
        Os(OSMSG_KEY_UP, key);
        if (shift)
            Os(OSMSG_KEY_UP, OS_KEY_SHIFT);
        Drain();
    }
    void PressReturn() {
        Os(OSMSG_KEY_DOWN, OS_KEY_ENTER);
        Os(OSMSG_CHAR, L'\r');
        Os(OSMSG_KEY_UP, OS_KEY_ENTER);
        Drain();
    }

    uint32_t Game() { return FrameGetChild(m_root, UI_ROOT_CHILD_GAME); }
    uint32_t Pregame() { return FrameGetChild(Game(), UI_GAME_CHILD_PREGAME); }
    uint32_t PregameChild(uint32_t code) {
        const uint32_t child = FrameGetChild(Pregame(), code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    uint32_t LoginField(uint32_t child) {
        const uint32_t dialog = FrameGetChild(PregameChild(UI_PREGAME_CHILD_LOGIN), ACT_FR_LOGIN_CHILD_LOGIN);
        const uint32_t pages = FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_LOGIN), 0);
        return FrameGetChild(CtlPageGetPageFrame(pages, 0), child);
    }
    static std::wstring TextOf(uint32_t edit) {
        wchar_t text[128] = {};
        CtlEditGetText(edit, text, 128);
        return text;
    }

    // The realm's log lines so far (the file is shared with the servers,
    // which append to it).
    std::vector<std::string> PeerLog() {
        std::string path = "Z:" + m_peerLog;
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        std::vector<std::string> lines;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            char line[2048];
            while (fgets(line, sizeof(line), f)) {
                std::string text = line;
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                lines.push_back(text);
            }
            fclose(f);
        }
        return lines;
    }
    bool PeerLogged(const std::string& prefix, const std::string& contains = "") {
        for (const std::string& line : PeerLog())
            if (line.rfind(prefix, 0) == 0 && line.find(contains) != std::string::npos)
                return true;
        return false;
    }
    std::string PeerLogText() {
        std::string text;
        for (const std::string& line : PeerLog())
            text += line + "\n";
        return text;
    }

    // The client's first auth connection as its start opens it, the
    // password typed into the login screen and Return pressed: on to the
    // character selection.
    void LogIn() {
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(Poll([] { return gctest::WasPosted(GC_CODE_SERVER_HELLO); })) << PeerLogText();
        ASSERT_TRUE(PregameChild(UI_PREGAME_CHILD_LOGIN));
        EXPECT_EQ(UiGetState(), (uint32_t)UI_STATE_LOGIN);

        // The account came with the start: the password field has the focus.
        const uint32_t passwordField = LoginField(ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD);
        ASSERT_TRUE(passwordField);
        EXPECT_EQ(TextOf(LoginField(ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT)), m_account);
        ASSERT_EQ(FrameGetFocus(), passwordField);
        for (wchar_t c : m_password) {
            TypeChar(c);
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(TextOf(passwordField), m_password);
        EXPECT_EQ(FrameGetFocus(), passwordField);
        PressReturn();

        ASSERT_TRUE(Poll([&] { return PregameChild(UI_PREGAME_CHILD_SELECT) != 0; }))
            << "no character selection; the realm's log:\n" << PeerLogText();
    }

    std::unique_ptr<vhtest::LogCapture> m_log;
    std::wstring m_account, m_password;
    std::vector<std::wstring> m_characters;
    std::string m_peerLog;
    bool m_live = false;
};

TEST_F(UiRealmLoginLiveTest, TheTypedPasswordReachesTheCharacterList) {
    LogIn();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(UiGetState(), (uint32_t)UI_STATE_CHAR_SELECT);
    // The selection listed the characters in the scene, in name order (no
    // stored order yet), each with its figure.
    const UiPregameScene* scene = IUiPregameGetScene();
    ASSERT_TRUE(scene);
    std::vector<std::wstring> shown, sorted = m_characters;
    std::sort(sorted.begin(), sorted.end());
    for (unsigned i = 0; i < scene->slots.Count(); ++i)
        if (scene->slots[i].model)
            shown.push_back(scene->slots[i].name);
    EXPECT_EQ(shown, sorted);

    // The client's log names the list it took, once.
    std::wstring names;
    for (const std::wstring& name : m_characters)
        names += (names.empty() ? L"" : L", ") + name;
    const std::wstring line = L"Character list (" + std::to_wstring(m_characters.size()) + L"): " + names;
    EXPECT_EQ(m_log->Count(LOG_WARNING, line), 1u) << std::string(line.begin(), line.end());
    EXPECT_EQ(m_log->Count(LOG_WARNING, L"Character list"), 1u);
    // Each character as the realm describes it: chapter 1, level 20 and
    // map 100 for the first, one more for each next.
    ASSERT_EQ(GcApiGetCharacterCount(), m_characters.size());
    for (unsigned i = 0; i < m_characters.size(); ++i) {
        GcCharSummary entry;
        GcApiGetCharacterSummary(m_characters[i].c_str(), &entry);
        EXPECT_EQ(std::wstring(entry.name), m_characters[i]);
        EXPECT_EQ(entry.value, 0u) << "playable";
        UiCharSummary summary;
        int32_t invalid = 0;
        ASSERT_TRUE(UiCharSummaryDecode(&summary, entry.summaryBytes, entry.summary, &invalid)) << i;
        EXPECT_FALSE(invalid);
        EXPECT_EQ(summary.chapter, 1u);
        EXPECT_EQ(summary.level, 20u + i);
        EXPECT_EQ(summary.mapId, 100u + i);
    }
    // The password never reaches the client's log.
    for (const auto& [severity, text] : m_log->Lines())
        EXPECT_EQ(text.find(m_password), std::wstring::npos) << severity;

    // The realm's servers logged the login and the list they sent.
    const std::string account(m_account.begin(), m_account.end());
    std::string sent = "authpeer: sent the character list: " + std::to_string(m_characters.size()) + " characters: ";
    for (unsigned i = 0; i < m_characters.size(); ++i)
        sent += (i ? ", " : "") + std::string(m_characters[i].begin(), m_characters[i].end());
    EXPECT_TRUE(Poll([&] { return PeerLogged(sent); })) << PeerLogText();
    EXPECT_TRUE(PeerLogged("portalpeer: " + account + " logged in")) << PeerLogText();
    EXPECT_TRUE(PeerLogged("authpeer: login of user ", "the portal's token is valid")) << PeerLogText();
    EXPECT_FALSE(PeerLogged("", "refused")) << PeerLogText();
}

// Play at the selection: the character the login made current plays at
// once (no select request), and the shell asks the auth server for the way
// to the game server (message 41).
TEST_F(UiRealmLoginLiveTest, PlayAtTheSelectionHandsTheCharacterToTheShell) {
    LogIn();
    if (HasFatalFailure())
        return;
    const uint32_t select = PregameChild(UI_PREGAME_CHILD_SELECT);
    ASSERT_TRUE(select);
    wchar_t current[GC_NAME_CHARS] = {};
    uint8_t id[GC_ID_BYTES] = {};
    GcApiGetCurrentCharacter(current, id);
    ASSERT_TRUE(current[0]);
    EXPECT_FALSE(PeerLogged("authpeer: message 41"));
    const auto failure = vhtest::CatchAssertion(
        [&] { FrameSendMessage(select, UI_CHARSELECT_MSG_PLAY_NAME, current, nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_TRUE(Poll([this] { return PeerLogged("authpeer: message 41"); })) << PeerLogText();
    EXPECT_FALSE(PeerLogged("authpeer: message 10")) << "the current character needs no select request";
}

// The player closes the window at the character selection: the login's end
// took the Game frame's own way (the territory to the registry), the window's
// end reaches the context as its quit record, and the connections end as the
// client's shut-down ends them.
TEST_F(UiRealmLoginLiveTest, TheCloseAfterTheLoginEndsTheClient) {
    UiGameSetTestHooks(&REALM_REGISTRY_GAME_HOOKS);
    // The installer's texts name the registry folder, as the client's start
    // gives them; the folder is the test program's own.
    const char* texts[IN_STR_COUNT] = {"Varnholt Realm Test"};
    for (unsigned i = 1; i < IN_STR_COUNT; ++i)
        texts[i] = "";
    InResetForTest();
    InInitialize(texts, OsGuid{});
    struct Forget {
        ~Forget() { InResetForTest(); }
    } forget;
    const auto failure = vhtest::CatchAssertion([this] { LogIn(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    if (HasFatalFailure())
        return;
    EXPECT_EQ(UiGetState(), (uint32_t)UI_STATE_CHAR_SELECT);
    EXPECT_EQ(m_log->Count(LOG_WARNING, L"Character list"), 1u);
    EXPECT_GT(GcSrvGetLinkCount(), 0u) << "the auth connection stays open at the selection";

    ASSERT_TRUE(EventQueuePost(&m_context->Get()->mainQueue, EVENT_QUIT, 0, nullptr));
    Drain();
    EXPECT_TRUE(m_context->Get()->flags & EVENT_CONTEXT_QUITTING);
    // The network client's shut-down, in its order.
    GcSrvDisconnectAll();
    GcConnShutdown();
    Drain();
    GcSrvDestroyAll();
    GcConnWaitIdle();
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
}

// The login screen's "Create Account" opens the account-create frame over
// the scene, placed by the realm's forms, with the start page's title.
TEST_F(UiRealmLoginLiveTest, TheCreateButtonOpensTheAccountCreateFrame) {
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(Poll([] { return gctest::WasPosted(GC_CODE_SERVER_HELLO); })) << PeerLogText();
    const uint32_t dialog = FrameGetChild(PregameChild(UI_PREGAME_CHILD_LOGIN), ACT_FR_LOGIN_CHILD_LOGIN);
    ASSERT_TRUE(dialog);
    const auto failure = vhtest::CatchAssertion([&] {
        FrameNotifyParent(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_CREATE), CTL_BTN_NOTIFY_CLICKED, nullptr,
                          nullptr);
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t create = FrameGetChild(Game(), UI_GAME_CHILD_ACCOUNT_CREATE);
    ASSERT_TRUE(create);
    EXPECT_TRUE(FrameHasClass(create, ActCreateProc));
    FrameLayoutPass();
    FrameSize page = {};
    FrameGetPlacement(FrameGetChild(create, ACT_CREATE_CHILD_LOGIN), nullptr, &page, nullptr, nullptr);
    EXPECT_GT(page.width, 0.0f) << "the start page placed by the form";
    EXPECT_GT(page.height, 0.0f);
    TArray<wchar_t> coded;
    FrameSendMessage(FrameGetChild(create, ACT_CREATE_CHILD_TOP_BAR_TEXT), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(78))) << "the start page's title";
}

// After the login the pre-game scene's request opens the store through the
// shell: the realm's auth server opens it and sends its store data, and the
// store shows its start page, in the account's currency.
TEST_F(UiRealmLoginLiveTest, TheStoreOpensOnItsStartPage) {
    LogIn();
    if (HasFatalFailure())
        return;
    StoreCreateParam param = {3, 0, 0};
    const auto failure = vhtest::CatchAssertion(
        [&] { FrameNotifyParent(Pregame(), UI_PREGAME_NOTIFY_OPEN_STORE, &param, nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t store = FrameGetChild(Game(), UI_GAME_CHILD_STORE);
    ASSERT_TRUE(store);
    ASSERT_TRUE(Poll([&] {
        const uint32_t page = FrameGetChild(store, STORE_CHILD_START_PAGE);
        return page && FrameIsEnabled(page);
    })) << "no start page; the realm's log:\n" << PeerLogText();
    EXPECT_EQ(UiGetState(), (uint32_t)UI_STATE_STORE);
    for (uint32_t code : {STORE_CHILD_NAV_BAR, STORE_CHILD_TOP_BAR})
        EXPECT_TRUE(FrameGetChild(store, code) && FrameIsEnabled(FrameGetChild(store, code))) << code;
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_ERROR_DATA), 0u);
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_TRUE(cart);
    EXPECT_EQ(cart->currency, 1u);
    EXPECT_TRUE(PeerLogged("authpeer: message 29")) << PeerLogText();
    EXPECT_TRUE(PeerLogged("authpeer: message 39")) << PeerLogText();
    // The start page's banner: the store opened without promotion flags.
    const uint32_t banner = FrameGetChild(FrameGetChild(store, STORE_CHILD_START_PAGE), STORE_START_CHILD_BANNER);
    ASSERT_TRUE(banner);
    uint32_t index = 0;
    FrameSendMessage(banner, STORE_BANNER_MSG_GET_INDEX, nullptr, &index);
    EXPECT_EQ(index, 12u);
}

}  // namespace
