// The data archive as the file front end (base/rtl/file.h) sees it: open an
// archive file, open, lock, write and close its streams, delete file ids.
// Every call takes the file-table lock (base/rtl/exe/filetable.h). The archive
// and file id arguments are required: a null archive or a zero file id is a
// fatal assertion with the argument's name as its text.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/file.h"

// An archive is a record of the file table of kind FILE_KIND_ARCHIVE.
class CFileRecord;

// Opens (or, with FILE_OPEN_WRITE, creates or repairs) the archive at the
// full path. flags: FILE_OPEN_WRITE, FILE_OPEN_READ_ONLY. An archive already
// open is shared. Returns the record with one reference, or null with
// *error: the file table's errors, FILE_ERROR_NOT_ARCHIVE when the file
// holds no valid archive that can be used, or the error of a read that
// failed while the archive was checked (the file is then left untouched and
// never re-created). progress may be null; it runs on the opening thread
// without the file-table lock (it may open, lock and read other files and
// wait for them, but not open this path). Another open of the same path
// while this one runs waits for it and shares its record, or starts over
// when it fails.
CFileRecord* ExeArchiveOpen(const wchar_t* fullPath, uint32_t flags, uint32_t* error,
                            ArchiveProgressProc progress);

// Drops one reference of an archive record.
void ExeArchiveRelease(CFileRecord* archive);

// True when the archive holds that stream of the file id.
bool ExeArchiveFindStream(CFileRecord* archive, uint32_t fileId, uint32_t stream);

// Opens a stream (flags of base/rtl/file.h); *opened must be 0 on entry.
// Neither FILE_OPEN_READ nor FILE_OPEN_WRITE: whether the stream exists.
// FILE_OPEN_WRITE alone: true (the first write opens it). With
// FILE_OPEN_READ the read starts at once; *opened is set when the stream was
// opened, and the result is that, or true anyway with FILE_OPEN_WRITE.
bool ExeArchiveStreamOpen(CFileRecord* archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                          uint32_t* opened);

// True unless the open stream is still being read.
bool ExeArchiveStreamIsLoaded(CFileRecord* archive, uint32_t fileId, uint32_t stream);

// The content of an open stream, checked and expanded, locked (0 bytes when
// it is corrupt); waits for the read. Release with ExeFileFreeBuffer.
const void* ExeArchiveStreamLock(CFileRecord* archive, uint32_t fileId, uint32_t stream,
                                 uint32_t* bytes);

// When *opened is set, closes the stream and clears it.
void ExeArchiveCloseStream(CFileRecord* archive, uint32_t fileId, uint32_t stream, uint32_t* opened);

// Stores the stream (compressed unless flags bit 0) and leaves it open,
// setting *opened. False when it could not be stored.
bool ExeArchiveStreamWrite(CFileRecord* archive, uint32_t fileId, uint32_t stream, const void* data,
                           uint32_t bytes, uint32_t flags, uint32_t* opened);

// Removes the file id; false when the archive does not hold it.
bool ExeArchiveDeleteFile(CFileRecord* archive, uint32_t fileId);

// The lowest and highest ids of the file that fileId names; false when the
// archive does not hold it.
bool ExeArchiveGetIdRange(CFileRecord* archive, uint32_t fileId, uint32_t* lowestFileId,
                          uint32_t* highestFileId);

// Whether every change is committed at once (on, the default) or only when
// auto-flush is switched on again.
void ExeArchiveSetAutoFlush(CFileRecord* archive, bool on);

// linkFileId names the content of existingFileId; false when the archive
// does not hold existingFileId.
bool ExeArchiveLinkFile(CFileRecord* archive, uint32_t linkFileId, uint32_t existingFileId);

// Appends one record per stream of every file of the archive.
void ExeArchiveGetFileList(CFileRecord* archive, TArray<FileListEntry>* files);

// Called during a copy with the bytes copied so far and the bytes to copy;
// returns 0 to cancel. It runs on the copying thread without the file-table
// lock, so it may open, lock, read, write and close files and archives
// (other streams of the two archives too) and wait for them; it must not
// release the caller's references to the two archives.
using ArchiveCopyProgressProc = int (*)(void* object, uint64_t doneBytes, uint64_t totalBytes);

// Copies the files of srcFiles (src's file list, or part of it; not empty;
// sorted here) from src into dst. A file is copied whole: every stream is
// stored under a temporary id (its highest id with FILE_ID_RESERVED_BIT) and
// only when all of them are there does it replace the file's lowest and
// highest ids in dst; a file whose streams all exist in dst under its lowest
// id is left alone. A file that cannot be read whole, or that a cancel
// interrupts, leaves dst's own content of its ids as it was and no
// temporary id behind. progress (may be null) is called after every stream;
// *canceled tells whether it stopped the copy. Commits are deferred to the
// end.
void ExeArchiveCopyFiles(CFileRecord* src, CFileRecord* dst, TArray<FileListEntry>* srcFiles,
                         ArchiveCopyProgressProc progress, void* progressObject, bool* canceled);

// The largest content a stream is stored compressed with; larger contents
// are stored unchanged, and a stored size claim above it is corrupt.
constexpr uint32_t ARCHIVE_MAX_EXPANDED_BYTES = 0x10000000;
