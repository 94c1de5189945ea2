/*
 * Checks the account login dialog at two levels: first the helper functions for names, suffixes
 * and territories, then the whole dialog inside a test root frame. In the frame tests a host frame
 * stands in for the login screen and records the dialog's notices in a file-level list, while
 * hooks replace the network diagnostic and the registry territory. A test opens the dialog, types
 * and clicks by sending the notices the controls would send, then broadcasts network results as
 * events and reads the child frames, preferences and recorded notices. The fixture resets this
 * shared state around each test.
 */
#include "game/ui/account/actdlglogin.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"
#include "net/gamelib/gmname.h"

namespace {

// ---------------------------------------------------------------------------
// The checks without frames.

// What the submit check lets through, and what text 1276 shows otherwise.
TEST(ActDlgLoginCheckTest, AccountNamesAsTheSubmitChecksThem) {
    const struct {
        const wchar_t* account;
        bool passes;
        // Compared for refused names alone; in passing rows it just labels a failure message. A
        // refused character appears as '#', and the rest of the name comes out in lower case.
        const wchar_t* shown;  // the name as text 1276 shows it
    } cases[] = {
        {L"a@b", true, L"a@b"},
        {L"Player@Example.COM", true, L"player@example.com"},
        {L"domain\\player", true, L"domain\\player"},  // the backslash stands for '@'
        {L"a;b@c", true, L"a;b@c"},
        {L"player", false, L"player"},                  // no '@'
        {L"@example", false, L"@example"},              // a leading '@'
        {L"player@example.", false, L"player@example#"},  // ends in a non-alphanumeric
        {L"player@example-", false, L"player@example#"},
        {L"pla..yer@example", false, L"pla.#yer@example"},  // two dots in a row
        {L"pla yer@example", false, L"pla#yer@example"},    // a space
        {L"P\u00e4@x", false, L"p#@x"},
    };
    for (const auto& c : cases) {
        // One more than the character limit, for the terminator.
        wchar_t shown[LOGIN_ACCOUNT_CHARS + 1];
        const uint32_t result = ActDlgLoginCheckAccount(c.account, shown, LOGIN_ACCOUNT_CHARS + 1);
        EXPECT_EQ(result == GM_RESULT_OK, c.passes) << c.shown << " result " << result;
        if (!c.passes) {
            EXPECT_STREQ(shown, c.shown);
        }
    }
    // 64 characters pass, 65 are too many.
    std::wstring fits(60, L'a');
    // 60 letters plus the four characters of "@bcd" make exactly 64, the longest name that passes;
    // the 61 letters below make 65.
    fits += L"@bcd";
    wchar_t fitShown[LOGIN_ACCOUNT_CHARS + 1];
    EXPECT_EQ(ActDlgLoginCheckAccount(fits.c_str(), fitShown, LOGIN_ACCOUNT_CHARS + 1), (uint32_t)GM_RESULT_OK);
    std::wstring longName(61, L'a');
    longName += L"@bcd";
    wchar_t shown[LOGIN_ACCOUNT_CHARS + 1];
    EXPECT_NE(ActDlgLoginCheckAccount(longName.c_str(), shown, LOGIN_ACCOUNT_CHARS + 1), (uint32_t)GM_RESULT_OK);
}

TEST(ActDlgLoginCheckTest, TypedCharactersAreMarkedAfterLowerCasing) {
    const struct {
        const wchar_t* text;
        // One entry for each typed character, 1 where the character is not allowed. In "a#!" both
        // '#' and '!' are marked, so the '#' used as a replacement is itself no valid input.
        std::vector<uint32_t> marks;
    } cases[] = {
        {L"PLAYER@EXAMPLE", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // upper case marks nothing
        {L"a b", {0, 1, 0}},
        {L"x\\y;z", {0, 0, 0, 0, 0}},
        {L"a#!", {0, 1, 1}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        uint32_t flags[LOGIN_ACCOUNT_CHARS];
        // The return value is the number of flags written. Comparing just that many entries also
        // checks the length, and empty text must give zero flags.
        const uint32_t count = ActCtlLoginMarkInvalid(c.text, flags, LOGIN_ACCOUNT_CHARS);
        EXPECT_EQ(std::vector<uint32_t>(flags, flags + count), c.marks) << std::wstring(c.text).size();
    }
}

TEST(ActDlgLoginCheckTest, SuffixTerritoryByIndexLanguageAndAuthTerritory) {
    // Read the rows as a precedence. Index 1 or 2 decides alone and gives 5 or 6, so {1, 1, 4}
    // gives 5 despite its language and auth territory. Otherwise language 1, 6 or 8 gives 1, 3 or
    // 4. After that an auth territory of 1, 3 or 4 stands for itself, and what remains gives 7, as
    // {3, 0, 5} does.
    const struct {
        uint32_t index, language;
        int32_t auth;
        uint32_t territory;
    } cases[] = {
        {2, 0, -1, 6}, {1, 1, 4, 5},  {3, 1, 0, 1},  {3, 6, -1, 3}, {3, 8, -1, 4}, {0, 0, 1, 1},
        {0, 0, 3, 3},  {3, 2, 4, 4},  {3, 0, 0, 7},  {3, 0, 5, 7},  {3, 7, -1, 7}, {3, 0, -1, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActCtlLoginSuffixTerritory(c.index, c.language, c.auth), c.territory)
            << c.index << " " << c.language << " " << c.auth;
    }
    // These are the territories that own a suffix. 7, the fallback result of the lookup above, is
    // not among them, so it yields a null pointer in the next loop and the dialog adds nothing.
    for (uint32_t t : {1u, 3u, 4u, 5u, 6u}) {
        const std::wstring suffix = ActCtlLoginGetSuffix(t);
        EXPECT_EQ(suffix[0], L'@');
        EXPECT_NE(suffix.find(L".invalid"), std::wstring::npos) << t;
    }
    for (uint32_t t : {0u, 2u, 7u, 100u})
        EXPECT_EQ(ActCtlLoginGetSuffix(t), nullptr) << t;
    // Settings come from outside: what no account name could end in is
    // refused and the suffix kept.
    const std::wstring kept = ActCtlLoginGetSuffix(1);
    // Each string breaks one rule: no leading '@', nothing after it, too long at 41 characters, a
    // second '@', an upper-case letter, a space, a semicolon, a backslash, and letters outside
    // ASCII.
    for (const wchar_t* refused : {L"no-at.invalid", L"@", L"@0123456789012345678901234567890123456789",
                                   L"@a@b.test", L"@Upper.test", L"@sp ace.test", L"@semi;colon", L"@back\\slash",
                                   L"@\u00e9t\u00e9.test"})
        EXPECT_FALSE(ActCtlLoginSetSuffix(1, refused)) << refused;
    // The suffix is well formed here; it is refused because territory 2 has no suffix to replace.
    EXPECT_FALSE(ActCtlLoginSetSuffix(2, L"@x.invalid"));
    EXPECT_EQ(std::wstring(ActCtlLoginGetSuffix(1)), kept);
    // Digits, '-', '.', '_' and '+' are accepted after the '@'.
    EXPECT_TRUE(ActCtlLoginSetSuffix(1, L"@kr-1.example_op+x.test"));
    EXPECT_STREQ(ActCtlLoginGetSuffix(1), L"@kr-1.example_op+x.test");
    // The suffix table outlives the test, so the first value is put back. It was held as a string
    // copy, not as the table's pointer, and so survived the replacement.
    ASSERT_TRUE(ActCtlLoginSetSuffix(1, kept.c_str()));
}

TEST(ActDlgLoginCheckTest, TerritoryRowAndListByLanguageAndTerritory) {
    // Language 7 picks row 1 whatever the auth territory is. For the other languages tested, auth
    // territory 5 picks row 1, 6 picks row 2, and the rest fall to row 0.
    const struct {
        uint32_t language;
        int32_t auth;
        uint32_t row;
    } rows[] = {{7, -1, 1}, {7, 6, 1}, {0, 5, 1}, {0, 6, 2}, {0, 1, 0}, {0, -1, 0}, {2, 7, 0}};
    for (const auto& c : rows)
        EXPECT_EQ(ActDlgLoginPickRow(c.language, c.auth), c.row) << c.language << " " << c.auth;
    // The list is shown for language 7 or for registry territory 5 or 6. This depends on the
    // registry value, while the row above depends on the auth territory, so the two can disagree.
    const struct {
        uint32_t language;
        int32_t registry;
        bool shown;
    } lists[] = {{7, -1, true}, {0, 5, true}, {0, 6, true}, {0, 0, false}, {1, 1, false}, {6, 3, false}};
    for (const auto& c : lists)
        EXPECT_EQ(ActDlgLoginShowsTerritory(c.language, c.registry), c.shown) << c.language << " " << c.registry;
}

// ---------------------------------------------------------------------------
// The dialog in the root frame.

struct ActdlgloginNotice {
    // What the host saw of one notice. The value is the raw notice parameter: a plain number for
    // the second factor, but a pointer for a login, which must not be followed after the notice
    // returns. The reply fields are therefore copied out and stay zero or empty for other notices.
    uint32_t childCode, notifyId;
    uintptr_t value;
    uint32_t replyError;
    std::wstring replyAccount;
    uint32_t emailStatus;
};
std::vector<ActdlgloginNotice> s_actdlgloginNotices;
int32_t s_actdlgloginRegistryTerritory;
std::vector<std::wstring> s_diagPaths;

// The login screen's place: records what the dialog tells it.
int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Ids from FRAME_NOTIFY_EX upward are recorded and reported as handled; everything else goes
    // to the default handling.
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        ActdlgloginNotice notice = {notify.childCode, notify.notifyId, (uintptr_t)notify.param, 0, L"", 0};
        // The reply belongs to the sender and may be a local record, as in the fixture's Result,
        // so its contents are copied while the notice is still running.
        if (notify.notifyId == ACT_DLG_LOGIN_NOTIFY_LOGGED_IN && notify.param) {
            const auto* success = static_cast<const ActDlgLoginSuccess*>(notify.param);
            const auto* reply = static_cast<const GcLoginResult*>(success->reply);
            notice.replyError = reply->error;
            notice.replyAccount = reply->accountName;
            notice.emailStatus = success->emailStatus;
        }
        s_actdlgloginNotices.push_back(notice);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The lambdas capture nothing, so they work through the file-level variables: the path is stored
// for the test to inspect, and the registry territory is whatever the test last set.
const ActDlgLoginTestHooks LOGIN_HOOKS = {
    [](const wchar_t* path) {
        s_diagPaths.push_back(path);
        return 0;
    },
    []() { return s_actdlgloginRegistryTerritory; },
};

class ActDlgLoginFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_actdlgloginNotices.clear();
        s_diagPaths.clear();
        s_actdlgloginRegistryTerritory = 0;
        // The hooks are in place before a dialog is opened, so the dialog sees the test's registry
        // territory from its creation on.
        ActDlgLoginSetTestHooks(&LOGIN_HOOKS);
        m_host = FrameCreate(m_root, 0, 90, HostProc, nullptr, nullptr);
    }
    void TearDown() override {
        // Hooks and text language are global, so both are put back before the frames go; otherwise
        // the next test would start with this one's settings.
        ActDlgLoginSetTestHooks(nullptr);
        TextSetLanguage(0);
        UiRootFrameTest::TearDown();
    }
    uint32_t Open() {
        m_dialog = FrameCreate(m_host, 0, 2, ActDlgLoginProc, nullptr, nullptr);
        return m_dialog;
    }
    uint32_t Login() {
        // The login controls sit three levels down: the login child of the dialog, the page
        // control that is its child 0, and that control's page 0. The edit boxes are children of
        // that page.
        const uint32_t container = FrameGetChild(m_dialog, ACT_DLG_LOGIN_CHILD_LOGIN);
        const uint32_t pages = FrameGetChild(container, 0);
        return CtlPageGetPageFrame(pages, 0);
    }
    uint32_t AccountEdit() { return FrameGetChild(Login(), ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT); }
    uint32_t PasswordEdit() { return FrameGetChild(Login(), ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD); }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_dialog, code); }
    // As typing does: the text, then the box's change notice.
    void Type(uint32_t edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void Click(uint32_t code) {
        // The login button is a plain button, while the others clicked here are text buttons with
        // their own notice id. The notice is sent straight from the button's frame, without
        // simulated input, so a test that cares about the enabled state must check it first.
        const uint32_t notify = code == ACT_DLG_LOGIN_CHILD_BTN_LOGIN ? (uint32_t)CTL_BTN_NOTIFY_CLICKED
                                                                      : (uint32_t)CTL_TEXTBTN_NOTIFY_CLICKED;
        FrameNotifyParent(Child(code), notify, nullptr, nullptr);
    }
    void Event(uint32_t code, const void* data, uint32_t bytes) {
        // The byte count travels with the data, which lets a test send a record shorter than the
        // dialog expects.
        FrameMsgEventMessage message = {code, 0, bytes, data};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    void Result(uint32_t error, const wchar_t* account) {
        // The record is zeroed and at most 63 characters are copied, so a longer name is cut and
        // still terminated in a field of 64.
        GcLoginResult reply = {};
        reply.error = error;
        wcsncpy(reply.accountName, account, 63);
        Event(GC_RESULT_LOGIN, &reply, sizeof(reply));
    }
    std::wstring Account() {
        LoginData data;
        // The dialog fills the record itself, so the name read back includes any suffix it adds to
        // the typed text.
        FrameSendMessage(m_dialog, ACT_DLG_LOGIN_MSG_GET_DATA, &data, nullptr);
        return data.account;
    }
    // A submit that reached the login: the wait is up and the dialog waits
    // for event 14.
    void SubmitGood() {
        // A failed ASSERT in this helper leaves the helper alone, and the calling test carries on.
        Type(AccountEdit(), L"a@b");
        Type(PasswordEdit(), L"secret-word");
        Click(ACT_DLG_LOGIN_CHILD_BTN_LOGIN);
        ASSERT_NE(Child(ACT_DLG_LOGIN_CHILD_NET_WAIT), 0u);
    }

    uint32_t m_host = 0;
    uint32_t m_dialog = 0;
};

TEST_F(ActDlgLoginFrameTest, SubmitChecksTheAccountBeforeTheNetwork) {
    // The first row shows that a name with a backslash may log in without a password, while "a@b"
    // needs one. The last four rows enable the button but fail the submit check, so the button's
    // state tests for presence and not for a valid name.
    const struct {
        const wchar_t* account;
        const wchar_t* password;
        bool enabled;   // BtnLogin after typing
        bool reaches;   // the login starts (net wait), else text 1276
    } cases[] = {
        {L"domain\\player", L"", true, true},
        {L"a@b", L"pw", true, true},
        {L"a@b", L"", false, false},
        {L"", L"pw", false, false},
        {L"player", L"pw", true, false},
        {L"@player", L"pw", true, false},
        {L"player@host.", L"pw", true, false},
        {L"pl..ayer@host", L"pw", true, false},
    };
    for (const auto& c : cases) {
        Open();
        Type(AccountEdit(), c.account);
        Type(PasswordEdit(), c.password);
        EXPECT_EQ(FrameIsEnabled(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN)), c.enabled) << c.account;
        if (c.enabled) {
            Click(ACT_DLG_LOGIN_CHILD_BTN_LOGIN);
            EXPECT_EQ(Child(ACT_DLG_LOGIN_CHILD_NET_WAIT) != 0, c.reaches) << c.account;
            EXPECT_EQ(Child(ACT_DLG_LOGIN_CHILD_ERROR) != 0, !c.reaches) << c.account;
            // In both outcomes the dialog is disabled: it waits for the network or for the error
            // child to be closed.
            EXPECT_FALSE(FrameIsEnabled(m_dialog)) << c.account;
            // The password left the box's record: a later read finds it wiped.
            if (!c.reaches) {
                FrameNotifyParent(Child(ACT_DLG_LOGIN_CHILD_ERROR), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
                EXPECT_TRUE(FrameIsEnabled(m_dialog)) << c.account;
                EXPECT_EQ(CtlEditGetTextLength(PasswordEdit()), 0u) << c.account;
            }
        }
        // Each row gets a new dialog, so no typed text, error or running wait carries over to the
        // next.
        FrameDestroy(m_dialog);
    }
}

TEST_F(ActDlgLoginFrameTest, KoreanUiAddsTheSuffixUntilAnAtIsTyped) {
    TextSetLanguage(1);
    Open();
    Type(AccountEdit(), L"player");
    const uint32_t label = FrameGetChild(AccountEdit(), ACT_CTL_LOGIN_SUFFIX_CHILD);
    ASSERT_NE(label, 0u);
    // The label's user data holds the suffix territory, here 1 for language 1.
    EXPECT_EQ(FrameGetUserData(label), 1u);
    EXPECT_EQ(Account(), std::wstring(L"player") + ActCtlLoginGetSuffix(1));
    // A typed '@' means the player gave the full name: the label is removed and the account is
    // read back just as typed.
    Type(AccountEdit(), L"player@");
    EXPECT_EQ(FrameGetChild(AccountEdit(), ACT_CTL_LOGIN_SUFFIX_CHILD), 0u);
    EXPECT_EQ(Account(), L"player@");
    // English: no suffix at all.
    FrameDestroy(m_dialog);
    TextSetLanguage(0);
    Open();
    Type(AccountEdit(), L"player");
    EXPECT_EQ(FrameGetChild(AccountEdit(), ACT_CTL_LOGIN_SUFFIX_CHILD), 0u);
}

TEST_F(ActDlgLoginFrameTest, TerritoryListShowsForSimplifiedChineseOrRegistryTerritories) {
    // The two registry rows show the list yet keep row 0, because the registry territory decides
    // visibility and not the selection.
    const struct {
        uint32_t language;
        int32_t registry;
        bool shown;
        uint32_t row;
    } cases[] = {{7, 0, true, 1}, {0, 5, true, 0}, {0, 6, true, 0}, {0, 0, false, 0}, {1, 1, false, 0}};
    for (const auto& c : cases) {
        TextSetLanguage(c.language);
        s_actdlgloginRegistryTerritory = c.registry;
        Open();
        const uint32_t list = Child(ACT_DLG_LOGIN_CHILD_DRP_TERRITORY);
        EXPECT_EQ(FrameIsShown(list), c.shown) << c.language << " " << c.registry;
        EXPECT_EQ(FrameIsShown(Child(ACT_DLG_LOGIN_CHILD_TXT_TERRITORY)), c.shown);
        // 99 is no valid row, so a message that leaves the value untouched cannot pass as row 0.
        uint32_t selection = 99;
        FrameSendMessage(list, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
        EXPECT_EQ(selection, c.row) << c.language;
        // Row 1 is the first operator: its suffix follows the account.
        if (c.row == 1) {
            Type(AccountEdit(), L"player");
            // Index 1 leads to suffix territory 5 in the lookup tested above, even though the
            // language is 7.
            EXPECT_EQ(Account(), std::wstring(L"player") + ActCtlLoginGetSuffix(5));
        }
        FrameDestroy(m_dialog);
    }
}

// A language change follows the message's language; a message without its
// record takes the text layer's language.
TEST_F(ActDlgLoginFrameTest, ALanguageChangeShowsOrHidesTheTerritoryList) {
    Open();
    const uint32_t list = Child(ACT_DLG_LOGIN_CHILD_DRP_TERRITORY);
    EXPECT_FALSE(FrameIsShown(list));
    // The text layer is still at language 0 here, so the list can appear only if the dialog takes
    // the 7 from the message.
    FrameMsgLanguage chinese = {7, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &chinese, nullptr);
    EXPECT_TRUE(FrameIsShown(list));
    TextSetLanguage(1);
    IFrameBroadcast(FRAME_MSG_LANGUAGE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(list));
    TextSetLanguage(7);
    IFrameBroadcast(FRAME_MSG_LANGUAGE, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(list));
    uint32_t selection = 99;
    FrameSendMessage(list, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    EXPECT_EQ(selection, 1u);
}

TEST_F(ActDlgLoginFrameTest, SuccessStoresTheNameOnlyWhenRemembered) {
    // Capturing starts before the first round and covers both, because the password check at the
    // end reads all lines at once.
    vhtest::LogCapture capture;
    for (uint32_t remember : {1u, 0u}) {
        PrefSetFlag(45, remember);
        // Both strings start out filled, so that storing a new name and clearing the old one are
        // each visible. The character name must be emptied in both rounds.
        PrefSetString(PREF_STRING_EMAIL, L"old@name");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Some Char");
        // SetUp runs once for the whole test, so the second round has to empty the list itself.
        s_actdlgloginNotices.clear();
        Open();
        SubmitGood();
        const uint32_t status = 3;
        // The status arrives as its own event before the result. The dialog has to keep it until
        // then, and the host receives it with the login notice as emailStatus 3.
        Event(GC_NOTICE_LOGIN_MODE, &status, sizeof(status));
        Result(0, L"a@b");
        EXPECT_EQ(Child(ACT_DLG_LOGIN_CHILD_NET_WAIT), 0u);
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), remember ? L"a@b" : L"") << remember;
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"");
        ASSERT_EQ(s_actdlgloginNotices.size(), 1u);
        EXPECT_EQ(s_actdlgloginNotices[0].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_LOGGED_IN);
        EXPECT_EQ(s_actdlgloginNotices[0].replyAccount, L"a@b");
        EXPECT_EQ(s_actdlgloginNotices[0].emailStatus, 3u);
        // Once done, later results are not the dialog's.
        Result(0, L"a@b");
        EXPECT_EQ(s_actdlgloginNotices.size(), 1u);
        FrameDestroy(m_dialog);
    }
    // The typed password is in no log line and no stored string.
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.second.find(L"secret-word"), std::wstring::npos) << line.second;
    // Goes through every string preference and not just the two set above, so a password stored
    // under another id would show too.
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        EXPECT_EQ(std::wstring(PrefGetString(pref)).find(L"secret-word"), std::wstring::npos) << pref;
}

TEST_F(ActDlgLoginFrameTest, ResultCodesAndTheNetWaitsCancel) {
    Open();
    SubmitGood();
    // The wait's cancel: the dialog stays waiting for the cancelled result.
    const uint32_t wait = Child(ACT_DLG_LOGIN_CHILD_NET_WAIT);
    FrameNotifyParent(wait, 7, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(wait));
    EXPECT_FALSE(FrameIsEnabled(m_dialog));
    {
        // The capture is limited to this block, so the count covers the lines logged for this one
        // result.
        vhtest::LogCapture capture;
        Result(GC_ERROR_CANCELLED, L"");
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"OnAccountLogin err=1"), 1u);
    }
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    EXPECT_EQ(Child(ACT_DLG_LOGIN_CHILD_ERROR), 0u);
    // A cancelled login shows no error, but the password must be typed again.
    EXPECT_EQ(CtlEditGetTextLength(PasswordEdit()), 0u);

    // 8: logged out, then the error dialog; the dialog waits for it.
    SubmitGood();
    Result(8, L"");
    EXPECT_NE(Child(ACT_DLG_LOGIN_CHILD_ERROR), 0u);
    EXPECT_FALSE(FrameIsEnabled(m_dialog));
    FrameNotifyParent(Child(ACT_DLG_LOGIN_CHILD_ERROR), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));

    // 3039 is shown as 247 in child 10, and the dialog is usable at once.
    SubmitGood();
    Result(3039, L"");
    EXPECT_NE(Child(ACT_DLG_LOGIN_CHILD_ERROR_ALT), 0u);
    EXPECT_EQ(Child(ACT_DLG_LOGIN_CHILD_ERROR), 0u);
    EXPECT_TRUE(FrameIsEnabled(m_dialog));
    // None of the three failures told the host anything; they stay inside the dialog.
    EXPECT_TRUE(s_actdlgloginNotices.empty());
}

TEST_F(ActDlgLoginFrameTest, SecondFactorCreateAndDiagnosticReachTheirTargets) {
    Open();
    SubmitGood();
    const uint32_t value = 0x1234;
    // The dialog passes the event's four bytes on as the notice parameter itself, so the host sees
    // the number 0x1234 and not a pointer to it.
    Event(GC_NOTICE_SECONDARY_AUTH, &value, sizeof(value));
    ASSERT_EQ(s_actdlgloginNotices.size(), 1u);
    EXPECT_EQ(s_actdlgloginNotices[0].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR);
    EXPECT_EQ(s_actdlgloginNotices[0].value, 0x1234u);
    // A short event record is not read past its end.
    Event(GC_NOTICE_SECONDARY_AUTH, &value, 2);
    ASSERT_EQ(s_actdlgloginNotices.size(), 2u);
    EXPECT_EQ(s_actdlgloginNotices[1].value, 0u);
    // The second factor notice does not end the login. The cancelled result ends the wait before
    // the next clicks.
    Result(GC_ERROR_CANCELLED, L"");
    Click(ACT_DLG_LOGIN_CHILD_BTN_CREATE);
    ASSERT_EQ(s_actdlgloginNotices.size(), 3u);
    EXPECT_EQ(s_actdlgloginNotices[2].notifyId, (uint32_t)ACT_DLG_LOGIN_NOTIFY_CREATE);
    Click(ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG);
    ASSERT_EQ(s_diagPaths.size(), 1u);
    const std::wstring& path = s_diagPaths[0];
    // "NetworkDiag.log" has 15 characters, so the last 15 of the path are compared and the folder
    // in front is left open.
    EXPECT_EQ(path.substr(path.size() - 15), L"NetworkDiag.log");
}

TEST_F(ActDlgLoginFrameTest, AShortOrEmptyResultRecordIsNoFault) {
    Open();
    SubmitGood();
    // A record of zero bytes with a null pointer must be handled without reading it and without
    // tripping an assertion.
    const auto failure = vhtest::CatchAssertion([&] { Event(GC_RESULT_LOGIN, nullptr, 0); });
    EXPECT_FALSE(failure);
    // No code read: success with an empty record.
    ASSERT_EQ(s_actdlgloginNotices.size(), 1u);
    EXPECT_EQ(s_actdlgloginNotices[0].replyAccount, L"");
}

}  // namespace
