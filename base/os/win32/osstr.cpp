/*
 * Converts text between wide characters and the ANSI code page, and builds the system's text
 * services on that. StrToAnsi and StrToWide share one contract: they count without the terminator,
 * and with destChars 0 they write nothing and return the full length, so callers can measure,
 * allocate and convert. Window texts and system messages use the wide calls, or on Windows 9x the
 * narrow ones followed or preceded by a conversion.
 */
#include "base/os/osstr.h"

#include <cstdio>
#include <cwchar>
#include <windows.h>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/mem.h"

namespace {

// Replaces carriage returns and line feeds by spaces.
void FlattenLines(wchar_t* text) {
    // Replacing one character by one keeps the length, so a count taken before this call stays
    // right.
    for (; *text; ++text) {
        if (*text == L'\r' || *text == L'\n')
            *text = L' ';
    }
}

}  // namespace

// Returns the characters written, or the full length when destChars is 0. A result of destChars -
// 1 can mean an exact fit or a cut: "abc" and "abcdefghij" both give 3 for 4. A null src counts as
// empty.
unsigned StrToAnsi(char* dest, const wchar_t* src, unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        ASSERT(dest != NULL);
    if (!src)
        src = L"";
    // The source length -1 makes the count include the terminator, so even an empty string needs 1
    // and 0 means failure.
    int needed = WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        if (destChars)
            dest[0] = 0;
        return 0;
    }
    unsigned length = (unsigned)needed - 1;
    if (!destChars)
        return length;
    if (length < destChars) {
        WideCharToMultiByte(CP_ACP, 0, src, -1, dest, (int)destChars, nullptr, nullptr);
        dest[length] = 0;
        return length;
    }
    // The system call fails on a buffer that is too small and does not cut, so the text is
    // converted whole and its beginning copied.
    Scratch<char> whole((size_t)needed);
    WideCharToMultiByte(CP_ACP, 0, src, -1, whole.Get(), needed, nullptr, nullptr);
    MemCopy(dest, whole.Get(), destChars - 1);
    dest[destChars - 1] = 0;
    return destChars - 1;
}

unsigned StrToWide(wchar_t* dest, const char* src, unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        ASSERT(dest != NULL);
    if (!src)
        src = "";
    int needed = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (needed <= 0) {
        if (destChars)
            dest[0] = 0;
        return 0;
    }
    unsigned length = (unsigned)needed - 1;
    if (!destChars)
        return length;
    if (length < destChars) {
        MultiByteToWideChar(CP_ACP, 0, src, -1, dest, (int)destChars);
        dest[length] = 0;
        return length;
    }
    Scratch<wchar_t> whole((size_t)needed);
    MultiByteToWideChar(CP_ACP, 0, src, -1, whole.Get(), needed);
    // MemCopy takes bytes, hence the factor, which the narrow version does not need.
    MemCopy(dest, whole.Get(), (destChars - 1) * sizeof(wchar_t));
    dest[destChars - 1] = 0;
    return destChars - 1;
}

// The Microsoft runtime's own bounded print: %s follows the format's width in
// both forms, and the result is -1 when the text does not fit.
int OsPrintfV(wchar_t* dst, unsigned chars, const wchar_t* format, va_list argList) {
    // Text that fills dst exactly is not a failure: the result equals chars and no terminator is
    // written.
    return _vsnwprintf(dst, chars, format, argList);
}

int OsPrintfVA(char* dst, unsigned chars, const char* format, va_list argList) {
    return _vsnprintf(dst, chars, format, argList);
}

unsigned OsFormatSystemMessage(uint32_t error, unsigned chars, wchar_t* dst) {
    ASSERT(chars);
    dst[0] = 0;
    // The system allocates the text, which LocalFree releases below. Inserts are ignored because
    // no arguments are passed for them.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    unsigned length = 0;
    if (OsIsWin9x()) {
        char* text = nullptr;
        if (FormatMessageA(flags, nullptr, error, 0, (char*)&text, 0, nullptr) && text)
            length = StrToWide(dst, text, chars);
        LocalFree(text);
    } else {
        wchar_t* text = nullptr;
        if (FormatMessageW(flags, nullptr, error, 0, (wchar_t*)&text, 0, nullptr) && text) {
            // Stops one short of chars to leave room for the terminator: with 6, at most 5
            // characters are copied.
            for (; length + 1 < chars && text[length]; ++length)
                dst[length] = text[length];
            dst[length] = 0;
        }
        LocalFree(text);
    }
    FlattenLines(dst);
    return length;
}

unsigned OsGetWindowText(OsWindow window, wchar_t* dst, unsigned chars) {
    ASSERT(chars);
    dst[0] = 0;
    HWND hwnd = (HWND)window;
    if (!OsIsWin9x()) {
        int length = GetWindowTextW(hwnd, dst, (int)chars);
        if (length <= 0) {
            dst[0] = 0;
            return 0;
        }
        return (unsigned)length;
    }
    // Two bytes per character leave room for a double-byte code page.
    Scratch<char> ansi((size_t)chars * 2);
    // On failure or an empty title dst keeps the terminator written at the start.
    if (GetWindowTextA(hwnd, ansi.Get(), (int)chars * 2) <= 0)
        return 0;
    return StrToWide(dst, ansi.Get(), chars);
}

bool OsSetWindowText(OsWindow window, const wchar_t* text) {
    HWND hwnd = (HWND)window;
    if (!OsIsWin9x())
        return SetWindowTextW(hwnd, text) != 0;
    unsigned bytes = StrToAnsi(nullptr, text, 0) + 1;
    Scratch<char> ansi(bytes);
    StrToAnsi(ansi.Get(), text, bytes);
    return SetWindowTextA(hwnd, ansi.Get()) != 0;
}
