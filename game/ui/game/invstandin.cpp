// Stand-ins of the inventory window's neighbours: the posse roster button
// and the equipment-build storage menu (logged "Stand-in: ...").
#include "game/ui/game/invstandin.h"

#include "base/rtl/log.h"
#include "game/char/charcli.h"

// Two minimal frame procedures that log their creation, accept their own messages and leave
// everything else to FrameDefProc; neither keeps state.
int GmPosseRosterButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogMsgA(LOG_VERBOSE, "Stand-in: GmPosseRosterButtonProc");
        return 0;
    case FRAME_MSG_EX:
        // Without an out pointer the message is still reported as handled.
        if (out)
            *static_cast<uint32_t*>(out) = CharCliAgentGetControlled();
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LogMsgA(LOG_VERBOSE, "Stand-in: TemplatesStorageMenuProc");
        return 0;
    // Returning 1 keeps both messages from FrameDefProc; param and out stay untouched.
    case FRAME_MSG_EX:
    case FRAME_MSG_EX + 1:
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}
