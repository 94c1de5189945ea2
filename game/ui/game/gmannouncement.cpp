/*
 * Builds a dialog on top of CtlDefDlgProc whose create message makes one scroll view with a markup
 * text page and hands it the coded text.
 */
#include "game/ui/game/gmannouncement.h"

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"

namespace {

constexpr uint32_t ANNOUNCEMENT_VIEW_STYLES = 0x20080;

void AnnouncementCreate(uint32_t frameId, const CodedString* text) {
    // The view makes its markup page from this description, so the text is later set through the
    // view's id.
    CtlViewFrameDesc page = {0, CtlTextMlProc, nullptr};
    const uint32_t view =
        FrameCreate(frameId, ANNOUNCEMENT_VIEW_STYLES, ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc, &page, L"View");
    // The view fills the dialog's client area.
    FrameSetPosition(view, {FRAME_POS_LEFT | FRAME_POS_BOTTOM | FRAME_POS_RIGHT | FRAME_POS_TOP, 0, 0, 0, 0});
    CtlTextMlSetCodedText(view, text);
}

}  // namespace

int AnnouncementProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE: {
        // The param points to the slot that holds the text pointer, and a null at either level
        // trips the assertion before a child is created.
        const CodedString* text = param ? *static_cast<const CodedString* const*>(param) : nullptr;
        ASSERT_TEXT(text, "msg.createParam");
        AnnouncementCreate(hdr->frameId, text);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
