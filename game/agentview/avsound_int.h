// The agent sounds' seam for tests: the files of a model's sequence (the
// tests' models are tokens) and the seed of the module's generator.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

struct AvSoundTestHooks {
    // Appends the sound files of the model's sequence key (ModelGetSequenceFiles).
    void (*sequenceFiles)(HModel model, uint32_t key, TArray<const wchar_t*>* files);
};
// Replaces the seam (null: the model system's own call).
void AvSoundSetTestHooks(const AvSoundTestHooks* hooks);

// Tests of the character views: while set, the hit, footstep, body,
// projectile and model sounds are only described to the recorder ("SoundHit
// 3 0x6 1 0 0 1", "SoundFootstep ...") and play nothing (null: they play).
void AvSoundSetRecorder(void (*record)(const char* line));

// Restarts the module's random sequence (hit choice, crowd chance, file
// choice) from a seed; AvSoundInit seeds it from the context generator.
void AvSoundSeedRandom(uint32_t seed);

// The hits counted in the window: for tests.
uint32_t AvSoundHitWindowTotal();
