// Character previews outside the world (the character screens and the item
// windows): one shared pair of lights for every preview model, the dressing
// of a preview composite slot by slot, and the weapon stance that the
// wielded item gives the model. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"
#include "game/composite/composite.h"

// The preview lights are process-wide and counted: the first AddLights
// makes the light zone and its two directional lights (at half intensity
// while the model texture detail is reduced), the last ReleaseLights closes
// them. Releasing without a reference is a caller fault.
void UiCharModelAddLights();
void UiCharModelReleaseLights();
// Attaches the preview light zone to count models; needs a reference
// ("s_charLightRefCount") and a non-empty list ("count && models").
void UiCharModelApplyLights(uint32_t count, const HGrModel* models);

// Flags of UiCharModelSetSlot.
enum : uint32_t {
    UI_CHAR_MODEL_SLOT_EMPTY_4 = 0x1,       // empty slot 4 instead of dressing it
    UI_CHAR_MODEL_SLOT_RESTART = 0x2,        // restart the stance animation
    UI_CHAR_MODEL_SLOT_EMPTY_7 = 0x4,       // empty slot 7
    UI_CHAR_MODEL_SLOT_EMPTY_8 = 0x8,       // empty slot 8
};

// Dresses equipment slot `slot` of the composite with items[slot] (only an
// item the item client knows; else the slot is emptied) in dyes[slot]
// (0 without dyes). The hands (slots 0 and 1) are always dressed together:
// a two-handed main-hand item empties the off hand. Dressing a hand also
// sets the model's stance from the wielded item.
void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        uint32_t slot, uint32_t flags);

// Plays the stance animation of the item's type (item 0 or unknown: no
// type) on the model: the first letter of the type's stance string whose
// animation the model has, else the model's sequence 0. restart: the
// sequence restarts without blending; else a playing one keeps running.
void UiCharModelSetStance(HModel model, uint32_t itemId, bool restart);
