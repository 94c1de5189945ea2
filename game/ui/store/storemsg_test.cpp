#include "game/ui/store/storemsg.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/log.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

std::vector<uint8_t> StoreMsgTestRecord(uint32_t result, uint32_t currency, uint32_t discount, uint32_t items) {
    std::vector<uint8_t> bytes(GC_CATALOGUE_RESULT_BYTES, 0xA5);
    const uint32_t head[4] = {result, currency, discount, items};
    memcpy(bytes.data(), head, sizeof(head));
    return bytes;
}

// The limits of a successful store-data reply, at and beyond each edge; a
// refused record leaves the output untouched and names its rule in the log.
TEST(StoreMsgTest, StoreDataLimits) {
    const struct {
        uint32_t result, currency, discount, items;
        bool accepted;
        const wchar_t* rule;
    } cases[] = {
        {0, 0, 0, 0, true, nullptr},
        {0, 3, 3, 78, true, nullptr},
        {0, 4, 0, 1, false, L"currency < NET_SHOP_CURS"},
        {0, 0xFFFFFFFF, 0, 1, false, L"currency < NET_SHOP_CURS"},
        {0, 0, 4, 1, false, L"discount < NET_SHOP_DISCOUNTS"},
        {0, 0, 0, 79, false, L"itemCount <= NET_SHOP_ITEMS"},
        {0, 0, 0, 128, false, L"itemCount <= NET_SHOP_ITEMS"},
        // A failed reply carries no prices: read whole, shown as the error.
        {10, 9, 9, 200, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.currency << " " << c.discount << " " << c.items);
        const std::vector<uint8_t> bytes = StoreMsgTestRecord(c.result, c.currency, c.discount, c.items);
        auto out = std::make_unique<StoreDataMsg>();
        memset(out.get(), 0x11, sizeof(StoreDataMsg));
        vhtest::LogCapture log;
        EXPECT_EQ(StoreDataRead(bytes.data(), (uint32_t)bytes.size(), out.get()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(memcmp(out.get(), bytes.data(), bytes.size()), 0);
            EXPECT_EQ(log.Lines().size(), 0u);
        } else {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(out.get())[0], 0x11);
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_NE(log.Lines()[0].second.find(c.rule), std::wstring::npos) << log.Lines()[0].second;
        }
    }
    // A record of another size is refused, whatever it holds.
    const std::vector<uint8_t> bytes = StoreMsgTestRecord(0, 0, 0, 1);
    StoreDataMsg* out = new StoreDataMsg;
    for (uint32_t size : {0u, 4u, GC_CATALOGUE_RESULT_BYTES - 1})
        EXPECT_FALSE(StoreDataRead(bytes.data(), size, out)) << size;
    EXPECT_FALSE(StoreDataRead(nullptr, GC_CATALOGUE_RESULT_BYTES, out));
    delete out;
}

TEST(StoreMsgTest, PurchaseLimits) {
    const struct {
        uint32_t result, currency, bytes;
        bool accepted;
    } cases[] = {
        {0, 0, 36, true}, {0, 3, 36, true}, {0, 4, 36, false}, {0, 9, 36, false},
        {7, 9, 36, true}, {0, 0, 35, false}, {0, 0, 40, false},
    };
    for (const auto& c : cases) {
        uint8_t bytes[40] = {};
        memcpy(bytes, &c.result, 4);
        memcpy(bytes + 8, &c.currency, 4);
        const float charged = 12.5f;
        memcpy(bytes + 24, &charged, 4);
        StorePurchaseMsg out = {};
        vhtest::LogCapture log;
        EXPECT_EQ(StorePurchaseRead(bytes, c.bytes, &out), c.accepted) << c.currency << " " << c.bytes;
        EXPECT_EQ(log.Lines().size(), c.accepted ? 0u : 1u);
        EXPECT_EQ(out.charged, c.accepted ? 12.5f : 0.0f);
    }
}

}  // namespace

namespace {

// A phone details record with its fields written as given (no terminator
// added) at the very end of a guarded buffer: a read past the record faults.
StorePhoneInfoMsg* StoreMsgPhoneRecord(vhtest::GuardedBuffer* buffer, uint32_t result, uint32_t currency,
                                       const char* country, uint16_t fill) {
    auto* msg = reinterpret_cast<StorePhoneInfoMsg*>(buffer->Data());
    memset(msg, 0, sizeof(*msg));
    msg->result = result;
    msg->currency = currency;
    for (uint32_t i = 0; i < STORE_PHONE_COUNTRY_CHARS && country[i]; ++i)
        msg->country[i] = (uint8_t)country[i];
    for (uint16_t& c : msg->text1)
        c = fill;
    for (uint16_t& c : msg->text0)
        c = fill;
    return msg;
}

}  // namespace

// The reply's size and currency; a refused one leaves the output untouched.
TEST(StoreMsgTest, PhoneInfoChecks) {
    vhtest::GuardedBuffer buffer(sizeof(StorePhoneInfoMsg));
    const struct {
        uint32_t result, currency, bytes;
        bool accepted;
    } cases[] = {
        {0, 0, 92, true}, {0, 3, 92, true},  {7, 3, 92, true},  {0, 4, 92, false},
        {9, 4, 92, false}, {0, 0, 91, false}, {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " " << c.currency << " " << c.bytes);
        const StorePhoneInfoMsg* msg = StoreMsgPhoneRecord(&buffer, c.result, c.currency, "GB", 'A');
        StorePhoneInfoMsg out;
        memset(&out, 0xEE, sizeof(out));
        vhtest::LogCapture log;
        EXPECT_EQ(StorePhoneInfoRead(msg, c.bytes, &out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(memcmp(&out, msg, sizeof(out)), 0);
        } else {
            EXPECT_EQ(out.result, 0xEEEEEEEEu);
        }
        EXPECT_EQ(log.Count(LOG_WARNING, L"Store phone reply refused"), c.accepted ? 0u : 1u);
    }
    EXPECT_FALSE(StorePhoneInfoRead(nullptr, 92, nullptr));
}

// Unterminated fields: the texts stop at 16 and 20 characters and the
// country is compared within its four, with nothing past the record read.
TEST(StoreMsgTest, PhoneInfoUnterminatedFields) {
    vhtest::GuardedBuffer buffer(sizeof(StorePhoneInfoMsg));
    StorePhoneInfoMsg* msg = StoreMsgPhoneRecord(&buffer, 0, 0, "DE", 0x5A);
    wchar_t text[STORE_PHONE_TEXT1_CHARS + 1];
    StorePhoneInfoText(*msg, 0, text);
    EXPECT_EQ(std::wstring(text), std::wstring(16, L'Z'));
    StorePhoneInfoText(*msg, 1, text);
    EXPECT_EQ(std::wstring(text), std::wstring(20, L'Z'));
    // The last field ends the record: fill it and the country entirely.
    const struct {
        const char* country;
        uint32_t previous, expected;
    } countries[] = {
        {"GB", 1, 0}, {"DE", 0, 1}, {"GBXX", 1, 1}, {"DEDE", 0, 0}, {"", 1, 1}, {"G", 0, 0}, {"XDE", 1, 1},
    };
    for (const auto& c : countries) {
        SCOPED_TRACE(c.country);
        msg = StoreMsgPhoneRecord(&buffer, 0, 0, c.country, 0x31);
        EXPECT_EQ(StorePhoneInfoCountry(*msg, c.previous), c.expected);
    }
    msg->text1[3] = 0;
    StorePhoneInfoText(*msg, 1, text);
    EXPECT_EQ(std::wstring(text), L"111");
}

// The service's pages: the column by row, the DE column for both methods,
// the cells without a number, the host setting.
TEST(StoreMsgTest, PhoneServiceAddresses) {
    char out[256];
    const struct {
        uint32_t row, method, country;
        const char* page;
        const char* expected;  // null: nothing
    } cases[] = {
        {37, 0, 0, "terms.aspx", "https://phone-payment.example/terms.aspx?PaywinID=922"},
        {42, 1, 0, "privacy.aspx", "https://phone-payment.example/privacy.aspx?PaywinID=912"},
        {42, 0, 1, "support.aspx", "https://phone-payment.example/support.aspx?PaywinID=942&langID=2"},
        {19, 1, 1, "terms.aspx", "https://phone-payment.example/terms.aspx?PaywinID=941&langID=2"},
        {55, 0, 0, "terms.aspx", nullptr},
        {55, 0, 1, "terms.aspx", "https://phone-payment.example/terms.aspx?PaywinID=2105&langID=2"},
        {53, 1, 0, "terms.aspx", "https://phone-payment.example/terms.aspx?PaywinID=2130"},
        {36, 1, 0, "terms.aspx", nullptr},
        {43, 1, 1, "terms.aspx", nullptr},
        {19, 2, 0, "terms.aspx", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.method << " " << c.country);
        memset(out, 'q', sizeof(out));
        EXPECT_EQ(StorePhoneServiceAddress(c.row, c.method, c.country, c.page, out, sizeof(out)), c.expected != nullptr);
        if (c.expected) {
            EXPECT_STREQ(out, c.expected);
        }
    }
    // Too small a buffer: nothing but an empty string.
    EXPECT_FALSE(StorePhoneServiceAddress(19, 1, 0, "terms.aspx", out, 20));
    EXPECT_STREQ(out, "");
    for (const char* refused : {"http://pay.example", "javascript:x", "", "https:/x"})
        EXPECT_FALSE(StorePhoneSetServiceHost(refused)) << refused;
    EXPECT_FALSE(StorePhoneSetServiceHost(nullptr));
    ASSERT_TRUE(StorePhoneSetServiceHost("https://pay.example.net"));
    ASSERT_TRUE(StorePhoneServiceAddress(19, 0, 0, "support.aspx", out, sizeof(out)));
    EXPECT_STREQ(out, "https://pay.example.net/support.aspx?PaywinID=921");
    ASSERT_TRUE(StorePhoneSetServiceHost("https://phone-payment.example"));
}
