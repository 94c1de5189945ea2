// Frame content: the layers of models a frame shows, their invalidation and
// rebuilding, the views given to them, opacity with fades, the caret blink
// and the dimming quad of frames that dim the screen.
#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/frame/frame_int.h"

namespace {

// The caret stays in one phase until the accumulated time exceeds this, so a full on and off cycle
// takes a little over a second.
constexpr float BLINK_SECONDS = 0.5f;
constexpr float DIM_SECONDS = 0.25f;
// Bits 0 to 3 and 9. Together with CHILD_CLIP_LAYERS, bits 4 to 8, this covers each of the ten
// layers exactly once (0x20F | 0x1F0 = 0x3FF). A layer in neither mask would get no views from
// GiveViews.
constexpr uint32_t OWN_CLIP_LAYERS = 0x20F;
constexpr uint32_t CHILD_CLIP_LAYERS = 0x1F0;
constexpr uint32_t ALL_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;

// Byte offset of a content link inside Frame, which is what TList needs to get from a frame to its
// link. It takes the link's address in an imagined frame at a nonzero base and subtracts the base;
// no member is read through that pointer.
int Offset(TLink<FrameContent> FrameContent::*link) {
    const uintptr_t base = 0x10000;
    const Frame* frame = reinterpret_cast<const Frame*>(base);
    return (int)(reinterpret_cast<uintptr_t>(&(frame->content.*link)) - base);
}

// Lists of frames linked through their content (the nodes are the frames).
TList<Frame>& InvalidList() {
    // A function-local static is built on first use, so the list does not depend on the order in
    // which static objects are initialised.
    static TList<Frame> s_list(Offset(&FrameContent::invalidLink));
    return s_list;
}

TList<Frame>& FadeList() {
    static TList<Frame> s_list(Offset(&FrameContent::fadeLink));
    return s_list;
}

// Runs through the same fadeLink as FadeList, so a frame is either fading or waiting to be
// destroyed, not both. Starting a new fade on a waiting frame unlinks it from here and so cancels
// the destruction.
TList<Frame>& DestroyList() {
    static TList<Frame> s_list(Offset(&FrameContent::fadeLink));
    return s_list;
}

TList<FrameDimRecord>& DimList() {
    static TList<FrameDimRecord> s_list(LIST_LINK_OFFSET(FrameDimRecord, link));
    return s_list;
}

uint32_t s_layerInvalid;      // the layers being painted, 0 outside a paint
HGrMaterial s_dimMaterial;    // shared by the dim records
// Number of dim records alive. The shared material is created when this leaves 0 and closed when
// it returns to 0.
uint32_t s_dimUsers;
// The frame whose caret layer blinks, or null. It is a plain pointer, so IFrameContentFree has to
// clear it before the frame goes away.
Frame* s_caretTarget;
bool s_blinkOn = true;
// Seconds since the caret last changed phase or a focus change restarted the blink.
float s_blinkTimer;

// Colours of FrameRootProc's layer rectangles.
const uint32_t s_layerColor[FRAME_CONTENT_LAYERS] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff, 0xff808080,
                                                     0xff808080, 0xffffffff, 0xffffffff, 0x20000000, 0x20000000};

// Closes the layer's references and empties it. An empty layer returns early, so the cached
// command list is not thrown away for nothing.
void ReleaseLayer(FrameContent& content, uint32_t layer) {
    TArray<HGrModel>& models = content.layers[layer];
    if (!models.Count())
        return;
    // The command list lets go of them first: no cached model loses its
    // last reference.
    IFrameRenderInvalidateCommands();
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    models.Truncate(0);
}

void ReleaseLayers(FrameContent& content, uint32_t mask) {
    // Layers at or above layerCount have had no models added, so mask bits up there need no work.
    for (uint32_t layer = 0; layer < content.layerCount; ++layer) {
        if (mask & (1u << layer))
            ReleaseLayer(content, layer);
    }
}

// Adds to the layers already pending. The unlink keeps a frame on one list only: if it is still
// waiting in the list being painted by IFrameContentUpdate, it moves to the next update with its
// merged mask.
void Invalidate(Frame* frame, uint32_t mask) {
    frame->content.invalidLayers |= (int32_t)mask;
    frame->content.invalidLink.Unlink();
    InvalidList().Link(frame, LIST_LINK_BEFORE, nullptr);
}

// Every layer of the frame and its descendants.
void InvalidateTree(Frame* frame) {
    Invalidate(frame, ALL_LAYERS);
    // A relation in the child list may carry no frame, and such entries are stepped over.
    for (FrameRelation* rel = frame->relation.m_childList.Head(); rel; rel = frame->relation.m_childList.Next(rel)) {
        if (rel->frame)
            InvalidateTree(rel->frame);
    }
}

// Shows or hides a layer through a parameter of its models. The models stay in the layer, so the
// caret can blink without a repaint.
void ShowLayer(Frame* frame, uint32_t layer, bool shown) {
    if (layer >= frame->content.layerCount)
        return;
    TArray<HGrModel>& models = frame->content.layers[layer];
    for (unsigned i = 0; i < models.Count(); ++i)
        GrModelSetSubmodelParam(models[i], shown ? 1 : 0);
}

// Attaches views to the models of the masked layers. The two groups need different transforms,
// which are set before the attach calls that rely on them. A mask of 0x12, for instance, sends
// layer 1 through the first pass and layer 4 through the second.
void GiveViews(Frame* frame, uint32_t mask) {
    FrameContent& content = frame->content;
    const uint32_t groups[2] = {OWN_CLIP_LAYERS, CHILD_CLIP_LAYERS};
    for (int g = 0; g < 2; ++g) {
        const uint32_t layers = mask & groups[g];
        if (!layers)
            continue;
        IFrameSetContentTransforms(frame, g == 1);
        for (uint32_t layer = 0; layer < content.layerCount; ++layer) {
            // The count test also keeps the address of element 0 from being taken on an empty
            // array.
            if ((layers & (1u << layer)) && content.layers[layer].Count())
                GrModelsAttachView(content.layers[layer].Count(), &content.layers[layer][0]);
        }
    }
}

// Multiplies the frame's opacity with its ancestors' up to and including the nearest popup or
// overlay. The break comes after the multiplication, so a popup's own opacity counts but its
// parents' do not. 0.5 inside a plain parent of 0.5 gives 0.25.
float EffectiveOpacity(const Frame* frame) {
    float opacity = 1.0f;
    for (const Frame* f = frame; f; f = IFrameGetParent(f)) {
        opacity *= f->content.opacity;
        if (f->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::min(1.0f, std::max(0.0f, opacity));
}

// Expects an opacity from 0 to 1: 0.5 becomes 127.5 and rounds to 128, and 0.75 becomes 191.
uint32_t Alpha(float opacity) {
    return MathRoundToUnsigned(opacity * 255.0f) & 0xFF;
}

// Applies an already multiplied opacity to a frame and then to its subtree. A frame with
// FRAME_STATE_OPACITY_NOTIFY gets a message instead of having its models' alpha set; its children
// are still walked afterwards.
void ApplyOpacity(Frame* frame, float value) {
    const uint32_t alpha = Alpha(value);
    const bool transparent = alpha == 0;
    // The last argument of IFrameSetState flips the bit, so the call is made only when the state
    // differs from what is wanted. Transparency is judged on the rounded alpha, so a tiny nonzero
    // opacity also counts as transparent.
    if (transparent != ((frame->state & FRAME_STATE_TRANSPARENT) != 0))
        IFrameSetState(frame, 0, 0, FRAME_STATE_TRANSPARENT);
    if (frame->state & FRAME_STATE_OPACITY_NOTIFY) {
        const uint32_t id = frame->msg.frameId;
        // The handler gets a copy, so writing through its parameter cannot change the value passed
        // on to the children.
        float v = value;
        IFrameSend(frame, FRAME_MSG_OPACITY, &v, nullptr);
        // The handler may have destroyed the frame. The id was saved before the send because the
        // pointer alone cannot tell.
        if (IFrameFind(id) != frame)
            return;
    } else {
        FrameContent& content = frame->content;
        for (uint32_t layer = 0; layer < content.layerCount; ++layer) {
            for (unsigned i = 0; i < content.layers[layer].Count(); ++i)
                GrModelSetSubmodelFlagByte(content.layers[layer][i], alpha);
        }
    }
    // The children's handlers may destroy or move any frame of the tree: a
    // cursor keeps the walk's place among the children.
    const uint32_t id = frame->msg.frameId;
    FrameRelation cursor;
    IFrameCursorBegin(&cursor, frame, FRAME_REL_NEXT_CHILD);
    while (Frame* child = IFrameCursorNext(&cursor, FRAME_REL_NEXT_CHILD)) {
        // Popups and overlays start their own opacity chain, matching where EffectiveOpacity
        // stops.
        if (!(child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            ApplyOpacity(child, child->content.opacity * value);
        // A frame that is gone has let go of the cursor with its children.
        if (IFrameFind(id) != frame)
            break;
    }
    IFrameCursorEnd(&cursor);
}

// Eases the dimming in from 0 to a fifth of full alpha. At 0 seconds k is 1 and the alpha 0; at
// 0.125 k is 0.5, giving 0.15 * 255 = 38; from 0.25 on k is held at 0 and the alpha stays 51.
uint32_t DimAlpha(float elapsed) {
    const float k = std::max(0.0f, (DIM_SECONDS - elapsed) * 4.0f);
    return MathRoundToUnsigned((0.2f - k * k * 0.2f) * 255.0f);
}

// Replaces the dim quad with one covering the root's whole frame rectangle, not just the dimming
// frame. It runs on each paint of layer 0, when s_dimMaterial must already exist.
void BuildDimModel(Frame* frame) {
    FrameDimRecord* dim = frame->content.dim;
    if (dim->model)
        HandleClose(dim->model);
    Frame* root = IFrameGetRoot();
    const FrameRect& rr = root->geometry.frameRect;
    const FrameRect& rc = root->geometry.clientRect;
    // The root's frame rectangle relative to its client origin, the space the quad's transforms
    // are set for below.
    const FrameRect rect = {rr.x0 - rc.x0, rr.y0 - rc.y0, rr.x1 - rc.x0, rr.y1 - rc.y0};
    dim->model = IFrameQuadModel(rect, {0, 0}, {1, 1}, s_dimMaterial);
    IFrameSetContentTransforms(root, true);
    GrModelAttachView(dim->model);
    GrTransformSetIdentity(2);
    GrModelSetTransform(dim->model, 0);
    // The alpha comes from the time already elapsed, so a repaint in the middle of the dimming
    // continues it instead of restarting.
    GrModelSetSubmodelFlagByte(dim->model, DimAlpha(dim->elapsed));
}

// Rebuilds the invalid layers of one frame: release the old models, let the procedure add new
// ones, then attach views. The caller has already unlinked the frame from the invalid list.
void Paint(Frame* frame) {
    FrameContent& content = frame->content;
    const FrameGeometry& g = frame->geometry;
    const FrameRect& c = g.clientRect;
    const FrameRect& f = g.frameRect;
    const float cw = c.x1 - c.x0;
    const float ch = c.y1 - c.y0;
    FrameMsgPaint paint = {(uint32_t)content.invalidLayers & ALL_LAYERS,
                           cw,
                           ch,
                           {0, 0, cw, ch},
                           {f.x0 - c.x0, f.y0 - c.y0, f.x1 - c.x0, f.y1 - c.y0},
                           0,
                           0};
    IFrameNonclientGetElements(frame, &paint.clickElement, &paint.trackElement);
    // A hidden or empty frame gives up its models and keeps its invalid bits, since nothing was
    // rebuilt. Becoming visible or changing size invalidates it again and so puts it back on the
    // list.
    if (!FrameIsVisible(frame->msg.frameId) || f.x0 >= f.x1 || f.y0 >= f.y1) {
        ReleaseLayers(content, ALL_LAYERS);
        return;
    }
    const uint32_t mask = (uint32_t)content.invalidLayers & ALL_LAYERS;
    ReleaseLayers(content, mask);
    // Opens the masked layers to IFrameContentAddModels, which asserts on the others. The frame's
    // own bits are cleared before any handler runs, so bits found set at the end were raised
    // during this paint.
    s_layerInvalid = mask;
    content.invalidLayers = 0;
    const uint32_t id = frame->msg.frameId;
    // Layer 0 gets its background before the paint message: the dim quad if there is one, then a
    // rectangle of the frame's size requested from the procedure, which FrameRootProc answers with
    // a coloured quad.
    if (mask & 1) {
        if (content.dim)
            BuildDimModel(frame);
        FrameMsgLayerRect record = {0, 0, paint.frameRect, 0, nullptr};
        IFrameSend(frame, FRAME_MSG_LAYER_RECT, &record, nullptr);
    }
    if (IFrameFind(id) == frame)
        IFrameSend(frame, FRAME_MSG_PAINT, &paint, nullptr);
    // Views are attached only once the handlers have added their models, and only if the frame
    // outlived them.
    if (IFrameFind(id) == frame) {
        GiveViews(frame, mask);
        if (frame->content.invalidLayers)
            LogMsg(1, L"Frame: Cyclical model invalidation detected (layers:%u)",
                   (unsigned)frame->content.invalidLayers);
    }
    s_layerInvalid = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Members of the frame record.

void IFrameContentInit(Frame* frame) {
    // A new frame starts with each layer invalid, so the next update paints it.
    Invalidate(frame, ALL_LAYERS);
}

// Must run no more than once for a frame, because it replaces content.dim without releasing an
// earlier record.
void IFrameContentApplyStyles(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_DIM_SCREEN))
        return;
    if (!s_dimUsers) {
        ASSERT_TEXT(!s_dimMaterial, "!s_material");
        const GrColor black = {0xff000000};
        HGrTexture texture = GrBuildTextureColorEx(&black, 0);
        const uint32_t op = 7;
        const uint32_t blend = 18;
        s_dimMaterial = GrMaterialCreate(1, &texture, &op, &blend, 0, 0, 992, 10);
        HandleClose(texture);
    }
    ++s_dimUsers;
    // Placement new on MEM_ALLOC memory; IFrameContentFree pairs it with an explicit destructor
    // call and MemFree.
    FrameDimRecord* dim = new (MEM_ALLOC(sizeof(FrameDimRecord), 0)) FrameDimRecord;
    frame->content.dim = dim;
    DimList().Link(dim, LIST_LINK_BEFORE, nullptr);
}

void IFrameContentFree(Frame* frame) {
    FrameContent& content = frame->content;
    ReleaseLayers(content, ALL_LAYERS);
    if (FrameDimRecord* dim = content.dim) {
        if (dim->model)
            HandleClose(dim->model);
        dim->~FrameDimRecord();
        MemFree(dim);
        content.dim = nullptr;
        ASSERT_TEXT(s_dimMaterial, "s_material");
        // The last dimming frame closes the material, and the next one to come creates it afresh.
        if (!--s_dimUsers) {
            HandleClose(s_dimMaterial);
            s_dimMaterial = nullptr;
        }
    }
    if (s_caretTarget == frame)
        s_caretTarget = nullptr;
    // Takes the frame off whichever lists hold it, including the local ones IFrameContentUpdate is
    // working through. Those loops rely on this when a handler destroys a frame.
    content.fadeLink.Unlink();
    content.invalidLink.Unlink();
}

// Called with the new state already stored; changed holds the bits that flipped.
void IFrameContentOnState(Frame* frame, uint32_t changed) {
    const uint32_t state = frame->state;
    if (changed & FRAME_STATE_FOCUS) {
        const bool focused = (state & FRAME_STATE_FOCUS) != 0;
        ShowLayer(frame, FRAME_CARET_LAYER, focused);
        // The blink restarts in its visible phase, so a newly focused caret shows at once and for
        // a whole phase.
        s_blinkOn = true;
        s_blinkTimer = 0;
        // The losing frame clears the target only if it still is the target, since another frame
        // may have taken the focus first.
        if (focused)
            s_caretTarget = frame;
        else if (s_caretTarget == frame)
            s_caretTarget = nullptr;
    }
    if (changed & FRAME_STATE_HIDING_MASK) {
        const uint32_t old = state ^ changed;
        // Several bits can hide a frame, so only a change between none set and some set matters.
        // The whole subtree is invalidated because Paint must release or rebuild the descendants'
        // models too.
        if (((old & FRAME_STATE_HIDING_MASK) == 0) != ((state & FRAME_STATE_HIDING_MASK) == 0))
            InvalidateTree(frame);
    }
}

void IFrameContentOnGeometry(Frame* frame, bool sizeKept, bool clientSizeChanged, bool clientMoved) {
    if (!sizeKept || clientSizeChanged) {
        Invalidate(frame, ALL_LAYERS);
        return;
    }
    // Moved: the models stay, their views follow.
    (void)clientMoved;
    GiveViews(frame, OWN_CLIP_LAYERS | CHILD_CLIP_LAYERS);
}

// Adds models to a layer open for painting. With transfer the layer takes over the caller's
// references; otherwise it duplicates them and the caller still closes its own.
void IFrameContentAddModels(Frame* frame, uint32_t count, const HGrModel* models, uint32_t layer, bool transfer) {
    ASSERT_TEXT(count, "modelCount");
    ASSERT_TEXT(models, "models");
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    ASSERT_TEXT(s_layerInvalid & (1u << layer), "s_layerInvalid & 1 << layer");
    FrameContent& content = frame->content;
    // One past the highest layer used so far: adding to layer 3 makes it at least 4. The loops
    // over layers stop there.
    content.layerCount = std::max(content.layerCount, layer + 1);
    TArray<HGrModel>& list = content.layers[layer];
    const uint32_t alpha = Alpha(EffectiveOpacity(frame));
    const bool setAlpha = !(frame->state & FRAME_STATE_OPACITY_NOTIFY) && alpha != 255;
    for (uint32_t i = 0; i < count; ++i) {
        HGrModel model = transfer ? models[i] : HandleDuplicate(models[i]);
        list.Add(model);
        if (setAlpha)
            GrModelSetSubmodelFlagByte(model, alpha);
        // A repaint must not reveal a caret that lacks the focus or is in the dark phase of its
        // blink.
        if (layer == FRAME_CARET_LAYER && !(s_caretTarget == frame && s_blinkOn))
            GrModelSetSubmodelParam(model, 0);
    }
    IFrameRenderInvalidateCommands();
}

// Appends the layer's handles without duplicating them: the layer keeps ownership, and they hold
// only until it is released. An empty layer below layerCount still returns true.
bool IFrameContentGetLayer(const Frame* frame, uint32_t layer, TArray<HGrModel>* out) {
    const FrameContent& content = frame->content;
    if (layer >= content.layerCount)
        return false;
    const TArray<HGrModel>& models = content.layers[layer];
    for (unsigned i = 0; i < models.Count(); ++i)
        out->Add(models[i]);
    return true;
}

uint32_t IFrameContentInvalidCount() {
    uint32_t count = 0;
    for (Frame* f = InvalidList().Head(); f; f = InvalidList().Next(f))
        ++count;
    return count;
}

void IFrameContentUpdate(float seconds) {
    // 1. Paint what is invalid now; what a paint invalidates waits for the
    // next update.
    TList<Frame> painting(InvalidList().LinkOffset());
    painting.Splice(&InvalidList(), nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (Frame* frame = painting.Head()) {
        // Unlinked before painting, so that the loop advances and an invalidation raised during
        // the paint can put the frame on InvalidList.
        frame->content.invalidLink.Unlink();
        Paint(frame);
    }
    // 2. Frames whose destroying fade ended in the previous update.
    while (Frame* frame = DestroyList().Head()) {
        frame->content.fadeLink.Unlink();
        IFrameDestroy(frame);
    }
    // 3. The caret blinks.
    s_blinkTimer += seconds;
    if (s_blinkTimer > BLINK_SECONDS) {
        s_blinkOn = !s_blinkOn;
        if (s_caretTarget)
            ShowLayer(s_caretTarget, FRAME_CARET_LAYER, s_blinkOn);
        // Reset rather than reduced by the phase length: a long update causes one flip, not
        // several.
        s_blinkTimer = 0;
    }
    // 4. Fades. The opacity handlers may end fades, start new ones or
    // destroy fading frames: the fades of this step are taken off the list
    // and each goes back to it before its opacity is applied, so a frame is
    // only ever reached through a list that its destruction unlinks it
    // from. A fade started meanwhile first advances at the next update.
    TList<Frame> stepping(FadeList().LinkOffset());
    stepping.Splice(&FadeList(), nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (Frame* frame = stepping.Head()) {
        FadeList().Link(frame, LIST_LINK_BEFORE, nullptr);
        FrameContent& content = frame->content;
        content.fadeElapsed += seconds;
        // A fade from 0 to 1 over 2 seconds stands at 0.75 after 1.5. The ratio is capped at 1 so
        // a late update lands on the target, and a fade without duration takes the target
        // directly, avoiding a division by zero.
        content.opacity = content.fadeSeconds > 0
                              ? content.fadeSource + std::min(content.fadeElapsed / content.fadeSeconds, 1.0f) *
                                                         (content.fadeTarget - content.fadeSource)
                              : content.fadeTarget;
        const uint32_t id = frame->msg.frameId;
        ApplyOpacity(frame, EffectiveOpacity(frame));
        // The lookup must come first, as content lies inside the frame. An unlinked fadeLink means
        // a handler ended the fade, so nothing is left to finish.
        if (IFrameFind(id) != frame || !content.fadeLink.IsLinked())
            continue;
        if (content.fadeElapsed >= content.fadeSeconds) {
            // Frees the shared link so that the frame can join DestroyList; step 2 of the next
            // update destroys it.
            content.fadeLink.Unlink();
            if (content.fadeFlags & FRAME_FADE_DESTROY)
                DestroyList().Link(frame, LIST_LINK_BEFORE, nullptr);
            // Last: the focus messages may do anything to the frame.
            if (content.fadeFlags & FRAME_FADE_FOCUS)
                FrameSetFocus(id);
        }
    }
    // 5. Dimming.
    TList<FrameDimRecord>& dims = DimList();
    FrameDimRecord* nextDim = dims.Head();
    while (FrameDimRecord* dim = nextDim) {
        // Fetched before the record may unlink itself below.
        nextDim = dims.Next(dim);
        dim->elapsed += seconds;
        if (dim->model)
            GrModelSetSubmodelFlagByte(dim->model, DimAlpha(dim->elapsed));
        // A finished record needs no more steps: its model keeps alpha 51, and a rebuild computes
        // the same from elapsed.
        if (dim->elapsed >= DIM_SECONDS)
            dim->link.Unlink();
    }
}

// ---------------------------------------------------------------------------
// The frame API.

void FrameAddModels(uint32_t frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(!modelCount || models, "!modelCount || models");
    IFrameContentAddModels(FrameFromId(frameId), modelCount, models, layer, false);
}

// Adds nothing itself. The frame's procedure decides what the rectangle looks like, and its result
// is returned.
int FrameAddLayerRect(uint32_t frameId, uint32_t layer, uint32_t value, const FrameRect& rect, uint32_t flags,
                      HGrModel* outModel) {
    ASSERT_TEXT(frameId, "frameId");
    FrameMsgLayerRect record = {layer, value, rect, flags, outModel};
    return IFrameSend(FrameFromId(frameId), FRAME_MSG_LAYER_RECT, &record, nullptr);
}

void FrameInvalidate(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    Invalidate(FrameFromId(frameId), ALL_LAYERS);
}

void FrameInvalidateLayers(uint32_t frameId, uint32_t layerFlags) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(layerFlags, "flags");
    Invalidate(FrameFromId(frameId), layerFlags);
}

float FrameGetOpacity(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    // The frame's own factor, without that of its ancestors.
    return FrameFromId(frameId)->content.opacity;
}

void FrameSetOpacity(uint32_t frameId, float opacity) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(opacity >= 0.0f, "opacity >= 0.0f");
    ASSERT_TEXT(opacity <= 1.0f, "opacity <= 1.0f");
    Frame* frame = FrameFromId(frameId);
    FrameContent& content = frame->content;
    if (opacity == content.opacity)
        return;
    content.opacity = opacity;
    // Moves a running fade to the point that matches the new opacity, so it continues from there.
    // Setting 0.25 in a fade from 0 to 1 over 2 seconds puts the elapsed time at 0.5. The
    // conditions keep both divisions away from zero.
    if (content.fadeLink.IsLinked() && content.fadeSeconds > 0 && content.fadeSource != content.fadeTarget)
        content.fadeElapsed =
            content.fadeSeconds * (opacity - content.fadeSource) / (content.fadeTarget - content.fadeSource);
    ApplyOpacity(frame, EffectiveOpacity(frame));
}

// Starts or replaces a fade. The models follow at the next IFrameContentUpdate, not here.
void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(seconds >= 0.0f, "seconds >= 0.0f");
    ASSERT_TEXT(sourceOpacity >= 0.0f, "sourceOpacity >= 0.0f");
    ASSERT_TEXT(sourceOpacity <= 1.0f, "sourceOpacity <= 1.0f");
    ASSERT_TEXT(targetOpacity >= 0.0f, "targetOpacity >= 0.0f");
    ASSERT_TEXT(targetOpacity <= 1.0f, "targetOpacity <= 1.0f");
    Frame* frame = FrameFromId(frameId);
    FrameContent& content = frame->content;
    if (flags & FRAME_FADE_FROM_SOURCE)
        content.opacity = sourceOpacity;
    content.fadeSeconds = seconds;
    content.fadeFlags = flags;
    content.fadeSource = sourceOpacity;
    content.fadeTarget = targetOpacity;
    // Starts at the point of the fade matching the current opacity: at 0.5, a fade from 0 to 1
    // over 2 seconds has 1 second left. With no duration or no distance the elapsed time is set to
    // the end, so the next step finishes it.
    content.fadeElapsed = seconds > 0 && targetOpacity != sourceOpacity
                              ? seconds * (content.opacity - sourceOpacity) / (targetOpacity - sourceOpacity)
                              : seconds;
    content.fadeLink.Unlink();
    FadeList().Link(frame, LIST_LINK_BEFORE, nullptr);
}

void FrameSetOpacityNotify(uint32_t frameId, bool notify) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* frame = FrameFromId(frameId);
    if (notify != ((frame->state & FRAME_STATE_OPACITY_NOTIFY) != 0))
        IFrameSetState(frame, 0, 0, FRAME_STATE_OPACITY_NOTIFY);
}

int FrameRootProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId != FRAME_MSG_LAYER_RECT)
        return FrameDefProc(hdr, param, out);
    const auto* record = static_cast<const FrameMsgLayerRect*>(param);
    // Checked before the layer indexes the colour table.
    ASSERT_TEXT(record->layer < FRAME_CONTENT_LAYERS, "add.layer < arrsize(s_layerColor)");
    const GrColor color = {s_layerColor[record->layer]};
    HGrMaterial material = GrBuildMaterialColor(&color, 0x3e0, 0);
    HGrModel model = IFrameQuadModel(FrameSnapRect(record->rect), {0, 0}, {1, 1}, material);
    // The model keeps its material alive, so this reference can go.
    HandleClose(material);
    // A caller that asks for the model gets a reference of its own.
    IFrameContentAddModels(FrameFromId(hdr->frameId), 1, &model, record->layer, !record->outModel);
    if (record->outModel)
        *record->outModel = model;
    return 1;
}
