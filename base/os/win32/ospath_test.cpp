/*
 * Runs the path, folder, file and search functions against real files in a temporary folder and
 * compares their results with what direct Windows calls report. One fixture owns the folder and
 * chooses the road from the test parameter; a second adds a small file tree for the search tests.
 * Test files are created with the wide Windows calls whichever road is under test, so a failure
 * points at the tested function. Tests that change the process's current directory must put it
 * back, as that state is shared. The last two tests need no folder and run once, outside the two
 * roads.
 */
#include "base/os/ospath.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include "base/os/osapp.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/str.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The road each run of a test takes: [false] the wide calls, [true] the
// Windows 9x (ANSI) ones.
const OsTestHooks PATH_ROADS[2] = {{false}, {true}};

// The first comparison matters: INVALID_FILE_ATTRIBUTES has every bit set, so a missing path would
// otherwise pass the directory test too.
bool IsDirectory(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A fresh folder under the temporary folder, removed afterwards. Runs every
// test both through the wide calls and through the Windows 9x (ANSI) road.
class PathFs : public testing::TestWithParam<bool> {
protected:
    // The folder is made and checked before the road is switched. The bool parameter serves as the
    // index: false takes PATH_ROADS[0], true takes PATH_ROADS[1].
    void SetUp() override {
        m_temp = std::make_unique<vhtest::TempDir>(L"vh_path_test");
        m_root = m_temp->Path();
        ASSERT_TRUE(IsDirectory(m_root));
        OsSetTestHooks(&PATH_ROADS[GetParam()]);
    }
    // The hooks are cleared first, so the next test starts on the default road. Resetting m_temp
    // then has to make the folder disappear. Windows won't remove a folder that is a process's
    // current directory, so a test that moves into m_root must move out before it ends.
    void TearDown() override {
        OsSetTestHooks(nullptr);
        m_temp.reset();
        EXPECT_FALSE(IsDirectory(m_root));
    }

    std::wstring At(const std::wstring& relative) const { return m_root + L"\\" + relative; }

    // Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves only this helper,
    // not the calling test. An existing file is overwritten, and attributes of 0 leave it a normal
    // file.
    void WriteFile(const std::wstring& relative, const std::string& content, DWORD attributes = 0) {
        HANDLE file = CreateFileW(At(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << testing::PrintToString(relative);
        // Windows requires somewhere to store the byte count when no OVERLAPPED is passed, even
        // though it isn't read here. The call below needs its :: because this method hides the
        // Windows function of the same name.
        DWORD written;
        ::WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
        CloseHandle(file);
        // Set only once the content is written and the handle closed.
        if (attributes)
            SetFileAttributesW(At(relative).c_str(), attributes);
    }

    // Creates one level only, so a parent has to be made before its child. It fails the test if
    // the folder already exists.
    void MakeDir(const std::wstring& relative, DWORD attributes = 0) {
        ASSERT_TRUE(CreateDirectoryW(At(relative).c_str(), nullptr));
        if (attributes)
            SetFileAttributesW(At(relative).c_str(), attributes);
    }

    std::unique_ptr<vhtest::TempDir> m_temp;
    // A copy of the path, since TearDown still needs it after m_temp is gone.
    std::wstring m_root;
};

TEST_P(PathFs, FullPaths) {
    wchar_t current[PATH_CHARS];
    ASSERT_GT(OsGetCurrentDirectory(PATH_CHARS, current), 0u);
    wchar_t full[PATH_CHARS];
    EXPECT_TRUE(PathFromString(full, L"x\\..\\y.txt", PATH_CHARS));
    std::wstring expected = current;
    if (expected.back() != L'\\')
        expected += L'\\';
    EXPECT_EQ(std::wstring(full), expected + L"y.txt");

    // The same buffer in and out.
    wchar_t same[PATH_CHARS] = L"C:\\a\\.\\b\\..\\c";
    EXPECT_TRUE(PathFromString(same, same, PATH_CHARS));
    EXPECT_EQ(std::wstring(same), L"C:\\a\\c");

    // The full path has 14 characters and can't fit in 8. The # shows that the call itself emptied
    // the buffer on failure.
    wchar_t small[8] = L"#";
    EXPECT_FALSE(PathFromString(small, L"C:\\a\\long\\path", 8));
    EXPECT_EQ(small[0], L'\0');

    EXPECT_ASSERTS(PathFromString(nullptr, L"a", 4), "dst");
    EXPECT_ASSERTS(PathFromString(full, nullptr, 4), "src");
    EXPECT_ASSERTS(PathFromString(full, L"a", 0), "dstChars");
}

TEST_P(PathFs, FullPathsInAFolder) {
    MakeDir(L"base");
    std::wstring base = At(L"base");
    // Kept to prove at the end that resolving against another folder leaves the current directory
    // as it was.
    wchar_t before[PATH_CHARS];
    OsGetCurrentDirectory(PATH_CHARS, before);

    // A rooted path takes just the drive from the base: with a base of C:\t\base, \rooted becomes
    // C:\rooted. A path with a drive but no separator, such as C:drel, continues from the base
    // folder on that drive and gives C:\t\base\drel. An absolute path ignores the base.
    struct Case {
        std::wstring path;
        std::wstring full;
    } cases[] = {
        {L"f.txt", base + L"\\f.txt"},
        {L"sub\\..\\g", base + L"\\g"},
        {L"..\\h", m_root + L"\\h"},
        {L"C:\\abs\\x", L"C:\\abs\\x"},
        {L"\\rooted", base.substr(0, 2) + L"\\rooted"},
        {base.substr(0, 2) + L"drel", base + L"\\drel"},
    };
    for (const Case& c : cases) {
        wchar_t dst[PATH_CHARS];
        EXPECT_TRUE(PathFromStringInDir(dst, c.path.c_str(), PATH_CHARS, base.c_str()))
            << testing::PrintToString(c.path);
        EXPECT_EQ(std::wstring(dst), c.full);
    }
    // A base folder given with a trailing separator, or relative to the
    // current one, resolves the same.
    wchar_t dst[PATH_CHARS];
    EXPECT_TRUE(PathFromStringInDir(dst, L"f", PATH_CHARS, (base + L"\\").c_str()));
    EXPECT_EQ(std::wstring(dst), base + L"\\f");

    wchar_t missing[PATH_CHARS] = L"#";
    EXPECT_FALSE(PathFromStringInDir(missing, L"f", PATH_CHARS, At(L"nowhere").c_str()));
    EXPECT_EQ(missing[0], L'\0');
    // A base that exists but is a file must be refused as well.
    WriteFile(L"plain", "x");
    EXPECT_FALSE(PathFromStringInDir(missing, L"f", PATH_CHARS, At(L"plain").c_str()));

    wchar_t after[PATH_CHARS];
    OsGetCurrentDirectory(PATH_CHARS, after);
    EXPECT_EQ(std::wstring(after), std::wstring(before));

    EXPECT_ASSERTS(PathFromStringInDir(dst, L"f", PATH_CHARS, nullptr), "baseDir");
    EXPECT_ASSERTS(PathFromStringInDir(dst, L"f", 0, base.c_str()), "dstChars");
    EXPECT_ASSERTS(PathFromStringInDir(dst, nullptr, PATH_CHARS, base.c_str()), "path");
}

TEST_P(PathFs, CreateDirectoryCodes) {
    MakeDir(L"exists");
    WriteFile(L"file", "data");
    // The rows share one folder and run in order, so moving them changes the results. a\b\c first
    // fails because its parents are missing, then succeeds with PATH_CREATE_ALL_LEVELS, and the
    // row after it adds d using forward slashes and a trailing one.
    struct Case {
        std::wstring path;
        uint32_t flags;
        uint32_t result;
    } cases[] = {
        {L"exists", 0, PATH_CREATE_OK},
        {L"exists\\", 0, PATH_CREATE_OK},
        {L"exists", PATH_CREATE_FAIL_IF_EXISTS, PATH_CREATE_EXISTS},
        {L"file", 0, PATH_CREATE_NOT_A_FOLDER},
        {L"new", 0, PATH_CREATE_OK},
        {L"a\\b\\c", 0, PATH_CREATE_FAILED},
        {L"a\\b\\c", PATH_CREATE_ALL_LEVELS, PATH_CREATE_OK},
        {L"a/b/c/d/", PATH_CREATE_ALL_LEVELS, PATH_CREATE_OK},
        {L"f1\\f2\\name.txt", PATH_CREATE_ALL_LEVELS | PATH_CREATE_FILE_PATH, PATH_CREATE_OK},
        {L"file\\sub", PATH_CREATE_ALL_LEVELS, PATH_CREATE_FAILED},
        // Raw Windows errors.
        {L"exists", PATH_CREATE_RAW_ERROR, 0},
        {L"exists", PATH_CREATE_RAW_ERROR | PATH_CREATE_FAIL_IF_EXISTS, ERROR_ALREADY_EXISTS},
        {L"file", PATH_CREATE_RAW_ERROR, ERROR_ALREADY_EXISTS},
        {L"x\\y", PATH_CREATE_RAW_ERROR, ERROR_PATH_NOT_FOUND},
        {L"raw", PATH_CREATE_RAW_ERROR, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathCreateDirectory(At(c.path).c_str(), c.flags), c.result)
            << testing::PrintToString(c.path) << " flags " << c.flags;
    }
    EXPECT_TRUE(IsDirectory(At(L"a\\b\\c")));
    EXPECT_TRUE(IsDirectory(At(L"a\\b\\c\\d")));
    EXPECT_TRUE(IsDirectory(At(L"f1\\f2")));
    // With PATH_CREATE_FILE_PATH the last part counts as a file name, so only f1\f2 is created.
    EXPECT_FALSE(IsDirectory(At(L"f1\\f2\\name.txt")));
    EXPECT_TRUE(IsDirectory(At(L"raw")));

    // 300 characters exceed both the 255 allowed for one name and the 260 of MAX_PATH. The raw
    // error is only required to be nonzero, not a particular code.
    std::wstring tooLong = At(std::wstring(300, L'l'));
    EXPECT_EQ(PathCreateDirectory(tooLong.c_str(), 0), PATH_CREATE_FAILED);
    EXPECT_NE(PathCreateDirectory(tooLong.c_str(), PATH_CREATE_RAW_ERROR), 0u);
}

TEST_P(PathFs, DeleteDirectoriesAndFiles) {
    ASSERT_EQ(PathCreateDirectory(At(L"keep\\p1\\p2\\p3").c_str(), PATH_CREATE_ALL_LEVELS), 0u);
    WriteFile(L"keep\\stay.txt", "x");

    // Not empty: nothing is removed.
    EXPECT_FALSE(PathDeleteDirectory(At(L"keep\\p1\\p2").c_str(), 0));
    // Parents go until one is not empty.
    EXPECT_TRUE(PathDeleteDirectory(At(L"keep\\p1\\p2\\p3").c_str(), PATH_DELETE_PARENTS));
    // p3, p2 and p1 are removed in turn, and the climb stops at keep, which still holds stay.txt.
    // Stopping there counts as success.
    EXPECT_FALSE(IsDirectory(At(L"keep\\p1")));
    EXPECT_TRUE(IsDirectory(At(L"keep")));

    // The folder of a file path.
    ASSERT_EQ(PathCreateDirectory(At(L"q1\\q2").c_str(), PATH_CREATE_ALL_LEVELS), 0u);
    // gone.txt was never created: the flag just drops the last part of the path, so q2 is what
    // gets deleted.
    EXPECT_TRUE(PathDeleteDirectory(At(L"q1\\q2\\gone.txt").c_str(), PATH_DELETE_FILE_PATH));
    EXPECT_FALSE(IsDirectory(At(L"q1\\q2")));
    // q1 is now empty too, but stays because PATH_DELETE_PARENTS was not given.
    EXPECT_TRUE(IsDirectory(At(L"q1")));

    // A file is not a folder.
    EXPECT_FALSE(PathDeleteDirectory(At(L"keep\\stay.txt").c_str(), 0));
    EXPECT_TRUE(PathIsFile(At(L"keep\\stay.txt").c_str()));
    EXPECT_FALSE(PathIsFile(At(L"keep").c_str()));
    EXPECT_FALSE(PathIsFile(At(L"none").c_str()));
    EXPECT_TRUE(PathDeleteFile(At(L"keep\\stay.txt").c_str()));
    EXPECT_FALSE(PathIsFile(At(L"keep\\stay.txt").c_str()));
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(PathDeleteFile(At(L"keep\\stay.txt").c_str()));
    EXPECT_ASSERTS(PathDeleteDirectory(nullptr, 0), "path");
}

TEST_P(PathFs, FileWrappers) {
    WriteFile(L"one", "1");
    EXPECT_TRUE(OsMoveFile(At(L"one").c_str(), At(L"two").c_str()));
    EXPECT_FALSE(PathIsFile(At(L"one").c_str()));
    EXPECT_TRUE(OsSetFileAttributes(At(L"two").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(OsGetFileAttributes(At(L"two").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(OsDeleteFile(At(L"two").c_str()));  // read-only
    // The read-only attribute must be cleared before the delete can succeed.
    EXPECT_TRUE(OsSetFileAttributes(At(L"two").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(OsDeleteFile(At(L"two").c_str()));
    EXPECT_EQ(OsGetFileAttributes(At(L"two").c_str()), INVALID_FILE_ATTRIBUTES);

    wchar_t before[PATH_CHARS];
    OsGetCurrentDirectory(PATH_CHARS, before);
    EXPECT_TRUE(OsSetCurrentDirectory(m_root.c_str()));
    wchar_t now[PATH_CHARS];
    // On success the result is the length without the terminator.
    EXPECT_EQ(OsGetCurrentDirectory(PATH_CHARS, now), m_root.size());
    EXPECT_EQ(std::wstring(now), m_root);
    // When the buffer is too small, the result is the size needed instead, so a result not below
    // the buffer size signals failure.
    EXPECT_GE(OsGetCurrentDirectory(4, now), 4u);  // too small
    // Has to happen before TearDown, which can't remove the folder while it is current.
    EXPECT_TRUE(OsSetCurrentDirectory(before));
    EXPECT_FALSE(OsSetCurrentDirectory(At(L"missing").c_str()));
    EXPECT_ASSERTS(OsSetCurrentDirectory(nullptr), "dir");
}

// Adds a tree with plain, hidden and system files, two nested plain folders and a hidden folder
// holding a file that isn't hidden itself, so that flags and recursion can be told apart.
class PathFind : public PathFs {
protected:
    void SetUp() override {
        // Must come first, because the helpers below build their paths from m_root.
        PathFs::SetUp();
        WriteFile(L"a.txt", "12345");
        WriteFile(L"b.dat", "");
        WriteFile(L"hid.txt", "", FILE_ATTRIBUTE_HIDDEN);
        WriteFile(L"sys.txt", "", FILE_ATTRIBUTE_SYSTEM);
        MakeDir(L"sub");
        WriteFile(L"sub\\c.txt", "abc");
        MakeDir(L"sub\\deeper");
        WriteFile(L"sub\\deeper\\d.txt", "");
        MakeDir(L"hiddendir", FILE_ATTRIBUTE_HIDDEN);
        WriteFile(L"hiddendir\\e.txt", "");
    }

    // The matches' paths relative to the root, sorted.
    std::vector<std::wstring> Find(const std::wstring& pattern, uint32_t flags) {
        TArray<PathFindEntry> entries;
        PathFindFiles(&entries, At(pattern).c_str(), flags);
        std::vector<std::wstring> names;
        std::wstring prefix = m_root + L"\\";
        for (unsigned i = 0; i < entries.Count(); ++i) {
            std::wstring path = entries[i].path;
            EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << testing::PrintToString(path);
            names.push_back(path.substr(prefix.size()));
        }
        // The order in which a file system lists names isn't fixed, so the expected lists in the
        // test table have to be written in sorted order as well.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(PathFind, FlagsSelectTheMatches) {
    using Names = std::vector<std::wstring>;
    // PATH_FIND_HIDDEN and PATH_FIND_SYSTEM widen a search rather than restrict it: a.txt stays in
    // the list. Without PATH_FIND_HIDDEN, recursion doesn't enter hiddendir, so e.txt is missed
    // although it isn't hidden. The pattern **.txt recurses without PATH_FIND_RECURSE. Flags of 0
    // choose neither files nor folders and match nothing.
    struct Case {
        std::wstring pattern;
        uint32_t flags;
        Names names;
    } cases[] = {
        {L"*.txt", PATH_FIND_FILES, {L"a.txt"}},
        {L"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN, {L"a.txt", L"hid.txt"}},
        {L"*.txt", PATH_FIND_FILES | PATH_FIND_SYSTEM, {L"a.txt", L"sys.txt"}},
        {L"*", PATH_FIND_FILES, {L"a.txt", L"b.dat"}},
        {L"*", PATH_FIND_DIRECTORIES, {L"sub"}},
        {L"*", PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN, {L"hiddendir", L"sub"}},
        {L"*", PATH_FIND_FILES | PATH_FIND_DIRECTORIES, {L"a.txt", L"b.dat", L"sub"}},
        {L"*.txt", PATH_FIND_FILES | PATH_FIND_RECURSE, {L"a.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}},
        {L"*.txt", PATH_FIND_FILES | PATH_FIND_RECURSE | PATH_FIND_HIDDEN,
         {L"a.txt", L"hid.txt", L"hiddendir\\e.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}},
        {L"**.txt", PATH_FIND_FILES, {L"a.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}},
        {L"*", PATH_FIND_DIRECTORIES | PATH_FIND_RECURSE, {L"sub", L"sub\\deeper"}},
        {L"c.txt", PATH_FIND_FILES, {}},
        {L"sub\\*.txt", PATH_FIND_FILES, {L"sub\\c.txt"}},
        {L"*.none", PATH_FIND_FILES | PATH_FIND_RECURSE, {}},
        {L"*", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.pattern, c.flags), c.names)
            << testing::PrintToString(c.pattern) << " flags " << c.flags;
    }
}

TEST_P(PathFind, EntriesDescribeTheMatch) {
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, At(L"*").c_str(), PATH_FIND_FILES | PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN);
    // a.txt, b.dat, hid.txt, hiddendir and sub; sys.txt is left out because PATH_FIND_SYSTEM isn't
    // set.
    ASSERT_EQ(entries.Count(), 5u);
    for (unsigned i = 0; i < entries.Count(); ++i) {
        const PathFindEntry& entry = entries[i];
        std::wstring name = PathGetFileName(entry.path);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(entry.path, GetFileExInfoStandard, &data));
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        uint64_t written = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(entry.lastWriteTime, written);
        EXPECT_EQ(entry.reserved, 0u);
        if (name == L"a.txt") {
            // An entry's flags use the same bits as the search flags, but describe only this
            // match, not what was asked for.
            EXPECT_EQ(entry.flags, PATH_FIND_FILES);
            EXPECT_EQ(entry.size, 5u);
        } else if (name == L"hid.txt") {
            EXPECT_EQ(entry.flags, PATH_FIND_FILES | PATH_FIND_HIDDEN);
        } else if (name == L"hiddendir") {
            EXPECT_EQ(entry.flags, PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN);
        } else if (name == L"sub") {
            EXPECT_EQ(entry.flags, PATH_FIND_DIRECTORIES);
        } else {
            EXPECT_EQ(name, L"b.dat");
            EXPECT_EQ(entry.size, 0u);
        }
    }

    // Entries are appended to what the array holds.
    PathFindFiles(&entries, At(L"sub\\*.txt").c_str(), PATH_FIND_FILES);
    // The five entries from before plus sub\c.txt; deeper\d.txt isn't reached without recursion.
    EXPECT_EQ(entries.Count(), 6u);
}

TEST_P(PathFind, MissingFolderFindsNothing) {
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, At(L"nowhere\\*.txt").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    EXPECT_EQ(entries.Count(), 0u);
    // The last error tells a missing folder from a folder without matches. It must be read before
    // another Windows call can replace it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// testing::Bool() supplies false and true, so each test of the fixture runs once per road.
// PathFind needs its own line, because gtest doesn't carry parameters or tests over from a base
// fixture.
INSTANTIATE_TEST_SUITE_P(WideAndAnsi, PathFs, testing::Bool());
INSTANTIATE_TEST_SUITE_P(WideAndAnsi, PathFind, testing::Bool());

TEST(PathProgram, ModuleAndProgramFiles) {
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    EXPECT_FALSE(PathIsRelative(program));
    // Ties the test to the name of its executable; a renamed test program needs this line changed.
    // Case is ignored.
    EXPECT_EQ(StrCmpI(PathGetFileName(program), L"base_os_win32_tests.exe"), 0);
    EXPECT_TRUE(PathIsFile(program));
    wchar_t module[PATH_CHARS];
    PathGetModuleDirectory(module, PATH_CHARS);
    EXPECT_EQ(std::wstring(module), std::wstring(program));

    wchar_t small[8] = L"#";
    PathGetProgramFileName(small, 8);
    EXPECT_EQ(small[0], L'\0');
    // 0x10 is not a loaded module. The buffer still holds a path from above, so an empty string
    // shows that the failure cleared it.
    PathGetModuleFileName((OsModule)(uintptr_t)0x10, module, PATH_CHARS);
    EXPECT_EQ(module[0], L'\0');
    EXPECT_ASSERTS(PathGetModuleFileName(nullptr, nullptr, 4), "dst");
    EXPECT_ASSERTS(PathGetModuleFileName(nullptr, module, 0), "dstChars");

    wchar_t before[PATH_CHARS];
    // Saved so that the directory change below doesn't leak into later tests.
    OsGetCurrentDirectory(PATH_CHARS, before);
    EXPECT_TRUE(PathSetCurrentToProgramDir());
    wchar_t now[PATH_CHARS];
    OsGetCurrentDirectory(PATH_CHARS, now);
    *const_cast<wchar_t*>(PathGetFileName(program)) = 0;
    // The line above cut program off at its file name, leaving the folder with its trailing
    // separator, which the current directory lacks.
    EXPECT_EQ(std::wstring(now) + L"\\", std::wstring(program));
    OsSetCurrentDirectory(before);
}

TEST(PathProgram, SpecialFolders) {
    wchar_t personal[PATH_CHARS];
    unsigned length = GetPersonalDir(personal, PATH_CHARS);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(length, StrLen(personal));
    EXPECT_TRUE(IsDirectory(personal));
    // One character less than PATH_CHARS is already refused, so callers need a buffer of the full
    // size.
    EXPECT_ASSERTS(GetPersonalDir(personal, PATH_CHARS - 1), "chars>=MAX_PATH");

    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, PATH_CHARS);
    // More than three characters means more than a bare drive root such as C:\.
    ASSERT_GT(StrLen(temp), 3u);
    EXPECT_EQ(temp[StrLen(temp) - 1], L'\\');
    EXPECT_TRUE(IsDirectory(temp));
    if (StrLen(temp) >= 9) {
        wchar_t small[9];
        PathGetTempDir(small, 9);
        EXPECT_EQ(std::wstring(small), L"C:\\temp\\");
    }

    EXPECT_GT(OsGetDiskFreeBytes(temp), 0u);
    // Free space must also be found for a folder given without its trailing separator.
    std::wstring noSlash(temp, StrLen(temp) - 1);
    EXPECT_EQ(OsGetDiskFreeBytes(noSlash.c_str()) > 0, true);
    // Looks for a drive letter not in use, where the free space must be 0. One is enough; if Q to
    // Y are all taken, nothing is checked.
    for (wchar_t drive = L'Q'; drive <= L'Y'; ++drive) {
        wchar_t root[] = {drive, L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
            EXPECT_EQ(OsGetDiskFreeBytes(root), 0u);
            break;
        }
    }
}

}  // namespace
