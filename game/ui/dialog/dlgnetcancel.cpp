// The network wait box: created while a request to a server is outstanding
// and destroyed when the answer comes. It stays hidden for its first three
// seconds, so that quick answers show nothing; its one button (Cancel)
// reaches the parent as DLG_NET_CANCEL_NOTIFY_CANCEL and leaves the box
// open: the parent cancels its request and destroys it.
#include "base/os/oserr.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"

namespace {

constexpr uint32_t STYLES_ADDED = uint32_t{FRAME_STYLE_HIDDEN} | uint32_t{DLG_MSG_STYLE_STAY_OPEN} | uint32_t{DLG_MSG_STYLE_BTN_A};
constexpr uint32_t SHOW_TIMER = 0;
constexpr float SHOW_DELAY = 3.0f;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_WAITING = 342;

}  // namespace

static_assert(uint32_t{DLG_NET_CANCEL_NOTIFY_CANCEL} == uint32_t{DLG_MSG_NOTIFY_BTN_2}, "the cancel is button 2's click");

int DlgNetCancelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlDlgMsgProc;
        *info->styles |= STYLES_ADDED;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const int result = FrameDefProc(hdr, param, out);
        FrameSendMessage(hdr->frameId, DLG_MSG_SET_BTN_2_TEXT, const_cast<wchar_t*>(TextEncodeId(TEXT_CANCEL)),
                         nullptr);
        FrameSendMessage(hdr->frameId, DLG_MSG_SET_TEXT, const_cast<wchar_t*>(TextEncodeId(TEXT_WAITING)), nullptr);
        FrameSetTimer(hdr->frameId, SHOW_TIMER, SHOW_DELAY);
        FrameSubclass(hdr->frameId, UiCtlDlgProc, 0);
        return result;
    }
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(param);
        ASSERT_TEXT(timer->code == SHOW_TIMER, "((FrameMsgTimer const *)msg)->code == 0");
        FrameShow(hdr->frameId, 1);
        FrameSetFocus(hdr->frameId);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
