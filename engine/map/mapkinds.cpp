// The handlers of every map kind (mapkinds.h).
#include "engine/map/mapkinds.h"

#include "base/os/oserr.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/environment/env.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/sound/mapsounds.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"

namespace {

// Supplies, for each map kind, the functions that create an empty form, destroy it, load it from
// chunk bytes and bloat a stripped chunk, gathered in a table indexed by kind. Create, load and
// destroy work on a shared MapData, while bloat handlers append bytes to a target and leave
// objects in a MapBloatState for later kinds. Calls therefore depend on order: the parameters come
// before the kinds that read them, zones before terrain, and environment before sound. The table's
// order is not that order, since Terrain precedes Zones in it.
void RequireBloated(uint32_t stage) {
    ASSERT_TEXT(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
}

// The content a bloat handler builds its bloat-state object from: what it
// appended, or the source bytes that will be kept.
void BloatedBytes(const TArray<uint8_t>* target, unsigned bytes, const void* data, unsigned* outBytes,
                  const void** outData) {
    // The result borrows its memory from target or from the source, so target must not grow while
    // the result is in use. If 200 source bytes were bloated to 350, the caller gets the 350; if
    // nothing was appended, it gets the original 200.
    if (target->Count()) {
        *outBytes = target->Count();
        *outData = target->Ptr();
    } else {
        *outBytes = bytes;
        *outData = data;
    }
}

// ---------------------------------------------------------------------------
// Header.

bool HeaderLoad(uint32_t, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t*,
                MapProgress*, MapData*) {
    // Only a check: the Header leaves nothing in MapData, so it needs neither a create nor a
    // destroy handler.
    return MapHeaderCheck(bytes, data);
}

// ---------------------------------------------------------------------------
// Terrain.

void TerrainKindCreate(MapDims, uint32_t type, uint32_t, MapProgress*, MapData* map) {
    ASSERT_TEXT(type == MAP_TYPE_CLIENT, "Client cannot create server maps");
    // The terrain is derived from the parameters alone, so those must be set up before this runs.
    map->terrain = TerrainCreateFromMap(&map->params, map->params.flags);
    // The zones must already exist, because they are handed the new terrain here.
    ASSERT_TEXT(map->zones, "map->zones");
    ZonesSetTerrain(map->zones, map->terrain);
}

void TerrainKindDestroy(uint32_t, MapData* map) {
    if (map->terrain)
        TerrainDestroy(map->terrain);
    // Clearing the pointer lets a later load pass its assert that no terrain exists, and makes a
    // second destroy do nothing.
    map->terrain = nullptr;
}

bool TerrainKindLoad(uint32_t stage, const wchar_t*, uint32_t type, unsigned bytes, const void* data,
                     const wchar_t* deps, MapProgress* progress, MapData* map) {
    // Create and load are alternatives: running both without a destroy between them would trip
    // this assert.
    ASSERT_TEXT(!map->terrain, "!map->terrain");
    RequireBloated(stage);
    ASSERT_TEXT(type == MAP_TYPE_CLIENT, "Clients cannot create server maps");
    map->terrain = TerrainCreate(&map->params, map->params.flags, bytes, data, deps, progress);
    // On failure the member stays null and the zones are not touched.
    if (!map->terrain)
        return false;
    ASSERT_TEXT(map->zones, "map->zones");
    ZonesSetTerrain(map->zones, map->terrain);
    return true;
}

bool TerrainKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t* deps,
                      MapBloatState* state, MapProgress* progress, TArray<uint8_t>* target) {
    // At another stage there is nothing to do, which counts as success: target stays as it was and
    // no object is built. The other bloat handlers begin the same way.
    if (stage != MAP_STAGE_BLOAT)
        return true;
    // Bloating also accepts the full client type, while create and load take only the plain client
    // type.
    ASSERT_TEXT(type == MAP_TYPE_CLIENT || type == MAP_TYPE_CLIENT_FULL, "Clients cannot bloat server maps");
    // The first half of the progress covers converting the bytes, the second half building the
    // terrain from them.
    MapProgressPush(progress, 0.5f);
    if (!TerrainBloatData(state, bytes, data, progress, target))
        return false;
    MapProgressPop(progress);
    MapProgressPush(progress, 0.5f);
    unsigned builtBytes;
    const void* built;
    BloatedBytes(target, bytes, data, &builtBytes, &built);
    // The terrain is built from the bloated bytes, not the stripped ones, and stays in the state
    // because the Path bloat is computed over it.
    state->terrain = TerrainCreate(&state->params, state->params.flags, builtBytes, built, deps, progress);
    if (!state->terrain)
        return false;
    // A stripped map without ground cover has no zones to join.
    if (state->zones)
        ZonesSetTerrain(state->zones, state->terrain);
    MapProgressPop(progress);
    return true;
}

// ---------------------------------------------------------------------------
// Zones.

void ZonesKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // Takes the parameters and their flags, so the zones follow the parameters and precede the
    // terrain.
    map->zones = ZonesCreate(&map->params, map->params.flags);
}

void ZonesKindDestroy(uint32_t stage, MapData* map) {
    // Some destroy handlers insist on the bloat stage and others, such as the terrain's, ignore
    // the stage; a caller must pass the bloat stage to suit them all.
    RequireBloated(stage);
    if (map->zones)
        ZonesDestroy(map->zones);
    map->zones = nullptr;
}

bool ZonesKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                   const wchar_t* deps, MapProgress*, MapData* map) {
    ASSERT_TEXT(!map->zones, "!map->zones");
    RequireBloated(stage);
    map->zones = ZonesImport(&map->params, map->params.flags, bytes, data, deps);
    // A null import is reported as failure, and the null member then means there is nothing to
    // destroy.
    return map->zones != nullptr;
}

bool ZonesKindBloat(uint32_t stage, uint32_t, unsigned bytes, const void* data, const wchar_t* deps,
                    MapBloatState* state, MapProgress*, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    // The flags come from the state's parameters, so the Parameters chunk has to be bloated before
    // this one.
    if (!ZonesBloat(state, state->params.flags, bytes, data, target))
        return false;
    unsigned builtBytes;
    const void* built;
    BloatedBytes(target, bytes, data, &builtBytes, &built);
    // Kept in the state for the terrain, path and sight steps. The terrain joins the zones only if
    // they are already here, so this chunk goes before the Terrain chunk.
    state->zones = ZonesImport(&state->params, state->params.flags, builtBytes, built, deps);
    return state->zones != nullptr;
}

// ---------------------------------------------------------------------------
// Props.

void PropsKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // An empty prop set needs no parameters, so this has no ordering needs of its own.
    map->props = PropsCreate();
}

void PropsKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->props)
        PropsDestroy(map->props);
    map->props = nullptr;
}

bool PropsKindLoad(uint32_t stage, const wchar_t*, uint32_t type, unsigned bytes, const void* data,
                   const wchar_t* deps, MapProgress*, MapData* map) {
    ASSERT_TEXT(!map->props, "!map->props");
    // Props are loaded only from bloated data; a stripped chunk must first go through
    // PropsKindBloat.
    RequireBloated(stage);
    ASSERT_TEXT(type == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    map->props = PropsImport(bytes, data, deps, false);
    return map->props != nullptr;
}

bool PropsKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t* deps,
                    MapBloatState* state, MapProgress* progress, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    // Both client types pass; only the server type is refused.
    ASSERT_TEXT(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    // Converting the bytes is given 0.9 of the progress and the import after it 0.1, which
    // together fill the whole range.
    MapProgressPush(progress, 0.9f);
    if (!PropsBloat(bytes, data, deps, progress, target))
        return false;
    MapProgressPop(progress);
    MapProgressPush(progress, 0.1f);
    unsigned builtBytes;
    const void* built;
    BloatedBytes(target, bytes, data, &builtBytes, &built);
    // The props stay in the state, where the Path and Sight bloats pick them up instead of making
    // an empty set.
    state->props = PropsImport(builtBytes, built, deps, true);
    if (!state->props)
        return false;
    MapProgressPop(progress);
    return true;
}

// ---------------------------------------------------------------------------
// Water, Mission.

void WaterKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->water = MapWaterCreate(&map->params);
}

void WaterKindDestroy(uint32_t, MapData* map) {
    if (map->water)
        MapWaterDestroy(map->water);
    map->water = nullptr;
}

// The stage is ignored here, and Water has no bloat handler in the table.
bool WaterKindLoad(uint32_t, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t* deps,
                   MapProgress*, MapData* map) {
    ASSERT_TEXT(!map->water, "!map->water");
    map->water = MapWaterImport(bytes, data, deps);
    return map->water != nullptr;
}

void MissionKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // The mission is a member held by value, so it is reset in place, and the table has no destroy
    // handler for it.
    MapMissionInit(&map->mission);
}

bool MissionKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                     const wchar_t*, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // Fills the member in place, so there is no pointer to test and the import's own result is
    // returned.
    return MapMissionImport(&map->mission, bytes, data);
}

// ---------------------------------------------------------------------------
// Path.

void PathKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // The path is tied to the map's GUID, so the parameters must be set first; zero and null stand
    // for no data.
    map->path = PathCreate(map->params.guid, 0, nullptr);
}

void PathKindDestroy(uint32_t, MapData* map) {
    if (map->path)
        PathDestroy(map->path);
    map->path = nullptr;
}

bool PathKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t*,
                  MapProgress* progress, MapData* map) {
    ASSERT_TEXT(!map->path, "!map->path");
    RequireBloated(stage);
    // This import takes the data before the size, the reverse of most imports here, so take care
    // when copying a call.
    map->path = PathImportData(map->params.guid, data, bytes, progress);
    return map->path != nullptr;
}

// Every kind but the Header is optional: a stripped map without a Props
// chunk builds its path maps and sight over an empty prop set (the bloat
// state frees it with the rest).
Props* MapKindsBloatProps(MapBloatState* state) {
    // The set is created once and kept, so Path and Sight work over the same props whichever of
    // them asks first.
    if (!state->props)
        state->props = PropsCreate();
    return state->props;
}

// A stripped map without a Terrain chunk loads with the flat terrain of its
// rect; its path maps are built over that same terrain.
Terrain* MapKindsBloatTerrain(MapBloatState* state) {
    // Does nothing when the Terrain chunk was bloated, since that step has already built the
    // terrain and joined the zones. Otherwise the flat terrain is joined here, once, and only if
    // there are zones. The result is null if the terrain can't be created.
    if (!state->terrain) {
        state->terrain = TerrainCreateFromMap(&state->params, state->params.flags);
        if (state->terrain && state->zones)
            ZonesSetTerrain(state->zones, state->terrain);
    }
    return state->terrain;
}

bool PathKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t*,
                   MapBloatState* state, MapProgress* progress, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERT_TEXT(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    if (!MapKindsBloatTerrain(state) || !MapKindsBloatProps(state))
        return false;
    // The level sits in the top bits of the flags, so the shift alone extracts it with no mask.
    // The whole flags are passed on as well.
    const uint32_t level = state->params.flags >> MAP_PARAMS_LEVEL_SHIFT;
    return PathBloatData(level, state, state->params.flags, data, bytes, state->terrain, state->props,
                         state->zones, state->collision, progress, target);
}

// ---------------------------------------------------------------------------
// Environment, Locations.

void EnvKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->environment = EnvCreate(&map->params);
}

void EnvKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->environment)
        EnvDestroy(map->environment);
    map->environment = nullptr;
}

bool EnvKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                 const wchar_t* deps, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // Takes the terrain and water as they are at this moment, so both kinds must be in place
    // before the environment loads.
    map->environment = EnvCreateFromData(&map->params, bytes, data, deps, map->terrain, map->water);
    if (!map->environment)
        return false;
    // As with the terrain, the zones must exist first, because they are given the new environment.
    ASSERT_TEXT(map->zones, "map->zones");
    ZonesSetEnvironment(map->zones, map->environment);
    return true;
}

void LocationsKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->locations = LocationsCreate();
}

void LocationsKindDestroy(uint32_t, MapData* map) {
    if (map->locations)
        LocationsDestroy(map->locations);
    map->locations = nullptr;
}

bool LocationsKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                       const wchar_t*, MapProgress*, MapData* map) {
    // A locations object made by the create handler must be destroyed before this load.
    ASSERT_TEXT(!map->locations, "!map->locations");
    RequireBloated(stage);
    map->locations = LocationsLoad(bytes, data);
    return map->locations != nullptr;
}

bool LocationsKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t*,
                        MapBloatState*, MapProgress*, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERT_TEXT(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    // Only bytes are produced: no other bloat handler here reads locations, so none are put in the
    // state.
    return LocationsBloat(bytes, data, target);
}

// ---------------------------------------------------------------------------
// Map Parameters.

void ParamsKindCreate(MapDims dims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // The only create handler that uses the map's dimensions; the other kinds get the extent,
    // where they need it, through these parameters.
    MapParamsInit(&map->params, dims);
}

bool ParamsKindLoad(uint32_t, const wchar_t* fileName, uint32_t, unsigned bytes, const void* data,
                    const wchar_t*, MapProgress*, MapData* map) {
    // The file name goes into the import along with the bytes, so the same chunk loaded under
    // another name need not give equal parameters.
    return MapParamsImport(&map->params, fileName, bytes, data);
}

bool ParamsKindBloat(uint32_t stage, uint32_t, unsigned bytes, const void* data, const wchar_t*,
                     MapBloatState* state, MapProgress*, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    // The parameters are the same at both stages, so the bytes are copied as they are. The import
    // that follows fills the state's parameters, which the Zones, Terrain, Path and Sight bloats
    // read, so this chunk must come first.
    MapChunkCopy(bytes, data, target);
    // The bloat state's GUID is never used: the name only has to be one.
    MapParamsImport(&state->params, L"FILT", bytes, data);
    return true;
}

// ---------------------------------------------------------------------------
// Collision, Light, Shore.

void CollisionKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->collision = MapCollisionCreate();
}

void CollisionKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->collision)
        MapCollisionDestroy(map->collision);
    map->collision = nullptr;
}

bool CollisionKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                       const wchar_t*, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // Unlike the kinds that assert an empty member, this replaces the pointer unconditionally, so
    // any earlier collision must be destroyed first.
    map->collision = MapCollisionImport(bytes, data, false);
    return map->collision != nullptr;
}

bool CollisionKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t*,
                        MapBloatState* state, MapProgress*, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERT_TEXT(type == MAP_TYPE_CLIENT || type == MAP_TYPE_CLIENT_FULL, "Cannot bloat server collision data");
    MapChunkCopy(bytes, data, target);
    // Imports from the copy in target, not from the source. For an empty chunk it passes size 0
    // and a null pointer instead of asking the empty array for its storage.
    state->collision = MapCollisionImport(target->Count(), target->Count() ? target->Ptr() : nullptr, true);
    return state->collision != nullptr;
}

void LightKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->light = MapLightsCreate();
}

void LightKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->light)
        MapLightsDestroy(map->light);
    map->light = nullptr;
}

bool LightKindLoad(uint32_t, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t*,
                   MapProgress*, MapData* map) {
    // Filled through a local pointer, so the map sees the lights only once the import has
    // succeeded.
    MapLights* lights = MapLightsCreate();
    if (!MapLightsImport(lights, bytes, data)) {
        // The failing kind is not destroyed by the pass: free it here.
        MapLightsDestroy(lights);
        return false;
    }
    map->light = lights;
    return true;
}

void ShoreKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // The shore takes the map's parameters here and again on load, so they must be ready in both
    // cases.
    map->shore = ShoreCreate(&map->params);
}

void ShoreKindDestroy(uint32_t, MapData* map) {
    if (map->shore)
        ShoreDestroy(map->shore);
    map->shore = nullptr;
}

bool ShoreKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t* deps,
                   MapProgress*, MapData* map) {
    ASSERT_TEXT(!map->shore, "!map->shore");
    RequireBloated(stage);
    // Passes the dependency list on, as the Terrain, Zones, Props, Water, Environment and Sound
    // loads do; kinds that leave that argument unnamed don't use it.
    map->shore = ShoreImport(&map->params, bytes, data, deps);
    return map->shore != nullptr;
}

// ---------------------------------------------------------------------------
// Sight, Sound, CubeMap, VisData, Occluders, PathEngine.

void SightKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // Needs the GUID as well as the parameters, both of which come from the Parameters kind.
    map->sight = SightCreate(map->params.guid, &map->params);
}

void SightKindDestroy(uint32_t, MapData* map) {
    if (map->sight)
        SightDestroy(map->sight);
    map->sight = nullptr;
}

bool SightKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data, const wchar_t*,
                   MapProgress*, MapData* map) {
    ASSERT_TEXT(!map->sight, "!map->sight");
    RequireBloated(stage);
    // Unlike create, the load passes only the chunk's bytes, with neither the GUID nor the
    // parameters.
    map->sight = SightImportData(bytes, data);
    return map->sight != nullptr;
}

bool SightKindBloat(uint32_t stage, uint32_t type, unsigned bytes, const void* data, const wchar_t*,
                    MapBloatState* state, MapProgress* progress, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERT_TEXT(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    // Sight needs a prop set but no terrain, so only the props are filled in here; the zones may
    // still be null.
    if (!MapKindsBloatProps(state))
        return false;
    return SightBloatData(state, state->params.flags, bytes, data, state->props, state->zones, progress, target);
}

void SoundKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    // An empty sound object is built on the environment, so Environment must be created or loaded
    // before Sound.
    ASSERT_TEXT(map->environment, "map->environment");
    map->sound = MapSoundsCreate(&map->params, map->environment);
}

void SoundKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->sound)
        MapSoundsDestroy(map->sound);
    map->sound = nullptr;
}

bool SoundKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                   const wchar_t* deps, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // Here the environment is not needed: the sounds come from the chunk's bytes and its
    // dependencies alone.
    map->sound = MapSoundsImport(bytes, data, deps);
    return map->sound != nullptr;
}

void CubeMapKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->cubeMap = CubeMapCreate();
}

void CubeMapKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->cubeMap)
        CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

bool CubeMapKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                     const wchar_t*, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // The previous pointer is overwritten without a check, so an existing cube map must be
    // destroyed before this load.
    map->cubeMap = CubeMapImport(bytes, data);
    return map->cubeMap != nullptr;
}

// The vis data is optional and has no empty form: the member stays null.
void VisDataKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->visData = nullptr;
}

void VisDataKindDestroy(uint32_t, MapData* map) {
    // Runs with null for a map without vis data; the other destroy handlers test their pointer
    // first.
    MapVisDataDestroy(map->visData);
    map->visData = nullptr;
}

bool VisDataKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                     const wchar_t*, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // The map's rect comes from the parameters, so they must be loaded earlier. The result may be
    // null, and code using the member has to expect that.
    map->visData = MapVisDataImport(map->params.x0, map->params.y0, map->params.x1, map->params.y1, bytes, data);
    // A bad chunk only leaves the map without vis data.
    return true;
}

void OccludersKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->occluders = OccludersCreate();
}

void OccludersKindDestroy(uint32_t stage, MapData* map) {
    RequireBloated(stage);
    if (map->occluders)
        OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

bool OccludersKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                       const wchar_t*, MapProgress*, MapData* map) {
    RequireBloated(stage);
    // A null result fails the load, unlike the vis data, where a bad chunk is tolerated.
    map->occluders = OccludersImport(bytes, data);
    return map->occluders != nullptr;
}

void PathEngineKindCreate(MapDims, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->pathEngine = PathEngineCreate();
}

void PathEngineKindDestroy(uint32_t, MapData* map) {
    if (map->pathEngine)
        PathEngineDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

bool PathEngineKindLoad(uint32_t stage, const wchar_t*, uint32_t, unsigned bytes, const void* data,
                        const wchar_t*, MapProgress*, MapData* map) {
    // The empty object from the create handler has to be destroyed before this load may run.
    ASSERT_TEXT(!map->pathEngine, "!map->pathEngine");
    RequireBloated(stage);
    map->pathEngine = PathEngineLoad(bytes, data);
    return map->pathEngine != nullptr;
}

// For a kind whose stripped and bloated bytes are the same. No object is built in the state, so it
// suits only kinds that no later bloat step depends on; PathEngine is the one that uses it.
bool CopyKindBloat(uint32_t stage, uint32_t, unsigned bytes, const void* data, const wchar_t*, MapBloatState*,
                   MapProgress*, TArray<uint8_t>* target) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    return MapChunkCopy(bytes, data, target);
}

// A row's position is its kind id, and its slots are create, destroy, load and bloat. A null slot
// means the kind has no such step, so a caller must test before calling. The empty rows keep later
// kinds at their numbers: Terrain is 2, Path is 8 and PathEngine is 22, and removing the old
// Editor row would shift all three.
const MapChunkInfo s_chunkInfo[] = {
    /* Header */ {nullptr, nullptr, HeaderLoad, nullptr},
    /* Editor (old) */ {nullptr, nullptr, nullptr, nullptr},
    /* Terrain */ {TerrainKindCreate, TerrainKindDestroy, TerrainKindLoad, TerrainKindBloat},
    /* Zones */ {ZonesKindCreate, ZonesKindDestroy, ZonesKindLoad, ZonesKindBloat},
    /* Props */ {PropsKindCreate, PropsKindDestroy, PropsKindLoad, PropsKindBloat},
    /* Obsolete (1) */ {nullptr, nullptr, nullptr, nullptr},
    /* Water */ {WaterKindCreate, WaterKindDestroy, WaterKindLoad, nullptr},
    /* Mission */ {MissionKindCreate, nullptr, MissionKindLoad, nullptr},
    /* Path */ {PathKindCreate, PathKindDestroy, PathKindLoad, PathKindBloat},
    /* Environment */ {EnvKindCreate, EnvKindDestroy, EnvKindLoad, nullptr},
    /* Locations */ {LocationsKindCreate, LocationsKindDestroy, LocationsKindLoad, LocationsKindBloat},
    /* Obsolete (2) */ {nullptr, nullptr, nullptr, nullptr},
    /* Map Parameters */ {ParamsKindCreate, nullptr, ParamsKindLoad, ParamsKindBloat},
    /* Editor */ {nullptr, nullptr, nullptr, nullptr},
    /* Collision */ {CollisionKindCreate, CollisionKindDestroy, CollisionKindLoad, CollisionKindBloat},
    /* Light */ {LightKindCreate, LightKindDestroy, LightKindLoad, nullptr},
    /* Shore */ {ShoreKindCreate, ShoreKindDestroy, ShoreKindLoad, nullptr},
    /* Sight */ {SightKindCreate, SightKindDestroy, SightKindLoad, SightKindBloat},
    /* Sound */ {SoundKindCreate, SoundKindDestroy, SoundKindLoad, nullptr},
    /* CubeMap */ {CubeMapKindCreate, CubeMapKindDestroy, CubeMapKindLoad, nullptr},
    /* VisData */ {VisDataKindCreate, VisDataKindDestroy, VisDataKindLoad, nullptr},
    /* Occluders */ {OccludersKindCreate, OccludersKindDestroy, OccludersKindLoad, nullptr},
    /* PathEngine */ {PathEngineKindCreate, PathEngineKindDestroy, PathEngineKindLoad, CopyKindBloat},
};
// Stops the build if a kind is added without a row, but it can't tell when two rows are swapped.
static_assert(sizeof(s_chunkInfo) / sizeof(s_chunkInfo[0]) == MAP_KINDS);

}  // namespace

const MapChunkInfo& MapGetChunkInfo(uint32_t kind) {
    // With 23 rows, 22 is the highest valid kind. The reference returned points into the static
    // table, so it stays valid and the caller doesn't free it.
    ASSERT_TEXT(kind < MAP_KINDS, "ptr->id < arrsize(s_chunkInfo)");
    return s_chunkInfo[kind];
}
