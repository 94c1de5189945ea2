// The character model stand-in's script for tests: heights, scale and link
// points of new models, and what the callers did to each model.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/char/uichmodel.h"

// What a model went through.
struct UichmodelStandInInfo {
    uint32_t references;
    MathVec3 position, facing;
    uint32_t sequence;
    bool loop;
    bool hasAppearance;
    uint32_t appearance;
    uint32_t dressDefaultCount;
    UichmodelOutfit outfit;        // of the last default outfit
    std::vector<uint32_t> items;     // part ids added since the last clear
    std::vector<uint32_t> bodyParts;
    uint32_t clearCount;
    uint32_t values[2];
    uint32_t collectCount;
};

// Forgets the script: new models report heights (0, 0), scale 1, no link points.
void UichmodelStandInReset();
// Heights, scale and link points of the models created from now on.
void UichmodelStandInSetHeights(float first, float second);
void UichmodelStandInSetScale(float scale);
void UichmodelStandInAddLinkPoint(uint32_t key, const MathVec3& position, const MathVec3& direction);
// Changes the heights of one live model.
void UichmodelStandInSetModelHeights(Uichmodel* model, float first, float second);
// Models alive now, in creation order.
std::vector<Uichmodel*> UichmodelStandInLive();
const UichmodelStandInInfo& UichmodelStandInGetInfo(const Uichmodel* model);
