// The trade cart: a row of seven item slots that shows one side of a player
// trade. The own cart takes items dropped from the carried bags (a stack
// asks first how many through the item split dialog) and gives them back on
// a double click or a drag elsewhere; the partner's cart is read-only. The
// cart only shows and reports: the trade window turns its reports into
// trade requests. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t TRADE_CART_SLOTS = 7;

// Creation style: the cart is read-only from the start.
constexpr uint32_t GM_TRADE_CART_STYLE_READ_ONLY = 0x1000;

// One filled slot, and the record of messages 70 and notifications 6 and 7.
struct GmTradeCartItem {
    uint32_t itemId;
    uint32_t quantity;
};

enum : uint32_t {
    GM_TRADE_CART_CHILD_SUMMARY = 0,  // markup text: the names of the items
    GM_TRADE_CART_CHILD_SLOTS = 1,    // frame list of the slots (item codes 0 to 6)
};

enum : uint32_t {
    // param: const GmTradeCartItem*; into the next free slot, not as the
    // player's add. A full cart ignores it.
    GM_TRADE_CART_MSG_ADD = 70,
    // Confirms the player's last add.
    GM_TRADE_CART_MSG_CONFIRM = 71,
    // Empties every slot; each item leaves with notification 7.
    GM_TRADE_CART_MSG_CLEAR = 72,
    // param: the item id as a value: takes that item out again without a
    // notification (an add the server refused); 0: the last filled slot's.
    GM_TRADE_CART_MSG_UNDO_ADD = 73,
    GM_TRADE_CART_MSG_SET_READ_ONLY = 74,  // param: bool as a value
    GM_TRADE_CART_MSG_SET_LOCKED = 75,     // param: bool as a value; nothing leaves a locked cart
};

enum : uint32_t {
    GM_TRADE_CART_NOTIFY_ADDED = FRAME_NOTIFY_EX,        // param: const GmTradeCartItem*, the player's add
    GM_TRADE_CART_NOTIFY_REMOVED = FRAME_NOTIFY_EX + 1,  // param: const GmTradeCartItem*
};

int GmTradeCartProc(const FrameMsgHdr* hdr, void* param, void* out);
// A slot of the cart, on the item image control.
int GmTradeCartSlotProc(const FrameMsgHdr* hdr, void* param, void* out);

// What the cart holds, in slot order (for the trade window's tests and
// pictures): the number of filled slots, and slot index's item ({0, 0}
// past them).
uint32_t GmTradeCartGetCount(uint32_t cart);
GmTradeCartItem GmTradeCartGetSlot(uint32_t cart, uint32_t index);
bool GmTradeCartIsReadOnly(uint32_t cart);
