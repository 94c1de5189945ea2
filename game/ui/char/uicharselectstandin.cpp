// The character selection before the character screens come: an empty frame
// that records the messages it gets (game/ui/char/uicharselectstandin.h) and
// answers the selected slot a test set; it never notifies by itself. Its
// creation is logged ("Stand-in: ...").
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharselectstandin.h"

#include "base/rtl/log.h"

namespace {

uint32_t s_selected = (uint32_t)-1;
std::vector<UiCharSelectStandInMsg> s_messages;

}  // namespace

void UiCharSelectStandInReset() {
    s_selected = (uint32_t)-1;
    s_messages.clear();
}

void UiCharSelectStandInSetSelected(uint32_t slot) {
    s_selected = slot;
}

const std::vector<UiCharSelectStandInMsg>& UiCharSelectStandInMessages() {
    return s_messages;
}

int UiCharSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: UiCharSelectProc(create)");
    if (hdr->msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, param, out);
    UiCharSelectStandInMsg msg{hdr->msgId, {}};
    if (hdr->msgId == UI_CHARSELECT_MSG_FOCUS_NAME && param)
        msg.name = static_cast<const wchar_t*>(param);
    s_messages.push_back(msg);
    if (hdr->msgId == UI_CHARSELECT_MSG_GET_SELECTED && out)
        *static_cast<uint32_t*>(out) = s_selected;
    return 1;
}
