// The game's top frame before its screens exist: there is nothing to play
// yet, so its creation posts the quit event, and a run ends by itself once
// the start-up is done. The creation is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/ui/uigame.h"

int UiGameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        LogMsgA(LOG_VERBOSE, "Stand-in: UiGameProc(create)");
        EventQuit();
    }
    return FrameDefProc(hdr, param, out);
}
