// The markup text control: a coded text typeset with its markup, with
// images and links as children.
#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"

namespace CtlTextMl {

// What a link button stands for: its link's value and "text=" parameter.
struct AnchorParam {
    uint32_t anchorValue;
    // A full copy with room for a closing 0, so the record stays usable after the markup pass that
    // read the link has ended.
    wchar_t text[TEXT_PARAM_CHARS + 1];
};

}  // namespace CtlTextMl

namespace {

using CtlTextMl::AnchorParam;
using CtlTextMl::TextState;

constexpr float CTLTEXTML_UNBOUNDED = 1.0e6f;

// The anchor parameters of every markup control come from one pool of
// records that lives as long as the program; returned records are reused.
class CAnchorParamPool {
public:
    // Records come from raw memory or from earlier use, so the caller must fill in both fields.
    // When none are free a chunk of 64 is added from the last to the first, so that they are
    // handed out starting with the first.
    AnchorParam* Take() {
        if (!m_free.Count()) {
            constexpr unsigned CHUNK = 64;
            auto* records = static_cast<AnchorParam*>(MEM_ALLOC(CHUNK * sizeof(AnchorParam), 0));
            for (unsigned i = CHUNK; i-- > 0;)
                m_free.Add(records + i);
        }
        return m_free.Pop();
    }
    void Return(AnchorParam* record) { m_free.Add(record); }

private:
    TArray<AnchorParam*> m_free;
};

CAnchorParamPool& Pool() {
    // The pool is allocated and never deleted, so controls that are destroyed late in the
    // program's shutdown can still return their records to it.
    static CAnchorParamPool* s_pool = new CAnchorParamPool;
    return *s_pool;
}
// Made when the program starts, before any control asks.
[[maybe_unused]] const CAnchorParamPool& s_poolAtStart = Pool();

// One per control. The coded text is the source, and the decoded text, link records and child
// frames are derived from it and can be rebuilt. Link records and image handles belong to the
// instance and are given back when it is destroyed.
struct MlInstance {
    MlInstance() {
        text.SetChunkSize(128);
        anchors.SetChunkSize(32);
        anchorParams.SetChunkSize(64);
        images.SetChunkSize(64);
        // The whole style state is zeroed first, so the lines after it name only the fields whose
        // starting value is not zero. A link value of ~0u stands for no link yet.
        memset(&base, 0, sizeof(base));
        base.anchorValue = ~0u;
        base.anchorColor.argb = 0xff64beeb;
        base.anchorTextParam = 256;
        base.anchorHoverColor.argb = 0xff78d2ff;
        base.font = -1;
    }
    // The coded text with its 0, then the decoded (and perhaps edited) text
    // with its 0 once it arrived.
    TArray<wchar_t> text;
    // For "abc" this is 4. DropDecoded cuts the array to this length, so it must change together
    // with the coded text.
    uint32_t codedLength = 0;  // the coded text's characters and its 0
    int32_t decoded = -1;      // where the decoded text begins; -1 none
    uint32_t inputMode = 0;
    uint32_t frameId = 0;
    TextState base;
    TArray<CtlTextMlAnchor> anchors;     // CTLTEXTML_STYLE_HIDE_ANCHORS only
    TArray<AnchorParam*> anchorParams;   // one per link button; its user data is the index
    // Handles the markup pass may refer to while it runs. They are closed whenever a new coded
    // text is set, and that text may bring its own set.
    TArray<HGrMaterial> images;
};

MlInstance* CtltextmlInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<MlInstance>(hdr);
}

// Null until a decode has been answered. The pointer leads into the text array and is good only
// until the array next changes.
const wchar_t* CtltextmlDecoded(const MlInstance* inst) {
    return inst->decoded >= 0 ? inst->text.Ptr() + inst->decoded : nullptr;
}

// The indices held by existing link buttons mean nothing after this. ButtonAnchor notices that by
// its range check and returns null for them.
void ReturnAnchorParams(MlInstance* inst) {
    for (unsigned i = 0; i < inst->anchorParams.Count(); ++i)
        Pool().Return(inst->anchorParams[i]);
    inst->anchorParams.Truncate(0);
}

void ReleaseImages(MlInstance* inst) {
    for (unsigned i = 0; i < inst->images.Count(); ++i)
        HandleClose(inst->images[i]);
    inst->images.Truncate(0);
}

// Leaves the array with just the coded text and its 0, which is the state FrameRequestText is
// given and OnText appends to. Calling it twice does no harm.
void DropDecoded(MlInstance* inst) {
    if (inst->decoded >= 0)
        inst->text.Truncate(inst->codedLength);
    inst->decoded = -1;
}

// All three are needed after a change of text or style: the layout rebuilds the link and image
// children, the size is measured again, and the plain words are repainted.
void Invalidate(uint32_t id) {
    FrameInvalidateLayout(id);
    FrameInvalidateSize(id);
    FrameInvalidate(id);
}

// The images are not touched here, so the message cases release the old ones and load the new ones
// before calling this. The decoded text is gone at once, and the control measures 0 by 0 until the
// answer comes.
void CtltextmlSetCodedText(uint32_t id, MlInstance* inst, const wchar_t* coded) {
    inst->text.Truncate(0);
    do
        inst->text.Add(*coded);
    while (*coded++);
    inst->codedLength = inst->text.Count();
    inst->decoded = -1;
    Invalidate(id);
    FrameRequestText(id, inst->text.Ptr(), 0);
}

// ---------------------------------------------------------------------------
// The passes' callbacks.

struct PassContext {
    // The context lives on RunMarkup's stack, so a callback may use it during the pass but must
    // not keep its address.
    uint32_t frameId;
    MlInstance* inst;
    uint32_t styles;
};

uint32_t CtltextmlLayoutFlags(const PassContext& ctx) {
    return (ctx.styles & CTLTEXTML_STYLE_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
}

// The drawing, measuring and layout callbacks ask this same question first, so a hidden link takes
// no room in one pass that it lacks in another.
bool Hidden(const PassContext& ctx, const TextState& state) {
    return state.inAnchor && (ctx.styles & CTLTEXTML_STYLE_HIDE_ANCHORS);
}

// A rectangle whose right or bottom edge lies before its left or top, such as x0 5 and x1 3,
// becomes all zeros. One with equal edges passes unchanged.
FrameRect OutRect(const FrameRect& bounds) {
    return bounds.x1 >= bounds.x0 && bounds.y1 >= bounds.y0 ? bounds : FrameRect{0, 0, 0, 0};
}

// The callbacks' arguments, as the typesetter hands them over.
void CheckSnippetArgs(const void* context, const FramePoint* offset, const FrameRect* out, const uint32_t* count) {
    ASSERT_TEXT(context, "param");
    ASSERT_TEXT(count, "snippetCharCount");
    ASSERT_TEXT(offset, "offset");
    ASSERT_TEXT(out, "bounds");
}

// Measures the snippet; lines, when given, gets its line pieces.
void MeasureSnippet(const PassContext& ctx, const TextState& state, const FrameRect& rect, FramePoint* offset,
                    FrameRect* out, uint32_t* count, const wchar_t* text, TArray<FrameTextLine>* lines) {
    FrameRect bounds;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_CONTINUATION,
                              &bounds, &chars, lines, offset};
    // Line pieces are asked for only when the caller gave an array; the layout pass needs them to
    // place its link buttons.
    if (lines)
        params.flags |= FRAME_TEXT_PARAM_LINE_DATA;
    // The count goes in as the number of characters offered and comes out as the number the text
    // call reported, which lets the typesetter carry on after them. The offset is handed through
    // as the continuation point.
    FrameMeasureText(ctx.frameId, text, (int32_t)*count, rect, CtltextmlLayoutFlags(ctx), state.font, &params);
    *count = chars;
    *out = OutRect(bounds);
}

void DrawSnippet(const TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out, uint32_t* count,
                 const wchar_t* text, void* context) {
    CheckSnippetArgs(context, offset, out, count);
    const auto& ctx = *static_cast<const PassContext*>(context);
    // Returning early leaves the count, the offset and the bounds as the typesetter set them.
    if (Hidden(ctx, state))
        return;
    // A link's words are drawn by its buttons, in the link colours; here
    // they only keep their place.
    if (state.inAnchor) {
        // Measuring moves the offset and fills the count and bounds, so the words after the link
        // land where they would if it had been drawn here.
        MeasureSnippet(ctx, state, rect, offset, out, count, text, nullptr);
        return;
    }
    FrameRect bounds;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_CONTINUATION,
                              &bounds, &chars, nullptr, offset};
    FrameAddText(ctx.frameId, text, (int32_t)*count, rect, CtltextmlLayoutFlags(ctx), state.font, state.effects,
                 state.textColor, &params, nullptr, CTL_LAYER_TEXT);
    *count = chars;
    *out = OutRect(bounds);
}

void MeasureSnippetCallback(const TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                            uint32_t* count, const wchar_t* text, void* context) {
    CheckSnippetArgs(context, offset, out, count);
    const auto& ctx = *static_cast<const PassContext*>(context);
    if (Hidden(ctx, state))
        return;
    MeasureSnippet(ctx, state, rect, offset, out, count, text, nullptr);
}

void LayoutSnippet(const TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out, uint32_t* count,
                   const wchar_t* text, void* context) {
    CheckSnippetArgs(context, offset, out, count);
    const auto& ctx = *static_cast<const PassContext*>(context);
    if (Hidden(ctx, state))
        return;
    if (!state.inAnchor) {
        MeasureSnippet(ctx, state, rect, offset, out, count, text, nullptr);
        return;
    }
    // A link that wraps gives one entry per line, and each becomes its own button. A link over two
    // lines therefore has two buttons with the same anchor value, which the text queries later
    // match by that value.
    TArray<FrameTextLine> lines;
    MeasureSnippet(ctx, state, rect, offset, out, count, text, &lines);
    const uint32_t btnStyles =
        (ctx.styles & CTLTEXTML_STYLE_ANCHOR_BTN_STYLE) ? (uint32_t)CTL_TEXTBTN_STYLE_CLICK_ON_PRESS : 0u;
    for (unsigned i = 0; i < lines.Count(); ++i) {
        const FrameTextLine& line = lines[i];
        // A piece with no drawn characters would only make an empty button.
        if (!line.charsDrawn)
            continue;
        const uint32_t child = FrameCreate(ctx.frameId, btnStyles, CTLTEXTML_CHILD_ANCHOR, CtlTextBtnProc, nullptr,
                                           nullptr);
        AnchorParam* param = Pool().Take();
        // The record is raw or reused memory, so both fields are written before the button is
        // given its index.
        param->anchorValue = state.anchorValue;
        memcpy(param->text, state.anchorText, sizeof(param->text));
        // Add returns the record's place in the array, and the button keeps that number rather
        // than a pointer. ButtonAnchor turns it back into the record when the button is clicked or
        // queried.
        FrameSetUserData(child, ctx.inst->anchorParams.Add(param));
        // The line's text runs on into the following text, so the number of drawn characters is
        // what ends this button's copy.
        CtlTextBtnSetText(child, line.text, line.charsDrawn);
        CtlMsgSend75(child, &state.anchorColor.argb);
        CtlTextMlSetSecondaryColor(child, &state.anchorHoverColor.argb);
        CtlTextBtnSetTextParam(child, state.anchorTextParam);
        // The call takes a position and a size, so the box's edges are subtracted: x0 10 and x1 58
        // give a width of 48.
        FrameSetRect(child, {line.box.x0, line.box.y0}, {line.box.x1 - line.box.x0, line.box.y1 - line.box.y0});
    }
}

void CollectSnippet(const TextState& state, const FrameRect&, FramePoint* offset, FrameRect* out, uint32_t* count,
                    const wchar_t* text, void* context) {
    CheckSnippetArgs(context, offset, out, count);
    if (!state.inAnchor)
        return;
    const auto& ctx = *static_cast<const PassContext*>(context);
    // Add gives back the index of the new entry, and the reference taken from it is used only
    // until the next snippet, since adding more may move the array.
    CtlTextMlAnchor& anchor = ctx.inst->anchors[ctx.inst->anchors.Add(CtlTextMlAnchor{})];
    anchor.anchorValue = state.anchorValue;
    // The snippet is a stretch of the longer decoded text, so exactly count characters are copied
    // and the closing 0 is added by hand.
    anchor.text = TArray<wchar_t>(text, *count);
    anchor.text.Add(0);
}

// Paint and measure keep the images' places without drawing them: the
// image children draw them.
void PlaceNoImage(const TextState&, HGrMaterial, FramePoint, FramePoint, FramePoint, FramePoint, FramePoint, void*) {}

void LayoutImage(const TextState& state, HGrMaterial material, FramePoint pos, FramePoint size, FramePoint artSize,
                 FramePoint viewPos, FramePoint viewSize, void* context) {
    ASSERT_TEXT(material, "material");
    ASSERT_TEXT(context, "param");
    const auto& ctx = *static_cast<const PassContext*>(context);
    // The child code tells the notification case later whether a click on the image belongs to a
    // link.
    const uint32_t child = FrameCreate(ctx.frameId, 0,
                                       state.inAnchor ? CTLTEXTML_CHILD_ANCHOR_IMAGE : CTLTEXTML_CHILD_IMAGE,
                                       CtlImgProc, nullptr, nullptr);
    if (state.inAnchor) {
        FrameSetMouseFlags(child, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, ~0u);
        // An image link carries the anchor value itself, while a link button carries an index into
        // anchorParams. The two must not be mixed, and their child codes keep them apart.
        FrameSetUserData(child, state.anchorValue);
    } else {
        // An image outside a link takes no mouse input.
        FrameSetMouseFlags(child, 0, ~0u);
    }
    // The view's size and position become fractions of the whole picture: a view 16 wide at 32 in
    // a picture 64 wide gives 0.25 and 0.5. This needs an artSize that is not zero on either axis.
    CtlImgSetImage(child, material, {size.x, size.y}, {viewSize.x / artSize.x, viewSize.y / artSize.y},
                   {viewPos.x / artSize.x, viewPos.y / artSize.y});
    FrameSetRect(child, pos, {size.x, size.y});
}

// Every pass goes through here with the same base style, text height and images, and differs only
// in its callbacks and rectangle. That keeps painting, measuring and the children's places in
// step. A decoded text must be present, which callers check or have just stored.
void RunMarkup(uint32_t id, MlInstance* inst, uint32_t styles, const FrameRect& rect, FrameRect* bounds,
               CtlTextMl::ImageFn image, CtlTextMl::SnippetFn snippet) {
    PassContext ctx = {id, inst, styles};
    CtlTextMl::Markup(inst->base, FrameGetTextHeight(id), rect, bounds, CtltextmlDecoded(inst), inst->images.Ptr(),
                      inst->images.Count(), image, snippet, &ctx);
}

// ---------------------------------------------------------------------------
// Messages.

void OnText(const FrameMsgHdr* hdr, MlInstance* inst, const FrameMsgText& msg) {
    const uint32_t id = hdr->frameId;
    // Answers replace one another. After this the array ends with the coded text, so the new text
    // begins at codedLength.
    DropDecoded(inst);
    inst->decoded = (int32_t)inst->text.Count();
    const wchar_t* text = msg.text;
    do
        inst->text.Add(*text);
    while (*text++);
    if (inst->inputMode) {
        // In input mode the parent is given its own copy to edit, so it can grow or shrink the
        // array freely without touching the instance's text.
        TArray<wchar_t> edit(inst->text.Ptr() + inst->decoded, inst->text.Count() - (unsigned)inst->decoded);
        FrameNotifyParent(id, CTLTEXTML_NOTIFY_EDIT_INPUT, nullptr, &edit);
        // The parent may have destroyed the control while editing, and the instance with it, so
        // nothing of it may be used before this check.
        if (!FrameIsValid(id))
            return;
        inst->text.Truncate((unsigned)inst->decoded);
        // Stops at the first 0 or at the end of the array, so the parent may return the text with
        // or without a closing 0. An empty array gives an empty text, which still counts as
        // decoded.
        for (unsigned i = 0; i < edit.Count() && edit[i]; ++i)
            inst->text.Add(edit[i]);
        inst->text.Add(0);
    }
    Invalidate(id);
    FrameNotifyParent(id, CTLTEXTML_NOTIFY_TEXT_DECODED, reinterpret_cast<void*>(uintptr_t{msg.tag}), nullptr);
    // The parent is told of the decoded text first and may destroy the control in reply. Only a
    // living control that hides its links goes on to collect them.
    if (!FrameIsValid(id) || !FrameTestStyles(id, CTLTEXTML_STYLE_HIDE_ANCHORS))
        return;
    inst->anchors.Truncate(0);
    // Only the links' words are wanted, so the pass runs with an empty rectangle, without bounds
    // and without an image callback.
    RunMarkup(id, inst, hdr->styles, {0, 0, 0, 0}, nullptr, nullptr, CollectSnippet);
    // The list points straight into the instance's array, which the next decoded text refills, so
    // the parent should copy whatever it wants to keep.
    CtlTextMlAnchorList list = {inst->anchors.Count() ? inst->anchors.Ptr() : nullptr, inst->anchors.Count()};
    FrameNotifyParent(id, CTLTEXTML_NOTIFY_ANCHORS, &list, nullptr);
}

// The link button's anchor parameter, or null for another child.
const AnchorParam* ButtonAnchor(MlInstance* inst, uint32_t child) {
    // Both the code and the class are checked, because only a link button's user data is an index;
    // on an image link it would be the anchor value.
    if (FrameGetCode(child) != CTLTEXTML_CHILD_ANCHOR || !FrameHasClass(child, CtlTextBtnProc))
        return nullptr;
    const uint32_t index = FrameGetUserData(child);
    // The range check covers a button that still exists after its records have been returned.
    return index < inst->anchorParams.Count() ? inst->anchorParams[index] : nullptr;
}

// Joins the pieces of a wrapped link again. With a capacity of 10, a first piece of 6 characters
// leaves 4 places, so the next one adds at most 3 and a 0. Once full, one place remains, and later
// pieces write only the 0.
void GetAnchorShownText(uint32_t id, MlInstance* inst, const CtlTextMlAnchorQuery& query, wchar_t* buffer) {
    ASSERT_TEXT(buffer && query.capacity, "decodedText");
    uint32_t n = 0;
    buffer[0] = 0;
    for (uint32_t child = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(id, FRAME_REL_NEXT_CHILD, child)) {
        const AnchorParam* param = ButtonAnchor(inst, child);
        if (!param || param->anchorValue != query.anchorValue)
            continue;
        CtlTextBtnGetText(child, buffer + n, query.capacity - n);
        while (buffer[n])
            ++n;
    }
}

// The first matching button is enough, because every piece of a link got the same parameter text.
// With no match, or for a link made only of an image, the buffer holds an empty string.
void GetAnchorText(uint32_t id, MlInstance* inst, const CtlTextMlAnchorQuery& query, wchar_t* buffer) {
    ASSERT_TEXT(buffer && query.capacity, "anchorText");
    buffer[0] = 0;
    for (uint32_t child = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(id, FRAME_REL_NEXT_CHILD, child)) {
        const AnchorParam* param = ButtonAnchor(inst, child);
        if (!param || param->anchorValue != query.anchorValue)
            continue;
        uint32_t n = 0;
        for (; param->text[n] && n + 1 < query.capacity; ++n)
            buffer[n] = param->text[n];
        buffer[n] = 0;
        return;
    }
}

// The colour comes through a pointer. Setting the same colour again stops early and so avoids
// rebuilding all the children.
void SetColor(uint32_t id, GrColor* field, const void* param) {
    ASSERT_TEXT(param, "color");
    const uint32_t argb = *static_cast<const uint32_t*>(param);
    if (field->argb == argb)
        return;
    field->argb = argb;
    Invalidate(id);
}

void SetValue(uint32_t id, uint32_t* field, const void* param) {
    // Here the pointer argument is itself the number and is not followed, unlike in SetColor.
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
    if (*field == value)
        return;
    *field = value;
    Invalidate(id);
}

}  // namespace

int CtlTextMlProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        MlInstance* inst = CtltextmlInstance(hdr);
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Until a decoded text is there nothing is drawn. The pass draws only the words outside
        // links; the children paint the rest.
        if (CtltextmlDecoded(inst) && (paint->layers & CTL_LAYER_BIT_TEXT))
            RunMarkup(id, inst, hdr->styles, {0, 0, paint->clientWidth, paint->clientHeight}, nullptr, PlaceNoImage,
                      DrawSnippet);
        return 1;
    }
    case FRAME_MSG_CREATE: {
        MlInstance* inst = CtlInstanceCreate<MlInstance>(hdr);
        inst->frameId = id;
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param))
            CtltextmlSetCodedText(id, inst, coded);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr->param) {
            MlInstance* inst = CtltextmlInstance(hdr);
            ReturnAnchorParams(inst);
            ReleaseImages(inst);
        }
        CtlInstanceDestroy<MlInstance>(hdr);
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        MlInstance* inst = CtltextmlInstance(hdr);
        uint32_t value = 0;
        // Only a click on a link button or a mouse press on a link image is passed on to the
        // parent. Everything else from the children, such as hover, ends here.
        if (notify->childCode == CTLTEXTML_CHILD_ANCHOR && notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
            const AnchorParam* anchor = ButtonAnchor(inst, notify->frameId);
            if (!anchor)
                return 1;
            value = anchor->anchorValue;
        } else if (notify->childCode == CTLTEXTML_CHILD_ANCHOR_IMAGE &&
                   notify->notifyId == CTL_IMG_NOTIFY_MOUSE_DOWN) {
            value = FrameGetUserData(notify->frameId);
        } else {
            return 1;
        }
        // The value was read out beforehand, since the parent may change or destroy the control in
        // reply. The out word goes along unchanged, so the parent sees a button's double-click
        // flag.
        FrameNotifyParent(id, CTLTEXTML_NOTIFY_ANCHOR_CLICKED, reinterpret_cast<void*>(uintptr_t{value}),
                          notify->out);
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        MlInstance* inst = CtltextmlInstance(hdr);
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // A layout starts from nothing: the records are returned and the children destroyed before
        // the pass makes new ones. Keeping either would leave duplicate buttons or indices that
        // point to the wrong records.
        ReturnAnchorParams(inst);
        FrameDestroyChildren(id);
        if (CtltextmlDecoded(inst))
            RunMarkup(id, inst, hdr->styles, {0, 0, layout->clientWidth, layout->clientHeight}, nullptr,
                      LayoutImage, LayoutSnippet);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        MlInstance* inst = CtltextmlInstance(hdr);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (!CtltextmlDecoded(inst)) {
            *measure->size = {0, 0};
            return 1;
        }
        // A side of zero or less counts as unlimited, so the text is measured at its natural size
        // there.
        const float width = measure->availWidth > 0 ? measure->availWidth : CTLTEXTML_UNBOUNDED;
        const float height = measure->availHeight > 0 ? measure->availHeight : CTLTEXTML_UNBOUNDED;
        FrameRect bounds;
        RunMarkup(id, inst, hdr->styles, {0, 0, width, height}, &bounds, PlaceNoImage, MeasureSnippetCallback);
        *measure->size = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        return 1;
    case FRAME_MSG_TEXT:
        OnText(hdr, CtltextmlInstance(hdr), *static_cast<const FrameMsgText*>(param));
        return 1;
    case FRAME_MSG_LANGUAGE: {
        MlInstance* inst = CtltextmlInstance(hdr);
        if (!inst->text.Count() || inst->decoded == 0)
            return 1;
        DropDecoded(inst);
        // A language message may come without its record (a plain "ask again");
        // it then asks as use 0, as the static text does.
        const auto* language = static_cast<const FrameMsgLanguage*>(param);
        FrameRequestText(id, inst->text.Ptr(), language ? language->use : 0);
        return 1;
    }
    case CTLTEXTML_MSG_CLEAR_INPUT: {
        MlInstance* inst = CtltextmlInstance(hdr);
        // Asking for the decode again throws away what the parent edited in and runs the edit
        // notification once more. Outside input mode, or while a decode is pending, there is
        // nothing to reset.
        if (inst->inputMode && CtltextmlDecoded(inst)) {
            DropDecoded(inst);
            Invalidate(id);
            FrameRequestText(id, inst->text.Ptr(), 0);
        }
        return 1;
    }
    case CTLTEXTML_MSG_GET_ANCHOR_SHOWN_TEXT:
        ASSERT_TEXT(param, "param");
        GetAnchorShownText(id, CtltextmlInstance(hdr), *static_cast<const CtlTextMlAnchorQuery*>(param),
                           static_cast<wchar_t*>(out));
        return 1;
    case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
        ASSERT_TEXT(param, "param");
        GetAnchorText(id, CtltextmlInstance(hdr), *static_cast<const CtlTextMlAnchorQuery*>(param),
                      static_cast<wchar_t*>(out));
        return 1;
    case CTLTEXTML_MSG_GET_INPUT_TEXT: {
        ASSERT_TEXT(out, "decodedText");
        auto* text = static_cast<TArray<wchar_t>*>(out);
        const wchar_t* shown = CtltextmlDecoded(CtltextmlInstance(hdr));
        text->Truncate(0);
        // With no decoded text the loop runs once and stores a single 0, so the caller always gets
        // a terminated string.
        do
            text->Add(shown ? *shown : 0);
        while (shown && *shown++);
        return 1;
    }
    case CTLTEXTML_MSG_GET_CODED_TEXT: {
        ASSERT_TEXT(out, "codedText");
        // The result is the coded text with its 0 and never the decoded part: while nothing is
        // decoded the whole array is the coded text, and afterwards only its first codedLength
        // elements are.
        MlInstance* inst = CtltextmlInstance(hdr);
        auto* text = static_cast<TArray<wchar_t>*>(out);
        *text = TArray<wchar_t>(inst->text.Ptr(), inst->decoded >= 0 ? inst->codedLength : inst->text.Count());
        return 1;
    }
    case CTLTEXTML_MSG_SET_ANCHOR_COLOR:
        SetColor(id, &CtltextmlInstance(hdr)->base.anchorColor, param);
        return 1;
    case CTLTEXTML_MSG_SET_ANCHOR_PARAM:
        SetValue(id, &CtltextmlInstance(hdr)->base.anchorTextParam, param);
        return 1;
    case CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR:
        SetColor(id, &CtltextmlInstance(hdr)->base.anchorHoverColor, param);
        return 1;
    case CTLTEXTML_MSG_SET_TEXT_COLOR:
        SetColor(id, &CtltextmlInstance(hdr)->base.textColor, param);
        return 1;
    case CTLTEXTML_MSG_SET_INPUT_MODE:
        // This affects the next decoded text to arrive; one already shown is left as it is.
        CtltextmlInstance(hdr)->inputMode = (uint32_t)reinterpret_cast<uintptr_t>(param);
        return 1;
    case CTLTEXTML_MSG_SET_EFFECTS:
        SetValue(id, &CtltextmlInstance(hdr)->base.effects, param);
        return 1;
    case CTLTEXTML_MSG_SET_CODED_TEXT: {
        ASSERT_TEXT(param, "codedText");
        MlInstance* inst = CtltextmlInstance(hdr);
        // A coded text set this way comes without images, so those of the text before it are
        // closed.
        ReleaseImages(inst);
        CtltextmlSetCodedText(id, inst, static_cast<const wchar_t*>(param));
        return 1;
    }
    case CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES: {
        const auto* msg = static_cast<const CtlTextMlCodedTextImages*>(param);
        ASSERT_TEXT(msg && msg->codedText, "msg.codedText");
        // A count of 0 may come with a null list, but a list is required as soon as there is an
        // image to load.
        ASSERT_TEXT(!(msg->imageCount && !msg->imageFilenames), "!(msg.imageCount && !msg.imageFilenames)");
        MlInstance* inst = CtltextmlInstance(hdr);
        ReleaseImages(inst);
        // The images keep the order of the names, and they are in place before the new coded text
        // is set and its decode asked for.
        for (uint32_t i = 0; i < msg->imageCount; ++i)
            inst->images.Add(CtlTextMlLoadImage(msg->imageFilenames[i]));
        CtltextmlSetCodedText(id, inst, msg->codedText);
        return 1;
    }
    default:
        // Messages below 8 and the ones not listed are dropped: this class
        // has no base.
        return 0;
    }
}

void CtlTextMlSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    ASSERT_TEXT(codedText, "codedText");
    // The string itself is the parameter here, while the text button's matching message takes the
    // address of the pointer. The cast only fits the message's argument type; the control reads
    // the text and does not write to it.
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<wchar_t*>(codedText), nullptr);
}

void CtlTextMlSetCodedTextImages(uint32_t frameId, const wchar_t* codedText, uint32_t imageCount,
                                 const wchar_t* const* imageFilenames) {
    CtlTextMlCodedTextImages msg = {codedText, imageCount, imageFilenames};
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES, &msg, nullptr);
}

void CtlTextMlGetAnchorShownText(uint32_t frameId, uint32_t anchorValue, wchar_t* buffer, uint32_t capacity) {
    // The query carries the link and the capacity, while the buffer travels as the out argument.
    // The capacity counts characters, including the closing 0, and must not be zero.
    CtlTextMlAnchorQuery query = {anchorValue, capacity};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_SHOWN_TEXT, &query, buffer);
}

void CtlTextMlGetAnchorText(uint32_t frameId, uint32_t anchorValue, wchar_t* buffer, uint32_t capacity) {
    CtlTextMlAnchorQuery query = {anchorValue, capacity};
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, &query, buffer);
}

// The array's old contents are replaced, and the result ends with a 0 that is counted in its
// length.
void CtlTextMlGetInputText(uint32_t frameId, TArray<wchar_t>* decodedText) {
    ASSERT_TEXT(decodedText, "decodedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_INPUT_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCodedText(uint32_t frameId, TArray<wchar_t>* codedText) {
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMessage(frameId, CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, codedText);
}
