// The skill icon texture cache: one texture per archive icon file, shared by
// every skill image on screen, counted by its users and kept in a
// least-recently-used order so that icons whose images went away stay loaded
// until a trim needs their place. Game thread only; no locks.
//
// Misuse (releasing or getting a file id that is not held, destroying the
// cache while an icon is still referenced) is a fatal assertion. A file
// missing from the archive is no failure: its texture exists and fills when
// the graphics layer has loaded it.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

struct GmCtlTextureCache;
struct GmCtlTextureRecord;

// What every icon is converted into on load, when the device needs it.
struct GmCtlTextureFormat {
    uint32_t format;  // GR_FORMAT_* of the graphics layer
    uint32_t width;
    uint32_t height;
};

// An empty cache with no conversion format.
GmCtlTextureCache* GmCtlTextureCacheCreate();
// Frees every record, oldest first; each must be unreferenced.
void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache);

// Finds or loads the icon of fileId and takes one reference. With `texture`
// the caller also gets a new handle (it closes it) and the record becomes the
// most recently used; without it the order stays as it was.
void GmCtlTextureCacheAddRef(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture);
// A new handle of a referenced record's texture (the caller closes it); the
// record becomes the most recently used.
void GmCtlTextureCacheGet(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture);
// Gives back one reference; the record stays cached.
void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, uint32_t fileId);
// Finds or loads the icon of fileId without taking a reference: starts the
// load of an icon ahead of need.
GmCtlTextureRecord* GmCtlTextureCacheFind(GmCtlTextureCache* cache, uint32_t fileId);
// Copies the conversion format (null: none) for the icons loaded from now on.
void GmCtlTextureCacheSetFormat(GmCtlTextureCache* cache, const GmCtlTextureFormat* format);
// Frees unreferenced records, least recently used first, until at most
// `limit` remain or only referenced ones are left.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t limit);

// What the cache holds, for its users' checks and the tests: the number of
// records; the file ids from the least to the most recently used (up to
// `capacity`, the return value is the full count); a record's references
// (0 when the file id is not cached); whether the file id is cached.
uint32_t GmCtlTextureCacheCount(const GmCtlTextureCache* cache);
uint32_t GmCtlTextureCacheOrder(const GmCtlTextureCache* cache, uint32_t* fileIds, uint32_t capacity);
uint32_t GmCtlTextureCacheReferences(const GmCtlTextureCache* cache, uint32_t fileId);
bool GmCtlTextureCacheHolds(const GmCtlTextureCache* cache, uint32_t fileId);
