// The store's pay-by-phone page ("PhonePayment"): the choice of a payment
// method, the method's panel with the number or code the server names, the
// entry of the player's phone number and its sending, the service's terms,
// privacy and support pages, and a help popup. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    STORE_PHONE_CHILD_OPTION0 = 0,
    STORE_PHONE_CHILD_OPTION1 = 1,
    STORE_PHONE_CHILD_PANEL0 = 2,
    STORE_PHONE_CHILD_PANEL1 = 3,
    STORE_PHONE_CHILD_WAIT = 4,  // while the method's details are asked for
};
enum : uint32_t {
    STORE_PHONE_OPTION_CHILD_PICTURE = 0,
    STORE_PHONE_OPTION_CHILD_TEXT = 1,
    STORE_PHONE_OPTION_CHILD_PRICE = 2,
};
enum : uint32_t {
    STORE_PHONE_PANEL_CHILD_SEND = 0,
    STORE_PHONE_PANEL_CHILD_STEP1 = 1,
    STORE_PHONE_PANEL_CHILD_STEP2 = 2,
    STORE_PHONE_PANEL_CHILD_PHONE = 3,
    STORE_PHONE_PANEL_CHILD_GB_NOTE = 4,  // shown for method 0 in the GB country only
    STORE_PHONE_PANEL_CHILD_LOGO = 5,
    STORE_PHONE_PANEL_CHILD_ENTRY = 6,
    STORE_PHONE_PANEL_CHILD_PRICE = 7,
    STORE_PHONE_PANEL_CHILD_NAME = 8,
    STORE_PHONE_PANEL_CHILD_INSTRUCTIONS = 9,
    STORE_PHONE_PANEL_CHILD_HELP_LINK = 10,
    STORE_PHONE_PANEL_CHILD_NOTE1 = 11,
    STORE_PHONE_PANEL_CHILD_NOTE2 = 12,
    STORE_PHONE_PANEL_CHILD_PRIVACY = 13,
    STORE_PHONE_PANEL_CHILD_SUPPORT = 14,
    STORE_PHONE_PANEL_CHILD_TERMS = 15,
    STORE_PHONE_PANEL_CHILD_HELP = 17,
};
enum : uint32_t {
    STORE_PHONE_HELP_CHILD_NUMBER = 7,
    STORE_PHONE_HELP_CHILD_CLOSE = 14,
};

// Messages of the option panel (70: a StorePriceRecord) and the method
// panel (70: reset the entry; 71: a StorePhoneInfoMsg; 72: a
// StorePriceRecord).
enum : uint32_t {
    STORE_PHONE_MSG_PRICE = 70,
    STORE_PHONE_MSG_RESET = 70,
    STORE_PHONE_MSG_TAKE_INFO = 71,
    STORE_PHONE_MSG_PANEL_PRICE = 72,
};
// The page's state, for tests: out a StorePhoneState.
constexpr uint32_t STORE_PHONE_MSG_GET_STATE = 90;
struct StorePhoneState {
    uint32_t mode;         // 0 or 1: the method chosen, 2: none
    uint32_t currentItem;  // the phone product's server id
};
// A method panel's state, for tests: out a StorePhonePanelState.
constexpr uint32_t STORE_PHONE_PANEL_MSG_GET_STATE = 90;
struct StorePhonePanelState {
    uint32_t country;    // 0 GB, 1 DE
    wchar_t number[21];  // the number or code of the last reply
};

// The server calls the page makes; tests record them.
struct StorePhoneApi {
    void (*getValues)(uint32_t product, uint32_t methodFlag);
    void (*purchase)(uint32_t product, uint32_t methodFlag, uint32_t count, const wchar_t* number);
};
// Null restores the auth connection's calls.
void IStorePhoneSetApi(const StorePhoneApi* api);

int StorePhonePageProc(const FrameMsgHdr* hdr, void* param, void* out);
int StorePhoneOptionProc(const FrameMsgHdr* hdr, void* param, void* out);
int StorePhonePanelProc(const FrameMsgHdr* hdr, void* param, void* out);
int StorePhoneHelpProc(const FrameMsgHdr* hdr, void* param, void* out);
