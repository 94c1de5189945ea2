/*
 * Checks the account overview and its content list on two levels. Plain tests call the filter, the
 * tables, the no-content text and the play-time reader directly with small hand-made inputs. The
 * frame tests open ActEditProc under a host frame, drive it with notifications and broadcasts, and
 * read back shown children, coded texts, opened URLs and notices. The content list reads the test
 * account through ACT_ED_TEST_OPS while the overview takes its account type from the connection
 * API, so Open sets both. Account fields and products are set before Open, and SetUp clears them
 * for each test.
 */
#include "game/ui/account/actedit.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actpages_test.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// The 64-bit literal is needed because the tests use bits above 31, such as 40 and 62; n must stay
// below 64.
constexpr uint64_t ActEdTestBit(uint32_t n) {
    return 1ull << n;
}

// The filter's four conditions, one row each, and a row for everyone.
TEST(ActEdContentFilterTest, RowsHoldByTerritoryTypeAccessAndFeature) {
    // Each row but the first sets one condition and leaves the others 0. The text ids 1 to 6
    // identify the rows in the recorded results.
    const ActEdContentRow rows[] = {
        {0, 0, 0, 0, 0, 0, 1, 100298, 0},                                        // everyone
        {1u << 1, 0, 0, 0, 0, 0, 2, 100298, 0},                                  // territory 1
        {(1u << 0) | (1u << 2), 0, 0, 0, 0, 0, 3, 100298, 0},                    // territories 0, 2
        {0, 1u << 10, 0, 0, 0, 0, 4, 100298, 0},                                 // type 10
        {0, 0, ActEdTestBit(0) | ActEdTestBit(62), 0, 0, 0, 5, 100298, 0},       // access 0 or 62
        {0, 0, 0, ActEdTestBit(7) | ActEdTestBit(40), 0, 0, 6, 100298, 0},       // feature 7 or 40
    };
    const ActEdContentTable table = {rows, 6};
    // Handed over through the user pointer, because a lambda must capture nothing to convert to
    // ActEdContentCallback.
    struct Seen {
        std::vector<uint32_t> texts;
    };
    // The callback says true for the feature row alone.
    const ActEdContentCallback record = [](const ActEdContentRow& row, uint64_t, void* user) {
        static_cast<Seen*>(user)->texts.push_back(row.textId);
        // Rows that match without a true result must leave the filter's return value false, so a
        // match and a true callback are told apart.
        return row.textId == 6;
    };
    // In the third case territory 2 is in row 3's mask (bits 0 and 2) and type 10 meets row 4,
    // giving {1, 3, 4}. With all access and feature bits set, territory 7 and type 12 still fail
    // rows 2 to 4.
    const struct {
        uint32_t territory, type;
        uint64_t access, feature;
        std::vector<uint32_t> texts;
        bool any;
    } cases[] = {
        {0, 0, 0, 0, {1, 3}, false},
        {1, 0, 0, 0, {1, 2}, false},
        {2, 10, 0, 0, {1, 3, 4}, false},
        {4, 10, 0, 0, {1, 4}, false},
        {3, 0, ActEdTestBit(62), 0, {1, 5}, false},
        {3, 0, ActEdTestBit(1), 0, {1}, false},
        {3, 0, 0, ActEdTestBit(40), {1, 6}, true},
        {3, 0, 0, ActEdTestBit(8), {1}, false},
        {7, 12, ~0ull, ~0ull, {1, 5, 6}, true},
        // Out-of-range numbers match only the rows for everyone.
        {40, 40, 0, 0, {1}, false},
    };
    for (const auto& c : cases) {
        Seen seen;
        EXPECT_EQ(ActEdContentFilter(table, c.territory, c.access, c.feature, c.type, record, &seen), c.any)
            << c.territory << " " << c.type;
        // Compares order as well as content: matching rows have to be reported in table order.
        EXPECT_EQ(seen.texts, c.texts) << c.territory << " " << c.type;
    }
}

// The tables as the overview lists them: row counts, the quoted rows of
// table 0, and a product table whose counts show for nine ids.
TEST(ActEdContentFilterTest, TablesHoldTheListedRows) {
    EXPECT_EQ(ActEdContentTables[0].count, 45u);
    EXPECT_EQ(ActEdContentTables[1].count, 5u);
    EXPECT_EQ(ActEdContentTables[2].count, 3u);
    EXPECT_EQ(ActEdContentTables[3].count, 10u);
    // Rows 7, 14, 21 and 28 share feature 7 but split territories 0 to 6 between them without
    // overlap, so an account with that feature matches one of these four, whichever of those
    // territories it is in.
    const struct {
        uint32_t row, territories;
        uint64_t feature;
        uint32_t text;
    } quoted[] = {
        {0, 0, ActEdTestBit(6), 112},
        {7, 1u << 1, ActEdTestBit(7), 118},
        {14, 1u << 4, ActEdTestBit(7), 8812},
        {21, (1u << 3) | (1u << 5) | (1u << 6), ActEdTestBit(7), 8813},
        {28, (1u << 0) | (1u << 2), ActEdTestBit(7), 31829},
        {44, 0, ActEdTestBit(33), 72576},
    };
    for (const auto& q : quoted) {
        const ActEdContentRow& row = ActEdContentTables[0].rows[q.row];
        EXPECT_EQ(row.territoryMask, q.territories) << q.row;
        EXPECT_EQ(row.featureBits, q.feature) << q.row;
        EXPECT_EQ(row.textId, q.text) << q.row;
        // ORed together so that one comparison shows all four fields to be zero.
        EXPECT_EQ(row.accessBits | row.ownedBits | row.typeMask | row.reserved, 0u) << q.row;
        EXPECT_EQ(row.altTextId, 100298u) << q.row;
    }
    uint32_t withText = 0;
    std::vector<uint32_t> counted;
    for (uint32_t i = 0; i < ACT_ED_PRODUCTS; ++i) {
        // Pins the id - 1 indexing that the content list test below uses to find a product's text.
        EXPECT_EQ(ActEdProductTable[i].productId, i + 1);
        withText += ActEdProductTable[i].textId != 0;
        if (ActEdProductTable[i].showCount) {
            counted.push_back(i + 1);
            // A counted product needs a name, because its line is text 120 with the name and the
            // count as parameters.
            EXPECT_NE(ActEdProductTable[i].textId, 0u) << i + 1;
        }
    }
    EXPECT_EQ(withText, 83u);
    EXPECT_EQ(counted, (std::vector<uint32_t>{1, 2, 89, 90, 91, 92, 118, 119, 134}));
    // Index 132 is id 133. The content list test gives this id a value and expects no line for it.
    EXPECT_EQ(ActEdProductTable[132].textId, 0u) << "id 133 is not listed";
}

std::map<uint32_t, uint32_t> s_actEdProducts;
// A plain function, so it fits the productValue pointer; an id missing from the map gives 0, as
// for a product that is not listed.
uint32_t ActEdTestProduct(uint32_t id) {
    const auto it = s_actEdProducts.find(id);
    return it == s_actEdProducts.end() ? 0 : it->second;
}

TEST(ActEdContentNoneTextTest, ByTypeThenProducts) {
    // Shows the precedence. Type 10 gives 59770 even though product 68 has a value, and type 12
    // gives it with no products. For type 0, product 68 wins over 70 (82857), 70 alone gives
    // 91381, and anything else, such as product 69, falls back to 123.
    const struct {
        uint32_t type;
        std::map<uint32_t, uint32_t> products;
        uint32_t text;
    } cases[] = {
        {10, {{68, 1}}, 59770}, {12, {}, 59770}, {0, {{68, 2}, {70, 1}}, 82857},
        {0, {{70, 1}}, 91381},  {4, {}, 123},    {0, {{69, 5}}, 123},
    };
    for (const auto& c : cases) {
        s_actEdProducts = c.products;
        EXPECT_EQ(ActEdContentNoneText(c.type, ActEdTestProduct), c.text) << c.type;
    }
    // The map is shared by the whole file and would otherwise carry the last case's products
    // onward.
    s_actEdProducts.clear();
}

// A received play-time record never reads past itself or past 8 entries.
TEST(ActEdPlayTimeTest, RecordsAreReadWithinTheirBounds) {
    // The words are code, minutes and entry count, then pairs of hours and count. "three claimed,
    // one held" is 20 bytes: 12 for the three leading words leave 8, room for one pair. "too
    // short" is 8 bytes, less than the leading words alone.
    const struct {
        std::vector<uint32_t> words;
        bool read;
        uint32_t entries;
        const char* what;
    } cases[] = {
        {{0, 90, 2, 5, 1, 6, 3}, true, 2, "two entries"},
        {{0, 90, 9, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}, true, 8, "nine claimed: eight read"},
        {{0, 90, 3, 1, 1}, true, 1, "three claimed, one held"},
        {{0, 0, 0}, true, 0, "no entries"},
        {{0, 90}, false, 0, "too short"},
    };
    for (const auto& c : cases) {
        ActEdPlayTime record;
        // Fills the record with a pattern, so an entry count of 0 after a failed read shows that
        // the reader wrote it and did not just leave it alone.
        memset(&record, 0xAB, sizeof(record));
        EXPECT_EQ(ActEdPlayTimeRead(c.words.data(), (uint32_t)(4 * c.words.size()), &record), c.read) << c.what;
        EXPECT_EQ(record.entryCount, c.entries) << c.what;
        for (uint32_t i = 0; i < record.entryCount; ++i) {
            // Entry i starts at word 3 + 2 * i, behind the three leading words.
            EXPECT_EQ(record.entries[i].hours, c.words[3 + 2 * i]) << c.what;
            EXPECT_EQ(record.entries[i].count, c.words[4 + 2 * i]) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// The frames.

struct ActEdTestAccount {
    uint32_t territory, type;
    uint64_t access, feature;
};
ActEdTestAccount s_actEdAccount;
unsigned s_actEdPlayTimeRequests;

// The slots follow the order of ActEdContentOps. The last one only counts requests; a test
// supplies the reply itself through PlayTime.
const ActEdContentOps ACT_ED_TEST_OPS = {
    [] { return s_actEdAccount.territory; },
    [] { return s_actEdAccount.type; },
    [] { return s_actEdAccount.access; },
    [] { return s_actEdAccount.feature; },
    ActEdTestProduct,
    [] { ++s_actEdPlayTimeRequests; },
};

// A text of a chapter's creation name, as the rows add it.
std::wstring ActEdChapterText(uint32_t textId, uint32_t chapter) {
    // Encodes the chapter's creation name as a nested parameter, then passes the result through
    // ActPagesCoded so that it can be compared with what Items returns.
    return ActPagesCoded(TextEncode(textId, {{TEXT_PARAM_CODED1, TextEncodeId(ConstChapterGetCreateName(chapter))}}));
}

class ActEditTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_actEdAccount = {0, 0, 0, 0};
        s_actEdProducts.clear();
        s_actEdPlayTimeRequests = 0;
        // Installed before any frame is opened, so that a content list made by Open sees the test
        // account.
        ActEdContentSetOps(&ACT_ED_TEST_OPS);
        m_host = ActPagesMakeHost(m_root);
    }
    void TearDown() override {
        // Null returns the list to the connection API's functions; without it the test account
        // would stay in use after this fixture.
        ActEdContentSetOps(nullptr);
        IGcApiReset();
        UiRootFrameTest::TearDown();
    }
    // Opens a new overview in place of the previous one, so a loop can call it once per case.
    void Open(uint32_t styles, uint32_t type) {
        // The type is needed twice: the overview picks its first page from the connection API,
        // while the content list asks its own ops.
        s_actEdAccount.type = type;
        IGcApiSetAccountType(type);
        // The old frame may already be gone, for example after the close button, so its id is
        // checked before it is destroyed.
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        // Catches an assertion raised while the frame is created, such as the page check in
        // ActEditShowPage, and reports it as a test failure with its expression.
        const auto failure = vhtest::CatchAssertion(
            [&] { m_frame = FrameCreate(m_host, styles, 2, ActEditProc, nullptr, L"ActEdit"); });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_frame);
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_frame, code); }
    // False also for a child that was never made, since children are created only when a page
    // first needs them.
    bool Shown(uint32_t code) { return Child(code) && FrameIsShown(Child(code)); }
    bool Enabled(uint32_t code) { return Child(code) && FrameIsEnabled(Child(code)); }
    // Sends the notification straight from the child and does not look at its enabled state, so
    // even a disabled button can be clicked.
    void Click(uint32_t code) {
        ASSERT_TRUE(Child(code)) << code;
        FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    uint32_t Content() { return Child(ACT_EDIT_CHILD_CONTENT); }
    // Returns the items' coded texts in the list's own order, so comparisons also check the order
    // of the lines. The content page must be open.
    std::vector<std::wstring> Items(uint32_t listCode) {
        std::vector<std::wstring> texts;
        const uint32_t page = CtlViewGetPage(FrameGetChild(Content(), listCode));
        TArray<uint32_t> items;
        CtlFrameListGetItems(page, &items, true);
        for (uint32_t i = 0; i < items.Count(); ++i)
            texts.push_back(ActPagesCodedText(items[i]));
        return texts;
    }
    // Broadcasts a reply as the connection would deliver it. The size is given in bytes, four per
    // word, so a short vector makes a short record.
    void PlayTime(const std::vector<uint32_t>& words) {
        FrameMsgEventMessage message = {GC_RESULT_ACCOUNT_CONTENT, 0, (uint32_t)(4 * words.size()), words.data()};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }

    // m_frame stays 0 until the first Open and may name a destroyed frame after closing.
    uint32_t m_host = 0, m_frame = 0;
};

// The first page by the creation styles and the account type.
TEST_F(ActEditTest, FirstPageByStylesAndAccountType) {
    // The first two rows pass type 4, which alone would give title 150, to show that the styles
    // win. Type 11 has no case of its own and gets the default page with the account name button.
    const struct {
        uint32_t styles, type, title;
        std::vector<uint32_t> shown;
        bool accountNameButton;
    } cases[] = {
        {0x4000, 4, 154, {ACT_EDIT_CHILD_CONTENT}, false},
        {0x2000, 4, 339, {ACT_EDIT_CHILD_PASSWORD_RESET, ACT_EDIT_CHILD_BTN_RESET}, false},
        {0, 4, 150, {ACT_EDIT_CHILD_TYPE_EXPLAIN_TEXT, ACT_EDIT_CHILD_QUENLO_EXPLAIN, ACT_EDIT_CHILD_BTN_NEXT}, false},
        {0, 13, 150, {ACT_EDIT_CHILD_TYPE_PASSWORD_BTN, ACT_EDIT_CHILD_TYPE_ADDRESS_BTN}, false},
        {0, 8, 153, {ACT_EDIT_CHILD_TYPE_PASSWORD_BTN, ACT_EDIT_CHILD_TYPE_ADDRESS_BTN}, false},
        {0, 9, 151, {ACT_EDIT_CHILD_TYPE_PASSWORD_BTN, ACT_EDIT_CHILD_TYPE_ADDRESS_BTN}, false},
        {0, 10, 47370, {ACT_EDIT_CHILD_CONTENT}, false},
        {0, 12, 47370, {ACT_EDIT_CHILD_CONTENT}, false},
        {0, 0, 149, {ACT_EDIT_CHILD_TYPE_EXPLAIN_TEXT, ACT_EDIT_CHILD_TYPE_PASSWORD_BTN}, true},
        {0, 11, 149, {ACT_EDIT_CHILD_TYPE_ADDRESS_BTN, ACT_EDIT_CHILD_BTN_NEXT}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles " << c.styles << " type " << c.type);
        Open(c.styles, c.type);
        // Open does not pass this style, so it has to come from the styles the frame procedure
        // adds to its class info.
        EXPECT_TRUE(FrameTestStyles(m_frame, 0x80));
        EXPECT_EQ(ActPagesCodedText(Child(ACT_EDIT_CHILD_TOP_BAR_TEXT)), ActPagesCoded(TextEncodeId(c.title)));
        for (uint32_t code : c.shown)
            EXPECT_TRUE(Shown(code)) << code;
        for (uint32_t code : {ACT_EDIT_CHILD_BOTTOM_BAR, ACT_EDIT_CHILD_TOP_BAR_TEXT, ACT_EDIT_CHILD_BTN_CLOSE})
            EXPECT_TRUE(Shown(code)) << code;
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN), c.accountNameButton);
        // Relies on content cases naming the content child first in their shown list.
        const bool content = c.shown[0] == ACT_EDIT_CHILD_CONTENT;
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_CONTENT), content);
        // The explanation belongs to the four type pages, so it must be absent from the content
        // pages and from the password reset page.
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_TYPE_EXPLAIN_TEXT), !content && c.styles != 0x2000);
        // Enabled is false for a missing child too, so this also holds on the content pages, where
        // neither button is made.
        EXPECT_FALSE(Enabled(ACT_EDIT_CHILD_BTN_NEXT) || Enabled(ACT_EDIT_CHILD_BTN_RESET))
            << "no change chosen yet";
    }
}

// BtnNext waits for a change button and then opens the account site each
// time; the Quenlo link and the close button; the store link goes up.
TEST_F(ActEditTest, ChangeButtonsLinksAndClosing) {
    Open(0, 0);
    // The click arrives although BtnNext is disabled, so this tests the handler's own check for a
    // chosen change.
    Click(ACT_EDIT_CHILD_BTN_NEXT);
    EXPECT_TRUE(ActPagesHost().urls.empty()) << "nothing chosen";
    for (uint32_t code : {ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN, ACT_EDIT_CHILD_TYPE_PASSWORD_BTN,
                          ACT_EDIT_CHILD_TYPE_ADDRESS_BTN}) {
        // Reopened for every button, because a choice stays linked and would leave BtnNext enabled
        // for the next one.
        Open(0, 0);
        ActPagesHost().urls.clear();
        Click(code);
        EXPECT_TRUE(Enabled(ACT_EDIT_CHILD_BTN_NEXT)) << code;
        Click(ACT_EDIT_CHILD_BTN_NEXT);
        // The second click must open the site again, since the first does not use up the choice.
        Click(ACT_EDIT_CHILD_BTN_NEXT);
        // All three changes lead to the same account site, URL id 17.
        EXPECT_EQ(ActPagesHost().urls, (std::vector<std::string>{ActPagesUrl(17), ActPagesUrl(17)})) << code;
    }
    ActPagesHost().urls.clear();
    const uint32_t quenlo = Child(ACT_EDIT_CHILD_QUENLO_EXPLAIN);
    // Anchor 2 is not the known link number, so nothing may open; anchor 1 below opens URL id 34.
    FrameNotifyParent(quenlo, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, (void*)(uintptr_t)2, nullptr);
    EXPECT_TRUE(ActPagesHost().urls.empty()) << "another link";
    FrameNotifyParent(quenlo, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, (void*)(uintptr_t)1, nullptr);
    EXPECT_EQ(ActPagesHost().urls, std::vector<std::string>{ActPagesUrl(34)});

    Open(0x4000, 0);
    // The link press passes through two frames: the content list notifies the overview, which
    // notifies the host.
    FrameNotifyParent(FrameGetChild(Content(), ACT_ED_CONTENT_CHILD_TEXT_STORE), CTLTEXTML_NOTIFY_ANCHOR_CLICKED,
                      (void*)(uintptr_t)1, nullptr);
    // The host must receive the overview's number, 7, and not the list's own 6, which would mean
    // closed here.
    EXPECT_EQ(ActPagesHost().notices, std::vector<uint32_t>{ACT_EDIT_NOTIFY_STORE});
    Click(ACT_EDIT_CHILD_BTN_CLOSE);
    EXPECT_EQ(ActPagesHost().notices, (std::vector<uint32_t>{ACT_EDIT_NOTIFY_STORE, ACT_EDIT_NOTIFY_CLOSED}));
    // Accepts both an immediate and a deferred destruction of the frame.
    EXPECT_TRUE(!FrameIsValid(m_frame) || FrameIsDestroying(m_frame));
}

// The lists of an account with campaigns, products, extras and counts.
TEST_F(ActEditTest, ContentListsCampaignsProductsAndCounts) {
    // Territory 1 is bit 1 of a territory mask, the value 2 tested below. Access bits 0 and 2
    // should bring the two campaign lines of chapters 1 and 3.
    s_actEdAccount.territory = 1;
    s_actEdAccount.access = ActEdTestBit(0) | ActEdTestBit(2);
    // Feature 7 (row 7, Korea's), the extra of feature 27 without its owned
    // bit 59 and the extra of feature 28 with its owned bit 60.
    s_actEdAccount.feature = ActEdTestBit(7) | ActEdTestBit(27) | ActEdTestBit(28) | ActEdTestBit(60);
    // The offset gives each product its own count, so product 89 must show 1089 and a mixed-up
    // line is noticed. Id 133 has a value but no text and must not appear.
    for (uint32_t id : {1u, 2u, 89u, 90u, 91u, 92u, 118u, 119u, 134u, 133u})
        s_actEdProducts[id] = id + 1000;
    Open(0x4000, 0);
    EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MAJOR),
              (std::vector<std::wstring>{ActEdChapterText(91, 1), ActEdChapterText(51763, 3)}));
    // The expected lines of table 0 are worked out with a second, simple filter on territory and
    // feature, in table order. Row 7 passes it: its mask is 2 and its feature bit is 7.
    std::vector<std::wstring> minor;
    for (uint32_t i = 0; i < ActEdContentTables[0].count; ++i) {
        const ActEdContentRow& row = ActEdContentTables[0].rows[i];
        const bool territory = !row.territoryMask || (row.territoryMask & 2);
        if (territory && (row.featureBits & s_actEdAccount.feature))
            minor.push_back(ActEdChapterText(row.textId, row.chapter));
    }
    // Without this, a table or filter that yields nothing would make the first part of the
    // comparison pass on empty data.
    ASSERT_FALSE(minor.empty());
    minor.push_back(ActEdChapterText(43668, 1));  // owned: the alternate text
    minor.push_back(ActEdChapterText(110, 1));
    // Products come last, after table 0 and the extras, in id order. Product 1 becomes text 120
    // with its name and the count 1001.
    for (uint32_t id : {1u, 2u, 89u, 90u, 91u, 92u, 118u, 119u, 134u})
        minor.push_back(ActPagesCoded(TextEncode(
            120, {{TEXT_PARAM_CODED1, TextEncodeId(ActEdProductTable[id - 1].textId)}, {TEXT_PARAM_NUM1, id + 1000}})));
    EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MINOR), minor);
    EXPECT_TRUE(FrameGetChild(Content(), ACT_ED_CONTENT_CHILD_TEXT_STORE));
    EXPECT_FALSE(FrameGetChild(Content(), ACT_ED_CONTENT_CHILD_CHINA_BILLING));
    // Access bit 62 is not set, so the list must fill at once without asking for the play time.
    EXPECT_EQ(s_actEdPlayTimeRequests, 0u);
}

// Extras alone add text 125 to the major list; an account with nothing
// gets the no-content text and text 124; billing accounts their own link.
TEST_F(ActEditTest, ContentListsExtrasOnlyAndNothing) {
    // Feature 34 alone lists extra 79469 and puts 125 in the major list. Adding bit 56 changes the
    // extra to 79470 and the major text to 123, the one an account of type 0 without products
    // gets. Type 10 gets 59770 instead, as in the no-content text test.
    const struct {
        uint64_t feature;
        uint32_t type;
        std::vector<std::wstring> major, minor;
        bool billing;
    } cases[] = {
        {ActEdTestBit(34), 0, {ActPagesCoded(TextEncodeId(125))}, {ActEdChapterText(79469, 4)}, false},
        {ActEdTestBit(34) | ActEdTestBit(56), 0, {ActPagesCoded(TextEncodeId(123))}, {ActEdChapterText(79470, 4)},
         false},
        {0, 0, {ActPagesCoded(TextEncodeId(123))}, {ActPagesCoded(TextEncodeId(124))}, false},
        {0, 10, {ActPagesCoded(TextEncodeId(59770))}, {ActPagesCoded(TextEncodeId(124))}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        s_actEdAccount.feature = c.feature;
        s_actEdAccount.territory = 7;
        Open(0x4000, c.type);
        EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MAJOR), c.major);
        EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MINOR), c.minor);
        EXPECT_EQ(FrameGetChild(Content(), ACT_ED_CONTENT_CHILD_CHINA_BILLING) != 0, c.billing);
        // Together with the line above, this requires one of the two links and never both.
        EXPECT_EQ(FrameGetChild(Content(), ACT_ED_CONTENT_CHILD_TEXT_STORE) != 0, !c.billing);
    }
}

// Access bit 62: the play time is asked for; its reply fills the major
// list (remaining hours and minutes, then an entry per hour count), with
// the no-content text when it brings nothing or fails.
TEST_F(ActEditTest, PlayTimeFillsTheMajorList) {
    // Texts worked out by hand from the time formats: 5400 s is 1 hour
    // (1638) and 30 minutes (1637); 7200 s is 2 hours, 172800 s 2 days
    // (1639), 3600 s 1 hour.
    const std::wstring remaining = ActPagesCoded(TextEncode(
        87, {{TEXT_PARAM_CODED1, TextEncode(59835, {{TEXT_PARAM_NUM1, 1u},
                                                    {TEXT_PARAM_CODED1, TextEncodeId(1638)},
                                                    {TEXT_PARAM_NUM1 + 1, 30u},
                                                    {TEXT_PARAM_CODED1 + 1, TextEncodeId(1637)}})}}));
    // Builds the line of one entry: the count is the outer number, and the length is a nested text
    // 1635 made of a number and its unit. The cases use text 89 for a count of 1 and text 88 for
    // more.
    auto entry = [](uint32_t text, uint32_t count, uint32_t number, uint32_t unit) {
        return ActPagesCoded(TextEncode(
            text, {{TEXT_PARAM_NUM1, count},
                   {TEXT_PARAM_CODED1,
                    TextEncode(1635, {{TEXT_PARAM_NUM1, number}, {TEXT_PARAM_CODED1, TextEncodeId(unit)}})}}));
    };
    // An account of type 0 without products, the fixture's default, gets text 123.
    const std::wstring none = ActPagesCoded(TextEncodeId(123));
    // Claims nine entries and really holds nine, so only the limit of eight can cut the list. The
    // expected lines leave out the last one.
    std::vector<uint32_t> nine = {0, 90, 9};
    std::vector<std::wstring> nineShown = {remaining};
    for (uint32_t i = 0; i < 9; ++i) {
        nine.push_back(1);
        nine.push_back(3);
        if (i < 8)
            nineShown.push_back(entry(88, 3, 1, 1638));
    }
    // In the first record the entry 48, 3 means 48 hours three times, shown as text 88 with 2
    // days. Zero minutes give no remaining-time line, and a code other than 0 discards the rest of
    // the record. For 2000000 hours the product is 7200000000 s; cut to 32 bits it would be
    // 2905032704 s, about 92 years instead of 136.
    const struct {
        std::vector<uint32_t> record;
        std::vector<std::wstring> major;
        const char* what;
    } cases[] = {
        {{0, 90, 3, 2, 1, 48, 3, 1, 2}, {remaining, entry(89, 1, 2, 1638), entry(88, 3, 2, 1639),
                                        entry(88, 2, 1, 1638)}, "time and entries"},
        {{0, 90, 0}, {remaining}, "only the remaining time"},
        {{0, 0, 0}, {none}, "nothing left"},
        {{0, 0, 1, 1, 1}, {entry(89, 1, 1, 1638)}, "an entry and no time"},
        {{5, 90, 1, 1, 1}, {none}, "a failed request"},
        {{0, 90}, {none}, "a short record"},
        // 2000000 hours overflow 32 bits of seconds: shown as the largest
        // time, 4294967295 s, 136 whole years.
        {{0, 0, 1, 2000000, 1}, {entry(89, 1, 136, 1642)}, "hours beyond 32 bits of seconds"},
        {nine, nineShown, "nine entries claimed: eight shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_actEdAccount.access = ActEdTestBit(62);
        // Cleared for each case, so the count of 1 below belongs to this Open alone.
        s_actEdPlayTimeRequests = 0;
        Open(0x4000, 0);
        EXPECT_EQ(s_actEdPlayTimeRequests, 1u);
        // Until the reply comes the list stays empty; not even the no-content text may appear.
        EXPECT_TRUE(Items(ACT_ED_CONTENT_CHILD_LIST_MAJOR).empty()) << "waiting for the reply";
        // A short or oversized record must be handled without raising an assertion, so one is
        // caught here and fails the case.
        const auto failure = vhtest::CatchAssertion([&] { PlayTime(c.record); });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MAJOR), c.major);
        // The list asks once: a second reply is not its own.
        PlayTime(c.record);
        // Lines added by the second reply would show as a larger size.
        EXPECT_EQ(Items(ACT_ED_CONTENT_CHILD_LIST_MAJOR).size(), c.major.size());
    }
}

}  // namespace
