// The composite characters' services that the client shell uses.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

// Loads the composite data (archive file 13290); frees it.
void CompositeLoadData();
void CompositeShutdown();

// A composite's appearance summary.
struct CompositeSummary {
    uint32_t appearance;  // packed appearance
    uint32_t profession;  // 0..10
    uint32_t partCount;   // at most COMPOSITE_SUMMARY_PARTS
    uint32_t parts[7];    // part ids
    uint32_t dyes[7];     // dye values, one per part
};
static_assert(sizeof(CompositeSummary) == 68, "a composite summary is 68 bytes");
enum : uint32_t { COMPOSITE_SUMMARY_PARTS = 7 };

// Part kinds that a summary shows only on request.
enum : uint32_t {
    COMPOSITE_PART_KIND_HEAD_OPTIONAL = 17,
    COMPOSITE_PART_KIND_CAPE_OPTIONAL = 19,
};

struct Composite;

// The controlled player's composite (null: none).
void CompositeSetControlledPlayer(Composite* composite);
// The summary of a composite (null: the controlled player's); false when
// there is none.
bool CompositeGetSummary(const Composite* composite, CompositeSummary* out);
// Whether a part id is an item composite.
bool CompositeIsItem(uint32_t partId);
// A part's kind.
uint32_t CompositeGetPartKind(uint32_t partId);
// Whether the part has a body-part path for the profession (appearance slot).
bool CompositeGetBodyPartPath(uint32_t partId, uint32_t profession, uint32_t slot);
// Lets the composites finish their pending work.
void CompositeFlushCache();
// Appends to out (up to capacity) the archive files that the parts need;
// the number of files the parts need (may exceed capacity).
uint32_t CompositeGetManifestFiles(uint32_t count, const uint32_t* partIds, uint32_t* out,
                                   uint32_t capacity);
// Appends to out (up to capacity) the archive files that every composite
// needs; the number of files (may exceed capacity).
uint32_t CompositeGetAllManifestFiles(uint32_t* out, uint32_t capacity);
// Refreshes the composite players that show the item (itemId non-zero).
void CompositeItemChanged(uint32_t itemId);

// Dresses one equipment slot of a composite with an item (0: empties the
// slot) in a dye.
void CompositeSetSlot(Composite* composite, uint32_t slot, uint32_t itemId, uint32_t dye);

// Tabard pictures for the UI: a composite texture (lowRes: the lower
// resolution), and the blit of a guild cape record (7 words; null: none)
// with a team colour id into it; slot is the resolution flag or the
// composite's slot. One of the cape and the colour id must be given.
HGrTexture CompositeCreateTexture(bool lowRes);
void CompositeBlitTexture(HGrTexture texture, uint32_t slot, const uint32_t* tabard, uint32_t teamColorId);
