// Internal to the asynchronous files: the error mapping and the test seams.
#pragma once

#include <windows.h>

#include <cstdint>

// The file error code of a Windows error (unexpected ones are logged and
// become FILE_ERROR_BAD_PATH).
// An error the mapping does not expect is logged; call and path (either may
// be null) name the failed call and its file in a second line.
uint32_t IExeFileErrorFrom(DWORD error, const char* call = nullptr, const wchar_t* path = nullptr);

// Test seam: called before every transfer and flush (queued or immediate)
// with its type (NOTIFY_FILE_READ, NOTIFY_FILE_WRITE, NOTIFY_FILE_FLUSH).
// 0 lets it run; any other value fails it as if the system call had failed
// with that Windows error, before any byte is moved. Null removes the hook.
using ExeFileTransferHook = DWORD (*)(uint32_t type, uint64_t offset, uint32_t bytes);
void IExeFileSetTransferHook(ExeFileTransferHook hook);

// Test seam: what a write that failed for a full disk does. The default
// shows "Disk full!" and ends the process; a replacement that returns lets
// the write be reported as failed. Null restores the default.
using ExeFileDiskFullProc = void (*)();
void IExeFileSetDiskFullProc(ExeFileDiskFullProc proc);
