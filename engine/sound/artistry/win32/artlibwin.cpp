// The music plug-in's loader on Windows.
#include <windows.h>

#include "base/os/ininstall.h"
#include "base/os/osreg.h"
#include "engine/sound/artistry/artlib.h"

void ArtistryLibGetFolder(wchar_t* dest, unsigned chars) {
    if (!InIsElevated()) {
        OsRegGetProgramString(L"DirectSong", L"MusicPath", dest, chars);
        return;
    }
    // Emptied first, so the caller finds no folder when the key does not open.
    dest[0] = 0;
    OsRegKey key = OsRegOpenKey(OS_REG_LOCAL_MACHINE, L"Software\\DirectSong", OS_REG_ACCESS_READ);
    if (key) {
        OsRegGetString(key, L"MusicPath", chars, dest);
        OsRegCloseKey(key);
    }
}

void* ArtistryLibLoad(const wchar_t* path) {
    char ansi[MAX_PATH * 2];
    // The length -1 converts the terminating null too, so ansi is a complete string whenever bytes
    // is above 0. A path that does not fit gives 0.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, sizeof(ansi), nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    return (void*)LoadLibraryA(ansi);
}

void* ArtistryLibSymbol(void* library, const char* name) {
    return (void*)GetProcAddress((HMODULE)library, name);
}

void ArtistryLibFree(void* library) {
    FreeLibrary((HMODULE)library);
}
