// The file front end: the one file interface of the modules.
//
// A file is opened by a path, which is either an ordinary disk path or an
// archive file id written as a short string of wide characters at or above
// 0x100 (FileIdToPath), so that archive content and disk files are opened,
// locked, written and closed by the same calls. Opened files are HFile
// handles and opened archives HArchive handles (access key 'file'); close
// either with HandleClose once every lock is released ("!m_lockCount").
// One archive can be the default archive, used for id paths and wherever
// null is passed for an archive.
//
// Disk files go through the file table (base/rtl/exe/filetable.h): a path is
// opened once however many handles use it, a file opened for reading starts
// loading whole at once and a lock waits for it, and writes replace the
// whole contents and reach the disk in order, on the exe API's workers.
//
// Errors written to the caller's error word (nothing is written on success;
// the caller presets it): 2 not found, 3 bad path (it cannot be made a full
// path of at most 260 characters), 4 access denied, already exists or delete
// failed, 5 in use (a sharing violation, or open in the file table), 6 not
// an archive. A missing path, a missing archive where one is needed (no
// handle and no default archive: "archivePtr"), file id 0 ("fileId") and
// wrong open flags are fatal assertions instead.
//
// Handles may be used from any thread; the file table and the archives lock
// themselves.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

class CFileRecord;

// Open flags.
enum : uint32_t {
    FILE_OPEN_READ        = 1,  // read the whole contents (loading starts at once)
    FILE_OPEN_WRITE       = 2,  // write the contents (a missing disk file is created)
    // Disk files: a write that changes the size keeps the file readable as
    // the old contents until the new ones are complete.
    FILE_OPEN_RESIZE_SAFE = 4,
    FILE_OPEN_READ_ONLY   = 8,  // open for reading only, shared for reading
};

// The file layer's error numbers beyond those of the exe API's files
// (base/os/exefile.h: FILE_ERROR_NOT_FOUND 2 ... FILE_ERROR_IN_USE 5).
enum : uint32_t {
    FILE_ERROR_NOT_ARCHIVE = 6,
};

// The byte-order mark every text from FileHandleLockText begins with.
constexpr wchar_t UNICODE_BOM = 0xFEFF;

// ---------------------------------------------------------------------------
// File id paths: character 0 is (fileId - 1) mod 0xFF00 + 0x100, character 1
// (fileId - 1) / 0xFF00 + 0x100, and for streams 1 to 255 character 2 is
// 0x100 | stream; then the terminator.

// The ids an id path can carry (both characters at 0xFFFF) and the highest
// stream. Ids and streams come from the servers too: every call below that
// takes one refuses a larger value with a log line and its failure result
// (error 2 where there is an error word), never an assertion. Id 0 is a
// caller's fault (fatal "fileId").
constexpr uint32_t FILE_ID_MAX = 0xFE010000;
constexpr uint32_t FILE_STREAM_MAX = 0xFF;

// True when fileId (not 0) and stream are within those bounds; otherwise
// logs "<call>: file id ... is out of range" and returns false.
bool FileIdInRange(uint32_t fileId, uint32_t stream, const wchar_t* call);

// Writes the path of stream 0 of fileId (3 characters with the terminator).
// False, with an empty path and a log line, when the id is out of range.
// Asserts "fileId".
bool FileIdToPath(uint32_t fileId, wchar_t out[3]);
// Writes the path of a stream of fileId (up to 4 characters); false as
// FileIdToPath, also for a stream above FILE_STREAM_MAX. Asserts "fileId".
bool FileIdStreamToPath(uint32_t fileId, uint32_t stream, wchar_t out[4]);
// The file id of an id path (0 when path is not one) and, when stream is
// not null, its stream. Asserts "data" (path not null).
uint32_t ExtractArchiveFileId(const wchar_t* path, uint32_t* stream);

// The reference string that names a file in log lines: an id path as its
// file id in the form "%#08x" (file 206255 is "0x0325af"; the stream is not
// shown), any other path as it is. The string lives in the record (an id) or
// is the caller's path, which must outlive the record.
struct FileRef {
    const wchar_t* path;  // the caller's path when it is not an id path, else null
    wchar_t idText[12];   // "0x" and at least six lower-case hex digits
    const wchar_t* Str() const { return path ? path : idText; }
};
// Asserts "data" (path not null).
inline void FileRefInit(FileRef* ref, const wchar_t* path) {
    const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    ref->path = fileId ? nullptr : path;
    ref->idText[0] = 0;
    if (!fileId)
        return;
    // The digits of the id, at least six: "%#08x" pads "0x" and the digits to
    // eight characters.
    wchar_t digits[8];
    unsigned count = 0;
    for (uint32_t rest = fileId; rest || count < 6; rest >>= 4)
        digits[count++] = L"0123456789abcdef"[rest & 0xF];
    unsigned out = 0;
    ref->idText[out++] = L'0';
    ref->idText[out++] = L'x';
    while (count)
        ref->idText[out++] = digits[--count];
    ref->idText[out] = 0;
}

// ---------------------------------------------------------------------------
// Files.

// Opens a file. An id path opens that stream of the default archive (error
// 2 when it cannot be opened); any other path is made a full path and
// opened as a disk file. flags: FILE_OPEN_READ and/or FILE_OPEN_WRITE, and
// for disk files FILE_OPEN_RESIZE_SAFE and FILE_OPEN_READ_ONLY. Returns
// null with *error (when error is not null) on failure. Asserts "path".
HFile FileHandleOpen(const wchar_t* path, uint32_t flags, uint32_t* error = nullptr);
// Stream 0 of fileId in the default archive (error 2 when absent).
HFile FileHandleOpenId(uint32_t fileId, uint32_t flags, uint32_t* error = nullptr);
// A stream of a given (or with null the default) archive. Asserts
// "archivePtr", "fileId" and that the archive was opened for what flags ask
// ("!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)").
HFile ArchiveOpenFile(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                      uint32_t* error = nullptr);

// True when the contents are not being read any more. Asserts
// "m_flags & FILE_OPEN_READ".
bool FileHandleIsLoaded(HFile file);

// The whole contents and their size (waits for a read in flight). Counts a
// lock; release with FileHandleUnlock. The data is followed by two zero
// bytes. A disk file whose read failed locks to 0 bytes
// (FileHandleGetIoError tells why); so does a corrupt stream. Asserts
// "bytes", "filePtr", "m_flags & FILE_OPEN_READ" and, for an archive handle,
// "m_fileId".
const void* FileHandleLock(HFile file, unsigned* bytes);

// As FileHandleLock, then the contents as UTF-16 text that begins with
// UNICODE_BOM: UTF-16 little-endian text is kept, text that begins with the
// swapped mark is byte-swapped, anything else is widened from the ANSI code
// page. *chars counts the characters including the mark; the text is
// terminated (it may end before *chars at its first zero character). Counts
// a lock; release the text with FileHandleUnlock. Asserts "chars".
wchar_t* FileHandleLockText(HFile file, unsigned* chars);

// Releases data from FileHandleLock or text from FileHandleLockText.
// Asserts "filePtr", "data" and "m_lockCount".
void FileHandleUnlock(HFile file, const void* data);

// Replaces the whole contents with bytes of buffer. A disk file's write is
// queued behind the file's earlier writes and lands in order (with
// FILE_OPEN_RESIZE_SAFE a change of size keeps the file readable as the old
// contents until the new ones are complete). Returns false when the write
// was refused (a stream that could not be stored) or when an earlier write
// or flush of the disk file failed: that failure was logged and the file on
// disk may not hold what was written; the new contents are queued all the
// same. Asserts "filePtr", "buffer", "m_flags & FILE_OPEN_WRITE" and, for an
// archive handle, "m_fileId".
bool FileHandleWrite(HFile file, const void* buffer, unsigned bytes);

// For a disk file: the first failed write or flush (FILE_ERROR_*), else the
// error of a failed read of its current contents, else 0. 0 for a stream.
uint32_t FileHandleGetIoError(HFile file);

// For a disk file: waits until the writes queued so far have reached the
// file and returns the first failed write or flush (FILE_ERROR_*), 0 when
// every one succeeded. 0 at once for a stream (the archive commits on its
// own).
uint32_t FileHandleWaitWritten(HFile file);

// A disk file's last-write time (FILETIME units) as it was opened; for a
// stream, that of its archive file.
uint64_t FileHandleGetTime(HFile file);

// The file-table record behind a handle (the archive for a stream), for
// modules that call the file table directly.
CFileRecord* FileHandleGetExeFile(HFile file);
CFileRecord* FileHandleGetExeFile(HArchive archive);

// Deletes a file. An id path deletes that file id from the default archive
// (error 2 when absent); a disk path is made full (error 3) and deleted
// unless it is open (errors 5, 4). Asserts "path".
bool FileDeletePath(const wchar_t* path, uint32_t* error = nullptr);

// ---------------------------------------------------------------------------
// Archives. Null means the default archive in every call but ArchiveOpen.

// Called with the steps done and the steps in all while an archive is
// repaired, on the opening thread and without the file-table lock: it may
// open, lock and read other files (and wait for them), and open other
// archives. It must not open the archive being repaired: an open of that
// path waits until the repair is done.
using ArchiveProgressProc = void (*)(uint32_t numerator, uint32_t denominator);

// Opens or creates an archive file (flags: FILE_OPEN_READ, FILE_OPEN_WRITE,
// FILE_OPEN_READ_ONLY). Error 3 for a path that cannot be made full, else
// the archive open's errors (6: no valid archive). Asserts "path" and
// "!ExtractArchiveFileId(path, 0)".
HArchive ArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error = nullptr,
                     ArchiveProgressProc progress = nullptr);
// Makes it the default archive, or with null clears the default. Only from a
// thread without a current property context ("PropIsDefault()").
void ArchiveSetDefault(HArchive archive);
// Whether a default archive is set.
bool ArchiveHasDefault();
bool ArchiveFileExists(HArchive archive, uint32_t fileId, uint32_t stream);
bool ArchivePathExists(HArchive archive, const wchar_t* idPath);
bool ArchiveDeleteFile(HArchive archive, uint32_t fileId);
// Writes 0 to both first; false when the archive does not hold fileId.
// Asserts "lowestFileId" and "highestFileId".
bool ArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId,
                       uint32_t* highestFileId);
void ArchiveSetAutoFlush(HArchive archive, bool value);
