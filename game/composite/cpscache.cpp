// The composites' texture caches.
#include "game/composite/cpscache.h"

#include <unordered_map>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"

namespace {

// Hands out textures for part images by file id and for class skins by class id, loading or
// building a part image the first time it is asked for. Both maps own one handle per entry and
// callers receive duplicates, so an entry can be replaced or cleared without touching a handle
// already given out. While a full image is not in the archive, a lookup can store an enlarged copy
// of its companion, marked as a placeholder, and a later full lookup swaps it for the real image.
struct CompositeCacheEntry {
    bool placeholder;
    HGrTexture texture;  // the cache's own handle
};

std::unordered_map<uint32_t, CompositeCacheEntry> s_partImages;
std::unordered_map<uint32_t, HGrTexture> s_monsterHues;

// A texture of twice the companion's size with one level more: level 0 the
// companion's top level scaled up, the others the companion's levels. Null
// when the companion is not there or does not decode.
HGrTexture CompositeCacheBuildPlaceholder(uint32_t companionId) {
    wchar_t path[4];
    if (!FileIdToPath(companionId, path) || !ArchivePathExists(nullptr, path))
        return nullptr;
    void** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
    if (!GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels) || !bits)
        return nullptr;
    const uint32_t bigDims[2] = {dims.x * 2, dims.y * 2};
    void* bigLevels[32] = {};
    // A 64 by 64 companion with 7 levels gives 128 by 128 with 8; the cap keeps the count within
    // bigLevels.
    const uint32_t bigCount = levels + 1 < 32 ? levels + 1 : 32;
    void* big = GrImageAlloc(format, bigDims, bigCount, bigLevels);
    GrImageScale(bigLevels, nullptr, format, Coord2u{bigDims[0], bigDims[1]}, bits, nullptr,
                 format, dims, 0.0f);
    // Starting at bigLevels + 1 shifts the companion's levels down by one, and bigCount - 1 leaves
    // out whatever the cap cut off.
    GrImageBlt(bigLevels + 1, nullptr, format, bits, nullptr, format, dims, bigCount - 1, 0);
    HGrTexture texture = GrTextureCreate(big, format, bigDims, bigCount,
                                         GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(texture);
    GrImageFree(big);
    GrImageFree(bits);
    return texture;
}

}  // namespace

HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t flags, bool* placeholder) {
    ASSERT(fileId);
    ASSERT(placeholder);
    // The key carries only the low flag, so the full and half images of one file id are separate
    // entries.
    const uint32_t key = fileId | ((flags & COMPOSITE_CACHE_LOW) ? COMPOSITE_CACHE_LOW_KEY : 0);
    // Both flags together read the full file, whose top level is removed below; the low flag alone
    // reads the companion.
    const uint32_t readId = (flags & 3) == COMPOSITE_CACHE_LOW ? fileId + 1 : fileId;
    wchar_t path[4] = {};
    const bool pathOk = FileIdToPath(readId, path);
    const bool present = pathOk && ArchivePathExists(nullptr, path);

    auto found = s_partImages.find(key);
    if (found != s_partImages.end()) {
        // A full lookup gets a placeholder again only while the full file is still absent; a
        // finished entry is returned as it is.
        if (!found->second.placeholder || (flags & COMPOSITE_CACHE_LOW) || !present) {
            *placeholder = found->second.placeholder;
            return HandleDuplicate(found->second.texture);
        }
        // The full file has arrived: the placeholder makes way for it.
        HandleClose(found->second.texture);
        s_partImages.erase(found);
    }

    bool halve = false;
    HGrTexture texture = nullptr;
    // Flags 0, as CompositeComponentUpgrade passes for full images, skips this and so never builds
    // a placeholder.
    if (flags & COMPOSITE_CACHE_FULL) {
        if (flags & COMPOSITE_CACHE_LOW)
            halve = true;
        else if (!present)
            texture = CompositeCacheBuildPlaceholder(fileId + 1);
    }
    *placeholder = texture != nullptr;
    if (!texture) {
        if (!present)
            LogMsgA(LOG_DIAGNOSTIC, "Composite texture file %u missing.", readId);
        // An id beyond the archive's ids has no path: its texture is the
        // graphics layer's placeholder for a file that does not load.
        texture = GrTextureCreateFromFile(pathOk ? path : L"", GR_TEXTURE_ENABLE_MODIFICATION);
        ASSERT(texture);
        if (halve)
            GrTextureRemoveLevel(texture, 0);
    }
    s_partImages[key] = {*placeholder, texture};
    return HandleDuplicate(texture);
}

HGrTexture CompositeHueCacheGet(uint32_t classId) {
    auto found = s_monsterHues.find(classId);
    return found == s_monsterHues.end() ? nullptr : HandleDuplicate(found->second);
}

void CompositeHueCacheAdd(uint32_t classId, HGrTexture texture) {
    ASSERT(texture);
    auto found = s_monsterHues.find(classId);
    // The assignment below would overwrite the old handle without closing it, so a second skin for
    // the class closes the first.
    if (found != s_monsterHues.end())
        HandleClose(found->second);
    s_monsterHues[classId] = HandleDuplicate(texture);
}

void CompositeTextureCacheClear() {
    for (auto& entry : s_partImages)
        HandleClose(entry.second.texture);
    s_partImages.clear();
    for (auto& entry : s_monsterHues)
        HandleClose(entry.second);
    s_monsterHues.clear();
}

uint32_t CompositeTextureCacheCount() {
    return (uint32_t)s_partImages.size();
}

uint32_t CompositeHueCacheCount() {
    return (uint32_t)s_monsterHues.size();
}
