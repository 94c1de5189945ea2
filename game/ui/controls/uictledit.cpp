// The game's skins of the edit box, its auto-completion and the input
// method's candidate and reading windows.
#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlskin_int.h"

namespace {

// Puts the game's look on the engine's text input controls. Most procs here name an engine or game
// proc as their base on FRAME_MSG_CLASS_INFO, answer the drawing, inset and metrics messages
// themselves, and leave the rest to FrameDefProc. The edit box and the auto-completing one share
// their skin, UiCtlEditBoxProc, which each adds to itself as a subclass on creation. That skin
// owns the shared caret and selection materials and the indicator images, from class registration
// to unregistration. It also names the procs for the candidate and reading windows, and the
// candidate window in turn names those of its buttons, rows and page text.
constexpr uint32_t COLOR_LIGHT = 0xfff0f0f0;
constexpr uint32_t UI_CTL_EDIT_COLOR_GREY = 0xffa0a0a0;
constexpr uint32_t COLOR_SELECTION = 0x60a096dc;
constexpr uint32_t UI_CTL_EDIT_MATERIAL_FLAGS = 992;
constexpr uint32_t TEXT_CAPS_LOCK = 42;
constexpr uint32_t IME_LANG_CHT = 2;
constexpr uint32_t IME_LANG_CHS = 3;
constexpr uint32_t IME_INDICATORS = 24;

HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_imeImageList;

// Fills the slot that the class info message points to; FrameDefProc then has this proc to fall
// back on for what the skin does not answer.
void SetBase(void* param, FrameProc base) {
    *static_cast<const FrameMsgClassInfo*>(param)->baseProc = base;
}

void AddMaterial(uint32_t id, const FrameMsgLayerRect& record, HGrMaterial material) {
    FrameAddMaterial(id, record.rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
}

}  // namespace

uint32_t IUiCtlEditArt(bool focused, bool readOnly) {
    // A read-only box keeps the unfocused art even while it has the focus.
    return focused && !readOnly ? 134717 : 134716;
}

// Returns an index into the indicator images, or -1 for none. Mode 0 gives image 0, and a mode
// within the low word gives the language's own number. A mode with a high word is offset by
// language: 0x20001 gives 2 + 4 = 6 for IME_LANG_CHT and 2 + 15 = 17 for IME_LANG_CHS. The result
// can pass the end of the list, so the caller must check it.
int32_t IUiCtlImeIndicatorImage(bool focused, uint32_t language, uint32_t mode) {
    if (!focused || language == 0 || language == 5)
        return -1;
    if (mode == 0)
        return 0;
    if (mode <= 0xffff)
        return (int32_t)language;
    // Only the Chinese input methods report conversion modes in the high
    // word; the operating system may report other languages with one, and
    // those have no indicator.
    if (language == IME_LANG_CHT)
        return (int32_t)(mode >> 16) + 4;
    if (language == IME_LANG_CHS)
        return (int32_t)(mode >> 16) + 15;
    return -1;
}

int UiCtlEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, CtlEditProc);
        return 0;
    case FRAME_MSG_CREATE:
        // The skin is added here and not named as the base, because the base is CtlEditProc, which
        // does the editing. The auto-completing box does the same over a different base.
        FrameSubclass(hdr->frameId, UiCtlEditBoxProc, 0);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlEditBoxProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // The materials belong to the class and are shared by its boxes, so registering twice
        // without unregistering in between would lose the first handles.
        ASSERT_TEXT(!s_editCaretMaterial, "!s_editCaretMaterial");
        const GrColor caret = {COLOR_LIGHT};
        s_editCaretMaterial = GrBuildMaterialColor(&caret, UI_CTL_EDIT_MATERIAL_FLAGS, 0);
        const GrColor selection = {COLOR_SELECTION};
        s_editSelectionMaterial = GrBuildMaterialColor(&selection, UI_CTL_EDIT_MATERIAL_FLAGS, 0);
        // IME_INDICATORS is given here and is also the bound tested before drawing, so the two
        // stay in step when the number changes.
        s_imeImageList = IUiCtlImageListLoad(17, 7, 0, {17, 17}, {128, 128}, 8959, IME_INDICATORS);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_editCaretMaterial)
            HandleClose(s_editCaretMaterial);
        if (s_editSelectionMaterial)
            HandleClose(s_editSelectionMaterial);
        // The handles are cleared so that a later registration passes its assertion and builds
        // them anew.
        s_editCaretMaterial = nullptr;
        s_editSelectionMaterial = nullptr;
        IUiCtlImageListRelease(&s_imeImageList);
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        switch (record.layer) {
        case CTL_EDIT_PART_BACKGROUND:
            // Focus and read-only state are asked for at each drawing, so the art follows them
            // without a copy kept here.
            IUiCtlAddThirds(id, record.rect, IUiCtlEditArt(FrameHasFocus(id), CtlEditGetReadOnly(id) != 0), {32, 16},
                            record.flags, record.outModel);
            return 1;
        // The caret and the selection differ only in their material; rectangle, flags and model
        // slot are handed on from the record.
        case CTL_EDIT_PART_CARET:
            AddMaterial(id, record, s_editCaretMaterial);
            return 1;
        case CTL_EDIT_PART_SELECTION:
            AddMaterial(id, record, s_editSelectionMaterial);
            return 1;
        case CTL_EDIT_PART_IME_INDICATOR: {
            // The slot is cleared first because there may be no indicator to draw, and the caller
            // must then find null in it.
            if (record.outModel)
                *record.outModel = nullptr;
            const int32_t image = IUiCtlImeIndicatorImage(FrameHasFocus(id), EventGetImeLang(), EventGetImeState());
            // Rejects both -1 and indices past the list. For IME_LANG_CHS a high word of 8 gives
            // 23, the last image, while 9 gives 24 and draws nothing.
            if (image >= 0 && (uint32_t)image < IME_INDICATORS)
                IUiCtlAddImage(id, record.rect, s_imeImageList, (uint32_t)image, record.flags, record.outModel);
            return 1;
        }
        default:
            break;
        }
        break;
    }
    case FRAME_MSG_ENABLE:
        // The text colour depends on the enabled state, so a change needs a redraw. The message
        // still goes on to the default handling.
        FrameInvalidate(id);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {6, 3, 6, 3};
        return 1;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const auto& record = *static_cast<const FrameTextRecord*>(param);
        // Only the colour is chosen here, light or grey; text, rectangle, flags and models are the
        // edit control's own.
        FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags, -1, record.renderFlags,
                     {FrameIsEnabled(id) ? COLOR_LIGHT : UI_CTL_EDIT_COLOR_GREY}, record.params, record.models, 6);
        return 1;
    }
    case CTL_EDIT_MSG_CAPS_LOCK_INFO: {
        auto* info = static_cast<CtlEditCapsLockInfo*>(out);
        // The text is given by id and encoded, and the subclass proc gives the notice the same tip
        // frame as the drop-down list.
        info->codedText = TextEncodeId(TEXT_CAPS_LOCK);
        info->subclassProc = UiCtlTipProc;
        break;
    }
    case CTL_EDIT_MSG_CHILD_PROCS:
        *static_cast<CtlEditChildProcs*>(out) = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, CtlEditAutoCompleteProc);
        return 0;
    case FRAME_MSG_CREATE:
        FrameSubclass(hdr->frameId, UiCtlEditBoxProc, 0);
        break;
    case CTL_EDIT_MSG_AUTOCOMPLETE_METRICS:
        *static_cast<CtlEditAutoCompleteMetrics*>(out) = {UiCtlTextSelectableProc, UiCtlAutoCompleteListProc,
                                                         1.0f, -1.0f, 0.0f, 0.0f, 100.0f};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// A list that opens above its edit box is drawn upside down.
bool IUiCtlListAbove(uint32_t id) {
    // Compares the middles of the two rectangles, with y pointing up. A list from 40 to 100 has
    // its middle at 70 and a box from 10 to 30 at 20, so the list is above. Equal middles count as
    // not above, as does a frame without a parent.
    const uint32_t parent = FrameGetParent(id);
    if (!parent)
        return false;
    const FrameRect own = FrameGetClientRect(id);
    const FrameRect theirs = FrameGetClientRect(parent);
    return (own.y0 + own.y1) / 2 > (theirs.y0 + theirs.y1) / 2;
}

int UiCtlAutoCompleteListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, UiCtlViewProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        // Only the background is the game's; other layers go on to UiCtlViewProc.
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        if (record.outModel)
            *record.outModel = nullptr;
        // The frame system's art adders draw upright only: a list above its
        // box keeps the upright art and exchanges its insets.
        IUiCtlAddThirds(id, record.rect, 142998, {32, 32}, record.flags, record.outModel);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = IUiCtlListAbove(id) ? FrameInsets{4, 2, 4, 4} : FrameInsets{4, 4, 4, 2};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlImeCandProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, CtlImeCandProc);
        return 0;
    // Answered without reaching CtlImeCandProc, so the base paints nothing of its own for this
    // message.
    case FRAME_MSG_PAINT:
        return 0;
    // The base asks here for the procs of its parts: next and previous buttons, candidate rows,
    // scroll bar and page text, followed by its measurements.
    case CTL_IME_CAND_MSG_METRICS:
        ASSERT_TEXT(out, "param");
        *static_cast<CtlImeCandMetrics*>(out) = {UiCtlImeNextBtnProc, UiCtlImePrevBtnProc, UiCtlImeCandRowProc,
                                                UiCtlScrollProc, UiCtlImeCandPageProc, 2.0f, 3.0f, 6.0f,
                                                16.0f, 60.0f, 24.0f};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlImeReadingProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, CtlImeReadingProc);
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        // The background is claimed as handled with no model, which leaves the window without one
        // and keeps the base from adding its own.
        if (record.outModel)
            *record.outModel = nullptr;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

namespace {

// Shared by both page buttons, which differ only in their label and so need a proc each to pass
// it.
int ImePageBtnProc(const FrameMsgHdr* hdr, void* param, void* out, const wchar_t* text) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, UiCtlFlatBtnProc);
        return 0;
    case FRAME_MSG_CREATE:
        CtlBtnSetText(hdr->frameId, text);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) =
            CtlBtnIsPushed(hdr->frameId) ? FrameInsets{6, 2, 2, 6} : FrameInsets{4, 4, 4, 4};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

}  // namespace

int UiCtlImeNextBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return ImePageBtnProc(hdr, param, out, L">");
}

int UiCtlImePrevBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return ImePageBtnProc(hdr, param, out, L"<");
}

int UiCtlImeCandRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER) {
        // The record arrives as const, so the changed flag goes into a copy and the sender's
        // record stays as it was. The copy lives on the stack and is valid only during the call.
        // Other messages pass through unchanged.
        FrameTextRecord record = *static_cast<const FrameTextRecord*>(param);
        record.layoutFlags |= 1;
        return ISelectableProc(hdr, &record, out);
    }
    return ISelectableProc(hdr, param, out);
}

int UiCtlImeCandPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        SetBase(param, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATED:
        // The frame sends this to itself, and with no case for it here it falls through to
        // CtlTextProc.
        FrameSendMessage(hdr->frameId, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{17}), nullptr);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
