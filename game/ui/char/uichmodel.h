// The animated figure of one character on the select and creation screens:
// a player composite built from the appearance word and items, the model it
// yields, an optional linked model, seven lists of idle and gesture
// sequences, a fade and an idle animation that starts at a random point.
// Reference counted: created with one reference; UichmodelDestroy drops one
// and the last destroys the figure. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/composite/composite.h"

struct Uichmodel;

constexpr uint32_t UICHMODEL_SEQUENCE_LISTS = 7;
// The list played when the figure gets a model, and the fallback of an empty
// list.
constexpr uint32_t UICHMODEL_SEQUENCE_IDLE = 1;

Uichmodel* UichmodelCreate();
void UichmodelAddRef(Uichmodel* model);
void UichmodelDestroy(Uichmodel* model);

// A new appearance word: taken in place by the composite when it can (the
// composite's result), else a new composite and model (1).
int UichmodelSetAppearance(Uichmodel* model, uint32_t appearance);
// Makes the figure's composite the controlled player's (item and dye
// previews apply to it).
void UichmodelSetCurrent(Uichmodel* model);
void UichmodelEquipItem(Uichmodel* model, uint32_t itemId, uint32_t dye, uint32_t flags);
// A body part of the composite (a part id of the figure's profession).
void UichmodelAddBodyPart(Uichmodel* model, uint32_t part);
void UichmodelClearItems(Uichmodel* model);
// The chapter's starter items of the figure's profession in a dye (a random
// palette dye when the palette does not hold it).
void UichmodelEquipStarterItems(Uichmodel* model, uint32_t chapter, uint32_t dye);
void UichmodelSetItemSlot(Uichmodel* model, uint32_t value, uint32_t index);

// One frame: fades, advances the time and draws the model into the frame's
// list (appended to out when given); nothing is drawn at alpha 0.
void UichmodelUpdate(Uichmodel* model, float seconds, TArray<HGrModel>* out);
void UichmodelGetModels(Uichmodel* model, TArray<HGrModel>* out);
void UichmodelQueryModel(Uichmodel* model, uint32_t key, TArray<MathVec3>* positions,
                         TArray<MathVec3>* directions);
// The heights of the smallest and largest body size (out[0], out[1]) and the
// figure's height now; all 0 before the figure was drawn once.
void UichmodelGetSizeRange(Uichmodel* model, float out[2], float* height);
float UichmodelGetAnimScale(Uichmodel* model);
// Attaches a model file to the figure; one that does not load is dropped.
void UichmodelLinkModel(Uichmodel* model, uint32_t fileId);
void UichmodelSetVisible(Uichmodel* model, bool visible);
void UichmodelApplyVisibility(Uichmodel* model);
// Restarts the idle animation at a random point on the next update.
void UichmodelRestartAnimation(Uichmodel* model);
void UichmodelSetPlacement(Uichmodel* model, const MathVec3& position, const MathVec3& direction);
// The fade's target alpha (0..1).
void UichmodelSetFade(Uichmodel* model, float alpha);
void UichmodelSetSequences(Uichmodel* model, uint32_t list, uint32_t count, const uint32_t* hashes);
void UichmodelPlaySequence(Uichmodel* model, uint32_t list, uint32_t blendFlags);
