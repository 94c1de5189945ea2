/*
 * Checks the promotion choice in two layers. The table tests call the internal functions directly
 * with made-up accounts, kinds and styles, and need no frame. The fixture tests create a real
 * panel below a recording parent, send it messages, and compare child texts, text styles and the
 * notifications that reach the parent.
 */
#include "game/ui/controls/uictldlgpromo.h"

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlgpromo_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

struct Product {
    uint32_t id, value;
};

// Builds an account in which every product not listed has value 0. The ids index the array
// unchecked, so they must not exceed UI_PROMO_PRODUCTS.
UiPromoAccount Account(uint64_t access, uint64_t feature, std::vector<Product> products = {}) {
    UiPromoAccount account{};
    account.access = access;
    account.feature = feature;
    for (const Product& p : products)
        account.productValue[p.id] = p.value;
    return account;
}

// Every owned bit with feature 0x20000 (which rows 3-5 and row 0 need clear)
// passes the first six rows by.
constexpr uint64_t ALL_OWNED = 0x7;
// The 0x3f80 part matters for accounts without access bit 0x1: there it alone keeps row 0 from
// holding. The 0x20000 part also makes row 33 hold once the rows before it are passed.
constexpr uint64_t PAST_FIRST = 0x20000 | 0x3f80;

TEST(UiCtlPromoTableTest, FirstRowThatHoldsGivesTheKind) {
    struct Case {
        const char* name;
        UiPromoAccount account;
        uint32_t row, kind;
    };
    // The later cases build on one another: each adds a product or feature bit that rules out the
    // row found before, so the search moves down the table. Product 18, for example, excludes rows
    // 24 to 26, which all give kind 49, and row 27 answers with kind 50. A new or moved row shifts
    // the expected numbers of the cases after it.
    const Case cases[] = {
        {"nothing owned: row 0", Account(0, 0), 0, 31},
        {"bit 0x1 owned, 0x4 missing", Account(0x1, 0), 1, 14},
        {"0x5 owned, 0x2 missing", Account(0x5, 0), 2, 7},
        {"row 0 holds while one feature bit of 0x3f80 is clear", Account(0x6, 0x3f00), 0, 31},
        {"all owned, feature 0x20000 clear", Account(ALL_OWNED, 0x3f80), 3, 17},
        {"all owned: row 6", Account(ALL_OWNED, PAST_FIRST), 6, 87},
        {"91 at 2 skips rows 6-8, row 9 holds", Account(ALL_OWNED, PAST_FIRST, {{91, 2}}), 9, 61},
        {"91 at 1 does not exclude", Account(ALL_OWNED, PAST_FIRST, {{91, 1}}), 6, 87},
        {"91 and 90 at 2 skip rows 6-14", Account(ALL_OWNED, PAST_FIRST, {{91, 2}, {90, 2}}), 15, 62},
        {"and 93: row 18", Account(ALL_OWNED, PAST_FIRST, {{91, 2}, {90, 2}, {93, 1}}), 18, 19},
        {"and 1 at 5: row 21 while feature bit 33 is clear",
         Account(ALL_OWNED, PAST_FIRST, {{91, 2}, {90, 2}, {93, 1}, {1, 5}}), 21, 56},
        {"feature bit 33 set: row 24",
         Account(ALL_OWNED, PAST_FIRST | (1ull << 33), {{91, 2}, {90, 2}, {93, 1}, {1, 5}}), 24, 49},
        {"18 skips rows 24-26: row 27",
         Account(ALL_OWNED, PAST_FIRST | (1ull << 33), {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {18, 1}}), 27, 50},
        {"15 set: rows 27, 28 skipped, row 29 (owned 0x2)",
         Account(ALL_OWNED, PAST_FIRST | (1ull << 33), {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {15, 1}}), 29, 51},
        {"15, 17, 18 set: row 33 by feature 0x20000",
         Account(ALL_OWNED, PAST_FIRST | (1ull << 33), {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {15, 1}, {17, 1}, {18, 1}}),
         33, 53},
        {"and 32: no row holds",
         Account(ALL_OWNED, PAST_FIRST | (1ull << 33),
                 {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {15, 1}, {17, 1}, {18, 1}, {32, 1}}),
         UI_PROMO_TABLE_ROWS, UI_PROMO_KIND_DEFAULT},
    };
    for (const Case& c : cases) {
        // 99 is no possible result, so a row that was never written shows up as a failure.
        uint32_t row = 99;
        EXPECT_EQ(IUiCtlPromoPickKind(c.account, &row), c.kind) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
    }
}

// Rows 28, 30, 32 and 34 hold by product 27 alone: reached when the owned
// bit of the row before them is not set.
TEST(UiCtlPromoTableTest, ProductRowsNeedTheProduct) {
    // Used with access 0x6, so rows that need bit 0x1 fail. Product 28 excludes rows 25 and 26
    // without touching kind 50, which product 15 would exclude as well.
    const std::vector<Product> skipEarlier = {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {28, 1}};
    struct Case {
        uint32_t productValue, row, kind;
    };
    // With product 27 at 1, row 28 holds and gives kind 50. At 0 it fails, and row 29 holds by
    // access bit 0x2 and gives kind 51.
    for (const Case& c : {Case{1, 28, 50}, Case{0, 29, 51}}) {
        std::vector<Product> products = skipEarlier;
        products.push_back({27, c.productValue});
        uint32_t row = 0;
        EXPECT_EQ(IUiCtlPromoPickKind(Account(0x6, PAST_FIRST | (1ull << 33), products), &row), c.kind);
        EXPECT_EQ(row, c.row);
    }
}

TEST(UiCtlPromoTableTest, KindsGiveTextsArtAndSize) {
    struct Case {
        uint32_t kind, title, text;
        bool swapped;
        uint32_t art;
        float texX, width;
    };
    // Covers the special kinds 7, 14 and 87, kinds inside or at the end of a range, such as 65 in
    // 64 to 66, and 100, which has no row and gets the defaults. The width follows from texX: 256
    // - 2 * 48 = 160, 256 - 2 * 6 = 244, 256 - 2 * 20 = 216.
    const Case cases[] = {
        {7, 81805, 0, false, 344374, 48, 160},       {14, 81805, 0, false, 344376, 48, 160},
        {19, 82394, 82397, false, 344382, 48, 160},  {51, 82393, 82396, false, 344380, 48, 160},
        {58, 87710, 82396, false, 350614, 48, 160},  {68, 89043, 0, false, 354845, 6, 244},
        {87, 94065, 82397, true, 369091, 6, 244},    {91, 96311, 0, false, 371690, 6, 244},
        {100, 33141, 0, false, 344384, 20, 216},     {65, 88927, 88925, false, 353692, 48, 160},
    };
    for (const Case& c : cases) {
        const UiPromoTexts texts = IUiCtlPromoKindTexts(c.kind);
        EXPECT_EQ(texts.title, c.title) << c.kind;
        EXPECT_EQ(texts.text, c.text) << c.kind;
        EXPECT_EQ(texts.swapped, c.swapped) << c.kind;
        uint32_t kind = c.kind;
        // Style 0 has no bits, so the art comes from the kind alone.
        const UiPromoArt art = IUiCtlPromoArt(0, &kind, 0);
        EXPECT_EQ(art.fileId, c.art) << c.kind;
        EXPECT_EQ(art.texX, c.texX) << c.kind;
        EXPECT_EQ(art.texWidth, c.width) << c.kind;
        float w = 0, h = 0;
        IUiCtlPromoMeasure(0, c.kind, &w, &h);
        EXPECT_EQ(w, c.width) << c.kind;
        EXPECT_EQ(h, 256.0f) << c.kind;
    }
}

TEST(UiCtlPromoTableTest, StyleBitsPickTheArtInOrder) {
    struct Case {
        uint32_t style;
        uint64_t feature;
        uint32_t art, kindAfter;
    };
    // Pairs of bits show which one wins. 0x100 alone gives the same art with and without feature
    // 0x20000, through different rows; together with 0x80 the feature decides. The last column
    // shows that only 0x800, 0x1000 and 0x2000 change the kind.
    const Case cases[] = {
        {0x4 | 0x20, 0, 347724, 100},
        {0x20 | 0x8, 0, 357496, 100},
        {0x100, 0, 353692, 100},
        {0x100, 0x20000, 353692, 100},
        {0x100 | 0x80, 0x20000, 368342, 100},
        {0x100 | 0x80, 0, 353692, 100},
        {0x800, 0, 369091, 87},
        {0x1000, 0, 354845, 68},
        {0x2000 | 0x4000, 0, 350610, 61},
        {0x4000, 0, 369579, 100},
        {0x20000, 0, 371690, 100},
        {0x0, 0, 344384, 100},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, because the call may overwrite it.
        uint32_t kind = UI_PROMO_KIND_DEFAULT;
        EXPECT_EQ(IUiCtlPromoArt(c.style, &kind, c.feature).fileId, c.art) << std::hex << c.style;
        EXPECT_EQ(kind, c.kindAfter) << std::hex << c.style;
    }
    uint32_t kind = UI_PROMO_KIND_DEFAULT;
    const UiPromoArt wide = IUiCtlPromoArt(0x4, &kind, 0);
    EXPECT_EQ(wide.artSide, 512u);
    EXPECT_EQ(wide.texX, 249.0f);
    EXPECT_EQ(wide.texHeight, 392.0f);
    float w = 0, h = 0;
    IUiCtlPromoMeasure(0x4, 100, &w, &h);
    EXPECT_EQ(w, 263.0f);
    EXPECT_EQ(h, 392.0f);
    IUiCtlPromoMeasure(0x8, 100, &w, &h);
    EXPECT_EQ(w, 244.0f);
    // All bits are set here, so a plain bit test would give the wide size of 263. Getting 244
    // shows that this value counts as no style and the kind is used.
    IUiCtlPromoMeasure(0xffffffffu, 87, &w, &h);
    EXPECT_EQ(w, 244.0f);
}

// Shared between the parent's frame procedure, a plain function without access to the fixture, and
// the tests. SetUp clears it so that no entries carry over from an earlier test.
std::vector<uint32_t> s_uictldlgpromoNotified;

// Records the id of each notification and still hands every message on to the default procedure.
int UictldlgpromoParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY)
        s_uictldlgpromoNotified.push_back(static_cast<const FrameMsgNotify*>(param)->notifyId);
    return FrameDefProc(hdr, param, out);
}

class UiCtlPromoTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_uictldlgpromoNotified.clear();
        m_parent = FrameCreate(m_root, 0, 70, UictldlgpromoParentProc, nullptr, nullptr);
        // An assertion raised while the panel is being created is caught and reported with its
        // expression and place.
        const auto failure =
            vhtest::CatchAssertion([this] { m_panel = FrameCreate(m_parent, 0, 1, UiCtlPromoProc, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        // Drops anything that arrived during creation, so the tests see only what they cause
        // themselves.
        s_uictldlgpromoNotified.clear();
    }
    void TearDown() override {
        // The frames go first, while the base fixture that supplies the root is still set up.
        FrameDestroy(m_parent);
        UiRootFrameTest::TearDown();
    }
    std::wstring ChildText(uint32_t code) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(m_panel, code), &text);
        // An empty array gives an empty string without reading through its pointer.
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    // Expected texts are compared in coded form, so the tests depend on text ids and not on the
    // wording behind them.
    static std::wstring Coded(uint32_t id) { return TextEncodeId(id); }
    uint32_t m_parent = 0;
    uint32_t m_panel = 0;
};

// No login: nothing owned, so row 0 (kind 31, title 82398, no second text).
TEST_F(UiCtlPromoTest, WithoutAccountDataRowZero) {
    EXPECT_EQ(IUiCtlPromoKind(m_panel), 31u);
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TITLE), Coded(82398));
    // Kind 31 has text id 0, so the second child is never given a text.
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TEXT), L"");
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_TITLE)), 9);
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_TEXT)), 7);
    EXPECT_NE(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_BUTTON), 0u);
}

TEST_F(UiCtlPromoTest, StyleWordSetsTextsAndSwapsStyles) {
    // The style's texts differ from those of kind 87: the title is 88094 here, while 94065 becomes
    // the second text. Nothing is painted, so the kind itself stays as it was.
    FrameSendMessage(m_panel, FRAME_MSG_EX, reinterpret_cast<void*>(uintptr_t{0x800}), nullptr);
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TITLE), Coded(88094));
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TEXT), Coded(94065));
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_TITLE)), 7);
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_TEXT)), 9);
    // A second style word must undo the first one: the text styles go back to 9 and 7, and text id
    // 1 replaces 94065.
    FrameSendMessage(m_panel, FRAME_MSG_EX, reinterpret_cast<void*>(uintptr_t{0x100}), nullptr);
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TITLE), Coded(92305));
    EXPECT_EQ(ChildText(UI_CTL_PROMO_CHILD_TEXT), Coded(1));
    EXPECT_EQ(FrameGetTextStyle(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_TITLE)), 9);
}

TEST_F(UiCtlPromoTest, ClicksAndTheButtonNotifyTheParent) {
    const auto failure = vhtest::CatchAssertion([this] {
        FrameMsgMouse mouse{};
        // Only button 0 counts as a click, so this press must leave the record empty.
        mouse.button = 1;
        IFrameSend(FrameFromId(m_panel), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        EXPECT_TRUE(s_uictldlgpromoNotified.empty());
        mouse.button = 0;
        IFrameSend(FrameFromId(m_panel), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        // Sent in the name of the button child, this reaches the panel first, which passes its own
        // 6 to the parent. Together with the click that makes two entries.
        FrameNotifyParent(FrameGetChild(m_panel, UI_CTL_PROMO_CHILD_BUTTON), 6, nullptr, nullptr);
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(s_uictldlgpromoNotified, (std::vector<uint32_t>{6, 6}));
}

}  // namespace
