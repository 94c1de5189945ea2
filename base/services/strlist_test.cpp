#include "base/services/strlist.h"

#include "testsupport/vh_test.h"

namespace {

TEST(StrList, WalksEveryTerminatedString) {
    const wchar_t block[] = L"ab\0c\0\0last";  // last string has no terminator in range
    const wchar_t* cursor = block;
    const wchar_t* end = block + 10;  // stops before the array's own terminator
    EXPECT_STREQ(StrListNext(&cursor, end), L"ab");
    EXPECT_STREQ(StrListNext(&cursor, end), L"c");
    EXPECT_STREQ(StrListNext(&cursor, end), L"");
    EXPECT_EQ(cursor, block + 6);
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, block + 6);

    // With the terminator in range the last string is returned.
    EXPECT_STREQ(StrListNext(&cursor, end + 1), L"last");
    EXPECT_EQ(cursor, end + 1);
    EXPECT_EQ(StrListNext(&cursor, end + 1), nullptr);
}

TEST(StrList, NarrowWalkStopsAtEnd) {
    const char block[] = "one\0two\0";
    const char* cursor = block;
    // The terminator of "two" lies exactly at end: not in range.
    EXPECT_STREQ(StrListNextA(&cursor, block + 7), "one");
    EXPECT_EQ(StrListNextA(&cursor, block + 7), nullptr);
    EXPECT_STREQ(StrListNextA(&cursor, block + 8), "two");
    EXPECT_EQ(StrListNextA(&cursor, block + 8), nullptr);

    const char* empty = block;
    EXPECT_EQ(StrListNextA(&empty, block), nullptr);
    EXPECT_EQ(empty, block);
}

}  // namespace
