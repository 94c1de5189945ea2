#include "base/os/osshell.h"

#include <windows.h>
#include <shellapi.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

bool OsShellOpenUrl(const wchar_t* address) {
    ASSERT(address);
    HINSTANCE result;
    if (!OsIsWin9x()) {
        result = ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWDEFAULT);
    } else {
        // Converted whole: a cut address would open another page.
        const unsigned bytes = StrToAnsi(nullptr, address, 0) + 1;
        Scratch<char> ansi(bytes);
        StrToAnsi(ansi.Get(), address, bytes);
        result = ShellExecuteA(nullptr, "open", ansi.Get(), nullptr, nullptr, SW_SHOWDEFAULT);
    }
    // Values above 32 mean success; smaller ones are the shell's own codes,
    // which the call names beside the system's error.
    const DWORD error = GetLastError();
    const uintptr_t code = (uintptr_t)result;
    if (code > 32)
        return true;
    char call[48];
    StrPrintfA(call, sizeof(call), "ShellExecute (shell code %u)", (unsigned)code);
    ERR_LOG_OS_FAILURE(LOG_WARNING, call, error, address);
    return false;
}
