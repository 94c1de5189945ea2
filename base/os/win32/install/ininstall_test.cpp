/*
 * Exercises a game's install and uninstall code on Windows, from the order in which an action list
 * applies and undoes its steps to the files, links and registry values it leaves. The list tests
 * use fake actions that append to one shared string, so the exact sequence can be compared. The
 * tests on the Install fixture work on the real registry and shell folders, keep the program
 * itself in a temporary folder, and replace the message box, running program and system version
 * through hooks. Those registry keys and links have fixed names, so two runs must not overlap. The
 * closing tests compare generated text exactly and run the self-delete batch with cmd.exe.
 */
#include "base/os/ininstall.h"

#include <shlobj.h>
#include <string>
#include <vector>
#include <windows.h>

#include "base/crypt/cptapi.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/win32/install/install_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// ---------------------------------------------------------------------------
// The action list with fake actions
// ---------------------------------------------------------------------------

class FakeAction : public CInAction {
public:
    // The log is borrowed: all actions of a list append to the same string, which must outlive
    // them and shows their relative order.
    FakeAction(uint32_t flags, char name, bool fails, std::string* log)
        : CInAction(flags), m_name(name), m_fails(fails), m_log(log) {}
    // Logs before it reports its result, so a failing action shows up as "+x" too.
    bool Apply() override {
        *m_log += std::string("+") + m_name;
        return !m_fails;
    }
    void Undo() override { *m_log += std::string("-") + m_name; }

private:
    char m_name;
    bool m_fails;
    std::string* m_log;
};

// A row with flags 0 belongs to neither scope and takes part in both.
constexpr uint32_t M = IN_ACTION_MACHINE;
constexpr uint32_t U = IN_ACTION_USER;
constexpr uint32_t OPT = IN_ACTION_OPTIONAL;

struct FakeRow {
    uint32_t flags;
    bool fails;
};

// Each row gives the flags and the outcome of actions a, b, c and so on, then the expected result,
// final scope and call sequence. In the second row b fails as the first scoped action, so the
// scope becomes per-user: c and e run, d is skipped, and b is not undone. In the fifth row e then
// fails as well, with the choice already used up, so the undo goes e, c, a and passes over d and
// b.
TEST(InActionsApply, ChoosesTheScopeAndUndoesBackward) {
    const struct {
        const char* what;
        std::vector<FakeRow> actions;  // named a, b, c ... in order
        bool result;
        uint32_t scope;
        const char* log;
    } cases[] = {
        {"all succeed machine-wide: per-user actions are skipped",
         {{0, false}, {M, false}, {U, false}, {M, false}, {U, false}},
         true, M, "+a+b+d"},
        {"a failed machine-wide action switches to the per-user scope",
         {{0, false}, {M, true}, {U, false}, {M, false}, {U, false}},
         true, U, "+a+b+c+e"},
        {"a failed per-user action first chooses the machine scope",
         {{U, true}, {M, false}, {U, false}},
         true, M, "+a+b"},
        {"a required failure undoes from the failing action back",
         {{0, false}, {M, false}, {U, false}, {0, true}, {M, false}},
         false, M, "+a+b+d-d-b-a"},
        {"the undo skips the other scope's actions",
         {{0, false}, {M, true}, {U, false}, {M, false}, {U, true}},
         false, U, "+a+b+c+e-e-c-a"},
        {"an optional failure does not stop the install",
         {{0, false}, {M, false}, {M | OPT, true}, {M, false}},
         true, M, "+a+b+c+d"},
        {"with both scopes failing the second failure stops",
         {{0, false}, {M, true}, {U, true}},
         false, U, "+a+b+c-c-a"},
    };
    for (const auto& c : cases) {
        std::string log;
        InActionList list;
        char name = 'a';
        // The name advances for skipped rows as well, so a letter always stands for a position in
        // the table and a gap in the log is a skipped action.
        for (const FakeRow& row : c.actions)
            list.Add(new FakeAction(row.flags, name++, row.fails, &log));
        uint32_t scope = 99;
        // The scope is checked for failing rows too: InActionsApply must report the scope it ended
        // in whether or not the install succeeded.
        EXPECT_EQ(InActionsApply(&list, &scope), c.result) << c.what;
        EXPECT_EQ(scope, c.scope) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
        // The list must come back empty after success and failure alike. The tests further down
        // rely on this when they fill the same list again.
        EXPECT_EQ(list.Count(), 0u) << c.what;
    }
}

TEST(InActionsUndo, UndoesFromStartBackInTheScope) {
    std::string log;
    InActionList list;
    list.Add(new FakeAction(0, 'a', false, &log));
    list.Add(new FakeAction(M, 'b', false, &log));
    list.Add(new FakeAction(U, 'c', false, &log));
    list.Add(new FakeAction(U, 'd', false, &log));
    // Index 2 is c, so d behind it is left alone. Going back, b is passed over as a machine action
    // and a, which has no scope, is undone. The list is emptied all the same, including the
    // actions that were not undone.
    InActionsUndo(&list, 2, U);
    EXPECT_EQ(log, "-c-a");
    EXPECT_EQ(list.Count(), 0u);
}

// ---------------------------------------------------------------------------
// Fixture: texts, registry and folders of a throw-away test install
// ---------------------------------------------------------------------------

const char* const TEXTS[IN_STR_COUNT] = {
    "Varnholt Test Game", "Label one", "Label two", "Choose a folder", "Folder not found:",
    "Administrator rights are needed.", "OK", "Cancel", "", "Support", "Web site",
    "http://support.example.test/", "http://www.example.test/",
    "Need %u MB, have %u MB.", "The game was uninstalled."};
const OsGuid GUID_ = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
// The last eight bytes of GUID_ print as two groups, 0102 and 030405060708, while the first three
// fields print as hexadecimal numbers.
const wchar_t GUID_TEXT[] = L"{12345678-9ABC-DEF0-0102-030405060708}";
const wchar_t FOLDER_KEY[] = L"Software\\Brennick\\Varnholt";
const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnholt";

// Any failure to open the key for reading counts as absent, not just a missing key.
bool KeyExists(HKEY root, const wchar_t* key) {
    HKEY opened;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::wstring RegString(HKEY root, const wchar_t* key, const wchar_t* value) {
    wchar_t text[MAX_PATH] = {};
    // Offering one character less than the buffer holds keeps the final zero of the initialiser in
    // place.
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    // A value of another type, or one too long for the buffer, also ends up as "(absent)", not
    // only a missing one.
    if (RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return L"(absent)";
    return text;
}

// True for folders as well as files, since only the attributes are asked for.
bool InstallExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH];
    EXPECT_TRUE(InGetFolderPath(csidl, MAX_PATH, path));
    return path;
}

// Text and caption of each box in the order shown. It is global because the hook is a plain
// function without a context argument, so SetUp has to clear it for each test.
std::vector<std::pair<std::wstring, std::wstring>> s_boxes;
// Answers OK at once, so no test waits for a user.
int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, unsigned) {
    s_boxes.emplace_back(text, caption);
    return IDOK;
}

class Install : public testing::Test {
protected:
    void SetUp() override {
        InResetForTest();
        // The reset has to come first: InInitialize asserts that the registry folder is still
        // unset, as TextsAndTheirChecks shows.
        InInitialize(TEXTS, GUID_);
        m_hooks.messageBox = RecordBox;
        SetRunning(m_dir.At(L"VhSetup.exe"));
        // Tests change m_hooks after this call and expect the change to take effect, so the
        // structure must stay in place for the whole test.
        InSetTestHooks(&m_hooks);
        s_boxes.clear();
        // A run that was cut short may have left keys behind, and a recorded "Path" would look
        // like an existing install.
        CleanRegistry();
        // Only the path is formed here. Tests that need the Game folder beforehand create it
        // themselves; the others leave that to the install.
        m_program = m_dir.At(L"Game\\Vh.exe");
    }
    // RemoveDirectoryW takes only an empty folder, so a Start-menu folder that still holds a link
    // stays.
    void TearDown() override {
        CleanRegistry();
        // The Start-menu sub-folder an uninstall leaves.
        RemoveDirectoryW((SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Varnholt Test Game").c_str());
        InResetForTest();
    }
    // The hook holds a bare pointer into m_running. Assigning a new path may move the string's
    // buffer, so the pointer has to be set again each time.
    void SetRunning(const std::wstring& path) {
        m_running = path;
        m_hooks.runningProgram = m_running.c_str();
    }
    // Both roots are cleared because the tests write to either one. The results are ignored, as a
    // key that does not exist is the normal case.
    static void CleanRegistry() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeW(root, FOLDER_KEY);
            RegDeleteTreeW(root, UNINSTALL_KEY);
        }
    }

    vhtest::TempDir m_dir{L"vh_install"};
    std::wstring m_program;
    // Tests set a member to pin an answer, and put it back to null or zero to drop the override.
    InTestHooks m_hooks = {};
    std::wstring m_running;
};

TEST_F(Install, WritesRegistersAndUninstalls) {
    const char image[] = "program image";
    wchar_t filePath[MAX_PATH];
    uint32_t scope = 0;
    ASSERT_TRUE(IInInstallActions(image, sizeof(image), m_program.c_str(), filePath, &scope));
    // The test prefix grants machine-wide writes: the machine scope wins and
    // nothing goes to the user's registry.
    EXPECT_EQ(scope, IN_ACTION_MACHINE);
    EXPECT_EQ(std::wstring(filePath), m_program);
    EXPECT_TRUE(InstallExists(m_program));
    EXPECT_TRUE(installtest::EveryoneMayOnlyReadAndRun(m_program));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, FOLDER_KEY, L"Path"), m_program);
    // "Src" records the program that ran the install, here the name SetUp gave to the hook, and
    // not the installed file.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, FOLDER_KEY, L"Src"), m_dir.At(L"VhSetup.exe"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"DisplayName"), L"Varnholt Test Game");
    // The quotes keep a path with spaces together as one argument in front of -uninstall.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"UninstallString"),
              L"\"" + m_program + L"\" -uninstall");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, FOLDER_KEY));
    const std::wstring startMenu = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Varnholt Test Game";
    EXPECT_TRUE(InstallExists(startMenu + L"\\Varnholt Test Game.lnk"));
    const std::wstring desktopLink =
        SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Varnholt Test Game.lnk";
    EXPECT_TRUE(InstallExists(desktopLink));

    wchar_t found[MAX_PATH];
    ASSERT_TRUE(InGetInstallPath(MAX_PATH, found));
    EXPECT_EQ(std::wstring(found), m_program);

    // Leftovers the uninstall removes.
    CloseHandle(CreateFileW(m_dir.At(L"Game\\Vh.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    CloseHandle(CreateFileW(m_dir.At(L"Game\\Crash.log").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    vhtest::LogCapture log;
    InUninstall();
    EXPECT_FALSE(InstallExists(m_program));
    // Windows removes a folder only when it is empty, so this also proves that Vh.dat and
    // Crash.log are gone.
    EXPECT_FALSE(InstallExists(m_dir.At(L"Game")));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, FOLDER_KEY));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
    EXPECT_FALSE(InstallExists(desktopLink));
    EXPECT_FALSE(InstallExists(startMenu + L"\\Varnholt Test Game.lnk"));
    EXPECT_TRUE(InstallExists(startMenu));  // the Start-menu sub-folder stays
    RemoveDirectoryW(startMenu.c_str());
    // Exactly one box: the closing message, with the game name as its caption.
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0].first, L"The game was uninstalled.");
    EXPECT_EQ(s_boxes[0].second, L"Varnholt Test Game");
}

TEST_F(Install, APerUserInstallIsUninstalledInItsScope) {
    // A per-user install as an account without machine rights leaves it.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FOLDER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr), ERROR_SUCCESS);
    // The size is in bytes and includes the terminating zero, hence one character more than the
    // length, times two. "Path" is written only under the user's root, which is what makes this a
    // per-user install.
    RegSetValueExW(key, L"Path", 0, REG_SZ, (const BYTE*)m_program.c_str(),
                   (DWORD)(m_program.size() + 1) * 2);
    RegCloseKey(key);
    CreateDirectoryW(m_dir.At(L"Game").c_str(), nullptr);
    CloseHandle(CreateFileW(m_program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A machine-wide value that must survive: only the final deletion of the
    // registry folder touches the machine's registry.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr), ERROR_SUCCESS);
    // Four letters and the terminating zero make 5 characters, so 10 bytes.
    RegSetValueExW(key, L"DisplayName", 0, REG_SZ, (const BYTE*)L"kept", 10);
    RegCloseKey(key);

    InUninstall();
    EXPECT_FALSE(InstallExists(m_program));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, FOLDER_KEY));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"DisplayName"), L"kept");
}

TEST_F(Install, TextsAndTheirChecks) {
    EXPECT_STREQ(InStrGet(IN_STR_SUPPORT2_URL), "http://www.example.test/");
    EXPECT_STREQ(IInStrGetLocalizedGameName(), L"Varnholt Test Game");
    EXPECT_STREQ(IInRegistryFolder(), FOLDER_KEY);
    // The text form needs 39 characters: 32 digits, 4 hyphens, 2 braces and the terminating zero.
    wchar_t guid[40];
    IInGuidString(guid, 40);
    EXPECT_STREQ(guid, GUID_TEXT);
    // IN_STR_COUNT is one past the last valid index, so it is the smallest one that must be
    // refused.
    EXPECT_ASSERTS(InStrGet(IN_STR_COUNT), "index < arrsize(s_installStrings)");
    // SetUp has already initialised the texts, so a second call without a reset in between must
    // assert.
    EXPECT_ASSERTS(InInitialize(TEXTS, GUID_), "!s_registryFolder[0]");
}

TEST_F(Install, WithoutARecordedPathUninstallDoesNothing) {
    // SetUp cleared both roots, so no "Path" is found, and the call must end without even the
    // closing message.
    InUninstall();
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(Install, OverTheRunningProgramGoesToTmp) {
    // Makes the install target the very program that is running. The new image then has to go
    // beside it as Vh.tmp, and filePath reports that name instead of the requested one.
    SetRunning(m_program);
    CreateDirectoryW(m_dir.At(L"Game").c_str(), nullptr);
    CloseHandle(CreateFileW(m_program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t filePath[MAX_PATH];
    uint32_t scope;
    ASSERT_TRUE(IInInstallActions("new", 3, m_program.c_str(), filePath, &scope));
    EXPECT_EQ(std::wstring(filePath), m_dir.At(L"Game\\Vh.tmp"));
    EXPECT_TRUE(InstallExists(filePath));
    // TearDown removes only the registry keys and an empty Start-menu folder, so the links a full
    // install makes are left for this call to take away.
    InUninstall();
}

TEST_F(Install, ALockedProgramFileIsMovedToTheNextNumber) {
    CreateDirectoryW(m_dir.At(L"Game").c_str(), nullptr);
    HANDLE old = CreateFileW(m_dir.At(L"Game\\Vh.000").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);  // Vh.000 cannot be replaced
    // Sharing deletion lets others rename the file while it is open, but without write sharing
    // they cannot overwrite it. The new image can get the name only if the old file is moved away
    // first.
    HANDLE running = CreateFileW(m_program.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0,
                                 nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    InActionList list;
    list.Add(InNewProgramAction(0, m_program.c_str(), "new", 3));
    uint32_t scope;
    EXPECT_TRUE(InActionsApply(&list, &scope));
    CloseHandle(running);
    CloseHandle(old);
    // Vh.000 is held open without any sharing, so the old program has to take the next number.
    EXPECT_TRUE(InstallExists(m_dir.At(L"Game\\Vh.001")));
    HANDLE file = CreateFileW(m_program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The buffer is larger than the three bytes expected, so remains of a longer file would show
    // up in the comparison.
    char bytes[8] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof(bytes), &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(bytes, got), "new");
}

TEST_F(Install, RefusesAnImageWhoseDigestDiffers) {
    uint8_t digest[32] = {};
    vhtest::LogCapture log;
    EXPECT_FALSE(InInstall("image", 5, digest, m_program.c_str(), true));
    // The refusal must come before anything is written: no folder here and no registry key below.
    EXPECT_FALSE(InstallExists(m_dir.At(L"Game")));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, FOLDER_KEY));
    EXPECT_EQ(log.Count(0, L"Install: the program image's SHA-256 does not match"), 1u);
}

// An action that cannot make its file logs the call that failed, with the
// file's path.
TEST_F(Install, AFailedActionNamesTheCallAndTheFile) {
    // The folder is never created, so each action fails at the call that should make its file.
    const std::wstring missing = m_dir.At(L"Missing");
    struct Case {
        const wchar_t* name;
        // A plain function pointer is enough because the lambdas capture nothing; the folder
        // reaches them as an argument.
        CInAction* (*make)(const std::wstring& folder);
        const wchar_t* call;
        const wchar_t* file;
    };
    const Case cases[] = {
        {L"program",
         [](const std::wstring& folder) {
             // The joined path is a temporary that ends with this statement, so the action must
             // not go on using the pointer in Apply.
             return InNewProgramAction(0, (folder + L"\\Vh.exe").c_str(), "new", 3);
         },
         L"CreateFile", L"Vh.exe"},
        {L"shortcut",
         [](const std::wstring& folder) {
             return InNewShortcutAction(0, folder.c_str(), L"Play", L"C:\\Vh.exe", L"");
         },
         L"IPersistFile::Save", L"Play.lnk"},
        {L"Internet shortcut",
         [](const std::wstring& folder) {
             return InNewUrlAction(0, folder.c_str(), L"Site", "https://example.com/");
         },
         L"IPersistFile::Save", L"Site.url"},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        InActionList list;
        list.Add(c.make(missing));
        uint32_t scope;
        EXPECT_FALSE(InActionsApply(&list, &scope)) << c.name;
        // The error number differs between systems, so only the text in front of it is compared,
        // as in "CreateFile failed, error ".
        const std::wstring begins = std::wstring(c.call) + L" failed, error ";
        const std::wstring path = L"path '" + missing + L"\\" + c.file + L"'";
        unsigned named = 0;
        for (const auto& [severity, text] : log.Lines()) {
            if (severity == 2 && text.compare(0, begins.size(), begins) == 0 &&
                text.find(path) != std::wstring::npos)
                ++named;
        }
        // Exactly one line has to carry both the call and the full path, so a failure logged twice
        // is as wrong as one without its file.
        EXPECT_EQ(named, 1u) << c.name;
    }
    // A failing action must not create the folder as a side effect either.
    EXPECT_FALSE(InstallExists(missing));
}

TEST_F(Install, TerritoryAndChapterGoWherePathIs) {
    // The two empty answers differ: -1 when neither root has the registry folder, 0 once a folder
    // exists but holds no territory.
    EXPECT_EQ(InGetTerritory(), -1);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FOLDER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(InGetTerritory(), 0);
    InSetTerritory(3);  // no "Path" anywhere: written nowhere
    EXPECT_EQ(InGetTerritory(), 0);

    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, FOLDER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr), ERROR_SUCCESS);
    // The sizes count bytes with the terminating zero: 11 characters and the zero make 24, and the
    // three of "D:\" make 8.
    RegSetValueExW(key, L"Path", 0, REG_SZ, (const BYTE*)L"C:\\x\\Vh.exe", 24);
    RegSetValueExW(key, L"CD", 0, REG_SZ, (const BYTE*)L"D:\\", 8);
    RegCloseKey(key);
    // Both registry folders exist now, but only the machine's has "Path", so the territory and the
    // chapter are written there.
    InSetTerritory(7);
    InSetChapter(2);
    EXPECT_EQ(InGetTerritory(), 7);  // the user's folder lacks it: the machine's answers
    // A chapter gets a value of its own, with the number in its name and "1" as its text.
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, FOLDER_KEY, L"Chapter 2"), L"1");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, FOLDER_KEY, L"Chapter 2"), L"(absent)");
    wchar_t cd[MAX_PATH];
    InGetCdPath(cd, MAX_PATH);
    EXPECT_STREQ(cd, L"D:\\");
}

TEST_F(Install, ElevationIsNotAskedBeforeVista) {
    // Version 5.1 comes before Vista, which introduced the elevation prompt, so the check must
    // pass without asking.
    m_hooks.windowsMajor = 5;
    m_hooks.windowsMinor = 1;
    EXPECT_TRUE(InCheckElevation());
    m_hooks.windowsMajor = m_hooks.windowsMinor = 0;
    // The test prefix's account is an administrator.
    EXPECT_TRUE(InCheckElevation());
    // Neither of the two passing checks may have marked the program for a re-run.
    EXPECT_FALSE(InElevationMarkedForTest());
}

// The query answers without marking a re-run or asking the user; the seam
// decides in tests.
TEST_F(Install, TheElevationQueryChangesNothing) {
    m_hooks.isElevated = [] { return true; };
    EXPECT_TRUE(InIsElevated());
    m_hooks.isElevated = [] { return false; };
    EXPECT_FALSE(InIsElevated());
    m_hooks.isElevated = nullptr;
    // The system's own answer depends on the account running the test, so two calls are compared
    // with each other and not with a fixed value.
    const bool elevated = InIsElevated();
    EXPECT_EQ(InIsElevated(), elevated) << "a stable answer";
    EXPECT_FALSE(InElevationMarkedForTest());
    EXPECT_TRUE(s_boxes.empty());
}

TEST_F(Install, UserDataPath) {
    m_hooks.windowsMajor = 5;
    m_hooks.windowsMinor = 1;
    wchar_t path[MAX_PATH];
    InGetUserDataPath(path, MAX_PATH);
    // Before Vista the data stays in the folder of the running program, which is the temporary
    // folder here. For 6.1 the path below lies in the user's documents, in a sub-folder named
    // after the game.
    EXPECT_EQ(std::wstring(path), m_dir.Path());
    m_hooks.windowsMajor = 6;
    m_hooks.windowsMinor = 1;
    InGetUserDataPath(path, MAX_PATH);
    EXPECT_EQ(SpecialFolder(CSIDL_PERSONAL) + L"\\Varnholt Test Game", path);
}

// ---------------------------------------------------------------------------
// Game Explorer and Media Center
// ---------------------------------------------------------------------------

TEST_F(Install, GameExplorerTasksAreMadeAndRemoved) {
    const std::wstring tasks =
        SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Microsoft\\Windows\\GameExplorer\\" + GUID_TEXT;
    // Pinned to false so that the Media Center actions play no part, whatever system runs the
    // test.
    m_hooks.isMediaCenter = [] { return false; };
    InActionList list;
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    uint32_t scope;
    ASSERT_TRUE(InActionsApply(&list, &scope));
    EXPECT_EQ(scope, IN_ACTION_MACHINE);
    EXPECT_TRUE(InstallExists(tasks + L"\\PlayTasks\\0\\Play.lnk"));
    EXPECT_TRUE(InstallExists(tasks + L"\\SupportTasks\\0"));
    EXPECT_TRUE(InstallExists(tasks + L"\\SupportTasks\\1"));

    // Removing the game from Game Explorer: done where the system offers
    // it, else skipped with a log line; the task folders go either way.
    vhtest::LogCapture log;
    // Applying emptied the list, so the actions are built anew. Their undo therefore has to work
    // from what it finds on the system and cannot depend on anything an earlier Apply remembered.
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    // The undo starts at the last action. The list must not be empty here, because Count() - 1
    // would then be no valid index.
    InActionsUndo(&list, list.Count() - 1, IN_ACTION_MACHINE);
    EXPECT_FALSE(InstallExists(tasks));
    const unsigned skipped = log.Count(2, L"CoCreateInstance (Game Explorer) failed");
    const unsigned refused = log.Count(2, L"IGameExplorer::RemoveGame failed");
    // The two messages exclude each other: either the Game Explorer object could not be created,
    // or it was created and refused the removal.
    EXPECT_LE(skipped + refused, 1u);
    // The test passes in all three situations, so the output tells which one was met.
    printf("Game Explorer on this system: %s\n",
           skipped ? "not offered (skipped)" : refused ? "offered, game unknown" : "removed");
}

TEST_F(Install, LegacyGameExplorerRecordsTheUpgradeKeys) {
    m_hooks.isMediaCenter = [] { return false; };
    const std::wstring key =
        std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
                     L"GamesToFindOnWindowsUpgrade\\") + GUID_TEXT;
    InActionList list;
    // The last argument selects the legacy way, which records the program and its folder under a
    // key named by the GUID.
    InAddGameExplorerActions(&list, m_program.c_str(), true);
    uint32_t scope;
    ASSERT_TRUE(InActionsApply(&list, &scope));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, key.c_str(), L"GDFBinaryPath"), m_program);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, key.c_str(), L"GameInstallPath"), m_dir.At(L"Game"));
    InAddGameExplorerActions(&list, m_program.c_str(), true);
    InActionsUndo(&list, list.Count() - 1, scope);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key.c_str()));
}

TEST_F(Install, MediaCenterEntryOnlyOnAMediaCenterEdition) {
    const std::wstring entries = SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Media Center Programs";
    const std::wstring entry = entries + L"\\Varnholt Test Game.mcl";
    // The Media Center entry comes with a link in the Game folder, and no program action is in
    // this list to create that folder.
    CreateDirectoryW(m_dir.At(L"Game").c_str(), nullptr);

    // What this system says (Wine is no Media Center edition): skipped.
    m_hooks.isMediaCenter = nullptr;
    InActionList list;
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    uint32_t scope;
    ASSERT_TRUE(InActionsApply(&list, &scope));
    // Compared with the system's own setting, so the check holds on either kind of edition.
    EXPECT_EQ(InstallExists(entry), GetSystemMetrics(SM_MEDIACENTER) != 0);
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    // Undone even if the entry was skipped, so that the second half starts without an entry and
    // its checks prove that the forced setting made one.
    InActionsUndo(&list, list.Count() - 1, scope);

    m_hooks.isMediaCenter = [] { return true; };
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    ASSERT_TRUE(InActionsApply(&list, &scope));
    ASSERT_TRUE(InstallExists(entry));
    EXPECT_TRUE(InstallExists(entries + L"\\Varnholt Test Game.jpg"));
    EXPECT_TRUE(InstallExists(m_dir.At(L"Game\\Varnholt Test Game.lnk")));
    InAddGameExplorerActions(&list, m_program.c_str(), false);
    InActionsUndo(&list, list.Count() - 1, scope);
    EXPECT_FALSE(InstallExists(entry));
    EXPECT_FALSE(InstallExists(m_dir.At(L"Game\\Varnholt Test Game.lnk")));
}

TEST(InMediaCenter, EntryText) {
    TArray<char> text;
    // The name fills Title and Name and also forms the image file name, Game.jpg. The blanks
    // before some line ends are part of the expected text.
    InBuildMediaCenterEntry("Game", "C:\\G\\Game.lnk", &text);
    EXPECT_STREQ(text.Ptr(),
                 "<application\r\n"
                 "\tTitle = \"Game\"\r\n"
                 "\tID = \"\"\r\n"
                 "\tRun = \"C:\\G\\Game.lnk\"\r\n"
                 "\tBGColor = \"RGB(0,0,0)\" \r\n"
                 "\tName = \"Game\"\r\n"
                 "\tCompanyName = \"Brennick\"\r\n"
                 "\tStartImage = \"Game.jpg\" \r\n"
                 "\tThumbnailImage = \"Game.jpg\" \r\n"
                 "\tSharedViewport = \"\"\r\n"
                 "\tNowPlayingDirective = \"\"\r\n"
                 ">\r\n"
                 "    <capabilitiesRequired\r\n"
                 "        directX=\"True\"\r\n"
                 "        audio=\"False\"\r\n"
                 "        video=\"False\"\r\n"
                 "        intensiveRendering=\"True\"\r\n"
                 "        console=\"False\"\r\n"
                 "    />\r\n"
                 "</application>\r\n");
}

TEST(InMediaCenter, ThumbnailIsAJpegImage) {
    uint32_t bytes = 0;
    const uint8_t* image = InGetMediaCenterImage(&bytes);
    // Stops the test on a tiny image, as bytes - 2 would wrap around for a size below two. A JPEG
    // starts with the marker FF D8 and ends with FF D9.
    ASSERT_GT(bytes, 4u);
    EXPECT_EQ(image[0], 0xFF);
    EXPECT_EQ(image[1], 0xD8);
    EXPECT_EQ(image[bytes - 2], 0xFF);
    EXPECT_EQ(image[bytes - 1], 0xD9);
}

// ---------------------------------------------------------------------------
// The self-delete batch
// ---------------------------------------------------------------------------

TEST(InSelfDelete, BatchEscapesPercentAndGivesUp) {
    TArray<char> text;
    // In a batch file %PATH% would be replaced by the variable's value, so each percent sign is
    // doubled. The loop retries because a running program cannot be deleted; two pings take about
    // a second, and n reaches 60 after the sixtieth failed try, so it gives up after about a
    // minute. rmdir without switches removes only an empty folder, and the batch deletes itself
    // last.
    InBuildSelfDeleteBatch(L"C:\\A%PATH%\\Vh.exe", L"C:\\A%PATH%", L"C:\\T\\_uninvh$.bat", &text);
    EXPECT_STREQ(text.Ptr(),
                 "set n=0\r\n"
                 ":l\r\n"
                 "del \"C:\\A%%PATH%%\\Vh.exe\"\r\n"
                 "if not exist \"C:\\A%%PATH%%\\Vh.exe\" goto d\r\n"
                 "set /a n+=1\r\n"
                 "if %n% geq 60 goto d\r\n"
                 "ping -n 2 127.0.0.1 >nul\r\n"
                 "goto l\r\n"
                 ":d\r\n"
                 "rmdir \"C:\\A%%PATH%%\"\r\n"
                 "del \"C:\\T\\_uninvh$.bat\"\r\n");
}

TEST(InSelfDelete, TheBatchDeletesAPathWithPercent) {
    vhtest::TempDir dir(L"vh_selfdelete");
    // PATH is a variable that is normally set, so a path left unescaped would be expanded and the
    // batch would miss the folder.
    const std::wstring folder = dir.At(L"A%PATH%b");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring program = folder + L"\\Vh.exe";
    CloseHandle(CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::wstring batch = dir.At(L"_uninvh$.bat");
    TArray<char> text;
    InBuildSelfDeleteBatch(program.c_str(), folder.c_str(), batch.c_str(), &text);
    HANDLE file = CreateFileW(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    // strlen leaves out the terminating zero, which does not belong in the batch file.
    WriteFile(file, text.Ptr(), (DWORD)strlen(text.Ptr()), &written, nullptr);
    CloseHandle(file);

    std::wstring command = L"cmd.exe /c \"" + batch + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, so it gets the string's own writable buffer.
    // The working directory is the parent, because Windows does not remove a folder that is a
    // process's current directory.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, dir.Path().c_str(), &startup, &process));
    // Nothing holds the program file open, so the first delete should succeed; the limit only
    // keeps a stuck batch from blocking the tests.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_FALSE(InstallExists(program));
    EXPECT_FALSE(InstallExists(folder));
}

}  // namespace
