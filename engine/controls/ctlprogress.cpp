// Progress bar.
#include "engine/controls/ctlprogress.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"

namespace {

// One tag serves because the bar asks for a single text; the FRAME_MSG_TEXT handler takes what
// arrives as the caption without looking at a tag.
constexpr uint32_t CAPTION_TAG = 1;
constexpr uint32_t CAPTION_LAYOUT = FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE | FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t CAPTION_EFFECTS = 0x10;  // shadow
// The caption shows only on a bar at least this part of the text height high.
constexpr float CAPTION_MIN_HEIGHT = 0.85f;

// State of one bar, made on FRAME_MSG_CREATE and dropped on FRAME_MSG_DESTROY. The caption keeps
// the coded text so that it can be decoded again after a language change, while display holds what
// is painted. With an automatic style the caption stays empty and display is rebuilt at each
// paint.
struct ProgressInstance {
    ProgressInstance() {
        caption.SetChunkSize(128);
        display.SetChunkSize(128);
    }
    uint32_t frameId = 0;
    uint32_t current = 0;
    uint32_t maximum = 100;
    float speed = 0;    // increments per second; negative runs toward zero
    float seconds = 0;  // accumulated toward the next whole step
    TArray<wchar_t> caption;  // the coded caption with its 0, or empty
    TArray<wchar_t> display;  // the decoded caption or the automatic text, with its 0, or empty
};

ProgressInstance* CtlprogressInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<ProgressInstance>(hdr);
}

// The value messages carry their number in the pointer itself, so param must not be dereferenced
// for them.
uint32_t AsValue(const void* param) {
    return (uint32_t)reinterpret_cast<uintptr_t>(param);
}

// Copies the text with its closing 0, so an empty string is stored with a count of 1 and a count
// of 0 means that no text is set. The array is emptied first, so text must not point into it.
void CtlprogressStore(TArray<wchar_t>* array, const wchar_t* text) {
    array->Truncate(0);
    do
        array->Add(*text);
    while (*text++);
}

// The 0 is compared like the other characters: a text shorter than the stored one differs at its
// own 0, so the loop does not read past the end of either. An array without a text equals nothing,
// not even an empty string.
bool SameText(const TArray<wchar_t>& stored, const wchar_t* text) {
    if (!stored.Count())
        return false;
    for (unsigned i = 0; i < stored.Count(); ++i) {
        if (stored[i] != text[i])
            return false;
        if (!text[i])
            return true;
    }
    return false;
}

// Either of the two low bits asks for the fill, and a mask without a known part invalidates
// nothing.
void CtlprogressRedraw(uint32_t id, uint32_t parts) {
    uint32_t layers = 0;
    if (parts & CTL_PROGRESS_PART_FILL)
        layers |= CTL_LAYER_BIT_BOX;
    if (parts & CTL_PROGRESS_PART_CAPTION)
        layers |= CTL_LAYER_BIT_TEXT;
    if (layers)
        FrameInvalidateLayers(id, layers);
}

// An automatic caption is made from the value, so its layer has to be redrawn with the fill: 7 is
// both parts, 3 the fill alone.
void RedrawValue(uint32_t id, uint32_t styles) {
    CtlprogressRedraw(id, (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) ? 7 : 3);
}

// The automatic caption; a maximum of 0 shows 0%.
void BuildAutoText(ProgressInstance* inst, uint32_t styles) {
    std::wstring text;
    if (styles & CTL_PROGRESS_STYLE_PERCENT) {
        // The product is taken in 64 bits, since a current of 50,000,000 times 100 would already
        // overflow 32. The division rounds down: 37 of 200 gives 18.
        const uint64_t percent = inst->maximum ? (uint64_t)inst->current * 100 / inst->maximum : 0;
        text = std::to_wstring(percent) + L"%";
    } else {
        text = std::to_wstring(inst->current) + L" / " + std::to_wstring(inst->maximum);
    }
    CtlprogressStore(&inst->display, text.c_str());
}

void CtlprogressPaint(uint32_t id, ProgressInstance* inst, uint32_t styles, const FrameMsgPaint& paint) {
    if (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        BuildAutoText(inst, styles);
    // The record borrows the display text, so its pointer holds only until display is next stored
    // or truncated.
    CtlProgressDrawRecord record = {paint, nullptr, inst->current, inst->maximum};
    // A count of 1 is just the closing 0, which leaves the record's text null as for no caption at
    // all.
    if (inst->display.Count() > 1)
        record.text = inst->display.Ptr();
    // Drawing goes through a message so that a skin can answer it first; otherwise it comes back
    // to CtlProgressProc and ends in DefaultDraw.
    FrameSendMessage(id, CTL_PROGRESS_MSG_DRAW, &record, nullptr);
}

void DefaultDraw(uint32_t id, const CtlProgressDrawRecord& record) {
    const FrameRect& rect = record.paint.clientRect;
    const bool vertical = CtlProgressRectIsVertical(rect);
    if (record.paint.layers & CTL_LAYER_BIT_BOX) {
        // The division is done in double because a float cannot hold every 32-bit value exactly.
        const float fraction = record.maximum ? (float)((double)record.current / (double)record.maximum) : 0.0f;
        FrameRect r = rect;
        if (vertical)
            CtlProgressRectToHorizontal(&r);
        // For a vertical bar, {0, 0, 20, 200} has become {0, -20, 200, 0}; a quarter filled cuts
        // that to {0, -20, 50, 0}, which the quarter turn brings to x 0 to 20 and y 0 to 50.
        const FrameRect fill = {r.x0, r.y0, r.x0 + (r.x1 - r.x0) * fraction, r.y1};
        HGrModel model = nullptr;
        // The model is asked for only when it has to be turned, and the handle received here must
        // then be closed.
        FrameAddLayerRect(id, CTL_PROGRESS_PART_KIND_FILL, 0, fill, CTL_LAYER_BOX, vertical ? &model : nullptr);
        if (model) {
            CtlProgressRotateModels(1, &model);
            HandleClose(model);
        }
    }
    if ((record.paint.layers & CTL_LAYER_BIT_TEXT) && record.text && !vertical &&
        record.paint.clientHeight >= CAPTION_MIN_HEIGHT * FrameGetTextHeight(id)) {
        FrameSendTextMessage(id, CTL_PROGRESS_MSG_DRAW_TEXT, record.text, -1, &rect, CAPTION_LAYOUT, CAPTION_EFFECTS,
                             0, nullptr, nullptr);
    }
}

// The fill part when no skin drew it: the frame system's flat quad of
// the content layer, whose colour is chosen by the record's first word.
int DrawFillByBase(const FrameMsgHdr* hdr, const FrameMsgLayerRect& record, void* out) {
    FrameMsgLayerRect base = record;
    // In the incoming record the layer field holds the part kind. The base gets the flags value
    // there instead, in a copy, as the sender's record is const.
    base.layer = record.flags;
    return FrameDefProc(hdr, &base, out);
}

// Adds up elapsed time and moves the value by whole steps only. A value above the maximum skips
// the stepping and ends the run on the first tick, whatever the direction.
void Tick(uint32_t id, ProgressInstance* inst, uint32_t styles, const FrameMsgTick& tick) {
    if (inst->speed == 0)
        return;
    if (inst->current <= inst->maximum) {
        const double rate = std::fabs((double)inst->speed);
        inst->seconds += tick.elapsed;
        const double whole = std::floor((double)inst->seconds * rate);
        if (whole < 1)
            return;
        // Only the time of the steps taken is removed. At 30 per second a tick of 0.25 s is 7.5
        // steps: 7 are taken and the half step stays for the next tick.
        inst->seconds = (float)(inst->seconds - whole / rate);
        // Converting a double beyond the 32-bit range is undefined, so a huge step count is capped
        // first.
        const uint32_t steps = whole >= (double)UINT32_MAX ? UINT32_MAX : (uint32_t)whole;
        // Limiting the step to the distance left keeps the unsigned value from passing the maximum
        // or wrapping below 0.
        if (inst->speed > 0)
            inst->current += std::min(steps, inst->maximum - inst->current);
        else
            inst->current -= std::min(steps, inst->current);
        RedrawValue(id, styles);
        // Direction need not be checked: with a maximum above 0, a step up always leaves 0 and a
        // step down always leaves the maximum.
        if (inst->current != 0 && inst->current != inst->maximum)
            return;
    }
    // The speed is cleared before the parent hears of it, so a new speed set from within the
    // notification is kept.
    inst->speed = 0;
    FrameNotifyParent(id, CTL_PROGRESS_NOTIFY_DONE, nullptr, nullptr);
}

}  // namespace

bool CtlProgressRectIsVertical(const FrameRect& rect) {
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
    // A square counts as horizontal.
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

void CtlProgressRectToHorizontal(FrameRect* rect) {
    ASSERT_TEXT(rect, "rect");
    ASSERT_TEXT(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

void CtlProgressRotateModels(uint32_t count, const HGrModel* models) {
    // The basis x goes to (0, -1) and y to (1, 0) in the rows' terms: a
    // point (x, y) of the horizontal rectangle goes to (-y, x).
    static const float row0[4] = {0, -1, 0, 0};
    static const float row1[4] = {1, 0, 0, 0};
    static const float row2[4] = {0, 0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, row0, row1, row2);
    for (uint32_t i = 0; i < count; ++i)
        GrModelSetTransform(models[i], 0);
    // The model transform is shared state. It is left as identity, not as it was before the call,
    // so that later models are not turned too.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
}

int CtlProgressProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer != CTL_PROGRESS_PART_KIND_FILL)
            break;
        return DrawFillByBase(hdr, *record, out);
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        CtlprogressPaint(id, CtlprogressInstance(hdr), hdr->styles, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<ProgressInstance>(hdr)->frameId = id;
        FrameSetMouseFlags(id, 0, 0xFF);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ProgressInstance>(hdr);
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {measure->availWidth, 1.5f * FrameGetTextHeight(id)};
        return 1;
    }
    // The text height decides both the measured size and whether the caption has room, so
    // everything is redrawn and measured again.
    case FRAME_MSG_TEXT_STYLE:
        CtlprogressRedraw(id, 7);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        ProgressInstance* inst = CtlprogressInstance(hdr);
        // A decode asked for before the caption was cleared.
        if (!inst->caption.Count())
            return 1;
        CtlprogressStore(&inst->display, static_cast<const FrameMsgText*>(param)->text);
        CtlprogressRedraw(id, CTL_PROGRESS_PART_CAPTION);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        ProgressInstance* inst = CtlprogressInstance(hdr);
        // The old display text stays until the new decode arrives in FRAME_MSG_TEXT.
        if (inst->caption.Count())
            FrameRequestText(id, inst->caption.Ptr(), CAPTION_TAG);
        break;
    }
    case FRAME_MSG_TICK:
        Tick(id, CtlprogressInstance(hdr), hdr->styles, *static_cast<const FrameMsgTick*>(param));
        break;
    case CTL_PROGRESS_MSG_GET_CURRENT:
        ASSERT_TEXT(out, "curr");
        *static_cast<uint32_t*>(out) = CtlprogressInstance(hdr)->current;
        return 1;
    case CTL_PROGRESS_MSG_GET_MAX:
        ASSERT_TEXT(out, "max");
        *static_cast<uint32_t*>(out) = CtlprogressInstance(hdr)->maximum;
        return 1;
    case CTL_PROGRESS_MSG_SET_CURRENT: {
        ProgressInstance* inst = CtlprogressInstance(hdr);
        const uint32_t value = AsValue(param);
        if (value != inst->current) {
            inst->current = value;
            RedrawValue(id, hdr->styles);
        }
        return 1;
    }
    case CTL_PROGRESS_MSG_SET_SPEED: {
        ASSERT_TEXT(param, "incrementsPerSecond");
        ProgressInstance* inst = CtlprogressInstance(hdr);
        const float speed = *static_cast<const float*>(param);
        // A new speed starts with no time saved up, while repeating the running speed keeps the
        // partial step. A finished run has set the speed to 0, so the same speed can start it
        // again.
        if (speed != inst->speed) {
            inst->speed = speed;
            inst->seconds = 0;
            FrameRegisterBroadcast(id, FRAME_MSG_TICK);
        }
        return 1;
    }
    case CTL_PROGRESS_MSG_SET_MAX: {
        ProgressInstance* inst = CtlprogressInstance(hdr);
        const uint32_t value = AsValue(param);
        if (value != inst->maximum) {
            inst->maximum = value;
            RedrawValue(id, hdr->styles);
        }
        return 1;
    }
    case CTL_PROGRESS_MSG_SET_PERCENT: {
        ProgressInstance* inst = CtlprogressInstance(hdr);
        // Worked out once against the present maximum; a later change of the maximum does not
        // rescale the value. 75 percent of 200 stores 150, and percentages over 100 are accepted
        // up to the 32-bit limit.
        const uint32_t value = (uint32_t)std::min<uint64_t>((uint64_t)AsValue(param) * inst->maximum / 100, UINT32_MAX);
        if (value != inst->current) {
            inst->current = value;
            RedrawValue(id, hdr->styles);
        }
        return 1;
    }
    case CTL_PROGRESS_MSG_SET_CAPTION: {
        // With an automatic style each paint overwrites display, so a coded caption could not
        // stay.
        ASSERT_TEXT(!FrameTestStyles(id, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                    "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
        ProgressInstance* inst = CtlprogressInstance(hdr);
        const auto* text = static_cast<const wchar_t*>(param);
        if (!text) {
            // Emptying the caption also makes the FRAME_MSG_TEXT handler drop a decode that is
            // still on its way.
            inst->caption.Truncate(0);
            inst->display.Truncate(0);
            CtlprogressRedraw(id, CTL_PROGRESS_PART_CAPTION);
            return 1;
        }
        if (SameText(inst->caption, text))
            return 1;
        // The bar keeps its own copy because a language change needs the coded text long after
        // this message. No redraw is asked for here; it follows when the decoded text arrives.
        CtlprogressStore(&inst->caption, text);
        FrameRequestText(id, inst->caption.Ptr(), CAPTION_TAG);
        return 1;
    }
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        FrameAddTextParams(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    case CTL_PROGRESS_MSG_DRAW:
        DefaultDraw(id, *static_cast<const CtlProgressDrawRecord*>(param));
        return 1;
    case CTL_PROGRESS_MSG_REDRAW:
        CtlprogressRedraw(id, AsValue(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t CtlProgressGetMax(uint32_t frameId) {
    uint32_t maximum = 0;
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
    return maximum;
}

// The speed travels by address, unlike the values of the other setters, and the handler copies it
// during the send.
void CtlProgressSetSpeed(uint32_t frameId, float incrementsPerSecond) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_SPEED, &incrementsPerSecond, nullptr);
}
