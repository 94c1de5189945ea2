// Libraries of the program's own by full path (oslibrary.h).
#include "base/os/oslibrary.h"

#include <windows.h>

#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"

OsLibrary OsLoadProgramLibrary(const wchar_t* fileName) {
    if (!fileName || !fileName[0])
        return nullptr;
    // Only a bare file name is accepted: a separator or a drive colon could lead out of the
    // program's folder, so such a name gives null before a path is built.
    for (const wchar_t* c = fileName; *c; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':')
            return nullptr;
    }
    wchar_t path[MAX_PATH];
    PathGetProgramFileName(path, MAX_PATH);
    wchar_t* end = nullptr;
    // Leaves end just past the last separator, so "C:\app\main.exe" is cut to "C:\app\", 7
    // characters.
    for (wchar_t* c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/')
            end = c + 1;
    }
    if (!end)
        return nullptr;
    *end = 0;
    // The added one is the terminator: 7 folder characters and a name of 252 make exactly 260 and
    // fit, one more is refused.
    if (static_cast<size_t>(end - path) + wcslen(fileName) + 1 > MAX_PATH)
        return nullptr;
    wcscat(path, fileName);
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // The altered search path resolves the library's own imports from its
    // folder, not from the current one.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "LoadLibrary", GetLastError(), path);
    return module;
}

void* OsGetLibraryOrdinal(OsLibrary library, uint16_t ordinal) {
    if (!library)
        return nullptr;
    // The ordinal travels in place of the name pointer.
    return (void*)GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
}

void OsFreeLibrary(OsLibrary library) {
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}
