// Inside the zone set: the definition table and model cache
// (zonedef.cpp), the zone store with its BSP trees and coverage rasters
// (zonepoly.cpp), the chunk import and expansion (zonechunk.cpp) and the
// level grids (zones.cpp). Only the files of this folder and their tests
// include it. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"

constexpr uint32_t ZONE_LEVEL_COUNT = 5;
// Props one level cell holds at most.
constexpr uint32_t SLOTS_PER_CHUNK = 5;

// The Zones chunk.
constexpr uint32_t ZONES_MAGIC = 0x59220320;
constexpr uint32_t ZONES_VERSION = 10;
enum : uint32_t {
    ZONES_RECORD_DEFS = 1,
    ZONES_RECORD_PARTS = 2,
    ZONES_RECORD_ZONES = 3,
    ZONES_RECORD_COVERAGE = 4,
    ZONES_RECORD_END = 255,
};
// Zones of more vertices are skipped by the import.
constexpr uint32_t ZONE_MAX_VERTICES = 100;
// The BSP of a zone needs a polygon.
constexpr uint32_t ZONE_MIN_VERTICES = 3;
// Definition ids the table holds (the table is an array indexed by id).
constexpr uint32_t ZONE_DEF_ID_LIMIT = 0x100000;
// Stored altitude steps: A * ZONE_ALTITUDE_STEP - ZONE_ALTITUDE_BASE.
constexpr float ZONE_ALTITUDE_STEP = 0.762939453125f;
constexpr float ZONE_ALTITUDE_BASE = 25000.0f;

// Coverage cells are 192 world units on a side; a coverage byte holds four.
constexpr float ZONE_COVERAGE_CELL = 192.0f;
// ZoneCreate's coverage offset that asks for the coverage to be computed.
constexpr uint32_t ZONE_COVERAGE_COMPUTE = 0xFFFFFFFF;
enum : uint8_t {
    ZONE_COVER_OUTSIDE = 0,
    ZONE_COVER_BOUNDARY = 1,
    ZONE_COVER_INSIDE = 3,
};

// Partition cells of the zone store: 16 terrain tiles (1536 units).
constexpr uint32_t ZONE_PARTITION_TILES = 16;

// Size classes of level-0 part textures (rows 0..15 of the atlas table).
constexpr uint32_t ZONE_PART_SIZE_CLASSES = 16;

// ---------------------------------------------------------------------------
// Levels of detail.

// Level-L cells are 96 * 2^L units wide.
float ZoneLevelCellSize(uint32_t level);
// D(L, q): the base distance of the level scaled by the quality.
uint32_t ZoneLevelDistance(uint32_t level, uint32_t quality);
// N(L, q): half the width of the level's window, in cells.
uint32_t ZoneLevelHalfWidth(uint32_t level, uint32_t quality);

// The window of cells of one level around the camera.
struct ZoneLevel {
    int32_t active[4];  // x0, y0, x1, y1 of the cells held; empty until the first update
    int32_t bounds[4];  // the map rectangle in level cells, rounded to the nearest
    uint32_t width, height;  // of the slot ring: 2 N(L, q) each
    TArray<uint32_t> slots;  // one word per ring slot, 0 when the cell holds no props
    int32_t ringBase[2];
    int32_t ringOrigin[2];
};

// ---------------------------------------------------------------------------
// Definitions and the model cache.

// What population needs of a level 1-4 model file before creating it.
struct ZoneModelInfo {
    std::wstring name;
    float radius = 0;           // collision radius reported with placements
    float extent = 0;           // size used by the see-through test
    float drawDistance = 3000;  // distance at which the model fades out
    uint32_t noFade = 0;        // bit 6 of the model file's flag word
};

// A level-0 part file: its geometry and texture join the cluster atlas.
struct ZoneClusterPart {
    std::wstring name;
    uint32_t index;  // 1-based, in registration order
    uint32_t width, height;
};

struct ZoneLayer {
    uint32_t level;      // of detail, 0..4, from the radius
    uint32_t cls;        // distance class as stored (0, 1, 2; others count as 1)
    float distance;      // fade start of the layer's props (levels 1-4)
    float radius;        // footprint radius
    float clearance;     // kept clear around the layer's props by finer levels
    float density;       // acceptance factor of a sample point
    float scaleVariation;
    uint32_t pattern;    // distribution pattern 0..4
    uint32_t fileCount;  // alternative files of the layer
    // This layer's slices of the definition's per-file arrays.
    const float* probability;
    const uint32_t* flags;
    const wchar_t* const* files;
    ZoneModelInfo** models;
    float* fileDistance;
};

struct ZoneDef {
    uint32_t id;
    std::wstring name;  // empty for definitions read from a chunk
    int32_t refCount;
    std::vector<ZoneLayer> layers;
    // Per file, in layer order (the layers point into them).
    std::vector<float> probability;  // cumulative, ascending within a layer
    std::vector<uint32_t> flags;     // placement flags
    std::vector<const wchar_t*> files;
    std::vector<ZoneModelInfo*> models;  // null until first use
    std::vector<float> fileDistance;     // 0 until first use
    std::vector<wchar_t> nameBlock;      // the file names, each terminated
};

// The arrays of a definition record as the chunk stores them; the per-layer
// arrays have layerCount entries, the per-file ones fileCount.
struct ZoneDefRecord {
    uint32_t layerCount;
    uint32_t fileCount;
    const uint32_t* cls;
    const float* radius;
    const float* clearance;
    const float* density;
    const float* scaleVariation;
    const uint8_t* pattern;
    const uint32_t* files;  // per layer
    const float* probability;
    const uint32_t* flags;
    const wchar_t* const* names;  // fileCount file names
};

// ---------------------------------------------------------------------------
// Zones.

// One node of a zone's BSP: the line through (x, y) along (dx, dy); its
// children are node indexes, -1 for a leaf.
struct ZoneBspNode {
    float x, y, dx, dy;
    int32_t front, back;
};
static_assert(sizeof(ZoneBspNode) == 24);

struct Zone {
    PartitionItem partitionItem;  // in the zone partition (import only)
    uint32_t coverageOffset;      // of the raster in the coverage bytes
    int32_t coverage[4];          // x0, y0, x1, y1 in coverage cells; x1 - x0 a multiple of 4
    int32_t bspRoot;
    ZoneDef* def;  // null only in the temporary zone set of an expansion
    uint32_t seed;
    float altitude;  // water level (height convention: smaller is higher)
    uint32_t vertexCount;
    uint32_t firstVertex;  // in the store's vertex array
    uint32_t defId;        // as stored (kept for the expansion's writer)
    uint32_t queryStamp;   // of the last partition query that returned it
};

struct ZoneVertex {
    float x, y;
};

// ---------------------------------------------------------------------------
// Population.

// Placement flags of a layer's files.
enum : uint32_t {
    ZONE_FILE_NO_HEIGHT_TEST = 0x001,
    ZONE_FILE_NOT_REPORTED = 0x002,
    ZONE_FILE_TILT = 0x004,
    ZONE_FILE_DOWNHILL = 0x008,    // faces down the slope; slope of at least 60 degrees
    ZONE_FILE_GENTLE = 0x010,      // slope of at most 30 degrees
    ZONE_FILE_TILT_PART = 0x020,
    ZONE_FILE_AT_ZONE = 0x040,     // at the zone's altitude; ground at or below the water
    ZONE_FILE_UNDERWATER = 0x080,  // ground at or below the water level
    ZONE_FILE_DEEP = 0x100,        // ground at least 120 below the water level
    ZONE_FILE_ALLOW_TILE_02 = 0x200,
    ZONE_FILE_NEED_TILE_40 = 0x400,
    ZONE_FILE_NO_GROWTH = 0x800,   // scale never above 1
};

// Results of ZoneTerrainTest.
enum : uint32_t {
    ZONE_TERRAIN_OK = 0,
    ZONE_TERRAIN_LIT = 1,
    ZONE_TERRAIN_REFUSED = 2,
};

// One prop of a cell.
struct ZoneProp {
    HModel model;   // levels 1-4, null while collecting
    uint32_t part;  // level 0: the file's cluster part index (0 none)
    uint8_t level;
    uint8_t file;  // index within the layer
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    float scale;
    float timer;    // see-through timer
    float opacity;  // 0..1
    const ZoneLayer* layer;
    uint32_t lastFrame;
};

// A layer that may grow in a cell.
struct ZoneLayerRef {
    Zone* zone;
    const ZoneLayer* layer;
    uint8_t coverage;  // ZONE_COVER_*
};

// Pools grow by this many records.
constexpr uint32_t ZONE_POOL_GROWTH = 8192;

// Runs of k consecutive props (k = 1..5); a freed run's index heads the
// free list through its first record's part field.
struct ZonePropPool {
    ZonePropPool() { props.SetChunkSize(ZONE_POOL_GROWTH); }
    TArray<ZoneProp> props;
    int32_t freeHead = -1;
};

// Slot words of the level windows: bits 29-31 the prop count, bits 24-28
// the used sample points, bits 0-23 the run's first prop in its pool.
constexpr uint32_t ZONE_SLOT_COUNT_SHIFT = 29;
constexpr uint32_t ZONE_SLOT_MASK_SHIFT = 24;
constexpr uint32_t ZONE_SLOT_INDEX_MASK = 0xFFFFFF;

// The noise table: 16 x 16 values in [0, 1).
extern const float g_zoneNoise[256];

// ---------------------------------------------------------------------------
// The zone set.

struct Zones {
    // Definition table: slot 0 is never used.
    std::vector<ZoneDef*> defArray{nullptr};
    std::unordered_map<uint32_t, std::vector<ZoneDef*>> defNames;  // by StrHashI
    std::vector<uint32_t> freeIds;
    uint32_t defCount = 0;

    // Model cache, by StrHashI of the file name.
    std::unordered_map<uint32_t, std::vector<ZoneModelInfo*>> models;
    std::unordered_map<uint32_t, std::vector<ZoneClusterPart*>> partNames;
    std::vector<ZoneClusterPart*> parts;  // in registration order

    // Level grids (absent in the temporary zone set of an expansion).
    float rect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 of the map
    uint32_t mapFlags = 0;
    bool hasGrids = false;
    uint32_t quality = 1;
    ZoneLevel levels[ZONE_LEVEL_COUNT];
    bool paused = false;
    bool propsInvalid = true;

    // View state (zonedraw.cpp): the camera of the last update, the unit
    // direction to its target and the distance; the visible props and
    // clusters of view 0 (normal) and view 1 (reflection).
    MathVec3 camera = {}, target = {}, viewDir = {};
    float targetDistance = 0;
    std::vector<ZoneProp*> visibleProps[2];
    std::vector<struct ZoneCluster*> visibleClusters[2];
    float swayPhase = 0;
    uint32_t swayConstant = 0;  // znAfs, looked up on first use
    // Level-0 clusters, one per 4 x 4 group of the level-0 ring.
    std::vector<struct ZoneCluster> clusters;
    // The part textures packed into one atlas (zonecluster.cpp): per part
    // (entry 0 none) its texture and its texture-transform rows.
    HGrTexture atlas = nullptr;
    uint32_t atlasSize[2] = {0, 0};
    struct ZonePartEntry {
        HGrGeoset geoset;  // the part's geometry (a new reference), null for none
        float texRows[2][3];
        uint32_t flags;  // the part loader's flag word
    };
    std::vector<ZonePartEntry> partTable;
    std::vector<HGrTexture> partTextures;  // the distinct part textures, in atlas order
    HGrMaterial clusterMaterial = nullptr;  // the one-layer atlas material
    uint8_t clusterPrograms = 0;            // ZONE_PROGRAMS_*: whether the program material may be used

    // Zone store.
    std::vector<Zone*> zones;  // in creation order
    TArray<ZoneVertex> vertices;
    TArray<ZoneBspNode> nodes;
    TArray<uint8_t> coverage;
    bool hasPartition = false;
    IPartition partition;
    uint32_t queryStamp = 0;

    Terrain* terrain = nullptr;
    Environment* environment = nullptr;

    // Population.
    ZonePropPool pools[SLOTS_PER_CHUNK];  // pool k - 1 holds runs of k
    std::vector<Zone*> m_reusableZoneArray;
    std::vector<ZoneLayerRef> m_reusableLayerArray;
    CRandom random;
    // Collection (ZonesGetPlacements): the target while set, whether zero
    // radii are left out, the cells already reported.
    TArray<ZonePlacement>* collect = nullptr;
    bool collectSkipZero = false;
    std::unordered_map<uint32_t, std::vector<uint64_t>> collected;
};

// The level grids and the zone partition of a zone set over the map
// rectangle, at the program's quality.
void IZonesInitGrids(Zones* zones, const MapParams* params, uint32_t flags);
// Frees everything the zone set holds and the object.
void IZonesFree(Zones* zones);

// Definitions (zonedef.cpp). ZoneDefCreate asserts "!m_defArray[id]" for a
// taken id and "id < ZONE_DEF_ID_LIMIT"; the chunk reader checks both first.
ZoneDef* ZoneDefCreate(Zones* zones, uint32_t id, const wchar_t* name, const ZoneDefRecord& record);
ZoneDef* ZoneDefFind(const Zones* zones, uint32_t id);
ZoneDef* ZoneDefFindByName(const Zones* zones, const wchar_t* name);
void ZoneDefAddRef(ZoneDef* def);
void ZoneDefRelease(ZoneDef* def);
// Frees every unreferenced definition and pushes its id on the free stack.
void ZoneDefsCollect(Zones* zones);
// Collects, then asserts that no definition is left.
void ZoneDefsDestroy(Zones* zones);
// The level and distance of a layer of the given radius and class at a quality.
uint32_t ZoneLayerLevel(float radius);
float ZoneLayerDistance(uint32_t level, uint32_t cls, uint32_t quality);
// The distinct level-0 file names of all (or only referenced) definitions,
// in definition, layer and file order.
void ZoneDefsListPartFiles(const Zones* zones, bool referencedOnly,
                           std::vector<const wchar_t*>* names);

ZoneModelInfo* ZoneModelGet(Zones* zones, const wchar_t* name);
ZoneClusterPart* ZoneModelFind(const Zones* zones, const wchar_t* name);
// sizes: width, height per name.
void ZoneModelsRegisterParts(Zones* zones, uint32_t count, const wchar_t* const* names,
                             const uint32_t (*sizes)[2]);
void ZoneModelsGetPartSizes(const Zones* zones, uint32_t count, const wchar_t* const* names,
                            uint32_t (*sizes)[2]);
void ZoneModelsFree(Zones* zones);

// Zone store (zonepoly.cpp). ZoneCreate asserts "zone->def" when a non-zero
// id names no definition and "vertexCount > 2"; the chunk reader checks both.
Zone* ZoneCreate(Zones* zones, uint32_t defId, uint32_t vertexCount, const ZoneVertex* vertices,
                 uint32_t seed, float altitude, uint32_t coverageOffset, const int32_t coverage[4]);
void ZoneInsertPartition(Zones* zones, Zone* zone);
uint8_t ZoneCoverageTest(const Zones* zones, const Zone* zone, uint32_t level, int32_t cx, int32_t cy);
bool ZoneInsideRadius(const Zones* zones, const Zone* zone, float px, float py, float radius);
bool ZoneBspPointInside(const Zones* zones, const Zone* zone, float px, float py);
// Whether some part and whether all of the segment p to p + d lies inside.
void ZoneBspSegmentTest(const Zones* zones, const Zone* zone, float px, float py, float dx, float dy,
                        bool* someInside, bool* allInside);
void ZoneCoverageSet(Zones* zones, unsigned bytes, const uint8_t* data);
void ZoneListCompact(Zones* zones);
void ZoneListReleaseAll(Zones* zones);
// The zones of the partition cell that holds level-L cell (cx, cy), each
// once (import only: zone sets with a partition).
void ZoneQueryCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy, std::vector<Zone*>* out);
// Whether the zone's stored coverage rectangle and offset lie inside the
// coverage bytes.
bool ZoneCoverageValid(const Zones* zones, const Zone* zone);

// The chunk passes (zonechunk.cpp).
bool IZonesImportData(Zones* zones, unsigned bytes, const uint8_t* data, const wchar_t* deps);
bool IZonesBloatData(Zones* zones, unsigned bytes, const uint8_t* data, TArray<uint8_t>* target);

// Population (zonepopulate.cpp).
float ZoneNoise(int32_t px, int32_t py, float f);
void ZonePopulateCellAt(Zones* zones, uint32_t level, int32_t cx, int32_t cy);
uint32_t ZonePopulateCell(Zones* zones, uint32_t level, const std::vector<ZoneLayerRef>& refs, int32_t cx,
                          int32_t cy, const float cellRect[4]);
// normal receives the terrain normal when the slope was examined (else it
// keeps its value).
uint32_t ZoneTerrainTest(Zones* zones, float x, float y, float radius, float altitude, uint32_t flags,
                         MathVec3* normal);
bool ZoneOverlapsCoarser(Zones* zones, float x, float y, float radius, uint32_t level, int32_t cx, int32_t cy);
void ZonePropCreate(Zones* zones, ZoneProp* prop, bool collected, float x, float y, const MathVec3& normal,
                    const ZoneLayer* layer, uint32_t level, float altitude, uint32_t file, bool lit);
void ZonePropOrient(Zones* zones, float x, float y, const MathVec3& normal, uint32_t flags, float yaw,
                    ZoneProp* prop);
// While target is set, props are made without models and reported to it;
// null empties the record of collected cells.
void ZonesSetCollect(Zones* zones, TArray<ZonePlacement>* target, bool skipZeroRadius);

// Level windows (zonegrid.cpp).
// The props of a cell of the level's active rectangle: count 0 when none.
void ZoneLevelGetProps(const Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count,
                       const ZoneProp** first, uint32_t* usedMask);
void ZoneLevelStoreProps(Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t count, uint32_t usedMask,
                         const ZoneProp* props);
// rect: x0, y0, x1, y1 in level cells, end exclusive, inside the window.
void ZoneLevelPopulateRect(Zones* zones, uint32_t level, const int32_t rect[4]);
void ZoneLevelFreeRect(Zones* zones, uint32_t level, const int32_t rect[4]);
// Makes rect the level's active rectangle with its corner at ring slot 0.
void ZoneLevelSetWindow(Zones* zones, uint32_t level, const int32_t rect[4]);
void ZoneGridGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius, TArray<ZonePlacement>* out);
// Closes the models of every prop held and frees the pools.
void ZoneGridFreeProps(Zones* zones);

// ---------------------------------------------------------------------------
// Camera windows, visibility and drawing (zonedraw.cpp).

// Moves the level's window to centre cell (cx, cy): cells that leave are
// freed, cells that enter are populated.
void ZoneLevelScroll(Zones* zones, uint32_t level, int32_t cx, int32_t cy);
void ZoneGridUpdate(Zones* zones, const MathVec3& camera, const MathVec3& target);
void ZoneGridRender(Zones* zones, uint32_t view, float elapsed, float wind, uint32_t frame, TArray<HGrModel>* models);
// The camera a new zone set starts with (outside the map).
void ZoneGridInitCamera(Zones* zones);
// The distance within which a level's props are drawn.
float ZoneLevelDrawRadius(const Zones* zones, uint32_t level);
// A prop's fade start: the larger of its layer's and its file's distance.
float ZonePropFadeStart(const ZoneProp* prop);
// The distance opacity of a prop at distance d (0 at or past the draw radius).
float ZonePropDistanceOpacity(float distance, float fadeStart, float drawRadius);
// The opacity at creation, from the camera of the last update.
void ZonePropFade(const Zones* zones, ZoneProp* prop);
// The animation step of a prop drawn in frame `frame`: 0 when it was drawn
// in that frame already, else elapsed times the jitter of the advanced *k.
float ZonePropStep(const ZoneProp* prop, uint32_t frame, float elapsed, uint32_t* k);
// One step of the see-through fade (opacity *o, timer *t) over e seconds.
void ZonePropFadeStep(float* opacity, float* timer, bool hiding, float elapsed);

// ---------------------------------------------------------------------------
// Clusters and the atlas (zonecluster.cpp).

constexpr uint8_t CLUSTER_FLAG_LIT = 0x01;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x02;

struct ZoneCluster {
    float centre[2];
    float height;
    float lightOffset[2];
    HGrModel model;
    uint8_t alpha;
    uint8_t flags;
};

// The cluster record of the 4 x 4 group that starts at level-0 cell (x, y)
// of the window (x and y multiples of 4), or null outside it.
ZoneCluster* ZoneGridClusterAt(Zones* zones, int32_t x, int32_t y);
// Sizes the cluster grid to the level-0 ring (every record empty).
void ZoneGridInitClusters(Zones* zones);
// Closes the cluster models of the groups that rect (level-0 cells) touches.
void ZoneGridFreeClusters(Zones* zones, const int32_t rect[4]);
// Closes every cluster model.
void ZoneGridReleaseClusters(Zones* zones);
// The alpha of a cluster at distance d from the camera at a quality.
float ZoneClusterAlpha(float distance, uint32_t quality);
// Updates the cluster's alpha from the camera; returns the new byte.
uint8_t ZoneClusterFade(Zones* zones, ZoneCluster* cluster);

// Texture packing: per texture its size in, its atlas position out. The
// atlas size is returned; overflow logs and places everything at (0, 0).
struct ZoneAtlasItem {
    uint32_t width, height;
    int32_t x, y;
};
// The size class of a texture: log2(w h) - 6, or 0 for a size outside
// 8..512 or of an aspect other than 1:1 to 2:1.
uint32_t ZoneAtlasClass(uint32_t width, uint32_t height);
void ZoneAtlasPack(std::vector<ZoneAtlasItem>* items, uint32_t* atlasWidth, uint32_t* atlasHeight);
// The source rectangle a texture's slot receives: the whole texture, or the
// 8 x 8 texels at its origin for one that counts as 8 x 8.
void ZoneAtlasSourceSize(uint32_t width, uint32_t height, uint32_t* copyWidth, uint32_t* copyHeight);
// Copies every texture (items[i] sizes, textures[i]) into its packed
// position of the atlas: a texture that counts as 8 x 8 gives only its
// 8 x 8 corner.
void ZoneAtlasCopy(HGrTexture atlas, const std::vector<ZoneAtlasItem>& items, const HGrTexture* textures);
// Builds the atlas and the part table of the registered parts (after an
// import); without parts, no atlas. Every part without a loaded geometry
// gets a white texture of its registered size.
void ZoneClusterAtlasBuild(Zones* zones);
void ZoneClusterAtlasRelease(Zones* zones);
// The device capability bits of the cluster materials (GrDeviceGetMetric
// 19): pixel programs; the two texture stages a light texture needs; vertex
// programs.
constexpr uint32_t ZONE_CAP_PROGRAMS = 0x200;
constexpr uint32_t ZONE_CAP_MULTITEXTURE = 0x808000;
constexpr uint32_t ZONE_CAP_VERTEX_PROGRAMS = 0x800000;
// Whether a zone set may use the program material: not tried yet, accepted
// by the device, refused (never tried again).
enum : uint8_t { ZONE_PROGRAMS_UNTRIED = 0, ZONE_PROGRAMS_ACCEPTED = 1, ZONE_PROGRAMS_REFUSED = 2 };
// The constant names of the cluster programs, register i for name i.
constexpr uint32_t ZONE_CLUSTER_CONSTANTS = 17;
extern const char* const g_zoneClusterConstants[ZONE_CLUSTER_CONSTANTS];
// The built-in multitextured material file (lit or unlit; doubled for maps
// whose light textures hold half the light) and its size.
const uint8_t* ZoneClusterImage(bool lit, bool doubled, uint32_t* bytes);
// The material of a cluster (a new handle, null when there is none): with a
// light texture and two texture stages, the built-in multitextured file
// (lit or unlit, doubled light for bit 5 of the map flags) when the device
// has no pixel programs, else the program material while the zone set
// allows programs (validated on first use: a refusal disables programs for
// the zone set, an acceptance sets the series constants); these set the
// cluster's CLUSTER_FLAG_MULTITEXTURED (and CLUSTER_FLAG_LIT when lit).
// Otherwise the one-layer atlas material, and the flag is cleared.
HGrMaterial ZoneClusterMaterial(Zones* zones, HGrTexture light, ZoneCluster* cluster, bool lit, uint32_t caps);
// The light-map transform of a multitextured cluster (fatal otherwise) as its
// model's texture transform 0: world units over 3072, y flipped, from the
// chunk's light-map offsets.
void ZoneClusterSetTexTransform(ZoneCluster* cluster);
// Builds the cluster model of the 4 x 4 group that starts at level-0 cell
// (x, y) from the group's props with a part (none: no model).
void ZoneClusterBuild(Zones* zones, int32_t x, int32_t y, ZoneCluster* cluster);
// Builds the missing cluster models of the groups that rect (level-0 cells)
// touches.
void ZoneGridBuildClusters(Zones* zones, const int32_t rect[4]);
