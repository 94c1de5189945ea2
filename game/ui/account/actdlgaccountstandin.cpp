// The account dialogs before they exist: empty frames whose creation is
// logged ("Stand-in: ..."); they never notify.
#include "base/rtl/log.h"
#include "game/ui/account/actdlgaccount.h"

// Each of the three dialog procedures adds a log line for the create message and then hands every
// message, that one included, to FrameDefProc with its arguments and result unchanged. They keep
// no instance data and share no state.
int ActDlgAccountCreateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: ActDlgAccountCreateProc(create)");
    return FrameDefProc(hdr, param, out);
}

int ActDlgAccountEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: ActDlgAccountEditProc(create)");
    return FrameDefProc(hdr, param, out);
}

int ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: ActDlgConciseSkillTextOfferProc(create)");
    return FrameDefProc(hdr, param, out);
}
