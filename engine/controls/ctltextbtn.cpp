// The text button: a clickable line of text.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmodel.h"

namespace {

// Stands in for an available width or height of zero or less when measuring, so such a side sets
// no practical limit on the text instead of squeezing it into an empty box.
constexpr float CTL_TEXT_BTN_UNBOUNDED = 1.0e6f;

// The mouse and the click keys share this one bit. A press sets it and a release clears it, and a
// click message is ignored while it is set.
enum : uint32_t {
    FLAG_PRESSED = 0x1,
};

struct TextBtnInstance {
    TextBtnInstance() {
        text.SetChunkSize(128);
        models.SetChunkSize(64);
    }
    uint32_t flags = 0;
    // The coded text with its 0 and, once decoded, the decoded text with its
    // 0 after it; a plain text starts at 0.
    TArray<wchar_t> text;
    // With a coded text of two characters and its 0, the array holds three elements, so the
    // decoded text begins at index 3. Cutting the array back to this index leaves just the coded
    // text, ready to be decoded again.
    int32_t resolved = -1;  // where the shown text begins; -1 while it is pending
    bool plain = false;     // the text came from message 80 and is never decoded
    uint32_t color = 0xff64beeb;
    uint32_t hoverColor = 0xff78d2ff;
    uint32_t effects = 256;
    TArray<HGrModel> models;  // CTL_TEXTBTN_STYLE_TINT: the models of the last paint
    // Kept whatever the style is, but it reaches the screen only through the models array, which
    // the paint fills only under CTL_TEXTBTN_STYLE_TINT.
    uint32_t tint = 0xffffffff;
};

TextBtnInstance* CtlTextBtnInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<TextBtnInstance>(hdr);
}

// Null means there is nothing to show, either because no text was set or because its decode is
// still pending, and callers must test for it. The pointer leads into the text array, so it must
// not be kept across a change of that array.
const wchar_t* CtlTextBtnShown(const TextBtnInstance* inst) {
    if (inst->resolved < 0 || (uint32_t)inst->resolved >= inst->text.Count())
        return nullptr;
    return inst->text.Ptr() + inst->resolved;
}

// Each handle is closed before the array is emptied, because the array holds the only record of
// them here. Calling it with no models does nothing.
void CtlTextBtnReleaseModels(TextBtnInstance* inst) {
    for (unsigned i = 0; i < inst->models.Count(); ++i)
        HandleClose(inst->models[i]);
    inst->models.Truncate(0);
}

void CtlTextBtnRedraw(uint32_t id) {
    FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
}

void Remeasure(uint32_t id) {
    CtlTextBtnRedraw(id);
    FrameInvalidateSize(id);
}

// The text array must hold just the coded text at this point, so callers cut off an older decoded
// text first. Setting resolved to -1 makes the button blank until FRAME_MSG_TEXT brings the
// answer.
void RequestDecode(uint32_t id, TextBtnInstance* inst) {
    inst->resolved = -1;
    FrameRequestText(id, inst->text.Ptr(), 0);
}

// The do loop copies the closing 0 as well, so even an empty string leaves one element. The old
// text is dropped before copying, so coded must not point into this instance's own array. The
// plain mark is cleared before the request, since FRAME_MSG_TEXT ignores answers while it is set.
void TextBtnSetCoded(uint32_t id, TextBtnInstance* inst, const wchar_t* coded) {
    inst->text.Truncate(0);
    do
        inst->text.Add(*coded);
    while (*coded++);
    inst->plain = false;
    Remeasure(id);
    RequestDecode(id, inst);
}

// Notification 6; false when the parent destroyed the button.
bool CtlTextBtnClick(uint32_t id, uint32_t doubleClick) {
    FrameNotifyParent(id, CTL_TEXTBTN_NOTIFY_CLICKED, nullptr, reinterpret_cast<void*>(uintptr_t{doubleClick}));
    // The parent may destroy the button while handling the notification, which takes the instance
    // with it. After false, a caller must touch neither the instance nor the frame.
    return FrameIsValid(id);
}

bool IsClickKey(uint32_t key) {
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_NUMPAD_ENTER;
}

void CtlTextBtnPaint(const FrameMsgHdr* hdr, TextBtnInstance* inst, const FrameMsgPaint& paint) {
    const uint32_t id = hdr->frameId;
    if (!(paint.layers & CTL_LAYER_BIT_TEXT))
        return;
    // The old models go before the check for text, so a button whose text has become pending does
    // not hold on to models of the text it no longer shows.
    CtlTextBtnReleaseModels(inst);
    const wchar_t* text = CtlTextBtnShown(inst);
    if (!text)
        return;
    const GrColor color = {FrameIsMouseOver(id) ? inst->hoverColor : inst->color};
    // Without the style no models array is handed over, so inst->models stays empty and a later
    // CTL_TEXTBTN_MSG_SET_TINT only stores its value.
    if (!(hdr->styles & CTL_TEXTBTN_STYLE_TINT)) {
        FrameAddText(id, text, -1, paint.clientRect, FRAME_TEXT_VCENTRE, FRAME_TEXT_STYLE_DEFAULT, inst->effects,
                     color, nullptr, nullptr, CTL_LAYER_TEXT);
        return;
    }
    FrameAddText(id, text, -1, paint.clientRect, FRAME_TEXT_VCENTRE, FRAME_TEXT_STYLE_DEFAULT, inst->effects, color,
                 nullptr, &inst->models, CTL_LAYER_TEXT);
    // The paint has just filled the array with new models, so the stored tint has to be put on
    // them again each time.
    const GrColor tint = {inst->tint};
    for (unsigned i = 0; i < inst->models.Count(); ++i)
        GrModelSetColor(inst->models[i], &tint);
}

}  // namespace

// Cases that break go on to FrameDefProc, while those that return 1 end here. Whenever a
// notification may have destroyed the button, the code returns at once so that FrameDefProc is not
// run on a dead frame.
int CtlTextBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE: {
        TextBtnInstance* inst = CtlInstanceCreate<TextBtnInstance>(hdr);
        // The create parameter points to a pointer to the coded text. If that inner pointer is
        // null the button starts without text, measures 0 by 0 and paints nothing until a text is
        // set.
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param))
            TextBtnSetCoded(id, inst, coded);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        FrameSetCursor(id, 1);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Models are released while the instance still exists, and only if there is one; the
        // destroy call after it frees the structure that lists them.
        if (*hdr->param)
            CtlTextBtnReleaseModels(CtlTextBtnInstance(hdr));
        CtlInstanceDestroy<TextBtnInstance>(hdr);
        break;
    case FRAME_MSG_PAINT:
        CtlTextBtnPaint(hdr, CtlTextBtnInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const wchar_t* text = CtlTextBtnShown(CtlTextBtnInstance(hdr));
        if (!text) {
            *measure->size = {0, 0};
            return 1;
        }
        const float width = measure->availWidth > 0 ? measure->availWidth : CTL_TEXT_BTN_UNBOUNDED;
        const float height = measure->availHeight > 0 ? measure->availHeight : CTL_TEXT_BTN_UNBOUNDED;
        *measure->size =
            FrameMeasureText(id, text, -1, {0, 0, width, height}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        return 1;
    }
    case FRAME_MSG_TEXT: {
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        // A decode asked for before a plain text replaced the coded one.
        if (inst->plain)
            return 1;
        const auto* msg = static_cast<const FrameMsgText*>(param);
        // A second answer replaces the first instead of following it: with resolved at 3 the array
        // is cut to three elements, and the new text again begins at 3.
        if (inst->resolved >= 0)
            inst->text.Truncate((unsigned)inst->resolved);
        inst->resolved = (int32_t)inst->text.Count();
        const wchar_t* text = msg->text;
        do
            inst->text.Add(*text);
        while (*text++);
        Remeasure(id);
        // This comes last because the parent may destroy the button here; nothing after it reads
        // the instance.
        FrameNotifyParent(id, CTL_TEXTBTN_NOTIFY_TEXT_DECODED, reinterpret_cast<void*>(uintptr_t{msg->tag}), nullptr);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        // A plain text has no coded form to decode again, and an empty array has nothing to ask
        // for.
        if (inst->plain || !inst->text.Count())
            break;
        if (inst->resolved >= 0)
            inst->text.Truncate((unsigned)inst->resolved);
        Remeasure(id);
        RequestDecode(id, inst);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button != 0)
            break;
        CtlTextBtnInstance(hdr)->flags |= FLAG_PRESSED;
        if ((hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS) && !CtlTextBtnClick(id, mouse->doubleClick))
            return 1;
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (!(mouse->buttonState & 1))
            break;
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        // Dragging out of the button with the left button held disarms the click, and dragging
        // back in arms it again, so the release decides by where the mouse is then.
        inst->flags = mouse->over ? inst->flags | FLAG_PRESSED : inst->flags & ~FLAG_PRESSED;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        if (mouse->button != 0 || !(inst->flags & FLAG_PRESSED))
            break;
        // The flag is cleared before the click is reported, because the instance may be gone once
        // CtlTextBtnClick returns.
        inst->flags &= ~FLAG_PRESSED;
        if (!(hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS) && mouse->over && !CtlTextBtnClick(id, 0))
            return 1;
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The text colour depends on whether the mouse is over the button, so each hover change
        // needs a repaint before the parent is told.
        CtlTextBtnRedraw(id);
        FrameNotifyParent(id, CTL_TEXTBTN_NOTIFY_HOVER, param, nullptr);
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        if (!IsClickKey(key->key))
            break;
        CtlTextBtnInstance(hdr)->flags |= FLAG_PRESSED;
        // The result of CtlTextBtnClick can be ignored here, since the case returns next without
        // touching the button again.
        if (hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS)
            CtlTextBtnClick(id, 0);
        return 1;
    }
    case FRAME_MSG_KEY_UP: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        if (!IsClickKey(key->key))
            break;
        CtlTextBtnInstance(hdr)->flags &= ~FLAG_PRESSED;
        if (!(hdr->styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS))
            CtlTextBtnClick(id, 0);
        return 1;
    }
    case FRAME_MSG_FOCUS:
        CtlTextBtnRedraw(id);
        break;
    case CTL_TEXTBTN_MSG_CLICK:
        if (!(CtlTextBtnInstance(hdr)->flags & FLAG_PRESSED))
            CtlTextBtnClick(id, 0);
        return 1;
    case CTL_TEXTBTN_MSG_GET_COLOR:
        ASSERT_TEXT(param, "color");
        *static_cast<uint32_t*>(param) = CtlTextBtnInstance(hdr)->color;
        return 1;
    case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
        ASSERT_TEXT(param, "color");
        *static_cast<uint32_t*>(param) = CtlTextBtnInstance(hdr)->hoverColor;
        return 1;
    case CTL_TEXTBTN_MSG_GET_TEXT: {
        const auto* buffer = static_cast<const CtlTextBtnBuffer*>(param);
        ASSERT_TEXT(buffer && buffer->buffer && buffer->capacity, "text");
        const wchar_t* text = CtlTextBtnShown(CtlTextBtnInstance(hdr));
        uint32_t n = 0;
        // One place is kept for the closing 0: a capacity of 4 and the text "Wiki" give "Wik" and
        // a 0. A pending text skips the loop and gives an empty string.
        for (; text && text[n] && n + 1 < buffer->capacity; ++n)
            buffer->buffer[n] = text[n];
        buffer->buffer[n] = 0;
        return 1;
    }
    case CTL_TEXTBTN_MSG_GET_TEXT_LENGTH: {
        ASSERT_TEXT(out, "textLen");
        const wchar_t* text = CtlTextBtnShown(CtlTextBtnInstance(hdr));
        uint32_t n = 0;
        while (text && text[n])
            ++n;
        *static_cast<uint32_t*>(out) = n;
        return 1;
    }
    case CTL_TEXTBTN_MSG_SET_COLOR:
        ASSERT_TEXT(param, "color");
        CtlTextBtnInstance(hdr)->color = *static_cast<const uint32_t*>(param);
        CtlTextBtnRedraw(id);
        return 1;
    case CTL_TEXTBTN_MSG_SET_EFFECTS:
        ASSERT_TEXT(param, "flags");
        CtlTextBtnInstance(hdr)->effects = *static_cast<const uint32_t*>(param);
        // Unlike a colour change, a change of effects asks for a new size as well as a repaint.
        Remeasure(id);
        return 1;
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
        ASSERT_TEXT(param, "color");
        CtlTextBtnInstance(hdr)->hoverColor = *static_cast<const uint32_t*>(param);
        CtlTextBtnRedraw(id);
        return 1;
    case CTL_TEXTBTN_MSG_SET_TINT: {
        ASSERT_TEXT(param, "color");
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        inst->tint = *static_cast<const uint32_t*>(param);
        const GrColor tint = {inst->tint};
        // The models kept from the last paint are recoloured in place, so a new tint needs no
        // repaint and no rebuilding of the text.
        for (unsigned i = 0; i < inst->models.Count(); ++i)
            GrModelSetColor(inst->models[i], &tint);
        return 1;
    }
    case CTL_TEXTBTN_MSG_SET_CODED_TEXT: {
        const auto* coded = static_cast<const wchar_t* const*>(param);
        ASSERT_TEXT(coded && *coded, "codedText");
        TextBtnSetCoded(id, CtlTextBtnInstance(hdr), *coded);
        return 1;
    }
    case CTL_TEXTBTN_MSG_SET_TEXT: {
        const auto* plain = static_cast<const CtlTextBtnPlainText*>(param);
        ASSERT_TEXT(plain && plain->text, "text");
        TextBtnInstance* inst = CtlTextBtnInstance(hdr);
        inst->text.Truncate(0);
        // Copying stops at maxChars or at a 0, whichever comes first, so the source needs no
        // closing 0 when it has at least maxChars characters. The 0 is always added afterwards,
        // and a maxChars of 0 gives an empty text.
        for (uint32_t i = 0; i < plain->maxChars && plain->text[i]; ++i)
            inst->text.Add(plain->text[i]);
        inst->text.Add(0);
        inst->resolved = 0;
        inst->plain = true;
        Remeasure(id);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void CtlTextBtnGetText(uint32_t frameId, wchar_t* buffer, uint32_t capacity) {
    ASSERT_TEXT(buffer, "text");
    CtlTextBtnBuffer record = {buffer, capacity};
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &record, nullptr);
}

void CtlTextBtnSetTextParam(uint32_t frameId, uint32_t flags) {
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_EFFECTS, &flags, nullptr);
}

void CtlTextBtnSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    ASSERT_TEXT(codedText, "codedText");
    // The address of the pointer is sent, not the string itself, matching the pointer to a pointer
    // that the message case reads. The create parameter has the same shape.
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &codedText, nullptr);
}

void CtlTextBtnSetText(uint32_t frameId, const wchar_t* text, uint32_t maxChars) {
    ASSERT_TEXT(text, "text");
    CtlTextBtnPlainText record = {text, maxChars};
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_TEXT, &record, nullptr);
}
