// The game's top frame before its screens exist: it shows nothing, and a
// run lasts until the player ends it (the root's BtnExit, or closing the
// window). The creation is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/uigame.h"

int UiGameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: UiGameProc(create)");
    return FrameDefProc(hdr, param, out);
}
