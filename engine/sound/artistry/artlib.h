// The platform's part of the music plug-in's loader: where the plug-in is
// installed, and loading its library. Windows: engine/sound/artistry/win32;
// the native build has no plug-ins (engine/sound/artistry/host).
#pragma once

#include <cstdint>

constexpr unsigned ARTISTRY_PATH_CHARS = 512;

// The plug-in's folder: "MusicPath" of "Software\DirectSong" under
// HKEY_LOCAL_MACHINE when that key opens, else under HKEY_CURRENT_USER. An
// elevated process reads only HKEY_LOCAL_MACHINE: a per-user value must not
// choose code that runs with an administrator's rights. Empty when none.
void ArtistryLibGetFolder(wchar_t* dest, unsigned chars);
// Loads the library at path (converted to the ANSI code page); null on failure.
void* ArtistryLibLoad(const wchar_t* path);
// An exported function by name; null when missing.
void* ArtistryLibSymbol(void* library, const char* name);
void ArtistryLibFree(void* library);
