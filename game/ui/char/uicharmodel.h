// The character model of the pre-game screens: a character drawn from its
// summary (appearance, items, body parts), placed in a scene, animated, and
// asked for its heights and link points. Reference counted: created with one
// reference; the last UiCharModelRelease frees it. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "game/ui/char/uicharsummary.h"

struct UiCharModel;

UiCharModel* UiCharModelCreate();
void UiCharModelAddRef(UiCharModel* model);
void UiCharModelRelease(UiCharModel* model);

void UiCharModelPlace(UiCharModel* model, const MathVec3& position, const MathVec3& facing);
void UiCharModelPlaySequence(UiCharModel* model, uint32_t sequence, bool loop, uint32_t flags);
void UiCharModelUpdate(UiCharModel* model);
// The look of a summary (null: none).
void UiCharModelSetAppearance(UiCharModel* model, const UiCharSummary* summary);
// Dresses the model in the chapter's basic outfit for its profession.
struct UiCharModelOutfit {
    uint32_t chapter;
    uint32_t dye;
};
void UiCharModelDressDefault(UiCharModel* model, const UiCharModelOutfit& outfit);
void UiCharModelAddItem(UiCharModel* model, uint32_t part, uint32_t dyes);
void UiCharModelAddBodyPart(UiCharModel* model, uint32_t part);
void UiCharModelClearItems(UiCharModel* model);
void UiCharModelSetIdle(UiCharModel* model);
void UiCharModelSetValue(UiCharModel* model, uint32_t a, uint32_t b);
void UiCharModelAdvance(UiCharModel* model, float seconds);
// Appends the model's graphics models for the time to the list.
void UiCharModelCollect(UiCharModel* model, float seconds, TArray<HGrModel>* list);
// The two further heights of the model (the standing and the full height);
// both 0 until the model has its body.
void UiCharModelGetHeights(UiCharModel* model, float out[2]);
float UiCharModelGetScale(UiCharModel* model);
void UiCharModelGetLinkPoints(UiCharModel* model, uint32_t key, TArray<MathVec3>* positions,
                              TArray<MathVec3>* directions);
