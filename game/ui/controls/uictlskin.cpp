// The game's skins of the engine controls: scroll view and bar, slider,
// texts, bullet, tabbed pages, selectable text, lists and drop lists.
#include <cstring>

#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlskin_int.h"
#include "game/ui/uiart.h"

namespace {

// Gives the engine's stock controls the game's art, text colours and spacing. Each control has a
// frame procedure that answers the few messages it cares about, such as drawing a layer, insets or
// metrics, and hands the rest to FrameDefProc. Most name their engine control as base class when
// asked for class info. A return of 1 marks a message as answered, while leaving the switch with
// break lets the default handling run as well. The image lists are shared by all instances of a
// class and live from its registration to its unregistration.
constexpr uint32_t UI_CTL_SKIN_COLOR_WHITE = 0xffffffff;
constexpr uint32_t UI_CTL_SKIN_COLOR_LIGHT = 0xfff0f0f0;
// The text colour of whatever is selected, in the selectable text and the list alike.
constexpr uint32_t COLOR_HIGHLIGHT = 0xffffeab8;
constexpr uint32_t UI_CTL_SKIN_COLOR_GREY = 0xffa0a0a0;
// One above layer 5, on which the selectable text draws its selection frame.
constexpr uint32_t UI_CTL_SKIN_TEXT_LAYER = 6;

// The two scroll lists are loaded and released together, whichever way a bar runs. A null handle
// means that the class is not registered, which the register case asserts.
HFrameImageList s_scrollVertical;
HFrameImageList s_scrollHorizontal;
HFrameImageList s_bulletImageList;

// Class info carries a pointer to the place for the base procedure, so the base is stored through
// it although the record itself is const.
void UiCtlSkinSetBase(void* param, FrameProc base) {
    *static_cast<const FrameMsgClassInfo*>(param)->baseProc = base;
}

// The model pointer is optional. Setting it to null tells the asker that there is no model, where
// leaving it alone would hand back whatever it held before.
void ClearOut(const FrameMsgLayerRect& record) {
    if (record.outModel)
        *record.outModel = nullptr;
}

// Draws a text the base control has already laid out. The record's flags are kept and the skin's
// are only added to them, so a skin can switch a flag on but not off; the colour is the skin's
// alone.
void AddText(uint32_t id, const FrameTextRecord& record, uint32_t firstOr, uint32_t secondOr, uint32_t color) {
    FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags | firstOr, -1,
                 record.renderFlags | secondOr, {color}, record.params, record.models, UI_CTL_SKIN_TEXT_LAYER);
}

// The answer starts at 0, so a message that nobody answers reads as "no" or "none".
uint32_t Ask(uint32_t id, uint32_t msgId) {
    uint32_t answer = 0;
    FrameSendMessage(id, msgId, nullptr, &answer);
    return answer;
}

}  // namespace

// The list holds both arrows at rest, then both pressed: 0 and 1 are the decrease and increase
// arrows, 2 and 3 the same held down. With the increase arrow pressed, its part gives 3 while the
// other still gives 0. Any part other than the increase arrow counts as the decrease arrow.
uint32_t IUiCtlScrollArrowImage(uint32_t part, uint32_t pressedElement) {
    if (part == CTL_SCROLL_PART_INC_ARROW)
        return pressedElement == CTL_SCROLL_ELEMENT_INC_ARROW ? 3 : 1;
    return pressedElement == CTL_SCROLL_ELEMENT_DEC_ARROW ? 2 : 0;
}

// Adds no drawing of its own; it only makes the view use the game's scroll bar in place of the
// engine's.
int UiCtlViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlViewProc);
        return 0;
    case CTL_VIEW_MSG_GET_SCROLL_PROC:
        *static_cast<FrameProc*>(out) = UiCtlScrollProc;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Answers the drawing of arrows, track and thumb part by part. The horizontal style bit picks the
// art at each draw, so one class serves both directions.
int UiCtlScrollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const bool horizontal = hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlScrollProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // Registering twice without a release between would overwrite the handles and lose the
        // first lists.
        ASSERT_TEXT(!s_scrollVertical, "!s_scrollVertical");
        // A 64 x 16 image cut into 16 x 16 cells gives the four arrow images, which matches the
        // count of 4 and the indices 0 to 3 of IUiCtlScrollArrowImage.
        s_scrollVertical = IUiCtlImageListLoad(17, 7, 18, {16, 16}, {64, 16}, 134723, 4);
        s_scrollHorizontal = IUiCtlImageListLoad(17, 7, 18, {16, 16}, {64, 16}, 134724, 4);
        // Leaves the switch instead of returning, so the default handling sees the registration
        // too; the unregister case does the same.
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_scrollVertical);
        IUiCtlImageListRelease(&s_scrollHorizontal);
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        switch (record.layer) {
        case CTL_SCROLL_PART_INC_ARROW:
        case CTL_SCROLL_PART_DEC_ARROW:
            // The layer number doubles as the part number. The pressed element is asked for at
            // each draw and not stored here, so the skin holds no state per bar.
            IUiCtlAddImage(id, record.rect, horizontal ? s_scrollHorizontal : s_scrollVertical,
                           IUiCtlScrollArrowImage(record.layer, Ask(id, CTL_SCROLL_MSG_GET_ELEMENT)), record.flags,
                           record.outModel);
            return 1;
        case CTL_SCROLL_PART_TRACK:
            IUiCtlAddArtWhole(id, record.rect, horizontal ? 134726 : 134725, {16, 16}, UI_CTL_ART_OP,
                              UI_CTL_ART_STAGE, record.flags, record.outModel);
            return 1;
        case CTL_SCROLL_PART_THUMB:
            IUiCtlAddThirds(id, record.rect, horizontal ? 134728 : 134727, {16, 16}, record.flags, record.outModel);
            return 1;
        default:
            break;
        }
        break;
    }
    case CTL_SCROLL_MSG_METRICS:
        *static_cast<CtlScrollMetrics*>(out) = {16, 16};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Swaps the track and thumb art when the slider is disabled. The enabled state is read at draw
// time, so a change of it has to trigger a redraw.
int UiCtlSliderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlSliderProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        const bool enabled = FrameIsEnabled(id);
        if (record.layer == CTL_SLIDER_PART_TRACK) {
            IUiCtlAddThirds(id, record.rect, enabled ? 134729 : 205451, {32, 16}, record.flags, record.outModel);
            return 1;
        }
        if (record.layer == CTL_SLIDER_PART_THUMB) {
            IUiCtlAddArtWhole(id, record.rect, enabled ? 134730 : 205452, {32, 32}, UI_CTL_ART_OP, UI_CTL_ART_STAGE,
                              record.flags, record.outModel);
            return 1;
        }
        break;
    }
    case FRAME_MSG_ENABLE:
        // Without this the old art would stay until something else caused a redraw. The message
        // still goes on to the default handling.
        FrameInvalidate(id);
        break;
    case CTL_SLIDER_MSG_METRICS:
        *static_cast<CtlSliderMetrics*>(out) = {16, 32, 32};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE:
        // The style is set before the default creation runs, the reverse of the tip text below,
        // which creates first.
        FrameSetTextStyle(id, 8);
        break;
    case FRAME_MSG_GET_INSETS: {
        // Centred text gets half a line of space above and below: a text height of 16 gives insets
        // of 8 each. Without the style all four insets are 0.
        const float half = (hdr->styles & CTLTEXT_STYLE_VCENTER) ? FrameGetTextHeight(id) / 2 : 0.0f;
        *static_cast<FrameInsets*>(out) = {0, half, 0, half};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTipTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The default creation goes first because the colour and effects are then sent to the
        // control it sets up. Its result is kept and returned, so a failed creation is still
        // reported.
        const int result = FrameDefProc(hdr, param, out);
        const GrColor white = {UI_CTL_SKIN_COLOR_WHITE};
        CtlTextSetColor(id, &white);
        FrameSendMessage(id, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{16}), nullptr);
        FrameSetTextStyle(id, 8);
        return result;
    }
    case FRAME_MSG_PAINT:
        // The paint record's layers are a bit mask, and 0x4 is bit 2, the same layer 2 the art is
        // added to. A repaint of other layers must not add the background again.
        if (static_cast<const FrameMsgPaint*>(param)->layers & 0x4)
            IUiCtlAddThirds(id, static_cast<const FrameMsgPaint*>(param)->frameRect, 164469, {512, 32}, 2, nullptr);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {12, 8, 12, 8};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// An image list control with two pictures, on and off. Its size is fixed and does not depend on
// the image.
int UiCtlBulletProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlImageListProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_bulletImageList, "!s_bulletImageList");
        // 13 x 13 cells in a 32 x 16 image leave room for just two side by side, the images 0 and
        // 1 used below.
        s_bulletImageList = IUiCtlImageListLoad(2, 7, 18, {13, 13}, {32, 16}, 108147, 2);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        IUiCtlImageListRelease(&s_bulletImageList);
        break;
    case FRAME_MSG_CREATED: {
        // A new bullet shows image 0, the same one a non-zero value selects, until a value is
        // sent.
        const CtlImageListRecord record = {s_bulletImageList, 0};
        FrameSendMessage(id, CTL_IMAGELIST_MSG_SET_IMAGE, const_cast<CtlImageListRecord*>(&record), nullptr);
        break;
    }
    case UI_CTL_BULLET_MSG_SET_VALUE: {
        // The parameter is the value itself, not a pointer to one. Any non-zero value selects
        // image 0 and zero selects image 1, so the index runs opposite to the value.
        const uintptr_t value = reinterpret_cast<uintptr_t>(param);
        FrameSendMessage(id, CTL_IMAGELIST_MSG_SET_INDEX, reinterpret_cast<void*>(uintptr_t{value ? 0u : 1u}),
                         nullptr);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 2, 0};
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {10, 10};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlPageProc);
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    case CTL_PAGE_MSG_METRICS: {
        auto* metrics = static_cast<CtlPageMetrics*>(out);
        // Here the parameter only decides between two answers. When it is set the whole record is
        // zeroed, the two procedure pointers included; when it is null the page gets the game's
        // tab page and tab button.
        if (param)
            std::memset(metrics, 0, sizeof(*metrics));
        else
            *metrics = {UiCtlTabPageProc, UiCtlTabBtnProc, 8.0f, 0.0f, -2.0f, 26.0f, 0.0f};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTabBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT:
        // The button draws nothing layer by layer: it reports no model and claims the message, so
        // the default art does not appear. Its own art comes from the paint message below.
        ClearOut(*static_cast<const FrameMsgLayerRect*>(param));
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Bit 0 of the mask stands for layer 0, the layer the tab's art goes to.
        if (paint->layers & 0x1)
            IUiCtlAddThirds(id, paint->frameRect, CtlBtnIsChecked(id) ? 134721 : 134722, {32, 32}, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = CtlBtnIsChecked(id) ? FrameInsets{16, 4, 16, 12} : FrameInsets{16, 2, 16, 14};
        return 1;
    case CTL_BTN_MSG_DRAW_TEXT:
        AddText(id, *static_cast<const FrameTextRecord*>(param), 0, 0x40, FrameIsEnabled(id) ? UI_CTL_SKIN_COLOR_WHITE : UI_CTL_SKIN_COLOR_GREY);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTabPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Drawn only when layer 0 is being repainted; the default handling runs afterwards in
        // either case.
        if (paint->layers & 0x1)
            IUiCtlAddThirds(id, paint->frameRect, 134720, {32, 32}, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {8, 8, 8, 12};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The selectable text's drawing, shared with the IME candidate rows.
int ISelectableProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlTextSelectableProc);
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {1, 0, 1, 2};
        return 1;
    case CTL_TEXTSELECTABLE_MSG_DRAW_TEXT:
    // Texts and numbers share colour and layout and differ in a single render flag, 0x11 against
    // 0x10.
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: {
        // Disabled wins over selected: a selected row that is disabled is still grey, and the
        // selection is not even asked for.
        const uint32_t color = !FrameIsEnabled(id)                           ? UI_CTL_SKIN_COLOR_GREY
                               : Ask(id, CTL_TEXTSELECTABLE_MSG_IS_SELECTED) ? COLOR_HIGHLIGHT
                                                                             : UI_CTL_SKIN_COLOR_LIGHT;
        AddText(id, *static_cast<const FrameTextRecord*>(param), 4,
                hdr->msgId == CTL_TEXTSELECTABLE_MSG_DRAW_TEXT ? 0x10 : 0x11, color);
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_DRAW_HIGHLIGHT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // 0x20 is bit 5, matching the layer 5 the frame is added to. The message counts as
        // answered even when that layer is not being painted, so the default highlight does not
        // show in its place.
        if (paint->layers & 0x20) {
            const bool selected = Ask(id, CTL_TEXTSELECTABLE_MSG_IS_SELECTED) != 0;
            // The mouse alone is not enough; the text must also be selectable. Selected and
            // highlighted are independent and may both be set.
            const bool highlighted = Ask(id, CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE) != 0 && FrameIsMouseOver(id);
            UiArtAddSelectionFrame(id, paint->clientRect, 5, selected, highlighted, nullptr);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTextSelectableProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // A plain forward, so a change to the drawing belongs in ISelectableProc and also reaches the
    // candidate rows.
    return ISelectableProc(hdr, param, out);
}

// The base list sends a separate message for each text state, so unlike the selectable text
// nothing has to be asked here; each case only picks its colour.
int UiCtlListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlListProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        if (record.layer == CTL_PART_BOX) {
            // Set to null first, so the asker finds a defined value even if the call below adds
            // nothing and leaves the pointer alone.
            ClearOut(record);
            // The frame reaches beyond the row, more to the right than to the left: a row from x =
            // 10 to 110 gets a frame from 7 to 115, one pixel taller at each edge.
            const FrameRect r = {record.rect.x0 - 3, record.rect.y0 - 1, record.rect.x1 + 5, record.rect.y1 + 1};
            UiArtAddSelectionFrame(id, r, 4, true, false, record.outModel);
            return 1;
        }
        break;
    }
    case CTL_LIST_MSG_GET_METRICS:
        *static_cast<CtlListMetrics*>(out) = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT:
        AddText(id, *static_cast<const FrameTextRecord*>(param), 0, 0x10, UI_CTL_SKIN_COLOR_LIGHT);
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        AddText(id, *static_cast<const FrameTextRecord*>(param), 0, 0x10, UI_CTL_SKIN_COLOR_GREY);
        return 1;
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        AddText(id, *static_cast<const FrameTextRecord*>(param), 0, 0x10, COLOR_HIGHLIGHT);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Open is tested first, so an open list shows the open art even when it is disabled.
uint32_t IUiCtlDropListArt(bool open, bool enabled) {
    return open ? 134715 : enabled ? 134713 : 300838;
}

int UiCtlDropListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        UiCtlSkinSetBase(param, CtlDropListProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        // Only the background is replaced; other layers go on to the default handling.
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        IUiCtlAddThirds(id, record.rect, IUiCtlDropListArt(CtlDropListIsOpen(id), FrameIsEnabled(id)), {128, 32},
                        record.flags, record.outModel);
        if (FrameIsMouseOver(id)) {
            const FrameRect r = {record.rect.x0 + 3, record.rect.y0 + 3, record.rect.x1 - 3, record.rect.y1 - 3};
            // The glow lies 3 pixels inside the frame and passes no model pointer, because the
            // asker's pointer already holds the frame's model and a second write would replace it.
            IUiCtlAddArtWhole(id, r, 134700, {32, 32}, UI_CTL_GLOW_OP, UI_CTL_GLOW_STAGE, record.flags, nullptr);
        }
        return 1;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        // The background depends on both the enabled state and the mouse, so a change in either
        // needs a redraw.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {14, 9, 36, 11};
        return 1;
    case CTL_DROPLIST_MSG_GET_POPUP:
        *static_cast<CtlDropListPopup*>(out) = {UiCtlDropListPopupProc, 4.0f, -4.0f, 5.0f, -5.0f};
        return 1;
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        AddText(id, *static_cast<const FrameTextRecord*>(param), 4, 0x10, FrameIsEnabled(id) ? UI_CTL_SKIN_COLOR_WHITE : UI_CTL_SKIN_COLOR_GREY);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Only the background and the insets are its own; scroll bar, metrics, row texts and selection box
// are left to the base.
int UiCtlDropListPopupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        // The base is the game's list skin and not the engine's list, so messages pass through
        // UiCtlListProc before they reach CtlListProc. A change to the list skin therefore shows
        // in drop lists too.
        UiCtlSkinSetBase(param, UiCtlListProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        IUiCtlAddThirds(id, record.rect, 134714, {32, 32}, record.flags, record.outModel);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {4, 4, 4, 2};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
