// The icon cache (game/ui/uiiconcache.cpp) with a loader that only hands out
// a texture reference, beside a std::unordered_map with a std::list as the
// least-recently-used order over the same keys and the same loader.
#include <list>
#include <unordered_map>

#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "game/ui/uiicon.h"

namespace {

HGrTexture s_texture;
uint32_t s_loads;

HGrTexture Load(uint32_t) {
    ++s_loads;
    return HandleDuplicate(s_texture);
}

const UiIconLoaders LOADERS = {Load, nullptr};

class ReferenceCache {
public:
    explicit ReferenceCache(size_t maxCount) : m_maxCount(maxCount) {}
    ~ReferenceCache() { Clear(); }
    HGrTexture Get(uint32_t key) {
        auto found = m_map.find(key);
        if (found != m_map.end()) {
            m_use.splice(m_use.end(), m_use, found->second);
            return found->second->second;
        }
        if (m_map.size() >= m_maxCount) {
            HandleClose(m_use.front().second);
            m_map.erase(m_use.front().first);
            m_use.pop_front();
        }
        m_use.emplace_back(key, Load(key));
        m_map.emplace(key, std::prev(m_use.end()));
        return m_use.back().second;
    }
    void Clear() {
        for (auto& entry : m_use)
            HandleClose(entry.second);
        m_use.clear();
        m_map.clear();
    }

private:
    using Use = std::list<std::pair<uint32_t, HGrTexture>>;
    size_t m_maxCount;
    Use m_use;
    std::unordered_map<uint32_t, Use::iterator> m_map;
};

// Keys spread like item ids.
uint32_t KeyOf(uint32_t i) {
    return 1000 + i * 7919;
}

void Compare(const char* figure, uint32_t maxCount, uint32_t distinct, uint32_t lookups) {
    UiIconCache ours(&LOADERS, maxCount);
    ReferenceCache theirs(maxCount);
    uint32_t oursLoads = 0;
    uint32_t theirLoads = 0;
    BenchCompare(
        figure, "std::unordered_map + std::list LRU", BenchPerItem("ns/lookup", lookups, 1e9),
        [&] {
            ours.Clear();
            s_loads = 0;
            uintptr_t sum = 0;
            for (uint32_t i = 0; i < lookups; ++i)
                sum += (uintptr_t)ours.Get(KeyOf(i % distinct));
            oursLoads = s_loads;
            BenchKeep(sum);
        },
        [&] {
            theirs.Clear();
            s_loads = 0;
            uintptr_t sum = 0;
            for (uint32_t i = 0; i < lookups; ++i)
                sum += (uintptr_t)theirs.Get(KeyOf(i % distinct));
            theirLoads = s_loads;
            BenchKeep(sum);
        },
        [&] { return oursLoads == theirLoads && oursLoads >= (distinct <= maxCount ? distinct : lookups); });
    ours.Clear();
}

}  // namespace

BENCH(UiIconCache) {
    void* level[8];
    const uint32_t dims[2] = {64, 64};
    void* block = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, level);
    s_texture = GrTextureCreate(block, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(block);
    // 54 item icons asked again and again: hits after the first round.
    Compare("icon cache hits, 54 item icons x 100", 54, 54, 5400);
    // 55 icons in turn through 54 places: every lookup misses and evicts.
    Compare("icon cache misses, 55 item icons in turn", 54, 55, 5500);
    // A frame asking 70 distinct skill icons of a 64-place cache.
    Compare("icon cache, a frame of 70 skill icons (64 kept)", 64, 70, 70);
    HandleClose(s_texture);
}
