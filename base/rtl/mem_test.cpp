#include "base/rtl/mem.h"

#include <memory>
#include <vector>

#include "base/os/osalloc.h"
#include "testsupport/vh_test.h"

TEST(RtlMem, CompareIsUnsignedAndNormalised) {
    struct Case { const char* a; const char* b; size_t bytes; int expected; };
    const Case cases[] = {
        {"abcdefgh", "abcdefgh", 8, 0},
        {"abcdefgh", "abcdefgi", 8, -1},
        {"abcdefgi", "abcdefgh", 8, 1},
        {"\x80", "\x7f", 1, 1},              // bytes compare as unsigned
        {"abcd\x01xyz", "abcd\xffxyz", 8, -1},
        {"x", "y", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemCmp(c.a, c.b, c.bytes), c.expected) << c.a << " vs " << c.b;
}

// An empty block may come as a null pointer (an empty array, a stored empty
// block); a count of 0 must then touch nothing. The sanitizer build reports a
// null pointer handed to the C library's memcpy even with a count of 0.
TEST(RtlMem, ZeroCountsAcceptNullPointers) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    MemCopy(buffer, nullptr, 0);
    MemCopy(nullptr, buffer, 0);
    MemMove(buffer, nullptr, 0);
    MemSet(nullptr, 0x55, 0);
    MemZero(nullptr, 0);
    EXPECT_EQ(MemCmp(nullptr, buffer, 0), 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
}

TEST(RtlMem, CopyWordsRunsFirstToLast) {
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    MemCopyWords(words + 2, words, 4);  // forward overlap repeats the leading words
    const uint32_t expected[6] = {1, 2, 1, 2, 1, 2};
    EXPECT_EQ(0, memcmp(words, expected, sizeof(words)));
    MemCopyWords(words, words + 1, 0);
    EXPECT_EQ(words[0], 1u);
}

TEST(RtlMem, GlobalNewUsesTheAllocator) {
    auto* block = new uint64_t[100];
    EXPECT_GE(MemSize(block), 100 * sizeof(uint64_t));
    delete[] block;
    std::vector<int> v(1000, 7);
    EXPECT_EQ(v[999], 7);
}
