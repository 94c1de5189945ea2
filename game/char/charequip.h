// Equipment changes of character agents (server messages 108-110) and the
// sounds at map points (message 167). Game thread only.
#pragma once

#include <cstdint>

#include "game/char/charrecv.h"

enum : uint32_t {
    CHAR_MSG_BUNDLE_TAKEN = 0x10000031,    // {agent, item}
    CHAR_MSG_BUNDLE_DROPPED = 0x10000032,  // {agent}
};

constexpr uint32_t CHAR_AURA_NONE = 44;

void CharCliOnEquipPair(uint32_t agent, uint32_t item0, uint32_t item1);  // 108
void CharCliOnEquipAll(uint32_t agent, uint32_t item0, uint32_t item1, uint32_t item2,
                       uint32_t item3, uint32_t item4, uint32_t item5, uint32_t item6,
                       uint32_t item7, uint32_t item8);                   // 109
// A prop above 8 is logged and dropped.
void CharCliOnEquipOne(uint32_t agent, uint32_t prop, uint32_t item);     // 110
void CharCliOnMapSound(const CharRecvPoint& point, uint32_t fileId);      // 167
