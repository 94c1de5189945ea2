// The effect floater (gmfloater.h): three keyed tracks played on the frame
// system's tick, the image drawn at the evaluated opacity, offset and scale.
#include "game/ui/game/gmfloater.h"

#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/grtrans.h"

namespace {

// Plays a one-shot animation on a frame. Creation copies the keyed tracks into a GmFloater kept in
// the frame's param slot, each tick advances its time and evaluates the tracks again, and painting
// only reads the values left by the last evaluation. Once the time reaches the end of the longest
// track, the parent is notified and ticking stops. The track and rectangle functions keep no
// state, so they work without a frame.
constexpr uint32_t GM_FLOATER_PAINT_LAYER = 5;
constexpr uint32_t GM_FLOATER_PAINT_FLAG = 0x20;
constexpr uint32_t GM_FLOATER_TRANSFORM_STACK = 2;

struct GmFloaterLoaded {
    GmFloaterLoadedKey* keys;
    uint32_t count;
};

// Allocated with MEM_ALLOC and released by GmFloaterFree without a destructor call, so the fields
// must stay trivially destructible.
struct GmFloater {
    uint32_t frameId;
    float time;
    // The largest of the three tracks' end times; 0 when each track has one key, which ends the
    // animation on the first tick.
    float total;
    // The floater's own reference, or null, in which case nothing is painted but the time still
    // runs and the end is still notified.
    HGrModel model;
    FrameRect imageRect;
    FrameSize baseSize;
    GmFloaterLoaded opacity, offset, scale;
    float curOpacity;
    float curOffset[2];
    float curScale;
    bool done;
};

// Returns a key array that the caller owns, and raises *total only if this track ends later, so
// *total must hold a valid value, such as 0, before the first call.
GmFloaterLoaded GmFloaterLoad(const GmFloaterTrack& track, float* total) {
    ASSERT_TEXT(track.count && track.keys, "track.count");
    GmFloaterLoaded loaded = {static_cast<GmFloaterLoadedKey*>(MEM_ALLOC(sizeof(GmFloaterLoadedKey) * track.count, 0)),
                              track.count};
    const float t = GmFloaterTrackLoad(track, loaded.keys);
    if (t > *total)
        *total = t;
    return loaded;
}

void GmFloaterEvaluateAll(GmFloater* f) {
    float value[2];
    GmFloaterTrackEvaluate(f->opacity.keys, f->opacity.count, f->time, value);
    f->curOpacity = value[0];
    GmFloaterTrackEvaluate(f->offset.keys, f->offset.count, f->time, f->curOffset);
    GmFloaterTrackEvaluate(f->scale.keys, f->scale.count, f->time, value);
    f->curScale = value[0];
}

void GmFloaterPaint(const GmFloater& f, uint32_t styles, const FrameMsgPaint& paint) {
    if (!f.model)
        return;
    const FrameRect& r = f.imageRect;
    ASSERT_TEXT(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    const FrameRect to = GmEffectFloaterImageRect(f.curScale, f.curOffset, f.baseSize, styles,
                                                  {paint.clientWidth, paint.clientHeight});
    const float rw = r.x1 - r.x0;
    const float rh = r.y1 - r.y0;
    // An image rectangle without width or height gets scale 0 instead of a division by zero.
    const MathVec3 scale = {rw > 0 ? (to.x1 - to.x0) / rw : 0, rh > 0 ? (to.y1 - to.y0) / rh : 0, 1};
    // The move carries the scaled centre of the image onto the target's centre. An image from 0 to
    // 1 drawn at 10 to 50 has scale 40 and move 30 - 0.5 * 40 = 10, so 0 lands on 10 and 1 on 50.
    const MathVec3 move = {(to.x0 + to.x1) / 2 - (r.x0 + r.x1) / 2 * scale.x,
                           (to.y0 + to.y1) / 2 - (r.y0 + r.y1) / 2 * scale.y, 0};
    GrTransformSetIdentity(GM_FLOATER_TRANSFORM_STACK);
    GrTransformScaleTranslate(GM_FLOATER_TRANSFORM_STACK, &scale, &move);
    GrModelSetTransform(f.model, GM_FLOATER_TRANSFORM_STACK);
    const float alpha = std::round(f.curOpacity * 255.0f);
    // Keys may hold opacities outside 0 to 1, so the byte is clamped before the conversion to
    // unsigned; 0.5 gives 128.
    GrModelSetSubmodelFlagByte(f.model, alpha < 0 ? 0u : alpha > 255 ? 255u : static_cast<uint32_t>(alpha));
    FrameAddModels(f.frameId, 1, &f.model, GM_FLOATER_PAINT_LAYER);
}

void GmFloaterFree(GmFloater* f) {
    HandleCloseSafe(f->model);
    MemFree(f->opacity.keys);
    MemFree(f->offset.keys);
    MemFree(f->scale.keys);
    MemFree(f);
}

}  // namespace

float GmFloaterTrackLoad(const GmFloaterTrack& track, GmFloaterLoadedKey* out) {
    float time = 0;
    for (uint32_t i = 0; i < track.count; ++i) {
        const GmFloaterKey& key = track.keys[i];
        // Times add up from 0 at the first key: durations 9, 1 and 2 give times 0, 1 and 3.
        if (i)
            time += key.duration;
        out[i] = {time, i ? key.interpolation : 0u, {key.value[0], key.value[1]}};
    }
    return time;
}

void GmFloaterTrackEvaluate(const GmFloaterLoadedKey* keys, uint32_t count, float t, float value[2]) {
    // The first key later than t.
    uint32_t lo = 0;
    // The comparison is strict, so a time equal to a key's counts as having reached it, and of
    // several keys at one time the last wins. count must be at least 1, or count - 1 below wraps.
    uint32_t hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (keys[mid].time > t)
            hi = mid;
        else
            lo = mid + 1;
    }
    // At or past the last key its value stays; before the first key the first value applies.
    if (lo >= count || lo == 0) {
        const GmFloaterLoadedKey& k = keys[lo >= count ? count - 1 : 0];
        value[0] = k.value[0];
        value[1] = k.value[1];
        return;
    }
    const GmFloaterLoadedKey& p = keys[lo - 1];
    const GmFloaterLoadedKey& k = keys[lo];
    // The search leaves p.time <= t < k.time, so the divisor is above 0 even when the track has
    // keys of zero duration.
    const float a = (t - p.time) / (k.time - p.time);
    float w;
    // The later key's interpolation shapes the way towards it. Halfway, a = 0.5 gives weight 0.5
    // for 1, 0.125 for 2 and about 0.79 for 3; other values hold p until k's time is reached.
    switch (k.interpolation) {
    case 1:
        w = a;
        break;
    case 2:
        w = a * a * a;
        break;
    case 3:
        w = std::cbrt(a);
        break;
    default:
        w = 0;
        break;
    }
    for (int i = 0; i < 2; ++i)
        value[i] = p.value[i] + (k.value[i] - p.value[i]) * w;
}

FrameRect GmEffectFloaterImageRect(float scale, const float offset[2], FrameSize baseSize, uint32_t styles,
                                   FrameSize frameSize) {
    float w = scale * baseSize.width;
    float h = scale * baseSize.height;
    float x = offset[0];
    float y = offset[1];
    // With scale 4, base size 0.5 x 0.5, offset 0.5, 0.5 and a 100 x 60 frame, the size becomes
    // 200 x 120 and the centre 50, 30, giving the rectangle -50, -30 to 150, 90.
    if (styles & GM_EFFECT_FLOATER_STYLE_FRACTIONS) {
        w *= frameSize.width;
        h *= frameSize.height;
        x *= frameSize.width;
        y *= frameSize.height;
    }
    return {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
}

int GmEffectFloaterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        // param points to the create pointer, not to the record itself. The tracks are copied and
        // the model duplicated below, so the floater keeps no pointer into the record.
        const auto* record = static_cast<const GmEffectFloaterCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        auto* f = new (MEM_ALLOC(sizeof(GmFloater), 0)) GmFloater{};
        f->frameId = hdr->frameId;
        f->model = record->model ? HandleDuplicate(record->model) : nullptr;
        f->imageRect = record->imageRect;
        f->baseSize = record->baseSize;
        f->opacity = GmFloaterLoad(record->opacity, &f->total);
        f->offset = GmFloaterLoad(record->offset, &f->total);
        f->scale = GmFloaterLoad(record->scale, &f->total);
        // Evaluated at time 0 so that a paint before the first tick already has the starting
        // values.
        GmFloaterEvaluateAll(f);
        *hdr->param = f;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            // Clearing the slot afterwards sends later messages to FrameDefProc instead of to
            // freed memory.
            GmFloaterFree(static_cast<GmFloater*>(*hdr->param));
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    auto* f = hdr->param ? static_cast<GmFloater*>(*hdr->param) : nullptr;
    if (!f)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_TICK: {
        if (f->done)
            break;
        const auto* tick = static_cast<const FrameMsgTick*>(param);
        f->time += tick->elapsed;
        // Clamping makes the last evaluation land exactly on the end, however long the tick was.
        if (f->time >= f->total)
            f->time = f->total;
        GmFloaterEvaluateAll(f);
        FrameInvalidate(hdr->frameId);
        if (f->time >= f->total) {
            // The floater is marked done and taken off the tick before the parent hears of it, so
            // a tick sent from the parent's handler cannot notify again. f is not touched after
            // the notification.
            f->done = true;
            FrameUnregisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
            FrameNotifyParent(hdr->frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, nullptr, nullptr);
        }
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & GM_FLOATER_PAINT_FLAG)
            GmFloaterPaint(*f, hdr->styles, *paint);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
