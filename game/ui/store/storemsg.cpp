// The store's replies from the auth server, checked before any of their
// values reaches the cart or the pages.
#include "game/ui/store/storemsg.h"

#include <cstring>

#include "base/rtl/log.h"

bool StoreDataRead(const void* data, uint32_t bytes, StoreDataMsg* out) {
    if (!data || bytes != sizeof(StoreDataMsg)) {
        LogMsgA(LOG_WARNING, "Store data reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StoreDataMsg));
        return false;
    }
    uint32_t head[4];
    memcpy(head, data, sizeof(head));
    if (head[0] == 0) {
        const char* rule = nullptr;
        if (head[1] >= NET_SHOP_CURS)
            rule = "currency < NET_SHOP_CURS";
        else if (head[2] >= NET_SHOP_DISCOUNTS)
            rule = "discount < NET_SHOP_DISCOUNTS";
        else if (head[3] > NET_SHOP_ITEMS)
            rule = "itemCount <= NET_SHOP_ITEMS";
        if (rule) {
            LogMsgA(LOG_WARNING,
                    "Store data reply refused: %s fails (currency %u, discount %u, %u items)", rule,
                    head[1], head[2], head[3]);
            return false;
        }
    }
    memcpy(out, data, sizeof(StoreDataMsg));
    return true;
}

bool StorePurchaseRead(const void* data, uint32_t bytes, StorePurchaseMsg* out) {
    if (!data || bytes != sizeof(StorePurchaseMsg)) {
        LogMsgA(LOG_WARNING, "Store purchase reply refused: %u bytes, not %u", data ? bytes : 0u,
                (unsigned)sizeof(StorePurchaseMsg));
        return false;
    }
    StorePurchaseMsg msg;
    memcpy(&msg, data, sizeof(msg));
    if (msg.result == 0 && msg.currency >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store purchase reply refused: currency < NET_SHOP_CURS fails (currency %u)",
                msg.currency);
        return false;
    }
    *out = msg;
    return true;
}
