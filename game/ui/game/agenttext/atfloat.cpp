// Floating texts: plain texts that rise straight up and fade by their
// kind's table, and model floaters (numbers, model texts) whose scale,
// opacity and height follow one of three fixed splines. New ones step
// sideways out of those already up.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grtrans.h"
#include "game/agentview/av.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/game/gm.h"

namespace {

// Moves short-lived texts at agents from creation to their end. Creation anchors a text, steps it
// aside from overlapping texts in one shared list, then links it hidden and registers it for
// update broadcasts. Each update reaches Tick, which works out height and fade from the distance
// travelled (plain texts) or from the time on a spline (model floaters) and destroys the frame
// when that runs out; the destructor takes the text off the list. AtFloatListInit has to run
// before the first text, as it tells the list where its link lies.
struct AtFloatKind {
    float travelLimit;
    float speed;    // units per second
    float fadeIn;   // fraction of the travel up to which the text fades in
    float fadeOut;  // fraction from which it fades out
};
// Index 0 is used when the record's flag is set, index 1 otherwise. Limit over speed gives the
// lifetime: 50 / 40 = 1.25 seconds and 50 / 25 = 2 seconds.
constexpr AtFloatKind AT_FLOAT_KINDS[] = {
    {50, 40, 0.05f, 0.5f},
    {50, 25, 0.25f, 0.75f},
};

constexpr float AT_FLOAT_START_Y = -15.0f;
constexpr float AT_FLOAT_MARGIN = 4.0f;
constexpr float AT_MODEL_FLOAT_MARGIN = 10.0f;
constexpr uint32_t AT_FLOAT_TEXT_STYLES = 0x184280;  // model-style, single line, centred, filling the frame
constexpr uint32_t AT_FLOAT_FONT_EFFECTS = 16;
// The value preference of the floating numbers' size (0 to 100).
constexpr uint32_t AT_FLOAT_PREF_SIZE = 7;
// A model floater starts invisibly small; its first tick sets the scale.
constexpr float AT_MODEL_FLOAT_START_SCALE = 0.0025f;
constexpr float AT_MODEL_FLOAT_MIN_SCALE = 0.5f;

// The splines: the exact single-precision values of the floaters' table.
constexpr FloaterKey AT_SPLINE0_SCALE[] = {{0.0f, 0.757401f}};
// Opacity starts at 0.001 and not 0 because Tick destroys a floater whose opacity is 0.
constexpr FloaterKey AT_SPLINE0_OPACITY[] = {{0.0f, 0.001f},     {0.200865f, 0.37137f}, {0.424039f, 1.0f},
                                             {0.837391f, 1.0f},  {1.08088f, 0.37137f},  {1.25f, 0.0f}};
constexpr FloaterKey AT_SPLINE0_OFFSET[] = {{0.0f, 42.1021f}, {1.25f, 150.0f}};
constexpr FloaterKey AT_SPLINE1_SCALE[] = {{0.0f, 0.757401f}, {0.07879f, 1.2301f}, {0.248886f, 0.88414f}};
// Shared by splines 1 and 2. For spline 2 it alone sets the length, as the other two curves have
// their last key earlier and hold its value.
constexpr FloaterKey AT_SPLINE_FADE[] = {{0.0f, 1.0f}, {1.12f, 1.0f}, {1.25f, 0.0f}};
constexpr FloaterKey AT_SPLINE1_OFFSET[] = {{0.0f, 42.1021f}, {1.25f, 150.0f}};
constexpr FloaterKey AT_SPLINE2_SCALE[] = {{0.0f, 0.432134f}, {0.218691f, 0.757401f}};
constexpr FloaterKey AT_SPLINE2_OFFSET[] = {{0.0f, 22.1021f}};

#define AT_FLOATER_CURVE(keys, smooth) {keys, (uint32_t)(sizeof(keys) / sizeof(keys[0])), smooth}
// The curves of a spline stand as scale, opacity, offset, and must keep the order of the AT_CURVE_
// indices Tick reads them by.
constexpr FloaterCurve AT_FLOATER_SPLINES[FLOATER_SPLINES][AT_CURVES] = {
    {AT_FLOATER_CURVE(AT_SPLINE0_SCALE, 1), AT_FLOATER_CURVE(AT_SPLINE0_OPACITY, 1),
     AT_FLOATER_CURVE(AT_SPLINE0_OFFSET, 0)},
    {AT_FLOATER_CURVE(AT_SPLINE1_SCALE, 1), AT_FLOATER_CURVE(AT_SPLINE_FADE, 0),
     AT_FLOATER_CURVE(AT_SPLINE1_OFFSET, 1)},
    {AT_FLOATER_CURVE(AT_SPLINE2_SCALE, 0), AT_FLOATER_CURVE(AT_SPLINE_FADE, 0),
     AT_FLOATER_CURVE(AT_SPLINE2_OFFSET, 0)},
};
#undef AT_FLOATER_CURVE

float s_floaterDurations[FLOATER_SPLINES];
bool s_floaterDurationsKnown;

TList<AtFloat> s_floatList;
bool s_floatListPrepared;
// Flipped by every side step: 1 steps left, 0 right.
uint32_t s_floatSide;

// Strict comparison: boxes that merely touch do not overlap, which lets SideStep stop once an edge
// meets the other's edge.
bool AtFloatOverlap(const FrameRect& a, const FrameRect& b) {
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

bool AtFloatBoxIsZero(const FrameRect& box) {
    return box.x0 == 0 && box.y0 == 0 && box.x1 == 0 && box.y1 == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The splines.

float FloaterCurveEvaluate(const FloaterKey* keys, uint32_t count, float t, uint32_t smooth) {
    if (!count)
        return 0;
    // The first key at or after t.
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (keys[middle].time < t)
            low = middle + 1;
        else
            high = middle;
    }
    const uint32_t i = low;
    if (i == count || count == 1)
        return keys[count - 1].value;
    const uint32_t j = i ? i - 1 : 0;
    if (t < keys[j].time)
        return keys[j].value;
    const float span = keys[j + 1].time - keys[j].time;
    const float u = span != 0 ? (t - keys[j].time) / span : 0.0f;
    const float p1 = keys[j].value;
    const float p2 = keys[j + 1].value;
    if (!smooth)
        return p1 + u * (p2 - p1);
    // A Catmull-Rom curve through p1 and p2, with the end key doubled where a neighbour is
    // lacking. It can leave the range of its keys: halfway between the two 1.0 keys of
    // AT_SPLINE0_OPACITY it gives about 1.08, which Tick clamps.
    const float p0 = keys[j ? j - 1 : 0].value;
    const float p3 = keys[j + 2 < count ? j + 2 : j + 1].value;
    return p1 + u * (p2 - p0) / 2 + u * u * (p0 + 2 * p2 - (5 * p1 + p3) / 2) +
           u * u * u * (p3 + 3 * p1 - p0 - 3 * p2) / 2;
}

const FloaterCurve& AtFloaterCurve(uint32_t spline, uint32_t curve) {
    ASSERT_TEXT(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    ASSERT(curve < AT_CURVES);
    return AT_FLOATER_SPLINES[spline][curve];
}

float AtFloaterDuration(uint32_t spline) {
    ASSERT_TEXT(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    // The first call works out the durations of all splines. A spline lasts until the latest key
    // of its curves, which is 1.25 seconds for each of these tables.
    if (!s_floaterDurationsKnown) {
        s_floaterDurationsKnown = true;
        for (uint32_t s = 0; s < FLOATER_SPLINES; ++s) {
            float duration = 0;
            for (const FloaterCurve& curve : AT_FLOATER_SPLINES[s]) {
                for (uint32_t k = 0; k < curve.count; ++k)
                    duration = std::max(duration, curve.keys[k].time);
            }
            s_floaterDurations[s] = duration;
        }
    }
    return s_floaterDurations[spline];
}

// ---------------------------------------------------------------------------
// The float list.

void AtFloatListInit() {
    // Each game view starts stepping to the right.
    s_floatSide = 0;
    // The side is reset on each call, but the link offset is set once, as the list outlives a game
    // view.
    if (s_floatListPrepared)
        return;
    s_floatListPrepared = true;
    s_floatList.SetLinkOffset(LIST_LINK_OFFSET(AtFloat, m_floatLink));
    AtFloaterDuration(0);
}

uint32_t IAtFloatCount() {
    uint32_t count = 0;
    for (AtFloat* text = s_floatList.Head(); text; text = s_floatList.Next(text))
        ++count;
    return count;
}

AtFloat* IAtFloatFirst() {
    return s_floatList.Head();
}

AtFloat* IAtFloatFind(uint32_t frameId) {
    for (AtFloat* text = s_floatList.Head(); text; text = s_floatList.Next(text)) {
        if (text->m_frameId == frameId)
            return text;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Plain floating texts.

AtFloat::AtFloat(uint32_t frameId) : AtBase(frameId) {}

AtFloat::~AtFloat() {
    // Every text is linked at the end of its creation; one destroyed before
    // (its creation failed) has nothing to leave.
    if (m_floatLink.IsLinked())
        m_floatLink.Unlink();
}

void AtFloat::OnCreate(const void* param) {
    const auto& record = *static_cast<const AtFloatMsg*>(param);
    m_agent = record.agentId;
    m_color = record.color;
    m_offset.y = AT_FLOAT_START_Y;
    m_scale = 1.0f;
    m_kind = record.flag ? 0 : 1;
    const uint32_t text =
        FrameCreate(m_frameId, AT_FLOAT_TEXT_STYLES, AT_CHILD_FLOAT_TEXT, CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(text, &m_color);
    CtlTextSetCodedText(text, record.text);
    FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{AT_FLOAT_FONT_EFFECTS}),
                     nullptr);
    FrameSetTextStyle(text, (int32_t)record.textStyle);
    m_flags |= AT_FLAG_ABOVE_HEAD;
    UpdatePosition();
    MoveToPosition();
    SideStep(AT_FLOAT_MARGIN);
    StartMoving();
}

void AtFloat::StartMoving() {
    // The first update that finds the agent on screen shows it.
    Hide();
    FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    s_floatList.Link(this, LIST_LINK_BEFORE, nullptr);
    FrameEnable(m_frameId, 0);
}

FrameSize AtFloat::Measure(const FrameMsgMeasure& request) {
    const uint32_t text = FrameGetChild(m_frameId, AT_CHILD_FLOAT_TEXT);
    return text ? FrameMeasure(text, {request.availWidth, request.availHeight}) : FrameSize{0, 0};
}

void AtFloat::Tick(float elapsed) {
    ASSERT(m_kind < sizeof(AT_FLOAT_KINDS) / sizeof(AT_FLOAT_KINDS[0]));
    const AtFloatKind& kind = AT_FLOAT_KINDS[m_kind];
    m_offset.y += kind.speed * elapsed;
    const float travelled = m_offset.y - AT_FLOAT_START_Y;
    if (travelled > kind.travelLimit) {
        // The destroy message leads to AtBaseDestroy, so no member may be touched after this call.
        FrameDestroy(m_frameId);
        return;
    }
    const float t = travelled / kind.travelLimit;
    uint32_t alpha = 255;
    // For kind 1, 5 units up is t = 0.1 and alpha 255 * 0.1 / 0.25 = 102; 45 units up is t = 0.9
    // and again 102 on the way out. The floor of 0 keeps a negative value from turning into a huge
    // unsigned one.
    if (t < kind.fadeIn)
        alpha = (uint32_t)std::lround(std::max(0.0f, 255 * t / kind.fadeIn));
    else if (t > kind.fadeOut)
        alpha = (uint32_t)std::lround(255 * (1 - t) / (1 - kind.fadeOut));
    alpha = std::min(alpha, 255u);
    m_color = (m_color & 0x00FFFFFFu) | (alpha << 24);
    if (const uint32_t text = FrameGetChild(m_frameId, AT_CHILD_FLOAT_TEXT)) {
        const GrColor color = {m_color};
        FrameSendMessage(text, CTLTEXT_MSG_SET_MODEL_COLOR, const_cast<GrColor*>(&color), nullptr);
    }
    UpdatePosition();
    MoveToPosition();
}

void AtFloat::SideStep(float margin) {
    // The flip comes before the side is read, so after AtFloatListInit the first step goes left
    // and the next one right; a call that finds no overlap flips it too.
    s_floatSide ^= 1;
    const bool left = s_floatSide == 1;
    bool moved = false;
    for (AtFloat* other = s_floatList.Head(); other;) {
        if (other == this || !AtFloatOverlap(m_box, other->m_box)) {
            other = s_floatList.Next(other);
            continue;
        }
        // Stepping left puts this box's right edge on the other's left edge. Stepping right may
        // take several rounds: 0..10 against 5..15 moves by 5 to 5..15, then by 10 to 15..25,
        // which merely touches.
        const float step = m_box.x1 - other->m_box.x0;
        const float dx = left ? -step : step;
        // Offset and box move together, because the next UpdatePosition works the box out again
        // from the offset.
        m_offset.x += dx;
        m_box.x0 += dx;
        m_box.x1 += dx;
        m_pos.x = m_box.x0;
        moved = true;
        // Far out a step too small to change the box would find the same
        // overlap for ever.
        if (m_box.x0 - dx == m_box.x0)
            break;
        // Starts over from the head, as the moved box may now overlap a text already passed.
        other = s_floatList.Head();
    }
    // The margin goes into the offset alone; the box takes it up at the next UpdatePosition.
    if (moved)
        m_offset.x += left ? -margin : margin;
}

// ---------------------------------------------------------------------------
// Model floaters.

AtModelFloat::AtModelFloat(uint32_t frameId) : AtFloat(frameId) {}

AtModelFloat::~AtModelFloat() {
    if (m_model)
        HandleClose(m_model);
}

FrameSize AtModelFloat::Measure(const FrameMsgMeasure&) {
    // Uses the base scale and not the animated one, so the measured size stays the same while the
    // model grows and shrinks.
    return {m_modelSize.width * m_baseScale, m_modelSize.height * m_baseScale};
}

void AtModelFloat::UpdatePosition() {
    // Without an anchor the box and position stay as they were; a floater not placed before keeps
    // its zero box, which PlaceAndStart looks for.
    if (!ComputeAnchor())
        return;
    const float w = m_modelSize.width * m_baseScale;
    const float h = m_modelSize.height * m_baseScale;
    const float cx = m_anchor.x + m_offset.x;
    const float cy = m_anchor.y + m_offset.y;
    FrameRect box = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    FrameSize view;
    GmViewGetSize(&view);
    float shift = 0;
    // Keeps the box one unit inside the left and right borders: with a view 1024 wide, 1000..1040
    // shifts by -17 to 983..1023. The offset is left as it was, so the shift is worked out anew at
    // each call.
    if (box.x1 > view.width - 1)
        shift = view.width - 1 - box.x1;
    else if (box.x0 < 1)
        shift = 1 - box.x0;
    box.x0 += shift;
    box.x1 += shift;
    m_box = box;
    m_pos = {box.x0, box.y0};
}

void AtModelFloat::SetModelScale(float scale) {
    const MathVec3 uniform = {scale, scale, scale};
    // Starting from the identity makes the scale absolute, so the ticks' scales do not multiply
    // up.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformScale(GR_TRANSFORM_MODEL, &uniform);
    GrModelSetTransform(m_model, 0);
}

void AtModelFloat::StartFloater() {
    if (m_model)
        SetModelScale(AT_MODEL_FLOAT_START_SCALE);
    m_baseScale = BaseScale();
    PlaceAndStart();
}

float AtModelFloat::BaseScale() const {
    const float textScale = FrameGetTextScaleFactor();
    float scale = textScale > 1 ? 1 / textScale : 1.0f;
    // Preference 0 gives 0.7, 50 gives 1.1 and 100 gives 1.5.
    scale *= 0.7f + 0.8f * (float)PrefGetValue(AT_FLOAT_PREF_SIZE) / 100;
    if (AvValidate(m_agent)) {
        MathVec3 eye, target, agent;
        float fov;
        GmCamGetView(&eye, &target, &fov);
        AvGetPosition(&agent, m_agent);
        const float dx = agent.x - eye.x, dy = agent.y - eye.y, dz = agent.z - eye.z;
        const float distanceSq = dx * dx + dy * dy + dz * dz;
        // The factor is 1.1 at the eye and 0.8 at a squared distance of 3000000 (about 1732
        // units). Beyond 11000000 it turns negative, which the minimum below catches. StartFloater
        // stores the result, so a later camera move does not resize the floater.
        scale *= 1.1f - 0.3f * distanceSq / 3000000.0f;
    }
    return std::max(scale, AT_MODEL_FLOAT_MIN_SCALE);
}

void AtModelFloat::PlaceAndStart() {
    m_flags |= AT_FLAG_THREE_QUARTER;
    UpdatePosition();
    MoveToPosition();
    // This floater is linked later, in StartMoving, so it is not counted here.
    const uint32_t living = IAtFloatCount();
    if (living >= 2) {
        SideStep(AT_MODEL_FLOAT_MARGIN);
    } else if (living == 1) {
        // The one already up was never placed (its agent was off screen):
        // no overlap can be measured, so this one goes beside it.
        if (AtFloatBoxIsZero(s_floatList.Head()->m_box)) {
            // A full width plus the margin, to the right and without flipping the side.
            const float step = m_modelSize.width * m_baseScale + AT_MODEL_FLOAT_MARGIN;
            m_offset.x += step;
            m_box.x0 += step;
            m_box.x1 += step;
            m_pos.x = m_box.x0;
        } else {
            SideStep(AT_MODEL_FLOAT_MARGIN);
        }
    }
    // Taken after the side step: Tick rebuilds the height from it instead of adding up, so
    // rounding errors do not gather.
    m_baseOffset = m_offset;
    StartMoving();
}

void AtModelFloat::Tick(float elapsed) {
    if (!m_model)
        return;
    ASSERT_TEXT(m_spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    m_time += elapsed;
    if (m_time > AtFloaterDuration(m_spline)) {
        FrameDestroy(m_frameId);
        return;
    }
    const FloaterCurve* curves = AT_FLOATER_SPLINES[m_spline];
    auto at = [this, curves](uint32_t curve) {
        return FloaterCurveEvaluate(curves[curve].keys, curves[curve].count, m_time, curves[curve].smooth);
    };
    float scale = at(AT_CURVE_SCALE) * m_baseScale;
    m_opacity = std::clamp(at(AT_CURVE_OPACITY), 0.0f, 1.0f);
    scale = std::max(scale, 0.0f);
    m_scale = scale;
    // The rise grows with the base scale: at scale 1.1 spline 0 starts 42.1021 * 1.1, about 46.3
    // units, above the base offset.
    m_offset.y = m_baseOffset.y + m_baseScale * at(AT_CURVE_OFFSET);
    if (m_opacity == 0 || scale == 0) {
        FrameDestroy(m_frameId);
        return;
    }
    FrameSetOpacity(m_frameId, m_opacity);
    SetModelScale(scale);
    UpdatePosition();
    MoveToPosition();
}

// ---------------------------------------------------------------------------
// The procedures.

namespace {

AtFloat* AtFloatFromMsg(const FrameMsgHdr* hdr) {
    return static_cast<AtFloat*>(AtBaseFromMsg(hdr));
}

// The messages every floating text shares; false for the rest.
bool AtFloatCommon(const FrameMsgHdr* hdr, void* param, int* result) {
    AtFloat* text = AtFloatFromMsg(hdr);
    // With no object on the frame the message falls through to AtBaseProc.
    if (!text)
        return false;
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto* request = static_cast<const FrameMsgMeasure*>(param);
        *request->size = text->Measure(*request);
        *result = 1;
        return true;
    }
    case FRAME_MSG_UPDATE:
        text->Tick(static_cast<const FrameMsgUpdate*>(param)->step);
        *result = 1;
        return true;
    default:
        return false;
    }
}

}  // namespace

int AtFloatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const void* record = param ? *static_cast<const void* const*>(param) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(static_cast<const AtFloatMsg*>(record)->text, "msg.text");
        AtBaseCreate<AtFloat>(hdr)->OnCreate(record);
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, param, out);
    }
    int result = 0;
    if (AtFloatCommon(hdr, param, &result))
        return result;
    return AtBaseProc(hdr, param, out);
}

// Adds the painting of the model to AtFloatProc. A create message passed on from here would make a
// plain AtFloat, so a control built on this one has to create its AtModelFloat itself, or the cast
// below would not hold.
int AtModelFloatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* floater = static_cast<const AtModelFloat*>(AtBaseFromMsg(hdr));
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Bit 8 here and the 8 given to FrameAddModels mean the same layer and must change
        // together.
        if (floater && floater->m_model && (paint->layers & (1u << 8)))
            FrameAddModels(hdr->frameId, 1, &floater->m_model, 8);
        return FrameDefProc(hdr, param, out);
    }
    return AtFloatProc(hdr, param, out);
}

uint32_t AtFloatCreate(uint32_t parent, const AtFloatMsg& record) {
    // The record is passed by address and read while the frame is created; its text must not be
    // null. A failed creation returns 0 and sets no layer.
    const uint32_t frame = AtCreate(parent, AT_CODE_FLOAT, record.agentId, 0, AtFloatProc, &record);
    if (frame)
        FrameSetLayer(frame, AT_FLOAT_LAYER);
    return frame;
}
