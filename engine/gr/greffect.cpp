// Random ranges and the random source of the model effects.
#include "engine/gr/greffect.h"

#include <cstdlib>

#include "base/os/oserr.h"
#include "engine/gr/greffect_int.h"

namespace {

// The ranges below scale 15-bit random numbers (the client's C runtime has
// RAND_MAX 32767); a runtime with a larger RAND_MAX is cut to those bits,
// or the sphere sampling would never find a point inside.
int RuntimeRand() {
    return std::rand() & 0x7FFF;
}

int (*s_rand)() = RuntimeRand;

}  // namespace

void GrEffectSetTestHooks(const GrEffectTestHooks* hooks) {
    s_rand = hooks && hooks->rand ? hooks->rand : RuntimeRand;
}

int IGrEffectRand() {
    return s_rand();
}

GrRange GrRangeFromMinMax(const GrMinMax& pair) {
    ASSERT_TEXT(pair.min <= pair.max, "range.min <= range.max");
    return {pair.min, pair.max - pair.min};
}

float GrRangeRandom(const GrRange& range) {
    if (range.span == 0)
        return range.min;
    return range.min + (float)IGrEffectRand() * range.span / 32767.0f;
}

MathVec3 GrRangeRandomVector(const GrRange& range) {
    if (range.min == 0) {
        const float span = range.span;
        const float scale = 2 * span / 32767.0f;
        for (;;) {
            MathVec3 v;
            v.x = (float)IGrEffectRand() * scale - span;
            v.y = (float)IGrEffectRand() * scale - span;
            v.z = (float)IGrEffectRand() * scale - span;
            if (v.x * v.x + v.y * v.y + v.z * v.z <= span * span)
                return v;
        }
    }
    MathVec3 v;
    float lengthSq;
    do {
        v.x = (float)IGrEffectRand() * 2 / 32767.0f - 1;
        v.y = (float)IGrEffectRand() * 2 / 32767.0f - 1;
        v.z = (float)IGrEffectRand() * 2 / 32767.0f - 1;
        lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    } while (!(lengthSq > 0 && lengthSq <= 1));
    float length = lengthSq;
    MathFastSqrt(&length);
    const float scale = GrRangeRandom(range) / length;
    return {v.x * scale, v.y * scale, v.z * scale};
}

MathVec3 GrRangeRandomHemisphere(const GrRange& range, const MathVec3& normal) {
    MathVec3 v = GrRangeRandomVector(range);
    if (v.x * normal.x + v.y * normal.y + v.z * normal.z < 0)
        v = {-v.x, -v.y, -v.z};
    return v;
}

uint32_t IGrEffectGetFvf() {
    return GR_EFFECT_FVF;
}
