/*
 * Replaces a running program with a new build through a chain of processes. OsPatchLaunch checks
 * the image, writes it beside the target as a transit copy and starts that. The copy's
 * OsPatchFinish reads its own file, writes it over the .exe and starts it, and the .exe's
 * OsPatchFinish then clears up and releases the mutex. s_mutex is the shared state: a process that
 * hands over keeps the mutex until it ends, so its successor waits in OsPatchLock until then.
 */
#include "base/os/ospatch.h"

#include <windows.h>

#include "base/crypt/cptapi.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/ossysinfo.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

const char MUTEX_NAME[] = "ZQ-Mutex-OsPatch";
constexpr uint32_t WRITE_PIECE = 65536;
constexpr unsigned OS_PATCH_MOVE_ASIDE_NAMES = 100;  // ".000" ... ".099"
constexpr unsigned TRANSIT_NAMES = 1000;    // ".000" ... ".999" for the image in transit

// Non-null from OsPatchLock until the release, which makes a second lock call do nothing. Windows
// ties ownership to the thread, so the thread that locked must also release.
HANDLE s_mutex;

bool FileExists(const wchar_t* path) {
    // 0xFFFFFFFF is the failure value of the attribute query. A folder of that name counts as
    // existing too.
    return OsGetFileAttributes(path) != 0xFFFFFFFF;
}

void NumberedName(wchar_t* dst, unsigned chars, const wchar_t* path, unsigned number) {
    wchar_t ext[8];
    // Pads to three digits: number 7 turns "game.exe" into "game.007".
    StrPrintf(ext, std::size(ext), L".%03u", number);
    PathSetExtension(dst, path, ext, chars);
}

// Moves a file that could not be opened out of the way, to the first
// numbered name a rename reaches.
void MoveAside(const wchar_t* path) {
    for (unsigned n = 0; n < OS_PATCH_MOVE_ASIDE_NAMES; ++n) {
        wchar_t aside[PATH_CHARS];
        NumberedName(aside, std::size(aside), path, n);
        // The rename needs a free name. Windows lets a running program's file be renamed but not
        // deleted, so an old copy still in use keeps its number and the next one is tried.
        OsDeleteFile(aside);
        if (OsMoveFile(path, aside))
            return;
    }
}

}  // namespace

void OsPatchLock() {
    if (s_mutex)
        return;
    // Asking for initial ownership only works for the process that creates the mutex. When it
    // already exists, the handle comes back without ownership and the wait below has to obtain it.
    s_mutex = CreateMutexA(nullptr, TRUE, MUTEX_NAME);
    ASSERT(s_mutex);
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    // Signalled: its holder released it or ended. Abandoned: the holder
    // ended without releasing it; ownership passes to this thread all the
    // same, and the files it left are rewritten by whoever runs next.
    const DWORD wait = WaitForSingleObject(s_mutex, INFINITE);
    ASSERT(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED);
}

void OsPatchReleaseForTest() {
    if (!s_mutex)
        return;
    // Release comes before closing, because closing a handle does not give up ownership while
    // other processes keep the mutex alive.
    ReleaseMutex(s_mutex);
    CloseHandle(s_mutex);
    s_mutex = nullptr;
}

HANDLE OsPatchOpenFile(const wchar_t* path, bool write, uint32_t waitMs) {
    ASSERT(path);
    const DWORD access = write ? GENERIC_WRITE : GENERIC_READ;
    const DWORD share = write ? 0 : FILE_SHARE_READ;
    // OPEN_ALWAYS keeps the old contents of an existing file, so a writer has to cut off the rest
    // itself, as OsPatch does with SetEndOfFile.
    const DWORD disposition = write ? OPEN_ALWAYS : OPEN_EXISTING;
    bool movedAside = false;
    for (;;) {
        HANDLE file = OsCreateFile(path, access, share, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        const DWORD error = GetLastError();
        if (!movedAside) {
            // Set even when nothing is moved, so the first failure, whatever its error, gets
            // exactly one immediate second try.
            movedAside = true;
            // Only an existing file can be in the way; without one there is
            // nothing to move, and the numbered names are left alone.
            if (FileExists(path))
                MoveAside(path);
            continue;
        }
        if (error != ERROR_SHARING_VIOLATION || !waitMs) {
            // Callers learn the reason through GetLastError; OsPatch logs it.
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        // The last pause is cut to what is left, so the unsigned count ends at exactly 0: 120 ms
        // gives pauses of 50, 50 and 20, then one final try.
        const uint32_t pause = waitMs < 50 ? waitMs : 50;
        Sleep(pause);
        waitMs -= pause;
    }
}

bool OsPatch(const wchar_t* path, const void* data, uint32_t bytes, uint32_t waitMs) {
    ASSERT(path);
    ASSERT(data || !bytes);
    const uint32_t attributes = OsGetFileAttributes(path);
    // Windows refuses write access to a read-only file, so the attribute goes before the open.
    if (attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~(uint32_t)FILE_ATTRIBUTE_READONLY);

    HANDLE file = OsPatchOpenFile(path, true, waitMs);
    if (file == INVALID_HANDLE_VALUE) {
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OsPatch: CreateFile", GetLastError(), path);
        return false;
    }
    const uint8_t* next = (const uint8_t*)data;
    bool ok = true;
    // Writes in pieces of at most WRITE_PIECE: 150000 bytes go out as 65536, 65536 and 18928. With
    // no bytes the loop is skipped and the file ends up empty.
    for (uint32_t left = bytes; left && ok;) {
        const DWORD piece = left < WRITE_PIECE ? left : WRITE_PIECE;
        DWORD written = 0;
        // A short write counts as a failure, even when the call itself succeeds.
        if (!WriteFile(file, next, piece, &written, nullptr) || written != piece) {
            const DWORD error = GetLastError();
            LogMsgA(LOG_DIAGNOSTIC, "OsPatch: write failed [%u]", (unsigned)error);
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "WriteFile", error, path);
            ok = false;
        }
        next += piece;
        left -= piece;
    }
    // Cuts the file at the current position, or the tail of a longer old file would remain behind
    // the new data.
    if (ok && !SetEndOfFile(file)) {
        const DWORD error = GetLastError();
        LogMsgA(LOG_DIAGNOSTIC, "OsPatch: write failed [%u]", (unsigned)error);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "SetEndOfFile", error, path);
        ok = false;
    }
    if (!CloseHandle(file)) {
        const DWORD error = GetLastError();
        LogMsgA(LOG_DIAGNOSTIC, "OsPatch: close failed [%u]", (unsigned)error);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CloseHandle", error, path);
        ok = false;
    }
    // Only a completely written and closed file is opened up to everyone. The return value reports
    // the writing alone.
    if (ok)
        OsFileGrantEveryone(path);
    return ok;
}

void OsPatchBuildCommandLine(const wchar_t* path, const wchar_t* commandLine, bool imageFlag,
                             TArray<wchar_t>* dst) {
    ASSERT(path);
    ASSERT(commandLine);
    ASSERT(dst);
    const wchar_t* args = commandLine;
    if (*args == L'"') {
        // For "C:\g\game.exe" -x in quotes as shown, the arguments start after the closing quote
        // as " -x". With path C:\g\game.tmp and imageFlag set, the result is "C:\g\game.tmp" -x
        // -image.
        const wchar_t* close = StrChr(args + 1, L'"');
        args = close ? close + 1 : nullptr;
    }
    if (args) {
        // The blank stays part of the arguments, since the format below puts no separator after
        // the quoted path.
        const wchar_t* blank = StrChr(args, L' ');
        args = blank ? blank : L"";
    } else {
        args = L"";
    }
    dst->SetCount(0, 0);
    StrPrintfAppend(dst, L"\"%s\"%s%s", path, args, imageFlag ? L" -image" : L"");
}

bool OsPatchRun(const wchar_t* path, bool imageFlag) {
    ASSERT(path);
    TArray<wchar_t> command;
    OsPatchBuildCommandLine(path, OsGetCommandLine(), imageFlag, &command);

    PROCESS_INFORMATION process;
    MemZero(&process, sizeof(process));
    BOOL started;
    TArray<char> narrow;
    if (OsIsWin9x()) {
        // The first call only measures; the added 1 makes room for the terminator.
        narrow.SetCount(0, StrToAnsi(nullptr, command.Ptr(), 0) + 1);
        StrToAnsi(narrow.Ptr(), command.Ptr(), narrow.Count());
        STARTUPINFOA startup;
        MemZero(&startup, sizeof(startup));
        startup.cb = sizeof(startup);
        started = CreateProcessA(nullptr, narrow.Ptr(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
    } else {
        STARTUPINFOW startup;
        MemZero(&startup, sizeof(startup));
        startup.cb = sizeof(startup);
        // With no application name, the program is taken from the quoted first token. The call may
        // modify the command line, so it needs the array's writable memory.
        started = CreateProcessW(nullptr, command.Ptr(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    if (started) {
        // Closing these handles does not end the new process; it only avoids leaking them here.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
    // Saved at once, because the logging calls may change the last error.
    const DWORD createError = GetLastError();
    LogMsg(LOG_DIAGNOSTIC, L"CreateProcess(%s) failed [%u]", command.Ptr(), (unsigned)createError);
    ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CreateProcess", createError, path);
    // Still empty when the wide call was used. WinExec takes narrow text only.
    if (narrow.Count() == 0) {
        narrow.SetCount(0, StrToAnsi(nullptr, command.Ptr(), 0) + 1);
        StrToAnsi(narrow.Ptr(), command.Ptr(), narrow.Count());
    }
    const UINT result = WinExec(narrow.Ptr(), SW_SHOWNORMAL);
    // WinExec reports failure with values below 32.
    if (result >= 32)
        return true;
    const DWORD execError = GetLastError();
    LogMsg(LOG_DIAGNOSTIC, L"WinExec(%s) failed [%u, %u]", command.Ptr(), (unsigned)result,
           (unsigned)execError);
    ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "WinExec", execError, path);
    return false;
}

bool OsPatchLaunch(const void* image, uint32_t bytes, const uint8_t* expectedSha256,
                   const wchar_t* path, bool imageFlag) {
    ASSERT(image || !bytes);
    ASSERT(expectedSha256 || !bytes);
    // Zero bytes means there is no new image: nothing is checked or written, and the target itself
    // is started. A mismatch returns before the mutex is taken.
    if (bytes) {
        uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
        CryptHash(CRYPT_SHA256, digest, bytes, image);
        if (MemCmp(digest, expectedSha256, sizeof(digest)) != 0) {
            LogMsg(LOG_SEVERE, L"OsPatchLaunch: the image's SHA-256 does not match; not started");
            return false;
        }
    }
    OsPatchLock();

    wchar_t target[PATH_CHARS];
    // A path that is null, missing or a folder falls back to the running program.
    const uint32_t attributes = path ? OsGetFileAttributes(path) : 0xFFFFFFFF;
    if (attributes != 0xFFFFFFFF && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        StrCopy(target, path, std::size(target));
    else
        IInGetRunningProgram(target, std::size(target));

    if (bytes) {
        wchar_t transit[PATH_CHARS];
        PathSetExtension(transit, target, L".tmp", std::size(transit));
        // Tries .tmp first, then .000 to .999, and gives up when .999 fails with tried at 1000. If
        // the failed file does not even exist, it could not be created there, and the launch ends
        // at once.
        for (unsigned tried = 0; !OsPatch(transit, image, bytes, 0); ++tried) {
            if (!FileExists(transit) || tried == TRANSIT_NAMES)
                ErrFatalPrintf("Unable to write patch file '%S'", transit);
            NumberedName(transit, std::size(transit), target, tried);
        }
        // From here on the target is the transit copy, the file that is started.
        StrCopy(target, transit, std::size(target));
    }
    if (!OsPatchRun(target, imageFlag))
        ErrFatalPrintf("Unable to execute patch file '%S'", target);
    return true;
}

bool OsPatchFinish() {
    // Waits until the process that started this one has ended or released the mutex, so that its
    // program file is no longer in use.
    OsPatchLock();
    wchar_t program[PATH_CHARS];
    IInGetRunningProgram(program, std::size(program));

    // The extension decides the role: anything but .exe, in whatever case, is a transit copy.
    if (StrCmpI(PathGetExtension(program), L".exe") != 0) {
        // The copy in transit: put the own image in the ".exe"'s place.
        bool handedOver = false;
        HANDLE file = OsPatchOpenFile(program, false, 0);
        if (file != INVALID_HANDLE_VALUE) {
            TArray<uint8_t> image;
            LARGE_INTEGER size;
            bool read = false;
            // Keeps the size within the 32-bit counts used for the array and for ReadFile.
            if (GetFileSizeEx(file, &size) && size.QuadPart < 0x7FFFFFFF) {
                image.SetCount(0, (unsigned)size.QuadPart);
                DWORD got = 0;
                read = ReadFile(file, image.Ptr(), image.Count(), &got, nullptr) &&
                       got == image.Count();
            }
            CloseHandle(file);
            wchar_t exe[PATH_CHARS];
            PathSetExtension(exe, program, L".exe", std::size(exe));
            // The order matters: the .exe is written only from a fully read image and started only
            // once written. The 2000 ms allow for a file that is briefly still held.
            if (read && OsPatch(exe, image.Ptr(), image.Count(), 2000) && OsPatchRun(exe, false)) {
                handedOver = true;
                LogMsg(LOG_WARNING, L"OsPatchFinish: %s is the new build, started", exe);
            }
        }
        // False tells the caller that another process has taken over. Keeping the mutex makes the
        // new .exe wait before it touches this copy's file.
        if (handedOver)
            return false;  // this process's end releases the mutex
        LogMsg(LOG_WARNING, L"OsPatchFinish: could not replace the program from %s", program);
    } else {
        wchar_t leftover[PATH_CHARS];
        PathSetExtension(leftover, program, L".tmp", std::size(leftover));
        // No data with zero bytes empties the .tmp file rather than deleting it.
        OsPatch(leftover, nullptr, 0, 0);
        for (unsigned n = 0; n < OS_PATCH_MOVE_ASIDE_NAMES; ++n) {
            NumberedName(leftover, std::size(leftover), program, n);
            // Numbers are handed out from .000 upward, so the first failed delete is taken as the
            // end: with .000 and .001 present, the loop stops at .002.
            if (!OsDeleteFile(leftover))
                break;
        }
    }
    const BOOL result = ReleaseMutex(s_mutex);
    ASSERT(result);
    CloseHandle(s_mutex);
    // Lets a later OsPatchLock in this process take the mutex again.
    s_mutex = nullptr;
    return true;
}

void OsLaunchMediaCenter() {
    if (!IInIsMediaCenter())
        return;
    wchar_t shell[PATH_CHARS];
    const DWORD length = ExpandEnvironmentStringsW(L"%SystemRoot%\\ehome\\ehshell.exe", shell,
                                                   std::size(shell));
    // The length includes the terminator and is the size needed when the buffer is too small, so a
    // larger value means the path did not fit.
    if (!length || length > std::size(shell) || !PathIsFile(shell))
        return;
    SHELLEXECUTEINFOW cmd;
    MemZero(&cmd, sizeof(cmd));
    cmd.cbSize = sizeof(cmd);
    // InShellExecute asserts this flag and the verb.
    cmd.fMask = SEE_MASK_UNICODE;
    cmd.lpVerb = L"open";
    cmd.lpFile = shell;
    cmd.nShow = SW_SHOWNORMAL;
    InShellExecute(&cmd);
}
