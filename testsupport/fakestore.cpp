// The store model's recording fake (fakestore.h).
#include "testsupport/fakestore.h"

#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"

namespace vhtest {

namespace {

// Set only between Install and Uninstall. The hooks below use it unchecked, so they must not be
// called outside that span.
FakeStore* s_fakeStore = nullptr;

// A handle is a number made from the file id: distinct, never dereferenced.
constexpr uintptr_t FAKE_STORE_HANDLE_BASE = 0x10000;

uint64_t FakeStoreAccess() {
    return s_fakeStore->access;
}

uint64_t FakeStoreFeatures() {
    return s_fakeStore->features;
}

uint32_t FakeStoreValue(uint32_t id) {
    const auto at = s_fakeStore->values.find(id);
    return at == s_fakeStore->values.end() ? 0 : at->second;
}

uint32_t FakeStoreTerritory() {
    return s_fakeStore->territory;
}

uint32_t FakeStoreLanguage() {
    return s_fakeStore->language;
}

// Copies the ids, since the array belongs to the caller. The flags of a request stand at the same
// index in requestFlags.
int32_t FakeStoreRequest(uint32_t count, const uint32_t* ids, uint32_t flags) {
    s_fakeStore->requests.emplace_back(ids, ids + count);
    s_fakeStore->requestFlags.push_back(flags);
    return 1;
}

// Undoes the arithmetic of FakeStoreOpen: id 5 became 0x10050, and (0x10050 - 0x10000) / 16 is 5
// again. It holds only for handles made there.
uint32_t FakeStoreFileOf(HFile file) {
    return (uint32_t)(((uintptr_t)file - FAKE_STORE_HANDLE_BASE) / 16);
}

// An id that is not openable leaves no trace in opened or openHandles.
HFile FakeStoreOpen(uint32_t id) {
    if (!s_fakeStore->openable.count(id))
        return nullptr;
    s_fakeStore->opened.push_back(id);
    ++s_fakeStore->openHandles;
    return (HFile)(FAKE_STORE_HANDLE_BASE + (uintptr_t)id * 16);
}

// Looked up afresh on each call, so a test can open a file first and let it finish loading later.
bool FakeStoreIsLoaded(HFile file) {
    return s_fakeStore->loaded.count(FakeStoreFileOf(file)) != 0;
}

void FakeStoreClose(HFile file) {
    s_fakeStore->closed.push_back(FakeStoreFileOf(file));
    // Opens less closes: 0 once every handle has been given back.
    --s_fakeStore->openHandles;
}

// For these two codes the param is a pointer, so the two words are copied while it is valid and
// the address is dropped, which keeps records comparable. For other codes the param itself is kept
// as a number.
void FakeStoreBroadcastProc(uint32_t msgId, void* param) {
    FakeStoreBroadcast b = {msgId, (uint64_t)(uintptr_t)param, 0, 0};
    if (msgId == STORE_MSG_CART_COUNT || msgId == STORE_MSG_CART_ROW_SWAP) {
        const uint32_t* words = static_cast<const uint32_t*>(param);
        b.param = 0;
        b.first = words[0];
        b.second = words[1];
    }
    s_fakeStore->broadcasts.push_back(b);
}

const StoreTestHooks s_fakeStoreHooks = {
    FakeStoreAccess,  FakeStoreFeatures, FakeStoreValue,    FakeStoreTerritory,    FakeStoreLanguage,
    FakeStoreRequest, FakeStoreOpen,     FakeStoreIsLoaded, FakeStoreClose,        FakeStoreBroadcastProc,
};

}  // namespace

// Keeps a plain pointer to this object, so it must neither move nor be destroyed before Uninstall.
void FakeStore::Install() {
    s_fakeStore = this;
    StoreSetTestHooks(&s_fakeStoreHooks);
}

void FakeStore::Uninstall() {
    // The hooks go first, so none is left in place once the pointer is null.
    StoreSetTestHooks(nullptr);
    s_fakeStore = nullptr;
}

std::vector<FakeStoreBroadcast> FakeStore::Of(uint32_t msgId) const {
    std::vector<FakeStoreBroadcast> out;
    for (const FakeStoreBroadcast& b : broadcasts)
        if (b.msgId == msgId)
            out.push_back(b);
    return out;
}

std::unique_ptr<StoreCart> FakeStoreCart(const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                                         uint32_t promo, uint32_t discount, uint32_t selection) {
    auto cart = std::make_unique<StoreCart>();
    for (const auto& e : entries)
        cart->entries.Add({ConstStoreGet(e.first), e.second});
    cart->promoFlags = promo;
    cart->discount = discount;
    cart->chapterSelection = selection;
    return cart;
}

}  // namespace vhtest
