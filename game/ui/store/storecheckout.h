// The checkout page: the cart's lines, the card panel with the payment
// options of the server's subtotal reply, the billing panel, the totals and
// a note. It asks for a subtotal whenever the cart may have changed, tells
// the store frame whether it is complete, fills the checkout record on
// submission and expires after 600 s without a change. Card data never
// leave the page except into that record; the card fields are emptied after
// a purchase and when the page goes. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    STORE_CHECKOUT_CHILD_LINES = 0,
    STORE_CHECKOUT_CHILD_CARD = 1,
    STORE_CHECKOUT_CHILD_BILLING = 2,
    STORE_CHECKOUT_CHILD_TOTALS = 3,
    STORE_CHECKOUT_CHILD_NOTE = 4,
    STORE_CHECKOUT_CHILD_ERROR = 6,
};
// Messages to the page (the store frame's): 70 fill the record (out:
// StoreCheckoutRecord*), 71 the cart may have changed; and its flags
// (tests, out: uint32_t).
enum : uint32_t {
    STORE_CHECKOUT_MSG_FILL = 70,
    STORE_CHECKOUT_MSG_CART = 71,
    STORE_CHECKOUT_MSG_GET_FLAGS = 90,
};
// The completeness flags.
enum : uint32_t {
    STORE_CHECKOUT_FLAG_BILLING = 1,
    STORE_CHECKOUT_FLAG_CARD = 2,
    STORE_CHECKOUT_FLAG_SUBTOTAL = 4,
    STORE_CHECKOUT_FLAG_COUNTS = 8,
    STORE_CHECKOUT_COMPLETE = 15,
};
enum : uint32_t {
    STORE_CHECKOUT_NOTIFY_COMPLETE = 6,  // param: 1 complete, 0 not
    STORE_CHECKOUT_NOTIFY_EXPIRED = 7,
};
enum : uint32_t {
    STORE_CHECKOUT_TIMER_SUBTOTAL = 0,
    STORE_CHECKOUT_TIMER_EXPIRY = 1,
};
constexpr float STORE_CHECKOUT_EXPIRY_SECONDS = 600.0f;
constexpr float STORE_CHECKOUT_RETRY_SECONDS = 1.0f;
constexpr uint32_t STORE_CHECKOUT_KIND_SUBTOTAL = 60;
int StoreCheckoutPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The card panel.
enum : uint32_t {
    STORE_CARD_CHILD_HOLDER = 0,
    STORE_CARD_CHILD_NUMBER = 1,
    STORE_CARD_CHILD_CODE = 2,
    STORE_CARD_CHILD_EXTRA1 = 3,
    STORE_CARD_CHILD_EXTRA2 = 4,
    STORE_CARD_CHILD_EXTRA3 = 5,
    STORE_CARD_CHILD_ISSUE = 6,
    STORE_CARD_CHILD_TITLE = 7,
    STORE_CARD_CHILD_EXPIRY_LABEL = 8,
    STORE_CARD_CHILD_NOTE = 9,
    STORE_CARD_CHILD_START_LABEL = 10,
    STORE_CARD_CHILD_EXPIRY_MONTH = 11,
    STORE_CARD_CHILD_EXPIRY_YEAR = 12,
    STORE_CARD_CHILD_START_MONTH = 13,
    STORE_CARD_CHILD_START_YEAR = 14,
    STORE_CARD_CHILD_NO_START = 15,
    STORE_CARD_CHILD_PICTURE = 16,
    STORE_CARD_CHILD_TYPE_PICTURE = 17,
    STORE_CARD_CHILD_OPTIONS = 18,
};
enum : uint32_t {
    STORE_CARD_MSG_RESET = 70,
    STORE_CARD_MSG_FILL = 71,       // out: StoreCheckoutRecord*
    STORE_CARD_MSG_OPTIONS = 72,    // param: const StoreSubtotalReply*
    STORE_CARD_MSG_GET_OPTION = 90, // tests, out: uint32_t[2] {card type, value} of the selected option
};
int StoreCardPanelProc(const FrameMsgHdr* hdr, void* param, void* out);

// The billing panel.
enum : uint32_t {
    STORE_BILLING_CHILD_STREET = 0,
    STORE_BILLING_CHILD_STREET2 = 1,
    STORE_BILLING_CHILD_CITY = 2,
    STORE_BILLING_CHILD_REGION = 3,
    STORE_BILLING_CHILD_OTHER = 4,
    STORE_BILLING_CHILD_POSTAL = 5,
    STORE_BILLING_CHILD_TITLE = 6,
    STORE_BILLING_CHILD_COUNTRY_LABEL = 7,
    STORE_BILLING_CHILD_STATE_LABEL = 8,
    STORE_BILLING_CHILD_COUNTRIES = 9,
    STORE_BILLING_CHILD_STATES = 10,
};
enum : uint32_t { STORE_BILLING_MSG_FILL = 70 };  // out: StoreCheckoutRecord*
int StoreBillingPanelProc(const FrameMsgHdr* hdr, void* param, void* out);

// The country (or state) list's entries: "__" then the rule tables'
// countries (states), sorted by StoreCountryOrder; the entry of `chosen`
// is selected, else entry `fallback`. Shared with the new-account page.
void StoreFillCountryList(uint32_t list, bool states, uint32_t chosen, uint32_t fallback);
// The index of the entry whose value is `value`, -1 when none.
uint32_t StoreFindListValue(uint32_t list, uint32_t value);
// The value of the selected entry, 0 when none.
uint32_t StoreSelectedValue(uint32_t list);

// The subtotal request (GcApiStoreSetCart), replaceable for tests; null
// restores it.
void IStoreCheckoutSetRequestHook(void (*request)(uint32_t count, const uint32_t* ids, const uint32_t* counts));
