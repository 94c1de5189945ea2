// Message descriptions: the words that lay out every message the client
// exchanges with the auth and game servers.
//
// A description is an array of 32-bit words: word 0 is the message id (below
// 32768, also the index of its row in a channel's table, net/msg/msgchannel.h),
// then one field word per field in wire order. A field word holds the field
// type (bits 0-3), an element-size exponent (bits 4-7) and a count (bits
// 8-31) whose meaning depends on the type (see MsgField).
//
// On the wire a message is a little-endian 16-bit id word and its fields, with
// no padding and no length: a receiver finds the end of a message only from
// its description, so both ends hold the same descriptions.
//
// In memory a message has two forms:
//   - the argument words of MsgConnSend: the id, then per field its values;
//     pointers (blobs, strings, variable blocks) take one uintptr_t word, so
//     the array is pointer-wide in every build;
//   - the unpacked layout of MsgConnSendData and of received messages: a
//     32-bit id, then every field at the running offset with no alignment
//     (MsgField gives each field's slot).
#pragma once

#include <cstdint>

// Field types. Pairs marked "as" behave alike; tables may use either code.
enum MsgField : uint32_t {
    MSG_FIELD_DWORD_ALT = 0,       // 4 bytes
    MSG_FIELD_DWORD = 1,           // 4 bytes
    MSG_FIELD_DWORD2 = 2,          // two 32-bit values
    MSG_FIELD_DWORD3 = 3,          // three 32-bit values
    MSG_FIELD_INT = 4,             // the low count (1..4) bytes; unpacked zero-extended to 32 bits
    MSG_FIELD_BLOB = 5,            // count bytes as they are; argument: a pointer
    MSG_FIELD_VAR_BLOB = 6,        // the bytes the MSG_FIELD_VAR_COUNT before it announces
    MSG_FIELD_STRING = 7,          // u16 length L (< count) and L UTF-16 characters; exponent 1;
                                   // unpacked into a count-character slot with a terminator
    MSG_FIELD_INT_ALT = 8,         // as MSG_FIELD_INT
    MSG_FIELD_BLOB_ALT = 9,        // as MSG_FIELD_BLOB
    MSG_FIELD_VAR_BLOB_ALT = 10,   // as MSG_FIELD_VAR_BLOB
    MSG_FIELD_VAR_COUNT = 11,      // u16 element count E <= count of the next field, whose
                                   // elements are 1 << exponent bytes; must be followed by 6 or 10
    MSG_FIELD_STRUCT = 12,         // u8 repeat count R <= count (1..128); every later field
                                   // repeats R times; unpacked as a 32-bit R and the elements
};

#define MSG_FIELD_TYPE_GET(word) ((uint32_t)(word) & 0xF)
#define MSG_FIELD_INDEX_GET(word) (((uint32_t)(word) >> 4) & 0xF)
#define MSG_FIELD_COUNT_GET(word) ((uint32_t)(word) >> 8)

// A field word from its parts.
constexpr uint32_t MsgFieldWord(MsgField type, uint32_t exponent, uint32_t count) {
    return (uint32_t)type | (exponent << 4) | (count << 8);
}

// The largest unpacked message, id included.
constexpr unsigned MSG_MAX_BUFFER_SIZE = 8192;
// The largest repeat count a MSG_FIELD_STRUCT may declare.
constexpr unsigned MSG_FIELD_MAX_STRUCT_COUNT = 128;

// The unpacked size in bytes of the description of `count` words at cmds;
// the size of a struct field counts one element more than its largest repeat
// count. Checks every rule of the description with a fatal assertion
// (maxFieldBytes bounds each field's declared size). Called when tables are
// registered, so a bad description stops the program at start-up.
unsigned MsgDescGetBytes(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes);
