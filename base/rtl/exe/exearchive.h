// The data archive as the file front end (base/rtl/file.h) sees it: open an
// archive file, open, lock, write and close its streams, delete file ids.
// Every call takes the file-table lock (base/rtl/exe/exefile.h). The archive
// and file id arguments are required: a null archive or a zero file id is a
// fatal assertion with the argument's name as its text.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"

// An archive is a record of the file table of kind FILE_KIND_ARCHIVE.
class CFileRecord;

// Opens (or, with FILE_OPEN_WRITE, creates or repairs) the archive at the
// full path. flags: FILE_OPEN_WRITE, FILE_OPEN_READ_ONLY. An archive already
// open is shared. Returns the record with one reference, or null with
// *error: the file table's errors, or FILE_ERROR_NOT_ARCHIVE when the file
// holds no valid archive that can be used. progress may be null.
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
