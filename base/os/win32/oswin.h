// Internal to the platform layer: the wrappers of the file-system and shell
// calls that take Windows types. Each calls the wide system function, or on
// the Windows 9x family the ANSI one with names converted to the ANSI code
// page (MAX_PATH-byte buffers) and results converted back.
#pragma once

#include <windows.h>

#include "base/os/osalloc.h"

// A FILETIME as the 64-bit count the program's interfaces carry, and back.
inline uint64_t OsFileTimeToU64(const FILETIME& time) {
    return ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

inline FILETIME OsFileTimeFromU64(uint64_t time) {
    FILETIME result;
    result.dwLowDateTime = (DWORD)time;
    result.dwHighDateTime = (DWORD)(time >> 32);
    return result;
}

// A scratch block of `count` elements: on the stack when small, else from
// the allocator.
template <class C, unsigned LOCAL = 512>
class Scratch {
public:
    explicit Scratch(size_t count)
        : m_data(count <= LOCAL ? m_local : (C*)MEM_ALLOC(count * sizeof(C), 0)) {}
    ~Scratch() {
        if (m_data != m_local)
            MemFree(m_data);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    C* Get() { return m_data; }

private:
    C m_local[LOCAL];
    C* m_data;
};

HANDLE OsCreateFile(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                    DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL OsCreateDirectory(const wchar_t* path, SECURITY_ATTRIBUTES* security);
HANDLE OsFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL OsFindNextFile(HANDLE find, WIN32_FIND_DATAW* data);
DWORD OsGetFullPathName(const wchar_t* path, DWORD chars, wchar_t* dst);
DWORD OsGetModuleFileName(HMODULE module, wchar_t* dst, DWORD chars);
DWORD OsGetTempPath(DWORD chars, wchar_t* dst);
// The documents folder (CSIDL_PERSONAL), created when missing; dst holds
// MAX_PATH characters. S_OK on success.
HRESULT OsGetPersonalFolder(wchar_t* dst);

// Test seam of the wrappers; the product never installs one.
struct OsTestHooks {
    // The road OsIsWin9x reports, and so the wrappers take, while the table
    // is installed: the Windows 9x (ANSI) one when true, the wide one when
    // false, whatever the system is.
    bool win9x;
};
// Installs hooks (kept by pointer: they must live while installed; null gives
// the system's own answer again). Any thread may call; the wrappers read the
// table on every call, from whichever thread makes it.
void OsSetTestHooks(const OsTestHooks* hooks);

// Test seam: forgets the data folder, so that a test can set it again.
void AppResetDataDirForTest();
