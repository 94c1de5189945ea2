/*
 * Copies Unicode text from and to the Windows clipboard. Both directions hold the clipboard open
 * only for the copy and close it before returning, since other programs cannot open it meanwhile.
 * Reading reports no errors, while writing logs the step that failed.
 */
#include "base/os/osclipboard.h"

#include <windows.h>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// maxChars counts the terminator: 5 lets at most 4 characters through. The result points into the
// caller's array.
wchar_t* OsClipboardGetText(unsigned maxChars, TArray<wchar_t>* text) {
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());

    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        // The handle stays the clipboard's: it is locked and copied before CloseClipboard, never
        // freed here.
        if (HANDLE handle = GetClipboardData(CF_UNICODETEXT)) {
            if (const wchar_t* data = static_cast<const wchar_t*>(GlobalLock(handle))) {
                // The block comes from another program: its terminator is not
                // trusted, the block's size bounds the scan.
                size_t blockChars = GlobalSize(handle) / sizeof(wchar_t);
                size_t limit = maxChars - 1;
                if (blockChars < limit)
                    limit = blockChars;
                size_t length = 0;
                while (length < limit && data[length])
                    ++length;
                text->SetCount((unsigned)length + 1, (unsigned)length);
                if (length)
                    MemCopy(text->Ptr(), data, length * sizeof(wchar_t));
                GlobalUnlock(handle);
            }
        }
        CloseClipboard();
    }
    // Reached on failure too, which then gives an empty string.
    text->Add(L'\0');
    return text->Ptr();
}

void OsClipboardSetText(const wchar_t* text) {
    ASSERT(text);
    if (!OpenClipboard(nullptr)) {
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OpenClipboard", GetLastError(), nullptr);
        return;
    }
    // From here the old contents are gone, even if a later step fails.
    EmptyClipboard();
    size_t bytes = ((size_t)StrLen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (!block) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "GlobalAlloc (clipboard text)", GetLastError(), nullptr);
    } else if (void* data = GlobalLock(block)) {
        MemCopy(data, text, bytes);
        GlobalUnlock(block);
        // On success the system owns the block, so it is freed only when this fails.
        if (!SetClipboardData(CF_UNICODETEXT, block)) {
            ERR_LOG_OS_FAILURE(LOG_WARNING, "SetClipboardData", GetLastError(), nullptr);
            GlobalFree(block);
        }
    } else {
        GlobalFree(block);
    }
    CloseClipboard();
}
