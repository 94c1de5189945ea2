// A recording fake of the store model's services (StoreSetTestHooks,
// game/ui/store/store_int.h): an account whose access bits, feature bits,
// owned product values, territory and text language the test sets; archive
// files that open and load when the test says; and every page-code broadcast
// and download request recorded. Install makes it the store's services,
// Uninstall restores the defaults. One at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <set>
#include <vector>

#include "game/ui/store/store_int.h"

struct StoreCart;

namespace vhtest {

struct FakeStoreBroadcast {
    uint32_t msgId;
    uint64_t param;          // the param as a number (a row, a file id, -1 as 0xFFFFFFFF)
    uint32_t first, second;  // the two words a STORE_MSG_CART_COUNT / ROW_SWAP param points at
};

struct FakeStore {
    uint64_t access = 0;
    uint64_t features = 0;
    std::map<uint32_t, uint32_t> values;
    uint32_t territory = 1;
    uint32_t language = 0;
    // Files: those that open (others answer no handle) and those whose data
    // is loaded.
    std::set<uint32_t> openable;
    std::set<uint32_t> loaded;

    std::vector<FakeStoreBroadcast> broadcasts;
    std::vector<std::vector<uint32_t>> requests;  // the file ids of each download request
    std::vector<uint32_t> requestFlags;
    std::vector<uint32_t> opened;  // file ids, per open that gave a handle
    std::vector<uint32_t> closed;  // file ids, per close
    unsigned openHandles = 0;

    void Install();
    void Uninstall();
    // The broadcasts of one code.
    std::vector<FakeStoreBroadcast> Of(uint32_t msgId) const;
};

// A new cart holding entries {product, count} as they are (without the
// cart's announcements and chapter selection), with the promotion flags,
// discount mode and chapter selection given.
std::unique_ptr<StoreCart> FakeStoreCart(const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                                         uint32_t promo = 0, uint32_t discount = 0,
                                         uint32_t selection = 100);

}  // namespace vhtest
