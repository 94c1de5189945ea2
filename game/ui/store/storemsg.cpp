// The store's replies from the auth server, checked before any of their
// values reaches the cart or the pages.
#include "game/ui/store/storemsg.h"

#include <cstdio>
#include <cstring>

#include "base/rtl/log.h"

// Copies raw auth server replies into typed messages and makes the phone payment texts and web
// addresses. Each reader tests the size, then the limits, and writes *out only once nothing can
// fail, so a refused reply leaves the caller's message as it was. The phone helpers work on a
// message already read: one maps its country code to an index, another extracts a method's text.
// The address builder joins a table number to the host in a static buffer, which
// StorePhoneSetServiceHost replaces for later calls.
bool StoreDataRead(const void* data, uint32_t bytes, StoreDataMsg* out) {
    if (!data || bytes != sizeof(StoreDataMsg)) {
        LogMsgA(LOG_WARNING, "Store data reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StoreDataMsg));
        return false;
    }
    uint32_t head[4];
    memcpy(head, data, sizeof(head));
    // The limits bind only a successful reply: result 10 with currency 9 and 200 items is still
    // copied. Callers must test result before using the other fields.
    if (head[0] == 0) {
        const char* rule = nullptr;
        // Currency and discount must stay below their limits, but the count may equal its own: 78
        // items pass, 79 do not. The first broken rule is the one logged.
        if (head[1] >= NET_SHOP_CURS)
            rule = "currency < NET_SHOP_CURS";
        else if (head[2] >= NET_SHOP_DISCOUNTS)
            rule = "discount < NET_SHOP_DISCOUNTS";
        else if (head[3] > NET_SHOP_ITEMS)
            rule = "itemCount <= NET_SHOP_ITEMS";
        if (rule) {
            LogMsgA(LOG_WARNING,
                    "Store data reply refused: %s fails (currency %u, discount %u, %u items)", rule,
                    head[1], head[2], head[3]);
            return false;
        }
    }
    memcpy(out, data, sizeof(StoreDataMsg));
    return true;
}

bool StorePurchaseRead(const void* data, uint32_t bytes, StorePurchaseMsg* out) {
    if (!data || bytes != sizeof(StorePurchaseMsg)) {
        LogMsgA(LOG_WARNING, "Store purchase reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StorePurchaseMsg));
        return false;
    }
    StorePurchaseMsg msg;
    memcpy(&msg, data, sizeof(msg));
    if (msg.result == 0 && msg.currency >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store purchase reply refused: currency < NET_SHOP_CURS fails (currency %u)",
                msg.currency);
        return false;
    }
    *out = msg;
    return true;
}

bool StorePhoneInfoRead(const void* data, uint32_t bytes, StorePhoneInfoMsg* out) {
    if (!data || bytes != sizeof(StorePhoneInfoMsg)) {
        LogMsgA(LOG_WARNING, "Store phone reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StorePhoneInfoMsg));
        return false;
    }
    StorePhoneInfoMsg msg;
    memcpy(&msg, data, sizeof(msg));
    // Unlike the other two readers, this tests the currency whatever the result: result 9 with
    // currency 4 is refused.
    if (msg.currency >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store phone reply refused: currency < NET_SHOP_CURS fails (currency %u)", msg.currency);
        return false;
    }
    *out = msg;
    return true;
}

namespace {

// Whether the field of `chars` characters holds exactly `code` (a shorter
// field string ends at its terminator).
bool StorePhoneFieldIs(const uint16_t* field, uint32_t chars, const char* code) {
    uint32_t i = 0;
    for (; i < chars && code[i]; ++i) {
        // The cast keeps a char above 127 from turning negative before it meets the 16-bit unit.
        if (field[i] != (uint8_t)code[i])
            return false;
    }
    // The end test comes first, so a full field is not read past its end. For "GB" the loop stops
    // at 2 and field[2] must be 0, which rejects "GBXX".
    return i == chars || field[i] == 0;
}

}  // namespace

uint32_t StorePhoneInfoCountry(const StorePhoneInfoMsg& msg, uint32_t previous) {
    if (StorePhoneFieldIs(msg.country, STORE_PHONE_COUNTRY_CHARS, "GB"))
        return STORE_PHONE_COUNTRY_GB;
    if (StorePhoneFieldIs(msg.country, STORE_PHONE_COUNTRY_CHARS, "DE"))
        return STORE_PHONE_COUNTRY_DE;
    return previous;
}

void StorePhoneInfoText(const StorePhoneInfoMsg& msg, uint32_t method, wchar_t out[STORE_PHONE_TEXT1_CHARS + 1]) {
    const uint16_t* field = method == 0 ? msg.text0 : msg.text1;
    const uint32_t chars = method == 0 ? STORE_PHONE_TEXT0_CHARS : STORE_PHONE_TEXT1_CHARS;
    uint32_t i = 0;
    // The bound is tested before the character, as the field may lack a terminator. At most 20
    // characters are copied, leaving out's last place for the 0.
    for (; i < chars && field[i]; ++i)
        out[i] = (wchar_t)field[i];
    out[i] = 0;
}

namespace {

// The service's numbers by the phone product's column: method 0, method 1
// and the DE country's; 0 where there is none.
const uint16_t s_storePhoneIds[8][3] = {
    {922, 912, 942},  {921, 911, 941},  {0, 2102, 2105}, {0, 2122, 2123},
    {0, 2124, 2125},  {0, 2126, 2127},  {0, 2128, 2129}, {0, 2130, 2131},
};

// The column of a store row; 8 for a row outside the table.
uint32_t StorePhoneColumn(uint32_t storeRow) {
    if (storeRow >= 37 && storeRow <= 42)
        return 0;
    switch (storeRow) {
    case 19: return 1;
    case 55: return 2;
    case 49: return 3;
    case 50: return 4;
    case 51: return 5;
    case 52: return 6;
    case 53: return 7;
    // 8 is one past the table's last row, so callers must test it before indexing.
    default: return 8;
    }
}

constexpr uint32_t STORE_PHONE_HOST_CHARS = 128;
char s_storePhoneHost[STORE_PHONE_HOST_CHARS] = "https://phone-payment.example";

}  // namespace

bool StorePhoneSetServiceHost(const char* host) {
    // Null must be ruled out before the string calls. At most 127 characters pass, so the strcpy
    // below fits with its terminator.
    if (!host || strncmp(host, "https://", 8) != 0 || strlen(host) >= STORE_PHONE_HOST_CHARS) {
        LogMsgA(LOG_WARNING, "Store phone service host refused: not a secure address below %u characters",
                STORE_PHONE_HOST_CHARS);
        return false;
    }
    strcpy(s_storePhoneHost, host);
    return true;
}

bool StorePhoneServiceAddress(uint32_t storeRow, uint32_t method, uint32_t country, const char* page, char* out,
                              uint32_t chars) {
    const uint32_t column = StorePhoneColumn(storeRow);
    if (column >= 8 || method > 1 || !out || !chars)
        return false;
    const bool de = country == STORE_PHONE_COUNTRY_DE;
    // DE overrides the method: row 42 with method 0 gives 942 for DE and 922 otherwise.
    const uint32_t id = s_storePhoneIds[column][de ? 2 : method];
    if (!id)
        return false;
    const int n = snprintf(out, chars, "%s/%s?PaywinID=%u%s", s_storePhoneHost, page, id, de ? "&langID=2" : "");
    // snprintf returns the length the whole address needs without its terminator, so n equal to
    // chars already means a cut. The partial address is emptied so that it cannot be used as a
    // link.
    if (n < 0 || (uint32_t)n >= chars) {
        out[0] = 0;
        return false;
    }
    return true;
}
