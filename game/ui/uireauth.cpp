/*
 * A frame procedure drives the panel: the create message makes a small record and both children,
 * notifications switch between button and dialog, layout places the children, and destroy frees
 * the record. The record holds just the frame id, so handlers find the children by their codes,
 * and the button's enabled state is what changes as the dialog comes and goes. Messages other than
 * layout go on to FrameDefProc after their own handling.
 */
#include "game/ui/uireauth.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uierror.h"

namespace {

constexpr uint32_t UI_REAUTH_STYLES_BUTTON = 0x324000;
constexpr uint32_t UI_REAUTH_STYLES_TEXT = 0x24000;
constexpr uint32_t UI_REAUTH_TEXT_BUTTON = 485;
constexpr uint32_t TEXT_PANEL = 484;
constexpr uint32_t NOTIFY_CLICK = 6;

struct UiReauthInstance {
    uint32_t frameId;
};

void UiReauthOnCreate(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(!*hdr->param, "!obj");
    // The frame's slot owns this record until the destroy message. Placement new on MEM_ALLOC
    // memory is why that message calls the destructor and MemFree separately.
    auto* obj = new (MEM_ALLOC(sizeof(UiReauthInstance), 0)) UiReauthInstance{hdr->frameId};
    *hdr->param = obj;
    const uint32_t button =
        FrameCreate(hdr->frameId, UI_REAUTH_STYLES_BUTTON, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, nullptr, L"BtnReauth");
    CtlBtnSetCodedText(button, TextEncodeId(UI_REAUTH_TEXT_BUTTON));
    const uint32_t text =
        FrameCreate(hdr->frameId, UI_REAUTH_STYLES_TEXT, UI_REAUTH_CHILD_TEXT, CtlTextProc, nullptr, L"TxtReauth");
    CtlTextSetCodedText(text, TextEncodeId(TEXT_PANEL));
}

void UiReauthOnNotify(uint32_t frameId, const FrameMsgNotify* notify) {
    // The button's click and the dialog's sign-in both arrive as 6, so the child code below
    // decides which one it was.
    if (notify->notifyId != NOTIFY_CLICK)
        return;
    const uint32_t button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON);
    if (notify->childCode == UI_REAUTH_CHILD_BUTTON) {
        FrameEnable(button, 0);
        UiErrorCreateReauthDialog(frameId, UI_REAUTH_CHILD_DIALOG);
    } else if (notify->childCode == UI_REAUTH_CHILD_DIALOG) {
        FrameEnable(button, 1);
    }
}

void UiReauthOnLayout(uint32_t frameId, const FrameMsgLayout* layout) {
    const float w = layout->clientWidth;
    const float h = layout->clientHeight;
    // In a 400 by 200 client area the text starts at (50, 90) and measures 300 by 100.
    FrameSetRect(FrameGetChild(frameId, UI_REAUTH_CHILD_TEXT), FramePoint{0.125f * w, 0.45f * h},
                 FrameSize{0.75f * w, 0.5f * h});
    const uint32_t button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON);
    const FrameSize size = FrameMeasure(button, FrameSize{w, h});
    // A button measured 100 wide in that area lands at (150, 50), centred across.
    FrameSetRect(button, FramePoint{(w - size.width) / 2, 0.25f * h}, size);
}

}  // namespace

int UiReauthProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiReauthOnCreate(hdr);
        break;
    case FRAME_MSG_DESTROY: {
        ASSERT_TEXT(hdr->param && *hdr->param, "obj");
        auto* obj = static_cast<UiReauthInstance*>(*hdr->param);
        obj->~UiReauthInstance();
        MemFree(obj);
        *hdr->param = nullptr;
        break;
    }
    case FRAME_MSG_NOTIFY:
        UiReauthOnNotify(hdr->frameId, static_cast<const FrameMsgNotify*>(param));
        break;
    case FRAME_MSG_LAYOUT:
        UiReauthOnLayout(hdr->frameId, static_cast<const FrameMsgLayout*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
