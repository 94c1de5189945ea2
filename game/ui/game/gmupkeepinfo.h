// The upkeep information tip: the tooltip of an upkeep entry of the effects
// bar, naming the skill, the agent the upkeep lies on and a fixed line.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct GmUpkeepInfoCreate {
    uint32_t buffId;
    uint32_t skillId;
    uint32_t agentId;  // the agent the upkeep lies on
};
static_assert(sizeof(GmUpkeepInfoCreate) == 3 * sizeof(uint32_t));

enum : uint32_t {
    GM_UPKEEP_INFO_CHILD_SKILL = 0,
    GM_UPKEEP_INFO_CHILD_AGENT = 1,
    GM_UPKEEP_INFO_CHILD_LINE = 2,
};

int GmUpkeepInfoProc(const FrameMsgHdr* hdr, void* param, void* out);
