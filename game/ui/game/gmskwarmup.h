// The skill warm-up bar (the controlled character's activations) and the
// skill monitor (other agents' skills, one panel per agent, the manually
// selected agent's shown), driven by the agent view's and the character
// client's activation messages. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Activation messages: {agent, skill}, and for a start {agent, skill,
// float seconds}.
enum : uint32_t {
    UI_MSG_SKILL_ACTIVATION_END = 0x10000024,
    UI_MSG_SKILL_INSTANT = 0x10000025,
    UI_MSG_SKILL_INTERRUPTED = 0x10000026,
    UI_MSG_SKILL_ACTIVATION_START = 0x10000027,
    UI_MSG_AGENT_VIEW_GONE = 0x10000008,  // agent as a value
};
struct SkillActivationMsg {
    uint32_t agentId;
    uint32_t skillId;
    float seconds;  // the start only
};

// Child codes: the warm-up bar's entries, the monitor's agent panels, a
// panel's instant and activation entries.
enum : uint32_t {
    SKILL_WARMUP_ENTRY_FIRST = 0x1000000,
    SKILL_WARMUP_ENTRY_TERM = 0x1FFFFFF,
    CHILD_MONITOR_FIRST = 0x1000000,
    CHILD_MONITOR_TERM = 0x1FFFFFF,
    CHILD_FAST_BOOST_FIRST = 0x1000000,
    CHILD_FAST_BOOST_TERM = 0x1FFFFFF,
    CHILD_WARMUP_FIRST = 0x2000000,
    CHILD_WARMUP_TERM = 0x2FFFFFF,
};

int SkillWarmupProc(const FrameMsgHdr* hdr, void* param, void* out);
int SkillMonitorProc(const FrameMsgHdr* hdr, void* param, void* out);
int SkillMonitorAgentProc(const FrameMsgHdr* hdr, void* param, void* out);
