// The model stand-in's script for tests: link points by file, and what the
// callers did to the models.
#pragma once

#include <cstdint>

#include "engine/model/model.h"

// Forgets the scripted link points and the recorded globals.
void ModelStandInReset();
// Adds a link point to every model of the archive file created later.
void ModelStandInAddLinkPoint(uint32_t fileId, uint32_t key, const MathVec3& position,
                              const MathVec3& direction);

// Models of the archive file created later list no graphics model when
// drawn (as content that could not be built).
void ModelStandInSetNoGraphics(uint32_t fileId);

struct ModelStandInInfo {
    uint32_t fileId;
    uint32_t flags;
    MathVec3 position;
    MathVec3 facing;
    float scale;
    uint32_t drawCount;
    HGrTexture textureOverride[6];
    uint32_t sequence;       // the last sequence played
    uint32_t sequenceFlags;  // and its flags
    uint32_t sequencePlays;  // how many were played
};
// The live models (in creation order).
uint32_t ModelStandInCount();
// The first live model of the file; false when none.
bool ModelStandInFind(uint32_t fileId, ModelStandInInfo* info);
uint32_t ModelStandInGetTextureDetail();
MathVec3 ModelStandInGetLightDir();
void ModelStandInGetView(MathVec3* eye, MathVec3* direction);
