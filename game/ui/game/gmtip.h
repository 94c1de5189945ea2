// The game view's tool tips that other windows attach to their frames.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create record of a skill's tool tip.
struct GmTipSkillParams {
    uint32_t skillId;
    uint32_t value;
    uint32_t flags;
    uint32_t agentId;
    uint32_t extra;
};
int GmTipSkillProc(const FrameMsgHdr* hdr, void* param, void* out);
