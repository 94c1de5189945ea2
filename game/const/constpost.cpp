// The post-processing presets.
#include "game/const/constpost.h"

#include "base/os/oserr.h"

const ConstPostPreset* ConstPostGetPreset(uint32_t preset) {
    // An unsigned index needs no lower check: -1 arrives as 4294967295 and fails.
    ASSERT_TEXT(preset < CONST_POST_PRESETS, "preset < CONST_POST_PRESETS");
    return &s_postPresets[preset];
}
