/*
 * Exercises the choice of an install folder: which tree entries are shown, whether a folder can be
 * created and has room, which folder is proposed by default, and how the chooser dialog behaves.
 * The fixture swaps the message box and the free space query for fakes, and single tests add a
 * running program name or a dialog driver, so nothing waits for a user. The fakes and the driver
 * report through file-level variables, which the tests read after the call under test returns. The
 * registry key used is a real one, so the fixture deletes it before and after each of its tests.
 */
#include "base/os/infolder.h"

#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "base/os/ininstall.h"
#include "base/os/win32/install/install_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The entries are positional and have to follow the order of the IN_STR_ ids. The room text
// carries a stray %s and an escaped percent sign on purpose, to pin down how the formatter treats
// them.
const char* const FOLDER_TEXTS[IN_STR_COUNT] = {
    "Varnholt Test Game", "Label one", "Label two", "Choose a folder", "Folder not found:",
    "Cannot use the folder:", "OK", "Cancel", "", "Support", "Web site",
    "http://support.example.test/", "http://www.example.test/",
    "Need %u MB, have %u MB (%s 100%%).", "Uninstalled."};
const OsGuid GAME_GUID = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const wchar_t INFOLDER_FOLDER_KEY[] = L"Software\\Brennick\\Varnholt";

// True for files and folders alike. A failed query of any kind counts as absent.
bool InfolderExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> s_infolderBoxes;
// Stores "caption | text", the form the expected strings below use, and answers IDOK at once so
// that the caller goes on.
int InfolderRecordBox(HWND, const wchar_t* text, const wchar_t* caption, unsigned) {
    s_infolderBoxes.push_back(std::wstring(caption) + L" | " + text);
    return IDOK;
}

// The same figure is reported for whatever path is asked about, so a test picks the free space by
// setting this.
uint64_t s_freeBytes;
uint64_t FakeFree(const wchar_t*) {
    return s_freeBytes;
}

class Folder : public testing::Test {
protected:
    void SetUp() override {
        // State left by an earlier test has to go before the texts and hooks are set up again.
        InResetForTest();
        InInitialize(FOLDER_TEXTS, GAME_GUID);
        m_hooks.messageBox = InfolderRecordBox;
        m_hooks.diskFree = FakeFree;
        // Tests change m_hooks after this call without registering it again, so they depend on
        // later changes being seen through the pointer.
        InSetTestHooks(&m_hooks);
        s_freeBytes = 100000000000ull;
        s_infolderBoxes.clear();
        // An install recorded in either root would decide the default folder. A missing key only
        // makes the delete fail, which is ignored.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            RegDeleteTreeW(root, INFOLDER_FOLDER_KEY);
    }
    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            RegDeleteTreeW(root, INFOLDER_FOLDER_KEY);
        InResetForTest();
    }
    // The hook holds a bare pointer, so the string is kept in the fixture; a temporary would be
    // gone before the code under test reads it.
    void SetRunning(const std::wstring& path) {
        m_running = path;
        m_hooks.runningProgram = m_running.c_str();
    }
    vhtest::TempDir m_dir{L"vh_infolder"};
    InTestHooks m_hooks = {};
    std::wstring m_running;
};

// The last row is a kind just past the known ones and is expected to be shown: unknown kinds are
// let through, and only the listed ones are hidden.
TEST(InFolderTree, LeavesOutDrivesThatCannotHoldTheGame) {
    const struct {
        int kind;
        bool shown;
    } cases[] = {
        {SHDID_ROOT_REGITEM, true},       {SHDID_FS_FILE, true},
        {SHDID_FS_DIRECTORY, true},       {SHDID_FS_OTHER, true},
        {SHDID_COMPUTER_DRIVE35, false},  {SHDID_COMPUTER_DRIVE525, false},
        {SHDID_COMPUTER_REMOVABLE, false}, {SHDID_COMPUTER_FIXED, true},
        {SHDID_COMPUTER_NETDRIVE, false}, {SHDID_COMPUTER_CDROM, false},
        {SHDID_COMPUTER_RAMDISK, true},   {SHDID_COMPUTER_OTHER, true},
        {SHDID_NET_DOMAIN, false},        {SHDID_NET_SERVER, false},
        {SHDID_NET_SHARE, false},         {SHDID_NET_RESTOFNET, false},
        {SHDID_NET_OTHER, false},         {SHDID_NET_OTHER + 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InFolderShowsKind(c.kind), c.shown) << c.kind;
}

TEST_F(Folder, TestingANewFolderLeavesTheDiskUnchanged) {
    // An empty folder that was there before stays.
    ASSERT_TRUE(CreateDirectoryW(m_dir.At(L"existing").c_str(), nullptr));
    // Two levels are missing here, "new" and "deeper", so the test can tell the topmost created
    // folder from the deepest one.
    std::wstring path = m_dir.At(L"existing\\new\\deeper");
    wchar_t buffer[MAX_PATH];
    wcscpy(buffer, path.c_str());
    wchar_t created[MAX_PATH];
    // Zero means success. The created folders stay on disk afterwards, and "created" names the
    // topmost of them, which marks how far up the removal may go.
    EXPECT_EQ(InFolderTestWritable(MAX_PATH, buffer, created), 0u);
    EXPECT_EQ(std::wstring(created), m_dir.At(L"existing\\new"));
    EXPECT_TRUE(InfolderExists(path));
    EXPECT_FALSE(InfolderExists(path + L"\\_temp$.dat"));  // deleted on close
    IInFolderRemoveCreated(buffer, created);
    EXPECT_FALSE(InfolderExists(m_dir.At(L"existing\\new")));
    EXPECT_TRUE(InfolderExists(m_dir.At(L"existing")));

    // "created" still holds a path from the first call, so the check for an empty string proves
    // that it is overwritten on failure too.
    buffer[0] = 0;
    EXPECT_EQ(InFolderTestWritable(MAX_PATH, buffer, created), 3u);
    EXPECT_STREQ(created, L"");
}

// The limit is 3,600,000,000 bytes: exactly that much is accepted, and one byte less is refused
// and shown as 3599 MB, because the figure is rounded down.
TEST_F(Folder, CheckReportsProblemsInAMessageBox) {
    const struct {
        const char* what;
        std::wstring path;
        uint64_t freeBytes;
        bool accepted;
        std::wstring box;  // prefix of the message box
    } cases[] = {
        {"enough room", m_dir.At(L"a\\Game"), 3600000000ull, true, L""},
        // 1,999,999,999 bytes are 1999 decimal megabytes (1907 binary ones);
        // a stray directive of the text stays as it is.
        {"too little room", m_dir.At(L"b\\Game"), 1999999999ull, false,
         L"Folder not found: | Need 3600 MB, have 1999 MB (%s 100%)."},
        {"just too little", m_dir.At(L"c\\Game"), 3599999999ull, false,
         L"Folder not found: | Need 3600 MB, have 3599 MB"},
        {"empty path", L"", 3600000000ull, false,
         L"Folder not found: | Folder not found: "},
        {"a name the file system refuses", m_dir.At(L"bad<name\\Game"), 3600000000ull, false,
         L"Folder not found: | Cannot use the folder: "},
    };
    for (const auto& c : cases) {
        s_infolderBoxes.clear();
        s_freeBytes = c.freeBytes;
        wchar_t buffer[MAX_PATH];
        wcscpy(buffer, c.path.c_str());
        EXPECT_EQ(InFolderCheck(nullptr, MAX_PATH, buffer), c.accepted) << c.what;
        if (c.box.empty()) {
            EXPECT_TRUE(s_infolderBoxes.empty()) << c.what;
        } else {
            ASSERT_EQ(s_infolderBoxes.size(), 1u) << c.what;
            // Only the start is compared, so a row may leave out the end of the text, such as the
            // reason given after "Cannot use the folder: ".
            EXPECT_EQ(s_infolderBoxes[0].substr(0, c.box.size()), c.box) << c.what;
        }
    }
    // Nothing is left behind by the checks.
    EXPECT_FALSE(InfolderExists(m_dir.At(L"a")));
    EXPECT_FALSE(InfolderExists(m_dir.At(L"b")));
    EXPECT_FALSE(InfolderExists(m_dir.At(L"c")));
}

// Without a recorded install, a program with one of the two setup names leads to Program Files,
// and another name leads to the program's own folder.
TEST_F(Folder, DefaultFolderRules) {
    wchar_t programFiles[MAX_PATH];
    ASSERT_TRUE(InGetFolderPath(CSIDL_PROGRAM_FILES, MAX_PATH, programFiles));
    const std::wstring inProgramFiles = std::wstring(programFiles) + L"\\Varnholt Test Game";
    const struct {
        const wchar_t* running;  // below the test folder
        std::wstring expected;
    } cases[] = {
        {L"Vh.exe", m_dir.Path()},
        {L"Game\\Varnholt.exe", m_dir.At(L"Game")},
        {L"VhSetup.exe", inProgramFiles},
        {L"VhSetupFull.exe", inProgramFiles},
        {L"vhsetup.exe", m_dir.Path()},  // the names compare with case
    };
    for (const auto& c : cases) {
        SetRunning(m_dir.At(c.running));
        wchar_t folder[MAX_PATH];
        InGetDefaultInstallFolder(MAX_PATH, folder);
        EXPECT_EQ(std::wstring(folder), c.expected) << c.running;
    }
    EXPECT_FALSE(InfolderExists(inProgramFiles));  // the candidate's test left nothing

    // A recorded install wins.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, INFOLDER_FOLDER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr), ERROR_SUCCESS);
    const std::wstring recorded = m_dir.At(L"Installed\\Vh.exe");
    // The size is in bytes and includes the terminating zero, hence one more character, times two.
    RegSetValueExW(key, L"Path", 0, REG_SZ, (const BYTE*)recorded.c_str(),
                   (DWORD)(recorded.size() + 1) * 2);
    RegCloseKey(key);
    // This name alone would give Program Files, as the table above shows, so the result can only
    // come from the recorded path.
    SetRunning(m_dir.At(L"VhSetup.exe"));
    wchar_t folder[MAX_PATH];
    InGetDefaultInstallFolder(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(folder), m_dir.At(L"Installed"));
}

TEST_F(Folder, DefaultFolderNeedsAGameName) {
    // SetUp has already supplied a full set of texts; they are dropped here so that the game name
    // is null.
    InResetForTest();
    const char* texts[IN_STR_COUNT] = {};
    InInitialize(texts, GAME_GUID);
    wchar_t folder[MAX_PATH];
    EXPECT_ASSERTS(InGetDefaultInstallFolder(MAX_PATH, folder), "*IInStrGetLocalizedGameName()");
}

// The dialog, driven by messages from its initialisation.
std::wstring s_typed;
// Needed where OK is refused: the dialog then stays open, and without a queued Cancel the test
// would hang.
bool s_thenCancel;
unsigned s_treeChildren;
std::wstring s_selectedText;
std::wstring s_texts;

// Called through the folderDialog hook. It records what the dialog shows, tries the tree, and then
// queues the button presses that end the dialog.
void DriveDialog(HWND dialog) {
    s_texts.clear();
    // Id 0 stands for the dialog itself and gives its caption; 1 and 2 are the OK and Cancel
    // buttons. The order fixes the order of the parts in s_texts.
    for (int id : {0, 101, 102, 1, 2}) {
        wchar_t text[MAX_PATH];
        GetWindowTextW(id ? GetDlgItem(dialog, id) : dialog, text, MAX_PATH);
        s_texts += std::wstring(text) + L"|";
    }
    HWND tree = GetDlgItem(dialog, 104);
    HTREEITEM root = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    s_treeChildren = 0;
    s_selectedText.clear();
    if (root) {
        // Expanding comes before counting, so that a tree which fills its branches on demand has
        // its children by then.
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
        for (HTREEITEM item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                      (LPARAM)root);
             item; item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item))
            ++s_treeChildren;
        // Selecting a file-system folder proposes it with the game name.
        HTREEITEM child = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root);
        // Children that put no path ending in the game name into the edit field are passed over;
        // the first one that does ends the search.
        for (; child; child = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                       (LPARAM)child)) {
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)child);
            wchar_t text[MAX_PATH];
            GetDlgItemTextW(dialog, 103, text, MAX_PATH);
            if (wcsstr(text, L"\\Varnholt Test Game")) {
                s_selectedText = text;
                break;
            }
        }
    }
    // This has to follow the tree selection, which writes to the same edit field and would replace
    // the typed path.
    SetDlgItemTextW(dialog, 103, s_typed.c_str());
    // Posted rather than sent, so that the presses wait in the queue until the dialog's message
    // loop runs, OK ahead of Cancel.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    if (s_thenCancel)
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Folder, ChooserAcceptsAValidFolder) {
    m_hooks.folderDialog = DriveDialog;
    s_typed = m_dir.At(L"Chosen\\Game");
    s_thenCancel = false;
    wchar_t path[MAX_PATH] = L"C:\\initial";
    EXPECT_TRUE(InFolderChoose(MAX_PATH, path));
    EXPECT_EQ(std::wstring(path), s_typed);
    EXPECT_TRUE(s_infolderBoxes.empty());
    // Accepting a folder only tests it; the folders made for the test are gone again when the
    // chooser returns.
    EXPECT_FALSE(InfolderExists(m_dir.At(L"Chosen")));
    EXPECT_EQ(s_texts, L"Choose a folder|Label one|Label two|OK|Cancel|");
    EXPECT_GT(s_treeChildren, 0u);
    EXPECT_FALSE(s_selectedText.empty());
}

TEST_F(Folder, ChooserKeepsTheDialogOpenOnAFullDisk) {
    m_hooks.folderDialog = DriveDialog;
    s_typed = m_dir.At(L"Full\\Game");
    s_thenCancel = true;
    // 5,000,000 bytes appear as 5 MB. OK is refused with a single box, then the queued Cancel
    // closes the dialog and leaves the caller's path untouched.
    s_freeBytes = 5000000;
    wchar_t path[MAX_PATH] = L"C:\\initial";
    EXPECT_FALSE(InFolderChoose(MAX_PATH, path));
    EXPECT_STREQ(path, L"C:\\initial");
    ASSERT_EQ(s_infolderBoxes.size(), 1u);
    EXPECT_EQ(s_infolderBoxes[0], L"Folder not found: | Need 3600 MB, have 5 MB (%s 100%).");
}

}  // namespace
