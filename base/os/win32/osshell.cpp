#include "base/os/osshell.h"

#include <windows.h>
#include <shellapi.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"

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
    // Values above 32 mean success; smaller ones are the shell's error codes.
    const uintptr_t code = (uintptr_t)result;
    if (code > 32)
        return true;
    LogMsg(LOG_WARNING, L"ShellExecute failed (%u) opening %s", (unsigned)code, address);
    return false;
}
