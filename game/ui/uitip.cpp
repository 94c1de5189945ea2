/*
 * Two message procedures keep a text child inside a tooltip frame and measure it within a width
 * limit. Create checks its parameter, fills the frame's param slot with an instance and makes the
 * child; destroy frees the instance and empties the slot. The factory procedure also owns a
 * content object: it passes on messages it has no case for, and sets the child's text again when
 * the content answers true.
 */
#include "game/ui/uitip.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictl.h"

namespace {

constexpr uint32_t TEXT_STYLES = 640;
constexpr unsigned BROADCAST_GROWTH = 64;

struct TipInstance {
    uint32_t frameId;
};

struct FactoryInstance {
    uint32_t frameId;
    UiTipContent* content;
};

// The message's param points at a word that holds the caller's pointer, hence the extra read. A
// null param and a null word both give null, which the asserts in create catch.
void* CreateParam(void* param) {
    return param ? *static_cast<void**>(param) : nullptr;
}

uint32_t MakeText(uint32_t id, const CodedString* text) {
    const uint32_t child = FrameCreate(id, TEXT_STYLES, UI_TIP_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(child, 0, 0xffffffffu);
    CtlTextMlSetCodedText(child, text);
    return child;
}

// With style 0x2000 the limit is 600, so 1000 available measures at 600 and 100 at 100. An
// available width of zero or less is no bound and gives the limit.
int Measure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    const float limit = UiTipWidthLimit(hdr->styles);
    const float width = measure.availWidth > 0 && measure.availWidth < limit ? measure.availWidth : limit;
    const uint32_t child = FrameGetChild(hdr->frameId, UI_TIP_CHILD_TEXT);
    *measure.size = child ? FrameMeasure(child, {width, measure.availHeight}) : FrameSize{0, 0};
    return 1;
}

template <typename T>
void Free(const FrameMsgHdr* hdr) {
    if (!hdr->param || !*hdr->param)
        return;
    T* inst = static_cast<T*>(*hdr->param);
    // The instance was built by placement new in MEM_ALLOC memory, so it is destroyed by hand and
    // its memory given back separately.
    inst->~T();
    MemFree(inst);
    *hdr->param = nullptr;
}

}  // namespace

float UiTipWidthLimit(uint32_t styles) {
    if (styles & UI_TIP_STYLE_NARROW)
        return 200;
    if (styles & UI_TIP_STYLE_WIDE)
        return 600;
    return 400;
}

int UiTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const auto* text = static_cast<const CodedString*>(CreateParam(param));
        ASSERT_TEXT(text, "msg.createParam");
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        *hdr->param = new (MEM_ALLOC(sizeof(TipInstance), 0)) TipInstance{hdr->frameId};
        MakeText(hdr->frameId, text);
        break;
    }
    case FRAME_MSG_DESTROY:
        Free<TipInstance>(hdr);
        break;
    case FRAME_MSG_MEASURE:
        return Measure(hdr, *static_cast<const FrameMsgMeasure*>(param));
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiTipFactoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const auto* record = static_cast<const UiTipFactoryParam*>(CreateParam(param));
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->factory, "createParam.factory");
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The factory runs before the slot is filled; until then the default case finds no
        // instance and skips the content.
        auto* inst = new (MEM_ALLOC(sizeof(FactoryInstance), 0)) FactoryInstance{id, record->factory(record)};
        *hdr->param = inst;
        ASSERT_TEXT(inst->content, "content");
        MakeText(id, inst->content->GetText());
        TArray<uint32_t> codes;
        codes.SetChunkSize(BROADCAST_GROWTH);
        inst->content->GetBroadcasts(&codes);
        for (unsigned i = 0; i < codes.Count(); ++i)
            FrameRegisterBroadcast(id, codes[i]);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        // The instance does not delete its content itself, so this must come before Free, which
        // releases the instance and clears the slot.
        if (hdr->param && *hdr->param)
            delete static_cast<FactoryInstance*>(*hdr->param)->content;
        Free<FactoryInstance>(hdr);
        break;
    case FRAME_MSG_MEASURE:
        return Measure(hdr, *static_cast<const FrameMsgMeasure*>(param));
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        break;
    default:
        if (hdr->param && *hdr->param) {
            auto* inst = static_cast<FactoryInstance*>(*hdr->param);
            // Whatever the content answers, the message still goes on to FrameDefProc.
            if (inst->content->OnMessage(hdr, param, out)) {
                if (const uint32_t child = FrameGetChild(id, UI_TIP_CHILD_TEXT))
                    CtlTextMlSetCodedText(child, inst->content->GetText());
            }
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}
