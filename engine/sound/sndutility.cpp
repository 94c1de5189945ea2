// The sound system's arithmetic: volumes, name keys, the quality presets,
// type ramps and the load factor.
#include <cmath>

#include "base/os/oserr.h"
#include "engine/sound/snd_int.h"

namespace {

// The row number is the level, and the values fill the struct's fields by position, so a new field
// or a moved row changes what each level means. The row count must match the check in
// SndGetQualityPreset.
const SndQualityPreset s_qualityPreset[] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.970296f, 28},
    {8, 60, 150, 50, 6, 900.0f, 0.97437f, 36},
    {10, 40, 100, 0, 8, 576.0f, 0.978148f, 44},
    {12, 30, 50, 0, 10, 324.0f, 0.981627f, 60},
    {14, 20, 25, 0, 12, 144.0f, 0.984808f, 92},
};
static_assert(sizeof(s_qualityPreset) / sizeof(s_qualityPreset[0]) == 5);

float SndUtilityClamp01(float value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

}  // namespace

const SndQualityPreset& SndGetQualityPreset(uint32_t level) {
    ASSERT(level < 5);
    return s_qualityPreset[level];
}

int32_t SndVolumeToMillibels(float volume) {
    ASSERT_TEXT(volume >= 0.0f && volume <= 1.0f, "volume >= 0.0f && volume <= 1.0f");
    // Keeps the logarithm away from 0. The result jumps here: 0.01 gives about -4000, anything
    // below it -10000. Above, the fraction is cut towards zero, so 0.5 gives -602.
    if (volume < 0.01f)
        return -10000;
    const int32_t millibels = (int32_t)(2000.0 * std::log10((double)volume));
    return millibels > 0 ? 0 : millibels;
}

// Seven characters in 23 values each: letters that sound alike share a
// value (j and k, q and v, x and z) and anything but a lowercase letter
// counts as 0 with a multiplier of 1.
uint32_t SndNameKey(const char* name) {
    // An 'a' is also 0, so "a" and "" share a key, and so do "bc" and "b1c" (both 1 + 23 * 2 = 47
    // before the offset). The largest key, 23^7 - 1 + 0x30000000, still fits in 32 bits.
    ASSERT(name);
    uint32_t index[7] = {};
    uint32_t multiplier[7] = {1, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 7 && name[i]; ++i) {
        const char c = name[i];
        if (c < 'a' || c > 'z')
            continue;
        int32_t value = c - 'a';
        if (c >= 'k')
            value -= 1;
        if (c >= 'v')
            value -= 1;
        if (c == 'v')
            value -= 4;
        if (c >= 'z')
            value -= 1;
        if (c == 'z')
            value -= 1;
        index[i] = (uint32_t)value;
        multiplier[i] = 23;
    }
    uint32_t key = index[6];
    for (int i = 5; i >= 0; --i)
        key = index[i] + multiplier[i] * key;
    return 0x30000000u + key;
}

SndWaveFormat SndMakePcmFormat(uint16_t channels, uint32_t samplesPerSec) {
    SndWaveFormat format;
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSec = samplesPerSec;
    format.blockAlign = (uint16_t)(channels * 2);
    format.avgBytesPerSec = samplesPerSec * format.blockAlign;
    format.bitsPerSample = 16;
    format.extraBytes = 0;
    return format;
}

bool SndTypeScaleStep(SndTypeScale* scale, uint32_t now) {
    // Signed differences keep the ramp right when the millisecond counter wraps: from 0xFFFFFF00
    // to 0x100 the span is 512, and `now` at 0 is 256 into it, halfway. An empty or negative span
    // goes straight to the target, so nothing is divided by zero. At endMs itself the ramp still
    // counts as active.
    const int32_t span = (int32_t)(scale->endMs - scale->startMs);
    if ((int32_t)(now - scale->endMs) <= 0 && span > 0) {
        const int32_t into = (int32_t)(now - scale->startMs);
        const float t = (float)(into < 0 ? 0 : into) / (float)span;
        const float s = SndUtilityClamp01(scale->startScale + t * (scale->targetScale - scale->startScale));
        scale->result = SndVolumeToMillibels(SndUtilityClamp01(scale->master * s));
        scale->active = true;
    } else {
        scale->result = SndVolumeToMillibels(SndUtilityClamp01(scale->master * scale->targetScale));
        scale->active = false;
    }
    return scale->active;
}

float SndLoadFactorStep(float factor, uint32_t used, uint32_t budget, uint32_t elapsedMs) {
    float load;
    if (budget)
        load = SndUtilityClamp01((float)used / (float)budget);
    else
        load = used ? 1.0f : 0.0f;
    const float target = 1.0f - load;
    const float seconds = (float)elapsedMs / 1000.0f;
    // Within 0.1 of the target the factor rests, which stops it from swinging. It falls much
    // faster than it rises: from 1 at full load it loses 0.05 in 100 ms, while it regains at most
    // 0.03 a second.
    if (target > factor + 0.1f)
        factor += std::fmin(target - factor, 0.03f) * seconds;
    else if (target < factor - 0.1f)
        factor -= std::fmin(factor - target, 0.5f) * seconds;
    return SndUtilityClamp01(factor);
}
