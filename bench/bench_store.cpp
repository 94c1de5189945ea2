// The store cart's purchase rules: the status of all 100 products with a
// cart of 100 entries, and 1,000 removals with their cascades, each beside a
// plain sum over the same entries (the least any answer about the cart
// reads), in one run. The account owns nothing, so that removing the only
// chapter product takes every product that needs one with it.
#include <cstdint>
#include <memory>

#include "bench/bench.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"

namespace {

uint32_t BenchStorePlainSum(const StoreCart* cart) {
    uint32_t sum = 0;
    for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e)
        sum += e->count;
    return sum;
}

// The chapter product, then nine products that need a chapter: removing
// the first removes all ten.
const uint32_t s_benchStoreChain[] = {7, 19, 58, 59, 60, 61, 62, 87, 71, 80};

void BenchStoreFill(StoreCart* cart) {
    for (uint32_t p : s_benchStoreChain)
        cart->entries.Add({ConstStoreGet(p), 1});
}

}  // namespace

BENCH(store_cart) {
    // The services of the native build: an account that owns nothing and
    // broadcasts that reach no frame.
    StoreSetTestHooks(nullptr);
    auto full = std::make_unique<StoreCart>();
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        full->entries.Add({ConstStoreGet(p), 1});
    // 100 units: below the full cart, so no product answers 5; every run
    // answers as the first.
    uint32_t firstSum = 0;
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        firstSum += StoreCartGetStatus(full.get(), p) == STORE_STATUS_CART_FULL ? 1000 : StoreCartGetStatus(full.get(), p);
    uint32_t statusSum = 0;
    uint32_t plainSum = 0;
    BenchCompare(
        "status of 100 products, 100 entries", "plain sum of the entries per product",
        BenchPerItem("ns/product", CONST_STORE_ROWS, 1e9),
        [&] {
            uint32_t sum = 0;
            for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
                sum += StoreCartGetStatus(full.get(), p);
            BenchKeep(sum);
            statusSum = sum;
        },
        [&] {
            uint32_t sum = 0;
            for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
                sum += BenchStorePlainSum(full.get()) + p;
            BenchKeep(sum);
            plainSum = sum;
        },
        [&] { return statusSum == firstSum && firstSum < 1000 && plainSum == 100 * 100 + 4950; });

    // 100 rounds of one removal that cascades through nine more.
    auto cart = std::make_unique<StoreCart>();
    uint32_t removedLeft = 1;
    uint32_t chainSum = 0;
    BenchCompare(
        "1,000 removals with their cascades", "plain sum of the same entries",
        BenchPerItem("ns/removal", 1000, 1e9),
        [&] {
            uint32_t left = 0;
            for (int round = 0; round < 100; ++round) {
                BenchStoreFill(cart.get());
                StoreCartRemove(cart.get(), 7);
                left += cart->entries.Count();
            }
            removedLeft = left;
        },
        [&] {
            uint32_t sum = 0;
            for (int round = 0; round < 100; ++round) {
                BenchStoreFill(cart.get());
                sum += BenchStorePlainSum(cart.get());
                cart->entries.SetCount(0, 0);
            }
            BenchKeep(sum);
            chainSum = sum;
        },
        [&] { return removedLeft == 0 && chainSum == 1000; });
}
