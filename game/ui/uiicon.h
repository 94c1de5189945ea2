// The 56 x 56 icons of the game UI: skill icons with their frames, item,
// PvP item and unlock icons. Each kind keeps a small least-recently-used
// cache of textures; the getters hand out a new reference (HandleClose it),
// so an evicted texture lives on while a control holds it. Ids come from
// windows and item messages: callers check for 0 first (0 is fatal here).
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

constexpr uint32_t UI_ICON_SIZE = 56;
constexpr uint32_t UI_ICON_INDEX_STRIDE = 340;  // key of an indexed icon: index * 340 + extra

// Broadcast by UiIconForgetItem with const uint32_t itemId.
constexpr uint32_t UI_MSG_ITEM_ICON_CHANGED = 0x10000172;

// Flags of UiIconPaintSkill.
enum : uint32_t {
    UI_ICON_DIMMED = 0x1,       // desaturate the finished cell
    UI_ICON_PLACEHOLDER = 0x4,  // the placeholder picture instead of a skill
    UI_ICON_MARK_B = 0x8,       // state mark overlay 3
    UI_ICON_MARK_A = 0x10,      // state mark overlay 4 (laid before 3)
};

// A cache's loaders: by id, and by index with an extra value. Each returns a
// new texture (the cache owns it) or null.
struct UiIconLoaders {
    HGrTexture (*load)(uint32_t id);
    HGrTexture (*loadIndexed)(uint32_t index, uint32_t extra);
};

struct UiIconCacheEntry : THashKeyVal<uint32_t> {
    THashLink<UiIconCacheEntry> hashLink;
    TLink<UiIconCacheEntry> useLink;
    HGrTexture texture = nullptr;
    ~UiIconCacheEntry();
};

class UiIconCache {
public:
    UiIconCache(const UiIconLoaders* loaders, uint32_t maxCount);
    ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    // The cached texture of the id (not a new reference); asserts "id".
    HGrTexture Get(uint32_t id);
    HGrTexture GetIndexed(uint32_t index, uint32_t extra);
    // Deletes the key's entry; false when there is none.
    bool Forget(uint32_t key);
    void Clear();
    uint32_t Count() const { return m_count; }
    bool Contains(uint32_t key) const;
    // The keys from the least to the most recently used (tests).
    uint32_t KeyAt(uint32_t position) const;
    void SetLoaders(const UiIconLoaders* loaders) { m_loaders = loaders; }

private:
    template <class Load>
    HGrTexture Lookup(uint32_t key, Load&& load);
    void Init();

    const UiIconLoaders* m_loaders;
    uint32_t m_maxCount;
    uint32_t m_count = 0;
    TList<UiIconCacheEntry> m_useList;
    THash<UiIconCacheEntry, THashKeyVal<uint32_t>> m_hash;
};

void UiIconInit();
void UiIconShutdown();
// An empty list of cellCount 56 x 56 cells for icons (flags bit 0: two
// layers of the blended kind).
HFrameImageList UiIconCreate(uint32_t cellCount, uint32_t flags);
// Fills a cell with a skill's icon and frames (skillId 0: the empty slot).
void UiIconPaintSkill(HFrameImageList imgList, uint32_t cell, uint32_t skillId, uint32_t flags);
// Fills a cell with the 56 x 56 top-left area of an archive texture and the
// normal frame; asserts "filename && filename[0]".
void UiIconPaintFile(HFrameImageList imgList, uint32_t cell, const wchar_t* fileName);
// New references to cached icons (HandleClose them); null when none can be
// made. Assert a non-zero id.
HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t extra);
HGrTexture UiIconGetUnlock(uint32_t unlockIndex);
HGrTexture UiIconGetSkill(uint32_t skillId);
// Deletes the item's cached icon; the first form broadcasts
// UI_MSG_ITEM_ICON_CHANGED even when there was none.
void UiIconForgetItem(uint32_t itemId);
void UiIconForgetItemQuiet(uint32_t itemId);

// --- Test hooks ---------------------------------------------------------------

enum UiIconKind : uint32_t { UI_ICON_ITEM, UI_ICON_PVP_ITEM, UI_ICON_UNLOCK, UI_ICON_SKILL, UI_ICON_KINDS };
UiIconCache& IUiIconCache(UiIconKind kind);
// The loaders a kind uses in production.
const UiIconLoaders* IUiIconDefaultLoaders(UiIconKind kind);

// The image-list and texture operations the painting uses (the frame
// system's and the graphics layer's unless a test sets others).
struct UiIconPaintOps {
    void (*copy)(HFrameImageList dst, uint32_t dstCell, HFrameImageList src, uint32_t srcCell, uint32_t mode);
    void (*bltCell)(HFrameImageList dst, uint32_t cell, HGrTexture source, const int32_t sourcePos[2]);
    HGrTexture (*cellTexture)(HFrameImageList list, uint32_t cell);
    void (*adjustColor)(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                        float value);
    HGrTexture (*openTexture)(const wchar_t* fileName, uint32_t flags);
};
void IUiIconSetPaintOps(const UiIconPaintOps* ops);  // null: the real ones
HFrameImageList IUiIconOverlays();
