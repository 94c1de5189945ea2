// The host layer's id paths: its files are named by path only (see
// hostfile.cpp), so no archive file id gives a path. On its own so that a
// program that brings its own stand-in keeps it.
#include "base/os/oserr.h"
#include "base/rtl/file.h"

bool FileIdToPath(uint32_t fileId, wchar_t out[3]) {
    ASSERT_TEXT(fileId, "fileId");
    out[0] = 0;
    return false;
}
