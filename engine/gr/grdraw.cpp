// Drawing models: the render queue copies the drawable submodels of a call's
// models into one array of draw items, the items are sorted by group and
// each group by its rule, and the sorted items become draw batches (header,
// shader and texture records on change, one draw record per item) with the
// lights of each batch placed in its 32 light slots.
//
// The item array, the keys and the distance tables are shared by every call
// and keep their allocations, so a steady scene allocates nothing.
// Game thread only; not reentrant.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"

namespace {

constexpr uint32_t COUNTER_DRAW_CALLS = 0;
constexpr uint32_t COUNTER_MODELS = 8;
constexpr uint32_t SHADER_LIT = 0x80000;
constexpr uint32_t NO_ID = 0xFFFFFFFF;
constexpr uint32_t BATCH_QUEUE = 2;

// How each sort group is ordered.
enum : uint32_t {
    SORT_NONE = 0,      // the group must stay empty
    SORT_NEAREST = 1,   // by the nearest item of each shader, then of each collage
    SORT_FARTHEST = 2,  // by the item's own depth, farthest first
    SORT_STATE = 3,     // by shader, collage and view ids
};
constexpr uint32_t SORT_TYPE[GR_SORTS] = {
    SORT_NONE,     SORT_NEAREST,  SORT_NEAREST,  SORT_NEAREST,  SORT_FARTHEST, SORT_FARTHEST,
    SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST,
    SORT_STATE,    SORT_STATE,    SORT_STATE,    SORT_FARTHEST, SORT_FARTHEST,
};

static_assert(sizeof(GrDevice::m_categoryCounters) / sizeof(float) == GR_CATEGORY_COUNTERS);

constexpr uint32_t GroupsOf(uint32_t sortType) {
    uint32_t groups = 0;
    for (uint32_t group = 0; group < GR_SORTS; ++group)
        groups |= SORT_TYPE[group] == sortType ? 1u << group : 0;
    return groups;
}
constexpr uint32_t NEAREST_GROUPS = GroupsOf(SORT_NEAREST);
constexpr uint32_t FARTHEST_GROUPS = GroupsOf(SORT_FARTHEST);
constexpr uint32_t STATE_GROUPS = GroupsOf(SORT_STATE);
static_assert((NEAREST_GROUPS | FARTHEST_GROUPS | STATE_GROUPS) == (1u << GR_SORTS) - 2);
// Bits of a group in a sort key (groups 1..16 as 0..15).
constexpr uint32_t GROUP_BITS = 4;

// The drawing call's items in the order they were queued.
GrDrawItems s_items;
// The items' sort keys, and the radix sort's second buffer: the key above,
// the item's index in the low bits; in the sorted order once sorted.
std::vector<uint64_t> s_keys;
std::vector<uint64_t> s_keysSwap;
// The nearest item depth of each shader and collage id of the call.
std::vector<float> s_shaderDistance;
std::vector<float> s_collageDistance;
// For the nearest-first groups: the place of each shader id among the
// shaders of those groups by (distance, id), and of each collage id among
// their collages; the ids seen (a mark per id: the call's number).
std::vector<uint32_t> s_shaderRank;
std::vector<uint32_t> s_collageRank;
std::vector<uint32_t> s_shaderSeen;
std::vector<uint32_t> s_collageSeen;
std::vector<uint32_t> s_ids;
uint32_t s_callNumber;

void GrowTable(std::vector<float>* table, uint32_t id, float fill) {
    if (table->size() <= id)
        table->resize(size_t(id) + 1, fill);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t BitsFor(uint32_t value) {
    return value ? 32 - uint32_t(__builtin_clz(value)) : 0;
}

uint32_t MaskOf(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
}

// What one pass over the items finds: the groups present, the bits in which
// the ids and the farthest-first depths differ, the highest ids, and the
// shader flags of every item together.
struct Survey {
    uint32_t groups = 0;
    uint32_t anyShader = 0, allShader = 0xFFFFFFFF;
    uint32_t anyCollage = 0, allCollage = 0xFFFFFFFF;
    uint32_t anyView = 0, allView = 0xFFFFFFFF;
    uint32_t anyDepth = 0, allDepth = 0xFFFFFFFF;  // ~depth bits of the farthest-first items
    uint32_t shaderFlags = 0;
};

// The survey, and the distance tables: every id of the call gets an entry
// (new entries +infinity, or 0 with GR_DRAW_KEEP_DISTANCES); without that
// flag every entry is the nearest depth of its id's items (+infinity for ids
// not drawn).
Survey SurveyItems(const GrDrawItem* items, uint32_t n, bool keep) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float fill = keep ? 0 : infinity;
    if (!keep) {
        std::fill(s_shaderDistance.begin(), s_shaderDistance.end(), infinity);
        std::fill(s_collageDistance.begin(), s_collageDistance.end(), infinity);
    }
    Survey s;
    for (uint32_t i = 0; i < n; ++i) {
        const GrDrawItem& item = items[i];
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        s.groups |= 1u << group;
        s.anyShader |= item.shaderId;
        s.allShader &= item.shaderId;
        s.anyCollage |= item.collageId;
        s.allCollage &= item.collageId;
        s.anyView |= item.viewId;
        s.allView &= item.viewId;
        const uint32_t farthest = 0u - ((FARTHEST_GROUPS >> group) & 1);
        const uint32_t depthKey = ~FloatBits(item.depth);
        s.anyDepth |= depthKey & farthest;
        s.allDepth &= depthKey | ~farthest;
        s.shaderFlags |= item.shaderFlags;
        GrowTable(&s_collageDistance, item.collageId, fill);
        GrowTable(&s_shaderDistance, item.shaderId, fill);
        if (!keep) {
            float& collage = s_collageDistance[item.collageId];
            float& shader = s_shaderDistance[item.shaderId];
            collage = std::min(collage, item.depth);
            shader = std::min(shader, item.depth);
        }
    }
    return s;
}

// Ranks the ids in s_ids by (distance, id) into rank[id]; returns the bits
// a rank takes.
uint32_t RankIds(const std::vector<float>& distance, std::vector<uint32_t>* rank) {
    std::sort(s_ids.begin(), s_ids.end(), [&distance](uint32_t a, uint32_t b) {
        const uint32_t da = FloatBits(distance[a]), db = FloatBits(distance[b]);
        return da != db ? da < db : a < b;
    });
    if (rank->size() < distance.size())
        rank->resize(distance.size());
    for (uint32_t r = 0; r < s_ids.size(); ++r)
        (*rank)[s_ids[r]] = r;
    return BitsFor(uint32_t(s_ids.size()) - 1);
}

// The ranks of the shader and collage ids of the nearest-first items (their
// distances are never negative: their bits order as they do).
void RankNearest(const GrDrawItem* items, uint32_t n, uint32_t* shaderBits, uint32_t* collageBits) {
    if (++s_callNumber == 0) {
        std::fill(s_shaderSeen.begin(), s_shaderSeen.end(), 0);
        std::fill(s_collageSeen.begin(), s_collageSeen.end(), 0);
        s_callNumber = 1;
    }
    s_shaderSeen.resize(std::max(s_shaderSeen.size(), s_shaderDistance.size()));
    s_collageSeen.resize(std::max(s_collageSeen.size(), s_collageDistance.size()));
    const uint32_t call = s_callNumber;
    // The distinct ids of one kind among the nearest-first items, into s_ids.
    const auto collect = [&](std::vector<uint32_t>& seenIn, uint32_t GrDrawItem::*id) {
        s_ids.clear();
        for (uint32_t i = 0; i < n; ++i) {
            if ((NEAREST_GROUPS >> (items[i].kind & GR_DRAW_ITEM_GROUP)) & 1) {
                uint32_t& seen = seenIn[items[i].*id];
                if (seen != call) {
                    seen = call;
                    s_ids.push_back(items[i].*id);
                }
            }
        }
    };
    collect(s_shaderSeen, &GrDrawItem::shaderId);
    *shaderBits = RankIds(s_shaderDistance, &s_shaderRank);
    collect(s_collageSeen, &GrDrawItem::collageId);
    *collageBits = RankIds(s_collageDistance, &s_collageRank);
}

// Below this many keys a radix digit has 8 bits, else 11.
constexpr uint32_t RADIX_WIDE_ITEMS = 4096;
constexpr uint32_t RADIX_MOST_BUCKETS = 1u << 11;
constexpr uint32_t RADIX_MOST_PASSES = 8;

// Sorts keys (the index in the low indexBits, keyBits of key above it; the
// keys arrive in index order) by their key bits, keeping the index order
// among equal key bits: a least significant digit radix sort, passes whose
// digit is the same in every key skipped.
void RadixSort(std::vector<uint64_t>* keys, uint32_t indexBits, uint32_t keyBits) {
    const size_t n = keys->size();
    const uint32_t digitBits = n < RADIX_WIDE_ITEMS ? 8 : 11;
    const uint32_t buckets = 1u << digitBits;
    const uint32_t passes = (keyBits + digitBits - 1) / digitBits;
    ASSERT(passes <= RADIX_MOST_PASSES);
    static uint32_t counts[RADIX_MOST_PASSES][RADIX_MOST_BUCKETS];
    for (uint32_t pass = 0; pass < passes; ++pass)
        memset(counts[pass], 0, buckets * sizeof(uint32_t));
    const uint64_t digitMask = buckets - 1;
    for (const uint64_t key : *keys) {
        const uint64_t bits = key >> indexBits;
        for (uint32_t pass = 0; pass < passes; ++pass)
            ++counts[pass][(bits >> (pass * digitBits)) & digitMask];
    }
    s_keysSwap.resize(n);
    uint64_t* from = keys->data();
    uint64_t* to = s_keysSwap.data();
    for (uint32_t pass = 0; pass < passes; ++pass) {
        uint32_t* count = counts[pass];
        const uint32_t shift = indexBits + pass * digitBits;
        if (count[(from[0] >> shift) & digitMask] == n)
            continue;  // one digit everywhere
        uint32_t sum = 0;
        for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
            const uint32_t c = count[bucket];
            count[bucket] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = from[i];
            to[count[(key >> shift) & digitMask]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys->data())
        memcpy(keys->data(), from, n * sizeof(uint64_t));
}

// The parts an item's group orders it by, most significant first.
uint32_t KeyParts(const GrDrawItem& item, uint32_t part[5]) {
    const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
    switch (SORT_TYPE[group]) {
        case SORT_NEAREST:
            // The nearest item of the shader, the shader id, the nearest item
            // of the collage, the collage id, the view id.
            part[0] = FloatBits(s_shaderDistance[item.shaderId]);
            part[1] = item.shaderId;
            part[2] = FloatBits(s_collageDistance[item.collageId]);
            part[3] = item.collageId;
            part[4] = item.viewId;
            return 5;
        case SORT_FARTHEST:
            // The depth farthest first, then shader, collage and view ids.
            part[0] = ~FloatBits(item.depth);
            part[1] = item.shaderId;
            part[2] = item.collageId;
            part[3] = item.viewId;
            return 4;
        case SORT_STATE:
            part[0] = item.shaderId;
            part[1] = item.collageId;
            part[2] = item.viewId;
            return 3;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
            return 0;
    }
}

// Sorts by comparing: the group, its parts, then the index. For keys wider
// than the packed form takes. The keys become the indices in sorted order.
void SortByComparing(const GrDrawItem* items, uint32_t n) {
    s_keys.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        s_keys[i] = i;
    std::sort(s_keys.begin(), s_keys.end(), [items](uint64_t a, uint64_t b) {
        const GrDrawItem& x = items[a];
        const GrDrawItem& y = items[b];
        const uint32_t gx = x.kind & GR_DRAW_ITEM_GROUP, gy = y.kind & GR_DRAW_ITEM_GROUP;
        if (gx != gy)
            return gx < gy;
        uint32_t px[5], py[5];
        const uint32_t parts = KeyParts(x, px);
        KeyParts(y, py);
        for (uint32_t part = 0; part < parts; ++part) {
            if (px[part] != py[part])
                return px[part] < py[part];
        }
        return a < b;
    });
}

// Sorts the items: by group, each group by its rule, items with equal keys
// in the order they were queued. Each item's key packs its group and its
// parts, each part by the bits in which its values differ (the bits above
// those are the same in every item and do not order them); the nearest-first
// groups' distance and id pairs become their ranks when their distances do
// not fit (ranking sorts the ids: a frame of many collages paid for it). Returns the bits of the
// index below the key in s_keys.
uint32_t SortItems(const GrDrawItem* items, uint32_t n, const Survey& survey) {
    const uint32_t shaderBits = BitsFor(survey.anyShader ^ survey.allShader);
    const uint32_t collageBits = BitsFor(survey.anyCollage ^ survey.allCollage);
    const uint32_t viewBits = BitsFor(survey.anyView ^ survey.allView);
    const uint32_t depthBits = BitsFor(survey.anyDepth ^ survey.allDepth);
    const uint32_t indexBits = BitsFor(n - 1);
    uint32_t partBits = 0;
    if (survey.groups & FARTHEST_GROUPS)
        partBits = std::max(partBits, depthBits + shaderBits + collageBits + viewBits);
    if (survey.groups & STATE_GROUPS)
        partBits = std::max(partBits, shaderBits + collageBits + viewBits);
    // The nearest-first groups' distances by the bits in which they differ
    // when they fit, else the ranks of their distance and id pairs.
    const float* const shaderDistance = s_shaderDistance.data();
    const float* const collageDistance = s_collageDistance.data();
    uint32_t anyShaderDistance = 0, allShaderDistance = 0xFFFFFFFF;
    uint32_t anyCollageDistance = 0, allCollageDistance = 0xFFFFFFFF;
    bool ranked = false;
    uint32_t shaderRankBits = 0;
    uint32_t collageRankBits = 0;
    if (survey.groups & NEAREST_GROUPS) {
        for (uint32_t i = 0; i < n; ++i) {
            if ((NEAREST_GROUPS >> (items[i].kind & GR_DRAW_ITEM_GROUP)) & 1) {
                const uint32_t shader = FloatBits(shaderDistance[items[i].shaderId]);
                const uint32_t collage = FloatBits(collageDistance[items[i].collageId]);
                anyShaderDistance |= shader;
                allShaderDistance &= shader;
                anyCollageDistance |= collage;
                allCollageDistance &= collage;
            }
        }
        const uint32_t direct = BitsFor(anyShaderDistance ^ allShaderDistance) + shaderBits +
                                BitsFor(anyCollageDistance ^ allCollageDistance) + collageBits + viewBits;
        if (GROUP_BITS + std::max(partBits, direct) + indexBits <= 64) {
            partBits = std::max(partBits, direct);
        } else {
            RankNearest(items, n, &shaderRankBits, &collageRankBits);
            ranked = true;
            partBits = std::max(partBits, shaderRankBits + collageRankBits + viewBits);
        }
    }
    const uint32_t shaderDistanceBits = BitsFor(anyShaderDistance ^ allShaderDistance);
    const uint32_t collageDistanceBits = BitsFor(anyCollageDistance ^ allCollageDistance);
    const uint32_t shaderDistanceMask = MaskOf(shaderDistanceBits);
    const uint32_t collageDistanceMask = MaskOf(collageDistanceBits);
    if (GROUP_BITS + partBits + indexBits > 64) {
        SortByComparing(items, n);
        return 32;
    }
    const uint32_t shaderMask = MaskOf(shaderBits), collageMask = MaskOf(collageBits);
    const uint32_t viewMask = MaskOf(viewBits), depthMask = MaskOf(depthBits);
    const uint32_t* const shaderRank = s_shaderRank.data();
    const uint32_t* const collageRank = s_collageRank.data();
    s_keys.resize(n);
    uint64_t* const keys = s_keys.data();
    bool ordered = true;
    uint64_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const GrDrawItem& item = items[i];
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        const uint64_t shader = item.shaderId & shaderMask;
        const uint64_t collage = item.collageId & collageMask;
        const uint64_t view = item.viewId & viewMask;
        uint64_t key;
        if ((FARTHEST_GROUPS >> group) & 1) {
            key = uint64_t(~FloatBits(item.depth) & depthMask);
            key = (key << shaderBits | shader) << collageBits | collage;
        } else if ((NEAREST_GROUPS >> group) & 1) {
            if (ranked) {
                key = uint64_t(shaderRank[item.shaderId]) << collageRankBits | collageRank[item.collageId];
            } else {
                key = FloatBits(shaderDistance[item.shaderId]) & shaderDistanceMask;
                key = (key << shaderBits | shader) << collageDistanceBits |
                      (FloatBits(collageDistance[item.collageId]) & collageDistanceMask);
                key = key << collageBits | collage;
            }
        } else {
            key = shader << collageBits | collage;
        }
        key = (uint64_t(group - 1) << partBits | key << viewBits | view) << indexBits;
        ordered &= key >= last;
        last = key;
        keys[i] = key | i;
    }
    if (!ordered)
        RadixSort(&s_keys, indexBits, GROUP_BITS + partBits);
    return indexBits;
}

// The items in their sorted order.
class SortedItems {
public:
    SortedItems(const GrDrawItem* items, uint32_t indexBits)
        : m_items(items), m_indexMask(indexBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << indexBits) - 1) {}
    const GrDrawItem& operator[](size_t at) const { return m_items[s_keys[at] & m_indexMask]; }
    size_t Count() const { return s_keys.size(); }
    // The sorted order reaches the items out of memory order; each pass over
    // them asks for the item this many places ahead while it works on one.
    void PrefetchAhead(size_t at) const {
        if (at + PREFETCH_AHEAD < s_keys.size())
            __builtin_prefetch(&(*this)[at + PREFETCH_AHEAD]);
    }

private:
    static constexpr size_t PREFETCH_AHEAD = 8;
    const GrDrawItem* m_items;
    uint64_t m_indexMask;
};

// Whether an item takes lights: a lit shader or the debug mode's override,
// and a normal in its dynamic geometry's vertices.
bool MayBeLit(const GrDevice* device, const GrDrawItem& item) {
    return device->m_debug || (item.shaderFlags & SHADER_LIT);
}

bool IsLit(const GrDevice* device, const GrDrawItem& item) {
    if (!MayBeLit(device, item))
        return false;
    return !(item.kind & GR_DRAW_ITEM_DYNAMIC) || (IGrDynasetGetFormat(item.geometryId) & GR_FVF_NORMAL);
}

// Places the lights of the items from first on into their submodels' light
// masks; returns the end of the batch. A batch holds at least one item,
// whatever its lights.
size_t PlaceLights(const GrDevice* device, const SortedItems& sorted, size_t first) {
    uint32_t used = 0;
    size_t at = first;
    for (; at < sorted.Count(); ++at) {
        sorted.PrefetchAhead(at);
        const GrDrawItem& item = sorted[at];
        GrSubmodel& sub = *item.sub;
        sub.lightMask = 0;
        if (!IsLit(device, item))
            continue;
        const float sphere[4] = {sub.bound.m_center.x, sub.bound.m_center.y, sub.bound.m_center.z,
                                 sub.bound.m_sphereRadius};
        if (!GrLightSelectForDraw(device->m_ddiId, sub.lightSource, sub.extraLightZone, sphere, true,
                                  &sub.lightMask, &used) &&
            at != first)
            break;
    }
    return at;
}

// Records written one after another into room taken from a queue once, in
// stores of up to 16 bytes. A record built whole on the stack and then
// copied would be written by narrow stores and read back by wide loads,
// which the processor cannot forward: every copy waited for its stores to
// retire.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* at) : m_at(at) {}
    void Word(uint32_t value) { Put(value); }
    // Two words, low first, in one store.
    void Words(uint32_t low, uint32_t high) { Put(uint64_t(high) << 32 | low); }
    void Pointer(const void* value) { Put(value); }
    void Bytes(const void* from, size_t bytes) {
        memcpy(m_at, from, bytes);
        m_at += bytes;
    }
    void Zeros(size_t bytes) {
        memset(m_at, 0, bytes);
        m_at += bytes;
    }
    // A record of two words after its header, kept only when keep is true
    // (written either way: a store is cheaper than a branch the data makes
    // unpredictable; the room holds it).
    void RecordIf(bool keep, uint32_t type, const void* words) {
        Words(16, type);
        memcpy(m_at, words, 8);
        m_at += keep ? 8 : -8;
    }
    uint8_t* At() const { return m_at; }

private:
    template <class T>
    void Put(T value) {
        memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    uint8_t* m_at;
};

// The writes follow these layouts: words one after another, the geometry
// record's pointer where the words end, padding only at its end; the item
// holds the record's words from the model id to the colour, and the shader
// record's, in their order.
static_assert(sizeof(DdiCmd) == 8 && sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdDrawShader) == 16 &&
              sizeof(DdiCmdDrawTextures) == 16);
static_assert(offsetof(DdiCmdDrawGeometry, modelId) == 8 && offsetof(DdiCmdDrawGeometry, order) == 32 &&
              offsetof(DdiCmdDrawGeometry, lightMask) == 36 && offsetof(DdiCmdDrawGeometry, constants) == 40 &&
              offsetof(DdiCmdDrawGeometry, constantCount) == 40 + sizeof(void*));
static_assert(offsetof(GrDrawItem, color) - offsetof(GrDrawItem, modelId) == 20 &&
              offsetof(GrDrawItem, shaderFlags) - offsetof(GrDrawItem, shaderId) == 4);
constexpr size_t GEOMETRY_PADDING = sizeof(DdiCmdDrawGeometry) - (44 + sizeof(void*));

// Writes the batch of the sorted items first..end. LIGHTS: some item may be
// lit, and a lit item's light mask is its submodel's; without it every mask
// is 0.
template <bool LIGHTS>
void WriteBatch(GrDevice* device, const SortedItems& sorted, uint32_t ambient, size_t first, size_t end) {
    // Room for the most the batch can take (a shader and a texture record
    // with every item) is taken from the queue in one step, and given back
    // after the records: one queue call per batch, not three per item.
    const size_t most = sizeof(DdiCmdDrawBatch) + (end - first) * (sizeof(DdiCmdDrawShader) +
                                                                   sizeof(DdiCmdDrawTextures) +
                                                                   sizeof(DdiCmdDrawGeometry));
    ASSERT(most <= 0xFFFFFFFFu);
    auto* const start = static_cast<uint8_t*>(GrDeviceAllocCommand(device, BATCH_QUEUE, uint32_t(most)));
    // The queue the room came from (queue 0 while queue 2 is being flushed).
    const uint32_t queue = device->m_queueFlushing == BATCH_QUEUE ? 0 : BATCH_QUEUE;
    std::vector<uint8_t>& bytes = device->m_queues[queue];
    const size_t header = size_t(start - bytes.data());
    const float* const collageDistance = s_collageDistance.data();
    const size_t collageCount = s_collageDistance.size();
    RecordWriter out(start);
    out.Words(sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH);
    out.Words(ambient, 0);  // the total, once known
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        sorted.PrefetchAhead(at);
        const GrDrawItem& item = sorted[at];
        out.RecordIf(item.shaderId != lastShader, DDI_CMD_DRAW_SHADER, &item.shaderId);
        lastShader = item.shaderId;
        const float distance = item.collageId < collageCount ? collageDistance[item.collageId] : 0.0f;
        const uint32_t textures[2] = {item.collageId, FloatBits(distance)};
        out.RecordIf(item.collageId != lastCollage, DDI_CMD_DRAW_TEXTURES, textures);
        lastCollage = item.collageId;
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        order += (group != lastGroup) | ((FARTHEST_GROUPS >> group) & 1);
        lastGroup = group;
        out.Words(sizeof(DdiCmdDrawGeometry),
                  item.kind & GR_DRAW_ITEM_DYNAMIC ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET);
        out.Bytes(&item.modelId, 24);  // model id, index, geometry id, view id, instance flags, colour
        out.Words(order, LIGHTS && MayBeLit(device, item) ? item.sub->lightMask : 0);
        out.Pointer(item.constants);
        out.Word(item.constantCount);
        out.Zeros(GEOMETRY_PADDING);  // no stray padding bytes in the queue
    }
    const uint32_t total = static_cast<uint32_t>(out.At() - start);
    bytes.resize(header + total);
    memcpy(&bytes[header] + offsetof(DdiCmdDrawBatch, totalBytes), &total, sizeof(total));
}

}  // namespace

void GrDeviceDrawModels(GrDevice* device, uint32_t count, const HGrModel* models, uint32_t flags) {
    GrDevice* ptr = device ? device : GrDeviceFromHandle(nullptr);
    ASSERT_TEXT(ptr, "ptr");
    ASSERT(models || !count);
    IGrDeviceOpenSubFrame(ptr);
    g_grCounters[COUNTER_DRAW_CALLS] += 1;
    g_grCounters[COUNTER_MODELS] += count;

    s_items.Clear();
    const uint32_t queueFlags = flags & GR_DRAW_LAST_GROUP ? GR_QUEUE_LAST_GROUP : 0;
    // The quality is read once for the call, not once per model.
    const uint32_t quality = count ? GrDeviceGetShaderQuality(ptr->m_ddiId) : 0;
    GrMarkMemo marked;
    IGrModelsQueue(ptr->m_ddiId, count, models, ptr->m_categoryCounters, 0xFFFFFFFF, queueFlags, &s_items,
                   quality, &marked);

    const uint32_t n = s_items.Count();
    const GrDrawItem* const items = s_items.Ptr();
    const Survey survey = SurveyItems(items, n, (flags & GR_DRAW_KEEP_DISTANCES) != 0);
    ASSERT_TEXT(!(survey.groups & 1), "!array[GR_SORT_DEFAULT].Count()");
    if (!n) {
        s_keys.clear();
        return;
    }
    const SortedItems sorted(items, SortItems(items, n, survey));

    const uint32_t ambient = GrLightGetGlobalAmbient();
    if (!ptr->m_debug && !(survey.shaderFlags & SHADER_LIT)) {
        // Nothing is lit: one batch, every light mask 0.
        WriteBatch<false>(ptr, sorted, ambient, 0, n);
        return;
    }
    for (size_t first = 0; first < n;) {
        const size_t end = PlaceLights(ptr, sorted, first);
        WriteBatch<true>(ptr, sorted, ambient, first, end);
        first = end;
    }
}
