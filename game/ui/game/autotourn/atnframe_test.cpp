// The tournament window's frames under the UI's root on a recording device,
// over the real mission client's tables: the instance chosen and
// remembered, the window's announcements, the 5-second poll, the list page's
// rows, selection and detail pane, the parties page's categories, pairs,
// collapse and empty texts, hostile values, and the account value row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event.h"
#include "game/char/charplayer.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/game/autotourn/atn_test.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

using atntest::Party;
using atntest::Tourn;

::testing::Environment* const s_atnFrameArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_atn_frame_archive"));

// What the window announced with 0x10000188.
std::vector<uint32_t> s_atnShown;
int AtnShownListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == ATN_MSG_SHOWN && param) {
        s_atnShown.push_back(*static_cast<const uint32_t*>(param));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class AtnFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        IMissionCliGetContext()->tournDisplayed->clear();
        IMissionCliGetContext()->tournEntries.clear();
        atntest::InstallMissionHooks();
        AtnContextCreate();
        s_atnShown.clear();
        const uint32_t listener = FrameCreate(m_root, 0, 41, AtnShownListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, ATN_MSG_SHOWN);
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        AtnContextDestroy();
        IMissionCliGetContext()->tournDisplayed->clear();
        MissionCliSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }

    void Open() {
        m_window = FrameCreate(m_root, 0, 40, AutoTournProc, nullptr, nullptr);
        FrameSetRect(m_window, {10.0f, 10.0f}, {m_width, m_height});
    }
    AtnWindowState State() const {
        AtnWindowState state = {};
        FrameSendMessage(m_window, ATN_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    uint32_t Parties() const { return FrameGetChild(m_window, ATN_CHILD_PARTIES); }
    uint32_t ListPage() const { return FrameGetChild(m_window, ATN_CHILD_LIST); }
    uint32_t TournList() const { return FrameGetChild(ListPage(), ATN_LIST_CHILD_LIST); }
    uint32_t TournView() const { return FrameGetChild(TournList(), ATN_TLIST_CHILD_FRAMES); }
    uint32_t PartyList() const { return FrameGetChild(Parties(), ATN_PARTIES_CHILD_LIST); }
    uint32_t PartyView() const { return FrameGetChild(PartyList(), ATN_PLIST_CHILD_FRAMES); }
    // The list page's view of a tournament, as the player picks it.
    void View(uint32_t id) { FrameNotifyParent(ListPage(), ATN_LIST_NOTIFY_VIEW, (void*)(uintptr_t)id, nullptr); }
    void Table() { FrameBroadcastMessage(MISSION_MSG_TOURN_TABLE, nullptr, nullptr); }

    std::vector<uint32_t> Codes(uint32_t list) const {
        std::vector<uint32_t> codes;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_REL_AFTER, at, &item, &code);
        }
        return codes;
    }
    CtlFrameListSelection Selection() const {
        CtlFrameListSelection selection = {0, 0};
        FrameSendMessage(TournView(), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }
    static std::wstring Coded(uint32_t text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::wstring MlCoded(uint32_t text) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }

    // ms of UI time in steps; the mission client's clock goes along.
    void Run(uint32_t ms, uint32_t step = 100) {
        for (uint32_t done = 0; done < ms; done += step) {
            atntest::NowMs() += step;
            uint32_t consumed = 0;
            uint32_t result[2] = {};
            EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
            IFrameOnElapsed(&elapsedHdr, &step);
            EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
            IFrameOnUpdate(&updateHdr, &step);
        }
    }

    uint32_t m_window = 0;
    float m_width = 640.0f, m_height = 600.0f;
};

// ---------------------------------------------------------------------------
// The window.

TEST_F(AtnFrameTest, InstanceChoiceIsRememberedAcrossOpeningsUntilTheReset) {
    Tourn seven;
    seven.id = 7;
    atntest::AddTourn(seven);
    Tourn eight;
    eight.id = 8;
    atntest::AddTourn(eight);
    atntest::Register(8, 3);
    Open();
    EXPECT_EQ(s_atnShown, std::vector<uint32_t>{1});
    uint32_t shown = 0;
    FrameBroadcastMessage(ATN_MSG_QUERY_SHOWN, nullptr, &shown);
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);

    // Never viewed, not registered: instance 1. The player picks 4.
    View(7);
    EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_PARTIES);
    EXPECT_EQ(State().instance, 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK)));
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_INSTANCE, (void*)(uintptr_t)4, nullptr);
    EXPECT_EQ(State().instance, 4u);
    EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(Parties(), ATN_PARTIES_CHILD_INSTANCES)), 3u);
    // Never viewed, registered at 3: instance 3.
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_BACK, nullptr, nullptr);
    EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);
    View(8);
    EXPECT_EQ(State().instance, 3u);

    // The memory outlives the window.
    FrameDestroy(m_window);
    m_window = 0;
    EXPECT_EQ(s_atnShown, (std::vector<uint32_t>{1, 0}));
    shown = 0;
    FrameBroadcastMessage(ATN_MSG_QUERY_SHOWN, nullptr, &shown);
    EXPECT_EQ(shown, 0u);
    Open();
    // Message 70 opens the parties page without a back button.
    FrameSendMessage(m_window, ATN_MSG_SHOW_TOURNAMENT, (void*)(uintptr_t)7, nullptr);
    EXPECT_EQ(State().instance, 4u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_BACK)));

    // The game view's reset forgets it.
    AtnContextReset();
    FrameSendMessage(m_window, ATN_MSG_SHOW_TOURNAMENT, (void*)(uintptr_t)7, nullptr);
    EXPECT_EQ(State().instance, 1u);
    // A remembered instance above the count is not taken.
    AtnContextSetInstance(8, 9);
    FrameSendMessage(m_window, ATN_MSG_SHOW_TOURNAMENT, (void*)(uintptr_t)8, nullptr);
    EXPECT_EQ(State().instance, 3u);
}

TEST_F(AtnFrameTest, PollsOncePerFiveSecondsOnlyWhileThePartiesPageIsShown) {
    Tourn seven;
    seven.id = 7;
    atntest::AddTourn(seven);
    atntest::SetParties(7, 1, {Party{}});
    Open();
    Run(12000);
    EXPECT_TRUE(atntest::Watches().empty());
    // Opening the page polls at once, then every 5 s (the steps' sum of
    // float seconds may need one more step: each check leaves 200 ms).
    View(7);
    EXPECT_EQ(atntest::Watches(), std::vector<std::string>{"148 7 1 0"});
    Run(4800);
    EXPECT_EQ(atntest::Watches().size(), 1u);
    Run(400);  // 5.2 s
    EXPECT_EQ(atntest::Watches().size(), 2u);
    Run(4700);  // 9.9 s
    EXPECT_EQ(atntest::Watches().size(), 2u);
    Run(500);  // 10.4 s
    EXPECT_EQ(atntest::Watches().size(), 3u);
    // An arriving list restarts the timer without a request.
    Run(2000);  // 12.4 s
    const uint32_t round[2] = {7, 1};
    FrameBroadcastMessage(MISSION_MSG_TOURN_ROUND, const_cast<uint32_t*>(round), nullptr);
    EXPECT_EQ(atntest::Watches().size(), 3u);
    Run(4700);  // 17.1 s: without the restart the tick of 15 s had come
    EXPECT_EQ(atntest::Watches().size(), 3u);
    Run(600);
    EXPECT_EQ(atntest::Watches().size(), 4u);
    // So does a changed table; a list of another instance does not.
    Run(2000);
    Table();
    const uint32_t other[2] = {7, 2};
    FrameBroadcastMessage(MISSION_MSG_TOURN_ROUND, const_cast<uint32_t*>(other), nullptr);
    Run(4700);
    EXPECT_EQ(atntest::Watches().size(), 4u);
    Run(600);
    EXPECT_EQ(atntest::Watches().size(), 5u);
    // Back on the list page: none.
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_BACK, nullptr, nullptr);
    Run(20000);
    EXPECT_EQ(atntest::Watches().size(), 5u);
}

TEST_F(AtnFrameTest, ATournamentThatLeavesTheTableReturnsOrCloses) {
    Tourn seven;
    seven.id = 7;
    atntest::AddTourn(seven);
    Open();
    View(7);
    atntest::RemoveTourn(7);
    Table();
    EXPECT_EQ(State().page, (uint32_t)ATN_PAGE_LIST);
    // Opened by message 70, the window closes instead.
    atntest::AddTourn(seven);
    FrameSendMessage(m_window, ATN_MSG_SHOW_TOURNAMENT, (void*)(uintptr_t)7, nullptr);
    atntest::RemoveTourn(7);
    Table();
    Run(200);
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(s_atnShown, (std::vector<uint32_t>{1, 0}));
}

// ---------------------------------------------------------------------------
// The list page.

TEST_F(AtnFrameTest, ListRowsSortSelectAndFollowTheTable) {
    Tourn t;
    t.id = 5;
    t.start = 300;
    atntest::AddTourn(t);
    t.id = 9;
    t.start = 100;
    atntest::AddTourn(t);
    t.id = 3;
    t.start = 100;
    atntest::AddTourn(t);
    Open();
    EXPECT_EQ(Codes(TournView()), (std::vector<uint32_t>{3, 9, 5}));
    // The first refill selects the first row and enables the view button.
    EXPECT_TRUE(Selection().hasSelection);
    EXPECT_EQ(Selection().code, 3u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(ListPage(), ATN_LIST_CHILD_VIEW)));
    // Later refills keep the selection.
    CtlFrameListSelectItem(TournView(), 9);
    Table();
    EXPECT_EQ(Selection().code, 9u);
    // A tournament that left the table loses its row; a moved start moves it.
    atntest::RemoveTourn(5);
    t.id = 3;
    t.start = 500;
    atntest::AddTourn(t);
    Table();
    EXPECT_EQ(Codes(TournView()), (std::vector<uint32_t>{9, 3}));
    EXPECT_EQ(Selection().code, 9u);
    // The selected tournament leaves: no selection, the button disabled.
    atntest::RemoveTourn(9);
    Table();
    EXPECT_EQ(Codes(TournView()), std::vector<uint32_t>{3});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(ListPage(), ATN_LIST_CHILD_VIEW)));
    // Registration marks.
    atntest::Register(3, 2);
    FrameBroadcastMessage(MISSION_MSG_TOURN_ENTRIES, nullptr, nullptr);
    const uint32_t row = CtlFrameListGetItemFrameId(TournView(), 3);
    ASSERT_NE(row, 0u);
    const uint32_t mark = FrameGetChild(row, ATN_ROW_CHILD_MARK);
    ASSERT_NE(mark, 0u);
    EXPECT_EQ(Coded(mark), std::wstring(TextEncodeId(65453)));
    IMissionCliGetContext()->tournEntries.clear();
    FrameBroadcastMessage(MISSION_MSG_TOURN_ENTRIES, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(row, ATN_ROW_CHILD_MARK), 0u);
    // The table empties: so does the list.
    atntest::RemoveTourn(3);
    Table();
    EXPECT_TRUE(Codes(TournView()).empty());
}

TEST_F(AtnFrameTest, DetailPaneShowsTheSelectedTournamentAndGivesWayToTheList) {
    Tourn t;
    t.id = 4;
    t.type = 1;
    t.description = 4444;
    t.end = 794016000u;  // March
    t.entry = 0;
    atntest::AddTourn(t);
    Open();
    const uint32_t detail = FrameGetChild(TournList(), ATN_TLIST_CHILD_DETAIL);
    AtnTourn read = {};
    ASSERT_TRUE(AtnTournRead(4, &read));
    EXPECT_EQ(MlCoded(FrameGetChild(detail, ATN_DETAIL_CHILD_DESCRIPTION)),
              std::wstring(AtnTournGetDescription(read)));
    EXPECT_EQ(Coded(FrameGetChild(detail, ATN_DETAIL_CHILD_TITLE)), std::wstring(AtnTournGetTitle(read)));
    // No entry value, no entry line.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, ATN_DETAIL_CHILD_ENTRY)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, ATN_DETAIL_CHILD_TICKET)));
    // The pane's room: hidden when it would take more than half the height.
    const struct {
        float pane, available, height;
    } rooms[] = {{100.0f, 300.0f, 100.0f}, {150.0f, 300.0f, 150.0f}, {151.0f, 300.0f, 0.0f}, {10.0f, 0.0f, 0.0f},
                 {0.0f, 0.0f, 0.0f}};
    for (const auto& room : rooms)
        EXPECT_EQ(AtnDetailPaneHeight(room.pane, room.available), room.height) << room.pane << " " << room.available;
}

// ---------------------------------------------------------------------------
// The parties page.

class AtnPartiesTest : public AtnFrameTest {
protected:
    // The category items of the party list and a category's rows.
    std::vector<uint32_t> Categories() const { return Codes(PartyView()); }
    uint32_t Category(uint32_t code) const { return CtlFrameListGetItemFrameId(PartyView(), code); }
    uint32_t Rows(uint32_t code) const { return FrameGetChild(Category(code), ATN_CAT_CHILD_ROWS); }
    std::vector<uint32_t> RowFrames(uint32_t code) const {
        std::vector<uint32_t> frames;
        for (uint32_t c : Codes(Rows(code)))
            frames.push_back(CtlFrameListGetItemFrameId(Rows(code), c));
        return frames;
    }
    bool ColumnHeaderShown() const {
        uint32_t header = 0;
        FrameSendMessage(PartyView(), CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        return header && FrameIsShown(header);
    }
    std::wstring EmptyText() const {
        const uint32_t empty = FrameGetChild(PartyList(), ATN_PLIST_CHILD_EMPTY);
        uint32_t text = 0;
        FrameSendMessage(empty, CTL_VIEW_MSG_GET_PAGE, nullptr, &text);
        return FrameIsShown(empty) ? Coded(text) : std::wstring();
    }
    static uint32_t Color(uint32_t text) {
        GrColor color = {};
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color.argb;
    }
};

TEST_F(AtnPartiesTest, RegistrationListsNamesOnlyInOneGroupWithoutHeaders) {
    Tourn t;
    t.id = 7;
    t.period = 1;
    atntest::AddTourn(t);
    Party a;
    a.name = L"Ash";
    Party b;
    b.name = L"Birch";
    b.opponent = 0;
    atntest::SetParties(7, 1, {a, b});
    Open();
    View(7);
    EXPECT_EQ(Categories(), std::vector<uint32_t>{0});
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(0), ATN_CAT_CHILD_HEADER)));
    EXPECT_FALSE(ColumnHeaderShown());
    const std::vector<uint32_t> rows = RowFrames(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Coded(FrameGetChild(rows[1], ATN_PROW_CHILD_NAME)),
              std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Birch"}})));
    for (uint32_t code : {ATN_PROW_CHILD_FIRST, ATN_PROW_CHILD_RECORD, ATN_PROW_CHILD_RATING, ATN_PROW_CHILD_STATUS})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(rows[0], code))) << code;
    // The sort menu is hidden in registration.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_SORT)));
    // An empty instance: text 61758.
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_INSTANCE, (void*)(uintptr_t)2, nullptr);
    EXPECT_EQ(EmptyText(), std::wstring(TextEncodeId(61758)));
    EXPECT_FALSE(FrameIsShown(PartyView()));
}

TEST_F(AtnPartiesTest, RunningListsPairsThenEveryoneGreyAndRemembersTheCollapse) {
    Tourn t;
    t.id = 7;
    t.period = 2;
    t.rounds = 3;
    t.current = 1;
    atntest::AddTourn(t);
    std::vector<Party> parties(4);
    parties[0].opponent = 2;
    parties[2].opponent = 0;
    parties[1].opponent = 0;  // not named back
    parties[3].stillIn = 0;
    atntest::SetParties(7, 1, parties);
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, ATN_SORT_PAIRED);
    Open();
    View(7);
    EXPECT_TRUE(ColumnHeaderShown());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_CHILD_SORT)));
    EXPECT_EQ(Categories(), (std::vector<uint32_t>{1, 2}));
    // Still in: the pair, then the unpaired party.
    EXPECT_EQ(RowFrames(1).size(), 3u);
    const std::vector<uint32_t> all = RowFrames(2);
    ASSERT_EQ(all.size(), 4u);
    for (uint32_t row : all)
        EXPECT_EQ(Color(FrameGetChild(row, ATN_PROW_CHILD_NAME)), 0xffa0a0a0u);
    EXPECT_EQ(Color(FrameGetChild(RowFrames(1)[0], ATN_PROW_CHILD_NAME)), 0xfff0f0f0u);

    // Collapsing category 2 sets flag preference 1 and holds on the next
    // showing.
    EXPECT_EQ(PrefGetFlag(ATN_PREF_FLAG_CATEGORY2_COLLAPSED), 0u);
    FrameNotifyParent(FrameGetChild(Category(2), ATN_CAT_CHILD_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN, nullptr,
                      nullptr);
    EXPECT_EQ(PrefGetFlag(ATN_PREF_FLAG_CATEGORY2_COLLAPSED), 1u);
    EXPECT_FALSE(FrameIsShown(Rows(2)));
    FrameDestroy(m_window);
    Open();
    View(7);
    EXPECT_FALSE(FrameIsShown(Rows(2)));
    EXPECT_TRUE(FrameIsShown(Rows(1)));
    uint32_t open = 1;
    FrameSendMessage(FrameGetChild(Category(2), ATN_CAT_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);

    // The plain sort: a menu choice stores it and lists without pairs.
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_SORT, (void*)(uintptr_t)ATN_SORT_PLAIN, nullptr);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), (uint32_t)ATN_SORT_PLAIN);
    EXPECT_EQ(RowFrames(1).size(), 3u);
    // An empty instance while running: text 61759.
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_INSTANCE, (void*)(uintptr_t)3, nullptr);
    EXPECT_EQ(EmptyText(), std::wstring(TextEncodeId(61759)));
}

// Hostile values: a tournament id near the top, ticket type 40, an opponent
// index of 99 among three parties, an instance count of 65535.
TEST_F(AtnPartiesTest, HostileValuesNeverReachAnAssertion) {
    Tourn t;
    t.id = 0x7FFFFFFF;
    t.period = 3;
    t.rounds = 2;
    t.current = 2;
    t.ticketType = 40;
    t.instances = 0xFFFF;
    t.entry = 0xFFFFFFFF;
    atntest::AddTourn(t);
    std::vector<Party> parties(3);
    parties[0].opponent = 99;
    parties[1].opponent = 0x7FFFFFFF;
    parties[2].opponent = 2;
    parties[2].status = 0xFF;
    atntest::SetParties(0x7FFFFFFF, 1, parties);
    Open();
    View(0x7FFFFFFF);
    EXPECT_EQ(State().tournId, 0x7FFFFFFFu);
    EXPECT_EQ(Categories(), std::vector<uint32_t>{2});
    // Every party unpaired, in index order.
    EXPECT_EQ(RowFrames(2).size(), 3u);
    // The drop list lists the instances the mission client can hold.
    EXPECT_LE(CtlDropListGetCount(FrameGetChild(Parties(), ATN_PARTIES_CHILD_INSTANCES)), 255u);
    FrameNotifyParent(Parties(), ATN_PARTIES_NOTIFY_INSTANCE, (void*)(uintptr_t)0xFFFF, nullptr);
    EXPECT_EQ(State().instance, 0xFFFFu);
    EXPECT_EQ(AtnContextGetCount(), 1u);
}

// ---------------------------------------------------------------------------
// The account value row.

TEST_F(AtnFrameTest, AccountValueRowsFollowTheRecord) {
    uint32_t kinds[3] = {3, 0, 9};
    uint32_t rows[3];
    for (uint32_t k = 0; k < 3; ++k)
        rows[k] = FrameCreate(m_root, 0, 50 + k, AccountValueRowProc, &kinds[k], nullptr);
    const auto value = [](uint32_t row) {
        const uint32_t stat = FrameGetChild(row, ACCOUNT_VALUE_ROW_CHILD_STAT);
        return Coded(FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE));
    };
    const auto name = [](uint32_t row) {
        const uint32_t stat = FrameGetChild(row, ACCOUNT_VALUE_ROW_CHILD_STAT);
        return Coded(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME));
    };
    // Made before the record: the name only.
    EXPECT_EQ(name(rows[0]), std::wstring(TextEncodeId(59949)));
    EXPECT_EQ(value(rows[0]), std::wstring());
    EXPECT_EQ(name(rows[2]), std::wstring(TextEncodeId(100298)));
    CharCliOnAcctNameData(L"Ada", 10, 20, 30, 0, 0, 60);
    // Kind 3 shows counter 4, zero: text 63456; kind 0 counter 5, zero: 0.
    EXPECT_EQ(value(rows[0]), std::wstring(TextEncodeId(63456)));
    EXPECT_EQ(value(rows[1]), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 0u}})));
    EXPECT_EQ(value(rows[2]), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 0u}})));
    CharCliOnAcctNameData(L"Ada", 10, 20, 30, 40, 50, 60);
    EXPECT_EQ(value(rows[0]), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 40u}})));
    EXPECT_EQ(value(rows[1]), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 50u}})));
    // A row made after the record shows it at once.
    uint32_t five = 5;
    const uint32_t late = FrameCreate(m_root, 0, 60, AccountValueRowProc, &five, nullptr);
    EXPECT_EQ(value(late), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 10u}})));
    for (uint32_t row : rows)
        FrameDestroy(row);
    FrameDestroy(late);
    const struct {
        uint32_t kind, name, tip, counter;
    } table[] = {{0, 68595, 68596, 5}, {1, 61663, 63127, 2}, {2, 68598, 68599, 6},
                 {3, 59949, 63129, 4}, {4, 59950, 63130, 3}, {5, 61664, 63131, 1}, {6, 100298, 100298, 0}};
    for (const auto& row : table) {
        const AccountValueKind kind = AccountValueGetKind(row.kind);
        EXPECT_EQ(kind.nameText, row.name);
        EXPECT_EQ(kind.tipText, row.tip);
        EXPECT_EQ(kind.counter, row.counter);
    }
}

}  // namespace
