// The least-recently-used texture cache of the icons.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "game/ui/uiicon.h"

UiIconCacheEntry::~UiIconCacheEntry() {
    HandleCloseSafe(texture);
}

UiIconCache::UiIconCache(const UiIconLoaders* loaders, uint32_t maxCount)
    : m_loaders(loaders), m_maxCount(maxCount), m_useList(LIST_LINK_OFFSET(UiIconCacheEntry, useLink)) {
    ASSERT_TEXT(maxCount, "maxCount");
}

// The caches live until the program's end; UiIconShutdown has emptied them
// while the graphics layer was still there.
UiIconCache::~UiIconCache() = default;

void UiIconCache::Init() {
    if (!m_hash.SlotCount())
        m_hash.Init(HASH_LINK_OFFSET(UiIconCacheEntry, hashLink), 8);
}

template <class Load>
HGrTexture UiIconCache::Lookup(uint32_t key, Load&& load) {
    Init();
    UiIconCacheEntry* entry = HashFind32(m_hash, key);
    if (!entry) {
        HGrTexture texture = load();
        // Nothing to show yet (the item's data has not come, say): ask the
        // loader again next time rather than keep an empty entry.
        if (!texture)
            return nullptr;
        entry = new UiIconCacheEntry;
        entry->SetValue(key);
        entry->texture = texture;
        m_hash.Add(entry, entry->GetHash());
        if (m_count < m_maxCount)
            ++m_count;
        else
            delete m_useList.Head();
    }
    m_useList.Link(entry, LIST_LINK_BEFORE, nullptr);
    return entry->texture;
}

HGrTexture UiIconCache::Get(uint32_t id) {
    ASSERT_TEXT(id, "id");
    return Lookup(id, [&] { return m_loaders->load ? m_loaders->load(id) : nullptr; });
}

HGrTexture UiIconCache::GetIndexed(uint32_t index, uint32_t extra) {
    const uint32_t id = index;
    ASSERT_TEXT(id, "id");
    return Lookup(index * UI_ICON_INDEX_STRIDE + extra,
                  [&] { return m_loaders->loadIndexed ? m_loaders->loadIndexed(index, extra) : nullptr; });
}

bool UiIconCache::Forget(uint32_t key) {
    if (!m_hash.SlotCount())
        return false;
    UiIconCacheEntry* entry = HashFind32(m_hash, key);
    if (!entry)
        return false;
    delete entry;
    --m_count;
    return true;
}

void UiIconCache::Clear() {
    while (UiIconCacheEntry* entry = m_useList.Head())
        delete entry;
    m_count = 0;
}

bool UiIconCache::Contains(uint32_t key) const {
    return m_hash.SlotCount() && HashFind32(m_hash, key);
}

uint32_t UiIconCache::KeyAt(uint32_t position) const {
    const UiIconCacheEntry* entry = m_useList.Head();
    for (uint32_t i = 0; entry && i < position; ++i)
        entry = m_useList.Next(entry);
    return entry ? entry->GetValue() : 0;
}

