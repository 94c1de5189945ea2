// The model system's switches that the client shell uses.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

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

// ---------------------------------------------------------------------------
// Models loaded from the archive. Game thread only.


struct ModelObject;
using HModel = ModelObject*;

// Flags of ModelCreate.
enum : uint32_t {
    MODEL_CREATE_DEFAULT = 0x22,
    MODEL_CREATE_BACKDROP = 0xA2,
};

// A model of an archive file (file id path); `vector` goes to the model
// builder; textures: six texture handles or null. A null file name is fatal
// ("fileName"). Released with ModelRelease.
HModel ModelCreate(const wchar_t* fileName, const MathVec3* vector, uint32_t flags,
                   const HGrTexture* textures);
void ModelRelease(HModel model);
// Animates the model to `seconds` and appends its graphics models to `list`,
// each a new reference that the caller closes.
void ModelDraw(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
// Plays sequence `sequence` of the model with the sequence flags.
void ModelPlaySequence(HModel model, uint32_t sequence, uint32_t flags);
// Advances the model time of every model by the elapsed seconds.
void ModelUpdate(float elapsed);
void ModelSetPositionDir(HModel model, const MathVec3& position, const MathVec3& facing);
// 0 < scale < 10000 ("scale > 0 && scale < 10000").
void ModelSetScale(HModel model, float scale);
// The global model light vector.
void ModelSetLightDir(const MathVec3& direction);
// The camera of the top model view: eye and view direction.
void ModelPushView(const MathVec3& eye, const MathVec3& direction);
// Replaces texture slot `slot` (below 6) of the model.
void ModelSetTextureOverride(HModel model, uint32_t slot, HGrTexture texture);
// Appends the position (and, when directions is not null, the direction) of
// every link point of the model with the key.
void ModelGetLinkPoints(HModel model, uint32_t key, TArray<MathVec3>* positions,
                        TArray<MathVec3>* directions);
// The texture detail level of every model.
void ModelSetTextureDetail(uint32_t level);
