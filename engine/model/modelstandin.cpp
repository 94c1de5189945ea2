// The parts of the model system that come later, as the instances and the
// callers use them:
// - the textures' arrival: material sets count as ready unless a test
//   says not;
// - sequences: ModelPlaySequence remembers what was asked for; nothing
//   advances, the blend weight is 0;
// - the pose: no bones; the action points are placed by the instance's
//   placement alone (the local position through the placement rows, the
//   direction the instance's forward);
// - impostors, preloading, the texture caches and the
//   model expansion: logged ("Stand-in: ...") and otherwise nothing.
#include "engine/model/modelstandin.h"

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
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
// Sequences and pose.

float ModelAdvanceSequences(ModelInstance*, ModelTime) {
    return 0.0f;
}

void ModelPose(ModelInstance* inst, float) {
    float r0[4], r1[4], r2[4];
    ModelInterpolateFrame(inst->m_position, inst->m_forward, inst->m_up, inst->m_scale, r0, r1, r2);
    const ModelSkeleton* skel = inst->m_skel;
    for (size_t i = 0; i < inst->m_actionPoints.size() && i * 24 + 24 <= skel->m_actionPoints.size(); ++i) {
        float l[3];
        memcpy(l, &skel->m_actionPoints[i * 24 + 4], sizeof l);
        ModelActionPoint& ap = inst->m_actionPoints[i];
        ap.position = {r0[0] * l[0] + r0[1] * l[1] + r0[2] * l[2] + r0[3],
                       r1[0] * l[0] + r1[1] * l[1] + r1[2] * l[2] + r1[3],
                       r2[0] * l[0] + r2[1] * l[1] + r2[2] * l[2] + r2[3]};
        ap.direction = inst->m_forward;
    }
}

void ModelPlaySequence(HModel model, uint32_t sequence, uint32_t flags) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    inst->m_standInSequence = sequence;
    inst->m_standInSequenceFlags = flags;
    ++inst->m_standInSequencePlays;
    inst->m_flags |= MODEL_FLAG_DIRTY;
}

// ---------------------------------------------------------------------------
// Impostors, preloading, effects, textures and expansion.

int ModelImpostorsEnabled() {
    return 0;
}

void ModelImpostorUpdate(ModelTime) {}

void ModelImpostorConfigure() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorConfigure()");
}

void ModelImpostorFlush() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorFlush()");
}

void ModelPreloadUpdate() {}

void ModelPreloadShutdown() {}

bool ModelDecompress(uint32_t fileId, uint32_t bytes, const void*, void*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelDecompress(%u, %u)", fileId, bytes);
    return false;
}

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
