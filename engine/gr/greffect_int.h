// Internal to the model effects: random ranges drawn from the effects'
// random source.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/gr/greffect.h"

// A random range {min, span}; it counts as set when min and span are not
// both 0.
struct GrRange {
    float min;
    float span;
};

// The range of a {min, max} pair; asserts "range.min <= range.max".
GrRange GrRangeFromMinMax(const GrMinMax& pair);
inline bool GrRangeIsSet(const GrRange& range) {
    return range.min != 0 || range.span != 0;
}

// The next random integer 0..32767.
int IGrEffectRand();

// min + rand() x span / 32767; exactly min (and no draw) when span is 0.
float GrRangeRandom(const GrRange& range);
// With min 0 a point of the ball of radius span; otherwise a random unit
// direction times GrRangeRandom.
MathVec3 GrRangeRandomVector(const GrRange& range);
// GrRangeRandomVector, turned to the normal's side.
MathVec3 GrRangeRandomHemisphere(const GrRange& range, const MathVec3& normal);

// The effects' vertex format, 0x109.
uint32_t IGrEffectGetFvf();

// Byte-wise interpolation of two ARGB colours, rounded to nearest.
inline uint32_t IGrEffectLerpColor(uint32_t a, uint32_t b, float f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float va = (float)((a >> shift) & 0xFF);
        const float vb = (float)((b >> shift) & 0xFF);
        out |= (uint32_t)MathRoundToUnsigned(va * (1 - f) + vb * f) << shift;
    }
    return out;
}

// Samples a keyed ramp at n ages 1 / rate apart: before the first key the
// first value, after the last the last value, linear between keys.
template <class T, class Lerp>
void IGrEffectSampleRamp(uint32_t n, float rate, uint32_t count, const float* time, const T* value,
                T* out, Lerp lerp) {
    float timeA = 0, timeB = time[0];
    T valueA = value[0], valueB = value[0];
    uint32_t key = 0;
    float age = 0;
    const float step = rate > 0 ? 1 / rate : 0;
    for (uint32_t j = 0; j < n; ++j) {
        while (timeB < age && key < count) {
            ++key;
            timeA = timeB;
            valueA = valueB;
            if (key < count) {
                timeB = time[key];
                valueB = value[key];
            }
        }
        float f;
        if (timeB <= timeA)
            f = 0;
        else if (timeB <= age)
            f = 1;
        else
            f = (age - timeA) / (timeB - timeA);
        out[j] = lerp(valueA, valueB, f);
        age += step;
    }
}

// With render flag 0x2000 each byte of the colour is halved.
inline uint32_t IGrEffectHalveColor(uint32_t color, uint32_t renderFlags) {
    return (renderFlags & 0x2000) ? (color >> 1) & 0x7F7F7F7F : color;
}
