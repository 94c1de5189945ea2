// The host layer has no data archive: no default one is set and it holds no
// file. On its own so that a program that brings its own stand-in keeps it.
#include "base/rtl/file.h"

bool ArchiveHasDefault() {
    return false;
}

bool ArchiveFileExists(HArchive, uint32_t, uint32_t) {
    return false;
}
