// The store before it exists: an empty frame whose creation is logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/store/store.h"

int StoreProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: StoreProc(create)");
    return FrameDefProc(hdr, param, out);
}
