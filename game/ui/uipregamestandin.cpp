// The pre-game scene until it comes: an empty frame on its login screen
// (it answers the state query with 1); its creation is logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/uipregame.h"

int UiPregameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogMsgA(LOG_VERBOSE, "Stand-in: UiPregameProc(create)");
        break;
    case UI_PREGAME_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t*>(out) = UI_PREGAME_STATE_LOGIN;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
