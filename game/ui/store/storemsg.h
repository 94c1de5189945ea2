// The store's page codes (the messages its frames, cart and file cache
// broadcast to each other through the frame system), the store frame's
// creation record, and the auth server's two store replies as the store
// reads them. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/net/cli/gcapi.h"

// Page codes: broadcast with FrameBroadcastMessage and heard only by the
// store's own frames (each registers for the codes it handles).
enum : uint32_t {
    STORE_MSG_CART_ADDED = 0x20000000,        // param: the store row added
    STORE_MSG_CATEGORY_SHOWN = 0x20000001,    // param: the category now shown
    STORE_MSG_PURCHASE_DONE = 0x20000002,     // param: 1 success, 0 failure
    STORE_MSG_CLOSE_CART_PANEL = 0x20000003,  // none
    STORE_MSG_GET_CART = 0x20000004,          // out: the StoreCart* of the store frame
    // 0x20000005 is no store code: character creation uses the value for a
    // code of its own, so no store frame registers for it or sends it.
    STORE_MSG_FILE_READY = 0x20000006,        // param: the file id now loaded
    STORE_MSG_PRODUCT_SELECTED = 0x20000007,  // param: the store row chosen or shown
    STORE_MSG_PAY_BY_PHONE = 0x20000008,      // param: the product to pay by phone
    STORE_MSG_PURCHASE_WAIT = 0x20000009,     // none
    STORE_MSG_CART_REMOVED = 0x2000000A,      // param: the store row removed; -1 once after emptying
    STORE_MSG_CART_COUNT = 0x2000000B,        // param: const StoreCartCountMsg*
    STORE_MSG_SHOW_CATEGORY = 0x2000000C,     // param: category 0 or 1
    STORE_MSG_SHOW_PROMO = 0x2000000D,        // none
    STORE_MSG_CART_ROW_SWAP = 0x2000000E,     // param: const StoreCartSwapMsg*
    STORE_MSG_CART_REFRESHED = 0x2000000F,    // none
    STORE_MSG_ACCOUNT_SHOWN = 0x20000010,     // none
};

// The param of STORE_MSG_CART_COUNT: an entry's new count.
struct StoreCartCountMsg {
    uint32_t product;
    uint32_t count;
};

// The param of STORE_MSG_CART_ROW_SWAP: an entry that now refers to another
// row of the same server product (the two may be equal).
struct StoreCartSwapMsg {
    uint32_t oldProduct;
    uint32_t newProduct;
};

// The store frame's creation record.
struct StoreCreateParam {
    uint32_t openValue;    // sent unchanged with every store-opening request
    uint32_t cartValue;    // the cart's promotion flags
    uint32_t openOnPromo;  // 1: the promotion page once the store data arrived
};
static_assert(sizeof(StoreCreateParam) == 12);

// The limits of a store-data reply.
constexpr uint32_t NET_SHOP_CURS = 4;
constexpr uint32_t NET_SHOP_DISCOUNTS = 4;
constexpr uint32_t NET_SHOP_ITEMS = 78;

// The store-data reply (event GC_RESULT_STORE_CATALOGUE), as the game
// connection writes it: room for GC_CATALOGUE_ENTRIES products, of which the
// store takes itemCount.
struct StoreDataMsg {
    uint32_t result;     // 0: success
    uint32_t currency;   // < NET_SHOP_CURS
    uint32_t discount;   // < NET_SHOP_DISCOUNTS
    uint32_t itemCount;  // <= NET_SHOP_ITEMS
    uint32_t productIds[GC_CATALOGUE_ENTRIES];  // server product ids
    float listPrice[NET_SHOP_CURS][GC_CATALOGUE_ENTRIES];
    float secondPrice[NET_SHOP_CURS][GC_CATALOGUE_ENTRIES];
    float thirdPrice[NET_SHOP_CURS][GC_CATALOGUE_ENTRIES];
    uint8_t unread[GC_CATALOGUE_RESULT_BYTES - 6672];  // not read by the store
};
static_assert(sizeof(StoreDataMsg) == GC_CATALOGUE_RESULT_BYTES);
static_assert(offsetof(StoreDataMsg, currency) == 4 && offsetof(StoreDataMsg, discount) == 8 &&
              offsetof(StoreDataMsg, itemCount) == 12);
static_assert(offsetof(StoreDataMsg, productIds) == 16);
static_assert(offsetof(StoreDataMsg, listPrice) == 528);
static_assert(offsetof(StoreDataMsg, secondPrice) == 2576);
static_assert(offsetof(StoreDataMsg, thirdPrice) == 4624);
static_assert(offsetof(StoreDataMsg, unread) == 6672);

// A purchase reply (events GC_RESULT_STORE_CARD and GC_RESULT_STORE_PHONE).
struct StorePurchaseMsg {
    uint32_t result;     // 0: success
    uint32_t value1;
    uint32_t currency;   // < NET_SHOP_CURS
    uint32_t values[3];
    float charged;       // the amount charged
    uint32_t more[2];
};
static_assert(sizeof(StorePurchaseMsg) == 36);
static_assert(offsetof(StorePurchaseMsg, currency) == 8 && offsetof(StorePurchaseMsg, charged) == 24);

// Reads a store-data reply of `bytes` bytes at `data` into *out. False, with
// a log line naming the rule, when the size is not GC_CATALOGUE_RESULT_BYTES
// or, for a successful reply, the currency, the discount or the item count
// is beyond its limit; *out is then untouched. A failed reply (result not
// 0) is read whole without further checks.
bool StoreDataRead(const void* data, uint32_t bytes, StoreDataMsg* out);

// The same for a purchase reply of 36 bytes: a successful one needs a
// currency below NET_SHOP_CURS.
bool StorePurchaseRead(const void* data, uint32_t bytes, StorePurchaseMsg* out);

// The phone-payment details reply (event GC_RESULT_STORE_VALUES, 92 bytes),
// as the game connection writes it. The text fields are fixed-width and
// need not hold a terminator.
constexpr uint32_t STORE_PHONE_INFO_BYTES = 92;
constexpr uint32_t STORE_PHONE_COUNTRY_CHARS = 4;
constexpr uint32_t STORE_PHONE_TEXT1_CHARS = 20;  // method 1's number or code
constexpr uint32_t STORE_PHONE_TEXT0_CHARS = 16;  // method 0's
struct StorePhoneInfoMsg {
    uint32_t result;    // 0: success
    uint32_t currency;  // < NET_SHOP_CURS
    uint32_t value;     // not read
    uint16_t country[STORE_PHONE_COUNTRY_CHARS];
    uint16_t text1[STORE_PHONE_TEXT1_CHARS];
    uint16_t text0[STORE_PHONE_TEXT0_CHARS];
};
static_assert(sizeof(StorePhoneInfoMsg) == STORE_PHONE_INFO_BYTES);
static_assert(offsetof(StorePhoneInfoMsg, country) == 12 && offsetof(StorePhoneInfoMsg, text1) == 20 &&
              offsetof(StorePhoneInfoMsg, text0) == 60);

// Reads a phone-details reply: false, with a log line, when the size is not
// 92 bytes or the currency is not below NET_SHOP_CURS (whatever the
// result); *out is then untouched.
bool StorePhoneInfoRead(const void* data, uint32_t bytes, StorePhoneInfoMsg* out);

// The phone-payment countries, by index.
constexpr uint32_t STORE_PHONE_COUNTRY_GB = 0;
constexpr uint32_t STORE_PHONE_COUNTRY_DE = 1;
// The index of the reply's country code ("GB" 0, "DE" 1), compared as a
// whole string within its field; `previous` when it names neither.
uint32_t StorePhoneInfoCountry(const StorePhoneInfoMsg& msg, uint32_t previous);
// The text of a method (0 or 1): at most its field's characters, always
// terminated; out holds STORE_PHONE_TEXT1_CHARS + 1 characters.
void StorePhoneInfoText(const StorePhoneInfoMsg& msg, uint32_t method, wchar_t out[STORE_PHONE_TEXT1_CHARS + 1]);

// The phone-payment service's page for a link of the panel, for the phone
// product's store row: "<host>/<page>?PaywinID=<n>", with "&langID=2" for
// the DE country, whose column holds for either method. False, with
// nothing written, for a row or method without a number. page is
// "terms.aspx", "privacy.aspx" or "support.aspx"; the host a setting
// (StorePhoneSetServiceHost).
bool StorePhoneServiceAddress(uint32_t storeRow, uint32_t method, uint32_t country, const char* page, char* out,
                              uint32_t chars);
// The service's host, a secure web address without a trailing separator:
// false, with the old one kept, unless it begins with "https://" and is
// shorter than 128 characters.
bool StorePhoneSetServiceHost(const char* host);
