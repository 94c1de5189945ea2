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
std::vector<GrSubmodel*> s_chain;
// The nearest item depth of each shader and collage id of the call.
std::vector<float> s_shaderDistance;
std::vector<float> s_collageDistance;

void GrowTable(std::vector<float>* table, uint32_t id, float fill) {
    if (table->size() <= id)
        table->resize(size_t(id) + 1, fill);
}

void BuildDistanceTables(uint32_t flags) {
    const float infinity = std::numeric_limits<float>::infinity();
    if (flags & GR_DRAW_KEEP_DISTANCES) {
        for (uint32_t group = 1; group < GR_SORTS; ++group) {
            const TArray<GrSubmodel*>& list = s_sortLists[group];
            for (uint32_t i = 0; i < list.Count(); ++i) {
                GrowTable(&s_collageDistance, list[i]->collageId, 0);
                GrowTable(&s_shaderDistance, list[i]->shaderId, 0);
            }
        }
        return;
    }
    std::fill(s_shaderDistance.begin(), s_shaderDistance.end(), infinity);
    std::fill(s_collageDistance.begin(), s_collageDistance.end(), infinity);
    for (uint32_t group = GR_SORTS; group-- > 1;) {
        const TArray<GrSubmodel*>& list = s_sortLists[group];
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const GrSubmodel& sub = *list[i];
            GrowTable(&s_collageDistance, sub.collageId, infinity);
            GrowTable(&s_shaderDistance, sub.shaderId, infinity);
            float& collage = s_collageDistance[sub.collageId];
            float& shader = s_shaderDistance[sub.shaderId];
            collage = std::min(collage, sub.depth);
            shader = std::min(shader, sub.depth);
        }
    }
}

// Shader, collage and view ids, each ascending.
bool StateLess(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->shaderId != b->shaderId)
        return a->shaderId < b->shaderId;
    if (a->collageId != b->collageId)
        return a->collageId < b->collageId;
    return a->viewStateId < b->viewStateId;
}

bool NearestLess(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->shaderId != b->shaderId) {
        const float da = s_shaderDistance[a->shaderId];
        const float db = s_shaderDistance[b->shaderId];
        if (da != db)
            return da < db;
        return a->shaderId < b->shaderId;
    }
    if (a->collageId != b->collageId) {
        const float da = s_collageDistance[a->collageId];
        const float db = s_collageDistance[b->collageId];
        if (da != db)
            return da < db;
        return a->collageId < b->collageId;
    }
    return a->viewStateId < b->viewStateId;
}

bool FarthestLess(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->depth != b->depth)
        return a->depth > b->depth;
    return StateLess(a, b);
}

void SortGroup(uint32_t group) {
    TArray<GrSubmodel*>& list = s_sortLists[group];
    GrSubmodel** first = list.Ptr();
    GrSubmodel** last = first + list.Count();
    switch (SORT_TYPE[group]) {
        case SORT_NEAREST:
            std::sort(first, last, NearestLess);
            break;
        case SORT_FARTHEST:
            std::sort(first, last, FarthestLess);
            break;
        case SORT_STATE:
            std::sort(first, last, StateLess);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
    }
}

bool IsLit(const GrDevice* device, const GrSubmodel& sub) {
    if (!device->m_debug && !(sub.shaderFlags & SHADER_LIT))
        return false;
    return sub.dynasetId == NO_ID || (IGrDynasetGetFormat(sub.dynasetId) & GR_FVF_NORMAL);
}

// Places the lights of the items from first on; returns the end of the batch.
// A batch holds at least one item, whatever its lights.
size_t PlaceLights(const GrDevice* device, size_t first) {
    uint32_t used = 0;
    size_t at = first;
    for (; at < s_chain.size(); ++at) {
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

// Writes one record into the batch's queue.
template <class T>
void Write(GrDevice* device, const T& record) {
    DdiCmdWrite(GrDeviceAllocCommand(device, BATCH_QUEUE, sizeof(T)), record);
}

uint32_t HalfColor(uint32_t argb) {
    return (argb >> 1) & 0x7F7F7F7F;
}

void WriteBatch(GrDevice* device, uint32_t ambient, size_t first, size_t end) {
    // The queue the records go to (queue 0 while queue 2 is being flushed).
    const uint32_t queue = device->m_queueFlushing == BATCH_QUEUE ? 0 : BATCH_QUEUE;
    std::vector<uint8_t>& bytes = device->m_queues[queue];
    const size_t header = bytes.size();
    Write(device, DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, ambient, 0});
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        const GrSubmodel& sub = *s_chain[at];
        if (sub.shaderId != lastShader) {
            Write(device, DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER}, sub.shaderId,
                                           sub.shaderFlags});
            lastShader = sub.shaderId;
        }
        if (sub.collageId != lastCollage) {
            const float distance =
                sub.collageId < s_collageDistance.size() ? s_collageDistance[sub.collageId] : 0.0f;
            Write(device, DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES},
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
        Write(device, draw);
    }
    const uint32_t total = static_cast<uint32_t>(bytes.size() - header);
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
    for (uint32_t i = 0; i < count; ++i)
        IGrModelQueue(ptr->m_ddiId, IGrModelFromHandle(models[i]), ptr->m_categoryCounters, 0xFFFFFFFF,
                      queueFlags, s_sortLists);

    BuildDistanceTables(flags);
    ASSERT_TEXT(!s_sortLists[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    s_chain.clear();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        SortGroup(group);
        const TArray<GrSubmodel*>& list = s_sortLists[group];
        s_chain.insert(s_chain.end(), list.Ptr(), list.Ptr() + list.Count());
    }
    if (s_chain.empty())
        return;

    const uint32_t ambient = GrLightGetGlobalAmbient();
    for (size_t first = 0; first < s_chain.size();) {
        const size_t end = PlaceLights(ptr, first);
        WriteBatch(ptr, ambient, first, end);
        first = end;
    }
}
