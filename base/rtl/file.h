// Stand-in for the file front end: only disk files, read whole and written
// whole, synchronously. The file front end (archive streams, id paths,
// asynchronous loads and ordered writes through the file table) replaces
// this file; the calls below keep their names and contracts there.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

HANDLE_DECLARE(HFile);

enum : uint32_t {
    FILE_OPEN_READ  = 1,
    FILE_OPEN_WRITE = 2,
};

// The byte-order mark every text from FileHandleLockText begins with.
constexpr wchar_t UNICODE_BOM = 0xFEFF;

// Opens a disk file for reading, writing or both (flags not 0). With
// FILE_OPEN_READ the whole file (at most 16 MiB) is read at once; with only
// FILE_OPEN_WRITE the file need not exist. Returns
// null on failure and then writes the error to *error when error is not null
// (nothing is written on success; the caller presets it): 2 not found, 3 bad
// path (it cannot be made a full path of at most 260 characters), 4 access
// denied (also a read failure or a file above the size cap), 5 in use.
// Asserts "path". Close the handle with HandleClose after every lock is
// released.
HFile FileHandleOpen(const wchar_t* path, uint32_t flags, uint32_t* error = nullptr);

// The whole contents as UTF-16 text that begins with UNICODE_BOM and is
// followed by a terminator that *chars does not count (*chars includes the
// mark). A file that begins with the little-endian mark is kept as stored,
// one that begins with the swapped mark 0xFFFE is byte-swapped, and any other
// file is widened from the ANSI code page (an odd trailing byte of a UTF-16
// file is dropped). Counts a lock; release the text with FileHandleUnlock.
// Asserts "filePtr" and "chars".
wchar_t* FileHandleLockText(HFile file, unsigned* chars);

// The whole contents (a missing file opened only for writing has none) and
// their size. Counts a lock; release with FileHandleUnlock. Asserts "bytes",
// "filePtr" and "m_flags & FILE_OPEN_READ".
const void* FileHandleLock(HFile file, unsigned* bytes);

// Replaces the whole contents with bytes of buffer, on disk at once. Asserts
// "filePtr", "buffer || !bytes" and "m_flags & FILE_OPEN_WRITE". Returns
// false when the file could not be written (logged).
bool FileHandleWrite(HFile file, const void* buffer, unsigned bytes);

// Releases a text from FileHandleLockText or data from FileHandleLock. Asserts "filePtr", "data" and
// "m_lockCount".
void FileHandleUnlock(HFile file, const void* data);
