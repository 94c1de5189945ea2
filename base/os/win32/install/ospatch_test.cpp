/*
 * Tests the replacing of a program file by a new image, from the rebuilt command line and a plain
 * file write up to a full hand-over between running processes. The early tests call the patch
 * functions directly on small files in a temporary folder. The Handover tests run patch_child.exe,
 * which acts as the old or the new build depending on the marker at its end. The fixture steers
 * that child through environment variables, and the child answers with a report file and then an
 * event. So a test sets up its files, starts the old build, waits for the event and then checks
 * report and folder.
 */
#include "base/os/ospatch.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

#include "base/crypt/cptapi.h"
#include "base/os/osapp.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/win32/install/install_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// patch_child.cpp holds its own copy of this text and compares the end of its program file with
// it. The two must stay equal, or a new build takes itself for the old one.
const char PATCH_CHILD_MARKER[] = "VH-PATCH-CHILD-NEW-BUILD";

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<uint8_t> bytes;
    // A file that can't be opened gives the same empty result as an empty file, so a test that
    // must tell them apart also asks Exists.
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), (DWORD)bytes.size(), &got, nullptr);
    // Cuts the buffer to what was really read; a failed read leaves nothing.
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // No sharing is granted and CREATE_ALWAYS drops old content, so a test has to write a file
    // before it opens the handle that locks it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty())
        ::WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + strlen(text));
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives the digest in both forms the tests need: raw bytes in digest for OsPatchLaunch, and 64 hex
// digits for VH_PATCH_SHA, whose length the child checks.
std::wstring Sha256Hex(const std::vector<uint8_t>& bytes, uint8_t digest[32]) {
    CryptHash(CRYPT_SHA256, digest, (unsigned)bytes.size(), bytes.data());
    std::wstring hex;
    for (unsigned i = 0; i < 32; ++i) {
        wchar_t pair[3];
        // The padding keeps two digits per byte, so 10 becomes "0a"; the child decodes the text in
        // fixed pairs.
        swprintf(pair, 3, L"%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::wstring TestProgramFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The child program's report: its own path and its command line.
std::vector<std::wstring> ReadReport(const std::wstring& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<std::wstring> lines;
    std::string line;
    for (uint8_t byte : bytes) {
        // A line counts once its newline arrives, and text after the last newline is dropped.
        // Splitting before the conversion is sound because a newline byte never occurs inside a
        // longer UTF-8 sequence.
        if (byte == '\n') {
            wchar_t wide[4096];
            StrFromUtf8(wide, line.c_str(), 4096);
            lines.push_back(wide);
            line.clear();
        } else {
            line += (char)byte;
        }
    }
    return lines;
}

// The program token gives way to the quoted new path, the rest is kept as typed, and " -image"
// goes last when asked for. The row with "-a  -b" shows that even a double blank survives.
TEST(OsPatchCommandLine, PassesTheArgumentsOn) {
    const struct {
        const wchar_t* commandLine;
        bool image;
        const wchar_t* expected;
    } cases[] = {
        {L"\"C:\\old\\Vh.exe\" -windowed", false, L"\"C:\\new\\Vh.tmp\" -windowed"},
        {L"\"C:\\old\\Vh.exe\" -windowed", true, L"\"C:\\new\\Vh.tmp\" -windowed -image"},
        {L"\"C:\\old dir\\Vh.exe\"", true, L"\"C:\\new\\Vh.tmp\" -image"},
        {L"C:\\old\\Vh.exe -a  -b", false, L"\"C:\\new\\Vh.tmp\" -a  -b"},
        {L"C:\\old\\Vh.exe", false, L"\"C:\\new\\Vh.tmp\""},
        // No closing quote: no arguments.
        {L"\"C:\\old\\Vh.exe -windowed", false, L"\"C:\\new\\Vh.tmp\""},
        // The arguments begin at the first blank after the quoted token.
        {L"\"C:\\old\\Vh.exe\"x -y", false, L"\"C:\\new\\Vh.tmp\" -y"},
        {L"", true, L"\"C:\\new\\Vh.tmp\" -image"},
    };
    for (const auto& c : cases) {
        TArray<wchar_t> line;
        OsPatchBuildCommandLine(L"C:\\new\\Vh.tmp", c.commandLine, c.image, &line);
        EXPECT_STREQ(line.Ptr(), c.expected) << c.commandLine;
    }
}

TEST(OsPatchWrite, ReplacesCutsAndClearsReadOnly) {
    vhtest::TempDir dir(L"vh_patch_write");
    const std::wstring path = dir.At(L"Vh.exe");
    WriteBytes(path, Bytes("a much longer old program image"));
    // Windows refuses to open a read-only file for writing, so the patch can't simply overwrite
    // this one.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

    // More than one write piece.
    std::vector<uint8_t> image(65536 * 2 + 17);
    // Since 7 is odd, the bytes run through all 256 values before they repeat; byte 37, for
    // example, is 259 and is stored as 3.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t)(i * 7);
    EXPECT_TRUE(OsPatch(path.c_str(), image.data(), (uint32_t)image.size(), 0));
    EXPECT_EQ(ReadBytes(path), image);
    EXPECT_FALSE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(installtest::EveryoneMayOnlyReadAndRun(path));

    // Zero bytes with a null image is a valid call. It takes the file from 131089 bytes to none,
    // which shows that old content past the new end is cut off.
    EXPECT_TRUE(OsPatch(path.c_str(), nullptr, 0, 0));
    EXPECT_TRUE(ReadBytes(path).empty());
    // A file that can be written is replaced in place, so no numbered copy appears.
    EXPECT_FALSE(Exists(dir.At(L"Vh.000")));
}

TEST(OsPatchWrite, MovesALockedFileAsideOnce) {
    vhtest::TempDir dir(L"vh_patch_aside");
    const std::wstring path = dir.At(L"Vh.exe");
    WriteBytes(path, Bytes("old"));
    // The name for the moved file is already taken, so the move has to replace this leftover; the
    // last check finds "old" there.
    WriteBytes(dir.At(L"Vh.000"), Bytes("stale leftover"));
    // As a running program holds its file: readable and renamable, not
    // writable.
    HANDLE running = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(OsPatch(path.c_str(), "new", 3, 0));
    CloseHandle(running);
    EXPECT_EQ(ReadBytes(path), Bytes("new"));
    EXPECT_EQ(ReadBytes(dir.At(L"Vh.000")), Bytes("old"));
}

TEST(OsPatchWrite, GivesUpOnAFileThatStaysLocked) {
    vhtest::TempDir dir(L"vh_patch_locked");
    const std::wstring path = dir.At(L"Vh.exe");
    WriteBytes(path, Bytes("old"));
    // Sharing nothing blocks renaming as well as writing, so the way out used in the previous test
    // is closed too.
    HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    vhtest::LogCapture log;
    EXPECT_FALSE(OsPatch(path.c_str(), "new", 3, 0));
    // The lock must go before the read below, which would otherwise fail to open the file and
    // return no bytes.
    CloseHandle(locked);
    EXPECT_EQ(ReadBytes(path), Bytes("old"));
}

TEST(OsPatchLaunch, RefusesAnImageWhoseDigestDiffers) {
    vhtest::TempDir dir(L"vh_patch_digest");
    const std::wstring target = dir.At(L"Vh.exe");
    WriteBytes(target, Bytes("current"));
    const std::vector<uint8_t> image = Bytes("new image");
    uint8_t digest[32];
    Sha256Hex(image, digest);
    // One flipped bit in the last byte: a comparison that stopped short of all 32 bytes would miss
    // it.
    digest[31] ^= 1;
    vhtest::LogCapture log;
    EXPECT_FALSE(OsPatchLaunch(image.data(), (uint32_t)image.size(), digest, target.c_str(), true));
    EXPECT_EQ(log.Count(0, L"OsPatchLaunch: the image's SHA-256 does not match"), 1u);
    // The refusal leaves no transit file behind, and the target keeps its content.
    EXPECT_FALSE(Exists(dir.At(L"Vh.tmp")));
    EXPECT_EQ(ReadBytes(target), Bytes("current"));
}

// A nonzero size needs both an image and its digest. The second call lacks both and is expected to
// stop at the image check.
TEST(OsPatchLaunch, NeedsTheDigestOfABytesImage) {
    EXPECT_ASSERTS(OsPatchLaunch("x", 1, nullptr, nullptr, false), "expectedSha256 || !bytes");
    EXPECT_ASSERTS(OsPatchLaunch(nullptr, 1, nullptr, nullptr, false), "image || !bytes");
}

// Runs the child program and waits for the report of the program that
// finally runs.
class Handover : public testing::Test {
protected:
    void SetUp() override {
        m_child = ReadBytes(TestProgramFolder() + L"\\patch_child.exe");
        ASSERT_FALSE(m_child.empty()) << "patch_child.exe beside the test program";
        m_eventName = L"VhPatchTest" + std::to_wstring(GetCurrentProcessId());
        // The event must exist before a child starts, because the child opens it by name and
        // doesn't create it. The process id in the name keeps test programs running side by side
        // apart.
        m_event = CreateEventW(nullptr, TRUE, FALSE, m_eventName.c_str());
        SetEnvironmentVariableW(L"VH_PATCH_EVENT", m_eventName.c_str());
        SetEnvironmentVariableW(L"VH_PATCH_REPORT", m_dir.At(L"report.txt").c_str());
    }
    // The environment belongs to the whole test process. A VH_PATCH_IMAGE left set would make the
    // child of a later test hand over where it should just report.
    void TearDown() override {
        for (const wchar_t* name : {L"VH_PATCH_EVENT", L"VH_PATCH_REPORT", L"VH_PATCH_IMAGE",
                                    L"VH_PATCH_SHA"})
            SetEnvironmentVariableW(name, nullptr);
        CloseHandle(m_event);
        OsPatchReleaseForTest();
    }

    // The new build: the child's image with the marker after it.
    std::vector<uint8_t> NewBuild() const {
        std::vector<uint8_t> image = m_child;
        // The terminating null is left out, as the child compares its very last bytes with the
        // text alone. Windows still runs a program file with extra bytes after its image.
        image.insert(image.end(), PATCH_CHILD_MARKER, PATCH_CHILD_MARKER + strlen(PATCH_CHILD_MARKER));
        return image;
    }

    // Starts the old build as App.exe with arguments, handing over to the
    // new build; returns the old process (closed by the caller).
    HANDLE StartOld(const std::wstring& arguments) {
        const std::vector<uint8_t> image = NewBuild();
        WriteBytes(m_dir.At(L"new.bin"), image);
        uint8_t digest[32];
        // Both variables must be set before CreateProcessW, since the child gets its copy of the
        // environment when it starts.
        SetEnvironmentVariableW(L"VH_PATCH_IMAGE", m_dir.At(L"new.bin").c_str());
        SetEnvironmentVariableW(L"VH_PATCH_SHA", Sha256Hex(image, digest).c_str());
        WriteBytes(App(L"exe"), m_child);
        // The arguments are joined on directly, so a caller passes them with their leading blank,
        // as in " -windowed".
        std::wstring command = L"\"" + App(L"exe") + L"\"" + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process));
        CloseHandle(process.hThread);
        return process.hProcess;
    }

    // The child signals after writing its report, so the file is ready to read once this returns
    // true. After 60 seconds it gives up and returns false.
    bool WaitForReport() { return WaitForSingleObject(m_event, 60000) == WAIT_OBJECT_0; }

    std::wstring App(const wchar_t* ext) const { return m_dir.At(std::wstring(L"App.") + ext); }

    vhtest::TempDir m_dir{L"vh_patch_handover"};
    std::vector<uint8_t> m_child;
    std::wstring m_eventName;
    HANDLE m_event = nullptr;
};

TEST_F(Handover, TheNewBuildReplacesTheOldAndDeletesTheLeftovers) {
    WriteBytes(App(L"000"), Bytes("moved aside earlier"));
    WriteBytes(App(L"001"), Bytes("moved aside earlier"));
    WriteBytes(App(L"003"), Bytes("after a gap"));
    HANDLE old = StartOld(L" -windowed");
    ASSERT_TRUE(WaitForReport());

    // The old build had ended before the copy in transit went on.
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0);
    // The starting value 99 keeps a failed query from passing for exit code 0; the child returns 2
    // to 5 for its own failures.
    DWORD exitCode = 99;
    GetExitCodeProcess(old, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(old);

    const std::vector<std::wstring> report = ReadReport(m_dir.At(L"report.txt"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], App(L"exe"));
    // The old build started App.tmp with " -image"; App.tmp passed its
    // arguments on to App.exe.
    EXPECT_EQ(report[1], L"\"" + App(L"exe") + L"\" -windowed -image");
    EXPECT_EQ(ReadBytes(App(L"exe")), NewBuild());
    // Emptied: the copy in transit had ended, or it could not be written.
    EXPECT_TRUE(Exists(App(L"tmp")));
    EXPECT_TRUE(ReadBytes(App(L"tmp")).empty());
    EXPECT_FALSE(Exists(App(L"000")));
    EXPECT_FALSE(Exists(App(L"001")));
    EXPECT_TRUE(Exists(App(L"003")));  // deletion stops at the first gap
}

TEST_F(Handover, ALockedTmpSendsTheImageThroughTheNextNumber) {
    WriteBytes(App(L"tmp"), Bytes("older image in transit"));
    // Other handles may read App.tmp but not write, rename or delete it. The lock is held until
    // the report arrives, so it covers the whole hand-over.
    HANDLE locked = CreateFileW(App(L"tmp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    HANDLE old = StartOld(L"");
    ASSERT_TRUE(WaitForReport());
    CloseHandle(old);
    CloseHandle(locked);

    const std::vector<std::wstring> report = ReadReport(m_dir.At(L"report.txt"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], App(L"exe"));
    EXPECT_EQ(report[1], L"\"" + App(L"exe") + L"\" -image");
    EXPECT_EQ(ReadBytes(App(L"exe")), NewBuild());
    EXPECT_EQ(ReadBytes(App(L"tmp")), Bytes("older image in transit"));
    EXPECT_FALSE(Exists(App(L"000")));  // App.000 carried the image and was deleted
}

TEST_F(Handover, ZeroBytesOnlyStartsTheGivenProgram) {
    // This copy has no marker and VH_PATCH_IMAGE is unset, so the child reports at once as started
    // plainly.
    WriteBytes(App(L"exe"), m_child);
    ASSERT_TRUE(OsPatchLaunch(nullptr, 0, nullptr, App(L"exe").c_str(), false));
    OsPatchReleaseForTest();
    ASSERT_TRUE(WaitForReport());
    const std::vector<std::wstring> report = ReadReport(m_dir.At(L"report.txt"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], App(L"exe"));
    TArray<wchar_t> expected;
    // The launcher passes on the test program's own arguments, which vary from run to run, so the
    // expected line is built from the current command line.
    OsPatchBuildCommandLine(App(L"exe").c_str(), OsGetCommandLine(), false, &expected);
    EXPECT_EQ(report[1], expected.Ptr());
    EXPECT_FALSE(Exists(App(L"tmp")));
}

}  // namespace
