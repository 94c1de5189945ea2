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
