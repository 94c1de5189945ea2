// The sound kit's device: CSndDevice over the sound kit (engine/sound/kit),
// every sound mixed in software. Each device buffer holds one kit sound
// (shared by its duplicates) and, once played, one kit channel.
#pragma once

#include <cstdint>

#include "engine/sound/kit/kit.h"
#include "engine/sound/snddev.h"

// The test seam: the kit's calls come from api (null: the kit itself).
void FmodDevSetApi(const KitApi* api);
// Sink mode: the next Init starts the kit without an output, and tests
// render its mix with KitSystemRender on FmodDevSystem().
void FmodDevSetSinkMode(bool on);
KitSystem* FmodDevSystem();
// The output the next Init starts the kit on in place of WinMM (null: WinMM).
void FmodDevSetOutput(const KitOutputBackend* backend);

// What the tests read of the device's state.
uint32_t IFmodDevEaxFound();
// The device report as last written ("" before the first), and a reset so
// that the next successful Init writes it again.
const char* IFmodDevReport();
void IFmodDevResetReport();
// The zeroed block that silent rings are made from.
const uint8_t* IFmodDevScratch();
constexpr uint32_t FMOD_DEV_SCRATCH_BYTES = 1411200;
