// The controls the message dialog stacks, in their smallest form until the
// controls are built: a button that takes clicks and keeps a checked state
// and its text, a view that makes its page and hands its messages on, a
// text that shows its decoded text on one layer, and an image control that
// shows one image. The focus handling of dialogs, scrolling, markup, links,
// hot keys and the controls' art come with the controls.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"

namespace {

constexpr uint32_t TEXT_TAG = 1;
constexpr uint32_t TEXT_LAYER = 6;
constexpr uint32_t IMAGE_LAYER = 3;
constexpr float BUTTON_PAD_W = 16;
constexpr float BUTTON_PAD_H = 8;
constexpr float TEXT_MAX_HEIGHT = 1.0e6f;

struct ButtonData {
    bool checked = false;
    bool pressed = false;
    TArray<wchar_t> text;  // decoded, with its 0; empty until it arrives
};

struct TextData {
    TArray<wchar_t> text;
};

struct ViewData {
    uint32_t page = 0;
};

struct ImageData {
    CtlImageRecord image = {};
};

template <typename T>
T* Data(const FrameMsgHdr* hdr) {
    return static_cast<T*>(*hdr->param);
}

template <typename T>
void Create(const FrameMsgHdr* hdr) {
    *hdr->param = new (MEM_ALLOC(sizeof(T), 0)) T;
}

template <typename T>
void Destroy(const FrameMsgHdr* hdr) {
    if (T* data = Data<T>(hdr)) {
        data->~T();
        MemFree(data);
        *hdr->param = nullptr;
    }
}

void Store(TArray<wchar_t>* stored, const wchar_t* text) {
    stored->Truncate(0);
    do
        stored->Add(*text);
    while (*text++);
}

const wchar_t* Text(const TArray<wchar_t>& text) {
    return text.Count() ? text.Ptr() : L"";
}

FrameSize MeasureLine(uint32_t frameId, const wchar_t* text, float width) {
    return FrameMeasureText(frameId, text, -1, {0, 0, width, TEXT_MAX_HEIGHT}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, nullptr);
}

}  // namespace

int CtlDefDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

int CtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create<ButtonData>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<ButtonData>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0)
            Data<ButtonData>(hdr)->pressed = true;
        break;
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        ButtonData* data = Data<ButtonData>(hdr);
        if (mouse->button != 0 || !data->pressed)
            break;
        data->pressed = false;
        if (!mouse->over)
            break;
        const uint32_t id = hdr->frameId;
        if (hdr->styles & CTL_BTN_STYLE_CHECK) {
            data->checked = !data->checked;
            FrameInvalidate(id);
            FrameNotifyParent(id, data->checked ? CTL_NOTIFY_BTN_CHECKED : CTL_NOTIFY_BTN_UNCHECKED, nullptr,
                              nullptr);
            if (!FrameIsValid(id))
                return 1;
        }
        FrameNotifyParent(id, CTL_NOTIFY_BTN_CLICK, nullptr, nullptr);
        return 1;
    }
    case CTL_MSG_BTN_SET_CHECKED:
        Data<ButtonData>(hdr)->checked = param != nullptr;
        FrameInvalidate(hdr->frameId);
        return 1;
    case CTL_MSG_BTN_IS_CHECKED:
        ASSERT_TEXT(out, "isChecked");
        *static_cast<int*>(out) = Data<ButtonData>(hdr)->checked;
        return 1;
    case CTL_MSG_BTN_IS_PUSHED:
        ASSERT_TEXT(out, "isPushed");
        *static_cast<int*>(out) = Data<ButtonData>(hdr)->pressed;
        return 1;
    case CTL_MSG_BTN_SET_CODED_TEXT:
        FrameRequestText(hdr->frameId, static_cast<const wchar_t*>(param), TEXT_TAG);
        return 1;
    case FRAME_MSG_TEXT:
        Store(&Data<ButtonData>(hdr)->text, static_cast<const FrameMsgText*>(param)->text);
        FrameInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const FrameSize text = MeasureLine(hdr->frameId, Text(Data<ButtonData>(hdr)->text), TEXT_MAX_HEIGHT);
        *measure->size = {text.width + BUTTON_PAD_W, FrameGetTextHeight(hdr->frameId) + BUTTON_PAD_H};
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & (1u << TEXT_LAYER))
            FrameAddText(hdr->frameId, Text(Data<ButtonData>(hdr)->text), -1, paint->clientRect,
                         FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                         0, {0}, nullptr, nullptr, TEXT_LAYER);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void CtlBtnSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    FrameSendMessage(frameId, CTL_MSG_BTN_SET_CODED_TEXT, const_cast<wchar_t*>(codedText), nullptr);
}

void CtlBtnSetChecked(uint32_t frameId, bool checked) {
    FrameSendMessage(frameId, CTL_MSG_BTN_SET_CHECKED, reinterpret_cast<void*>(uintptr_t{checked}), nullptr);
}

bool CtlBtnIsChecked(uint32_t frameId) {
    int checked = 0;
    FrameSendMessage(frameId, CTL_MSG_BTN_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

bool CtlBtnIsPushed(uint32_t frameId) {
    int pushed = 0;
    FrameSendMessage(frameId, CTL_MSG_BTN_IS_PUSHED, nullptr, &pushed);
    return pushed != 0;
}

int CtlTextMlProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create<TextData>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<TextData>(hdr);
        break;
    case CTL_MSG_TEXT_SET_CODED_TEXT:
        FrameRequestText(hdr->frameId, static_cast<const wchar_t*>(param), TEXT_TAG);
        return 1;
    case FRAME_MSG_TEXT:
        Store(&Data<TextData>(hdr)->text, static_cast<const FrameMsgText*>(param)->text);
        FrameInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const float width = measure->availWidth > 0 ? measure->availWidth : TEXT_MAX_HEIGHT;
        *measure->size = FrameMeasureText(hdr->frameId, Text(Data<TextData>(hdr)->text), -1,
                                          {0, 0, width, TEXT_MAX_HEIGHT}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & (1u << TEXT_LAYER))
            FrameAddText(hdr->frameId, Text(Data<TextData>(hdr)->text), -1, paint->clientRect, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, {0}, nullptr, nullptr, TEXT_LAYER);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void CtlTextMlSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    FrameSendMessage(frameId, CTL_MSG_TEXT_SET_CODED_TEXT, const_cast<wchar_t*>(codedText), nullptr);
}

int CtlViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        Create<ViewData>(hdr);
        const auto* create = *static_cast<const CtlViewCreate* const*>(param);
        if (create && create->pageProc)
            Data<ViewData>(hdr)->page =
                FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0, create->pageProc, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        Destroy<ViewData>(hdr);
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t page = Data<ViewData>(hdr)->page;
        if (!page || !FrameIsValid(page))
            break;
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = FrameMeasure(page, {measure->availWidth, measure->availHeight});
        return 1;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX && hdr->frameId) {
            const uint32_t page = Data<ViewData>(hdr)->page;
            if (page && FrameIsValid(page))
                return FrameSendMessage(page, hdr->msgId, param, out);
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int CtlImgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create<ImageData>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        if (ImageData* data = Data<ImageData>(hdr))
            HandleCloseSafe(data->image.material);
        Destroy<ImageData>(hdr);
        break;
    case CTL_MSG_IMG_SET_IMAGE: {
        ImageData* data = Data<ImageData>(hdr);
        const auto* image = static_cast<const CtlImageRecord*>(param);
        HandleCloseSafe(data->image.material);
        data->image = *image;
        if (data->image.material)
            data->image.material = HandleDuplicate(data->image.material);
        FrameInvalidate(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = Data<ImageData>(hdr)->image.cellSize;
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const CtlImageRecord& image = Data<ImageData>(hdr)->image;
        if ((paint->layers & (1u << IMAGE_LAYER)) && image.material)
            FrameAddMaterial(hdr->frameId, paint->clientRect, image.material, image.texSize, image.texPos,
                             IMAGE_LAYER, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Markup icons come with the markup: the art is only logged ("Stand-in: ...").
void CtlTextMlSetIconArt(const wchar_t* artPath, FrameDims cellSize) {
    if (!artPath) {
        LogMsgA(LOG_VERBOSE, "Stand-in: CtlTextMlSetIconArt(none)");
        return;
    }
    const uint32_t fileId = ExtractArchiveFileId(artPath, nullptr);
    if (fileId)
        LogMsgA(LOG_VERBOSE, "Stand-in: CtlTextMlSetIconArt(%u, %u x %u)", fileId, cellSize.width,
                cellSize.height);
    else
        LogMsg(LOG_VERBOSE, L"Stand-in: CtlTextMlSetIconArt(%s, %u x %u)", artPath, cellSize.width,
               cellSize.height);
}
