// The commander button of a member row: a check button that opens and
// closes the commander window of the row's agent and shows its number.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Assigned over the class's style word in FRAME_MSG_CLASS_INFO, not combined with it.
constexpr uint32_t PT_COMMANDER_STYLES = CTL_BTN_STYLE_CHECK;
constexpr FrameSize PT_COMMANDER_SIZE = {20, 20};
constexpr uint32_t PT_COMMANDER_HIGHLIGHT_LAYER = 2;
constexpr int32_t PT_COMMANDER_TEXT_STYLE = 5;
constexpr uint32_t PT_COMMANDER_TEXT_ALIGN = FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE;
constexpr uint32_t PT_COMMANDER_COLOR_DISABLED = 0xFFA0A0A0;
constexpr uint32_t PT_COMMANDER_COLOR_HOVER = 0xFFFFFF00;
constexpr uint32_t PT_COMMANDER_COLOR = 0xFFFFFFFF;

// Both lists belong to the class and are shared by its buttons: made at class registration,
// released at unregistration.
HFrameImageList s_imageList;
HFrameImageList s_highlightImageList;

}  // namespace

// Disabled wins over hovered: a disabled button under the mouse stays grey.
uint32_t PtCommanderTextColor(bool enabled, bool hovered) {
    if (!enabled)
        return PT_COMMANDER_COLOR_DISABLED;
    return hovered ? PT_COMMANDER_COLOR_HOVER : PT_COMMANDER_COLOR;
}

// Keeps no data of its own. Checked, enabled and hover state are read from the frame while
// drawing, so a change needs no more than an invalidate. Cases that end in break still reach the
// base button through FrameDefProc.
int PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlBtnProc;
        if (info->styles)
            *info->styles = PT_COMMANDER_STYLES;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        IPtImageListMake(&s_imageList, "!s_imageList", {20, 20}, {64, 32}, PT_ART_COMMANDER_BUTTON, 2);
        IPtImageListMake(&s_highlightImageList, "!s_highlightImageList", {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IPtImageListRelease(&s_imageList, "s_imageList");
        IPtImageListRelease(&s_highlightImageList, "s_highlightImageList");
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        // Other layers are left to the base button.
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        // Cell 0 is unchecked, cell 1 checked. The highlight is a separate image on its own layer
        // and passes no outModel, so the record's model stays that of the button.
        IUiCtlAddImage(id, record.rect, s_imageList, CtlBtnIsChecked(id) ? 1 : 0, record.flags, record.outModel);
        if (FrameIsMouseOver(id))
            IUiCtlAddImage(id, record.rect, s_highlightImageList, 0, PT_COMMANDER_HIGHLIGHT_LAYER, nullptr);
        return 1;
    }
    case FRAME_MSG_ENABLE:
    // Text colour and highlight depend on both states, so either change needs a redraw; the base
    // handles the message as well.
    case FRAME_MSG_MOUSE_HOVER:
        FrameInvalidate(id);
        break;
    case FRAME_MSG_GET_INSETS:
        // Zero insets take the place of the base button's, so no part of the small 20 x 20 cell is
        // lost to a border.
        if (out)
            *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure && measure->size)
            *measure->size = PT_COMMANDER_SIZE;
        return 1;
    }
    case CTL_BTN_MSG_DRAW_TEXT: {
        const auto& record = *static_cast<const FrameTextRecord*>(param);
        const FrameRect r = FrameGetClientRect(id);
        // Moves the text box up by one unit and keeps its size: a client rect of {0, 0, 20, 20}
        // becomes {0, -1, 20, 19}.
        const FrameRect rect = {r.x0, r.y0 - 1, r.x1, r.y1 - 1};
        FrameAddText(id, record.text, record.count, rect, PT_COMMANDER_TEXT_ALIGN, PT_COMMANDER_TEXT_STYLE, 2,
                     {PtCommanderTextColor(FrameIsEnabled(id), FrameIsMouseOver(id) != 0)}, nullptr, nullptr,
                     CTL_LAYER_TEXT);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
