// Paths that touch the file system: full paths, folder creation and removal,
// file enumeration, the program's own file, the special folders, free disk
// space, and the thin file-system wrappers. Paths are wide strings of at most
// PATH_CHARS characters. On the Windows 9x family every call goes through the
// ANSI functions with names converted to the ANSI code page.
//
// Failures that come from the file system are results (0, false, an error
// code or an empty string) and, where noted, log lines; only null arguments
// and zero sizes are fatal assertions.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/path.h"

// The full path of src against the current directory. Returns false, with
// dst emptied, when the system fails or the result does not fit. dst and src
// may be the same buffer.
bool PathFromString(wchar_t* dst, const wchar_t* src, unsigned dstChars);

// The full path of `path` taken relative to the folder baseDir (itself made
// full against the current directory). The current directory is neither used
// for a relative path nor changed, so other threads are not disturbed.
// Returns false, with dst emptied, when baseDir is not an existing folder or
// the result cannot be made.
bool PathFromStringInDir(wchar_t* dst, const wchar_t* path, unsigned dstChars, const wchar_t* baseDir);

enum : uint32_t {
    PATH_CREATE_ALL_LEVELS     = 1,  // create every missing folder along the path
    PATH_CREATE_FAIL_IF_EXISTS = 2,  // an existing folder is an error
    PATH_CREATE_RAW_ERROR      = 4,  // return the Windows error, not a code below
    PATH_CREATE_FILE_PATH      = 8,  // the path names a file: create its folder
};

enum : uint32_t {
    PATH_CREATE_OK             = 0,
    PATH_CREATE_FAILED         = 1,  // bad path, missing parent, any other failure
    PATH_CREATE_ACCESS_DENIED  = 2,
    PATH_CREATE_NOT_A_FOLDER   = 3,  // a file of that name exists
    PATH_CREATE_EXISTS         = 4,  // the folder exists and flag 2 was given
};

// Creates a folder (see the flags). The last creation decides the result:
// 0 on success or when the folder exists already (unless flag 2), else one of
// the codes above; with PATH_CREATE_RAW_ERROR the Windows error instead (0 for
// an existing folder without flag 2).
uint32_t PathCreateDirectory(const wchar_t* path, uint32_t flags);

enum : uint32_t {
    PATH_DELETE_PARENTS   = 1,  // then remove each parent until one cannot be
    PATH_DELETE_FILE_PATH = 8,  // the path names a file: remove its folder
};

// Removes the folder when it is a plain folder (not a reparse point) and
// empty. With PATH_DELETE_PARENTS each parent is then removed in turn,
// stopping at the first that is not a plain folder or cannot be removed (for
// example because it is not empty). Returns whether the folder itself was
// removed.
bool PathDeleteDirectory(const wchar_t* path, uint32_t flags);

bool PathDeleteFile(const wchar_t* path);
// The entry exists and is not a folder.
bool PathIsFile(const wchar_t* path);

enum : uint32_t {
    PATH_FIND_FILES       = 0x01,
    PATH_FIND_DIRECTORIES = 0x02,  // never "." and ".."
    PATH_FIND_HIDDEN      = 0x04,
    PATH_FIND_SYSTEM      = 0x08,
    PATH_FIND_RECURSE     = 0x10,  // also implied by "**" in the pattern
};

// One match of PathFindFiles.
struct PathFindEntry {
    uint32_t flags;          // 1 file or 2 folder, plus 4 hidden and 8 system
    uint32_t reserved;
    uint64_t size;           // bytes
    uint64_t lastWriteTime;  // FILETIME: 100 ns units since 1601-01-01 UTC
    wchar_t path[PATH_CHARS];  // the pattern's folder joined with the name
};

// Appends one entry per match of the wildcard pattern (the growth step of
// entries is set to 64). Hidden and system entries count only with their
// flags, and only folders that pass those rules are descended into; reparse
// points (links) are never descended into. Matches whose path would not fit
// PATH_CHARS are left out. A failed search other than "not found" logs; the
// thread's last error is the search's afterwards.
void PathFindFiles(TArray<PathFindEntry>* entries, const wchar_t* pattern, uint32_t flags);

// A loaded module (null for the program itself).
using OsModule = void*;

// The full path of a module's file; dst empty on failure (logged).
void PathGetModuleFileName(OsModule module, wchar_t* dst, unsigned dstChars);
// Both give the program file's full path.
void PathGetProgramFileName(wchar_t* dst, unsigned dstChars);
void PathGetModuleDirectory(wchar_t* dst, unsigned dstChars);

// The user's documents folder (created when missing); chars must be at least
// PATH_CHARS. Returns the length, or 0 with dst emptied (logged).
unsigned GetPersonalDir(wchar_t* dst, unsigned chars);

// The system's temporary folder (with a trailing separator), or "C:\temp\"
// when it cannot be read or does not fit.
void PathGetTempDir(wchar_t* dst, unsigned chars);

// Makes the program's folder current.
bool PathSetCurrentToProgramDir();

// The free bytes of the folder's volume available to this user; 0 when the
// query fails.
uint64_t OsGetDiskFreeBytes(const wchar_t* folder);

// Thin wrappers of the file-system calls. Attributes are the system's
// FILE_ATTRIBUTE_* bits; OsGetFileAttributes returns 0xFFFFFFFF on failure.
bool OsSetCurrentDirectory(const wchar_t* dir);
// Returns the length (0 on failure); a result of chars or more means dst was
// too small and holds nothing.
unsigned OsGetCurrentDirectory(unsigned chars, wchar_t* dst);
bool OsSetFileAttributes(const wchar_t* path, uint32_t attributes);
uint32_t OsGetFileAttributes(const wchar_t* path);
bool OsRemoveDirectory(const wchar_t* path);
bool OsDeleteFile(const wchar_t* path);
bool OsMoveFile(const wchar_t* from, const wchar_t* to);
