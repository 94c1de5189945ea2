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
