// The model system's calls that the map needs and the model layer does not
// offer yet. Each is the least the map uses; the model layer takes them over
// (and mapmodelseam.cpp goes) when it comes.
#pragma once

#include <cstdint>

// Counter switch of the model texture system: 1 raises, 0 lowers.
void ModelSetTextureEnabled(uint32_t on);
