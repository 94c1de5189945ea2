// The dye window (Dye): the player drops an item of the own character on a
// preview of the character and up to four dye items into four slots; the
// window shows the mixed colour on the character, explains with a warning
// line why a combination cannot be applied, and asks the item client to
// dye when "Apply" is pressed. The rules are pure functions of the slot
// dyes and the item, below. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t GM_DYE_SLOTS = 4;

// The create parameter (may be null).
struct GmDyeParam {
    uint32_t dyeId;   // the dye of "Dye1", or 0
    uint32_t itemId;  // the item to dye, or 0
};

enum : uint32_t {
    GM_DYE_CHILD_APPLY = 0,
    GM_DYE_CHILD_CANCEL = 1,
    GM_DYE_CHILD_SLOT_FIRST = 2,  // "Dye1" to "Dye4": 2 to 5
    GM_DYE_CHILD_PREVIEW = 6,
    GM_DYE_CHILD_WARNING = 8,
};

// Warning texts (text 1: none).
enum : uint32_t {
    GM_DYE_TEXT_NONE = 1,
    GM_DYE_TEXT_NO_ITEM = 56451,
    GM_DYE_TEXT_NO_DYE = 56450,
    GM_DYE_TEXT_MIXED_WITH_PLAIN = 56400,
    GM_DYE_TEXT_ONE_COLOR = 56453,
    GM_DYE_TEXT_SAME_COLORS = 56452,
};
constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;

// The drag types a dye slot takes: an item of the bags, a dye of another slot.
constexpr uint32_t GM_DYE_DRAG_ITEM = 5;
constexpr uint32_t GM_DYE_DRAG_SLOT = 2;

// ---------------------------------------------------------------------------
// The rules.

// The mix of the slots' dye components (0: empty slot): each 4-bit colour
// id from the lowest nibble up shifted in from the right, zero nibbles
// adding nothing, cut to 16 bits (the last four colours).
uint32_t GmDyeMix(const uint32_t components[GM_DYE_SLOTS]);
// Per colour id (the nibbles of packed, from the lowest), the count modulo
// 4 in the 2-bit field at bit 2 x colour id; 0 for 0.
uint32_t GmDyeColorSignature(uint32_t packed);
// The warning text of the first rule that holds, GM_DYE_TEXT_NONE when
// none does ("Apply" enabled). itemColors: the item's 16-bit colour word.
uint32_t GmDyeWarning(bool hasItem, const uint32_t components[GM_DYE_SLOTS], uint32_t itemFlags,
                      uint32_t itemColors);
// The preview's background: the colours of the mix's nibbles on material
// 0 averaged per channel, alpha 255; 0xFF808080 for a mix of 0. Colour
// ids past the colour table are left out.
uint32_t GmDyeMixColor(uint32_t mix);
// The doll view showing an equip slot (0 -> 7 ... 6 -> 13, 7 -> 9, 8 ->
// 11); false for other slots.
bool GmDyePreviewView(uint32_t equipSlot, uint32_t* view);

// Whether an item can be dyed: known, its data flags lack 0x200, it is no
// dye (type 10), and its inventory is the controlled character's.
bool GmDyeCanDyeItem(uint32_t itemId);

// ---------------------------------------------------------------------------
// The window and its children.

enum : uint32_t {
    GM_DYE_SLOT_MSG_EMPTY = 77,    // empties the slot without a notification
    GM_DYE_SLOT_MSG_GET_DYE = 78,  // out: uint32_t
    GM_DYE_PREVIEW_MSG_SET_MIX = 84,   // param: the mix as a value
    GM_DYE_PREVIEW_MSG_GET_ITEM = 85,  // out: uint32_t
    GM_DYE_PREVIEW_MSG_GET_COLOR = 86, // out: uint32_t, the background colour given
};
enum : uint32_t {
    GM_DYE_SLOT_NOTIFY_DYE = FRAME_NOTIFY_EX,           // param: the new dye id (0: emptied)
    GM_DYE_PREVIEW_NOTIFY_ITEM = FRAME_NOTIFY_EX + 2,   // param: the dropped item id
};

// Base procedure CtlDefDlgProc; the opener subclasses it with UiCtlDlgProc.
int DyeProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmDyeSlotProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmDyePreviewProc(const FrameMsgHdr* hdr, void* param, void* out);
// The window's mix and dyes (for its tests).
uint32_t GmDyeGetMix(uint32_t window);
uint32_t GmDyeGetSlotDye(uint32_t window, uint32_t slot);
