// The model system's switches that the client shell uses.
#pragma once

#include <cstdint>

// The model detail quality.
void ModelSetQuality(uint32_t quality);
// Counter switches: 1 raises, 0 lowers. While the updates counter is
// non-zero, models are drawn at full detail.
void ModelSetUpdatesEnabled(uint32_t on);
void ModelSetVisibilityEnabled(uint32_t on);
void ModelShutdown();

// Impostors (flat stand-ins of far models): set up from the device, and
// dropped at the UI's end.
void ModelImpostorConfigure();
void ModelImpostorFlush();
// Loads the model effects of an archive file.
void ModelEffectsLoad(uint32_t fileId, uint32_t flags);
