// The network wait before the game's dialogs exist: an empty frame whose
// creation is logged ("Stand-in: ..."); it never notifies.
#include "base/rtl/log.h"
#include "game/ui/dialog/dlgnetcancel.h"

int DlgNetCancelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: DlgNetCancelProc(create)");
    return FrameDefProc(hdr, param, out);
}
