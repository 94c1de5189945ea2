// The flipping book drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py packed into the test's archive, and read from
// the screen after the present: at rest the contents spread's papers and the
// right page's corner; with the leaf halfway through a forward turn the fold
// art on both sides of the fold, mirrored (the fold art's halves have colours
// of their own), over the page underneath; page 1 at rest with its picture,
// its papers and the left page's corner. The points read are the centres
// of the rectangles the frames were given. Each placeholder cell has a colour
// of its own (vhtest::UiArtColour repeats the generator's rule).
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/ui/game/book/book.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/dx9shown.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t BOOK_DX9_CLEAR = 0xFF000000;
constexpr uint32_t BOOK_DX9_ITEM = 70;
// The reader's lower-left corner on the screen: the screen shows the book's
// x 200 to 520 and y 10 to 210.
constexpr FramePoint BOOK_DX9_AT = {-200, -10};
// From the middle of a page's height (screen y 215) into the screen.
constexpr float BOOK_DX9_DY = -115;

struct BookDx9Probe {
    const char* what;
    uint32_t art, cell;
    int x, y;  // on the screen
};

// The centre of a frame's rectangle on the screen, moved by (dx, dy).
BookDx9Probe BookDx9At(const char* what, uint32_t frame, uint32_t art, uint32_t cell, float dx = 0, float dy = 0) {
    const FrameRect r = FrameFromId(frame)->geometry.frameRect;
    return {what, art, cell, (int)((r.x0 + r.x1) / 2 + dx), (int)((r.y0 + r.y1) / 2 + dy)};
}

std::vector<BookDx9Probe> BookDx9Check(vhtest::CtlScreen& screen, const std::vector<BookDx9Probe>& probes) {
    const auto wrong = [&](const std::vector<uint32_t>& picture, std::string* text) {
        size_t count = 0;
        for (const auto& p : probes) {
            const uint32_t got = vhtest::ScreenPixel(picture, p.x, p.y);
            if (vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
                continue;
            if (!count++ && text) {
                char line[160];
                std::snprintf(line, sizeof line, "%s at %d,%d: %08x, not %08x", p.what, p.x, p.y, got,
                              vhtest::UiArtColour(p.art, p.cell));
                *text = line;
            }
        }
        return count;
    };
    std::vector<uint32_t> shown;
    const auto failure = vhtest::CatchAssertion([&] {
        shown = screen.DrawUntilShown(BOOK_DX9_CLEAR, [&](const std::vector<uint32_t>& p) { return !wrong(p, nullptr); });
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    std::string text;
    EXPECT_EQ(wrong(shown, &text), 0u) << text;
    for (const auto& p : probes) {
        EXPECT_GE(p.x, 0) << p.what;
        EXPECT_LT(p.x, (int)vhtest::CtlScreen::W) << p.what;
        EXPECT_GE(p.y, 0) << p.what;
        EXPECT_LT(p.y, (int)vhtest::CtlScreen::H) << p.what;
    }
    return probes;
}

TEST(BookDx9Test, RestingSpreadAndTheLeafHalfwayAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_book_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    // Book 0 (flipping, 4 pages) with its pages 1 and 3.
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(BOOK_DX9_ITEM, 1000 + BOOK_DX9_ITEM, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 0, &existed));
    const uint32_t code[2] = {(ITEM_MOD_BOOK << 20) | 0, (ITEM_MOD_BOOK_PAGES << 20) | 0x5};
    ASSERT_TRUE(ItemCliItemSetDetail(BOOK_DX9_ITEM, 0, 1, L"\x1100", 2, code));

    // The book frame as the reader makes it for the item (the reader itself
    // reads the preferences, which this screen has not).
    BookContextCreate();
    *BookContextGet() = {BOOK_DX9_ITEM, 0, {1, 0, 100298, BOOK_KIND_FLIP, 5, 0x5}};
    uint32_t flip = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        // A screen-sized frame holds the book, placed partly outside it.
        const uint32_t holder = FrameCreate(0, 0, 5, FrameDefProc, nullptr, nullptr);
        FrameSetRect(holder, {0, 0}, {(float)vhtest::CtlScreen::W, (float)vhtest::CtlScreen::H});
        flip = FrameCreate(holder, 0, BOOK_CHILD_FRAME, BookFlipProc, nullptr, nullptr);
        FrameSendMessage(flip, BOOK_FRAME_MSG_OPEN, nullptr, nullptr);
        FrameSetRect(flip, BOOK_DX9_AT, {BOOK_WIDTH, BOOK_HEIGHT});
        FrameLayoutPass();
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;
    ASSERT_NE(flip, 0u);
    BookTurner* turner = BookFlipGetTurner(flip);
    const auto sheetShowing = [&](int32_t page) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (turner->sheet[i].page == page)
                return FrameGetChild(flip, BOOK_FLIP_CHILD_SHEET_0 + i);
        }
        return 0u;
    };
    const BookArtFile& leftPaper = BookArtGetFile(BOOK_ART_LEFT_PICTURE);
    const BookArtFile& right = BookArtGetFile(BOOK_ART_RIGHT);
    const BookArtFile& corner = BookArtGetFile(BOOK_ART_CORNER);
    const BookArtFile& foldA = BookArtGetFile(BOOK_ART_FOLD_A);
    const BookArtFile& foldB = BookArtGetFile(BOOK_ART_FOLD_B);

    // At rest: the contents spread, its right page's corner at the lower
    // right (x 448 to 512, y 2 to 66 of the book).
    uint32_t contents = sheetShowing(0);
    ASSERT_NE(contents, 0u);
    const uint32_t tocLeft = FrameGetChild(contents, BOOK_SHEET_CHILD_TOC_LEFT);
    const uint32_t tocRight = FrameGetChild(contents, BOOK_SHEET_CHILD_TOC_RIGHT);
    ASSERT_NE(tocLeft, 0u);
    ASSERT_NE(tocRight, 0u);
    screen.layoutEachFrame = false;
    BookDx9Check(screen, {
                             BookDx9At("contents, left paper", tocLeft, leftPaper.fileId, 0, 100, BOOK_DX9_DY),
                             BookDx9At("contents, right paper", tocRight, right.fileId, 0, -40, BOOK_DX9_DY),
                             {"contents, right page's corner", corner.fileId, 0,
                              (int)(BOOK_DX9_AT.x + 480), (int)(BOOK_DX9_AT.y + 34)},
                         });

    // The leaf at 256 turning forward: fold art A over x 256 to 384 and B
    // over 384 to 512, both mirrored (the sheet's right halves of the
    // pictures show on the left), over the contents page's left paper.
    const auto turnFailure = vhtest::CatchAssertion([&] {
        BookFlipperGoto(turner, 1, false);
        turner->position = 256;
        FrameMsgTick tick = {0, 0};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(turnFailure) << turnFailure->expression << " at " << turnFailure->path << ":" << turnFailure->line;
    const uint32_t leaf = sheetShowing(1);
    contents = sheetShowing(0);
    ASSERT_NE(leaf, 0u);
    const uint32_t a = FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_A);
    const uint32_t b = FrameGetChild(leaf, BOOK_SHEET_CHILD_FOLD_B);
    ASSERT_TRUE(FrameIsShown(a));
    ASSERT_TRUE(FrameIsShown(b));
    const FrameRect ra = FrameFromId(a)->geometry.frameRect;
    const FrameRect rb = FrameFromId(b)->geometry.frameRect;
    EXPECT_EQ(ra.x0, BOOK_DX9_AT.x + 256.5f);
    EXPECT_EQ(ra.x1 - ra.x0, 128);
    EXPECT_EQ(rb.x0, BOOK_DX9_AT.x + 383.5f);
    EXPECT_EQ(rb.x1 - rb.x0, 128);
    BookDx9Check(screen, {
                             BookDx9At("contents underneath, left paper",
                                       FrameGetChild(contents, BOOK_SHEET_CHILD_TOC_LEFT), leftPaper.fileId, 0, 100, BOOK_DX9_DY),
                             BookDx9At("fold A, its left quarter", a, foldA.fileId, 1, -32, BOOK_DX9_DY),
                             BookDx9At("fold A, its right quarter", a, foldA.fileId, 0, 32, BOOK_DX9_DY),
                             BookDx9At("fold B, its left quarter", b, foldB.fileId, 1, -32, BOOK_DX9_DY),
                             BookDx9At("fold B, its right quarter", b, foldB.fileId, 0, 32, BOOK_DX9_DY),
                         });

    // Page 1 at rest: on the left the paper with a picture, the picture in
    // the middle of the half and the mirrored corner at its lower left; on
    // the right the paper and its corner. The book moves so that the screen
    // shows its left half (x 0 to 320): first its upper part, then its lower
    // part with the corners.
    const auto restFailure = vhtest::CatchAssertion([&] {
        BookFlipperGoto(turner, 1, true);
        FrameMsgTick tick = {0, 0};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        FrameSetRect(flip, {0, -120}, {BOOK_WIDTH, BOOK_HEIGHT});
        FrameLayoutPass();
    });
    ASSERT_FALSE(restFailure) << restFailure->expression << " at " << restFailure->path << ":" << restFailure->line;
    const uint32_t spread = sheetShowing(1);
    ASSERT_NE(spread, 0u);
    const uint32_t leftHalf = FrameGetChild(FrameGetChild(spread, BOOK_SHEET_CHILD_LEFT), 0);
    const uint32_t picture = FrameGetChild(leftHalf, 3);
    ASSERT_TRUE(FrameIsShown(picture));
    const FrameRect rp = FrameFromId(picture)->geometry.frameRect;
    // The large picture, as much of 240 x 330 as the half's margins leave.
    EXPECT_GT(rp.x1 - rp.x0, 200);
    EXPECT_GT(rp.y1 - rp.y0, 300);
    const BookArtFile& leftPicturePaper = BookArtGetFile(BOOK_ART_LEFT_PICTURE);
    BookDx9Check(screen, {
                             BookDx9At("page 1's picture", picture, 340000, 0),
                             {"left paper beside the picture", leftPicturePaper.fileId, 0, 4, 190},
                             {"right paper", right.fileId, 0, 300, 190},
                         });
    FrameSetRect(flip, {0, 0}, {BOOK_WIDTH, BOOK_HEIGHT});
    FrameLayoutPass();
    BookDx9Check(screen, {
                             {"left page's corner, mirrored at its lower left", corner.fileId, 0, 20, 30},
                         });

    screen.Stop();
    BookArtRelease();
    BookContextDestroy();
    ItemCliReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
