// Composite characters: models assembled at run time from parts (a
// skeleton, body parts chosen by the appearance word, item parts, held
// items, painted textures), reached through handles. Player composites are
// "HCompositePlayer", monster composites "HComposite"; both open with the
// access key 'comp', and a handle of another type is a program error. Game
// thread only.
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
// Item flags: an item carrying its own dye byte.
constexpr uint32_t COMPOSITE_ITEM_FLAG_DYE = 0x20000000;
// Part kinds that the pre-game scene shows only on request.
enum : uint32_t {
    COMPOSITE_PART_KIND_HEAD_OPTIONAL = 17,
    COMPOSITE_PART_KIND_CAPE_OPTIONAL = 19,
};

// Loads the composite data (archive file 13290), once at start-up; empties
// the texture caches and forgets the controlled player at the end of the
// game interface.
void CompositeLoadData();
void CompositeShutdown();
// Lets every pending composite finish its work (every rendered frame); with
// nothing pending it does nothing.
void CompositeFlushCache();

// The look of a player composite in 17 words: the appearance word, the
// number of entries, then per entry the composite id, the colour word and
// the dye of the items of the summary slots (equip slots 4, 2, 6, 3, 5)
// that show a composite id, packed in that order.
constexpr uint32_t COMPOSITE_SUMMARY_SLOTS = 5;
struct CompositeSummary {
    uint32_t appearance;
    uint32_t count;
    uint32_t compositeId[COMPOSITE_SUMMARY_SLOTS];
    uint32_t color[COMPOSITE_SUMMARY_SLOTS];
    uint32_t dye[COMPOSITE_SUMMARY_SLOTS];  // items with their own dye: 0 reads 43; else 0
};
static_assert(sizeof(CompositeSummary) == 17 * 4, "a composite summary is 17 words");

// A player composite of an appearance word; *model (when given) gets a new
// handle of its model, *scale (when given) its scale.
HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel* model, float* scale);
// A monster composite from a skeleton or model file and a geometry file (0:
// none); *scale (when given) is 1.
HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t geometryFileId,
                                  const float position[3], HModel* model, float* scale);

// The composite of the player's own character (null clears it); functions
// taking an optional composite use it for null.
void CompositeSetControlledPlayer(HComposite composite);
// The summary of a composite (null: the controlled player's); 0 with all
// words zero when there is none.
int CompositeGetSummary(HComposite composite, CompositeSummary* summary);

// A new handle of the composite's model ("composite").
HModel CompositeGetModel(HComposite composite);
// A new appearance word for a player composite (null: the controlled one);
// 1 when applied or unchanged, 0 when race, sex or profession differ.
int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale);
// Dresses an equip slot with an item (0 empties it) and a colour override.
void CompositeSetSlot(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t colorOverride);
// An item composite with a colour word and dye byte on a player composite
// (null: the controlled one); removing every item composite.
void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye);
void CompositeClearItems(HComposite composite);
// Re-reads an item's data into every composite slot that holds it.
void CompositeRefreshItem(uint32_t itemId);
uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot);
HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot);
uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot);
// Player composites: base mask = (mask & ~clearBase) | setBase; items alike.
void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase,
                            uint32_t setItem, uint32_t clearItem);
// The emblem: a guild cape (seven words; may be null) and/or a team colour.
void CompositeSetTabard(HComposite composite, const uint32_t* cape, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeClearTabard(HComposite composite);

// The data table's answers: an item composite's geometry for the controlled
// player's sex; the kind of an id (COMPOSITE_KIND_NONE for 0 or an id
// beyond the table); whether an id is an item composite (kind 14 and up);
// whether an id has a kind and profession.
uint32_t CompositeGetGeometry(uint32_t compositeId);
uint32_t CompositeGetKind(uint32_t compositeId);
int CompositeIsItem(uint32_t compositeId);
int CompositeIsKindForProfession(uint32_t compositeId, uint32_t profession, uint32_t kind);
// The composite ids of a part type (< 20) for a race and profession (< 11),
// *count of them (0 and null for none; an empty list falls back to the race
// of the profession's chapter).
const uint16_t* CompositeGetIdList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count);

// Appends to files (up to capacity) the archive files the composite ids
// need; the number of files (may exceed capacity). Ids of development
// parts add nothing.
uint32_t CompositeGetManifestFiles(uint32_t count, const uint32_t* ids, uint32_t* files,
                                   uint32_t capacity);
// The same for every composite id, images as their half-resolution files.
uint32_t CompositeGetAllManifestFiles(uint32_t* files, uint32_t capacity);

// Icon textures of models (the caller closes them): a model file's UI
// texture, dyed through its mask; a composite id (item flag 4) stands for
// its geometry for the controlled player's sex.
HGrTexture CompositeLoadUiTexture(uint32_t fileId);
HGrTexture CompositeLoadUiTextureByFlags(uint32_t id, uint32_t itemFlags);
HGrTexture CompositeLoadUiTextureDyed(uint32_t id, uint32_t itemFlags, uint32_t color, uint32_t dye);
HGrTexture CompositeLoadItemUiTexture(uint32_t itemId);

// Tabard pictures: a new empty emblem texture at a resolution (0 or 1), and
// painting a team colour and/or a guild cape (seven words; may be null)
// into one.
HGrTexture CompositeCreateTabardTexture(uint32_t resolution);
void CompositeBlitTexture(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const uint32_t* cape);
