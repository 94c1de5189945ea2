// The store's account pages and its confirmation page. The link page lets
// the player log in to an existing store account or start a new one; a new
// account is described on two pages, personal data first and login data
// second. The pages collect and check what is typed; the store frame sends
// it. Passwords stay in their fields only as long as needed. The
// confirmation page shows the order number and the amounts of a purchase.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The link page ("LinkExisting").
enum : uint32_t {
    STORE_LINK_CHILD_BACKGROUND = 0,
    STORE_LINK_CHILD_LOGIN = 1,
    STORE_LINK_CHILD_CREATE = 2,
    STORE_LINK_CHILD_NAME = 3,
    STORE_LINK_CHILD_PASSWORD = 4,
    STORE_LINK_CHILD_PICTURE = 5,
    STORE_LINK_CHILD_TEXT = 6,
};
enum : uint32_t {
    STORE_LINK_MSG_CLEAR = 70,  // empties the password
    STORE_LINK_MSG_FILL = 71,   // out: StoreLoginRecord*; the password is emptied after
};
constexpr uint32_t STORE_LINK_LABEL_DISABLED = 0xFFA0A0A0;
constexpr uint32_t STORE_LINK_LABEL_ENABLED = 0xFFF0F0F0;
int StoreLinkPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The personal-data page ("CreateNew").
enum : uint32_t {
    STORE_NEW_CHILD_BACKGROUND = 0,
    STORE_NEW_CHILD_COUNTRY = 1,
    STORE_NEW_CHILD_MONTH = 2,
    STORE_NEW_CHILD_DAY = 3,
    STORE_NEW_CHILD_YEAR = 4,
    STORE_NEW_CHILD_STATE = 5,
    STORE_NEW_CHILD_CHOICE1 = 6,
    STORE_NEW_CHILD_CHOICE2 = 7,
    STORE_NEW_CHILD_FIRST_NAME = 8,
    STORE_NEW_CHILD_SECOND_NAME = 9,
    STORE_NEW_CHILD_STREET = 10,
    STORE_NEW_CHILD_STREET2 = 11,
    STORE_NEW_CHILD_CITY = 12,
    STORE_NEW_CHILD_POSTAL = 13,
    STORE_NEW_CHILD_REGION = 14,
    STORE_NEW_CHILD_PHONE = 15,
    STORE_NEW_CHILD_EMAIL = 16,
    STORE_NEW_CHILD_STATE_LABEL = 22,
    STORE_NEW_CHILD_MARKER_FIRST = 23,
};
enum : uint32_t {
    STORE_NEW_BIT_NAMES = 1,
    STORE_NEW_BIT_AGE = 2,
    STORE_NEW_BIT_ADDRESS = 4,
    STORE_NEW_BIT_PHONE = 8,
    STORE_NEW_BIT_EMAIL = 16,
    STORE_NEW_COMPLETE = 31,
};
// Messages: 70 fill (out: StoreAccountRecord*); the requirement bits
// (tests, out: uint32_t).
enum : uint32_t {
    STORE_ACCOUNT_MSG_FILL = 70,
    STORE_ACCOUNT_MSG_GET_BITS = 90,
};
int StoreCreateNewPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The login-data page ("CreateLogin").
enum : uint32_t {
    STORE_LOGIN_CHILD_BACKGROUND = 0,
    STORE_LOGIN_CHILD_CHECK = 1,
    STORE_LOGIN_CHILD_NAME = 2,
    STORE_LOGIN_CHILD_PASSWORD = 3,
    STORE_LOGIN_CHILD_AGAIN = 4,
    STORE_LOGIN_CHILD_FURTHER1 = 5,
    STORE_LOGIN_CHILD_FURTHER2 = 6,
    STORE_LOGIN_CHILD_MARKER_FIRST = 11,
};
enum : uint32_t {
    STORE_LOGIN_BIT_NAME = 1,
    STORE_LOGIN_BIT_PASSWORD = 2,
    STORE_LOGIN_BIT_FURTHER = 4,
    STORE_LOGIN_COMPLETE = 7,
};
int StoreCreateLoginPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The confirmation page ("Confirm"): message 70 with the purchase reply.
enum : uint32_t {
    STORE_CONFIRM_CHILD_SHOP = 0,
    STORE_CONFIRM_CHILD_CLOSE = 1,
    STORE_CONFIRM_CHILD_ORDER = 2,
    STORE_CONFIRM_CHILD_TOTALS = 3,
};
enum : uint32_t { STORE_CONFIRM_MSG_SHOW = 70 };  // param: const StorePurchaseMsg*
enum : uint32_t {
    STORE_CONFIRM_NOTIFY_CLOSE = 6,
    STORE_CONFIRM_NOTIFY_SHOP = 7,
};
constexpr uint32_t STORE_CONFIRM_TEXT_ORDER = 34894;
int StoreConfirmPageProc(const FrameMsgHdr* hdr, void* param, void* out);
