// The character model of the pre-game screens: a character drawn from its
// summary (appearance, items, body parts), placed in a scene, animated, and
// asked for its heights and link points. Reference counted: created with one
// reference; the last UichmodelRelease frees it. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "game/ui/char/uicharsummary.h"

struct Uichmodel;

Uichmodel* UichmodelCreate();
void UichmodelAddRef(Uichmodel* model);
void UichmodelRelease(Uichmodel* model);

void UichmodelSetPlacement(Uichmodel* model, const MathVec3& position, const MathVec3& facing);
void UichmodelPlaySequence(Uichmodel* model, uint32_t sequence, bool loop, uint32_t flags);
void UichmodelUpdate(Uichmodel* model);
// The look of a summary (null: none).
void UichmodelSetAppearance(Uichmodel* model, const UiCharSummary* summary);
// Dresses the model in the chapter's basic outfit for its profession.
struct UichmodelOutfit {
    uint32_t chapter;
    uint32_t dye;
};
void UichmodelEquipStarterItems(Uichmodel* model, const UichmodelOutfit& outfit);
void UichmodelEquipItem(Uichmodel* model, uint32_t part, uint32_t dyes);
void UichmodelAddBodyPart(Uichmodel* model, uint32_t part);
void UichmodelClearItems(Uichmodel* model);
void UichmodelRestartAnimation(Uichmodel* model);
void UichmodelSetItemSlot(Uichmodel* model, uint32_t a, uint32_t b);
void UichmodelAdvance(Uichmodel* model, float seconds);
// Appends the model's graphics models for the time to the list.
void UichmodelGetModels(Uichmodel* model, float seconds, TArray<HGrModel>* list);
// The two further heights of the model (the standing and the full height);
// both 0 until the model has its body.
void UichmodelGetSizeRange(Uichmodel* model, float out[2]);
float UichmodelGetAnimScale(Uichmodel* model);
void UichmodelQueryModel(Uichmodel* model, uint32_t key, TArray<MathVec3>* positions,
                              TArray<MathVec3>* directions);
