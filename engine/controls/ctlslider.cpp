// Slider.
//
// Coordinates along the axis: x from the left on a horizontal slider, y
// from the bottom on a vertical one; the thumb is drawn once at the start
// of the track and moved to the value's place by its model transform.
#include "engine/controls/ctlslider.h"

#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Runs a slider whose value is kept as a float fraction in a per-frame SliderInstance and is
// rounded to an integer when it is reported. CtlSliderProc fetches the instance from the message
// header and passes mouse, key and timer messages to handlers that change the value through
// SetFraction, which moves the thumb and tells the parent when the integer changed. Painting
// stores the sizes and travel that thumb placement and hit testing read later, so mouse handling
// works from the last paint. A press on the thumb drags it; a press on the track steps toward the
// pointer by timer. A parent may destroy the frame while handling a notification, hence the
// FrameIsValid checks.
constexpr uint32_t STEP_TIMER = 0;
// Seconds between the first step, taken at the press itself, and the second; later steps follow at
// 1 / span seconds.
constexpr float FIRST_STEP_DELAY = 0.25f;

constexpr uint32_t CTLSLIDER_COLOR_TRACK = 0xffc8c8c8;
constexpr uint32_t CTLSLIDER_COLOR_THUMB = 0xff808080;
// The same colour as the track, so a disabled thumb does not stand out from it.
constexpr uint32_t COLOR_THUMB_DISABLED = 0xffc8c8c8;

constexpr uint32_t FLAG_DRAGGING = 0x1;

// Lives from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. The sizes and travels are 0 until the first
// paint fills them in.
struct SliderInstance {
    uint32_t flags = 0;
    float grab = 0;  // from the thumb's centre to the pressed point, along the axis
    uint32_t frameId = 0;
    CtlSliderRange m_range = {0, 0};
    float value = 0;   // fraction of the range, 0..1
    float target = 0;  // the fraction a press on the track steps toward
    float thumbWidth = 0, thumbHeight = 0;
    // The room the thumb has to move on each axis: the slider's size less the thumb's. A width of
    // 110 with a thumb of 8 gives a travelX of 102.
    float travelX = 0, travelY = 0;
    float width = 0, height = 0;
    bool stepping = false;  // the step timer runs
    // Owned by the instance: closed here on destruction and by CtlsliderPaint before a new one is
    // built. Null until the thumb is first painted.
    HGrModel thumbModel = nullptr;

    ~SliderInstance() {
        if (thumbModel)
            HandleClose(thumbModel);
    }
    // The number of steps across the range; 0 for a range of one value.
    int64_t Span() const { return (int64_t)m_range.max - m_range.min; }
};

SliderInstance* CtlsliderInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<SliderInstance>(hdr);
}

bool Vertical(uint32_t styles) {
    return (styles & CTL_SLIDER_STYLE_VERTICAL) != 0;
}

void* AsParam(int32_t value) {
    return reinterpret_cast<void*>((intptr_t)value);
}

// Asks the frame itself, so that a skin can answer with its own sizes. The defaults are filled in
// beforehand and stand if nothing writes to them. The order is track thickness, thumb height,
// thumb width: height comes before width.
CtlSliderMetrics CtlsliderMetrics(uint32_t id) {
    CtlSliderMetrics metrics = {4, 16, 8};
    FrameSendMessage(id, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

int32_t IntValue(const SliderInstance* inst) {
    // Span and the sum are 64-bit because max - min can exceed an int32_t. Halves round away from
    // zero: in -5..5 a fraction of 0.25 is 2.5 steps, rounded to 3, which gives -2.
    return (int32_t)(inst->m_range.min + std::llround((double)inst->value * (double)inst->Span()));
}

// Where the thumb rests along the axis: on the whole value nearest the
// fraction, so that it never stands between two values.
float ThumbOffset(const SliderInstance* inst, uint32_t styles) {
    const int64_t span = inst->Span();
    // Covers a range of one value, where the division below would be by zero.
    if (span <= 0)
        return 0;
    // With 0..10 and a travel of 102, a fraction of 0.57 is 5.7 steps, rounded to 6, so the thumb
    // rests at 0.6 x 102 = 61.2 while the stored value stays 0.57.
    const double whole = (double)std::llround((double)inst->value * (double)span) / (double)span;
    return (float)(whole * (Vertical(styles) ? inst->travelY : inst->travelX));
}

// The thumb at the start of the track, centred across the slider.
FrameRect ThumbStartRect(const SliderInstance* inst, uint32_t styles) {
    if (Vertical(styles)) {
        const float x0 = (inst->width - inst->thumbWidth) / 2;
        return {x0, 0, x0 + inst->thumbWidth, inst->thumbHeight};
    }
    const float y0 = (inst->height - inst->thumbHeight) / 2;
    return {0, y0, inst->thumbWidth, y0 + inst->thumbHeight};
}

// The thumb's rectangle as it appears on screen, for hit testing. It takes the same start
// rectangle and offset as the drawn model, so the two must change together.
FrameRect CtlsliderThumbRect(const SliderInstance* inst, uint32_t styles) {
    FrameRect r = ThumbStartRect(inst, styles);
    const float offset = ThumbOffset(inst, styles);
    if (Vertical(styles)) {
        r.y0 += offset;
        r.y1 += offset;
    } else {
        r.x0 += offset;
        r.x1 += offset;
    }
    return r;
}

void MoveThumb(const SliderInstance* inst, uint32_t styles) {
    // No model exists before the first thumb paint. A value set earlier is still shown, because
    // CtlsliderPaint calls this after building the model.
    if (!inst->thumbModel)
        return;
    const float offset = ThumbOffset(inst, styles);
    const MathVec3 move = Vertical(styles) ? MathVec3{0, offset, 0} : MathVec3{offset, 0, 0};
    // GR_TRANSFORM_MODEL is shared state: it is reset first so that an earlier transform does not
    // add to the move, and reset again afterwards so that the move does not carry over to later
    // drawing.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformTranslate(GR_TRANSFORM_MODEL, &move);
    GrModelSetTransform(inst->thumbModel, 0);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
}

// The fraction whose thumb centre is at the point.
float FractionAt(const SliderInstance* inst, uint32_t styles, FramePoint at) {
    const float travel = Vertical(styles) ? inst->travelY : inst->travelX;
    // A slider no longer than its thumb, or one not painted yet, has no travel to divide by.
    if (travel <= 0)
        return 0;
    // At fraction 0 the thumb's centre is already half a thumb from the start, so that half is
    // taken off. With a thumb of 8 and a travel of 102, x = 55 gives (55 - 4) / 102 = 0.5.
    const float f = Vertical(styles) ? (at.y - inst->thumbHeight / 2) / travel : (at.x - inst->thumbWidth / 2) / travel;
    return std::clamp(f, 0.0f, 1.0f);
}

// A user action's new fraction; notification 7 when the integer value changed.
void SetFraction(uint32_t id, SliderInstance* inst, uint32_t styles, float fraction) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == inst->value)
        return;
    const int32_t before = IntValue(inst);
    // Stored before the parent is told, so a parent that asks for the value while handling the
    // notification gets the new one. In 0..10 a move from 0.52 to 0.54 is stored too, but both
    // round to 5 and no notification goes out.
    inst->value = fraction;
    MoveThumb(inst, styles);
    const int32_t after = IntValue(inst);
    if (after != before)
        FrameNotifyParent(id, CTL_SLIDER_NOTIFY_CHANGED, AsParam(after), nullptr);
}

// One step toward the target, unless it would not come closer; whether the value moved.
bool StepTowardTarget(uint32_t id, SliderInstance* inst, uint32_t styles) {
    const int64_t span = inst->Span();
    if (span <= 0)
        return false;
    const float step = 1.0f / (float)span;
    const float next = inst->target > inst->value ? inst->value + step : inst->value - step;
    // The target is seldom on a whole step, so stepping ends where the next step would overshoot
    // by as much as it gains. In 0..10 from 0.5 toward 0.72 the value goes to 0.6 and 0.7, then
    // stops, as 0.8 is farther away. A target equal to the value also ends here.
    if (std::fabs(inst->target - next) >= std::fabs(inst->target - inst->value))
        return false;
    const float before = inst->value;
    SetFraction(id, inst, styles, next);
    return inst->value != before;
}

void StartStepTimer(uint32_t id, SliderInstance* inst, float seconds) {
    // Any pending step is cancelled first, so the delay counts from this call.
    FrameKillTimer(id, STEP_TIMER);
    FrameSetTimer(id, STEP_TIMER, seconds);
    inst->stepping = true;
}

void StopStepTimer(uint32_t id, SliderInstance* inst) {
    FrameKillTimer(id, STEP_TIMER);
    inst->stepping = false;
}

void CtlsliderPaint(uint32_t id, SliderInstance* inst, uint32_t styles, const FrameMsgPaint& paint) {
    const CtlSliderMetrics metrics = CtlsliderMetrics(id);
    // Recorded on every paint, whichever layers are redrawn, because the mouse handlers and
    // MoveThumb depend on these fields. They must be set before ThumbStartRect is called below.
    inst->width = paint.clientWidth;
    inst->height = paint.clientHeight;
    inst->thumbWidth = metrics.thumbWidth;
    inst->thumbHeight = metrics.thumbHeight;
    inst->travelX = inst->width - inst->thumbWidth;
    inst->travelY = inst->height - inst->thumbHeight;
    if (paint.layers & CTL_LAYER_BIT_THUMB) {
        if (inst->thumbModel) {
            HandleClose(inst->thumbModel);
            inst->thumbModel = nullptr;
        }
        // Built at the start of the track, not at the value's place; MoveThumb then adds the
        // offset. Adding the offset to this rectangle as well would count it twice.
        FrameAddLayerRect(id, CTL_SLIDER_PART_THUMB, 0, ThumbStartRect(inst, styles), CTL_LAYER_THUMB,
                          &inst->thumbModel);
        MoveThumb(inst, styles);
    }
    if (paint.layers & CTL_LAYER_BIT_BOX) {
        // Centred across the slider: a height of 16 and a thickness of 4 give a band from 6 to 10.
        // No model is kept, since the track does not move.
        const float t = metrics.trackThickness;
        const FrameRect track = Vertical(styles)
                                    ? FrameRect{(inst->width - t) / 2, 0, (inst->width + t) / 2, inst->height}
                                    : FrameRect{0, (inst->height - t) / 2, inst->width, (inst->height + t) / 2};
        FrameAddLayerRect(id, CTL_SLIDER_PART_TRACK, 0, track, CTL_LAYER_BOX, nullptr);
    }
}

// The default looks: one flat colour per part.
void CtlsliderDrawPart(uint32_t id, const FrameMsgLayerRect& record) {
    uint32_t color = CTLSLIDER_COLOR_TRACK;
    // Here record.layer holds the part kind, CTL_SLIDER_PART_TRACK or CTL_SLIDER_PART_THUMB, not
    // the content layer number.
    if (record.layer == CTL_SLIDER_PART_THUMB)
        color = FrameIsEnabled(id) ? CTLSLIDER_COLOR_THUMB : COLOR_THUMB_DISABLED;
    // The track is added without an outModel, so the pointer may be null.
    if (record.outModel)
        *record.outModel = nullptr;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, record.rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
    HandleClose(material);
}

void CtlsliderMouseDown(uint32_t id, SliderInstance* inst, uint32_t styles, const FrameMsgMouse& mouse) {
    if (mouse.button != 0)
        return;
    FrameNotifyParent(id, CTL_SLIDER_NOTIFY_PRESSED, nullptr, nullptr);
    // The parent may have destroyed the slider while handling the press; inst must not be touched
    // before this check.
    if (!FrameIsValid(id))
        return;
    const FrameRect thumb = CtlsliderThumbRect(inst, styles);
    if (mouse.x >= thumb.x0 && mouse.x <= thumb.x1 && mouse.y >= thumb.y0 && mouse.y <= thumb.y1) {
        const FramePoint centre = {(thumb.x0 + thumb.x1) / 2, (thumb.y0 + thumb.y1) / 2};
        inst->flags |= FLAG_DRAGGING;
        // Kept for the whole drag, so the thumb holds its place under the pointer and does not
        // jump to centre itself there.
        inst->grab = Vertical(styles) ? mouse.y - centre.y : mouse.x - centre.x;
        // Uses the thumb's drawn centre, not the pointer, so a press off the centre does not shift
        // the value. It also brings a fraction between two steps to the whole value on show.
        SetFraction(id, inst, styles, FractionAt(inst, styles, centre));
        return;
    }
    // A press beside the thumb does not jump there: the first step is taken at once, and the timer
    // starts only if that step moved the value.
    inst->target = FractionAt(inst, styles, {mouse.x, mouse.y});
    if (StepTowardTarget(id, inst, styles) && FrameIsValid(id))
        StartStepTimer(id, inst, FIRST_STEP_DELAY);
}

void CtlsliderMouseMove(uint32_t id, SliderInstance* inst, uint32_t styles, const FrameMsgMouse& mouse) {
    if (inst->flags & FLAG_DRAGGING) {
        // With 0..10, a width of 110 and the value at 5, the thumb's centre is at 55. Pressing at
        // 57 makes grab 2; moving to 67 puts the centre at 65, a fraction of (65 - 4) / 102 =
        // 0.598, so the value becomes 6.
        const FramePoint at = Vertical(styles) ? FramePoint{mouse.x, mouse.y - inst->grab}
                                               : FramePoint{mouse.x - inst->grab, mouse.y};
        SetFraction(id, inst, styles, FractionAt(inst, styles, at));
    } else if (mouse.buttonState & 1) {
        // Only the target changes here; a running step timer reads it on its next tick.
        inst->target = FractionAt(inst, styles, {mouse.x, mouse.y});
    }
}

void MouseUp(uint32_t id, SliderInstance* inst, uint32_t styles, const FrameMsgMouse& mouse) {
    if (mouse.button != 0)
        return;
    if (inst->flags & FLAG_DRAGGING) {
        // Snapped to the nearest whole value; the integer value is the same.
        const int64_t span = inst->Span();
        // Written directly, without a changed notification. A drag in 0..10 that ends at 0.598
        // leaves 0.6, so later key steps start from a whole value.
        if (span > 0)
            inst->value = (float)((double)std::llround((double)inst->value * (double)span) / (double)span);
        MoveThumb(inst, styles);
        inst->flags &= ~FLAG_DRAGGING;
    } else if (inst->stepping) {
        StopStepTimer(id, inst);
    }
    // Sent last, when the drag or stepping has already ended, and also after a press that started
    // neither. Nothing reads inst afterwards.
    FrameNotifyParent(id, CTL_SLIDER_NOTIFY_RELEASED, AsParam(IntValue(inst)), nullptr);
}

void CtlsliderKey(uint32_t id, SliderInstance* inst, uint32_t styles, uint32_t key) {
    const int64_t span = inst->Span();
    if (span <= 0)
        return;
    // One key press is one integer: 0.1 of a 0..10 range. SetFraction clamps at the ends, so a
    // further press there changes nothing and sends nothing.
    const float step = 1.0f / (float)span;
    switch (key) {
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        SetFraction(id, inst, styles, inst->value + step);
        break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        SetFraction(id, inst, styles, inst->value - step);
        break;
    default:
        break;
    }
}

// The length grows with the range, half the slider's thickness for each step. With the default
// metrics 0..10 measures 80 x 16 horizontally and 8 x 40 vertically.
FrameSize CtlsliderMeasure(uint32_t id, const SliderInstance* inst, uint32_t styles) {
    const CtlSliderMetrics metrics = CtlsliderMetrics(id);
    const float span = (float)inst->Span();
    if (Vertical(styles)) {
        const float width = std::max(metrics.trackThickness, metrics.thumbWidth);
        return {width, span * width / 2};
    }
    const float height = std::max(metrics.trackThickness, metrics.thumbHeight);
    return {span * height / 2, height};
}

}  // namespace

int CtlSliderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer != CTL_SLIDER_PART_TRACK && record->layer != CTL_SLIDER_PART_THUMB)
            break;
        CtlsliderDrawPart(id, *record);
        return 1;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        CtlsliderPaint(id, CtlsliderInstance(hdr), styles, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        SliderInstance* inst = CtlInstanceCreate<SliderInstance>(hdr);
        inst->frameId = id;
        // The parameter points to the creator's pointer, hence the double indirection. The range
        // is copied, so the creator's need not outlive the call; without one it stays 0..0.
        if (const auto* range = param ? *static_cast<const CtlSliderRange* const*>(param) : nullptr)
            inst->m_range = *range;
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<SliderInstance>(hdr);
        break;
    case FRAME_MSG_KEY_DOWN:
        CtlsliderKey(id, CtlsliderInstance(hdr), styles, static_cast<const FrameMsgKey*>(param)->key);
        // A frame destroyed by its parent during the notification must not reach FrameDefProc
        // below. The mouse cases return early for the same reason.
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        CtlsliderMouseDown(id, CtlsliderInstance(hdr), styles, *static_cast<const FrameMsgMouse*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_MOVE:
        CtlsliderMouseMove(id, CtlsliderInstance(hdr), styles, *static_cast<const FrameMsgMouse*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_UP:
        MouseUp(id, CtlsliderInstance(hdr), styles, *static_cast<const FrameMsgMouse*>(param));
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = CtlsliderMeasure(id, CtlsliderInstance(hdr), styles);
        return 1;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TIMER: {
        SliderInstance* inst = CtlsliderInstance(hdr);
        if (static_cast<const FrameMsgTimer*>(param)->code != STEP_TIMER || !inst->stepping)
            break;
        // Cleared first, so it is set again only when the value moved and the timer was restarted.
        // Once the target is reached it stays clear, and a later tick falls through to
        // FrameDefProc.
        inst->stepping = false;
        // The period is 1 / span seconds, so crossing a whole range takes about a second whatever
        // its size: ten steps of 0.1 s for 0..10.
        if (StepTowardTarget(id, inst, styles) && FrameIsValid(id))
            StartStepTimer(id, inst, 1.0f / (float)inst->Span());
        return 1;
    }
    case CTL_SLIDER_MSG_SET_RANGE: {
        ASSERT_TEXT(param, "range");
        // The fraction is kept, so the integer changes with the range: 5 in 0..10 becomes 50 in
        // 0..100, without a notification. To keep the integer, send CTL_SLIDER_MSG_SET_VALUE
        // afterwards.
        CtlsliderInstance(hdr)->m_range = *static_cast<const CtlSliderRange*>(param);
        // The thumb's resting place and the measured length both depend on the span, so both are
        // redone.
        FrameInvalidateLayers(id, CTL_LAYER_BIT_THUMB);
        FrameInvalidateSize(id);
        return 1;
    }
    case CTL_SLIDER_MSG_SET_VALUE: {
        SliderInstance* inst = CtlsliderInstance(hdr);
        const int32_t value = (int32_t)reinterpret_cast<intptr_t>(param);
        ASSERT_TEXT(value >= inst->m_range.min, "value >= m_range.min");
        ASSERT_TEXT(value <= inst->m_range.max, "value <= m_range.max");
        const int64_t span = inst->Span();
        // The subtraction is 64-bit, as in Span. In 0..10 a value of 5 gives 0.5; a range of one
        // value gives 0.
        const float fraction = span > 0 ? (float)((double)((int64_t)value - inst->m_range.min) / (double)span) : 0.0f;
        inst->value = std::clamp(fraction, 0.0f, 1.0f);
        // Bypasses SetFraction, so a value set by the program is not reported back to the parent.
        MoveThumb(inst, styles);
        return 1;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        ASSERT_TEXT(out, "value");
        *static_cast<int32_t*>(out) = IntValue(CtlsliderInstance(hdr));
        return 1;
    case CTL_SLIDER_MSG_METRICS:
        ASSERT_TEXT(out, "metrics");
        *static_cast<CtlSliderMetrics*>(out) = {4, 16, 8};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
