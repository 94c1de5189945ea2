// What the tests of the store's pages share: the store model's services
// with the cart's announcements reaching the frames, archive files that open
// by id and are loaded when a test says so, the account's feature bits; and
// a host frame that answers the store frame's cart query with the test's cart
// and hears the page codes that show a category or a product and the
// notifications of its children.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "game/ui/store/store.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storemsg.h"

struct StoreCart;

namespace storetest {

struct StorePageWorld {
    uint64_t features = 0;
    std::set<uint32_t> loaded;
    StoreCart* cart = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> heard;  // {page code, param}
    std::vector<uint32_t> notices;                      // notification ids
};

inline StorePageWorld& World() {
    static StorePageWorld world;
    return world;
}

inline const StoreTestHooks& PageHooks() {
    static const StoreTestHooks hooks = {
        []() -> uint64_t { return 0; },
        []() -> uint64_t { return World().features; },
        [](uint32_t) -> uint32_t { return 0; },
        []() -> uint32_t { return 1; },
        []() -> uint32_t { return 0; },
        [](uint32_t, const uint32_t*, uint32_t) -> int32_t { return 0; },
        [](uint32_t id) -> HFile { return reinterpret_cast<HFile>((uintptr_t)id); },
        [](HFile file) { return World().loaded.count((uint32_t) reinterpret_cast<uintptr_t>(file)) != 0; },
        [](HFile) {},
        [](uint32_t msgId, void* param) { FrameBroadcastMessage(msgId, param, nullptr); },
    };
    return hooks;
}

inline int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_MSG_GET_CART) {
        if (out)
            *static_cast<StoreCart**>(out) = World().cart;
        return 1;
    }
    if (hdr->msgId == STORE_MSG_SHOW_CATEGORY || hdr->msgId == STORE_MSG_PRODUCT_SELECTED) {
        World().heard.push_back({hdr->msgId, (uint32_t)(uintptr_t)param});
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId >= FRAME_NOTIFY_EX)
            World().notices.push_back(n->notifyId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A fresh world over the cart, the services installed, and the host made
// under parent.
inline uint32_t StartPageWorld(uint32_t parent, uint32_t code, StoreCart* cart) {
    World() = StorePageWorld();
    World().cart = cart;
    StoreSetTestHooks(&PageHooks());
    const uint32_t host = FrameCreate(parent, 0, code, HostProc, nullptr, nullptr);
    for (uint32_t msg : {STORE_MSG_GET_CART, STORE_MSG_SHOW_CATEGORY, STORE_MSG_PRODUCT_SELECTED})
        FrameRegisterBroadcast(host, msg);
    return host;
}

// The file cache lets go of the test's files while its services are the
// test's.
inline void StopPageWorld(uint32_t host) {
    FrameDestroy(host);
    StoreFileReleaseAll();
    IStoreCartSetOffered(nullptr);
    StoreSetTestHooks(nullptr);
    World() = StorePageWorld();
}

// A store frame under parent, opened by the auth server's two replies: the
// opening (result 0) and store data of one product; on its start page, or
// its promotion page with openOnPromo.
inline uint32_t OpenStore(uint32_t parent, uint32_t styles, uint32_t openOnPromo) {
    StoreCreateParam create = {1, 0, openOnPromo};
    const uint32_t store = FrameCreate(parent, styles | 0x40, 4, StoreProc, &create, nullptr);
    const uint32_t opened[2] = {0, 0};
    FrameMsgEventMessage open = {GC_RESULT_STORE_VALUE, 0, sizeof(opened), opened};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &open, nullptr);
    auto data = std::make_unique<StoreDataMsg>();
    memset(data.get(), 0, sizeof(StoreDataMsg));
    data->itemCount = 1;
    data->productIds[0] = 3;
    FrameMsgEventMessage reply = {GC_RESULT_STORE_CATALOGUE, 0, sizeof(StoreDataMsg), data.get()};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &reply, nullptr);
    return store;
}

}  // namespace storetest
