// The static text control.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmodel.h"

namespace {

constexpr float CTL_TEXT_UNBOUNDED = 1.0e6f;

// One array holds both forms, so a language change can decode again from the part in front. Coded
// "ab" takes elements 0 to 2; when "X" arrives, decoded becomes 3 and the array reads a, b, 0, X,
// 0. Each string has its own 0, so a read from the front stops at the end of the coded text.
struct TextInstance {
    TextInstance() {
        text.SetChunkSize(128);
        models.SetChunkSize(64);
    }
    // The coded text with its 0 and, once decoded, the decoded text with its
    // 0 after it; a plain text alone.
    TArray<wchar_t> text;
    int32_t decoded = -1;  // start of the displayed text; -1 none, 0 plain text
    GrColor color = {0};   // alpha 0: the text style's colour
    uint32_t effects = 0;
    // Taken from the styles at creation; a later style change does not alter it.
    bool modelVariant = false;
    // The handles are owned here and closed before the next layout and on destroy.
    TArray<HGrModel> models;  // model variant: the models of the last layout
    GrColor modelColor = {0xffffffff};
};

TextInstance* CtlTextInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<TextInstance>(hdr);
}

// Appends with the terminator and does not clear first, so callers truncate when they mean to
// replace. The text must not point into the array itself, since adding may move its storage.
void CtlTextStore(TArray<wchar_t>* array, const wchar_t* text) {
    do
        array->Add(*text);
    while (*text++);
}

// Each style is tested on its own, so CENTER with VCENTER gives both flags.
uint32_t LayoutFlags(uint32_t styles) {
    uint32_t flags = 0;
    if (styles & CTLTEXT_STYLE_CENTER)
        flags |= FRAME_TEXT_CENTRE;
    if (styles & CTLTEXT_STYLE_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_VCENTER)
        flags |= FRAME_TEXT_VCENTRE;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    return flags;
}

// The displayed text, or null when there is none.
const wchar_t* CtlTextDisplayed(TextInstance* inst) {
    // At -1 a coded text still waiting for its decode stays hidden; at 0 the offset adds nothing
    // and the plain text is shown. An empty string is reported as null as well, so painting and
    // measuring treat it like no text.
    if (inst->decoded < 0 || !inst->text.Count())
        return nullptr;
    const wchar_t* text = inst->text.Ptr() + inst->decoded;
    return *text ? text : nullptr;
}

void CtlTextSetCoded(uint32_t frameId, TextInstance* inst, const wchar_t* codedText) {
    inst->text.Truncate(0);
    inst->decoded = -1;
    CtlTextStore(&inst->text, codedText);
    FrameInvalidateLayers(frameId, CTL_LAYER_BIT_TEXT);
    FrameInvalidateSize(frameId);
    // Comes last because the answer may arrive before this call returns, and its handler appends
    // to the text stored above. The tag 0 reaches the parent with the decoded notification.
    FrameRequestText(frameId, codedText, 0);
}

void CtlTextReleaseModels(TextInstance* inst) {
    // Truncating alone would drop the handles without closing them.
    for (unsigned i = 0; i < inst->models.Count(); ++i)
        HandleClose(inst->models[i]);
    inst->models.Truncate(0);
}

void CtlTextPaint(const FrameMsgHdr* hdr, TextInstance* inst, const FrameMsgPaint& paint) {
    if (!(paint.layers & CTL_LAYER_BIT_TEXT))
        return;
    // Done before the return for an empty text, so a control whose text has gone also gives up its
    // old models.
    if (inst->modelVariant)
        CtlTextReleaseModels(inst);
    const wchar_t* text = CtlTextDisplayed(inst);
    if (!text)
        return;
    const FrameRect rect = {0, 0, paint.clientWidth, paint.clientHeight};
    const uint32_t flags = LayoutFlags(hdr->styles);
    if (!inst->modelVariant) {
        FrameAddText(hdr->frameId, text, -1, rect, flags, FRAME_TEXT_STYLE_DEFAULT, inst->effects, inst->color,
                     nullptr, nullptr, CTL_LAYER_TEXT);
        return;
    }
    FrameBuildText(hdr->frameId, text, -1, rect, flags, FRAME_TEXT_STYLE_DEFAULT, inst->effects, inst->color,
                   nullptr, &inst->models);
    // Newly built models do not have modelColor yet, so it is applied after each layout. A colour
    // set before the first paint takes effect here.
    for (unsigned i = 0; i < inst->models.Count(); ++i)
        GrModelSetColor(inst->models[i], &inst->modelColor);
    if (inst->models.Count())
        FrameAddModels(hdr->frameId, inst->models.Count(), inst->models.Ptr(), CTL_LAYER_TEXT);
}

FrameSize CtlTextMeasure(const FrameMsgHdr* hdr, TextInstance* inst, const FrameMsgMeasure& measure) {
    const wchar_t* text = CtlTextDisplayed(inst);
    if (!text) {
        // An empty single-line control keeps the height of one line, for example while its text is
        // being decoded.
        if (hdr->styles & CTLTEXT_STYLE_SINGLE_LINE)
            return {0, FrameGetTextHeight(hdr->frameId)};
        return {0, 0};
    }
    // Zero or less means no limit, for each axis separately: {40, 0} gives a rectangle 40 wide and
    // 1.0e6 high.
    const float width = measure.availWidth > 0 ? measure.availWidth : CTL_TEXT_UNBOUNDED;
    const float height = measure.availHeight > 0 ? measure.availHeight : CTL_TEXT_UNBOUNDED;
    return FrameMeasureText(hdr->frameId, text, -1, {0, 0, width, height}, LayoutFlags(hdr->styles),
                            FRAME_TEXT_STYLE_DEFAULT, nullptr);
}

// Replaces what the caller's array held. A null text leaves just the terminator, so the array can
// still be read as a string.
void CopyOut(void* out, const wchar_t* text) {
    auto* array = static_cast<TArray<wchar_t>*>(out);
    array->Truncate(0);
    CtlTextStore(array, text ? text : L"");
}

}  // namespace

int CtlTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE: {
        TextInstance* inst = CtlInstanceCreate<TextInstance>(hdr);
        inst->modelVariant = (hdr->styles & CTLTEXT_STYLE_MODEL) != 0;
        FrameSetMouseFlags(id, 0, ~0u);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        // The parameter points to the creation argument, which is itself a string pointer; null
        // leaves the control without text until one is set.
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param))
            CtlTextSetCoded(id, inst, coded);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The models are closed while the instance that lists them still exists; an empty slot has
        // none.
        if (*hdr->param)
            CtlTextReleaseModels(CtlTextInstance(hdr));
        CtlInstanceDestroy<TextInstance>(hdr);
        break;
    case FRAME_MSG_PAINT:
        CtlTextPaint(hdr, CtlTextInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtlTextMeasure(hdr, CtlTextInstance(hdr), *measure);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        TextInstance* inst = CtlTextInstance(hdr);
        // A decode asked for before a plain text replaced the coded one.
        if (inst->decoded == 0)
            return 1;
        const auto* text = static_cast<const FrameMsgText*>(param);
        inst->decoded = (int32_t)inst->text.Count();
        CtlTextStore(&inst->text, text->text);
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        FrameNotifyParent(id, CTLTEXT_NOTIFY_TEXT_DECODED, reinterpret_cast<void*>((uintptr_t)text->tag), nullptr);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        TextInstance* inst = CtlTextInstance(hdr);
        // Plain text has no coded source to decode again, and an empty array has nothing to
        // request.
        if (inst->text.Count() && inst->decoded != 0) {
            // Cuts off the old decoded text and keeps the coded one: with decoded at 3, elements 0
            // to 2 stay. At -1 there is nothing to cut, and the cast to unsigned would give a huge
            // count.
            if (inst->decoded > 0)
                inst->text.Truncate((unsigned)inst->decoded);
            inst->decoded = -1;
            FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
            FrameInvalidateSize(id);
            const auto* language = static_cast<const FrameMsgLanguage*>(param);
            FrameRequestText(id, inst->text.Ptr(), language ? language->use : 0);
        }
        break;
    }
    case CTLTEXT_MSG_GET_CODED_TEXT: {
        ASSERT_TEXT(out, "codedText");
        TextInstance* inst = CtlTextInstance(hdr);
        // A control with plain text answers with an empty string, not with that text.
        CopyOut(out, inst->text.Count() && inst->decoded != 0 ? inst->text.Ptr() : nullptr);
        return 1;
    }
    case CTLTEXT_MSG_GET_COLOR:
        ASSERT_TEXT(out, "color");
        *static_cast<GrColor*>(out) = CtlTextInstance(hdr)->color;
        return 1;
    case CTLTEXT_MSG_GET_TEXT:
        ASSERT_TEXT(out, "decodedText");
        CopyOut(out, CtlTextDisplayed(CtlTextInstance(hdr)));
        return 1;
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        ASSERT_TEXT(FrameTestStyles(id, CTLTEXT_STYLE_MODEL), "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        ASSERT_TEXT(param, "color");
        TextInstance* inst = CtlTextInstance(hdr);
        const GrColor color = *static_cast<const GrColor*>(param);
        // Existing models are recoloured in place, so no new layout is asked for; the next one
        // picks up the stored colour.
        if (color.argb != inst->modelColor.argb) {
            inst->modelColor = color;
            for (unsigned i = 0; i < inst->models.Count(); ++i)
                GrModelSetColor(inst->models[i], &inst->modelColor);
        }
        return 1;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        ASSERT_TEXT(param, "color");
        TextInstance* inst = CtlTextInstance(hdr);
        const GrColor color = *static_cast<const GrColor*>(param);
        // The colour is passed in when the text is drawn, so the layer must be painted again, but
        // the size need not be measured again.
        if (color.argb != inst->color.argb) {
            inst->color = color;
            FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        }
        return 1;
    }
    case CTLTEXT_MSG_SET_EFFECTS: {
        TextInstance* inst = CtlTextInstance(hdr);
        const auto effects = (uint32_t)reinterpret_cast<uintptr_t>(param);
        if (effects != inst->effects) {
            inst->effects = effects;
            FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
            FrameInvalidateSize(id);
        }
        return 1;
    }
    case CTLTEXT_MSG_SET_CODED_TEXT:
        ASSERT_TEXT(param, "codedText");
        CtlTextSetCoded(id, CtlTextInstance(hdr), static_cast<const wchar_t*>(param));
        return 1;
    case CTLTEXT_MSG_SET_TEXT: {
        ASSERT_TEXT(param, "text");
        TextInstance* inst = CtlTextInstance(hdr);
        inst->text.Truncate(0);
        CtlTextStore(&inst->text, static_cast<const wchar_t*>(param));
        // Marks the array as plain text, which makes a late decode answer be dropped and a
        // language change leave it alone.
        inst->decoded = 0;
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void CtlTextGetCodedText(uint32_t frameId, TArray<wchar_t>* codedText) {
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, codedText);
}

void CtlTextGetText(uint32_t frameId, TArray<wchar_t>* decodedText) {
    ASSERT_TEXT(decodedText, "decodedText");
    // Cleared before sending, so a frame that does not answer the message leaves an empty array,
    // not the caller's old text.
    decodedText->Truncate(0);
    FrameSendMessage(frameId, CTLTEXT_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_CODED_TEXT, const_cast<wchar_t*>(codedText), nullptr);
}

void CtlTextSetText(uint32_t frameId, const wchar_t* text) {
    ASSERT_TEXT(text, "text");
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
}
