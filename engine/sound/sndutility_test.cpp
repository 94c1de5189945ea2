#include <cstdint>

#include "engine/sound/snd_int.h"
#include "testsupport/vh_test.h"

namespace {

struct SndVolumeCase {
    float volume;
    int32_t millibels;
};
struct SndNameKeyCase {
    const char* name;
    uint32_t key;
};
struct SndLoadCase {
    uint32_t used;
    uint32_t budget;
    uint32_t elapsedMs;
    float factor;
};
#include "engine/sound/snd_vectors.inc"

// Known answers of tools/refs/gen_snd_vectors.py.
TEST(SndUtility, VolumesAndNameKeysFromTheReference) {
    for (const SndVolumeCase& c : SND_VOLUME_CASES)
        EXPECT_EQ(SndVolumeToMillibels(c.volume), c.millibels) << c.volume;
    for (const SndNameKeyCase& c : SND_NAME_KEY_CASES)
        EXPECT_EQ(SndNameKey(c.name), c.key) << c.name;
    EXPECT_EQ(SndNameKey("mission"), (uint32_t)SND_KEY_REQUEST);
    EXPECT_EQ(SndNameKey("asio"), (uint32_t)SND_KEY_ASIO);
    EXPECT_EQ(SndNameKey("winmm"), (uint32_t)SND_KEY_WINMM);
    EXPECT_EQ(SndNameKey("fastbuf"), (uint32_t)SND_KEY_FASTBUF);
}

TEST(SndUtility, VolumesOutsideZeroToOneAreFatal) {
    for (float volume : {-0.01f, 1.01f})
        EXPECT_ASSERTS(SndVolumeToMillibels(volume), "volume >= 0.0f && volume <= 1.0f");
}

// One step per update from a factor of 1, against the reference.
TEST(SndUtility, LoadFactorStepsFromTheReference) {
    float factor = 1.0f;
    for (const SndLoadCase& c : SND_LOAD_CASES) {
        factor = SndLoadFactorStep(factor, c.used, c.budget, c.elapsedMs);
        EXPECT_FLOAT_EQ(factor, c.factor) << c.used << " of " << c.budget << ", " << c.elapsedMs;
    }
}

TEST(SndUtility, TypeRampEndsAtItsTarget) {
    SndTypeScale scale = {0.5f, 1.0f, 0.0f, 1000, 2000, 0, true};
    // Half way: the master times the half-way scale.
    EXPECT_TRUE(SndTypeScaleStep(&scale, 1500));
    EXPECT_EQ(scale.result, SndVolumeToMillibels(0.25f));
    // At the end time it is still running; after it, the target holds.
    EXPECT_TRUE(SndTypeScaleStep(&scale, 2000));
    EXPECT_EQ(scale.result, -10000);
    EXPECT_FALSE(SndTypeScaleStep(&scale, 2001));
    EXPECT_EQ(scale.result, -10000);
    // A ramp over 0 ms ends at its first step.
    SndTypeScale instant = {1.0f, 0.0f, 0.5f, 300, 300, -10000, true};
    EXPECT_FALSE(SndTypeScaleStep(&instant, 300));
    EXPECT_EQ(instant.result, -602);
}

TEST(SndUtility, PcmFormat) {
    const SndWaveFormat format = SndMakePcmFormat(2, 44100);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.avgBytesPerSec, 176400u);
    EXPECT_EQ(format.bitsPerSample, 16);
}

}  // namespace
