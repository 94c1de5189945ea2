// The store-data reply as the game connection writes it from the test auth
// server's own encoding (tools/peers/authpeer.py, script "storedata"), which
// the test runner starts (CTest's game_ui_store_live passes its port as
// VH_PEER_AUTH): the record the store reads has its ids and its three price
// tables where the store looks for them, and the cart prices the products
// the server named.
#include <cstring>
#include <string>
#include <vector>

#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"
#include "testsupport/archivefixture.h"
#include "testsupport/fakestore.h"
#include "testsupport/logcapture.h"

namespace {

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_storelive_archive"));

// The price the server's script gives an id's table and currency.
float StoreLivePrice(uint32_t serverId, uint32_t table, uint32_t currency) {
    return (float)serverId + (float)table * 0.25f + (float)currency * 0.0625f;
}

class StoreLiveTest : public gctest::AuthLiveTest {
protected:
    const char* CtestName() const override { return "game_ui_store_live"; }

    std::vector<uint8_t> StoreData(const wchar_t* script) {
        gctest::AuthLiveScript() = script;
        GcConnStartAuth(0, nullptr);
        EXPECT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
        GcApiStoreGetCatalogue(0);
        const gctest::Posted* got = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            for (const gctest::Posted& p : gctest::PostedList())
                if (p.code == GC_RESULT_STORE_CATALOGUE)
                    got = &p;
            return got != nullptr;
        }));
        return got ? got->data : std::vector<uint8_t>();
    }
};

TEST_F(StoreLiveTest, StoreDataFromTheServer) {
    // Server ids 18 (rows 31-36), 3 (row 19), 77 (row 99) and 500 (none).
    const std::vector<uint8_t> bytes = StoreData(L"storedata 2 1 18,3,77,500");
    ASSERT_EQ(bytes.size(), GC_CATALOGUE_RESULT_BYTES);
    auto msg = std::make_unique<StoreDataMsg>();
    ASSERT_TRUE(StoreDataRead(bytes.data(), (uint32_t)bytes.size(), msg.get()));
    EXPECT_EQ(msg->result, 0u);
    EXPECT_EQ(msg->currency, 2u);
    EXPECT_EQ(msg->discount, 1u);
    EXPECT_EQ(msg->itemCount, 4u);
    const uint32_t ids[] = {18, 3, 77, 500};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(msg->productIds[i], ids[i]);
        for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
            EXPECT_EQ(msg->listPrice[c][i], StoreLivePrice(ids[i], 0, c));
            EXPECT_EQ(msg->secondPrice[c][i], StoreLivePrice(ids[i], 1, c));
            EXPECT_EQ(msg->thirdPrice[c][i], StoreLivePrice(ids[i], 2, c));
        }
    }
    EXPECT_EQ(msg->productIds[4], 0u);

    vhtest::FakeStore fake;
    fake.Install();
    auto cart = std::make_unique<StoreCart>();
    StoreCartApplyStoreData(cart.get(), msg.get());
    fake.Uninstall();
    EXPECT_EQ(cart->currency, 2u);
    EXPECT_EQ(cart->discount, 1u);
    float prices[NET_SHOP_CURS];
    for (uint32_t p : {31u, 36u, 19u, 99u, 0u, 58u}) {
        StoreCartGetPrices(cart.get(), p, prices);
        const uint32_t id = StoreGetServerProductId(p);
        const bool listed = id == 18 || id == 3 || id == 77;
        for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
            EXPECT_EQ(prices[c], listed ? StoreLivePrice(id, 0, c) : 0.0f) << p;
            EXPECT_EQ(cart->thirdPrice[p][c], listed ? StoreLivePrice(id, 2, c) : 0.0f) << p;
        }
    }
}

// A server's record beyond the limits is refused whole, with the rule in
// the log, and never reaches the cart; one at the limits is taken.
TEST_F(StoreLiveTest, RecordsBeyondTheLimits) {
    const struct {
        const wchar_t* script;
        const wchar_t* rule;
    } cases[] = {
        {L"storedata 4 0 3", L"currency < NET_SHOP_CURS"},
        {L"storedata 0 4 3", L"discount < NET_SHOP_DISCOUNTS"},
        {L"storedata 0 0 1-79", L"itemCount <= NET_SHOP_ITEMS"},
        {L"storedata 3 3 1-78", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        gctest::PostedList().clear();
        const std::vector<uint8_t> bytes = StoreData(c.script);
        ASSERT_EQ(bytes.size(), GC_CATALOGUE_RESULT_BYTES);
        EXPECT_EQ(gctest::LoadU32(bytes.data()), 0u);
        auto msg = std::make_unique<StoreDataMsg>();
        vhtest::LogCapture log;
        EXPECT_EQ(StoreDataRead(bytes.data(), (uint32_t)bytes.size(), msg.get()), !c.rule);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Store data reply refused"), c.rule ? 1u : 0u);
        if (c.rule) {
            bool named = false;
            for (const auto& line : log.Lines())
                named |= line.second.find(c.rule) != std::wstring::npos;
            EXPECT_TRUE(named);
        } else {
            EXPECT_EQ(msg->itemCount, NET_SHOP_ITEMS);
            EXPECT_EQ(msg->thirdPrice[3][77], StoreLivePrice(78, 2, 3));
        }
        GcConnDisconnect(GC_PROTOCOL_AUTH);
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

}  // namespace
