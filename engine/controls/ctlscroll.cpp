// Scroll bar.
//
// Coordinates along the axis: x from the left on a horizontal bar, y from
// the bottom on a vertical one. The decrease end is the left or the top, so
// on a vertical bar the thumb's leading edge is its top edge and offsets
// along the track run downward from the track's top.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Turns frame messages into a scroll bar: it measures and paints the parts, tracks a press or
// drag, and asks the parent to scroll. User input and smooth scrolling never write the position.
// They notify the parent, and the bar moves when a set message comes back. Painting stores the
// bar's extent in the instance, and later mouse and timer messages compute the geometry afresh
// from that extent, the range, the page size and the position. Positions pass through one clamp
// both when requested and when set. After each notification the frame's validity is checked before
// the instance is used again, since the parent may have destroyed the bar.
constexpr uint32_t REPEAT_TIMER = 0;
constexpr float REPEAT_FIRST = 0.5f;
constexpr float REPEAT_NEXT = 0.1f;
constexpr float SMOOTH_SECONDS = 0.25f;
constexpr float DEFAULT_THICKNESS = 12;
constexpr float DEFAULT_LENGTH = 24;
constexpr float MIN_THUMB = 32;

constexpr uint32_t CTLSCROLL_COLOR_ARROW = 0xff606060;
constexpr uint32_t COLOR_TRACK = 0xffc8c8c8;
constexpr uint32_t COLOR_THUMB = 0xff808080;

// A running smooth scroll: the whole distance asked for, in positions, and the seconds already
// played, which stop at SMOOTH_SECONDS.
struct Smooth {
    int32_t distance;
    float elapsed;
};

struct ScrollInstance {
    // The element held since the last press, NONE when nothing is held. Both the repeat timer and
    // the dragged thumb's placement depend on it.
    uint32_t element = CTL_SCROLL_ELEMENT_NONE;
    uint32_t frameId = 0;
    // Both stay 0 until the first paint stores them, so hit tests and drags work with the size
    // last painted.
    float width = 0, height = 0;
    float mouse = 0;  // the last mouse coordinate along the axis
    // Counted in positions, like the range. It starts at 0, and the set message raises whatever it
    // is given to at least 1.
    uint32_t pageSize = 0;
    // The first visible position. The setters keep it between range.min and the last position that
    // still leaves a full page.
    int32_t pos = 0;
    // Both ends are inclusive, so {0, 99} holds 100 positions.
    CtlScrollRange range = {0, 0};
    uint32_t axis = 1;  // 0 horizontal, 1 vertical
    // Owned here and null when no smooth scroll runs. The tick handler and a mouse press also
    // delete it, and must reset it to null so that the destructor does not free it twice.
    Smooth* smooth = nullptr;
    float grab = 0;  // from the thumb's leading edge to the pressed point

    ~ScrollInstance() { delete smooth; }
    bool Vertical() const { return axis != 0; }
    float Length() const { return Vertical() ? height : width; }
    float Thickness() const { return Vertical() ? width : height; }
};

ScrollInstance* CtlscrollInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<ScrollInstance>(hdr);
}

// Widened to 64 bits because the full int32_t range holds 2^32 positions, which a 32-bit result
// could not represent.
int64_t Count(const CtlScrollRange& range) {
    return (int64_t)range.max - range.min + 1;
}

// Limits a position so that the page stays inside the range. With range 0 to 99 and page 10 the
// last position is 99 - 10 + 1 = 90, so 500 becomes 90 and -5 becomes 0. When the page covers the
// whole range, min is the one possible answer. The argument is 64-bit so that callers can add or
// subtract first without overflow.
int32_t Clamp(const ScrollInstance* inst, int64_t pos) {
    if ((int64_t)inst->pageSize >= Count(inst->range))
        return inst->range.min;
    const int64_t last = (int64_t)inst->range.max - inst->pageSize + 1;
    return (int32_t)std::clamp<int64_t>(pos, inst->range.min, last);
}

// The position that the reversed thumb shows at the place of `pos`.
int64_t Mirror(const ScrollInstance* inst, int64_t pos) {
    // Reflects about the middle of the allowed positions: with range 0 to 99 and page 50, 0
    // becomes 50 and 50 becomes 0. Applying it twice gives the first value back, so painting and
    // dragging can share it.
    return (int64_t)inst->range.max + inst->range.min - (int64_t)inst->pageSize + 1 - pos;
}

CtlScrollMetrics CtlscrollMetrics(uint32_t id) {
    // Zeroed before sending, so a bar whose procedures leave the message unanswered reports 0,
    // which callers read as "use the default".
    CtlScrollMetrics metrics = {0, 0};
    FrameSendMessage(id, CTL_SCROLL_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// The bar's geometry along the axis, from its stored extent.
struct Geometry {
    float length;      // L
    float thickness;   // T
    float arrow;       // A
    float trackLen;    // L - 2A
    float thumbLen;
    // Track length per position; 0 when the page covers the range, so it must be tested before
    // dividing by it.
    float unitLen;
    float thumbOffset; // from the track's decrease end
};

Geometry CtlscrollMeasure(uint32_t id, const ScrollInstance* inst, uint32_t styles) {
    Geometry g;
    g.length = inst->Length();
    g.thickness = inst->Thickness();
    const float arrow = CtlscrollMetrics(id).arrowLength;
    // Without a skin length the arrows are square. Half the bar is the limit, so the track length
    // cannot go negative: arrows of 200 on a bar of 200 become 100 each and leave a track of 0.
    g.arrow = std::min(arrow != 0 ? arrow : g.thickness, g.length / 2);
    g.trackLen = g.length - 2 * g.arrow;
    const int64_t count = Count(inst->range);
    if ((int64_t)inst->pageSize < count) {
        // The thumb takes the page's share of the track: a track of 176, page 50 and 100 positions
        // give 88. Page 10 of 10000 would give 0.176, so the minimum of 32 applies, or half the
        // track when that is shorter, which leaves room to drag.
        g.thumbLen = (float)((double)g.trackLen * inst->pageSize / (double)count);
        if (g.thumbLen < MIN_THUMB)
            g.thumbLen = std::min(g.trackLen / 2, MIN_THUMB);
        // The room left beside the thumb is spread over the steps from the first to the last
        // position: (176 - 88) / 50 = 1.76. The enclosing test keeps the divisor above 0.
        g.unitLen = (float)((g.trackLen - g.thumbLen) / (double)(count - inst->pageSize));
    } else {
        g.thumbLen = g.trackLen;
        g.unitLen = 0;
    }
    // The offset takes the position itself, not its distance from the
    // range's min: a range that does not start at 0 shifts the thumb by min
    // units. Callers rely on this (the drag below inverts the same rule).
    const int64_t shown = (styles & CTL_SCROLL_STYLE_REVERSED) ? Mirror(inst, inst->pos) : inst->pos;
    g.thumbOffset = (float)(g.unitLen * (double)shown);
    return g;
}

// A full-thickness rectangle between two coordinates along the axis.
FrameRect Span(const ScrollInstance* inst, float a, float b) {
    // Sorted because on a vertical bar the thumb runs from its leading edge toward smaller y, so
    // the first coordinate can be the larger one.
    const float lo = std::min(a, b), hi = std::max(a, b);
    if (inst->Vertical())
        return {0, lo, inst->width, hi};
    return {lo, 0, hi, inst->height};
}

FrameRect IncArrowRect(const ScrollInstance* inst, const Geometry& g) {
    return inst->Vertical() ? Span(inst, 0, g.arrow) : Span(inst, g.length - g.arrow, g.length);
}
FrameRect DecArrowRect(const ScrollInstance* inst, const Geometry& g) {
    return inst->Vertical() ? Span(inst, g.length - g.arrow, g.length) : Span(inst, 0, g.arrow);
}
FrameRect TrackRect(const ScrollInstance* inst, const Geometry& g) {
    return Span(inst, g.arrow, g.length - g.arrow);
}

// The coordinate along the axis of a distance from the track's decrease end.
float TrackToAxis(const ScrollInstance* inst, const Geometry& g, float offset) {
    return inst->Vertical() ? g.length - g.arrow - offset : g.arrow + offset;
}

// The thumb's leading edge (its left or top edge) along the axis; while
// dragged it follows the mouse, kept whole inside the track.
float ThumbLead(const ScrollInstance* inst, const Geometry& g) {
    float offset = g.thumbOffset;
    if (inst->element == CTL_SCROLL_ELEMENT_THUMB) {
        const float m = inst->Vertical() ? g.length - g.arrow - inst->mouse : inst->mouse - g.arrow;
        // Subtracting the grab keeps the pressed point of the thumb under the mouse. The inner max
        // matters because std::clamp needs its low bound not to exceed its high one.
        offset = std::clamp(m - inst->grab, 0.0f, std::max(0.0f, g.trackLen - g.thumbLen));
    }
    return TrackToAxis(inst, g, offset);
}

FrameRect ThumbRect(const ScrollInstance* inst, const Geometry& g) {
    const float lead = ThumbLead(inst, g);
    return Span(inst, lead, inst->Vertical() ? lead - g.thumbLen : lead + g.thumbLen);
}

bool Empty(const FrameRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// The element under coordinate m; a hit on the thumb sets the grab offset.
uint32_t CtlscrollHitTest(ScrollInstance* inst, const Geometry& g, float m, bool setGrab) {
    // Tests run from the ends inward: arrows, then the track on either side of the thumb, then the
    // thumb. The far edge itself, m equal to the length, still counts as a hit.
    if (m < 0 || m > g.length)
        return CTL_SCROLL_ELEMENT_NONE;
    const bool vertical = inst->Vertical();
    if (vertical ? m >= g.length - g.arrow : m < g.arrow)
        return CTL_SCROLL_ELEMENT_DEC_ARROW;
    if (vertical ? m < g.arrow : m >= g.length - g.arrow)
        return CTL_SCROLL_ELEMENT_INC_ARROW;
    // Uses the offset of the stored position, not ThumbLead, so the answer does not depend on
    // which element is currently held.
    const float lead = TrackToAxis(inst, g, g.thumbOffset);
    const float trail = vertical ? lead - g.thumbLen : lead + g.thumbLen;
    if (vertical ? m > lead : m < lead)
        return CTL_SCROLL_ELEMENT_DEC_TRACK;
    if (vertical ? m < trail : m > trail)
        return CTL_SCROLL_ELEMENT_INC_TRACK;
    if (setGrab)
        inst->grab = std::fabs(lead - m);
    return CTL_SCROLL_ELEMENT_THUMB;
}

// The position that a thumb dragged by the point m stands for, clamped.
int32_t DragPosition(const ScrollInstance* inst, const Geometry& g, float m, uint32_t styles) {
    // Inverts the placement in CtlscrollMeasure. On a vertical bar of 200 with arrows of 12 and a
    // grab of 8, m = 178.5 gives an offset of 1.5, and 1.5 / 1.76 = 0.85 rounds to position 1. A
    // reversed bar mirrors the result before clamping.
    const float offset = (inst->Vertical() ? g.length - g.arrow - m : m - g.arrow) - inst->grab;
    int64_t pos = g.unitLen != 0 ? (int64_t)std::llround(offset / g.unitLen) : 0;
    if (styles & CTL_SCROLL_STYLE_REVERSED)
        pos = Mirror(inst, pos);
    return Clamp(inst, pos);
}

// The step of a pressed element, swapped for a reversed bar; 0 for none.
uint32_t ElementStep(uint32_t element, uint32_t styles) {
    // Indexed by the element's value, so its order must match the element constants. NONE and the
    // thumb yield 0, as does a value outside the table.
    static const uint32_t steps[] = {0, CTL_SCROLL_NOTIFY_LINE_INC, CTL_SCROLL_NOTIFY_LINE_DEC,
                                     CTL_SCROLL_NOTIFY_PAGE_INC, CTL_SCROLL_NOTIFY_PAGE_DEC, 0};
    uint32_t step = element < 6 ? steps[element] : 0;
    // The increase and decrease codes of a pair are neighbours, with the increase code at an even
    // distance from FRAME_NOTIFY_EX. Flipping within the pair turns 6 into 7 and 9 into 8;
    // renumbering the codes would break this.
    if (step && (styles & CTL_SCROLL_STYLE_REVERSED))
        step = (step - FRAME_NOTIFY_EX) % 2 ? step - 1 : step + 1;
    return step;
}

void CtlscrollRequest(uint32_t id, int32_t pos) {
    // The position travels as the pointer's value, not as an address. The instance's own position
    // is left alone, so a parent that ignores the request leaves the bar where it was.
    FrameNotifyParent(id, CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>((intptr_t)pos), nullptr);
}

void CtlscrollPaint(uint32_t id, ScrollInstance* inst, uint32_t styles, const FrameMsgPaint& paint) {
    // Must come before measuring, because CtlscrollMeasure reads the extent from the instance.
    inst->width = paint.clientWidth;
    inst->height = paint.clientHeight;
    const Geometry g = CtlscrollMeasure(id, inst, styles);
    const bool arrowsOnly = (styles & CTL_SCROLL_STYLE_ARROWS_ONLY) != 0;
    if ((paint.layers & CTL_LAYER_BIT_THUMB) && !arrowsOnly) {
        const FrameRect thumb = ThumbRect(inst, g);
        if (!Empty(thumb))
            FrameAddLayerRect(id, CTL_SCROLL_PART_THUMB, 0, thumb, CTL_LAYER_THUMB, nullptr);
    }
    if (paint.layers & CTL_LAYER_BIT_BOX) {
        const FrameRect track = TrackRect(inst, g);
        if (!arrowsOnly && !Empty(track))
            FrameAddLayerRect(id, CTL_SCROLL_PART_TRACK, 0, track, CTL_LAYER_BOX, nullptr);
        const FrameRect dec = DecArrowRect(inst, g);
        if (!Empty(dec))
            FrameAddLayerRect(id, CTL_SCROLL_PART_DEC_ARROW, 0, dec, CTL_LAYER_BOX, nullptr);
        const FrameRect inc = IncArrowRect(inst, g);
        if (!Empty(inc))
            FrameAddLayerRect(id, CTL_SCROLL_PART_INC_ARROW, 0, inc, CTL_LAYER_BOX, nullptr);
    }
}

// The default looks: one flat colour per part.
void DrawPart(uint32_t id, const FrameMsgLayerRect& record) {
    // The record's layer field holds the part's id here; the drawing layer given to
    // FrameAddLayerRect arrives in its flags.
    const uint32_t color = record.layer == CTL_SCROLL_PART_TRACK   ? COLOR_TRACK
                           : record.layer == CTL_SCROLL_PART_THUMB ? COLOR_THUMB
                                                                   : CTLSCROLL_COLOR_ARROW;
    if (record.outModel)
        *record.outModel = nullptr;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, record.rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
    HandleClose(material);
}

FrameSize MeasureBar(uint32_t id, uint32_t styles, const FrameMsgMeasure& measure) {
    const CtlScrollMetrics metrics = CtlscrollMetrics(id);
    const float thickness = metrics.thickness != 0 ? metrics.thickness : DEFAULT_THICKNESS;
    // The two arrows set the least length. A horizontal bar with arrows of 20 that is offered 30
    // measures 40, while an arrows-only bar ignores the offered length.
    float length = metrics.arrowLength != 0 ? 2 * metrics.arrowLength : DEFAULT_LENGTH;
    const bool horizontal = (styles & CTL_SCROLL_STYLE_HORIZONTAL) != 0;
    if (!(styles & CTL_SCROLL_STYLE_ARROWS_ONLY))
        length = std::max(length, horizontal ? measure.availWidth : measure.availHeight);
    return horizontal ? FrameSize{length, thickness} : FrameSize{thickness, length};
}

void CtlscrollMouseDown(uint32_t id, ScrollInstance* inst, uint32_t styles, const FrameMsgMouse& mouse) {
    if (mouse.buttonState != 1)
        return;
    // A press cancels a running smooth scroll. The tick registration is left in place, and the
    // next tick removes it when it finds no scroll.
    delete inst->smooth;
    inst->smooth = nullptr;
    inst->mouse = inst->Vertical() ? mouse.y : mouse.x;
    const Geometry g = CtlscrollMeasure(id, inst, styles);
    inst->element = CtlscrollHitTest(inst, g, inst->mouse, true);
    FrameInvalidate(id);
    // Arrows and track step at once, then arm the repeat with its longer first delay. The thumb
    // has no step, so pressing it starts no timer.
    if (const uint32_t step = ElementStep(inst->element, styles)) {
        FrameNotifyParent(id, step, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
        FrameKillTimer(id, REPEAT_TIMER);
        FrameSetTimer(id, REPEAT_TIMER, REPEAT_FIRST);
    }
}

void MouseMove(uint32_t id, ScrollInstance* inst, uint32_t styles, const FrameMsgMouse& mouse) {
    if (!(mouse.buttonState & 1))
        return;
    const float m = inst->Vertical() ? mouse.y : mouse.x;
    // With an arrow or the track held, the move just records where the mouse is, so that the next
    // repeat tests the current place.
    if (inst->element != CTL_SCROLL_ELEMENT_THUMB) {
        inst->mouse = m;
        return;
    }
    const Geometry g = CtlscrollMeasure(id, inst, styles);
    // Both ends of the move are mapped with the same geometry and compared with each other, not
    // with the stored position. The parent therefore hears about changes under the mouse only,
    // even if it refuses them.
    const int32_t before = DragPosition(inst, g, inst->mouse, styles);
    const int32_t after = DragPosition(inst, g, m, styles);
    inst->mouse = m;
    if (before != after) {
        CtlscrollRequest(id, after);
        if (!FrameIsValid(id))
            return;
    }
    // Redrawn even when the position is unchanged, since the dragged thumb follows the mouse
    // between positions.
    FrameInvalidateLayers(id, CTL_LAYER_BIT_THUMB);
}

void Repeat(uint32_t id, ScrollInstance* inst, uint32_t styles) {
    const Geometry g = CtlscrollMeasure(id, inst, styles);
    // Measured anew at each repeat, so paging stops once the thumb arrives under the mouse. The
    // stored element stays as pressed, so stepping resumes if the mouse moves back onto that
    // element.
    if (CtlscrollHitTest(inst, g, inst->mouse, false) == inst->element) {
        if (const uint32_t step = ElementStep(inst->element, styles)) {
            FrameNotifyParent(id, step, nullptr, nullptr);
            if (!FrameIsValid(id))
                return;
        }
    }
    // Armed again even when no step was sent, which keeps the press alive until the button is
    // released.
    FrameSetTimer(id, REPEAT_TIMER, REPEAT_NEXT);
}

// Keys are mapped to the element they stand for, so they share the swap for reversed bars. Other
// keys leave element at 0 and yield no step.
uint32_t KeyStep(uint32_t key, uint32_t styles) {
    uint32_t element = 0;
    switch (key) {
    case CTL_KEY_PAGE_DOWN:
        element = CTL_SCROLL_ELEMENT_INC_TRACK;
        break;
    case CTL_KEY_PAGE_UP:
        element = CTL_SCROLL_ELEMENT_DEC_TRACK;
        break;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        element = CTL_SCROLL_ELEMENT_INC_ARROW;
        break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        element = CTL_SCROLL_ELEMENT_DEC_ARROW;
        break;
    default:
        break;
    }
    return ElementStep(element, styles);
}

// The smooth scroll's ease over its 0.25 seconds: u(t) = 1 - (1 - 4t)^2.
double Ease(float t) {
    // The speed falls steadily to zero at the end: u(0.0625) = 1 - 0.75^2 = 0.4375, u(0.125) =
    // 0.75 and u(0.25) = 1.
    const double x = 1.0 - 4.0 * (double)t;
    return 1.0 - x * x;
}

void CtlscrollTick(uint32_t id, ScrollInstance* inst, const FrameMsgTick& tick) {
    Smooth* smooth = inst->smooth;
    if (!smooth) {
        FrameUnregisterBroadcast(id, FRAME_MSG_TICK);
        return;
    }
    const float before = smooth->elapsed;
    // Capped at the end time because the curve falls again beyond it, and a long tick would
    // otherwise move the bar backward.
    const float after = std::min(SMOOTH_SECONDS, before + tick.step);
    smooth->elapsed = after;
    // Each tick moves by its share of the curve, rounded to whole positions with halves away from
    // zero. A distance of -40 over the first 0.0625 seconds gives -17.5, so -18. The share is
    // added to the current position, so moves made between ticks are kept.
    const int64_t step = std::llround(smooth->distance * (Ease(after) - Ease(before)));
    if (after >= SMOOTH_SECONDS) {
        // Freed before the request, because the parent's handler may destroy the bar or start
        // another smooth scroll, which a later delete would throw away.
        delete smooth;
        inst->smooth = nullptr;
    }
    CtlscrollRequest(id, Clamp(inst, (int64_t)inst->pos + step));
}

void ShowSpan(uint32_t id, ScrollInstance* inst, const CtlScrollSpan& span) {
    const int64_t p = inst->pos, s = inst->pageSize;
    const bool beginsBefore = span.first < p, endsAfter = p + s < span.end;
    if (beginsBefore == endsAfter)
        return;  // inside the page, or covering it on both sides
    // A span that fits is moved just inside the nearer edge. A larger one fills the page with its
    // nearest part: with page 10 at 40, the span 20 to 45 asks for 45 - 10 = 35, and 45 to 70 asks
    // for 45.
    const bool fits = s >= (int64_t)span.end - span.first;
    int64_t request;
    if (beginsBefore)
        request = fits ? span.first : span.end - s;
    else
        request = fits ? span.end - s : span.first;
    CtlscrollRequest(id, Clamp(inst, request));
}

// Run after a change of position, page or range, to restore the position's limits. It sends no
// notification, so a parent may call the setters from its own notification handler without a loop.
// The thumb is the one part whose place depends on these values.
void Reclamp(uint32_t id, ScrollInstance* inst) {
    inst->pos = Clamp(inst, inst->pos);
    FrameInvalidateLayers(id, CTL_LAYER_BIT_THUMB);
}

}  // namespace

// Cases that return 1 end the message here; those that break still reach FrameDefProc. Where a
// handler may have notified the parent, validity is tested first, so a destroyed frame's message
// goes no further.
int CtlScrollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer < CTL_SCROLL_PART_INC_ARROW || record->layer > CTL_SCROLL_PART_THUMB)
            break;
        DrawPart(id, *record);
        return 1;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        CtlscrollPaint(id, CtlscrollInstance(hdr), hdr->styles, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        ScrollInstance* inst = CtlInstanceCreate<ScrollInstance>(hdr);
        inst->frameId = id;
        // The axis is fixed from the styles at creation, and the geometry code reads this copy
        // afterwards.
        inst->axis = (hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 0 : 1;
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ScrollInstance>(hdr);
        break;
    case FRAME_MSG_KEY_DOWN:
        if (const uint32_t step = KeyStep(static_cast<const FrameMsgKey*>(param)->key, hdr->styles)) {
            FrameNotifyParent(id, step, nullptr, nullptr);
            if (!FrameIsValid(id))
                return 1;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        CtlscrollMouseDown(id, CtlscrollInstance(hdr), hdr->styles, *static_cast<const FrameMsgMouse*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_MOVE:
        MouseMove(id, CtlscrollInstance(hdr), hdr->styles, *static_cast<const FrameMsgMouse*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_UP:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0) {
            // Letting go also returns the thumb from the mouse to the place of the stored
            // position.
            CtlscrollInstance(hdr)->element = CTL_SCROLL_ELEMENT_NONE;
            FrameInvalidate(id);
            FrameKillTimer(id, REPEAT_TIMER);
        }
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = MeasureBar(id, hdr->styles, *measure);
        break;
    }
    case FRAME_MSG_TIMER: {
        ScrollInstance* inst = CtlscrollInstance(hdr);
        // This test ends the repeat if a timer message arrives after the release; it relies on the
        // NONE element being 0.
        if (static_cast<const FrameMsgTimer*>(param)->code != REPEAT_TIMER || !inst->element)
            break;
        Repeat(id, inst, hdr->styles);
        if (!FrameIsValid(id))
            return 1;
        break;
    }
    case FRAME_MSG_TICK:
        CtlscrollTick(id, CtlscrollInstance(hdr), *static_cast<const FrameMsgTick*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case CTL_SCROLL_MSG_GET_ELEMENT:
        ASSERT_TEXT(out, "element");
        *static_cast<uint32_t*>(out) = CtlscrollInstance(hdr)->element;
        return 1;
    case CTL_SCROLL_MSG_GET_PAGE_SIZE:
        ASSERT_TEXT(out, "size");
        *static_cast<uint32_t*>(out) = CtlscrollInstance(hdr)->pageSize;
        return 1;
    case CTL_SCROLL_MSG_GET_POS:
        ASSERT_TEXT(out, "pos");
        *static_cast<int32_t*>(out) = CtlscrollInstance(hdr)->pos;
        return 1;
    case CTL_SCROLL_MSG_GET_RANGE:
        ASSERT_TEXT(out, "range");
        *static_cast<CtlScrollRange*>(out) = CtlscrollInstance(hdr)->range;
        return 1;
    case CTL_SCROLL_MSG_SCROLL_SMOOTH: {
        ScrollInstance* inst = CtlscrollInstance(hdr);
        // A second request reuses the object and restarts it with the new distance and zero time,
        // dropping what was left of the old scroll.
        if (!inst->smooth)
            inst->smooth = new Smooth;
        *inst->smooth = {(int32_t)reinterpret_cast<intptr_t>(param), 0};
        FrameRegisterBroadcast(id, FRAME_MSG_TICK);
        return 1;
    }
    case CTL_SCROLL_MSG_SHOW_SPAN: {
        ScrollInstance* inst = CtlscrollInstance(hdr);
        ASSERT_TEXT(param, "span");
        ASSERT_TEXT(inst->range.max >= inst->range.min, "range.max >= range.min");
        ShowSpan(id, inst, *static_cast<const CtlScrollSpan*>(param));
        return 1;
    }
    case CTL_SCROLL_MSG_SET_PAGE_SIZE: {
        ScrollInstance* inst = CtlscrollInstance(hdr);
        inst->pageSize = std::max<uint32_t>(1, (uint32_t)reinterpret_cast<uintptr_t>(param));
        Reclamp(id, inst);
        return 1;
    }
    case CTL_SCROLL_MSG_SET_POS: {
        ScrollInstance* inst = CtlscrollInstance(hdr);
        inst->pos = (int32_t)reinterpret_cast<intptr_t>(param);
        Reclamp(id, inst);
        return 1;
    }
    case CTL_SCROLL_MSG_SET_RANGE: {
        ASSERT_TEXT(param, "range");
        const CtlScrollRange range = *static_cast<const CtlScrollRange*>(param);
        ASSERT_TEXT(range.max >= range.min, "range.max >= range.min");
        // An inverted range is refused here as well, leaving the old range and position in place
        // if execution continues past the assertion.
        if (range.max < range.min)
            return 1;
        ScrollInstance* inst = CtlscrollInstance(hdr);
        inst->range = range;
        Reclamp(id, inst);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

CtlScrollRange* CtlScrollGetRange(CtlScrollRange* range, uint32_t frameId) {
    ASSERT_TEXT(range, "range");
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, range);
    return range;
}

bool CtlScrollCanScroll(uint32_t frameId) {
    CtlScrollRange range = {0, 0};
    CtlScrollGetRange(&range, frameId);
    // For a scroll bar's frame, CtlBtnIsChecked returns the page size. Range 10 to 40 has 31
    // positions, so page 30 can scroll; range 3 to 12 with page 10 cannot.
    return (int64_t)CtlBtnIsChecked(frameId) < Count(range);
}
