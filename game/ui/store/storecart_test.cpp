#include "game/ui/store/storecart.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "testsupport/fakestore.h"
#include "testsupport/vh_test.h"

namespace {

class StoreCartTest : public testing::Test {
protected:
    void SetUp() override {
        fake.Install();
        cart = std::make_unique<StoreCart>();
    }
    void TearDown() override { fake.Uninstall(); }

    // Puts entries into the cart as they are, without StoreCartAdd's
    // announcements and chapter selection.
    void Hold(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
        for (const auto& e : entries)
            cart->entries.Add({ConstStoreGet(e.first), e.second});
    }
    std::vector<std::pair<uint32_t, uint32_t>> Entries() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const StoreCartEntry* e = StoreCartBegin(cart.get()); e != StoreCartEnd(cart.get()); ++e)
            out.emplace_back(e->row->index, e->count);
        return out;
    }
    std::vector<uint64_t> Params(uint32_t msgId) const {
        std::vector<uint64_t> out;
        for (const auto& b : fake.Of(msgId))
            out.push_back(b.param);
        return out;
    }

    vhtest::FakeStore fake;
    std::unique_ptr<StoreCart> cart;
};

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(StoreCartTest, InitialState) {
    EXPECT_EQ(cart->entries.Count(), 0u);
    EXPECT_EQ(cart->chapterSelection, STORE_NO_PRODUCT);
    EXPECT_EQ(cart->discount, 0u);
    EXPECT_EQ(cart->promoFlags, 0u);
    EXPECT_EQ(cart->purchased, 0u);
    EXPECT_EQ(StoreCartIndexOf(cart.get(), 7), STORE_CART_NOT_FOUND);
    EXPECT_EQ(StoreCartGetCount(cart.get(), 7), 0u);
}

// Adding counts up an entry already held; each change is announced.
TEST_F(StoreCartTest, AddAnnouncesEntriesAndCounts) {
    StoreCartAdd(cart.get(), 58);
    StoreCartAdd(cart.get(), 19);
    StoreCartAdd(cart.get(), 58);
    EXPECT_EQ(Entries(), (Pairs{{58, 2}, {19, 1}}));
    EXPECT_EQ(StoreCartIndexOf(cart.get(), 19), 1u);
    EXPECT_EQ(Params(STORE_MSG_CART_ADDED), (std::vector<uint64_t>{58, 19}));
    const auto counts = fake.Of(STORE_MSG_CART_COUNT);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].first, 58u);
    EXPECT_EQ(counts[0].second, 2u);
    EXPECT_ASSERTS(StoreCartAdd(cart.get(), CONST_STORE_ROWS), "product < CONST_STORE_ROWS");
}

// The chapter selection: the first chapter product added, then the first of
// the fixed order that the cart still holds.
TEST_F(StoreCartTest, ChapterSelectionWalk) {
    StoreCartAdd(cart.get(), 7);
    StoreCartAdd(cart.get(), 9);
    EXPECT_EQ(cart->chapterSelection, 7u);
    StoreCartRemove(cart.get(), 7);
    EXPECT_EQ(cart->chapterSelection, 9u);
    StoreCartRemove(cart.get(), 9);
    EXPECT_EQ(cart->chapterSelection, STORE_NO_PRODUCT);

    Hold({{9, 1}, {14, 1}});
    cart->chapterSelection = 9;
    StoreCartAdd(cart.get(), 31);
    EXPECT_EQ(cart->chapterSelection, 14u);
    // A product that is no chapter product leaves the selection alone.
    StoreCartAdd(cart.get(), 58);
    EXPECT_EQ(cart->chapterSelection, 14u);
}

// The removal cascade: a product whose prerequisite left goes with it, one
// that merely sits in a full cart stays.
TEST_F(StoreCartTest, RemovalCascade) {
    // An account without chapters: product 19 needs the chapter product.
    Hold({{7, 1}, {19, 3}, {58, 2}});
    StoreCartRemove(cart.get(), 7);
    EXPECT_EQ(Entries(), Pairs{});
    EXPECT_EQ(Params(STORE_MSG_CART_REMOVED), (std::vector<uint64_t>{7, 58, 19}));
    EXPECT_EQ(StoreCartGetStatus(cart.get(), 19), STORE_STATUS_NEEDS_CHAPTER);

    // An account that owns a chapter: 128 units of 58 and 59 stay when 62
    // goes, though every product reports a full cart afterwards.
    fake.broadcasts.clear();
    fake.access = 1;
    Hold({{58, 120}, {59, 8}, {62, 5}});
    StoreCartRemove(cart.get(), 62);
    EXPECT_EQ(Entries(), (Pairs{{58, 120}, {59, 8}}));
    EXPECT_EQ(Params(STORE_MSG_CART_REMOVED), (std::vector<uint64_t>{62}));
    EXPECT_EQ(StoreCartGetStatus(cart.get(), 58), STORE_STATUS_CART_FULL);

    // Without the chapter, a full cart still loses what needs one.
    cart->entries.SetAlloc(0, 0);
    fake.access = 0;
    Hold({{58, 120}, {59, 8}, {19, 1}, {7, 1}});
    StoreCartRemove(cart.get(), 7);
    EXPECT_EQ(Entries(), Pairs{});

    EXPECT_ASSERTS(StoreCartRemove(cart.get(), 7), "i != STORE_CART_NOT_FOUND");
}

// The count setter clamps to the greatest count the cart may hold, which
// does not count the entry's own present count against itself.
TEST_F(StoreCartTest, SetCountClamps) {
    fake.access = 1;
    const struct {
        uint32_t product, held, value, ownedId, owned, set, stored;
    } cases[] = {
        {88, 2, 0, 0, 0, 1, 1},
        {88, 1, 0, 0x77, 1, 5, 1},
        {87, 5, 0, 0, 0, 6, 6},
        {87, 5, 0, 0, 0, 9, 8},
        {87, 1, 0, 0x76, 3, 9, 5},
        {89, 1, 0, 0, 0, 1, 1},
        {58, 1, 0, 0x5B, 100, 300, 150},
        {58, 1, 0, 0x5B, 250, 300, 0},
        {58, 1, 0, 0x5B, 0, 300, 250},
        {19, 4, 0, 0x01, 5, 30, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.product << " set " << c.set);
        cart = std::make_unique<StoreCart>();
        fake.values.clear();
        if (c.ownedId)
            fake.values[c.ownedId] = c.owned;
        fake.access = c.product == 19 ? 0b011 : 1;
        Hold({{c.product, c.held}});
        fake.broadcasts.clear();
        StoreCartSetCount(cart.get(), c.product, c.set);
        EXPECT_EQ(StoreCartGetCount(cart.get(), c.product), c.stored);
        const auto counts = fake.Of(STORE_MSG_CART_COUNT);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0].first, c.product);
        EXPECT_EQ(counts[0].second, c.stored);
    }
    EXPECT_ASSERTS(StoreCartSetCount(cart.get(), 90, 1), "i != STORE_CART_NOT_FOUND");
}

// Emptying announces every entry while it is still held, then -1 once; the
// selection resets, and without a paid purchase the discount mode becomes 2.
TEST_F(StoreCartTest, Empty) {
    for (uint32_t purchased : {0u, 1u}) {
        cart = std::make_unique<StoreCart>();
        fake.broadcasts.clear();
        StoreCartAdd(cart.get(), 9);
        StoreCartAdd(cart.get(), 58);
        StoreCartAdd(cart.get(), 19);
        cart->purchased = purchased;
        fake.broadcasts.clear();
        StoreCartEmpty(cart.get());
        EXPECT_EQ(Params(STORE_MSG_CART_REMOVED), (std::vector<uint64_t>{9, 58, 19, 0xFFFFFFFF}));
        EXPECT_EQ(fake.broadcasts.size(), 4u);
        EXPECT_EQ(cart->entries.Count(), 0u);
        EXPECT_EQ(cart->chapterSelection, STORE_NO_PRODUCT);
        EXPECT_EQ(cart->discount, purchased ? 0u : 2u);
    }
    // No chapter selection: the discount mode stays.
    cart = std::make_unique<StoreCart>();
    cart->discount = 1;
    StoreCartAdd(cart.get(), 58);
    StoreCartEmpty(cart.get());
    EXPECT_EQ(cart->discount, 1u);
}

// The entries are still in the cart while their removals are announced.
TEST_F(StoreCartTest, EmptyAnnouncesWhileHeld) {
    static StoreCart* s_watched;
    static std::vector<uint32_t> s_countsSeen;
    s_watched = cart.get();
    s_countsSeen.clear();
    StoreTestHooks hooks = *IStoreDefaultHooks();
    hooks.broadcast = [](uint32_t msgId, void*) {
        if (msgId == STORE_MSG_CART_REMOVED)
            s_countsSeen.push_back(s_watched->entries.Count());
    };
    Hold({{9, 1}, {58, 3}, {19, 1}});
    StoreSetTestHooks(&hooks);
    StoreCartEmpty(cart.get());
    EXPECT_EQ(s_countsSeen, (std::vector<uint32_t>{3, 3, 3, 0}));
}

std::unique_ptr<StoreDataMsg> StoreCartTestRecord(uint32_t currency, uint32_t discount,
                                                  std::initializer_list<uint32_t> ids) {
    auto msg = std::make_unique<StoreDataMsg>();
    memset(msg.get(), 0, sizeof(StoreDataMsg));
    msg->currency = currency;
    msg->discount = discount;
    uint32_t i = 0;
    for (uint32_t id : ids) {
        msg->productIds[i] = id;
        for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
            msg->listPrice[c][i] = 1.0f + (float)i + 0.25f * (float)c;
            msg->secondPrice[c][i] = 100.0f + (float)i + 0.25f * (float)c;
            msg->thirdPrice[c][i] = 200.0f + (float)i + 0.25f * (float)c;
        }
        ++i;
    }
    msg->itemCount = i;
    return msg;
}

// Products that share a server id all take the item's prices; the list
// prices are cleared first, the second and third tables keep what no item
// names; ids that name no product are ignored.
TEST_F(StoreCartTest, ApplyStoreData) {
    cart->listPrice[50][0] = 7.0f;
    cart->secondPrice[50][0] = 8.0f;
    cart->thirdPrice[50][0] = 9.0f;
    const auto msg = StoreCartTestRecord(2, 3, {18, 1000, 1, 0});
    // Prices behind the item count are not read.
    msg->productIds[4] = 25;
    msg->listPrice[0][4] = 55.0f;
    StoreCartApplyStoreData(cart.get(), msg.get());
    EXPECT_EQ(cart->currency, 2u);
    EXPECT_EQ(cart->discount, 3u);
    float prices[4];
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p) {
        SCOPED_TRACE(p);
        const bool chapter1 = p >= 31 && p <= 36;  // server id 18, item 0
        const bool first = p <= 5;                 // server id 1, item 2
        StoreCartGetPrices(cart.get(), p, prices);
        for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
            const float want = chapter1 ? 1.0f + 0.25f * (float)c : first ? 3.0f + 0.25f * (float)c : 0.0f;
            EXPECT_EQ(prices[c], want);
            EXPECT_EQ(cart->secondPrice[p][c],
                      chapter1 ? 100.0f + 0.25f * (float)c
                      : first  ? 102.0f + 0.25f * (float)c
                      : p == 50 && c == 0 ? 8.0f
                                          : 0.0f);
            EXPECT_EQ(cart->thirdPrice[p][c],
                      chapter1 ? 200.0f + 0.25f * (float)c
                      : first  ? 202.0f + 0.25f * (float)c
                      : p == 50 && c == 0 ? 9.0f
                                          : 0.0f);
        }
    }
    StoreCartGetHalfPrices(cart.get(), 33, prices);
    EXPECT_EQ(prices[3], 0.875f);
    StoreCartSetPhoneProduct(cart.get(), 2);
    EXPECT_EQ(Params(STORE_MSG_PAY_BY_PHONE), (std::vector<uint64_t>{2}));
    EXPECT_EQ(StoreCartGetPhoneProduct(cart.get()), 2u);
    EXPECT_EQ(StoreCartGetPhoneServerId(cart.get()), 1u);
    StoreCartGetPrices2(cart.get(), prices);
    EXPECT_EQ(prices[1], 102.25f);
    StoreCartGetPrices3(cart.get(), prices);
    EXPECT_EQ(prices[2], 202.5f);

    // A record past its limits never reaches the cart.
    msg->currency = 4;
    EXPECT_ASSERTS(StoreCartApplyStoreData(cart.get(), msg.get()), "msg->currency < NET_SHOP_CURS");
    msg->currency = 0;
    msg->itemCount = NET_SHOP_ITEMS + 1;
    EXPECT_ASSERTS(StoreCartApplyStoreData(cart.get(), msg.get()), "msg->itemCount <= NET_SHOP_ITEMS");
}

TEST_F(StoreCartTest, NotePurchase) {
    StorePurchaseMsg msg = {};
    for (float charged : {0.0f, -5.0f}) {
        msg.charged = charged;
        StoreCartNotePurchase(cart.get(), &msg);
        EXPECT_EQ(cart->purchased, 0u);
    }
    msg.charged = 0.01f;
    StoreCartNotePurchase(cart.get(), &msg);
    EXPECT_EQ(cart->purchased, 1u);
    StoreCartSetPromoFlags(cart.get(), 0x1804);
    EXPECT_EQ(StoreCartTestPromo(cart.get(), 0x0804), 0x0804u);
    EXPECT_EQ(StoreCartTestPromo(cart.get(), 0x10), 0u);
}

// The server ids of all rows, as the server's store data names them.
TEST(StoreServerIdTest, EveryRow) {
    std::vector<uint32_t> want(CONST_STORE_ROWS, 0);
    const struct {
        uint32_t first, last, id, step;
    } runs[] = {
        {0, 5, 1, 0},    {6, 6, 15, 0},   {7, 12, 2, 0},   {13, 13, 16, 0}, {14, 14, 13, 0},
        {15, 15, 17, 0}, {16, 16, 23, 0}, {17, 17, 21, 0}, {18, 18, 32, 0}, {19, 28, 3, 1},
        {29, 29, 14, 0}, {30, 30, 22, 0}, {31, 36, 18, 0}, {37, 42, 19, 0}, {43, 48, 20, 0},
        {49, 55, 24, 1}, {56, 56, 33, 0}, {57, 57, 35, 0}, {58, 59, 38, 1}, {60, 61, 36, 1},
        {62, 62, 41, 0}, {63, 63, 40, 0}, {64, 70, 42, 1}, {71, 71, 50, 0}, {72, 72, 49, 0},
        {73, 79, 51, 1}, {80, 80, 59, 0}, {81, 81, 61, 0}, {82, 82, 62, 0}, {83, 83, 64, 0},
        {84, 84, 58, 0}, {85, 85, 60, 0}, {86, 86, 63, 0}, {87, 95, 65, 1}, {96, 96, 75, 0},
        {97, 97, 74, 0}, {98, 99, 76, 1},
    };
    for (const auto& r : runs)
        for (uint32_t p = r.first; p <= r.last; ++p)
            want[p] = r.id + (p - r.first) * r.step;
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        EXPECT_EQ(StoreGetServerProductId(p), want[p]) << p;
    for (uint32_t other : {100u, 101u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(StoreGetServerProductId(other), 31u) << other;
}

// The struck-through regular price, compared as 32-bit floats.
TEST(StoreRegularPriceTest, ByCurrency) {
    const struct {
        uint32_t currency;
        float price, regular;
    } cases[] = {
        {0, 4.95f, 9.95f}, {1, 4.95f, 9.95f}, {0, 4.99f, 9.99f}, {1, 7.49f, 9.99f},
        {0, 4.49f, 0.0f},  {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {2, 4.95f, 0.0f},
        {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f}, {3, 4.99f, 0.0f},  {1, 9.95f, 0.0f},
        // The nearest floats beside a listed price are other prices.
        {0, std::nextafter(4.95f, 5.0f), 0.0f}, {2, std::nextafter(6.74f, 0.0f), 0.0f},
        {3, std::nextafter(2.99f, 0.0f), 0.0f},
    };
    StoreCart cart;
    for (const auto& c : cases) {
        cart.currency = c.currency;
        const float got = StoreGetRegularPrice(&cart, c.price);
        EXPECT_EQ(memcmp(&got, &c.regular, 4), 0) << c.currency << " " << c.price << " -> " << got;
    }
}

// A language change moves each entry to its product's row of the new
// regional variant; a cart already in it stays, an empty one still
// announces the refresh.
TEST_F(StoreCartTest, RemapVariants) {
    // Territory 2: language 0 is variant 2, language 2 variant 3.
    fake.territory = 2;
    fake.language = 0;
    EXPECT_EQ(StoreGetVariant(), 2u);
    StoreCartRemapVariants(cart.get());
    EXPECT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.Of(STORE_MSG_CART_REFRESHED).size(), 1u);

    // Rows 1 and 4 (variant 2) and 3 (variant 3) sell server product 1.
    ASSERT_EQ(ConstStoreGet(1)->variant, 2u);
    ASSERT_EQ(ConstStoreGet(3)->variant, 3u);
    StoreCartAdd(cart.get(), 1);
    StoreCartAdd(cart.get(), 70);
    cart->chapterSelection = 1;
    fake.broadcasts.clear();
    StoreCartRemapVariants(cart.get());
    EXPECT_EQ(fake.broadcasts.size(), 0u);  // the first entry belongs to variant 2

    fake.language = 2;
    StoreCartRemapVariants(cart.get());
    EXPECT_EQ(Entries(), (Pairs{{3, 1}, {70, 1}}));
    EXPECT_EQ(cart->chapterSelection, 3u);
    auto swaps = fake.Of(STORE_MSG_CART_ROW_SWAP);
    ASSERT_EQ(swaps.size(), 2u);
    EXPECT_EQ(std::make_pair(swaps[0].first, swaps[0].second), std::make_pair(1u, 3u));
    // Row 70 belongs to every variant: announced as a swap with itself.
    ASSERT_EQ(ConstStoreGet(70)->variant, 0u);
    EXPECT_EQ(std::make_pair(swaps[1].first, swaps[1].second), std::make_pair(70u, 70u));
    EXPECT_EQ(fake.broadcasts.back().msgId, STORE_MSG_CART_REFRESHED);

    // Two rows of one product that map to the same row leave one entry.
    cart = std::make_unique<StoreCart>();
    fake.language = 0;
    Hold({{1, 2}, {4, 3}});
    fake.language = 2;
    fake.broadcasts.clear();
    StoreCartRemapVariants(cart.get());
    EXPECT_EQ(Entries(), (Pairs{{3, 5}}));
    ASSERT_EQ(fake.Of(STORE_MSG_CART_COUNT).size(), 1u);
    EXPECT_EQ(fake.Of(STORE_MSG_CART_COUNT)[0].second, 5u);

    // The same when a later entry already holds the new row.
    cart = std::make_unique<StoreCart>();
    Hold({{1, 2}, {70, 1}, {3, 4}});
    fake.broadcasts.clear();
    StoreCartRemapVariants(cart.get());
    EXPECT_EQ(Entries(), (Pairs{{3, 6}, {70, 1}}));
    EXPECT_EQ(fake.Of(STORE_MSG_CART_ROW_SWAP).size(), 2u);
}

TEST(StoreCartOfferTest, NothingOfferedUnlessATestOffers) {
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        EXPECT_EQ(StoreCartIsOffered(p), 0u) << p;
    IStoreCartSetOffered([](uint32_t product) { return product == 19; });
    EXPECT_EQ(StoreCartIsOffered(19), 1u);
    EXPECT_EQ(StoreCartIsOffered(18), 0u);
    IStoreCartSetOffered(nullptr);
    EXPECT_EQ(StoreCartIsOffered(19), 0u);
}

}  // namespace
