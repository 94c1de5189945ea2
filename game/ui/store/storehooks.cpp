// The store model's seam (store_int.h).
#include "base/os/oserr.h"
#include "game/ui/store/store_int.h"

namespace {

// Keeps the one installed hook table, which IStoreHooks looks up on each call, falling back to the
// defaults while none is set.
const StoreTestHooks* s_storeHooks = nullptr;

}  // namespace

void StoreSetTestHooks(const StoreTestHooks* hooks) {
    // Null is valid and brings the defaults back.
    if (hooks) {
        ASSERT(hooks->accessMask && hooks->featureMask && hooks->productValue && hooks->accountTerritory &&
               hooks->textLanguage && hooks->requestFiles && hooks->openFile && hooks->isFileLoaded &&
               hooks->closeFile && hooks->broadcast);
    }
    // Only the pointer is kept, so the table must outlive its use here.
    s_storeHooks = hooks;
}

const StoreTestHooks& IStoreHooks() {
    return s_storeHooks ? *s_storeHooks : *IStoreDefaultHooks();
}
