// The composites' texture caches: part images shared by file id across all
// composites (with low-resolution placeholders while a full image is not yet
// in the archive), and the hue-shifted skins of monster classes, made once
// per class. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

// Cache flags of CompositeTextureCacheGet.
enum : uint32_t {
    // The half-resolution image: file id + 1 alone, or with
    // COMPOSITE_CACHE_FULL the full file with its top level removed.
    COMPOSITE_CACHE_LOW = 1,
    // The full image; while the file is not in the archive, a placeholder
    // made from its half-resolution companion (file id + 1) when that one is.
    COMPOSITE_CACHE_FULL = 2,
};
// Low-resolution entries are kept under the file id with this bit.
constexpr uint32_t COMPOSITE_CACHE_LOW_KEY = 0x80000000u;

// A new handle (the caller closes it) of the part image of fileId (not 0,
// "fileId"), made on first use; *placeholder tells whether it is a
// placeholder that a later call may replace. A placeholder entry is
// replaced once its full file is in the archive and the full image is asked
// for again. A file not in the archive yet is logged and loads when it
// arrives.
HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t flags, bool* placeholder);

// The adjusted skin of a monster class: a new handle, or null when the
// class has none yet; and storing one (a handle of its own is kept).
HGrTexture CompositeHueCacheGet(uint32_t classId);
void CompositeHueCacheAdd(uint32_t classId, HGrTexture texture);

// Closes every texture of both caches and forgets them.
void CompositeTextureCacheClear();

// How many entries the part-image cache and the hue cache hold.
uint32_t CompositeTextureCacheCount();
uint32_t CompositeHueCacheCount();
