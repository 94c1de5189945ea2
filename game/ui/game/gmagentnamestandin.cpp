// The HUD's player-name control until it lands (stand-in, logged
// "Stand-in: ..."): an empty frame that logs what it is given. A file of its
// own, as the other stand-ins of this library are compiled without the frame
// system by the preference records' fuzz target.
#include "base/rtl/log.h"
#include "game/ui/game/gm.h"

int GmAgentNameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_AGENT_NAME_MSG_SET_PLAYER)
        LogMsgA(LOG_VERBOSE, "Stand-in: GmAgentNameProc set player %u", (uint32_t)(uintptr_t)param);
    return FrameDefProc(hdr, param, out);
}
