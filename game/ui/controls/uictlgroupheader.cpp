// The divider line and the collapsible group header.
#include "game/ui/controls/uictlgroupheader.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"

// ---------------------------------------------------------------------------
// Divider

namespace {

constexpr uint32_t ART_RULE = 143760;
constexpr uint32_t ART_RULE_SECOND = 329728;
constexpr uint32_t ART_RULE_ORNAMENT = 294789;

// The rule is always laid out as a horizontal strip in draw. A vertical divider uses the same art
// and then turns the finished model, so new art needs to be supplied for the horizontal case only.
void PaintDivider(const FrameMsgHdr* hdr, const FrameMsgPaint& paint) {
    const FrameRect& r = paint.frameRect;
    ASSERT_TEXT(r.x1 >= r.x0 && r.y1 >= r.y0, "MathRectIsValid(rect)");
    const uint32_t styles = hdr->styles;
    const bool vertical = styles & UI_CTL_BOX_STYLE_VERTICAL;
    const FrameRect draw = IUiCtlDividerRect(r, vertical);
    HGrModel model = nullptr;
    if (styles & UI_CTL_BOX_STYLE_ORNAMENT) {
        // The ornament reaches past the frame by 7 units at the low end and 8 at the high end. The
        // rotation below is computed from draw without this overhang, so on a vertical divider the
        // extra 7 and 8 fall at the low-y and high-y ends.
        IUiCtlAddNineSlice(hdr->frameId, {draw.x0 - 7, draw.y0, draw.x1 + 8, draw.y1}, {5, 0, 5, 0},
                           ART_RULE_ORNAMENT, {32, 16}, 0, &model);
    } else {
        IUiCtlAddArt(hdr->frameId, draw, (styles & UI_CTL_BOX_STYLE_SECOND) ? ART_RULE_SECOND : ART_RULE,
                     {32, 4}, {0, 0}, {32, 1}, UI_CTL_ART_OP, UI_CTL_ART_STAGE, 0, &model);
    }
    // The model stays null when the add call produced nothing, and then there is nothing to turn
    // or to close.
    if (!model)
        return;
    if (vertical) {
        float rows[3][4];
        IUiCtlDividerRotation(r, draw, rows);
        // Push, identity and pop keep the quarter turn local: the model receives this basis alone,
        // not combined with a transform already on the stack, and later drawing finds the stack as
        // it was.
        GrTransformPush(GR_TRANSFORM_MODEL);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformApplyBasis(GR_TRANSFORM_MODEL, rows[0], rows[1], rows[2]);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_MODEL, 1);
    }
    // The handle filled in by the add call is held by this function, so both orientations must
    // reach this close.
    HandleClose(model);
}

}  // namespace

// For a vertical divider the width and height are swapped while the corner (x0, y0) stays put. A
// frame of {10, 20, 14, 120} is 4 wide and 100 high, so the result is {10, 20, 110, 24}, a strip
// as long as the frame is high.
FrameRect IUiCtlDividerRect(const FrameRect& r, bool vertical) {
    if (!vertical)
        return r;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    return {r.x0, r.y0, r.x0 + h, r.y0 + w};
}

void IUiCtlDividerRotation(const FrameRect& r, const FrameRect& draw, float rows[3][4]) {
    // A quarter turn, (x, y) -> (-y, x), about the drawing rectangle's
    // centre, which then lands on the frame's centre.
    const float dcx = (draw.x0 + draw.x1) / 2, dcy = (draw.y0 + draw.y1) / 2;
    const float rcx = (r.x0 + r.x1) / 2, rcy = (r.y0 + r.y1) / 2;
    // The last column is the translation that brings the turned centre onto the frame's centre.
    // With frame {10, 20, 14, 120} and strip {10, 20, 110, 24} the centres are (12, 70) and (60,
    // 22), giving offsets 34 and 10. Corner (10, 20) then goes to (14, 20) and (110, 24) to (10,
    // 120), which covers the frame exactly.
    const float out[3][4] = {{0, -1, 0, rcx + dcy}, {1, 0, 0, rcy - dcx}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            rows[i][j] = out[i][j];
    }
}

// Painting, insets and measuring are answered here and do not reach FrameDefProc; creation only
// adds its mouse setting and then continues to the default handling.
int UiCtlBoxProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        // Only layer bit 0 carries the rule. Without the test, a paint request for another layer
        // would add the art again.
        if (paint.layers & 0x1)
            PaintDivider(hdr, paint);
        return 1;
    }
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
        break;
    case FRAME_MSG_GET_INSETS: {
        const float p = FrameGetPixelSize();
        // Insets are multiples of the pixel size, so the margins follow the screen scale: at p =
        // 0.5 the values 3 and 4 become 1.5 and 2. The ornament is tested first, so a divider that
        // is both ornamented and vertical gets no insets.
        FrameInsets insets = {0, 3 * p, 0, 4 * p};
        if (styles & UI_CTL_BOX_STYLE_ORNAMENT)
            insets = {0, 0, 0, 0};
        else if (styles & UI_CTL_BOX_STYLE_VERTICAL)
            insets = {3 * p, 0, 3 * p, 0};
        *static_cast<FrameInsets*>(out) = insets;
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const float p = FrameGetPixelSize();
        const float thickness = (styles & UI_CTL_BOX_STYLE_ORNAMENT) ? 12 * p : p;
        // Only the dimension across the rule is written. The length keeps whatever the caller put
        // into size.
        if (styles & UI_CTL_BOX_STYLE_VERTICAL)
            measure->size->width = thickness;
        else
            measure->size->height = thickness;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Group header

namespace {

constexpr uint32_t NAME_COLOR = 0xffffeab8;
constexpr uint32_t NAME_HOVER_COLOR = 0xfffff5df;

// The class stores no open flag of its own. The toggle child holds that state, and the header only
// builds the two children and translates their notifications into its own for the parent.
class GroupHeader final : public UiCtlInstance {
public:
    uint32_t Open() const { return FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHILD_OPEN); }
    uint32_t Name() const { return FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHILD_NAME); }

    void OnCreate(void* data) override {
        // data points at the create parameter, which is itself the pointer to the coded name, so
        // one dereference is needed before handing it to the text button.
        const wchar_t* coded = *static_cast<const wchar_t* const*>(data);
        const uint32_t styles = FrameTestStyles(frameId, 0xffffffff);
        const uint32_t open =
            FrameCreate(frameId, 0, UI_CTL_GROUP_HEADER_CHILD_OPEN, UiCtlBtnExpandProc, nullptr, L"CheckOpen");
        const uint32_t name = FrameCreate(frameId, 0xa0000, UI_CTL_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc,
                                          const_cast<wchar_t*>(coded), L"TxtName");
        uint32_t color = NAME_COLOR, hover = NAME_HOVER_COLOR, effects = 16;
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_EFFECTS, &effects, nullptr);
        FrameSetTextStyle(name, 8);
        if (styles & UI_CTL_GROUP_HEADER_STYLE_NAME_NO_MOUSE)
            FrameSetMouseFlags(name, 0, 0xffffffff);
        // The form places the two children, so both have to exist by now.
        FrameApplyForm(frameId, L"UiCtlGroupHeader");
        // A fixed header still owns its toggle, merely hidden. The child lookups in the message
        // handler therefore find a frame in either style.
        if (styles & UI_CTL_GROUP_HEADER_STYLE_FIXED) {
            FrameShow(open, 0);
            FrameEnable(name, 0);
        }
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->childCode == UI_CTL_GROUP_HEADER_CHILD_OPEN) {
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                // The state travels as the pointer value itself, 1 or 0, so the parent must
                // convert it and not dereference it.
                const uintptr_t opened = notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0;
                FrameNotifyParent(frameId, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, (void*)opened, nullptr);
            }
        } else if (notify->childCode == UI_CTL_GROUP_HEADER_CHILD_NAME) {
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_TEXT_DECODED) {
                FrameNotifyParent(frameId, UI_CTL_GROUP_HEADER_NOTIFY_NAME, notify->param, nullptr);
            } else if (notify->notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
                const auto* mouse = static_cast<const FrameMsgMouse*>(notify->param);
                // A press on the name is directed at the toggle child. Other mouse buttons, or a
                // notification without mouse data, do nothing.
                if (mouse && mouse->button == 0)
                    CtlTextMlClearInput(Open());
            }
        }
    }
};

}  // namespace

int UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The range test relies on the four message ids being consecutive with these two at the ends.
    // A message added outside the range would go straight to the instance.
    if (hdr->msgId >= UI_CTL_GROUP_HEADER_MSG_IS_OPEN && hdr->msgId <= UI_CTL_GROUP_HEADER_MSG_SET_NAME) {
        const uint32_t open = FrameGetChild(hdr->frameId, UI_CTL_GROUP_HEADER_CHILD_OPEN);
        const uint32_t name = FrameGetChild(hdr->frameId, UI_CTL_GROUP_HEADER_CHILD_NAME);
        switch (hdr->msgId) {
        case UI_CTL_GROUP_HEADER_MSG_IS_OPEN:
            ASSERT_TEXT(out, "isOpen");
            *static_cast<uint32_t*>(out) = CtlBtnIsChecked(open);
            return 1;
        case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
            auto* decoded = static_cast<TArray<wchar_t>*>(out);
            ASSERT_TEXT(decoded, "decodedName");
            uint32_t length = 0;
            FrameSendMessage(name, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
            // One more element than the text length leaves room for the terminator. The array is
            // grown but not shrunk: a 5-character name needs 6 elements, while an array that
            // already has 20 keeps 20, so Count() does not tell the name's length.
            if (decoded->Count() < length + 1)
                decoded->SetCount(length + 1, length + 1);
            const CtlTextBtnBuffer buffer = {decoded->Ptr(), decoded->Count()};
            FrameSendMessage(name, CTL_TEXTBTN_MSG_GET_TEXT, const_cast<CtlTextBtnBuffer*>(&buffer), nullptr);
            return 1;
        }
        case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
            CtlBtnSetChecked(open, (uint32_t)(uintptr_t)param);
            return 1;
        case UI_CTL_GROUP_HEADER_MSG_SET_NAME: {
            ASSERT_TEXT(param, "codedName");
            const wchar_t* coded = static_cast<const wchar_t*>(param);
            // The text button is given the address of the pointer, not the string itself, hence
            // the named local.
            FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &coded, nullptr);
            return 1;
        }
        default:
            break;
        }
    }
    return UiCtlInstanceRun<GroupHeader>(hdr, param, out);
}
