// The store frame's seam and its messages to its pages.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Messages the store frame sends to its pages (each page says what it does
// with them).
enum : uint32_t {
    STORE_PAGE_MSG_TAKE = 70,              // a record to show or fill; the link page: back to its choice
    STORE_PAGE_MSG_REFRESH = 71,           // re-read the cart; the link page: the login record
    STORE_PAGE_MSG_LEAVE_CONFIRMED = 72,   // the cart panel: leaving with items was confirmed
    STORE_PAGE_MSG_CHECKOUT_ALLOWED = 73,  // the cart panel: param 1 checkout possible, 0 not
};

// The link page's login record (message STORE_PAGE_MSG_REFRESH's out).
constexpr uint32_t STORE_LOGIN_NAME_CHARS = 36;
constexpr uint32_t STORE_LOGIN_PASSWORD_CHARS = 16;
struct StoreLoginRecord {
    wchar_t name[STORE_LOGIN_NAME_CHARS];
    wchar_t password[STORE_LOGIN_PASSWORD_CHARS];
};

// The auth server's store calls and the sound theme, replaceable for tests.
struct StoreFrameTestHooks {
    void (*storeRequest)(uint32_t openValue);    // GcApiStoreRequest
    void (*getCatalogue)(uint32_t unlinked);     // GcApiStoreGetCatalogue
    void (*requestAck)();                        // GcApiStoreRequestAck
    void (*setParamPair)(int32_t a, int32_t b);  // SndSetParamPair
    void (*sendTexts)(const wchar_t* name, const wchar_t* password);  // GcApiStoreSendTexts
    FrameProc (*pageProc)(uint32_t code);        // null: the store's own (IStorePageProc)
};
// null: the real calls.
void IStoreFrameSetTestHooks(const StoreFrameTestHooks* hooks);

// The procedure of the store frame's child of a code (its page or control).
FrameProc IStorePageProc(uint32_t code);
