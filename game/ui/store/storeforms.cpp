// The rules of the store's checkout and account forms.
#include "game/ui/store/storeforms.h"

#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/ui/store/storemsg.h"

namespace {

// Decides what the store's forms accept: plain values go in, and a verdict, a number or a text
// comes out, with no state kept between calls. The card type is the key to the payment rules,
// setting which fields are shown, how long the security code must be and when the card is
// complete. Countries and states are two characters packed into one number, which the list order
// and the billing check compare directly. The account checks read typed text, and StorePhoneClean
// also edits it in place.
constexpr uint32_t STORE_TEXT_NONE = 100298;
constexpr uint32_t STORE_TEXT_CARD_FIRST = 34853;  // + type

bool StoreFormIsLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Folds A to Z only; any other character, accented letters included, is compared as it stands.
wchar_t StoreFormFold(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c;
}

}  // namespace

bool StoreSubtotalRead(const void* data, uint32_t bytes, StoreSubtotalReply* out) {
    if (!data || bytes != sizeof(StoreSubtotalReply)) {
        LogMsgA(LOG_WARNING, "Store subtotal reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StoreSubtotalReply));
        return false;
    }
    // Working on a copy means data needs no particular alignment, and *out is written only once
    // every check has passed.
    StoreSubtotalReply reply;
    memcpy(&reply, data, sizeof(reply));
    // Only a successful reply is checked. With any other result the currency, count and card types
    // are handed on as they came, so a caller must look at result before using them.
    if (reply.result == 0) {
        if (reply.currency >= NET_SHOP_CURS) {
            LogMsgA(LOG_WARNING, "Store subtotal reply refused: currency < NET_SHOP_CURS fails (currency %u)",
                    reply.currency);
            return false;
        }
        // A count of at most 13 also keeps the loop below inside the 16 slots. Slots past the
        // count are not looked at.
        if (reply.optionCount >= NET_SHOP_CARDS) {
            LogMsgA(LOG_WARNING, "Store subtotal reply refused: optionCount < NET_SHOP_CARDS fails (%u options)",
                    reply.optionCount);
            return false;
        }
        for (uint32_t i = 0; i < reply.optionCount; ++i) {
            if (reply.cardTypes[i] == NET_SHOP_CARD_INVALID || reply.cardTypes[i] >= NET_SHOP_CARDS) {
                LogMsgA(LOG_WARNING, "Store subtotal reply refused: option %u has card type %u", i,
                        reply.cardTypes[i]);
                return false;
            }
        }
    }
    *out = reply;
    return true;
}

uint32_t StoreCardOptionText(uint32_t type) {
    // Type 0 needs its own test, since adding it to the base would give 34853 instead of the none
    // text. Type 13 gives 34866.
    return type == NET_SHOP_CARD_INVALID || type >= NET_SHOP_CARDS ? STORE_TEXT_NONE : STORE_TEXT_CARD_FIRST + type;
}

bool StoreCardIsListed(uint32_t type) {
    // Being listed is narrower than being valid: type 5 passes StoreSubtotalRead and has a code
    // length, yet is not listed.
    return type != 3 && type != 5 && type != NET_SHOP_CARD_INVALID && type < NET_SHOP_CARDS;
}

StoreCardFields StoreCardFieldsOf(uint32_t type) {
    StoreCardFields fields = {};
    // The type's range is not checked here, so 0 or 14 would also get the card fields, though
    // without an expiry.
    fields.card = type != STORE_CARD_TYPE_NOTE;
    fields.expiry = type >= 1 && type <= 11;
    fields.startDate = type == STORE_CARD_TYPE_START_BOX || type == STORE_CARD_TYPE_START;
    fields.noStartBox = type == STORE_CARD_TYPE_START_BOX;
    fields.extra = type == STORE_CARD_TYPE_EXTRA;
    return fields;
}

uint32_t StoreCardCodeLength(uint32_t type) {
    if (type == STORE_CARD_TYPE_NOTE)
        return 0;
    return type == 4 || type == 5 ? 4 : 3;
}

bool StoreCardComplete(const StoreCardInput& in) {
    if (!in.selected)
        return false;
    if (in.type == STORE_CARD_TYPE_NOTE)
        return true;
    if (!in.holderChars || !in.numberChars)
        return false;
    // The length is a minimum, so a longer code passes as well.
    if (in.codeChars < StoreCardCodeLength(in.type))
        return false;
    // Type 12 has no expiry fields, so it is settled here before any date is compared.
    if (in.type == STORE_CARD_TYPE_EXTRA)
        return in.extraChars[0] && in.extraChars[1] && in.extraChars[2];
    if (in.type == STORE_CARD_TYPE_START_BOX || in.type == STORE_CARD_TYPE_START) {
        if (in.type == STORE_CARD_TYPE_START_BOX && in.noStartDate)
            return true;
        // Years are compared first and months only within the same year: 2029/12 to 2030/1 passes,
        // while 2030/6 to 2030/6 fails because the start must be earlier.
        if (in.startYear > in.expiryYear)
            return false;
        if (in.startYear == in.expiryYear && in.startMonth >= in.expiryMonth)
            return false;
        return true;
    }
    return true;
}

void StoreCardExpiry(uint32_t month, const wchar_t* yearText, wchar_t* out, uint32_t outChars) {
    wchar_t year[5] = {};
    StrCopy(year, yearText ? yearText : L"", 5);
    StrPrintf(out, outChars, L"%02u/%s", month, year);
}

uint32_t StoreCodeValue(const wchar_t* code) {
    if (!code || !code[0])
        return 0;
    // "US" becomes 0x00530055. The casts keep 16 bits of each character where wchar_t is wider,
    // and a one-character code gets its terminator as the upper half.
    return (uint32_t)(uint16_t)code[0] | ((uint32_t)(uint16_t)code[1] << 16);
}

void StoreCodeText(uint32_t value, wchar_t out[3]) {
    out[0] = (wchar_t)(value & 0xFFFF);
    // An empty first character empties the second too, so no stray character is left behind the
    // terminator.
    out[1] = out[0] ? (wchar_t)(value >> 16) : 0;
    out[2] = 0;
}

int StoreCountryOrder(const wchar_t* textA, uint32_t valueA, const wchar_t* textB, uint32_t valueB) {
    static const wchar_t* const FIRST[] = {L"__", L"CA", L"FR", L"DE", L"IT", L"ES", L"GB", L"US"};
    // The first listed code that either entry holds decides, and its holder goes first. For CA
    // against US the loop ends at CA.
    for (const wchar_t* code : FIRST) {
        const uint32_t value = StoreCodeValue(code);
        const bool a = valueA == value, b = valueB == value;
        if (a && b)
            break;
        if (a)
            return 0;
        if (b)
            return 1;
    }
    // Equal texts give 0 in both directions, so neither entry is placed after the other.
    return StrCmpI(textA ? textA : L"", textB ? textB : L"") > 0 ? 1 : 0;
}

bool StoreBillingComplete(const StoreBillingInput& in) {
    if (!in.street || !in.city)
        return false;
    if (in.regionShown && !in.region)
        return false;
    // With the other-country field shown, the chosen country code plays no part.
    if (in.otherShown)
        return in.other && in.postal;
    // Both 0, the value of an empty code, and "__" mean that no country is chosen.
    return in.country != STORE_CODE_NONE && in.country != 0 && in.postal;
}

void StoreJoinStreet(const wchar_t* first, const wchar_t* second, wchar_t* out, uint32_t outChars) {
    if (!outChars)
        return;
    StrCopy(out, first ? first : L"", outChars);
    if (!second || !second[0])
        return;
    uint32_t used = StrLen(out);
    // The line feed needs one place and the terminator another. With outChars 64, a first line of
    // 63 characters stops here, while one of 62 still gets its line feed.
    if (used + 1 >= outChars)
        return;
    out[used++] = L'\n';
    out[used] = 0;
    StrCopy(out + used, second, outChars - used);
}

bool StoreAgeAllowed(uint32_t year, uint32_t month, uint32_t day, uint32_t y, uint32_t m, uint32_t d) {
    // Starts one year low and adds it back once the birthday has been reached. Signed arithmetic
    // lets a birth year in the future give a negative age instead of wrapping. A 29 February
    // birthday counts from 1 March in a common year.
    int64_t age = (int64_t)year - (int64_t)y - 1;
    if (m < month || (m == month && d <= day))
        ++age;
    return age >= 13;
}

bool StorePhoneClean(wchar_t* text) {
    static const wchar_t KEPT[] = L" ()+-/X\\x";
    bool removed = false;
    // The write position never passes the read position, so the text can be packed in its own
    // buffer.
    wchar_t* to = text;
    for (const wchar_t* from = text; *from; ++from) {
        const wchar_t c = *from;
        bool keep = c >= L'0' && c <= L'9';
        for (const wchar_t* k = KEPT; !keep && *k; ++k)
            keep = c == *k;
        if (keep)
            *to++ = c;
        else
            removed = true;
    }
    *to = 0;
    return removed;
}

uint32_t StorePhoneDigits(const wchar_t* text) {
    uint32_t digits = 0;
    for (; text && *text; ++text)
        digits += *text >= L'0' && *text <= L'9';
    return digits;
}

bool StoreAccountNameOk(const wchar_t* name) {
    return name && StrLen(name) >= 5 && StoreFormIsLetter(name[0]);
}

bool StorePasswordOk(const wchar_t* password, const wchar_t* again) {
    if (!password || !again)
        return false;
    // The comparison comes before the test for the end, so passwords of different length within
    // this range differ where one has its terminator. Stopping at a shared terminator keeps both
    // from being read past their end.
    for (uint32_t i = 0; i < 16; ++i) {
        if (StoreFormFold(password[i]) != StoreFormFold(again[i]))
            return false;
        if (!password[i])
            break;
    }
    if (StrLen(password) < 8 || !StoreFormIsLetter(password[0]))
        return false;
    // The first character is known to be a letter by now, so the search for a non-letter starts at
    // the second. One digit, sign or accented letter is enough.
    for (const wchar_t* c = password + 1; *c; ++c)
        if (!StoreFormIsLetter(*c))
            return true;
    return false;
}

bool StoreFurtherOk(const wchar_t* first, const wchar_t* second) {
    return first && second && StrLen(first) > 2 && second[0];
}
