// The zone set: life cycle, the program's quality and the level windows.
#include "engine/map/zones/zones.h"

#include <cmath>
#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/zones/zones_int.h"

namespace {

// Per level: base distance, window margin in cells.
const uint32_t s_levelBase[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Level 0's margin of 4 keeps its half width a multiple of 4 (24 at quality 1, 84 at quality 2),
// so the ring divides evenly into the 4 x 4 cluster groups.
const uint32_t s_levelMargin[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};

// Copied into each zone set by IZonesInitGrids; a later change does not resize existing rings.
uint32_t s_quality = 1;

// Halves round away from zero: with 1536-unit cells, 2304 gives 2 and -2304 gives -2.
int32_t RoundToCell(float value, float cellSize) {
    return (int32_t)std::lround(value / cellSize);
}

}  // namespace

float ZoneLevelCellSize(uint32_t level) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    return 96.0f * (float)(1u << level);
}

// Level 0 grows faster than the others: quality 2 gives 2 * 2 * 1920 = 7680, four times its base,
// while level 1 only doubles to 8832.
uint32_t ZoneLevelDistance(uint32_t level, uint32_t quality) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    if (level == 0 && quality >= 2)
        return 2 * quality * s_levelBase[0];
    return s_levelBase[level] * quality;
}

// The divisor is the cell size in integers. Level 1 at quality 1 gives 4416 / 192 + 1 = 24 cells,
// hence a ring 48 cells wide.
uint32_t ZoneLevelHalfWidth(uint32_t level, uint32_t quality) {
    return ZoneLevelDistance(level, quality) / (96u << level) + s_levelMargin[level];
}

// Order matters: the quality is stored before the loop sizes the rings from it, and the level-0
// ring is sized before the cluster grid that covers it.
void IZonesInitGrids(Zones* zones, const MapParams* params, uint32_t flags) {
    zones->rect[0] = params->x0;
    zones->rect[1] = params->y0;
    zones->rect[2] = params->x1;
    zones->rect[3] = params->y1;
    zones->mapFlags = flags;
    zones->quality = s_quality;
    zones->hasGrids = true;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneLevel& grid = zones->levels[level];
        const float size = ZoneLevelCellSize(level);
        // Equal corners make the active rectangle empty, so no cell counts as held before the
        // first update.
        for (int32_t& v : grid.active)
            v = 0;
        for (int i = 0; i < 4; ++i)
            grid.bounds[i] = RoundToCell(zones->rect[i], size);
        grid.width = grid.height = 2 * ZoneLevelHalfWidth(level, zones->quality);
        grid.slots.SetAlloc(grid.width * grid.height, grid.width * grid.height);
        // A zero slot word means a cell without props, so the new ring must not keep stray values.
        grid.slots.Zero(0, grid.slots.Count());
        grid.ringBase[0] = grid.ringBase[1] = 0;
        grid.ringOrigin[0] = grid.ringOrigin[1] = 0;
    }
    ZoneGridInitClusters(zones);
    ZoneGridInitCamera(zones);
    MathRect world;
    world.x0 = params->x0;
    world.y0 = params->y0;
    world.x1 = params->x1;
    world.y1 = params->y1;
    PartitionInit(&zones->partition);
    // Items are embedded in Zone, so the partition needs their offset to get back to the owning
    // zone.
    PartitionSetItemOffset(&zones->partition, (uint32_t)offsetof(Zone, partitionItem));
    // The partition holds at most 255 cells a side; the largest maps (128
    // chunks, 256 cells) would break it, so they go without one and their
    // zones are found by no cell.
    const float cell = ZONE_PARTITION_TILES * PARTITION_TILE_SIZE;
    if (std::lround((world.x1 - world.x0) / cell) < 256 && std::lround((world.y1 - world.y0) / cell) < 256) {
        PartitionCreate(&zones->partition, world, ZONE_PARTITION_TILES);
        // Set only after creation, because IZonesFree destroys the partition on this flag alone.
        zones->hasPartition = true;
    } else {
        LogMsg(LOG_WARNING, L"Zones: map of %g x %g is too large for the zone partition",
               (double)(world.x1 - world.x0), (double)(world.y1 - world.y0));
    }
}

// Users go before what they point to: props refer to layers inside the definitions, zones hold
// definitions that ZoneDefsDestroy asserts are all unreferenced, and layers point at cached
// models. It also serves partly filled sets, from a failed import or an expansion.
void IZonesFree(Zones* zones) {
    ZoneGridFreeProps(zones);
    ZoneGridReleaseClusters(zones);
    ZoneClusterAtlasRelease(zones);
    ZoneListReleaseAll(zones);
    if (zones->hasPartition)
        PartitionDestroy(&zones->partition);
    ZoneDefsDestroy(zones);
    ZoneModelsFree(zones);
    delete zones;
}

Zones* ZonesCreate(const MapParams* params, uint32_t flags) {
    ASSERT(params);
    Zones* zones = new Zones();
    IZonesInitGrids(zones, params, flags);
    return zones;
}

Zones* ZonesImport(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                   const wchar_t* deps) {
    ASSERT(params);
    ASSERT_TEXT(!bytes || data, "!bloatDataLength || bloatData");
    Zones* zones = new Zones();
    IZonesInitGrids(zones, params, flags);
    // A failed import may already have added definitions or zones, so the whole set is freed
    // before returning null.
    if (!IZonesImportData(zones, bytes, static_cast<const uint8_t*>(data), deps)) {
        IZonesFree(zones);
        return nullptr;
    }
    // Must follow the import, since the atlas is packed from the parts registered by then.
    ZoneClusterAtlasBuild(zones);
    zones->propsInvalid = true;
    return zones;
}

bool ZonesBloat(MapBloatState* state, uint32_t, unsigned bytes, const void* data,
                TArray<uint8_t>* target) {
    ASSERT(state);
    ASSERT_TEXT(!bytes || data, "!stripDataLength || stripData");
    ASSERT_TEXT(target, "buffer");
    // A temporary zone set: the map rectangle for the coverage, no level
    // grids, no partition, no definitions.
    Zones* zones = new Zones();
    zones->rect[0] = state->params.x0;
    zones->rect[1] = state->params.y0;
    zones->rect[2] = state->params.x1;
    zones->rect[3] = state->params.y1;
    const bool ok = IZonesBloatData(zones, bytes, static_cast<const uint8_t*>(data), target);
    // Runs on success and failure alike; the output lives in target, not in the temporary set.
    IZonesFree(zones);
    return ok;
}

void ZonesDestroy(Zones* zones) {
    ASSERT_TEXT(zones, "zones");
    IZonesFree(zones);
}

void ZonesSetTerrain(Zones* zones, Terrain* terrain) {
    ASSERT_TEXT(zones, "zones");
    // Only the pointer is stored; no reference is taken here.
    zones->terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* environment) {
    ASSERT_TEXT(zones, "zones");
    zones->environment = environment;
}

void ZonesUpdate(Zones* zones, const MathVec3& eye, const MathVec3& target) {
    ASSERT_TEXT(zones, "zones");
    if (zones->hasGrids)
        ZoneGridUpdate(zones, eye, target);
}

void ZonesRender(Zones* zones, uint32_t pass, float elapsed, float windStrength, uint32_t frame,
                 TArray<HGrModel>* models) {
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(models, "models");
    if (zones->hasGrids)
        ZoneGridRender(zones, pass, elapsed, windStrength, frame, models);
}

void ZonesSetRunning(Zones* zones, bool running) {
    ASSERT_TEXT(zones, "zones");
    zones->paused = !running;
}

void ZonesSetQuality(uint32_t quality) {
    // A quality of 0 would make every level distance 0 and shrink the windows to their margins.
    s_quality = quality ? quality : 1;
}
