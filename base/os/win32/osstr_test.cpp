/*
 * Checks the string conversions, the bounded print, system messages and window texts, and also the
 * x87 precision control. The conversion tests fix the contract that callers size their buffers by:
 * results without the terminator, cutting, and measuring with a size of 0. Window texts run once
 * on each road through the test hooks, which the fixture sets before and clears after every test.
 * The precision test reads the control word itself, so it does not rely on the functions it
 * checks.
 */
#include "base/os/osstr.h"

#include <cstring>
#include <string>
#include <windows.h>

#include "base/os/osfpu.h"
#include "base/os/win32/oswin.h"
#include "testsupport/vh_test.h"

namespace {

// The road each run of a test takes: [false] the wide calls, [true] the
// Windows 9x (ANSI) ones.
const OsTestHooks STR_ROADS[2] = {{false}, {true}};

// OsPrintfV takes a va_list, so the tests need this variadic front to pass plain arguments.
int PrintWide(wchar_t* dst, unsigned chars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = OsPrintfV(dst, chars, format, args);
    va_end(args);
    return result;
}

int PrintNarrow(char* dst, unsigned chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = OsPrintfVA(dst, chars, format, args);
    va_end(args);
    return result;
}

TEST(OsStr, ToAnsiCutsAndCounts) {
    char ansi[4];
    // The filler shows which bytes a call wrote; the measuring call further down must leave the
    // first one untouched.
    memset(ansi, '#', sizeof(ansi));
    EXPECT_EQ(StrToAnsi(ansi, L"abcdefghij", 4), 3u);
    EXPECT_STREQ(ansi, "abc");

    memset(ansi, '#', sizeof(ansi));
    EXPECT_EQ(StrToAnsi(ansi, L"abcdefghij", 0), 10u);  // the length it needs
    EXPECT_EQ(ansi[0], '#');
    EXPECT_EQ(StrToAnsi(nullptr, L"abc", 0), 3u);

    // Three letters and the terminator take all 4 places, the largest text that is not cut.
    EXPECT_EQ(StrToAnsi(ansi, L"abc", 4), 3u);  // exactly fits
    EXPECT_STREQ(ansi, "abc");
    EXPECT_EQ(StrToAnsi(ansi, L"", 4), 0u);
    EXPECT_STREQ(ansi, "");
    EXPECT_EQ(StrToAnsi(ansi, nullptr, 4), 0u);

    EXPECT_ASSERTS(StrToAnsi(ansi, L"x", (unsigned)-1), "destChars != (unsigned)-1");
    EXPECT_ASSERTS(StrToAnsi(nullptr, L"x", 4), "dest != NULL");
}

TEST(OsStr, ToWideCutsAndCounts) {
    wchar_t wide[4];
    wmemset(wide, L'#', 4);
    EXPECT_EQ(StrToWide(wide, "abcdefghij", 4), 3u);
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_EQ(StrToWide(nullptr, "abcdefghij", 0), 10u);
    EXPECT_EQ(StrToWide(wide, "xyz", 4), 3u);
    EXPECT_EQ(std::wstring(wide), L"xyz");
    EXPECT_ASSERTS(StrToWide(wide, "x", (unsigned)-1), "destChars != (unsigned)-1");
    EXPECT_ASSERTS(StrToWide(nullptr, "x", 2), "dest != NULL");
}

TEST(OsStr, CodePageConversionBothWays) {
    // The expected bytes hold only for code page 1252, where the euro sign is 0x80, so other
    // systems skip the test.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is " << GetACP();
    char ansi[8];
    EXPECT_EQ(StrToAnsi(ansi, L"\x00E9\x20AC", 8), 2u);
    EXPECT_STREQ(ansi, "\xE9\x80");
    wchar_t wide[8];
    EXPECT_EQ(StrToWide(wide, "\xE9\x80", 8), 2u);
    EXPECT_EQ(std::wstring(wide), L"\x00E9\x20AC");
}

// The formatter is the runtime's bounded print with one convention for
// strings: %s is the format's own width, %S the other one.
TEST(OsStr, PrintFormatterReportsOverflowAsMinusOne) {
    wchar_t wide[8];
    // In a wide format %s takes the wide "ab" and %S the narrow "cd"; the narrow format below
    // turns this round.
    EXPECT_EQ(PrintWide(wide, 8, L"%s/%S", L"ab", "cd"), 5);
    EXPECT_EQ(std::wstring(wide), L"ab/cd");
    EXPECT_EQ(PrintWide(wide, 5, L"%d", 12345), 5);  // filled, no terminator
    // Five digits do not fit into 4 characters. The size passed is the limit here, not the real
    // size of the array.
    EXPECT_EQ(PrintWide(wide, 4, L"%d", 12345), -1);

    char narrow[8];
    EXPECT_EQ(PrintNarrow(narrow, 8, "%s/%S", "ab", L"cd"), 5);
    EXPECT_STREQ(narrow, "ab/cd");
    EXPECT_EQ(PrintNarrow(narrow, 3, "%s", "abcd"), -1);
    EXPECT_EQ(PrintNarrow(narrow, 8, "%I64u", (unsigned long long)1 << 40), -1);
    EXPECT_EQ(PrintNarrow(narrow, 16, "%I64u", (unsigned long long)1 << 40), 13);
}

TEST(OsStr, SystemMessagesAreOneLine) {
    wchar_t text[512];
    unsigned length = OsFormatSystemMessage(ERROR_FILE_NOT_FOUND, 512, text);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(length, wcslen(text));
    EXPECT_EQ(wcspbrk(text, L"\r\n"), nullptr);

    wchar_t small[6];
    // Room for 6 gives 5 characters and the terminator, and they must be the beginning of the full
    // message.
    EXPECT_EQ(OsFormatSystemMessage(ERROR_FILE_NOT_FOUND, 6, small), 5u);
    EXPECT_EQ(std::wstring(small), std::wstring(text, 5));

    // No system message belongs to this code, so the result is 0 and the old text in the buffer is
    // cleared.
    EXPECT_EQ(OsFormatSystemMessage(0x2FFFFFF0, 512, text), 0u);
    EXPECT_EQ(text[0], L'\0');
    EXPECT_ASSERTS(OsFormatSystemMessage(ERROR_FILE_NOT_FOUND, 0, text), "chars");
}

class OsWindowText : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OsSetTestHooks(&STR_ROADS[GetParam()]);
        // STATIC is a class the system registers itself, and without WS_VISIBLE the window never
        // shows.
        m_window = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_window);
        OsSetTestHooks(nullptr);
    }
    HWND m_window = nullptr;
};

TEST_P(OsWindowText, SetAndGet) {
    EXPECT_TRUE(OsSetWindowText(m_window, L"Window title"));
    wchar_t text[64];
    EXPECT_EQ(OsGetWindowText(m_window, text, 64), 12u);
    EXPECT_EQ(std::wstring(text), L"Window title");
    // 7 places hold the six letters of "Window" and the terminator; the result counts what was
    // copied, not the full title.
    EXPECT_EQ(OsGetWindowText(m_window, text, 7), 6u);
    EXPECT_EQ(std::wstring(text), L"Window");

    EXPECT_TRUE(OsSetWindowText(m_window, L""));
    EXPECT_EQ(OsGetWindowText(m_window, text, 64), 0u);
    EXPECT_EQ(std::wstring(text), L"");
    EXPECT_ASSERTS(OsGetWindowText(m_window, text, 0), "chars");
}

INSTANTIATE_TEST_SUITE_P(WideAndAnsi, OsWindowText, testing::Bool());

TEST(Fpu, PrecisionChangesOnlyItsBits) {
    // Stores the whole x87 control word, so the test can see bits that FpuGetPrecision does not
    // return.
    auto controlWord = [] {
        uint16_t word;
        __asm__ __volatile__("fnstcw %0" : "=m"(word));
        return word;
    };
    const uint16_t start = controlWord();
    const uint16_t original = FpuGetPrecision();
    EXPECT_EQ(original, start & 0x300);

    for (uint16_t bits : {FPU_PRECISION_24, FPU_PRECISION_53, FPU_PRECISION_64}) {
        uint16_t before = FpuGetPrecision();
        // Setting returns the precision that was in force before, which is what a caller needs to
        // restore it later.
        EXPECT_EQ(FpuSetPrecision(bits), before);
        EXPECT_EQ(FpuGetPrecision(), bits);
        // Everything outside the two precision bits, 0x300, must stay as it was at the start.
        EXPECT_EQ(controlWord() & ~0x300, start & ~0x300);
    }
    // Bits outside the precision control are ignored.
    EXPECT_EQ(FpuSetPrecision(0xFFFF & ~0x100), FPU_PRECISION_64);
    // 0xFFFF without 0x100 is 0xFEFF, and masked with 0x300 that leaves 0x200, the 53-bit setting.
    EXPECT_EQ(FpuGetPrecision(), FPU_PRECISION_53);
    EXPECT_EQ(controlWord() & ~0x300, start & ~0x300);

    // Single precision shows in x87 arithmetic: 1 + 2^-30 rounds to 1.
    FpuSetPrecision(FPU_PRECISION_24);
    // volatile keeps the compiler from working out the sums in advance, so the additions happen
    // under the precision just set.
    volatile long double one = 1.0L;
    volatile long double tiny = 1.0L / (1u << 30);
    long double sum = one + tiny;
    EXPECT_TRUE(sum == 1.0L);
    FpuSetPrecision(FPU_PRECISION_64);
    sum = one + tiny;
    // The exact sum needs 31 significant bits: too many for 24, but well within 64.
    EXPECT_FALSE(sum == 1.0L);

    // The control word outlives the test on this thread, so the starting precision is put back.
    FpuSetPrecision(original);
    EXPECT_EQ(controlWord(), start);
}

}  // namespace
