// Character creation before it exists: an empty frame that answers the two
// queries as a test scripts them (charcreatestandin.h); its creation is
// logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/charcreatestandin.h"

namespace {

uint32_t s_pending;
uint32_t s_busy;
int32_t s_lastPvp = -1;

}  // namespace

void CharCreateStandInSetAnswers(uint32_t pending, uint32_t busy) {
    s_pending = pending;
    s_busy = busy;
}

int32_t CharCreateStandInLastPvp() {
    return s_lastPvp;
}

int CharCreateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* params = *static_cast<CharCreateParams* const*>(param);
        s_lastPvp = params ? static_cast<int32_t>(params->pvp) : -1;
        LogMsgA(LOG_VERBOSE, "Stand-in: CharCreateProc(create, %d)", s_lastPvp);
        FrameRegisterBroadcast(hdr->frameId, CHAR_CREATE_MSG_PENDING);
        FrameRegisterBroadcast(hdr->frameId, CHAR_CREATE_MSG_BUSY);
        break;
    }
    case CHAR_CREATE_MSG_PENDING:
        if (out)
            *static_cast<uint32_t*>(out) = s_pending;
        return 0;
    case CHAR_CREATE_MSG_BUSY:
        if (out)
            *static_cast<uint32_t*>(out) = s_busy;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
