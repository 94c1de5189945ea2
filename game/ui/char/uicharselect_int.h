// The selection's list rules, apart from its frames (tests): the working
// list, the stored order of the slots and the three sort orders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gr/gr.h"
#include "game/net/cli/gcapi.h"

// A list entry: the slot it stands in (-1 not yet placed) and its
// character (all zero: an empty slot).
struct UiCharSelectListEntry {
    int32_t slot;
    GcCharSummary summary;
};

// An entry holds no character.
bool IUiCharSelectIsEmpty(const UiCharSelectListEntry& entry);

// Places the entries by the stored order (one character per slot index + 1,
// in name order): entry i takes slot stored[i] - 1 when that slot lies
// within the list and is still free; the entries left over take the lowest
// free slots in list order. False when the stored order was inconsistent (a
// slot beyond the list, or one named twice).
bool IUiCharSelectApplyOrder(std::vector<UiCharSelectListEntry>* list, const std::wstring& stored);
// The stored order of the list: slot + 1 of each entry in list order up to
// the first empty one.
std::wstring IUiCharSelectStoredOrder(const std::vector<UiCharSelectListEntry>& list);

// Sorts the characters by name, empty entries last, in place.
void IUiCharSelectSortByName(std::vector<UiCharSelectListEntry>* list);
// Sorts by slot index.
void IUiCharSelectSortBySlot(std::vector<UiCharSelectListEntry>* list);
// Sorts by kind: characters whose summary reads before those whose does not,
// PvP characters before the others, then by name; empty entries last.
void IUiCharSelectSortByKind(std::vector<UiCharSelectListEntry>* list);

// The working list: the listed characters (deletion mark 0) of `characters`
// by name, then empty entries up to slotCount, ordered by `sort` with the
// stored order. *storeAgain tells whether the stored order must be written
// again (order 0 only).
std::vector<UiCharSelectListEntry> IUiCharSelectBuildList(const std::vector<GcCharSummary>& characters,
                                                          uint32_t slotCount, uint32_t sort,
                                                          const std::wstring& stored, bool* storeAgain);

// The restriction text of a character whose chapter the account may not
// play (0 when it may): 459 with the chapter's name, 1260 above chapter 5,
// 85984 for chapter 0. pvmMask and pvpMask hold one bit per chapter.
uint32_t IUiCharSelectRestriction(uint32_t chapter, uint32_t isPvp, uint32_t primary, uint32_t pvmMask,
                                  uint32_t pvpMask, uint32_t* chapterOut);

// The card picture of a map (the default for a map outside the mission
// table or a summary that does not read): an index below 22.
uint32_t IUiCharSelectorPicture(bool valid, uint32_t mapId);

// The selector's render targets come from this maker (null restores
// GrTextureCreateRenderTarget); tests give one that fails.
using IUiCharSelectorTargetMaker = HGrTexture (*)(const uint32_t dims[2], uint32_t alpha);
void IUiCharSelectorSetTargetMaker(IUiCharSelectorTargetMaker maker);

// The strip behind the cards, along the selector's bottom edge: one picture
// (UI_CHARSELECTOR_STRIP_PICTURE_WIDTH wide) whose two ends keep 502
// pixels each and whose middle is stretched; below 1004 pixels each end
// takes half the width and there is no middle. Each part: screen x0..x1 and
// picture u0..u1. Returns the number of parts (2 or 3), left to right.
constexpr float UI_CHARSELECTOR_STRIP_END = 502.0f;
constexpr float UI_CHARSELECTOR_STRIP_PICTURE_WIDTH = 1024.0f;
struct IUiCharSelectorStripPart {
    float x0, x1, u0, u1;
};
uint32_t IUiCharSelectorStripParts(float width, IUiCharSelectorStripPart parts[3]);
