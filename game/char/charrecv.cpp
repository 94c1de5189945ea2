// The character protocol's server messages: the receive descriptions, their
// handlers and the table of receiving operations.
#include "game/char/charrecv.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/os/osalloc.h"
#include "game/char/charcli.h"
#include "game/char/chardata.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"

namespace {

// ---------------------------------------------------------------------------
// Field words of the protocol's notation.

constexpr uint32_t CHARRECV_FIELD_INT8 = 0x104;
constexpr uint32_t CHARRECV_FIELD_INT16 = 0x204;
constexpr uint32_t CHARRECV_FIELD_INT32 = 0x404;
constexpr uint32_t CHARRECV_FIELD_DWORD = 0x10;
constexpr uint32_t CHARRECV_FIELD_POINT = 0x12;
constexpr uint32_t FIELD_VEC3 = 0x03;
constexpr uint32_t CHARRECV_FIELD_VAR_BLOCK = 0x06;  // follows a list or byte-list count

constexpr uint32_t CharrecvFieldText(uint32_t chars) {
    return chars << 8 | 0x17;
}
constexpr uint32_t CharrecvFieldList(uint32_t values) {
    return values << 8 | 0x2b;
}
constexpr uint32_t CharrecvFieldBytes(uint32_t bytes) {
    return bytes << 8 | 0x0b;
}
constexpr uint32_t FieldStruct(uint32_t records) {
    return records << 8 | 0x0c;
}

#define LIST_FIELDS(n) CharrecvFieldList(n), CHARRECV_FIELD_VAR_BLOCK
#define BYTES_FIELDS(n) CharrecvFieldBytes(n), CHARRECV_FIELD_VAR_BLOCK

// Field kinds: every field that carries the same kind of value uses the same
// word.
constexpr uint32_t CHARRECV_KIND_AGENT = CHARRECV_FIELD_DWORD;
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
constexpr uint32_t KIND_DESCRIPTION8 = CharrecvFieldText(8);
constexpr uint32_t KIND_DISABLED_FLAG8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_DURATION = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_DYE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_EFFECT_COUNT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_EFFECT_MODE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FILE_ID = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLAGS = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLAGS8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_FLOAT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_A = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_B = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_RATE = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_FLOAT_VALUE = CHARRECV_FIELD_INT32;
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
constexpr uint32_t KIND_PACKED_POINT = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_PET_AGENT = CHARRECV_FIELD_DWORD;
constexpr uint32_t KIND_PLANE16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_PLAYER16 = CHARRECV_FIELD_INT16;
constexpr uint32_t KIND_PLAYER_INDEX = CHARRECV_FIELD_INT32;
constexpr uint32_t KIND_POINTS_AVAILABLE8 = CHARRECV_FIELD_INT8;
constexpr uint32_t KIND_POINTS_TOTAL8 = CHARRECV_FIELD_INT8;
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
constexpr uint32_t s_recv49[] = {49, KIND_NAME32};
constexpr uint32_t s_recv50[] = {50, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv51[] = {51, KIND_TEXT64};
constexpr uint32_t s_recv52[] = {52, KIND_PLAYER16, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv53[] = {53, CHARRECV_KIND_AGENT, KIND_FLOAT, KIND_FLOAT};
constexpr uint32_t s_recv54[] = {54, CHARRECV_KIND_AGENT, CHARRECV_KIND_SEQUENCE};
constexpr uint32_t s_recv55[] = {55, CHARRECV_KIND_AGENT, KIND_POINTS_AVAILABLE8, KIND_POINTS_TOTAL8};
constexpr uint32_t s_recv56[] = {56, CHARRECV_KIND_AGENT, KIND_POINTS_AVAILABLE8};
constexpr uint32_t s_recv57[] = {57, CHARRECV_KIND_AGENT, KIND_POINTS_TOTAL8};
constexpr uint32_t s_recv58[] = {58, CHARRECV_KIND_AGENT, LIST_FIELDS(48)};
constexpr uint32_t s_recv59[] = {59, CHARRECV_KIND_AGENT, KIND_ATTRIBUTE8, KIND_BASE8, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv60[] = {60, KIND_TEXT8, KIND_TEXT128, KIND_BYTE8, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv61[] = {61, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv62[] = {62, CHARRECV_KIND_TARGET_AGENT, CHARRECV_KIND_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE,
    KIND_BUFF_ID};
constexpr uint32_t s_recv63[] = {63, CHARRECV_KIND_AGENT, KIND_BUFF_ID};
constexpr uint32_t s_recv64[] = {64, CHARRECV_KIND_AGENT, KIND_SOURCE_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE,
    KIND_BUFF_ID};
constexpr uint32_t s_recv65[] = {65, CHARRECV_KIND_AGENT, KIND_SKILL16, CHARRECV_KIND_VALUE, KIND_BUFF_ID,
    KIND_DURATION};
constexpr uint32_t s_recv66[] = {66, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE, KIND_BUFF_ID, KIND_DURATION};
constexpr uint32_t s_recv67[] = {67, CHARRECV_KIND_AGENT, KIND_BUFF_ID};
constexpr uint32_t s_recv68[] = {68, KIND_FLOAT_A, KIND_FLOAT_B};
constexpr uint32_t s_recv69[] = {69, KIND_FLOAT_A, KIND_FLOAT_B, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv70[] = {70, KIND_FLOAT_A, KIND_FLOAT_B, CHARRECV_KIND_POSITION, KIND_PLANE16};
constexpr uint32_t s_recv71[] = {71, CHARRECV_KIND_AGENT, KIND_BYTE8};
constexpr uint32_t s_recv72[] = {72, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16,
    KIND_FLAGS, KIND_NAME8, KIND_OBJECTIVE8, KIND_LOG_TEXT8, KIND_LOG_VALUE16};
constexpr uint32_t s_recv73[] = {73, CHARRECV_KIND_QUEST};
constexpr uint32_t s_recv74[] = {74, LIST_FIELDS(64)};
constexpr uint32_t s_recv75[] = {75, CHARRECV_KIND_QUEST, KIND_TEXT128, KIND_TEXT128};
constexpr uint32_t s_recv76[] = {76, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv77[] = {77, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv79[] = {79, CHARRECV_KIND_QUEST, KIND_FLAGS, KIND_NAME8, KIND_OBJECTIVE8,
    KIND_LOG_TEXT8, KIND_LOG_VALUE16};
constexpr uint32_t s_recv80[] = {80, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv81[] = {81, CHARRECV_KIND_QUEST};
constexpr uint32_t s_recv82[] = {82, CHARRECV_KIND_QUEST, CHARRECV_KIND_POSITION, KIND_PLANE16, KIND_MAP16};
constexpr uint32_t s_recv83[] = {83, CHARRECV_KIND_QUEST, KIND_TEXT128};
constexpr uint32_t s_recv85[] = {85, KIND_MONSTER_INDEX, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_APPEARANCE, CHARRECV_KIND_VALUE, KIND_PROFESSION8, KIND_LEVEL8, KIND_NAME8};
constexpr uint32_t s_recv86[] = {86, KIND_INDEX, LIST_FIELDS(8)};
constexpr uint32_t s_recv87[] = {87, KIND_INDEX, KIND_NAME32};
constexpr uint32_t s_recv88[] = {88, KIND_PLAYER_INDEX, CHARRECV_KIND_AGENT, CHARRECV_KIND_APPEARANCE,
    KIND_SECONDARY_PROFESSION8, KIND_FLAGS, CHARRECV_KIND_VALUE, KIND_NAME32};
constexpr uint32_t s_recv89[] = {89, KIND_INDEX};
constexpr uint32_t s_recv90[] = {90, KIND_CLIENT_FLAGS};
constexpr uint32_t s_recv91[] = {91, CHARRECV_KIND_AGENT, KIND_SECOND_AGENT, CHARRECV_KIND_VALUE};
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
constexpr uint32_t s_recv108[] = {108, CHARRECV_KIND_AGENT, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv109[] = {109, CHARRECV_KIND_AGENT, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM,
    CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv110[] = {110, CHARRECV_KIND_AGENT, KIND_SLOT, CHARRECV_KIND_ITEM};
constexpr uint32_t s_recv111[] = {111, KIND_BYTE8};
constexpr uint32_t s_recv112[] = {112, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv113[] = {113, KIND_HERO16, CHARRECV_KIND_AGENT, KIND_INVENTORY_ID, CHARRECV_KIND_AI_MODE};
constexpr uint32_t s_recv114[] = {114, KIND_HERO16, KIND_LEVEL8, KIND_PRIMARY_PROFESSION8,
    KIND_SECONDARY_PROFESSION8, KIND_VALUE_A, KIND_VALUE_B, KIND_VALUE_C8, KIND_DISABLED_FLAG8};
constexpr uint32_t s_recv115[] = {115, KIND_HERO16, KIND_LEVEL8, KIND_PRIMARY_PROFESSION8,
    KIND_SECONDARY_PROFESSION8, KIND_VALUE_A, KIND_VALUE_B, KIND_VALUE_C8, KIND_DISABLED_FLAG8,
    KIND_LOOK_SOURCE, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_LOOK, KIND_DYE, KIND_DYE,
    KIND_DYE, KIND_DYE, KIND_DYE, KIND_NAME32};
constexpr uint32_t s_recv116[] = {116, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv117[] = {117, KIND_HERO16};
constexpr uint32_t s_recv118[] = {118, KIND_HERO16};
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
constexpr uint32_t s_recv134[] = {134, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_VALUE16, KIND_VALUE16, KIND_VALUE16, KIND_VALUE16,
    KIND_VALUE16, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv135[] = {135, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv136[] = {136, CHARRECV_KIND_VALUE8, KIND_VECTOR, CHARRECV_KIND_POSITION};
constexpr uint32_t s_recv137[] = {137, LIST_FIELDS(64)};
constexpr uint32_t s_recv138[] = {138, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv139[] = {139, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv140[] = {140, KIND_MARKER, CHARRECV_KIND_POSITION, KIND_PLANE16, CHARRECV_KIND_VALUE8,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, KIND_LABEL8};
constexpr uint32_t s_recv141[] = {141, KIND_MARKER};
constexpr uint32_t s_recv142[] = {142, KIND_MARKER, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv143[] = {143, KIND_MARKER, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv144[] = {144, KIND_PLAYER16, CHARRECV_KIND_VALUE, LIST_FIELDS(16)};
constexpr uint32_t s_recv145[] = {145, KIND_PACKED_POINT, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv146[] = {146, CHARRECV_KIND_AGENT, KIND_COUNTER};
constexpr uint32_t s_recv147[] = {147, LIST_FIELDS(32), LIST_FIELDS(32), LIST_FIELDS(32),
    LIST_FIELDS(32), LIST_FIELDS(32)};
constexpr uint32_t s_recv148[] = {148, KIND_MISSION16, KIND_FLAGS};
constexpr uint32_t s_recv149[] = {149, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv150[] = {150, KIND_MEDAL8, KIND_TEXT128};
constexpr uint32_t s_recv151[] = {151, KIND_KIND8, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv152[] = {152, KIND_MISSION16, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv153[] = {153, CHARRECV_KIND_AGENT, KIND_INFO_OVERRIDE};
constexpr uint32_t s_recv154[] = {154, CHARRECV_KIND_AGENT, KIND_NAME32};
constexpr uint32_t s_recv155[] = {155, CHARRECV_KIND_AGENT, KIND_MORALE};
constexpr uint32_t s_recv156[] = {156, CHARRECV_KIND_AGENT, KIND_FLOAT_VALUE, KIND_FLOAT_RATE};
constexpr uint32_t s_recv157[] = {157, CHARRECV_KIND_AGENT, KIND_NAME32, KIND_BYTE8, KIND_TEXT122};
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
constexpr uint32_t s_recv170[] = {170};
constexpr uint32_t s_recv171[] = {171, CHARRECV_KIND_AGENT, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv172[] = {172, KIND_LOCATION, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv173[] = {173, CHARRECV_KIND_AGENT, KIND_INDEX};
constexpr uint32_t s_recv174[] = {174, KIND_NAME32};
constexpr uint32_t s_recv175[] = {175, KIND_PLAYER16, CHARRECV_KIND_VALUE8};
constexpr uint32_t s_recv176[] = {176, KIND_PLAYER16, KIND_TARGET_PLAYER16};
constexpr uint32_t s_recv177[] = {177, KIND_PET_AGENT, KIND_OWNER_AGENT, KIND_NAME32, CHARRECV_KIND_VALUE,
    CHARRECV_KIND_VALUE, CHARRECV_KIND_AI_MODE};
constexpr uint32_t s_recv178[] = {178, KIND_PET_AGENT};
constexpr uint32_t s_recv179[] = {179, KIND_PET_AGENT, KIND_NAME32};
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
constexpr uint32_t s_recv209[] = {209, CHARRECV_KIND_AGENT, KIND_SKILL16, KIND_COPY};
constexpr uint32_t s_recv210[] = {210, LIST_FIELDS(128)};
constexpr uint32_t s_recv211[] = {211};
constexpr uint32_t s_recv212[] = {212};
constexpr uint32_t s_recv213[] = {213, KIND_TARGET_SKILL16, KIND_SOURCE_SKILL16, KIND_SOURCE_COPY};
constexpr uint32_t s_recv214[] = {214, LIST_FIELDS(8)};
constexpr uint32_t s_recv215[] = {215, LIST_FIELDS(4)};
constexpr uint32_t s_recv216[] = {216, CHARRECV_KIND_AGENT, KIND_HOTKEY8, KIND_SKILL16, KIND_COPY};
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
constexpr uint32_t s_recv232[] = {232, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT,
    KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT, KIND_STAT,
    KIND_STAT, KIND_STAT};
constexpr uint32_t s_recv233[] = {233, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv234[] = {234, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv235[] = {235, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv236[] = {236, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv237[] = {237, KIND_STAT, KIND_DELTA};
constexpr uint32_t s_recv238[] = {238, KIND_BITS, KIND_MASK};
constexpr uint32_t s_recv239[] = {239, CHARRECV_KIND_AGENT, KIND_STATUS};
constexpr uint32_t s_recv240[] = {240, CHARRECV_KIND_AGENT, KIND_STATUS};
constexpr uint32_t s_recv241[] = {241, KIND_TEAM_TOKEN};
constexpr uint32_t s_recv242[] = {242, KIND_TRACK_ID, KIND_FLAGS, KIND_TIER, KIND_NAME8};
constexpr uint32_t s_recv243[] = {243, KIND_PLAYER16, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv244[] = {244, KIND_TITLE_ID, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv245[] = {245, KIND_TITLE_ID, KIND_TITLE_WORD, KIND_TITLE_WORD,
    KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD, KIND_TITLE_WORD,
    KIND_TITLE_WORD, KIND_NAME8, KIND_DESCRIPTION8};
constexpr uint32_t s_recv246[] = {246, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv247[] = {247, CHARRECV_KIND_AGENT};
constexpr uint32_t s_recv248[] = {248, LIST_FIELDS(16)};
constexpr uint32_t s_recv249[] = {249, LIST_FIELDS(32)};
constexpr uint32_t s_recv250[] = {250, KIND_LOCATION_BIT16, CHARRECV_KIND_VALUE, CHARRECV_KIND_VALUE};
constexpr uint32_t s_recv251[] = {251, KIND_EFFECT_COUNT, KIND_EFFECT_MODE};
constexpr uint32_t s_recv252[] = {252, KIND_NAME32, KIND_BYTE8};

// ---------------------------------------------------------------------------
// Handlers.

CharCliRecvOps s_ops = *CharCliGetRecvOps();

// Reads the unpacked fields of a message in order.
class CRecvReader {
public:
    explicit CRecvReader(const void* message)
            : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    uint32_t Word() {
        uint32_t value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    float Float() {
        float value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    const wchar_t* Text(unsigned chars) {
        const wchar_t* const text = reinterpret_cast<const wchar_t*>(m_at);
        m_at += chars * sizeof(wchar_t);
        return text;
    }
    const uint32_t* List(unsigned room, uint32_t* count) {
        *count = Word();
        const uint32_t* const values = reinterpret_cast<const uint32_t*>(m_at);
        m_at += room * sizeof(uint32_t);
        return values;
    }
    const uint8_t* Bytes(unsigned room, uint32_t* count) {
        *count = Word();
        const uint8_t* const bytes = m_at;
        m_at += room;
        return bytes;
    }

private:
    const uint8_t* m_at;
};

int Recv48(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    const uint32_t value6 = in.Word();
    s_ops.CharCliOnAcctNameData(name, value1, value2, value3, value4, value5, value6);
    return 1;
}

int Recv49(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    s_ops.CharCliOnAcctName(name);
    return 1;
}

int Recv50(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    const uint32_t value6 = in.Word();
    s_ops.CharCliOnAcctValues(value1, value2, value3, value4, value5, value6);
    return 1;
}

int Recv51(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const text = in.Text(64);
    s_ops.CharCliOnServerString(text);
    return 1;
}

int Recv52(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t agent = in.Word();
    s_ops.CharCliOnPartyValue(player, agent);
    return 1;
}

int Recv53(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t floatValue2 = in.Word();
    s_ops.CharCliOnAgentFloats(agent, floatValue, floatValue2);
    return 1;
}

int Recv54(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t sequence = in.Word();
    s_ops.CharAttribOnAck(agent, sequence);
    return 1;
}

int Recv55(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsAvailable = in.Word();
    const uint32_t pointsTotal = in.Word();
    s_ops.CharAttribOnCreate(agent, pointsAvailable, pointsTotal);
    return 1;
}

int Recv56(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsAvailable = in.Word();
    s_ops.CharAttribOnPointsAvail(agent, pointsAvailable);
    return 1;
}

int Recv57(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t pointsTotal = in.Word();
    s_ops.CharAttribOnPointsTotal(agent, pointsTotal);
    return 1;
}

int Recv59(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t attribute = in.Word();
    const uint32_t base = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharAttribOnSetOne(agent, attribute, base, value);
    return 1;
}

int Recv60(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const text = in.Text(8);
    const wchar_t* const text2 = in.Text(128);
    const uint32_t byte = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnNotice(text, text2, byte, value);
    return 1;
}

int Recv61(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnAgentRemove(agent);
    return 1;
}

int Recv62(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t targetAgent = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    s_ops.BuffSourceAdd(targetAgent, agent, skill, value, buffId);
    return 1;
}

int Recv63(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t buffId = in.Word();
    s_ops.BuffSourceRemove(agent, buffId);
    return 1;
}

int Recv64(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    s_ops.BuffTargetAdd(agent, sourceAgent, skill, value, buffId);
    return 1;
}

int Recv65(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    const uint32_t duration = in.Word();
    s_ops.BuffTargetAddTimed(agent, skill, value, buffId, duration);
    return 1;
}

int Recv66(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    const uint32_t duration = in.Word();
    s_ops.BuffTargetExtendTimed(agent, value, buffId, duration);
    return 1;
}

int Recv67(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t buffId = in.Word();
    s_ops.BuffTargetRemove(agent, buffId);
    return 1;
}

int Recv68(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    s_ops.CharCliOnFloatPair(floatA, floatB);
    return 1;
}

int Recv69(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    const uint32_t agent = in.Word();
    s_ops.CharCliOnFloatPairAgent(floatA, floatB, agent);
    return 1;
}

int Recv70(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    s_ops.CharCliOnFloatPairPoint(floatA, floatB, position);
    return 1;
}

int Recv71(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t byte = in.Word();
    s_ops.CharCliOnAgentByte(agent, byte);
    return 1;
}

int Recv72(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    const uint32_t flags = in.Word();
    const wchar_t* const name = in.Text(8);
    const wchar_t* const objective = in.Text(8);
    const wchar_t* const logText = in.Text(8);
    const uint32_t logValue = in.Word();
    s_ops.CharCliOnQuestAdd(quest, position, map, flags, name, objective, logText, logValue);
    return 1;
}

int Recv73(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    s_ops.CharCliOnQuestDone(quest);
    return 1;
}

int Recv74(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(64, &listCount);
    s_ops.CharCliOnQuestDoneBits(listCount, list);
    return 1;
}

int Recv75(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    const wchar_t* const text = in.Text(128);
    const wchar_t* const text2 = in.Text(128);
    s_ops.CharCliOnQuestDescription(quest, text, text2);
    return 1;
}

int Recv76(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    s_ops.CharCliOnQuestMarker(quest, position, map);
    return 1;
}

int Recv77(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnCompletionReward(value, value2, value3);
    return 1;
}

int Recv79(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    const uint32_t flags = in.Word();
    const wchar_t* const name = in.Text(8);
    const wchar_t* const objective = in.Text(8);
    const wchar_t* const logText = in.Text(8);
    const uint32_t logValue = in.Word();
    s_ops.CharCliOnQuestInfo(quest, flags, name, objective, logText, logValue);
    return 1;
}

int Recv80(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    s_ops.CharCliOnQuestMarkerMove(quest, position, map);
    return 1;
}

int Recv81(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    s_ops.CharCliOnQuestRemove(quest);
    return 1;
}

int Recv82(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    s_ops.CharCliOnQuestActive(quest, position, map);
    return 1;
}

int Recv83(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t quest = in.Word();
    const wchar_t* const text = in.Text(128);
    s_ops.CharCliOnQuestSummary(quest, text);
    return 1;
}

int Recv85(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t monsterIndex = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t appearance = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t profession = in.Word();
    const uint32_t level = in.Word();
    const wchar_t* const name = in.Text(8);
    s_ops.CharCliOnMonsterClass(monsterIndex, value, value2, value3, appearance, value4, profession,
                                level, name);
    return 1;
}

int Recv87(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t index = in.Word();
    const wchar_t* const name = in.Text(32);
    s_ops.CharCliOnPlayerCharName(index, name);
    return 1;
}

int Recv89(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t index = in.Word();
    s_ops.CharCliOnPlayerRemove(index);
    return 1;
}

int Recv90(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t clientFlags = in.Word();
    s_ops.CharCliOnClientFlags(clientFlags);
    return 1;
}

int Recv91(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t secondAgent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentLink(agent, secondAgent, value);
    return 1;
}

int Recv92(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const text = in.Text(122);
    s_ops.CharCliOnMessageTextPiece(text);
    return 1;
}

int Recv93(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t channel = in.Word();
    s_ops.CharCliOnPlayerMessage(player, channel);
    return 1;
}

int Recv94(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const wchar_t* const name = in.Text(8);
    s_ops.CharCliOnAgentMessage(agent, value, name);
    return 1;
}

int Recv95(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const wchar_t* const senderName = in.Text(32);
    const wchar_t* const tag = in.Text(6);
    s_ops.CharCliOnNamedMessage(value, senderName, tag);
    return 1;
}

int Recv96(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnPlayerNotice(player, value);
    return 1;
}

int Recv99(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t hotkey = in.Word();
    const uint32_t on = in.Word();
    s_ops.CharCliSkillOnSlotFlag(agent, hotkey, on);
    return 1;
}

int Recv100(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t mask = in.Word();
    s_ops.CharCliSkillOnSlotFlags(agent, mask);
    return 1;
}

int Recv101(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    s_ops.CommandMoveToPoint(agent, position);
    return 1;
}

int Recv102(const void* message, void*) {
    CRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    s_ops.CharCliOnObjectivePoint(position);
    return 1;
}

int Recv103(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnActivate(agent, skill, copy);
    return 1;
}

int Recv104(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliSkillOnActivateEnd(agent);
    return 1;
}

int Recv105(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t fileId = in.Word();
    s_ops.CharCliOnPreloadFile(fileId);
    return 1;
}

int Recv106(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnScaledValue(value, value2);
    return 1;
}

int Recv107(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnCompletionRewardB(value, value2, value3);
    return 1;
}

int Recv108(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t item = in.Word();
    const uint32_t item2 = in.Word();
    s_ops.CharCliOnEquipPair(agent, item, item2);
    return 1;
}

int Recv109(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t item0 = in.Word();
    const uint32_t item1 = in.Word();
    const uint32_t item2 = in.Word();
    const uint32_t item3 = in.Word();
    const uint32_t item4 = in.Word();
    const uint32_t item5 = in.Word();
    const uint32_t item6 = in.Word();
    const uint32_t item7 = in.Word();
    const uint32_t item8 = in.Word();
    s_ops.CharCliOnEquipAll(agent, item0, item1, item2, item3, item4, item5, item6, item7, item8);
    return 1;
}

int Recv110(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t slot = in.Word();
    const uint32_t item = in.Word();
    s_ops.CharCliOnEquipOne(agent, slot, item);
    return 1;
}

int Recv111(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t byte = in.Word();
    s_ops.CharCliOnPartyFormationFlag(byte);
    return 1;
}

int Recv112(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnHenchmanAdd(agent);
    return 1;
}

int Recv113(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t hero = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t inventoryId = in.Word();
    const uint32_t aiMode = in.Word();
    s_ops.HeroActivate(hero, agent, inventoryId, aiMode);
    return 1;
}

int Recv116(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.HeroDeactivate(agent);
    return 1;
}

int Recv117(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t hero = in.Word();
    s_ops.HeroDisable(hero);
    return 1;
}

int Recv118(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t hero = in.Word();
    s_ops.HeroEnable(hero);
    return 1;
}

int Recv120(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t hero = in.Word();
    const uint32_t valueB = in.Word();
    s_ops.HeroSetValueB(hero, valueB);
    return 1;
}

int Recv121(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t hintId = in.Word();
    const wchar_t* const text = in.Text(8);
    const uint32_t seconds = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnHint(hintId, text, seconds, value, value2);
    return 1;
}

int Recv122(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnValueE0(value);
    return 1;
}

int Recv123(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnCharacterValue(value);
    return 1;
}

int Recv124(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t inventoryId = in.Word();
    s_ops.CharCliOnIgnoredValue(inventoryId);
    return 1;
}

int Recv125(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const wchar_t* const text = in.Text(128);
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnRecordA1(value, text, value2, value3);
    return 1;
}

int Recv127(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const text = in.Text(122);
    s_ops.CharCliOnDialogTextPiece(text);
    return 1;
}

int Recv128(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnDialogText(agent);
    return 1;
}

int Recv129(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    s_ops.CharCliOnSkillNotice(agent, skill);
    return 1;
}

int Recv130(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentNotice(agent, kind, value);
    return 1;
}

int Recv131(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(16, &listCount);
    s_ops.CharCliOnListAppend0(listCount, list);
    return 1;
}

int Recv132(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnListFlush0(value);
    return 1;
}

int Recv133(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnListFlushPairs(value);
    return 1;
}

int Recv135(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.AvManagerReusableRemove(value);
    return 1;
}

int Recv137(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(64, &listCount);
    s_ops.CharCliOnMapInitData(listCount, list);
    return 1;
}

int Recv138(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnMapInitStart(value, value2, value3);
    return 1;
}

int Recv139(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnMapExplore(value, value2);
    return 1;
}

int Recv140(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t marker = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const wchar_t* const label = in.Text(8);
    s_ops.CharCliOnMarkerSet(marker, position, value1, value2, value3, label);
    return 1;
}

int Recv141(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t marker = in.Word();
    s_ops.CharCliOnMarkerRemove(marker);
    return 1;
}

int Recv142(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t marker = in.Word();
    const uint32_t value1 = in.Word();
    s_ops.CharCliOnMarkerValue1(marker, value1);
    return 1;
}

int Recv143(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t marker = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnMarkerValue3(marker, value3);
    return 1;
}

int Recv146(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t counter = in.Word();
    s_ops.CharCliOnAgentCounter(agent, counter);
    return 1;
}

int Recv148(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t mission = in.Word();
    const uint32_t flags = in.Word();
    s_ops.CharCliOnMissionBit(mission, flags);
    return 1;
}

int Recv149(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    s_ops.CharCliOnCompletionRecord(value, value2, value3, value4, value5);
    return 1;
}

int Recv150(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t medal = in.Word();
    const wchar_t* const text = in.Text(128);
    s_ops.CharCliOnCompletion(medal, text);
    return 1;
}

int Recv151(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnCompletionEntry(kind, value, value2, value3);
    return 1;
}

int Recv152(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t mission = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnMissionMark(mission, value);
    return 1;
}

int Recv153(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t infoOverride = in.Word();
    s_ops.CharCliOnAgentLook(agent, infoOverride);
    return 1;
}

int Recv154(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const name = in.Text(32);
    s_ops.CharCliOnAgentName(agent, name);
    return 1;
}

int Recv155(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t morale = in.Word();
    s_ops.MoraleSet(agent, morale);
    return 1;
}

int Recv156(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t floatRate = in.Word();
    s_ops.CharCliOnAgentPoolMax(agent, floatValue, floatRate);
    return 1;
}

int Recv157(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const name = in.Text(32);
    const uint32_t byte = in.Word();
    const wchar_t* const text = in.Text(122);
    s_ops.CharCliOnValues0C(agent, name, byte, text);
    return 1;
}

int Recv159(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentValue(kind, agent, sourceAgent, value);
    return 1;
}

int Recv160(const void* message, void*) {
    CRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    s_ops.CharCliOnAgentView160(position, agent, value, value2, value3);
    return 1;
}

int Recv162(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t sourceAgent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentFloat(kind, agent, sourceAgent, value);
    return 1;
}

int Recv163(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t floatValue = in.Word();
    const uint32_t index = in.Word();
    const uint32_t value = in.Word();
    const uint32_t byte = in.Word();
    s_ops.CharCliOnAgentPointValue(agent, position, floatValue, index, value, byte);
    return 1;
}

int Recv164(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const text = in.Text(122);
    s_ops.CharCliOnValues17(agent, text);
    return 1;
}

int Recv165(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t profession = in.Word();
    const uint32_t profession2 = in.Word();
    s_ops.CharCliOnAgentProfessions(agent, profession, profession2);
    return 1;
}

int Recv166(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnAgentPair(agent, value, value2);
    return 1;
}

int Recv167(const void* message, void*) {
    CRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnMapSound(position, value);
    return 1;
}

int Recv168(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t fileId = in.Word();
    s_ops.CharCliOnAgentFile(agent, fileId);
    return 1;
}

int Recv169(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t teamToken = in.Word();
    const uint32_t index = in.Word();
    s_ops.CharCliOnAgentDisplay(agent, teamToken, index);
    return 1;
}

int Recv170(const void*, void*) {
    s_ops.CharCliOnTextsClear();
    return 1;
}

int Recv173(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t index = in.Word();
    s_ops.CharCliOnAgentClass(agent, index);
    return 1;
}

int Recv174(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    s_ops.CharCliOnOwnPlayerName(name);
    return 1;
}

int Recv175(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnGroupValue(player, value);
    return 1;
}

int Recv176(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t targetPlayer = in.Word();
    s_ops.CharCliOnGroupLeader(player, targetPlayer);
    return 1;
}

int Recv177(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t petAgent = in.Word();
    const uint32_t ownerAgent = in.Word();
    const wchar_t* const name = in.Text(32);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t aiMode = in.Word();
    s_ops.PetAdd(petAgent, ownerAgent, name, value1, value2, aiMode);
    return 1;
}

int Recv178(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t petAgent = in.Word();
    s_ops.PetRemove(petAgent);
    return 1;
}

int Recv179(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t petAgent = in.Word();
    const wchar_t* const name = in.Text(32);
    s_ops.PetRename(petAgent, name);
    return 1;
}

int Recv180(const void* message, void*) {
    CRecvReader in(message);
    uint32_t bytesCount;
    const uint8_t* const bytes = in.Bytes(256, &bytesCount);
    s_ops.CharCliOnPrefData(bytesCount, bytes);
    return 1;
}

int Recv181(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t secondaryBits = in.Word();
    s_ops.OnProfessionSecondaryBits(agent, secondaryBits);
    return 1;
}

int Recv183(const void*, void*) {
    s_ops.CharCliOnFlag146();
    return 1;
}

int Recv184(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const text = in.Text(128);
    const uint32_t value = in.Word();
    s_ops.CharCliOnInfoLine(text, value);
    return 1;
}

int Recv185(const void*, void*) {
    s_ops.CharCliOnInfoClear();
    return 1;
}

int Recv186(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t id = in.Word();
    const uint32_t value = in.Word();
    const wchar_t* const text = in.Text(128);
    s_ops.CharCliOnTextEntry(id, value, text);
    return 1;
}

int Recv187(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t id = in.Word();
    s_ops.CharCliOnTextEntryMark(id);
    return 1;
}

int Recv188(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t id = in.Word();
    const wchar_t* const text = in.Text(128);
    s_ops.CharCliOnTextEntryText(id, text);
    return 1;
}

int Recv189(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnAgentValueShort(agent);
    return 1;
}

int Recv190(const void* message, void*) {
    CRecvReader in(message);
    uint32_t scoreDataCount;
    const uint32_t* const scoreData = in.List(64, &scoreDataCount);
    s_ops.CharCliOnScoreListAppend(scoreDataCount, scoreData);
    return 1;
}

int Recv191(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const wchar_t* const text = in.Text(128);
    const wchar_t* const text2 = in.Text(128);
    s_ops.CharCliOnValues158(value, value2, value3, text, text2);
    return 1;
}

int Recv192(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t sliceCount = in.Word();
    const uint32_t columnsetMask = in.Word();
    s_ops.CharCliOnScores(sliceCount, columnsetMask);
    return 1;
}

int Recv193(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t sliceIndex = in.Word();
    const uint32_t columnsetMask = in.Word();
    s_ops.CharCliOnScoreUpdate(sliceIndex, columnsetMask);
    return 1;
}

int Recv194(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnDialogValue(kind, value);
    return 1;
}

int Recv195(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnDialogAgent(agent);
    return 1;
}

int Recv196(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const wchar_t* const text = in.Text(122);
    s_ops.CharCliOnDialogButton(kind, text);
    return 1;
}

int Recv197(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t byte = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnDialogNotice(byte, value);
    return 1;
}

int Recv199(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnDialogPair(kind, value, value2);
    return 1;
}

int Recv200(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t byte = in.Word();
    s_ops.CharCliOnDialogByte(kind, byte);
    return 1;
}

int Recv201(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t floatValue = in.Word();
    s_ops.CharCliOnDialogFloatList(kind, floatValue);
    return 1;
}

int Recv202(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    s_ops.CharCliOnDialogFlagList(kind);
    return 1;
}

int Recv203(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t byte = in.Word();
    s_ops.CharCliOnDialogClose(byte);
    return 1;
}

int Recv204(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t byte = in.Word();
    const uint32_t byte2 = in.Word();
    s_ops.CharCliOnDialogKinded(kind, value, byte, byte2);
    return 1;
}

int Recv205(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnDialogCost(value, value2);
    return 1;
}

int Recv206(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t amount = in.Word();
    s_ops.CharCliSkillOnAdrenalineGain(agent, amount);
    return 1;
}

int Recv207(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliSkillOnAdrenalineClear(agent);
    return 1;
}

int Recv208(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliSkillOnAdrenalineSet(agent, skill, copy, value);
    return 1;
}

int Recv209(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnAdrenalineSpend(agent, skill, copy);
    return 1;
}

int Recv210(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(128, &listCount);
    s_ops.CharCliSkillOnOwnedSkillBytes(listCount, list);
    return 1;
}

int Recv211(const void*, void*) {
    s_ops.CharCliOnListFlushSkills();
    return 1;
}

int Recv212(const void*, void*) {
    s_ops.CharCliOnSkillListDone();
    return 1;
}

int Recv213(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t targetSkill = in.Word();
    const uint32_t sourceSkill = in.Word();
    const uint32_t sourceCopy = in.Word();
    s_ops.CharCliSkillOnReplace(targetSkill, sourceSkill, sourceCopy);
    return 1;
}

int Recv214(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(8, &listCount);
    s_ops.CharCliOnListAppend0(listCount, list);
    return 1;
}

int Recv215(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(4, &listCount);
    s_ops.CharCliOnListAppend1(listCount, list);
    return 1;
}

int Recv216(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t hotkey = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnHotkeySet(agent, hotkey, skill, copy);
    return 1;
}

int Recv217(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    uint32_t skillsCount;
    const uint32_t* const skills = in.List(8, &skillsCount);
    uint32_t copiesCount;
    const uint32_t* const copies = in.List(8, &copiesCount);
    const uint32_t createFlag = in.Word();
    s_ops.CharCliSkillOnBarSet(agent, skillsCount, skills, copiesCount, copies, createFlag);
    return 1;
}

int Recv218(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(128, &listCount);
    s_ops.CharCliSkillOnOwnedSkills(listCount, list);
    return 1;
}

int Recv219(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t skill = in.Word();
    const uint32_t copies = in.Word();
    s_ops.CharCliSkillOnSkillAdd(skill, copies);
    return 1;
}

int Recv220(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t skill = in.Word();
    const uint32_t copies = in.Word();
    s_ops.CharCliSkillOnSkillCopies(skill, copies);
    return 1;
}

int Recv221(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t skill = in.Word();
    s_ops.CharCliSkillOnSkillRemove(skill);
    return 1;
}

int Recv222(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnPrefReset(agent, value);
    return 1;
}

int Recv223(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t listSelector = in.Word();
    uint32_t numbersCount;
    const uint32_t* const numbers = in.List(16, &numbersCount);
    s_ops.CharCliOnListAppend(listSelector, numbersCount, numbers);
    return 1;
}

int Recv224(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnListFlushBoth(value);
    return 1;
}

int Recv225(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnPendingRemove(agent, skill, copy);
    return 1;
}

int Recv226(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnPendingRemove(agent, skill, copy);
    return 1;
}

int Recv228(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t seconds = in.Word();
    s_ops.CharCliSkillOnRechargeStart(agent, skill, copy, seconds);
    return 1;
}

int Recv229(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnRechargeEnd(agent, skill, copy);
    return 1;
}

int Recv230(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    s_ops.CharCliSkillOnDisable(agent, skill, copy);
    return 1;
}

int Recv231(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t total = in.Word();
    const uint32_t remaining = in.Word();
    s_ops.CharCliSkillOnRecharge(agent, skill, copy, total, remaining);
    return 1;
}

int Recv232(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t stat0 = in.Word();
    const uint32_t stat1 = in.Word();
    const uint32_t stat2 = in.Word();
    const uint32_t stat3 = in.Word();
    const uint32_t stat4 = in.Word();
    const uint32_t stat5 = in.Word();
    const uint32_t stat6 = in.Word();
    const uint32_t stat7 = in.Word();
    const uint32_t stat8 = in.Word();
    const uint32_t stat9 = in.Word();
    const uint32_t stat10 = in.Word();
    const uint32_t stat11 = in.Word();
    const uint32_t stat12 = in.Word();
    const uint32_t stat13 = in.Word();
    const uint32_t stat14 = in.Word();
    s_ops.CharCliOnStats(stat0, stat1, stat2, stat3, stat4, stat5, stat6, stat7, stat8, stat9,
                         stat10, stat11, stat12, stat13, stat14);
    return 1;
}

int Recv233(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnStatExtra0(value);
    return 1;
}

int Recv234(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnStatExtra1(value);
    return 1;
}

int Recv235(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnStatExtra2(value);
    return 1;
}

int Recv236(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    s_ops.CharCliOnStatExtra3(value);
    return 1;
}

int Recv237(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t stat = in.Word();
    const uint32_t delta = in.Word();
    s_ops.CharCliOnStatDelta(stat, delta);
    return 1;
}

int Recv238(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t bits = in.Word();
    const uint32_t mask = in.Word();
    s_ops.CharCliOnVisFlags(bits, mask);
    return 1;
}

int Recv239(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t status = in.Word();
    s_ops.CharCliOnAgentStatus(agent, status);
    return 1;
}

int Recv240(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t status = in.Word();
    s_ops.CharCliOnAgentStatusSet(agent, status);
    return 1;
}

int Recv241(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t teamToken = in.Word();
    s_ops.CharCliOnTeamToken(teamToken);
    return 1;
}

int Recv242(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t trackId = in.Word();
    const uint32_t flags = in.Word();
    const uint32_t tier = in.Word();
    const wchar_t* const name = in.Text(8);
    s_ops.CharCliOnTitleTrack(trackId, flags, tier, name);
    return 1;
}

int Recv243(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnPlayerValue(player, value);
    return 1;
}

int Recv244(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t titleId = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnTitleValue(titleId, value);
    return 1;
}

int Recv245(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t titleId = in.Word();
    const uint32_t word1 = in.Word();
    const uint32_t word2 = in.Word();
    const uint32_t word3 = in.Word();
    const uint32_t word4 = in.Word();
    const uint32_t word5 = in.Word();
    const uint32_t word6 = in.Word();
    const uint32_t word7 = in.Word();
    const uint32_t word8 = in.Word();
    const wchar_t* const name = in.Text(8);
    const wchar_t* const description = in.Text(8);
    s_ops.CharCliOnTitle(titleId, word1, word2, word3, word4, word5, word6, word7, word8, name,
                         description);
    return 1;
}

int Recv246(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnPairBB(value, value2);
    return 1;
}

int Recv247(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    s_ops.CharCliOnAgentForget(agent);
    return 1;
}

int Recv248(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(16, &listCount);
    s_ops.CharCliOnListAppend1(listCount, list);
    return 1;
}

int Recv249(const void* message, void*) {
    CRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(32, &listCount);
    s_ops.CharCliOnLocationBits(listCount, list);
    return 1;
}

int Recv250(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t locationBit = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    s_ops.CharCliOnLocationBit(locationBit, value, value2);
    return 1;
}

int Recv251(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t effectCount = in.Word();
    const uint32_t effectMode = in.Word();
    s_ops.CharCliOnEffectCount(effectCount, effectMode);
    return 1;
}

int Recv252(const void* message, void*) {
    CRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    const uint32_t byte = in.Word();
    s_ops.CharCliOnNamedValue(name, byte);
    return 1;
}

int Recv58(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    uint32_t count;
    const uint32_t* const data = in.List(CHAR_RECV_ATTRIB_WORDS, &count);
    // Three equal parts: ids, bases, values; a remainder is left out.
    const uint32_t n = count / 3;
    s_ops.CharAttribOnSetAll(agent, n, data, data + n, data + 2 * n);
    return 1;
}

int Recv86(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t index = in.Word();
    uint32_t count;
    const uint32_t* const values = in.List(MONSTER_COMPOSITE_MAX_DWORDS, &count);
    ASSERT_TEXT(count <= MONSTER_COMPOSITE_MAX_DWORDS,
                "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    uint32_t copy[MONSTER_COMPOSITE_MAX_DWORDS] = {};
    memcpy(copy, values, count * sizeof(uint32_t));
    s_ops.CharCliOnMonsterValues(index, count, copy);
    return 1;
}

int Recv88(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t playerIndex = in.Word();
    const uint32_t agent = in.Word();
    CharRecvPlayer info = {};
    info.appearance = in.Word();
    info.primaryProfession = CharDataAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, info.appearance);
    info.secondaryProfession = in.Word();
    info.flags = in.Word();
    (void)in.Word();  // not passed
    const wchar_t* const name = in.Text(32);
    s_ops.CharCliOnPlayerAdd(playerIndex, agent, info, name);
    return 1;
}

int Recv97(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t aiMode = in.Word();
    s_ops.HeroSetAiMode(agent, aiMode);
    s_ops.PetSetAiMode(agent, aiMode);
    return 1;
}

int Recv98(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t targetAgent = in.Word();
    s_ops.HeroSetTarget(agent, targetAgent);
    s_ops.PetSetTarget(agent, targetAgent);
    return 1;
}

// The first eight fields of messages 114 and 115.
CharRecvHeroData ReadHeroData(CRecvReader* in) {
    CharRecvHeroData data = {};
    data.hero = in->Word();
    data.level = in->Word();
    data.primaryProfession = in->Word();
    data.secondaryProfession = in->Word();
    data.valueA = in->Word();
    data.valueB = in->Word();
    data.valueC = in->Word();
    data.disabled = in->Word();
    return data;
}

int Recv114(const void* message, void*) {
    CRecvReader in(message);
    CharRecvHeroData data = ReadHeroData(&in);
    data.name = L"";
    s_ops.HeroDataAdd(data);
    return 1;
}

int Recv115(const void* message, void*) {
    CRecvReader in(message);
    CharRecvHeroData data = ReadHeroData(&in);
    data.lookSource = in.Word();
    for (uint32_t& word : data.look)
        word = in.Word();
    for (uint32_t& word : data.dye)
        word = in.Word();
    data.name = in.Text(32);
    s_ops.HeroDataAdd(data);
    return 1;
}

int Recv119(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t count = in.Word();
    ASSERT(count <= CHAR_RECV_HERO_ENTRIES);
    uint32_t* records = nullptr;
    if (count) {
        const size_t bytes = count * CHAR_RECV_HERO_RECORD_WORDS * sizeof(uint32_t);
        records = static_cast<uint32_t*>(MEM_ALLOC(bytes, MEM_FLAG_ZERO));
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t* const record = records + k * CHAR_RECV_HERO_RECORD_WORDS;
        record[0] = in.Word();  // hero
        record[2] = 20;
        record[3] = in.Word();  // profession
        record[5] = in.Word();
        record[6] = in.Word();
        if (in.Word())
            record[8] |= 2;
    }
    s_ops.CharCliOnTriple(value, count, records);
    if (records)
        MemFree(records);
    return 1;
}

int Recv134(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value0 = in.Word();
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    uint32_t groups[3][5];
    for (auto& group : groups) {
        for (uint32_t& word : group)
            word = in.Word();
    }
    s_ops.AvManagerReusableAdd(value0, value1, value2, groups[0], groups[1], groups[2]);
    return 1;
}

int Recv136(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t value = in.Word();
    uint32_t vec3[3];
    for (uint32_t& word : vec3)
        word = in.Word();
    float position[2];
    position[0] = in.Float();
    position[1] = in.Float();
    s_ops.AvManagerReusableUpdate(value, vec3, position);
    return 1;
}

int32_t SignExtend16(uint32_t half) {
    return (int32_t)(int16_t)(uint16_t)half;
}

int Recv144(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    uint32_t knotCount;
    const uint32_t* const knotData = in.List(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, &knotCount);
    ASSERT_TEXT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
                "message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    CharMsgKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t k = 0; k < knotCount; ++k) {
        uint32_t knot;
        memcpy(&knot, knotData + k, sizeof(knot));
        knots[k].x = SignExtend16(knot & 0xFFFF);
        knots[k].y = SignExtend16(knot >> 16);
    }
    s_ops.CharCliOnQuad(player, value, knotCount, knots);
    return 1;
}

int Recv145(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t packed = in.Word();
    const uint32_t value = in.Word();
    const CharMsgKnot point = {SignExtend16(packed & 0xFFFF), SignExtend16(packed >> 16)};
    s_ops.CharCliOnPairValue(&point, value);
    return 1;
}

int Recv147(const void* message, void*) {
    CRecvReader in(message);
    uint32_t counts[5];
    const uint32_t* lists[5];
    for (unsigned k = 0; k < 5; ++k)
        lists[k] = in.List(CHAR_RECV_MISSION_WORDS, &counts[k]);
    s_ops.CharCliOnMissionBits(4 * counts[0], lists[0], 4 * counts[1], lists[1], 4 * counts[2],
                               lists[2], 4 * counts[3], lists[3], 4 * counts[4], lists[4]);
    return 1;
}

int Recv158(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentValue(kind, agent, 0, value);
    return 1;
}

int Recv161(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    s_ops.CharCliOnAgentFloat(kind, agent, 0, value);
    return 1;
}

int Recv171(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    s_ops.ObserverObserveAgent(agent, value);
    if (value)
        s_ops.AvSelectAgent(agent);
    return 1;
}

int Recv172(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t location = in.Word();
    const uint32_t value = in.Word();
    s_ops.ObserverObserveLocation(location, value);
    s_ops.AvSelectAgent(0);
    return 1;
}

int Recv182(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t primaryProfession = in.Word();
    const uint32_t secondaryProfession = in.Word();
    const uint32_t flags = in.Word();
    s_ops.ProfessionSet(agent, primaryProfession, secondaryProfession, flags);
    s_ops.CharAttribOnProfessionsChanged(agent);
    return 1;
}

int Recv198(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    uint32_t count;
    const uint32_t* const numbers = in.List(CHAR_RECV_DIALOG_NUMBERS, &count);
    ASSERT(count <= CHAR_RECV_DIALOG_NUMBERS);
    uint32_t copy[CHAR_RECV_DIALOG_NUMBERS] = {};
    memcpy(copy, numbers, count * sizeof(uint32_t));
    s_ops.CharCliOnDialogList(kind, value, count, copy);
    return 1;
}

// The controlled character's uses were added when they were made.
int Recv227(const void* message, void*) {
    CRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    if (agent && agent == CharCliAgentGetControlled())
        return 1;
    s_ops.CharCliSkillOnPendingAdd(agent, skill, copy);
    return 1;
}

#define ROW(id) \
    { s_recv##id, sizeof(s_recv##id) / sizeof(s_recv##id[0]), Recv##id }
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
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == CHAR_RECV_MESSAGES,
              "one row per server message");

}  // namespace

void CharCliSetTestHooks(const CharCliRecvOps* ops) {
    s_ops = ops ? *ops : *CharCliGetRecvOps();
}

const MsgRecvRow* ICharMsgGetRecvRows(unsigned* count) {
    ASSERT(count);
    *count = CHAR_RECV_MESSAGES;
    return s_recvRows;
}

#undef LIST_FIELDS
#undef BYTES_FIELDS
