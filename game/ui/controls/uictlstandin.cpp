// The game's dialog frame before the toolkit exists: it adds nothing to the
// engine's dialog below it; its creation is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/controls/uictl.h"

int UiCtlDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: UiCtlDlgProc(create)");
    return FrameDefProc(hdr, param, out);
}
