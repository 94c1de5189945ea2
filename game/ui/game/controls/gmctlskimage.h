// The skill image: the square picture of one skill that every skill display
// of the client shows. All images share one icon texture cache, which the
// game's top frame holds while it exists, so that icons stay loaded between
// maps. Game thread only.
#pragma once

#include <cstdint>

struct GmCtlTextureCache;

// How many icons the cache keeps when a map is left.
constexpr uint32_t SKILL_IMAGE_ICONS_KEPT = 100;

// Adds one user of the shared icon cache; the first creates it.
void SkillImageCacheAcquire();
// Removes one user; the last destroys the cache, which must then hold no
// referenced icon.
void SkillImageCacheRelease();
// Frees the least recently shown unreferenced icons down to
// SKILL_IMAGE_ICONS_KEPT.
void SkillImageCacheTrim();
// Starts loading the icons of `count` archive file ids without taking a
// reference (a map's manifest names the skill icons it brought). A file id
// of 0 names no file and is skipped with a log line.
void SkillImagePrefetchIcons(uint32_t count, const uint32_t* iconFileIdFirst);
// The shared cache while it has a user, else null.
GmCtlTextureCache* SkillImageIconCache();
