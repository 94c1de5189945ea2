// The store's model under hostile server data and random use: a store-data
// record through the reply check and into the cart, then random adds,
// removals, count changes, emptying, language changes and purchase notes
// while the account's access bits, feature bits and owned values change.
// No assertion may fire, and after every step the cart holds one entry per
// product, its chapter selection is none or a chapter product it holds, and
// the rules answer within their ranges.
//
// Input: a steering byte (bit 0: the record's ids are taken modulo 80, so
// that they name products; bit 1: a record of another size), the record's
// bytes (zero-filled to its size), then steps of three bytes {kind, a, b}.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

uint64_t s_storeFuzzAccess;
uint64_t s_storeFuzzFeatures;
uint32_t s_storeFuzzLanguage;
uint32_t s_storeFuzzTerritory;
std::map<uint32_t, uint32_t> s_storeFuzzValues;
uint32_t s_storeFuzzBroadcasts;

const StoreTestHooks s_storeFuzzHooks = {
    [] { return s_storeFuzzAccess; },
    [] { return s_storeFuzzFeatures; },
    [](uint32_t id) {
        const auto at = s_storeFuzzValues.find(id);
        return at == s_storeFuzzValues.end() ? 0u : at->second;
    },
    [] { return s_storeFuzzTerritory; },
    [] { return s_storeFuzzLanguage; },
    [](uint32_t, const uint32_t*, uint32_t) { return (int32_t)0; },
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
    [](uint32_t, void*) { ++s_storeFuzzBroadcasts; },
};

// The value ids the rules read, and a few they do not.
const uint32_t s_storeFuzzValueIds[] = {0,    0x01, 0x0F, 0x11, 0x12, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
                                        0x21, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x62, 0x63,
                                        0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E,
                                        0x70, 0x72, 0x73, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,
                                        0x7C, 0x7D, 0x7E, 0x81, 0x82, 0x83, 0x84, 0x99};

void StoreFuzzCheckRules(const StoreCart* cart, uint32_t p) {
    FUZZ_CHECK(StoreCartGetStatus(cart, p) <= STORE_STATUS_CART_FULL);
    FUZZ_CHECK(StoreCartGetAllowance(cart, p, 0) <= ConstStoreGet(p)->maxCount);
    FUZZ_CHECK(StoreCartIsPromoted(cart, p, 1) <= 1);
}

// The cart's invariants, and the rules' ranges for the products asked (all
// when first is CONST_STORE_ROWS).
void StoreFuzzCheck(const StoreCart* cart, uint32_t first = CONST_STORE_ROWS, uint32_t second = 0) {
    std::set<uint32_t> held;
    for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e) {
        FUZZ_CHECK(e->row && e->row->index < CONST_STORE_ROWS);
        FUZZ_CHECK(held.insert(e->row->index).second);
    }
    const uint32_t selection = cart->chapterSelection;
    if (selection != STORE_NO_PRODUCT) {
        bool chapter = false;
        for (uint32_t c : s_storeChapterProducts)
            chapter |= c == selection;
        FUZZ_CHECK(chapter);
        FUZZ_CHECK(held.count(selection));
    }
    FUZZ_CHECK(cart->currency < NET_SHOP_CURS && cart->discount < NET_SHOP_DISCOUNTS);
    if (first < CONST_STORE_ROWS) {
        StoreFuzzCheckRules(cart, first);
        StoreFuzzCheckRules(cart, second % CONST_STORE_ROWS);
        return;
    }
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        StoreFuzzCheckRules(cart, p);
}

uint32_t StoreFuzzHeld(const StoreCart* cart, uint8_t pick) {
    const uint32_t count = cart->entries.Count();
    return count ? cart->entries[pick % count].row->index : STORE_NO_PRODUCT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t steer = in.Byte();
    std::vector<uint8_t> record = in.Take(sizeof(StoreDataMsg));
    const uint32_t bytes = steer & 2 ? (uint32_t)record.size() : (uint32_t)sizeof(StoreDataMsg);
    record.resize(sizeof(StoreDataMsg));
    if (steer & 1) {
        for (uint32_t i = 0; i < GC_CATALOGUE_ENTRIES; ++i) {
            uint32_t id;
            memcpy(&id, record.data() + 16 + 4 * i, 4);
            id %= 80;
            memcpy(record.data() + 16 + 4 * i, &id, 4);
        }
    }

    StoreSetTestHooks(&s_storeFuzzHooks);
    s_storeFuzzAccess = 0;
    s_storeFuzzFeatures = 0;
    s_storeFuzzValues.clear();
    s_storeFuzzTerritory = 2;
    s_storeFuzzLanguage = 0;
    auto cart = std::make_unique<StoreCart>();
    auto msg = std::make_unique<StoreDataMsg>();
    if (StoreDataRead(record.data(), bytes, msg.get()) && msg->result == 0) {
        StoreCartApplyStoreData(cart.get(), msg.get());
        for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p) {
            float prices[NET_SHOP_CURS];
            StoreCartGetPrices(cart.get(), p, prices);
            (void)StoreGetRegularPrice(cart.get(), prices[cart->currency]);
        }
    }
    StoreFuzzCheck(cart.get());

    while (in.Left() >= 3) {
        const uint8_t kind = in.Byte();
        const uint8_t a = in.Byte();
        const uint8_t b = in.Byte();
        switch (kind % 10) {
        case 0:
        case 1:  // add, as the pages do (only when one more may be added) or not
            if (kind & 0x80 || StoreCartGetStatus(cart.get(), a % CONST_STORE_ROWS) == STORE_STATUS_ADDABLE)
                StoreCartAdd(cart.get(), a % CONST_STORE_ROWS);
            break;
        case 2:  // remove a shown entry
            if (cart->entries.Count())
                StoreCartRemove(cart.get(), StoreFuzzHeld(cart.get(), a));
            break;
        case 3:  // set a shown entry's count
            if (cart->entries.Count())
                StoreCartSetCount(cart.get(), StoreFuzzHeld(cart.get(), a), b * (kind & 0x80 ? 3u : 1u));
            break;
        case 4:
            StoreCartEmpty(cart.get());
            break;
        case 5:  // a language change
            s_storeFuzzTerritory = a % 4;
            s_storeFuzzLanguage = b % 7;
            StoreCartRemapVariants(cart.get());
            break;
        case 6:
            s_storeFuzzAccess = (uint64_t)a << (b % 8 * 8 & 56);
            s_storeFuzzFeatures ^= 1ull << (b % 64);
            break;
        case 7:
            s_storeFuzzValues[s_storeFuzzValueIds[a % (sizeof(s_storeFuzzValueIds) / 4)]] =
                b < 200 ? b % 4 : b;
            break;
        case 8: {
            StorePurchaseMsg purchase = {};
            purchase.charged = (float)(int8_t)a;
            StoreCartNotePurchase(cart.get(), &purchase);
            StoreCartSetPromoFlags(cart.get(), (uint32_t)b << (a % 24));
            break;
        }
        default:
            if (cart->entries.Count())
                StoreCartSetPhoneProduct(cart.get(), StoreFuzzHeld(cart.get(), a));
            break;
        }
        StoreFuzzCheck(cart.get(), a % CONST_STORE_ROWS, b);
    }
    StoreFuzzCheck(cart.get());
    StoreSetTestHooks(nullptr);
    return 0;
}
