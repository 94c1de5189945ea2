// No libraries of the program's own on the host (oslibrary.h): every load
// answers missing.
#include "base/os/oslibrary.h"

OsLibrary OsLoadProgramLibrary(const wchar_t*) {
    return nullptr;
}

void* OsGetLibraryOrdinal(OsLibrary, uint16_t) {
    return nullptr;
}

void OsFreeLibrary(OsLibrary) {}
