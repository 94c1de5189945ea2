// The book's art under the UI's root: the art manager's materials by book
// kind, the books that draw no managed art, the page corner, the close and
// contents buttons' cells and the state icon's cell and rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/controls/ctl.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookArtArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_art_archive"));

// Fixture whose helpers read back the image calls recorded in s_ctlArt, so the tests compare
// chosen cells and rectangles rather than pixels.
class BookArtTest : public BookTest {
protected:
    void TearDown() override {
        // The manager is global, so it is dropped before the base tears down and the next test
        // starts with no art loaded.
        BookArtRelease();
        BookTest::TearDown();
    }
    // The image calls of one frame at its next paint: {art sheet, cell, rect}.
    std::vector<UiCtlArtCall> Repaint(uint32_t frameId) {
        // The frame is marked dirty so that it paints even if nothing changed. The log is cleared
        // just before, and the filter below drops calls that other frames made in the same paint.
        FrameInvalidate(frameId);
        s_ctlArt.clear();
        Paint();
        std::vector<UiCtlArtCall> calls;
        for (const UiCtlArtCall& call : s_ctlArt) {
            if (call.frameId == frameId)
                calls.push_back(call);
        }
        return calls;
    }
    // Packs sheet and cell into one number: sheet 329767 with cell 2 becomes 32976702. This stays
    // unambiguous while cells are below 100.
    static std::vector<uint32_t> Cells(const std::vector<UiCtlArtCall>& calls) {
        std::vector<uint32_t> cells;
        for (const UiCtlArtCall& call : calls)
            cells.push_back(call.artId * 100 + call.image);
        return cells;
    }
    // Each control is made under the test view with the same child code, so tests keep the
    // returned frame id rather than look it up.
    uint32_t Make(uint32_t styles, FrameProc proc, FramePoint at, FrameSize size) {
        const uint32_t id = FrameCreate(m_view, styles, 7, proc, nullptr, nullptr);
        FrameSetRect(id, at, size);
        return id;
    }
    void MoveOver(uint32_t frameId) { Mouse(EVENT_MOUSE_MOVE, BUTTONS, frameId, {5, 5}, 0); }
    // The point is far from the controls these tests place, so their hover ends.
    void MoveAway() { Mouse(EVENT_MOUSE_MOVE, BUTTONS, m_view, {700, 700}, 0); }
};

TEST_F(BookArtTest, EachKindLoadsItsArts) {
    // One row per kind and one column per art, written out by hand so that a wrong bit in the kind
    // masks shows up here.
    const uint32_t kindArts[BOOK_KINDS][ART_FILES] = {
        {0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1},
        {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    };
    for (uint32_t kind = 0; kind < BOOK_KINDS; ++kind) {
        // Loading again without a release in between also checks that the arts of the previous
        // kind are gone.
        BookArtLoad(kind);
        ASSERT_TRUE(BookArtIsLoaded());
        for (uint32_t art = 0; art < ART_FILES; ++art)
            EXPECT_EQ(BookArtHas(art), kindArts[kind][art] != 0) << kind << " " << art;
    }
    EXPECT_EQ(BookArtGetDims(BOOK_ART_LETTER).width, 512u);
    EXPECT_EQ(BookArtGetDims(BOOK_ART_CORNER).height, 64u);
    // The last kind loaded has only the letter paper, so the corner is a valid id with an empty
    // slot, which is a different assertion from an id out of range.
    EXPECT_ASSERTS(BookArtGetMaterial(BOOK_ART_CORNER), "m_materials[file]");
    EXPECT_ASSERTS(BookArtGetMaterial(ART_FILES), "file < arrsize(m_materials)");
    EXPECT_ASSERTS(BookArtGetFile(ART_FILES), "file < ART_FILES");
    BookArtRelease();
    EXPECT_FALSE(BookArtIsLoaded());
    // The letter art was loaded a moment ago, so only the missing manager can trip here.
    EXPECT_ASSERTS(BookArtGetMaterial(BOOK_ART_LETTER), "s_artManager");
}

TEST_F(BookArtTest, ASlotDialogBookDrawsNoManagedArtAFlippingBookItsPaper) {
    Open(BT_BOOK_SLOT);
    FrameSetRect(Reader(), {10, 10}, {200, 200});
    s_artDrawn.clear();
    Paint();
    EXPECT_TRUE(s_artDrawn.empty());
    // Nothing drawn could also mean unused art, so this checks that none is held either.
    for (uint32_t art = 0; art < ART_FILES; ++art)
        EXPECT_FALSE(BookArtHas(art)) << art;

    Open(BT_BOOK);
    FrameSetRect(Reader(), {10, 10}, {BOOK_WIDTH, BOOK_HEIGHT});
    s_artDrawn.clear();
    Paint();
    // The contents spread: the left paper (a contents half is not plain),
    // the right paper with its corner.
    std::vector<uint32_t> arts;
    for (const ArtDrawn& drawn : s_artDrawn)
        arts.push_back(drawn.art);
    // Sorted because the test checks which arts are drawn, not in what order.
    std::sort(arts.begin(), arts.end());
    EXPECT_EQ(arts, (std::vector<uint32_t>{BOOK_ART_LEFT_PICTURE, BOOK_ART_RIGHT, BOOK_ART_CORNER}));
    for (const ArtDrawn& drawn : s_artDrawn) {
        if (drawn.art == BOOK_ART_CORNER) {
            // The corner in layer 1 of the right half: its last 64 pixels, 2
            // up from the frame's lower edge (below the client area by the
            // paper's margin).
            const FrameInsets insets = FrameGetInsets(drawn.frameId);
            EXPECT_EQ(drawn.layer, 1u);
            EXPECT_FALSE(drawn.mirrored);
            EXPECT_EQ(drawn.rect.x1 - drawn.rect.x0, 64);
            // Rectangles are in client coordinates, which begin inside the frame's insets. The
            // right edge of a 256 wide half is therefore 256 - insets.left, and 2 above its lower
            // edge is 2 - insets.bottom.
            EXPECT_EQ(drawn.rect.x1, 256 - insets.left);
            EXPECT_EQ(drawn.rect.y0, 2 - insets.bottom);
            EXPECT_EQ(drawn.rect.y1, 66 - insets.bottom);
        }
    }
}

// A half that draws the page corner on both sides in its paint of layer 1.
int BookArtTestCornersProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Bit n of layers stands for layer n, so 2 selects layer 1, the layer BookArtAddCorner
        // draws in.
        if (paint->layers & 2) {
            BookArtAddCorner(hdr->frameId, true, paint->clientRect);
            BookArtAddCorner(hdr->frameId, false, paint->clientRect);
        }
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(BookArtTest, MirroredCornerSitsAtTheLeftEdge) {
    // The corner is loaded only for this kind; with another one BookArtAddCorner would assert.
    BookArtLoad(BOOK_KIND_FLIP);
    s_artDrawn.clear();
    Make(0, BookArtTestCornersProc, {0, 0}, {256, 450});
    Paint();
    // Stops the test here if a call is missing, since the entries are indexed below.
    ASSERT_EQ(s_artDrawn.size(), 2u);
    EXPECT_TRUE(s_artDrawn[0].mirrored);
    EXPECT_EQ(s_artDrawn[0].rect.x0, -4);
    EXPECT_EQ(s_artDrawn[0].rect.x1, 60);
    EXPECT_FALSE(s_artDrawn[1].mirrored);
    EXPECT_EQ(s_artDrawn[1].rect.x0, 192);
    EXPECT_EQ(s_artDrawn[1].rect.x1, 256);
    for (const ArtDrawn& drawn : s_artDrawn) {
        EXPECT_EQ(drawn.layer, 1u);
        EXPECT_EQ(drawn.rect.y0, 2);
        EXPECT_EQ(drawn.rect.y1, 66);
    }
}

TEST_F(BookArtTest, ButtonCellsFollowTheButtonsState) {
    const uint32_t close = Make(BOOK_BTN_STYLE_CLOSE, BookBtnProc, {100, 100}, {64, 36});
    const uint32_t toc = Make(BOOK_BTN_STYLE_TOC, BookBtnProc, {300, 100}, {64, 36});
    FrameSetChildOrder(close, 0, 0);
    // Sheet 329767 with cell 0, the plain cell.
    EXPECT_EQ(Cells(Repaint(close)), std::vector<uint32_t>{32976700});
    EXPECT_EQ(Cells(Repaint(toc)), std::vector<uint32_t>{33277200});
    MoveOver(close);
    EXPECT_EQ(Cells(Repaint(close)), std::vector<uint32_t>{32976701});
    // The pointer is still over the button, so cell 2 here shows that pushed wins over hover.
    Mouse(EVENT_MOUSE_DOWN, 0, close, {5, 5}, 1);
    EXPECT_EQ(Cells(Repaint(close)), std::vector<uint32_t>{32976702});
    Mouse(EVENT_MOUSE_UP, 0, close, {5, 5}, 0);
    MoveAway();
    EXPECT_EQ(Cells(Repaint(close)), std::vector<uint32_t>{32976700});
    // Only the contents button is disabled; it shows the same cell 2 as a pushed one.
    FrameEnable(toc, 0);
    const std::vector<UiCtlArtCall> disabled = Repaint(toc);
    EXPECT_EQ(Cells(disabled), std::vector<uint32_t>{33277202});
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].rect.x1 - disabled[0].rect.x0, 64);
    // The button answers its fixed size although 500 by 500 is offered.
    FrameSize measured = FrameMeasure(toc, {500, 500});
    EXPECT_EQ(measured.width, 64);
    EXPECT_EQ(measured.height, 36);
}

TEST_F(BookArtTest, StateIconCellByRowAndState) {
    const uint32_t icon = Make(0, BookStateBtnProc, {100, 100}, {22, 22});
    // Row 5 (no icon) draws nothing whatever the state.
    EXPECT_TRUE(Repaint(icon).empty());
    // State 1 in row 5 gives 1 + 15 = 16, still past the 15 cells.
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_TRUE(Repaint(icon).empty());
    // Row 4, following the button: 12 plain, 13 hovered.
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_ROW, reinterpret_cast<void*>(uintptr_t{4}), nullptr);
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{BOOK_STATE_FOLLOW}), nullptr);
    const std::vector<UiCtlArtCall> plain = Repaint(icon);
    // Row 4 starts at cell 4 * 3 = 12 of sheet 329741.
    EXPECT_EQ(Cells(plain), std::vector<uint32_t>{32974112});
    // Grown by 5 before and 6 past the rectangle.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].rect.x1 - plain[0].rect.x0, 33);
    EXPECT_EQ(plain[0].rect.y1 - plain[0].rect.y0, 33);
    MoveOver(icon);
    EXPECT_EQ(Cells(Repaint(icon)), std::vector<uint32_t>{32974113});
    // State 0 ignores the hover; state 2 is fixed.
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    // The pointer has not moved off the icon, so a following icon would show 13 here.
    EXPECT_EQ(Cells(Repaint(icon)), std::vector<uint32_t>{32974112});
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    // 2 + 12 = 14 is the last valid cell.
    EXPECT_EQ(Cells(Repaint(icon)), std::vector<uint32_t>{32974114});
    // Disabled, following the button: cell 2 of the row.
    MoveAway();
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{BOOK_STATE_FOLLOW}), nullptr);
    FrameSendMessage(icon, BOOK_STATE_MSG_SET_ROW, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    FrameEnable(icon, 0);
    // Disabled gives column 2, so row 2 ends at 2 + 2 * 3 = 8.
    EXPECT_EQ(Cells(Repaint(icon)), std::vector<uint32_t>{32974108});
}

}  // namespace
