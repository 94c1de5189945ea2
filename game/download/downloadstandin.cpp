// The download-status display before it exists: it shows nothing. Every
// call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/download/download.h"

void DnStatSetAllowed(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DnStatSetAllowed(%u)", on);
}

int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: DnStatProc(create)");
    return FrameDefProc(hdr, param, out);
}
