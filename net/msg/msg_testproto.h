// The test protocol of the message connection's tests and fuzz target: one
// row per shape, every field type. The test peers hold the same table
// (tools/peers/msgproto.py), and msg_vectors.inc is worked out from it.
#pragma once

#include <cstdint>

#include "net/msg/msgdesc.h"

namespace msgtest {

constexpr uint32_t F(MsgField type, uint32_t exponent = 0, uint32_t count = 0) {
    return MsgFieldWord(type, exponent, count);
}

constexpr uint32_t TEST_PROTOCOL = 9;
const uint32_t s_m1[] = {1};
const uint32_t s_m2[] = {2, F(MSG_FIELD_DWORD_ALT), F(MSG_FIELD_DWORD), F(MSG_FIELD_DWORD2),
                         F(MSG_FIELD_DWORD3)};
const uint32_t s_m3[] = {3, F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_INT, 0, 2), F(MSG_FIELD_INT, 0, 3),
                         F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT_ALT, 0, 2)};
const uint32_t s_m4[] = {4, F(MSG_FIELD_BLOB, 0, 5), F(MSG_FIELD_BLOB_ALT, 0, 3)};
const uint32_t s_m5[] = {5, F(MSG_FIELD_VAR_COUNT, 0, 10), F(MSG_FIELD_VAR_BLOB),
                         F(MSG_FIELD_VAR_COUNT, 2, 4), F(MSG_FIELD_VAR_BLOB_ALT)};
const uint32_t s_m6[] = {6, F(MSG_FIELD_STRING, 1, 32), F(MSG_FIELD_STRING, 1, 2)};
const uint32_t s_m7[] = {7, F(MSG_FIELD_DWORD), F(MSG_FIELD_STRUCT, 0, 1), F(MSG_FIELD_INT, 0, 2),
                         F(MSG_FIELD_STRING, 1, 4)};
const uint32_t s_m8[] = {8, F(MSG_FIELD_STRUCT, 0, 128), F(MSG_FIELD_DWORD),
                         F(MSG_FIELD_VAR_COUNT, 1, 3), F(MSG_FIELD_VAR_BLOB)};
const uint32_t s_m10[] = {10, F(MSG_FIELD_VAR_COUNT, 0, 500), F(MSG_FIELD_VAR_BLOB)};
const uint32_t s_m200[] = {200, F(MSG_FIELD_DWORD)};

}  // namespace msgtest
