// The store's prices as coded text, and the totals box's rows.
#include "game/ui/store/storeprice.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/str.h"

namespace {

// Above this an amount is printed by the C library (no price comes near).
constexpr double STORE_PRICE_EXACT_LIMIT = 1e15;

// The amount with two decimals, a decimal comma for currency 2. The float's
// exact value is rounded to the nearest hundredth, a tie to the even one (as
// the C standard's "%.2f" does; the Windows C library rounds ties away from
// zero, so that 0.125 would show as 0.13). A float times 100 is exact in a
// double.
void StorePrintAmount(wchar_t (&buffer)[STORE_PRICE_CHARS], uint32_t currency, float amount) {
    const double value = (double)amount;
    if (value > -STORE_PRICE_EXACT_LIMIT && value < STORE_PRICE_EXACT_LIMIT) {
        const bool negative = std::signbit(value);
        const double scaled = (negative ? -value : value) * 100.0;
        uint64_t hundredths = (uint64_t)scaled;
        const double rest = scaled - (double)hundredths;
        if (rest > 0.5 || (rest == 0.5 && (hundredths & 1)))
            ++hundredths;
        StrPrintf(buffer, STORE_PRICE_CHARS, L"%s%llu.%02u", negative ? L"-" : L"",
                  (unsigned long long)(hundredths / 100), (unsigned)(hundredths % 100));
    } else {
        StrPrintf(buffer, STORE_PRICE_CHARS, L"%.2f", value);
    }
    if (currency == 2) {
        for (wchar_t* c = buffer; *c; ++c)
            if (*c == L'.')
                *c = L',';
    }
}

}  // namespace

const StoreTotalsRow s_storeTotalsRows[STORE_TOTALS_ROWS] = {
    {7, 2, 0x8840, 16, false}, {6, 1, 0x8845, 20, true}, {5, 0, 0x884D, 24, true},
    {8, 3, 0x8843, 28, true},  {9, 4, 0x8841, 32, false},
};

const CodedString* StoreFormatAmount(uint32_t currency, float amount) {
    wchar_t buffer[STORE_PRICE_CHARS];
    StorePrintAmount(buffer, currency, amount);
    const uint32_t text = currency == 2   ? STORE_TEXT_AMOUNT_CURRENCY2
                          : currency == 3 ? STORE_TEXT_AMOUNT_CURRENCY3
                                          : STORE_TEXT_AMOUNT;
    return TextEncode(text, {{TEXT_PARAM_STR1, buffer}});
}

const CodedString* StorePriceFormat(const StorePriceRecord& record) {
    ASSERT(record.currency < NET_SHOP_CURS);
    if (record.currency == 0) {
        const CodedString* both = TextAppendId(StoreFormatAmount(2, record.price[2]), STORE_TEXT_AMOUNT_JOIN);
        wchar_t buffer[STORE_PRICE_CHARS];
        StorePrintAmount(buffer, 3, record.price[3]);
        return TextConcat(both, TextEncode(STORE_TEXT_AMOUNT_CURRENCY3, {{TEXT_PARAM_STR1, buffer}}));
    }
    const CodedString* amount = StoreFormatAmount(record.currency, record.price[record.currency]);
    if (!(record.regular > 0.0f))
        return amount;
    return TextEncode(STORE_TEXT_SALE_PRICE, {{TEXT_PARAM_CODED1, StoreFormatAmount(record.currency, record.regular)},
                                              {TEXT_PARAM_CODED1 + 1, amount}});
}

float StoreTotalsRowValue(const StorePurchaseMsg& record, uint32_t row) {
    ASSERT(row < STORE_TOTALS_ROWS);
    float value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + s_storeTotalsRows[row].offset, sizeof(value));
    return value;
}

bool StoreTotalsRowShown(const StorePurchaseMsg& record, uint32_t row) {
    return !s_storeTotalsRows[row].optional || StoreTotalsRowValue(record, row) > 0.0f;
}
