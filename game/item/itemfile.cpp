// The item file table (the archive files items need, asked of the content
// download once each, and the windows told when they are present) and the
// book page table.
#include "base/rtl/log.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/download/dnapi.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Asks the content download for the files that items need and remembers in the context which ids
// were already asked for. With notification on, an item that brought a new file waits in the
// pending list until the deferred FileTableComplete announces it and marks the known files
// present. One deferred call serves all items that join before it runs, and a reset cancels it.
// The book page table below is separate: it grows on demand as pages arrive and hands out pointers
// to its own texts.
constexpr uint32_t FILE_REQUEST_FLAGS = DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_HIGH_PRIORITY;
constexpr uint32_t COMPOSITE_REQUEST_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;
constexpr uint32_t FILE_STATE_PRESENT = 1;

// Run by the content download when its queue is done (or at once when it
// is idle): the waiting items are announced and every file is present.
uint32_t FileTableComplete() {
    FileTable& table = IItemCliGetContext()->fileTable;
    std::vector<uint32_t> pending;
    // The list is taken and the flag cleared before anything is posted, so an item registered in
    // response to a message starts a fresh list and schedules its own call.
    pending.swap(table.pending);
    table.scheduled = false;
    for (auto& def : table.defs)
        def.second = FILE_STATE_PRESENT;
    for (uint32_t itemId : pending)
        IItemCliPost(ITEM_UI_FILES_PRESENT, {itemId});
    return 0;
}

}  // namespace

void ItemCliFileTableRegister(uint32_t itemId, uint32_t count, const uint32_t* fileIds) {
    FileTable& table = IItemCliGetContext()->fileTable;
    std::vector<uint32_t> ids;
    bool anyNew = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fileIds[i]) {
            LogMsgA(LOG_WARNING, "Item %u: file id 0 not registered", itemId);
            continue;
        }
        ids.push_back(fileIds[i]);
        // The insertion reports true only for an id not yet in the table. Known ids still go into
        // the request, but a call made up only of known ids ends below without one.
        anyNew |= table.defs.emplace(fileIds[i], 0).second;
    }
    if (!anyNew)
        return;
    DownloadRequestFiles((uint32_t)ids.size(), ids.data(), FILE_REQUEST_FLAGS);
    if (!table.notify)
        return;
    // The item joins the list before the call is scheduled: with no download
    // running the download runs the call at once.
    table.pending.push_back(itemId);
    if (!table.scheduled) {
        // Set before the call is handed over: FileTableComplete may run inside DownloadDeferCall
        // and clear the flag, and setting it afterwards would block later scheduling.
        table.scheduled = true;
        DownloadDeferCall(FileTableComplete, true);
    }
}

void ItemCliFileTableRequestComposite(uint32_t fileId) {
    FileTable& table = IItemCliGetContext()->fileTable;
    if (table.scratch.size() < 64)
        table.scratch.resize(64);
    uint32_t files = CompositeGetManifestFiles(1, &fileId, table.scratch.data(),
                                               (uint32_t)table.scratch.size());
    // The result is the number of files the manifest has, even if the buffer is too small. With
    // 100 files and room for 64, the buffer grows to 100 and the query is repeated.
    if (files > table.scratch.size()) {
        table.scratch.resize(files);
        files = CompositeGetManifestFiles(1, &fileId, table.scratch.data(), files);
    }
    if (files)
        DownloadRequestFiles(files, table.scratch.data(), COMPOSITE_REQUEST_FLAGS);
}

void ItemCliEnableFileNotify() {
    IItemCliGetContext()->fileTable.notify = true;
}

// The notify setting survives, so notification need not be enabled again after a reset.
void IItemCliFileTableReset(ItemCliContext* context) {
    FileTable& table = context->fileTable;
    table.defs.clear();
    if (table.scheduled)
        DownloadDeferCancel(FileTableComplete);
    table.scheduled = false;
    table.pending.clear();
}

// ---------------------------------------------------------------------------
// Book pages.

bool ItemCliSetBookPage(uint32_t bookIndex, uint32_t page, const wchar_t* const texts[4]) {
    // The indexes decide how far the vectors below are resized, so they are bounded before
    // anything is allocated.
    if (bookIndex > ITEM_BOOK_INDEX_MAX || page > ITEM_BOOK_PAGE_MAX) {
        LogMsgA(LOG_WARNING, "Book %u page %u: above the ceilings %u and %u; dropped", bookIndex,
                page, ITEM_BOOK_INDEX_MAX, ITEM_BOOK_PAGE_MAX);
        return false;
    }
    auto& books = IItemCliGetContext()->books;
    if (bookIndex >= books.size())
        books.resize(bookIndex + 1);
    auto& pages = books[bookIndex];
    if (page >= pages.size())
        pages.resize(page + 1);
    BookPage& record = pages[page];
    record.present = true;
    for (int i = 0; i < 4; ++i) {
        const wchar_t* text = texts[i] ? texts[i] : L"";
        // Copies up to the terminator or ITEM_BOOK_TEXT_CHARS characters, whichever comes first,
        // so a text that fills the limit needs no terminator.
        size_t length = 0;
        while (length < ITEM_BOOK_TEXT_CHARS && text[length])
            ++length;
        record.texts[i].assign(text, length);
    }
    return true;
}

// A true result with null texts means that the table reaches this page but its texts have not
// arrived. The pointers belong to the table and may dangle once the page is set again, its book
// grows or the table is reset.
bool ItemCliGetBookPage(uint32_t bookIndex, uint32_t page, const wchar_t* texts[4]) {
    for (int i = 0; i < 4; ++i)
        texts[i] = nullptr;
    const auto& books = IItemCliGetContext()->books;
    if (bookIndex >= books.size() || page >= books[bookIndex].size())
        return false;
    const BookPage& record = books[bookIndex][page];
    if (record.present) {
        for (int i = 0; i < 4; ++i)
            texts[i] = record.texts[i].c_str();
    }
    return true;
}

bool ItemCliGetItemBookPage(uint32_t itemId, uint32_t page, const wchar_t* texts[4]) {
    const CItem* item = ItemCliItemFind(itemId);
    if (!item || !item->IsDetailHigh()) {
        for (int i = 0; i < 4; ++i)
            texts[i] = nullptr;
        return false;
    }
    return ItemCliGetBookPage(ItemCliItemGetModifierValue(item, ITEM_MOD_BOOK, ITEM_BOOKS), page,
                              texts);
}
