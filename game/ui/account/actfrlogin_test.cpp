/*
 * Drives the login screen and the dialogs it opens without a server, by playing the part of its
 * neighbours. A test creates a frame under a recording host, feeds it replies as a child's
 * notification or as a broadcast event message, and then checks which children exist, are shown or
 * are enabled. What the frame reports upwards lands in one shared list of notices, which is
 * emptied in the set-up and again wherever a count must start afresh. The region, territory,
 * account name and test hooks are global state too, so they are set before the frame under test is
 * created and put back afterwards. The later fixtures derive from the first one and open a single
 * dialog directly under the same host, each with its own child code.
 */
#include "game/ui/account/actfrlogin.h"

#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_int.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actmatrixcard.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

TEST(ActFrLoginRulesTest, RegionAndAgreementVersions) {
    EXPECT_EQ(ActFrLoginRegion(-1, 1), 1u) << "no auth territory: the local region";
    EXPECT_EQ(ActFrLoginRegion(-1, 0), 0u);
    EXPECT_EQ(ActFrLoginRegion(0, 1), 0u) << "the auth territory wins";
    EXPECT_EQ(ActFrLoginRegion(1, 0), 1u);
    // The rule is inequality, not "newer than": row 1 against accepted 2 still asks for the
    // agreement. Row 0 means there is nothing to agree to, so it stays quiet even against accepted
    // 5.
    const struct {
        uint32_t row, accepted;
        bool shown;
    } cases[] = {{0, 0, false}, {0, 5, false}, {17, 17, false}, {17, 16, true}, {23, 0, true}, {1, 2, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ActFrLoginEulaWanted(c.row, c.accepted), c.shown) << c.row << " " << c.accepted;
    // Indexed by territory. The other tests lean on these values: territory 0 has 17, so a reply
    // that accepted 17 skips the agreement, territory 2 has 23, territory 3 has 10 and territory 4
    // has none.
    const uint32_t versions[] = {17, 1, 23, 10, 0, 0, 0, 0};
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_EQ(ActFrLoginEulaVersion(t), versions[t]) << t;
}

// One notification as the host received it. The value is the raw parameter as an integer; where
// that was a pointer it must not be followed later, because the sender need only keep the data
// alive during the call.
struct ActfrloginNotice {
    uint32_t childCode, notifyId;
    uintptr_t value;
    // A copy of the login reply, filled only for a completion notice from the screen and zero in
    // all other notices.
    GcLoginResult reply;
};
// Filled by the host procedure and shared by the fixtures below. Loops that count notices for each
// case have to clear it themselves, since the set-up runs once per test and not once per case.
std::vector<ActfrloginNotice> s_actfrloginNotices;
// What the screen's region hook returns. A test assigns it before opening the screen; 1 stands for
// the region with the rating notice.
uint32_t s_localRegion;

// The pre-game scene's place: records what the screen tells it.
int ActfrloginHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Only ids from FRAME_NOTIFY_EX upwards are recorded; lower ones go on to the default
    // procedure with the rest of the messages.
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        ActfrloginNotice notice = {notify.childCode, notify.notifyId, (uintptr_t)notify.param, {}};
        // Child code 3 is the one Open gives the screen. The id alone is not enough, because
        // notice numbers are chosen per dialog and another child may use the same one. The
        // parameter points to a pointer to the reply, hence the two dereferences, and the reply is
        // copied here while it is still alive.
        if (notify.childCode == 3 && notify.notifyId == ACT_FR_LOGIN_NOTIFY_COMPLETE && notify.param)
            notice.reply = **static_cast<const GcLoginResult* const*>(notify.param);
        s_actfrloginNotices.push_back(notice);
        // Returning here ends the handling, so a recorded notice does not reach the default
        // procedure as well.
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The lambda reads the variable at each call, so a test changes the region by assigning it and
// need not install other hooks.
const ActFrLoginTestHooks ACTFRLOGIN_HOOKS = {[]() { return s_localRegion; }};
const ActDlgLoginTestHooks ACTFRLOGIN_LOGIN_HOOKS = {[](const wchar_t*) { return 0; }, []() { return (int32_t)0; }};

// Base of the fixtures below. The screen is child 3 of a recording host, and the helpers stand for
// its neighbours: LoggedIn and Notify speak as its children, Event as the network side.
class ActFrLoginTest : public UiRootFrameTest {
protected:
    // The base set-up comes first because it provides the root frame that the host is created
    // under. The hooks are in place before a test can call Open, so the screen already sees them
    // while it is being created.
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_actfrloginNotices.clear();
        s_localRegion = 0;
        ActFrLoginSetTestHooks(&ACTFRLOGIN_HOOKS);
        ActDlgLoginSetTestHooks(&ACTFRLOGIN_LOGIN_HOOKS);
        // Territory 0 makes agreement version 17 the current one, which is why most tests pass
        // Reply(17, ...) to get past that step.
        IGcApiSetAccountTerritory(0);
        m_host = FrameCreate(m_root, 0, 90, ActfrloginHostProc, nullptr, nullptr);
    }
    // The hooks and the client's state are global, so they are cleared before the base takes the
    // frames down; otherwise the next test would start with this one's region, territory or
    // account name.
    void TearDown() override {
        ActFrLoginSetTestHooks(nullptr);
        ActDlgLoginSetTestHooks(nullptr);
        IGcApiReset();
        UiRootFrameTest::TearDown();
    }
    void Open() {
        const wchar_t* account = L"player@example.test";
        // An assertion raised while the screen is being created is caught and turned into a test
        // failure that names the expression and its place. The parameter is the address of the
        // account pointer, not the text itself.
        const auto failure = vhtest::CatchAssertion(
            [&] { m_screen = FrameCreate(m_host, 0, 3, ActFrLoginProc, &account, L"ActFrLogin"); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(m_screen);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_screen, code); }
    uint32_t Login() { return Child(ACT_FR_LOGIN_CHILD_LOGIN); }
    // Sends a network event to the frames by broadcast. The data belongs to the caller and is
    // often a local variable; the tests check the outcome on the next line, so they count on the
    // handlers having run when this returns.
    void Event(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgEventMessage message = {code, 0, bytes, data};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    // The login dialog reports a login with this reply.
    void LoggedIn(const GcLoginResult& reply, uint32_t status) {
        // Callers often pass a temporary reply, which is gone after their statement, yet the
        // completion notice must carry the same contents several steps later. The screen therefore
        // cannot live on this pointer alone. Status 0 goes straight to the agreement check, while
        // 2 and 3 open the validation dialog first.
        ActDlgLoginSuccess success = {&reply, status};
        FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_LOGGED_IN, &success, nullptr);
    }
    // Builds a successful reply: the error stays 0, the accepted agreement version goes into
    // byteValue, and a nonzero matrix asks for the card with the three cells given.
    static GcLoginResult Reply(uint32_t accepted, uint32_t matrix, uint32_t c0 = 0, uint32_t c1 = 0, uint32_t c2 = 0) {
        GcLoginResult r = {};
        wcscpy(r.accountName, L"player@example.test");
        r.byteValue = accepted;
        r.hasExtra = matrix;
        const uint32_t cells[3] = {c0, c1, c2};
        // The cells sit at the start of the extra block as three 32-bit numbers in the machine's
        // own byte order, which is how the live test reads them back.
        memcpy(r.extra, cells, sizeof(cells));
        return r;
    }
    // Asks for visibility and not existence: the login dialog is hidden while a step is open and
    // is not destroyed, which is how it can come back with its fields.
    bool LoginShown() { return FrameIsShown(Login()); }
    bool MotdShown() { return FrameIsShown(Child(ACT_FR_LOGIN_CHILD_MOTD)); }
    // Counts over the whole list, so the result is only per screen if the list was cleared before
    // that screen was opened. Tests expect exactly 1 after a hand-over and 0 while a step is still
    // open.
    size_t Completed() {
        size_t n = 0;
        for (const ActfrloginNotice& n2 : s_actfrloginNotices)
            n += n2.notifyId == ACT_FR_LOGIN_NOTIFY_COMPLETE;
        return n;
    }
    // Speaks to the screen as if the child had sent the notice. Handling it may destroy that
    // child, so a test looks the child up again by its code afterwards instead of keeping the id.
    void Notify(uint32_t code, uint32_t kind, void* value = nullptr) {
        const uint32_t child = Child(code);
        ASSERT_TRUE(child) << code;
        FrameNotifyParent(child, kind, value, nullptr);
    }

    // The coded text an error or information dialog shows.
    static std::wstring DialogText(uint32_t dialog) {
        // The text lies two levels down: the error frame holds a message box, and the message box
        // holds the view.
        const uint32_t inner = FrameGetChild(dialog, UI_ERROR_CHILD_DIALOG);
        const uint32_t view = FrameGetChild(inner, DLG_MSG_CHILD_VIEW);
        // A marker text keeps a dialog without a view apart from one whose text is empty, which
        // would come back as an empty string.
        if (!view)
            return L"(no text)";
        // The coded form is compared, not the drawn words, so an expected text can be built with
        // TextEncode from its id and parameters.
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(view, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }

    uint32_t m_host = 0;
    uint32_t m_screen = 0;
};

TEST_F(ActFrLoginTest, CreationBuildsTheScreenAroundTheLoginDialog) {
    Open();
    for (uint32_t code : {ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ACT_FR_LOGIN_CHILD_HIDE_UI, ACT_FR_LOGIN_CHILD_MOTD,
                          ACT_FR_LOGIN_CHILD_OPTIONS, ACT_FR_LOGIN_CHILD_LOGIN})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_TRUE(LoginShown());
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_TRUE(MotdShown());
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_RATING)) << "no rating notice outside Korea";
    // Only the login dialog among the steps.
    for (uint32_t code : {10u, 12u, 13u, 14u, 15u, 16u})
        EXPECT_FALSE(Child(code)) << code;
    // The hide-interface toggle keeps its preference.
    Notify(ACT_FR_LOGIN_CHILD_HIDE_UI, 7);
    // Notice 7 from the toggle sets the flag and notice 8 below clears it again, so the preference
    // ends as 0 and does not carry over.
    EXPECT_EQ(PrefGetFlag(ACT_FR_LOGIN_PREF_FLAG_HIDE_UI), 1u);
    Notify(ACT_FR_LOGIN_CHILD_HIDE_UI, 8);
    EXPECT_EQ(PrefGetFlag(ACT_FR_LOGIN_PREF_FLAG_HIDE_UI), 0u);
    // The stored password goes to the login dialog, which checks the field.
    ActFrLoginSubmitStored(m_screen, L"secret");
    // The login dialog switches itself off once a login is under way, so being disabled is the
    // sign that the stored password was accepted as a submit.
    EXPECT_FALSE(FrameIsEnabled(Login()));
}

// The logo (layer 5) in every interface language and the bottom bar's strip
// are painted with the screen.
TEST_F(ActFrLoginTest, LogoAndBottomBarArt) {
    // Painting needs real sizes: the display, the screen metrics and the rectangles from the root
    // down to the bar are set by hand.
    SetDisplay(2, 1024, 768, 0);
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameSetRect(m_root, {0, 0}, {1024, 768});
    Open();
    FrameSetRect(m_host, {0, 0}, {1024, 768});
    FrameSetRect(m_screen, {0, 0}, {1024, 768});
    const uint32_t bar = Child(ACT_FR_LOGIN_CHILD_BOTTOM_BAR);
    FrameSetRect(bar, {0, 0}, {1024, 64});
    for (uint32_t language : {0u, 6u, 7u}) {
        TextSetLanguage(language);
        // The order matters: invalidating marks the screen for painting, the layout pass settles
        // its size, and only the content update fills the layers that are counted next.
        FrameInvalidate(m_screen);
        FrameLayoutPass();
        IFrameContentUpdate(0);
        // The count is still 1 on the second and third language, so a repaint replaces the logo
        // and does not add another image on top of the old one.
        EXPECT_EQ(FrameFromId(m_screen)->content.layers[5].Count(), 1u) << language;
    }
    // The language is global, so it goes back to 0 for the tests that follow.
    TextSetLanguage(0);
    EXPECT_EQ(FrameFromId(bar)->content.layers[0].Count(), 1u);
}

TEST_F(ActFrLoginTest, RatingNoticeFollowsTheRegion) {
    // A Korean default country without an auth connection shows it.
    s_localRegion = 1;
    Open();
    const uint32_t rating = Child(ACT_FR_LOGIN_CHILD_RATING);
    ASSERT_TRUE(rating);
    // The mark's user data equals the region that called for it.
    EXPECT_EQ(FrameGetUserData(rating), 1u);
    const uint32_t reason = Child(ACT_FR_LOGIN_CHILD_RATING_REASON);
    EXPECT_TRUE(reason);
    const uint32_t text = Child(ACT_FR_LOGIN_CHILD_RATING_TEXT);
    EXPECT_TRUE(text);
    // The mark shows the third cell of the rating art's image list.
    HFrameImageList list = nullptr;
    uint32_t cell = 0;
    // Hands out a list handle that the caller has to close, which happens at the end of the block
    // below, and a cell index counted from 0, so the third cell reads as 2.
    CtlImageListGetImage(rating, &list, &cell);
    EXPECT_TRUE(list);
    EXPECT_EQ(cell, 2u);
    if (list) {
        const FrameSize dims = FrameImageListGetImageDims(list);
        EXPECT_FLOAT_EQ(dims.width, 85);
        EXPECT_FLOAT_EQ(dims.height, 128);
        HandleClose(list);
    }
    // Event 10 with the same region keeps the very same notice: the same
    // frames (a rebuild would make new ones) and no second form pass.
    uint32_t territory = 1;
    // The hello event carries the auth server's territory. From here on it takes the place of the
    // local region, which stays 1 throughout this test.
    Event(GC_CODE_SERVER_HELLO, &territory, sizeof(territory));
    EXPECT_EQ(Child(ACT_FR_LOGIN_CHILD_RATING), rating);
    EXPECT_EQ(Child(ACT_FR_LOGIN_CHILD_RATING_REASON), reason);
    EXPECT_EQ(Child(ACT_FR_LOGIN_CHILD_RATING_TEXT), text);
    EXPECT_TRUE(FrameIsValid(rating) && FrameIsValid(reason) && FrameIsValid(text));
    // Another region removes it; create-account reports the region.
    territory = 0;
    Event(GC_CODE_SERVER_HELLO, &territory, sizeof(territory));
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_RATING));
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_RATING_TEXT));
    // A value that differs from both earlier ones, so that the create-account notice below can
    // only have taken its 4 from the latest event and not from the local region 1.
    territory = 4;
    Event(GC_CODE_SERVER_HELLO, &territory, sizeof(territory));
    FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_CREATE, nullptr, nullptr);
    ASSERT_EQ(s_actfrloginNotices.size(), 1u);
    EXPECT_EQ(s_actfrloginNotices[0].notifyId, (uint32_t)ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT);
    EXPECT_EQ(s_actfrloginNotices[0].value, 4u);
}

// The reason panel's border: nine-slice art on layer 0 while the panel is
// shown, nothing while hidden; insets 9, 10, 9, 3.
TEST_F(ActFrLoginTest, RatingBorderPaintsAroundTheShownPanel) {
    SetDisplay(2, 1024, 768, 0);
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameSetRect(m_root, {0, 0}, {1024, 768});
    s_localRegion = 1;
    Open();
    FrameSetRect(m_host, {0, 0}, {1024, 768});
    FrameSetRect(m_screen, {0, 0}, {1024, 768});
    const uint32_t reason = Child(ACT_FR_LOGIN_CHILD_RATING_REASON);
    ASSERT_TRUE(reason);
    // The panel gets a size of its own so that there is an area for the border to be painted
    // around.
    FrameSetRect(reason, {100, 100}, {167, 128});
    const FrameInsets insets = FrameGetInsets(reason);
    EXPECT_FLOAT_EQ(insets.left, 9);
    EXPECT_FLOAT_EQ(insets.bottom, 10);
    EXPECT_FLOAT_EQ(insets.right, 9);
    EXPECT_FLOAT_EQ(insets.top, 3);
    // Shown, hidden and shown again, so the border has to leave the layer when the panel is hidden
    // and come back afterwards, not just be painted once.
    for (bool shown : {true, false, true}) {
        FrameShow(reason, shown ? 1 : 0);
        FrameInvalidate(reason);
        FrameLayoutPass();
        IFrameContentUpdate(0);
        EXPECT_EQ(FrameFromId(reason)->content.layers[0].Count(), shown ? 1u : 0u) << shown;
    }
    // The image itself: the left 167 columns of the sheet on the image
    // control's layer.
    EXPECT_EQ(FrameFromId(reason)->content.layers[5].Count(), 1u);
}

// The order after the password: agreement when the version differs, then
// the matrix card, then the hand-over with the stored reply.
TEST_F(ActFrLoginTest, StepsFollowTheReply) {
    // The expected steps follow from the version table. Territory 2 has version 23, so accepted 0
    // brings the agreement, and matrix 1 brings the card after it. Territory 3 has 10, which
    // equals the accepted 10, so that case goes straight to the card.
    const struct {
        uint32_t territory, accepted, matrix;
        bool eula, card;
    } cases[] = {
        {0, 17, 0, false, false},  // accepted the current version
        {0, 16, 0, true, false},   // a newer version
        {4, 0, 0, false, false},   // version 0: never
        {2, 0, 1, true, true},
        {3, 10, 1, false, true},
    };
    for (const auto& c : cases) {
        // Completed counts the whole list, so without this the second case would also count the
        // first one's hand-over.
        s_actfrloginNotices.clear();
        IGcApiSetAccountTerritory(c.territory);
        Open();
        LoggedIn(Reply(c.accepted, c.matrix, 0, 40, 80), 0);
        EXPECT_EQ(Child(ACT_FR_LOGIN_CHILD_EULA) != 0, c.eula) << c.territory;
        if (c.eula) {
            EXPECT_FALSE(LoginShown());
            EXPECT_FALSE(MotdShown());
            // Accepting moves on to the card (or the end).
            Notify(ACT_FR_LOGIN_CHILD_EULA, 6, reinterpret_cast<void*>((uintptr_t)ActFrLoginEulaVersion(c.territory)));
            EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_EULA));
        }
        EXPECT_EQ(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD) != 0, c.card) << c.territory;
        if (c.card) {
            // With the card open the hand-over must wait; it may only come after the server's
            // verdict on the answer.
            EXPECT_EQ(Completed(), 0u);
            // Submitting disables the card; event 191 code 0 ends the login.
            Notify(ACT_FR_LOGIN_CHILD_MATRIX_CARD, 7, const_cast<wchar_t*>(L"123"));
            // Disabled while the answer is with the server, so it cannot be sent a second time
            // before the result arrives.
            EXPECT_FALSE(FrameIsEnabled(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD)));
            uint32_t code = 0;
            Event(GC_RESULT_STORE_LOGIN_SCREEN, &code, sizeof(code));
            EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
        }
        ASSERT_EQ(Completed(), 1u) << c.territory;
        // This is the copy the host made at the hand-over. It still holds the accepted version and
        // the account name from the first notice, although the agreement and the card came in
        // between.
        EXPECT_EQ(s_actfrloginNotices.back().reply.byteValue, c.accepted);
        EXPECT_STREQ(s_actfrloginNotices.back().reply.accountName, L"player@example.test");
        EXPECT_FALSE(FrameIsEnabled(m_screen)) << "handed over";
        // The next case opens its screen as child 3 of the same host, so this one has to go first.
        FrameDestroy(m_screen);
    }
}

// Declining or cancelling a step returns to the login dialog, which keeps
// its fields.
TEST_F(ActFrLoginTest, DecliningAStepReturnsToTheLoginDialog) {
    // Notice numbers belong to each dialog: 7 declines the agreement and cancels the validation
    // dialog, but on the card 6 is the cancel and 7 is the answer. Rows with accepted 17 pass the
    // agreement of territory 0, so the step under test is the first one to open.
    const struct {
        uint32_t status, territory, accepted, matrix, child, kind;
    } cases[] = {
        {0, 0, 0, 0, ACT_FR_LOGIN_CHILD_EULA, 7},
        {0, 0, 17, 1, ACT_FR_LOGIN_CHILD_MATRIX_CARD, 6},
        {2, 0, 17, 0, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 7},
        {3, 0, 17, 0, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 7},
    };
    for (const auto& c : cases) {
        s_actfrloginNotices.clear();
        IGcApiSetAccountTerritory(c.territory);
        Open();
        // The cells default to 0, 0, 0. The card opens with them all the same, so repeated cells
        // are no reason to refuse it.
        LoggedIn(Reply(c.accepted, c.matrix), c.status);
        ASSERT_TRUE(Child(c.child)) << c.child;
        EXPECT_FALSE(LoginShown()) << c.child;
        Notify(c.child, c.kind);
        EXPECT_FALSE(Child(c.child)) << c.child;
        EXPECT_TRUE(LoginShown()) << c.child;
        EXPECT_TRUE(FrameIsEnabled(Login())) << c.child;
        EXPECT_TRUE(MotdShown()) << c.child;
        EXPECT_EQ(Completed(), 0u);
        FrameDestroy(m_screen);
    }
}

// The validation dialog's notices used here are 8 to continue, 9 for a mail that was sent and 6 to
// change the address. Each branch ends differently: handed over at once, handed over after the
// information is closed, or back at the login dialog.
TEST_F(ActFrLoginTest, ValidationProblemBranches) {
    Open();
    // Continue: the agreement check goes on (accepted: straight to the end).
    LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_REJECTED);
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR));
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 8);
    EXPECT_EQ(Completed(), 1u);
    FrameDestroy(m_screen);
    s_actfrloginNotices.clear();

    // Mail sent: back at the login dialog with the information; the login
    // is still open, and closing the information goes on (accepted: to the
    // end).
    Open();
    LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_RETURNED);
    // The screen must remember that this login is still open, because closing the information has
    // to pick it up again. In the address-change branch below the same click on the same child
    // must not.
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 9);
    EXPECT_TRUE(Child(ACT_FR_LOGIN_CHILD_INFO));
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(Completed(), 0u);
    Notify(ACT_FR_LOGIN_CHILD_INFO, UI_ERROR_NOTIFY_OK);
    EXPECT_EQ(Completed(), 1u);
    FrameDestroy(m_screen);
    s_actfrloginNotices.clear();

    // Change address: the e-mail change opens; when it reports, the login
    // fields are cleared and the information names both addresses.
    Open();
    LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_REJECTED);
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 6);
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_RENAME));
    EXPECT_FALSE(LoginShown());
    // Zeroed, so its code is 0, which means that the change succeeded.
    ActFrLoginEmailChange change = {};
    wcscpy(change.oldName, L"old@example.test");
    wcscpy(change.newName, L"new@example.test");
    Notify(ACT_FR_LOGIN_CHILD_RENAME, 6, &change);
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_RENAME));
    EXPECT_TRUE(Child(ACT_FR_LOGIN_CHILD_INFO));
    EXPECT_TRUE(LoginShown());
    LoginData data;
    FrameSendMessage(Login(), ACT_DLG_LOGIN_MSG_GET_DATA, &data, nullptr);
    // Unlike a declined step, which keeps the fields, a change of address empties them, since the
    // old address no longer logs in.
    EXPECT_STREQ(data.account, L"");
    // That login has been logged out: closing the information stays at the
    // login dialog.
    Notify(ACT_FR_LOGIN_CHILD_INFO, UI_ERROR_NOTIFY_OK);
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(Completed(), 0u);
}

TEST_F(ActFrLoginTest, MatrixCardFailures) {
    // A refused answer shows error kind 191; closing it logs out.
    Open();
    LoggedIn(Reply(17, 1, 1, 2, 3), 0);
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    uint32_t code = 5;
    Event(GC_RESULT_STORE_LOGIN_SCREEN, &code, sizeof(code));
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_ERROR));
    // The card stays open and usable beneath the error. It is the closing of the error, not the
    // refusal itself, that ends the step.
    EXPECT_TRUE(FrameIsEnabled(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD)));
    Notify(ACT_FR_LOGIN_CHILD_ERROR, UI_ERROR_NOTIFY_OK);
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_ERROR));
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    EXPECT_TRUE(LoginShown());
    FrameDestroy(m_screen);

    // A cell the card does not have ends the step the same way.
    for (uint32_t bad : {81u, 0xFFFFFFFFu}) {
        Open();
        vhtest::LogCapture log;
        // Valid cells run from 0 to 80, so 81 is the first one past the end, and 0xFFFFFFFF would
        // look like -1 to a signed comparison. The bad cell stands between two good ones, so
        // checking only the first or the last would miss it.
        LoggedIn(Reply(17, 1, 0, bad, 80), 0);
        EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_MATRIX_CARD)) << bad;
        ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_ERROR)) << bad;
        Notify(ACT_FR_LOGIN_CHILD_ERROR, UI_ERROR_NOTIFY_OK);
        EXPECT_TRUE(LoginShown());
        EXPECT_EQ(Completed(), 0u);
        FrameDestroy(m_screen);
    }
}

TEST_F(ActFrLoginTest, SecondFactorAndGameAccountDialogs) {
    Open();
    // The kind of second factor travels as the parameter's value and not as a pointer to it.
    FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR, reinterpret_cast<void*>((uintptr_t)4), nullptr);
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_SECOND_FACTOR));
    EXPECT_FALSE(LoginShown());
    EXPECT_FALSE(MotdShown());
    // A login result closes it.
    LoggedIn(Reply(17, 0), 0);
    // The result closes the dialog without any notice from the dialog itself, and the login then
    // runs through the usual steps; with 17 accepted and no card that is straight to the
    // hand-over.
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_SECOND_FACTOR));
    EXPECT_EQ(Completed(), 1u);
    FrameDestroy(m_screen);

    Open();
    FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR, reinterpret_cast<void*>((uintptr_t)2), nullptr);
    // Closed by the player this time: notice 6 brings back the login dialog and the panel beside
    // it, with no result having arrived.
    Notify(ACT_FR_LOGIN_CHILD_SECOND_FACTOR, 6);
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_SECOND_FACTOR));
    EXPECT_TRUE(LoginShown());
    EXPECT_TRUE(MotdShown());

    // Notice 9 from the login dialog opens the choice of game account, and 7 from that choice
    // cancels it.
    FrameNotifyParent(Login(), 9, nullptr, nullptr);
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT));
    EXPECT_FALSE(LoginShown());
    Notify(ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT, 7);
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT));
    EXPECT_TRUE(LoginShown());
}

// ---------------------------------------------------------------------------
// The re-authentication dialog.

class ActDlgAuthTest : public ActFrLoginTest {
protected:
    void OpenAuth() {
        // Set before the dialog is created, because the dialog takes its fixed account from the
        // client. The capitals are there to show that it comes back lower-cased.
        IGcApiSetAccountName(L"Player@Example.test", 0);
        // Child code 4 is what tells this dialog's notices apart in the shared list.
        m_auth = FrameCreate(m_host, 0, 4, ActDlgAuthProc, nullptr, nullptr);
        ASSERT_TRUE(m_auth);
    }
    uint32_t AuthChild(uint32_t code) { return FrameGetChild(m_auth, code); }
    // The fields lie deep: the dialog's login child holds a page control as its child 0, and page
    // 0 of that is the frame with the edits.
    uint32_t LoginCtl() {
        const uint32_t pages = FrameGetChild(AuthChild(ACT_DLG_AUTH_CHILD_LOGIN), 0);
        return CtlPageGetPageFrame(pages, 0);
    }
    // Answers the submit as the network would. Only the error is set, since the dialog's reaction
    // is all that is checked here.
    void Result(uint32_t error) {
        GcLoginResult reply = {};
        reply.error = error;
        Event(GC_RESULT_LOGIN, &reply, sizeof(reply));
    }
    // Leaves the dialog waiting: the net wait is up and the dialog is off until Result is called.
    // It needs an enabled dialog, so a caller must close the error of the round before. Only the
    // password is entered, because the account field is fixed.
    void Submit() {
        CtlEditSetText(FrameGetChild(LoginCtl(), ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), L"pw");
        FrameNotifyParent(FrameGetChild(LoginCtl(), ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), CTL_EDIT_NOTIFY_CHANGED,
                          nullptr, nullptr);
        FrameNotifyParent(AuthChild(ACT_DLG_AUTH_CHILD_BTN_LOGIN), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        ASSERT_TRUE(AuthChild(ACT_DLG_AUTH_CHILD_NET_WAIT));
        EXPECT_FALSE(FrameIsEnabled(m_auth));
    }
    uint32_t m_auth = 0;
};

TEST_F(ActDlgAuthTest, AccountFixedAndResultsAsTheLoginDialogShowsThem) {
    OpenAuth();
    const uint32_t account = FrameGetChild(LoginCtl(), ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    ASSERT_TRUE(account);
    EXPECT_FALSE(FrameIsEnabled(account)) << "the account field is disabled";
    EXPECT_FALSE(FrameGetChild(LoginCtl(), ACT_CTL_LOGIN_CHILD_REMEMBER)) << "no remember box";
    LoginData data;
    FrameSendMessage(AuthChild(ACT_DLG_AUTH_CHILD_LOGIN), LOGIN_MSG_GET_DATA, &data, nullptr);
    EXPECT_STREQ(data.account, L"player@example.test");

    // Code 1, a cancelled login, shows no error and frees the dialog at once. The others keep it
    // disabled until their error is closed, and the code decides which child the error opens as:
    // 3039 and 11 have one each, while 8 and 2 share the plain one.
    const struct {
        uint32_t code, errorChild;
        bool enabled;
    } cases[] = {
        {1, 0, true},
        {3039, ACT_DLG_AUTH_CHILD_ERROR_ALT, false},
        {11, ACT_DLG_AUTH_CHILD_ERROR_FOCUS, false},
        {8, ACT_DLG_AUTH_CHILD_ERROR, false},
        {2, ACT_DLG_AUTH_CHILD_ERROR, false},
    };
    for (const auto& c : cases) {
        // The same dialog serves all the cases, so each round also proves that the one before left
        // it ready for another submit.
        Submit();
        Result(c.code);
        EXPECT_FALSE(AuthChild(ACT_DLG_AUTH_CHILD_NET_WAIT)) << c.code;
        EXPECT_EQ(FrameIsEnabled(m_auth), c.enabled) << c.code;
        if (c.errorChild) {
            ASSERT_TRUE(AuthChild(c.errorChild)) << c.code;
            FrameNotifyParent(AuthChild(c.errorChild), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
            EXPECT_FALSE(AuthChild(c.errorChild)) << c.code;
            EXPECT_TRUE(FrameIsEnabled(m_auth)) << c.code;
        }
    }
    Submit();
    Result(0);
    ASSERT_FALSE(s_actfrloginNotices.empty());
    EXPECT_EQ(s_actfrloginNotices.back().childCode, 4u);
    EXPECT_EQ(s_actfrloginNotices.back().notifyId, (uint32_t)ACT_DLG_AUTH_NOTIFY_DONE);
    // The dialog still answers after it has reported success; it does not close itself but leaves
    // that to its parent.
    FrameNotifyParent(AuthChild(ACT_DLG_AUTH_CHILD_BTN_CANCEL), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(s_actfrloginNotices.back().notifyId, (uint32_t)ACT_DLG_AUTH_NOTIFY_CANCELLED);
}

// ---------------------------------------------------------------------------
// The licence-agreement dialog.

class ActDlgEulaTest : public ActFrLoginTest {
protected:
    // The tests switch the interface language, which is global, so it goes back to 0 before the
    // base tears down.
    void TearDown() override {
        TextSetLanguage(0);
        ActFrLoginTest::TearDown();
    }
    // An agreement file of the default archive with these bytes.
    static void WriteFile(uint32_t territory, uint32_t language, const std::string& bytes) {
        // The path comes from the same table the dialog uses, by territory and then language, so
        // the file lands where the dialog will look. It has to be written before the dialog needs
        // that language.
        HFile file = FileHandleOpen(ConstEulaGet(territory)->files[language], FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        ASSERT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
        HandleClose(file);
    }
    // Builds the bytes of a UTF-16 file with the low byte first: the mark FF FE, then two bytes a
    // character. The letter C, 0x0043, becomes 43 00. Only the low 16 bits of a character are
    // meant to be used.
    static std::string Utf16(const wchar_t* text) {
        std::string bytes = "\xFF\xFE";
        for (const wchar_t* c = text; *c; ++c) {
            bytes += (char)(*c & 0xFF);
            bytes += (char)(*c >> 8);
        }
        return bytes;
    }
    void OpenEula(uint32_t territory) {
        const auto failure = vhtest::CatchAssertion([&] {
            m_eula = FrameCreate(m_host, 0, 5, ActDlgEulaProc, reinterpret_cast<void*>((uintptr_t)territory),
                                 L"Eula");
        });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_eula);
        // The text is broken into lines to fit the list, so the dialog needs a size and a layout
        // before Lines is read.
        FrameSetRect(m_eula, {0.0f, 0.0f}, {500.0f, 400.0f});
        FrameLayoutPass();
        FrameLayoutPass();
    }
    uint32_t EulaChild(uint32_t code) { return FrameGetChild(m_eula, code); }
    // The list's lines in order.
    std::vector<std::wstring> Lines() {
        std::vector<std::wstring> lines;
        TArray<uint32_t> items;
        // The visible child is a scrolling view; the list whose items are the lines is the page
        // inside it.
        CtlFrameListGetItems(CtlViewGetPage(EulaChild(ACT_DLG_EULA_CHILD_TEXT)), &items, true);
        for (unsigned i = 0; i < items.Count(); ++i) {
            FrameTextLine line = {};
            FrameSendMessage(items[i], ACT_DLG_EULA_LINE_MSG_GET, nullptr, &line);
            // The length comes from charsDrawn and not from a terminator, since a line may be a
            // piece of a longer text. A line that gives no text reads as a question mark.
            lines.emplace_back(line.text ? std::wstring(line.text, line.charsDrawn) : L"?");
        }
        return lines;
    }
    // The click goes to the button itself, so a disabled button can ignore it. A notice sent with
    // FrameNotifyParent would instead reach the dialog directly, around the button's own state.
    void Click(uint32_t code) { FrameSendMessage(EulaChild(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    size_t EulaNotices(uint32_t kind) {
        size_t n = 0;
        for (const ActfrloginNotice& notice : s_actfrloginNotices)
            n += notice.childCode == 5 && notice.notifyId == kind;
        return n;
    }
    uint32_t m_eula = 0;
};

// The text of the territory in the interface language, without the mark the
// text lock puts first; Accept answers once with the version.
TEST_F(ActDlgEulaTest, ShowsTheTerritorysTextInTheLanguageAndAcceptsOnce) {
    // This file has a byte-order mark and the next has none, so the two languages together cover
    // both ways of reading the text.
    WriteFile(0, 2, Utf16(L"Conditions d'utilisation\nArticle premier"));
    WriteFile(0, 9, "Warunki korzystania\nArtykul pierwszy");  // ANSI
    WriteFile(0, 0, "Terms of use");
    TextSetLanguage(2);
    OpenEula(0);
    std::vector<std::wstring> lines = Lines();
    // At least two and not exactly two, because a long line may be wrapped into more items.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"Conditions d'utilisation");
    EXPECT_EQ(lines[1], L"Article premier");
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(UNICODE_BOM), std::wstring::npos) << "no byte-order mark in the list";
    EXPECT_TRUE(FrameIsEnabled(EulaChild(ACT_DLG_EULA_CHILD_ACCEPT)));

    // Another language reads that language's file.
    TextSetLanguage(9);
    // Setting the text language alone does not touch the open dialog. This tells the frames, and
    // the layout pass after it brings the list up to date before it is read again.
    FrameSetLanguage(9, 1);
    FrameLayoutPass();
    lines = Lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"Warunki korzystania");

    // The first press switches both buttons off, so neither the second Accept nor the Decline
    // after it may add a notice.
    Click(ACT_DLG_EULA_CHILD_ACCEPT);
    Click(ACT_DLG_EULA_CHILD_ACCEPT);
    Click(ACT_DLG_EULA_CHILD_DECLINE);
    EXPECT_EQ(EulaNotices(ACT_DLG_EULA_NOTIFY_ACCEPT), 1u) << "pressed twice, sent once";
    EXPECT_EQ(EulaNotices(ACT_DLG_EULA_NOTIFY_DECLINE), 0u);
    ASSERT_FALSE(s_actfrloginNotices.empty());
    // The notice carries the accepted version as its value, 17 for territory 0, so the screen can
    // pass it on to the server.
    EXPECT_EQ(s_actfrloginNotices[0].value, (uintptr_t)ActFrLoginEulaVersion(0));
    EXPECT_FALSE(FrameIsEnabled(EulaChild(ACT_DLG_EULA_CHILD_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(EulaChild(ACT_DLG_EULA_CHILD_DECLINE)));
}

TEST_F(ActDlgEulaTest, MissingTextLeavesOnlyDecline) {
    // Row 6 has no files in the test archive.
    vhtest::LogCapture log;
    // With no text to read, nothing can be agreed to: Accept stays off, but Decline must work or
    // the player could not leave the dialog.
    OpenEula(6);
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(FrameIsEnabled(EulaChild(ACT_DLG_EULA_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(EulaChild(ACT_DLG_EULA_CHILD_DECLINE)));
    Click(ACT_DLG_EULA_CHILD_ACCEPT);
    EXPECT_EQ(EulaNotices(ACT_DLG_EULA_NOTIFY_ACCEPT), 0u);
    Click(ACT_DLG_EULA_CHILD_DECLINE);
    EXPECT_EQ(EulaNotices(ACT_DLG_EULA_NOTIFY_DECLINE), 1u);
}

// ---------------------------------------------------------------------------
// The matrix-card dialog.

// The frame's rectangle in its parent's client coordinates.
FrameRect PlacedRect(uint32_t frame) {
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    // Turns position and size into edges. The y axis points upwards, so y1 is the top edge: a cell
    // in the top row of a 256-high grid ends at y1 = 256 and one in the bottom row starts at y0 =
    // 0.
    return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
}

class ActDlgMatrixCardTest : public ActFrLoginTest {
protected:
    void OpenCard(uint32_t c0, uint32_t c1, uint32_t c2) {
        const uint32_t cells[3] = {c0, c1, c2};
        const auto failure = vhtest::CatchAssertion([&] {
            // The cells are a local array that ends with this function, so the card has to read
            // them while it is being created. Child code 12 marks its notices in the shared list.
            m_card = FrameCreate(m_host, 0, 12, ActMatrixCardProc, const_cast<uint32_t*>(cells), L"MatrixCard");
        });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_card);
        FrameSetRect(m_card, {0.0f, 0.0f}, {520.0f, 420.0f});
        FrameLayoutPass();
    }
    uint32_t CardChild(uint32_t code) { return FrameGetChild(m_card, code); }
    // Items count the whole ten by ten grid from 0 to 99, headers included, which is not the
    // numbering of the requested cells.
    uint32_t Cell(uint32_t item) {
        return CtlFrameListGetItemFrameId(CardChild(ACT_MATRIX_CARD_CHILD_GRID), item);
    }
    uint32_t CellType(uint32_t item) {
        // Starts as 99, so a cell that does not answer the message cannot pass for one of the real
        // types.
        uint32_t type = 99;
        FrameSendMessage(Cell(item), ACT_MATRIX_CELL_MSG_GET_TYPE, nullptr, &type);
        return type;
    }
    std::wstring CellText(uint32_t item) {
        TArray<wchar_t> text;
        CtlTextGetText(FrameGetChild(Cell(item), 0), &text);
        return text.Count() ? std::wstring(text.Ptr()) : L"";
    }
    std::wstring Answer() {
        wchar_t text[64] = L"";
        CtlEditGetText(CardChild(ACT_MATRIX_CARD_CHILD_ANSWER), text, 64);
        return text;
    }
    // A press of the pad's key (digit or the clear key 10).
    void Press(uint32_t key) {
        const uint32_t k = FrameGetChild(CardChild(ACT_MATRIX_CARD_CHILD_PAD), key);
        ASSERT_TRUE(k) << key;
        FrameSendMessage(k, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    void Click(uint32_t code) { FrameSendMessage(CardChild(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    bool OkEnabled() { return FrameIsEnabled(CardChild(ACT_MATRIX_CARD_CHILD_OK)) != 0; }
    FrameRect KeyRect(uint32_t key) {
        return PlacedRect(FrameGetChild(CardChild(ACT_MATRIX_CARD_CHILD_PAD), key));
    }
    uint32_t m_card = 0;
};

TEST_F(ActDlgMatrixCardTest, GridMarksTheHeadersAndTheRequestedCells) {
    // Requested cells number the inner nine by nine field, so cell c is item (c / 9 + 1) * 10 + c
    // % 9 + 1. Cell 0 is item 11; cell 40 has row 4 and column 4 and is item 55; cell 80 is item
    // 99. The text in such a cell is its place in the request, from 1 to 3.
    OpenCard(0, 40, 80);
    const struct {
        uint32_t item, type;
        const wchar_t* text;
    } cases[] = {
        {0, ACT_MATRIX_CELL_PLAIN, L""},      {1, ACT_MATRIX_CELL_HEADER, L"A"},
        {9, ACT_MATRIX_CELL_HEADER, L"I"},    {10, ACT_MATRIX_CELL_HEADER, L"1"},
        {90, ACT_MATRIX_CELL_HEADER, L"9"},   {11, ACT_MATRIX_CELL_REQUESTED, L"1"},
        {55, ACT_MATRIX_CELL_REQUESTED, L"2"}, {99, ACT_MATRIX_CELL_REQUESTED, L"3"},
        {12, ACT_MATRIX_CELL_PLAIN, L""},     {98, ACT_MATRIX_CELL_PLAIN, L""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Cell(c.item)) << c.item;
        EXPECT_EQ(CellType(c.item), c.type) << c.item;
        EXPECT_EQ(CellText(c.item), c.text) << c.item;
    }
    // Ten a row from the top, each a tenth of the grid.
    const FrameRect grid = PlacedRect(CardChild(ACT_MATRIX_CARD_CHILD_GRID));
    // A tenth of 256 is 25.6, which a float cannot hold exactly, so the places are compared with a
    // small tolerance.
    EXPECT_NEAR(grid.x1 - grid.x0, 256.0f, 0.01f);
    EXPECT_NEAR(grid.y1 - grid.y0, 256.0f, 0.01f);
    // Item 11 is the second cell of the second row, so its left edge is at 25.6 and its top edge
    // lies 25.6 below the top of the grid, at 230.4.
    const FrameRect first = PlacedRect(Cell(0)), a1 = PlacedRect(Cell(11)), last = PlacedRect(Cell(99));
    EXPECT_NEAR(first.x0, 0.0f, 0.01f);
    EXPECT_NEAR(first.y1, 256.0f, 0.01f) << "item 0 at the top left";
    EXPECT_NEAR(a1.x0, 25.6f, 0.01f);
    EXPECT_NEAR(a1.y1, 256.0f - 25.6f, 0.01f);
    EXPECT_NEAR(last.x1, 256.0f, 0.01f);
    EXPECT_NEAR(last.y0, 0.0f, 0.01f) << "item 99 at the bottom right";
    // The answer is masked and cannot be typed into.
    const uint32_t edit = CardChild(ACT_MATRIX_CARD_CHILD_ANSWER);
    EXPECT_TRUE(FrameTestStyles(edit, CTL_EDIT_STYLE_PASSWORD));
    EXPECT_EQ(CtlEditGetReadOnly(edit), 1u);
    EXPECT_FALSE(OkEnabled());
}

TEST_F(ActDlgMatrixCardTest, PadFillsTheAnswerAndOkSendsItOnce) {
    OpenCard(1, 2, 3);
    Press(4);
    Press(0);
    Press(9);
    EXPECT_EQ(Answer(), L"409");
    EXPECT_TRUE(OkEnabled());
    Press(ACT_MATRIX_PAD_CLEAR);
    EXPECT_EQ(Answer(), L"");
    EXPECT_FALSE(OkEnabled()) << "OK follows the clear key";
    // Presses 0 to 9 over and over. The last press is i = 30, a 0, so after the extra 7 the text
    // must still end in 0: the new digit neither replaces the last one nor pushes the text along.
    for (int i = 0; i < 31; ++i)
        Press((uint32_t)i % 10);
    ASSERT_EQ(Answer().size(), 31u);
    Press(7);
    EXPECT_EQ(Answer().size(), 31u) << "a digit at 31 characters is ignored";
    EXPECT_EQ(Answer().back(), L'0');
    Press(ACT_MATRIX_PAD_CLEAR);
    Press(1);
    Press(2);
    Press(3);
    // Makes the answer the first notice in the list, so that it can be checked by index.
    s_actfrloginNotices.clear();
    Click(ACT_MATRIX_CARD_CHILD_OK);
    ASSERT_EQ(s_actfrloginNotices.size(), 1u);
    EXPECT_EQ(s_actfrloginNotices[0].childCode, 12u);
    EXPECT_EQ(s_actfrloginNotices[0].notifyId, (uint32_t)ACT_MATRIX_CARD_NOTIFY_ANSWER);
    // The edit is emptied along with the sending, so the answer has to be taken during the notice
    // itself; the next test does that with a host of its own.
    EXPECT_EQ(Answer(), L"") << "the edit is cleared once sent";
    EXPECT_FALSE(OkEnabled());
    Click(ACT_MATRIX_CARD_CHILD_OK);
    EXPECT_EQ(s_actfrloginNotices.size(), 1u) << "nothing to send";
    Click(ACT_MATRIX_CARD_CHILD_CANCEL);
    ASSERT_EQ(s_actfrloginNotices.size(), 2u);
    EXPECT_EQ(s_actfrloginNotices[1].notifyId, (uint32_t)ACT_MATRIX_CARD_NOTIFY_CANCEL);
}

// The host records the answer while it is valid.
std::wstring s_answer;
// Copies the text during the call, then lets the default procedure handle the notice as well; it
// only listens.
int AnswerHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId == ACT_MATRIX_CARD_NOTIFY_ANSWER && notify.param)
            s_answer = static_cast<const wchar_t*>(notify.param);
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(ActDlgMatrixCardTest, TheAnswerReachesTheParent) {
    const uint32_t host = FrameCreate(m_root, 0, 91, AnswerHostProc, nullptr, nullptr);
    const uint32_t cells[3] = {5, 6, 7};
    const uint32_t card = FrameCreate(host, 0, 12, ActMatrixCardProc, const_cast<uint32_t*>(cells), nullptr);
    // The Press and Click helpers work on this member, so the card made here by hand has to be put
    // into it.
    m_card = card;
    s_answer.clear();
    Press(8);
    Press(6);
    Click(ACT_MATRIX_CARD_CHILD_OK);
    EXPECT_EQ(s_answer, L"86");
}

TEST_F(ActDlgMatrixCardTest, EachLayoutDealsThePadAnewAndTheClearKeyStays) {
    // A fixed seed makes the deals the same on each run, so the final check that some digit moved
    // does not depend on luck.
    RandomSeed(3, 5);
    OpenCard(0, 1, 2);
    const uint32_t pad = CardChild(ACT_MATRIX_CARD_CHILD_PAD);
    const FrameRect clear = KeyRect(ACT_MATRIX_PAD_CLEAR);
    std::vector<FrameRect> before;
    for (uint32_t d = 0; d < 10; ++d)
        before.push_back(KeyRect(d));
    int moved = 0;
    for (int layout = 0; layout < 5; ++layout) {
        // Only the pad is marked, which is enough to have its digits dealt again in the next
        // layout pass.
        FrameInvalidateLayout(pad);
        FrameLayoutPass();
        const FrameRect now = KeyRect(ACT_MATRIX_PAD_CLEAR);
        EXPECT_FLOAT_EQ(now.x0, clear.x0);
        EXPECT_FLOAT_EQ(now.y0, clear.y0);
        std::set<std::pair<float, float>> places;
        for (uint32_t d = 0; d < 10; ++d) {
            const FrameRect key = KeyRect(d);
            EXPECT_FLOAT_EQ(key.x1 - key.x0, 32.0f);
            places.insert({key.x0, key.y0});
            // Compared with the layout just before and not with the first one. A fair deal may
            // leave a digit where it was, so only the total over the five layouts has to be above
            // zero.
            moved += key.x0 != before[d].x0 || key.y0 != before[d].y0;
            before[d] = key;
        }
        // A set drops equal places, so ten entries mean that no two keys lie on top of each other.
        EXPECT_EQ(places.size(), 10u) << "ten keys, ten places";
    }
    EXPECT_GT(moved, 0) << "the digits move between layouts";
}

// ---------------------------------------------------------------------------
// The e-mail validation dialog inside the screen.

TEST_F(ActFrLoginTest, ValidationDialogResendsTheMail) {
    Open();
    LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_REJECTED);
    const uint32_t dialog = Child(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
    ASSERT_TRUE(dialog);
    // Looks the child up at each call, because the net wait and the error come and go while the
    // dialog stays.
    auto child = [&](uint32_t code) { return FrameGetChild(dialog, code); };
    // Walks the codes from the account text to the cancel button, so it counts on these being
    // numbered without gaps.
    for (uint32_t code = ACT_DLG_VALIDATION_CHILD_ACCOUNT; code <= ACT_DLG_VALIDATION_CHILD_CANCEL; ++code)
        EXPECT_TRUE(child(code)) << code;
    // The first text names the account.
    TArray<wchar_t> coded;
    FrameSendMessage(child(ACT_DLG_VALIDATION_CHILD_ACCOUNT), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_NE(std::wstring(coded.Ptr(), coded.Count()).find(L"player@example.test"), std::wstring::npos);

    // Follows the resend link and leaves the dialog disabled and waiting, so each use has to be
    // answered with a validation result before the next one.
    auto resend = [&] {
        FrameNotifyParent(child(ACT_DLG_VALIDATION_CHILD_RESEND), CTLTEXTML_NOTIFY_ANCHOR_CLICKED,
                          reinterpret_cast<void*>((uintptr_t)1), nullptr);
        EXPECT_FALSE(FrameIsEnabled(dialog));
        EXPECT_TRUE(child(ACT_DLG_VALIDATION_CHILD_NET_WAIT));
    };
    // Cancelled: usable again.
    resend();
    // Code 1 is a cancelled request: it only ends the wait and shows no error.
    uint32_t code = 1;
    Event(GC_RESULT_VALIDATION, &code, sizeof(code));
    EXPECT_FALSE(child(ACT_DLG_VALIDATION_CHILD_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_FALSE(child(ACT_DLG_VALIDATION_CHILD_ERROR));
    // A server error shows the error dialog of its kind (17: code 18 reads
    // as the plain code, where a login's kind 14 has a text of its own);
    // closing it re-enables.
    resend();
    code = 18;
    Event(GC_RESULT_VALIDATION, &code, sizeof(code));
    ASSERT_TRUE(child(ACT_DLG_VALIDATION_CHILD_ERROR));
    // Two reference dialogs are made from the same record with different kinds. Since their texts
    // differ, the equality check below proves that the validation dialog used kind 17 and not the
    // login's 14.
    const uint32_t kind17 = UiErrorCreateFromRecord(m_host, 77, 17, &code, sizeof(code));
    const uint32_t kind14 = UiErrorCreateFromRecord(m_host, 78, 14, &code, sizeof(code));
    EXPECT_NE(DialogText(kind17), DialogText(kind14)) << "the kinds tell apart";
    EXPECT_EQ(DialogText(child(ACT_DLG_VALIDATION_CHILD_ERROR)), DialogText(kind17));
    FrameDestroy(kind17);
    FrameDestroy(kind14);
    EXPECT_FALSE(FrameIsEnabled(dialog));
    FrameNotifyParent(child(ACT_DLG_VALIDATION_CHILD_ERROR), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
    EXPECT_FALSE(child(ACT_DLG_VALIDATION_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    // Later results are not the dialog's any more.
    Event(GC_RESULT_VALIDATION, &code, sizeof(code));
    EXPECT_FALSE(child(ACT_DLG_VALIDATION_CHILD_ERROR));
    // Sent: the screen returns to the login dialog and names the account.
    resend();
    // Code 0 takes the whole dialog away, so from here the checks go to the screen's children and
    // no longer to the dialog's.
    code = 0;
    Event(GC_RESULT_VALIDATION, &code, sizeof(code));
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR));
    ASSERT_TRUE(Child(ACT_FR_LOGIN_CHILD_INFO));
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(Completed(), 0u);
}

TEST_F(ActFrLoginTest, ValidationDialogLinksAndCancel) {
    const struct {
        uint32_t child, kind;
        uint32_t opened;  // the screen's child afterwards (0: the login dialog)
    } cases[] = {
        {ACT_DLG_VALIDATION_CHILD_CHANGE, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, ACT_FR_LOGIN_CHILD_RENAME},
        {ACT_DLG_VALIDATION_CHILD_CONTINUE, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, 0},
        {ACT_DLG_VALIDATION_CHILD_CANCEL, CTL_BTN_NOTIFY_CLICKED, 0},
    };
    for (const auto& c : cases) {
        s_actfrloginNotices.clear();
        Open();
        LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_RETURNED);
        const uint32_t dialog = Child(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
        ASSERT_TRUE(dialog);
        FrameNotifyParent(FrameGetChild(dialog, c.child), c.kind, nullptr, nullptr);
        // Each of the three ways out closes the dialog; they differ only in what follows.
        EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR)) << c.child;
        if (c.opened) {
            EXPECT_TRUE(Child(c.opened)) << c.child;
        }
        // Continue with the current agreement completes; cancel logs out.
        EXPECT_EQ(Completed(), c.child == ACT_DLG_VALIDATION_CHILD_CONTINUE ? 1u : 0u) << c.child;
        if (c.child == ACT_DLG_VALIDATION_CHILD_CANCEL) {
            EXPECT_TRUE(LoginShown());
        }
        FrameDestroy(m_screen);
    }
}

// ---------------------------------------------------------------------------
// The e-mail change dialog inside the screen.

TEST_F(ActFrLoginTest, EmailChangeChecksItsEntriesBeforeSending) {
    // The client keeps this name lower-cased, and that is the form the entries are compared with
    // below.
    IGcApiSetAccountName(L"Player@Example.test", 0);
    Open();
    LoggedIn(Reply(17, 0), NET_MAIL_VALIDATION_REJECTED);
    Notify(ACT_FR_LOGIN_CHILD_VALIDATION_ERROR, 6);
    const uint32_t dialog = Child(ACT_FR_LOGIN_CHILD_RENAME);
    ASSERT_TRUE(dialog);
    auto child = [&](uint32_t code) { return FrameGetChild(dialog, code); };
    const uint32_t submit = child(ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT);
    ASSERT_TRUE(submit);
    EXPECT_FALSE(FrameIsEnabled(submit)) << "starts disabled";
    EXPECT_TRUE(FrameTestStyles(child(ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD), CTL_EDIT_STYLE_PASSWORD));
    // Fills the three entries and reports each change as typing would; it is from these notices
    // that the submit button is switched on or off.
    auto enter = [&](const wchar_t* first, const wchar_t* second, const wchar_t* password) {
        const std::pair<uint32_t, const wchar_t*> entries[] = {{ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1, first},
                                                               {ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2, second},
                                                               {ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD, password}};
        for (const auto& e : entries) {
            CtlEditSetText(child(e.first), e.second);
            FrameNotifyParent(child(e.first), CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        }
    };
    enter(L"new@example.test", L"new@example.test", L"");
    EXPECT_FALSE(FrameIsEnabled(submit)) << "all three entries needed";

    // Refused here: an invalid address, the current one, differing entries.
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        std::wstring text;
    } refused[] = {
        {L"not-an-address", L"not-an-address", TextEncode(1276, {{TEXT_PARAM_STR1, L"not-an-address"}})},
        {L"player@example.test", L"player@example.test", TextEncodeId(317)},  // as the client holds it
        {L"new@example.test", L"other@example.test", TextEncodeId(316)},
    };
    for (const auto& r : refused) {
        enter(r.first, r.second, L"pw");
        ASSERT_TRUE(FrameIsEnabled(submit)) << r.first;
        FrameNotifyParent(submit, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_TRUE(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR)) << r.first;
        EXPECT_EQ(DialogText(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR)), r.text) << r.first;
        // The entry was refused on the spot, so there is no request to wait for and the dialog
        // stays enabled even while the error is up.
        EXPECT_FALSE(child(ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT)) << r.first << ": never sent";
        EXPECT_TRUE(FrameIsEnabled(dialog)) << r.first;
        if (const uint32_t error = child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR))
            FrameDestroy(error);
    }

    // The current name in another letter case is a change; a server error
    // keeps the entries but the password.
    enter(L"Player@Example.test", L"Player@Example.test", L"pw");
    // The comparison with the current name heeds letter case, so this spelling passes as a new
    // address and is sent.
    FrameNotifyParent(submit, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR));
    EXPECT_TRUE(child(ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT));
    EXPECT_FALSE(FrameIsEnabled(dialog));
    ActFrLoginEmailChange record = {};
    record.code = 12;
    Event(GC_RESULT_CHANGE_EMAIL, &record, sizeof(record));
    EXPECT_FALSE(child(ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT));
    ASSERT_TRUE(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR));
    FrameNotifyParent(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR), UI_ERROR_NOTIFY_OK, nullptr, nullptr);
    EXPECT_FALSE(child(ACT_CTL_CHANGE_EMAIL_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_EQ(CtlEditGetTextLength(child(ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD)), 0u);
    EXPECT_EQ(CtlEditGetTextLength(child(ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1)), 19u);
    EXPECT_FALSE(FrameIsEnabled(submit));

    // Done: the screen clears the login fields and names both addresses.
    enter(L"Player@Example.test", L"Player@Example.test", L"pw");
    FrameNotifyParent(submit, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    // The record of the refused attempt is used again: code 0 now means success, and the two
    // addresses are what the information names.
    record.code = 0;
    wcscpy(record.oldName, L"player@example.test");
    wcscpy(record.newName, L"Player@Example.test");
    Event(GC_RESULT_CHANGE_EMAIL, &record, sizeof(record));
    EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_RENAME));
    EXPECT_TRUE(Child(ACT_FR_LOGIN_CHILD_INFO));
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(Completed(), 0u);
}

// ---------------------------------------------------------------------------
// The second-factor dialog inside the screen.

TEST_F(ActFrLoginTest, SecondFactorDialogByKind) {
    // Kind 4 has a prompt of its own, text 99707, while the others share 88922; kind 0 shows that
    // an unlisted kind falls back to the common one.
    for (uint32_t kind : {4u, 2u, 0u}) {
        Open();
        FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR, reinterpret_cast<void*>((uintptr_t)kind),
                          nullptr);
        const uint32_t dialog = Child(ACT_FR_LOGIN_CHILD_SECOND_FACTOR);
        ASSERT_TRUE(dialog) << kind;
        TArray<wchar_t> coded;
        FrameSendMessage(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_PROMPT), CTLTEXTML_MSG_GET_CODED_TEXT,
                         nullptr, &coded);
        const std::wstring expected(TextEncodeId(kind == 4 ? 99707 : 88922));
        EXPECT_EQ(std::wstring(coded.Ptr()), expected) << kind;
        uint32_t checked = 0;
        FrameSendMessage(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER), CTL_BTN_MSG_GET_CHECKED,
                         nullptr, &checked);
        EXPECT_EQ(checked, 1u) << "checked at start";
        // OK goes off once pressed.
        const uint32_t ok = FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_OK);
        CtlEditSetText(FrameGetChild(dialog, ACT_DLG_SECOND_FACTOR_CHILD_CODE), L"246810");
        FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        // Off after the first press, so one code cannot be sent twice.
        EXPECT_FALSE(FrameIsEnabled(ok));
        // A login result closes it and cancels the login transaction (the
        // login waiting in the login client ends); the login dialog shows
        // the result.
        IGcApiSetLoginInPortal(true);
        GcLoginResult reply = {};
        reply.error = 248;
        Event(GC_RESULT_LOGIN, &reply, sizeof(reply));
        EXPECT_FALSE(Child(ACT_FR_LOGIN_CHILD_SECOND_FACTOR)) << kind;
        // The test itself set this mark before the result came, so finding it cleared shows that
        // closing the dialog also cancelled the waiting login.
        EXPECT_FALSE(IGcApiLoginInPortal()) << kind;
        EXPECT_TRUE(LoginShown()) << kind;
        EXPECT_EQ(Completed(), 0u);
        FrameDestroy(m_screen);
    }
}

// ---------------------------------------------------------------------------
// The game-account choice.

const wchar_t* const GAME_ACCOUNTS[] = {L"zeta", L"alpha", L"Mid", L"beta"};
// The name the dialog takes as the account already in use. A test sets it before opening the
// choice; an empty name matches none of the accounts.
const wchar_t* s_accountInUse = L"";
const ActDlgChooseAccountTestHooks CHOOSE_HOOKS = {
    [](GcPortalNotifyData* out) {
        *out = {};
        // The list points at the static array above, so there is nothing to free. The 0 returned
        // below means that the list was obtained.
        out->list.names = GAME_ACCOUNTS;
        out->list.count = 4;
        return (uint32_t)0;
    },
    []() { return s_accountInUse; }};

class ActDlgChooseAccountTest : public ActFrLoginTest {
protected:
    void SetUp() override {
        ActFrLoginTest::SetUp();
        ActDlgChooseAccountSetTestHooks(&CHOOSE_HOOKS);
    }
    void TearDown() override {
        ActDlgChooseAccountSetTestHooks(nullptr);
        s_accountInUse = L"";
        ActFrLoginTest::TearDown();
    }
    void OpenChoice() {
        m_choice = FrameCreate(m_host, 0, 6, ActDlgChooseAccountProc, nullptr, L"ChooseAccount");
        ASSERT_TRUE(m_choice);
    }
    uint32_t ChoiceChild(uint32_t code) { return FrameGetChild(m_choice, code); }
    uint32_t ChoiceList() { return CtlViewGetPage(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST)); }
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        TArray<uint32_t> items;
        CtlFrameListGetItems(ChoiceList(), &items, true);
        for (unsigned i = 0; i < items.Count(); ++i) {
            // The question mark remains if an item does not fill in its name, so a failed read
            // shows up in the comparison.
            wchar_t name[64] = L"?";
            FrameSendMessage(items[i], ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME, name, nullptr);
            names.emplace_back(name);
        }
        return names;
    }
    std::wstring Selected() {
        uint32_t code = 0;
        // The selection is an item's code and not a frame, so it is turned into the item's frame
        // first and that frame is then asked for its name.
        if (!CtlFrameListGetSelection(ChoiceList(), &code))
            return L"(none)";
        wchar_t name[64] = L"?";
        FrameSendMessage(CtlFrameListGetItemFrameId(ChoiceList(), code), ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME, name,
                         nullptr);
        return name;
    }
    uint32_t m_choice = 0;
};

TEST_F(ActDlgChooseAccountTest, SortedFirstSelectedAndChosenOnce) {
    OpenChoice();
    // Sorted by character code and not as a dictionary would: the capital M, 0x4D, comes before
    // the small a, 0x61.
    const std::vector<std::wstring> expected = {L"Mid", L"alpha", L"beta", L"zeta"};
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(Selected(), L"Mid");
    const uint32_t ok = ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK);
    EXPECT_TRUE(FrameIsEnabled(ok));
    FrameSendMessage(ok, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    FrameSendMessage(ok, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    // Goes around the button's disabled state and speaks to the dialog directly, so the dialog too
    // has to remember that the choice was already sent.
    FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    size_t chosen = 0;
    for (const ActfrloginNotice& n : s_actfrloginNotices)
        chosen += n.childCode == 6 && n.notifyId == ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CHOSEN;
    EXPECT_EQ(chosen, 1u) << "the token request goes once";
    EXPECT_FALSE(FrameIsEnabled(ok));
}

TEST_F(ActDlgChooseAccountTest, TheAccountInUseKeepsOkDisabled) {
    s_accountInUse = L"Mid";
    OpenChoice();
    // The first account in the sorted list is selected on opening, and here that is the one in
    // use, so there is nothing to switch to and OK starts off.
    EXPECT_EQ(Selected(), L"Mid");
    EXPECT_FALSE(FrameIsEnabled(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK)));
    // Another account may be chosen.
    CtlFrameListSelectItem(ChoiceList(), 2);
    // The selection was made by code, so the notice a click would bring is sent by hand; the
    // dialog judges OK anew when it arrives. Code 2 is beta, counting Mid as 0 and alpha as 1.
    FrameNotifyParent(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST), CTL_FRAMELIST_NOTIFY_SELECTED,
                      reinterpret_cast<void*>((uintptr_t)2), nullptr);
    EXPECT_EQ(Selected(), L"beta");
    EXPECT_TRUE(FrameIsEnabled(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK)));
    // Without a list nothing can be chosen.
    FrameDestroy(m_choice);
    // Without the hooks the dialog asks the client itself, which has no list of accounts in this
    // test.
    ActDlgChooseAccountSetTestHooks(nullptr);
    OpenChoice();
    EXPECT_TRUE(Names().empty());
    EXPECT_FALSE(FrameIsEnabled(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK)));
    FrameNotifyParent(ChoiceChild(ACT_DLG_CHOOSE_ACCOUNT_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_FALSE(s_actfrloginNotices.empty());
    EXPECT_EQ(s_actfrloginNotices.back().notifyId, (uint32_t)ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CANCEL);
}

}  // namespace
