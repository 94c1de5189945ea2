// The item image control: one item as a square icon with its slot
// background, frame, marks, key label, stack count and a waiting sign while
// its art is still downloading.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t GM_CTL_ITEM_TYPES = 3;
enum : uint32_t {
    GM_CTL_ITEM_TYPE_ITEM = 0,
    GM_CTL_ITEM_TYPE_PVP_ITEM = 1,
    GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2,
    GM_CTL_ITEM_TYPE_NONE = 3,
};

enum : uint32_t {
    GM_CTL_ITEM_FLAG_NO_BACKGROUND = 0x1,
    GM_CTL_ITEM_FLAG_BARE = 0x2,
    GM_CTL_ITEM_FLAG_HIGHLIGHT = 0x4,
    GM_CTL_ITEM_FLAG_DIMMED = 0x8,
    GM_CTL_ITEM_FLAG_STACK_COUNT = 0x20,
    GM_CTL_ITEM_FLAG_MARK_A = 0x40,
    GM_CTL_ITEM_FLAG_MARK_B = 0x80,
    GM_CTL_ITEM_FLAG_TIP_ABOVE = 0x100,
    GM_CTL_ITEM_FLAG_PLACEHOLDER = 0x200,
    GM_CTL_ITEM_FLAG_NO_TIP = 0x400,
    GM_CTL_ITEM_FLAG_FRAME_ALT = 0x800,
    GM_CTL_ITEM_FLAG_BACKGROUND_ALT = 0x1000,
};

struct GmCtlItemImageCreateParam {
    uint32_t flags;
    uint32_t aux;     // dye colour of a PvP item
    uint32_t itemId;  // item id, PvP item index or PvP unlock index; 0 = empty
    uint32_t type;    // GM_CTL_ITEM_TYPE_*
};

// Message 75's record.
struct GmCtlItemImageItem {
    uint32_t aux;
    uint32_t itemId;
    uint32_t type;
};

struct GmCtlItemImageSize {
    float width;
    float height;
};

enum : uint32_t {
    GM_CTL_ITEM_MSG_GET_ITEM = 70,         // out: item id
    GM_CTL_ITEM_MSG_GET_STACK_COUNT = 71,  // out: the count shown
    GM_CTL_ITEM_MSG_SET_STACK_COUNT = 72,  // param: count (at most 250) or -1
    GM_CTL_ITEM_MSG_SET_FLAGS = 73,        // param: flags
    GM_CTL_ITEM_MSG_SET_KEY = 74,          // param: key code (0 = none)
    GM_CTL_ITEM_MSG_SET_ITEM = 75,         // param: const GmCtlItemImageItem*
    GM_CTL_ITEM_MSG_SET_SIZE = 76,         // param: const GmCtlItemImageSize*
};

constexpr uint32_t ITEM_MODELS = 10;
constexpr uint32_t ITEM_STACK_SIZE_MAX = 250;

int GmCtlItemImageProc(const FrameMsgHdr* hdr, void* param, void* out);
