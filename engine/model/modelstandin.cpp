// The model system before it exists: its switches are only logged
// ("Stand-in: ..."). Models are small records that remember where they were
// placed, how often they were drawn and which sequence they play; each draw
// lists one graphics model of the model's own (a unit quad built on its
// first draw) with the current view attached.
// Link points are what a test scripts (engine/model/modelstandin.h).
#include "engine/model/modelstandin.h"

#include "engine/model/mdlfile.h"

#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"

struct ModelObject {
    ModelStandInInfo info;
    HGrModel graphics;  // built on the first draw
};

namespace {

struct LinkPoint {
    uint32_t fileId;
    uint32_t key;
    MathVec3 position;
    MathVec3 direction;
};

std::vector<LinkPoint> s_linkPoints;
std::vector<uint32_t> s_noGraphics;
std::vector<ModelObject*> s_models;
uint32_t s_textureDetail;
MathVec3 s_lightDir;
MathVec3 s_viewEye, s_viewDir;

}  // namespace

void ModelSetQuality(uint32_t quality) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetQuality(%u)", quality);
}

void ModelSetUpdatesEnabled(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetUpdatesEnabled(%u)", on);
}

void ModelSetVisibilityEnabled(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetVisibilityEnabled(%u)", on);
}

void ModelShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelShutdown()");
    ModelFileFlushAll();
}

bool ModelDecompress(uint32_t fileId, uint32_t bytes, const void*, void*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelDecompress(%u, %u)", fileId, bytes);
    return false;
}

void ModelImpostorConfigure() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorConfigure()");
}

void ModelImpostorFlush() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorFlush()");
}

void ModelEffectsLoad(uint32_t fileId, uint32_t flags) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelEffectsLoad(%u, %u)", fileId, flags);
}

HModel ModelCreate(const wchar_t* fileName, const MathVec3*, uint32_t flags, const HGrTexture*) {
    ASSERT_TEXT(fileName, "fileName");
    uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelCreate(%u, %#x)", fileId, flags);
    ModelObject* model = new ModelObject{};
    model->info.fileId = fileId;
    model->info.flags = flags;
    model->info.facing = {0, 1, 0};
    model->info.scale = 1;
    s_models.push_back(model);
    return model;
}

void ModelRelease(HModel model) {
    if (!model)
        return;
    for (size_t i = 0; i < s_models.size(); ++i) {
        if (s_models[i] == model) {
            s_models.erase(s_models.begin() + (long)i);
            break;
        }
    }
    if (model->graphics)
        HandleClose(model->graphics);
    delete model;
}

void ModelDraw(HModel model, float, TArray<HGrModel>* list, uint32_t) {
    ASSERT(model);
    ++model->info.drawCount;
    if (!list)
        return;
    for (uint32_t fileId : s_noGraphics) {
        if (fileId == model->info.fileId)
            return;
    }
    if (!model->graphics) {
        static const float unit[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        const GrColor white = {0xffffffff};
        HGrMaterial material = GrBuildMaterialColor(&white, 0x3e0, 0);
        model->graphics = GrBuildQuadModel(unit, 0, 1, material);
        HandleClose(material);
    }
    if (!model->graphics)
        return;
    // Listed models carry the view they are drawn in, as the model system's do.
    GrModelAttachView(model->graphics);
    list->Add(HandleDuplicate(model->graphics));
}

void ModelPlaySequence(HModel model, uint32_t sequence, uint32_t flags) {
    ASSERT(model);
    model->info.sequence = sequence;
    model->info.sequenceFlags = flags;
    ++model->info.sequencePlays;
}

void ModelUpdate(float) {}

void ModelSetPositionDir(HModel model, const MathVec3& position, const MathVec3& facing) {
    ASSERT(model);
    model->info.position = position;
    model->info.facing = facing;
}

void ModelSetScale(HModel model, float scale) {
    ASSERT(model);
    ASSERT_TEXT(scale > 0 && scale < 10000, "scale > 0 && scale < 10000");
    model->info.scale = scale;
}

void ModelSetLightDir(const MathVec3& direction) {
    s_lightDir = direction;
}

void ModelPushView(const MathVec3& eye, const MathVec3& direction) {
    s_viewEye = eye;
    s_viewDir = direction;
}

void ModelSetTextureOverride(HModel model, uint32_t slot, HGrTexture texture) {
    ASSERT(model);
    ASSERT(slot < 6);
    model->info.textureOverride[slot] = texture;
}

void ModelGetLinkPoints(HModel model, uint32_t key, TArray<MathVec3>* positions,
                        TArray<MathVec3>* directions) {
    ASSERT(model);
    for (const LinkPoint& point : s_linkPoints) {
        if (point.fileId != model->info.fileId || point.key != key)
            continue;
        positions->Add(point.position);
        if (directions)
            directions->Add(point.direction);
    }
}

void ModelSetTextureDetail(uint32_t level) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetTextureDetail(%u)", level);
    s_textureDetail = level;
}

void ModelStandInReset() {
    s_linkPoints.clear();
    s_noGraphics.clear();
    s_textureDetail = 0;
    s_lightDir = {};
    s_viewEye = {};
    s_viewDir = {};
}

void ModelStandInAddLinkPoint(uint32_t fileId, uint32_t key, const MathVec3& position,
                              const MathVec3& direction) {
    s_linkPoints.push_back({fileId, key, position, direction});
}

void ModelStandInSetNoGraphics(uint32_t fileId) {
    s_noGraphics.push_back(fileId);
}

uint32_t ModelStandInCount() {
    return (uint32_t)s_models.size();
}

bool ModelStandInFind(uint32_t fileId, ModelStandInInfo* info) {
    for (const ModelObject* model : s_models) {
        if (model->info.fileId == fileId) {
            *info = model->info;
            return true;
        }
    }
    return false;
}

uint32_t ModelStandInGetTextureDetail() {
    return s_textureDetail;
}

MathVec3 ModelStandInGetLightDir() {
    return s_lightDir;
}

void ModelStandInGetView(MathVec3* eye, MathVec3* direction) {
    *eye = s_viewEye;
    *direction = s_viewDir;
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
