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
// An item with its sort keys packed so that comparing (k0, k1, k2) in
// order sorts the group by its rule without reaching into the submodel.
// Depths and distances are never negative, so their bits order as they do.
// The item is its index in its group's list: the entries the sort moves
// stay small.
struct SortEntry {
    uint64_t k0;
    uint64_t k1;
    uint32_t k2;
    uint32_t item;
};

// The entries of every group of the call, group after group.
std::vector<SortEntry> s_entries;
// The items of every group in their sorted order, group after group.
std::vector<GrSubmodel*> s_chain;
// The nearest item depth of each shader and collage id of the call.
std::vector<float> s_shaderDistance;
std::vector<float> s_collageDistance;

void GrowTable(std::vector<float>* table, uint32_t id, float fill) {
    if (table->size() <= id)
        table->resize(size_t(id) + 1, fill);
}

bool EntryLess(const SortEntry& a, const SortEntry& b) {
    if (a.k0 != b.k0)
        return a.k0 < b.k0;
    if (a.k1 != b.k1)
        return a.k1 < b.k1;
    return a.k2 < b.k2;
}

uint64_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Pair(uint64_t high, uint32_t low) {
    return high << 32 | low;
}

// The entry of an item; a SORT_NEAREST entry holds the bare shader and
// collage ids until the distance tables are complete (NearestKeys).
SortEntry MakeEntry(uint32_t sortType, const GrSubmodel& sub, uint32_t item) {
    switch (sortType) {
        case SORT_NEAREST:
            // The nearest item of the shader, the shader id, the nearest item
            // of the collage, the collage id, the view id.
            return {sub.shaderId, sub.collageId, sub.viewStateId, item};
        case SORT_FARTHEST:
            // The depth farthest first, then shader, collage and view ids.
            return {Pair(~FloatBits(sub.depth) & 0xFFFFFFFF, sub.shaderId), Pair(sub.collageId, sub.viewStateId),
                    0, item};
        case SORT_STATE:
            return {Pair(sub.shaderId, sub.collageId), sub.viewStateId, 0, item};
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
            return {0, 0, 0, item};
    }
}

void NearestKeys(SortEntry* entry) {
    const auto shader = static_cast<uint32_t>(entry->k0);
    const auto collage = static_cast<uint32_t>(entry->k1);
    entry->k0 = Pair(FloatBits(s_shaderDistance[shader]), shader);
    entry->k1 = Pair(FloatBits(s_collageDistance[collage]), collage);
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
            s_entries.push_back(MakeEntry(SORT_TYPE[group], sub, i));
        }
    }
    start[GR_SORTS] = s_entries.size();
    s_chain.clear();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        SortEntry* const first = s_entries.data() + start[group];
        SortEntry* const end = s_entries.data() + start[group + 1];
        if (SORT_TYPE[group] == SORT_NEAREST) {
            for (SortEntry* at = first; at != end; ++at)
                NearestKeys(at);
        }
        std::sort(first, end, EntryLess);
        const TArray<GrSubmodel*>& list = s_sortLists[group];
        for (const SortEntry* at = first; at != end; ++at)
            s_chain.push_back(list[at->item]);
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
    out.Put(DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, ambient, 0});
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        PrefetchAhead(at);
        const GrSubmodel& sub = *s_chain[at];
        if (sub.shaderId != lastShader) {
            out.Put(DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER}, sub.shaderId,
                                     sub.shaderFlags});
            lastShader = sub.shaderId;
        }
        if (sub.collageId != lastCollage) {
            const float distance =
                sub.collageId < s_collageDistance.size() ? s_collageDistance[sub.collageId] : 0.0f;
            out.Put(DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES},
                                       sub.collageId, distance});
            lastCollage = sub.collageId;
        }
        if (sub.sortOrder != lastGroup || SORT_TYPE[sub.sortOrder] == SORT_FARTHEST)
            ++order;
        lastGroup = sub.sortOrder;
        const bool dynamic = sub.dynasetId != NO_ID;
        DdiCmdDrawGeometry draw;
        memset(&draw, 0, sizeof(draw));  // no stray padding bytes in the queue
        draw.hdr = {sizeof(DdiCmdDrawGeometry), dynamic ? uint32_t(DDI_CMD_DRAW_DYNASET)
                                                        : uint32_t(DDI_CMD_DRAW_GEOSET)};
        draw.modelId = sub.modelId;
        draw.submodel = sub.index;
        draw.geometryId = dynamic ? sub.dynasetId : sub.geosetId;
        draw.viewId = sub.viewStateId;
        draw.instanceFlags = sub.instanceFlags;
        draw.color = (sub.instanceFlags & INSTANCE_HALF_COLOR) ? HalfColor(sub.color) : sub.color;
        draw.order = order;
        draw.lightMask = sub.lightMask;
        draw.constants = sub.constants.Count() ? sub.constants.Ptr() : nullptr;
        draw.constantCount = sub.constants.Count();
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
