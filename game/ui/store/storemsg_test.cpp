#include "game/ui/store/storemsg.h"

#include <cstring>
#include <memory>
#include <vector>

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
