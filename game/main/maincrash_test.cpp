#include "game/main/maincli.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/services/hostdefaults.h"
#include "game/main/maincli_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// A report buffer: text, then room the record is carved from.
struct ReportBuffer {
    explicit ReportBuffer(const char* text = nullptr, char fill = 'x') {
        std::memset(bytes, fill, sizeof(bytes));
        if (text)
            std::memcpy(bytes, text, std::strlen(text) + 1);
    }
    alignas(8) char bytes[0x8000];
    MainCliMailRecord* Record() { return IMainCliMailRecordIn(bytes, sizeof(bytes)); }
};

class MainCliMailTest : public ::testing::Test {
protected:
    void TearDown() override { IMainCliResetReportSettings(); }
    // Builds the record of a fixed report in the buffer.
    static MainCliMailRecord* Build(ReportBuffer* buffer, const char* notes, bool useSender) {
        return IMainCliBuildReport("Assertion", "Vh.exe", "base\\rtl\\array.cpp", 77, notes,
                                   sizeof(buffer->bytes), buffer->bytes, useSender);
    }
};

TEST_F(MainCliMailTest, TheRecordIsCarvedFromTheBufferTail) {
    ReportBuffer buffer;
    MainCliMailRecord* record = buffer.Record();
    ASSERT_NE(record, nullptr);
    const uintptr_t start = (uintptr_t)record;
    EXPECT_EQ(start % 8, 0u);
    EXPECT_LE(start + sizeof(MainCliMailRecord), (uintptr_t)buffer.bytes + sizeof(buffer.bytes));
    EXPECT_GT(start + sizeof(MainCliMailRecord) + 8, (uintptr_t)buffer.bytes + sizeof(buffer.bytes));
    EXPECT_EQ(Build(&buffer, "", false), record);
    EXPECT_EQ(record->text, buffer.bytes);
    // The text ends right before the record; the text before stays.
    EXPECT_EQ(((char*)record)[-1], 0);
    EXPECT_EQ(((char*)record)[-2], 'x');

    // Too small a buffer holds no record and sends nothing: synchronously no
    // thread, asynchronously a send that fails.
    char small[64];
    EXPECT_EQ(IMainCliMailRecordIn(small, sizeof(small)), nullptr);
    EXPECT_EQ(MainCliSendReport("Exception", "", "Vh.exe", "a.cpp", 1, "", sizeof(small), small,
                                true, false),
              nullptr);
    OsThread thread = MainCliSendReport("Exception", "", "Vh.exe", "a.cpp", 1, "", sizeof(small),
                                        small, false, false);
    ASSERT_NE(thread, nullptr);
    uint32_t exitCode = 0;
    while (!MainCliThreadFinished(thread, &exitCode))
        WaitForSingleObject((HANDLE)thread, 1000);
    EXPECT_EQ(exitCode, 1u);
    MainCliThreadKill(thread);
}

TEST_F(MainCliMailTest, TheReportServerIsTheSetting) {
    // By default nobody's server: the mail names the harmless default and
    // never the platform layer's server.
    EXPECT_STREQ(MainCliGetReportServer(), hostdefaults::CRASH_REPORT_SERVER);
    const struct {
        const char* setting;
        const char* host;
        uint32_t port;
    } cases[] = {
        {hostdefaults::CRASH_REPORT_SERVER, "crashreport.varnholt.invalid", 6112},
        {"mail.example.invalid", "mail.example.invalid", 25},  // no port: 25, no lead byte
        {"mail.example.invalid:0x19", "mail.example.invalid", 25},
        {"192.0.2.7:587", "192.0.2.7", 587},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(MainCliSetReportServer(c.setting));
        ReportBuffer buffer;
        ASSERT_TRUE(Build(&buffer, "", false));
        EXPECT_STREQ(buffer.Record()->server, c.host);
        EXPECT_EQ(buffer.Record()->port, c.port);
    }
    // An empty, over-long or broken setting is refused and the old one kept.
    EXPECT_FALSE(MainCliSetReportServer(""));
    EXPECT_FALSE(MainCliSetReportServer(std::string(MAIN_CLI_REPORT_CHARS, 'h').c_str()));
    EXPECT_FALSE(MainCliSetReportServer("host\r\n:25"));
    EXPECT_STREQ(MainCliGetReportServer(), "192.0.2.7:587");
    EXPECT_TRUE(MainCliSetReportServer(std::string(MAIN_CLI_REPORT_CHARS - 1, 'h').c_str()));

    // The addresses: all or nothing.
    EXPECT_TRUE(MainCliSetReportAddresses("a@x.test", "x.test", "b@x.test;c@x.test"));
    EXPECT_FALSE(MainCliSetReportAddresses("a@y.test", "", "b@y.test"));
    EXPECT_FALSE(MainCliSetReportAddresses("a@y.test", "y.test", "b@y.test\r\nrcpt to:<c@y.test>"));
    EXPECT_FALSE(MainCliSetReportAddresses(std::string(MAIN_CLI_REPORT_CHARS, 'a').c_str(), "y",
                                           "b"));
    ReportBuffer buffer;
    EXPECT_STREQ(Build(&buffer, "", true)->sender, "a@x.test");
}

TEST_F(MainCliMailTest, SubjectSenderAndBody) {
    ReportBuffer buffer;
    MainCliMailRecord* record = Build(&buffer, "", true);  // no sender set: the no-reply address
    EXPECT_STREQ(record->subject, "Error:Assertion Vh.exe (array.cpp:77)");
    EXPECT_STREQ(record->sender, hostdefaults::CRASH_REPORT_NO_REPLY);
    EXPECT_STREQ(record->body, "");
    // Sources named with "/" give their file name too.
    IMainCliBuildReport("Exception", "Vh.exe", "game/main/maincli.cpp", 5, "", sizeof(buffer.bytes),
                        buffer.bytes, false);
    EXPECT_STREQ(record->subject, "Error:Exception Vh.exe (maincli.cpp:5)");

    MainCliSetReportSender(L"player@example.invalid");
    Build(&buffer, "it froze", true);
    EXPECT_STREQ(record->subject, "Error:Assertion Vh.exe (array.cpp:77) (notes)");
    EXPECT_STREQ(record->sender, "player@example.invalid");
    EXPECT_STREQ(record->body, "User notes:\r\nit froze\r\n");
    Build(&buffer, "it froze", false);  // the player's address only when asked for
    EXPECT_STREQ(record->sender, hostdefaults::CRASH_REPORT_NO_REPLY);

    // Long notes are cut to the body, terminated.
    const std::string notes(3000, 'n');
    Build(&buffer, notes.c_str(), false);
    EXPECT_EQ(std::strlen(record->body), sizeof(record->body) - 1);
}

TEST(MainCliReport, NoThreadHasFinishedWithExitCode0) {
    uint32_t exitCode = 7;
    EXPECT_TRUE(MainCliThreadFinished(nullptr, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    MainCliThreadKill(nullptr);  // allowed
}

// ---------------------------------------------------------------------------
// Against the test mail server (tools/peers/smtppeer.py), which CTest starts
// around this program and names in VH_SMTP_PEER.

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The peer writes its record once the client has closed the connection,
// which can be after the client's thread has ended: waits for it (the
// minute only keeps a peer that never writes from hanging the test).
bool RecordWritten(const std::string& path) {
    for (int waited = 0; waited < 60000; waited += 10) {
        if (FileExists(path))
            return true;
        Sleep(10);
    }
    return false;
}

class MainCliPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* ports = std::getenv("VH_SMTP_PEER");
        if (!ports)
            GTEST_SKIP() << "runs under tools/peers/smtppeer.py (CTest: game_main_smtp)";
        std::string path = ports;
        m_dir = path.substr(0, path.find_last_of('\\') + 1);
        std::istringstream lines(ReadFile(path));
        std::string script;
        unsigned port;
        while (lines >> script >> port)
            m_ports[script] = port;
        ASSERT_EQ(m_ports.size(), 4u) << path;
        ASSERT_TRUE(MainCliSetReportAddresses("no-reply@varnholt.test", "varnholt.test",
                                              " first@varnholt.test; second@varnholt.test"));
    }
    void TearDown() override { IMainCliResetReportSettings(); }

    // Points the report server at a script of the peer; forgets its last record.
    void UseScript(const std::string& script) {
        DeleteFileA(Record(script).c_str());
        const std::string server = "127.0.0.1:" + std::to_string(m_ports[script]);
        ASSERT_TRUE(MainCliSetReportServer(server.c_str()));
    }
    std::string Record(const std::string& script) { return m_dir + script + ".bin"; }

    // Sends asynchronously and waits for the thread's exit code.
    static uint32_t SendAndWait(ReportBuffer* buffer, const char* text, const char* notes,
                                bool useSender) {
        OsThread thread = MainCliSendReport("Assertion", "ignored:6112", text, "base\\rtl\\array.cpp",
                                            77, notes, sizeof(buffer->bytes), buffer->bytes, false,
                                            useSender);
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject((HANDLE)thread, 120000), WAIT_OBJECT_0);
        uint32_t exitCode = 99;
        EXPECT_TRUE(MainCliThreadFinished(thread, &exitCode));
        MainCliThreadKill(thread);
        return exitCode;
    }

    std::string m_dir;
    std::map<std::string, unsigned> m_ports;
};

// The whole exchange, byte for byte: the relay's lead byte (port 6112-like,
// not 25), the greeting's multi-line reply awaited to its last line, two
// recipients, the message with its lines dot-stuffed and ended by CR LF.
TEST_F(MainCliPeerTest, TheDialogueByteForByte) {
    const struct {
        const char* notes;
        bool useSender;
        const char* subject;
        const char* emailFrom;
        const char* body;
    } cases[] = {
        {"it froze\n.", true, "Error:Assertion Vh.exe (array.cpp:77) (notes)", "player@example.test",
         "User notes:\r\nit froze\r\n..\r\n"},
        {"", false, "Error:Assertion Vh.exe (array.cpp:77)", "no-reply@varnholt.test", ""},
    };
    MainCliSetReportSender(L"player@example.test");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        UseScript("normal");
        ReportBuffer buffer("line one\n.\n.x\r\n\r\nlast", 0);
        EXPECT_EQ(SendAndWait(&buffer, "Vh.exe", c.notes, c.useSender), 0u);
        const std::string expected =
            std::string("\x08") +
            "helo varnholt.test\r\n"
            "mail from:<no-reply@varnholt.test>\r\n"
            "rcpt to:<first@varnholt.test>\r\n"
            "rcpt to:<second@varnholt.test>\r\n"
            "data\r\n"
            "From: no-reply@varnholt.test <no-reply@varnholt.test>\r\n"
            "To:  first@varnholt.test; second@varnholt.test\r\n"
            "Subject: " + c.subject + "\r\n"
            "Content-Type: text/plain; charset=\"utf-8\"\r\n"
            "\r\n"
            "line one\r\n..\r\n..x\r\n\r\nlast"
            "\r\n*--> Email from <--*\r\n" + c.emailFrom + "\r\n"
            "\r\n" + c.body + "\r\n.\r\n"
            "quit\r\n";
        EXPECT_EQ(ReadFile(Record("normal")), expected);
        EXPECT_FALSE(FileExists(m_dir + "normal.early")) << "a command before the reply's last line";
    }
}

// CR and LF in the error text, file name or sender reach no command or
// header: the subject keeps one line.
TEST_F(MainCliPeerTest, LineBreaksInTheErrorTextAddNoHeader) {
    MainCliSetReportSender(L"p@example.test\r\nBcc: all@example.test");
    UseScript("normal");
    ReportBuffer buffer("report", 0);
    EXPECT_EQ(SendAndWait(&buffer, "Vh.exe\r\nBcc: all@example.test", "", true), 0u);
    const std::string mail = ReadFile(Record("normal"));
    EXPECT_NE(mail.find("\r\nSubject: Error:Assertion Vh.exeBcc: all@example.test (array.cpp:77)\r\n"),
              std::string::npos)
        << mail;
    EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\r\n*--> Email from <--*\r\np@example.testBcc: all@example.test\r\n"),
              std::string::npos);
}

// A sender of exactly "." (a typed account name or -email) begins a line of
// the message: it is stuffed like the text's lines, so the message ends only
// at its end line and the notes after it never reach the server as commands.
TEST_F(MainCliPeerTest, ASenderOfADotStaysInTheMessage) {
    MainCliSetReportSender(L".");
    UseScript("normal");
    ReportBuffer buffer("report", 0);
    EXPECT_EQ(SendAndWait(&buffer, "Vh.exe", "rcpt to:<all@example.test>\n.\nquit", true), 0u);
    const std::string mail = ReadFile(Record("normal"));
    EXPECT_NE(mail.find("\r\n*--> Email from <--*\r\n..\r\n\r\nUser notes:\r\n"
                        "rcpt to:<all@example.test>\r\n..\r\nquit\r\n\r\n.\r\nquit\r\n"),
              std::string::npos)
        << mail;
    EXPECT_EQ(ReadFile(m_dir + "normal.commands"),
              "helo varnholt.test\n"
              "mail from:<no-reply@varnholt.test>\n"
              "rcpt to:<first@varnholt.test>\n"
              "rcpt to:<second@varnholt.test>\n"
              "data\n"
              "quit\n");
}

// The mail counts as sent only once the server accepted the message.
TEST_F(MainCliPeerTest, ARefusalOrAnEarlyCloseFails) {
    for (const char* script : {"reject", "close"}) {
        SCOPED_TRACE(script);
        UseScript(script);
        ReportBuffer buffer("report", 0);
        EXPECT_EQ(SendAndWait(&buffer, "Vh.exe", "", false), 1u);
        EXPECT_TRUE(RecordWritten(Record(script)));
    }
    // Nobody listens: no connection, a failure.
    ASSERT_TRUE(MainCliSetReportServer("127.0.0.1:1"));
    ReportBuffer buffer("report", 0);
    EXPECT_EQ(SendAndWait(&buffer, "Vh.exe", "", false), 1u);
}

// End to end: a process that fails a check offers the crash dialog, whose
// send (clicked by the child's dialog hook) mails the crash log through the
// report server setting.
TEST_F(MainCliPeerTest, ACrashingProcessMailsItsCrashLog) {
    vhtest::TempDir dir(L"vh_main_child");
    UseScript("normal");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring child = self;
    child = child.substr(0, child.find_last_of(L'\\') + 1) + L"game_main_child.exe";
    const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_ports["normal"]);
    const std::wstring data = dir.At(L"data");
    std::wstring command = L"\"" + child + L"\" " + server + L" \"" + data + L"\"";
    // Automated runs turn the dialog off; this child must show it. The
    // setting goes back as it was once the child has inherited it.
    wchar_t previous[16] = {};
    const bool hadSetting =
        GetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", previous, 16) - 1u < 15u;
    SetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", L"0");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", hadSetting ? previous : nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 1u);

    const std::string mail = ReadFile(Record("normal"));
    EXPECT_NE(mail.find("\r\nSubject: Error:Assertion game_main_child.exe (mainchild_test.cpp:"),
              std::string::npos)
        << mail;
    EXPECT_NE(mail.find("child fails on purpose"), std::string::npos) << mail;
    EXPECT_NE(mail.find("User notes:\r\nsent by the child\r\n"), std::string::npos) << mail;
    const std::wstring messagePath = data + L"\\message.txt";
    const std::string message = ReadFile(std::string(messagePath.begin(), messagePath.end()));
    EXPECT_EQ(message, "Your error log has been sent to Brennick. Your help is appreciated!");
}

TEST_F(MainCliPeerTest, KillEndsAThreadWaitingOnASilentServer) {
    const std::string accepted = m_dir + "silent.accepted";
    DeleteFileA(accepted.c_str());
    UseScript("silent");
    ReportBuffer buffer("report", 0);
    OsThread thread = MainCliSendReport("Assertion", "", "Vh.exe", "a.cpp", 1, "",
                                        sizeof(buffer.bytes), buffer.bytes, false, false);
    ASSERT_NE(thread, nullptr);
    // The peer marks the connection once the lead byte arrived; the thread
    // then waits for the greeting.
    for (int i = 0; i < 6000 && !FileExists(accepted); ++i)
        Sleep(10);
    ASSERT_TRUE(FileExists(accepted));
    uint32_t exitCode = 0;
    EXPECT_FALSE(MainCliThreadFinished(thread, &exitCode));
    HANDLE watch = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), (HANDLE)thread, GetCurrentProcess(), &watch,
                                SYNCHRONIZE, FALSE, 0));
    MainCliThreadKill(thread);
    EXPECT_EQ(WaitForSingleObject(watch, 30000), WAIT_OBJECT_0);
    CloseHandle(watch);
}

}  // namespace
