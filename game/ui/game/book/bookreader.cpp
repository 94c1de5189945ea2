// The book reader: the context of the open book, the page utilities every
// book frame reads it through, and the reader frame that picks the book
// frame by the book's kind and turns its notifications into item-client
// requests. The item client's values are the server's: an open request for
// an unknown item, an item without a book or a book outside the table is
// dropped with a log line, and a page mask with bits past the book's pages is
// cut to them.
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"
#include "game/ui/uiapi.h"

namespace {

// The one open book, shared by the page utilities below. It is non-null only between the reader's
// OnCreate and OnDestroy, and the functions that need it assert that.
BookContext* s_context;
// Test replacements for sound, time and drawing reports. A null member means the real call is
// made, or nothing is reported.
BookTestHooks s_bookHooks;

// Indexed by the book kind taken from the table row, so the order of the procs must match the
// numbering of the kinds.
const FrameProc s_bookProc[BOOK_KINDS] = {BookFlipProc, BookScrollProc, BookSlotDlgProc, BookLetterProc};

constexpr uint32_t BOOK_READER_STYLES = FRAME_STYLE_POPUP;
constexpr uint32_t BOOK_FRAME_STYLES = FRAME_STYLE_PARENT_SIZE;

// Needs an opened book. ITEM_BOOKS is one past the last row and stands for no book, so it must not
// reach the table lookup.
const ItemBookData* BookRow() {
    ASSERT_TEXT(s_context, "s_context");
    ASSERT_TEXT(s_context->book != ITEM_BOOKS, "book != ITEM_BOOKS");
    return ConstItemGetBook(s_context->book);
}

// The book of an item that the server asked to open, or ITEM_BOOKS with a
// log line when there is none to show.
uint32_t BookOfItem(uint32_t itemId) {
    // The book index is read only once the item is known and has its detail.
    if (!ItemCliValidate(itemId) || !ItemCliIsDetailed(itemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Book: item %u is unknown or without its detail; not opened", itemId);
        return ITEM_BOOKS;
    }
    const uint32_t book = ItemCliGetBookIndex(itemId);
    if (book >= ITEM_BOOKS) {
        LogMsgA(LOG_DIAGNOSTIC, "Book: item %u names book %u, none of the %u books; not opened", itemId, book,
                ITEM_BOOKS);
        return ITEM_BOOKS;
    }
    // The row's value is the book kind. Refusing kinds outside the range here keeps the index into
    // s_bookProc in Open within its bounds.
    if (ConstItemGetBook(book)->value >= BOOK_KINDS) {
        LogMsgA(LOG_DIAGNOSTIC, "Book: item %u names the empty book row %u; not opened", itemId, book);
        return ITEM_BOOKS;
    }
    return book;
}

class BookReader : public UiCtlInstance {
public:
    // Returns 0 until a first book has been accepted, so callers test the result before using it.
    uint32_t Child() const { return FrameGetChild(frameId, BOOK_CHILD_FRAME); }
    void Refresh() const {
        if (const uint32_t child = Child())
            FrameSendMessage(child, BOOK_FRAME_MSG_REFRESH, nullptr, nullptr);
    }
    void OnCreate(void*) override {
        // The context comes before the broadcasts are registered, because their handlers in
        // BookProc read it.
        BookContextCreate();
        for (uint32_t msg : {(uint32_t)ITEM_UI_ITEM_PLACED, (uint32_t)ITEM_UI_ITEM_REMOVED, (uint32_t)ITEM_UI_BOOK_END,
                             (uint32_t)ITEM_UI_ITEM_CHANGED, (uint32_t)PREF_MSG_FLAG})
            FrameRegisterBroadcast(frameId, msg);
        UiCtlDlgRegisterCloseKey(frameId, true, true);
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    // Once this has run, the page utilities assert until another reader is created, so nothing may
    // ask them about a page after the reader is gone.
    void OnDestroy() override {
        BookArtRelease();
        BookContextDestroy();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (const uint32_t child = Child())
            FrameSetRect(child, {0, 0}, {layout->clientWidth, layout->clientHeight});
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const uint32_t child = Child();
        // With no book frame yet, the size passed in stays as it was.
        if (measure->size && child)
            *measure->size = FrameMeasure(child, {measure->availWidth, measure->availHeight});
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != BOOK_CHILD_FRAME)
            return;
        // The pointer carries the page index itself, not an address. Index 0 is the contents and
        // real pages start at 1, while the item requests count pages from 0: page 3 goes out as 2.
        const uint32_t pageIndex = (uint32_t)(uintptr_t)notify.param;
        switch (notify.notifyId) {
        case BOOK_NOTIFY_ACTION:
            ItemCliSendItemRequest(s_context->itemId);
            break;
        case BOOK_NOTIFY_REMOVE_PAGE:
            // Both asserts guard the subtraction below: the contents index would wrap around, and
            // a four-page book has a pageCount of 5, so 5 is already too high.
            ASSERT_TEXT(pageIndex != PAGE_INDEX_TOC, "pageIndex != PAGE_INDEX_TOC");
            ASSERT_TEXT(pageIndex < s_context->bookDef.pageCount, "pageIndex < context->bookDef.pageCount");
            ItemCliSendItemPage(s_context->itemId, pageIndex - 1, ITEM_BAG_SLOT_ANY, (uint32_t)-1);
            break;
        // When no held item carries the page, BookFindPageItem returns 0 and no request is sent.
        case BOOK_NOTIFY_INSERT_PAGE: {
            ASSERT_TEXT(pageIndex != PAGE_INDEX_TOC, "pageIndex != PAGE_INDEX_TOC");
            ASSERT_TEXT(pageIndex < s_context->bookDef.pageCount, "pageIndex < context->bookDef.pageCount");
            // The page item moves into the book: it is the message's source.
            if (const uint32_t pageItem = BookFindPageItem(pageIndex))
                ItemCliSendItemToItem(pageItem, s_context->itemId, pageIndex - 1);
            break;
        }
        default:
            break;
        }
    }
    void Open(uint32_t itemId, bool fresh, uint32_t soundFile);
};

// A fresh open comes from an open request and may toggle the reader; otherwise the data of the
// open book changed. The item is checked before the context is written, so a refused request
// leaves the book on show untouched.
void BookReader::Open(uint32_t itemId, bool fresh, uint32_t soundFile) {
    const uint32_t book = BookOfItem(itemId);
    if (book == ITEM_BOOKS) {
        // Nothing to show: a reader that shows nothing yet goes away.
        if (!Child())
            FrameClose(frameId);
        return;
    }
    // Opening the book already on show closes it. A data change names the same item, so without
    // the test of fresh each change would close the reader.
    if (fresh && itemId == s_context->itemId) {
        FrameClose(frameId);
        return;
    }
    // Played only after the toggle check, so closing a book this way makes no sound.
    if (soundFile)
        BookCharPlaySound(soundFile);
    const ItemBookData* row = ConstItemGetBook(book);
    const uint32_t pageDefs = (uint32_t)(row->pagesEnd - row->pagesBegin);
    uint32_t pageMask = ItemCliGetBookPageMask(itemId);
    // One bit for each page of the row: 3 pages give (1 << 3) - 1 = 0x7. Shifting a 32-bit value
    // by 32 is undefined, hence the separate case for 32 pages or more.
    const uint32_t allPages = pageDefs >= 32 ? 0xFFFFFFFFu : (1u << pageDefs) - 1;
    // With 3 pages, a mask of 0x3FFFF is cut to 0x7.
    if (pageMask & ~allPages) {
        LogMsgA(LOG_DIAGNOSTIC, "Book: item %u's page mask 0x%X has pages past the %u of book %u; cut", itemId,
                pageMask, pageDefs, book);
        pageMask &= allPages;
    }
    // The context is filled before the book frame is created or messaged, since that frame reads
    // the book through it. The page count is one more than the row's pages because the contents
    // take index 0.
    s_context->itemId = itemId;
    s_context->book = book;
    s_context->bookDef = {row->flags, row->fileId, row->nameText, row->value, pageDefs + 1, pageMask};
    const uint32_t kind = s_context->bookDef.bookType;
    ASSERT_TEXT(kind < BOOK_KINDS, "bookType < arrsize(s_bookProc)");
    const FrameProc proc = s_bookProc[kind];
    uint32_t child = Child();
    // A frame of the same kind is kept and reused for the next book. A different kind needs
    // another proc, so the old frame goes first and frees the child code.
    if (child && !FrameHasClass(child, proc)) {
        FrameDestroy(child);
        child = 0;
    }
    if (!child)
        child = FrameCreate(frameId, BOOK_FRAME_STYLES, BOOK_CHILD_FRAME, proc, nullptr, nullptr);
    // A fresh open starts the book anew, while a change of pages lets the frame keep its place: a
    // flipping book turned to page 4 stays there.
    FrameSendMessage(child, fresh ? BOOK_FRAME_MSG_OPEN : BOOK_FRAME_MSG_PAGES_CHANGED, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The seam.

void BookSetTestHooks(const BookTestHooks* hooks) {
    // Null removes every hook at once.
    if (!hooks) {
        s_bookHooks = {};
        return;
    }
    // Hooks are merged: a null member leaves the one set earlier in place, so a caller can replace
    // just one.
    if (hooks->playSound)
        s_bookHooks.playSound = hooks->playSound;
    if (hooks->charSound)
        s_bookHooks.charSound = hooks->charSound;
    if (hooks->nowMs)
        s_bookHooks.nowMs = hooks->nowMs;
    if (hooks->onArt)
        s_bookHooks.onArt = hooks->onArt;
    if (hooks->onPicture)
        s_bookHooks.onPicture = hooks->onPicture;
}

// A hook takes the place of the real sound. An id that gives no path plays nothing.
void BookPlaySound(uint32_t fileId) {
    if (s_bookHooks.playSound) {
        s_bookHooks.playSound(fileId);
        return;
    }
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

// Plays on the character the player controls, unlike BookPlaySound, which goes through the UI.
void BookCharPlaySound(uint32_t fileId) {
    if (s_bookHooks.charSound) {
        s_bookHooks.charSound(fileId, BOOK_CHAR_SOUND_FLAGS);
        return;
    }
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        AvCharPlaySound(CharCliAgentGetControlled(), path, BOOK_CHAR_SOUND_FLAGS);
}

uint32_t BookNowMs() {
    return s_bookHooks.nowMs ? s_bookHooks.nowMs() : TimeGetCurrentMs();
}

// Only reports a drawing to the hook; it draws nothing itself.
void IBookArtCall(uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer) {
    if (s_bookHooks.onArt)
        s_bookHooks.onArt(frameId, rect, art, mirrored, layer);
}

void IBookPictureCall(uint32_t fileId, uint32_t textureFlags) {
    if (s_bookHooks.onPicture)
        s_bookHooks.onPicture(fileId, textureFlags);
}

// ---------------------------------------------------------------------------
// The context and the page utilities.

void BookContextCreate() {
    // There can be one context at a time, so a second reader alongside the first would assert
    // here.
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = static_cast<BookContext*>(MEM_ALLOC(sizeof(BookContext), 0));
    std::memset(s_context, 0, sizeof(*s_context));
    // Zero is a valid book and a valid kind, so after the clearing both are set to their
    // out-of-range values to mean none.
    s_context->book = ITEM_BOOKS;
    s_context->bookDef.bookType = BOOK_KINDS;
}

void BookContextDestroy() {
    ASSERT_TEXT(s_context, "s_context");
    MemFree(s_context);
    s_context = nullptr;
}

BookContext* BookContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

// Counts the pages of the table row without the contents, so it is one less than
// bookDef.pageCount.
uint32_t BookGetPageCount() {
    const ItemBookData* row = BookRow();
    return (uint32_t)(row->pagesEnd - row->pagesBegin);
}

void BookGetPageInfo(uint32_t pageIndex, BookPageInfo* info) {
    ASSERT_TEXT(s_context, "s_context");
    ASSERT_TEXT(pageIndex < s_context->bookDef.pageCount, "pageIndex < context->bookDef.pageCount");
    // The contents return early below, so this clearing is what leaves their page definition, held
    // item and texts empty.
    std::memset(info, 0, sizeof(*info));
    info->pageIndex = pageIndex;
    if (pageIndex == PAGE_INDEX_TOC) {
        info->present = s_context->bookDef.pageCount != 0;
        return;
    }
    const ItemBookData* row = BookRow();
    const ItemBookPage* pageDef = row->pagesBegin + (pageIndex - 1);
    ASSERT_TEXT(pageDef < row->pagesEnd, "pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    info->pageDef = pageDef;
    // Bit 0 stands for page 1: a mask of 0x5 has pages 1 and 3 but not page 2, as (0x5 >> 1) & 1
    // is 0.
    info->present = (s_context->bookDef.pageMask >> (pageIndex - 1)) & 1;
    // A held item may itself have the value that marks a page without an item. Without this check
    // it would be offered for insertion into such a page.
    info->heldItem = pageDef->id == BOOK_PAGE_ITEM_DEF_NONE ? 0 : ItemCliFindItemByValue(pageDef->id, 0);
    const wchar_t* texts[4];
    ItemCliGetItemBookPage(s_context->itemId, pageIndex - 1, texts);
    // The texts are the server's: one that is not coded text is none.
    for (const wchar_t*& text : texts) {
        if (text && !TextValidateCoded(text)) {
            LogMsgA(LOG_DIAGNOSTIC, "Book %u: a text of page %u is not coded text; not shown", s_context->book,
                    pageIndex);
            text = nullptr;
        }
    }
    // The order of the four texts is fixed by the item client's call. The info takes over the
    // pointers, not copies of the texts.
    info->title = texts[0];
    info->titleMissing = texts[1];
    info->body = texts[2];
    info->cipherText = texts[3];
}

// A missing page uses its own title if there is one and otherwise the normal title. The result may
// be null.
const wchar_t* BookGetPageTitle(const BookPageInfo& info) {
    if (info.pageIndex == PAGE_INDEX_TOC)
        return TextEncodeId(BOOK_TEXT_CONTENTS);
    if (!info.present && info.titleMissing)
        return info.titleMissing;
    return info.title;
}

// Returns null if the item client fills in no name; the description is fetched along with it and
// dropped.
const wchar_t* BookGetTitle() {
    ASSERT_TEXT(s_context, "s_context");
    const wchar_t* name = nullptr;
    const wchar_t* description = nullptr;
    ItemCliGetNameEx(s_context->itemId, 0, 0, 0, &name, &description);
    return name;
}

// The contents have no item. Any other index must lie within the book, or BookGetPageInfo asserts.
uint32_t BookFindPageItem(uint32_t pageIndex) {
    if (pageIndex == PAGE_INDEX_TOC)
        return 0;
    BookPageInfo info;
    BookGetPageInfo(pageIndex, &info);
    return info.heldItem;
}

// The reverse of BookFindPageItem: matches the item's value against the page definitions of the
// open book. The result counts the contents as 0, so a stored page of 1 returns 2, and -1 means
// the item belongs to no page here.
int32_t BookGetItemPage(uint32_t itemId) {
    uint32_t itemDef = 0;
    if (!ItemCliValidate(itemId) || !ItemCliGetValue(itemId, &itemDef))
        return -1;
    const ItemBookData* row = BookRow();
    for (const ItemBookPage* page = row->pagesBegin; page < row->pagesEnd; ++page) {
        if (page->id == itemDef && page->id != BOOK_PAGE_ITEM_DEF_NONE)
            return (int32_t)page->page + 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The reader frame.

int BookProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_MSG_OPEN: {
        auto* self = static_cast<BookReader*>(UiCtlInstanceFromMsg(hdr));
        if (param) {
            // The first word is the item to open, the second the sound file, with 0 for none.
            const uint32_t* words = static_cast<const uint32_t*>(param);
            self->Open(words[0], true, words[1]);
        }
        return 1;
    }
    case ITEM_UI_ITEM_PLACED:
        static_cast<BookReader*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        auto* self = static_cast<BookReader*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t* words = static_cast<const uint32_t*>(param);
        // The second word is the item that left. Losing the open book closes the reader; for
        // another item the frame only refreshes, as a page item may have gone.
        if (words && words[1] == s_context->itemId)
            FrameClose(hdr->frameId);
        else
            self->Refresh();
        return 1;
    }
    case ITEM_UI_BOOK_END: {
        const uint32_t soundFile = (uint32_t)(uintptr_t)param;
        if (soundFile)
            BookCharPlaySound(soundFile);
        FrameClose(hdr->frameId);
        return 1;
    }
    case ITEM_UI_ITEM_CHANGED: {
        const uint32_t itemId = (uint32_t)(uintptr_t)param;
        // A reader without a book has item id 0, so the first test keeps a message carrying 0 from
        // matching it.
        if (s_context->itemId && itemId == s_context->itemId)
            static_cast<BookReader*>(UiCtlInstanceFromMsg(hdr))->Open(itemId, false, 0);
        return 1;
    }
    case PREF_MSG_FLAG: {
        const auto* change = static_cast<const PrefMsgChange*>(param);
        if (change && change->pref == UI_CTL_PREF_FLAG_NO_CLOSE_KEY)
            UiCtlDlgRegisterCloseKey(hdr->frameId, true, true);
        return 1;
    }
    // The reader goes away in these: nothing of it may run after them.
    case FRAME_MSG_KEY_DOWN:
        if (param && static_cast<const FrameMsgKey*>(param)->key == UI_CTL_DLG_CLOSE_KEY) {
            FrameClose(hdr->frameId);
            return 1;
        }
        return UiCtlInstanceRun<BookReader>(hdr, param, out);
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Closing is caught here, before the instance runs, as OnNotify has no case for it.
        if (notify && notify->childCode == BOOK_CHILD_FRAME && notify->notifyId == BOOK_NOTIFY_CLOSE) {
            FrameClose(hdr->frameId);
            return 1;
        }
        return UiCtlInstanceRun<BookReader>(hdr, param, out);
    }
    default:
        return UiCtlInstanceRun<BookReader>(hdr, param, out);
    }
}

uint32_t BookOpenInGameView(uint32_t gmView, const uint32_t words[2]) {
    uint32_t reader = FrameGetChild(gmView, BOOK_READER_CHILD_CODE);
    if (!reader)
        reader = FrameCreate(gmView, BOOK_READER_STYLES, BOOK_READER_CHILD_CODE, BookProc, nullptr, L"Book");
    FrameSendMessage(reader, BOOK_MSG_OPEN, const_cast<uint32_t*>(words), nullptr);
    // The open message may have closed the reader, for the same item again or for one with no book
    // to show, so the id is checked before it is returned.
    return FrameIsValid(reader) ? reader : 0;
}
