// The texts every service page shares (a failed transaction, the cost line
// of points and gold) and the merchant's price and quantity rules.
#include "base/rtl/math.h"
#include "game/char/charsrv.h"
#include "game/item/itemcli.h"
#include "game/ui/game/vendor/vendor.h"

namespace {

// Character stat of the points the unlock services charge.
constexpr uint32_t VN_COST_POINT_STAT = 13;

// Error code -> text id of a failed transaction; 0: the general text.
const uint32_t s_vnErrorTexts[] = {
    0,      // 0
    58771,  // 1
    0,      // 2: by service
    1083,   // 3
    0,      // 4
    1085,   // 5
    1086,   // 6
    1088,   // 7
    1089,   // 8
    1087,   // 9
    1055,   // 10
    1064,   // 11
    1035,   // 12
    0,      // 13
    1034,   // 14
    1091,   // 15
    0,      // 16
    1090,   // 17
    1092,   // 18
    1093,   // 19
};
// Stands in wherever no specific text applies: codes past the end of the table, entries holding 0,
// and error 2 for services other than 0 and 8.
constexpr uint32_t VN_ERROR_TEXT_GENERAL = 1084;

void VnCostWarnOpen(TextWordArray* buffer) {
    TextBufferAppend(buffer, 8, {{TEXT_PARAM_STR1, L"<c=@Warning>"}});
}

void VnCostWarnClose(TextWordArray* buffer) {
    TextBufferAppend(buffer, 8, {{TEXT_PARAM_STR1, L"</c>"}});
}

}  // namespace

// Error 2 is settled before the table is read because its wording depends on the service. For the
// rest the code is the index: 12 gives 1035, while 13 (a zero entry) and 20 (past the end) both
// give 1084.
uint32_t VnTransactionErrorText(uint32_t service, uint32_t error) {
    if (error == 2) {
        if (service == 0)
            return 58770;
        if (service == 8)
            return 1033;
        return VN_ERROR_TEXT_GENERAL;
    }
    if (error >= sizeof(s_vnErrorTexts) / sizeof(s_vnErrorTexts[0]) || !s_vnErrorTexts[error])
        return VN_ERROR_TEXT_GENERAL;
    return s_vnErrorTexts[error];
}

// Returns whether both costs can be paid. The warn flag only adds the colour tags around an
// unaffordable amount and never changes the result.
bool VnCostTextAppend(TextWordArray* buffer, uint32_t goldCost, uint32_t pointCost, bool warn) {
    bool pointsPaid = true;
    if (pointCost) {
        pointsPaid = CharCliGetStat(VN_COST_POINT_STAT) >= pointCost;
        if (!pointsPaid && warn)
            VnCostWarnOpen(buffer);
        TextBufferAppend(buffer, 2507, {{TEXT_PARAM_NUM1, pointCost}});
        if (!pointsPaid && warn)
            VnCostWarnClose(buffer);
        TextBufferAppendId(buffer, 9);
    }
    // Unlike the points, gold is appended even when the cost is 0, and 0 counts as paid.
    const bool goldPaid = ItemCliGetGold() >= goldCost;
    if (!goldPaid && warn)
        VnCostWarnOpen(buffer);
    TextBufferAppendCoded(buffer, ItemCliFormatGold(goldCost, true));
    if (!goldPaid && warn)
        VnCostWarnClose(buffer);
    return pointsPaid && goldPaid;
}

namespace {

// A price in float within the rounding's range, rounded; else false. The
// test is written so that NaN fails it.
bool VnPriceRound(float price, uint32_t* out) {
    if (!(price >= -0.5f && price <= (float)VN_PRICE_MAX)) {
        *out = 0;
        return false;
    }
    *out = MathRoundToUnsigned(price);
    return true;
}

}  // namespace

// The price is twice the scaled value, rounded only at the end: value 25 with factor 1.5 gives
// 37.5, then 75.
bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t* price) {
    const float scaled = (float)value * factor;
    return VnPriceRound(scaled * 2.0f, price);
}

bool VnSellUnitPrice(uint32_t value, uint32_t* price) {
    return VnPriceRound((float)value, price);
}

// With 100 gold a price of 30 allows 3. A price of 300 still allows 1, and a price of 0 leaves
// only the cap.
uint32_t VnBuyQuantityLimit(uint32_t gold, uint32_t unitPrice, bool stackable) {
    uint32_t limit = 0xFFFFFFFFu;
    if (unitPrice) {
        limit = gold / unitPrice;
        if (limit < 1)
            limit = 1;
    }
    const uint32_t cap = stackable ? 250u : 10u;
    return limit >= cap ? cap : limit;
}

// The maximum wins over the step and is returned even if it is no multiple of it. With step 5 and
// maximum 20, 17 becomes 15 and 3 becomes 5.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum) {
    if (value > maximum)
        return maximum;
    if (value < step)
        return step;
    return step ? value - value % step : value;
}

uint32_t VnQuantityParse(const wchar_t* text) {
    uint32_t value = 0;
    for (; text && *text >= L'0' && *text <= L'9'; ++text) {
        const uint32_t digit = (uint32_t)(*text - L'0');
        // Tests for overflow before multiplying: 429496729 may still take the digit 5, but a 6
        // saturates the result.
        if (value > (0xFFFFFFFFu - digit) / 10u)
            return 0xFFFFFFFFu;
        value = value * 10u + digit;
    }
    return value;
}
