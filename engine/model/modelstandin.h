// What the model system's stand-ins (engine/model/modelstandin.cpp) keep,
// for tests: whether material sets count as ready; and the texture detail
// (the real one, ModelGetTextureDetail) for the tests that read it here.
#pragma once

#include <cstdint>

#include "engine/model/model.h"

// The texture detail back to 0, material sets ready again.
void ModelStandInReset();
uint32_t ModelStandInGetTextureDetail();
// While false, material sets count as not ready: models wait to be shown
// and fade in once it is true again.
void ModelStandInSetTexturesReady(bool ready);
