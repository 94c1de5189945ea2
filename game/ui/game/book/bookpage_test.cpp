// The page paper and the flipping book's page halves in the reader: the
// paper's art and margins, the left half's picture and buttons, the right
// half's text or placeholder, and the corners.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/prop.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookPageArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_page_archive"));

class BookPageTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    }
    // Opens a flipping book and turns to a page at once; returns the sheet
    // that shows it.
    uint32_t ShowPage(uint32_t item, int32_t page) {
        if (!Reader() || BookContextGet()->itemId != item)
            Open(item);
        EXPECT_NE(Reader(), 0u);
        FrameSetRect(Reader(), {100, 50}, {BOOK_WIDTH, BOOK_HEIGHT});
        BookFlipperGoto(&Turner(), page, true);
        Tick(0);
        Paint();
        return SheetShowing(page);
    }
    static uint32_t Half(uint32_t sheet, uint32_t code) { return FrameGetChild(FrameGetChild(sheet, code), 0); }
    // The managed art a frame drew at the last paint.
    static std::vector<uint32_t> ArtOf(uint32_t frameId) {
        std::vector<uint32_t> arts;
        for (const ArtDrawn& drawn : s_artDrawn) {
            if (drawn.frameId == frameId)
                arts.push_back(drawn.art);
        }
        std::sort(arts.begin(), arts.end());
        return arts;
    }
    static std::wstring CodedText(uint32_t frameId) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(frameId, &text);
        return text.Count() ? text.Ptr() : L"";
    }
};

TEST_F(BookPageTest, PaperArtAndMarginsByKindSideAndPicture) {
    const struct {
        uint32_t kind, mode, plain;
        int32_t art;
        FrameInsets insets;
    } cases[] = {
        {BOOK_KIND_FLIP, BOOK_PAPER_LEFT, 0, BOOK_ART_LEFT_PICTURE, {20, 12, 8, 24}},
        {BOOK_KIND_FLIP, BOOK_PAPER_LEFT, 1, BOOK_ART_LEFT_PLAIN, {20, 12, 8, 24}},
        {BOOK_KIND_FLIP, BOOK_PAPER_RIGHT, 1, BOOK_ART_RIGHT, {8, 20, 20, 24}},
        {BOOK_KIND_FLIP, BOOK_PAPER_NONE, 0, -1, {8, 20, 20, 24}},
        {BOOK_KIND_SCROLL, BOOK_PAPER_LEFT, 0, BOOK_ART_SCROLL_PAPER, {8, 12, 16, 24}},
        {BOOK_KIND_SCROLL, BOOK_PAPER_NONE, 1, BOOK_ART_SCROLL_PAPER, {8, 12, 16, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BookPagePaperArt(c.kind, c.mode, c.plain), c.art) << c.kind << " " << c.mode << " " << c.plain;
        const FrameInsets insets = BookPagePaperInsets(c.kind, c.mode);
        EXPECT_EQ(insets.left, c.insets.left);
        EXPECT_EQ(insets.bottom, c.insets.bottom);
        EXPECT_EQ(insets.right, c.insets.right);
        EXPECT_EQ(insets.top, c.insets.top);
    }
}

TEST_F(BookPageTest, LeftHalfPaperFollowsThePicture) {
    // Book 20: page 1 has a picture, page 2 none; both present.
    s_artDrawn.clear();
    uint32_t sheet = ShowPage(BT_BOOK_OTHER, 1);
    ASSERT_NE(sheet, 0u);
    uint32_t left = Half(sheet, BOOK_SHEET_CHILD_LEFT);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(left, 3)));
    EXPECT_EQ(FrameGetUserData(FrameGetChild(left, 3)), ConstItemGetBook(20)->pagesBegin[0].fileId);
    EXPECT_EQ(ArtOf(left), (std::vector<uint32_t>{BOOK_ART_LEFT_PICTURE, BOOK_ART_CORNER}));
    s_artDrawn.clear();
    sheet = ShowPage(BT_BOOK_OTHER, 2);
    left = Half(sheet, BOOK_SHEET_CHILD_LEFT);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(left, 3)));
    EXPECT_EQ(ArtOf(left), (std::vector<uint32_t>{BOOK_ART_LEFT_PLAIN, BOOK_ART_CORNER}));
    // The book's name heads the half.
    EXPECT_EQ(CodedText(FrameGetChild(left, 4)), std::wstring(BookGetTitle()));
}

TEST_F(BookPageTest, MissingPagesShowThePlaceholderAndTheInsertButtonOnlyWhenItsItemIsHeld) {
    // Book 0's page 4 is missing and no item carries it here.
    uint32_t right = Half(ShowPage(BT_BOOK, 4), BOOK_SHEET_CHILD_RIGHT);
    ASSERT_NE(right, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_MISSING)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_MISSING_TEXT)));
    EXPECT_EQ(CodedText(FrameGetChild(right, BOOK_RIGHT_CHILD_MISSING_TEXT)), std::wstring(TextEncodeId(69949)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_INSERT)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_BODY)));
    // Page 2 is missing too, and the page item that carries it is held: its
    // button inserts it.
    right = Half(ShowPage(BT_BOOK, 2), BOOK_SHEET_CHILD_RIGHT);
    const uint32_t insert = FrameGetChild(right, BOOK_RIGHT_CHILD_INSERT);
    EXPECT_TRUE(FrameIsShown(insert));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_INSERT_TEXT)));
    Sent();
    FrameSendMessage(insert, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BT_PAGE_ITEM, BT_BOOK, 1}}));
    // A present page: its number, title and body.
    right = Half(ShowPage(BT_BOOK, 3), BOOK_SHEET_CHILD_RIGHT);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_MISSING)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_RIGHT_CHILD_INSERT)));
    EXPECT_EQ(CodedText(FrameGetChild(right, BOOK_RIGHT_CHILD_NUMBER)),
              std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 3u}})));
}

TEST_F(BookPageTest, RemoveAndBookActionButtons) {
    // Book 0's page 3 is present and may be taken out; book 0 has no book
    // action.
    uint32_t left = Half(ShowPage(BT_BOOK, 3), BOOK_SHEET_CHILD_LEFT);
    const uint32_t remove = FrameGetChild(left, 0);
    EXPECT_TRUE(FrameIsShown(remove));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(left, 1)));
    Sent();
    FrameSendMessage(remove, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BT_BOOK, 2, 0, 0xFF}}));
    // Book 20 offers the book action: enabled in an outpost only, shown
    // either way.
    IMissionCliGetContext()->map = 0;
    left = Half(ShowPage(BT_BOOK_OTHER, 2), BOOK_SHEET_CHILD_LEFT);
    // Its page 2 may not be taken out.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(left, 0)));
    const uint32_t action = FrameGetChild(left, 1);
    EXPECT_TRUE(FrameIsShown(action));
    EXPECT_TRUE(FrameIsEnabled(action));
    Sent();
    FrameSendMessage(action, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{99, BT_BOOK_OTHER}}));
    IMissionCliGetContext()->map = 1;
    left = Half(ShowPage(BT_BOOK_OTHER, 3), BOOK_SHEET_CHILD_LEFT);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(left, 1)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(left, 1)));
}

TEST_F(BookPageTest, TheLastPageHasNoCornerOnItsRightHalf) {
    s_artDrawn.clear();
    uint32_t right = Half(ShowPage(BT_BOOK, 3), BOOK_SHEET_CHILD_RIGHT);
    EXPECT_EQ(ArtOf(right), (std::vector<uint32_t>{BOOK_ART_RIGHT, BOOK_ART_CORNER}));
    s_artDrawn.clear();
    right = Half(ShowPage(BT_BOOK, 4), BOOK_SHEET_CHILD_RIGHT);
    EXPECT_EQ(ArtOf(right), std::vector<uint32_t>{BOOK_ART_RIGHT});
}

TEST_F(BookPageTest, ContentsWithoutCoverShowOnlyTheHeadingAndEntriesFollowTheHeldItems) {
    // Book 0: no cover, no caption; pages 1 to 4 on the left.
    const uint32_t sheet = ShowPage(BT_BOOK, 0);
    const uint32_t left = Half(sheet, BOOK_SHEET_CHILD_TOC_LEFT);
    const uint32_t right = Half(sheet, BOOK_SHEET_CHILD_TOC_RIGHT);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_TOC_CHILD_COVER_FRAME)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_TOC_CHILD_CAPTION_FRAME)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BOOK_TOC_CHILD_LIST_VIEW)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, 4)));
    EXPECT_EQ(CodedText(FrameGetChild(right, 4)), std::wstring(BookGetTitle()));
    const uint32_t list = CtlViewGetPage(FrameGetChild(left, BOOK_TOC_CHILD_LIST_VIEW));
    // Page 1 present: its number; page 2 missing with its item held: the
    // icon of row 4 is clickable.
    const uint32_t first = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(CodedText(FrameGetChild(first, 3)), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 1u}})));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(first, 0)));
    uint32_t icon = FrameGetChild(CtlFrameListGetItemFrameId(list, 2), 0);
    EXPECT_TRUE(FrameIsEnabled(icon));
    // The page item leaves the inventory: the reader's refresh takes the
    // icon's click away.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(BT_INVENTORY, BT_PAGE_ITEM));
    Broadcast(ITEM_UI_ITEM_REMOVED, {BT_INVENTORY, BT_PAGE_ITEM, 1, 0});
    icon = FrameGetChild(CtlFrameListGetItemFrameId(list, 2), 0);
    ASSERT_NE(icon, 0u);
    EXPECT_FALSE(FrameIsEnabled(icon));
    Sent();
    FrameSendMessage(icon, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(Sent().empty());
    // A range the reader makes itself may not run backwards.
    BookTocRange backwards = {5, 4, 0};
    EXPECT_ASSERTS(FrameSendMessage(left, BOOK_PAGE_MSG_SET, &backwards, nullptr),
                   "tocDef.pageRange.min <= tocDef.pageRange.max");
}

TEST_F(BookPageTest, ALetterShowsPageOneOnLetterPaperAndClosesTheReader) {
    const wchar_t* texts[4] = {L"\x1101", nullptr, L"\x1107", nullptr};
    ASSERT_TRUE(ItemCliSetBookPage(1, 0, texts));
    Open(BT_BOOK_LETTER);
    ASSERT_NE(BookFrame(), 0u);
    FrameSetRect(Reader(), {10, 10}, {400, 500});
    s_artDrawn.clear();
    Paint();
    const uint32_t sheet = FrameGetChild(BookFrame(), 1);
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(ArtOf(sheet), std::vector<uint32_t>{BOOK_ART_LETTER});
    const uint32_t view = FrameGetChild(sheet, 1);
    EXPECT_TRUE(FrameIsShown(view));
    TArray<wchar_t> body;
    CtlTextMlGetCodedText(CtlViewGetPage(view), &body);
    EXPECT_EQ(std::wstring(body.Ptr()), L"\x1107");
    // Page 1 whatever the data change.
    const wchar_t* none[4] = {L"\x1101", nullptr, nullptr, nullptr};
    ASSERT_TRUE(ItemCliSetBookPage(1, 0, none));
    BroadcastValue(ITEM_UI_ITEM_CHANGED, BT_BOOK_LETTER);
    EXPECT_FALSE(FrameIsShown(view));
    // Its close button closes the reader.
    FrameSendMessage(FrameGetChild(BookFrame(), 0), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Reader(), 0u);
}

TEST_F(BookPageTest, ItemImagesBySizeAndGreyedWithTheModifiableFlag) {
    const uint32_t image = FrameCreate(m_view, 0, 31, BookItemImageProc, nullptr, nullptr);
    const struct {
        BookItemImage set;
        uint32_t flags;
        float width, height;
    } cases[] = {
        {{1, 329742, 0, 0}, 48, 64, 64},
        {{1, 329742, 1, 1}, 112, 240, 330},
        {{1, 329744, 7, 0}, 48, 0, 0},
    };
    for (const auto& c : cases) {
        s_pictures.clear();
        FrameSendMessage(image, BOOK_ITEM_IMAGE_MSG_SET, const_cast<BookItemImage*>(&c.set), nullptr);
        EXPECT_EQ(s_pictures, (std::vector<std::pair<uint32_t, uint32_t>>{{c.set.fileId, c.flags}}));
        const FrameSize size = FrameMeasure(image, {500, 500});
        EXPECT_EQ(size.width, c.width) << c.set.size;
        EXPECT_EQ(size.height, c.height) << c.set.size;
    }
}

}  // namespace
