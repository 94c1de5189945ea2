// The game view's frame before it exists (apart from the camera and
// context calls, which programs without frames link).
#include "base/rtl/log.h"
#include "game/comm/comm.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmhud.h"

// The game view before it exists: an empty frame whose creation is logged.
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: GmViewProc(create)");
    // The chat line's name completion lives with the game view.
    if (hdr->msgId == FRAME_MSG_CREATE)
        ChatEditEnable();
    if (hdr->msgId == FRAME_MSG_DESTROY)
        ChatEditDisable();
    // The windows the options window's layout page lists.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr->frameId, GM_MSG_GET_HUD_TABLE);
    if (hdr->msgId == GM_MSG_GET_HUD_TABLE) {
        GmViewGetHudTable(hdr->frameId, static_cast<GmHudTable*>(out));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
