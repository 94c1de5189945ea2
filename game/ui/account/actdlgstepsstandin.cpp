// Stand-ins for the login screen's step dialogs until they come: empty
// frames whose creation is logged ("Stand-in: ..."); they never notify.
#include "base/rtl/log.h"
#include "game/ui/account/actdlg.h"

namespace {

int StandIn(const char* name, const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: %s(create)", name);
    return FrameDefProc(hdr, param, out);
}

}  // namespace

int ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return StandIn("ActDlgMatrixCardProc", hdr, param, out);
}
