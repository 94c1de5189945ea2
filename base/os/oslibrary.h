// Libraries of the program's own that load at run time. They load by full
// path from the folder of the program file only, never from the current
// folder or PATH.
#pragma once

#include <cstdint>

using OsLibrary = void*;

// Loads fileName (a plain file name, no folder) from the program's folder;
// null when it is missing or does not load (logged at diagnostic level,
// except a missing file), or when fileName holds a folder part.
OsLibrary OsLoadProgramLibrary(const wchar_t* fileName);
// The library's export of that ordinal, or null.
void* OsGetLibraryOrdinal(OsLibrary library, uint16_t ordinal);
// Frees a loaded library; null is allowed.
void OsFreeLibrary(OsLibrary library);
