#include "base/os/osdebug.h"

#include <windows.h>

#include "base/os/oserr.h"

void OsDebugOutput(const wchar_t* text) {
    ASSERT(text);
    // The narrow call, in the system's code page: what every debugger reads
    // (the wide call hands the same text on converted, where it does at all;
    // Wine's debugstr channel prints only the narrow one). A text too long
    // for the buffer goes in pieces.
    char narrow[8192];
    while (*text) {
        int chars = 0;
        while (text[chars] && chars < 2048)
            ++chars;
        const int bytes = WideCharToMultiByte(CP_ACP, 0, text, chars, narrow, sizeof(narrow) - 1, nullptr, nullptr);
        narrow[bytes > 0 ? bytes : 0] = 0;
        OutputDebugStringA(narrow);
        text += chars;
    }
}
