// The native build has no music plug-in: the registry holds no folder.
#include "engine/sound/artistry/artlib.h"

void ArtistryLibGetFolder(wchar_t* dest, unsigned chars) {
    if (chars)
        dest[0] = 0;
}

void* ArtistryLibLoad(const wchar_t*) {
    return nullptr;
}

void* ArtistryLibSymbol(void*, const char*) {
    return nullptr;
}

void ArtistryLibFree(void*) {}
