// The game view's frame before it exists (apart from the camera and
// context calls, which programs without frames link).
#include "base/rtl/log.h"
#include "game/ui/game/gm.h"

// The game view before it exists: an empty frame whose creation is logged.
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: GmViewProc(create)");
    return FrameDefProc(hdr, param, out);
}
