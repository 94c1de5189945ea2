// The store frame's seam and its messages to its pages.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/net/cli/gcapi.h"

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

// The checkout page's record (its message STORE_PAGE_MSG_TAKE's out),
// zeroed by the store frame before the page fills it. Texts end with a 0.
constexpr uint32_t STORE_CHECKOUT_LINES = 100;
struct StoreCheckoutRecord {
    uint32_t lineCount;  // at most STORE_CHECKOUT_LINES
    uint32_t productIds[STORE_CHECKOUT_LINES];  // server product ids
    uint32_t counts[STORE_CHECKOUT_LINES];
    uint32_t cardType;
    wchar_t securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    wchar_t cardHolder[64];
    wchar_t street[64];
    wchar_t city[28];
    wchar_t stateCode[3];
    wchar_t region[28];
    wchar_t countryCode[3];
    wchar_t otherCountry[28];
    wchar_t cardNumber[64];
    wchar_t postalCode[12];
    wchar_t expiry[64];
    wchar_t extra1[64];
    wchar_t extra2[64];
    wchar_t extra3[10];
};

// The new-account pages' record (their message STORE_PAGE_MSG_TAKE's out):
// zeroed by the store frame, filled by the personal-data page first and the
// login-data page second. Texts end with a 0.
struct StoreAccountRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t choice;
    wchar_t accountName[36];
    wchar_t password[16];
    wchar_t further1[256];
    wchar_t further2[32];
    wchar_t firstName[28];
    wchar_t secondName[28];
    wchar_t street[32];
    wchar_t street2[32];
    wchar_t city[28];
    wchar_t stateCode[32];
    wchar_t region[32];
    wchar_t countryCode[28];
    wchar_t otherCountry[28];
    wchar_t postalCode[12];
    wchar_t phone[20];
    wchar_t email[64];
    uint32_t checkBox;
};

// The auth server's store calls and the sound theme, replaceable for tests.
struct StoreFrameTestHooks {
    void (*storeRequest)(uint32_t openValue);    // GcApiStoreRequest
    void (*getCatalogue)(uint32_t unlinked);     // GcApiStoreGetCatalogue
    void (*requestAck)();                        // GcApiStoreRequestAck
    void (*setParamPair)(int32_t a, int32_t b);  // SndSetParamPair
    void (*sendTexts)(const wchar_t* name, const wchar_t* password);  // GcApiStoreSendTexts
    FrameProc (*pageProc)(uint32_t code);        // null: the store's own (IStorePageProc)
    // GcApiStoreSetAccountDetails
    void (*setAccountDetails)(const uint32_t values[5], const wchar_t* const texts[16]);
    // GcApiStorePurchaseByCard
    void (*purchaseByCard)(uint32_t count, const uint32_t* productIds, const uint32_t* counts,
                           const uint32_t values[5], const wchar_t* const texts[GC_CARD_TEXTS]);
};
// null: the real calls.
void IStoreFrameSetTestHooks(const StoreFrameTestHooks* hooks);
// Hooks of a store without an auth server or sound: every call goes nowhere;
// the pages are the store's own, or, with pageProc, pageProc's.
StoreFrameTestHooks IStoreFrameQuietHooks(FrameProc (*pageProc)(uint32_t code) = nullptr);

// The procedure of the store frame's child of a code (its page or control).
FrameProc IStorePageProc(uint32_t code);

// What the store's frames share: the store frame's cart (null outside a
// store), half the text height of a frame's style (the margin of their
// layouts), and a frame's instance of the toolkit's class (null before its
// creation).
struct StoreCart* StoreQueryCart();
// The product a tile or row is made for: its create parameter (the address
// of the parameter word), product 0 for none or one out of range.
uint32_t StoreProductOfCreate(const void* data);
float StoreHalfTextHeight(uint32_t frame);
template <typename T>
T* StoreInstanceOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(static_cast<UiCtlInstance*>(*hdr->param)) : nullptr;
}
