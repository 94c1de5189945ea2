// The character protocol's client messages: the descriptions and their
// registration on protocol 0, and the senders.
#include "game/char/charmsg.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgdesc.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

// ---------------------------------------------------------------------------
// Field words of the protocol's notation.

constexpr uint32_t FIELD_INT8 = 0x104;
// The integer widths differ only in the upper bits of the word. FieldBytesOf looks at the low four
// bits, so each width takes a full 4-byte slot in the unpacked block.
constexpr uint32_t FIELD_INT16 = 0x204;
constexpr uint32_t FIELD_INT32 = 0x404;
constexpr uint32_t FIELD_DWORD = 0x10;
constexpr uint32_t FIELD_POINT = 0x12;
// Has no size of its own: FieldBytesOf skips it after a count word, and anywhere else it would
// make the computed size 0.
constexpr uint32_t FIELD_VAR_BLOCK = 0x06;  // follows a list or byte-list count

// The capacity in characters sits above bit 8. A name of 32 characters gives 0x2017 and takes 64
// bytes in the block.
constexpr uint32_t FieldText(uint32_t chars) {
    return chars << 8 | 0x17;
}
// Bits 4 to 7 hold the element size as a shift, here 2 for 4-byte values. A list of 16 gives
// 0x102b, which counts as 4 + (16 << 2) = 68 bytes.
constexpr uint32_t FieldList(uint32_t values) {
    return values << 8 | 0x2b;
}
// The same form as FieldList with a shift of 0, so the capacity is counted in single bytes: 256 of
// them take 4 + 256 bytes.
constexpr uint32_t FieldBytes(uint32_t bytes) {
    return bytes << 8 | 0x0b;
}

// Field kinds: every field that carries the same kind of value uses the same
// word.
constexpr uint32_t KIND_AGENT = FIELD_DWORD;
constexpr uint32_t KIND_TARGET_AGENT = FIELD_DWORD;
constexpr uint32_t KIND_TARGET_VALUE = FIELD_INT32;  // a target agent in an integer field
constexpr uint32_t KIND_SEQUENCE = FIELD_INT32;
constexpr uint32_t KIND_ATTRIBUTE = FIELD_INT32;
constexpr uint32_t KIND_QUEST = FIELD_INT32;
constexpr uint32_t KIND_FLAG = FIELD_INT8;
constexpr uint32_t KIND_AI_MODE = FIELD_INT32;
constexpr uint32_t KIND_VALUE = FIELD_INT32;
constexpr uint32_t KIND_VALUE8 = FIELD_INT8;
constexpr uint32_t KIND_HOT_KEY = FIELD_INT32;
constexpr uint32_t KIND_POSITION = FIELD_POINT;
constexpr uint32_t KIND_DIRECTION = FIELD_POINT;
constexpr uint32_t KIND_DIRECTION_CODE = FIELD_INT32;
constexpr uint32_t KIND_PLANE = FIELD_INT32;
constexpr uint32_t KIND_SKILL = FIELD_INT32;
// Message 37 carries its skill in this form and message 68 in the integer form; the slot in the
// block is 4 bytes either way.
constexpr uint32_t KIND_SKILL_DWORD = FIELD_DWORD;
constexpr uint32_t KIND_SKILL_COPY = FIELD_INT32;
constexpr uint32_t KIND_HERO = FIELD_INT16;
constexpr uint32_t KIND_ACTION = FIELD_INT8;
constexpr uint32_t KIND_ITEM = FIELD_INT32;
constexpr uint32_t KIND_CALL_OUT = FIELD_INT8;
constexpr uint32_t KIND_WEAPON_SET = FIELD_INT8;
constexpr uint32_t KIND_SERVICE = FIELD_INT32;
constexpr uint32_t KIND_COST = FIELD_INT8;
constexpr uint32_t KIND_AMOUNT = FIELD_INT32;
constexpr uint32_t KIND_GUILD_NAME = FieldText(CHAR_MSG_NAME_CHARS);
constexpr uint32_t KIND_GUILD_TAG = FieldText(CHAR_MSG_TAG_CHARS);
constexpr uint32_t KIND_TABARD_BYTE = FIELD_INT8;
constexpr uint32_t KIND_TABARD_WORD = FIELD_INT16;
constexpr uint32_t KIND_TAGGED_ID = FIELD_INT32;
// The sender passes floats for the angle and the rate; their bit patterns travel in these integer
// fields.
constexpr uint32_t KIND_ANGLE = FIELD_INT32;
constexpr uint32_t KIND_RATE = FIELD_INT32;
constexpr uint32_t KIND_PROFESSION = FIELD_INT8;
constexpr uint32_t KIND_TRANSACTION = FIELD_INT8;
constexpr uint32_t KIND_GOLD = FIELD_INT32;
constexpr uint32_t KIND_VENDOR_TEXT = FieldText(CHAR_MSG_TEXT_CHARS);
constexpr uint32_t KIND_BAG = FIELD_INT16;
constexpr uint32_t KIND_BAG_SLOT = FIELD_INT8;
constexpr uint32_t KIND_APPEARANCE = FIELD_INT32;
constexpr uint32_t KIND_NAME = FieldText(CHAR_MSG_NAME_CHARS);
constexpr uint32_t KIND_VOTE = FIELD_INT8;

// A macro, since one function call cannot yield two initializers. The count word and the block
// word must stay adjacent, because the size calculation steps over the second one.
#define LIST_FIELDS(n) FieldList(n), FIELD_VAR_BLOCK
#define BYTES_FIELDS(n) FieldBytes(n), FIELD_VAR_BLOCK

// ---------------------------------------------------------------------------
// Descriptions, in the order of the ids.

constexpr uint32_t s_msg12[] = {12, KIND_AGENT, KIND_SEQUENCE, KIND_ATTRIBUTE};
constexpr uint32_t s_msg13[] = {13, KIND_AGENT, KIND_SEQUENCE, KIND_ATTRIBUTE};
// Two lists of equal capacity, attributes first and then ranks, each with its own count.
constexpr uint32_t s_msg14[] = {14, KIND_AGENT, LIST_FIELDS(CHAR_MSG_ATTRIB_LIST),
                            LIST_FIELDS(CHAR_MSG_ATTRIB_LIST)};
constexpr uint32_t s_msg15[] = {15, KIND_QUEST};
constexpr uint32_t s_msg16[] = {16, KIND_QUEST};
constexpr uint32_t s_msg17[] = {17};
constexpr uint32_t s_msg18[] = {18, KIND_QUEST, KIND_FLAG};
constexpr uint32_t s_msg19[] = {19, KIND_AGENT, KIND_AI_MODE};
constexpr uint32_t s_msg20[] = {20, KIND_AGENT, KIND_TARGET_AGENT};
constexpr uint32_t s_msg21[] = {21, KIND_AGENT};
constexpr uint32_t s_msg22[] = {22, KIND_VALUE};
constexpr uint32_t s_msg23[] = {23, KIND_AGENT, KIND_HOT_KEY};
constexpr uint32_t s_msg24[] = {24, KIND_AGENT, KIND_POSITION, KIND_PLANE};
constexpr uint32_t s_msg25[] = {25, KIND_POSITION, KIND_PLANE};
constexpr uint32_t s_msg26[] = {26, KIND_AGENT, KIND_SKILL, KIND_SKILL_COPY, KIND_TARGET_AGENT};
constexpr uint32_t s_msg27[] = {27, KIND_AGENT, KIND_SKILL, KIND_SKILL_COPY};
constexpr uint32_t s_msg28[] = {28, KIND_HERO};
constexpr uint32_t s_msg29[] = {29, KIND_HERO};
constexpr uint32_t s_msg30[] = {30, KIND_VALUE8};
constexpr uint32_t s_msg31[] = {31, KIND_AGENT, KIND_VALUE};
constexpr uint32_t s_msg32[] = {32, KIND_AGENT, KIND_VALUE};
constexpr uint32_t s_msg33[] = {33, KIND_ACTION, KIND_AGENT};
constexpr uint32_t s_msg34[] = {34, KIND_AGENT, KIND_SKILL};
constexpr uint32_t s_msg35[] = {35, KIND_AGENT, KIND_ITEM, KIND_ITEM};
constexpr uint32_t s_msg36[] = {36, KIND_TARGET_AGENT, KIND_CALL_OUT};
constexpr uint32_t s_msg37[] = {37, KIND_SKILL_DWORD, KIND_SKILL_COPY, KIND_TARGET_VALUE, KIND_FLAG};
constexpr uint32_t s_msg38[] = {38};
constexpr uint32_t s_msg39[] = {39, KIND_VALUE};
constexpr uint32_t s_msg40[] = {40, KIND_QUEST};
constexpr uint32_t s_msg41[] = {41, KIND_VALUE, LIST_FIELDS(CHAR_MSG_COMPASS_KNOTS)};
constexpr uint32_t s_msg42[] = {42, KIND_VALUE, KIND_FLAG};
// The ids jump from 42 to 44, so a row's index in the table below cannot be derived from its id by
// one subtraction.
constexpr uint32_t s_msg44[] = {44};
constexpr uint32_t s_msg45[] = {45, KIND_VALUE};
constexpr uint32_t s_msg46[] = {46, KIND_ITEM};
constexpr uint32_t s_msg47[] = {47, KIND_AGENT, KIND_ITEM};
constexpr uint32_t s_msg48[] = {48, KIND_WEAPON_SET};
constexpr uint32_t s_msg49[] = {49, KIND_AGENT};
constexpr uint32_t s_msg50[] = {50, KIND_SERVICE, KIND_COST, LIST_FIELDS(CHAR_MSG_VENDOR_ITEMS)};
constexpr uint32_t s_msg51[] = {51, KIND_VALUE, KIND_VALUE8, KIND_AMOUNT};
constexpr uint32_t s_msg52[] = {52, KIND_VALUE, KIND_GUILD_NAME, KIND_GUILD_TAG};
constexpr uint32_t s_msg53[] = {53, KIND_VALUE, LIST_FIELDS(CHAR_MSG_VENDOR_ITEMS)};
// Seven design values follow the first field: five bytes, one 16-bit word and one more byte. The
// order must match the indices of the sender's design array.
constexpr uint32_t s_msg54[] = {54, KIND_VALUE, KIND_TABARD_BYTE, KIND_TABARD_BYTE, KIND_TABARD_BYTE,
                            KIND_TABARD_BYTE, KIND_TABARD_BYTE, KIND_TABARD_WORD, KIND_TABARD_BYTE};
constexpr uint32_t s_msg55[] = {55, KIND_TARGET_AGENT, KIND_CALL_OUT};
constexpr uint32_t s_msg56[] = {56, KIND_VALUE, LIST_FIELDS(CHAR_MSG_VENDOR_ITEMS)};
constexpr uint32_t s_msg57[] = {57, KIND_TAGGED_ID};
constexpr uint32_t s_msg58[] = {58, KIND_SKILL};
// Each point is a single field here but two floats in the block, so the size is 4 + 8 + 4 + 8 + 4
// = 28.
constexpr uint32_t s_msg59[] = {59, KIND_POSITION, KIND_PLANE, KIND_DIRECTION, KIND_DIRECTION_CODE};
constexpr uint32_t s_msg60[] = {60, KIND_POSITION, KIND_PLANE};
constexpr uint32_t s_msg61[] = {61, KIND_TARGET_AGENT, KIND_CALL_OUT};
constexpr uint32_t s_msg62[] = {62, KIND_ANGLE, KIND_RATE};
constexpr uint32_t s_msg63[] = {63, KIND_AGENT, KIND_PROFESSION};
constexpr uint32_t s_msg64[] = {64, KIND_AGENT};
constexpr uint32_t s_msg65[] = {65, KIND_VALUE8};
constexpr uint32_t s_msg66[] = {66, KIND_VALUE};
constexpr uint32_t s_msg67[] = {67, BYTES_FIELDS(CHAR_MSG_PREF_BYTES)};
constexpr uint32_t s_msg68[] = {68, KIND_SKILL, KIND_SKILL_COPY, KIND_TARGET_AGENT, KIND_FLAG};
constexpr uint32_t s_msg69[] = {69, KIND_POSITION, KIND_PLANE};
constexpr uint32_t s_msg70[] = {70, KIND_POSITION, KIND_PLANE};
constexpr uint32_t s_msg71[] = {71, KIND_AGENT};
constexpr uint32_t s_msg72[] = {72, KIND_TRANSACTION, KIND_GOLD, LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            KIND_GOLD, LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT)};
constexpr uint32_t s_msg73[] = {73, KIND_TRANSACTION};
constexpr uint32_t s_msg74[] = {74, KIND_TRANSACTION, KIND_FLAG, KIND_GOLD,
                            LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT), KIND_GOLD,
                            LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT)};
// Like message 72, but each item list is followed by a byte list with the quantities, in the same
// order as the items.
constexpr uint32_t s_msg75[] = {75, KIND_TRANSACTION, KIND_GOLD,
                            LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            BYTES_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT), KIND_GOLD,
                            LIST_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT),
                            BYTES_FIELDS(CHAR_MAX_TRANSACT_ITEM_COUNT)};
constexpr uint32_t s_msg76[] = {76, KIND_TRANSACTION, KIND_VENDOR_TEXT};
constexpr uint32_t s_msg77[] = {77, KIND_VALUE8, KIND_BAG, KIND_BAG_SLOT};
constexpr uint32_t s_msg78[] = {78, KIND_AGENT, KIND_VALUE8, KIND_BAG, KIND_BAG_SLOT};
constexpr uint32_t s_msg79[] = {79, KIND_TARGET_AGENT, KIND_CALL_OUT};
constexpr uint32_t s_msg80[] = {80, KIND_AGENT, KIND_VALUE};
constexpr uint32_t s_msg81[] = {81, KIND_VALUE};
constexpr uint32_t s_msg82[] = {82, KIND_VALUE, KIND_VALUE, KIND_VALUE8, KIND_VALUE8, KIND_VALUE8,
                            KIND_VALUE8, KIND_VALUE8};
constexpr uint32_t s_msg83[] = {83, KIND_APPEARANCE};
constexpr uint32_t s_msg84[] = {84, KIND_HERO, KIND_VALUE};
constexpr uint32_t s_msg85[] = {85, KIND_VALUE, KIND_VALUE};
constexpr uint32_t s_msg86[] = {86, KIND_VALUE};
constexpr uint32_t s_msg87[] = {87};
constexpr uint32_t s_msg88[] = {88};
constexpr uint32_t s_msg89[] = {89, KIND_SKILL};
constexpr uint32_t s_msg90[] = {90, KIND_AGENT, KIND_HOT_KEY, KIND_SKILL, KIND_SKILL_COPY};
constexpr uint32_t s_msg91[] = {91, KIND_AGENT, LIST_FIELDS(CHAR_SKILL_HOTKEYS)};
constexpr uint32_t s_msg92[] = {92, KIND_AGENT, KIND_SKILL, KIND_SKILL_COPY, KIND_SKILL, KIND_SKILL_COPY};
constexpr uint32_t s_msg93[] = {93, KIND_AGENT, KIND_SKILL, KIND_SKILL_COPY, KIND_HOT_KEY};
constexpr uint32_t s_msg94[] = {94, KIND_VALUE8, KIND_VALUE8};
constexpr uint32_t s_msg95[] = {95, KIND_NAME};
constexpr uint32_t s_msg96[] = {96, KIND_NAME, KIND_VOTE};
// Has the same fields as message 96; CharMsgSendVote uses this one.
constexpr uint32_t s_msg190[] = {190, KIND_NAME, KIND_VOTE};
constexpr uint32_t s_msg191[] = {191, KIND_AGENT, KIND_AGENT};

// The unpacked size of a description (what its packed block holds), for the
// static checks against each sender's block.
constexpr unsigned FieldBytesOf(const uint32_t* words, unsigned count) {
    // Starts with the 4 bytes of the message id, which is words[0]; the loop therefore begins at
    // 1.
    unsigned bytes = 4;
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t word = words[i];
        // The low four bits select the kind of field; the bits above them matter only for text and
        // lists.
        switch (word & 0xF) {
        case 0:
        case 1:
        case 4:
            bytes += 4;
            break;
        case 2:
            bytes += 8;
            break;
        case 3:
            bytes += 12;
            break;
        // Text takes its full capacity at two bytes per character, with no count in front.
        case 7:
            bytes += 2 * (word >> 8);
            break;
        // A 4-byte count plus the full capacity, whatever number of elements a message really
        // uses. The shift in bits 4 to 7 scales the capacity to bytes.
        case 11:
            bytes += 4 + ((word >> 8) << ((word >> 4) & 0xF));
            ++i;  // the variable block's room is counted with its count
            break;
        // An unknown kind yields 0. Since a block is at least 4 bytes long, the static checks then
        // fail and the bad word is caught at compile time.
        default:
            return 0;
        }
    }
    return bytes;
}
// Takes the array by reference, so its length comes from the type and cannot drift from the
// description. A plain pointer would not compile.
template <unsigned N>
constexpr unsigned DescBytes(const uint32_t (&words)[N]) {
    return FieldBytesOf(words, N);
}

// The word count comes from sizeof, so the argument must be the array itself and not a pointer to
// it.
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
// A new description has to be added here as well, since registration sees only these rows, and the
// constant below must grow with it.
const MsgSendRow s_sendRows[] = {
    ROW(s_msg12), ROW(s_msg13), ROW(s_msg14), ROW(s_msg15), ROW(s_msg16), ROW(s_msg17),
    ROW(s_msg18), ROW(s_msg19), ROW(s_msg20), ROW(s_msg21), ROW(s_msg22), ROW(s_msg23),
    ROW(s_msg24), ROW(s_msg25), ROW(s_msg26), ROW(s_msg27), ROW(s_msg28), ROW(s_msg29),
    ROW(s_msg30), ROW(s_msg31), ROW(s_msg32), ROW(s_msg33), ROW(s_msg34), ROW(s_msg35),
    ROW(s_msg36), ROW(s_msg37), ROW(s_msg38), ROW(s_msg39), ROW(s_msg40), ROW(s_msg41),
    ROW(s_msg42), ROW(s_msg44), ROW(s_msg45), ROW(s_msg46), ROW(s_msg47), ROW(s_msg48),
    ROW(s_msg49), ROW(s_msg50), ROW(s_msg51), ROW(s_msg52), ROW(s_msg53), ROW(s_msg54),
    ROW(s_msg55), ROW(s_msg56), ROW(s_msg57), ROW(s_msg58), ROW(s_msg59), ROW(s_msg60),
    ROW(s_msg61), ROW(s_msg62), ROW(s_msg63), ROW(s_msg64), ROW(s_msg65), ROW(s_msg66),
    ROW(s_msg67), ROW(s_msg68), ROW(s_msg69), ROW(s_msg70), ROW(s_msg71), ROW(s_msg72),
    ROW(s_msg73), ROW(s_msg74), ROW(s_msg75), ROW(s_msg76), ROW(s_msg77), ROW(s_msg78),
    ROW(s_msg79), ROW(s_msg80), ROW(s_msg81), ROW(s_msg82), ROW(s_msg83), ROW(s_msg84),
    ROW(s_msg85), ROW(s_msg86), ROW(s_msg87), ROW(s_msg88), ROW(s_msg89), ROW(s_msg90),
    ROW(s_msg91), ROW(s_msg92), ROW(s_msg93), ROW(s_msg94), ROW(s_msg95), ROW(s_msg96),
    ROW(s_msg190), ROW(s_msg191),
};
#undef ROW
// Ids 12 to 96 without 43 make 84 messages, and 190 and 191 bring the sum to 86.
constexpr unsigned CHAR_CLIENT_MESSAGES = 86;
// The constant is handed to the registration as the length of the table, so a mismatch would leave
// rows out or read past the end.
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == CHAR_CLIENT_MESSAGES,
              "one row per client message");

// The blocks of the messages no operation sends, checked like the others.
static_assert(DescBytes(s_msg22) == 8 && DescBytes(s_msg40) == 8 && DescBytes(s_msg53) == 28 &&
                  DescBytes(s_msg56) == 28 && DescBytes(s_msg82) == 32 &&
                  DescBytes(s_msg95) == 68 && DescBytes(s_msg96) == 72,
              "blocks of the messages without a sender");

// Registration is a side effect of this initializer. ICharMsgRegister returns nothing, so the
// comma expression supplies the 1 that the variable needs.
const int s_registered = (ICharMsgRegister(), 1);

// ---------------------------------------------------------------------------
// Sending.

MsgConn* DefaultConnection() {
    return GcGameGetConnection();
}
// Both members hold a function at all times: they start with the real ones, and
// CharMsgSetTestHooks replaces a null with the default. CharMsgSendBlock can therefore call them
// unchecked.
CharMsgTestHooks s_charmsgHooks = {DefaultConnection, MsgConnSendData};

// Together with the float overload this lets SendWords take integers and floats in one argument
// list. A signed int argument would be ambiguous between the two and must be cast.
uint32_t Word(uint32_t value) {
    return value;
}
// Copies the bits instead of converting the number, so 1.0f becomes 0x3F800000 and not 1. The copy
// through memcpy avoids reading a float through an integer pointer.
uint32_t Word(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A message whose fields are all 32-bit slots (integers, agent ids, points
// as two floats): SIZE is the table's block size, checked against the
// description and the arguments.
template <const auto& DESC, unsigned SIZE, typename... Args>
void SendWords(Args... args) {
    // Compares the size stated at the call with the one computed from the description, so a change
    // to either alone stops the build.
    static_assert(DescBytes(DESC) == SIZE, "the description's block size");
    // For message 24 the arguments agent, x, y and plane make 4 + 4 * 4 = 20, matching the id,
    // agent, point and plane of its description.
    static_assert(4 + 4 * sizeof...(Args) == SIZE, "one 32-bit slot per argument");
    // The id comes from the description and the arguments follow as given. The checks count slots
    // but not meanings, so a caller must list the arguments in the order of the fields.
    const uint32_t block[1 + sizeof...(Args)] = {DESC[0], Word(args)...};
    CharMsgSendBlock(sizeof(block), block);
}

// Blocks with variable fields.
template <unsigned N>
struct ListBlock {
    // The number of values in use. The array behind it keeps its full length, so the offsets of
    // later fields do not depend on the count.
    uint32_t count;
    uint32_t values[N];
};
template <unsigned N>
struct ByteBlock {
    uint32_t count;
    // Capacities in use are 16 and 256. One that is not a multiple of 4 would add padding to the
    // struct and break the size check against the description.
    uint8_t bytes[N];
};

// The id and agent take 8 bytes and each list of 16 takes 4 + 64, so the sum is 8 + 2 * 68 = 144.
struct Msg14 {
    uint32_t id;
    uint32_t agent;
    ListBlock<CHAR_MSG_ATTRIB_LIST> attributes;
    ListBlock<CHAR_MSG_ATTRIB_LIST> ranks;
};
static_assert(sizeof(Msg14) == 144 && DescBytes(s_msg14) == 144, "message 14");

// Each knot takes one 32-bit value with both coordinates packed into it; 16 of them make 8 + 4 +
// 64 = 76 bytes.
struct Msg41 {
    uint32_t id;
    uint32_t value;
    ListBlock<CHAR_MSG_COMPASS_KNOTS> knotData;
};
static_assert(sizeof(Msg41) == 76 && DescBytes(s_msg41) == 76, "message 41");

struct Msg50 {
    uint32_t id;
    uint32_t service;
    // A full slot although the field is 8 bits wide, because the unpacked block has no narrower
    // integers.
    uint32_t cost;
    ListBlock<CHAR_MSG_VENDOR_ITEMS> items;
};
static_assert(sizeof(Msg50) == 32 && DescBytes(s_msg50) == 32, "message 50");

// The size check relies on a two-byte wchar_t: 8 + 2 * 32 + 2 * 6 = 84. With a wider type the
// build stops instead of sending a wrong layout.
struct Msg52 {
    uint32_t id;
    uint32_t value;
    wchar_t guildName[CHAR_MSG_NAME_CHARS];
    wchar_t guildTag[CHAR_MSG_TAG_CHARS];
};
static_assert(sizeof(Msg52) == 84 && DescBytes(s_msg52) == 84, "message 52");

struct Msg67 {
    uint32_t id;
    ByteBlock<CHAR_MSG_PREF_BYTES> data;
};
static_assert(sizeof(Msg67) == 264 && DescBytes(s_msg67) == 264, "message 67");

struct Msg72 {
    uint32_t id;
    uint32_t kind;
    uint32_t goldGiven;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> giveItems;
    uint32_t goldReceived;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> recvItems;
};
static_assert(sizeof(Msg72) == 152 && DescBytes(s_msg72) == 152, "message 72");

// The layout of message 72 with one more word, the flag, before the gold.
struct Msg74 {
    uint32_t id;
    uint32_t kind;
    uint32_t flag;
    uint32_t goldGiven;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> giveItems;
    uint32_t goldReceived;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> recvItems;
};
static_assert(sizeof(Msg74) == 156 && DescBytes(s_msg74) == 156, "message 74");

// Both byte lists have room for 16, so each takes 4 + 16 bytes and the words after them stay
// aligned without padding: 16 + 2 * 68 + 2 * 20 = 192.
struct Msg75 {
    uint32_t id;
    uint32_t kind;
    uint32_t goldGiven;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> giveItems;
    ByteBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> giveQuantities;
    uint32_t goldReceived;
    ListBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> recvItems;
    ByteBlock<CHAR_MAX_TRANSACT_ITEM_COUNT> recvQuantities;
};
static_assert(sizeof(Msg75) == 192 && DescBytes(s_msg75) == 192, "message 75");

struct Msg76 {
    uint32_t id;
    uint32_t kind;
    // Room for 122 characters, which makes 8 + 244 = 252 bytes.
    wchar_t text[CHAR_MSG_TEXT_CHARS];
};
static_assert(sizeof(Msg76) == 252 && DescBytes(s_msg76) == 252, "message 76");

struct Msg91 {
    uint32_t id;
    uint32_t agent;
    ListBlock<CHAR_SKILL_HOTKEYS> skills;
};
static_assert(sizeof(Msg91) == 44 && DescBytes(s_msg91) == 44, "message 91");

struct Msg190 {
    uint32_t id;
    wchar_t name[CHAR_MSG_NAME_CHARS];
    // Follows the fixed 64 bytes of the name, so it sits at offset 68 however short the name is.
    uint32_t vote;
};
static_assert(sizeof(Msg190) == 72 && DescBytes(s_msg190) == 72, "message 190");

template <unsigned N>
void FillList(ListBlock<N>* list, uint32_t count, const uint32_t* values) {
    // The capacity is checked but not enforced by clamping, so callers must keep count within N.
    ASSERT(count <= N);
    // A null pointer is accepted only for an empty list, and the copy below is skipped in that
    // case. Slots past count keep what the caller put there, which is zero in the senders below.
    ASSERT(values || !count);
    list->count = count;
    if (count)
        memcpy(list->values, values, count * sizeof(uint32_t));
}

// The low byte of each quantity, or 1 for each item when there are none.
template <unsigned N>
void FillQuantities(ByteBlock<N>* block, uint32_t count, const uint32_t* quantities) {
    // Unlike in FillList, a null source is valid for a nonempty list and stands for one of each
    // item. A given quantity is cut to a byte: 300 would be stored as 44.
    ASSERT(count <= N);
    block->count = count;
    for (uint32_t i = 0; i < count; ++i)
        block->bytes[i] = quantities ? (uint8_t)quantities[i] : 1;
}

}  // namespace

void ICharMsgRegister() {
    unsigned recvCount;
    // This call also fills recvCount, so it has to come before the registration that reads it.
    const MsgRecvRow* const recvRows = ICharMsgGetRecvRows(&recvCount);
    // Sends and receives are registered in one call, so both tables must be complete at this
    // point. The send rows are static data and remain valid afterwards.
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, CHAR_CLIENT_MESSAGES, recvRows,
                       recvCount);
}

// Hands out the table itself and not a copy; its length goes to count, which must not be null.
const MsgSendRow* ICharMsgGetSendRows(unsigned* count) {
    (void)s_registered;
    ASSERT(count);
    *count = CHAR_CLIENT_MESSAGES;
    return s_sendRows;
}

void CharMsgSetTestHooks(const CharMsgTestHooks* hooks) {
    // Each hook falls back on its own, so a test may replace only one of them. Passing null
    // restores both defaults.
    s_charmsgHooks.getConnection = hooks && hooks->getConnection ? hooks->getConnection : DefaultConnection;
    s_charmsgHooks.sendData = hooks && hooks->sendData ? hooks->sendData : MsgConnSendData;
}

// The common end of all senders: SendWords and the struct-based senders both hand their finished
// block to this function, which picks the connection at the time of the call.
void CharMsgSendBlock(unsigned bytes, const void* block) {
    (void)s_registered;
    ASSERT(block);
    // The block must hold at least the id, since the branch without a connection reads it for the
    // log.
    ASSERT(bytes >= sizeof(uint32_t));
    MsgConn* mc = s_charmsgHooks.getConnection();
    // Without a connection the message is logged and lost: nothing is queued and the caller gets
    // no result, so senders may be called outside a game but cannot tell that nothing went out.
    if (!mc) {
        uint32_t id;
        // Copied bytewise, since a void pointer promises no alignment.
        memcpy(&id, block, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Character protocol: message %u dropped: no game connection", id);
        return;
    }
    // The size is that of the whole unpacked block, including the unused room of lists and texts.
    s_charmsgHooks.sendData(mc, bytes, block);
}

// ---------------------------------------------------------------------------
// The senders.

void CharMsgSendAttribLower(uint32_t agent, uint32_t sequence, uint32_t attribute) {
    SendWords<s_msg12, 16>(agent, sequence, attribute);
}

void CharMsgSendAttribRaise(uint32_t agent, uint32_t sequence, uint32_t attribute) {
    SendWords<s_msg13, 16>(agent, sequence, attribute);
}

void CharMsgSendAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* attributes,
                             const uint32_t* ranks) {
    // Clamps both lists with one count, so the pairs stay matched and the assertion in FillList
    // holds. With 20 attributes, only the first 16 and their ranks are sent.
    if (count > CHAR_MSG_ATTRIB_LIST)
        count = CHAR_MSG_ATTRIB_LIST;
    // Zeroes the block first, so the unused list slots do not hand over leftover stack contents.
    Msg14 message = {};
    message.id = s_msg14[0];
    message.agent = agent;
    FillList(&message.attributes, count, attributes);
    FillList(&message.ranks, count, ranks);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendQuestAbandon(uint32_t quest) {
    SendWords<s_msg15, 8>(quest);
}

void CharMsgSendQuestRequestDescription(uint32_t quest) {
    SendWords<s_msg16, 8>(quest);
}

void CharMsgSendQuestSelectOther() {
    // A message without fields is just its id, hence 4 bytes and no arguments.
    SendWords<s_msg17, 4>();
}

void CharMsgSendQuestSetActive(uint32_t quest, uint32_t flag) {
    SendWords<s_msg18, 12>(quest, flag);
}

void CharMsgSendCommandSetMode(uint32_t agent, uint32_t mode) {
    SendWords<s_msg19, 12>(agent, mode);
}

void CharMsgSendCommandTarget(uint32_t agent, uint32_t target) {
    SendWords<s_msg20, 12>(agent, target);
}

void CharMsgSendCommandClear(uint32_t agent) {
    SendWords<s_msg21, 8>(agent);
}

void CharMsgSendCommandSkillToggle(uint32_t agent, uint32_t hotKey) {
    SendWords<s_msg23, 12>(agent, hotKey);
}

void CharMsgSendCommandFlag(uint32_t agent, float x, float y, uint32_t plane) {
    // The two floats fill the single point field, so four arguments serve a description with three
    // fields after the id.
    SendWords<s_msg24, 20>(agent, x, y, plane);
}

void CharMsgSendCommandFlagAll(float x, float y, uint32_t plane) {
    SendWords<s_msg25, 16>(x, y, plane);
}

void CharMsgSendCommandUseSkillOn(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target) {
    // Both the agent that acts and the target are needed here; the order is agent, skill, copy,
    // target.
    SendWords<s_msg26, 20>(agent, skill, copy, target);
}

void CharMsgSendCommandUseSkill(uint32_t agent, uint32_t skill, uint32_t copy) {
    SendWords<s_msg27, 16>(agent, skill, copy);
}

void CharMsgSendHeroAdd(uint32_t hero) {
    SendWords<s_msg28, 8>(hero);
}

void CharMsgSendHeroKick(uint32_t hero) {
    SendWords<s_msg29, 8>(hero);
}

void CharMsgSendObserveTarget(uint32_t value) {
    // The field is 8 bits wide, so the value should fit in 0 to 255.
    SendWords<s_msg30, 8>(value);
}

void CharMsgSendEffectNotice(uint32_t agent, uint32_t value) {
    SendWords<s_msg31, 12>(agent, value);
}

void CharMsgSendEffectAgentNotice(uint32_t agent, uint32_t value) {
    SendWords<s_msg32, 12>(agent, value);
}

void CharMsgSendAgentAction(uint32_t action, uint32_t agent) {
    // The action comes before the agent, the reverse of most agent messages here.
    SendWords<s_msg33, 12>(action, agent);
}

void CharMsgSendSkillBarNotice(uint32_t agent, uint32_t skill) {
    SendWords<s_msg34, 12>(agent, skill);
}

void CharMsgSendWeaponBarNotice(uint32_t agent, uint32_t item1, uint32_t item2) {
    SendWords<s_msg35, 16>(agent, item1, item2);
}

void CharMsgSendWorldAction0(uint32_t target, uint32_t callOut) {
    SendWords<s_msg36, 12>(target, callOut);
}

void CharMsgSendUseAttackSkill(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag) {
    // Takes the same arguments in the same order as CharMsgSendUseSkill, but the description of
    // message 37 uses other field words for the skill and the target.
    SendWords<s_msg37, 20>(skill, copy, target, flag);
}

void CharMsgSendGameViewCommand() {
    SendWords<s_msg38, 4>();
}

void CharMsgSendEffectValueNotice(uint32_t value) {
    SendWords<s_msg39, 8>(value);
}

void CharMsgSendCompassDraw(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots) {
    Msg41 message = {};
    // Too many knots are an error of the caller, not a case for clamping as in the attribute list.
    ASSERT_TEXT(knotCount <= CHAR_MSG_COMPASS_KNOTS, "knotCount <= arrsize(message.knotData)");
    ASSERT(knots || !knotCount);
    message.id = s_msg41[0];
    message.value = value;
    message.knotData.count = knotCount;
    // Packs y into the upper half and x into the lower. The mask keeps the sign bits of a negative
    // x out of y: x = -2 and y = 3 give 0x0003FFFE.
    for (uint32_t i = 0; i < knotCount; ++i)
        message.knotData.values[i] = (uint32_t)knots[i].y << 16 | ((uint32_t)knots[i].x & 0xFFFF);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendGameValue(uint32_t value, uint32_t flag) {
    SendWords<s_msg42, 12>(value, flag);
}

void CharMsgSendBundleDrop() {
    SendWords<s_msg44, 4>();
}

void CharMsgSendGameViewTarget(uint32_t value) {
    SendWords<s_msg45, 8>(value);
}

void CharMsgSendItemUse(uint32_t item) {
    SendWords<s_msg46, 8>(item);
}

void CharMsgSendItemUseOn(uint32_t agent, uint32_t item) {
    SendWords<s_msg47, 12>(agent, item);
}

void CharMsgSendWeaponSetChange(uint32_t slot) {
    SendWords<s_msg48, 8>(slot);
}

void CharMsgSendWorldAction1(uint32_t agent) {
    SendWords<s_msg49, 8>(agent);
}

void CharMsgSendVendorRequestItems(uint32_t service, uint32_t cost, uint32_t itemCount,
                                   const uint32_t* items) {
    Msg50 message = {};
    // At most four items fit. The check comes before the copy and names the limit in terms of the
    // message.
    ASSERT_TEXT(itemCount <= CHAR_MSG_VENDOR_ITEMS, "itemCount <= arrsize(message.items)");
    message.id = s_msg50[0];
    message.service = service;
    message.cost = cost;  // an 8-bit field: only the low byte travels
    FillList(&message.items, itemCount, items);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendVendorRequestValues(uint32_t value, uint32_t value8, uint32_t amount) {
    SendWords<s_msg51, 16>(value, value8, amount);
}

void CharMsgSendVendorRequestNames(uint32_t value, const wchar_t* guildName,
                                   const wchar_t* guildTag) {
    // Both names are required, even if empty; a null pointer is not taken as an empty string.
    ASSERT(guildName);
    ASSERT(guildTag);
    // Zeroed first, so the room behind a short name has defined contents.
    Msg52 message = {};
    message.id = s_msg52[0];
    message.value = value;
    // The limits are counts of characters and equal the array lengths, 32 and 6. Passing sizeof
    // would double them and allow writing past the end.
    StrCopy(message.guildName, guildName, CHAR_MSG_NAME_CHARS);
    StrCopy(message.guildTag, guildTag, CHAR_MSG_TAG_CHARS);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendVendorRequestPair(uint32_t value, const uint32_t design[CHAR_MSG_TABARD_VALUES]) {
    // The bound in the parameter list is not enforced, as an array parameter is only a pointer.
    // The caller must supply all seven values, since indices 0 to 6 are read.
    ASSERT(design);
    // The value at index 5 lands in the 16-bit field, the others in 8-bit ones.
    SendWords<s_msg54, 36>(value, design[0], design[1], design[2], design[3], design[4], design[5],
                           design[6]);
}

void CharMsgSendWorldAction2(uint32_t target, uint32_t callOut) {
    SendWords<s_msg55, 12>(target, callOut);
}

void CharMsgSendPreviewSelection(uint32_t taggedId) {
    SendWords<s_msg57, 8>(taggedId);
}

void CharMsgSendSkillPlace(uint32_t skill) {
    SendWords<s_msg58, 8>(skill);
}

void CharMsgSendWalkDirection(float x, float y, uint32_t plane, float dirX, float dirY,
                              uint32_t code) {
    // Position, plane, direction and code must stay in this order: four of the six arguments are
    // floats, and swapping the pairs would still compile.
    SendWords<s_msg59, 28>(x, y, plane, dirX, dirY, code);
}

void CharMsgSendWalkToPoint(float x, float y, uint32_t plane) {
    SendWords<s_msg60, 16>(x, y, plane);
}

void CharMsgSendWorldAction3(uint32_t target, uint32_t callOut) {
    SendWords<s_msg61, 12>(target, callOut);
}

void CharMsgSendRotate(float targetAngle, float rateFactor) {
    // Word passes the float bits unchanged; converting to integers at the call would lose the
    // fractions and send different numbers.
    SendWords<s_msg62, 12>(targetAngle, rateFactor);
}

void CharMsgSendSetSecondaryProfession(uint32_t agent, uint32_t profession) {
    SendWords<s_msg63, 12>(agent, profession);
}

void CharMsgSendGameViewAgent(uint32_t agent) {
    SendWords<s_msg64, 8>(agent);
}

void CharMsgSendMapWindowValue(uint32_t value) {
    SendWords<s_msg65, 8>(value);
}

void CharMsgSendGameViewValue(uint32_t value) {
    SendWords<s_msg66, 8>(value);
}

void CharMsgSendPrefData(uint32_t bytes, const void* data) {
    Msg67 message = {};
    // Limits the data to 256 bytes, the capacity of the array and not of the whole message.
    ASSERT_TEXT(bytes <= sizeof(message.data.bytes), "bytes <= sizeof(message.data)");
    ASSERT(data || !bytes);
    message.id = s_msg67[0];
    // Carries the length in bytes, so the receiver can tell data from the zero bytes behind it.
    message.data.count = bytes;
    // With no data the pointer may be null, and memcpy must not be called with it.
    if (bytes)
        memcpy(message.data.bytes, data, bytes);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendUseSkill(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag) {
    SendWords<s_msg68, 20>(skill, copy, target, flag);
}

void CharMsgSendWalkStop(float x, float y, uint32_t plane) {
    SendWords<s_msg69, 16>(x, y, plane);
}

void CharMsgSendMapPoint(float x, float y, uint32_t plane) {
    SendWords<s_msg70, 16>(x, y, plane);
}

void CharMsgSendGameViewAgentAction(uint32_t agent) {
    SendWords<s_msg71, 8>(agent);
}

void CharMsgSendTransaction(uint32_t kind, uint32_t goldGiven, uint32_t giveItemCount,
                            const uint32_t* giveItems, const uint32_t* giveQuantities,
                            uint32_t goldReceived, uint32_t recvItemCount,
                            const uint32_t* recvItems, const uint32_t* recvQuantities) {
    // Both sides are checked before either format is chosen, since both formats have the same item
    // limit.
    ASSERT_TEXT(giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT_TEXT(recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // The shorter message serves only when neither side has quantities. If one side has them,
    // message 75 carries both, so a mixed call also ends up there.
    if (!giveQuantities && !recvQuantities) {
        Msg72 message = {};
        message.id = s_msg72[0];
        message.kind = kind;
        message.goldGiven = goldGiven;
        FillList(&message.giveItems, giveItemCount, giveItems);
        message.goldReceived = goldReceived;
        FillList(&message.recvItems, recvItemCount, recvItems);
        CharMsgSendBlock(sizeof(message), &message);
        return;
    }
    Msg75 message = {};
    message.id = s_msg75[0];
    message.kind = kind;
    message.goldGiven = goldGiven;
    FillList(&message.giveItems, giveItemCount, giveItems);
    // If only the other side has quantities, each item here gets 1. For example, giving two items
    // with {5, 10} and receiving one without quantities sends 5 and 10, and then 1.
    FillQuantities(&message.giveQuantities, giveItemCount, giveQuantities);
    message.goldReceived = goldReceived;
    FillList(&message.recvItems, recvItemCount, recvItems);
    FillQuantities(&message.recvQuantities, recvItemCount, recvQuantities);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendVendorRequestValue(uint32_t kind) {
    SendWords<s_msg73, 8>(kind);
}

void CharMsgSendVendorRequestLists(uint32_t kind, uint32_t flag, uint32_t goldGiven,
                                   uint32_t giveItemCount, const uint32_t* giveItems,
                                   uint32_t goldReceived, uint32_t recvItemCount,
                                   const uint32_t* recvItems) {
    ASSERT_TEXT(giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT_TEXT(recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
                "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // The two lists have separate counts and may differ in length; either may be empty with a null
    // pointer.
    Msg74 message = {};
    message.id = s_msg74[0];
    message.kind = kind;
    // Reduced to 0 or 1 because the field has only 8 bits: a flag of 0x100 would otherwise arrive
    // as 0.
    message.flag = flag ? 1 : 0;
    message.goldGiven = goldGiven;
    FillList(&message.giveItems, giveItemCount, giveItems);
    message.goldReceived = goldReceived;
    FillList(&message.recvItems, recvItemCount, recvItems);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendVendorRequestText(uint32_t kind, const wchar_t* text) {
    ASSERT(text);
    Msg76 message = {};
    message.id = s_msg76[0];
    message.kind = kind;
    // The limit is in characters, as the array holds 122 of them.
    StrCopy(message.text, text, CHAR_MSG_TEXT_CHARS);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendItemRequest(uint32_t value, uint32_t bag, uint32_t slot) {
    // The bag field is 16 bits wide and the slot field 8, but each takes one full slot, so the
    // block is 16 bytes.
    SendWords<s_msg77, 16>(value, bag, slot);
}

void CharMsgSendItemRequestOn(uint32_t agent, uint32_t value, uint32_t bag, uint32_t slot) {
    SendWords<s_msg78, 20>(agent, value, bag, slot);
}

void CharMsgSendWorldAction5(uint32_t target, uint32_t callOut) {
    SendWords<s_msg79, 12>(target, callOut);
}

void CharMsgSendGameViewAgentCommand(uint32_t agent, uint32_t value) {
    SendWords<s_msg80, 12>(agent, value);
}

void CharMsgSendNpcDialogReply(uint32_t value) {
    SendWords<s_msg81, 8>(value);
}

void CharMsgSendHairStyle(uint32_t appearance) {
    SendWords<s_msg83, 8>(appearance);
}

void CharMsgSendMercenary(uint32_t hero, uint32_t value) {
    // The hero goes into a 16-bit field, the value into a 32-bit one.
    SendWords<s_msg84, 12>(hero, value);
}

void CharMsgSendInventoryValue(uint32_t value1, uint32_t value2) {
    SendWords<s_msg85, 12>(value1, value2);
}

void CharMsgSendAttributeWindowValue(uint32_t value) {
    SendWords<s_msg86, 8>(value);
}

void CharMsgSendAttributeWindowReset() {
    SendWords<s_msg87, 4>();
}

void CharMsgSendSkillCaptureConfirm() {
    SendWords<s_msg88, 4>();
}

void CharMsgSendSkillCaptureChoose(uint32_t skill) {
    SendWords<s_msg89, 8>(skill);
}

void CharMsgSendSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    // The hot key comes before the skill here but last in CharMsgSendSkillBarMove.
    SendWords<s_msg90, 20>(agent, hotKey, skill, copy);
}

void CharMsgSendSkillBarSetAll(uint32_t agent, uint32_t count, const uint32_t* skills) {
    // Extra skills are dropped without an assertion, so a list of ten sends the first eight. A
    // shorter list sends its own count and leaves the rest of the slots zero.
    if (count > CHAR_SKILL_HOTKEYS)
        count = CHAR_SKILL_HOTKEYS;
    Msg91 message = {};
    message.id = s_msg91[0];
    message.agent = agent;
    FillList(&message.skills, count, skills);
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                             uint32_t copy2) {
    // Each skill is followed directly by its copy value. Five arguments and the id make 24 bytes.
    SendWords<s_msg92, 24>(agent, skill1, copy1, skill2, copy2);
}

void CharMsgSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey) {
    SendWords<s_msg93, 20>(agent, skill, copy, hotKey);
}

void CharMsgSendCreateCharacterValue(uint32_t value1, uint32_t value2) {
    SendWords<s_msg94, 12>(value1, value2);
}

void CharMsgSendVote(const wchar_t* name, uint32_t vote) {
    ASSERT(name);
    // Built as a struct because SendWords handles only 32-bit slots and the name is an array of
    // characters.
    Msg190 message = {};
    message.id = s_msg190[0];
    StrCopy(message.name, name, CHAR_MSG_NAME_CHARS);
    message.vote = vote;
    CharMsgSendBlock(sizeof(message), &message);
}

void CharMsgSendSelection(uint32_t agent1, uint32_t agent2) {
    // Both fields are agent ids of the same kind, so only the argument order tells them apart.
    SendWords<s_msg191, 12>(agent1, agent2);
}

#undef LIST_FIELDS
#undef BYTES_FIELDS
