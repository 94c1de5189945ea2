// Agent values and floats of server messages 158, 159, 161 and 162: the
// pools, extra values and pending effect parameters they set, and the agent
// view's reaction to each kind. Game thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
    CHAR_MSG_AGENT_VALUE_48 = 0x10000025,  // {agent, value}
};

constexpr uint32_t CHAR_VALUE_KINDS = 67;  // kinds above 66 reach no view
constexpr uint32_t CHAR_VALUE_SOURCES = 5; // source index of kinds 14 and 15

void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t value);
void CharCliOnAgentFloat(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t bits);

// The agent of the last agent value of kind 64 (0 until one arrives).
uint32_t CharCliGetLastValue64Agent();
