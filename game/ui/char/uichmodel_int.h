// The figure's services (composites, models, graphics handles, tables and
// the random source) behind one table, so tests can record what it asks.
#pragma once

#include "game/ui/char/uichmodel.h"

struct UichmodelEnv {
    HComposite (*createPlayer)(uint32_t appearance, const float position[3], HModel* model);
    int (*setAppearance)(HComposite composite, uint32_t appearance, float* scale);
    void (*setControlled)(HComposite composite);
    void (*equipItem)(HComposite composite, uint32_t itemId, uint32_t dye, uint32_t flags);
    void (*clearItems)(HComposite composite);
    void (*setSlot)(HComposite composite, uint32_t index, uint32_t value);
    void (*closeComposite)(HComposite composite);
    void (*closeModel)(HModel model);
    void (*getSequences)(HModel model, uint32_t hash, uint32_t* count, uint32_t* first);
    float (*sequenceLength)(HModel model, uint32_t index);
    void (*playSequence)(HModel model, uint32_t index, uint32_t flags);
    void (*setFade)(HModel model, uint8_t level);
    void (*draw)(HModel model, float seconds, TArray<HGrModel>* list);
    void (*place)(HModel model, const MathVec3& position, const MathVec3& direction);
    void (*setFlag)(HModel model, uint32_t flag, bool on);
    bool (*isValid)(HModel model);
    float (*animScale)(HModel model);
    void (*query)(HModel model, uint32_t key, TArray<MathVec3>* positions,
                  TArray<MathVec3>* directions);
    float (*height)(HModel model, uint32_t count, const HGrModel* models);
    HModel (*loadModel)(uint32_t fileId);
    void (*link)(HModel parent, HModel child);
    void (*unlink)(HModel parent, HModel child);
    HGrModel (*grDuplicate)(HGrModel model);
    void (*grClose)(HGrModel model);
    uint32_t (*random)();
    uint32_t (*paletteDye)(uint32_t index);  // ITEM_COLORS past the palette
    uint32_t (*starterItem)(uint32_t chapter, uint32_t profession, uint32_t type);
};

// Installs a table (null: the real services); the one before.
const UichmodelEnv* UichmodelSetEnv(const UichmodelEnv* env);
// Seeds the figure's random source.
void UichmodelSeedRandom(uint32_t seed);
// The figure's composite (null before its first appearance) and the number
// of figures alive.
HComposite UichmodelGetComposite(const Uichmodel* model);
uint32_t UichmodelGetLiveCount();
