// Composites behind handles: player composites ("HCompositePlayer") and
// monster composites ("HComposite"), both opened with the access key
// 'comp'. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/composite/cpstex.h"

HANDLE_DECLARE(HComposite);

constexpr uint32_t COMPOSITE_HANDLE_KEY = 0x636F6D70;  // 'comp'
// The kind CompositeGetKind gives an id that names no record.
constexpr uint32_t COMPOSITE_KIND_NONE = 20;

// A player composite of an appearance word; *model (when given) gets a new
// handle of its model, *scale (when given) its scale.
HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel* model, float* scale);
// A monster composite from a skeleton or model file and a geometry file (0:
// none); *scale (when given) is 1.
HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t geometryFileId,
                                  const float position[3], HModel* model, float* scale);

// A new handle of the composite's model ("composite").
HModel CompositeGetModel(HComposite composite);
// A new appearance word for a player composite; 1 when applied or
// unchanged, 0 when race, sex or profession differ.
int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale);
// An item composite with a colour word and dye byte on a player composite.
void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye);
void CompositeClearItems(HComposite composite);
uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot);
HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot);
uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot);
// Player composites: base mask = (mask & ~clearBase) | setBase; items alike.
void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase,
                            uint32_t setItem, uint32_t clearItem);
void CompositeSetTabard(HComposite composite, const CompositeCape* cape, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeClearTabard(HComposite composite);

// The data table's answers: an item composite's geometry for a sex; the
// kind of an id (COMPOSITE_KIND_NONE for 0 or an id beyond the table);
// whether an id has a kind and profession.
uint32_t CompositeGetGeometry(uint32_t compositeId, uint32_t sex);
uint32_t CompositeGetKind(uint32_t compositeId);
int CompositeIsKindForProfession(uint32_t compositeId, uint32_t profession, uint32_t kind);
// A new empty emblem texture at a resolution (0 or 1).
HGrTexture CompositeCreateTabardTexture(uint32_t resolution);
