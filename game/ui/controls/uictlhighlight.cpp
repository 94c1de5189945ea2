// Highlights, the animated selection border and the labelled edit box.
#include "game/ui/controls/uictlhighlight.h"

#include <cmath>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"

// ---------------------------------------------------------------------------
// Highlight

namespace {

constexpr uint32_t ART_HIGHLIGHT_OVERLAY = 144524;
constexpr uint32_t ART_HIGHLIGHT_PLAIN = 134696;
constexpr uint32_t ART_HIGHLIGHT_2 = 134698;
constexpr uint32_t ART_HIGHLIGHT_4 = 134697;
constexpr uint32_t ART_HIGHLIGHT_8 = 156340;
constexpr uint32_t ART_HIGHLIGHT_10 = 191395;
constexpr uint32_t HIGHLIGHT_LAYER_BACK = 0;
constexpr uint32_t HIGHLIGHT_LAYER_OVER = 9;

}  // namespace

// The first flag found decides, in the order 0x1, 0x8, 0x2, 0x4, 0x10. Flags 0x2 and 0x4 together
// (0x6) therefore give 134698, and with none of the five set the plain art is used. Changing the
// order changes the look of frames that set several flags.
uint32_t IUiCtlHighlightArt(uint32_t classFlags) {
    if (classFlags & UI_CTL_HIGHLIGHT_OVERLAY)
        return ART_HIGHLIGHT_OVERLAY;
    if (classFlags & UI_CTL_HIGHLIGHT_ART_8)
        return ART_HIGHLIGHT_8;
    if (classFlags & UI_CTL_HIGHLIGHT_ART_2)
        return ART_HIGHLIGHT_2;
    if (classFlags & UI_CTL_HIGHLIGHT_ART_4)
        return ART_HIGHLIGHT_4;
    if (classFlags & UI_CTL_HIGHLIGHT_ART_10)
        return ART_HIGHLIGHT_10;
    return ART_HIGHLIGHT_PLAIN;
}

// Painting adds the art and then still goes on to FrameDefProc, so the class below paints too. An
// insets query is answered here and goes no further, except for an overlay.
int UiCtlHighlightProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t flags = hdr->classFlags;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        const bool overlay = flags & UI_CTL_HIGHLIGHT_OVERLAY;
        const uint32_t layer = overlay ? HIGHLIGHT_LAYER_OVER : HIGHLIGHT_LAYER_BACK;
        // Each paint message carries a mask of the layers wanted. The art sits on one layer, bit
        // 0x1 behind the content or bit 0x200 above it, so a pass without that bit adds nothing.
        if (paint.layers & (1u << layer)) {
            // Material 4 with class flag 0x8, else the game's art material.
            const uint32_t op = (flags & UI_CTL_HIGHLIGHT_ART_8) ? 4 : UI_CTL_ART_OP;
            // Starts as null so that the test below holds when no model comes back. A handle that
            // does come back belongs to this code and is closed after the optional tint; without
            // that, every paint would leave one open.
            HGrModel model = nullptr;
            IUiCtlAddThirdsOp(hdr->frameId, paint.frameRect, IUiCtlHighlightArt(flags), {32, 32}, op, layer,
                              &model);
            if (model) {
                if (flags & UI_CTL_HIGHLIGHT_HALF) {
                    // The top byte is the alpha: 0x80 is 128 of 255, about half. The other three
                    // bytes are full white.
                    const GrColor half = {0x80ffffff};
                    GrModelSetColor(model, &half);
                }
                HandleClose(model);
            }
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        // An overlay lies over the content and needs no room, so the query goes on to FrameDefProc
        // and the insets of the class below stand.
        if (flags & UI_CTL_HIGHLIGHT_OVERLAY)
            break;
        *static_cast<FrameInsets*>(out) =
            (flags & UI_CTL_HIGHLIGHT_ART_8) ? FrameInsets{4, 9, 4, 10} : FrameInsets{6, 4, 6, 4};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Animated selection

namespace {

constexpr uint32_t ART_SELECTION_BORDER = 164397;
constexpr float SELECTION_TIMER_SECONDS = 0.01666f;
constexpr uint32_t SELECTION_TIMER = 0;

// One per frame, held in the class slot from create to destroy. The offset is a part of the
// texture's width, from 0 up to but not including 1, and the speed is in texture widths a second.
// The model may be null, in which case the timer still runs but nothing is painted.
struct AnimSelection {
    uint32_t frameId;
    float offset;
    float speed;
    HGrModel model;
};

// Only a missing slot is a fault here. An empty slot gives null, so callers test the result before
// using it.
AnimSelection* SelectionOf(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    return static_cast<AnimSelection*>(*hdr->param);
}

// Builds the shift in the shared texture transform and then puts it on the model. The reset to
// identity comes first because the translate would otherwise add to whatever was left there. The
// minus sign makes the picture move towards larger u, which is clockwise around the border.
void SetTextureOffset(HGrModel model, float offset) {
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 move = {-offset, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &move);
    GrModelSetTextureTransform(model, 0);
}

// Makes one model of two geosets that cover the same ring, each with its own material over the one
// texture. The caller owns the returned handle and must close it.
HGrModel BuildBorderModel(bool slow) {
    IUiCtlBorderGeoset sets[2];
    // The inset is a part of the frame's size, not a fixed width. At 0.12987 a frame of 200 by 50
    // gets a border about 26 wide at the sides but 6.5 high at the top and bottom.
    IUiCtlBuildSelectionBorder(slow ? 0.051948f : 0.12987f, sets);
    HGrGeoset geosets[2];
    for (int i = 0; i < 2; ++i) {
        geosets[i] = GrGeosetCreate(IUiCtlBorderGeoset::VERTICES, GR_VERTEX_XYZ_UV, sets[i].vertices,
                                    IUiCtlBorderGeoset::INDICES, IUiCtlBorderGeoset::s_indices, 0);
    }
    wchar_t path[3];
    FileIdToPath(ART_SELECTION_BORDER, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0x20);
    const uint32_t op = 4;
    const uint32_t layerFlags[2] = {794, 794 | 0x800};
    HGrMaterial materials[2];
    for (int i = 0; i < 2; ++i)
        materials[i] = GrMaterialCreate(1, &texture, &op, &layerFlags[i], nullptr, nullptr, 480, 15);
    HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    // The model is made by now, so the handles used to build it are given up. Each is tested on
    // its own, since one creation can fail while the others succeed.
    for (int i = 0; i < 2; ++i) {
        if (materials[i])
            HandleClose(materials[i]);
        if (geosets[i])
            HandleClose(geosets[i]);
    }
    if (texture)
        HandleClose(texture);
    return model;
}

}  // namespace

// Vertices 0 to 4 are the outer ring and 5 to 9 the inner one. Each side is two triangles between
// the rings, in the order top, right, bottom, left: 0, 1, 6 and 0, 6, 5 fill the top.
const uint16_t IUiCtlBorderGeoset::s_indices[INDICES] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7,
                                                         8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};

// Writes both sets as a ring in the unit square, which painting later scales to the frame. The
// sets have the same positions and differ only in v: the first uses 0.5 to 1 from outer to inner
// edge, the second 0 to 0.5. The inset must stay below 0.5, or the inner ring turns inside out.
void IUiCtlBuildSelectionBorder(float inset, IUiCtlBorderGeoset out[2]) {
    static const float U[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    const float vs[2][2] = {{0.5f, 1}, {0, 0.5f}};
    for (int set = 0; set < 2; ++set) {
        for (int ring = 0; ring < 2; ++ring) {
            const float lo = ring ? inset : 0, hi = ring ? 1 - inset : 1;
            // Top-left, top-right, bottom-right, bottom-left, top-left (y up).
            const float xs[5] = {lo, hi, hi, lo, lo};
            const float ys[5] = {hi, hi, lo, lo, hi};
            for (int i = 0; i < 5; ++i) {
                // A vertex is five floats, x, y, z, u, v, matching GR_VERTEX_XYZ_UV. Corner 2 of
                // the inner ring is vertex 7 and starts at float 35.
                float* v = out[set].vertices + (ring * 5 + i) * 5;
                v[0] = xs[i];
                v[1] = ys[i];
                v[2] = 0;
                v[3] = U[i];
                v[4] = vs[set][ring];
            }
        }
    }
}

// Keeps only the part after the whole number, so the offset never grows and loses precision,
// however long the frame lives. From 0.9 at speed 0.5, 0.4 seconds give 1.1 and so 0.1.
float IUiCtlAnimSelectionAdvance(float offset, float speed, float seconds) {
    const float next = offset + speed * seconds;
    float frac = next - std::floor(next);
    // A float just below a whole number can round up to it.
    if (frac >= 1.0f || frac < 0.0f)
        frac = 0.0f;
    return frac;
}

int UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(hdr->param, "hdr.param");
        ASSERT_TEXT(!*hdr->param, "!obj");
        // The memory is raw and no constructor runs, so every field has to be set by hand before
        // the object goes into the slot.
        auto* sel = static_cast<AnimSelection*>(MEM_ALLOC(sizeof(AnimSelection), 0));
        sel->frameId = hdr->frameId;
        sel->offset = 0;
        const bool slow = hdr->styles & UI_CTL_ANIM_SELECTION_SLOW;
        sel->speed = slow ? 0.2f : 0.5f;
        sel->model = BuildBorderModel(slow);
        if (sel->model)
            SetTextureOffset(sel->model, 0);
        *hdr->param = sel;
        FrameSetTimer(hdr->frameId, SELECTION_TIMER, SELECTION_TIMER_SECONDS);
        break;
    }
    case FRAME_MSG_TIMER: {
        AnimSelection* sel = SelectionOf(hdr);
        const auto& timer = *static_cast<const FrameMsgTimer*>(param);
        if (sel && timer.code == SELECTION_TIMER) {
            // Each tick arms the next one, which keeps the animation going.
            FrameSetTimer(hdr->frameId, SELECTION_TIMER, SELECTION_TIMER_SECONDS);
            // Uses the time the message reports rather than the nominal interval, so a late tick
            // moves the texture further and the speed stays the same.
            sel->offset = IUiCtlAnimSelectionAdvance(sel->offset, sel->speed, timer.seconds);
            if (sel->model)
                SetTextureOffset(sel->model, sel->offset);
            FrameInvalidate(hdr->frameId);
        }
        break;
    }
    case FRAME_MSG_PAINT: {
        AnimSelection* sel = SelectionOf(hdr);
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        if (sel && sel->model && (paint.layers & (1u << 9))) {
            const float w = paint.frameRect.x1 - paint.frameRect.x0;
            const float h = paint.frameRect.y1 - paint.frameRect.y0;
            if (w > 0 && h > 0) {
                // Maps the unit square onto the frame. For a frame from (10, 20) to (110, 70) the
                // scale is 100 by 50 and the corner (1, 1) lands on (110, 70).
                GrTransformSetIdentity(GR_TRANSFORM_MODEL);
                const MathVec3 scale = {w, h, 1};
                const MathVec3 at = {paint.frameRect.x0, paint.frameRect.y0, 0};
                GrTransformScaleTranslate(GR_TRANSFORM_MODEL, &scale, &at);
                GrModelSetTransform(sel->model, 0);
                // The model has taken the transform by now; the shared one is reset so that this
                // frame's scale does not reach later drawing.
                GrTransformSetIdentity(GR_TRANSFORM_MODEL);
                FrameAddModels(hdr->frameId, 1, &sel->model, 9);
            }
        }
        break;
    }
    case FRAME_MSG_DESTROY: {
        AnimSelection* sel = SelectionOf(hdr);
        if (sel) {
            if (sel->model)
                HandleClose(sel->model);
            // The model handle is closed before this, while the record that holds it still exists.
            // The slot is then emptied, so a later SelectionOf gives null and not freed memory.
            MemFree(sel);
            *hdr->param = nullptr;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Labelled edit box

namespace {

class LabelEdit final : public UiCtlInstance {
public:
    Ui::CLayout layout;

    uint32_t Edit() const { return FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_EDIT); }
    uint32_t Label() const { return FrameGetChild(frameId, UI_CTL_LABEL_EDIT_CHILD_LABEL); }

    // The data is the address of the create parameter, hence the double pointer.
    void OnCreate(void* data) override {
        const auto* create = *static_cast<const UiCtlLabelEditCreate* const*>(data);
        ASSERT_TEXT(create, "msg.createParam");
        FrameCreate(frameId, create->editStyles | 0x300, UI_CTL_LABEL_EDIT_CHILD_EDIT, UiCtlEditProc, nullptr,
                    nullptr);
        const uint32_t label = FrameCreate(frameId, 0x300, UI_CTL_LABEL_EDIT_CHILD_LABEL, CtlTextMlProc,
                                           const_cast<wchar_t*>(create->codedLabel), nullptr);
        CtlTextMlSetFlags(label, 16);
        FrameSetMouseFlags(label, 0, 0xffffffff);
        layout.SetFrame(frameId);
    }
    void OnEnable(void* data) override {
        // The data is the enable value itself packed into a pointer, not an address to read. Only
        // the edit box follows it; the label is left as it is.
        FrameEnable(Edit(), (int)(uintptr_t)data);
    }
    // Passes the edit box's notifications 6 to 11 on as this frame's own, with the same param and
    // out, so the parent can answer the edit box directly.
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->childCode == UI_CTL_LABEL_EDIT_CHILD_EDIT && notify->notifyId >= 6 && notify->notifyId <= 11)
            FrameNotifyParent(frameId, notify->notifyId, notify->param, notify->out);
    }
    void OnLayout(void* data) override {
        const auto* msg = static_cast<const FrameMsgLayout*>(data);
        const uint32_t edit = Edit(), label = Label();
        const FrameSize editSize = FrameMeasure(edit, {0, 0});
        const FrameSize labelSize = FrameMeasure(label, {0, 0});
        FrameRect margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const FrameRect whole = margins;
        // Lifts the label by half the difference in height so that its middle meets that of the
        // edit box: heights 24 and 16 give 4. A label taller than the edit box gives a negative
        // value.
        FrameMarginsAdvance((editSize.height - labelSize.height) / 2, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsParams params = {};
        FrameMarginsPlace(label, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_ADVANCE_H, &margins,
                          &params);
        // Undoes the lift for the edit box but keeps x0, which placing the label has moved past
        // it. The edit box then fills the width left after a gap of half a text line.
        margins.y0 = whole.y0;
        margins.y1 = whole.y1;
        FrameMarginsAdvance(FrameGetTextHeight(frameId) / 2, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsParams editParams = {};
        FrameMarginsPlace(edit, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_H, &margins, &editParams);
    }
};

}  // namespace

FrameSize UiCtlLabelEditGetLabelSize(uint32_t frameId) {
    FrameSize size = {0, 0};
    FrameSendMessage(frameId, UI_CTL_LABEL_EDIT_MSG_GET_LABEL_SIZE, nullptr, &size);
    return size;
}

int UiCtlLabelEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    if (hdr->msgId >= 70 && hdr->msgId <= 81)
        return FrameSendMessage(FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_EDIT), hdr->msgId, param, out);
    switch (hdr->msgId) {
    case UI_CTL_LABEL_EDIT_MSG_GET_LABEL_SIZE: {
        ASSERT_TEXT(out, "size");
        *static_cast<FrameSize*>(out) = FrameMeasure(FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_LABEL), {0, 0});
        return 1;
    }
    case UI_CTL_LABEL_EDIT_MSG_SET_LABEL_COLOR:
        CtlTextMlSetTextColor(FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_LABEL), param);
        return 1;
    case FRAME_MSG_MEASURE: {
        // The instance runs first, so the size written below is the last word. The control takes
        // all the width offered and the height of its taller child.
        const int result = UiCtlInstanceRun<LabelEdit>(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const FrameSize edit = FrameMeasure(FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_EDIT), {0, 0});
        const FrameSize label = FrameMeasure(FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_LABEL), {0, 0});
        measure->size->width = measure->availWidth;
        measure->size->height = edit.height > label.height ? edit.height : label.height;
        return result;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<LabelEdit>(hdr, param, out);
}
