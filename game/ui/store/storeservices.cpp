// The store model's services in the product: the account session of the
// game connection, the text language, the content download, archive files
// and the frame system's broadcast.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/store/store_int.h"

namespace {

uint64_t StoreAccessMask() {
    return GcApiGetAccessMask(0);
}

uint64_t StoreFeatureMask() {
    return GcApiGetFeatureMask(0);
}

uint32_t StoreTextLanguage() {
    return TextGetLanguage();
}

HFile StoreOpenFile(uint32_t fileId) {
    return FileHandleOpenId(fileId, FILE_OPEN_READ);
}

bool StoreIsFileLoaded(HFile file) {
    return FileHandleIsLoaded(file);
}

void StoreCloseFile(HFile file) {
    HandleClose(file);
}

void StoreBroadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

const StoreTestHooks s_storeDefaultHooks = {
    StoreAccessMask,   StoreFeatureMask,  GcApiGetProductValue, GcApiGetAccountTerritory,
    StoreTextLanguage, DownloadRequestFiles, StoreOpenFile,   StoreIsFileLoaded,
    StoreCloseFile,    StoreBroadcast,
};

}  // namespace

const StoreTestHooks* IStoreDefaultHooks() {
    return &s_storeDefaultHooks;
}
