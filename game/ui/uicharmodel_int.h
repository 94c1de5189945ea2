// Internals of the character previews, for tests.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"

// The seam a test swaps (UiCharModelSetTestHooks); a null table or slot
// restores the real call.
struct UiCharModelTestHooks {
    // The sequences of an animation id in a model (ModelGetSequences).
    void (*getSequences)(HModel model, uint32_t id, uint32_t* seqCount, uint32_t* seqStartIndex);
    // In place of ModelSetSequence, when set.
    void (*setSequence)(HModel model, uint32_t seqIndex, uint32_t flags);
};
void UiCharModelSetTestHooks(const UiCharModelTestHooks* hooks);

// The stance string of an item type (7 letters, zero-padded to 12).
const char* IUiCharModelStance(uint32_t itemType);
// The animation id of a stance character.
uint32_t IUiCharModelStanceAnimation(char letter);

// The preview lights while they exist (null otherwise), and the references.
HGrLightZone IUiCharModelLightZone();
HGrLight IUiCharModelLight(uint32_t index);
uint32_t IUiCharModelLightRefCount();
// The intensity scale chosen when the lights were made.
float IUiCharModelLightScale();
