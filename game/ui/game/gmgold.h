// Money in the game's windows: the gold display (GmGoldProc), which shows an
// amount as platinum and gold with coin icons, may follow the carried or
// the storage gold and warns when an amount is more than the player has;
// and the gold edit (GmGoldEditProc), which takes an amount in separate
// platinum and gold fields between a minimum and a maximum, where the
// maximum may follow the gold the player may move. 1000 gold are shown as
// one platinum. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The most gold a character carries and the most the storage holds.
constexpr uint32_t GM_GOLD_CARRIED_MAX = 100000;
constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000;

// What may go from the carried gold into storage: min(carried, storage
// room); what may come out of storage: min(storage, carrying room).
uint32_t GmGoldGetDepositLimit(uint32_t carried, uint32_t storage);
uint32_t GmGoldGetWithdrawLimit(uint32_t carried, uint32_t storage);
// The same for the player's gold now.
uint32_t GmGoldGetDepositLimit();
uint32_t GmGoldGetWithdrawLimit();

// ---------------------------------------------------------------------------
// Gold display.

enum : uint32_t {
    GM_GOLD_STYLE_LEFT = 0x1000,           // laid out from the left edge (else right-aligned)
    GM_GOLD_STYLE_ALWAYS_PLAT = 0x2000,    // the platinum part even below 1000
    GM_GOLD_STYLE_NO_DRAG = 0x4000,        // the coins cannot be dragged
    GM_GOLD_STYLE_CARRIED = 0x8000,        // shows and follows the carried gold
    GM_GOLD_STYLE_STORAGE = 0x10000,       // shows and follows the storage gold
    GM_GOLD_STYLE_AFFORD = 0x20000,        // warns above the carried gold
    GM_GOLD_STYLE_AFFORD_ACCOUNT = 0x40000,// warns above carried plus storage gold
    GM_GOLD_STYLE_SINGLE = 0x80000,        // one gold number with the label
};

enum : uint32_t {
    GM_GOLD_CHILD_GOLD_ICON = 0,
    GM_GOLD_CHILD_PLAT_ICON = 1,
    GM_GOLD_CHILD_GOLD_TEXT = 2,
    GM_GOLD_CHILD_PLAT_TEXT = 3,
    GM_GOLD_CHILD_LABEL = 4,
};

enum : uint32_t {
    GM_GOLD_MSG_SET_AMOUNT = FRAME_MSG_EX,  // param: the amount as a value
};

// The parent learns that a drag of the coins ended (param: the frame
// system's drag-end record).
constexpr uint32_t GM_GOLD_NOTIFY_DRAG_END = FRAME_NOTIFY_EX;

// The drag types of the coins.
constexpr uint32_t GM_GOLD_DRAG_CARRIED = 3;
constexpr uint32_t GM_GOLD_DRAG_STORAGE = 4;

// The colours of the numbers: plain and the warning.
constexpr uint32_t GM_GOLD_COLOR_TEXT = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOR_WARN = 0xFFFC423B;

int GmGoldProc(const FrameMsgHdr* hdr, void* param, void* out);
// A coin of the display: child style 0x1000 drags carried, 0x2000 storage
// gold; neither: disabled.
int GmGoldIconProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Gold edit.

enum : uint32_t {
    GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000,   // maximum: GmGoldGetDepositLimit
    GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000,  // maximum: GmGoldGetWithdrawLimit
    GM_GOLD_EDIT_STYLE_CARRIED = 0x4000,   // maximum: the carried gold
};

enum : uint32_t {
    GM_GOLD_EDIT_CHILD_EDIT_GOLD = 0,
    GM_GOLD_EDIT_CHILD_EDIT_PLAT = 1,
    GM_GOLD_EDIT_CHILD_ICON_GOLD = 2,
    GM_GOLD_EDIT_CHILD_ICON_PLAT = 3,
    GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4,
    GM_GOLD_EDIT_CHILD_SPIN_PLAT = 5,
};

enum : uint32_t {
    GM_GOLD_EDIT_MSG_FOLLOW = FRAME_MSG_EX,           // param: bool as a value
    GM_GOLD_EDIT_MSG_GET_VALUE = FRAME_MSG_EX + 1,    // out: uint32_t
    GM_GOLD_EDIT_MSG_GET_MAXIMUM = FRAME_MSG_EX + 2,  // out: uint32_t
    GM_GOLD_EDIT_MSG_SET_VALUE = FRAME_MSG_EX + 3,    // param: the value, clamped
    GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM = FRAME_MSG_EX + 4,
    GM_GOLD_EDIT_MSG_SET_MAXIMUM = FRAME_MSG_EX + 5,  // param: the maximum as a value
    GM_GOLD_EDIT_MSG_SET_MINIMUM = FRAME_MSG_EX + 6,  // param: the minimum as a value
};

enum : uint32_t {
    GM_GOLD_EDIT_NOTIFY_VALUE = FRAME_NOTIFY_EX,          // param: the value
    GM_GOLD_EDIT_NOTIFY_MAXIMUM = FRAME_NOTIFY_EX + 1,    // param: the maximum
    GM_GOLD_EDIT_NOTIFY_BELOW_MIN = FRAME_NOTIFY_EX + 2,  // the maximum fell below the minimum
};

int GmGoldEditProc(const FrameMsgHdr* hdr, void* param, void* out);
