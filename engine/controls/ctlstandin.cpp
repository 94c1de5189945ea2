// The markup text in its smallest form until it is built: it shows its
// decoded text on one layer. Markup, links and inline icons come with it.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"

namespace {

constexpr uint32_t TEXT_TAG = 1;
constexpr uint32_t TEXT_LAYER = 6;
// Serves as "no limit" in both directions: for the measuring height, and for the width when none
// is offered.
constexpr float TEXT_MAX_HEIGHT = 1.0e6f;

struct TextData {
    TArray<wchar_t> text;
};

// The instance pointer lives in the frame's slot at hdr->param, so this gives null once Destroy
// has cleared it.
template <typename T>
T* Data(const FrameMsgHdr* hdr) {
    return static_cast<T*>(*hdr->param);
}

template <typename T>
void Create(const FrameMsgHdr* hdr) {
    *hdr->param = new (MEM_ALLOC(sizeof(T), 0)) T;
}

// The memory came from MEM_ALLOC and placement new, so the destructor is run by hand before
// MemFree; a plain delete would not match. An empty slot is skipped.
template <typename T>
void Destroy(const FrameMsgHdr* hdr) {
    if (T* data = Data<T>(hdr)) {
        data->~T();
        MemFree(data);
        *hdr->param = nullptr;
    }
}

// The terminator is stored too, so "ab" takes three elements and an empty string one.
void Store(TArray<wchar_t>* stored, const wchar_t* text) {
    stored->Truncate(0);
    do
        stored->Add(*text);
    while (*text++);
}

// Until the first decoded text arrives the array has no elements, not even a terminator, so a
// literal takes its place.
const wchar_t* Text(const TArray<wchar_t>& text) {
    return text.Count() ? text.Ptr() : L"";
}

}  // namespace

int CtlTextMlProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create<TextData>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<TextData>(hdr);
        break;
    case CTL_MSG_TEXT_SET_CODED_TEXT:
        // Only asks for the decoding. The previous text stays stored and shown until the answer
        // comes back as FRAME_MSG_TEXT.
        FrameRequestText(hdr->frameId, static_cast<const wchar_t*>(param), TEXT_TAG);
        return 1;
    case FRAME_MSG_TEXT:
        Store(&Data<TextData>(hdr)->text, static_cast<const FrameMsgText*>(param)->text);
        FrameInvalidate(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // A width of 0 or less means unbounded; the available height is not consulted.
        const float width = measure->availWidth > 0 ? measure->availWidth : TEXT_MAX_HEIGHT;
        *measure->size = FrameMeasureText(hdr->frameId, Text(Data<TextData>(hdr)->text), -1,
                                          {0, 0, width, TEXT_MAX_HEIGHT}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Layers are bits, so layer 6 is tested as 1 << 6 = 64.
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

// Markup icons come with the markup: the art is only logged ("Stand-in: ...").
void CtlTextMlSetIconArt(const wchar_t* artPath, FrameDims cellSize) {
    if (!artPath) {
        LogMsgA(LOG_VERBOSE, "Stand-in: CtlTextMlSetIconArt(none)");
        return;
    }
    const uint32_t fileId = ExtractArchiveFileId(artPath, nullptr);
    // An id of 0 means the path gave no file id, and the path itself is logged instead.
    if (fileId)
        LogMsgA(LOG_VERBOSE, "Stand-in: CtlTextMlSetIconArt(%u, %u x %u)", fileId, cellSize.width,
                cellSize.height);
    else
        LogMsg(LOG_VERBOSE, L"Stand-in: CtlTextMlSetIconArt(%s, %u x %u)", artPath, cellSize.width,
               cellSize.height);
}
