// The archive manager: the in-memory model of one open data archive (MFT,
// directory with its hash index, free space) and the operations that change
// it without ever leaving the file in a state from which the last committed
// content cannot be read back.
//
// The manager does no I/O of its own. It calls the procedures its owner
// hands to ArchiveMgrOpen, and the owner reports the completion of every
// queued write, flush and marker back through ArchiveMgrNotify with the
// request's result. Changes are made durable by a two-phase commit: the new
// directory and MFT go to free blocks and are flushed; only then is the
// header that names them written and flushed; space released by a change is
// reused only after the commit that follows it has completed.
//
// Every call, including ArchiveMgrNotify, is made under the owner's lock
// (the file-table lock); the manager has none of its own. Wrong use is a
// fatal assertion; bytes read from the file are checked and never trusted.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/exe/exearchivefmt.h"

struct ArchiveMgr;

// Owner procedures (an ArchiveOwner). user is the owner's value;
// offsets are 64-bit.
//
// flush: queue a flush of the file; its completion is reported as
//   ArchiveMgrNotify(NOTIFY_FILE_FLUSH, result) after every earlier request.
// readIntoActive: queue a read into the buffer of the owner's active stream.
// readNow: read at once; true when all bytes are in the buffer (bytes past
//   the end of the file read as zeros), false on an I/O error.
// progress: report progress of a long open; may be null.
// notify: queue a marker that does no I/O, reported as
//   ArchiveMgrNotify(NOTIFY_FILE_MARKER, FILE_SUCCESS) after every earlier
//   request.
// write: queue a write. The data may be gone when the procedure returns, so
//   the owner copies it (unless it is the active stream's own buffer). Every
//   call is matched by exactly one ArchiveMgrNotify(NOTIFY_FILE_WRITE, result).
// writeNow: write at once; true on success.
//
// An archive opened for reading only gets no flush, notify, write and
// writeNow procedures (null), and must not be changed.
using ArchiveFlushProc = void (*)(void* user);
using ArchiveReadProc = void (*)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
using ArchiveReadNowProc = bool (*)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
using ArchiveProgressProc = void (*)(uint32_t numer, uint32_t denom);
using ArchiveNotifyProc = void (*)(void* user);
using ArchiveWriteProc = void (*)(void* user, uint64_t offset, const void* data, uint32_t bytes);
using ArchiveWriteNowProc = bool (*)(void* user, uint64_t offset, const void* data, uint32_t bytes);

// The owner of a manager: its procedures, as above, and the value they get.
struct ArchiveOwner {
    ArchiveFlushProc flush = nullptr;
    ArchiveReadProc readIntoActive = nullptr;
    ArchiveReadNowProc readNow = nullptr;
    ArchiveProgressProc progress = nullptr;
    ArchiveNotifyProc notify = nullptr;
    ArchiveWriteProc write = nullptr;
    ArchiveWriteNowProc writeNow = nullptr;
    void* user = nullptr;
};

// Why ArchiveMgrOpen returned no manager.
enum ArchiveOpenError : uint32_t {
    ARCHIVE_OPEN_OK       = 0,
    ARCHIVE_OPEN_INVALID  = 1,  // no usable archive, and creation was not allowed
    ARCHIVE_OPEN_IO_ERROR = 2,  // a read or write of the file failed; nothing was changed
};

// Opens the archive held by a file of fileSize bytes: reads and checks the
// header, loads the MFT and the directory, derives the free space and
// repairs what can be repaired (verifying every stream, searching the file
// for the newest intact MFT when the current one is lost). When the file
// holds no usable archive and createWhenInvalid is set, a new empty archive
// is written over it. An I/O error never leads to re-creation: the open
// fails with ARCHIVE_OPEN_IO_ERROR. *error (optional) says why none was
// returned. The manager may come back with a commit already started (after
// a repair of a writable archive or a creation).
// The owner's procedures are copied; readIntoActive and readNow are
// required, and creation needs flush, notify, write and writeNow.
ArchiveMgr* ArchiveMgrOpen(uint64_t fileSize, bool createWhenInvalid, const ArchiveOwner& owner,
                           ArchiveOpenError* error = nullptr);

// Destroys the manager and returns the end of used space, to which the
// owner may cut the file back.
uint64_t ArchiveMgrClose(ArchiveMgr* mgr);

// True, and the stream's MFT index, when fileId names a file that has the
// stream.
bool ArchiveMgrFindStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* mftIndex);

// As ArchiveMgrFindStream, also the stream's stored size and trailer bytes
// (0, 0 and index 0 when it is not found).
bool ArchiveMgrGetStreamInfo(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                             uint32_t* size, uint32_t* extraBytes);

// Queues the read of a stream's stored bytes (its size must not be 0) into
// buffer through the read-into-active procedure; returns the stored crc,
// which is set before the procedure is called (so that the procedure can
// hand it to the read it queues).
void ArchiveMgrReadStream(ArchiveMgr* mgr, uint32_t mftIndex, void* buffer, uint32_t* crc);

// Stores size bytes of data (the last extraBytes of them a trailer) as the
// stream of fileId, creating the file and the stream when missing, in new
// space: the old bytes stay readable under the last committed MFT. Returns
// the stream's MFT index.
uint32_t ArchiveMgrWriteStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, const void* data,
                               uint32_t size, uint32_t extraBytes);

// False when existingFileId is unknown; else linkFileId names the same
// content (its own old content goes with its last name) and true.
bool ArchiveMgrLinkFile(ArchiveMgr* mgr, uint32_t linkFileId, uint32_t existingFileId);

// False when fileId is unknown; else the id is removed, and the content with
// its last name; true.
bool ArchiveMgrDeleteFile(ArchiveMgr* mgr, uint32_t fileId);

// False (0, 0) when fileId is unknown; else true and the lowest and highest
// ids that name the same content.
bool ArchiveMgrGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest);

// Stores the switch; then, when a change is pending and no commit is
// running, commits at once whichever value was set.
void ArchiveMgrSetAutoFlush(ArchiveMgr* mgr, bool on);

// One record per stream of every file.
struct FileListEntry {
    uint64_t offset;   // of the stream's stored bytes
    uint32_t bytes;    // stored size plus trailer bytes
    uint8_t stream;
    uint8_t flags;     // 0 here; free for the caller's marks
    uint16_t reserved; // 0
    uint32_t lowestFileId;
    uint32_t highestFileId;
};
static_assert(sizeof(FileListEntry) == 24);

// Appends one FileListEntry per stream of every file, in no particular
// order.
void ArchiveMgrGetFileList(ArchiveMgr* mgr, TArray<FileListEntry>* files);

// Sets the header's verify flag, so the next open checks every stream, and
// writes the header's second half when no commit is running.
void ArchiveMgrMarkDamaged(ArchiveMgr* mgr);

// The owner reports a finished request: code NOTIFY_FILE_FLUSH,
// NOTIFY_FILE_MARKER or NOTIFY_FILE_WRITE, and its result (FILE_SUCCESS or a
// file error code). A failed write or flush stops the commit: the header
// keeps naming the last committed MFT, gets the verify flag, and no further
// commit is made by this manager (its changes stay in memory only).
void ArchiveMgrNotify(ArchiveMgr* mgr, uint32_t code, uint32_t result);
