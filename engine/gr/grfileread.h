// The step the graphics layer's file loaders (2-D textures, cube textures,
// material files) share: reading a file of the data archive or the disk
// without waiting, a little at a time, and naming it in log lines.
//
// Game (interactive) thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/file.h"

enum GrFileReadResult : uint32_t {
    GR_FILE_READ_WAITING = 0,  // an archive file not there yet, or data not loaded
    GR_FILE_READ_MISSING = 1,  // a disk file that cannot be opened
    GR_FILE_READ_DONE = 2,     // the bytes went to the consumer; the file is closed
};

// One step of a read into *file (null until opened): opens the name when it
// is not open (*opened set when that happened now). A name that is an archive
// file id and cannot be opened is waited for without a log line; any other
// is missing. Unless wait, the step ends while the data are not loaded.
// Otherwise consume(bytes, data) gets the locked bytes, and the file is
// unlocked and closed.
template <class Consume>
GrFileReadResult IGrFileReadStep(const std::wstring& name, HFile* file, bool wait, bool* opened,
                                 Consume&& consume) {
    *opened = false;
    if (!*file) {
        *file = FileHandleOpen(name.c_str(), FILE_OPEN_READ);
        if (!*file) {
            return ExtractArchiveFileId(name.c_str(), nullptr) ? GR_FILE_READ_WAITING
                                                               : GR_FILE_READ_MISSING;
        }
        *opened = true;
    }
    if (!wait && !FileHandleIsLoaded(*file))
        return GR_FILE_READ_WAITING;
    unsigned bytes = 0;
    const void* contents = FileHandleLock(*file, &bytes);
    consume((uint32_t)bytes, contents);
    FileHandleUnlock(*file, contents);
    HandleClose(*file);
    *file = nullptr;
    return GR_FILE_READ_DONE;
}

// The name for log lines: the file reference string (FileRefInit).
std::wstring IGrFileLogName(const std::wstring& name);
