/*
 * Walks a message description once and returns the size of the unpacked message, adding the slot
 * of one field at a time to a running total. Two facts carry over between fields: the byte size
 * announced by a variable count, which the very next field must consume, and the offset where the
 * struct elements begin, which scales the element size after the loop. A broken rule ends in a
 * fatal assertion, so there is no error value to test for.
 */
#include "net/msg/msgdesc.h"

#include "base/os/oserr.h"

unsigned MsgDescGetBytes(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes) {
    ASSERT_TEXT(count >= 1, "count");
    ASSERT(cmds);

    unsigned size = sizeof(uint32_t);
    unsigned lastFieldMaxVarBytes = 0;
    unsigned structCmdStartBytes = 0;
    unsigned structMaxCount = 0;
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmds[i]);
        switch (type) {
        case MSG_FIELD_DWORD_ALT:
        case MSG_FIELD_DWORD:
            size += 4;
            break;
        case MSG_FIELD_DWORD2:
            size += 8;
            break;
        case MSG_FIELD_DWORD3:
            size += 12;
            break;
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_ALT: {
            const unsigned cmdBytes = fieldCount;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERT(cmdBytes <= sizeof(uint32_t));
            size += 4;
            break;
        }
        case MSG_FIELD_BLOB:
        case MSG_FIELD_BLOB_ALT: {
            const unsigned cmdBytes = fieldCount;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            size += cmdBytes;
            break;
        }
        case MSG_FIELD_VAR_COUNT: {
            ASSERT(!lastFieldMaxVarBytes);
            // Shifted in 64 bits so that a large count cannot wrap to a small size.
            const uint64_t wide = (uint64_t)fieldCount << MSG_FIELD_INDEX_GET(cmds[i]);
            ASSERT_TEXT(wide && wide <= maxFieldBytes,
                        "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)");
            // The count takes a 32-bit word now; its block is added when the next field arrives.
            // Count 128 with exponent 2 gives 4 bytes here and 512 there.
            size += 4;
            lastFieldMaxVarBytes = (unsigned)wide;
            break;
        }
        case MSG_FIELD_VAR_BLOB:
        case MSG_FIELD_VAR_BLOB_ALT:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            size += lastFieldMaxVarBytes;
            lastFieldMaxVarBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            const unsigned strChars = fieldCount;
            ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar_t)));
            ASSERT(!(strChars & (sizeof(uint32_t) / sizeof(wchar_t) - 1)));
            ASSERT(1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar_t));
            size += strChars * 2;
            break;
        }
        case MSG_FIELD_STRUCT:
            ASSERT(!structCmdStartBytes);
            structMaxCount = fieldCount;
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            size += 4;
            // The size is at least 8 by now, so zero can stand for "no struct seen yet".
            structCmdStartBytes = size;
            break;
        default:
            ErrReportAssertion("No valid case for switch variable 'cmds[i]'", __FILE__, __LINE__);
        }
        if (type != MSG_FIELD_VAR_BLOB && type != MSG_FIELD_VAR_BLOB_ALT &&
            type != MSG_FIELD_VAR_COUNT)
            ASSERT(!lastFieldMaxVarBytes);
    }
    // The loop has already added one element, and the product comes on top of it. With elements
    // starting at 12, a size of 24 and a count of 3, the result is 24 + 3 * 12 = 60.
    if (structCmdStartBytes) {
        const unsigned structItemBytes = size - structCmdStartBytes;
        ASSERT(structItemBytes);
        size += structMaxCount * structItemBytes;
    }
    // A count in the last word has no later field to trip over it, so it is caught here.
    ASSERT(!lastFieldMaxVarBytes);
    return size;
}
