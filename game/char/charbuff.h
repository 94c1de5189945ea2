// Buffs of the agents: those on an agent (targets) and those it maintains on
// others (sources), keyed by the server's buff id. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
    CHAR_MSG_BUFF_TARGET_ADDED = 0x10000055,    // {agent, BuffTarget*}
    CHAR_MSG_BUFF_TARGET_EXTENDED = 0x10000056, // {buff id, value, duration}
    CHAR_MSG_BUFF_TARGET_REMOVED = 0x10000057,  // parameter: the buff id
    CHAR_MSG_BUFF_SOURCE_ADDED = 0x10000062,    // {agent, BuffSource*}
    CHAR_MSG_BUFF_SOURCE_REMOVED = 0x10000063,  // {agent, buff id}
};

struct BuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t targetAgent;
};

struct BuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t sourceAgent;  // 0 for a timed buff
    float duration;        // seconds; 0 for a maintained buff
    uint32_t startTime;    // client clock when added or extended; 0 when maintained
};

struct BuffState {
    uint32_t agent = 0;
    TArray<BuffSource> sources;  // by buff id
    TArray<BuffTarget> targets;  // by buff id
};

template <class T>
struct CharBuffAddedMsg {
    uint32_t agent;
    const T* record;
};

struct CharBuffExtendedMsg {
    uint32_t buffId;
    uint32_t value;
    float duration;
};

// Server messages 62-67 and 247; misses are logged and change nothing.
void BuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                   uint32_t buffId);                                               // 62
void BuffSourceRemove(uint32_t agent, uint32_t buffId);                            // 63
void BuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                   uint32_t buffId);                                               // 64
void BuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                        uint32_t durationBits);                                    // 65
void BuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId,
                           uint32_t durationBits);                                 // 66
void BuffTargetRemove(uint32_t agent, uint32_t buffId);                            // 67
void BuffStateRemove(uint32_t agent);                                              // 247

// The next record of the agent (cursor from 0); null without a state or at
// the end.
const BuffSource* BuffSourceEnum(uint32_t agent, unsigned* cursor);
const BuffTarget* BuffTargetEnum(uint32_t agent, unsigned* cursor);
