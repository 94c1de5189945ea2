// The parts of the model system that come later, as the instances and the
// callers use them:
// - the textures' arrival: material sets count as ready unless a test
//   says not;
// - the texture caches: logged ("Stand-in: ...") and otherwise nothing.
#include "engine/model/modelstandin.h"

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/model/mdlinst.h"

#include <cstring>

namespace {

bool s_texturesReady = true;

}  // namespace

// ---------------------------------------------------------------------------
// Textures' arrival.

void ModelStandInSetTexturesReady(bool ready) {
    s_texturesReady = ready;
}

bool ModelStandInTexturesReady() {
    return s_texturesReady;
}

// ---------------------------------------------------------------------------
// Preloading, effects and textures.

uint32_t ModelStandInGetTextureDetail() {
    return ModelGetTextureDetail();
}

void ModelStandInReset() {
    ModelSetTextureDetail(0);
    s_texturesReady = true;
}
