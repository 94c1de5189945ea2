// The composite stand-in's script for tests: which parts are items, their
// kinds and the archive files each part needs; the controlled player's summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/composite/composite.h"

// Forgets everything scripted (no items, kind 0, no files, no summary).
void CompositeStandInReset();
void CompositeStandInResetUiTextures();
// A part: whether it is an item, its kind and the one archive file it needs
// (0: none).
void CompositeStandInSetPart(uint32_t partId, bool item, uint32_t kind, uint32_t fileId);
// The controlled player's summary (null: none).
void CompositeStandInSetSummary(const CompositeSummary* summary);
// How many times the cache was flushed.
uint32_t CompositeStandInFlushCount();

// The item ids CompositeItemChanged received, oldest first; and forgetting them.
const std::vector<uint32_t>& CompositeStandInItemsChanged();
void CompositeStandInResetItemsChanged();

// UI textures of the composite system (icons). Until the composites render
// them, each is a one-colour texture (64 x 64, holding the 56 x 56 icon) whose colour follows from the
// arguments, so that different keys give different textures; null when the
// graphics layer makes none.
#include "engine/gr/gr.h"

// An item's icon: its file id, item flags and two appearance bytes.
HGrTexture CompositeBuildItemUiTexture(uint32_t fileId, uint32_t flags, uint8_t appearance0, uint8_t appearance1);
// A PvP item's or unlock's icon: file id, flags, a row value and an extra value.
HGrTexture CompositeBuildUiTexture(uint32_t fileId, uint32_t flags, uint32_t value, uint32_t extra);
// The colour the stand-in gives those arguments (item icons: value =
// appearance0 | appearance1 << 8, extra = 0xffffffff).
uint32_t CompositeStandInUiColor(uint32_t fileId, uint32_t flags, uint32_t value, uint32_t extra);
// How many UI textures were built since the last reset.
uint32_t CompositeStandInUiTextureCount();

// The slots CompositeSetSlot received, oldest first, and forgetting them.
struct CompositeStandInSlotCall {
    Composite* composite;
    uint32_t slot;
    uint32_t itemId;
    uint32_t dye;
};
const std::vector<CompositeStandInSlotCall>& CompositeStandInSlotCalls();
void CompositeStandInResetSlotCalls();

// --- Painting a guild cape or tabard into a texture until the composites
// paint: CompositeBlitTexture asserts "teamColorId || tabard" and records
// each call as a record (cape words, zeros for none; the team colour id;
// whether the cape was null) and as the line
// "Blit <slot> <cape words 0..6 or none> <team colour id>", oldest first.
// Tabard textures: how many were made. The resets forget the blits, and
// with them the texture count.
uint32_t CompositeStandInTabardTextureCount();
struct CompositeStandInBlit {
    uint32_t slot;
    uint32_t cape[7];
    bool noCape;
    uint32_t value;
};
const std::vector<CompositeStandInBlit>& CompositeStandInBlits();
const std::vector<std::string>& CompositeStandInBlitLines();
void CompositeStandInResetBlits();
void CompositeStandInResetTabards();
