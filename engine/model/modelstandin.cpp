// The parts of the model system that come later, as the instances and the
// callers use them:
// - the textures' arrival: material sets count as ready unless a test
//   says not;
// - the texture caches and the model expansion: logged ("Stand-in: ...")
//   and otherwise nothing.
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
// Preloading, effects, textures and expansion.

uint32_t ModelStandInGetTextureDetail() {
    return ModelGetTextureDetail();
}

void ModelStandInReset() {
    ModelSetTextureDetail(0);
    s_texturesReady = true;
}

// --- Stand-in of the expansion of downloaded model files: it counts the
// call and gives the scripted result. The download code
// (game/download/dnexpand.h) declares it and the script alike.
struct ModelStandInBloat {
    bool result;
    unsigned calls;
};
extern ModelStandInBloat g_modelStandInBloat;
ModelStandInBloat g_modelStandInBloat = {true, 0};
bool ModelBloatFile(uint32_t, uint32_t, const void*, TArray<uint8_t>*);
bool ModelBloatFile(uint32_t, uint32_t, const void*, TArray<uint8_t>*) {
    return ++g_modelStandInBloat.calls, g_modelStandInBloat.result;
}
