// The store's prices as text: an amount in the account's currency, a
// product's price with its struck-through regular price, and the rows of
// the order totals box. Coded texts are the text module's scratch strings.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"
#include "game/ui/store/storemsg.h"

// The create parameter and message-78 parameter of the price text.
struct StorePriceRecord {
    float price[NET_SHOP_CURS];  // one per currency
    uint32_t currency;           // < NET_SHOP_CURS
    float regular;               // the regular price shown beside it, 0: none
};

constexpr uint32_t STORE_PRICE_CHARS = 128;
// The currencies' amount texts (their wording carries the currency sign).
constexpr uint32_t STORE_TEXT_AMOUNT = 0x8176;
constexpr uint32_t STORE_TEXT_AMOUNT_CURRENCY2 = 0x8849;
constexpr uint32_t STORE_TEXT_AMOUNT_CURRENCY3 = 0x884B;
constexpr uint32_t STORE_TEXT_AMOUNT_JOIN = 2;
constexpr uint32_t STORE_TEXT_SALE_PRICE = 0x13458;

// The amount printed with two decimals in the C locale (currency 2 with a
// decimal comma) as the literal parameter of the currency's amount text.
const CodedString* StoreFormatAmount(uint32_t currency, float amount);
// A product's price: currency 0 shows the currency-2 and currency-3 amounts
// side by side; any other currency its own amount, beside the regular price
// when that is above 0. The record's currency must be below NET_SHOP_CURS
// (asserted: it comes from the cart, which took it from a checked record).
const CodedString* StorePriceFormat(const StorePriceRecord& record);

// The totals box's five rows, top to bottom, with the purchase record's
// float that each shows.
constexpr uint32_t STORE_TOTALS_ROWS = 5;
struct StoreTotalsRow {
    uint32_t labelChild;
    uint32_t valueChild;
    uint32_t labelText;
    uint32_t offset;   // of the value's float in the purchase record
    bool optional;     // shown only when its value is above 0
};
extern const StoreTotalsRow s_storeTotalsRows[STORE_TOTALS_ROWS];
// Whether a row is shown for a purchase record.
bool StoreTotalsRowShown(const StorePurchaseMsg& record, uint32_t row);
// The value of a row.
float StoreTotalsRowValue(const StorePurchaseMsg& record, uint32_t row);
