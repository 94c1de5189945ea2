// The local archive's windows and the disc fill under Wine: the repair
// window during a real archive check, and install discs made as folders
// with "CDROM.ini" and disc archives written through the archive API.
#include <windows.h>
#undef DrawText

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/ininstall.h"
#include "base/os/win32/install/install_int.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exearchivefmt.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/alert/alertctl.h"
#include "game/download/dnarchive.h"
#include "game/download/dnwindow.h"
#include "testsupport/archivefixture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The tests delete, write and flag the file at this path themselves, so it has to be the very path
// that the archive set-up passes to the open hook.
std::wstring LocalArchivePath() {
    wchar_t folder[PATH_CHARS], path[PATH_CHARS], name[PATH_CHARS];
    PathGetProgramDirectory(folder, PATH_CHARS);
    StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
    PathCombine(path, folder, name, PATH_CHARS);
    return path;
}

// File ids first..last, each one stream of `bytes` bytes saying its id.
void WriteArchive(const std::wstring& path, uint32_t first, uint32_t last, uint32_t bytes) {
    uint32_t error = 0;
    // The callers have just deleted any file of this name, so this open is expected to create the
    // archive.
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(archive) << error;
    for (uint32_t id = first; id <= last; ++id) {
        std::vector<uint8_t> data(bytes);
        // The pattern makes the content depend on both id and position, cut to one byte: id 2 at i
        // = 3 gives 62 + 21 = 83, and id 100 at i = 0 gives 3100, stored as 28.
        for (uint32_t i = 0; i < bytes; ++i)
            data[i] = (uint8_t)(id * 31 + i * 7);
        HFile file = ArchiveOpenFile(archive, id, 0, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        ASSERT_TRUE(FileHandleWrite(file, data.data(), bytes));
        HandleClose(file);
    }
    vhtest::CloseAndSettle(archive);
}

// Both ends are included, so 100..109 gives at most 10. The sum relies on ArchiveFileExists giving
// 0 or 1.
uint32_t CountFiles(HArchive archive, uint32_t first, uint32_t last) {
    uint32_t n = 0;
    for (uint32_t id = first; id <= last; ++id)
        n += ArchiveFileExists(archive, id, 0);
    return n;
}

// The value of the open download window's bar; -1 without a window.
int64_t BarValue(uint32_t id) {
    AlertWindow* window = DownloadWindowGet();
    if (!window)
        return -1;
    // A window without such a control also ends in -1, which keeps "no bar" apart from an empty
    // bar at 0. The cast below checks nothing, so the id passed in has to belong to a progress
    // bar.
    for (unsigned i = 0; i < window->m_controls.Count(); ++i) {
        if (window->m_controls[i]->m_id == id)
            return static_cast<CAlertProgress*>(window->m_controls[i])->m_value;
    }
    return -1;
}

// One pixel of the window's client area as GDI holds it (0xRRGGBB).
uint32_t ClientPixel(AlertWindow* window, int x, int y) {
    HDC dc = GetDC((HWND)window->GetHandle());
    // A COLORREF holds red in its lowest byte, so the bytes are put in the opposite order:
    // 0x40A0C8 from GDI becomes 0xC8A040. A point outside the clipping region reads as CLR_INVALID
    // and comes out as 0xFFFFFF.
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC((HWND)window->GetHandle(), dc);
    return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

// ---- The archive's platform calls: the real open, a recording repair.

struct RepairStep {
    // One record per progress call, taken after the window code has handled that call, so the bar
    // and pixels belong to these same figures.
    uint32_t done, total;
    int64_t bar;
    bool window;
    // These sizes and the pixels below stay 0 when no window was open at that step.
    int clientWidth, clientHeight;
    uint32_t barPixel, pastBarPixel;
};
std::vector<RepairStep> s_repair;
ArchiveProgressProc s_repairProgress;

// Stands between the archive check and the set-up's own progress callback. It forwards the call
// first and looks at the window afterwards; the other order would record the state left by the
// step before.
void RecordRepair(uint32_t done, uint32_t total) {
    s_repairProgress(done, total);
    RepairStep step = {done, total, BarValue(DOWNLOAD_REPAIR_BAR_ID), DownloadWindowGet() != nullptr, 0, 0, 0, 0};
    if (AlertWindow* w = DownloadWindowGet()) {
        RECT client = {};
        GetClientRect((HWND)w->GetHandle(), &client);
        step.clientWidth = client.right;
        step.clientHeight = client.bottom;
        step.barPixel = ClientPixel(w, 52, 220);
        step.pastBarPixel = ClientPixel(w, 460, 220);
    }
    s_repair.push_back(step);
}

const DownloadArchiveHooks ARCHIVE_HOOKS = {
    [] { return true; },
    [](const char*, int* busy) {
        *busy = 0;
        return 0;
    },
    [](const wchar_t* path, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        // Stored before the open, because the check runs inside ArchiveOpen and RecordRepair calls
        // this pointer from there.
        s_repairProgress = progress;
        return ArchiveOpen(path, flags, error, RecordRepair);
    },
    [] { return true; },
    [](const wchar_t*) { return true; },
    [](uint32_t) {},
    [](const char*) {},
};

// Writes a small archive, sets its verify flag by hand and lets the set-up open it. The check runs
// within DownloadSetupArchive, so s_repair is complete when that returns and can be judged after
// the clean-up.
TEST(DownloadWindows, RepairWindowFollowsTheArchiveCheck) {
    const std::wstring path = LocalArchivePath();
    DeleteFileW(path.c_str());
    WriteArchive(path, 1, 4, 3000);
    // The verify flag makes the next open check every stream.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The share mode of 0 makes the open fail while another handle to the archive remains, so
    // WriteArchive's handle must really be gone by now.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ArchiveHeader header = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, &header, sizeof(header), &got, nullptr));
    header.flags |= ARCHIVE_FLAG_VERIFY;
    // The read left the file position behind the header; without going back, the changed header
    // would be written after the old one.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(WriteFile(file, &header, sizeof(header), &got, nullptr));
    CloseHandle(file);

    s_repair.clear();
    DownloadArchiveSetTestHooks(&ARCHIVE_HOOKS);
    ASSERT_TRUE(DownloadSetupArchive());
    DownloadArchiveRelease();
    DownloadArchiveSetTestHooks(nullptr);
    DeleteFileW(path.c_str());

    // One step before the end and the final one are the least needed to see the window both open
    // and closed. The check also keeps back() below off an empty vector.
    ASSERT_GE(s_repair.size(), 2u);
    bool sawBar = false;
    for (const RepairStep& s : s_repair) {
        SCOPED_TRACE(std::to_string(s.done) + "/" + std::to_string(s.total));
        // At the final step the forwarded call has already closed the window, so its bar and sizes
        // are no longer there to compare.
        if (s.done < s.total) {
            ASSERT_TRUE(s.window);
            EXPECT_EQ(s.bar, (int64_t)DownloadRepairBarPos(s.done, s.total));
            EXPECT_EQ(s.clientWidth, DOWNLOAD_WINDOW_WIDTH);
            EXPECT_EQ(s.clientHeight, DOWNLOAD_WINDOW_HEIGHT);
            // The bar fills from the left: its colour at the left end once
            // anything is done, the background at the right end.
            if (s.done > 0) {
                EXPECT_EQ(s.barPixel, 0xC8A040u);
                sawBar = true;
            }
            EXPECT_NE(s.pastBarPixel, 0xC8A040u);
        } else {
            EXPECT_FALSE(s.window) << "closed once the check is done";
        }
    }
    // Without this, a check that reported nothing between 0 and the end would pass with no filled
    // bar seen.
    EXPECT_TRUE(sawBar);
    EXPECT_EQ(s_repair.back().done, s_repair.back().total);
}

// ---- The disc fill.

struct Discs {
    std::vector<std::string> asked;
    std::vector<int32_t> chapters;
    std::vector<int64_t> bars;  // the install bar at each clock reading
    uint32_t clock = 0, clockReads = 0;
    uint32_t closeAtRead = 0;  // the player closes the window at this reading (0: never)
    std::vector<std::function<bool()>> answers;  // one per question; none left: closed
};
// Points to the running test's m_d, since the hooks are lambdas without captures; it is valid
// between SetUp and TearDown.
Discs* s_d;
std::wstring s_source;

const DownloadDiscHooks DISC_HOOKS = {
    [](wchar_t* path, unsigned chars) { wcsncpy(path, s_source.c_str(), chars); },
    [](const char* text) {
        s_d->asked.push_back(text);
        // The question is already in the list, so its size is this question's number counted from
        // 1: with two answers, the first question runs answers[0] and the third counts as closed.
        if (s_d->asked.size() > s_d->answers.size())
            return false;
        return s_d->answers[s_d->asked.size() - 1]();
    },
    [](int32_t chapter) { s_d->chapters.push_back(chapter); },
    []() {
        // OnCopyProgress reads the clock before it sets the bar, so each entry shows the value
        // left by the update before, and the last value set is not recorded.
        s_d->bars.push_back(BarValue(DOWNLOAD_INSTALL_BAR_ID));
        // The window goes away during the reading itself, so the bar update that follows in the
        // same callback finds it closed and stops the copy. Counting starts at 1, which is why 0
        // does not match.
        if (++s_d->clockReads == s_d->closeAtRead && DownloadWindowGet())
            DownloadWindowGet()->Destroy();
        // A step of 600 ms is longer than the 500 ms between two updates, so no progress callback
        // is skipped.
        return s_d->clock += 600;
    },
};

// Plays the drive with a temporary folder: "disc\data" is the install source and "disc\CDROM.ini"
// lies one folder above it, where ReadDiscInfo looks. The fixture holds the reference to the local
// archive, because the fill takes the open handle and does not open the archive itself.
class DiscFill : public ::testing::Test {
protected:
    void SetUp() override {
        s_d = &m_d;
        DeleteFileW(LocalArchivePath().c_str());
        CreateDirectoryW(m_dir.At(L"disc").c_str(), nullptr);
        CreateDirectoryW(m_dir.At(L"disc\\data").c_str(), nullptr);
        s_source = m_dir.At(L"disc\\data");
        DownloadArchiveSetTestHooks(&ARCHIVE_HOOKS);
        DownloadDiscSetTestHooks(&DISC_HOOKS);
        // Comes after the hooks are set, since acquiring opens the archive through them.
        ASSERT_TRUE(DownloadArchiveAcquire(true));
    }
    void TearDown() override {
        // A loop, because a test may have released the reference already. The archive is let go
        // before its file is deleted.
        while (DownloadArchiveGetRefCount())
            DownloadArchiveRelease();
        DownloadArchiveSetTestHooks(nullptr);
        DownloadDiscSetTestHooks(nullptr);
        DeleteFileW(LocalArchivePath().c_str());
        s_d = nullptr;
    }
    // "Inserts" a disc: its description and, unless noArchive, its archive
    // of files first..last.
    void Insert(const char* ini, uint32_t disc, uint32_t first, uint32_t last, bool noArchive = false) {
        HANDLE f = CreateFileW(m_dir.At(L"disc\\CDROM.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        WriteFile(f, ini, (DWORD)strlen(ini), &wrote, nullptr);
        CloseHandle(f);
        // The archives of the disc inserted before go away, so a fill cannot find one that the new
        // description does not belong to.
        for (const wchar_t* name : {L"Vh.dat", L"Vh2.dat", L"Vh3.dat"})
            DeleteFileW((s_source + L"\\" + name).c_str());
        if (noArchive)
            return;
        wchar_t name[64];
        if (disc == 1)
            StrPrintf(name, 64, L"%s.dat", ProgramGetShortName());
        else
            StrPrintf(name, 64, L"%s%u.dat", ProgramGetShortName(), disc);
        WriteArchive(s_source + L"\\" + name, first, last, 20000);
    }
    Discs m_d;
    vhtest::TempDir m_dir{L"vh_dndisc_test"};
};

// Bytes only weighs the discs against each other for the bar, here 100 and 200 of 300. It does not
// match the archives: disc 1's six files hold 120000 bytes.
const char DISC1[] = "[CDROM]\r\nDisc=1,2\r\nBytes=100,300\r\nChapter=3\r\n";
const char DISC2[] = "[CDROM]\r\nDisc=2,2\r\nBytes=200,300\r\nChapter=3\r\n";
const char DISC2_OTHER_CHAPTER[] = "[CDROM]\r\nDisc=2,2\r\nBytes=200,300\r\nChapter=4\r\n";

// Once disc 1 is copied, the fill looks for disc 2 in the same folder and still finds disc 1,
// which brings the first question; the other chapter's disc brings the second.
TEST_F(DiscFill, TwoDiscsWithAWrongOneBetween) {
    Insert(DISC1, 1, 1, 6);
    m_d.answers = {
        // Still disc 1 in the drive: another chapter's disc 2 goes in.
        [&] {
            Insert(DISC2_OTHER_CHAPTER, 2, 100, 105);
            return true;
        },
        // Refused: the right one.
        [&] {
            Insert(DISC2, 2, 100, 109);
            return true;
        },
    };
    EXPECT_TRUE(DownloadFillFromDiscs());
    EXPECT_EQ(m_d.asked, (std::vector<std::string>{"Please insert disc 2.", "Please insert disc 2."}));
    EXPECT_EQ(m_d.chapters, std::vector<int32_t>{3});
    const HArchive local = DownloadArchiveGetHandle();
    EXPECT_EQ(CountFiles(local, 1, 6), 6u);
    // The refused disc had 100..105 only, so ten files can come from no disc but the right one.
    EXPECT_EQ(CountFiles(local, 100, 109), 10u);
    EXPECT_FALSE(DownloadWindowGet()) << "the window closes at the end";
    // The bar only grows, and disc 2's part starts past disc 1's third.
    ASSERT_FALSE(m_d.bars.empty());
    EXPECT_TRUE(std::is_sorted(m_d.bars.begin() + 1, m_d.bars.end()));
    // Disc 1's share of the bar is 100 * 4096 / 300 = 1365 in whole numbers.
    EXPECT_GE(*std::max_element(m_d.bars.begin(), m_d.bars.end()), 100 * 4096 / 300);
    EXPECT_LE(*std::max_element(m_d.bars.begin(), m_d.bars.end()), 4096);
}

TEST_F(DiscFill, NoDescriptionAskedForDiscOneAndClosed) {
    m_d.answers = {};
    EXPECT_FALSE(DownloadFillFromDiscs());
    EXPECT_EQ(m_d.asked, std::vector<std::string>{"Please insert disc 1."});
    EXPECT_TRUE(m_d.chapters.empty());
    EXPECT_FALSE(DownloadWindowGet());
}

TEST_F(DiscFill, UnusableDescriptionsAreWrongDiscs) {
    // A disc archive that is missing, then a set of no bytes, then disc 1.
    Insert(DISC1, 1, 1, 1, true);
    m_d.answers = {
        [&] {
            Insert("[CDROM]\r\nDisc=1,1\r\nBytes=0,0\r\n", 1, 1, 2);
            return true;
        },
        [&] {
            Insert("[CDROM]\r\nDisc=1,1\r\nBytes=50,50\r\nChapter=7\r\n", 1, 1, 2);
            return true;
        },
    };
    EXPECT_TRUE(DownloadFillFromDiscs());
    EXPECT_EQ(m_d.asked, (std::vector<std::string>{"Please insert disc 1.", "Please insert disc 1."}));
    // The first description was readable and named chapter 3 and two discs. Chapter 7 and no
    // question for a disc 2 show that nothing of it is left in the set.
    EXPECT_EQ(m_d.chapters, std::vector<int32_t>{7});
    EXPECT_EQ(CountFiles(DownloadArchiveGetHandle(), 1, 2), 2u);
}

TEST_F(DiscFill, ClosingTheWindowCancelsWithThePartCopiedKept) {
    Insert("[CDROM]\r\nDisc=1,1\r\nBytes=10,10\r\nChapter=1\r\n", 1, 1, 12);
    // The third clock reading falls inside the copy of the twelve files, late enough for some to
    // be stored and too early for all.
    m_d.closeAtRead = 3;
    EXPECT_FALSE(DownloadFillFromDiscs());
    EXPECT_TRUE(m_d.chapters.empty()) << "a cancelled set is not installed";
    const uint32_t copied = CountFiles(DownloadArchiveGetHandle(), 1, 12);
    EXPECT_GT(copied, 0u);
    EXPECT_LT(copied, 12u);
    EXPECT_FALSE(DownloadWindowGet());
}

TEST_F(DiscFill, WithoutInstallSourceNothingToDo) {
    // An empty folder ends the fill with success before it looks at the archive or opens the
    // window.
    s_source.clear();
    EXPECT_TRUE(DownloadFillFromDiscs());
    EXPECT_TRUE(m_d.asked.empty());
    EXPECT_TRUE(m_d.bars.empty()) << "no window, no copy";
}

TEST_F(DiscFill, ArchiveNotOpenFails) {
    while (DownloadArchiveGetRefCount())
        DownloadArchiveRelease();
    // A usable disc is there, so the failure comes from the closed archive alone, before any
    // question.
    Insert(DISC1, 1, 1, 2);
    EXPECT_FALSE(DownloadFillFromDiscs());
    EXPECT_TRUE(m_d.asked.empty());
}

// The install source and the chapter mark through the registry, as an
// installed copy finds them.
TEST_F(DiscFill, SourceAndChapterInTheRegistry) {
    const char* texts[IN_STR_COUNT] = {"Varnholt Disc Test"};
    for (unsigned i = 1; i < IN_STR_COUNT; ++i)
        texts[i] = "";
    InResetForTest();
    InInitialize(texts, OsGuid{0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}});
    // The install's key is named after the product.
    const std::wstring keyName = std::wstring(L"Software\\Brennick\\") + ProgramGetName();
    const wchar_t* key = keyName.c_str();
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::wstring program = L"C:\\Games\\Varnholt\\Vh.exe";
    // The registry counts bytes and includes the terminating null: two per character, plus one
    // character more.
    RegSetValueExW(k, L"Path", 0, REG_SZ, (const BYTE*)program.c_str(), DWORD((program.size() + 1) * 2));
    RegSetValueExW(k, L"CD", 0, REG_SZ, (const BYTE*)s_source.c_str(), DWORD((s_source.size() + 1) * 2));
    RegCloseKey(k);

    // The hook setter keeps just the pointer, so this copy has to live until the fill is over.
    DownloadDiscHooks hooks = DISC_HOOKS;
    hooks.sourceFolder = InGetCdPath;
    hooks.setChapter = InSetChapter;
    DownloadDiscSetTestHooks(&hooks);
    Insert("[CDROM]\r\nDisc=1,1\r\nBytes=10,10\r\nChapter=5\r\n", 1, 1, 3);
    // Changed only after the registry value and the disc's archive were written, as both take
    // their folder from s_source.
    s_source = L"(not this)";  // the registry's folder is the one used
    EXPECT_TRUE(DownloadFillFromDiscs());
    EXPECT_TRUE(m_d.asked.empty());
    EXPECT_EQ(CountFiles(DownloadArchiveGetHandle(), 1, 3), 3u);

    wchar_t mark[8] = {};
    DWORD bytes = sizeof(mark);
    // The value's name carries the chapter number from the description, here 5.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, L"Chapter 5", RRF_RT_REG_SZ, nullptr, mark, &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(mark, L"1");
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    InResetForTest();
}

}  // namespace
