/*
 * Turns the effect settings of game code into the PostProcValues that the render chain reads. Base
 * values are kept as given, while smoothed ones are records whose targets the setters move; a bit
 * in smoothFlags says that a record is live. PostProcUpdate advances the fade and the live
 * records, weights each smoothed value against its base by the fade, then sets the active mask.
 * Once the fade has run out it clears the flags, so the next setter call seeds its record afresh.
 */
#include "engine/gr/grpostproc.h"

#include "engine/gr/gr.h"

namespace {

// Amounts up to 1/512 (about 0.002) count as nothing: a bloom of 0.001 stays inactive, and a fade
// that small has ended if its target is 0.
constexpr float THRESHOLD = 1.0f / 512;
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t METRIC_VIDEO_MEMORY = 25;
constexpr uint32_t CAPS_NEEDED = 0x84000;  // render-target and non-power-of-two textures
// The needed bits plus 0x200. Masking with this and comparing with CAPS_NEEDED demands both needed
// bits set and 0x200 clear.
constexpr uint32_t CAPS_CHECKED = 0x84200;
constexpr uint32_t MIN_VIDEO_MEMORY = 0x2000000;
// Binary 1110: bits 1, 2 and 3, so target 4 is not requested.
constexpr uint32_t CHAIN_TARGETS = 14;

// The Base fields apply without the fade. Of the smoothing times only the fade's is changed by a
// setter; the other records keep 1.
struct Effects {
    MathSmoothDampValue fade{1, 0, 0, 0};
    float bloomBase = 0;
    MathSmoothDampValue bloom{1, 0, 0, 0};
    MathSmoothDampValue3 wave{1, {}, {}, {}};
    MathVec2 motionBase{0, 1};
    MathSmoothDampValue2 motion{1, {}, {}, {}};
    MathVec2 tintBase{0, 1};
    MathVec3 tintColorBase{1, 1, 1};
    MathSmoothDampValue2 tint{1, {}, {}, {}};
    MathSmoothDampValue3 tintColor{1, {}, {}, {}};
    int32_t created = 0;
};

Effects s_fx;
PostProcValues s_values{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 1}, {0, 1}, {1, 1, 1}};

// Scales each channel to 0..1 and drops alpha: 0xFF336699 gives 0.2, 0.4, 0.6.
MathVec3 ColorOf(uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255, static_cast<float>((argb >> 8) & 0xFF) / 255,
            static_cast<float>(argb & 0xFF) / 255};
}

}  // namespace

void PostProcCreate() {
    s_values.enabled = 0;
    s_values.allowedMask = 0;
    const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(nullptr, METRIC_VIDEO_MEMORY);
    if ((caps & CAPS_CHECKED) == CAPS_NEEDED && memory >= MIN_VIDEO_MEMORY) {
        s_values.enabled = -1;
        s_values.allowedMask = 0xFFFFFFFF;
        IPostProcChainSetUp(CHAIN_TARGETS);
    }
    s_fx.created = 1;
}

void PostProcDestroy() {
    IPostProcChainRelease();
    PostProcReset();
    s_values.allowedMask = 0;
    s_values.enabled = 0;
    s_fx.created = 0;
}

int PostProcIsEnabled() {
    return s_fx.created;
}

// The smoothed records keep their old contents; clearing smoothFlags is enough, because each
// setter reseeds a record whose flag is clear. The computed amounts in s_values change only at the
// next update.
void PostProcReset() {
    s_fx.fade.value = 0;
    s_fx.fade.target = 0;
    s_fx.bloomBase = 0;
    s_values.bloomAddSmooth = 0;
    s_fx.motionBase = {0, 1};
    s_fx.tintBase = {0, 1};
    s_fx.tintColorBase = {1, 1, 1};
    s_values.smoothFlags = 0;
}

void PostProcSetFadeIn(float time) {
    // A smoothing time of 0 would divide by zero in the damping: the fade
    // is complete at once, as a fade-out of time 0 is.
    if (time != 0) {
        // The value is left where it is, so reversing a half-finished fade-out goes on from there
        // without a jump.
        s_fx.fade.smoothTime = time;
        s_fx.fade.target = 1;
    } else {
        s_fx.fade.value = 1;
        s_fx.fade.target = 1;
        s_fx.fade.velocity = 0;
    }
}

void PostProcSetFadeOut(float time) {
    if (time != 0) {
        s_fx.fade.smoothTime = time;
        s_fx.fade.target = 0;
    } else {
        s_fx.fade.value = 0;
        s_fx.fade.target = 0;
    }
}

void PostProcSetBloom(float amount, uint32_t mode) {
    s_fx.bloomBase = amount;
    s_values.bloomAddSmooth = mode;
}

void PostProcSetBloomTarget(float amount) {
    s_fx.bloom.target = amount;
    // A first call eases away from the base: with base 0.2 and target 1 it starts at 0.2. Later
    // calls keep value and velocity.
    if (!(s_values.smoothFlags & POSTPROC_BLOOM)) {
        s_fx.bloom.value = s_fx.bloomBase;
        s_fx.bloom.velocity = 0;
    }
    s_values.smoothFlags |= POSTPROC_BLOOM;
}

void PostProcSetWave(float amplitude, float frequency, float speed) {
    s_fx.wave.target = {amplitude, frequency, speed};
    if (!(s_values.smoothFlags & POSTPROC_WAVE)) {
        // Frequency and speed start at their targets, so only the amplitude grows in.
        s_fx.wave.value = {0, frequency, speed};
        s_fx.wave.velocity = {0, 0, 0};
        s_values.wavePhase = 0;
    }
    s_values.smoothFlags |= POSTPROC_WAVE;
}

void PostProcSetMotionBlur(float amount, float zoom) {
    s_fx.motion.target = {amount, zoom};
    if (!(s_values.smoothFlags & POSTPROC_MOTION_BLUR)) {
        s_fx.motion.value = s_fx.motion.target;
        s_fx.motion.velocity = {0, 0};
    }
    s_values.smoothFlags |= POSTPROC_MOTION_BLUR;
}

void PostProcSetTint(float strength, uint32_t color, float saturation) {
    s_fx.tint.target = {strength, saturation};
    s_fx.tintColor.target = ColorOf(color);
    // The record starts at its target because the fade already brings the tint in from the base.
    if (!(s_values.smoothFlags & POSTPROC_TINT)) {
        s_fx.tint.value = s_fx.tint.target;
        s_fx.tint.velocity = {0, 0};
        s_fx.tintColor.value = s_fx.tintColor.target;
        s_fx.tintColor.velocity = {0, 0, 0};
    }
    s_values.smoothFlags |= POSTPROC_TINT;
}

void PostProcSetTintNow(float strength, uint32_t color, float saturation) {
    s_fx.tintBase = {strength, saturation};
    s_fx.tintColorBase = ColorOf(color);
}

void PostProcUpdate(float dt) {
    PostProcValues& v = s_values;
    v.activeMask = 0;
    MathSmoothDamp(&s_fx.fade, dt);
    // Both conditions are needed: a fade-in that has just begun also has a value near 0, but its
    // target is 1.
    if (s_fx.fade.value <= THRESHOLD && s_fx.fade.target <= 0) {
        v.bloom = s_fx.bloomBase;
        v.motionBlur = s_fx.motionBase;
        v.tint = s_fx.tintBase;
        v.smoothFlags = 0;
        v.tintColor = s_fx.tintColorBase;
    } else {
        MathSmoothDamp(&s_fx.fade, dt);
        const float fade = s_fx.fade.value;
        if (v.smoothFlags & POSTPROC_WAVE) {
            MathSmoothDamp3(&s_fx.wave, dt);
            // Adding up speed times dt keeps the phase continuous when the speed changes.
            v.wavePhase += s_fx.wave.value.z * dt;
        }
        if (v.smoothFlags & POSTPROC_BLOOM) {
            MathSmoothDamp(&s_fx.bloom, dt);
            v.bloom = s_fx.bloomBase + (s_fx.bloom.value - s_fx.bloomBase) * fade;
        } else {
            v.bloom = s_fx.bloomBase;
        }
        if (v.smoothFlags & POSTPROC_MOTION_BLUR) {
            MathSmoothDamp2(&s_fx.motion, dt);
            MathLerp2(&v.motionBlur, s_fx.motionBase, s_fx.motion.value, fade);
        } else {
            v.motionBlur = s_fx.motionBase;
        }
        if (v.smoothFlags & POSTPROC_TINT) {
            MathSmoothDamp2(&s_fx.tint, dt);
            MathSmoothDamp3(&s_fx.tintColor, dt);
            MathLerp2(&v.tint, s_fx.tintBase, s_fx.tint.value, fade);
            // The colour eases from its own last value, not from the base.
            const MathVec3& c = s_fx.tintColor.value;
            // Each update covers the fade's share of the remaining gap: at fade 0.5 a channel
            // going from 1 to 0 passes 0.5, then 0.25.
            v.tintColor = {v.tintColor.x + (c.x - v.tintColor.x) * fade,
                           v.tintColor.y + (c.y - v.tintColor.y) * fade,
                           v.tintColor.z + (c.z - v.tintColor.z) * fade};
        } else {
            v.tint = s_fx.tintBase;
            v.tintColor = s_fx.tintColorBase;
        }
    }
    v.fade = s_fx.fade.value;
    v.waveAmplitude = s_fx.wave.value.x * s_fx.fade.value;
    v.waveFrequency = s_fx.wave.value.y;
    if (v.bloom > THRESHOLD)
        v.activeMask |= POSTPROC_BLOOM;
    if (v.motionBlur.x > THRESHOLD)
        v.activeMask |= POSTPROC_MOTION_BLUR;
    if (v.tint.x > THRESHOLD || v.tint.y < 0.98f)
        v.activeMask |= POSTPROC_TINT;
}

const PostProcValues& PostProcGetValues() {
    return s_values;
}
