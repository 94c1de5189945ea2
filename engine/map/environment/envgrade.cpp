// The environment's colour grading through the screen post-processing.
#include "engine/gr/grpostproc.h"
#include "engine/map/environment/envdata.h"

void EnvApplyColorGrading(const EnvValues& v, float elapsed) {
    // The record's saturation is how far the picture loses its colour (0:
    // none); the tint weighs the tint value, whose colour is the tint colour.
    const uint32_t color = 0xFF000000u | uint32_t(v.tintColor.r) << 16 | uint32_t(v.tintColor.g) << 8 | v.tintColor.b;
    PostProcSetTintNow(v.tintWeight * v.tintValue, color, 1.0f - v.saturation);
    PostProcUpdate(elapsed);
}
