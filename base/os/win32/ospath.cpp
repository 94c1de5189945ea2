/*
 * Wraps the Windows file and folder calls in wide-character functions that also work on Windows
 * 9x, and builds path resolution, folder creation and removal, searches and free-space queries on
 * them. The wrappers choose the wide or the ANSI call by OsIsWin9x; on the ANSI side names go in
 * through AnsiPath, and results come back through FindDataToWide or AnsiResultToWide. Creating or
 * deleting a folder first resolves the name with PathFromString and then edits that full path in a
 * local buffer. Error details travel in the thread's last-error code, so it has to be read before
 * another system call replaces it.
 */
#include "base/os/ospath.h"

#include <windows.h>
#include <shlobj.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

// Buffers of PATH_CHARS and of MAX_PATH are mixed freely below, so the two sizes must stay equal.
static_assert(PATH_CHARS == MAX_PATH);
// Pins the entry's layout: 24 bytes besides the path plus 260 two-byte characters make 544. A new
// field or changed padding stops the build.
static_assert(sizeof(PathFindEntry) == 24 + PATH_CHARS * sizeof(wchar_t));

namespace {

// A wide name converted for the ANSI calls of Windows 9x (MAX_PATH bytes).
// A name too long for them becomes the empty name, which every call refuses:
// a cut name would reach another file.
struct AnsiPath {
    explicit AnsiPath(const wchar_t* path) {
        if (!path)
            path = L"";
        // Measured before converting, because the ANSI form can take more bytes than the wide one
        // has characters.
        if (StrToAnsi(nullptr, path, 0) >= MAX_PATH)
            text[0] = 0;
        else
            StrToAnsi(text, path, MAX_PATH);
    }
    char text[MAX_PATH];
};

// Copies a search result field by field, since the two structures differ in the width of their
// name arrays. The bounds 260 and 14 are the sizes of those arrays.
void FindDataToWide(const WIN32_FIND_DATAA& ansi, WIN32_FIND_DATAW* wide) {
    wide->dwFileAttributes = ansi.dwFileAttributes;
    wide->ftCreationTime = ansi.ftCreationTime;
    wide->ftLastAccessTime = ansi.ftLastAccessTime;
    wide->ftLastWriteTime = ansi.ftLastWriteTime;
    wide->nFileSizeHigh = ansi.nFileSizeHigh;
    wide->nFileSizeLow = ansi.nFileSizeLow;
    wide->dwReserved0 = ansi.dwReserved0;
    wide->dwReserved1 = ansi.dwReserved1;
    StrToWide(wide->cFileName, ansi.cFileName, MAX_PATH);
    StrToWide(wide->cAlternateFileName, ansi.cAlternateFileName, 14);
}

// Converts an ANSI result of `length` characters (a count of MAX_PATH or
// more, or 0, passes through) into dst as the wide calls report it: the
// length, or the size needed when it does not fit.
DWORD AnsiResultToWide(DWORD length, const char* ansi, wchar_t* dst, DWORD chars) {
    // On 0 or a count of MAX_PATH or more the ANSI buffer holds no complete result, so it is not
    // read.
    if (!length || length >= MAX_PATH)
        return length;
    // The length is counted anew because the ANSI count is in bytes, and a double-byte character
    // becomes one wide character. For "C:\Temp\" the count is 8: with chars 8 the function returns
    // 9 and leaves dst alone, with chars 9 it writes the text and returns 8.
    unsigned wide = StrToWide(nullptr, ansi, 0);
    if (wide + 1 > chars)
        return wide + 1;
    return StrToWide(dst, ansi, chars);
}

// Matches exactly "." and "..", the folder's entries for itself and its parent. Without this test
// a recursive search would enter the same folder again; a name such as "..a" is not matched.
bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]));
}

// The length of the root of a full path: "C:\", "\\server\share\" or "\".
unsigned RootLength(const wchar_t* full) {
    unsigned length = 0;
    if (PathIsSlash(full[0]) && PathIsSlash(full[1])) {
        length = 2;
        // Passes over the server name, the separator behind it and the share name; the separator
        // after the share is left to the common test below.
        for (int part = 0; part < 2; ++part) {
            while (full[length] && !PathIsSlash(full[length]))
                ++length;
            if (part == 0 && full[length])
                ++length;
        }
    } else if (full[0] && full[1] == L':') {
        length = 2;
    }
    if (PathIsSlash(full[length]))
        ++length;
    return length;
}

// Drops trailing separators, but never into the root.
void StripTrailingSlashes(wchar_t* full) {
    // The root's own separator must stay: "C:\" names the root folder, while "C:" means the
    // current folder of that drive.
    unsigned root = RootLength(full);
    unsigned length = StrLen(full);
    while (length > root && PathIsSlash(full[length - 1]))
        full[--length] = 0;
}

// True for a real folder, false for a missing name, a file or a reparse point. Folder deletion
// relies on this to leave junctions and other links in place.
bool IsPlainDirectory(const wchar_t* path) {
    uint32_t attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Hidden and system entries count only when their flags are given.
bool PassesAttributeRules(DWORD attributes, uint32_t flags) {
    // The tests are independent, so an entry that is both hidden and system needs both flags.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
        return false;
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FIND_SYSTEM))
        return false;
    return true;
}

// dir + name into dst (PATH_CHARS); false when it does not fit.
bool Join(wchar_t* dst, const wchar_t* dir, const wchar_t* name) {
    unsigned dirLength = StrLen(dir);
    // The one is for the terminator, so 259 characters in all still fit. Nothing is written to dst
    // when the test fails.
    if (dirLength + StrLen(name) + 1 > PATH_CHARS)
        return false;
    StrCopy(dst, dir, PATH_CHARS);
    StrCopy(dst + dirLength, name, PATH_CHARS - dirLength);
    return true;
}

void LogFindFailure(const wchar_t* search, DWORD error) {
    // These codes only say that nothing matched or that the list has ended, which is the normal
    // way out of the search loops.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES)
        return;
    LogMsg(LOG_DIAGNOSTIC, L"PathFindFiles(%s) failed %#x", search, (unsigned)error);
    ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "FindFirstFile/FindNextFile", error, search);
    // Logging may change the last-error code, so it is put back for the caller.
    SetLastError(error);
}

// Searches dir (empty or ending with a separator) for the name pattern, then,
// when asked, every subfolder that passes the attribute rules.
void FindIn(TArray<PathFindEntry>* entries, const wchar_t* dir, const wchar_t* pattern, uint32_t flags,
            bool recurse) {
    wchar_t search[PATH_CHARS];
    WIN32_FIND_DATAW data;
    // First pass: entries of this folder that match the pattern. They are added before those of
    // the subfolders. A pattern that does not fit skips only this pass.
    if (Join(search, dir, pattern)) {
        HANDLE find = OsFindFirstFile(search, &data);
        if (find == INVALID_HANDLE_VALUE) {
            LogFindFailure(search, GetLastError());
        } else {
            do {
                // In a do-while loop, continue jumps to the condition, so the next entry is still
                // fetched.
                if (IsDots(data.cFileName) || !PassesAttributeRules(data.dwFileAttributes, flags))
                    continue;
                bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                uint32_t kind = directory ? PATH_FIND_DIRECTORIES : PATH_FIND_FILES;
                // The caller has to ask for files, folders or both; with neither flag nothing is
                // added.
                if (!(flags & kind))
                    continue;
                PathFindEntry entry;
                if (!Join(entry.path, dir, data.cFileName))
                    continue;
                // The entry's flags tell what was found, not what was asked: the kind, plus hidden
                // and system where they apply.
                entry.flags = kind;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                    entry.flags |= PATH_FIND_HIDDEN;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)
                    entry.flags |= PATH_FIND_SYSTEM;
                entry.reserved = 0;
                // The cast comes before the shift, as a 32-bit value cannot be shifted by 32. A
                // high part of 1 and a low part of 0 give 4294967296 bytes.
                entry.size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
                entry.lastWriteTime = OsFileTimeToU64(data.ftLastWriteTime);
                entries->Add(entry);
            } while (OsFindNextFile(find, &data));
            // Saved before FindClose, which may change it. Both passes keep this order.
            DWORD error = GetLastError();
            FindClose(find);
            LogFindFailure(search, error);
        }
    }
    // Second pass: subfolders are listed with "*" because their names need not match the pattern.
    // A search for "*.txt" would otherwise never get into a folder called "logs".
    if (!recurse || !Join(search, dir, L"*"))
        return;

    HANDLE find = OsFindFirstFile(search, &data);
    if (find == INVALID_HANDLE_VALUE) {
        LogFindFailure(search, GetLastError());
        return;
    }
    do {
        DWORD attributes = data.dwFileAttributes;
        // A link may lead back up the tree; it is never followed.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            IsDots(data.cFileName) || !PassesAttributeRules(attributes, flags))
            continue;
        wchar_t sub[PATH_CHARS];
        // Room is needed for a separator and the terminator, so a subfolder path of 258 characters
        // is the longest that is searched. Longer ones are passed over without a log entry.
        if (Join(sub, dir, data.cFileName) && StrLen(sub) + 2 <= PATH_CHARS) {
            StrPack(sub, L"\\", PATH_CHARS);
            // The search handle of this level stays open during the call. Each level adds at least
            // a character and a separator to the path, so the path limit also bounds the depth of
            // the recursion.
            FindIn(entries, sub, pattern, flags, recurse);
        }
    } while (OsFindNextFile(find, &data));
    DWORD error = GetLastError();
    FindClose(find);
    LogFindFailure(search, error);
}

using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, wchar_t*);
using GetFolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, char*);
using GetDiskFreeExW = BOOL(WINAPI*)(const wchar_t*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);
using GetDiskFreeExA = BOOL(WINAPI*)(const char*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);

// Looks a function up at run time, so that the program still starts on systems that lack it; the
// result is null there. A module loaded here is not released, which keeps the returned address
// valid.
FARPROC Proc(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (!handle)
        handle = LoadLibraryW(module);
    return handle ? GetProcAddress(handle, name) : nullptr;
}

}  // namespace

HANDLE OsCreateFile(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                    DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (!OsIsWin9x())
        return CreateFileW(path, access, share, security, disposition, flags, templateFile);
    // The temporary AnsiPath lives until the end of the full expression, so its text stays valid
    // throughout the call. The other wrappers depend on the same rule.
    return CreateFileA(AnsiPath(path).text, access, share, security, disposition, flags, templateFile);
}

BOOL OsCreateDirectory(const wchar_t* path, SECURITY_ATTRIBUTES* security) {
    if (!OsIsWin9x())
        return CreateDirectoryW(path, security);
    return CreateDirectoryA(AnsiPath(path).text, security);
}

HANDLE OsFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
    if (!OsIsWin9x())
        return FindFirstFileW(pattern, data);
    WIN32_FIND_DATAA ansi;
    // The handle is the same kind on both sides and is closed with FindClose. On failure data is
    // left untouched.
    HANDLE find = FindFirstFileA(AnsiPath(pattern).text, &ansi);
    if (find != INVALID_HANDLE_VALUE)
        FindDataToWide(ansi, data);
    return find;
}

BOOL OsFindNextFile(HANDLE find, WIN32_FIND_DATAW* data) {
    if (!OsIsWin9x())
        return FindNextFileW(find, data);
    WIN32_FIND_DATAA ansi;
    if (!FindNextFileA(find, &ansi))
        return FALSE;
    FindDataToWide(ansi, data);
    return TRUE;
}

// Returns 0 on failure, the length without terminator on success, or the size needed when dst is
// too small. Callers therefore have to test for 0 and for a result of at least chars.
DWORD OsGetFullPathName(const wchar_t* path, DWORD chars, wchar_t* dst) {
    if (!OsIsWin9x())
        return GetFullPathNameW(path, chars, dst, nullptr);
    char ansi[MAX_PATH];
    DWORD length = GetFullPathNameA(AnsiPath(path).text, MAX_PATH, ansi, nullptr);
    return AnsiResultToWide(length, ansi, dst, chars);
}

DWORD OsGetModuleFileName(HMODULE module, wchar_t* dst, DWORD chars) {
    if (!OsIsWin9x())
        return GetModuleFileNameW(module, dst, chars);
    char ansi[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, ansi, MAX_PATH);
    if (length >= MAX_PATH)
        return chars;  // cut, as the wide call reports it
    // The module call reports a short buffer by returning the buffer size, not the size needed. A
    // 40-character name with chars 20 comes back from the conversion as 41 and is lowered to 20.
    // In that case dst is not written.
    DWORD wide = AnsiResultToWide(length, ansi, dst, chars);
    return wide > chars ? chars : wide;
}

DWORD OsGetTempPath(DWORD chars, wchar_t* dst) {
    if (!OsIsWin9x())
        return GetTempPathW(chars, dst);
    char ansi[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, ansi);
    return AnsiResultToWide(length, ansi, dst, chars);
}

// Takes no size, so dst must hold at least MAX_PATH characters. It tries the folder API first,
// which also creates the folder, and falls back to the older lookup only when that function is
// absent; a failure reported by the API is returned as it is.
HRESULT OsGetPersonalFolder(wchar_t* dst) {
    dst[0] = 0;
    const int folder = CSIDL_PERSONAL | CSIDL_FLAG_CREATE;
    if (!OsIsWin9x()) {
        if (auto get = (GetFolderPathW)(void*)Proc(L"shell32.dll", "SHGetFolderPathW"))
            return get(nullptr, folder, nullptr, 0, dst);
    } else {
        auto get = (GetFolderPathA)(void*)Proc(L"shell32.dll", "SHGetFolderPathA");
        if (!get)
            get = (GetFolderPathA)(void*)Proc(L"shfolder.dll", "SHGetFolderPathA");
        if (get) {
            char ansi[MAX_PATH];
            HRESULT result = get(nullptr, folder, nullptr, 0, ansi);
            if (SUCCEEDED(result))
                StrToWide(dst, ansi, MAX_PATH);
            return result;
        }
    }

    // Systems without the folder API: the older special-folder lookup, and
    // the folder is created here.
    LPITEMIDLIST list = nullptr;
    HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list);
    if (FAILED(result))
        return result;
    BOOL found;
    if (!OsIsWin9x()) {
        found = SHGetPathFromIDListW(list, dst);
    } else {
        char ansi[MAX_PATH];
        found = SHGetPathFromIDListA(list, ansi);
        if (found)
            StrToWide(dst, ansi, MAX_PATH);
    }
    // The shell allocated the item list and the caller owns it, so it is freed here before either
    // outcome is handled.
    CoTaskMemFree(list);
    if (!found) {
        dst[0] = 0;
        return E_FAIL;
    }
    // Any result other than zero counts as a failure, and dst is emptied so that no path to an
    // uncreated folder gets out.
    if (PathCreateDirectory(dst, PATH_CREATE_ALL_LEVELS)) {
        dst[0] = 0;
        return E_FAIL;
    }
    return S_OK;
}

bool OsSetCurrentDirectory(const wchar_t* dir) {
    ASSERT(dir);
    if (!OsIsWin9x())
        return SetCurrentDirectoryW(dir) != 0;
    return SetCurrentDirectoryA(AnsiPath(dir).text) != 0;
}

unsigned OsGetCurrentDirectory(unsigned chars, wchar_t* dst) {
    if (!OsIsWin9x())
        return GetCurrentDirectoryW(chars, dst);
    char ansi[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, ansi);
    return AnsiResultToWide(length, ansi, dst, chars);
}

bool OsSetFileAttributes(const wchar_t* path, uint32_t attributes) {
    if (!OsIsWin9x())
        return SetFileAttributesW(path, attributes) != 0;
    return SetFileAttributesA(AnsiPath(path).text, attributes) != 0;
}

// Failure is reported as INVALID_FILE_ATTRIBUTES, which has every bit set. Callers compare with it
// before they trust a single attribute bit.
uint32_t OsGetFileAttributes(const wchar_t* path) {
    if (!OsIsWin9x())
        return GetFileAttributesW(path);
    return GetFileAttributesA(AnsiPath(path).text);
}

bool OsRemoveDirectory(const wchar_t* path) {
    if (!OsIsWin9x())
        return RemoveDirectoryW(path) != 0;
    return RemoveDirectoryA(AnsiPath(path).text) != 0;
}

bool OsDeleteFile(const wchar_t* path) {
    if (!OsIsWin9x())
        return DeleteFileW(path) != 0;
    return DeleteFileA(AnsiPath(path).text) != 0;
}

bool OsMoveFile(const wchar_t* from, const wchar_t* to) {
    if (!OsIsWin9x())
        return MoveFileW(from, to) != 0;
    return MoveFileA(AnsiPath(from).text, AnsiPath(to).text) != 0;
}

// Makes src a full path, relative to the current directory where it has to be. On failure,
// including a result that does not fit, dst is the empty string.
bool PathFromString(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // The result is built apart from dst and copied at the end, so src and dst may be the same
    // buffer.
    Scratch<wchar_t, PATH_CHARS> full(dstChars);
    DWORD length = OsGetFullPathName(src, dstChars, full.Get());
    if (!length || length >= dstChars) {
        dst[0] = 0;
        return false;
    }
    StrCopy(dst, full.Get(), dstChars);
    return true;
}

bool PathFromStringInDir(wchar_t* dst, const wchar_t* path, unsigned dstChars, const wchar_t* baseDir) {
    ASSERT(baseDir);
    ASSERT(dstChars);
    ASSERT(path);
    ASSERT(dst);
    // Cleared before path and baseDir are read, so neither may share the buffer of dst.
    dst[0] = 0;
    wchar_t base[PATH_CHARS];
    if (!PathFromString(base, baseDir, PATH_CHARS))
        return false;
    uint32_t attributes = OsGetFileAttributes(base);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;

    // What the path is relative to: the folder itself, the root of its drive
    // (a path starting with one separator), or the folder again for a path
    // naming the folder's own drive without a separator ("C:name").
    wchar_t joined[2 * PATH_CHARS];
    const wchar_t* target = path;
    const wchar_t* rest = nullptr;
    unsigned baseLength = StrLen(base);
    // With the base "C:\work\a", "b.txt" and "C:b.txt" both give "C:\work\a\b.txt", and "\b.txt"
    // gives "C:\b.txt". What matches no case, such as a full path or another drive, goes to the
    // final resolution unchanged.
    if (PathIsRelative(path)) {
        rest = path;
    } else if (PathIsSlash(path[0]) && !PathIsSlash(path[1])) {
        baseLength = RootLength(base);
        // The root's separator is dropped because rest brings its own: "C:\" shrinks to "C:", and
        // a share root to "\\server\share".
        while (baseLength && PathIsSlash(base[baseLength - 1]))
            --baseLength;
        rest = path;
    } else if (path[1] == L':' && !PathIsSlash(path[2]) && base[1] == L':' &&
               !StrCmpI(path, base, 1)) {
        rest = path + 2;
    }
    if (rest) {
        unsigned restLength = StrLen(rest);
        // Counts a possible separator and the terminator, so the copies below cannot run past
        // joined.
        if (baseLength + 1 + restLength + 1 > 2 * PATH_CHARS)
            return false;
        // The bound includes the terminator, so exactly baseLength characters of base are taken,
        // which may be the root alone.
        StrCopy(joined, base, baseLength + 1);
        if (baseLength && !PathIsSlash(joined[baseLength - 1]) && !PathIsSlash(rest[0]))
            joined[baseLength++] = L'\\';
        StrCopy(joined + baseLength, rest, restLength + 1);
        target = joined;
    }
    // Resolving the joined text also removes "." and ".." parts, so the result may lie outside
    // baseDir.
    return PathFromString(dst, target, dstChars);
}

// Creates a folder, with its parents on request. The result is a PATH_CREATE code, or a Windows
// error code when the raw flag is set. A folder that already exists is a success unless the caller
// asked for that to fail.
uint32_t PathCreateDirectory(const wchar_t* path, uint32_t flags) {
    ASSERT(path);
    const bool raw = (flags & PATH_CREATE_RAW_ERROR) != 0;
    wchar_t full[PATH_CHARS];
    // A full path that is merely too long need not set an error code. Starting from 0 makes that
    // case recognisable, and the raw result then becomes ERROR_FILENAME_EXCED_RANGE.
    SetLastError(0);
    if (!PathFromString(full, path, PATH_CHARS)) {
        DWORD error = GetLastError();
        if (!raw)
            return PATH_CREATE_FAILED;
        return error ? error : (DWORD)ERROR_FILENAME_EXCED_RANGE;
    }
    // The path names a file, so its last part is cut off and the folder before it is created.
    if (flags & PATH_CREATE_FILE_PATH)
        *const_cast<wchar_t*>(PathGetFileName(full)) = 0;
    StripTrailingSlashes(full);

    if (flags & PATH_CREATE_ALL_LEVELS) {
        // Starts behind the root, which cannot be created. For "C:\a\b\c" the loop makes "C:\a"
        // and "C:\a\b", and the call after it makes the last level.
        for (unsigned i = RootLength(full); full[i]; ++i) {
            if (!PathIsSlash(full[i]))
                continue;
            wchar_t separator = full[i];
            full[i] = 0;
            // The result is ignored because a parent often exists already. If one truly cannot be
            // made, the final creation fails and reports it.
            OsCreateDirectory(full, nullptr);
            full[i] = separator;
        }
    }
    if (OsCreateDirectory(full, nullptr))
        return PATH_CREATE_OK;

    // Read before the attribute query, which may replace it.
    DWORD error = GetLastError();
    uint32_t attributes = OsGetFileAttributes(full);
    bool isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    bool exists = error == ERROR_ALREADY_EXISTS;
    if (raw)
        return (exists && isDirectory && !(flags & PATH_CREATE_FAIL_IF_EXISTS)) ? 0 : error;
    if (error == ERROR_ACCESS_DENIED)
        return PATH_CREATE_ACCESS_DENIED;
    if (!exists)
        return PATH_CREATE_FAILED;
    // The name is taken, but by something other than a folder.
    if (!isDirectory)
        return PATH_CREATE_NOT_A_FOLDER;
    if (flags & PATH_CREATE_FAIL_IF_EXISTS)
        return PATH_CREATE_EXISTS;
    return PATH_CREATE_OK;
}

// Removes a folder and, on request, the parents above it. The system call refuses a folder that is
// not empty, so no contents are lost.
bool PathDeleteDirectory(const wchar_t* path, uint32_t flags) {
    ASSERT(path);
    wchar_t full[PATH_CHARS];
    if (!PathFromString(full, path, PATH_CHARS))
        return false;
    if (flags & PATH_DELETE_FILE_PATH)
        *const_cast<wchar_t*>(PathGetFileName(full)) = 0;
    StripTrailingSlashes(full);
    if (!IsPlainDirectory(full) || !OsRemoveDirectory(full))
        return false;
    if (flags & PATH_DELETE_PARENTS) {
        const unsigned root = RootLength(full);
        // After "C:\a\b\c" is gone, its name starts at 7, so the path is cut to "C:\a\b" and that
        // is removed, then "C:\a". The name then starts at 3, the root length, and the loop ends.
        for (;;) {
            wchar_t* name = const_cast<wchar_t*>(PathGetFileName(full));
            if ((unsigned)(name - full) <= root)
                break;
            name[-1] = 0;
            // The first parent that is not empty, is a link or cannot be removed ends the climb.
            // The result stays true, as the folder asked for is gone.
            if (!IsPlainDirectory(full) || !OsRemoveDirectory(full))
                break;
        }
    }
    return true;
}

bool PathDeleteFile(const wchar_t* path) {
    ASSERT(path);
    return OsDeleteFile(path);
}

bool PathIsFile(const wchar_t* path) {
    ASSERT(path);
    uint32_t attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Adds the matches to entries without clearing what is there. A "**" anywhere in the pattern turns
// recursion on just as the flag does.
void PathFindFiles(TArray<PathFindEntry>* entries, const wchar_t* pattern, uint32_t flags) {
    ASSERT(entries);
    ASSERT(pattern);
    entries->SetChunkSize(64);
    const bool recurse = (flags & PATH_FIND_RECURSE) || StrStr(pattern, L"**");
    const wchar_t* name = PathGetFileName(pattern);
    // Splits the pattern behind its last separator: "C:\logs\*.txt" gives "C:\logs\" and "*.txt".
    // Without a folder part dir is empty, the current directory is searched and the paths found
    // are relative.
    unsigned dirLength = (unsigned)(name - pattern);
    if (dirLength >= PATH_CHARS)
        return;
    wchar_t dir[PATH_CHARS];
    StrCopy(dir, pattern, dirLength + 1);
    FindIn(entries, dir, name, flags, recurse);
}

// A null module stands for the program's executable. On failure dst stays empty, which is the only
// sign the caller gets besides the log.
void PathGetModuleFileName(OsModule module, wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    wchar_t name[PATH_CHARS];
    DWORD length = OsGetModuleFileName((HMODULE)module, name, PATH_CHARS);
    // A length equal to the buffer size means the name was cut; it is rejected, as it would name
    // another file.
    if (!length || length >= PATH_CHARS) {
        const DWORD error = GetLastError();
        LogMsg(LOG_DIAGNOSTIC, L"GetModuleName() failed %#x", (unsigned)error);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "GetModuleFileName", error, nullptr);
        return;
    }
    name[length] = 0;
    Scratch<wchar_t, PATH_CHARS> full(dstChars);
    DWORD fullLength = OsGetFullPathName(name, dstChars, full.Get());
    if (!fullLength || fullLength >= dstChars) {
        const DWORD error = GetLastError();
        LogMsg(LOG_DIAGNOSTIC, L"GetFullPathName() failed %#x", (unsigned)error);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "GetFullPathName", error, name);
        return;
    }
    StrCopy(dst, full.Get(), dstChars);
}

void PathGetProgramFileName(wchar_t* dst, unsigned dstChars) {
    PathGetModuleFileName(nullptr, dst, dstChars);
}

void PathGetModuleDirectory(wchar_t* dst, unsigned dstChars) {
    PathGetModuleFileName(nullptr, dst, dstChars);
}

unsigned GetPersonalDir(wchar_t* dst, unsigned chars) {
    ASSERT(dst);
    // The size has to be asserted here because OsGetPersonalFolder is not told it.
    ASSERT_TEXT(chars >= PATH_CHARS, "chars>=MAX_PATH");
    HRESULT result = OsGetPersonalFolder(dst);
    if (FAILED(result) || !dst[0]) {
        LogMsg(LOG_DIAGNOSTIC, L"GetPersonalDir() failed %#x", (unsigned)result);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "SHGetFolderPath", (uint32_t)result, nullptr);
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

void PathGetTempDir(wchar_t* dst, unsigned chars) {
    ASSERT(dst);
    DWORD length = chars ? OsGetTempPath(chars, dst) : 0;
    // Used when the query fails or its result does not fit. The folder is neither checked nor
    // created here.
    if (!length || length >= chars)
        StrCopy(dst, L"C:\\temp\\", chars);
}

bool PathSetCurrentToProgramDir() {
    wchar_t folder[PATH_CHARS];
    PathGetProgramFileName(folder, PATH_CHARS);
    if (!folder[0])
        return false;
    *const_cast<wchar_t*>(PathGetFileName(folder)) = 0;
    // The cut leaves the trailing separator, so a program in a drive's root gives "C:\" and not
    // the drive-relative "C:".
    return OsSetCurrentDirectory(folder);
}

// Returns the bytes the caller may use, or 0 when the query fails, so a failure looks the same as
// a full disk.
uint64_t OsGetDiskFreeBytes(const wchar_t* folder) {
    ASSERT(folder);
    // One character longer than a path, so that a separator still fits behind a folder of 259
    // characters.
    wchar_t root[PATH_CHARS + 1];
    StrCopy(root, folder, PATH_CHARS);
    unsigned length = StrLen(root);
    if (!length || !PathIsSlash(root[length - 1])) {
        root[length++] = L'\\';
        root[length] = 0;
    }

    ULARGE_INTEGER caller, total, free;
    if (!OsIsWin9x()) {
        if (auto query = (GetDiskFreeExW)(void*)Proc(L"kernel32.dll", "GetDiskFreeSpaceExW")) {
            if (!query(root, &caller, &total, &free))
                return 0;
            // With disk quotas the caller's share can be smaller than the free space of the
            // volume; the lower figure counts.
            return caller.QuadPart < free.QuadPart ? caller.QuadPart : free.QuadPart;
        }
    } else if (auto query = (GetDiskFreeExA)(void*)Proc(L"kernel32.dll", "GetDiskFreeSpaceExA")) {
        if (!query(AnsiPath(root).text, &caller, &total, &free))
            return 0;
        return caller.QuadPart < free.QuadPart ? caller.QuadPart : free.QuadPart;
    }

    // Reached only when the extended query function does not exist; if it exists and fails, the
    // result is already 0.
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    BOOL ok = OsIsWin9x()
        ? GetDiskFreeSpaceA(AnsiPath(root).text, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)
        : GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters);
    if (!ok)
        return 0;
    // The cast makes the whole product 64-bit. With 8 sectors of 512 bytes, 2000000 free clusters
    // make 8192000000 bytes, more than 32 bits can hold.
    return (uint64_t)sectorsPerCluster * bytesPerSector * freeClusters;
}
