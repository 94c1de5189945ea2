// The character protocol's server messages: the receive descriptions and the
// rows that pair them with their handlers (charrecv_int.h names the handlers' files).
#include "game/char/charrecv.h"

#include "base/os/oserr.h"
#include "game/char/charrecv_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"

namespace {

// ---------------------------------------------------------------------------
// Field words of the protocol's notation.

constexpr uint32_t CHARRECV_FIELD_INT8 = 0x104;
// The integer words share the low byte 0x04, and the byte above it is 1, 2 or 4, matching the 8,
// 16 and 32 bits in their names.
constexpr uint32_t CHARRECV_FIELD_INT16 = 0x204;
constexpr uint32_t CHARRECV_FIELD_INT32 = 0x404;
// Has no size part, unlike the integers. Every kind built on it below is an agent, so an agent
// field and a 32-bit integer field are different words and can't be swapped.
constexpr uint32_t CHARRECV_FIELD_DWORD = 0x10;
constexpr uint32_t CHARRECV_FIELD_POINT = 0x12;
// Reaches the descriptions only through KIND_VECTOR, which message 136 alone uses.
constexpr uint32_t FIELD_VEC3 = 0x03;
// Never stands alone: LIST_FIELDS and BYTES_FIELDS add it right behind the count word.
constexpr uint32_t CHARRECV_FIELD_VAR_BLOCK = 0x06;  // follows a list or byte-list count

// The limit sits above the low byte, which holds the type code. A text of 8 gives 0x817, one of
// 122 gives 0x7a17 and one of 128 gives 0x8017.
constexpr uint32_t CharrecvFieldText(uint32_t chars) {
    return chars << 8 | 0x17;
}
// Built like the text word, so a list of up to 48 values is 0x302b. The limit counts values, not
// bytes.
constexpr uint32_t CharrecvFieldList(uint32_t values) {
    return values << 8 | 0x2b;
}
// The only use has a limit of 256, which gives 0x1000b. That needs more than 16 bits, so the field
// words must stay 32 bits wide.
constexpr uint32_t CharrecvFieldBytes(uint32_t bytes) {
    return bytes << 8 | 0x0b;
}
// A limit of 32 gives 0x200c. Unlike the list and byte words it is used without
// CHARRECV_FIELD_VAR_BLOCK behind it.
constexpr uint32_t FieldStruct(uint32_t records) {
    return records << 8 | 0x0c;
}

// These are macros because each stands for two elements of an array initialiser, which a constexpr
// function can't return. A list therefore counts as two words in the length of its description.
#define LIST_FIELDS(n) CharrecvFieldList(n), CHARRECV_FIELD_VAR_BLOCK
#define BYTES_FIELDS(n) CharrecvFieldBytes(n), CHARRECV_FIELD_VAR_BLOCK

// Field kinds: every field that carries the same kind of value uses the same
// word.
constexpr uint32_t CHARRECV_KIND_AGENT = CHARRECV_FIELD_DWORD;
// The kinds below are aliases for readability and add no check: two kinds with the same field word
// are the same to the compiler. Changing the word of one changes every message that uses it, so
// first look up where it occurs.
constexpr uint32_t CHARRECV_KIND_AI_MODE = CHARRECV_FIELD_INT32;
constexpr uint32_t CHARRECV_KIND_AMOUNT = CHARRECV_FIELD_INT32;
constexpr uint32_t CHARRECV_KIND_APPEARANCE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_ATTRIBUTE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_BASE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_BITS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_BUFF_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_BYTE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_CHANNEL8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_CLIENT_FLAGS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_COLUMN_SET_MASK = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_COPIES = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_COPY = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_COUNTER = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_CREATE_FLAG8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_DELTA = CHARRECV_FIELD_INT32;
// A text kind carries its limit in its name. A new limit calls for a new kind, because the other
// messages that use this one would change with it.
constexpr uint32_t KIND_DESCRIPTION8 = CharrecvFieldText(8);
constexpr uint32_t KIND_DISABLED_FLAG8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_DURATION = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_DYE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_EFFECT_COUNT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_EFFECT_MODE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FILE_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLAGS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLAGS8 = CHARRECV_FIELD_INT8;
// The float kinds use the 32-bit integer word, so a description doesn't tell a float from an
// integer; only the kind name does.
constexpr uint32_t KIND_FLOAT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_A = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_B = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_RATE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_VALUE = CHARRECV_FIELD_INT32;
// The number at the end of a kind's name is the width in bits for integers, but the length limit
// for texts: KIND_HERO16 is a 16-bit integer, while KIND_NAME32 is a text of up to 32.
constexpr uint32_t KIND_HERO16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_HINT_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_HOTKEY8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_INDEX = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_INFO_OVERRIDE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_INVENTORY_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t CHARRECV_KIND_ITEM = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_KIND = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_KIND8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_LABEL8 = CharrecvFieldText(8);
constexpr uint32_t KIND_LEVEL8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_LIST_SELECTOR8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_LOCATION = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_LOCATION_BIT16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_LOG_TEXT8 = CharrecvFieldText(8);
constexpr uint32_t KIND_LOG_VALUE16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_LOOK = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_LOOK_SOURCE = CHARRECV_FIELD_INT32;
// A map id is a 16-bit field here, although the quest handlers take it as a 32-bit value.
constexpr uint32_t KIND_MAP16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_MARKER = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_MASK = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_MASK8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_MEDAL8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_MISSION16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_MONSTER_INDEX = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_MORALE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_NAME32 = CharrecvFieldText(32);
constexpr uint32_t KIND_NAME8 = CharrecvFieldText(8);
constexpr uint32_t KIND_OBJECTIVE8 = CharrecvFieldText(8);
constexpr uint32_t KIND_ON8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_OWNER_AGENT = CHARRECV_FIELD_DWORD;
// One 32-bit integer, where other messages use CHARRECV_KIND_POSITION with a plane behind it. Only
// message 145 has it.
constexpr uint32_t KIND_PACKED_POINT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_PET_AGENT = CHARRECV_FIELD_DWORD;
constexpr uint32_t KIND_PLANE16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_PLAYER16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_PLAYER_INDEX = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_POINTS_AVAILABLE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_POINTS_TOTAL8 = CHARRECV_FIELD_INT8;
// Followed by KIND_PLANE16 in every description but that of message 136, because the point word
// itself has no plane.
constexpr uint32_t CHARRECV_KIND_POSITION = CHARRECV_FIELD_POINT;
constexpr uint32_t KIND_PRIMARY_PROFESSION8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_PROFESSION8 = CHARRECV_FIELD_INT8;
constexpr uint32_t CHARRECV_KIND_QUEST = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_REMAINING = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SECONDARY_BITS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SECONDARY_PROFESSION8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_SECONDS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SECOND_AGENT = CHARRECV_FIELD_DWORD;
constexpr uint32_t KIND_SENDER_NAME32 = CharrecvFieldText(32);
constexpr uint32_t CHARRECV_KIND_SEQUENCE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SKILL16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_SLICE_COUNT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SLICE_INDEX = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SLOT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SOURCE_AGENT = CHARRECV_FIELD_DWORD;
constexpr uint32_t KIND_SOURCE_COPY = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_SOURCE_SKILL16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_STAT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_STATUS = CHARRECV_FIELD_INT32;
// The shortest text limit in use, found only in message 95.
constexpr uint32_t KIND_TAG6 = CharrecvFieldText(6);
constexpr uint32_t CHARRECV_KIND_TARGET_AGENT = CHARRECV_FIELD_DWORD;
constexpr uint32_t KIND_TARGET_PLAYER16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_TARGET_SKILL16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_TEAM_TOKEN = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_TEXT122 = CharrecvFieldText(122);
constexpr uint32_t KIND_TEXT128 = CharrecvFieldText(128);
constexpr uint32_t KIND_TEXT64 = CharrecvFieldText(64);
constexpr uint32_t KIND_TEXT8 = CharrecvFieldText(8);
constexpr uint32_t KIND_TIER = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_TITLE_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_TOTAL = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_TRACK_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t CHARRECV_KIND_VALUE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_VALUE16 = CHARRECV_FIELD_INT16;
constexpr uint32_t CHARRECV_KIND_VALUE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_VALUE_A = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_VALUE_B = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_VALUE_C8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_VECTOR = FIELD_VEC3;
constexpr uint32_t KIND_TITLE_WORD = CHARRECV_FIELD_INT32;

// ---------------------------------------------------------------------------
// Descriptions, in the order of the ids.

constexpr uint32_t s_recv48[] = {48, KIND_NAME32, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
// Every description starts with its message id, and the fields follow in message order. The id
// counts as a word, so this one has a length of 2 for a single field.
constexpr uint32_t s_recv49[] = {49, KIND_NAME32};
constexpr uint32_t s_recv50[] = {50, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv51[] = {51, KIND_TEXT64};
constexpr uint32_t s_recv52[] = {52, KIND_PLAYER16, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv53[] = {53, CHARRECV_KIND_AGENT, KIND_FLOAT, KIND_FLOAT};
constexpr uint32_t s_recv54[] = {54, CHARRECV_KIND_AGENT, CHARRECV_KIND_SEQUENCE};
// Message 55 has both point counts, while 56 has only the first and 57 only the second.
constexpr uint32_t s_recv55[] = {55, CHARRECV_KIND_AGENT, KIND_POINTS_AVAILABLE8, KIND_POINTS_TOTAL8};
constexpr uint32_t s_recv56[] = {56, CHARRECV_KIND_AGENT, KIND_POINTS_AVAILABLE8};
constexpr uint32_t s_recv57[] = {57, CHARRECV_KIND_AGENT, KIND_POINTS_TOTAL8};
// Four words long: the id, the agent and the two words of the list.
constexpr uint32_t s_recv58[] = {58, CHARRECV_KIND_AGENT, LIST_FIELDS(48)};
constexpr uint32_t s_recv59[] = {59, CHARRECV_KIND_AGENT, KIND_ATTRIBUTE8, KIND_BASE8, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv60[] = {60, KIND_TEXT8, KIND_TEXT128, KIND_BYTE8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv61[] = {61, CHARRECV_KIND_AGENT};
// Has the same field words as message 64, but the other agent comes first here and second there.
// Since both are agent fields, mixing them up would still compile and still fit the description.
constexpr uint32_t s_recv62[] = {62, CHARRECV_KIND_TARGET_AGENT, CHARRECV_KIND_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE,
    KIND_BUFF_ID};
constexpr uint32_t s_recv63[] = {63, CHARRECV_KIND_AGENT, KIND_BUFF_ID};
constexpr uint32_t s_recv64[] = {64, CHARRECV_KIND_AGENT, KIND_SOURCE_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE,
    KIND_BUFF_ID};
constexpr uint32_t s_recv65[] = {65, CHARRECV_KIND_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE, KIND_BUFF_ID,
    KIND_DURATION};
constexpr uint32_t s_recv66[] = {66, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE, KIND_BUFF_ID, KIND_DURATION};
constexpr uint32_t s_recv67[] = {67, CHARRECV_KIND_AGENT, KIND_BUFF_ID};
// Messages 68, 69 and 70 begin with the same two floats. 69 adds an agent, and 70 adds a position
// with its plane.
constexpr uint32_t s_recv68[] = {68, KIND_FLOAT_A, KIND_FLOAT_B};
constexpr uint32_t s_recv69[] = {69, KIND_FLOAT_A, KIND_FLOAT_B, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv70[] = {70, KIND_FLOAT_A, KIND_FLOAT_B, CHARRECV_KIND_POSITION, KIND_PLANE16};
constexpr uint32_t s_recv71[] = {71, CHARRECV_KIND_AGENT, KIND_BYTE8};
// The fields match the arguments of CharCliOnQuestAdd in order, with position and plane together
// making up its point. The log value is 16 bits wide here and 32 in that function.
constexpr uint32_t s_recv72[] = {72, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16,
    KIND_FLAGS, KIND_NAME8, KIND_OBJECTIVE8, KIND_LOG_TEXT8, KIND_LOG_VALUE16};
// The quest id alone, as in message 81. Their field words are the same, so only the id and the
// handler keep the two apart.
constexpr uint32_t s_recv73[] = {73, CHARRECV_KIND_QUEST};
constexpr uint32_t s_recv74[] = {74, LIST_FIELDS(64)};
// The number 75 also appears in CharCliOnQuestDescription, which logs it when the quest is
// unknown. A changed id has to be changed there too; the same goes for 76, 80, 82 and 83.
constexpr uint32_t s_recv75[] = {75, CHARRECV_KIND_QUEST, KIND_TEXT128, KIND_TEXT128};
constexpr uint32_t s_recv76[] = {76, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv77[] = {77, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
// The fields of message 72 without position, plane and map, which is why CharCliOnQuestInfo resets
// the marker. Ids 78 and 84 have no description.
constexpr uint32_t s_recv79[] = {79, CHARRECV_KIND_QUEST, KIND_FLAGS, KIND_NAME8, KIND_OBJECTIVE8,
    KIND_LOG_TEXT8, KIND_LOG_VALUE16};
constexpr uint32_t s_recv80[] = {80, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv81[] = {81, CHARRECV_KIND_QUEST};
constexpr uint32_t s_recv82[] = {82, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv83[] = {83, CHARRECV_KIND_QUEST, KIND_TEXT128};
// The two short fields stand between the 32-bit values and the name. The order is part of the
// message layout, so fields can't be regrouped by size.
constexpr uint32_t s_recv85[] = {85, KIND_MONSTER_INDEX, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_APPEARANCE, CHARRECV_KIND_VALUE, KIND_PROFESSION8, KIND_LEVEL8, KIND_NAME8};
constexpr uint32_t s_recv86[] = {86, KIND_INDEX, LIST_FIELDS(8)};
constexpr uint32_t s_recv87[] = {87, KIND_INDEX, KIND_NAME32};
constexpr uint32_t s_recv88[] = {88, KIND_PLAYER_INDEX, CHARRECV_KIND_AGENT, CHARRECV_KIND_APPEARANCE,
    KIND_SECONDARY_PROFESSION8, KIND_FLAGS, CHARRECV_KIND_VALUE, KIND_NAME32};
constexpr uint32_t s_recv89[] = {89, KIND_INDEX};
constexpr uint32_t s_recv90[] = {90, KIND_CLIENT_FLAGS};
constexpr uint32_t s_recv91[] = {91, CHARRECV_KIND_AGENT, KIND_SECOND_AGENT, CHARRECV_KIND_VALUE};
// Texts of up to 122 also occur in messages 127, 157, 164 and 196, all through this same kind.
constexpr uint32_t s_recv92[] = {92, KIND_TEXT122};
constexpr uint32_t s_recv93[] = {93, KIND_PLAYER16, KIND_CHANNEL8};
constexpr uint32_t s_recv94[] = {94, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE8, KIND_NAME8};
constexpr uint32_t s_recv95[] = {95, CHARRECV_KIND_VALUE8, KIND_SENDER_NAME32, KIND_TAG6};
constexpr uint32_t s_recv96[] = {96, KIND_PLAYER16, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv97[] = {97, CHARRECV_KIND_AGENT, CHARRECV_KIND_AI_MODE};
constexpr uint32_t s_recv98[] = {98, CHARRECV_KIND_AGENT, CHARRECV_KIND_TARGET_AGENT};
constexpr uint32_t s_recv99[] = {99, CHARRECV_KIND_AGENT, KIND_HOTKEY8, KIND_ON8};
constexpr uint32_t s_recv100[] = {100, CHARRECV_KIND_AGENT, KIND_MASK8};
constexpr uint32_t s_recv101[] = {101, CHARRECV_KIND_AGENT, CHARRECV_KIND_POSITION, KIND_PLANE16};
constexpr uint32_t s_recv102[] = {102, CHARRECV_KIND_POSITION, KIND_PLANE16};
constexpr uint32_t s_recv103[] = {103, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv104[] = {104, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv105[] = {105, KIND_FILE_ID};
constexpr uint32_t s_recv106[] = {106, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv107[] = {107, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
// Two items for one agent; message 109 has nine and message 110 a single one together with its
// slot.
constexpr uint32_t s_recv108[] = {108, CHARRECV_KIND_AGENT, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv109[] = {109, CHARRECV_KIND_AGENT, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM,
    CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv110[] = {110, CHARRECV_KIND_AGENT, KIND_SLOT, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv111[] = {111, KIND_BYTE8};
constexpr uint32_t s_recv112[] = {112, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv113[] = {113, KIND_HERO16, CHARRECV_KIND_AGENT, KIND_INVENTORY_ID, CHARRECV_KIND_AI_MODE};
// The eight fields here are also the first eight of message 115, in the same order. A change to
// one description most likely belongs in the other as well.
constexpr uint32_t s_recv114[] = {114, KIND_HERO16, KIND_LEVEL8, KIND_PRIMARY_PROFESSION8,
    KIND_SECONDARY_PROFESSION8, KIND_VALUE_A, KIND_VALUE_B, KIND_VALUE_C8, KIND_DISABLED_FLAG8};
// After the fields of message 114 come a look source, five looks, five dyes and a name, which
// makes 21 words with the id.
constexpr uint32_t s_recv115[] = {115, KIND_HERO16, KIND_LEVEL8, KIND_PRIMARY_PROFESSION8,
    KIND_SECONDARY_PROFESSION8, KIND_VALUE_A, KIND_VALUE_B, KIND_VALUE_C8, KIND_DISABLED_FLAG8,
    KIND_LOOK_SOURCE, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_DYE, KIND_DYE,
    KIND_DYE, KIND_DYE, KIND_DYE, KIND_NAME32};
constexpr uint32_t s_recv116[] = {116, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv117[] = {117, KIND_HERO16};
constexpr uint32_t s_recv118[] = {118, KIND_HERO16};
// The only description with a struct word. Its limit is 32, and five field words follow it.
constexpr uint32_t s_recv119[] = {119, CHARRECV_KIND_VALUE8, FieldStruct(32), KIND_HERO16, KIND_PROFESSION8,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_BYTE8};
constexpr uint32_t s_recv120[] = {120, KIND_HERO16, KIND_VALUE_B};
constexpr uint32_t s_recv121[] = {121, KIND_HINT_ID, KIND_TEXT8, KIND_SECONDS, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv122[] = {122, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv123[] = {123, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv124[] = {124, KIND_INVENTORY_ID};
constexpr uint32_t s_recv125[] = {125, CHARRECV_KIND_VALUE8, KIND_TEXT128, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv127[] = {127, KIND_TEXT122};
constexpr uint32_t s_recv128[] = {128, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv129[] = {129, CHARRECV_KIND_AGENT, KIND_SKILL16};
constexpr uint32_t s_recv130[] = {130, CHARRECV_KIND_AGENT, KIND_KIND8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv131[] = {131, LIST_FIELDS(16)};
constexpr uint32_t s_recv132[] = {132, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv133[] = {133, CHARRECV_KIND_VALUE8};
// Nineteen words: the id, one 8-bit value, seven of 32 bits, five of 16 and five of 8. With so
// many equal kinds in a row, a dropped or doubled field is easy to miss, so count them after an
// edit.
constexpr uint32_t s_recv134[] = {134, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_VALUE16, KIND_VALUE16, KIND_VALUE16, KIND_VALUE16,
    KIND_VALUE16, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv135[] = {135, CHARRECV_KIND_VALUE8};
// The one place with a three-part vector, and the one position without a plane field.
constexpr uint32_t s_recv136[] = {136, CHARRECV_KIND_VALUE8, KIND_VECTOR, CHARRECV_KIND_POSITION};
constexpr uint32_t s_recv137[] = {137, LIST_FIELDS(64)};
constexpr uint32_t s_recv138[] = {138, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv139[] = {139, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
// Fits the arguments of CharCliOnMarkerSet. The first value is 8 bits wide and the other two are
// 32.
constexpr uint32_t s_recv140[] = {140, KIND_MARKER, CHARRECV_KIND_POSITION, KIND_PLANE16, CHARRECV_KIND_VALUE8,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_LABEL8};
constexpr uint32_t s_recv141[] = {141, KIND_MARKER};
// Messages 142 and 143 each change one value of a marker. The widths agree with message 140, where
// the first value has 8 bits and the third has 32.
constexpr uint32_t s_recv142[] = {142, KIND_MARKER, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv143[] = {143, KIND_MARKER, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv144[] = {144, KIND_PLAYER16, CHARRECV_KIND_VALUE, LIST_FIELDS(16)};
constexpr uint32_t s_recv145[] = {145, KIND_PACKED_POINT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv146[] = {146, CHARRECV_KIND_AGENT, KIND_COUNTER};
// Five lists of up to 32 values, in the order of the five sets that CharCliOnMissionBits takes.
// One full list holds 1024 bits, or 128 bytes. Each list is two words, so the description has 11.
constexpr uint32_t s_recv147[] = {147, LIST_FIELDS(32), LIST_FIELDS(32), LIST_FIELDS(32),
    LIST_FIELDS(32), LIST_FIELDS(32)};
// A 16-bit mission number is at most 65535, which bounds the bit index that CharCliOnMissionBit
// can be given from this field.
constexpr uint32_t s_recv148[] = {148, KIND_MISSION16, KIND_FLAGS};
constexpr uint32_t s_recv149[] = {149, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
// The medal and the text of CharCliOnCompletion. The entries of that broadcast aren't in this
// message; they are collected beforehand, one call at a time.
constexpr uint32_t s_recv150[] = {150, KIND_MEDAL8, KIND_TEXT128};
constexpr uint32_t s_recv151[] = {151, KIND_KIND8, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv152[] = {152, KIND_MISSION16, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv153[] = {153, CHARRECV_KIND_AGENT, KIND_INFO_OVERRIDE};
constexpr uint32_t s_recv154[] = {154, CHARRECV_KIND_AGENT, KIND_NAME32};
constexpr uint32_t s_recv155[] = {155, CHARRECV_KIND_AGENT, KIND_MORALE};
constexpr uint32_t s_recv156[] = {156, CHARRECV_KIND_AGENT, KIND_FLOAT_VALUE, KIND_FLOAT_RATE};
constexpr uint32_t s_recv157[] = {157, CHARRECV_KIND_AGENT, KIND_NAME32, KIND_BYTE8, KIND_TEXT122};
// Here the kind comes before the agent. Messages 158 and 161 have equal field words, and so do 159
// and 162, which add a source agent; the id alone separates each pair.
constexpr uint32_t s_recv158[] = {158, KIND_KIND, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv159[] = {159, KIND_KIND, CHARRECV_KIND_AGENT, KIND_SOURCE_AGENT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv160[] = {160, CHARRECV_KIND_POSITION, KIND_PLANE16, CHARRECV_KIND_AGENT, KIND_VALUE16,
    CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv161[] = {161, KIND_KIND, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv162[] = {162, KIND_KIND, CHARRECV_KIND_AGENT, KIND_SOURCE_AGENT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv163[] = {163, CHARRECV_KIND_AGENT, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_FLOAT,
    KIND_INDEX, CHARRECV_KIND_VALUE, KIND_BYTE8};
constexpr uint32_t s_recv164[] = {164, CHARRECV_KIND_AGENT, KIND_TEXT122};
constexpr uint32_t s_recv165[] = {165, CHARRECV_KIND_AGENT, KIND_PROFESSION8, KIND_PROFESSION8};
constexpr uint32_t s_recv166[] = {166, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv167[] = {167, CHARRECV_KIND_POSITION, KIND_PLANE16, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv168[] = {168, CHARRECV_KIND_AGENT, KIND_FILE_ID};
constexpr uint32_t s_recv169[] = {169, CHARRECV_KIND_AGENT, KIND_TEAM_TOKEN, KIND_INDEX};
// No fields at all, so the description has a length of 1. Messages 183, 185, 211 and 212 are the
// same.
constexpr uint32_t s_recv170[] = {170};
constexpr uint32_t s_recv171[] = {171, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv172[] = {172, KIND_LOCATION, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv173[] = {173, CHARRECV_KIND_AGENT, KIND_INDEX};
constexpr uint32_t s_recv174[] = {174, KIND_NAME32};
constexpr uint32_t s_recv175[] = {175, KIND_PLAYER16, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv176[] = {176, KIND_PLAYER16, KIND_TARGET_PLAYER16};
// The owner follows the pet and both are agent fields, so only their order tells them apart.
constexpr uint32_t s_recv177[] = {177, KIND_PET_AGENT, KIND_OWNER_AGENT, KIND_NAME32, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_AI_MODE};
constexpr uint32_t s_recv178[] = {178, KIND_PET_AGENT};
constexpr uint32_t s_recv179[] = {179, KIND_PET_AGENT, KIND_NAME32};
// The only byte list; all other lists hold values. Its limit of 256 counts bytes.
constexpr uint32_t s_recv180[] = {180, BYTES_FIELDS(256)};
constexpr uint32_t s_recv181[] = {181, CHARRECV_KIND_AGENT, KIND_SECONDARY_BITS};
constexpr uint32_t s_recv182[] = {182, CHARRECV_KIND_AGENT, KIND_PRIMARY_PROFESSION8,
    KIND_SECONDARY_PROFESSION8, KIND_FLAGS8};
constexpr uint32_t s_recv183[] = {183};
constexpr uint32_t s_recv184[] = {184, KIND_TEXT128, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv185[] = {185};
constexpr uint32_t s_recv186[] = {186, KIND_ID, CHARRECV_KIND_VALUE, KIND_TEXT128};
constexpr uint32_t s_recv187[] = {187, KIND_ID};
constexpr uint32_t s_recv188[] = {188, KIND_ID, KIND_TEXT128};
constexpr uint32_t s_recv189[] = {189, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv190[] = {190, LIST_FIELDS(64)};
constexpr uint32_t s_recv191[] = {191, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_TEXT128,
    KIND_TEXT128};
// The first field is a count here and an index in message 193, though both messages have the same
// field words.
constexpr uint32_t s_recv192[] = {192, KIND_SLICE_COUNT, KIND_COLUMN_SET_MASK};
constexpr uint32_t s_recv193[] = {193, KIND_SLICE_INDEX, KIND_COLUMN_SET_MASK};
constexpr uint32_t s_recv194[] = {194, KIND_KIND8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv195[] = {195, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv196[] = {196, KIND_KIND8, KIND_TEXT122};
constexpr uint32_t s_recv197[] = {197, KIND_BYTE8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv198[] = {198, KIND_KIND8, CHARRECV_KIND_VALUE, LIST_FIELDS(16)};
constexpr uint32_t s_recv199[] = {199, KIND_KIND8, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv200[] = {200, KIND_KIND8, KIND_BYTE8};
constexpr uint32_t s_recv201[] = {201, KIND_KIND8, KIND_FLOAT_VALUE};
constexpr uint32_t s_recv202[] = {202, KIND_KIND8};
constexpr uint32_t s_recv203[] = {203, KIND_BYTE8};
constexpr uint32_t s_recv204[] = {204, KIND_KIND8, CHARRECV_KIND_VALUE, KIND_BYTE8, KIND_BYTE8};
constexpr uint32_t s_recv205[] = {205, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv206[] = {206, CHARRECV_KIND_AGENT, CHARRECV_KIND_AMOUNT};
constexpr uint32_t s_recv207[] = {207, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv208[] = {208, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY, CHARRECV_KIND_VALUE};
// The agent, skill and copy of this message also make up 103, 225, 226, 227, 229 and 230. Messages
// 208, 228 and 231 put further fields behind the same three.
constexpr uint32_t s_recv209[] = {209, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv210[] = {210, LIST_FIELDS(128)};
constexpr uint32_t s_recv211[] = {211};
constexpr uint32_t s_recv212[] = {212};
// The target skill comes before the source skill, and both are 16 bits wide, so a swap would go
// unnoticed by the description.
constexpr uint32_t s_recv213[] = {213, KIND_TARGET_SKILL16, KIND_SOURCE_SKILL16, KIND_SOURCE_COPY};
constexpr uint32_t s_recv214[] = {214, LIST_FIELDS(8)};
constexpr uint32_t s_recv215[] = {215, LIST_FIELDS(4)};
constexpr uint32_t s_recv216[] = {216, CHARRECV_KIND_AGENT, KIND_HOTKEY8, KIND_SKILL16, KIND_COPY};
// Two lists with equal limits in a row, then a flag. Each list has its own count word, so they may
// differ in length within one message.
constexpr uint32_t s_recv217[] = {217, CHARRECV_KIND_AGENT, LIST_FIELDS(8), LIST_FIELDS(8),
    KIND_CREATE_FLAG8};
constexpr uint32_t s_recv218[] = {218, LIST_FIELDS(128)};
constexpr uint32_t s_recv219[] = {219, KIND_SKILL16, KIND_COPIES};
constexpr uint32_t s_recv220[] = {220, KIND_SKILL16, KIND_COPIES};
constexpr uint32_t s_recv221[] = {221, KIND_SKILL16};
constexpr uint32_t s_recv222[] = {222, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv223[] = {223, KIND_LIST_SELECTOR8, LIST_FIELDS(16)};
constexpr uint32_t s_recv224[] = {224, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv225[] = {225, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv226[] = {226, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv227[] = {227, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv228[] = {228, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY, KIND_SECONDS};
constexpr uint32_t s_recv229[] = {229, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv230[] = {230, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv231[] = {231, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY, KIND_TOTAL,
    KIND_REMAINING};
// Fifteen stats in one message, 16 words with the id. Message 237 has a single stat word with a
// delta.
constexpr uint32_t s_recv232[] = {232, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT,
    KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT,
    KIND_STAT, KIND_STAT};
constexpr uint32_t s_recv233[] = {233, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv234[] = {234, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv235[] = {235, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv236[] = {236, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv237[] = {237, KIND_STAT, KIND_DELTA};
// The bits come first and the mask second; both are plain 32-bit fields.
constexpr uint32_t s_recv238[] = {238, KIND_BITS, KIND_MASK};
constexpr uint32_t s_recv239[] = {239, CHARRECV_KIND_AGENT, KIND_STATUS};
constexpr uint32_t s_recv240[] = {240, CHARRECV_KIND_AGENT, KIND_STATUS};
constexpr uint32_t s_recv241[] = {241, KIND_TEAM_TOKEN};
constexpr uint32_t s_recv242[] = {242, KIND_TRACK_ID, KIND_FLAGS, KIND_TIER, KIND_NAME8};
constexpr uint32_t s_recv243[] = {243, KIND_PLAYER16, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv244[] = {244, KIND_TITLE_ID, CHARRECV_KIND_VALUE};
// Eight title words stand between the title id and the two texts, which makes 12 words in all.
constexpr uint32_t s_recv245[] = {245, KIND_TITLE_ID, KIND_TITLE_WORD, KIND_TITLE_WORD,
    KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD,
    KIND_TITLE_WORD, KIND_NAME8, KIND_DESCRIPTION8};
constexpr uint32_t s_recv246[] = {246, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv247[] = {247, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv248[] = {248, LIST_FIELDS(16)};
constexpr uint32_t s_recv249[] = {249, LIST_FIELDS(32)};
// The fields match the arguments of CharCliOnLocationBit. The 16-bit field keeps the bit index at
// 65535 or below.
constexpr uint32_t s_recv250[] = {250, KIND_LOCATION_BIT16, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv251[] = {251, KIND_EFFECT_COUNT, KIND_EFFECT_MODE};
constexpr uint32_t s_recv252[] = {252, KIND_NAME32, KIND_BYTE8};

// Builds the description name and the handler name from one id, so a row can't pair the two
// wrongly, and an id without either doesn't compile. The length is taken from the array, so
// editing a description needs no change here.
#define ROW(id) \
    { s_recv##id, sizeof(s_recv##id) / sizeof(s_recv##id[0]), ICharRecv##id }
// In ascending id order with gaps at 78, 84 and 126, so an index isn't simply the id minus 48:
// message 77 is at index 29, but 79 is at 30 and 252 at 201. To add a message, write its
// description and handler, add its row here and raise CHAR_RECV_MESSAGES.
const MsgRecvRow s_recvRows[] = {
    ROW(48),  ROW(49),  ROW(50),  ROW(51),  ROW(52),  ROW(53),  ROW(54),  ROW(55),  ROW(56),
    ROW(57),  ROW(58),  ROW(59),  ROW(60),  ROW(61),  ROW(62),  ROW(63),  ROW(64),  ROW(65),
    ROW(66),  ROW(67),  ROW(68),  ROW(69),  ROW(70),  ROW(71),  ROW(72),  ROW(73),  ROW(74),
    ROW(75),  ROW(76),  ROW(77),  ROW(79),  ROW(80),  ROW(81),  ROW(82),  ROW(83),  ROW(85),
    ROW(86),  ROW(87),  ROW(88),  ROW(89),  ROW(90),  ROW(91),  ROW(92),  ROW(93),  ROW(94),
    ROW(95),  ROW(96),  ROW(97),  ROW(98),  ROW(99),  ROW(100), ROW(101), ROW(102), ROW(103),
    ROW(104), ROW(105), ROW(106), ROW(107), ROW(108), ROW(109), ROW(110), ROW(111), ROW(112),
    ROW(113), ROW(114), ROW(115), ROW(116), ROW(117), ROW(118), ROW(119), ROW(120), ROW(121),
    ROW(122), ROW(123), ROW(124), ROW(125), ROW(127), ROW(128), ROW(129), ROW(130), ROW(131),
    ROW(132), ROW(133), ROW(134), ROW(135), ROW(136), ROW(137), ROW(138), ROW(139), ROW(140),
    ROW(141), ROW(142), ROW(143), ROW(144), ROW(145), ROW(146), ROW(147), ROW(148), ROW(149),
    ROW(150), ROW(151), ROW(152), ROW(153), ROW(154), ROW(155), ROW(156), ROW(157), ROW(158),
    ROW(159), ROW(160), ROW(161), ROW(162), ROW(163), ROW(164), ROW(165), ROW(166), ROW(167),
    ROW(168), ROW(169), ROW(170), ROW(171), ROW(172), ROW(173), ROW(174), ROW(175), ROW(176),
    ROW(177), ROW(178), ROW(179), ROW(180), ROW(181), ROW(182), ROW(183), ROW(184), ROW(185),
    ROW(186), ROW(187), ROW(188), ROW(189), ROW(190), ROW(191), ROW(192), ROW(193), ROW(194),
    ROW(195), ROW(196), ROW(197), ROW(198), ROW(199), ROW(200), ROW(201), ROW(202), ROW(203),
    ROW(204), ROW(205), ROW(206), ROW(207), ROW(208), ROW(209), ROW(210), ROW(211), ROW(212),
    ROW(213), ROW(214), ROW(215), ROW(216), ROW(217), ROW(218), ROW(219), ROW(220), ROW(221),
    ROW(222), ROW(223), ROW(224), ROW(225), ROW(226), ROW(227), ROW(228), ROW(229), ROW(230),
    ROW(231), ROW(232), ROW(233), ROW(234), ROW(235), ROW(236), ROW(237), ROW(238), ROW(239),
    ROW(240), ROW(241), ROW(242), ROW(243), ROW(244), ROW(245), ROW(246), ROW(247), ROW(248),
    ROW(249), ROW(250), ROW(251), ROW(252),
};
#undef ROW
// ICharMsgGetRecvRows reports CHAR_RECV_MESSAGES as the length, so a mismatch would hide rows or
// let a reader run past the table. This checks only the number of rows, not that each id occurs
// once.
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == CHAR_RECV_MESSAGES,
              "one row per server message");

}  // namespace

// A copy of the default table, not a pointer to it, so replacing entries here leaves the defaults
// intact for CharCliSetTestHooks to restore.
CharCliRecvOps g_charRecvOps = *CharCliGetRecvOps();

// Replaces the whole table at once, so ops must fill every entry that will be called; entries
// aren't merged with the defaults. The table is copied, so the caller's may go away afterwards.
// Null brings the defaults back.
void CharCliSetTestHooks(const CharCliRecvOps* ops) {
    g_charRecvOps = ops ? *ops : *CharCliGetRecvOps();
}

// The rows are static and constant, so the pointer stays valid for the whole run and the caller
// must not free it. count must not be null.
const MsgRecvRow* ICharMsgGetRecvRows(unsigned* count) {
    ASSERT(count);
    *count = CHAR_RECV_MESSAGES;
    return s_recvRows;
}

#undef LIST_FIELDS
#undef BYTES_FIELDS
