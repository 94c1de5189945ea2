// Path strings: building, splitting and relating paths without touching the
// file system. Paths are wide, at most PATH_CHARS characters with the
// terminator; both '\' and '/' separate, and built paths use '\'.
#pragma once

constexpr unsigned PATH_CHARS = 260;  // a full path, terminator included
constexpr unsigned PATH_FNAME_CHARS = 256;  // a file name or an extension, terminator included

inline bool PathIsSlash(wchar_t ch) {
    return ch == L'\\' || ch == L'/';
}

// Joins drive, dir, fname and ext into path (chars characters, always
// terminated; nothing is written when chars is 0). Null or empty parts are
// skipped; each is cut to the room left; '/' becomes '\'. The drive must not
// end with a separator; the directory gets a trailing '\' when it lacks one;
// one leading separator of the file name is dropped; the extension gets a
// leading '.' when it lacks one. No output may alias an input.
void PathMake(wchar_t* path, unsigned chars, const wchar_t* drive, const wchar_t* dir,
              const wchar_t* fname, const wchar_t* ext);

// Splits a path; each output is optional (null) and sized: drive and dir
// PATH_CHARS, fname and ext PATH_FNAME_CHARS (longer parts are cut). The drive
// is "\\server\share" of a UNC path or "X:"; dir runs to the last separator
// inclusive; ext is from the last '.' of the file part (a leading '.'
// counts); fname is the rest of the file part.
void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* fname, wchar_t* ext);

// The last '.' of the file-name part, or the end of the path.
const wchar_t* PathGetExtension(const wchar_t* path);
// After the last '\', '/' or ':' (a UNC "\\server\share" prefix is skipped
// first).
const wchar_t* PathGetFileName(const wchar_t* path);
// True for an empty path; false when it starts with a separator or has ':' as
// its second character; true otherwise.
bool PathIsRelative(const wchar_t* src);

enum : unsigned {
    PATH_RELATIVE_WHOLE = 2,  // use the path whole, not its folder part
};

// The path of `to` relative to `from` (each used whole with
// PATH_RELATIVE_WHOLE, else its folder part), comparing components without
// regard to ASCII case: "." when `from` is the common part, else "..\" per
// further component of `from` (".." for the last), then a separator and the
// rest of `to`. Returns false with dst empty when the two have no common
// leading component or the result does not fit.
bool PathMakeRelative(wchar_t* dst, unsigned fromFlags, const wchar_t* from, unsigned toFlags,
                      const wchar_t* to, unsigned dstChars);

// Path editing. Each writes dst (dstChars characters, always terminated; the
// result is cut to fit) and asserts "dst", "src" and "dstChars"; dst may be
// the same buffer as a source.

// directory and fileName joined with one separator.
void PathCombine(wchar_t* dst, const wchar_t* directory, const wchar_t* fileName, unsigned dstChars);
// The drive and directory of src (with its trailing separator).
void PathGetDirectory(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// The name and extension of src.
void PathCopyFileName(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// src without its extension.
void PathRemoveExtension(wchar_t* dst, const wchar_t* src, unsigned dstChars);
// src with its extension replaced by ext (with or without its '.'; empty:
// none). Asserts "dst != ext".
void PathSetExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars);
// src, given the extension ext only when it has none. Asserts "dst != ext".
void PathSetDefaultExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars);
// The drive and directory of the program's own file.
void PathGetProgramDirectory(wchar_t* dst, unsigned dstChars);

// The product's identity.
unsigned ProgramGetId();               // 1: crash log, game connection, archive signature
unsigned ProgramGetBuild();            // 37286: crash log, connection
// 381360: the archive file id of the program file itself, which the file
// servers announce for the current program (the update check compares them).
// Read from the image, where a build's own id may be stamped after the tag
// "VH-PROGRAM-FILE-ID" (20 bytes, then the id little-endian).
unsigned ProgramGetFileId();
const wchar_t* ProgramGetCode();       // "vh1": the login-client bridge
const wchar_t* ProgramGetShortName();  // "Vh": file names such as "Vh.exe"
const wchar_t* ProgramGetName();       // "Varnholt": install folder, diagnostics
