// The player trade window (DlgTrade): a view and a driver of the trade the
// trade client keeps. Every change the player makes becomes one trade
// request, and the window waits for that request's result before it allows
// the next; the partner's side arrives as the trade client's broadcasts.
// The game view opens it on TRADE_MSG_OPENED. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create parameter: request flag 1 when the partner asks to trade (the
// window opens with the prompt), 0 when the trade is open.
struct GmTradeParam {
    uint32_t requestFlag;
    uint32_t partnerId;
};

enum : uint32_t {
    TRADE_STATE_NONE = 0,        // the partner asks to trade; only the prompt is shown
    TRADE_STATE_OFFER = 1,       // the player composes the own offer
    TRADE_STATE_OFFERED = 2,     // the own offer (items and gold) is submitted
    TRADE_STATE_ACCEPTED = 3,    // the player accepted the trade
    TRADE_STATE_COMPLETING = 4,  // the server carries out the exchange; nothing changes any more
    TRADE_STATE_CANCELLED = 5,   // the cancel request succeeded; the window closes at once
};

enum : uint32_t {
    GM_TRADE_CHILD_BTN_MODIFY = 0,
    GM_TRADE_CHILD_BTN_CANCEL = 1,
    GM_TRADE_CHILD_BTN_ACCEPT = 2,
    GM_TRADE_CHILD_TXT_PARTNER_OFFER = 3,
    GM_TRADE_CHILD_TXT_PARTNER_STATUS = 4,
    GM_TRADE_CHILD_TXT_WARN_MODIFIED = 5,
    GM_TRADE_CHILD_TXT_PLAYER_OFFER = 6,
    GM_TRADE_CHILD_CART_PARTNER = 7,
    GM_TRADE_CHILD_CART_PLAYER = 8,
    GM_TRADE_CHILD_GOLD_PARTNER = 9,
    GM_TRADE_CHILD_GOLD_PLAYER = 10,
    GM_TRADE_CHILD_CONFIRM = 11,
    GM_TRADE_CHILD_TXT_PROMPT = 12,
    GM_TRADE_CHILD_BTN_DECLINE = 13,
    GM_TRADE_CHILD_BTN_VIEW = 14,
};

enum : uint32_t {
    GM_TRADE_MSG_PRESS_VIEW = 70,   // presses "BtnView" while the prompt is shown
    GM_TRADE_MSG_IS_VIEWED = 71,    // out: uint32_t, 1 once the trade view is open
    GM_TRADE_MSG_GET_PARTNER = 72,  // out: uint32_t, the partner's player id
};

enum : uint32_t {
    GM_TRADE_NOTIFY_ENDED = FRAME_NOTIFY_EX,       // a trade whose view was open ended
    GM_TRADE_NOTIFY_VIEWED = FRAME_NOTIFY_EX + 1,  // the player opened the view from the prompt
};

// The window's texts and sounds (coded text ids, archive file ids).
enum : uint32_t {
    GM_TRADE_TEXT_TITLE = 1099,
    GM_TRADE_TEXT_RECEIVED = 1100,
    GM_TRADE_TEXT_GIVEN = 1101,
    GM_TRADE_TEXT_PARTNER_EVENT = 1103,
    GM_TRADE_TEXT_ABORTED = 1113,
    GM_TRADE_SOUND_DONE = 134909,
    GM_TRADE_SOUND_ABORTED = 134907,
};

// The chat channel of the window's local lines.
constexpr uint32_t GM_TRADE_CHAT_CHANNEL = 10;

// Base procedure CtlDefDlgProc; the opener subclasses it with UiCtlDlgProc.
int DlgTradeProc(const FrameMsgHdr* hdr, void* param, void* out);
