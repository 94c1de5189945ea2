// Screen post-processing: full-screen effects over the rendered frame
// (bloom, a colour tint with saturation, a screen wave and a zooming motion
// blur), their smoothing toward the targets game code sets, and a global fade
// that scales every effect in and out. The render chain (grpostchain.h)
// draws each frame with the values computed here.
//
// All state is process-wide (one screen) and belongs to the game thread.
// The setters may be called whether or not post-processing was created;
// nothing is drawn through the chain without PostProcCreate on a device
// that qualifies.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/gr/grpostchain.h"

enum : uint32_t {
    // Smoothing flags: the effect's smoothed record is live.
    POSTPROC_BLOOM = 0x1,
    POSTPROC_WAVE = 0x2,
    POSTPROC_MOTION_BLUR = 0x4,
    POSTPROC_TINT = 0x8,
    // In the active mask, 0x2 means overlay models (set by the render step).
    POSTPROC_OVERLAYS = 0x2,
};

// Checks the current device (capability bits 0x84000 without 0x200, at
// least 32 MiB of video memory) and, when it qualifies, sets up the render
// chain with targets 1, 2 and 3. Created either way.
void PostProcCreate();
// Releases the chain's resources, resets every effect and forgets the
// device's qualification.
void PostProcDestroy();
// Whether PostProcCreate ran (not whether the device qualified).
int PostProcIsEnabled();
// Every effect back to neutral; the render resources stay.
void PostProcReset();

// The fade that weights every effect: in (target 1) or out (target 0) over
// the smoothing time; a fade-out of 0 ends the effects at the next update.
void PostProcSetFadeIn(float time);
void PostProcSetFadeOut(float time);

// Bloom without smoothing and fade (mode 1: the screen-blended combine with
// half the fallback brightening), and its smoothed target.
void PostProcSetBloom(float amount, uint32_t mode);
void PostProcSetBloomTarget(float amount);
// Screen wave targets; the first call starts at amplitude 0 and phase 0.
void PostProcSetWave(float amplitude, float frequency, float speed);
// Motion-blur targets (amount, zoom); the first call starts there.
void PostProcSetMotionBlur(float amount, float zoom);
// Tint targets: strength, colour (ARGB; alpha unused) and saturation; the
// first call starts there. The Now form sets the unsmoothed base.
void PostProcSetTint(float strength, uint32_t color, float saturation);
void PostProcSetTintNow(float strength, uint32_t color, float saturation);

// Advances the smoothing by dt seconds and decides the active effects.
void PostProcUpdate(float dt);

// What the render chain reads (and tests look at).
struct PostProcValues {
    uint32_t activeMask;     // POSTPROC_BLOOM | POSTPROC_MOTION_BLUR | POSTPROC_TINT
    uint32_t allowedMask;    // all bits when the device qualified, else 0
    uint32_t smoothFlags;    // POSTPROC_* records that are live
    uint32_t bloomAddSmooth;
    int32_t enabled;         // -1 when the device qualified, else 0
    float fade;
    float bloom;             // bloom amount
    float waveAmplitude;     // amplitude x fade
    float waveFrequency;
    float wavePhase;
    MathVec2 motionBlur;     // amount, zoom
    MathVec2 tint;           // strength, saturation
    MathVec3 tintColor;
};
const PostProcValues& PostProcGetValues();
