// Stand-in for the options window until the game's dialogs come: an empty
// frame that the caller can see created (its styles logged); it never
// notifies.
#include "base/rtl/log.h"
#include "game/ui/dialog/optionsdlg.h"

int OptionsDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: OptionsDlgProc(create, 0x%x)", hdr->styles);
    return FrameDefProc(hdr, param, out);
}
