// The game view's tool tips that other windows attach to their frames.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create record of a skill's tool tip.
struct TipSkillMsgCreate {
    uint32_t skillId;        // not 0
    uint32_t tipSkillFlags;  // GM_TIP_SKILL_FLAG_*: at most one
    uint32_t powerType;      // GM_TIP_SKILL_POWER_*
    uint32_t agentId;        // whose rank (power type 0)
    uint32_t rank;           // power type 2
};
static_assert(sizeof(TipSkillMsgCreate) == 5 * sizeof(uint32_t));
// A hint line after the description: one naming the key that suppresses
// the game view's actions, or the one that tells how to enable a hero's
// skill.
enum : uint32_t {
    GM_TIP_SKILL_FLAG_SHOW_HINT = 0x1,
    FLAG_SHOW_ENABLE_AI_HINT = 0x2,
};
// The ranks described: the agent's own, the whole range, one given rank.
enum : uint32_t {
    GM_TIP_SKILL_POWER_AGENT = 0,
    GM_TIP_SKILL_POWER_RANGE = 1,
    GM_TIP_SKILL_POWER_RANK = 2,
};
// Children of the skill tool tip: the stat icons (code = stat type, below
// GM_CTL_SKILL_STAT_TYPES), the description and the name.
enum : uint32_t {
    GM_TIP_SKILL_CHILD_DESCRIPTION = 11,
    GM_TIP_SKILL_CHILD_NAME = 12,
};
int GmTipSkillProc(const FrameMsgHdr* hdr, void* param, void* out);

// The item tool tips' create records (nameFlags go to the item name
// builder unchanged).
struct GmTipItemParams {
    uint32_t itemId;  // or the PvP item or unlock index
    uint32_t nameFlags;
};
struct GmTipItemCountParams {
    uint32_t itemId;
    uint32_t count;
    uint32_t nameFlags;
};
int GmTipItemProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmTipItemCountProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmTipPvpItemProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmTipPvpUnlockProc(const FrameMsgHdr* hdr, void* param, void* out);
struct GmTipItemStackParams {
    uint32_t itemId;
    uint32_t stackSize;  // non-zero
    uint32_t nameFlags;
};
int GmTipItemStackProc(const FrameMsgHdr* hdr, void* param, void* out);
struct GmTipItemPairParams {
    uint32_t itemId;
    uint32_t secondItemId;
    uint32_t nameFlags;
};
int GmTipItemPairProc(const FrameMsgHdr* hdr, void* param, void* out);

// Children of the item tool tips.
enum : uint32_t {
    GM_TIP_ITEM_CHILD_DESCRIPTION = 0,
    GM_TIP_ITEM_CHILD_NAME = 1,
    GM_TIP_ITEM_CHILD_STACK = 2,
    GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION = 2,
    GM_TIP_ITEM_CHILD_SECOND_NAME = 3,
};
// Tip style: the requirements are judged against the level of the agent
// that holds the item.
constexpr uint32_t GM_TIP_STYLE_OWNER_LEVEL = 0x1000;

// The element tool tip of the material storage cells; create parameter: a
// pointer to the element index (below ITEM_ELEMENTS).
int GmTipElementProc(const FrameMsgHdr* hdr, void* param, void* out);
