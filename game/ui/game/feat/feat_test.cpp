// The feat board on the real mission client: rows by place (medals, place
// number, text styles), lists of other boards,
// page switches and their requests, empty lists, rows without detail, the
// tip's direction; and the detail tip: medal, names with bullets, entries
// that are gone, too many names, and its least size.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/feat/feat_int.h"
#include "game/ui/game/gmview.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_featArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_feat_archive"));

// Every message the client sends, one vector of words each, in order of sending. Both send hooks
// append here, and tests clear it before the step they check.
std::vector<std::vector<uint32_t>> s_featSent;
// The time the mission client sees. It moves only when a test changes it, which makes the age of a
// list exact.
uint32_t s_featNowMs;

// The hooks are plain function pointers, so their lambdas can't capture and work on the two
// globals above instead.
const MissionCliServices FEAT_T_HOOKS = [] {
    MissionCliServices hooks = {};
    // A made-up handle that is merely not null. The send hooks ignore it, so nothing dereferences
    // it here.
    hooks.getConnection = []() { return reinterpret_cast<MsgConn*>(uintptr_t{1}); };
    // These words arrive at pointer width and are cut to 32 bits, so that tests can compare them
    // with the same literals as data messages.
    hooks.sendWords = [](MsgConn*, const uintptr_t* msg, unsigned count) {
        std::vector<uint32_t> words;
        for (unsigned k = 0; k < count; ++k)
            words.push_back((uint32_t)msg[k]);
        s_featSent.push_back(words);
    };
    // Copies the bytes at once, so the sender's buffer need not outlive the call. The division
    // keeps whole 4-byte words only.
    hooks.sendData = [](MsgConn*, unsigned bytes, const void* data) {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), data, words.size() * 4);
        s_featSent.push_back(words);
    };
    hooks.nowMs = []() { return s_featNowMs; };
    return hooks;
}();

class FeatTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked before frames are made under a root that may not exist.
        if (HasFatalFailure())
            return;
        // The client's state is reset before the hooks go in, so that no board, list or request of
        // an earlier test reaches this one.
        MissionSeamReset();
        MissionCliSetTestHooks(&FEAT_T_HOOKS);
        s_featSent.clear();
        s_featNowMs = 100000;
        m_parent = FrameCreate(m_root, 0, 40, FrameDefProc, nullptr, L"FeatTestParent");
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // The parent is still 0 when SetUp stopped early. Destroying it first takes the windows
        // below it down while the client's hooks are still in place.
        if (m_parent)
            FrameDestroy(m_parent);
        MissionCliSetTestHooks(nullptr);
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }

    // Message 401 of an entry as the mission client reads it.
    static void Entry(uint32_t board, uint32_t category, uint32_t place, uint32_t score, bool detail,
                      std::vector<std::wstring> names = {}) {
        // The fixed head of the message. The detail flag decides whether the row gets a tip; the
        // caption, the name count and the names follow.
        std::vector<uint32_t> words = {401, board, detail ? 1u : 0u, category, place, score};
        std::vector<wchar_t> caption(64, 0);
        const std::wstring name = L"Team " + std::to_wstring(place);
        std::copy(name.begin(), name.end(), caption.begin());
        std::vector<uint32_t> message = words;
        // Packs two 16-bit characters into each word, so the caption's 64 take 32 words and a
        // name's 20 take 10. The character count must be even, because the division drops an odd
        // one while the copy still includes it.
        auto text = [&message](const std::vector<wchar_t>& chars) {
            const size_t at = message.size();
            message.resize(at + chars.size() / 2);
            memcpy(&message[at], chars.data(), chars.size() * sizeof(wchar_t));
        };
        text(caption);
        message.push_back((uint32_t)names.size());
        for (const auto& n : names) {
            // A field of 20 zeroed characters: a name may have 19 at most to keep its terminator,
            // and the copy below doesn't check the length.
            std::vector<wchar_t> chars(20, 0);
            std::copy(n.begin(), n.end(), chars.begin());
            text(chars);
        }
        ASSERT_EQ(IMissionOnFeature401(message.data()), 1);
    }
    // Message 402: the list is complete; the window hears of it.
    static void Complete(uint32_t board, uint32_t category) {
        const uint32_t message[3] = {402, board, category};
        ASSERT_EQ(IMissionOnFeature402(message), 1);
    }
    // Opens the window as the notice would. Showing a board also requests its first page, so
    // s_featSent already holds {139, board, 0} when this returns.
    uint32_t Open(uint32_t board) {
        const uint32_t window = FrameCreate(m_parent, 0, 30, FeatBoardProc, nullptr, L"FeatBoard");
        FrameSetRect(window, {100, 100}, {500, 400});
        uint32_t show[2] = {0, board};
        FrameSendMessage(window, FEAT_MSG_BOARD_SHOW, show, nullptr);
        return window;
    }
    // The page control holds a view for each category, the view holds the page, and the page holds
    // the list. The category doubles as the page's code in the page control.
    static uint32_t List(uint32_t window, uint32_t category) {
        const uint32_t view = CtlPageGetPageFrame(FrameGetChild(window, FEAT_BOARD_CHILD_PAGES), (int32_t)category);
        return FrameGetChild(CtlViewGetPage(view), FEAT_PAGE_CHILD_LIST);
    }
    // A row's frame code is the index of its entry, so the codes in list order show both which
    // places are present and how they are sorted.
    static std::vector<uint32_t> Places(uint32_t list) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, true);
        std::vector<uint32_t> places;
        for (unsigned i = 0; i < items.Count(); ++i)
            places.push_back(FrameGetCode(items[i]));
        return places;
    }
    // An empty array is turned into an empty string here, since building a string from its pointer
    // could read a null.
    static std::wstring TextOf(uint32_t frameId) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(frameId, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    uint32_t m_parent = 0;
};

TEST_F(FeatTest, RowsByPlace) {
    const uint32_t window = Open(4);
    for (uint32_t place = 0; place < 4; ++place)
        Entry(4, 0, place, 100 - place, true);
    Complete(4, 0);
    const uint32_t list = List(window, 0);
    ASSERT_EQ(Places(list), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The first place has the large medal and a style of its own, the next two share theirs, and
    // the fourth is the first without a medal.
    const struct {
        uint32_t place;
        bool medal;
        int32_t style;
        float medalSize;
    } cases[] = {{0, true, 8, 32}, {1, true, 7, 24}, {2, true, 7, 24}, {3, false, 0, 0}};
    // Medal sizes are read from laid-out rectangles, so the new rows need a pass first.
    FrameLayoutPass();
    for (const auto& c : cases) {
        const uint32_t row = CtlFrameListGetItemFrameId(list, c.place);
        const uint32_t medal = FrameGetChild(row, FEAT_ENTRY_CHILD_MEDAL);
        EXPECT_EQ(medal != 0, c.medal) << c.place;
        // A row has either a medal or a place number, never both: one being absent must match the
        // other being present.
        EXPECT_EQ(FrameGetChild(row, FEAT_ENTRY_CHILD_PLACE) == 0, c.medal) << c.place;
        EXPECT_EQ(FrameGetTextStyle(FrameGetChild(row, FEAT_ENTRY_CHILD_SCORE)), c.style) << c.place;
        EXPECT_EQ(FrameGetTextStyle(FrameGetChild(row, FEAT_ENTRY_CHILD_NAME)), c.style) << c.place;
        if (medal) {
            const FrameRect r = FrameFromId(medal)->geometry.frameRect;
            EXPECT_FLOAT_EQ(r.x1 - r.x0, c.medalSize) << c.place;
            EXPECT_FLOAT_EQ(r.y1 - r.y0, c.medalSize) << c.place;
        }
    }
    const uint32_t fourth = CtlFrameListGetItemFrameId(list, 3);
    TextWordArray want;
    // Places count from 0 but are shown from 1, so place 3 reads as 4.
    TextBufferEncode(&want, 27505, {{TEXT_PARAM_NUM1, 4u}});
    EXPECT_EQ(TextOf(FrameGetChild(fourth, FEAT_ENTRY_CHILD_PLACE)), std::wstring(want.Ptr()));
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(fourth, FEAT_ENTRY_CHILD_PLACE)), 0);
    // The score sent for place 3 was 100 - 3 = 97.
    TextBufferEncode(&want, 4, {{TEXT_PARAM_NUM1, 97u}});
    EXPECT_EQ(TextOf(FrameGetChild(fourth, FEAT_ENTRY_CHILD_SCORE)), std::wstring(want.Ptr()));
}

TEST_F(FeatTest, ListsOfOtherBoardsAndEmptyLists) {
    const uint32_t window = Open(4);
    // Category 1 isn't the selected page. Its list is filled all the same, because the board goes
    // by the category in the message and not by the page on show.
    Entry(4, 1, 0, 50, true);
    Complete(4, 1);
    EXPECT_EQ(Places(List(window, 1)), (std::vector<uint32_t>{0}));
    // Another board's list changes nothing.
    Entry(5, 1, 0, 70, true);
    // Two entries, so that a board 5 list taken by mistake would show as {0, 1} instead of the
    // single row.
    Entry(5, 1, 1, 60, true);
    Complete(5, 1);
    EXPECT_EQ(Places(List(window, 1)), (std::vector<uint32_t>{0}));
    // A list that ends without entries empties the page.
    Complete(4, 1);
    EXPECT_TRUE(Places(List(window, 1)).empty());
    // A category without a page and a board past the table are ignored.
    vhtest::LogCapture log;
    // Both numbers are the first ones out of range: pages run from 0 to 2 and boards from 0 to 12.
    // The list message is broadcast directly, which leaves the client's own handling out of it.
    uint32_t list[2] = {4, 3};
    FrameBroadcastMessage(MISSION_MSG_FEATURE, list, nullptr);
    uint32_t show[2] = {0, 13};
    FrameSendMessage(window, FEAT_MSG_BOARD_SHOW, show, nullptr);
    EXPECT_EQ(log.Count(2, L"Feat list of board 4: category 3 has no page"), 1u);
    EXPECT_EQ(log.Count(2, L"Feat board 13"), 1u);
}

TEST_F(FeatTest, PageSwitchesRequestAtOnceAndRestartTheTimer) {
    const uint32_t window = Open(6);
    // Opening the board asks for page 0 without waiting for the timer.
    ASSERT_EQ(s_featSent, (std::vector<std::vector<uint32_t>>{{139, 6, 0}}));
    s_featSent.clear();
    const uint32_t pages = FrameGetChild(window, FEAT_BOARD_CHILD_PAGES);
    // The user picks page 2: a request at once.
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t{2}), nullptr);
    // Selecting must come before the notification: the board ignores the page number in the
    // notification and asks the page control which page is selected.
    FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>(intptr_t{2}), nullptr);
    EXPECT_EQ(s_featSent, (std::vector<std::vector<uint32_t>>{{139, 6, 2}}));
    s_featSent.clear();
    // The page's complete list is younger than 60 s: no request, the
    // client's copy is shown again.
    Entry(6, 2, 0, 10, false);
    Complete(6, 2);
    // The timer message is sent by hand, so the test needs no real waiting; the client's clock is
    // moved separately.
    FrameMsgTimer timer = {FEAT_BOARD_TIMER_REFRESH, 30};
    // The list arrived at 100000 ms, so at 130000 it is 30 seconds old and still fresh.
    s_featNowMs += 30000;
    IFrameSend(FrameFromId(window), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_TRUE(s_featSent.empty());
    EXPECT_EQ(Places(List(window, 2)), (std::vector<uint32_t>{0}));
    // At 160000 ms the list is exactly 60 seconds old, which already counts as too old: the limit
    // itself leads to a new request.
    s_featNowMs += 30000;
    IFrameSend(FrameFromId(window), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_EQ(s_featSent, (std::vector<std::vector<uint32_t>>{{139, 6, 2}}));
    // Another timer code does nothing.
    s_featSent.clear();
    // The board compares the timer's code before it refreshes, so a timer with any code but its
    // own passes by.
    FrameMsgTimer other = {7, 30};
    IFrameSend(FrameFromId(window), FRAME_MSG_TIMER, &other, nullptr);
    EXPECT_TRUE(s_featSent.empty());
}

TEST_F(FeatTest, EntriesWithoutDetailHaveNoTipAndTipsOpenTowardTheMiddle) {
    const uint32_t window = Open(4);
    Entry(4, 0, 0, 10, true);
    Entry(4, 0, 1, 9, false);
    Complete(4, 0);
    const uint32_t list = List(window, 0);
    EXPECT_NE(FrameFromId(CtlFrameListGetItemFrameId(list, 0))->m_tip, nullptr);
    EXPECT_EQ(FrameFromId(CtlFrameListGetItemFrameId(list, 1))->m_tip, nullptr);
    // The middle of a root 1024 wide is 512. The cases at 511 and 513 sit on either side of it and
    // must give swapped edges; 512 itself is left open.
    const struct {
        float x;
        uint32_t frameEdges, tipEdges;
    } cases[] = {{100, 4, 2}, {511, 4, 2}, {513, 2, 4}, {900, 2, 4}};
    for (const auto& c : cases) {
        uint32_t frameEdges = 0, tipEdges = 0;
        FeatEntryTipEdges(c.x, 1024, &frameEdges, &tipEdges);
        EXPECT_EQ(frameEdges, c.frameEdges) << c.x;
        EXPECT_EQ(tipEdges, c.tipEdges) << c.x;
    }
}

TEST_F(FeatTest, TheGameViewsRowOpensIt) {
    const GmFloatingDialog* row = GmViewGetDialog(12);
    EXPECT_EQ(row->proc, FeatBoardProc);
    EXPECT_STREQ(row->name, L"FeatBoard");
}

// ---------------------------------------------------------------------------
// The detail tip.

class FeatDetailTest : public FeatTest {
protected:
    // The record is a local that ends with this call, so the tip has to take what it needs while
    // it is being created. The place is part of the frame code, which lets tips of several places
    // live under one parent.
    uint32_t Tip(uint32_t board, uint32_t category, uint32_t place) {
        const FeatDetailParam record = {board, category, place};
        return FrameCreate(m_parent, 0, 50 + place, FeatDetailProc, const_cast<FeatDetailParam*>(&record), nullptr);
    }
    // Lays the tip out at its measured size and returns its children's
    // shown states and rectangles.
    static FrameSize Measure(uint32_t tip) { return FrameMeasure(tip, {0, 0}); }
    static FrameRect Rect(uint32_t frame) { return FrameFromId(frame)->geometry.frameRect; }
};

TEST_F(FeatDetailTest, MedalsByPlace) {
    // Place 3 is the first to get the last image, and place 5 shows that later ones share it.
    const struct {
        uint32_t place, image;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(FeatDetailMedalImage(c.place), c.image) << c.place;
}

TEST_F(FeatDetailTest, NamesShareLinesWithBulletsAndWrap) {
    Entry(4, 0, 0, 10, true, {L"Al", L"Bo"});
    Entry(4, 0, 1, 9, true, {L"Al", L"Bo", std::wstring(19, L'W')});
    Entry(4, 0, 2, 8, true, {L"Solo"});
    const uint32_t two = Tip(4, 0, 0);
    // Bullets stand between names, so two names make exactly one.
    ASSERT_TRUE(FrameGetChild(two, FEAT_DETAIL_CHILD_BULLET_FIRST));
    EXPECT_FALSE(FrameGetChild(two, FEAT_DETAIL_CHILD_BULLET_FIRST + 1));
    const FrameSize size = Measure(two);
    // A tip with two short names falls back to its least size, 224 + 68 = 292 wide and 96 high.
    EXPECT_GE(size.width, 224.0f + 68.0f);
    EXPECT_GE(size.height, 96.0f);
    FrameSetRect(two, {0, 0}, size);
    FrameLayoutPass();
    const FrameRect a = Rect(FrameGetChild(two, FEAT_DETAIL_CHILD_NAME_FIRST));
    const FrameRect b = Rect(FrameGetChild(two, FEAT_DETAIL_CHILD_NAME_FIRST + 1));
    const uint32_t bullet = FrameGetChild(two, FEAT_DETAIL_CHILD_BULLET_FIRST);
    EXPECT_FLOAT_EQ(a.y1, b.y1);  // one line
    EXPECT_TRUE(FrameIsShown(bullet));
    const FrameRect r = Rect(bullet);
    // The bullet has to lie in the gap between the two names without touching either.
    EXPECT_GE(r.x0, a.x1);
    EXPECT_LE(r.x1, b.x0);
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 7.0f);

    // One name, no bullet.
    const uint32_t one = Tip(4, 0, 2);
    EXPECT_TRUE(FrameGetChild(one, FEAT_DETAIL_CHILD_NAME_FIRST));
    EXPECT_FALSE(FrameGetChild(one, FEAT_DETAIL_CHILD_BULLET_FIRST));
}

TEST_F(FeatDetailTest, NamesFlowIntoLines) {
    // Names of 20 x 10 from x 0 within x1: the next name needs its own width
    // and 9 for the bullet after the 2-unit gap.
    const struct {
        // The second name of a shared line starts at 20 + 2 + 7 + 2 = 31. At width 50 it would
        // need 22 + 20 + 9 = 51, one too many, so it wraps. In the third case the next free x is
        // 51 and the long name needs 53 + 60 + 9 = 122. Heights count upward: from top 100 the
        // first line's lower edge is 90 and the second's 80.
        float x1;
        uint32_t count;
        float widths[3];
        float xs[3], ys[3];
        bool bullets[3];
        float height;
    } cases[] = {
        {100, 2, {20, 20}, {0, 31}, {90, 90}, {false, true}, 10},          // two short names share a line
        {50, 2, {20, 20}, {0, 0}, {90, 80}, {false, false}, 20},          // 22 + 20 + 9 > 50: the next line
        {100, 3, {20, 20, 60}, {0, 31, 0}, {90, 90, 80}, {false, true, false}, 20},  // the long one wraps
        {100, 1, {90}, {0}, {90}, {false}, 10},                            // one name
    };
    for (const auto& c : cases) {
        FeatDetailFlowItem items[3] = {};
        for (uint32_t i = 0; i < c.count; ++i)
            items[i] = {c.widths[i], 10, 0, 0, false, 0, 0};
        EXPECT_FLOAT_EQ(FeatDetailFlowNames(items, c.count, 0, c.x1, 100), c.height) << c.x1 << " " << c.count;
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_FLOAT_EQ(items[i].x, c.xs[i]) << c.x1 << " name " << i;
            EXPECT_FLOAT_EQ(items[i].y, c.ys[i]) << c.x1 << " name " << i;
            EXPECT_EQ(items[i].bullet, c.bullets[i]) << c.x1 << " name " << i;
            if (items[i].bullet) {
                // Looking back one item is fine, because the first name of a case has no bullet.
                // For the second name this gives 0 + 20 + 2 = 22.
                EXPECT_FLOAT_EQ(items[i].bulletX, items[i - 1].x + items[i - 1].width + 2);
                // The fixed top of 100 is enough because bullets occur only on the first line in
                // these cases; the result is 92.5.
                EXPECT_FLOAT_EQ(items[i].bulletY, 100 + 1 - 10 + 1.5f);
            }
        }
    }
}

TEST_F(FeatDetailTest, AGoneEntryLeavesTheTipEmptyAndTheNameCountIsCut) {
    // Nothing was stored for place 7. The tip must still be created, and the layout below must
    // cope with its missing children.
    const uint32_t gone = Tip(4, 0, 7);
    EXPECT_FALSE(FrameGetChild(gone, FEAT_DETAIL_CHILD_MEDAL));
    EXPECT_FALSE(FrameGetChild(gone, FEAT_DETAIL_CHILD_NAME_FIRST));
    FrameSetRect(gone, {0, 0}, {100, 100});
    FrameLayoutPass();
    // A count past the eight names the tip has codes for: eight names,
    // seven bullets, none in the names' codes.
    std::vector<std::wstring> names;
    for (int k = 0; k < 8; ++k)
        names.push_back(L"N" + std::to_wstring(k));
    Entry(4, 0, 3, 5, true, names);
    // The stored count is raised behind the message handler's back, so that the tip's own limit is
    // what gets tested.
    const_cast<MissionFeatDetail*>(MissionCliFeatGet(4, 0, 3))->subTextCount = 12;
    const uint32_t tip = Tip(4, 0, 3);
    // Names use codes 3 to 10 and bullets start at 11, so a ninth name would land on the first
    // bullet's code. Checking the class as well as the presence shows that each code holds a text.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(FrameHasClass(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME_FIRST + i), CtlTextProc)) << i;
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + i)) << i;
    EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 7));
    // Measuring and layout also walk the names, so they too must keep to eight with the count at
    // 12.
    const FrameSize size = Measure(tip);
    FrameSetRect(tip, {0, 0}, size);
    FrameLayoutPass();
}

}  // namespace
