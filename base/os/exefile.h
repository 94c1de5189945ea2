// Asynchronous files of the exe API: files read, written and flushed by the
// two worker threads while the caller goes on, with a completion
// notification per request and a way to wait for a request by its key. A
// transfer can also be done at once on the calling thread.
//
// Requests of one file are performed one at a time, in the order they were
// queued. No lock of this layer is held while a notification runs.
#pragma once

#include <cstdint>

struct ExeFile;

// File error codes (also the file layer's): what ordinary use can meet.
enum : uint32_t {
    FILE_SUCCESS          = 0,
    FILE_ERROR_NOT_FOUND  = 2,
    FILE_ERROR_BAD_PATH   = 3,  // also any unexpected system error (logged)
    FILE_ERROR_ACCESS     = 4,  // access denied, or the file already exists
    FILE_ERROR_IN_USE     = 5,  // sharing violation
};

// Notification codes: the type of the finished request.
enum : uint32_t {
    NOTIFY_FILE_FLUSH  = 0,
    NOTIFY_FILE_READ   = 1,
    NOTIFY_FILE_MARKER = 2,
    NOTIFY_FILE_WRITE  = 3,
};

// A size that leaves the file's length unchanged (FileClose, FileFlush).
constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~(uint64_t)0;

// FileOpen flags.
enum : uint32_t {
    FILE_OPEN_FLAG_WRITE     = 1,  // write access required
    FILE_OPEN_FLAG_NO_CREATE = 4,  // never create the file
    FILE_OPEN_FLAG_READ_ONLY = 8,  // open for reading only (not with FILE_OPEN_FLAG_WRITE)
};

// FileRead / FileWrite flags.
enum : uint32_t {
    FILE_IO_NOTIFY    = 1,  // queued: call the notification when done
    FILE_IO_IMMEDIATE = 2,  // perform on the calling thread; no request, no notification
};

// What the notification procedure receives about the finished request.
struct FileNotifyView {
    uint32_t param;   // the caller's
    uint32_t key;     // the request's key
    // FILE_SUCCESS, or the file error code of a failed transfer or flush. A
    // read that reaches past the end of the file is not a failure (the
    // missing bytes read as zeros); a write that stores fewer bytes than
    // asked is. Always FILE_SUCCESS for a marker.
    uint32_t result;
    uint32_t bytes;   // read/write: the byte count asked for
    uint64_t offset;  // read/write: the file offset
    uint64_t size;    // flush: the length asked for (or IO_FILE_DONT_TRUNCATE)
    void* buffer;     // read/write: the caller's buffer
};

// Called on a worker thread after a queued request with FILE_IO_NOTIFY (or a
// nonzero notify argument) has finished, outside every lock of this layer.
// Notifications of two requests of one file may run on the two workers at
// the same time. userWord points at the opener's word; the result is ignored.
using FileNotifyProc = int (*)(ExeFile* file, uint32_t code, FileNotifyView* view, uint32_t* userWord);

// Opens a disk file for the workers. fullPath must be a full path (fatal
// otherwise: "PathFromString(temp, fullPath, arrsize(temp))",
// "!StrCmpI(fullPath, temp)"); fullPath, notifyProc and error are required.
// Without FILE_OPEN_FLAG_READ_ONLY the file is first opened for reading and
// writing, unshared (created when missing if FILE_OPEN_FLAG_WRITE is given
// without FILE_OPEN_FLAG_NO_CREATE). When that fails and write access is not
// required, the file is opened for reading, shared for reading; *error then
// keeps why write access was refused (FILE_ERROR_IN_USE for
// FILE_OPEN_FLAG_READ_ONLY). Returns null on failure with *error set.
// reserved is unused (pass 0). size and lastWriteTime (FILETIME) are
// optional outputs. Starts the exe API's workers when needed.
ExeFile* FileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                  uint32_t flags, uint32_t reserved, uint32_t userWord, uint64_t* size,
                  uint64_t* lastWriteTime);

// Sets the length to size unless it is IO_FILE_DONT_TRUNCATE, then gives up
// the opener's reference: the file stays open until its queued requests have
// finished, and their notifications still arrive.
void FileClose(ExeFile* file, uint64_t size);

// Reads bytes (not 0) at offset into buffer. Queued: returns the request's
// key; the buffer must live until the request has finished. With
// FILE_IO_IMMEDIATE the read happens now and 0 is returned; use that only on
// a file with no queued transfer pending (they share the file position).
// A read past the end fills the rest of the buffer with zeros.
uint32_t FileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                  uint32_t param);

// As FileRead, for writing. A write that fails because the disk is full
// shows the message "Disk full!" and ends the process with exit code 1.
uint32_t FileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                   uint32_t flags, uint32_t param);

// Queues a flush: set the length to size unless IO_FILE_DONT_TRUNCATE, then
// flush the file's buffers. notify nonzero asks for the notification, whose
// result is FILE_SUCCESS or the error code. Returns the key.
uint32_t FileFlush(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param);

// Queues a marker that does no input or output; it runs once every earlier
// request of the file has finished, so its notification says they are done.
uint32_t FileQueueNotify(ExeFile* file, uint32_t notify, uint32_t param);

// Waits up to ms (all ones: no limit) for the request with this key. 1 when
// it has finished (or never existed, as for key 0), 0 when it is still
// queued or running (at once for ms 0). file is not used.
int FileWaitRequest(ExeFile* file, uint32_t key, uint32_t ms);

// Deletes a file; nonzero on success.
int FileDelete(const wchar_t* path);
