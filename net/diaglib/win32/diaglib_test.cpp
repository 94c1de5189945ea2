#include "net/diaglib/diaglib.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "net/diaglib/win32/diaglib_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The test program doubles as a command for the diagnostic to run: with
// "--diag-child" it says whether it was given a console, prints lines (the
// last without a line end) and ends with exit code 3 before any test starts; with "--diag-stall" it prints a line
// and never ends, as a tool held up in a driver; with "--diag-leave" it
// starts itself with "--diag-linger" on its own output and error, prints
// "left <process id>" and ends, and the one it left holds them for a minute.
// A copy of it named ipconfig.exe stalls as with "--diag-stall".
struct ChildMode {
    ChildMode() {
        wchar_t self[MAX_PATH] = L"";
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const wchar_t* name = wcsrchr(self, L'\\');
        const bool stall = wcsstr(GetCommandLineW(), L"--diag-stall") ||
                           (name && !_wcsicmp(name, L"\\ipconfig.exe"));
        if (wcsstr(GetCommandLineW(), L"--diag-linger")) {
            Sleep(60000);
            ExitProcess(0);
        }
        if (wcsstr(GetCommandLineW(), L"--diag-leave")) {
            std::wstring command = L"\"" + std::wstring(self) + L"\" --diag-linger";
            STARTUPINFOW startup = {};
            startup.cb = sizeof(startup);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            PROCESS_INFORMATION process = {};
            // Without a console of its own: under Wine a console's host
            // process outlives a program ended while it was still starting,
            // and it keeps this test program's output open for good.
            if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                nullptr, nullptr, &startup, &process))
                ExitProcess(4);
            char line[64];
            const int n = snprintf(line, sizeof(line), "left %lu\n", process.dwProcessId);
            DWORD wrote;
            WriteFile(startup.hStdOutput, line, (DWORD)n, &wrote, nullptr);
            ExitProcess(0);
        }
        if (stall) {
            DWORD wrote;
            const char line[] = "stalling\n";
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof(line) - 1, &wrote, nullptr);
            for (;;)
                Sleep(INFINITE);
        }
        if (!wcsstr(GetCommandLineW(), L"--diag-child"))
            return;
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
        DWORD wrote;
        DWORD attached[4];
        const char* console =
            GetConsoleProcessList(attached, 4) ? "console attached\n" : "no console\n";
        WriteFile(out, console, (DWORD)strlen(console), &wrote, nullptr);
        const char first[] = "first line\nsecond line\n";
        WriteFile(out, first, sizeof(first) - 1, &wrote, nullptr);
        const char error[] = "error line\n";
        WriteFile(err, error, sizeof(error) - 1, &wrote, nullptr);
        const char last[] = "last line without an end";
        WriteFile(out, last, sizeof(last) - 1, &wrote, nullptr);
        ExitProcess(3);
    }
} s_childMode;

std::string ProgramPath() {
    wchar_t path[MAX_PATH];
    PathGetProgramFileName(path, MAX_PATH);
    char narrow[MAX_PATH * 3];
    WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

std::string ReadText(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    text.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    ReadFile(file, text.data(), (DWORD)text.size(), &got, nullptr);
    CloseHandle(file);
    return text;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

const std::string RULE(78, '=');

// Line ends are CR LF and nothing else.
void ExpectCrLfOnly(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i && text[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare return at " << i;
        }
        if (text[i] == '\0')
            ADD_FAILURE() << "zero byte at " << i;
    }
}

std::string Section(const std::string& log, const char* name) {
    const std::string head = "\r\n" + RULE + "\r\n= " + name + "\r\n" + RULE + "\r\n";
    const size_t start = log.find(head);
    if (start == std::string::npos)
        return std::string();
    const size_t end = log.find("Completed in ", start);
    return log.substr(start + head.size(), end == std::string::npos ? std::string::npos
                                                                     : end - start - head.size());
}

// Runs this program as a tool in the given mode, with the hooks; the log's
// text, and in shown the tool as the log names it.
std::string RunSelf(const char* mode, const DiagTestHooks& hooks, std::string* shown) {
    IDiagState();
    ResetEvent(IDiagState()->cancelEvent);
    DiagSetTestHooks(&hooks);
    CDiagLog log;
    const std::string program = ProgramPath();
    DiagExec(program.c_str(), mode, &log);
    DiagSetTestHooks(nullptr);
    *shown = program + " " + mode;
    return log.Text();
}

// A tool runs without a console: under Wine a console's host process,
// started for the tool, outlives a tool stopped while it was starting and
// keeps the standard error this program was started with open for good.
TEST(DiagExec, OutputAndErrorReachTheLogWithTheLastLineKept) {
    std::string shown;
    const std::string text = RunSelf("--diag-child", DiagTestHooks{}, &shown);
    EXPECT_EQ(text.rfind("*--> " + shown + " <--*\n", 0), 0u) << text;
    EXPECT_EQ(Count(text, "no console\n"), 1u) << text;
    EXPECT_EQ(Count(text, "first line\nsecond line\n"), 1u) << text;
    EXPECT_EQ(Count(text, "error line\n"), 1u) << text;
    EXPECT_EQ(Count(text, "last line without an end\n"), 1u) << text;
    EXPECT_EQ(Count(text, "' exit code 3\n"), 1u) << text;
}

TEST(DiagExec, AToolPastTheLimitIsStopped) {
    DiagTestHooks hooks = {};
    hooks.toolLimitMs = 500;
    std::string shown;
    // Whether its line came before the limit depends on how fast it started.
    const std::string text = RunSelf("--diag-stall", hooks, &shown);
    EXPECT_EQ(text.rfind("*--> " + shown + " <--*\n", 0), 0u) << text;
    EXPECT_EQ(Count(text, "'" + shown + "' failed to end\n"), 1u) << text;
    EXPECT_EQ(Count(text, "exit code"), 0u) << text;
}

// A program the tool started and left running with the tool's output (as
// Wine's desktop process can be) holds the diagnostic no longer than the
// grace: what the tool printed is kept, and the log says the rest was cut.
// It holds nothing else of ours: the tool was given its pipes alone, not a
// pipe of ours that was open for inheriting when it started.
TEST(DiagExec, OutputLeftOpenByAnotherProgramIsReadOnlyForTheGrace) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE ownRead = nullptr, ownWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&ownRead, &ownWrite, &inheritable, 0));
    DiagTestHooks hooks = {};
    hooks.outputGraceMs = 500;
    std::string shown;
    const std::string text = RunSelf("--diag-leave", hooks, &shown);
    CloseHandle(ownWrite);
    DWORD waiting = 0;
    const BOOL held = PeekNamedPipe(ownRead, nullptr, 0, nullptr, &waiting, nullptr);
    const DWORD peekError = GetLastError();
    EXPECT_FALSE(held) << "a program the tool left holds a pipe of ours";
    EXPECT_EQ(peekError, (DWORD)ERROR_BROKEN_PIPE);
    CloseHandle(ownRead);
    unsigned long left = 0;
    const size_t at = text.find("left ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(sscanf(text.c_str() + at, "left %lu\n", &left), 1) << text;
    if (HANDLE lingering = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, left)) {
        EXPECT_EQ(WaitForSingleObject(lingering, 0), (DWORD)WAIT_TIMEOUT)
            << "the program it left ended before the grace";
        TerminateProcess(lingering, 0);
        CloseHandle(lingering);
    } else {
        ADD_FAILURE() << "the program it left is gone: " << GetLastError();
    }
    EXPECT_EQ(Count(text, "'" + shown + "' left its output open; not read after 500 ms\n"), 1u)
        << text;
    EXPECT_EQ(Count(text, "exit code"), 0u) << text;
}

TEST(DiagExec, AMissingToolIsWrittenIntoTheLog) {
    vhtest::TempDir dir(L"vh_diag_tools");
    DiagTestHooks hooks = {};
    hooks.systemDir = dir.Path().c_str();
    DiagSetTestHooks(&hooks);
    CDiagLog log;
    DiagExec("tracert", "-w 500 127.0.0.1", &log);
    DiagSetTestHooks(nullptr);
    const std::string text = log.Text();
    EXPECT_EQ(text.rfind("*--> tracert -w 500 127.0.0.1 <--*\nExec() failed 2\n", 0), 0u) << text;
}

TEST(DiagOsClass, ByVersion) {
    struct Case {
        uint32_t platform, major, minor, cls;
    } cases[] = {{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0}, {VER_PLATFORM_WIN32_NT, 4, 0, 1},
                 {VER_PLATFORM_WIN32_NT, 5, 0, 2},       {VER_PLATFORM_WIN32_NT, 5, 1, 3},
                 {VER_PLATFORM_WIN32_NT, 6, 0, 3},       {VER_PLATFORM_WIN32_NT, 10, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(IDiagOsClass(c.platform, c.major, c.minor), c.cls) << c.major << "." << c.minor;
}

// ---------------------------------------------------------------------------
// The whole diagnostic, its dialog driven by window messages.

struct Driver {
    static inline bool cancelAtFirstTest = false;
    static inline std::vector<std::pair<unsigned, bool>> rows;
    static inline std::wstring opened;
    static inline std::vector<std::wstring> buttonTexts;

    static void OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        wchar_t text[64] = L"";
        if (message == DIAG_MSG_ROW) {
            rows.push_back({(unsigned)wParam, lParam != 0});
            if (cancelAtFirstTest && wParam == 0 && !lParam)
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else if (message == DIAG_MSG_STATE && wParam == 2) {
            GetDlgItemTextW(dialog, IDCANCEL, text, 64);
            buttonTexts.push_back(text);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // "View results"
        } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            GetDlgItemTextW(dialog, IDCANCEL, text, 64);
            buttonTexts.push_back(text);
        }
    }
    static void Open(const wchar_t* path) { opened = path; }

    static void Reset(bool cancel) {
        cancelAtFirstTest = cancel;
        rows.clear();
        opened.clear();
        buttonTexts.clear();
    }
};

TEST(DiagRun, CancelingDuringTheFirstTestStillWritesTheLog) {
    vhtest::TempDir dir(L"vh_diag_cancel");
    // The first test's tool is a copy of this program that runs until it is
    // stopped, so the cancel comes during that test however slow the dialog
    // is to handle it (the real tool may end first on a busy machine).
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileW(self, dir.At(L"ipconfig.exe").c_str(), FALSE)) << GetLastError();
    Driver::Reset(true);
    DiagTestHooks hooks = {};
    hooks.onDialogMessage = Driver::OnMessage;
    hooks.openLog = Driver::Open;
    hooks.systemDir = dir.Path().c_str();
    DiagSetTestHooks(&hooks);
    const std::wstring path = dir.At(L"NetworkDiag.log");
    EXPECT_EQ(DiagRun(path.c_str()), 0);
    DiagSetTestHooks(nullptr);
    EXPECT_TRUE(Driver::opened.empty());
    EXPECT_EQ(Driver::buttonTexts, std::vector<std::wstring>{L"Canceling"});
    const std::string log = ReadText(path);
    ExpectCrLfOnly(log);
    EXPECT_EQ(log.rfind("Brennick diagnostic utility [37286]\r\n\r\nWindows version: ", 0), 0u);
    EXPECT_NE(log.find("= Gathering adapter settings\r\n"), std::string::npos);
    EXPECT_EQ(log.find("= Detecting network connections"), std::string::npos);
    const std::string footer = "\r\n" + RULE + "\r\n= Result\r\n" + RULE +
                               "\r\nTest canceled\r\n<EOF>\r\n";
    ASSERT_GE(log.size(), footer.size());
    EXPECT_EQ(log.substr(log.size() - footer.size()), footer);
}

// Runs under tools/peers/diagpeer.py --run, which names its listeners in
// VH_DIAG_PEERS: "page=<port> badpage=<port> open=<port> closed=<port>".
class DiagPeer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* peers = getenv("VH_DIAG_PEERS");
        if (!peers)
            GTEST_SKIP() << "runs under tools/peers/diagpeer.py --run";
        unsigned page, badPage, open, closed;
        ASSERT_EQ(sscanf(peers, "page=%u badpage=%u open=%u closed=%u", &page, &badPage, &open,
                         &closed), 4);
        m_page = "127.0.0.1:" + std::to_string(page);
        m_badPage = "127.0.0.1:" + std::to_string(badPage);
        m_open = (uint16_t)open;
        m_closed = (uint16_t)closed;
    }
    void TearDown() override {
        DiagSetHosts(nullptr);
        DiagSetTestHooks(nullptr);
    }
    std::string m_page, m_badPage;
    uint16_t m_open = 0, m_closed = 0;
};

// The addresses the diagnostic's own lookup gives for a name, as the log
// writes them. A name may have several, even one address twice (glibc gives
// "localhost" 127.0.0.1 twice when the hosts file also maps it to ::1).
std::vector<std::string> LookUp(const char* host) {
    IDiagState();
    ResetEvent(IDiagState()->cancelEvent);
    IDiagState()->canceled = 0;
    std::vector<ExeAddress> addresses;
    EXPECT_TRUE(DiagLookup(host, &addresses, 6112)) << host;
    std::vector<std::string> texts;
    for (const ExeAddress& address : addresses) {
        wchar_t text[32];
        AddrToString(&address, text, 32, ADDR_FORMAT_ADDRESS);
        texts.push_back(std::string(text, text + wcslen(text)));
    }
    return texts;
}

TEST_F(DiagPeer, AFullRunWritesEverySectionOfTheLog) {
    // A temporary folder with a space: the DirectX report's file name is quoted.
    vhtest::TempDir dir(L"vh_diag run");
    // Every address of every server that was found is tried on both ports:
    // the open one, then the closed one.
    std::vector<std::string> tried = {"127.0.0.1"};
    const std::vector<std::string> localhost = LookUp("localhost");
    ASSERT_FALSE(localhost.empty());
    tried.insert(tried.end(), localhost.begin(), localhost.end());
    tried.push_back("127.0.0.1");
    DiagHosts hosts = {};
    hosts.externalAddress = m_page.c_str();
    hosts.servers[0] = "127.0.0.1";
    hosts.servers[1] = "no-such-host.invalid";
    hosts.servers[2] = "localhost";
    hosts.servers[3] = "127.0.0.1";
    hosts.route = "127.0.0.1";
    hosts.serverPorts[0] = m_open;
    hosts.serverPorts[1] = m_closed;
    DiagSetHosts(&hosts);
    Driver::Reset(false);
    DiagTestHooks hooks = {};
    hooks.onDialogMessage = Driver::OnMessage;
    hooks.openLog = Driver::Open;
    const std::wstring temp = dir.Path() + L"\\";
    hooks.tempDir = temp.c_str();
    DiagSetTestHooks(&hooks);

    const std::wstring path = dir.At(L"NetworkDiag.log");
    EXPECT_EQ(DiagRun(path.c_str()), 1);
    EXPECT_EQ(Driver::opened, path);
    EXPECT_EQ(Driver::buttonTexts, (std::vector<std::wstring>{L"&View results", L"&View results"}));
    std::vector<std::pair<unsigned, bool>> rows;
    for (unsigned i = 0; i < 6; ++i) {
        rows.push_back({i, false});
        rows.push_back({i, true});
    }
    EXPECT_EQ(Driver::rows, rows);

    const std::string log = ReadText(path);
    ExpectCrLfOnly(log);
    EXPECT_EQ(log.rfind("Brennick diagnostic utility [37286]\r\n\r\nWindows version: ", 0), 0u);
    const char* names[] = {"Gathering adapter settings",   "Detecting network connections",
                           "Discovering external address", "Checking server connectivity",
                           "Tracing network paths",        "Running DirectX diagnostic"};
    size_t last = 0;
    for (const char* name : names) {
        const std::string head = "\r\n" + RULE + "\r\n= " + name + "\r\n" + RULE + "\r\n";
        const size_t at = log.find(head);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(Count(log, "\r\nCompleted in "), 6u);
    const std::string footer = "\r\n" + RULE + "\r\n= Result\r\n" + RULE +
                               "\r\nTest complete\r\n<EOF>\r\n";
    ASSERT_GE(log.size(), footer.size());
    EXPECT_EQ(log.substr(log.size() - footer.size()), footer);

    EXPECT_NE(Section(log, "Gathering adapter settings").find("*--> ipconfig /all <--*"),
              std::string::npos);
    EXPECT_EQ(Section(log, "Discovering external address"), "203.0.113.7\r\n\r\n");

    const std::string servers = Section(log, "Checking server connectivity");
    EXPECT_EQ(Count(servers, "no-such-host.invalid - address lookup failed\r\n"), 1u) << servers;
    // The next host is tested after the failed lookup.
    EXPECT_NE(servers.find("address lookup failed\r\nlocalhost\r\n"), std::string::npos) << servers;
    EXPECT_EQ(Count(servers, " - connect "), 2 * tried.size()) << servers;
    for (const std::string& address : tried) {
        const size_t times = (size_t)std::count(tried.begin(), tried.end(), address);
        char line[64];
        snprintf(line, sizeof(line), "%20s - connect ", address.c_str());
        EXPECT_EQ(Count(servers, std::string(line) + "succeeded\r\n"), times) << address << servers;
        EXPECT_EQ(Count(servers, std::string(line) + "failed\r\n"), times) << address << servers;
    }

    // The DirectX tool's report, read from its file in the folder with a space.
    const std::string directX = Section(log, "Running DirectX diagnostic");
    EXPECT_NE(directX.find("System Information"), std::string::npos) << directX;
    EXPECT_EQ(directX.find("unable to read file"), std::string::npos) << directX;
}

TEST_F(DiagPeer, AnAnswerWithoutABodyIsAnInvalidResponse) {
    struct Case {
        std::string host;
        std::string expected;
    } cases[] = {
        {m_page, "203.0.113.7\n\n"},
        {m_badPage, "Invalid http response\n"},
        {"127.0.0.1:" + std::to_string(m_closed), "Connect failed\nInvalid http response\n"},
        {"no-such-host.invalid", "no-such-host.invalid - address lookup failed\n"},
    };
    for (const Case& c : cases) {
        DiagHosts hosts = {};
        hosts.externalAddress = c.host.c_str();
        DiagSetHosts(&hosts);
        ResetEvent(IDiagState()->cancelEvent);
        IDiagState()->canceled = 0;
        CDiagLog log;
        DiagExternalAddress(&log);
        EXPECT_EQ(log.Text(), c.expected) << c.host;
    }
}

}  // namespace
