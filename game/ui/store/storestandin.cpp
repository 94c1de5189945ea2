// The store's pages and small children before they exist: empty frames
// ("Stand-in: ..." logged once a child is made).
#include "base/rtl/log.h"
#include "game/ui/store/storeframe_int.h"

namespace {

int StorePageStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: store page %u", hdr->frameId);
    return FrameDefProc(hdr, param, out);
}

}  // namespace

FrameProc IStorePageProc(uint32_t) {
    return StorePageStandInProc;
}
