// The asynchronous-file slots of the exe table: files whose reads, writes,
// flushes and markers are requests of the workers' queue (exe_int.h).
//
// A queued read or write reports its outcome in the notification's result:
// a transfer that failed is never passed off as done, so a caller that
// commits data after a write's notification can tell a failed write from a
// stored one.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/exefile.h"
#include "base/os/ospath.h"
#include "base/os/oswindow.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exefile_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

namespace {

// One queued request's operation; freed by the file's release step.
struct FileOperation {
    uint32_t type;    // NOTIFY_FILE_*
    uint32_t notify;  // call the notification when done
    FileNotifyView view;
};


uint32_t ExeFileError(const char* call, const wchar_t* path) {
    return IExeFileErrorFrom(GetLastError(), call, path);
}

[[noreturn]] void DiskFullDefault() {
    MessageBoxA(nullptr, "Disk full!", OsGetAppTitle(), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    // No exit-time clean-up: the process's state cannot be trusted to be
    // written out any more.
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);  // not reached
}

// 0, or the Windows error of a failed positioning.
DWORD Seek(HANDLE handle, uint64_t offset) {
    LONG high = (LONG)(offset >> 32);
    SetLastError(NO_ERROR);
    if (SetFilePointer(handle, (LONG)(uint32_t)offset, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return GetLastError();
    return NO_ERROR;
}

DWORD HookError(uint32_t type, uint64_t offset, uint32_t bytes) {
    auto hook = IExeGetTestHooks().fileTransfer;
    return hook ? (DWORD)hook(type, offset, bytes) : NO_ERROR;
}

// Reads bytes at offset; what could not be read (past the end, or after a
// failure) reads as zeros. Returns 0 or the Windows error.
DWORD TransferRead(HANDLE handle, void* buffer, uint64_t offset, uint32_t bytes) {
    DWORD done = 0;
    DWORD error = HookError(NOTIFY_FILE_READ, offset, bytes);
    if (!error)
        error = Seek(handle, offset);
    if (!error && !ReadFile(handle, buffer, bytes, &done, nullptr)) {
        error = GetLastError();
        if (!error)
            error = ERROR_READ_FAULT;
    }
    if (error || done > bytes)
        done = 0;
    if (done < bytes)
        memset((uint8_t*)buffer + done, 0, bytes - done);
    return error;
}

// Writes bytes at offset. A full disk ends the process (unless a test
// replaced that); a write that stores fewer bytes than asked without an
// error counts as a write fault. Returns 0 or the Windows error.
DWORD TransferWrite(HANDLE handle, const void* buffer, uint64_t offset, uint32_t bytes) {
    DWORD done = 0;
    DWORD error = HookError(NOTIFY_FILE_WRITE, offset, bytes);
    if (!error)
        error = Seek(handle, offset);
    if (!error) {
        if (!WriteFile(handle, buffer, bytes, &done, nullptr))
            error = GetLastError();
        if (!error && done != bytes)
            error = ERROR_WRITE_FAULT;
    }
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        if (auto diskFull = IExeGetTestHooks().fileDiskFull)
            diskFull();
        else
            DiskFullDefault();
    }
    return error;
}

// Sets the length to size (unless IO_FILE_DONT_TRUNCATE), then flushes.
// Returns 0 or the first Windows error; the flush is tried in any case.
DWORD TransferFlush(HANDLE handle, uint64_t size) {
    DWORD error = HookError(NOTIFY_FILE_FLUSH, size, 0);
    if (error)
        return error;
    if (size != IO_FILE_DONT_TRUNCATE) {
        error = Seek(handle, size);
        if (!error && !SetEndOfFile(handle))
            error = GetLastError();
    }
    if (!FlushFileBuffers(handle) && !error)
        error = GetLastError();
    return error;
}

// Files whose opener has closed them while queued requests (or the
// notification that closed them) still hold the system handle. The handle
// is opened unshared, so until it is closed an open of the same path would
// fail with a sharing violation that no caller could explain: opens of a
// closing path wait for it instead.
struct ClosingFiles {
    ClosingFiles() { CritSectInit(&lock); }
    CCritSect lock;
    ExeFile* files[64] = {};
    unsigned count = 0;
};

ClosingFiles& Closing() {
    static ClosingFiles s_closing;
    return s_closing;
}

void ClosingAdd(ExeFile* file);
void ClosingRemove(ExeFile* file);
bool ClosingHas(const wchar_t* path);

}  // namespace

// ---------------------------------------------------------------------------

struct ExeFile final : ExeRequestTarget {
    ExeFile(HANDLE handle, FileNotifyProc notifyProc, uint32_t userWord)
        : m_handle(handle), m_notifyProc(notifyProc), m_userWord(userWord) {
        CritSectInit(&m_lock);
    }

    void Destroy() override {
        CloseHandle(m_handle);
        if (m_closing)
            ClosingRemove(this);
        MemFree(m_path);
        CritSectDelete(&m_lock);
        ASSERT_TEXT(RefCount() == 0, "!m_refCount");
        delete this;
    }

    // Entered with the worker lock held. The file lock is taken before the
    // worker lock is left, so that requests of this file start in queue
    // order and run one at a time.
    void Run(void* operation, ExeWorkerLock* workerLock, uint32_t key) override {
        FileOperation* op = static_cast<FileOperation*>(operation);
        CritSectEnter(&m_lock);
        workerLock->Leave();
        IExePerturb(EXE_POINT_TRANSFER);
        FileNotifyView& view = op->view;
        DWORD error = NO_ERROR;
        const char* call = nullptr;
        switch (op->type) {
            case NOTIFY_FILE_READ:
                error = TransferRead(m_handle, view.buffer, view.offset, view.bytes);
                call = "ReadFile";
                break;
            case NOTIFY_FILE_WRITE:
                error = TransferWrite(m_handle, view.buffer, view.offset, view.bytes);
                call = "WriteFile";
                break;
            case NOTIFY_FILE_FLUSH:
                error = TransferFlush(m_handle, view.size);
                call = "FlushFileBuffers";
                break;
            default:  // a marker moves nothing
                break;
        }
        CritSectLeave(&m_lock);
        IExePerturb(EXE_POINT_NOTIFY);
        view.result = error ? IExeFileErrorFrom(error, call, m_path) : FILE_SUCCESS;
        if (op->notify) {
            view.key = key;
            m_notifyProc(this, op->type, &view, &m_userWord);
        }
    }

    void Release(void* operation) override { delete static_cast<FileOperation*>(operation); }

    uint32_t Queue(uint32_t type, uint32_t notify, const FileNotifyView& view) {
        FileOperation* op = new FileOperation{type, notify, view};
        return IExeQueueRequest(this, op);
    }

    CCritSect m_lock;  // serialises the file's transfers (they share its position)
    HANDLE m_handle;
    FileNotifyProc m_notifyProc;
    uint32_t m_userWord;
    wchar_t* m_path = nullptr;  // as opened; names the file while it is closing
    bool m_closing = false;     // the opener has closed it; requests still hold it

private:
    ~ExeFile() = default;
};

namespace {

// Steps shared by both opens once a handle exists: only disk files, the
// optional size and time, then the object.
ExeFile* FinishOpen(const wchar_t* path, HANDLE handle, FileNotifyProc notifyProc, uint32_t* error,
                    uint32_t userWord, uint64_t* size, uint64_t* lastWriteTime) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *error = FILE_ERROR_NOT_FOUND;
        CloseHandle(handle);
        return nullptr;
    }
    if (size) {
        DWORD high = 0;
        SetLastError(NO_ERROR);
        const DWORD low = GetFileSize(handle, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
            *error = ExeFileError("GetFileSize", path);
            CloseHandle(handle);
            return nullptr;
        }
        *size = ((uint64_t)high << 32) | low;
    }
    if (lastWriteTime) {
        FILETIME time = {};
        if (!GetFileTime(handle, nullptr, nullptr, &time))
            time = FILETIME{};
        *lastWriteTime = OsFileTimeToU64(time);
    }
    ExeFile* file = new ExeFile(handle, notifyProc, userWord);
    file->m_path = StrDup(path);
    return file;
}

}  // namespace

namespace {

void ClosingAdd(ExeFile* file) {
    ClosingFiles& closing = Closing();
    CCritSectLock lock(&closing.lock);
    // Past the table's size a file is not tracked: its path's next open may
    // then meet a sharing violation, as it would without the table.
    if (closing.count < sizeof(closing.files) / sizeof(closing.files[0])) {
        closing.files[closing.count++] = file;
        file->m_closing = true;
    }
}

void ClosingRemove(ExeFile* file) {
    ClosingFiles& closing = Closing();
    CCritSectLock lock(&closing.lock);
    for (unsigned i = 0; i < closing.count; ++i) {
        if (closing.files[i] == file) {
            closing.files[i] = closing.files[--closing.count];
            break;
        }
    }
}

bool ClosingHas(const wchar_t* path) {
    ClosingFiles& closing = Closing();
    CCritSectLock lock(&closing.lock);
    for (unsigned i = 0; i < closing.count; ++i) {
        if (!StrCmpI(closing.files[i]->m_path, path))
            return true;
    }
    return false;
}

// Waits until no file of this path is closing: the requests that still hold
// it are finishing. A notification that waits for its own file would never
// end, so the wait is bounded; the open then reports the sharing violation.
void WaitForClose(const wchar_t* path) {
    constexpr unsigned MAX_WAIT_MS = 10000;
    for (unsigned waited = 0; ClosingHas(path) && waited < MAX_WAIT_MS; ++waited)
        Sleep(waited ? 1 : 0);
}

}  // namespace

uint32_t IExeFileErrorFrom(DWORD error, const char* call, const wchar_t* path) {
    switch (error) {
        case NO_ERROR:
            return FILE_SUCCESS;
        case ERROR_FILE_NOT_FOUND:
            return FILE_ERROR_NOT_FOUND;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CANT_ACCESS_DOMAIN_INFO:
            return FILE_ERROR_BAD_PATH;
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FILE_ERROR_ACCESS;
        case ERROR_SHARING_VIOLATION:
            return FILE_ERROR_IN_USE;
        default:
            LogMsg(LOG_WARNING, L"Unexpected Win32 error [%#x]", (unsigned)error);
            if (call || path)
                ERR_LOG_OS_FAILURE(LOG_WARNING, call ? call : "file call", error, path);
            return FILE_ERROR_BAD_PATH;
    }
}


ExeFile* IExeFileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                      uint32_t flags, uint32_t, uint32_t userWord, uint64_t* size,
                      uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    wchar_t temp[PATH_CHARS];
    ASSERT_TEXT(PathFromString(temp, fullPath, PATH_CHARS), "PathFromString(temp, fullPath, arrsize(temp))");
    ASSERT_TEXT(!StrCmpI(fullPath, temp), "!StrCmpI(fullPath, temp)");
    constexpr uint32_t FLAGS = FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_READ_ONLY;
    ASSERT_TEXT((flags & FLAGS) != FLAGS, "(flags & FLAGS) != FLAGS");
    ExeApiInitialize();
    WaitForClose(fullPath);

    HANDLE handle = INVALID_HANDLE_VALUE;
    if (flags & FILE_OPEN_FLAG_READ_ONLY) {
        *error = FILE_ERROR_IN_USE;
    } else {
        const bool create = (flags & FILE_OPEN_FLAG_WRITE) && !(flags & FILE_OPEN_FLAG_NO_CREATE);
        handle = OsCreateFile(fullPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        *error = handle == INVALID_HANDLE_VALUE ? ExeFileError("CreateFile", fullPath) : FILE_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (flags & FILE_OPEN_FLAG_WRITE)
            return nullptr;
        handle = OsCreateFile(fullPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = ExeFileError("CreateFile", fullPath);
            return nullptr;
        }
        // *error keeps why the first attempt (write access) was refused.
    }
    return FinishOpen(fullPath, handle, notifyProc, error, userWord, size, lastWriteTime);
}

ExeFile* IExeFileOpenEx(const wchar_t* path, FileNotifyProc notifyProc, uint32_t* error,
                        uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                        uint32_t userWord, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(path);
    ASSERT(notifyProc);
    ASSERT(error);
    ExeApiInitialize();
    WaitForClose(path);
    HANDLE handle = OsCreateFile(path, access, share, nullptr, creation, attributes, nullptr);
    *error = ExeFileError("CreateFile", path);  // also on success (an existing file opened "always" gives 4)
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return FinishOpen(path, handle, notifyProc, error, userWord, size, lastWriteTime);
}

void IExeFileClose(ExeFile* file, uint64_t size) {
    ASSERT(file);
    if (size != IO_FILE_DONT_TRUNCATE) {
        CCritSectLock lock(&file->m_lock);
        // A position failure without an error code (a size whose low half is
        // all ones) is no failure: the end is still set.
        if (!Seek(file->m_handle, size))
            SetEndOfFile(file->m_handle);
    }
    IExePerturb(EXE_POINT_CLOSE);
    ClosingAdd(file);
    IExeReleaseTarget(file);
}

uint32_t IExeFileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                      uint32_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & FILE_IO_IMMEDIATE) {
        // Taking the file lock costs nothing for a caller that keeps queued
        // transfers away, and keeps the shared position safe for one that
        // does not.
        CCritSectLock lock(&file->m_lock);
        TransferRead(file->m_handle, buffer, offset, bytes);
        return 0;
    }
    FileNotifyView view = {};
    view.param = param;
    view.bytes = bytes;
    view.offset = offset;
    view.buffer = buffer;
    return file->Queue(NOTIFY_FILE_READ, flags & FILE_IO_NOTIFY, view);
}

uint32_t IExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                       uint32_t flags, uint32_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & FILE_IO_IMMEDIATE) {
        CCritSectLock lock(&file->m_lock);
        TransferWrite(file->m_handle, buffer, offset, bytes);
        return 0;
    }
    FileNotifyView view = {};
    view.param = param;
    view.bytes = bytes;
    view.offset = offset;
    view.buffer = const_cast<void*>(buffer);
    return file->Queue(NOTIFY_FILE_WRITE, flags & FILE_IO_NOTIFY, view);
}

uint32_t IExeFileFlush(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param) {
    ASSERT(file);
    FileNotifyView view = {};
    view.param = param;
    view.size = size;
    return file->Queue(NOTIFY_FILE_FLUSH, notify ? 1 : 0, view);
}

uint32_t IExeFileQueueNotify(ExeFile* file, uint32_t notify, uint32_t param) {
    ASSERT(file);
    FileNotifyView view = {};
    view.param = param;
    return file->Queue(NOTIFY_FILE_MARKER, notify ? 1 : 0, view);
}

void IExeFileSetTime(ExeFile* file, uint64_t lastWriteTime) {
    ASSERT(file);
    const FILETIME time = OsFileTimeFromU64(lastWriteTime);
    CCritSectLock lock(&file->m_lock);
    SetFileTime(file->m_handle, nullptr, nullptr, &time);
}

// ---------------------------------------------------------------------------
// Public entry points: through the table.

ExeFile* FileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                  uint32_t flags, uint32_t reserved, uint32_t userWord, uint64_t* size,
                  uint64_t* lastWriteTime) {
    return IExeGetApi()->fileOpen(fullPath, notifyProc, error, flags, reserved, userWord, size,
                                  lastWriteTime);
}

void FileClose(ExeFile* file, uint64_t size) {
    IExeGetApi()->fileClose(file, size);
}

uint32_t FileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                  uint32_t param) {
    return IExeGetApi()->fileRead(file, buffer, offset, bytes, flags, param);
}

uint32_t FileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                   uint32_t flags, uint32_t param) {
    return IExeGetApi()->fileWrite(file, buffer, offset, bytes, flags, param);
}

uint32_t FileFlush(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param) {
    return IExeGetApi()->fileFlush(file, notify, size, param);
}

uint32_t FileQueueNotify(ExeFile* file, uint32_t notify, uint32_t param) {
    return IExeGetApi()->fileQueueNotify(file, notify, param);
}

int FileWaitRequest(ExeFile* file, uint32_t key, uint32_t ms) {
    return IExeGetApi()->fileWaitRequest(file, key, ms);
}

int FileDelete(const wchar_t* path) {
    return PathDeleteFile(path) ? 1 : 0;
}
