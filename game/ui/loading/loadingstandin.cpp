// The loading screen before it exists: an empty frame; its creation and
// its dismissal are logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/loading/loading.h"

int LoadingScreenProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* abc = *static_cast<const uint32_t* const*>(param);
        if (abc)
            LogMsgA(LOG_VERBOSE, "Stand-in: LoadingScreenProc(create, %u, %u, %u)", abc[0], abc[1],
                    abc[2]);
        else
            LogMsgA(LOG_VERBOSE, "Stand-in: LoadingScreenProc(create)");
        break;
    }
    case LOADING_MSG_DISMISS:
        LogMsgA(LOG_VERBOSE, "Stand-in: LoadingScreenProc(dismiss)");
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
