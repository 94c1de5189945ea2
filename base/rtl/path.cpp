/*
 * Builds, splits, edits and relates wide path strings in buffers the caller owns, and returns the
 * program's identity values. Output is built through PathWriter, which bounds it and turns '/'
 * into '\'. The editing functions first copy their source path into local buffers and then call
 * PathMake, which is why their dst may be the source while PathMake itself refuses that.
 * PathMakeRelative instead cuts both paths into lists of components that point into its inputs,
 * and compares the lists from the front.
 */
#include "base/rtl/path.h"

#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"

namespace {

inline bool IsSlash(wchar_t ch) {
    return PathIsSlash(ch);
}

// The end of the "\\server\share" prefix of a UNC path, or path itself.
const wchar_t* SkipUncPrefix(const wchar_t* path) {
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return path;
    // For "\\srv\share\dir" the first loop stops after "srv" and the second after "share"; the
    // separator before "dir" stays outside the prefix. "\\srv" alone is all prefix.
    const wchar_t* p = path + 2;
    while (*p && !IsSlash(*p))
        ++p;
    if (*p) {
        ++p;
        while (*p && !IsSlash(*p))
            ++p;
    }
    return p;
}

// The end of the drive: the UNC prefix, or "X:", or path itself.
const wchar_t* SkipDrive(const wchar_t* path) {
    const wchar_t* unc = SkipUncPrefix(path);
    if (unc != path)
        return unc;
    // Testing path[0] first keeps an empty path from being read past its terminator.
    if (path[0] && path[1] == L':')
        return path + 2;
    return path;
}

// Copies [begin, end) into an optional output of `chars` characters, cut.
void CopyRange(wchar_t* dst, unsigned chars, const wchar_t* begin, const wchar_t* end) {
    if (!dst || !chars)
        return;
    unsigned n = 0;
    for (; begin + n < end && n + 1 < chars; ++n)
        dst[n] = begin[n];
    dst[n] = 0;
}

// Writes characters into a bounded buffer, '/' as '\'; keeps room for the
// terminator.
struct PathWriter {
    // Next free character. It never passes last, so the closing terminator lands inside the buffer
    // even after a cut.
    wchar_t* out;
    wchar_t* last;  // where the terminator goes at the latest
    // PathMake ignores this and keeps the shortened path; PathMakeRelative fails on it.
    bool cut = false;  // a character did not fit

    void Put(wchar_t ch) {
        if (out < last)
            *out++ = (ch == L'/') ? L'\\' : ch;
        else
            cut = true;
    }
    void Put(const wchar_t* s) {
        for (; *s; ++s)
            Put(*s);
    }
};

// The components of a path, split at separators. Empty components are kept
// only at the start, where they mark the root ("\a") or a UNC path.
struct Components {
    // A component uses up at least one character, so only a path longer than PATH_CHARS can
    // overflow.
    static constexpr unsigned MAX = PATH_CHARS;
    // These point into the caller's path and are not terminated, so the path must outlive this
    // object.
    const wchar_t* start[MAX];
    unsigned length[MAX];
    unsigned count = 0;
    bool overflow = false;

    Components(const wchar_t* begin, const wchar_t* end) {
        bool leading = true;
        const wchar_t* p = begin;
        while (p < end) {
            const wchar_t* q = p;
            while (q < end && !IsSlash(*q))
                ++q;
            // Keeping leading empties turns "\a" into "" and "a", which cannot match a plain "a".
            // Later doubled separators add nothing: "C:\a\\b" gives "C:", "a", "b".
            if (q != p || (leading && q < end)) {
                if (count == MAX) {
                    overflow = true;
                    return;
                }
                start[count] = p;
                length[count] = (unsigned)(q - p);
                ++count;
            }
            if (q != p)
                leading = false;
            p = q < end ? q + 1 : q;
        }
    }

    bool Same(unsigned index, const Components& other) const {
        // Comparing lengths first keeps "ab" from matching the start of "abc".
        return length[index] == other.length[index] &&
               !StrCmpI(start[index], other.start[index], length[index]);
    }
};

// The part of a path the relation looks at: whole, or its folder part.
const wchar_t* UsedEnd(const wchar_t* path, unsigned flags) {
    if (flags & PATH_RELATIVE_WHOLE)
        return path + StrLen(path);
    // The folder part keeps its last separator, which adds no component. A bare name has an empty
    // folder part and so relates to nothing.
    return PathGetFileName(path);
}

}  // namespace

void PathMake(wchar_t* path, unsigned chars, const wchar_t* drive, const wchar_t* dir,
              const wchar_t* fname, const wchar_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    // This must precede the writer, because chars - 1 would wrap for 0.
    if (!chars)
        return;
    PathWriter w{path, path + chars - 1};
    // No separator is put after the drive: "C:" with "a" gives "C:a\".
    if (drive && *drive) {
        ASSERT_TEXT(!IsSlash(drive[StrLen(drive) - 1]), "!IsSlash(path[-1])");
        w.Put(drive);
    }
    if (dir && *dir) {
        w.Put(dir);
        if (!IsSlash(dir[StrLen(dir) - 1]))
            w.Put(L'\\');
    }
    if (fname && *fname)
        w.Put(IsSlash(*fname) ? fname + 1 : fname);
    if (ext && *ext) {
        if (*ext != L'.')
            w.Put(L'.');
        w.Put(ext);
    }
    *w.out = 0;
}

void PathSplit(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* fname, wchar_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    // The parts are neighbouring ranges split at rest, file and dot, so joined they give the path
    // back unless one is cut. "C:\a\b.txt" gives "C:", "\a\", "b" and ".txt".
    const wchar_t* rest = SkipDrive(path);
    const wchar_t* end = rest + StrLen(rest);
    const wchar_t* file = rest;
    for (const wchar_t* p = rest; p < end; ++p) {
        if (IsSlash(*p))
            file = p + 1;
    }
    // Starting at end leaves the extension empty when no dot is found. The search begins at file,
    // so the dot in "dir.d\name" does not count.
    const wchar_t* dot = end;
    for (const wchar_t* p = file; p < end; ++p) {
        if (*p == L'.')
            dot = p;
    }
    CopyRange(drive, PATH_CHARS, path, rest);
    CopyRange(dir, PATH_CHARS, rest, file);
    CopyRange(fname, PATH_FNAME_CHARS, file, dot);
    CopyRange(ext, PATH_FNAME_CHARS, dot, end);
}

const wchar_t* PathGetFileName(const wchar_t* path) {
    ASSERT(path);
    const wchar_t* name = SkipUncPrefix(path);
    for (const wchar_t* p = name; *p; ++p) {
        // A ':' counts anywhere here, while PathSplit honours it only as the second character.
        if (IsSlash(*p) || *p == L':')
            name = p + 1;
    }
    return name;
}

const wchar_t* PathGetExtension(const wchar_t* path) {
    ASSERT(path);
    const wchar_t* p = PathGetFileName(path);
    const wchar_t* dot = nullptr;
    for (; *p; ++p) {
        if (*p == L'.')
            dot = p;
    }
    // Never null: without a dot, p stands on the terminator.
    return dot ? dot : p;
}

bool PathIsRelative(const wchar_t* src) {
    ASSERT(src);
    if (!*src)
        return true;
    if (IsSlash(src[0]) || src[1] == L':')
        return false;
    return true;
}

bool PathMakeRelative(wchar_t* dst, unsigned fromFlags, const wchar_t* from, unsigned toFlags,
                      const wchar_t* to, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    // dst is emptied before from and to are read, so it must not be the buffer of either.
    dst[0] = 0;

    Components fromParts(from, UsedEnd(from, fromFlags));
    Components toParts(to, UsedEnd(to, toFlags));
    if (fromParts.overflow || toParts.overflow)
        return false;
    unsigned common = 0;
    while (common < fromParts.count && common < toParts.count && fromParts.Same(common, toParts))
        ++common;
    if (!common)
        return false;

    PathWriter w{dst, dst + dstChars - 1};
    if (common == fromParts.count) {
        w.Put(L'.');
    } else {
        // From "C:\a\b\c" to "C:\a" two components are common; the other two give "..\..".
        for (unsigned i = common; i < fromParts.count; ++i)
            w.Put(i + 1 < fromParts.count ? L"..\\" : L"..");
    }
    // The separator goes before each component, since "." and ".." were written without one.
    for (unsigned i = common; i < toParts.count; ++i) {
        w.Put(L'\\');
        for (unsigned k = 0; k < toParts.length[i]; ++k)
            w.Put(toParts.start[i][k]);
    }
    // A cut relative path would name another file, so none is given.
    if (w.cut) {
        dst[0] = 0;
        return false;
    }
    *w.out = 0;
    return true;
}

namespace {

// The four parts of a path, split once so that the output may alias the
// source.
struct PathParts {
    explicit PathParts(const wchar_t* path) { PathSplit(path, drive, dir, fname, ext); }
    wchar_t drive[PATH_CHARS];
    wchar_t dir[PATH_CHARS];
    wchar_t fname[PATH_FNAME_CHARS];
    wchar_t ext[PATH_FNAME_CHARS];
};

void CheckEdit(const wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
}

}  // namespace

void PathCombine(wchar_t* dst, const wchar_t* directory, const wchar_t* fileName, unsigned dstChars) {
    const wchar_t* src = directory;
    CheckEdit(dst, src, dstChars);
    ASSERT(fileName);
    wchar_t dirCopy[PATH_CHARS];
    wchar_t nameCopy[PATH_CHARS];
    StrCopy(dirCopy, directory, PATH_CHARS);
    StrCopy(nameCopy, fileName, PATH_CHARS);
    // The directory is passed as dir even when it holds a drive, because a drive may not end with
    // a separator. "C:" and "f" give "C:\f".
    PathMake(dst, dstChars, nullptr, dirCopy, nameCopy, nullptr);
}

void PathGetDirectory(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    CheckEdit(dst, src, dstChars);
    const PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathCopyFileName(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    CheckEdit(dst, src, dstChars);
    const PathParts parts(src);
    PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

void PathRemoveExtension(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    CheckEdit(dst, src, dstChars);
    const PathParts parts(src);
    // A leading dot starts the extension, so "a\.profile" becomes "a\".
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

void PathSetExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars) {
    CheckEdit(dst, src, dstChars);
    ASSERT(ext);
    // Unlike src, ext is not copied, and PathMake reads it after it has begun to write dst.
    ASSERT(dst != ext);
    const PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

void PathSetDefaultExtension(wchar_t* dst, const wchar_t* src, const wchar_t* ext, unsigned dstChars) {
    CheckEdit(dst, src, dstChars);
    ASSERT(ext);
    ASSERT(dst != ext);
    const PathParts parts(src);
    // "name." keeps its lone dot, which counts as an extension.
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}

void PathGetProgramDirectory(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar_t program[PATH_CHARS];
    // Fetched at full size, so a small dst shortens only the result and not the path being split.
    PathGetProgramFileName(program, PATH_CHARS);
    PathGetDirectory(dst, program, dstChars);
}

unsigned ProgramGetId() {
    return 1;
}

unsigned ProgramGetBuild() {
    return 37286;
}

namespace {

// The program file id in the image, where the release tooling stamps each
// build's own: the tag, then the id (little-endian). Unstamped: 381360.
// Volatile: the compiler must read it from the image, never fold it.
struct ProgramFileIdStamp {
    // The tag text has 18 characters and the rest is zero, so fileId starts at byte 20 without
    // padding.
    char tag[20];
    uint32_t fileId;
};
volatile const ProgramFileIdStamp s_programFileIdStamp = {"VH-PROGRAM-FILE-ID", 381360};

}  // namespace

unsigned ProgramGetFileId() {
    return s_programFileIdStamp.fileId;
}

// A string literal, as are the two names below; callers must not free it.
const wchar_t* ProgramGetCode() {
    return L"vh1";
}

const wchar_t* ProgramGetShortName() {
    return L"Vh";
}

const wchar_t* ProgramGetName() {
    return L"Varnholt";
}
