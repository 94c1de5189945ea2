// The rules of the store's forms: the subtotal reply and its payment
// options, which card fields each card type asks for and when a card is
// complete, the order of the country and state lists, the billing address,
// and the checks of the new store account (age, phone, e-mail, account name
// and password). No frames; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Card types: 1..13 can be offered; 0 never is.
constexpr uint32_t NET_SHOP_CARD_INVALID = 0;
constexpr uint32_t NET_SHOP_CARDS = 14;
constexpr uint32_t STORE_CARD_TYPE_START_BOX = 8;   // start date with the no-start-date box
constexpr uint32_t STORE_CARD_TYPE_START = 9;       // start date without the box
constexpr uint32_t STORE_CARD_TYPE_EXTRA = 12;      // three extra fields, no expiry
constexpr uint32_t STORE_CARD_TYPE_NOTE = 13;       // no card fields: the option's note
constexpr uint32_t STORE_SUBTOTAL_SLOTS = 16;
constexpr uint32_t STORE_OPTION_NO_VALUE = 0xFFFFFFFF;

// The subtotal reply (event GC_RESULT_STORE_CART): the first 36 bytes are
// the totals record the totals box shows.
struct StoreSubtotalReply {
    uint32_t result;      // 0 success, 34 try again shortly, other: error
    uint32_t unread1;
    uint32_t currency;    // < NET_SHOP_CURS
    uint32_t unread3;
    float amounts[5];
    uint32_t optionCount;  // < NET_SHOP_CARDS
    uint32_t cardTypes[STORE_SUBTOTAL_SLOTS];
    uint32_t values[STORE_SUBTOTAL_SLOTS];  // STORE_OPTION_NO_VALUE: none
};
static_assert(sizeof(StoreSubtotalReply) == 168);
static_assert(offsetof(StoreSubtotalReply, amounts) == 16 && offsetof(StoreSubtotalReply, optionCount) == 36);
constexpr uint32_t STORE_SUBTOTAL_TRY_AGAIN = 34;

// Reads a subtotal reply of `bytes` bytes. False, with a log line naming the
// rule, when the size is not 168 or, for a successful reply, the currency
// is 4 or more, the option count 14 or more, or an offered card type 0 or
// above 13; *out is then untouched.
bool StoreSubtotalRead(const void* data, uint32_t bytes, StoreSubtotalReply* out);

// The option text of a card type (100298 for type 0 and unknown types).
uint32_t StoreCardOptionText(uint32_t type);
// Types 3 and 5 are never listed.
bool StoreCardIsListed(uint32_t type);

// The card fields a type shows.
struct StoreCardFields {
    bool card;         // holder, number and security code
    bool expiry;       // expiry label, month and year
    bool startDate;    // start-date label, month and year, issue number
    bool noStartBox;   // the no-start-date box and the type's picture
    bool extra;        // extra fields 1-3
};
StoreCardFields StoreCardFieldsOf(uint32_t type);
// The length the security code must reach: 4 for types 4 and 5, none for
// type 13, else 3.
uint32_t StoreCardCodeLength(uint32_t type);

// What the card panel holds, for its completeness.
struct StoreCardInput {
    bool selected;       // an option is chosen
    uint32_t type;
    uint32_t holderChars, numberChars, codeChars;
    uint32_t extraChars[3];
    bool noStartDate;    // the box is ticked
    uint32_t startYear, startMonth;    // month 1..12
    uint32_t expiryYear, expiryMonth;
};
bool StoreCardComplete(const StoreCardInput& in);

// The record's expiry text "%02d/%s" of the month (1..12) and the first four
// characters of the year text.
void StoreCardExpiry(uint32_t month, const wchar_t* yearText, wchar_t* out, uint32_t outChars);

// Two-letter codes as drop-list values: the first character in the low 16
// bits.
uint32_t StoreCodeValue(const wchar_t* code);
void StoreCodeText(uint32_t value, wchar_t out[3]);
constexpr uint32_t STORE_CODE_NONE = ('_' | ('_' << 16));  // "__": no country chosen
constexpr uint32_t STORE_CODE_US = ('U' | ('S' << 16));
constexpr uint32_t STORE_CODE_OTHER = ('O' | ('t' << 16));

// The order of the country and state lists (a drop list's sort function:
// non-zero when a belongs after b): "__", "CA", "FR", "DE", "IT", "ES",
// "GB", "US" first in this order, the rest by their texts ignoring case.
int StoreCountryOrder(const wchar_t* textA, uint32_t valueA, const wchar_t* textB, uint32_t valueB);

// The billing address is complete: street and city given, the region given
// when shown, and either the other-country field shown and it and the
// postal code given, or a country other than "__" chosen and the postal code
// given.
struct StoreBillingInput {
    bool street, city, postal;  // non-empty
    bool regionShown, region;
    bool otherShown, other;
    uint32_t country;  // the chosen code, STORE_CODE_NONE for none
};
bool StoreBillingComplete(const StoreBillingInput& in);

// The two street lines joined by a line feed when the second is not empty,
// cut to outChars with the terminator.
void StoreJoinStreet(const wchar_t* first, const wchar_t* second, wchar_t* out, uint32_t outChars);
// The edits' limits that keep every text, its terminator and the joined
// street inside both the record and the server's field.
constexpr uint32_t STORE_STREET_LINE_CHARS = 31;  // 31 + line feed + 31 < 64

// The new store account.
// Age on (year, month, day) of a birth date (y, m, d): at least 13.
bool StoreAgeAllowed(uint32_t year, uint32_t month, uint32_t day, uint32_t y, uint32_t m, uint32_t d);
// Removes every character that is neither a digit nor one of " ()+-/X\x";
// true when anything was removed.
bool StorePhoneClean(wchar_t* text);
uint32_t StorePhoneDigits(const wchar_t* text);
constexpr uint32_t STORE_PHONE_MIN_DIGITS = 9;
// An account name of at least 5 characters that starts with a letter.
bool StoreAccountNameOk(const wchar_t* name);
// The two passwords equal ignoring case over at most 16 characters, at least
// 8 characters, a letter first and a later character that is not a letter.
bool StorePasswordOk(const wchar_t* password, const wchar_t* again);
// Further field 1 longer than 2 characters, field 2 not empty.
bool StoreFurtherOk(const wchar_t* first, const wchar_t* second);
