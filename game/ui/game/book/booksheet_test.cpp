// The flipping book in the reader: its sheets at rest and during a turn
// (the leaf's halves, their shift and the fold art), the contents sheet's
// ranges, scripted mouse turns through the frame system's routing, its
// buttons and the notifications of its sheets.
#include <gtest/gtest.h>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookSheetArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_sheet_archive"));

struct Placed {
    float x, width;
    bool shown;
};

class BookSheetTest : public BookTest {
protected:
    // Opens a flipping book item placed at (100, 50) of the game view.
    void OpenFlip(uint32_t item) {
        Open(item);
        ASSERT_NE(Reader(), 0u);
        FrameSetRect(Reader(), {100, 50}, {BOOK_WIDTH, BOOK_HEIGHT});
        Paint();
    }
    static Placed Place(uint32_t frameId) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frameId, &pos, &size, nullptr, nullptr);
        return {pos.x, size.width, FrameIsShown(frameId)};
    }
    static float ChildOffsetX(uint32_t frameId) { return FrameFromId(frameId)->geometry.childOffsetX; }
    // The pages a contents half lists.
    static std::vector<uint32_t> Entries(uint32_t toc) {
        const uint32_t list = CtlViewGetPage(FrameGetChild(toc, BOOK_TOC_CHILD_LIST_VIEW));
        std::vector<uint32_t> pages;
        for (uint32_t page = 0; page < 20; ++page) {
            if (CtlFrameListGetItemFrameId(list, page))
                pages.push_back(page);
        }
        return pages;
    }
    // The leaf at a position: the spring holds still for a tick of 0.
    void LeafAt(float position) {
        Turner().position = position;
        Tick(0);
        FrameLayoutPass();
    }
};

TEST_F(BookSheetTest, ContentsSheetListsTheFirstNinePagesLeftAndTheRestRight) {
    OpenFlip(BT_BOOK_OTHER);  // 6 pages
    const uint32_t sheet = SheetShowing(0);
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(FrameGetChild(sheet, BOOK_SHEET_CHILD_LEFT), 0u);
    const uint32_t left = FrameGetChild(sheet, BOOK_SHEET_CHILD_TOC_LEFT);
    const uint32_t right = FrameGetChild(sheet, BOOK_SHEET_CHILD_TOC_RIGHT);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    // Pages 1 to 6 listed on the left; the right half's range is empty: the
    // book's cover and caption instead.
    EXPECT_EQ(Entries(FrameGetChild(left, 0)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(Entries(FrameGetChild(right, 0)).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(right, 0), BOOK_TOC_CHILD_LIST_VIEW)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(FrameGetChild(right, 0), BOOK_TOC_CHILD_COVER_FRAME)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(FrameGetChild(right, 0), BOOK_TOC_CHILD_CAPTION_FRAME)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(left, 0), BOOK_TOC_CHILD_COVER_FRAME)));
    // At rest the contents sheet lies underneath, whole, without fold art.
    EXPECT_EQ(FrameGetLayer(sheet), -1);
    EXPECT_EQ(Place(left).x, 0.5f);
    EXPECT_EQ(Place(right).x, 256);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BOOK_SHEET_CHILD_FOLD_A)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sheet, BOOK_SHEET_CHILD_FOLD_B)));
    // An 18-page book splits at page 10.
    Open(BT_BOOK_OTHER);
    ASSERT_TRUE(ItemCliItemSetDetail(BT_BOOK_OTHER, 0, 1, L"\x1100", 2, BookCode(8, 1).data()));
    OpenFlip(BT_BOOK_OTHER);
    const uint32_t big = SheetShowing(0);
    std::vector<uint32_t> first, second;
    for (uint32_t page = 1; page < 19; ++page)
        (page < 10 ? first : second).push_back(page);
    EXPECT_EQ(Entries(FrameGetChild(FrameGetChild(big, BOOK_SHEET_CHILD_TOC_LEFT), 0)), first);
    EXPECT_EQ(Entries(FrameGetChild(FrameGetChild(big, BOOK_SHEET_CHILD_TOC_RIGHT), 0)), second);
}

TEST_F(BookSheetTest, LeafHalfwayForwardCoversTheRightHalfWithFoldArtAroundIt) {
    OpenFlip(BT_BOOK);
    BookFlipperGoto(&Turner(), 1, false);
    Turner().target = 0;
    LeafAt(256);
    const uint32_t leaf = SheetShowing(1);
    const uint32_t rest = SheetShowing(0);
    ASSERT_NE(leaf, 0u);
    ASSERT_NE(rest, 0u);
    EXPECT_EQ(FrameGetLayer(leaf), 0);
    EXPECT_EQ(FrameGetLayer(rest), -1);
    const uint32_t left = FrameGetChild(leaf, BOOK_SHEET_CHILD_LEFT);
    const uint32_t right = FrameGetChild(leaf, BOOK_SHEET_CHILD_RIGHT);
    // 128 pixels of the next left page from 256, the last 128 of its right
    // page from 384.
    const Placed l = Place(left), r = Place(right);
    EXPECT_TRUE(l.shown);
    EXPECT_EQ(l.x, 256.5f);
    EXPECT_EQ(l.width, 128);
    EXPECT_EQ(ChildOffsetX(left), 0);
    EXPECT_TRUE(r.shown);
    EXPECT_EQ(r.x, 384);
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(ChildOffsetX(right), -128);
    // Fold art A left of x 384, B right of it, 128 wide each, mirrored.
    const Placed a = Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_A));
    const Placed b = Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_B));
    EXPECT_TRUE(a.shown);
    EXPECT_EQ(a.x, 256.5f);
    EXPECT_EQ(a.width, 128);
    EXPECT_TRUE(b.shown);
    EXPECT_EQ(b.x, 383.5f);
    EXPECT_EQ(b.width, 128);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_A)), 1.0f);
    // The sheet underneath never shows fold art.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(rest, BOOK_SHEET_CHILD_FOLD_A)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(rest, BOOK_SHEET_CHILD_FOLD_B)));
    // The fold art drawn: A and B mirrored while turning forward.
    s_artDrawn.clear();
    Paint();
    uint32_t folds = 0;
    for (const ArtDrawn& drawn : s_artDrawn) {
        if (drawn.art == BOOK_ART_FOLD_A || drawn.art == BOOK_ART_FOLD_B) {
            ++folds;
            EXPECT_TRUE(drawn.mirrored);
        }
    }
    EXPECT_EQ(folds, 2u);
}

TEST_F(BookSheetTest, LeafAtItsStartShowsNothingAndTheFoldArtFadesNearTheEdges) {
    OpenFlip(BT_BOOK);
    // Forward at 512.
    BookFlipperGoto(&Turner(), 1, false);
    LeafAt(512);
    uint32_t leaf = SheetShowing(1);
    for (uint32_t code : {BOOK_SHEET_CHILD_LEFT, BOOK_SHEET_CHILD_RIGHT, BOOK_SHEET_CHILD_FOLD_A,
                          BOOK_SHEET_CHILD_FOLD_B})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(leaf, code))) << code;
    // Near the far edge and near the fold's start the fold art fades.
    const struct {
        float position;
        float opacity;
    } fades[] = {{440, 0.8125f}, {70, 0.78125f}, {200, 1.0f}, {470, 0.34375f}};
    for (const auto& f : fades) {
        LeafAt(f.position);
        EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_A)), f.opacity) << f.position;
        EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_B)), f.opacity) << f.position;
    }
    // Backward from page 2 at 0.
    BookFlipperGoto(&Turner(), 2, true);
    Tick(0);
    BookFlipperGoto(&Turner(), 1, false);
    LeafAt(0);
    leaf = SheetShowing(1);
    ASSERT_NE(leaf, 0u);
    for (uint32_t code : {BOOK_SHEET_CHILD_LEFT, BOOK_SHEET_CHILD_RIGHT, BOOK_SHEET_CHILD_FOLD_A,
                          BOOK_SHEET_CHILD_FOLD_B})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(leaf, code))) << code;
    // Halfway back: the halves in the left half, B left of the fold.
    LeafAt(256);
    EXPECT_EQ(Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_LEFT)).x, 0.5f);
    EXPECT_EQ(Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_RIGHT)).x, 128);
    EXPECT_EQ(Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_B)).x, 0.5f);
    EXPECT_EQ(Place(FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_A)).x, 127.5f);
}

TEST_F(BookSheetTest, ScriptedMouseTurnsLeaves) {
    OpenFlip(BT_BOOK);
    const uint32_t book = BookFrame();
    // Press on the right half, drag left, release past the line quickly.
    s_nowMs = 2000;
    Press(book, {400, 200});
    EXPECT_EQ(Turner().grabbed, (uint32_t)PAGE_ELEMENT_HALF_RIGHT);
    Drag(book, {250, 210});
    EXPECT_EQ(Turner().target, 250);
    s_nowMs = 2300;
    Release(book, {250, 210});
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{BOOK_SOUND_TURN});
    for (int i = 0; i < 120; ++i)
        Tick(1.0f / 60);
    EXPECT_EQ(Turner().m_pageFront, 1);
    EXPECT_EQ(Turner().turningPage, -1);
    // Back: a left-half press dragged out of the book on the left, released
    // there: the left half by x, short of the line: the leaf falls back.
    s_sounds.clear();
    Press(book, {100, 200});
    EXPECT_EQ(Turner().turningPage, 0);
    Drag(book, {-60, 200});
    EXPECT_EQ(Turner().target, 0);
    Release(book, {-60, 200});
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{BOOK_SOUND_TURN_CANCEL});
    for (int i = 0; i < 120; ++i)
        Tick(1.0f / 60);
    EXPECT_EQ(Turner().m_pageFront, 1);
    // A press on the left half of the contents page starts nothing.
    BookFlipperGoto(&Turner(), 0, true);
    Tick(0);
    Press(book, {100, 200});
    EXPECT_EQ(Turner().grabbed, (uint32_t)PAGE_ELEMENTS);
    Release(book, {100, 200});
}

TEST_F(BookSheetTest, ButtonsAndSheetNotifications) {
    OpenFlip(BT_BOOK);
    Sent();
    // The contents sheet's entries: insert page 2 (its item is held), go to
    // page 3.
    const uint32_t contents = SheetShowing(0);
    const uint32_t toc = FrameGetChild(FrameGetChild(contents, BOOK_SHEET_CHILD_TOC_LEFT), 0);
    const uint32_t list = CtlViewGetPage(FrameGetChild(toc, BOOK_TOC_CHILD_LIST_VIEW));
    // Page 2 is missing and its item is held: its state icon inserts it.
    const uint32_t icon = FrameGetChild(CtlFrameListGetItemFrameId(list, 2), 0);
    ASSERT_NE(icon, 0u);
    EXPECT_TRUE(FrameIsEnabled(icon));
    FrameSendMessage(icon, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BT_PAGE_ITEM, BT_BOOK, 1}}));
    // Page 4 is missing and no item carries it: no icon, nothing to click.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(CtlFrameListGetItemFrameId(list, 4), 0)));
    // Page 3's title turns to it.
    FrameSendMessage(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), 1), CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Turner().m_pageTarget, 3);
    for (int i = 0; i < 240; ++i)
        Tick(1.0f / 60);
    ASSERT_EQ(Turner().m_pageFront, 3);
    // A page's halves: remove this page, the book action.
    const uint32_t spread = SheetShowing(3);
    ASSERT_NE(spread, 0u);
    const uint32_t half = FrameGetChild(FrameGetChild(spread, BOOK_SHEET_CHILD_RIGHT), 0);
    ASSERT_NE(half, 0u);
    TArray<wchar_t> number;
    CtlTextGetCodedText(FrameGetChild(half, BOOK_RIGHT_CHILD_NUMBER), &number);
    EXPECT_EQ(std::wstring(number.Ptr()), std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 3u}})));
    FrameNotifyParent(half, BOOK_PAGE_NOTIFY_REMOVE, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BT_BOOK, 2, 0, 0xFF}}));
    FrameNotifyParent(half, BOOK_PAGE_NOTIFY_ACTION, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{99, BT_BOOK}}));
    // The contents button turns back to the contents page; the close button
    // closes the reader.
    FrameSendMessage(FrameGetChild(BookFrame(), BOOK_FLIP_CHILD_TOC), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Turner().m_pageTarget, 0);
    EXPECT_EQ(Turner().side, (uint32_t)BOOK_SIDE_BACKWARD);
    FrameSendMessage(FrameGetChild(BookFrame(), BOOK_FLIP_CHILD_CLOSE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Reader(), 0u);
}

}  // namespace
