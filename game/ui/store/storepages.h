// The store frame's children and which of them each page state shows: the
// child table (child code = row), the layout form of each state, and the
// plan that the state machine carries out on a change of state (shown or
// faded out, focused, enabled). Children are never destroyed by a change of
// state: a hidden page keeps its contents. Constant tables; any thread.
#pragma once

#include <cstdint>

#include "game/ui/store/storetheme.h"

enum : uint32_t {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE_PAYMENT = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_STORE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_CHILD_COUNT = 21,
    // Made on demand.
    STORE_CHILD_LEAVE_QUESTION = 22,
    STORE_CHILD_PURCHASE_WAIT = 23,
    STORE_CHILD_ACCOUNT_WAIT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_CHECKOUT_MESSAGE = 26,
    STORE_CHILD_ERROR_ACCOUNT = 27,
    STORE_CHILD_ERROR_DATA = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_OPEN = 30,
    STORE_CHILD_ERROR_PHONE = 31,
};

constexpr uint32_t STORE_NO_NEXT = 0xFFFFFFFF;
constexpr float STORE_PAGE_FADE_SECONDS = 0.25f;

struct StoreChildRow {
    const wchar_t* name;    // the frame name
    uint32_t states;        // bit s: shown in state s
    int32_t layer;
    bool focus;             // takes the focus when shown
    bool needsNext;         // enabled only while the state has a next link
    bool pageFrame;         // gets the store's page frame pushed on
};
extern const StoreChildRow s_storeChildren[STORE_CHILD_COUNT];

// The layout form of a state after "Store-Base" (null: none).
constexpr const wchar_t* STORE_FORM_BASE = L"Store-Base";
const wchar_t* StoreStateForm(uint32_t state);

// What a change to a state does to one child.
struct StoreChildPlan {
    bool shown;    // faded in (made first when missing); else faded out and disabled
    bool focus;    // shown and takes the focus
    bool enabled;  // shown and enabled
};
// The plan of child `code` in `state` with the state's next link `next`
// (STORE_NO_NEXT: none). Asserts the state and the code.
StoreChildPlan StoreChildPlanFor(uint32_t state, uint32_t next, uint32_t code);
// Whether the state broadcasts STORE_MSG_ACCOUNT_SHOWN when applied.
bool StoreStateShowsAccount(uint32_t state);

// What the store frame does when the cart changed or a page came up, to keep
// its checkout in step with the cart: a cart with no entries, or with an
// entry whose count is 0, cannot go to checkout.
struct StoreCheckoutPlan {
    bool goBack;           // leave the checkout page (its cart went empty)
    bool refreshCheckout;  // message 71 to the checkout page
    bool clearNext;        // the state's next link := none
    int32_t navBarCheckout;  // -1: nothing; else message 73 to the cart panel with 0 or 1
    uint32_t setNext;      // STORE_NO_NEXT: nothing; else the state's next link := this
    bool resetLogin;       // login-complete := 0 and message 70 to the link page
};
// accountMode: 0 no store account linked, 1 login or creation under way, 2
// linked.
StoreCheckoutPlan StoreCheckoutPlanFor(uint32_t state, bool cartEmpty, bool cartHasZeroCount,
                                       uint32_t accountMode);

// What the store frame does with a reply of the auth server (the event code
// and the reply's bytes), and the account mode after it. Replies whose
// values are out of range are refused with a log line (StoreDataRead,
// StorePurchaseRead) and shown as the failed reply of their kind; the page
// state stays as it is.
enum StoreReplyAction : uint32_t {
    STORE_REPLY_IGNORE,          // not a store reply
    STORE_REPLY_GET_DATA,        // the store is open, its account linked: ask the store data
    STORE_REPLY_GET_DATA_UNLINKED,  // open without a linked store account
    STORE_REPLY_ERROR_ACCOUNT,   // error dialog 27 (kind 55)
    STORE_REPLY_ERROR_OPEN,      // error dialog 30 (kind 55, result 11)
    STORE_REPLY_ERROR_DATA,      // error dialog 28 (kind 56)
    STORE_REPLY_ERROR_PURCHASE,  // error dialog 29 (kind 59)
    STORE_REPLY_STORE_DATA,      // the cart takes the store data
    STORE_REPLY_PURCHASED,       // the purchase went through
};
struct StoreReplyPlan {
    StoreReplyAction action;
    uint32_t accountMode;  // after the reply
};
constexpr uint32_t STORE_RESULT_NO_ACCOUNT = 176;  // the store opened without a linked store account
constexpr uint32_t STORE_RESULT_OPEN_REFUSED = 11;
StoreReplyPlan StoreReplyPlanFor(uint32_t eventCode, const void* data, uint32_t bytes, uint32_t accountMode);
