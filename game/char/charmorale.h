// Morale of the agents as the server reports it (message 155). Game thread
// only.
#pragma once

#include <cstdint>

enum : uint32_t {
    CHAR_MSG_MORALE = 0x10000047,  // {agent, value}
};

struct CharMoraleEntry {
    uint32_t agent;
    int32_t value;
};

void MoraleSet(uint32_t agent, uint32_t value);
// 0 for an agent without a morale message.
int32_t MoraleGet(uint32_t agent);
void MoraleClear();
