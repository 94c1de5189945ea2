// Drawing models: the render queue files the drawable submodels of a call's
// models into the 17 sort groups, each group is sorted by its rule, and the
// chained groups become draw batches (header, shader and texture records on
// change, one draw record per item) with the lights of each batch placed in
// its 32 light slots.
//
// The sort-group lists, the item chain and the distance tables are shared by
// every call and keep their allocations, so a steady scene allocates nothing.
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
constexpr uint32_t INSTANCE_HALF_COLOR = 0x2000;
constexpr uint32_t NO_ID = 0xFFFFFFFF;
constexpr uint32_t BATCH_QUEUE = 2;
constexpr uint32_t SORT_LIST_GROWTH = 64;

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

TArray<GrSubmodel*> s_sortLists[GR_SORTS];

// An item's sort keys: up to KEY_PARTS 32-bit parts compared in order sort
// its group by the group's rule; items with equal keys keep the order they
// were queued in. Depths and distances are never negative, so their bits
// order as they do. Entry i of a group is item i of its list.
constexpr uint32_t KEY_PARTS = 5;
struct SortEntry {
    uint32_t part[KEY_PARTS];
};
// Parts used by each rule.
constexpr uint32_t PartsOf(uint32_t sortType) {
    return sortType == SORT_NEAREST ? 5 : sortType == SORT_FARTHEST ? 4 : 3;
}

// The entries of every group of the call, group after group.
std::vector<SortEntry> s_entries;
// A group's keys packed into 64 bits each (the key's parts above, then the
// item's index), and the radix sort's second buffer.
std::vector<uint64_t> s_packed;
std::vector<uint64_t> s_packedSwap;
// A group's item indices when it goes by comparison.
std::vector<uint32_t> s_order;
// The items of every group in their sorted order, group after group.
std::vector<GrSubmodel*> s_chain;
// The nearest item depth of each shader and collage id of the call.
std::vector<float> s_shaderDistance;
std::vector<float> s_collageDistance;

void GrowTable(std::vector<float>* table, uint32_t id, float fill) {
    if (table->size() <= id)
        table->resize(size_t(id) + 1, fill);
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The entry of an item; a SORT_NEAREST entry holds no distances until the
// distance tables are complete (NearestKeys).
SortEntry MakeEntry(uint32_t sortType, const GrSubmodel& sub) {
    switch (sortType) {
        case SORT_NEAREST:
            // The nearest item of the shader, the shader id, the nearest item
            // of the collage, the collage id, the view id.
            return {{0, sub.shaderId, 0, sub.collageId, sub.viewStateId}};
        case SORT_FARTHEST:
            // The depth farthest first, then shader, collage and view ids.
            return {{~FloatBits(sub.depth), sub.shaderId, sub.collageId, sub.viewStateId, 0}};
        case SORT_STATE:
            return {{sub.shaderId, sub.collageId, sub.viewStateId, 0, 0}};
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
            return {};
    }
}

void NearestKeys(SortEntry* entry) {
    entry->part[0] = FloatBits(s_shaderDistance[entry->part[1]]);
    entry->part[2] = FloatBits(s_collageDistance[entry->part[3]]);
}

uint32_t BitsFor(uint32_t value) {
    return value ? 32 - uint32_t(__builtin_clz(value)) : 0;
}

// Below this many items a group is sorted by comparison.
constexpr uint32_t RADIX_MIN_ITEMS = 256;
constexpr uint32_t RADIX_DIGIT_BITS = 8;
constexpr uint32_t RADIX_BUCKETS = 1u << RADIX_DIGIT_BITS;
constexpr uint32_t RADIX_MOST_PASSES = (64 + RADIX_DIGIT_BITS - 1) / RADIX_DIGIT_BITS;

// Sorts keys (the index in the low indexBits, key bits above it; the keys
// arrive in index order) by their key bits, keeping the index order among
// equal key bits: a least significant digit radix sort, passes whose digit
// is the same in every key skipped.
void RadixSort(std::vector<uint64_t>* keys, uint32_t indexBits, uint32_t keyBits) {
    const size_t n = keys->size();
    const uint32_t passes = (keyBits + RADIX_DIGIT_BITS - 1) / RADIX_DIGIT_BITS;
    uint32_t counts[RADIX_MOST_PASSES][RADIX_BUCKETS];
    memset(counts, 0, sizeof(counts[0]) * passes);
    for (const uint64_t key : *keys) {
        const uint64_t bits = key >> indexBits;
        for (uint32_t pass = 0; pass < passes; ++pass)
            ++counts[pass][(bits >> (pass * RADIX_DIGIT_BITS)) & (RADIX_BUCKETS - 1)];
    }
    s_packedSwap.resize(n);
    uint64_t* from = keys->data();
    uint64_t* to = s_packedSwap.data();
    for (uint32_t pass = 0; pass < passes; ++pass) {
        uint32_t* count = counts[pass];
        const uint32_t shift = indexBits + pass * RADIX_DIGIT_BITS;
        if (count[(from[0] >> shift) & (RADIX_BUCKETS - 1)] == n)
            continue;  // one digit everywhere
        uint32_t sum = 0;
        for (uint32_t bucket = 0; bucket < RADIX_BUCKETS; ++bucket) {
            const uint32_t c = count[bucket];
            count[bucket] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = from[i];
            to[count[(key >> shift) & (RADIX_BUCKETS - 1)]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys->data())
        memcpy(keys->data(), from, n * sizeof(uint64_t));
}

// Puts the group's items into the chain in the order of their entries,
// equal entries in list order. The parts are packed into one 64-bit key
// with the item's index below them, each part by the bits in which its
// values differ (the bits above those are the same in every entry and do
// not order them); a group whose parts need more goes by comparison.
template <uint32_t PARTS>
void SortGroup(const SortEntry* first, const SortEntry* end, const TArray<GrSubmodel*>& list) {
    const auto n = static_cast<uint32_t>(end - first);
    uint32_t any[PARTS] = {};
    uint32_t all[PARTS];
    for (uint32_t part = 0; part < PARTS; ++part)
        all[part] = 0xFFFFFFFF;
    // The loops over the parts are unrolled, so that the parts stay in
    // registers: kept in memory, each entry's update waited on the last.
    for (const SortEntry* at = first; at != end; ++at) {
#pragma GCC unroll 8
        for (uint32_t part = 0; part < PARTS; ++part) {
            any[part] |= at->part[part];
            all[part] &= at->part[part];
        }
    }
    uint32_t width[PARTS];
    uint32_t mask[PARTS];
    uint32_t keyBits = 0;
    for (uint32_t part = 0; part < PARTS; ++part) {
        width[part] = BitsFor(any[part] ^ all[part]);
        mask[part] = width[part] == 32 ? 0xFFFFFFFF : (1u << width[part]) - 1;
        keyBits += width[part];
    }
    const uint32_t indexBits = BitsFor(n - 1);
    if (keyBits + indexBits > 64) {
        s_order.resize(n);
        uint32_t* const order = s_order.data();
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order, order + n, [first](uint32_t a, uint32_t b) {
            for (uint32_t part = 0; part < PARTS; ++part) {
                if (first[a].part[part] != first[b].part[part])
                    return first[a].part[part] < first[b].part[part];
            }
            return a < b;
        });
        for (uint32_t i = 0; i < n; ++i)
            s_chain.push_back(list[order[i]]);
        return;
    }
    s_packed.resize(n);
    uint64_t* const packed = s_packed.data();
    bool ordered = true;
    uint64_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t key = 0;
#pragma GCC unroll 8
        for (uint32_t part = 0; part < PARTS; ++part)
            key = (key << width[part]) | (first[i].part[part] & mask[part]);
        ordered &= key >= last;
        last = key;
        packed[i] = (key << indexBits) | i;
    }
    if (!ordered) {
        if (n < RADIX_MIN_ITEMS)
            std::sort(s_packed.begin(), s_packed.end());  // keys unique by their index
        else
            RadixSort(&s_packed, indexBits, keyBits);
    }
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    for (const uint64_t key : s_packed)
        s_chain.push_back(list[uint32_t(key & indexMask)]);
}

// Makes the entries of every group and the distance tables in one pass over
// the items (the nearest depth of each shader and collage id over all groups;
// with GR_DRAW_KEEP_DISTANCES the tables only grow, new entries 0), then
// sorts each group by its rule and chains the items.
void SortGroups(uint32_t flags) {
    const bool keep = (flags & GR_DRAW_KEEP_DISTANCES) != 0;
    const float infinity = std::numeric_limits<float>::infinity();
    const float fill = keep ? 0 : infinity;
    if (!keep) {
        std::fill(s_shaderDistance.begin(), s_shaderDistance.end(), infinity);
        std::fill(s_collageDistance.begin(), s_collageDistance.end(), infinity);
    }
    size_t start[GR_SORTS + 1] = {};
    s_entries.clear();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        start[group] = s_entries.size();
        const TArray<GrSubmodel*>& list = s_sortLists[group];
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const GrSubmodel& sub = *list[i];
            GrowTable(&s_collageDistance, sub.collageId, fill);
            GrowTable(&s_shaderDistance, sub.shaderId, fill);
            if (!keep) {
                float& collage = s_collageDistance[sub.collageId];
                float& shader = s_shaderDistance[sub.shaderId];
                collage = std::min(collage, sub.depth);
                shader = std::min(shader, sub.depth);
            }
            s_entries.push_back(MakeEntry(SORT_TYPE[group], sub));
        }
    }
    start[GR_SORTS] = s_entries.size();
    s_chain.clear();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        SortEntry* const first = s_entries.data() + start[group];
        SortEntry* const end = s_entries.data() + start[group + 1];
        if (first == end)
            continue;
        if (SORT_TYPE[group] == SORT_NEAREST) {
            for (SortEntry* at = first; at != end; ++at)
                NearestKeys(at);
        }
        switch (SORT_TYPE[group]) {
            case SORT_NEAREST:
                SortGroup<PartsOf(SORT_NEAREST)>(first, end, s_sortLists[group]);
                break;
            case SORT_FARTHEST:
                SortGroup<PartsOf(SORT_FARTHEST)>(first, end, s_sortLists[group]);
                break;
            default:
                SortGroup<PartsOf(SORT_STATE)>(first, end, s_sortLists[group]);
                break;
        }
    }
}

bool IsLit(const GrDevice* device, const GrSubmodel& sub) {
    if (!device->m_debug && !(sub.shaderFlags & SHADER_LIT))
        return false;
    return sub.dynasetId == NO_ID || (IGrDynasetGetFormat(sub.dynasetId) & GR_FVF_NORMAL);
}

// The sorted chain reaches the submodels out of memory order; each pass over
// it asks for the submodel this many items ahead while it works on one.
constexpr size_t PREFETCH_AHEAD = 8;

void PrefetchAhead(size_t at) {
    if (at + PREFETCH_AHEAD < s_chain.size()) {
        const GrSubmodel* sub = s_chain[at + PREFETCH_AHEAD];
        __builtin_prefetch(sub);
        __builtin_prefetch(&sub->lightMask);
    }
}

// Places the lights of the items from first on; returns the end of the batch.
// A batch holds at least one item, whatever its lights.
size_t PlaceLights(const GrDevice* device, size_t first) {
    uint32_t used = 0;
    size_t at = first;
    for (; at < s_chain.size(); ++at) {
        PrefetchAhead(at);
        GrSubmodel& sub = *s_chain[at];
        sub.lightMask = 0;
        if (!IsLit(device, sub))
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

// Records written field by field, one after another, into room taken from a
// queue once. A record built whole on the stack and then copied would be
// written by narrow stores and read back by wide loads, which the processor
// cannot forward: every copy waited for its stores to retire.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* at) : m_at(at) {}
    void Word(uint32_t value) { Put(value); }
    void Pointer(const void* value) { Put(value); }
    void Zeros(size_t bytes) {
        memset(m_at, 0, bytes);
        m_at += bytes;
    }
    void Header(uint32_t bytes, uint32_t type) {
        Word(bytes);
        Word(type);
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

// The field by field writes follow these layouts: words one after another,
// the geometry record's pointer where the words end, padding only at its end.
static_assert(sizeof(DdiCmd) == 8 && sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdDrawShader) == 16 &&
              sizeof(DdiCmdDrawTextures) == 16);
static_assert(offsetof(DdiCmdDrawGeometry, lightMask) == 36 && offsetof(DdiCmdDrawGeometry, constants) == 40 &&
              offsetof(DdiCmdDrawGeometry, constantCount) == 40 + sizeof(void*));
constexpr size_t GEOMETRY_PADDING = sizeof(DdiCmdDrawGeometry) - (44 + sizeof(void*));

uint32_t HalfColor(uint32_t argb) {
    return (argb >> 1) & 0x7F7F7F7F;
}

void WriteBatch(GrDevice* device, uint32_t ambient, size_t first, size_t end) {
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
    RecordWriter out(start);
    out.Header(sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH);
    out.Word(ambient);
    out.Word(0);  // the total, once known
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        PrefetchAhead(at);
        const GrSubmodel& sub = *s_chain[at];
        if (sub.shaderId != lastShader) {
            out.Header(sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER);
            out.Word(sub.shaderId);
            out.Word(sub.shaderFlags);
            lastShader = sub.shaderId;
        }
        if (sub.collageId != lastCollage) {
            const float distance =
                sub.collageId < s_collageDistance.size() ? s_collageDistance[sub.collageId] : 0.0f;
            uint32_t distanceBits;
            memcpy(&distanceBits, &distance, sizeof(distanceBits));
            out.Header(sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES);
            out.Word(sub.collageId);
            out.Word(distanceBits);
            lastCollage = sub.collageId;
        }
        if (sub.sortOrder != lastGroup || SORT_TYPE[sub.sortOrder] == SORT_FARTHEST)
            ++order;
        lastGroup = sub.sortOrder;
        const bool dynamic = sub.dynasetId != NO_ID;
        out.Header(sizeof(DdiCmdDrawGeometry),
                   dynamic ? uint32_t(DDI_CMD_DRAW_DYNASET) : uint32_t(DDI_CMD_DRAW_GEOSET));
        out.Word(sub.modelId);
        out.Word(sub.index);
        out.Word(dynamic ? sub.dynasetId : sub.geosetId);
        out.Word(sub.viewStateId);
        out.Word(sub.instanceFlags);
        out.Word((sub.instanceFlags & INSTANCE_HALF_COLOR) ? HalfColor(sub.color) : sub.color);
        out.Word(order);
        out.Word(sub.lightMask);
        out.Pointer(sub.constants.Count() ? sub.constants.Ptr() : nullptr);
        out.Word(sub.constants.Count());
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

    for (TArray<GrSubmodel*>& list : s_sortLists) {
        list.SetChunkSize(SORT_LIST_GROWTH);
        list.Truncate(0);
    }
    const uint32_t queueFlags = flags & GR_DRAW_LAST_GROUP ? GR_QUEUE_LAST_GROUP : 0;
    // The quality is read once for the call, not once per model.
    const uint32_t quality = count ? GrDeviceGetShaderQuality(ptr->m_ddiId) : 0;
    GrMarkMemo marked;
    IGrModelsQueue(ptr->m_ddiId, count, models, ptr->m_categoryCounters, 0xFFFFFFFF, queueFlags, s_sortLists,
                   quality, &marked);

    ASSERT_TEXT(!s_sortLists[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    SortGroups(flags);
    if (s_chain.empty())
        return;

    const uint32_t ambient = GrLightGetGlobalAmbient();
    for (size_t first = 0; first < s_chain.size();) {
        const size_t end = PlaceLights(ptr, first);
        WriteBatch(ptr, ambient, first, end);
        first = end;
    }
}
