// The skill stat control: one of a skill's figures (costs, activation,
// recharge and the like) as a small icon with its number, as the skill
// tooltip shows them. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The stat types; the create record names one.
enum : uint32_t {
    GM_CTL_SKILL_STAT_ADRENALINE = 1,
    GM_CTL_SKILL_STAT_ENERGY = 3,
    GM_CTL_SKILL_STAT_SACRIFICE = 4,
    GM_CTL_SKILL_STAT_ACTIVATION = 5,
    GM_CTL_SKILL_STAT_RECHARGE = 6,
    GM_CTL_SKILL_STAT_UPKEEP = 7,
    GM_CTL_SKILL_STAT_EXTRA_COST = 9,
    GM_CTL_SKILL_STAT_TYPES = 10,
};

struct GmCtlSkStatCreate {
    uint32_t skillId;
    uint32_t statType;  // below GM_CTL_SKILL_STAT_TYPES
};

int GmCtlSkStatProc(const FrameMsgHdr* hdr, void* param, void* out);
