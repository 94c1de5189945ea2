// The post-processing presets that the game masters' developer key steps
// through and UI message 0x10000034 picks (rows of constpostdata.cpp, which
// tools/tables/gen_rule_tables.py generates).
#pragma once

#include <cstdint>

constexpr uint32_t CONST_POST_PRESETS = 9;  // 0 is off

struct ConstPostPreset {
    float pairA, pairB;  // the motion blur's amount and zoom
    float waveAmount, waveRate, waveScale;
    float tintStrength;
    uint32_t tint;  // RGB
};

// The generated rows (constpostdata.cpp); read them through the accessor.
extern const ConstPostPreset s_postPresets[CONST_POST_PRESETS];

// Fatal for a preset of CONST_POST_PRESETS or more.
const ConstPostPreset* ConstPostGetPreset(uint32_t preset);
