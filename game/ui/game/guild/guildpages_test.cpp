// The roster, alliance and status pages under the UI's root on a recording
// device, following the guild client's messages as the guild client posts
// them: categories that come and go with the rank, collapsed categories kept
// between openings, the 60-second refresh, the member tip, confirmed member
// actions, the alliance buttons and invitation list, and the message of the
// day's editing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "game/const/consttime.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_guildPagesArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_guild_pages_archive"));

// The clock the guild client reads through its services. It moves only when a test changes it, so
// elapsed times are exact.
uint32_t s_pagesNow = 0;
// One entry for each message sent. The tests read the message number at byte 0, the cookie at byte
// 4 and the text from byte 8.
std::vector<std::vector<uint8_t>> s_pagesSent;
// The text is filled for private chat alone; for other codes it stays empty.
struct PagesPosted {
    uint32_t code;
    std::wstring text;
};
std::vector<PagesPosted> s_pagesPosted;

// Child codes the tests walk by.
enum : uint32_t {
    // Values repeat because a code names a child within its own parent. The path to a row is page,
    // member list, categories, the category with the rank as its code, its rows, and then the row
    // with the member's id as its code.
    ROSTER_MEMBERS = 0,
    LIST_CATEGORIES = 0,
    CATEGORY_HEADER = 0,
    CATEGORY_ROWS = 2,
    ROW_MENU = 0,
    ROW_STATE = 2,
    ROW_CONFIRM = 3,
};

// Opens guild pages under a root frame while the tests play the part of the guild client: they
// change the client's context first and then broadcast the message that announces the change. That
// order matters, because a page that looks at the context on hearing a message must find the new
// state there. One page is open at a time, in m_page.
class GuildPagesTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_pagesNow = 0;
        s_pagesSent.clear();
        s_pagesPosted.clear();
        GuildCliServices services = {};
        services.sendData = [](unsigned bytes, const void* data) {
            // The bytes are copied, so the recording does not depend on the sender's buffer after
            // the call.
            const uint8_t* b = static_cast<const uint8_t*>(data);
            s_pagesSent.emplace_back(b, b + bytes);
        };
        services.characterName = [] { return L"Egil"; };
        services.nowMs = [] { return s_pagesNow; };
        GuildCliSetTestHooks(&services);
        GuildUiHooks ui = {};
        ui.broadcast = [](uint32_t code, void* param) {
            PagesPosted p{code, {}};
            // The parameter is read as a string for this code alone, because its type depends on
            // the code.
            if (code == UI_MSG_PRIVATE_CHAT)
                p.text = static_cast<const wchar_t*>(param);
            s_pagesPosted.push_back(p);
        };
        ui.showError = [](uint32_t, const CodedString*) {};
        ui.showChat = [](uint32_t, const CodedString*) {};
        GuildUiSetTestHooks(&ui);
        // Every test gets a new guild context, so members, guilds and invitations do not carry
        // over. The mission context is created once and then kept.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        GuildContextCreate();
        GuildTransactionMgrCreate(m_root);
        Ctx()->ownGuildIndex = 3;
        // Makes the indexes 0 to 7 valid, which has to happen before Guild stores its first entry
        // at index 3.
        Ctx()->guilds.resize(8);
        Guild(3, L"Nordwacht", 40);
        wcscpy(Ctx()->playerName, L"Egil");
    }
    void TearDown() override {
        // The page goes before the manager, the contexts and the hooks, so that they still exist
        // while it is being destroyed.
        if (m_page)
            FrameDestroy(m_page);
        GuildTransactionMgrDestroy();
        GuildContextDestroy();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    static GuildCliContext* Ctx() { return IGuildCliGetContext(); }
    // The index must lie within the resized list, and a guild already stored there is freed. The
    // zeroed record supplies the name's terminator, since at most GUILD_NAME_CHARS - 1 characters
    // are copied. The context owns the guild; the returned pointer is good until the entry is
    // replaced.
    static GuildClient::Guild* Guild(uint32_t index, const wchar_t* name, uint32_t level) {
        auto g = std::make_unique<GuildClient::Guild>();
        memset(g.get(), 0, sizeof(GuildClient::Guild));
        g->index = index;
        g->level = level;
        g->faction = GUILD_FACTION_NONE;
        g->valueD = GUILD_VALUE_D_NONE;
        wcsncpy(g->name, name, GUILD_NAME_CHARS - 1);
        GuildClient::Guild* raw = g.get();
        Ctx()->guilds[index] = std::move(g);
        return raw;
    }
    // A member the way the guild client adds it, with its broadcast.
    GuildMember* Member(const wchar_t* name, uint32_t rank, uint32_t status, uint32_t seenMinutes = 0) {
        auto m = std::make_unique<GuildMember>();
        wcsncpy(m->name, name, GUILD_MEMBER_NAME_CHARS - 1);
        wcsncpy(m->displayName, name, GUILD_MEMBER_NAME_CHARS - 1);
        m->rank = rank;
        m->status = status;
        // The minutes since the member was last seen, counted as of statusTime; the row's shown
        // age grows from there with the test clock.
        m->statusValue = seenMinutes;
        m->statusTime = s_pagesNow;
        GuildMember* raw = m.get();
        // Take receives the ownership and gives the id, so the record has to be in the list before
        // the broadcast. The raw pointer is usable until the id is freed.
        raw->id = Ctx()->members.Take(std::move(m));
        // A rank past the known ones, such as the 9 in a test below, must not be used as an index
        // into the counts.
        if (rank < GUILD_RANKS)
            ++Ctx()->rankCount[rank];
        FrameBroadcastMessage(GUILD_MSG_MEMBER_ADDED, raw, nullptr);
        return raw;
    }
    // The caller changes the member first; the message points to the record as it now stands.
    void Update(GuildMember* member) {
        GuildMemberUpdatedMsg msg = {member, member->statusTime, member->statusValue};
        FrameBroadcastMessage(GUILD_MSG_MEMBER_UPDATED, &msg, nullptr);
    }
    // Sets the player's own rank alone. The member rows and the rank counts stay as they are.
    void Rank(int32_t rank) {
        Ctx()->playerRank = rank;
        uint32_t r = (uint32_t)rank;
        FrameBroadcastMessage(GUILD_MSG_RANK, &r, nullptr);
    }
    // Destroys the page before creating the next one, so what survives a second call was kept
    // outside the page. A failed assertion here leaves this helper but not the calling test.
    void Open(FrameProc proc) {
        if (m_page)
            FrameDestroy(m_page);
        m_page = FrameCreate(m_root, 0, 41, proc, nullptr, nullptr);
        ASSERT_NE(m_page, 0u);
    }
    // The result is 0 when the rank has no category at present, which Row relies on.
    uint32_t Category(uint32_t rank) const {
        const uint32_t categories = FrameGetChild(FrameGetChild(m_page, ROSTER_MEMBERS), LIST_CATEGORIES);
        return CtlFrameListGetItemFrameId(categories, rank);
    }
    // The items' codes are the ranks, so the result reads as the categories from top to bottom.
    std::vector<uint32_t> CategoryOrder() const {
        const uint32_t categories = FrameGetChild(FrameGetChild(m_page, ROSTER_MEMBERS), LIST_CATEGORIES);
        TArray<uint32_t> items;
        CtlFrameListGetItems(categories, &items, true);
        std::vector<uint32_t> ranks;
        for (unsigned k = 0; k < items.Count(); ++k)
            ranks.push_back(FrameGetCode(items[k]));
        return ranks;
    }
    // Searches under the member's present rank. After a change of rank it therefore looks in the
    // new category, even before the page has been told.
    uint32_t Row(const GuildMember* member) const {
        const uint32_t category = Category(member->rank);
        return category ? CtlFrameListGetItemFrameId(FrameGetChild(category, CATEGORY_ROWS), member->id) : 0;
    }
    // The rows' codes are member ids, so the order can be compared without reading any text.
    std::vector<uint32_t> RowOrder(uint32_t rank) const {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(Category(rank), CATEGORY_ROWS), &items, true);
        std::vector<uint32_t> ids;
        for (unsigned k = 0; k < items.Count(); ++k)
            ids.push_back(FrameGetCode(items[k]));
        return ids;
    }
    // Reads the encoded text, to be compared with what TextEncode gives; Plain reads the text as
    // characters, for marks the test has set itself. Both turn an empty array into an empty string
    // without touching its pointer.
    static std::wstring Coded(uint32_t text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::wstring Plain(uint32_t text) {
        TArray<wchar_t> plain;
        CtlTextGetText(text, &plain);
        return plain.Count() ? std::wstring(plain.Ptr()) : std::wstring();
    }
    // Hands the timer message straight to the frame, so no test has to wait for real time to pass.
    void Timer(uint32_t frame) {
        FrameMsgTimer timer = {0, 60};
        IFrameSend(FrameFromId(frame), FRAME_MSG_TIMER, &timer, nullptr);
    }
    // Copies the bytes because a position in the buffer need not be aligned for a 32-bit read. At
    // least four bytes must follow the position.
    static uint32_t Word(const std::vector<uint8_t>& message, size_t at) {
        uint32_t word = 0;
        memcpy(&word, message.data() + at, 4);
        return word;
    }

    uint32_t m_page = 0;
};

// ---------------------------------------------------------------------------
// The roster.

TEST_F(GuildPagesTest, EveryPageOpensForEveryRank) {
    Member(L"Egil", 5, 1);
    Member(L"Gast", 1, 0, 5);
    uint8_t guid[GUILD_GUID_BYTES] = {3};
    // Gives the alliance page an entry of its own to show, with the player's guild 3 leading.
    IGuildAddAlliance(3, guid, GUILD_ALLIANCE_LEADING, 0);
    for (int32_t rank : {0, 1, 3, 4, 5}) {
        Ctx()->playerRank = rank;
        for (FrameProc proc : {GuildRosterProc, GuildStatusProc, GuildAllianceProc}) {
            // The assertion is caught and returned, so a failure is reported with its expression
            // and place. Five ranks and three pages make 15 openings, each replacing the page
            // before.
            const auto failure = vhtest::CatchAssertion([&] { Open(proc); });
            ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        }
    }
}

TEST_F(GuildPagesTest, GuestAndInvitedGroupsFollowTheRank) {
    Ctx()->playerRank = 4;
    Member(L"Egil", 4, 1);
    Member(L"Bo", 3, 0, 30);
    Member(L"Lead", 5, 1);
    Open(GuildRosterProc);
    // Officers see categories 1 and 2 even when empty, in the rank order.
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));
    // A member does not: empty ones go.
    Rank(3);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{5, 4, 3}));
    Rank(4);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));
    // A guest keeps its group when the rank drops.
    const GuildMember* guest = Member(L"Gast", 1, 1);
    Rank(3);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{5, 4, 3, 1}));
    // Guests have no state column.
    ASSERT_NE(Row(guest), 0u);
    EXPECT_EQ(FrameGetChild(Row(guest), ROW_STATE), 0u);
    // The id is copied before the member is freed, since the removal message still needs it and
    // guest no longer points to anything then.
    uint32_t id = guest->id;
    // Undoes by hand what Member did, the count as well as the record, before the pages hear about
    // it.
    --Ctx()->rankCount[1];
    Ctx()->members.Free(id);
    FrameBroadcastMessage(GUILD_MSG_MEMBER_REMOVED, &id, nullptr);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{5, 4, 3}));
}

TEST_F(GuildPagesTest, RowsMoveWithTheirRankAndUnknownRanksGoLast) {
    Ctx()->playerRank = 3;
    GuildMember* bo = Member(L"Bo", 3, 1);
    Open(GuildRosterProc);
    ASSERT_NE(Row(bo), 0u);
    // A hostile rank: its own category, last, without a heading.
    const GuildMember* odd = Member(L"Odd", 9, 1);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{3, 9}));
    EXPECT_NE(Row(odd), 0u);
    // Promoted: the row moves and the emptied category goes.
    bo->rank = 4;
    Update(bo);
    EXPECT_EQ(CategoryOrder(), (std::vector<uint32_t>{4, 9}));
    EXPECT_NE(Row(bo), 0u);
}

TEST_F(GuildPagesTest, RowOrderAndTheSixtySecondRefresh) {
    Ctx()->playerRank = 3;
    s_pagesNow = 1000;
    // Offline for 300, 180 and 59 minutes. Sorting by name would put these three in the opposite
    // order, so the check below really tests the times.
    const GuildMember* fiveHours = Member(L"Alf", 3, 0, 300);
    const GuildMember* threeHours = Member(L"Cara", 3, 0, 180);
    const GuildMember* recent = Member(L"Zed", 3, 0, 59);
    const GuildMember* online = Member(L"Ulf", 3, 1);
    Open(GuildRosterProc);
    // The online member comes first, then the offline ones from the most recently seen to the
    // longest away.
    EXPECT_EQ(RowOrder(3), (std::vector<uint32_t>{online->id, recent->id, threeHours->id, fiveHours->id}));
    // The state frames are looked up once and reused after the refresh, so the refresh has to
    // change the text in place for the checks to hold.
    const uint32_t recentState = FrameGetChild(Row(recent), ROW_STATE);
    const uint32_t oldState = FrameGetChild(Row(threeHours), ROW_STATE);
    const uint32_t onlineState = FrameGetChild(Row(online), ROW_STATE);
    ASSERT_NE(recentState, 0u);
    EXPECT_EQ(Coded(recentState), std::wstring(ConstTimeFormatElapsedDesc(TimeUnitCount{TIME_UNIT_MINUTES, 59})));
    // A mark in every column shows which ones the refresh draws again.
    for (uint32_t state : {recentState, oldState, onlineState})
        CtlTextSetText(state, L"mark");
    // After 30 seconds nothing changed: nothing is drawn.
    s_pagesNow += 30000;
    // The clock is at 31000 here, 30 seconds after the members were added, so 59 minutes are still
    // 59.
    Timer(m_page);
    EXPECT_EQ(Plain(recentState), L"mark");
    EXPECT_EQ(Plain(oldState), L"mark");
    EXPECT_EQ(Plain(onlineState), L"mark");
    // After a minute the 59 minutes became an hour; 3 hours stay.
    s_pagesNow += 30000;
    // Now 60000 ms have passed since the members were added. 59 minutes become 60 and are told as
    // one hour, while 180 become 181 and are still told as three hours, so that text keeps its
    // mark.
    Timer(m_page);
    EXPECT_EQ(Coded(recentState), std::wstring(ConstTimeFormatElapsedDesc(TimeUnitCount{TIME_UNIT_HOURS, 1})));
    EXPECT_EQ(Plain(oldState), L"mark");
    EXPECT_EQ(Plain(onlineState), L"mark");
    EXPECT_EQ(RowOrder(3), (std::vector<uint32_t>{online->id, recent->id, threeHours->id, fiveHours->id}));
}

TEST_F(GuildPagesTest, CollapsedCategoriesStayCollapsedAfterReopening) {
    Ctx()->playerRank = 3;
    const GuildMember* bo = Member(L"Bo", 3, 1);
    Open(GuildRosterProc);
    uint32_t category = Category(3);
    ASSERT_NE(category, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(category, CATEGORY_ROWS)));
    // The header reports its new state in the parameter: null for closed, 1 for open as further
    // down.
    FrameNotifyParent(FrameGetChild(category, CATEGORY_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category, CATEGORY_ROWS)));
    // One bit for each rank. It lies in the guild context and not in the page, which is why it
    // outlasts the reopening.
    EXPECT_EQ(GuildContextGet()->memberCollapsed, 1u << 3);
    Open(GuildRosterProc);
    category = Category(3);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(category, CATEGORY_ROWS)));
    // Starts as 1, so that the 0 checked below must have come from the header's answer.
    uint32_t open = 1;
    FrameSendMessage(FrameGetChild(category, CATEGORY_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);
    // The row exists although its category is collapsed: collapsing hides the rows and does not
    // remove them.
    EXPECT_NE(Row(bo), 0u);
    FrameNotifyParent(FrameGetChild(category, CATEGORY_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN,
                      reinterpret_cast<void*>(1), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(category, CATEGORY_ROWS)));
    EXPECT_EQ(GuildContextGet()->memberCollapsed, 0u);
}

TEST_F(GuildPagesTest, TipRefreshesAtOnceForItsMember) {
    GuildMember* bo = Member(L"Bo", 3, 1);
    GuildMember* other = Member(L"Cara", 3, 1);
    uint32_t id = bo->id;
    // Created directly and not through Open, because the tip takes the member's id as its
    // parameter.
    m_page = FrameCreate(m_root, 0, 41, GuildMemberTipProc, &id, nullptr);
    ASSERT_NE(m_page, 0u);
    EXPECT_EQ(Coded(FrameGetChild(m_page, 0)), std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Bo"}})));
    // The second line is hidden while the shown name and the member's name are the same; after the
    // change to "Bo the Bold" it appears.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, 1)));
    // Changed before the other member's update is sent. A tip that refreshed on any member's
    // message would show the new name too early and fail the next check.
    wcscpy(bo->displayName, L"Bo the Bold");
    // Another member's change leaves it.
    Update(other);
    EXPECT_EQ(Coded(FrameGetChild(m_page, 0)), std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Bo"}})));
    Update(bo);
    EXPECT_EQ(Coded(FrameGetChild(m_page, 0)), std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Bo the Bold"}})));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, 1)));
}

TEST_F(GuildPagesTest, ConfirmedMemberActionReachesTheServerWithItsCookie) {
    Ctx()->playerRank = 5;
    Member(L"Egil", 5, 1);
    const GuildMember* bo = Member(L"Bo", 4, 1);
    Open(GuildRosterProc);
    const uint32_t row = Row(bo);
    ASSERT_NE(row, 0u);
    const uint32_t menu = FrameGetChild(row, ROW_MENU);
    // A player of rank 5 has actions for an online member of rank 4, so the menu can be opened.
    EXPECT_TRUE(FrameIsEnabled(menu));
    // Private chat at once, with the shown name.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(19), nullptr);
    ASSERT_EQ(s_pagesPosted.size(), 1u);
    EXPECT_EQ(s_pagesPosted[0].code, (uint32_t)UI_MSG_PRIVATE_CHAT);
    EXPECT_EQ(s_pagesPosted[0].text, L"Bo");
    // Private chat needs no confirmation, so no box may have appeared.
    EXPECT_EQ(FrameGetChild(row, ROW_CONFIRM), 0u);
    // Kicking asks first; cancelling forgets it.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(13), nullptr);
    uint32_t box = FrameGetChild(row, ROW_CONFIRM);
    ASSERT_NE(box, 0u);
    // Button 4 cancels and button 6 confirms, as in the invite editor's box. After cancelling, the
    // box must be gone and nothing sent, so the second try starts from the beginning.
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_4, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(row, ROW_CONFIRM), 0u);
    EXPECT_TRUE(s_pagesSent.empty());
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(13), nullptr);
    box = FrameGetChild(row, ROW_CONFIRM);
    ASSERT_NE(box, 0u);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr);
    ASSERT_EQ(s_pagesSent.size(), 1u);
    // The live test expects the same message number for transaction type 13, the value chosen in
    // the menu here.
    EXPECT_EQ(Word(s_pagesSent[0], 0), 184u);
    // The cookie in the message is the transaction's id, so the manager must know it as pending
    // until a result arrives.
    const uint32_t cookie = Word(s_pagesSent[0], 4);
    EXPECT_TRUE(GuildTransactionIsPending(cookie));
    // The name begins right after the two leading words, at byte 8.
    EXPECT_EQ(s_pagesSent[0][8], 'B');
}

TEST_F(GuildPagesTest, MenuOpensWithTheEntriesOfTheRules) {
    Ctx()->playerRank = 4;
    const GuildMember* bo = Member(L"Bo", 3, 0, 10);
    Open(GuildRosterProc);
    const uint32_t menu = FrameGetChild(Row(bo), ROW_MENU);
    ASSERT_NE(menu, 0u);
    uint32_t face = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &face);
    ASSERT_NE(face, 0u);
    // Plays a press on the menu's own button; the list and its entries are looked up after this.
    FrameNotifyParent(face, FRAME_NOTIFY_EX + 1, nullptr, nullptr);
    const uint32_t list = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST);
    ASSERT_NE(list, 0u);
    TArray<uint32_t> entries;
    CtlFrameListGetItems(list, &entries, true);
    std::vector<uint32_t> values;
    for (unsigned k = 0; k < entries.Count(); ++k)
        values.push_back(FrameGetUserData(entries[k]));
    // The order counts too. Value 19, the private chat used with an online member above, is not
    // expected for this offline one.
    EXPECT_EQ(values, (std::vector<uint32_t>{16, 13}));
    // An offline member of the same rank: the button is disabled.
    const GuildMember* peer = Member(L"Cara", 4, 0, 10);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Row(peer), ROW_MENU)));
}

// ---------------------------------------------------------------------------
// The alliance page.

class GuildAlliancePageTest : public GuildPagesTest {
protected:
    // The first byte of the guid is the guild's index, so the guilds of a test differ. The entry
    // is then looked up again, because the message has to carry the client's own record; if the
    // client did not keep it, nothing is broadcast.
    void Ally(uint32_t guild, uint32_t state) {
        uint8_t guid[GUILD_GUID_BYTES] = {(uint8_t)guild};
        IGuildAddAlliance(guild, guid, state, 0);
        // The guild client posts through its services; here the frames hear it.
        const GuildAllianceEntry* entry = GuildCliNextAllianceEntry(nullptr);
        while (entry && entry->guild != guild)
            entry = GuildCliNextAllianceEntry(entry);
        if (entry)
            FrameBroadcastMessage(GUILD_MSG_ALLIANCE_ADDED, const_cast<GuildAllianceEntry*>(entry), nullptr);
    }
    // The categories sit two levels down, as on the roster, but their codes are alliance states
    // and not ranks.
    uint32_t Categories() const { return FrameGetChild(FrameGetChild(m_page, 0), 0); }
    std::vector<uint32_t> States() const {
        TArray<uint32_t> items;
        CtlFrameListGetItems(Categories(), &items, true);
        std::vector<uint32_t> states;
        for (unsigned k = 0; k < items.Count(); ++k)
            states.push_back(FrameGetCode(items[k]));
        return states;
    }
    // Goes from the state's category to its rows, which are its child 2, and on to the row whose
    // code is the guild's index. It gives 0 when there is no such row.
    uint32_t GuildRow(uint32_t state, uint32_t guild) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(CtlFrameListGetItemFrameId(Categories(), state), 2), guild);
    }
    // Notification 7 from a row is what the page takes as its selection. The guild must be listed
    // under this state, or the assertion ends the helper.
    void Select(uint32_t state, uint32_t guild) {
        const uint32_t row = GuildRow(state, guild);
        ASSERT_NE(row, 0u);
        FrameNotifyParent(row, 7, nullptr, nullptr);
    }
    uint32_t Button(uint32_t code) const { return FrameGetChild(m_page, code); }
};

TEST_F(GuildAlliancePageTest, CategoriesByStateAndHostileStatesNotListed) {
    Ctx()->playerRank = 5;
    Guild(5, L"Birke", 45);
    Guild(6, L"Adler", 30);
    Guild(7, L"Eiche", 10);
    Ally(3, GUILD_ALLIANCE_LEADING);
    // Entries added before opening test what the page reads from the client; those added
    // afterwards arrive as messages.
    Ally(5, GUILD_ALLIANCE_MEMBER);
    Open(GuildAllianceProc);
    // The leader keeps the invited guilds' category even when empty.
    EXPECT_EQ(States(), (std::vector<uint32_t>{3, 2, 1}));
    Ally(6, GUILD_ALLIANCE_MEMBER);
    Ally(7, 5);  // a state the page does not know
    EXPECT_EQ(States(), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(GuildRow(2, 7), 0u);
    // Rows by name within the category.
    TArray<uint32_t> rows;
    CtlFrameListGetItems(FrameGetChild(CtlFrameListGetItemFrameId(Categories(), 2), 2), &rows, true);
    ASSERT_EQ(rows.Count(), 2u);
    // Adler comes before Birke although Birke was added first, so the order is by name and not by
    // arrival or index.
    EXPECT_EQ(FrameGetCode(rows[0]), 6u);
    EXPECT_EQ(FrameGetCode(rows[1]), 5u);
    // An officer does not keep it.
    Rank(4);
    EXPECT_EQ(States(), (std::vector<uint32_t>{3, 2}));
    // A removed guild goes with its row.
    uint32_t index = 6;
    // Just the message is sent, with the guild's index; the client's own entry for guild 6 is left
    // alone.
    FrameBroadcastMessage(GUILD_MSG_ALLIANCE_REMOVED, &index, nullptr);
    EXPECT_EQ(GuildRow(2, 6), 0u);
    EXPECT_NE(GuildRow(2, 5), 0u);
}

TEST_F(GuildAlliancePageTest, PendingTransactionDisablesEveryButtonUntilItsResult) {
    Ctx()->playerRank = 5;
    Guild(5, L"Birke", 45);
    Guild(6, L"Adler", 39);
    Ally(3, GUILD_ALLIANCE_LEADING);
    Ally(5, GUILD_ALLIANCE_MEMBER);
    Ally(6, GUILD_ALLIANCE_INVITED);
    Open(GuildAllianceProc);
    const uint32_t remove = Button(GUILD_ALLIANCE_BTN_REMOVE);
    const uint32_t cancel = Button(GUILD_ALLIANCE_BTN_CANCEL);
    const uint32_t travel = Button(GUILD_ALLIANCE_BTN_TRAVEL);
    ASSERT_NE(remove, 0u);
    EXPECT_FALSE(FrameIsEnabled(remove));  // nothing selected
    Select(2, 5);
    EXPECT_TRUE(FrameIsShown(remove));
    EXPECT_TRUE(FrameIsEnabled(remove));
    EXPECT_FALSE(FrameIsShown(cancel));
    // The page need not have a travel button, so it is checked only when found.
    if (travel) {
        EXPECT_TRUE(FrameIsEnabled(travel));
    }
    // The invited guild: cancel instead of remove; no travel.
    Select(1, 6);
    EXPECT_FALSE(FrameIsShown(remove));
    EXPECT_TRUE(FrameIsEnabled(cancel));
    if (travel) {
        EXPECT_FALSE(FrameIsEnabled(travel));
    }
    // Confirmed: message 189 goes out and every button waits.
    FrameNotifyParent(cancel, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    // Child 8 is the page's confirmation box. Until it is answered, no message has gone out.
    const uint32_t box = FrameGetChild(m_page, 8);
    ASSERT_NE(box, 0u);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr);
    ASSERT_EQ(s_pagesSent.size(), 1u);
    EXPECT_EQ(Word(s_pagesSent[0], 0), 189u);
    const uint32_t cookie = Word(s_pagesSent[0], 4);
    EXPECT_NE(cookie, 0u);
    // Codes without a button are skipped, so the loop holds for whichever buttons the page has
    // created.
    for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code < GUILD_ALLIANCE_BTN_END; ++code) {
        if (const uint32_t button = Button(code)) {
            EXPECT_FALSE(FrameIsEnabled(button)) << code;
        }
    }
    // Selecting another row works out the buttons again, and the pending transaction must still
    // hold them back.
    Select(2, 5);
    EXPECT_FALSE(FrameIsEnabled(remove));
    // Another transaction's result changes nothing; its own frees them.
    uint32_t other[2] = {cookie + 7, 0};
    FrameBroadcastMessage(GUILD_MSG_RESULT, other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(remove));
    uint32_t done[2] = {cookie, 30};
    // The transaction is completed before the result is broadcast, so it is no longer pending when
    // the page hears of it and frees its buttons.
    GuildTransactionComplete(cookie, 30);
    FrameBroadcastMessage(GUILD_MSG_RESULT, done, nullptr);
    EXPECT_TRUE(FrameIsEnabled(remove));
}

TEST_F(GuildAlliancePageTest, InvitationListComesWithTheFirstAndGoesWithTheLast) {
    Ctx()->playerRank = 5;
    Ally(3, GUILD_ALLIANCE_LEADING);
    Open(GuildAllianceProc);
    EXPECT_EQ(FrameGetChild(m_page, 2), 0u);
    // Does the client's work in its order: store the record, raise the count for its kind, then
    // tell the frames. The zeroed record ends the copied name.
    auto add = [](uint32_t kind) {
        auto invite = std::make_unique<GuildInvite>();
        memset(invite.get(), 0, sizeof(GuildInvite));
        invite->kind = kind;
        wcscpy(invite->guildName, L"Halle");
        GuildInvite* raw = invite.get();
        raw->id = Ctx()->invites.Take(std::move(invite));
        ++Ctx()->inviteCount[kind];
        FrameBroadcastMessage(GUILD_MSG_INVITE_ADDED, raw, nullptr);
        return raw->id;
    };
    auto drop = [](uint32_t id) {
        // The kind is read from the record, so the count has to be lowered before the record is
        // freed.
        --Ctx()->inviteCount[Ctx()->invites.Get(id)->kind];
        Ctx()->invites.Free(id);
        FrameBroadcastMessage(GUILD_MSG_INVITE_REMOVED, &id, nullptr);
    };
    const uint32_t guest = add(GUILD_INVITE_GUEST);
    // A guest invitation does not bring up the list on the alliance page; the first alliance
    // invitation does.
    EXPECT_EQ(FrameGetChild(m_page, 2), 0u);
    const uint32_t first = add(GUILD_INVITE_ALLIANCE);
    const uint32_t list = FrameGetChild(m_page, 2);
    ASSERT_NE(list, 0u);
    const uint32_t second = add(GUILD_INVITE_ALLIANCE);
    // The same frame id shows that the list was kept and not built anew for the second invitation.
    EXPECT_EQ(FrameGetChild(m_page, 2), list);
    drop(first);
    EXPECT_EQ(FrameGetChild(m_page, 2), list);
    drop(guest);
    // One alliance invitation is left, so neither the first one's removal nor the guest's may take
    // the list away.
    EXPECT_EQ(FrameGetChild(m_page, 2), list);
    drop(second);
    EXPECT_EQ(FrameGetChild(m_page, 2), 0u);
}

// ---------------------------------------------------------------------------
// The message of the day and the history.

class GuildMotdTest : public GuildPagesTest {
protected:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The buffer is larger than the longest permitted message, so a text one character too long
    // would be seen by the length check and not be cut off here.
    std::wstring EditText() const {
        wchar_t text[GUILD_MOTD_CHARS + 2] = {};
        CtlEditGetText(Child(2), text, GUILD_MOTD_CHARS + 2);
        return text;
    }
    // At most one character less than the field is copied, so the last position is not written and
    // has to be zero already. Shorter texts are padded with zeros by wcsncpy and leave nothing of
    // the old one behind.
    void Motd(const wchar_t* text, const wchar_t* author) {
        wcsncpy(Ctx()->motd, text, GUILD_MOTD_CHARS - 1);
        wcsncpy(Ctx()->motdAuthor, author, GUILD_MEMBER_NAME_CHARS - 1);
        GuildMotdMsg msg = {Ctx()->motd, Ctx()->motdAuthor};
        FrameBroadcastMessage(GUILD_MSG_MOTD, &msg, nullptr);
    }
    // Buttons 3 to 5 belong to editing: in these tests 3 starts it and 5 submits.
    void Press(uint32_t code) { FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
};

TEST_F(GuildMotdTest, MemberReadsWithoutButtons) {
    Ctx()->playerRank = 3;
    wcscpy(Ctx()->motd, L"<c=@Warning>Meet at the hall");
    wcscpy(Ctx()->motdAuthor, L"Lead");
    Open(GuildMotdProc);
    EXPECT_EQ(EditText(), L"<c=@Warning>Meet at the hall");  // plain text, as it came
    EXPECT_EQ(Coded(Child(1)), std::wstring(TextEncode(579, {{TEXT_PARAM_STR1, L"Lead"}})));
    // The buttons exist for a member too, but hidden, so the test asks whether they are shown and
    // not whether they are there.
    for (uint32_t code : {3u, 4u, 5u})
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
    EXPECT_EQ(CtlEditGetReadOnly(Child(2)), 1u);
    // Enter does nothing for a member.
    FrameNotifyParent(Child(2), 9, nullptr, nullptr);
    EXPECT_TRUE(s_pagesSent.empty());
}

TEST_F(GuildMotdTest, OfficerEditsSubmitsWithEnterAndCancelsWithEscape) {
    Ctx()->playerRank = 4;
    wcscpy(Ctx()->motd, L"Old");
    Open(GuildMotdProc);
    EXPECT_TRUE(FrameIsShown(Child(3)));
    EXPECT_TRUE(FrameIsEnabled(Child(3)));
    // Until editing starts, just the edit button can be used; pressing it turns the three states
    // round.
    EXPECT_FALSE(FrameIsEnabled(Child(4)));
    EXPECT_FALSE(FrameIsEnabled(Child(5)));
    Press(3);
    EXPECT_EQ(CtlEditGetReadOnly(Child(2)), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(4)));
    EXPECT_TRUE(FrameIsEnabled(Child(5)));
    EXPECT_FALSE(FrameIsEnabled(Child(3)));
    // While editing, the author line gives way to text 578; leaving the editor brings the author
    // back.
    EXPECT_EQ(Coded(Child(1)), std::wstring(TextEncodeId(578)));
    // A change arriving while editing waits; Escape cancels and shows it.
    CtlEditSetText(Child(2), L"Draft");
    Motd(L"Newer", L"Lead");
    // The draft stays in the box although the context already holds the newer message.
    EXPECT_EQ(EditText(), L"Draft");
    FrameNotifyParent(Child(2), 10, nullptr, nullptr);
    // Cancelling reads the context again and does not restore the text from before editing, so the
    // newer message appears.
    EXPECT_EQ(EditText(), L"Newer");
    EXPECT_EQ(CtlEditGetReadOnly(Child(2)), 1u);
    EXPECT_EQ(Coded(Child(1)), std::wstring(TextEncode(579, {{TEXT_PARAM_STR1, L"Lead"}})));
    EXPECT_TRUE(s_pagesSent.empty());
    // Enter submits: message 188 with the text.
    Press(3);
    CtlEditSetText(Child(2), L"Raid tonight");
    FrameNotifyParent(Child(2), 9, nullptr, nullptr);
    ASSERT_EQ(s_pagesSent.size(), 1u);
    EXPECT_EQ(Word(s_pagesSent[0], 0), 188u);
    // The second word is 0 here, where a member action carries its transaction's cookie.
    EXPECT_EQ(Word(s_pagesSent[0], 4), 0u);
    // The text field has its full size however short the text is: two leading words of four bytes
    // and then two bytes for each character.
    EXPECT_EQ(s_pagesSent[0].size(), 8u + 2 * GUILD_MOTD_CHARS);
    EXPECT_EQ(s_pagesSent[0][8], 'R');
    // The player's own name appears right after submitting; no message from the client is needed
    // for it.
    EXPECT_EQ(Coded(Child(1)), std::wstring(TextEncode(579, {{TEXT_PARAM_STR1, L"Egil"}})));
    EXPECT_EQ(CtlEditGetReadOnly(Child(2)), 1u);
    EXPECT_FALSE(FrameIsEnabled(Child(5)));
    // An empty message shows the empty author line.
    Press(3);
    CtlEditSetText(Child(2), L"");
    Press(5);
    // With no message there is no author to name, so the line gets text 0.
    EXPECT_EQ(Coded(Child(1)), std::wstring(TextEncodeId(0)));
}

TEST_F(GuildMotdTest, DemotedWhileEditingReturnsToReading) {
    Ctx()->playerRank = 4;
    wcscpy(Ctx()->motd, L"Old");
    Open(GuildMotdProc);
    Press(3);
    CtlEditSetText(Child(2), L"Draft");
    // Losing the rank ends the editing: the draft is dropped, the stored message returns and
    // nothing is sent.
    Rank(3);
    EXPECT_EQ(EditText(), L"Old");
    EXPECT_EQ(CtlEditGetReadOnly(Child(2)), 1u);
    for (uint32_t code : {3u, 4u, 5u})
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
    EXPECT_TRUE(s_pagesSent.empty());
}

TEST_F(GuildMotdTest, FullLengthMessageIsKeptWithinItsField) {
    Ctx()->playerRank = 5;
    // The longest text that fits the field together with its terminator.
    const std::wstring full(GUILD_MOTD_CHARS - 1, L'x');
    Motd(full.c_str(), L"Lead");
    Open(GuildMotdProc);
    EXPECT_EQ(EditText(), full);
    // The longest message the box takes goes out in its 256-character field.
    Press(3);
    const std::wstring typed(GUILD_MOTD_CHARS + 40, L'y');
    CtlEditSetText(Child(2), typed.c_str());
    // The box has its own limit and must shorten what it is given before the message is built.
    EXPECT_LE(EditText().size(), (size_t)GUILD_MOTD_CHARS);
    Press(5);
    ASSERT_EQ(s_pagesSent.size(), 1u);
    EXPECT_EQ(s_pagesSent[0].size(), 8u + 2 * GUILD_MOTD_CHARS);
    // The last two positions of the field show where the text ends. With 256 characters, position
    // 254 at byte 516 still holds a 'y' and position 255 at byte 518 is the terminating zero.
    EXPECT_EQ(s_pagesSent[0][8 + 2 * (GUILD_MOTD_CHARS - 2)], 'y');
    EXPECT_EQ(s_pagesSent[0][8 + 2 * (GUILD_MOTD_CHARS - 1)], 0);
}

TEST_F(GuildMotdTest, HistoryRowsNewestFirst) {
    for (const wchar_t* text : {L"Founded", L"Level 20"}) {
        auto event = std::make_unique<GuildEvent>();
        memset(event.get(), 0, sizeof(GuildEvent));
        wcscpy(event->text, text);
        // The position is the event's place in the history, counted from 0 for the oldest.
        event->position = (uint32_t)Ctx()->history.size();
        Ctx()->history.push_back(std::move(event));
    }
    Open(GuildHistoryProc);
    const uint32_t list = Child(1);
    auto rows = [&] {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, true);
        std::vector<std::wstring> texts;
        for (unsigned k = 0; k < items.Count(); ++k)
            texts.push_back(Coded(items[k]));
        return texts;
    };
    auto row = [](const wchar_t* text) {
        // The events are zeroed apart from text and position, so their date is the one for day and
        // minute 0.
        const std::wstring date(ConstTimeFormatDateShort(OsTimeFromDayMinute(0), true));
        return std::wstring(TextEncode(31279, {{TEXT_PARAM_CODED1, date.c_str()}, {TEXT_PARAM_STR1 + 1, text}}));
    };
    // The history holds the oldest event first, and the page shows it the other way round.
    EXPECT_EQ(rows(), (std::vector<std::wstring>{row(L"Level 20"), row(L"Founded")}));
    GuildEvent event = {};
    wcscpy(event.text, L"Allied");
    // The event is broadcast without being added to the history, and its position is 0. It must go
    // to the top because it arrived last, with the older rows left in place.
    FrameBroadcastMessage(GUILD_MSG_HISTORY, &event, nullptr);
    EXPECT_EQ(rows(), (std::vector<std::wstring>{row(L"Allied"), row(L"Level 20"), row(L"Founded")}));
}

}  // namespace
