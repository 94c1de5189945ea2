// The shell calls that take Windows types: shell execution and the special
// folders, through the narrow calls on the Windows 9x family.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/win32/install/install_int.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
using GetFolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

// A narrow copy of an optional wide string.
struct Narrow {
    // A null text leaves ptr null, so a field that was left out stays out for the narrow call and
    // does not turn into empty text.
    explicit Narrow(const wchar_t* text) {
        if (text) {
            StrToAnsi(buffer, text, sizeof(buffer));
            ptr = buffer;
        }
    }
    char buffer[MAX_PATH * 2] = {};
    const char* ptr = nullptr;
};

}  // namespace

// Passes the command straight on, or through a narrow copy on Windows 9x. With
// SEE_MASK_NOCLOSEPROCESS the caller owns hProcess and has to close it.
bool InShellExecute(SHELLEXECUTEINFOW* cmd) {
    ASSERT(cmd);
    ASSERT(cmd->lpVerb);
    ASSERT(cmd->fMask & SEE_MASK_UNICODE);
    if (!OsIsWin9x())
        return ShellExecuteExW(cmd) != FALSE;

    // The narrow structure points into these buffers, so they have to live until ShellExecuteExA
    // returns.
    Narrow verb(cmd->lpVerb), file(cmd->lpFile), parameters(cmd->lpParameters),
        directory(cmd->lpDirectory);
    SHELLEXECUTEINFOA narrow;
    MemZero(&narrow, sizeof(narrow));
    narrow.cbSize = sizeof(narrow);
    // The strings are no longer wide, so the flag must go. Fields not copied here, such as lpClass
    // and lpIDList, stay zero.
    narrow.fMask = cmd->fMask & ~(ULONG)SEE_MASK_UNICODE;
    narrow.hwnd = cmd->hwnd;
    narrow.lpVerb = verb.ptr;
    narrow.lpFile = file.ptr;
    narrow.lpParameters = parameters.ptr;
    narrow.lpDirectory = directory.ptr;
    narrow.nShow = cmd->nShow;
    const BOOL result = ShellExecuteExA(&narrow);
    // Copied back so that the caller finds the results in its own structure on both system
    // families.
    cmd->hInstApp = narrow.hInstApp;
    cmd->hProcess = narrow.hProcess;
    return result != FALSE;
}

bool InGetFolderPath(int csidl, unsigned chars, wchar_t* dest) {
    ASSERT(dest);
    ASSERT(chars);
    dest[0] = 0;
    bool found = false;
    // shfolder.dll supplies SHGetFolderPath where the shell itself lacks it. CSIDL_FLAG_CREATE
    // makes a missing folder.
    if (HMODULE shfolder = LoadLibraryW(L"shfolder.dll")) {
        if (!OsIsWin9x()) {
            auto get = (GetFolderPathW)(void*)GetProcAddress(shfolder, "SHGetFolderPathW");
            wchar_t path[MAX_PATH];
            if (get && SUCCEEDED(get(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) {
                StrCopy(dest, path, chars);
                found = true;
            }
        } else {
            auto get = (GetFolderPathA)(void*)GetProcAddress(shfolder, "SHGetFolderPathA");
            char path[MAX_PATH];
            if (get && SUCCEEDED(get(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) {
                StrToWide(dest, path, chars);
                found = true;
            }
        }
        FreeLibrary(shfolder);
    }
    // The older route goes through an id list that the shell allocates, hence the CoTaskMemFree.
    // It does not create the folder.
    if (!found) {
        LPITEMIDLIST list = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) && list) {
            char path[MAX_PATH];
            if (SHGetPathFromIDListA(list, path)) {
                StrToWide(dest, path, chars);
                found = true;
            }
            CoTaskMemFree(list);
        }
    }
    // An empty path counts as a failure, and dest is empty whenever false is returned.
    if (!found || !dest[0]) {
        dest[0] = 0;
        return false;
    }
    return true;
}
