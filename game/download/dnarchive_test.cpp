// The local archive's set-up over the platform seam, and the figures of the
// repair and disc windows.
#include "game/download/dnarchive.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "game/const/const.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Tests the local archive's set-up against scripted platform answers, and the repair and disc
// figures as plain arithmetic. Each fixture test sets its own Platform, which the hook table reads
// through one shared pointer; the hooks record opens, waits, messages and grants for the test to
// check. Opening fails by default, and only a test that sets realOpen touches a real archive file.
// The hooks must be installed before the first set-up call and every reference dropped before they
// are removed.
struct Platform {
    bool patchGoesOn = true;
    int instance = 0, busy = 0;
    bool elevated = true;
    bool realOpen = false;
    unsigned opens = 0;
    std::vector<uint32_t> sleeps;
    std::vector<std::string> shown;
    std::vector<std::wstring> granted;
};
// The hooks are plain function pointers, so their lambdas cannot capture the fixture; they reach
// the running test's Platform through this pointer, which is valid only between SetUp and
// TearDown.
Platform* s_p;

// The initializers are positional and must keep the member order of DownloadArchiveHooks.
const DownloadArchiveHooks HOOKS = {
    [] { return s_p->patchGoesOn; },
    [](const char*, int* busy) {
        *busy = s_p->busy;
        return s_p->instance;
    },
    [](const wchar_t* path, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        ++s_p->opens;
        if (!s_p->realOpen) {
            *error = 5;
            return HArchive(nullptr);
        }
        return ArchiveOpen(path, flags, error, progress);
    },
    [] { return s_p->elevated; },
    [](const wchar_t* path) {
        s_p->granted.push_back(path);
        return true;
    },
    [](uint32_t ms) { s_p->sleeps.push_back(ms); },
    [](const char* text) { s_p->shown.push_back(text); },
};

// Rebuilds the path the set-up is expected to open, the program's folder plus its short name and
// ".dat", so that tests can lock, delete and compare that very file.
std::wstring ArchiveFile() {
    wchar_t folder[PATH_CHARS], path[PATH_CHARS], name[PATH_CHARS];
    PathGetProgramDirectory(folder, PATH_CHARS);
    StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
    PathCombine(path, folder, name, PATH_CHARS);
    return path;
}

class DownloadArchive : public ::testing::Test {
protected:
    // The pointer is set before the hooks that read it, and a file left by an earlier run is
    // deleted so that each test starts without an archive.
    void SetUp() override {
        s_p = &m_p;
        DownloadArchiveSetTestHooks(&HOOKS);
        ASSERT_TRUE(vhtest::RemoveFileWhenFree(ArchiveFile()));
    }
    // Failed set-ups keep references too, so the count is drained rather than released once. This
    // comes first, while the hooks and s_p still stand and because the file must be closed before
    // it can be deleted.
    void TearDown() override {
        while (DownloadArchiveGetRefCount())
            DownloadArchiveRelease();
        DownloadArchiveSetTestHooks(nullptr);
        ASSERT_TRUE(vhtest::RemoveFileWhenFree(ArchiveFile()));
        s_p = nullptr;
    }
    Platform m_p;
};

TEST_F(DownloadArchive, FinishedSelfUpdateEndsWithoutOpening) {
    m_p.patchGoesOn = false;
    EXPECT_FALSE(DownloadSetupArchive());
    EXPECT_EQ(m_p.opens, 0u);
    EXPECT_TRUE(m_p.shown.empty());
    // The reference is taken even though set-up returned false.
    EXPECT_EQ(DownloadArchiveGetRefCount(), 1u);
}

TEST_F(DownloadArchive, SecondInstance) {
    // Its window was found: a silent exit.
    m_p.instance = 1;
    EXPECT_FALSE(DownloadSetupArchive());
    EXPECT_TRUE(m_p.shown.empty());
    // Still running after the wait: text 11.
    m_p.busy = 1;
    EXPECT_FALSE(DownloadSetupArchive());
    ASSERT_EQ(m_p.shown.size(), 1u);
    EXPECT_EQ(m_p.shown[0], ConstTxtEmbGetText(DOWNLOAD_TEXT_ALREADY_RUNNING));
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(m_p.shown[0].rfind("Already Running", 0), 0u);
    EXPECT_EQ(m_p.opens, 0u);
    // One reference from each of the two refused set-ups.
    EXPECT_EQ(DownloadArchiveGetRefCount(), 2u);
    EXPECT_FALSE(DownloadArchiveGetHandle());
}

TEST_F(DownloadArchive, LockedArchiveIsTriedTenTimesThenText10) {
    m_p.realOpen = true;
    const std::wstring path = ArchiveFile();
    // Another holder that shares nothing.
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DownloadSetupArchive());
    CloseHandle(lock);
    EXPECT_EQ(m_p.opens, 10u);
    // Ten tries have nine waits between them; none follows the last failure.
    EXPECT_EQ(m_p.sleeps, std::vector<uint32_t>(9, 500));
    ASSERT_EQ(m_p.shown.size(), 1u);
    EXPECT_EQ(m_p.shown[0].rfind("Unable To Open Archive File", 0), 0u);
    // The message is narrow text, so the path is converted to the ANSI code page before the
    // search, with room for two bytes per character.
    char ansi[PATH_CHARS * 2];
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof(ansi), nullptr, nullptr);
    EXPECT_NE(m_p.shown[0].find(std::string("archive file ") + ansi + "."), std::string::npos)
        << m_p.shown[0];
    EXPECT_EQ(m_p.shown[0].find("%S"), std::string::npos);
    EXPECT_TRUE(m_p.granted.empty());
    // Gives back the reference of the failed set-up, so the count is 0 before the second attempt.
    DownloadArchiveRelease();

    // Free again: opened at once, the default archive, its list granted.
    m_p.shown.clear();
    m_p.opens = 0;
    // The lock's CREATE_ALWAYS left an empty file behind, which must go before a real archive is
    // opened there.
    ASSERT_TRUE(vhtest::RemoveFileWhenFree(path));
    EXPECT_TRUE(DownloadSetupArchive());
    EXPECT_EQ(m_p.opens, 1u);
    EXPECT_TRUE(m_p.shown.empty());
    EXPECT_EQ(m_p.granted, std::vector<std::wstring>{path});
    EXPECT_TRUE(DownloadArchiveGetHandle());
    // A second holder keeps it open; the last release closes it.
    EXPECT_TRUE(DownloadArchiveAcquire(true));
    // The second reference shares the open handle: the count is 2, then 1 and 0 after the two
    // releases below.
    EXPECT_EQ(m_p.opens, 1u);
    DownloadArchiveSetAutoFlush(false);
    DownloadArchiveRelease();
    EXPECT_TRUE(DownloadArchiveGetHandle());
    DownloadArchiveRelease();
    EXPECT_FALSE(DownloadArchiveGetHandle());
    EXPECT_ASSERTS(DownloadArchiveRelease(), "s_archiveRefCount");
    EXPECT_ASSERTS(DownloadArchiveSetAutoFlush(true), "s_archive && s_archiveRefCount");
}

// realOpen stays false, so the single open fails; without elevation there is no wait, no retry and
// no message.
TEST_F(DownloadArchive, WithoutAdministratorRightsOneTry) {
    m_p.elevated = false;
    EXPECT_FALSE(DownloadArchiveAcquire(true));
    EXPECT_EQ(m_p.opens, 1u);
    EXPECT_TRUE(m_p.sleeps.empty());
    EXPECT_TRUE(m_p.shown.empty());
}

TEST(DownloadArchiveFigures, RepairBar) {
    // Positions round down: 9 * 4096 / 10 is 3686.4 and gives 3686, and one step short of the
    // largest total gives 4095, not the full 4096.
    const struct {
        uint32_t done, total, pos;
    } cases[] = {
        {0, 10, 0},
        {5, 10, 2048},
        {9, 10, 3686},
        {10, 10, 4096},
        {1, 0, 4096},
        // 32-bit arithmetic would wrap done * 4096 here.
        {0x80000000u, 0xFFFFFFFFu, 2048},
        {0xFFFFFFFEu, 0xFFFFFFFFu, 4095},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadRepairBarPos(c.done, c.total), c.pos) << c.done << "/" << c.total;
}

TEST(DownloadArchiveFigures, DiscSets) {
    // The literals below read disc, discCount, bytes, setBytes, chapter.
    DownloadDiscSet set = {};
    // The first disc must say it is disc 1 and describe a usable set.
    EXPECT_FALSE(DownloadDiscAccept(1, {2, 2, 100, 300, 1}, &set)) << "the second disc first";
    EXPECT_FALSE(DownloadDiscAccept(1, {1, 2, 100, 0, 1}, &set)) << "Bytes 0";
    EXPECT_FALSE(DownloadDiscAccept(1, {1, 2, 400, 300, 1}, &set)) << "a disc past the set";
    EXPECT_FALSE(DownloadDiscAccept(1, {1, 0, 100, 300, 1}, &set)) << "no discs";
    ASSERT_TRUE(DownloadDiscAccept(1, {1, 2, 100, 300, 1}, &set));
    EXPECT_EQ(set.discCount, 2u);
    EXPECT_EQ(set.setBytes, 300u);
    EXPECT_EQ(set.chapter, 1);
    // The test moves the running total on itself, as if disc 1 had been copied.
    set.bytesBefore += 100;
    EXPECT_FALSE(DownloadDiscAccept(2, {1, 2, 100, 300, 1}, &set)) << "the first disc again";
    EXPECT_FALSE(DownloadDiscAccept(2, {2, 2, 200, 300, 2}, &set)) << "another chapter";
    // 100 + 201 is 301, one byte past the set; the 200 accepted below ends exactly at 300.
    EXPECT_FALSE(DownloadDiscAccept(2, {2, 2, 201, 300, 1}, &set)) << "past the set";
    EXPECT_FALSE(DownloadDiscAccept(3, {3, 3, 1, 300, 1}, &set)) << "past the disc count";
    EXPECT_TRUE(DownloadDiscAccept(2, {2, 2, 200, 300, 1}, &set));
    set.bytesBefore = 300;
    // 300 + 0 does not exceed the set, yet a set already filled takes no further disc.
    EXPECT_FALSE(DownloadDiscAccept(2, {2, 2, 0, 300, 1}, &set)) << "no section left";

    // The bar: half of disc 2 (200 bytes) after disc 1 (100) of 300.
    set.bytesBefore = 100;
    // (50 / 100 * 200 + 100) / 300 is 66.67 percent, cut to 66.
    EXPECT_EQ(DownloadDiscPercent(50, 100, 200, set), 66u);
    EXPECT_EQ(DownloadDiscPercent(100, 100, 200, set), 100u);
    // A copy total of 0 counts as a finished copy, which also avoids a division by zero: (200 +
    // 100) / 300.
    EXPECT_EQ(DownloadDiscPercent(0, 0, 200, set), 100u);
    set.bytesBefore = 0;
    EXPECT_EQ(DownloadDiscPercent(0, 100, 100, set), 0u);
}

}  // namespace
