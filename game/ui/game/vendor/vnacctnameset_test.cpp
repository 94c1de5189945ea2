// The account name page with the auth server's character summaries in the
// game connection's table, the real character client (messages recorded)
// and the chat's broadcast recorded: which names are listed and marked,
// when Choose is enabled, the typed confirmation, message 76 and the
// answers.
#include <cwchar>
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/uierror.h"

namespace {

using namespace vendortest;

// Filled by the broadcast hook as (channel, text) pairs. It is shared by all the tests in the
// process, so SetUp empties it before each one.
std::vector<std::pair<uint32_t, std::wstring>> s_vnaLines;
// CommSetTestHooks gets this table's address, so it must outlive the fixture, which its namespace
// scope ensures. Other broadcast messages are dropped, and a null text is recorded as an empty
// string because a std::wstring must not be built from a null pointer.
const CommServices VNA_COMM_HOOKS = [] {
    CommServices services = {};
    services.broadcast = [](uint32_t msgId, void* param) {
        if (msgId == COMM_MSG_LINE) {
            const auto* line = static_cast<const CommChatLine*>(param);
            s_vnaLines.push_back({line->channel, line->text ? line->text : L""});
        }
    };
    return services;
}();

// A nonzero deletion makes an entry that the tests expect the page to leave out. The copy is
// bounded by the array, so a name shorter than the array is padded with zeros, while one that
// fills it would have no terminator.
GcCharSummary VnaSummary(const wchar_t* name, uint32_t deletion = 0) {
    GcCharSummary summary = {};
    summary.deletion = deletion;
    std::wcsncpy(summary.name, name, sizeof(summary.name) / sizeof(summary.name[0]));
    return summary;
}

class VnAcctNameTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before its setup is relied on. TearDown still runs in that case.
        if (HasFatalFailure())
            return;
        s_vnaLines.clear();
        CommSetTestHooks(&VNA_COMM_HOOKS);
        g_gcApiCharacters.Truncate(0);
        // The playing character is not in the summaries unless a test puts it there, so this name
        // shows up as an extra row in the expected lists.
        ICharCliGetContext()->players[VT_PLAYER].charName.Set(L"Mira Vane");
    }
    void TearDown() override {
        // The page goes first, while the character context and the chat hooks it may use are still
        // in place. The validity check covers a page that has already been destroyed.
        if (m_page && FrameIsValid(m_page))
            FrameDestroy(m_page);
        g_gcApiCharacters.Truncate(0);
        CharCliContext* context = ICharCliGetContext();
        // Frees what AccountName allocated; deleting null is harmless when a test set no name. The
        // pointer is cleared so that the next test starts without an account name and does not
        // reuse freed memory.
        delete context->acctNameData;
        context->acctNameData = nullptr;
        CommSetTestHooks(nullptr);
        VendorTest::TearDown();
    }
    static void Characters(std::vector<GcCharSummary> summaries) {
        g_gcApiCharacters.Truncate(0);
        for (const auto& s : summaries)
            g_gcApiCharacters.Add(s);
    }
    // Allocates the data on the first call and reuses it afterwards. The context holds the pointer
    // and TearDown deletes it.
    static void AccountName(const wchar_t* name) {
        CharCliContext* context = ICharCliGetContext();
        if (!context->acctNameData)
            context->acctNameData = new CharAcctNameData{};
        context->acctNameData->name.Set(name);
    }
    uint32_t Open() {
        const Offer offer(CHAR_TRANSACTION_ACCT_NAME_SET, VT_NPC, 1);
        m_page = FrameCreate(m_view, 0, 1, VnAcctNameSetProc, const_cast<VendorTabDesc*>(offer.Get()), nullptr);
        FrameSetRect(m_page, {0, 0}, {500, 500});
        FrameLayoutPass();
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t List() const { return Child(VN_ACCT_NAME_CHILD_LIST); }
    // The rows in list order: their names and whether they carry the marker.
    std::vector<std::pair<std::wstring, bool>> Rows() const {
        TArray<uint32_t> rows;
        // The rows belong to the page inside the scrolling view, so that page is asked for them
        // and not the view itself.
        CtlFrameListGetItems(CtlViewGetPage(List()), &rows, true);
        std::vector<std::pair<std::wstring, bool>> names;
        for (uint32_t i = 0; i < rows.Count(); ++i) {
            // One element more than the longest name and zeroed beforehand, so a name of full
            // length can still be read as a terminated string.
            wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};
            FrameSendMessage(rows[i], VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, name);
            // The marker is a child frame of the row, so a lookup that yields 0 means the row is
            // not marked.
            names.push_back({name, FrameGetChild(rows[i], VN_ACCT_NAME_ROW_CHILD_CURRENT) != 0});
        }
        return names;
    }
    // Selects the row of a name.
    void Choose(const wchar_t* name) const {
        // The row is searched by name because sorting separates a row's position from its code;
        // the selection is then made by code. A missing name is reported as a nonfatal failure, so
        // the test carries on with its former selection.
        TArray<uint32_t> rows;
        CtlFrameListGetItems(CtlViewGetPage(List()), &rows, true);
        for (uint32_t i = 0; i < rows.Count(); ++i) {
            wchar_t rowName[VN_ACCT_NAME_CHARS + 1] = {};
            FrameSendMessage(rows[i], VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, rowName);
            if (std::wcscmp(rowName, name) == 0) {
                CtlFrameListSelectItem(List(), FrameGetCode(rows[i]));
                return;
            }
        }
        ADD_FAILURE() << "no row of the name";
    }
    bool ChooseEnabled() const { return FrameIsEnabled(Child(VN_ACCT_NAME_CHILD_CHOOSE)); }
    // Yields 0 while no confirmation is open, which the tests use to tell whether the box is
    // there.
    uint32_t Box() const { return Child(VN_ACCT_NAME_CHILD_CONFIRM); }
    void Type(const wchar_t* text) const {
        const uint32_t edit = FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_EDIT);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
        // The box hears of the change as the edit tells it of typing.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    bool BoxChooseEnabled() const { return FrameIsEnabled(FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_CHOOSE)); }

    uint32_t m_page = 0;
};

TEST_F(VnAcctNameTest, ThePlayingCharacterIsListedAndTheListSortedByName) {
    // Three of the four summaries are listed, as the one with a deletion value is skipped. The
    // skipped entry still uses up a number: the added playing character is looked up under code 4
    // below, not 3.
    Characters({VnaSummary(L"Zoe Rain"), VnaSummary(L"Aldo Fenn"), VnaSummary(L"Gone Away", 3600),
                VnaSummary(L"Kest Olm")});
    Open();
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(Rows(), (R{{L"Aldo Fenn", false}, {L"Kest Olm", false}, {L"Mira Vane", false}, {L"Zoe Rain", false}}));
    // The added row takes the code after the summaries read.
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(), 4));
    // Without an account name every name can be chosen; the first is selected.
    EXPECT_TRUE(ChooseEnabled());
    Choose(L"Zoe Rain");
    EXPECT_TRUE(ChooseEnabled());
}

TEST_F(VnAcctNameTest, PlayingCharacterAmongTheSummariesIsListedOnce) {
    Characters({VnaSummary(L"Mira Vane"), VnaSummary(L"Bel Ash")});
    // The context's name carries a bracketed suffix that the summary lacks. The two must still
    // count as one character, giving two rows instead of three, shown without the suffix.
    ICharCliGetContext()->players[VT_PLAYER].charName.Set(L"Mira Vane [guild]");
    Open();
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(Rows(), (R{{L"Bel Ash", false}, {L"Mira Vane", false}}));
}

TEST_F(VnAcctNameTest, SummaryNamesAreBoundedAndTerminated) {
    // A name filling all 20 characters without a terminator.
    GcCharSummary full = {};
    // Writes every element, the last included, so reading the name as an ordinary terminated
    // string would run past the array.
    for (auto& c : full.name)
        c = L'x';
    Characters({full});
    Open();
    const auto rows = Rows();
    // Fatal because rows[1] is read next. The second row is the playing character, whose "M" sorts
    // before "x", so the long name is at index 1.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first, std::wstring(20, L'x'));
}

TEST_F(VnAcctNameTest, TheCurrentAccountNameIsMarkedAndCannotBeChosenAgain) {
    Characters({VnaSummary(L"Aldo Fenn"), VnaSummary(L"Kest Olm")});
    AccountName(L"Kest Olm");
    Open();
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(Rows(), (R{{L"Aldo Fenn", false}, {L"Kest Olm", true}, {L"Mira Vane", false}}));
    // The first row, Aldo Fenn, is selected on opening and differs from the account name, so
    // Choose starts enabled.
    EXPECT_TRUE(ChooseEnabled());
    Choose(L"Kest Olm");
    EXPECT_FALSE(ChooseEnabled());
    Choose(L"Mira Vane");
    EXPECT_TRUE(ChooseEnabled());
}

TEST_F(VnAcctNameTest, ConfirmationNeedsTheExactNameAndCancelReenablesChoose) {
    Characters({VnaSummary(L"Aldo Fenn")});
    Open();
    Choose(L"Aldo Fenn");
    Click(Child(VN_ACCT_NAME_CHILD_CHOOSE));
    ASSERT_TRUE(Box());
    EXPECT_FALSE(ChooseEnabled());
    EXPECT_FALSE(BoxChooseEnabled());
    // The wrong entries cover a name one letter short, a different last letter and a different
    // letter in the middle. The empty text follows the exact name on purpose: it shows that the
    // button is disabled again after having been enabled.
    const struct {
        const wchar_t* typed;
        bool enabled;
    } cases[] = {{L"Aldo Fen", false}, {L"Aldo Fenx", false}, {L"Aldo Fenm", false},
                 {L"Aldo Penn", false}, {L"Aldo Fenn", true}, {L"", false}};
    for (const auto& c : cases) {
        Type(c.typed);
        wchar_t shown[64] = {};
        CtlEditGetText(FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_EDIT), shown, 64);
        EXPECT_EQ(BoxChooseEnabled(), c.enabled) << "typed \"" << std::string(c.typed, c.typed + wcslen(c.typed))
                                                 << "\", the box holds " << std::string(shown, shown + wcslen(shown));
    }
    Click(FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_CANCEL));
    EXPECT_FALSE(Box());
    EXPECT_TRUE(ChooseEnabled());
    // Neither typing the right name nor cancelling may send anything to the server.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(VnAcctNameTest, ConfirmedNameIsSentAndSuccessPrintsItAndCloses) {
    Characters({VnaSummary(L"Aldo Fenn")});
    Open();
    Choose(L"Aldo Fenn");
    Click(Child(VN_ACCT_NAME_CHILD_CHOOSE));
    Type(L"Aldo Fenn");
    Click(FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_CHOOSE));
    EXPECT_FALSE(Box());
    EXPECT_FALSE(ChooseEnabled()) << "nothing more while the choice is out";
    const auto sent = Sent();
    // Fatal checks, since the words of the first message are indexed below.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0], 76u);
    EXPECT_EQ(sent[0][1], 0u);

    // Another service's answer and a failure that is not ours change nothing.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_BUY);
    EXPECT_TRUE(s_vnaLines.empty());
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_ACCT_NAME_SET);
    ASSERT_EQ(s_vnaLines.size(), 1u);
    EXPECT_EQ(s_vnaLines[0].first, 10u);
    // The expected line is encoded from the same text id and name parameter, so the comparison
    // covers the whole encoded string and not just the name in it.
    TextWordArray expected;
    TextBufferEncode(&expected, 58769, {{TEXT_PARAM_STR1, L"Aldo Fenn"}});
    EXPECT_EQ(s_vnaLines[0].second, std::wstring(expected.Ptr()));
}

TEST_F(VnAcctNameTest, RefusalShowsTheErrorAndTheNameCanBeChosenAgain) {
    Characters({VnaSummary(L"Aldo Fenn")});
    Open();
    // No row is chosen first: Aldo Fenn sorts before Mira Vane and is therefore the one selected
    // on opening, so it is the name to type.
    Click(Child(VN_ACCT_NAME_CHILD_CHOOSE));
    Type(L"Aldo Fenn");
    Click(FrameGetChild(Box(), VN_ACCT_NAME_BOX_CHILD_CHOOSE));
    ASSERT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_ACCT_NAME_SET, 2);
    EXPECT_TRUE(Child(VN_ACCT_NAME_CHILD_ERROR));
    EXPECT_TRUE(ChooseEnabled());
    EXPECT_TRUE(s_vnaLines.empty());
    // A late success after the refusal is ignored.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_ACCT_NAME_SET);
    EXPECT_TRUE(s_vnaLines.empty());
}

}  // namespace
