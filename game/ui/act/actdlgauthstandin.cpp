// Stand-in for the re-authentication dialog until the account windows come:
// an empty frame that the caller can see created; it never notifies.
#include "base/rtl/log.h"
#include "game/ui/act/actdlg.h"

int ActDlgAuthProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsg(LOG_VERBOSE, L"Stand-in: ActDlgAuthProc(create)");
    return FrameDefProc(hdr, param, out);
}
