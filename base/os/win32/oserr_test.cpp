/*
 * Checks how failures are reported: the log lines, the crash report and its minidump, the guarded
 * call, the thread dump and the crash dialog. Cases that end a process run in another one, either
 * a death test's child or crashchild.exe started by RunChild with a data folder and a case name;
 * the parent then judges the exit code and the files left in that folder. Text appending, guarded
 * calls, thread dumps and the dialog run inside the test program itself. The data folder, the
 * report sender, the hook table, the environment variables and the file-level statics belong to
 * the whole process, so a test that sets them has to put them back, and these tests cannot share a
 * process in parallel.
 */
#include "base/os/oserr.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/osapp.h"
#include "base/os/win32/oserr_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Binary mode keeps the CR LF pairs as they are in the file, which the line end checks depend on.
// A file that cannot be opened gives an empty string, so a lost log shows up as a failed
// comparison in the caller.
std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Failure to read the attributes, for whatever reason, counts as absent; a folder of that name
// counts as present.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The search goes on one character after a hit, so overlapping hits count too: "aa" is found twice
// in "aaa". The headings counted here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Every line feed of the text ends a CR LF pair.
bool AllLineEndsAreCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The test for i == 0 comes first, so the character before the text is not read; a line
        // feed at the very start counts as bare. A carriage return without a line feed passes, and
        // so does an empty text, so callers check the contents separately.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The data folder of a death test. The child runs the test body again: it
// finds the parent's folder in the environment instead of making one.
class DeathTestDataDir {
public:
    // The variable decides which side this is. In the parent it is not set: a folder is made and
    // its path published, and the child started later inherits it. In the child it is found, and
    // m_dir stays empty.
    DeathTestDataDir() {
        wchar_t inherited[MAX_PATH];
        if (GetEnvironmentVariableW(L"VH_TEST_CRASH_DIR", inherited, MAX_PATH)) {
            m_path = inherited;
            return;
        }
        m_dir.emplace(L"vh_err_death");
        m_path = m_dir->Path();
        SetEnvironmentVariableW(L"VH_TEST_CRASH_DIR", m_path.c_str());
    }
    ~DeathTestDataDir() {
        // The side that made the folder takes the variable back. If it stayed set, the next object
        // built in this process would take itself for a child and use this test's folder.
        if (m_dir)
            SetEnvironmentVariableW(L"VH_TEST_CRASH_DIR", nullptr);
    }
    // In the child: the data folder for its report.
    void Use() const {
        // Called inside the death test's statement, which runs in the child alone, so the parent's
        // own data folder setting is not touched.
        AppResetDataDirForTest();
        AppSetDataDir(m_path.c_str());
    }
    std::wstring At(const wchar_t* name) const { return m_path + L"\\" + name; }

private:
    // Holds a value just in the process that made the folder, and so also marks who has to clear
    // the variable.
    std::optional<vhtest::TempDir> m_dir;
    std::wstring m_path;
};

// Makes the crash dialog stay away from the processes a test starts.
struct NoCrashDialog {
    // A child gets a copy of the environment when it is created, so this object must exist before
    // the process starts. Its end removes the variable instead of restoring an earlier value, so
    // two of these must not overlap.
    NoCrashDialog() { SetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", L"1"); }
    ~NoCrashDialog() { SetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", nullptr); }
};

// The exit code means something only when ended is true: a child that was stopped shows 255, and
// one that could not be started gives ended false with 0.
struct ChildResult {
    bool ended;  // false: still running after a minute, then stopped
    DWORD exitCode;
};

// Runs the crashing program with its data folder and case, and waits for it
// to end.
// With a dialog proc, the crash dialog is left on and the proc is given the
// child's process (it must make the dialog end).
ChildResult RunChild(const std::wstring& dataDir, const char* mode,
                     void (*dialogProc)(HANDLE process, DWORD processId) = nullptr) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self);
    // The crashing program must lie next to the test program: the path is kept up to and including
    // its last backslash, so C:\out\tests.exe leads to C:\out\crashchild.exe.
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"crashchild.exe";
    // Both paths are quoted because they may contain spaces. The data folder must not end in a
    // backslash, which would escape the closing quote and join the case name to the path.
    std::wstring command = L"\"" + program + L"\" \"" + dataDir + L"\" ";
    // Widening one character at a time is right for plain ASCII, which the case names are.
    for (const char* c = mode; *c; ++c)
        command += (wchar_t)*c;

    // Made before CreateProcessW, so that the child inherits the variable, and left empty when the
    // caller wants to see the dialog.
    std::optional<NoCrashDialog> noDialog;
    if (!dialogProc)
        noDialog.emplace();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer
    // and not a constant one.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "crashchild.exe did not start: " << GetLastError();
        return {false, 0};
    }
    ChildResult result = {true, 0};
    // Runs to its end before the wait below begins, so the child still has its full minute after
    // the proc has dealt with the dialog.
    if (dialogProc)
        dialogProc(process.hProcess, process.dwProcessId);
    // The second wait, after the kill, is needed because TerminateProcess does not wait for the
    // end: without it the exit code could still read as running, and the child could still hold
    // files in the data folder.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        result.ended = false;
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// The text between the heading and the next heading (or the end).
std::string Section(const std::string& report, const std::string& title) {
    // The heading must match in full, so a title works only when nothing follows it inside the
    // marks: the "Thread" heading carries a number and is not found this way. The first match
    // counts; for a later thread the caller passes the report cut at that thread's heading.
    const std::string heading = "*--> " + title + " <--*\r\n";
    size_t start = report.find(heading);
    if (start == std::string::npos)
        return "<missing>";
    start += heading.size();
    // Any next heading ends the section, whatever its title, so the blank line that closes a
    // section is part of the result.
    size_t end = report.find("*--> ", start);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Opens a minidump as DbgHelp reads it and hands its streams to check.
template <typename Check>
void ReadMinidump(const std::wstring& path, Check check) {
    // The ASSERT macros return from the function they stand in, so a failure here ends this
    // function while the calling test runs on with the failure recorded. The same holds inside the
    // check lambdas.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_TRUE(mapping);
    void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_TRUE(base);
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    ASSERT_TRUE(dbghelp);
    // decltype takes the type from the header's declaration while the function itself is found at
    // run time. The step through void* keeps the compiler from warning about a cast between unlike
    // function types.
    auto readStream = (decltype(&MiniDumpReadDumpStream))(void*)GetProcAddress(
        dbghelp, "MiniDumpReadDumpStream");
    ASSERT_TRUE(readStream);
    // The data pointer handed out points into the mapped view, so check must finish with it before
    // returning: the view is unmapped right after. The result is false when the dump has no such
    // stream.
    check([&](ULONG stream, void** data, ULONG* size) {
        MINIDUMP_DIRECTORY* directory = nullptr;
        return readStream(base, stream, &directory, data, size) != 0;
    });
    FreeLibrary(dbghelp);
    UnmapViewOfFile(base);
    CloseHandle(mapping);
    CloseHandle(file);
}

}  // namespace

TEST(ErrAssert, PassingCheckEvaluatesOnce) {
    int evaluations = 0;
    // The side effect makes a second evaluation visible: the counter would then stand at 2 in the
    // next line.
    ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

TEST(ErrAssert, FailedCheckNamesExpressionPathAndLine) {
    int line = 0;
    auto failure = vhtest::CatchAssertion([&] {
        int value = 3;
        // The offset of 1 holds only while the failing check stands directly below this line.
        line = __LINE__ + 1;
        ASSERT(value < 2);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "value < 2");
    // The path is reported relative to the source root with forward slashes, not as the full path
    // of the build machine.
    EXPECT_EQ(failure->path, "base/os/win32/oserr_test.cpp");
    EXPECT_EQ(failure->line, line);
}

TEST(ErrAssert, NullPathStandsForTheReportingModule) {
    // Called directly, without the macro, because the macro would supply its own path.
    auto failure = vhtest::CatchAssertion([] { ErrReportAssertion("x", nullptr, 0); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "x");
    EXPECT_EQ(failure->path, "base/os/win32/oserr.cpp");
    EXPECT_EQ(failure->line, 0);
}

TEST(ErrAssert, FatalPrintfFormatsIntoAtMost255Characters) {
    auto failure = vhtest::CatchAssertion([] { ErrFatalPrintf("CreateEvent %u", 87u); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "CreateEvent 87");
    EXPECT_EQ(failure->path, "base/os/win32/oserr.cpp");
    EXPECT_EQ(failure->line, 0);

    // 400 characters are well past the limit: 255 come back, the rest is dropped without any mark,
    // and the cut text is still reported as a failure.
    std::string longText(400, 'a');
    failure = vhtest::CatchAssertion([&] { ErrFatalPrintf("%s", longText.c_str()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, std::string(255, 'a'));
}

// The product path: no hook; the report goes to the crash log in the data
// folder and the process ends with exit code 1 (in a child process).
TEST(ErrOsFailure, OneLineNamesTheCallTheErrorItsTextThePathAndThePosition) {
    struct Case {
        int severity;
        const char* call;
        uint32_t error;
        const wchar_t* path;
        const wchar_t* expectedStart;  // up to the system's text
        const wchar_t* expectedEnd;    // from the system's text on, before the position
        bool systemText;               // the system has a text for the error
    };
    // The cases differ in the path: a given one is printed, a null one leaves the whole path part
    // out, and an empty one is printed as ''. The last error also shows that the number is
    // unsigned, 0xdeadbeef coming out as 3735928559, and that an error unknown to the system gets
    // "no text".
    const Case cases[] = {
        {LOG_DIAGNOSTIC, "CreateFile", ERROR_FILE_NOT_FOUND, L"C:\\Vh\\x.dat",
         L"CreateFile failed, error 2 (", L"), path 'C:\\Vh\\x.dat' [", true},
        {LOG_WARNING, "ReadFile", ERROR_ACCESS_DENIED, nullptr, L"ReadFile failed, error 5 (",
         L") [", true},
        {LOG_SEVERE, "GetFileSize", 0xdeadbeefu, L"", L"GetFileSize failed, error 3735928559 (",
         L"no text), path '' [", false},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture capture;
        // Has to stay directly above the logging line, whose position is compared with it below.
        const int line = __LINE__ + 1;
        // The macro hands the error back, so a caller can log and return it in one expression.
        EXPECT_EQ(ERR_LOG_OS_FAILURE(c.severity, c.call, c.error, c.path), c.error);
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.call;
        EXPECT_EQ(lines[0].first, c.severity);
        const std::wstring& text = lines[0].second;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        // rfind with position 0 looks at the start of the text alone, which makes it a prefix
        // test; the same form is used on the logs below.
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u);
        const std::wstring position =
            L"base/os/win32/oserr_test.cpp(" + std::to_wstring(line) + L")]";
        ASSERT_GE(text.size(), position.size());
        EXPECT_EQ(text.substr(text.size() - position.size()), position);
        const size_t end = text.find(c.expectedEnd);
        ASSERT_NE(end, std::wstring::npos);
        // What lies between the expected start and the expected end is the system's own text,
        // which depends on the language of the system and so is not compared. In the third case
        // "no text" belongs to the expected end, so the end begins where the start stops and
        // nothing is left between.
        const std::wstring systemText =
            text.substr(wcslen(c.expectedStart), end - wcslen(c.expectedStart));
        // The system's text is on the line whole, without its line break.
        EXPECT_EQ(systemText.empty(), !c.systemText);
        EXPECT_EQ(systemText.find_first_of(L"\r\n"), std::wstring::npos);
    }
}

TEST(ErrAssertDeathTest, ReportEndsProcessWithExitCode1) {
    DeathTestDataDir dir;
    NoCrashDialog noDialog;
    // In the child the test program's assertion hook is removed first, since with it the failure
    // would not take the product path. The data folder is set next, as the report's log goes
    // there. With the hook gone, the environment variable set above is what keeps the dialog away.
    EXPECT_EXIT(
        {
            ErrSetTestHooks(nullptr);
            dir.Use();
            ErrReportAssertion("x", nullptr, 0);
        },
        testing::ExitedWithCode(1), "");
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: x\r\nbase/os/win32/oserr.cpp(0)\r\n", 0), 0u)
        << log.substr(0, 200);
}

TEST(ErrAssertDeathTest, FailedCheckReportsItsSourcePosition) {
    DeathTestDataDir dir;
    NoCrashDialog noDialog;
    // Counts down to the ASSERT inside the statement, six lines below; a line added or removed
    // between them changes the number.
    const int line = __LINE__ + 6;
    EXPECT_EXIT(
        {
            ErrSetTestHooks(nullptr);
            dir.Use();
            int count = 0;
            ASSERT(count > 0);
        },
        testing::ExitedWithCode(1), "");
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    const std::string expected = "*--> Crash <--*\r\nAssertion: count > 0\r\nbase/os/win32/oserr_test.cpp(" +
                                 std::to_string(line) + ")\r\n";
    EXPECT_EQ(log.rfind(expected, 0), 0u) << log.substr(0, 200);
}

// ---------------------------------------------------------------------------
// Text appending.

struct ReportBuffer {
    // Owns one buffer and must not be copied, as both copies would release it. The allocation can
    // fail, so a test checks b before it uses it. Text() goes by the used length and not by the
    // terminator, so a wrong count shows up in the comparison.
    ReportBuffer() : b(IErrAllocReport()) {}
    ~ReportBuffer() { IErrFreeReport(b); }
    std::string Text() const { return std::string(b->text, b->used); }
    ErrReportBuffer* b;
};

TEST(ErrReportText, BareLineFeedsBecomeSpaces) {
    struct Case {
        const char* before;
        const char* piece;
        const char* expected;
    } cases[] = {
        {"", "a\nb\r\nc\n", "a b\r\nc "},
        {"", "\nx", " x"},
        {"ends\r", "\nx", "ends\r\nx"},  // a pair split between two pieces
        {"ends\n", "\n", "ends  "},
        {"", "\r\r\n\n\r", "\r\r\n \r"},
    };
    // Two appends are made because a line feed at the start of a piece is judged by the last
    // character already in the buffer: after "ends\r" it completes a pair and stays, while after
    // "ends\n", itself already turned into "ends ", it becomes a second space. In "\r\r\n\n\r" the
    // first line feed follows a carriage return and stays, the second follows a line feed and is
    // replaced, and lone carriage returns are left alone.
    for (const Case& c : cases) {
        ReportBuffer report;
        ASSERT_TRUE(report.b);
        IErrAppendf(report.b, "%s", c.before);
        IErrAppendf(report.b, "%s", c.piece);
        EXPECT_EQ(report.Text(), c.expected) << "piece " << c.piece;
        EXPECT_EQ(report.b->text[report.b->used], 0);
    }
}

TEST(ErrReportText, TextIsCutAtTheBufferSize) {
    ReportBuffer report;
    ASSERT_TRUE(report.b);
    // Moves the end by hand instead of filling half a megabyte: at 524,285 there is room for three
    // more characters, so "abcdef" leaves "abc" and a used length of 524,288.
    report.b->used = ERR_REPORT_TEXT_BYTES - 3;
    IErrAppendf(report.b, "%s", "abcdef");
    EXPECT_EQ(report.b->used, ERR_REPORT_TEXT_BYTES);
    // Reads up to the terminator, so it also proves that one was written at the cut.
    EXPECT_EQ(std::string(report.b->text + ERR_REPORT_TEXT_BYTES - 3), "abc");
    // On a full buffer a further append must change nothing, neither the length nor the terminator
    // in the extra last element.
    IErrAppendHeading(report.b, "More");
    EXPECT_EQ(report.b->used, ERR_REPORT_TEXT_BYTES);
    EXPECT_EQ(report.b->text[ERR_REPORT_TEXT_BYTES], 0);
}

TEST(ErrReportText, ByteAppendNeedsTheWholeRunToFitBeforeTheLastByte) {
    // 0x1F and 0x7F lie just outside the printable range at both ends and become dots; '~' is 126,
    // the last character kept as it is.
    const uint8_t bytes[4] = {'A', 0x1F, 0x7F, '~'};
    struct Case {
        uint32_t used;
        // Four bytes from 524,283 end at 524,287 and leave the last byte free, so they are taken.
        // From 524,284 they would end at 524,288, and then none of them is written; unlike
        // IErrAppendf, a run of bytes is not cut.
        bool appended;
    } cases[] = {{0, true}, {ERR_REPORT_TEXT_BYTES - 5, true}, {ERR_REPORT_TEXT_BYTES - 4, false}};
    for (const Case& c : cases) {
        ReportBuffer report;
        ASSERT_TRUE(report.b);
        report.b->used = c.used;
        IErrAppendBytes(report.b, bytes, 4);
        if (c.appended) {
            EXPECT_EQ(report.b->used, c.used + 4);
            EXPECT_EQ(std::string(report.b->text + c.used, 4), "A..~");
        } else {
            EXPECT_EQ(report.b->used, c.used);
        }
    }
}

TEST(ErrReportText, LogPathIsInTheDataFolder) {
    vhtest::TempDir dir(L"vh_err_path");
    AppResetDataDirForTest();
    AppSetDataDir(dir.Path().c_str());
    // The data folder must be set before the buffer is made, because that is when the log path is
    // filled in. The path lies in the buffer itself, so the reset in the next line no longer
    // affects it.
    ReportBuffer report;
    AppResetDataDirForTest();
    ASSERT_TRUE(report.b);
    EXPECT_EQ(std::wstring(report.b->logPath), dir.At(L"Brennick.log"));
}

// ---------------------------------------------------------------------------
// The guarded call.

volatile uintptr_t s_badAddress = 0x30;

TEST(ErrGuardedCall, FaultInsideEndsOnlyTheCall) {
    volatile int* bad = (volatile int*)s_badAddress;
    int value = 0;
    // The good call comes first: it shows that the context pointer arrives and that true means the
    // function ran to its end.
    EXPECT_TRUE(IErrCallGuarded([](void* v) { *(int*)v = 5; }, &value));
    EXPECT_EQ(value, 5);
    for (int round = 0; round < 2; ++round) {  // the thread can fault and go on again
        EXPECT_FALSE(IErrCallGuarded([](void* p) { *(volatile int*)p = 1; }, (void*)bad));
    }
    // An inner guard takes its own fault; the outer call returns.
    struct Nested {
        bool innerReturned = true;
    } nested;
    // The outer call must return true: the inner guard takes the exception, so nothing reaches the
    // outer one. innerReturned starts as true and is false at the end only if the inner call
    // really reported its fault.
    EXPECT_TRUE(IErrCallGuarded(
        [](void* n) {
            ((Nested*)n)->innerReturned =
                IErrCallGuarded([](void*) { *(volatile int*)s_badAddress = 1; }, nullptr);
        },
        &nested));
    EXPECT_FALSE(nested.innerReturned);
}

// The public form tells which exception ended the call.
TEST(ErrGuardedCall, ThePublicFormReportsTheExceptionCode) {
    // 99 is neither a code used below nor 0, so the check after the first call proves that a call
    // without an exception writes 0.
    uint32_t code = 99;
    int value = 0;
    EXPECT_TRUE(ErrCallGuarded([](void* v) { *(int*)v = 7; }, &value, &code));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(ErrCallGuarded([](void*) { *(volatile int*)s_badAddress = 1; }, nullptr, &code));
    EXPECT_EQ(code, (uint32_t)EXCEPTION_ACCESS_VIOLATION);
    // A code raised by software must come through unchanged, not just the faults of the processor.
    EXPECT_FALSE(ErrCallGuarded([](void*) { RaiseException(0xE0001234, 0, 0, nullptr); }, nullptr,
                                &code));
    EXPECT_EQ(code, 0xE0001234u);
    // The code is optional: with null the call still ends and reports false.
    EXPECT_FALSE(ErrCallGuarded([](void*) { *(volatile int*)s_badAddress = 1; }, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Crash reports of a crashing program.

TEST(ErrCrashReport, AssertionReport) {
    vhtest::TempDir dir(L"vh_err_assert");
    const ChildResult result = RunChild(dir.Path(), "assert");
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 1u);
    const std::string log = ReadAll(dir.At(L"Brennick.log"));

    // Up to the end of the register block; the rest is checked by section.
    const size_t registersEnd = log.find("\r\n\r\n", log.find("*--> Thread"));
    ASSERT_NE(registersEnd, std::string::npos) << log.substr(0, 1500);
    // Fixed text where the child determines the value, patterns where the machine, the time or the
    // run does. Month and day may have one digit, while the time has two in each field. It is used
    // with regex_match, so an additional line between these would fail.
    const std::regex head(
        "\\*--> Crash <--\\*\r\n"
        "Assertion: x y\r\n"
        "base\\\\os\\\\win32\\\\crashchild\\.cpp\\(42\\)\r\n"
        "App: Vh\\.exe\r\nBaseAddr: [0-9A-F]{8,16}\r\nProgramId: 1\r\nBuild: 37286\r\n"
        "When: \\d{1,2}/\\d{1,2}/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\nFlags: 0\r\n\r\n"
        "\\*--> System <--\\*\r\n"
        "Name: [^\r\n]+\r\nIpAddr: [0-9. ]*\r\n"
        "Processors: \\d+ \\[.{12}:\\d+:\\d+:\\d+\\]\r\nOSVersion: \\d+\\.\\d+ \\(64 bit\\)\r\n\r\n"
        "\\*--> Thread 0xfffffffffffffffe <--\\*\r\n"
        "rax=[0-9a-f]{16} rbx=[0-9a-f]{16} rcx=[0-9a-f]{16} rdx=[0-9a-f]{16} "
        "rsi=[0-9a-f]{16} rdi=[0-9a-f]{16}\r\n"
        "rip=[0-9a-f]{16} rsp=[0-9a-f]{16} rbp=[0-9a-f]{16}\r\n"
        "r8=[0-9a-f]{16} r9=[0-9a-f]{16} r10=[0-9a-f]{16} r11=[0-9a-f]{16}\r\n"
        "r12=[0-9a-f]{16} r13=[0-9a-f]{16} r14=[0-9a-f]{16} r15=[0-9a-f]{16}\r\n"
        "cs=[0-9a-f]{4} ss=[0-9a-f]{4} ds=[0-9a-f]{4} es=[0-9a-f]{4} fs=[0-9a-f]{4} "
        "gs=[0-9a-f]{4} efl=[0-9a-f]{8}");
    EXPECT_TRUE(std::regex_match(log.substr(0, registersEnd), head)) << log.substr(0, 1500);
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
    EXPECT_EQ(Count(log, "*--> Crash <--*"), 1u);

    // The sections, in their order.
    size_t at = 0;
    // Each search starts at the previous hit, so a section that comes too early is not found and
    // fails the test. The titles are matched without their closing mark, which lets "Thread" match
    // a heading that goes on with a number.
    for (const char* title : {"System", "Thread", "Code", "Trace", "Stack", "Error Logs",
                              "Open files", "Game Context"}) {
        const size_t next = log.find(std::string("*--> ") + title, at);
        ASSERT_NE(next, std::string::npos) << title;
        at = next;
    }
    // The code around the instruction pointer: 16 bytes as hex and characters.
    EXPECT_TRUE(std::regex_search(
        Section(log, "Code"),
        std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")));
    // Only the first line's form is checked, since addresses and depth differ from run to run.
    EXPECT_TRUE(std::regex_search(
        Section(log, "Trace"),
        std::regex("^Pc:[0-9a-f]{8,16} Fr:[0-9a-f]{8,16} Rt:[0-9a-f]{8,16} Arg:([0-9a-f]{8,16} ){4}\r\n")))
        << Section(log, "Trace");
    EXPECT_TRUE(std::regex_search(Section(log, "Stack"),
                                  std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")));
    EXPECT_EQ(Section(log, "Error Logs"),
              "(2) first message\r\n(1) second message\r\n(0) third line\r\n\r\n");
    const std::string tail = "*--> Open files <--*\r\na.dat\r\nb.dat\r\n*--> Game Context <--*\r\nnone\r\n";
    // The min keeps the start from going below zero when the log is shorter than the tail: the
    // whole log is then compared and the check fails with its text.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), tail.size())), tail);

    ReadMinidump(dir.At(L"Crash.dmp"), [](auto readStream) {
        void* data;
        ULONG size;
        ASSERT_TRUE(readStream(ThreadListStream, &data, &size));
        EXPECT_GE(((MINIDUMP_THREAD_LIST*)data)->NumberOfThreads, 1u);
    });
}

TEST(ErrCrashReport, ReportIsCutAndLogKeepsGrowing) {
    vhtest::TempDir dir(L"vh_err_big");
    // Stands for a log from earlier runs, which a new report must add to and not overwrite.
    const std::string previous(1000, 'p');
    {
        std::ofstream out(dir.At(L"Brennick.log").c_str(), std::ios::binary);
        out << previous;
    }
    for (int run = 0; run < 2; ++run) {
        const ChildResult result = RunChild(dir.Path(), "big");
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, 1u);
    }
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    // The size must be exact: 1,000 bytes from before and two full reports of 524,288 make
    // 1,049,576. A missing cut or a truncated file would both show here.
    ASSERT_EQ(log.size(), previous.size() + 2 * (size_t)ERR_REPORT_TEXT_BYTES);
    EXPECT_EQ(log.substr(0, previous.size()), previous);
    for (size_t report = 0; report < 2; ++report) {
        // The first report starts at 1,000, the second at 525,288.
        const size_t start = previous.size() + report * ERR_REPORT_TEXT_BYTES;
        EXPECT_EQ(log.compare(start, 30, "*--> Crash <--*\r\nAssertion: x\r"), 0);
        // Cut inside the big section: it runs to the report's last byte.
        EXPECT_EQ(log.substr(start + ERR_REPORT_TEXT_BYTES - 10, 10), std::string(10, 'z'));
    }
}

TEST(ErrCrashReport, AccessViolationSaysReadOrWrittenAndLeavesAMinidump) {
    // The access value is the first parameter Windows gives with an access violation, 0 for a read
    // and 1 for a write; the second is the address, 0x40 in both cases.
    struct Case {
        const char* mode;
        const char* line;
        ULONG64 access;
    } cases[] = {
        {"read", "Memory at address 00000040 could not be read\r\n", 0},
        {"write", "Memory at address 00000040 could not be written\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh folder for each case: the log is appended to, so in a shared one the second
        // report would not stand at the start.
        vhtest::TempDir dir(L"vh_err_av");
        const ChildResult result = RunChild(dir.Path(), c.mode);
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, 1u);
        const std::string log = ReadAll(dir.At(L"Brennick.log"));
        EXPECT_EQ(log.rfind(std::string("*--> Crash <--*\r\nException: c0000005 \r\n") + c.line, 0), 0u)
            << log.substr(0, 300);
        EXPECT_TRUE(AllLineEndsAreCrLf(log));
        // The faulting thread's code and stack.
        EXPECT_TRUE(std::regex_search(
            Section(log, "Code"), std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")));
        EXPECT_TRUE(std::regex_search(
            Section(log, "Stack"), std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")));

        ReadMinidump(dir.At(L"Crash.dmp"), [&](auto readStream) {
            void* data;
            ULONG size;
            ASSERT_TRUE(readStream(ThreadListStream, &data, &size));
            const auto* threads = (const MINIDUMP_THREAD_LIST*)data;
            EXPECT_GE(threads->NumberOfThreads, 1u);
            ASSERT_TRUE(readStream(ExceptionStream, &data, &size));
            const auto* exception = (const MINIDUMP_EXCEPTION_STREAM*)data;
            EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, 0xC0000005u);
            EXPECT_EQ(exception->ExceptionRecord.ExceptionInformation[0], c.access);
            EXPECT_EQ(exception->ExceptionRecord.ExceptionInformation[1], 0x40u);
            // The failing thread with its registers and the stack it had.
            const MINIDUMP_THREAD* failing = nullptr;
            // The exception stream names the failing thread by id. Looking it up in the thread
            // list proves that both streams speak of the same thread and that its registers and
            // stack were stored.
            for (ULONG i = 0; i < threads->NumberOfThreads; ++i) {
                if (threads->Threads[i].ThreadId == exception->ThreadId)
                    failing = &threads->Threads[i];
            }
            ASSERT_TRUE(failing);
            EXPECT_GT(failing->ThreadContext.DataSize, 0u);
            EXPECT_GT(failing->Stack.Memory.DataSize, 0u);
            EXPECT_NE(failing->Stack.StartOfMemoryRange, 0u);
            // The loaded modules are listed.
            ASSERT_TRUE(readStream(ModuleListStream, &data, &size));
            EXPECT_GE(((const MINIDUMP_MODULE_LIST*)data)->NumberOfModules, 1u);
        });
    }
}

// A complete report of a crash: every section, in order, the retained log
// and the report sections last.
void ExpectCompleteReport(const std::string& log, const std::string& start,
                          const std::string& errorLogs, const std::string& tail) {
    EXPECT_EQ(log.rfind(start, 0), 0u) << log.substr(0, 300);
    size_t at = 0;
    for (const char* title : {"App: Vh.exe", "*--> System", "*--> Thread", "*--> Code",
                              "*--> Trace", "*--> Stack", "*--> Error Logs"}) {
        const size_t next = log.find(title, at);
        ASSERT_NE(next, std::string::npos) << title << "\n" << log.substr(0, 2000);
        at = next;
    }
    EXPECT_TRUE(std::regex_search(
        Section(log, "Trace"),
        std::regex("^Pc:[0-9a-f]{8,16} Fr:[0-9a-f]{8,16} Rt:[0-9a-f]{8,16} Arg:([0-9a-f]{8,16} ){4}\r\n")))
        << Section(log, "Trace");
    EXPECT_EQ(Section(log, "Error Logs"), errorLogs);
    // Stops the test before the subtraction below could wrap around on a short log.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    // A part of the report that faults leaves this remark in place of its text, so finding it
    // means that something was lost.
    EXPECT_EQ(log.find("while writing this part"), std::string::npos);
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
}

// The allocator's heap runs out for real: the emergency block it gave back
// lets the report read the retained log (an allocation), and a second thread
// that runs out meanwhile waits for the report to end the process.
TEST(ErrCrashReport, OutOfMemoryReportIsComplete) {
    vhtest::TempDir dir(L"vh_err_oom");
    const ChildResult result = RunChild(dir.Path(), "oom");
    ASSERT_TRUE(result.ended) << "the report hung";
    EXPECT_EQ(result.exitCode, 1u);
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    // The line number is left open, as it moves with the child's source; the message and the file
    // are fixed.
    const std::regex head("^\\*--> Crash <--\\*\r\nAssertion: Out of memory\r\n"
                          "base/os/win32/crashchild\\.cpp\\(\\d+\\)\r\nApp: Vh\\.exe\r\n");
    EXPECT_TRUE(std::regex_search(log, head)) << log.substr(0, 300);
    ExpectCompleteReport(log, "*--> Crash <--*\r\nAssertion: Out of memory\r\n",
                         "(0) before the heap ran out\r\n\r\n", "*--> Open files <--*\r\na.dat\r\n");
    // One heading shows that the second thread which ran out of memory added no report of its own.
    EXPECT_EQ(Count(log, "*--> Crash <--*"), 1u);
    EXPECT_TRUE(Exists(dir.At(L"Crash.dmp")));
}

// A crash with the process heap damaged (a write after free over its free
// list: what a race on freed memory leaves). The report's calls into the
// system fault on the heap; each such part is dropped with a line naming the
// exception and the report goes on: the log is written without the heap and
// holds every section, once.
TEST(ErrCrashReport, DamagedHeapStillGivesTheWholeReport) {
    vhtest::TempDir dir(L"vh_err_heap");
    const ChildResult result = RunChild(dir.Path(), "damaged-heap");
    ASSERT_TRUE(result.ended) << "the report hung";
    EXPECT_EQ(result.exitCode, 1u);
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c0000005 \r\n"
                        "Memory at address 00000040 could not be written\r\n", 0), 0u)
        << log.substr(0, 300);
    EXPECT_EQ(Count(log, "*--> Crash <--*"), 1u);
    size_t at = 0;
    // Just the headings and their order are checked here, not the contents as in
    // ExpectCompleteReport, because a section may hold the line about its exception instead of its
    // text.
    for (const char* title : {"App: Vh.exe", "*--> System", "*--> Thread", "*--> Code",
                              "*--> Trace", "*--> Stack", "*--> Error Logs"}) {
        const size_t next = log.find(title, at);
        ASSERT_NE(next, std::string::npos) << title << "\n" << log.substr(0, 2000);
        at = next;
    }
    // The damage is real: parts of the report did fault on it.
    EXPECT_NE(log.find("(Exception c0000005 while writing this part)\r\n"), std::string::npos);
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
}

// A second failure on the thread writing a report (a check, a fault, an
// allocation the report makes itself) ends the process with exit code 1: the
// log holds what the first report had, then the second failure's lines, once,
// and nothing after them.
TEST(ErrCrashReport, SecondFailureDuringReportEndsTheProcess) {
    struct Case {
        const char* mode;
        const char* first;   // the log's start
        const char* before;  // what comes right before the second failure ("": the first lines)
        const char* second;  // the second failure, up to its line number
    } cases[] = {
        {"nested-assert", "*--> Crash <--*\r\nAssertion: first\r\nbase/os/win32/crashchild.cpp(1)\r\n", "",
         "*--> Crash <--*\r\nAssertion: second\r\nbase/os/win32/crashchild.cpp("},
        {"nested-fault", "*--> Crash <--*\r\nAssertion: first\r\nbase/os/win32/crashchild.cpp(1)\r\n", "",
         "*--> Crash <--*\r\nException: c0000005\r\nbase/os/win32/oserr.cpp("},
        // The report's own reader of the retained log finds no memory.
        {"oom-in-report", "*--> Crash <--*\r\nAssertion: Out of memory\r\nbase/os/win32/crashchild.cpp(",
         "*--> Error Logs <--*\r\n", "*--> Crash <--*\r\nAssertion: Out of memory\r\nbase/rtl/log.cpp("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        vhtest::TempDir dir(L"vh_err_nested");
        const ChildResult result = RunChild(dir.Path(), c.mode);
        ASSERT_TRUE(result.ended) << "the second failure hung";
        EXPECT_EQ(result.exitCode, 1u);
        const std::string log = ReadAll(dir.At(L"Brennick.log"));
        EXPECT_EQ(log.rfind(c.first, 0), 0u) << log.substr(0, 300);
        // One heading for the first report and one for the second failure; a third would mean that
        // the failure had been reported again.
        EXPECT_EQ(Count(log, "*--> Crash <--*"), 2u) << log.substr(0, 300);
        // The search cannot hit the first report, although both start with the same heading: the
        // texts differ further on, for oom-in-report in the file named, crashchild.cpp against
        // log.cpp.
        const size_t second = log.find(c.second);
        ASSERT_NE(second, std::string::npos) << log;
        const std::string before = c.before;
        // With nothing to come before it, the second failure must begin right where the first
        // report's three lines end. Otherwise the text directly ahead of it must be the heading of
        // the section that was being written.
        if (before.empty()) {
            EXPECT_EQ(second, strlen(c.first)) << log;
        } else {
            ASSERT_GE(second, before.size());
            EXPECT_EQ(log.substr(second - before.size(), before.size()), before) << log;
        }
        // The second failure's third line ends the log.
        EXPECT_TRUE(std::regex_match(log.substr(second + strlen(c.second)), std::regex("\\d+\\)\r\n")))
            << log.substr(second);
        EXPECT_TRUE(AllLineEndsAreCrLf(log));
    }
}

// A report that waits for good on a lock another failing thread holds (here
// the heap's): that thread, which waits for the report, writes what the
// report has and its own failure once the report makes no headway, and ends
// the process.
TEST(ErrCrashReport, StalledReportIsEndedByTheThreadThatWaitsForIt) {
    vhtest::TempDir dir(L"vh_err_stall");
    // The product's limit of 60 seconds is as long as RunChild waits, so this can pass only when
    // the child uses a shorter one.
    const ChildResult result = RunChild(dir.Path(), "stalled-report");
    ASSERT_TRUE(result.ended) << "the report hung";
    EXPECT_EQ(result.exitCode, 1u);
    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    const std::string first = "*--> Crash <--*\r\nAssertion: first\r\nbase/os/win32/crashchild.cpp(1)\r\n";
    EXPECT_EQ(log.rfind(first, 0), 0u) << log.substr(0, 300);
    EXPECT_EQ(Count(log, "*--> Crash <--*"), 2u) << log.substr(0, 300);
    // The pattern is tied to the end of the log: the remark about the missing headway, with its
    // measured time left open, has to be the last thing written.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\\*--> Crash <--\\*\r\nException: c0000005\r\nbase/os/win32/oserr\\.cpp\\(\\d+\\)\r\n"
                        "\\(The report above made no headway for \\d+ ms\\)\r\n$")))
        << log;
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
}

namespace {

// Written by the callback below. EnumWindows calls back on the thread that called it, so no
// locking is needed.
HWND s_found;

// Takes the visible dialog window of the process whose id is given.
BOOL CALLBACK FindCrashDialog(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16];
    GetClassNameW(window, className, 16);
    // "#32770" is the system's window class for dialogs. A window not yet visible is passed over,
    // so the test does not act on a dialog that is still being set up.
    if (owner == (DWORD)processId && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window))
        s_found = window;
    // TRUE carries the enumeration on after a hit; with several matches the last one is kept.
    return TRUE;
}

}  // namespace

// A player's crash: the dialog comes up before the minidump is written, and
// closing it ends the process.
TEST(ErrCrashReport, DialogIsOfferedWhenNothingTurnsItOff) {
    vhtest::TempDir dir(L"vh_err_dialog");
    s_found = nullptr;
    const ChildResult result = RunChild(dir.Path(), "write", [](HANDLE process, DWORD processId) {
        // Until the child shows a dialog (or ends without one).
        for (int turn = 0; turn < 1200 && !s_found; ++turn) {
            // The wait is also the pause between two searches: 1,200 turns of 50 ms give the
            // dialog about a minute, and a child that ends early stops the loop at once.
            if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
                break;
            EnumWindows(FindCrashDialog, (LPARAM)processId);
        }
        ASSERT_TRUE(s_found);
        wchar_t caption[64];
        GetWindowTextW(s_found, caption, 64);
        EXPECT_EQ(std::wstring(caption), L"crashchild.exe");
        // Posted and not sent, so the test does not block on a window of another process while
        // that closes. IDCANCEL is the command of the dialog's close button.
        PostMessageW(s_found, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_TRUE(s_found);
    EXPECT_TRUE(Exists(dir.At(L"Brennick.log")));
    EXPECT_TRUE(Exists(dir.At(L"Crash.dmp")));
}

TEST(ErrCrashReport, BreakpointIsSkipped) {
    vhtest::TempDir dir(L"vh_err_break");
    const ChildResult result = RunChild(dir.Path(), "breakpoint");
    ASSERT_TRUE(result.ended);
    // 7 comes from the child itself, whereas a report would have ended it with 1, so the child ran
    // on past the breakpoint.
    EXPECT_EQ(result.exitCode, 7u);
    EXPECT_FALSE(Exists(dir.At(L"Brennick.log")));
}

// The crash guard of a game pass: a plain breakpoint goes on, a fault is
// reported with the guard's section after every other section, a planted
// break is a crash.
TEST(ErrCrashGuard, PlainBreakpointIsSteppedOver) {
    vhtest::TempDir dir(L"vh_err_guard_break");
    const ChildResult result = RunChild(dir.Path(), "guard-break");
    ASSERT_TRUE(result.ended);
    // Again the child's own code and not the report's 1: with the guard in place execution goes on
    // as well.
    EXPECT_EQ(result.exitCode, 8u);
    EXPECT_FALSE(Exists(dir.At(L"Brennick.log")));
}

TEST(ErrCrashGuard, CrashReportCarriesTheSectionOfThatCrash) {
    // The tails fix what comes last. For the fault it is the guard's section, after the list of
    // open files; for the planted break it is an empty error log section, with neither of the
    // other two after it.
    struct Case {
        const char* mode;
        const char* crash;
        const char* tail;  // the report's end
    } cases[] = {
        {"guard-fault",
         "*--> Crash <--*\r\nException: c0000005 \r\nMemory at address 00000040 could not be written\r\n",
         "*--> Open files <--*\r\na.dat\r\n"
         "*--> Game Context <--*\r\nMapId: 7\r\nFlags: 0x41\r\nElapsedTime: 01:02:03\r\n\r\n"},
        {"guard-planted", "*--> Crash <--*\r\nException: 80000003 \r\n", "\r\n*--> Error Logs <--*\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        vhtest::TempDir dir(L"vh_err_guard");
        const ChildResult result = RunChild(dir.Path(), c.mode);
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, 1u);
        const std::string log = ReadAll(dir.At(L"Brennick.log"));
        EXPECT_EQ(log.rfind(c.crash, 0), 0u) << log.substr(0, 300);
        const std::string tail = c.tail;
        ASSERT_GE(log.size(), tail.size());
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log.substr(log.size() - 400);
        // The section belongs to the crash that the guard caught, so it appears once there and not
        // at all for the planted break. The mode is compared as a string, since comparing two char
        // pointers would compare addresses.
        EXPECT_EQ(Count(log, "Game Context"), c.mode == std::string("guard-fault") ? 1u : 0u);
        EXPECT_TRUE(Exists(dir.At(L"Crash.dmp")));
    }
}

// ---------------------------------------------------------------------------
// The thread dump.

DWORD WINAPI WaitForRelease(void* event) {
    WaitForSingleObject((HANDLE)event, INFINITE);
    return 0;
}

TEST(ErrThreadDump, NamesEveryThreadAndLetsThemGoOn) {
    vhtest::TempDir dir(L"vh_err_dump");
    AppResetDataDirForTest();
    AppSetDataDir(dir.Path().c_str());
    // A manual-reset event: one SetEvent lets both threads go, where an automatic one would
    // release a single thread.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[2];
    for (HANDLE& thread : threads)
        thread = CreateThread(nullptr, 0, WaitForRelease, release, 0, nullptr);
    const ErrDumpThread list[] = {{L"W9xWorker", threads[0]}, {L"ExeTimer", threads[1]}};
    IErrWriteThreadDump(list, 2);
    // Put back before the first check, so that a failing one does not leave the later tests with
    // this folder.
    AppResetDataDirForTest();

    SetEvent(release);
    // The threads can end only when they are running again, so a thread the dump left suspended
    // shows up as a timeout here.
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 30000), WAIT_OBJECT_0) << "left suspended";
    for (HANDLE thread : threads)
        CloseHandle(thread);
    CloseHandle(release);

    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vh.exe\r\n", 0), 0u) << log.substr(0, 200);
    // The heading is the given name directly followed by "Thread" and a number.
    EXPECT_NE(log.find("*--> W9xWorkerThread 0x"), std::string::npos);
    EXPECT_NE(log.find("*--> ExeTimerThread 0x"), std::string::npos);
    EXPECT_EQ(Count(log, "*--> Trace <--*"), 2u);
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
}

// A thread stopped while it holds the process heap's lock: the dump copies
// what it shows while the threads are stopped and allocates nothing then, so
// it ends (walking or loading symbols then would wait on the lock for good).
struct HeapHolder {
    // Set by the dump's hook, to tell the holder to take the lock.
    HANDLE lockNow;
    // Set by the holder once it has the lock; the hook returns to the dump only after that.
    HANDLE locked;
};
// At file level because the hook is a plain function pointer without a context and cannot capture
// anything.
HeapHolder s_holder;

DWORD WINAPI HoldTheHeapLock(void*) {
    WaitForSingleObject(s_holder.lockNow, INFINITE);
    HeapLock(GetProcessHeap());
    // Signalled after HeapLock and not before, or the dump could suspend the thread while it does
    // not yet hold the lock.
    SetEvent(s_holder.locked);
    // The lock is given back by time and not by a signal from the test. While the thread is
    // suspended it cannot reach the unlock, even when the two seconds have passed.
    Sleep(2000);  // the dump stops the thread meanwhile
    HeapUnlock(GetProcessHeap());
    return 0;
}

// The dump gets a thread of its own so that the test can put a limit on it; called directly, a
// dump that hangs would hang the test too. The count of 2 must match the list passed in.
DWORD WINAPI DumpHolderAndWaiter(void* list) {
    IErrWriteThreadDump((const ErrDumpThread*)list, 2);
    return 0;
}

TEST(ErrThreadDump, ThreadHoldingTheHeapLockDoesNotStopTheDump) {
    vhtest::TempDir dir(L"vh_err_dump_heap");
    AppResetDataDirForTest();
    AppSetDataDir(dir.Path().c_str());
    s_holder = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE holder = CreateThread(nullptr, 0, HoldTheHeapLock, nullptr, 0, nullptr);
    HANDLE waiter = CreateThread(nullptr, 0, WaitForRelease, release, 0, nullptr);
    ASSERT_TRUE(holder && waiter);
    // Right before the dump stops the threads, the holder takes the lock.
    static const ErrReportTestHooks hooks = [] {
        ErrReportTestHooks table = {};
        // Runs after the dump has taken its memory and symbols and right before it suspends the
        // threads, the one moment at which the held lock matters.
        table.dumpSuspend = [] {
            SetEvent(s_holder.lockNow);
            WaitForSingleObject(s_holder.locked, INFINITE);
        };
        return table;
    }();
    IErrReportSetTestHooks(&hooks);
    // Static, like the hook table: the dumping thread reaches both through pointers, so they must
    // not go away with this function's stack.
    static ErrDumpThread list[2];
    list[0] = {L"HeapHolder", holder};
    list[1] = {L"Waiter", waiter};
    HANDLE dumping = CreateThread(nullptr, 0, DumpHolderAndWaiter, list, 0, nullptr);
    ASSERT_TRUE(dumping);
    const bool ended = WaitForSingleObject(dumping, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        // Let the stopped holder go, so that the dump (and this test) ends.
        ResumeThread(holder);
        // Resuming a thread that is not suspended does nothing, so it does not matter how far the
        // dump had got.
        ResumeThread(waiter);
        WaitForSingleObject(dumping, INFINITE);
    }
    IErrReportSetTestHooks(nullptr);
    AppResetDataDirForTest();
    EXPECT_TRUE(ended) << "the dump waited on the heap lock of a stopped thread";

    // Only the waiter needs this event; the holder ends by itself after its sleep, provided the
    // dump resumed it.
    SetEvent(release);
    HANDLE threads[] = {holder, waiter};
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 30000), WAIT_OBJECT_0) << "left suspended";
    for (HANDLE h : {holder, waiter, dumping, release, s_holder.lockNow, s_holder.locked})
        CloseHandle(h);

    const std::string log = ReadAll(dir.At(L"Brennick.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vh.exe\r\n", 0), 0u) << log.substr(0, 200);
    // Both threads with their code, trace and stack, from the copies.
    for (const char* heading : {"*--> HeapHolderThread 0x", "*--> WaiterThread 0x"}) {
        const size_t at = log.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        // Section takes the first match, so the log is cut at this thread's heading; otherwise the
        // second round would check the first thread's sections again.
        const std::string thread = log.substr(at);
        EXPECT_TRUE(std::regex_search(
            Section(thread, "Code"), std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")))
            << heading;
        EXPECT_TRUE(std::regex_search(
            Section(thread, "Trace"),
            std::regex("^Pc:[0-9a-f]{8,16} Fr:[0-9a-f]{8,16} Rt:[0-9a-f]{8,16} Arg:([0-9a-f]{8,16} ){4}\r\n")))
            << heading << Section(thread, "Trace");
        EXPECT_TRUE(std::regex_search(Section(thread, "Stack"),
                                      std::regex("^[0-9A-F]{16}  ([0-9a-f]{8} ){4}[ -~]{16}\r\n")))
            << heading;
    }
    EXPECT_EQ(log.find("while writing this part"), std::string::npos);
    EXPECT_TRUE(AllLineEndsAreCrLf(log));
}

// ---------------------------------------------------------------------------
// The crash dialog, driven through its window messages.

namespace {

// Keeps what the dialog passes to the sender. The dialog's thread writes the plain fields during
// the send, and the test reads them after its SendMessage for the send button has returned. The
// atomic ones are used by both threads while the dialog is running.
struct FakeSender {
    std::atomic<int> sends{0};
    std::string kind, server, programName, path, notes;
    unsigned line = 0;
    uint32_t bufferBytes = 0;
    char* buffer = nullptr;
    // This and the next flag start as the opposite of what the test expects, so a send that did
    // not fill them in cannot pass.
    bool synchronous = true;
    bool includeEmail = true;
    std::atomic<bool> finished{false};
    std::atomic<uint32_t> exitCode{0};
    std::atomic<void*> killed{nullptr};
};
// The sender's functions get no context and find their record here. It must point to a living
// object for as long as a dialog can call them.
FakeSender* s_fake;
// A value that is only handed out and compared, not a real handle. Getting it back shows that the
// dialog passes on what the send returned.
void* const FAKE_THREAD = (void*)(uintptr_t)0x5150;

HANDLE s_dialogReady;
// Stored on the dialog's thread before the event is set, so after its wait the test reads the
// right window.
std::atomic<HWND> s_dialog;
HANDLE s_messageShown;
// A plain string shared by two threads: it is written before s_messageShown is set and read after
// the wait for it, and the event keeps the two apart.
std::string s_message;

const ErrReportSender FAKE_SENDER = {
    [](const char* kind, const char* server, const char* programName, const char* path,
       unsigned line, const char* notes, uint32_t bufferBytes, char* buffer, bool synchronous,
       bool includeEmail) -> void* {
        FakeSender& f = *s_fake;
        f.kind = kind, f.server = server, f.programName = programName, f.path = path;
        f.line = line, f.notes = notes, f.bufferBytes = bufferBytes, f.buffer = buffer;
        f.synchronous = synchronous, f.includeEmail = includeEmail;
        ++f.sends;
        return FAKE_THREAD;
    },
    [](void* thread, uint32_t* exitCode) {
        EXPECT_EQ(thread, FAKE_THREAD);
        *exitCode = s_fake->exitCode.load();
        return s_fake->finished.load();
    },
    [](void* thread) { s_fake->killed.store(thread); },
};

bool IsVisible(HWND dialog, int id) {
    // Reads the control's own style bit. IsWindowVisible would also ask for visible parents and so
    // mix in the state of the dialog itself.
    return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string ItemText(HWND dialog, int id) {
    char text[512];
    // Longer text is cut to 511 characters, enough for the short texts compared here.
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// The dialog tells the test its window; the message that ends a send is kept.
const ErrReportTestHooks DIALOG_HOOKS = {
    [](HWND dialog) {
        s_dialog.store(dialog);
        SetEvent(s_dialogReady);
    },
    [](HWND, const char* text, const char*) {
        // Standing in for the message box, this returns at once; the real box would wait for a
        // person.
        s_message = text;
        SetEvent(s_messageShown);
    },
    nullptr, nullptr, 0};

}  // namespace

TEST(ErrCrashDialog, SendsTheReportWithTheNotesAndSaysHowItWent) {
    struct Case {
        bool delivered;
        const char* message;
    } cases[] = {
        {true, "Your error log has been sent to Brennick. Your help is appreciated!"},
        {false, "An error prevented your email from being sent to Brennick!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delivered ? "delivered" : "failed");
        FakeSender fake;
        s_fake = &fake;
        ErrSetReportSender(FAKE_SENDER);
        // Automatic events, made anew for each case. A signal stays until one wait takes it, so it
        // is not lost when it comes before the test starts to wait.
        s_dialogReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        s_messageShown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        IErrReportSetTestHooks(&DIALOG_HOOKS);

        ErrReportBuffer* report = IErrAllocReport();
        ASSERT_TRUE(report);
        IErrAppendf(report, "*--> Crash <--*\r\nAssertion: x\r\n");
        // The dialog is modal and keeps its thread until it closes, so it runs beside the test.
        // SendMessageW from the test waits until the dialog's thread has handled the message,
        // which is why the checks can follow directly.
        std::thread dialogThread([&] { IErrCrashDialog(report, "Assertion", "base\\a.cpp", 12); });
        ASSERT_EQ(WaitForSingleObject(s_dialogReady, 30000), WAIT_OBJECT_0);
        HWND dialog = s_dialog.load();

        char caption[MAX_PATH];
        GetWindowTextA(dialog, caption, MAX_PATH);
        EXPECT_EQ(std::string(caption), "base_os_win32_tests.exe");
        EXPECT_EQ(ItemText(dialog, IDOK), "&Send report to Brennick");
        // The report is already in the control while that is still hidden; the details button just
        // makes it visible.
        EXPECT_EQ(ItemText(dialog, 1003), "*--> Crash <--*\r\nAssertion: x\r\n");
        EXPECT_FALSE(IsVisible(dialog, 1003));
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1005), (UINT)BST_CHECKED);

        // Details: the dialog grows to show the report.
        RECT before, after;
        GetWindowRect(dialog, &before);
        // Command 1006 is the details button, which hides itself once used: the growth happens
        // once.
        SendMessageW(dialog, WM_COMMAND, 1006, 0);
        GetWindowRect(dialog, &after);
        EXPECT_TRUE(IsVisible(dialog, 1003));
        EXPECT_FALSE(IsVisible(dialog, 1006));
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);

        SetDlgItemTextW(dialog, 1004, L"it crashed \u00fc");
        // Unchecked because checked is the starting state: includeEmail must then arrive as false.
        CheckDlgButton(dialog, 1005, BST_UNCHECKED);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(fake.sends.load(), 1);
        EXPECT_EQ(fake.kind, "Assertion");
        EXPECT_EQ(fake.server, ERR_REPORT_SERVER);
        EXPECT_EQ(fake.programName, "base_os_win32_tests.exe");
        EXPECT_EQ(fake.path, "base\\a.cpp");
        EXPECT_EQ(fake.line, 12u);
        // The notes are typed as UTF-16 and arrive as UTF-8, so the single character U+00FC
        // becomes the two bytes C3 BC.
        EXPECT_EQ(fake.notes, "it crashed \xc3\xbc");
        // The size given is the room in the buffer, 524,288, and not the 31 characters of this
        // report.
        EXPECT_EQ(fake.bufferBytes, ERR_REPORT_TEXT_BYTES);
        // Compares addresses: the sender works on the report's own text and not on a copy, so the
        // report must outlive the dialog.
        EXPECT_EQ(fake.buffer, report->text);
        EXPECT_FALSE(fake.synchronous);
        EXPECT_FALSE(fake.includeEmail);
        // While a send is under way it can be neither cancelled nor changed: the buttons are gone
        // and the notes are locked.
        EXPECT_FALSE(IsVisible(dialog, IDCANCEL));
        EXPECT_FALSE(IsVisible(dialog, 1005));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1004)));

        fake.exitCode.store(c.delivered ? 0 : 1);
        fake.finished.store(true);
        ASSERT_EQ(WaitForSingleObject(s_messageShown, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(s_message, c.message);
        if (!c.delivered) {
            // The dialog stays until the player closes it.
            EXPECT_TRUE(IsWindow(dialog));
            EXPECT_FALSE(IsVisible(dialog, IDOK));
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        // After a delivered report nothing in the test closes the dialog, so this returns only
        // because the dialog closes by itself.
        dialogThread.join();
        // The third function of the sender is called with the send's thread in both cases, even
        // though the send had already finished.
        EXPECT_EQ(fake.killed.load(), FAKE_THREAD);
        EXPECT_EQ(fake.sends.load(), 1);

        // All of this comes after the join, when no dialog can use the hooks, the sender or the
        // report any more. The sender must be gone before fake ends with this round of the loop.
        IErrReportSetTestHooks(nullptr);
        ErrSetReportSender({});
        IErrFreeReport(report);
        CloseHandle(s_dialogReady);
        CloseHandle(s_messageShown);
    }
}

TEST(ErrCrashDialog, WithoutASenderTheSendFails) {
    // An empty sender has no functions to call, so the dialog must notice that by itself instead
    // of starting a send.
    ErrSetReportSender({});
    s_dialogReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s_messageShown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    IErrReportSetTestHooks(&DIALOG_HOOKS);
    ErrReportBuffer* report = IErrAllocReport();
    ASSERT_TRUE(report);
    std::thread dialogThread([&] { IErrCrashDialog(report, "Exception", "base\\b.cpp", 1); });
    ASSERT_EQ(WaitForSingleObject(s_dialogReady, 30000), WAIT_OBJECT_0);
    HWND dialog = s_dialog.load();
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // The same message as after a failed delivery, although no send was made; the dialog then
    // stays open and is closed by hand.
    ASSERT_EQ(WaitForSingleObject(s_messageShown, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(s_message, "An error prevented your email from being sent to Brennick!");
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    dialogThread.join();
    IErrReportSetTestHooks(nullptr);
    IErrFreeReport(report);
    CloseHandle(s_dialogReady);
    CloseHandle(s_messageShown);
}

TEST(ErrCrashDialog, ReportTextSlotsTakeThePointer) {
    // Static because the slot keeps the pointer and not a copy of the text, so the text must live
    // as long as it is set. The check below compares addresses.
    static const char text[] = "Send it";
    const char* old = IErrGetReportText(0);
    ErrSetReportText(0, text);
    EXPECT_EQ(IErrGetReportText(0), text);
    // Puts the earlier text back, as the slots are shared by the whole process.
    ErrSetReportText(0, old);
    // The number of slots is the first index out of range: setting it changes nothing, and reading
    // it gives null.
    ErrSetReportText(ERR_REPORT_TEXT_SLOTS, text);  // ignored
    EXPECT_EQ(IErrGetReportText(ERR_REPORT_TEXT_SLOTS), nullptr);
}
