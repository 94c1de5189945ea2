/*
 * Reads or writes a whole file in one call and reports the result as one of the OS_FILE codes.
 * Both directions open the file through OsCreateFile, do the transfer, close the handle on every
 * path and translate a Windows error with ErrorFromWindows. Each error is fetched before logging
 * or closing, since those calls can replace it. No state is kept between calls.
 */
#include "base/os/osfile.h"

#include <windows.h>

#include "base/os/oserr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"

static uint32_t ErrorFromWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OS_FILE_NOT_FOUND;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
        return OS_FILE_BAD_PATH;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return OS_FILE_IN_USE;
    // Any error not listed above, a failing disk for example, is reported as access denied.
    default:
        return OS_FILE_ACCESS_DENIED;
    }
}

uint32_t OsReadWholeFile(const wchar_t* path, uint32_t maxBytes, TArray<uint8_t>* dst) {
    ASSERT(path);
    ASSERT(dst);
    dst->SetCount(0, 0);

    HANDLE file = OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsReadWholeFile: CreateFile", error, path);
        return ErrorFromWindows(error);
    }

    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    // 0xFFFFFFFF is also a valid low half of a size, so only the last error tells a failure from
    // it.
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        DWORD error = GetLastError();
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsReadWholeFile: GetFileSize", error, path);
        CloseHandle(file);
        return ErrorFromWindows(error);
    }
    // A file of exactly 4 GB has a low half of 0, so the high half must be tested too.
    if (sizeHigh || sizeLow > maxBytes) {
        LogMsg(LOG_DIAGNOSTIC, L"OsReadWholeFile: '%s' is larger than %u bytes", path, (unsigned)maxBytes);
        CloseHandle(file);
        return OS_FILE_ACCESS_DENIED;
    }

    dst->SetCount(sizeLow, sizeLow);
    DWORD done = 0;
    while (done < sizeLow) {
        DWORD read = 0;
        if (!ReadFile(file, dst->Ptr() + done, sizeLow - done, &read, nullptr)) {
            DWORD error = GetLastError();
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsReadWholeFile: ReadFile", error, path);
            CloseHandle(file);
            dst->SetCount(0, 0);
            return ErrorFromWindows(error);
        }
        // At the end of the file ReadFile succeeds with 0 bytes; without this exit the loop would
        // not end.
        if (!read)
            break;  // the file shrank since its size was taken
        done += read;
    }
    CloseHandle(file);
    dst->SetCount(0, done);
    return OS_FILE_OK;
}

uint32_t OsWriteWholeFile(const wchar_t* path, const void* data, uint32_t bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);

    // An existing file is emptied on opening, so a failed write does not leave the old content.
    HANDLE file = OsCreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsWriteWholeFile: CreateFile", error, path);
        return ErrorFromWindows(error);
    }
    DWORD written = 0;
    BOOL ok = !bytes || WriteFile(file, data, bytes, &written, nullptr);
    DWORD error = ok ? NO_ERROR : GetLastError();
    // A failed close counts as a failed write, but does not replace an earlier write error.
    if (!CloseHandle(file) && ok) {
        ok = FALSE;
        error = GetLastError();
    }
    if (!ok || written != bytes) {
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsWriteWholeFile: WriteFile/CloseHandle", error, path);
        return ok ? OS_FILE_ACCESS_DENIED : ErrorFromWindows(error);
    }
    return OS_FILE_OK;
}
