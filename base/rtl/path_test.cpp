/*
 * Checks the path functions mostly through tables of literal paths and expected results, so a new
 * case is usually one more row. Make and DoSplit turn the buffer interfaces into values that can
 * be compared and printed. Other tests cover what a table cannot show well: cutting to a small
 * buffer, output written over its own source, and the text of each assertion that bad arguments
 * raise. Two round trips tie functions together, splitting against joining and relative paths
 * against their targets. The last tests look at the running program's own directory and identity
 * values.
 */
#include "base/rtl/path.h"

#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "testsupport/vh_test.h"

namespace {

// chars must be from 1 to PATH_CHARS: the local buffer has no more room, and with 0 PathMake
// writes nothing, so the return would read an uninitialised string.
std::wstring Make(const wchar_t* drive, const wchar_t* dir, const wchar_t* fname, const wchar_t* ext,
                  unsigned chars = PATH_CHARS) {
    wchar_t path[PATH_CHARS];
    PathMake(path, chars, drive, dir, fname, ext);
    return path;
}

struct Split {
    std::wstring drive, dir, fname, ext;
    // Compares all four parts, which lets EXPECT_EQ take a whole Split.
    bool operator==(const Split&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Split. A
// failed comparison then shows the four parts as text instead of raw bytes.
void PrintTo(const Split& s, std::ostream* os) {
    *os << testing::PrintToString(s.drive) << ' ' << testing::PrintToString(s.dir) << ' '
        << testing::PrintToString(s.fname) << ' ' << testing::PrintToString(s.ext);
}

Split DoSplit(const wchar_t* path) {
    // PathSplit takes no sizes, so these must be exactly as large as it assumes: PATH_CHARS for
    // drive and dir, PATH_FNAME_CHARS for the other two.
    wchar_t drive[PATH_CHARS], dir[PATH_CHARS], fname[PATH_FNAME_CHARS], ext[PATH_FNAME_CHARS];
    PathSplit(path, drive, dir, fname, ext);
    return {drive, dir, fname, ext};
}

TEST(PathMake, JoinsTheParts) {
    // The rows vary which parts are missing (null or empty), which separator they use and whether
    // they bring their own separator or dot. In the first row the directory lacks a leading
    // separator and none is added after the drive, so the result starts "C:a".
    struct Case {
        const wchar_t* drive;
        const wchar_t* dir;
        const wchar_t* fname;
        const wchar_t* ext;
        const wchar_t* path;
    } cases[] = {
        {L"C:", L"a/b", L"/c", L"txt", L"C:a\\b\\c.txt"},
        {L"C:", L"\\a\\b\\", L"c", L".txt", L"C:\\a\\b\\c.txt"},
        {nullptr, nullptr, L"name", nullptr, L"name"},
        {L"", L"", L"", L"", L""},
        {nullptr, L"dir", nullptr, nullptr, L"dir\\"},
        {nullptr, nullptr, L"//c", nullptr, L"\\c"},  // only one leading separator goes
        {L"\\\\srv\\share", L"\\x\\", L"f", L"gz", L"\\\\srv\\share\\x\\f.gz"},
        {nullptr, nullptr, L"archive.tar", L"gz", L"archive.tar.gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.drive, c.dir, c.fname, c.ext), c.path);
}

TEST(PathMake, CutsToTheBufferAndChecksItsArguments) {
    // Eight characters hold seven and the terminator: "C:dir\f" ends inside the file name, and the
    // extension is lost altogether. A size of 1 leaves room for the terminator alone.
    EXPECT_EQ(Make(L"C:", L"dir", L"file", L"ext", 8), L"C:dir\\f");
    EXPECT_EQ(Make(L"C:", L"dir", L"file", L"ext", 1), L"");
    // With a size of 0 not even a terminator may be written, so the marker must survive.
    wchar_t untouched[2] = {L'#', 0};
    PathMake(untouched, 0, L"C:", nullptr, nullptr, nullptr);
    EXPECT_EQ(untouched[0], L'#');

    wchar_t path[PATH_CHARS] = L"x";
    // A call here breaks one rule only, so the reported text shows which check fired. The aliasing
    // calls pass the output buffer itself as one of the parts.
    EXPECT_ASSERTS(PathMake(nullptr, 4, nullptr, nullptr, nullptr, nullptr), "path");
    EXPECT_ASSERTS(PathMake(path, PATH_CHARS, path, nullptr, nullptr, nullptr), "path != drive");
    EXPECT_ASSERTS(PathMake(path, PATH_CHARS, nullptr, path, nullptr, nullptr), "path != dir");
    EXPECT_ASSERTS(PathMake(path, PATH_CHARS, nullptr, nullptr, path, nullptr), "path != fname");
    EXPECT_ASSERTS(PathMake(path, PATH_CHARS, nullptr, nullptr, nullptr, path), "path != ext");
    EXPECT_ASSERTS(PathMake(path, PATH_CHARS, L"C:\\", L"a", nullptr, nullptr), "!IsSlash(path[-1])");
}

TEST(PathSplit, Table) {
    // The rows include paths where a part is empty or easy to misplace: a UNC path with no share
    // or nothing after it, a dot in a folder name, a name that starts or ends with its dot, and a
    // drive with no directory.
    struct Case {
        const wchar_t* path;
        Split split;
    } cases[] = {
        {L"\\\\srv\\share\\dir\\file.tar.gz", {L"\\\\srv\\share", L"\\dir\\", L"file.tar", L".gz"}},
        {L".profile", {L"", L"", L"", L".profile"}},
        {L"C:\\a\\b.txt", {L"C:", L"\\a\\", L"b", L".txt"}},
        {L"C:b.txt", {L"C:", L"", L"b", L".txt"}},
        {L"a/b/c", {L"", L"a/b/", L"c", L""}},
        {L"dir.d\\name", {L"", L"dir.d\\", L"name", L""}},
        {L"\\\\srv\\share", {L"\\\\srv\\share", L"", L"", L""}},
        {L"\\\\srv", {L"\\\\srv", L"", L"", L""}},
        {L"name.", {L"", L"", L"name", L"."}},
        {L"", {L"", L"", L"", L""}},
        {L"C:\\", {L"C:", L"\\", L"", L""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoSplit(c.path), c.split) << testing::PrintToString(std::wstring(c.path));
}

TEST(PathSplit, OutputsAreOptionalAndCut) {
    wchar_t ext[PATH_FNAME_CHARS];
    PathSplit(L"C:\\dir\\file.ext", nullptr, nullptr, nullptr, ext);
    EXPECT_EQ(std::wstring(ext), L".ext");

    // The 300-character name is cut to 255, yet the extension comes out whole, because the parts
    // are located in the source before any is copied and each is cut on its own.
    std::wstring longName(300, L'n');
    wchar_t fname[PATH_FNAME_CHARS];
    PathSplit((longName + L".e").c_str(), nullptr, nullptr, fname, ext);
    EXPECT_EQ(std::wstring(fname), std::wstring(PATH_FNAME_CHARS - 1, L'n'));
    EXPECT_EQ(std::wstring(ext), L".e");

    wchar_t path[PATH_CHARS] = L"C:\\x";
    EXPECT_ASSERTS(PathSplit(path, path, nullptr, nullptr, nullptr), "path != drive");
    EXPECT_ASSERTS(PathSplit(path, nullptr, nullptr, nullptr, path), "path != ext");
}

TEST(PathSplit, MakeOfTheSplitGivesThePathBack) {
    // The paths use '\' only, since PathMake would turn '/' into '\' and the result would differ
    // from the source. "C:name" checks that an empty directory adds no separator, and "C:\dir\"
    // that an existing one is not doubled.
    const wchar_t* paths[] = {
        L"C:\\a\\b\\c.txt", L"\\\\srv\\share\\dir\\file.tar.gz", L"rel\\name", L"name.ext",
        L"C:name", L"\\root\\x.y.z", L"C:\\dir\\",
    };
    for (const wchar_t* path : paths) {
        Split s = DoSplit(path);
        EXPECT_EQ(Make(s.drive.c_str(), s.dir.c_str(), s.fname.c_str(), s.ext.c_str()), path);
    }
}

TEST(PathParts, FileNameExtensionAndRelative) {
    // "C:file" is not relative although no separator follows its drive. In "ab:c" the colon still
    // starts the file name but does not make the path absolute, so the two functions treat it
    // differently.
    struct Case {
        const wchar_t* path;
        const wchar_t* fileName;
        const wchar_t* extension;
        bool relative;
    } cases[] = {
        {L"C:\\dir.x\\file.tar.gz", L"file.tar.gz", L".gz", false},
        {L"C:file", L"file", L"", false},
        {L"dir.x/file", L"file", L"", true},
        {L"\\\\srv\\share", L"", L"", false},
        {L"\\\\srv\\share\\f.1", L"f.1", L".1", false},
        {L"/abs", L"abs", L"", false},
        {L".hidden", L".hidden", L".hidden", true},
        {L"", L"", L"", true},
        {L"ab:c", L"c", L"", true},  // a colon counts only as the second character
    };
    for (const Case& c : cases) {
        std::wstring label = c.path;
        EXPECT_EQ(std::wstring(PathGetFileName(c.path)), c.fileName) << testing::PrintToString(label);
        EXPECT_EQ(std::wstring(PathGetExtension(c.path)), c.extension) << testing::PrintToString(label);
        EXPECT_EQ(PathIsRelative(c.path), c.relative) << testing::PrintToString(label);
    }
    // Comparing pointers proves that the result is the end of this very string, 8 characters in,
    // and not some other empty string. The dot in the folder "a.b" must not be taken.
    const wchar_t* noExtension = L"C:\\a.b\\c";
    EXPECT_EQ(PathGetExtension(noExtension), noExtension + 8);  // the end of the path
    EXPECT_ASSERTS(PathGetFileName(nullptr), "path");
    EXPECT_ASSERTS(PathIsRelative(nullptr), "src");
}

TEST(PathMakeRelative, Table) {
    const unsigned W = PATH_RELATIVE_WHOLE;
    // Flags of 0 drop the last name of a path first: "C:\a\b\from.txt" and "C:\a\c\to.txt" are
    // compared as "C:\a\b" and "C:\a\c", which gives "..\c". With PATH_RELATIVE_WHOLE the file
    // name takes part as one more component.
    struct Case {
        unsigned fromFlags;
        const wchar_t* from;
        unsigned toFlags;
        const wchar_t* to;
        const wchar_t* result;  // null: no common part
    } cases[] = {
        {W, L"C:\\a\\b", W, L"C:\\a\\c\\d.txt", L"..\\c\\d.txt"},
        {W, L"C:\\x", W, L"D:\\y", nullptr},
        {W, L"C:\\a", W, L"C:\\a\\b.txt", L".\\b.txt"},
        {W, L"C:\\a", W, L"C:\\a", L"."},
        {W, L"C:\\a\\b\\c", W, L"C:\\a", L"..\\.."},
        {W, L"C:\\x", W, L"C:\\y", L"..\\y"},             // the drive with its separator
        {W, L"c:/A/B", W, L"C:\\a\\b\\file", L".\\file"},  // case and separator kinds differ
        {0, L"C:\\a\\b\\from.txt", 0, L"C:\\a\\c\\to.txt", L"..\\c"},
        {0, L"C:\\a\\from.txt", W, L"C:\\a\\sub\\to.txt", L".\\sub\\to.txt"},
        {W, L"\\\\srv\\share\\a", W, L"\\\\srv\\share\\b", L"..\\b"},
        {W, L"\\\\srv\\one", W, L"\\\\srv\\two", L"..\\two"},
        {W, L"rel\\a", W, L"rel\\b", L"..\\b"},
        {W, L"\\a", W, L"a", nullptr},
        {W, L"", W, L"C:\\a", nullptr},
        {W, L"C:\\ab", W, L"C:\\abc", L"..\\abc"},         // components, not characters
    };
    for (const Case& c : cases) {
        wchar_t dst[PATH_CHARS];
        bool ok = PathMakeRelative(dst, c.fromFlags, c.from, c.toFlags, c.to, PATH_CHARS);
        std::string label = testing::PrintToString(std::wstring(c.from)) + " -> " +
                            testing::PrintToString(std::wstring(c.to));
        EXPECT_EQ(ok, c.result != nullptr) << label;
        // A failed call must also leave dst empty, not holding a partial path.
        EXPECT_EQ(std::wstring(dst), c.result ? c.result : L"") << label;
    }
}

// Joining `from` with the relative path and folding the dots gives `to`.
TEST(PathMakeRelative, RoundTripThroughTheFolderOfFrom) {
    // All of these start with "C:", so every pair has a common part and the call below must
    // succeed, also for a path paired with itself, where the result is ".".
    const wchar_t* paths[] = {
        L"C:\\a\\b\\c", L"C:\\a\\b", L"C:\\a\\x\\y\\z.txt", L"C:\\q", L"C:\\a",
    };
    for (const wchar_t* from : paths) {
        for (const wchar_t* to : paths) {
            wchar_t relative[PATH_CHARS];
            ASSERT_TRUE(PathMakeRelative(relative, PATH_RELATIVE_WHOLE, from, PATH_RELATIVE_WHOLE, to,
                                         PATH_CHARS));
            std::vector<std::wstring> parts;
            // From "C:\a\b\c" to "C:\q" the relative path is "..\..\..\q". Joined to from, its
            // three ".." remove "c", "b" and "a", which leaves "C:\q".
            std::wstring joined = std::wstring(from) + L"\\" + relative;
            size_t start = 0;
            while (start <= joined.size()) {
                size_t end = joined.find(L'\\', start);
                // The last part has no separator after it and runs to the end of the string; start
                // then becomes size + 1, which ends the loop.
                if (end == std::wstring::npos)
                    end = joined.size();
                std::wstring part = joined.substr(start, end - start);
                // The vector cannot be empty here: a relative path has one ".." per component of
                // from beyond the common ones, and at least "C:" is common.
                if (part == L"..")
                    parts.pop_back();
                else if (part != L"." && !part.empty())
                    parts.push_back(part);
                start = end + 1;
            }
            // Puts a separator between parts but not before the first, to match the form of the
            // listed paths.
            std::wstring folded;
            for (size_t i = 0; i < parts.size(); ++i)
                folded += (i ? L"\\" : L"") + parts[i];
            EXPECT_EQ(folded, to) << testing::PrintToString(std::wstring(from)) << " "
                                  << testing::PrintToString(std::wstring(relative));
        }
    }
}

TEST(PathMakeRelative, TooSmallABufferGivesNothing) {
    wchar_t dst[6];
    // "..\c\d.txt" needs 10 characters and a terminator, so it does not fit in 6 and nothing is
    // given. "..\c" needs 5 in all and fits.
    EXPECT_FALSE(PathMakeRelative(dst, PATH_RELATIVE_WHOLE, L"C:\\a\\b", PATH_RELATIVE_WHOLE,
                                  L"C:\\a\\c\\d.txt", 6));
    EXPECT_EQ(std::wstring(dst), L"");
    EXPECT_TRUE(PathMakeRelative(dst, PATH_RELATIVE_WHOLE, L"C:\\a\\b", PATH_RELATIVE_WHOLE,
                                 L"C:\\a\\c", 6));
    EXPECT_EQ(std::wstring(dst), L"..\\c");

    EXPECT_ASSERTS(PathMakeRelative(nullptr, 0, L"a", 0, L"a", 4), "dst");
    EXPECT_ASSERTS(PathMakeRelative(dst, 0, nullptr, 0, L"a", 4), "from");
    EXPECT_ASSERTS(PathMakeRelative(dst, 0, L"a", 0, nullptr, 4), "to");
    EXPECT_ASSERTS(PathMakeRelative(dst, 0, L"a", 0, L"a", 0), "dstChars");
}

// The editing functions over one table: each row gives a source and what
// every function makes of it.
TEST(PathEdit, Table) {
    // In the third row only the last extension is affected: "y.tar.gz" loses ".gz" and keeps
    // ".tar". The row with '/' shows that the result is rebuilt with '\' even where no part
    // changes.
    struct Case {
        const wchar_t* src;
        const wchar_t* directory;
        const wchar_t* fileName;
        const wchar_t* noExtension;
        const wchar_t* withBak;         // PathSetExtension with "bak"
        const wchar_t* defaultDat;      // PathSetDefaultExtension with "dat"
    } cases[] = {
        {L"a\\b.txt", L"a\\", L"b.txt", L"a\\b", L"a\\b.bak", L"a\\b.txt"},
        {L"a\\b", L"a\\", L"b", L"a\\b", L"a\\b.bak", L"a\\b.dat"},
        {L"C:\\x\\y.tar.gz", L"C:\\x\\", L"y.tar.gz", L"C:\\x\\y.tar", L"C:\\x\\y.tar.bak", L"C:\\x\\y.tar.gz"},
        {L"C:name", L"C:", L"name", L"C:name", L"C:name.bak", L"C:name.dat"},
        {L"dir.d/file", L"dir.d\\", L"file", L"dir.d\\file", L"dir.d\\file.bak", L"dir.d\\file.dat"},
        {L"\\\\srv\\share\\f.x", L"\\\\srv\\share\\", L"f.x", L"\\\\srv\\share\\f", L"\\\\srv\\share\\f.bak",
         L"\\\\srv\\share\\f.x"},
    };
    for (const Case& c : cases) {
        wchar_t dst[PATH_CHARS];
        PathGetDirectory(dst, c.src, PATH_CHARS);
        EXPECT_STREQ(dst, c.directory) << c.src;
        PathCopyFileName(dst, c.src, PATH_CHARS);
        EXPECT_STREQ(dst, c.fileName) << c.src;
        PathRemoveExtension(dst, c.src, PATH_CHARS);
        EXPECT_STREQ(dst, c.noExtension) << c.src;
        PathSetExtension(dst, c.src, L"bak", PATH_CHARS);
        EXPECT_STREQ(dst, c.withBak) << c.src;
        // The same result is expected with and without the dot, since PathMake adds one only when
        // it is missing.
        PathSetExtension(dst, c.src, L".bak", PATH_CHARS);
        EXPECT_STREQ(dst, c.withBak) << c.src;
        PathSetDefaultExtension(dst, c.src, L"dat", PATH_CHARS);
        EXPECT_STREQ(dst, c.defaultDat) << c.src;
        // In place.
        StrCopy(dst, c.src, PATH_CHARS);
        // Source and output are one buffer here, which works because the source is split into
        // local copies before dst is written.
        PathSetDefaultExtension(dst, dst, L"dat", PATH_CHARS);
        EXPECT_STREQ(dst, c.defaultDat) << c.src;
    }
}

TEST(PathEdit, CombineJoinsWithOneSeparatorEvenInPlace) {
    // An empty directory adds no separator, so the name stands alone, while an empty file name
    // still leaves the directory with its trailing separator.
    struct Case {
        const wchar_t* directory;
        const wchar_t* fileName;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
        {L"C:\\a\\", L"b.txt", L"C:\\a\\b.txt"},
        {L"C:\\a", L"\\b.txt", L"C:\\a\\b.txt"},
        {L"", L"b.txt", L"b.txt"},
        {L"a", L"", L"a\\"},
    };
    for (const Case& c : cases) {
        wchar_t dst[PATH_CHARS];
        PathCombine(dst, c.directory, c.fileName, PATH_CHARS);
        EXPECT_STREQ(dst, c.joined);
        // The call before overwrote dst, so it is filled again, first with the directory and then
        // with the file name, to try both inputs as the output buffer.
        StrCopy(dst, c.directory, PATH_CHARS);
        PathCombine(dst, dst, c.fileName, PATH_CHARS);
        EXPECT_STREQ(dst, c.joined) << "directory in dst";
        StrCopy(dst, c.fileName, PATH_CHARS);
        PathCombine(dst, c.directory, dst, PATH_CHARS);
        EXPECT_STREQ(dst, c.joined) << "file name in dst";
    }
    // The cut falls inside the directory: "C:\fold" is 7 characters plus the terminator, and
    // neither the separator nor the file name gets in.
    wchar_t small[8];
    PathCombine(small, L"C:\\folder", L"file", 8);
    EXPECT_STREQ(small, L"C:\\fold");
}

TEST(PathEdit, ChecksItsArguments) {
    wchar_t dst[PATH_CHARS];
    // The calls are spread over the editing functions, with one bad argument in each. The last two
    // pass dst as the extension, which is refused even though dst may be the source.
    EXPECT_ASSERTS(PathGetDirectory(nullptr, L"a", PATH_CHARS), "dst");
    EXPECT_ASSERTS(PathCopyFileName(dst, nullptr, PATH_CHARS), "src");
    EXPECT_ASSERTS(PathRemoveExtension(dst, L"a", 0), "dstChars");
    EXPECT_ASSERTS(PathSetExtension(dst, L"a", dst, PATH_CHARS), "dst != ext");
    EXPECT_ASSERTS(PathSetDefaultExtension(dst, L"a", dst, PATH_CHARS), "dst != ext");
}

TEST(PathEdit, ProgramDirectoryHoldsTheProgram) {
    wchar_t dir[PATH_CHARS];
    PathGetProgramDirectory(dir, PATH_CHARS);
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    const unsigned length = StrLen(dir);
    // Stops the test on an empty directory, because length - 1 would wrap in the index below.
    ASSERT_GT(length, 0u);
    EXPECT_TRUE(PathIsSlash(dir[length - 1]));
    // The directory must be the leading part of the program's path, and what follows it must be
    // exactly the file name, so the two together lose no character.
    EXPECT_EQ(StrCmpI(dir, program, length), 0);
    EXPECT_STREQ(program + length, PathGetFileName(program));
}

TEST(ProgramIdentity, Values) {
    EXPECT_EQ(ProgramGetId(), 1u);
    EXPECT_EQ(ProgramGetBuild(), 37286u);
    // The same number as above in hexadecimal.
    EXPECT_EQ(ProgramGetBuild(), 0x91A6u);
    // Holds for an image that has not been stamped; a stamped one returns its own id.
    EXPECT_EQ(ProgramGetFileId(), 381360u);
    EXPECT_STREQ(ProgramGetCode(), L"vh1");
    EXPECT_STREQ(ProgramGetShortName(), L"Vh");
    EXPECT_STREQ(ProgramGetName(), L"Varnholt");
}

}  // namespace
