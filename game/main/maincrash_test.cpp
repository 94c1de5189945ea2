#include "game/main/maincli.h"

#include <cstring>
#include <string>
#include <thread>

#include "base/services/hostdefaults.h"
#include "game/main/maincli_int.h"
#include "testsupport/vh_test.h"

namespace {

char s_report[4096] = "*--> Crash <--*\r\nAssertion: x\r\n";

}  // namespace

// Nothing can be delivered yet: a send must never look like a delivery.
TEST(MainCliReport, SendingThreadEndsWithFailure) {
    OsThread thread = MainCliSendReport("Assertion", "host:6112", "Vh.exe", "base\\a.cpp", 1,
                                        "notes", sizeof(s_report), s_report, false, true);
    ASSERT_NE(thread, nullptr);
    uint32_t exitCode = 0;
    while (!MainCliThreadFinished(thread, &exitCode))
        std::this_thread::yield();
    EXPECT_NE(exitCode, 0u);
    MainCliThreadKill(thread);
}

TEST(MainCliReport, SynchronousSendReturnsNoThread) {
    EXPECT_EQ(MainCliSendReport("Exception", "host", "Vh.exe", "base\\a.cpp", 2, "", sizeof(s_report),
                                s_report, true, false),
              nullptr);
}

// A report buffer: text, then room the record is carved from.
struct ReportBuffer {
    ReportBuffer() { std::memset(bytes, 'x', sizeof(bytes)); }
    alignas(8) char bytes[0x8000];
    MainCliMailRecord* Record() { return IMainCliMailRecordIn(bytes, sizeof(bytes)); }
};

class MainCliMailTest : public ::testing::Test {
protected:
    void TearDown() override {
        MainCliSetReportServer(hostdefaults::CRASH_REPORT_SERVER);
        MainCliSetReportSender(L"");
    }
    // A synchronous send of a fixed report through the buffer.
    static void Send(ReportBuffer* buffer, const char* notes, bool useSender) {
        EXPECT_EQ(MainCliSendReport("Assertion", "platform.example:6112", "Vh.exe",
                                    "base\\rtl\\array.cpp", 77, notes, sizeof(buffer->bytes),
                                    buffer->bytes, true, useSender),
                  nullptr);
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
    Send(&buffer, "", false);
    EXPECT_EQ(record->text, buffer.bytes);
    // The text ends right before the record; the text before stays.
    EXPECT_EQ(((char*)record)[-1], 0);
    EXPECT_EQ(((char*)record)[-2], 'x');

    // Too small a buffer holds no record and sends nothing.
    char small[64];
    EXPECT_EQ(IMainCliMailRecordIn(small, sizeof(small)), nullptr);
    EXPECT_EQ(MainCliSendReport("Exception", "", "Vh.exe", "a.cpp", 1, "", sizeof(small), small,
                                true, false),
              nullptr);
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
        {"mail.example.invalid", "mail.example.invalid", 25},
        {"mail.example.invalid:0x19", "mail.example.invalid", 25},
        {"192.0.2.7:587", "192.0.2.7", 587},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(MainCliSetReportServer(c.setting));
        ReportBuffer buffer;
        Send(&buffer, "", false);
        EXPECT_STREQ(buffer.Record()->server, c.host);
        EXPECT_EQ(buffer.Record()->port, c.port);
    }
    // An empty or over-long setting is refused and the old one kept.
    EXPECT_FALSE(MainCliSetReportServer(""));
    EXPECT_FALSE(MainCliSetReportServer(std::string(MAIN_CLI_REPORT_CHARS, 'h').c_str()));
    EXPECT_STREQ(MainCliGetReportServer(), "192.0.2.7:587");
    EXPECT_TRUE(MainCliSetReportServer(std::string(MAIN_CLI_REPORT_CHARS - 1, 'h').c_str()));
}

TEST_F(MainCliMailTest, SubjectSenderAndBody) {
    ReportBuffer buffer;
    Send(&buffer, "", true);  // no sender set: the no-reply address
    MainCliMailRecord* record = buffer.Record();
    EXPECT_STREQ(record->subject, "Error:Assertion Vh.exe (array.cpp:77)");
    EXPECT_STREQ(record->sender, hostdefaults::CRASH_REPORT_NO_REPLY);
    EXPECT_STREQ(record->body, "");

    MainCliSetReportSender(L"player@example.invalid");
    Send(&buffer, "it froze", true);
    EXPECT_STREQ(record->subject, "Error:Assertion Vh.exe (array.cpp:77) (notes)");
    EXPECT_STREQ(record->sender, "player@example.invalid");
    EXPECT_STREQ(record->body, "User notes:\r\nit froze\r\n");
    Send(&buffer, "it froze", false);  // the player's address only when asked for
    EXPECT_STREQ(record->sender, hostdefaults::CRASH_REPORT_NO_REPLY);

    // Long notes are cut to the body, terminated.
    const std::string notes(3000, 'n');
    Send(&buffer, notes.c_str(), false);
    EXPECT_EQ(std::strlen(record->body), sizeof(record->body) - 1);
}

TEST(MainCliReport, NoThreadHasFinishedWithExitCode0) {
    uint32_t exitCode = 7;
    EXPECT_TRUE(MainCliThreadFinished(nullptr, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    MainCliThreadKill(nullptr);  // allowed
}
