// The book reader under the UI's root with the real item client: which book
// frame a book item gets, what the book frame hears on opening and on data
// changes, when the reader closes, the item messages 99 to 101 its
// notifications send, the reading sounds, and server values that would break
// it (an item without a book, a book outside the table, a page mask past the
// book's pages).
#include <gtest/gtest.h>

#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookReaderArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_reader_archive"));

class BookReaderTest : public BookTest {};

TEST_F(BookReaderTest, EachKindGetsItsFrameAndTheSameItemTogglesTheReader) {
    const struct {
        uint32_t item;
        FrameProc proc;
        uint32_t pageCount;
    } cases[] = {
        {BT_BOOK, BookFlipProc, 5},
        {BT_BOOK_SCROLL, BookScrollProc, 10},
        {BT_BOOK_SLOT, BookSlotDlgProc, 4},
        {BT_BOOK_LETTER, BookLetterProc, 4},
    };
    for (const auto& c : cases) {
        const uint32_t reader = Open(c.item);
        ASSERT_NE(reader, 0u) << c.item;
        EXPECT_EQ(reader, Reader());
        EXPECT_TRUE(FrameTestStyles(reader, FRAME_STYLE_POPUP));
        ASSERT_NE(BookFrame(), 0u);
        EXPECT_TRUE(FrameHasClass(BookFrame(), c.proc)) << c.item;
        EXPECT_EQ(BookContextGet()->itemId, c.item);
        EXPECT_EQ(BookContextGet()->bookDef.pageCount, c.pageCount) << c.item;
        // The same item again closes the reader.
        EXPECT_EQ(Open(c.item), 0u);
        EXPECT_EQ(Reader(), 0u);
    }
}

TEST_F(BookReaderTest, AnotherBookKeepsTheFrameOfItsKindAndADataChangeSends71) {
    Open(BT_BOOK);
    const uint32_t flip = BookFrame();
    BookFlipperGoto(&Turner(), 3, true);
    // Another book of the same kind: the same frame, opened at the start (70).
    Open(BT_BOOK_OTHER);
    EXPECT_EQ(BookFrame(), flip);
    EXPECT_EQ(Turner().m_pageFront, 0);
    EXPECT_EQ(Turner().m_pageCount, 7u);
    EXPECT_EQ(BookContextGet()->book, 20u);
    BookFlipperGoto(&Turner(), 4, true);
    // A data change of the open book (71): the page stays, the mask follows.
    const std::vector<uint32_t> code = BookCode(20, 0x1);
    ASSERT_TRUE(ItemCliItemSetDetail(BT_BOOK_OTHER, 0, 1, L"\x1100", 2, code.data()));
    BroadcastValue(ITEM_UI_ITEM_CHANGED, BT_BOOK_OTHER);
    EXPECT_EQ(BookFrame(), flip);
    EXPECT_EQ(Turner().m_pageFront, 4);
    EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x1u);
    // Another kind: a new frame, opened (70) on its highest present page.
    Open(BT_BOOK_SCROLL);
    ASSERT_NE(BookFrame(), 0u);
    EXPECT_TRUE(FrameHasClass(BookFrame(), BookScrollProc));
    BookScrollState* scroll = nullptr;
    FrameSendMessage(BookFrame(), BOOK_SCROLL_MSG_GET_STATE, nullptr, &scroll);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->page, 1u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(BookFrame(), 3)));
    // A data change (71) takes the new page set without opening afresh: the
    // page view stays until the scroll rolls up and down again.
    const std::vector<uint32_t> none = BookCode(12, 0);
    ASSERT_TRUE(ItemCliItemSetDetail(BT_BOOK_SCROLL, 0, 1, L"\x1100", 2, none.data()));
    BroadcastValue(ITEM_UI_ITEM_CHANGED, BT_BOOK_SCROLL);
    EXPECT_EQ(scroll->page, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(BookFrame(), 3)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(BookFrame(), 2)));
    // Another item's change is none of the reader's business.
    scroll->page = 5;
    BroadcastValue(ITEM_UI_ITEM_CHANGED, BT_BOOK);
    EXPECT_EQ(scroll->page, 5u);
}

TEST_F(BookReaderTest, TheBookLeavingItsBagClosesTheReaderAnyOtherItemRefreshes) {
    // (The refresh itself: BookPageTest's contents entries follow the held
    // items.)
    Open(BT_BOOK);
    const uint32_t book = BookFrame();
    Broadcast(ITEM_UI_ITEM_REMOVED, {BT_INVENTORY, BT_PLAIN, 0, 5});
    Broadcast(ITEM_UI_ITEM_PLACED, {BT_INVENTORY, BT_PLAIN, 0, 5});
    EXPECT_NE(Reader(), 0u);
    EXPECT_EQ(BookFrame(), book);
    Broadcast(ITEM_UI_ITEM_REMOVED, {BT_INVENTORY, BT_BOOK, 0, 0});
    EXPECT_EQ(Reader(), 0u);
}

TEST_F(BookReaderTest, NotificationsBecomeItemMessages99To101) {
    Open(BT_BOOK);
    Sent();
    const uint32_t book = BookFrame();
    FrameNotifyParent(book, BOOK_NOTIFY_ACTION, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{99, BT_BOOK}}));
    // Removal of page 3: {book, page - 1, no bag, slot} (the slot -1 as its byte).
    FrameNotifyParent(book, BOOK_NOTIFY_REMOVE_PAGE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BT_BOOK, 2, 0, 0xFF}}));
    // Insertion of page 2: the page item carrying it moves into the book.
    EXPECT_EQ(BookFindPageItem(2), BT_PAGE_ITEM);
    FrameNotifyParent(book, BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BT_PAGE_ITEM, BT_BOOK, 1}}));
    // No item carries page 4: nothing goes out.
    FrameNotifyParent(book, BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>(uintptr_t{4}), nullptr);
    EXPECT_TRUE(Sent().empty());
    // Pages the book frame names itself must exist.
    EXPECT_ASSERTS(FrameNotifyParent(book, BOOK_NOTIFY_REMOVE_PAGE, nullptr, nullptr),
                   "pageIndex != PAGE_INDEX_TOC");
    EXPECT_ASSERTS(FrameNotifyParent(book, BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>(uintptr_t{5}), nullptr),
                   "pageIndex < context->bookDef.pageCount");
    // The close notification closes the reader.
    FrameNotifyParent(book, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
    EXPECT_EQ(Reader(), 0u);
}

TEST_F(BookReaderTest, PagesNoItemCarriesNeverOfferInsertion) {
    // Book 20's page 5 has the definition of none; an item with that value
    // is held, yet nothing carries the page.
    Open(BT_BOOK_OTHER);
    Sent();
    BookPageInfo info;
    BookGetPageInfo(5, &info);
    ASSERT_NE(info.pageDef, nullptr);
    EXPECT_EQ(info.pageDef->id, BOOK_PAGE_ITEM_DEF_NONE);
    EXPECT_EQ(info.heldItem, 0u);
    EXPECT_EQ(BookFindPageItem(5), 0u);
    FrameNotifyParent(BookFrame(), BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(BookGetItemPage(BT_NO_PAGE_ITEM), -1);
}

TEST_F(BookReaderTest, PageInfoTitlesAndTheItemsPage) {
    const wchar_t* texts[4] = {L"\x1101", L"\x1102", L"\x1103", L"\x1104"};
    ASSERT_TRUE(ItemCliSetBookPage(0, 1, texts));
    Open(BT_BOOK);
    BookPageInfo info;
    BookGetPageInfo(2, &info);  // missing, with a missing title
    EXPECT_FALSE(info.present);
    EXPECT_EQ(info.heldItem, BT_PAGE_ITEM);
    EXPECT_EQ(std::wstring(BookGetPageTitle(info)), L"\x1102");
    EXPECT_EQ(std::wstring(info.body), L"\x1103");
    EXPECT_EQ(std::wstring(info.cipherText), L"\x1104");
    BookGetPageInfo(3, &info);  // present
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.title, nullptr);
    // The server's texts that are not coded text are none.
    const wchar_t* plain[4] = {L"Title", L"\x1105", L"x", nullptr};
    ASSERT_TRUE(ItemCliSetBookPage(0, 2, plain));
    BookGetPageInfo(3, &info);
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(std::wstring(info.titleMissing), L"\x1105");
    EXPECT_EQ(info.body, nullptr);
    BookGetPageInfo(PAGE_INDEX_TOC, &info);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.pageDef, nullptr);
    EXPECT_EQ(std::wstring(BookGetPageTitle(info)), std::wstring(TextEncodeId(BOOK_TEXT_CONTENTS)));
    EXPECT_EQ(BookGetItemPage(BT_PAGE_ITEM), 2);
    EXPECT_EQ(BookGetItemPage(BT_PLAIN), -1);
    EXPECT_NE(BookGetTitle(), nullptr);
    EXPECT_ASSERTS(BookGetPageInfo(5, &info), "pageIndex < context->bookDef.pageCount");
}

TEST_F(BookReaderTest, ReadingSoundsPlayOnTheControlledCharacter) {
    Open(BT_BOOK, 4711);
    EXPECT_EQ(s_charSounds, (std::vector<std::pair<uint32_t, uint32_t>>{{4711, BOOK_CHAR_SOUND_FLAGS}}));
    // The end of a reading with a sound plays it and closes the reader.
    BroadcastValue(ITEM_UI_BOOK_END, 4712);
    EXPECT_EQ(Reader(), 0u);
    EXPECT_EQ(s_charSounds.back(), (std::pair<uint32_t, uint32_t>{4712, BOOK_CHAR_SOUND_FLAGS}));
    // Without one, it only closes.
    Open(BT_BOOK);
    s_charSounds.clear();
    BroadcastValue(ITEM_UI_BOOK_END, 0);
    EXPECT_EQ(Reader(), 0u);
    EXPECT_TRUE(s_charSounds.empty());
}

TEST_F(BookReaderTest, TheCloseKeyClosesTheReader) {
    Open(BT_BOOK);
    FrameMsgKey key = {UI_CTL_DLG_CLOSE_KEY, 0, 0};
    IFrameSend(FrameFromId(Reader()), FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ(Reader(), 0u);
}

// The server's values: an open request for a plain item, an unknown item, a
// book outside the table or an empty row is dropped; a page mask past the
// book's pages is cut to them. None reaches an assertion.
TEST_F(BookReaderTest, HostileOpenRequestsAreDroppedAndMasksCut) {
    Item(90, ITEM_TYPE_BOOK, 0, BookCode(40, 0x1));     // book index 40
    Item(91, ITEM_TYPE_BOOK, 0, BookCode(5, 0x1));      // the empty row 5
    Item(92, ITEM_TYPE_BOOK, 0, BookCode(2, 0x3FFFF));  // every bit on a 3-page book
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(93, 1093, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 0, &existed));  // no detail
    const auto failure = vhtest::CatchAssertion([&] {
        for (uint32_t item : {(uint32_t)BT_PLAIN, 90u, 91u, 93u, 999u}) {
            EXPECT_EQ(Open(item), 0u) << item;
            EXPECT_EQ(Reader(), 0u) << item;
        }
        // A reader that shows a book keeps it.
        Open(BT_BOOK);
        EXPECT_NE(Open(90), 0u);
        EXPECT_EQ(BookContextGet()->itemId, BT_BOOK);
        // The mask of every bit on book 2: its three pages.
        Open(92);
        EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x7u);
        EXPECT_EQ(BookContextGet()->bookDef.pageCount, 4u);
        // A data change that turns the open book into none keeps what it shows.
        const std::vector<uint32_t> code = BookCode(40, 0);
        ASSERT_TRUE(ItemCliItemSetDetail(92, 0, 1, L"\x1100", 2, code.data()));
        BroadcastValue(ITEM_UI_ITEM_CHANGED, 92);
        EXPECT_EQ(BookContextGet()->book, 2u);
        // A data change with every bit: cut again.
        const std::vector<uint32_t> full = BookCode(2, 0xFFFFFFFF);
        ASSERT_TRUE(ItemCliItemSetDetail(92, 0, 1, L"\x1100", 2, full.data()));
        BroadcastValue(ITEM_UI_ITEM_CHANGED, 92);
        EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x7u);
    });
    EXPECT_FALSE(failure) << failure->expression;
}

TEST_F(BookReaderTest, ContextIsOneAndLivesWithTheReader) {
    Open(BT_BOOK);
    EXPECT_ASSERTS(BookContextCreate(), "!s_context");
    FrameDestroy(Reader());
    EXPECT_ASSERTS(BookContextGet(), "s_context");
    EXPECT_FALSE(BookArtIsLoaded());
}

}  // namespace
