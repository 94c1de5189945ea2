#include "base/os/err.h"

#include <cstring>
#include <string>

#include "testsupport/vh_test.h"

TEST(ErrAssert, PassingCheckEvaluatesOnce) {
    int evaluations = 0;
    // A macro that evaluated its argument twice would leave 2 in the counter.
    ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

TEST(ErrAssert, FailedCheckNamesExpressionPathAndLine) {
    int line = 0;
    auto failure = vhtest::CatchAssertion([&] {
        int value = 3;
        // Must stay directly above the ASSERT, because __LINE__ + 1 means the very next line.
        line = __LINE__ + 1;
        ASSERT(value < 2);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "value < 2");
    EXPECT_EQ(failure->path, "base/os/win32/err_test.cpp");
    EXPECT_EQ(failure->line, line);
}

TEST(ErrAssert, NullPathStandsForTheReportingModule) {
    auto failure = vhtest::CatchAssertion([] { ErrReportAssertion("x", nullptr, 0); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "x");
    EXPECT_EQ(failure->path, "base/os/win32/err.cpp");
    EXPECT_EQ(failure->line, 0);
}

TEST(ErrAssert, FatalPrintfFormatsIntoAtMost255Characters) {
    auto failure = vhtest::CatchAssertion([] { ErrFatalPrintf("CreateEvent %u", 87u); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "CreateEvent 87");
    EXPECT_EQ(failure->path, "base/os/win32/err.cpp");
    EXPECT_EQ(failure->line, 0);

    std::string longText(400, 'a');
    failure = vhtest::CatchAssertion([&] { ErrFatalPrintf("%s", longText.c_str()); });
    ASSERT_TRUE(failure);
    // Of the 400 characters the last 145 are cut.
    EXPECT_EQ(failure->expression, std::string(255, 'a'));
}

// The product path: no hook, the report goes to standard error and the
// process ends with exit code 1 (run in a child process by the death test).
TEST(ErrAssertDeathTest, ReportEndsProcessWithExitCode1) {
    EXPECT_EXIT(
        {
            ErrSetAssertionHook(nullptr);
            ErrReportAssertion("x", nullptr, 0);
        },
        testing::ExitedWithCode(1), "Assertion: x\r?\nbase/os/win32/err.cpp\\(0\\)");
}

TEST(ErrAssertDeathTest, FailedCheckReportsItsSourcePosition) {
    EXPECT_EXIT(
        {
            ErrSetAssertionHook(nullptr);
            int count = 0;
            ASSERT(count > 0);
        },
        testing::ExitedWithCode(1), "Assertion: count > 0\r?\nbase/os/win32/err_test.cpp\\(\\d+\\)");
}
