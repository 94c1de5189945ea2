// What the model system's stand-ins (engine/model/modelstandin.cpp) keep,
// for tests: the texture detail, and whether material sets count as ready.
#pragma once

#include <cstdint>

#include "engine/model/model.h"

// The texture detail back to 0, material sets ready again.
void ModelStandInReset();
uint32_t ModelStandInGetTextureDetail();
// While false, material sets count as not ready: models wait to be shown
// and fade in once it is true again.
void ModelStandInSetTexturesReady(bool ready);
