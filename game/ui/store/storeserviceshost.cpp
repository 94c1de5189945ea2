// The store model's services where the product's are not linked (the
// native build and the model's tests): an account that owns nothing, no file
// that ever opens, and broadcasts that reach no frame.
#include "game/ui/store/store_int.h"

namespace {

uint64_t StoreHostMask() {
    return 0;
}

uint32_t StoreHostValue(uint32_t) {
    return 0;
}

uint32_t StoreHostZero() {
    return 0;
}

int32_t StoreHostRequestFiles(uint32_t, const uint32_t*, uint32_t) {
    return 0;
}

HFile StoreHostOpenFile(uint32_t) {
    return nullptr;
}

bool StoreHostIsFileLoaded(HFile) {
    return false;
}

void StoreHostCloseFile(HFile) {}

void StoreHostBroadcast(uint32_t, void*) {}

const StoreTestHooks s_storeHostHooks = {
    StoreHostMask,         StoreHostMask,     StoreHostValue,        StoreHostZero,
    StoreHostZero,         StoreHostRequestFiles, StoreHostOpenFile, StoreHostIsFileLoaded,
    StoreHostCloseFile,    StoreHostBroadcast,
};

}  // namespace

const StoreTestHooks* IStoreDefaultHooks() {
    return &s_storeHostHooks;
}
