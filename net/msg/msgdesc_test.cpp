/*
 * Checks the size calculation and the rules of message descriptions with two tables, one of valid
 * descriptions and their sizes, the other of broken ones and the assertion each must raise. Both
 * tables build their field words with F and go through the same call, so a new rule needs only a
 * new row. A last test pins down how a struct's extra element weighs against the buffer limit.
 */
#include "net/msg/msgdesc.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

// The defaults suit the fields whose exponent and count the size calculation ignores, such as the
// dwords and the variable block.
constexpr uint32_t F(MsgField type, uint32_t exponent = 0, uint32_t count = 0) {
    return MsgFieldWord(type, exponent, count);
}

struct SizeCase {
    const char* name;
    std::vector<uint32_t> desc;
    unsigned maxFieldBytes;
    unsigned bytes;
};

// The struct row has 12 bytes before its elements and 12 bytes in each, so a count of 3 gives 12 +
// 4 * 12 = 60. The last row adds the 4-byte id to two blobs and lands exactly on
// MSG_MAX_BUFFER_SIZE.
TEST(MsgDesc, UnpackedSizes) {
    const SizeCase cases[] = {
        {"id only", {1}, 512, 4},
        {"dwords", {2, F(MSG_FIELD_DWORD_ALT), F(MSG_FIELD_DWORD), F(MSG_FIELD_DWORD2),
                    F(MSG_FIELD_DWORD3)}, 512, 4 + 4 + 4 + 8 + 12},
        {"ints take 4 whatever their wire bytes", {3, F(MSG_FIELD_INT, 0, 1),
                    F(MSG_FIELD_INT_ALT, 0, 4)}, 512, 12},
        {"blobs", {4, F(MSG_FIELD_BLOB, 0, 5), F(MSG_FIELD_BLOB_ALT, 0, 512)}, 512, 4 + 5 + 512},
        {"variable block: count word and its largest slot",
                   {5, F(MSG_FIELD_VAR_COUNT, 2, 128), F(MSG_FIELD_VAR_BLOB_ALT)}, 512, 4 + 4 + 512},
        {"string slot", {6, F(MSG_FIELD_STRING, 1, 32)}, 512, 4 + 64},
        {"struct counts R + 1 elements",
                   {7, F(MSG_FIELD_DWORD), F(MSG_FIELD_STRUCT, 0, 3), F(MSG_FIELD_INT, 0, 2),
                    F(MSG_FIELD_STRING, 1, 4)}, 512, 4 + 4 + 4 + 4 * (4 + 8)},
        {"largest allowed", {8, F(MSG_FIELD_BLOB, 0, 4096), F(MSG_FIELD_BLOB, 0, 4092)}, 4096,
                   8192},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(MsgDescGetBytes(c.desc.data(), (unsigned)c.desc.size(), c.maxFieldBytes), c.bytes)
            << c.name;
}

// The expected text is the asserted expression itself, or the message passed with it, so rewording
// a check in msgdesc.cpp means changing the row here too.
struct BadCase {
    const char* name;
    std::vector<uint32_t> desc;
    unsigned maxFieldBytes;
    const char* assertion;
};

// Three rows expect the same text from three different checks: a count followed by a dword fails
// after the switch, a count followed by a count fails inside its own case, and a count at the end
// fails after the loop. In the wrapping row, 1 << 17 shifted by 15 is 1 << 32, which would be 0 in
// 32 bits but stays large in 64 and so exceeds the limit.
TEST(MsgDesc, BrokenRulesAssert) {
    const BadCase cases[] = {
        {"odd string count", {1, F(MSG_FIELD_STRING, 1, 31)}, 512,
         "!(strChars & (sizeof(uint32_t) / sizeof(wchar_t) - 1))"},
        {"string exponent 0", {1, F(MSG_FIELD_STRING, 0, 32)}, 512,
         "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar_t)"},
        {"string exponent 2", {1, F(MSG_FIELD_STRING, 2, 32)}, 512,
         "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar_t)"},
        {"string slot over the field limit", {1, F(MSG_FIELD_STRING, 1, 258)}, 512,
         "strChars && (strChars <= maxFieldBytes / sizeof(wchar_t))"},
        {"empty string slot", {1, F(MSG_FIELD_STRING, 1, 0)}, 512,
         "strChars && (strChars <= maxFieldBytes / sizeof(wchar_t))"},
        {"int of 5 bytes", {1, F(MSG_FIELD_INT, 0, 5)}, 512, "cmdBytes <= sizeof(uint32_t)"},
        {"int of 0 bytes", {1, F(MSG_FIELD_INT_ALT, 0, 0)}, 512,
         "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"blob over the field limit", {1, F(MSG_FIELD_BLOB, 0, 513)}, 512,
         "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"count not followed by a block", {1, F(MSG_FIELD_VAR_COUNT, 0, 4), F(MSG_FIELD_DWORD)},
         512, "!lastFieldMaxVarBytes"},
        {"count followed by a count", {1, F(MSG_FIELD_VAR_COUNT, 0, 4),
         F(MSG_FIELD_VAR_COUNT, 0, 4), F(MSG_FIELD_VAR_BLOB)}, 512, "!lastFieldMaxVarBytes"},
        {"count ends the description", {1, F(MSG_FIELD_VAR_COUNT, 0, 4)}, 512,
         "!lastFieldMaxVarBytes"},
        {"block without a count", {1, F(MSG_FIELD_VAR_BLOB)}, 512,
         "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {"variable block over the field limit", {1, F(MSG_FIELD_VAR_COUNT, 2, 129),
         F(MSG_FIELD_VAR_BLOB)}, 512,
         "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {"variable count whose shift wraps", {1, F(MSG_FIELD_VAR_COUNT, 15, 1u << 17),
         F(MSG_FIELD_VAR_BLOB)}, 4096,
         "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {"struct count 129", {1, F(MSG_FIELD_STRUCT, 0, 129), F(MSG_FIELD_DWORD)}, 512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {"struct count 0", {1, F(MSG_FIELD_STRUCT, 0, 0), F(MSG_FIELD_DWORD)}, 512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {"two structs", {1, F(MSG_FIELD_STRUCT, 0, 2), F(MSG_FIELD_DWORD),
         F(MSG_FIELD_STRUCT, 0, 2), F(MSG_FIELD_DWORD)}, 512, "!structCmdStartBytes"},
        {"struct without element fields", {1, F(MSG_FIELD_DWORD), F(MSG_FIELD_STRUCT, 0, 2)}, 512,
         "structItemBytes"},
        {"type 13", {1, 13}, 512, "No valid case for switch variable 'cmds[i]'"},
        {"type 15", {1, F(MSG_FIELD_DWORD), 15}, 512, "No valid case for switch variable 'cmds[i]'"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ASSERTS(MsgDescGetBytes(c.desc.data(), (unsigned)c.desc.size(), c.maxFieldBytes),
                       c.assertion);
    }
    // The count is checked before the pointer, so the first call passes a valid pointer and the
    // second a valid count to reach the check each one means.
    const uint32_t one = 1;
    EXPECT_ASSERTS(MsgDescGetBytes(&one, 0, 512), "count");
    EXPECT_ASSERTS(MsgDescGetBytes(nullptr, 1, 512), "cmds");
}

TEST(MsgDesc, StructSizeCountsOneExtraElement) {
    // 8 + 128 elements would fit in 8192 bytes; the extra element does not.
    const uint32_t fits[] = {1, F(MSG_FIELD_STRUCT, 0, 128), F(MSG_FIELD_BLOB, 0, 63)};
    // The id and the repeat count take 8 bytes, then 129 elements of 63 bytes follow: 8135 in all,
    // below 8192.
    EXPECT_EQ(MsgDescGetBytes(fits, 3, 4096), 8u + 129 * 63);
    const uint32_t over[] = {1, F(MSG_FIELD_STRUCT, 0, 128), F(MSG_FIELD_BLOB, 0, 64)};
    // The function returns the oversized total without an assertion; comparing it with the buffer
    // limit is left to the caller.
    EXPECT_EQ(MsgDescGetBytes(over, 3, 4096), 8u + 129 * 64);  // 8264: refused at registration
}

}  // namespace
