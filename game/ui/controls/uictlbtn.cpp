// The standard button, the framed, flat and expand buttons.
#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlbtn_int.h"

namespace {

constexpr uint32_t ART_CHECK = 134699;  // six 21 x 21 images on 128 x 32
constexpr uint32_t ART_GLOW = 134700;
constexpr FrameDims FACE_DIMS = {32, 32};
constexpr uint32_t COLOR_WHITE = 0xffffffff;
constexpr uint32_t COLOR_GREY = 0xffa0a0a0;
constexpr uint32_t TEXT_LAYER = 6;

// One list shared by all standard buttons, held from class registration to unregistration.
HFrameImageList s_btnCheckImageList;

// Removes only the dispatch bit; the other class flags pass through for the UI_CTL_BTN_ tests.
uint32_t CleanFlags(uint32_t classFlags) {
    return classFlags & ~CLASS_FLAG_DISPATCHABLE;
}

// Checked counts as down, so a toggled button keeps its sunk face and shifted text after the mouse
// is released.
bool Down(uint32_t id) {
    return CtlBtnIsChecked(id) || CtlBtnIsPushed(id);
}

// Passes no outModel, because the record's outModel already receives the face's model.
void AddGlow(uint32_t id, const FrameRect& rect, uint32_t layer) {
    IUiCtlAddArt(id, rect, ART_GLOW, {32, 32}, {0, 0}, {32, 32}, UI_CTL_GLOW_OP, UI_CTL_GLOW_STAGE, layer, nullptr);
}

// Text of a button record in white, grey when disabled or blinked out.
void DrawBtnText(uint32_t id, const FrameTextRecord& record) {
    // Bit 0 of spare greys the text even while the button is enabled.
    const uint32_t color = FrameIsEnabled(id) && !(record.spare & 1) ? COLOR_WHITE : COLOR_GREY;
    FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags, -1, record.renderFlags | 0x40,
                 {color}, record.params, record.models, TEXT_LAYER);
}

}  // namespace

// The order of the tests sets the priority. The second art set ignores defaultButton, and in the
// first set disabled beats both default and down. An enabled default button that is down gives
// 195338; disabled, the same button gives 134703.
uint32_t IUiCtlBtnFaceArt(uint32_t classFlags, bool defaultButton, bool enabled, bool down) {
    if (classFlags & UI_CTL_BTN_SECOND_ART)
        return !enabled ? 134707 : down ? 134708 : 134709;
    if (!enabled)
        return 134703;
    if (defaultButton)
        return down ? 195338 : 134702;
    return down ? 134704 : 134705;
}

uint32_t IUiCtlBtnCheckImage(bool enabled, bool checked, bool pushed) {
    // Disabled ignores pushed, and its pair runs the other way round, with the checked image
    // first.
    if (!enabled)
        return checked ? 4 : 5;
    return (checked ? 2 : 0) + (pushed ? 1 : 0);
}

// The values run left, bottom, right, top. Opposite sides keep their sum in both states (first
// set: 10 + 10 and 11 + 9, then 11 + 9 and 10 + 10), so pressing moves the text without resizing
// its area. The second set moves it only down.
FrameInsets IUiCtlBtnInsets(uint32_t classFlags, bool down) {
    if (classFlags & UI_CTL_BTN_SECOND_ART)
        return down ? FrameInsets{6, 4, 8, 7} : FrameInsets{6, 5, 8, 6};
    return down ? FrameInsets{11, 10, 9, 10} : FrameInsets{10, 11, 10, 9};
}

int UiCtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const uint32_t flags = CleanFlags(hdr->classFlags);
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer == CTL_PART_BACKGROUND) {
            // Cleared first because a button without the face style draws nothing here, and the
            // caller must then find no model.
            if (record->outModel)
                *record->outModel = nullptr;
            // Face and glow need this style. Without it the part is still answered with 1, but
            // left empty.
            if (hdr->styles & CTL_BTN_STYLE_NO_BOX) {
                const bool defaultButton = hdr->styles & (CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_ENTER);
                // The record's flags go in as the adder's layer argument, here and for the other
                // parts.
                IUiCtlAddThirds(id, record->rect,
                                IUiCtlBtnFaceArt(flags, defaultButton, FrameIsEnabled(id), Down(id)), FACE_DIMS,
                                record->flags, record->outModel);
                // Added after the face and on the same layer, so the glow goes over it.
                if (FrameIsMouseOver(id))
                    AddGlow(id, record->rect, record->flags);
            }
            return 1;
        }
        if (record->layer == CTL_PART_BOX) {
            IUiCtlAddImage(id, record->rect, s_btnCheckImageList,
                           IUiCtlBtnCheckImage(FrameIsEnabled(id), CtlBtnIsChecked(id), CtlBtnIsPushed(id)),
                           record->flags, record->outModel);
            return 1;
        }
        break;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // Loading over a live list would lose its handle, and nothing could close it any more.
        ASSERT_TEXT(!s_btnCheckImageList, "!s_btnCheckImageList");
        // Six images 21 wide take 126 of the sheet's 128, and the count covers the indices 0 to 5
        // that IUiCtlBtnCheckImage returns.
        s_btnCheckImageList = IUiCtlImageListLoad(17, 7, 18, {21, 21}, {128, 32}, ART_CHECK, 6);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_btnCheckImageList);
        break;
    case FRAME_MSG_GET_INSETS:
        // Without the style, out keeps what the caller put there, though the message still counts
        // as answered.
        if (hdr->styles & CTL_BTN_STYLE_NO_BOX)
            *static_cast<FrameInsets*>(out) = IUiCtlBtnInsets(flags, Down(id));
        return 1;
    case FRAME_MSG_MEASURE: {
        // The default measure must run first, since the minimum only widens its result: with the
        // 100 flag, 64 becomes 100 and 130 stays. The 100 flag is tested first and so wins over
        // 120.
        const int result = FrameDefProc(hdr, param, out);
        FrameSize* size = static_cast<const FrameMsgMeasure*>(param)->size;
        const float minWidth = (flags & UI_CTL_BTN_MIN_WIDTH_100)   ? 100.0f
                               : (flags & UI_CTL_BTN_MIN_WIDTH_120) ? 120.0f
                                                                    : 0.0f;
        if (size && size->width < minWidth)
            size->width = minWidth;
        return result;
    }
    case CTL_BTN_MSG_DRAW_TEXT:
        DrawBtnText(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    case CTL_BTN_MSG_GET_BOX_METRICS:
        *static_cast<CtlBtnBoxMetrics*>(out) = {18, 18, 4};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The framed button: a tooltip frame around a standard button (child 0).
int UiCtlFramedBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // Messages in this range go to the inner button, so callers can treat the frame as the button
    // itself: CtlBtnSetChecked on the frame checks child 0.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000u)
        return FrameSendMessage(FrameGetChild(id, 0), hdr->msgId, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The low 12 bits are replaced by 0x280 and the higher ones kept, so 0x12345 becomes
        // 0x12280. Button styles such as CTL_BTN_STYLE_CHECK reach the child this way.
        const uint32_t styles = (hdr->styles & ~0xfffu) | 0x280;
        // param points at the creation pointer, which is handed on to the button; a null param
        // passes null.
        void* create = param ? *static_cast<void**>(param) : nullptr;
        const uint32_t button = FrameCreate(id, styles, 0, UiCtlBtnProc, create, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_SECOND_ART, 0);
        break;
    }
    case FRAME_MSG_ENABLE: {
        // The flag travels in the pointer value itself; param is not an address here.
        const int enable = reinterpret_cast<uintptr_t>(param) != 0;
        const uint32_t button = FrameGetChild(id, 0);
        if (button)
            FrameEnable(button, enable);
        // Frame and button get the same mouse flags, so both stop or resume together. Without a
        // child only the frame's own are set.
        const uint32_t set = enable ? 17u : 0u;
        FrameSetMouseFlags(id, set, 0xff);
        if (button)
            FrameSetMouseFlags(button, set, 0xff);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        // The default insets are needed first, as each side is then reduced by 2: a left inset of
        // 7 becomes 5. The right-hand side is read in full before out is overwritten.
        const int result = FrameDefProc(hdr, param, out);
        auto* insets = static_cast<FrameInsets*>(out);
        *insets = {insets->left - 2, insets->bottom - 2, insets->right - 2, insets->top - 2};
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Passes the button's own notifications up under the frame's id, so the parent deals only
        // with the frame. Those from other children take the default path.
        if (notify->notifyId >= FRAME_NOTIFY_EX && notify->frameId == FrameGetChild(id, 0)) {
            FrameNotifyParent(id, notify->notifyId, notify->param, notify->out);
            return 1;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // The frame takes exactly the button's size; until the child exists the default measure
        // answers.
        if (const uint32_t button = FrameGetChild(id, 0)) {
            *measure->size = FrameMeasure(button, {measure->availWidth, measure->availHeight});
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Flat buttons: art only while pushed or hovered, a check mark when checked.
int UiCtlFlatBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlBtnProc;
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer == CTL_PART_BACKGROUND) {
            // Neither pushed nor hovered draws nothing, so the model must already be null.
            if (record->outModel)
                *record->outModel = nullptr;
            // Pushed is tested first because a pressed button is usually under the mouse as well.
            if (CtlBtnIsPushed(id))
                IUiCtlAddThirds(id, record->rect, 134696, {32, 32}, record->flags, record->outModel);
            else if (FrameIsMouseOver(id))
                IUiCtlAddThirds(id, record->rect, 134698, {32, 32}, record->flags, record->outModel);
            return 1;
        }
        if (record->layer == CTL_PART_BOX) {
            if (record->outModel)
                *record->outModel = nullptr;
            if (CtlBtnIsChecked(id))
                IUiCtlAddArt(id, record->rect, 157942, {64, 64}, {32, 0}, {32, 32}, UI_CTL_ART_OP, UI_CTL_ART_STAGE,
                             4, record->outModel);
            return 1;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) =
            CtlBtnIsPushed(id) ? FrameInsets{12, 8, 8, 12} : FrameInsets{10, 10, 10, 10};
        return 1;
    case CTL_BTN_MSG_GET_BOX_METRICS:
        *static_cast<CtlBtnBoxMetrics*>(out) = {32, 32, 8};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

namespace {
// Shared by all expand buttons and separate from the check-box list of the standard button.
HFrameImageList s_imageList;
}  // namespace

uint32_t IUiCtlBtnExpandImage(bool hovered, bool checked) {
    // Starts from 3, both states set, and takes off 1 without hover and 2 without check: hovered
    // but unchecked gives 3 - 0 - 2 = 1.
    return 3 - (hovered ? 0 : 1) - (checked ? 0 : 2);
}

int UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The styles are added to the creator's own, so even a button made with styles 0 toggles,
        // and does so on press.
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->styles |= CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_PRESS;
        *info->baseProc = UiCtlBtnProc;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_imageList, "!s_imageList");
        // Four 16 x 16 images fill the 32 x 32 sheet exactly, one for each result of
        // IUiCtlBtnExpandImage.
        s_imageList = IUiCtlImageListLoad(17, 7, 26, {16, 16}, {32, 32}, 193142, 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERT_TEXT(s_imageList, "s_imageList");
        IUiCtlImageListRelease(&s_imageList);
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        // Only the background is replaced; other parts go on to the default handling. An image is
        // added in every state, so outModel needs no clearing first.
        if (record->layer == CTL_PART_BACKGROUND) {
            IUiCtlAddImage(id, record->rect, s_imageList,
                           IUiCtlBtnExpandImage(FrameIsMouseOver(id) != 0, CtlBtnIsChecked(id) != 0), record->flags,
                           record->outModel);
            return 1;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
