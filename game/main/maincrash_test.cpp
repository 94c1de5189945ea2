#include "game/main/maincli.h"

#include <thread>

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

TEST(MainCliReport, NoThreadHasFinishedWithExitCode0) {
    uint32_t exitCode = 7;
    EXPECT_TRUE(MainCliThreadFinished(nullptr, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    MainCliThreadKill(nullptr);  // allowed
}
