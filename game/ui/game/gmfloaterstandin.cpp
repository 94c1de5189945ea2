// The effect floater until it comes (game/ui/game/gmfloater.h): a frame
// that keeps no animation and is transparent to the mouse, as the floater
// is when it is made.
#include "base/rtl/log.h"
#include "game/ui/game/gmfloater.h"

int GmEffectFloaterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        LogMsgA(LOG_VERBOSE, "Stand-in: GmEffectFloaterProc");
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
    }
    return FrameDefProc(hdr, param, out);
}
