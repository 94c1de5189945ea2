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
constexpr uint32_t KEY_PARTS = 4;
struct SortEntry {
    uint32_t part[KEY_PARTS];
};
// Parts used by each rule.
constexpr uint32_t PartsOf(uint32_t sortType) {
    return sortType == SORT_FARTHEST ? 4 : 3;
}

// The entries of every group of the call, group after group.
std::vector<SortEntry> s_entries;
// A group's keys packed into 64 bits each (the key's parts above, then the
// item's index), and the radix sort's second buffer.
std::vector<uint64_t> s_packed;
std::vector<uint64_t> s_packedSwap;
// A group's item indices when it goes by comparison.
std::vector<uint32_t> s_order;
// What writing an item's records needs, gathered from its submodel while
// the entries are made: the writing reads these in sorted order from one
// compact array instead of reaching the submodels out of memory order.
struct DrawItem {
    GrSubmodel* sub;
    const GrSubmodelConstant* constants;  // null without constants
    uint32_t modelId;
    uint32_t index;
    uint32_t geometryId;
    uint32_t viewId;
    uint32_t instanceFlags;
    uint32_t color;  // as drawn
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t collageId;
    uint32_t constantCount;
    uint32_t lightMask;  // chosen with the item's batch
    uint16_t type;       // DDI_CMD_DRAW_DYNASET or DDI_CMD_DRAW_GEOSET
    uint8_t group;
    bool lit;
};
// The draw items of every group, group after group, as the entries.
std::vector<DrawItem> s_items;
// The draw items in their sorted order, group after group.
std::vector<uint32_t> s_chain;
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

// The shader or collage ids of the call's SORT_NEAREST items, each once, and
// each one's place in the order of (nearest item depth, id): comparing the
// places orders those items as comparing depth and id would.
struct RankTable {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> rank;  // by id; NO_ID: not among the ids
};
RankTable s_shaderRanks;
RankTable s_collageRanks;

void NoteId(RankTable* table, uint32_t id) {
    if (table->rank.size() <= id)
        table->rank.resize(size_t(id) + 1, NO_ID);
    if (table->rank[id] == NO_ID) {
        table->rank[id] = 0;
        table->ids.push_back(id);
    }
}

void Rank(RankTable* table, const std::vector<float>& distance) {
    std::sort(table->ids.begin(), table->ids.end(), [&distance](uint32_t a, uint32_t b) {
        const uint32_t da = FloatBits(distance[a]);
        const uint32_t db = FloatBits(distance[b]);
        return da != db ? da < db : a < b;
    });
    for (size_t i = 0; i < table->ids.size(); ++i)
        table->rank[table->ids[i]] = uint32_t(i);
}

void ClearRanks(RankTable* table) {
    for (const uint32_t id : table->ids)
        table->rank[id] = NO_ID;
    table->ids.clear();
}

// The entry of an item; a SORT_NEAREST entry holds the bare ids until the
// distance tables are complete (NearestKeys).
SortEntry MakeEntry(uint32_t sortType, const GrSubmodel& sub) {
    switch (sortType) {
        case SORT_NEAREST:
            // The nearest item of the shader, the shader id, the nearest item
            // of the collage, the collage id, the view id.
            return {{sub.shaderId, sub.collageId, sub.viewStateId, 0}};
        case SORT_FARTHEST:
            // The depth farthest first, then shader, collage and view ids.
            return {{~FloatBits(sub.depth), sub.shaderId, sub.collageId, sub.viewStateId}};
        case SORT_STATE:
            return {{sub.shaderId, sub.collageId, sub.viewStateId, 0}};
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
            return {};
    }
}

// (shader, collage) become their places by (nearest depth, id).
void NearestKeys(SortEntry* entry) {
    entry->part[0] = s_shaderRanks.rank[entry->part[0]];
    entry->part[1] = s_collageRanks.rank[entry->part[1]];
}

uint32_t BitsFor(uint32_t value) {
    return value ? 32 - uint32_t(__builtin_clz(value)) : 0;
}

// Passes over items in an order other than memory order ask for the item
// this many places ahead while they work on one.
constexpr size_t PREFETCH_AHEAD = 8;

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
// equal entries in list order (the group's items are first + i). The parts
// are packed into one 64-bit key with the item's index below them, each part
// by the bits in which its values differ (the bits above those are the same
// in every entry and do not order them); a group whose parts need more goes
// by comparison.
template <uint32_t PARTS>
void SortGroup(const SortEntry* entries, uint32_t first, uint32_t n) {
    const SortEntry* const group = entries + first;
    uint32_t any[PARTS] = {};
    uint32_t all[PARTS];
    for (uint32_t part = 0; part < PARTS; ++part)
        all[part] = 0xFFFFFFFF;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t part = 0; part < PARTS; ++part) {
            any[part] |= group[i].part[part];
            all[part] &= group[i].part[part];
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
        std::sort(order, order + n, [group](uint32_t a, uint32_t b) {
            for (uint32_t part = 0; part < PARTS; ++part) {
                if (group[a].part[part] != group[b].part[part])
                    return group[a].part[part] < group[b].part[part];
            }
            return a < b;
        });
        for (uint32_t i = 0; i < n; ++i)
            s_chain.push_back(first + order[i]);
        return;
    }
    s_packed.resize(n);
    uint64_t* const packed = s_packed.data();
    bool ordered = true;
    uint64_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t key = 0;
        for (uint32_t part = 0; part < PARTS; ++part)
            key = (key << width[part]) | (group[i].part[part] & mask[part]);
        ordered &= key >= last;
        last = key;
        packed[i] = (key << indexBits) | i;
    }
    if (!ordered) {
        if (n < RADIX_MIN_ITEMS)
            std::sort(packed, packed + n);  // keys unique by their index
        else
            RadixSort(&s_packed, indexBits, keyBits);
    }
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    for (uint32_t i = 0; i < n; ++i)
        s_chain.push_back(first + uint32_t(packed[i] & indexMask));
}

bool IsLit(const GrDevice* device, const GrSubmodel& sub) {
    if (!device->m_debug && !(sub.shaderFlags & SHADER_LIT))
        return false;
    return sub.dynasetId == NO_ID || (IGrDynasetGetFormat(sub.dynasetId) & GR_FVF_NORMAL);
}

uint32_t HalfColor(uint32_t argb) {
    return (argb >> 1) & 0x7F7F7F7F;
}

// Makes the entries and draw items of every group and the distance tables
// in one pass over the items (the nearest depth of each shader and collage
// id over all groups; with GR_DRAW_KEEP_DISTANCES the tables only grow, new
// entries 0), then sorts each group by its rule and chains the items.
void SortGroups(const GrDevice* device, uint32_t flags) {
    const bool keep = (flags & GR_DRAW_KEEP_DISTANCES) != 0;
    const float infinity = std::numeric_limits<float>::infinity();
    const float fill = keep ? 0 : infinity;
    if (!keep) {
        std::fill(s_shaderDistance.begin(), s_shaderDistance.end(), infinity);
        std::fill(s_collageDistance.begin(), s_collageDistance.end(), infinity);
    }
    uint32_t start[GR_SORTS + 1] = {};
    uint32_t total = 0;
    for (uint32_t group = 1; group < GR_SORTS; ++group)
        total += s_sortLists[group].Count();
    s_entries.resize(total);
    s_items.resize(total);
    uint32_t at = 0;
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        start[group] = at;
        const TArray<GrSubmodel*>& list = s_sortLists[group];
        const uint32_t sortType = SORT_TYPE[group];
        for (uint32_t i = 0; i < list.Count(); ++i, ++at) {
            GrSubmodel& sub = *list[i];
            if (i + PREFETCH_AHEAD < list.Count())
                __builtin_prefetch(list[i + PREFETCH_AHEAD]);
            GrowTable(&s_collageDistance, sub.collageId, fill);
            GrowTable(&s_shaderDistance, sub.shaderId, fill);
            if (!keep) {
                float& collage = s_collageDistance[sub.collageId];
                float& shader = s_shaderDistance[sub.shaderId];
                collage = std::min(collage, sub.depth);
                shader = std::min(shader, sub.depth);
            }
            s_entries[at] = MakeEntry(sortType, sub);
            if (sortType == SORT_NEAREST) {
                NoteId(&s_shaderRanks, sub.shaderId);
                NoteId(&s_collageRanks, sub.collageId);
            }
            DrawItem& item = s_items[at];
            const bool dynamic = sub.dynasetId != NO_ID;
            item.sub = &sub;
            item.constants = sub.constants.Count() ? sub.constants.Ptr() : nullptr;
            item.modelId = sub.modelId;
            item.index = sub.index;
            item.geometryId = dynamic ? sub.dynasetId : sub.geosetId;
            item.viewId = sub.viewStateId;
            item.instanceFlags = sub.instanceFlags;
            item.color = (sub.instanceFlags & INSTANCE_HALF_COLOR) ? HalfColor(sub.color) : sub.color;
            item.shaderId = sub.shaderId;
            item.shaderFlags = sub.shaderFlags;
            item.collageId = sub.collageId;
            item.constantCount = sub.constants.Count();
            item.type = uint16_t(dynamic ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET);
            item.group = uint8_t(sub.sortOrder);
            item.lit = IsLit(device, sub);
            // A lit item's mask is chosen with its batch; the others take none.
            if (!item.lit)
                sub.lightMask = 0;
        }
    }
    start[GR_SORTS] = at;
    Rank(&s_shaderRanks, s_shaderDistance);
    Rank(&s_collageRanks, s_collageDistance);
    s_chain.clear();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        const uint32_t first = start[group];
        const uint32_t n = start[group + 1] - first;
        if (!n)
            continue;
        switch (SORT_TYPE[group]) {
            case SORT_NEAREST:
                for (uint32_t i = first; i < first + n; ++i)
                    NearestKeys(&s_entries[i]);
                SortGroup<PartsOf(SORT_NEAREST)>(s_entries.data(), first, n);
                break;
            case SORT_FARTHEST:
                SortGroup<PartsOf(SORT_FARTHEST)>(s_entries.data(), first, n);
                break;
            default:
                SortGroup<PartsOf(SORT_STATE)>(s_entries.data(), first, n);
                break;
        }
    }
    ClearRanks(&s_shaderRanks);
    ClearRanks(&s_collageRanks);
}

void PrefetchAhead(size_t at) {
    if (at + PREFETCH_AHEAD < s_chain.size())
        __builtin_prefetch(&s_items[s_chain[at + PREFETCH_AHEAD]]);
}

// Places the lights of the items from first on; returns the end of the batch.
// A batch holds at least one item, whatever its lights.
size_t PlaceLights(const GrDevice* device, size_t first) {
    uint32_t used = 0;
    size_t at = first;
    for (; at < s_chain.size(); ++at) {
        DrawItem& item = s_items[s_chain[at]];
        if (!item.lit) {
            item.lightMask = 0;
            continue;
        }
        GrSubmodel& sub = *item.sub;
        sub.lightMask = 0;
        const float sphere[4] = {sub.bound.m_center.x, sub.bound.m_center.y, sub.bound.m_center.z,
                                 sub.bound.m_sphereRadius};
        if (!GrLightSelectForDraw(device->m_ddiId, sub.lightSource, sub.extraLightZone, sphere, true, &sub.lightMask,
                                  &used) &&
            at != first)
            break;
        item.lightMask = sub.lightMask;
    }
    return at;
}

// Records written one after another into room taken from a queue once.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* at) : m_at(at) {}
    template <class T>
    void Put(const T& record) {
        DdiCmdWrite(m_at, record);
        m_at += sizeof(T);
    }
    uint8_t* At() const { return m_at; }

private:
    uint8_t* m_at;
};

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
    out.Put(DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, ambient, 0});
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        PrefetchAhead(at);
        const DrawItem& item = s_items[s_chain[at]];
        if (item.shaderId != lastShader) {
            out.Put(DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER}, item.shaderId,
                                     item.shaderFlags});
            lastShader = item.shaderId;
        }
        if (item.collageId != lastCollage) {
            const float distance =
                item.collageId < s_collageDistance.size() ? s_collageDistance[item.collageId] : 0.0f;
            out.Put(DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES},
                                       item.collageId, distance});
            lastCollage = item.collageId;
        }
        if (item.group != lastGroup || SORT_TYPE[item.group] == SORT_FARTHEST)
            ++order;
        lastGroup = item.group;
        DdiCmdDrawGeometry draw;
        memset(&draw, 0, sizeof(draw));  // no stray padding bytes in the queue
        draw.hdr = {sizeof(DdiCmdDrawGeometry), item.type};
        draw.modelId = item.modelId;
        draw.submodel = item.index;
        draw.geometryId = item.geometryId;
        draw.viewId = item.viewId;
        draw.instanceFlags = item.instanceFlags;
        draw.color = item.color;
        draw.order = order;
        draw.lightMask = item.lightMask;
        draw.constants = item.constants;
        draw.constantCount = item.constantCount;
        out.Put(draw);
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
    for (uint32_t i = 0; i < count; ++i)
        IGrModelQueue(ptr->m_ddiId, IGrModelFromHandle(models[i]), ptr->m_categoryCounters, 0xFFFFFFFF,
                      queueFlags, s_sortLists, quality, &marked);

    ASSERT_TEXT(!s_sortLists[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    SortGroups(ptr, flags);
    if (s_chain.empty())
        return;

    const uint32_t ambient = GrLightGetGlobalAmbient();
    for (size_t first = 0; first < s_chain.size();) {
        const size_t end = PlaceLights(ptr, first);
        WriteBatch(ptr, ambient, first, end);
        first = end;
    }
}
