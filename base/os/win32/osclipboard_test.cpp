/*
 * Exercises the clipboard's text calls against the real system clipboard, which other programs
 * share. Each test that reads first sets or empties the clipboard, through OsClipboardSetText or
 * the raw Windows calls, then reads it back through ReadClipboard, which also checks the returned
 * array.
 */
#include "base/os/osclipboard.h"

#include <windows.h>

#include <string>

#include "testsupport/vh_test.h"

namespace {

// The array's count includes the terminator, so the string takes Count() - 1 characters; a null
// inside the text would stay visible to the comparison.
std::wstring ReadClipboard(unsigned maxChars) {
    TArray<wchar_t> text;
    const wchar_t* result = OsClipboardGetText(maxChars, &text);
    EXPECT_EQ(result, text.Ptr());
    EXPECT_GE(text.Count(), 1u);
    EXPECT_EQ(text.Top(), L'\0');
    return std::wstring(result, text.Count() - 1);
}

TEST(OsClipboard, TextRoundTrips) {
    const wchar_t* texts[] = {
        L"hello",
        L"",
        L"line one\r\nline two",
        L"\u65E5\u672C\u8A9E \u00FCn\u00EFc\u00F6d\u00E9 \u0416 \U0001F600",
    };
    for (const wchar_t* sample : texts) {
        OsClipboardSetText(sample);
        EXPECT_EQ(ReadClipboard(1000), std::wstring(sample));
    }
}

TEST(OsClipboard, ReadsAtMostRoomMinusOne) {
    OsClipboardSetText(L"abcdef");
    // maxChars counts the terminator too: 4 leaves room for "abc", 7 just fits all six letters,
    // and 1 gives the empty string.
    const struct {
        unsigned maxChars;
        const wchar_t* expected;
    } cases[] = {{1, L""}, {2, L"a"}, {4, L"abc"}, {7, L"abcdef"}, {100, L"abcdef"}};
    for (auto& c : cases)
        EXPECT_EQ(ReadClipboard(c.maxChars), std::wstring(c.expected)) << c.maxChars;
}

TEST(OsClipboard, NoTextGivesTheEmptyString) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(ReadClipboard(50), std::wstring());
}

// Another program may leave a block without a terminator: the read stops at
// the end of the block. (Wine terminates such a block itself, cutting its last
// character, so there the text comes back one shorter.)
TEST(OsClipboard, UnterminatedBlockIsBounded) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3 * sizeof(wchar_t));
    ASSERT_TRUE(block);
    // The block may be larger than the 6 bytes asked for, so its real size is filled; a zero left
    // in the slack would end the text early.
    size_t blockChars = GlobalSize(block) / sizeof(wchar_t);
    wchar_t* data = static_cast<wchar_t*>(GlobalLock(block));
    for (size_t i = 0; i < blockChars; ++i)
        data[i] = L'x';
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, so the test does not free it.
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, block));
    CloseClipboard();
    std::wstring text = ReadClipboard(1000);
    EXPECT_GE(text.size() + 1, blockChars);
    EXPECT_LE(text.size(), blockChars);
    EXPECT_EQ(text, std::wstring(text.size(), L'x'));
}

TEST(OsClipboard, MisuseIsFatal) {
    TArray<wchar_t> text;
    EXPECT_ASSERTS(OsClipboardGetText(0, &text), "maxChars");
    EXPECT_ASSERTS(OsClipboardGetText(5, nullptr), "text");
    text.Add(L'x');
    EXPECT_ASSERTS(OsClipboardGetText(5, &text), "!text->Count()");
    EXPECT_ASSERTS(OsClipboardSetText(nullptr), "text");
}

}  // namespace
