// The file table: one record per disk file the program has open, shared by
// every handle that opens the same path, and the reference-counted data
// buffers into which files and archive streams are read and from which they
// are written. Every read, write, flush and marker goes through the exe API's
// asynchronous files (base/os/exefile.h); completions arrive on the exe API's
// worker threads through ExeFileNotify.
//
// Ordinary ("standalone") disk files are read whole into one buffer when
// opened for reading and written whole: a write replaces the contents and is
// queued so that at most one transfer of a file is in flight and requests
// reach the disk in the order written. The data archive's files are records
// of kind FILE_KIND_ARCHIVE built on the same table and buffers by the
// archive layer.
//
// Locking: one recursive critical section, the file-table lock, guards the
// table, every record, every buffer and the I/O byte count. Every entry point
// takes it itself; the archive layer takes it with CFileTableLock around its
// own work. Waits (for a read in flight, the throttle) release it and take it
// again; they must be entered holding it exactly once. The exe API's locks
// are never held while this layer's lock is taken (its notifications run
// outside them), so the order is: file-table lock, then the exe API's.
//
// Records and buffers are reference counted; a record's last reference must
// be dropped under the file-table lock (ExeFileRelease takes it), so that the
// table never hands out a record that is being destroyed.
//
// Transfer failures are results, never success: a failed read leaves its
// buffer empty with its error set; a failed write or flush is logged and
// remembered on the record of the disk file (ExeFileGetIoError) and handed
// to the target's OnNotify.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/os/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

// Record kinds.
enum : uint32_t {
    FILE_KIND_STANDALONE = 0,
    FILE_KIND_ARCHIVE    = 1,
};

// Holds the file-table lock for a scope (recursive).
class CFileTableLock {
public:
    CFileTableLock();
    ~CFileTableLock();
    CFileTableLock(const CFileTableLock&) = delete;
    CFileTableLock& operator=(const CFileTableLock&) = delete;
};

class CFileRecord;

// The hash key of a record: its full path, compared without regard to ASCII
// case.
class CFilePathKey {
public:
    uint32_t GetHash() const;
    bool operator==(const CFilePathKey& other) const;

    const wchar_t* Path() const { return m_path; }

protected:
    wchar_t* m_path = nullptr;  // the record's own copy
};

// The base of every record of the table. Created by the layer that opens the
// disk file (ExeFileOpen, the archive open), which enters it with
// ExeFileTableAdd; destroyed with its last reference, under the file-table
// lock, which closes nothing by itself: a derived destructor closes m_conn.
class CFileRecord : public CHandleObject, public CFilePathKey {
public:
    // path: the full path (copied). conn: the open exe-API file; openError:
    // 0 when it is open for reading and writing, else why writing was refused.
    CFileRecord(const wchar_t* path, uint32_t kind, ExeFile* conn, uint32_t openError,
                uint64_t lastWriteTime);
    ~CFileRecord() override;

    // The completion of a request that named this record as its target:
    // code is the request type (NOTIFY_FILE_*), result FILE_SUCCESS or the
    // error of a failed transfer or flush. Called under the file-table lock
    // on a worker thread.
    virtual void OnNotify(uint32_t code, uint32_t result) = 0;

    // The 32-bit name of this record for request params (never 0 while the
    // record lives; pointers do not fit a param on 64-bit systems).
    uint32_t Id() const { return m_id; }

    // m_ioCount + 1, with the self-reference taken on the first; call for
    // each request issued with this record as its target.
    void IoBegin();
    // m_ioCount - 1; the self-reference goes with 0 (may destroy the record).
    void IoEnd();

    // Remembers the first failed write or flush and logs every one.
    void NoteIoFailure(uint32_t code, uint32_t result);

    const uint32_t kind;
    ExeFile* m_conn;
    const uint32_t openError;
    const uint64_t lastWriteTime;
    unsigned m_ioCount = 0;
    uint32_t m_ioError = 0;  // the first failed write or flush of this file, 0 when none
    THashLink<CFileRecord> m_tableLink;

private:
    uint32_t m_id = 0;
};

class CFileBuffer;

// The largest buffer (a disk file read whole must be smaller).
constexpr uint32_t FILE_BUFFER_MAX_BYTES = 0x7FFF0000;

// The read and write states of a buffer.
enum : uint32_t {
    OP_READY   = 0,
    OP_READING = 1,
    OP_WRITING = 2,
};

// A reference-counted block of data with a header. The data is always
// followed by at least two zero bytes (more when the size is odd), so text
// in it is terminated. The creator holds the first reference.
class alignas(16) CFileBuffer {
public:
    // A buffer of bytes bytes (their values undefined until written) with
    // extraBytes trailer bytes counted in ("extraBytes <= bytes"); bytes must
    // be below FILE_BUFFER_MAX_BYTES.
    static CFileBuffer* Create(uint32_t bytes, uint32_t extraBytes = 0);
    // A buffer holding a copy of bytes of data.
    static CFileBuffer* CreateCopy(const void* data, uint32_t bytes);
    // The buffer whose data begins at data (any buffer of this layer; fatal
    // "buffer->m_magic == FILE_BUFFER_MAGIC" for any other pointer).
    static CFileBuffer* FromData(const void* data);

    void IncRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference frees the buffer (its state must be OP_READY).
    void DecRef();

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }

    // Changes the size within the bytes allocated ("bytes <= m_allocBytes",
    // "extra <= bytes"); the bytes after the new end read as zeros.
    void SetSize(uint32_t bytes, uint32_t extra);

    // Starts an asynchronous read of bytes ("m_totalBytes == bytes", not 0)
    // at offset of file's disk file into the data. owner (the record, or the archive's
    // stream record) is referenced until the completion; crc, when not 0, is
    // tested then: a mismatch or a failed transfer empties the buffer and
    // sets its error. Asserts "m_op == OP_READY". Under the file-table lock.
    // The disk file and the owner must stay referenced by their caller too
    // until this returns.
    void StartRead(CFileRecord* file, CHandleObject* owner, uint64_t offset, uint32_t bytes,
                   uint32_t crc);

    // Starts an asynchronous write of the first bytes (1..m_totalBytes,
    // "bytes <= m_totalBytes") at offset of file's disk file. target, when
    // not null, gets OnNotify with the result, once for each of m_requests
    // (and must count each with IoBegin first). Asserts "m_op == OP_READY" and "!m_crc".
    void StartWrite(CFileRecord* file, CHandleObject* owner, CFileRecord* target, uint64_t offset,
                    uint32_t bytes);

    // Counts a lock (the first takes a reference) and waits while the buffer
    // is being read (releasing the file-table lock, which the caller holds
    // once). Returns the data.
    uint8_t* Lock();
    // Releases one lock; the last one drops the lock's reference.
    void Unlock();

    uint32_t m_magic;
    bool error = false;     // a read failed, failed its crc, or the content is corrupt
    uint32_t m_ioResult = 0;  // the result of the last transfer (FILE_SUCCESS or an error)
    uint32_t m_crc = 0;     // expected CRC-32 of a read in flight; 0: not tested
    uint32_t extraBytes;    // trailer bytes of an archive stream counted in m_totalBytes
    ExeFile* m_file = nullptr;  // of the request in flight
    uint32_t m_ioId = 0;        // its key
    unsigned m_lockCount = 0;
    CHandleObject* m_owner = nullptr;  // referenced while a request is in flight
    CFileRecord* m_diskFile = nullptr;  // the file of the request in flight (referenced)
    uint32_t m_totalBytes;
    uint32_t m_allocBytes;
    uint32_t m_op = OP_READY;
    // The writes of its owner that a write of this buffer carries (pieces
    // gathered into one transfer): its target is told of the completion
    // this many times.
    uint32_t m_requests = 1;

private:
    CFileBuffer() = default;
    ~CFileBuffer() = default;
    std::atomic<long> m_refCount{1};
};
static_assert(sizeof(CFileBuffer) % 16 == 0, "the data after the header stays 16-byte aligned");

// ---------------------------------------------------------------------------
// The table.

// Finds the record of path (full, not empty) or opens the disk file.
// Found: a record of another kind fails with FILE_ERROR_IN_USE; asking for
// FILE_OPEN_WRITE of a record whose openError is not 0 fails with that
// error; otherwise the record gains a reference and is returned. Not found:
// returns null and, when the disk file opened, *conn and the open's outputs
// (*error gets why writing was refused, 0 when it was not); when it did not
// open, *conn is null and *error the error. Under the file-table lock.
CFileRecord* ExeFileFindOrOpen(const wchar_t* path, uint32_t flags, uint32_t kind, ExeFile** conn,
                               uint32_t* error, uint64_t* size, uint64_t* lastWriteTime);

// Enters a new record into the table (its creator's reference stays).
void ExeFileTableAdd(CFileRecord* record);

// Takes a record out of the table before its last reference goes (a record
// entered early whose open then failed); nothing when it is not in it.
void ExeFileTableRemove(CFileRecord* record);

// Runs fn(arg) with the file-table lock left, and takes the lock again: for
// long work on data that references keep alive and callbacks into other
// code. The caller holds the lock exactly once; anything it read under the
// lock may have changed when this returns.
void ExeFileCallUnlocked(void (*fn)(void* arg), void* arg);

// Waits, with the file-table lock left, until a change is signalled (or
// spuriously), and takes the lock again. The caller holds the lock exactly
// once and tests its condition again in a loop.
void ExeFileWaitChange();
// Wakes every thread in ExeFileWaitChange. Called holding the lock, after
// the change.
void ExeFileSignalChange();

// The completion procedure given to every FileOpen of this layer.
int ExeFileNotify(ExeFile* file, uint32_t code, FileNotifyView* view, uint32_t* userWord);

// Waits while the throttle limit is set and the bytes of requests in
// flight reach it. Called holding the file-table lock exactly once.
void ExeFileThrottle();
// 0 turns the throttle off.
void ExeFileSetThrottleLimit(uint64_t bytes);
// Bytes of read and write requests issued and not yet completed.
uint64_t ExeFileGetIoBytes();

// ---------------------------------------------------------------------------
// Standalone files.

// Opens a standalone disk file (full path, not empty: "*path"). flags:
// FILE_OPEN_READ starts loading the whole file (a file of 4 GiB or more
// fails with FILE_ERROR_ACCESS); FILE_OPEN_WRITE opens for writing, creating
// a missing file; FILE_OPEN_READ_ONLY opens shared for reading only. Returns
// the record with one reference for the caller, or null with *error set.
CFileRecord* ExeFileOpen(const wchar_t* path, uint32_t flags, uint32_t* error);
void ExeFileRelease(CFileRecord* record);
uint64_t ExeFileGetTime(CFileRecord* record);
// True unless the contents are being read.
bool ExeFileIsLoaded(CFileRecord* record);
// Waits for a read in flight and locks the contents; *bytes is 0 after a
// failed read (ExeFileGetReadError). Release with ExeFileFreeBuffer.
const void* ExeFileLock(CFileRecord* record, uint32_t* bytes);
// Unlocks the buffer that data (from a lock of this layer) belongs to.
void ExeFileFreeBuffer(const void* data);

// Large buffers (from 128 KiB) are kept for reuse when freed, up to 32 MiB
// together. Frees every kept one: for a caller short of memory, and for
// tests that must start with none kept. Any thread may call.
void ExeFileDropKeptBuffers();
// Locked data as UTF-16 text beginning with 0xFEFF (see the definition);
// the given lock is released when a new buffer is made. Returns the locked
// text and its size in bytes.
const void* ExeFileMakeText(const void* data, uint32_t bytes, uint32_t* outBytes);
// Replaces the contents with a copy of bytes of data and queues their
// writing. resizeSafe: a change of size keeps the file readable as either
// the old or the new contents until the write completes. False when a
// write or flush of this file has failed before (the error stays on the
// record; see ExeFileGetIoError); the new write is queued all the same.
// Asserts "!record->openError" (the file must be open for writing) and
// "ptr || !bytes".
bool ExeFileWrite(CFileRecord* record, const void* ptr, uint32_t bytes, bool resizeSafe);
// Waits until every write and flush queued for the file has completed
// (releasing the file-table lock, which the caller must not hold); returns
// the first failed write or flush of the file, 0 when none.
uint32_t ExeFileWaitWritten(CFileRecord* record);
// The first failed write or flush of the file, 0 when none.
uint32_t ExeFileGetIoError(CFileRecord* record);
// The error of a failed read of the current contents, 0 when none.
uint32_t ExeFileGetReadError(CFileRecord* record);
// Deletes a disk file that is not open in the table: error 5 when it is,
// 4 when the delete fails.
bool ExeFileDeletePath(const wchar_t* path, uint32_t* error);

// ---------------------------------------------------------------------------
// The exe API's file calls as this layer makes them. Tests replace the table
// with a fake (testsupport/fakeexefile.h); the product uses the exe API.
struct ExeFileIo {
    ExeFile* (*open)(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                     uint32_t flags, uint32_t reserved, uint32_t userWord, uint64_t* size,
                     uint64_t* lastWriteTime);
    void (*close)(ExeFile* file, uint64_t size);
    uint32_t (*read)(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                     uint32_t param);
    uint32_t (*write)(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                      uint32_t flags, uint32_t param);
    uint32_t (*flush)(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param);
    uint32_t (*queueNotify)(ExeFile* file, uint32_t notify, uint32_t param);
    int (*waitRequest)(ExeFile* file, uint32_t key, uint32_t ms);
    int (*deleteFile)(const wchar_t* path);
    void (*sleep)(uint32_t ms);
};

// The calls in use.
const ExeFileIo& ExeFileGetIo();
// Replaces them (null restores the exe API's); returns the previous table.
// Only while no file of this layer is open.
const ExeFileIo* ExeFileSetIo(const ExeFileIo* io);

// ---------------------------------------------------------------------------
// Test seam: perturbation of the file table. A stress test installs perturb to
// widen the windows around the file-table lock and the completions (with short
// sleeps or yields), so that a race there shows within a short run. point
// names the place (FILE_POINT_*). The product never installs hooks.

enum : uint32_t {
    FILE_POINT_ENTERED = 1,  // the lock was taken (the holder may be any thread)
    FILE_POINT_LEAVING,      // the lock is about to be left
    FILE_POINT_LEFT,         // the lock was left
    FILE_POINT_NOTIFY,       // a completion arrived, before it takes the lock
    FILE_POINT_NOTIFIED,     // a completion's target was told, before the request's references go
    FILE_POINT_COMPRESS,     // an archive stream is about to be compressed (without the lock)
    FILE_POINT_EXPAND,       // an archive stream is about to be expanded (without the lock)
    FILE_POINT_CHECK,        // a read's bytes are about to be checked by CRC (without the lock)
};

struct ExeFileTestHooks {
    // Called on any thread, holding the file-table lock at ENTERED, LEAVING
    // and NOTIFIED; may sleep.
    void (*perturb)(uint32_t point);
};

// Installs hooks (kept by pointer: they must live while installed; null
// removes them). Install before the first file is opened and remove after
// the last is gone.
void ExeFileSetTestHooks(const ExeFileTestHooks* hooks);

// Calls the installed hook's perturb with point (for the layers built on
// this one); nothing when none is installed.
void ExeFileTestPoint(uint32_t point);

// Whether the calling thread holds the file-table lock (for checks of where
// work runs).
bool ExeFileLockIsHeld();
