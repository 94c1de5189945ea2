// Whole-file reads and writes straight on the OS, for callers that must not
// depend on the file front end (base/rtl/file.h) and its asynchronous
// requests: the installer's batch and restored files, and programs and tests
// that check files on disk beside it. Everything else, response files
// included (base/rtl/cmd.cpp decodes them as text through the file front
// end), goes through the file front end.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Results of OsReadWholeFile, in the file layer's error numbering.
enum : uint32_t {
    OS_FILE_OK            = 0,
    OS_FILE_NOT_FOUND     = 2,  // the file or a folder on its path is missing
    OS_FILE_BAD_PATH      = 3,  // the name is not a valid path
    OS_FILE_ACCESS_DENIED = 4,  // also: a read failure, or a file above maxBytes
    OS_FILE_IN_USE        = 5,  // sharing violation
};

// Reads the whole file at path (a full or relative path) into *dst, which is
// resized to the file's size. A file larger than maxBytes is not read (its
// size is taken from the file system and never trusted beyond that cap).
// Returns OS_FILE_OK or one of the codes above; on failure *dst is emptied
// and a log line names the path and the Windows error. Asserts "path" and
// "dst". Any thread may call.
uint32_t OsReadWholeFile(const wchar_t* path, uint32_t maxBytes, TArray<uint8_t>* dst);

// Replaces the file at path with bytes (creating it when missing). Returns
// OS_FILE_OK or one of the codes above (a short write is OS_FILE_ACCESS_DENIED);
// a log line names the path and the Windows error. Asserts "path" and
// "data || !bytes".
uint32_t OsWriteWholeFile(const wchar_t* path, const void* data, uint32_t bytes);
