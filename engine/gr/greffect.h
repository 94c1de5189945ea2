// What the model effects share (particle clouds, lightning and streaks):
// their vertex record, random ranges and the one random source they draw
// from.
#pragma once

#include <cstdint>

// A range as callers give it; max must not be below min (caller fault).
struct GrMinMax {
    float min;
    float max;
};

// The vertex every effect writes (format 0x109: position, diffuse, one
// texture-coordinate pair).
struct GrEffectVertex {
    float x, y, z;
    uint32_t diffuse;  // ARGB
    float u, v;
};
static_assert(sizeof(GrEffectVertex) == 24);

constexpr uint32_t GR_EFFECT_FVF = 0x109;

// Test seam: rand draws the effects' random integers 0..32767 (null: the C
// runtime's rand). Null hooks restore the runtime's.
struct GrEffectTestHooks {
    int (*rand)();
};
void GrEffectSetTestHooks(const GrEffectTestHooks* hooks);
