/*
 * Compares whole coded texts, so a wrong text id, parameter slot or digit makes a test fail. The
 * expected side is encoded from literal amounts, while the tested functions start from floats. The
 * price test steps one record through its currencies and regular prices. The totals test writes
 * floats straight into a purchase record's bytes, which checks the offsets in the row table too.
 * The fixture makes a property context current before each test and destroys it afterwards.
 */
#include "game/ui/store/storeprice.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "testsupport/vh_test.h"

namespace {

class StorePriceTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override { PropContextDestroy(m_context); }

    // Copies the text, since coded texts are scratch strings and a later encode may reuse their
    // space. Null becomes a visible marker, because building a std::wstring from a null pointer is
    // undefined.
    static std::wstring Words(const CodedString* coded) { return coded ? coded : L"<null>"; }
    static std::wstring Amount(uint32_t text, const wchar_t* amount) {
        return TextEncode(text, {{TEXT_PARAM_STR1, amount}});
    }

    PropContext* m_context = nullptr;
};

// Amounts as Python prints the single-precision value with "%.2f" (exact
// halves round to even, as the binary value lies), the comma in currency 2.
TEST_F(StorePriceTest, Amounts) {
    // What counts is the value the float really holds: 2.675f lies just below 2.675 and gives
    // 2.67, while 99.995f lies just above and carries into 100.00. True ties go to the even
    // hundredth: 0.125 is 12.5 hundredths and gives 12, 0.375 is 37.5 and gives 38. For -0.001 the
    // sign stays although the digits round to zero.
    const struct {
        float amount;
        const wchar_t* text;  // Python: "%.2f" % struct.unpack("<f", struct.pack("<f", v))[0]
    } cases[] = {
        {4.5f, L"4.50"},       {0.0f, L"0.00"},        {0.005f, L"0.00"},   {0.015f, L"0.01"},
        {1.005f, L"1.00"},     {2.675f, L"2.67"},      {9.995f, L"9.99"},   {19.99f, L"19.99"},
        {1234.565f, L"1234.56"}, {4.95f, L"4.95"},     {7.49f, L"7.49"},    {1000000.125f, L"1000000.12"},
        {0.125f, L"0.12"},     {0.375f, L"0.38"},      {2.625f, L"2.62"},   {2.875f, L"2.88"},
        {-4.5f, L"-4.50"},     {-0.001f, L"-0.00"},    {99.995f, L"100.00"}, {16777216.0f, L"16777216.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::wstring comma = c.text;
        for (wchar_t& ch : comma)
            if (ch == L'.')
                ch = L',';
        EXPECT_EQ(Words(StoreFormatAmount(1, c.amount)), Amount(STORE_TEXT_AMOUNT, c.text));
        // Currency 0 has no amount text of its own here and falls to the same one as currency 1.
        EXPECT_EQ(Words(StoreFormatAmount(0, c.amount)), Amount(STORE_TEXT_AMOUNT, c.text));
        EXPECT_EQ(Words(StoreFormatAmount(2, c.amount)), Amount(STORE_TEXT_AMOUNT_CURRENCY2, comma.c_str()));
        EXPECT_EQ(Words(StoreFormatAmount(3, c.amount)), Amount(STORE_TEXT_AMOUNT_CURRENCY3, c.text));
    }
}

// A product's price by currency: currency 0 the currency-2 and -3 amounts
// side by side, others their own amount, beside a regular price above 0.
TEST_F(StorePriceTest, PriceFormats) {
    // Price 0 is 1.25, which no expected text contains: currency 0 reads prices 2 and 3 instead.
    StorePriceRecord record = {{1.25f, 4.5f, 4.5f, 3.75f}, 2, 0.0f};
    EXPECT_EQ(Words(StorePriceFormat(record)), Amount(0x8849, L"4,50"));
    record.currency = 1;
    EXPECT_EQ(Words(StorePriceFormat(record)), Amount(0x8176, L"4.50"));
    record.currency = 0;
    const std::wstring both =
        TextConcat(TextAppendId(TextEncode(0x8849, {{TEXT_PARAM_STR1, L"4,50"}}), 2),
                   TextEncode(0x884B, {{TEXT_PARAM_STR1, L"3.75"}}));
    EXPECT_EQ(Words(StorePriceFormat(record)), both);
    // Currency 0 shows no regular price.
    record.regular = 9.99f;
    EXPECT_EQ(Words(StorePriceFormat(record)), both);
    record.currency = 3;
    record.regular = 5.99f;
    const std::wstring sale = TextEncode(
        0x13458, {{TEXT_PARAM_CODED1, TextEncode(0x884B, {{TEXT_PARAM_STR1, L"5.99"}})},
                  {TEXT_PARAM_CODED1 + 1, TextEncode(0x884B, {{TEXT_PARAM_STR1, L"3.75"}})}});
    EXPECT_EQ(Words(StorePriceFormat(record)), sale);
    record.regular = -1.0f;
    EXPECT_EQ(Words(StorePriceFormat(record)), Amount(0x884B, L"3.75"));
    record.currency = 4;
    EXPECT_ASSERTS(StorePriceFormat(record), "record.currency < NET_SHOP_CURS");
}

// The totals box shows rows 2 to 4 only for values above 0.
TEST_F(StorePriceTest, TotalsRows) {
    StorePurchaseMsg msg = {};
    msg.currency = 1;
    // Bytes 16 to 35 hold the five rows' floats in row order, four bytes each.
    const float fields[5] = {12.0f, 0.0f, 0.0f, 0.0f, 14.5f};
    memcpy(reinterpret_cast<uint8_t*>(&msg) + 16, fields, sizeof(fields));
    std::vector<bool> shown;
    for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row)
        shown.push_back(StoreTotalsRowShown(msg, row));
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(StoreTotalsRowValue(msg, 0), 12.0f);
    EXPECT_EQ(StoreTotalsRowValue(msg, 4), 14.5f);
    // Overwrites rows 1 to 3: 0.5 and 1.0 show, while -2.0 hides row 2 just as zero did.
    const float more[3] = {0.5f, -2.0f, 1.0f};
    memcpy(reinterpret_cast<uint8_t*>(&msg) + 20, more, sizeof(more));
    shown.clear();
    for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row)
        shown.push_back(StoreTotalsRowShown(msg, row));
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true, true}));
    // The labels and children of each row, top to bottom.
    const uint32_t labels[5] = {0x8840, 0x8845, 0x884D, 0x8843, 0x8841};
    const uint32_t values[5] = {2, 1, 0, 3, 4};
    const uint32_t labelChildren[5] = {7, 6, 5, 8, 9};
    for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
        EXPECT_EQ(s_storeTotalsRows[row].labelText, labels[row]);
        EXPECT_EQ(s_storeTotalsRows[row].valueChild, values[row]);
        EXPECT_EQ(s_storeTotalsRows[row].labelChild, labelChildren[row]);
    }
}

}  // namespace
