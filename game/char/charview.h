// Agent messages whose visible effect belongs to the agent view (53, 71,
// 146, 156, 160, 163, 165, 166, 168, 189, 239, 240), with the state the
// character client keeps of them (pools, status words, agent counters), and
// the files the server asks to have at hand (105). With the synthetic client
// flag the agent view is told nothing; the state still changes. Game thread
// only.
#pragma once

#include <cstdint>

#include "game/char/charrecv.h"

enum : uint32_t {
    CHAR_MSG_AGENT_REBUILT = 0x10000007,  // value: the controlled agent
    CHAR_MSG_AGENT_COUNTER = 0x10000046,       // {agent, counter}
};

constexpr uint32_t CHAR_PRELOAD_FLAGS = 0x14;  // download flags of a preloaded file
constexpr uint32_t CHAR_AGENT_DEF_CHAR = 1;
constexpr uint32_t CHAR_AGENT_DEF_GADGET = 2;
constexpr uint32_t CHAR_STATUS_POOLS_OFF = 0x10;  // status bit: pools empty and still

void CharCliOnAgentFloats(uint32_t agent, uint32_t floatBits, uint32_t floatBits2);      // 53
void CharCliOnAgentByte(uint32_t agent, uint32_t byte);                                 // 71
void CharCliOnPreloadFile(uint32_t fileId);                                             // 105
void CharCliOnAgentCounter(uint32_t agent, uint32_t counter);                           // 146
void CharCliOnAgentPoolMax(uint32_t agent, uint32_t floatBits, uint32_t rateBits);      // 156
void CharCliOnAgentView160(const CharRecvPoint& point, uint32_t agent, uint32_t value,
                           uint32_t value2, uint32_t value3);                           // 160
// An agent without a synchronous copy is dropped with a log line.
void CharCliOnAgentPointValue(uint32_t agent, const CharRecvPoint& point, uint32_t floatBits,
                              uint32_t index, uint32_t value, uint32_t byte);           // 163
void CharCliOnAgentProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);   // 165
void CharCliOnAgentPair(uint32_t agent, uint32_t value, uint32_t value2);               // 166
// A file id without an archive path is dropped with a log line.
void CharCliOnAgentFile(uint32_t agent, uint32_t fileId);                               // 168
void CharCliOnAgentValueShort(uint32_t agent);                                          // 189
void CharCliOnAgentStatus(uint32_t agent, uint32_t status);                             // 239
void CharCliOnAgentStatusSet(uint32_t agent, uint32_t status);                          // 240

// The agent's counter (message 146), 0 when it has none.
uint32_t CharCliAgentGetCounter(uint32_t agent);
// Forgets the agent's counter (message 247).
void CharCliAgentForgetCounter(uint32_t agent);
