// The map's frame update and render passes (map.h).
//
// Per frame the game view calls MapUpdate, then MapRenderReflection, then
// MapRenderBegin, then draws the list. The order of the components' steps
// is fixed here; renderModels holds references only during one pass.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpostchain.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grview.h"
#include "engine/map/environment/env.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sound/mapsounds.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/model/mdlmtl.h"
#include "engine/sound/snd.h"

namespace {

// The view transform stack.
constexpr uint32_t MAP_VIEW_STACK = 1;
// Beyond this distance from the target the listener stays on the line to the
// eye at this distance.
constexpr float MAP_LISTENER_DISTANCE = 360.0f;
// The reflection levels of preference 1.
constexpr int32_t MAP_REFLECT_TERRAIN = 1;
constexpr int32_t MAP_REFLECT_MODELS = 2;
// Compared for equality below: at this level the water's own flags no longer restrict what is
// reflected.
constexpr int32_t MAP_REFLECT_ALL = 3;
// The environment's light zone of the sky, and the normal one.
constexpr uint32_t MAP_LIGHT_ZONE_SKY = 2;
constexpr uint32_t MAP_LIGHT_ZONE_WORLD = 0;

MapData* MapFrameRequireMap() {
    MapData* map = MapGetData();
    ASSERT(map);
    return map;
}

// Exact comparison without a tolerance, so the smallest camera movement counts as a change.
bool SameVec(const MathVec3& a, const MathVec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Closes the references before emptying the list. Both passes assert on leftovers in renderModels,
// so each use of it has to end here.
void ReleaseModels(TArray<HGrModel>* models) {
    for (unsigned i = 0; i < models->Count(); ++i)
        HandleClose((*models)[i]);
    models->Truncate(0);
}

// The occluders near the stored eye go to the current view.
void AddOccluders(MapData* map) {
    // OccludersGather points this at the quads; they are not released here. The stored eye is used
    // in the reflection pass too, not the mirrored one.
    const MathVec3(*quads)[4] = nullptr;
    const uint32_t count = OccludersGather(map->occluders, map->eye, &quads);
    GrViewAddOccluders(count, quads);
}

// Takes the models from index first to the end, so a caller can attach each group while that
// group's view transform is on top of the stack.
void AttachView(TArray<HGrModel>* models, unsigned first) {
    if (models->Count() > first)
        GrModelsAttachView(models->Count() - first, models->Ptr() + first);
}

}  // namespace

// Has to run before the render passes, which read the camera, frame count and water flag it stores
// in the map.
void MapUpdate(float elapsed, const MathVec3& eye, const MathVec3& target, const MathVec3& up,
               MathVec3* viewDirection) {
    ASSERT(viewDirection);
    MapData* map = MapFrameRequireMap();

    // 1, 2: the frame, the map sounds' listener and the view direction.
    ++map->frameCount;
    MapSoundsUpdate(map->sound, target);
    const MathVec3 toTarget{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float distance = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    MathVec3 direction{0.0f, 1.0f, 0.0f};  // an eye on the target looks along y
    // Guards the division. An eye at (100, 200, -300) and a target at (100, 600, -300) are 400
    // apart and give (0, 1, 0).
    if (distance > 0.0f) {
        const float scale = 1.0f / distance;
        direction = MathVec3{toTarget.x * scale, toTarget.y * scale, toTarget.z * scale};
    }
    *viewDirection = direction;

    // 3, 4: environment and shores.
    EnvUpdate(map->environment, map->water, elapsed, target, direction);
    ShoreUpdate(map->shore, elapsed, MapWaterGetZ(map->water), eye);

    // 5, 6: visibility.
    bool waterVisible = false;
    const bool recomputed = MapVisUpdate(eye, -EnvGetWaterLevel(map->environment), &waterVisible);
    // This bit decides later whether there is a reflection, a shore, a water disc and a clear
    // colour.
    if (waterVisible)
        map->renderFlags |= MAP_RENDER_WATER;
    else
        map->renderFlags &= ~MAP_RENDER_WATER;
    // Comes after MapVisUpdate so that it overrides the sets just computed. The flag is missing on
    // a new map's first update and after MapRenderView clears it.
    if (!(map->updateFlags & MAP_UPDATE_SINCE_VIEW))
        MapVisSetAllVisible();

    // 7: the first frame of a new map replaces the loading picture at once.
    if (!(map->updateFlags & MAP_UPDATE_PRESENTED)) {
        GrDeviceResetNow(nullptr);
        map->updateFlags |= MAP_UPDATE_PRESENTED;
    }

    // 8, 9, 10: light, terrain, props and ground cover.
    EnvLight light;
    EnvGetLight(map->environment, &light);
    MathVec3 sun;
    EnvGetSunDirection(map->environment, &sun);
    TerrainSetLighting(map->terrain, &light, sun);
    ShoreSetLight(map->shore, &light, sun);
    // 0 tells the terrain that the visibility sets were recomputed. A frame that counted
    // everything visible passes 1 even if they were.
    const uint32_t terrainFlag = (map->updateFlags & MAP_UPDATE_SINCE_VIEW) && recomputed ? 0 : 1;
    TerrainUpdate(map->terrain, eye, target, terrainFlag);
    PropsUpdate(map->props, eye, target, EnvGetViewDistance(map->environment));
    ZonesUpdate(map->zones, eye, target);

    // 11: the sound listener stays near the target.
    MathVec3 listener = eye;
    // With the target at y 4000 and the eye at y 3000 the distance is 1000 and the listener sits
    // at y 3640. While paused it stays at the eye.
    if (!map->paused && distance > MAP_LISTENER_DISTANCE) {
        listener = MathVec3{target.x - direction.x * MAP_LISTENER_DISTANCE,
                            target.y - direction.y * MAP_LISTENER_DISTANCE,
                            target.z - direction.z * MAP_LISTENER_DISTANCE};
    }
    const float listenerPosition[3] = {listener.x, listener.y, listener.z};
    const float listenerFront[3] = {direction.x, direction.y, direction.z};
    SndSetListener(listenerPosition, listenerFront);
    SndUpdate();

    // 12: a moved camera rebuilds the overlays.
    if (!SameVec(eye, map->eye) || !SameVec(target, map->target) || !SameVec(up, map->up)) {
        MapOverlaysSetDirty(&map->overlays);
        map->eye = eye;
        map->target = target;
        map->up = up;
    }

    // 13.
    map->updateFlags |= MAP_UPDATE_SINCE_VIEW;
    if (MapGetVisDebug() == 1)
        MapVisDebugDraw();
}

// Collects the mirrored scene in renderModels, lets the water draw it and releases it again,
// leaving the list empty for MapRenderBegin.
void MapRenderReflection(float elapsed, uint32_t extraCount, const HGrModel* extraModels) {
    MapData* map = MapFrameRequireMap();
    // Leaves before the transform push, so the stack stays balanced.
    if (!(map->renderFlags & MAP_RENDER_WATER) || !EnvGetWaterState(map->environment))
        return;
    ASSERT_TEXT(!map->renderModels.Count(), "!map->renderModels.Count()");
    TArray<HGrModel>* models = &map->renderModels;
    const uint32_t waterFlags = EnvGetWaterFlags(map->environment);
    const float h = MapWaterGetZ(map->water);
    const int32_t level = MapGetReflectionLevel();

    // The camera mirrored in the water plane.
    const MathVec3 eye{map->eye.x, map->eye.y, 2.0f * h - map->eye.z};
    const MathVec3 target{map->target.x, map->target.y, 2.0f * h - map->target.z};
    const MathVec3 up{0.0f, 0.0f, -1.0f};
    GrTransformPush(MAP_VIEW_STACK);
    GrTransformLookAt(MAP_VIEW_STACK, &eye, &target, &up);
    MathVec3 direction{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f)
        direction = MathVec3{direction.x / length, direction.y / length, direction.z / length};
    // This view is not put back at the end, which is why MapRenderView sets its own again after
    // the reflection.
    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);

    if (level >= MAP_REFLECT_MODELS) {
        if (extraCount && ((waterFlags & ENV_WATER_REFLECT_EXTRA) || level == MAP_REFLECT_ALL)) {
            // The caller keeps its handles; the list gets duplicates because ReleaseModels closes
            // everything in it.
            for (uint32_t i = 0; i < extraCount; ++i)
                models->Add(HandleDuplicate(extraModels[i]));
        }
        if ((waterFlags & ENV_WATER_REFLECT_PROPS) || level == MAP_REFLECT_ALL) {
            PropsRender(map->props, 1, elapsed, map->frameCount, models, nullptr);
            ZonesRender(map->zones, 1, elapsed, EnvGetWindStrength(map->environment), map->frameCount, models);
        }
    }
    // Terrain is the cheapest level to ask for: level 1 is enough if the water's flag is set, and
    // level 3 needs no flag.
    if ((level >= MAP_REFLECT_TERRAIN && (waterFlags & ENV_WATER_REFLECT_TERRAIN)) || level == MAP_REFLECT_ALL)
        TerrainRender(map->terrain, 1, models);
    AddOccluders(map);
    AttachView(models, 0);

    // The sky, centred horizontally on the eye.
    const unsigned sky = models->Count();
    const MathVec3 skyEye{0.0f, 0.0f, eye.z};
    // Subtracting the eye's x and y from the target keeps the viewing direction while the eye
    // moves to the horizontal origin. The sky is added at every level, 0 included.
    const MathVec3 skyTarget{target.x - map->eye.x, target.y - map->eye.y, target.z};
    GrTransformLookAt(MAP_VIEW_STACK, &skyEye, &skyTarget, &up);
    EnvRender(map->environment, eye, models);
    AttachView(models, sky);

    // The water needs the handles open while it draws, so the release comes after it.
    MapWaterRenderReflection(map->water, models->Count(), models->Ptr());
    ReleaseModels(models);
    GrTransformPop(MAP_VIEW_STACK, 1);
}

// Appends to the caller's list without emptying it first; the caller closes the handles when it
// has drawn them.
void MapRenderBegin(float elapsed, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear,
                    GrColor* clearColor) {
    ASSERT_TEXT(models, "models");
    ASSERT_TEXT(!clear || clearColor, "!clear || clearColor");
    MapData* map = MapFrameRequireMap();
    // The map's own list may be passed in, as MapRenderView does; otherwise it has to be empty.
    ASSERT_TEXT(models == &map->renderModels || !map->renderModels.Count(), "!map->renderModels.Count()");
    const float wind = EnvGetWindStrength(map->environment);

    PropsRender(map->props, 0, elapsed, map->frameCount, models, extra);
    ZonesRender(map->zones, 0, elapsed, wind, map->frameCount, models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlaysRender(&map->overlays, models);
    TerrainRender(map->terrain, 0, models);
    if (map->renderFlags & MAP_RENDER_WATER)
        ShoreRender(map->shore, models);
    // Read once so that the boxes here and the quad at the end agree.
    const bool visDebug = MapGetVisDebug() == 1;
    if (visDebug)
        MapVisAddDebugBoxes(models);
    PathAddDebugModel(map->path, models);
    OccludersAddDebugModels(map->occluders, models);
    AddOccluders(map);
    // Attached before the sky's transform is pushed, while the world view is still current.
    AttachView(models, 0);
    if (extra)
        AttachView(extra, 0);

    // The sky and the water disc, centred on the camera.
    const unsigned sky = models->Count();
    const MathVec3 skyEye{0.0f, 0.0f, map->eye.z};
    const MathVec3 skyTarget{map->target.x - map->eye.x, map->target.y - map->eye.y, map->target.z};
    GrTransformPush(MAP_VIEW_STACK);
    GrTransformLookAt(MAP_VIEW_STACK, &skyEye, &skyTarget, &map->up);
    EnvRender(map->environment, map->eye, models);
    if (map->renderFlags & MAP_RENDER_WATER)
        MapWaterDraw(map->water, models);
    AttachView(models, sky);
    // Selected just for the sky and water disc models attached next; the normal zone is put back
    // right after, so later lighting does not use the sky's.
    EnvSelectLightZone(map->environment, MAP_LIGHT_ZONE_SKY);
    if (models->Count() > sky)
        GrModelsAttachLights(models->Count() - sky, models->Ptr() + sky);
    EnvSelectLightZone(map->environment, MAP_LIGHT_ZONE_WORLD);
    GrTransformPop(MAP_VIEW_STACK, 1);

    if (visDebug)
        MapVisAddDebugQuad(models);
    // Without water in view clearColor is left as the caller set it.
    if (clear) {
        if (map->renderFlags & MAP_RENDER_WATER) {
            uint8_t rgb[3];
            EnvGetFogColor(map->environment, rgb);
            *clear = 1;
            // Packs opaque alpha, then red, green and blue: 0x10, 0x20, 0x30 become 0xFF102030.
            clearColor->argb = 0xFF000000u | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
        } else {
            *clear = 0;
        }
    }
}

// Runs a complete update and both passes for another camera, then updates once more with the
// stored one. The frame count therefore advances by two.
void MapRenderView(const MathVec3& eye, const MathVec3& target, const MathVec3& up, HGrTexture renderTarget) {
    MapData* map = MapFrameRequireMap();
    const MathVec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    // Makes the update below count everything visible, since the sets belong to the main camera.
    map->updateFlags &= ~MAP_UPDATE_SINCE_VIEW;

    MathVec3 direction;
    MapUpdate(0.0f, eye, target, up, &direction);
    ModelSetForceFullDetail(1);
    ModelSetTextureEnabled(true);
    MapRenderReflection(0.0f, 0, nullptr);

    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
    // Remembers just this bit, so overlays that were already off stay off afterwards.
    const uint32_t overlays = map->renderFlags & MAP_RENDER_OVERLAYS;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    uint32_t clear = 0;
    GrColor color = {0xFF000000u};  // without water in view: opaque black
    MapRenderBegin(0.0f, &map->renderModels, nullptr, &clear, &color);
    map->renderFlags |= overlays;
    ModelSetForceFullDetail(0);
    ModelSetTextureEnabled(false);

    if (renderTarget) {
        GrDeviceSetRenderTarget(nullptr, renderTarget, true);
        // A texture is cleared whatever MapRenderBegin put in clear, with the fog colour or the
        // black set above; the other branch passes the decision on.
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
        GrDeviceDrawModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceEndSubFrame(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    } else {
        PostProcRender(&map->renderModels, nullptr, clear != 0, &color);
    }

    // Restored before the last update, which then finds the camera unchanged and does not mark the
    // overlays again.
    map->eye = savedEye;
    map->target = savedTarget;
    map->up = savedUp;
    map->updateFlags &= ~MAP_UPDATE_SINCE_VIEW;
    // Follows the drawing above, which still needs the handles.
    ReleaseModels(&map->renderModels);
    // Brings visibility, terrain, props and the sound listener back to the main camera with no
    // time passing; the direction it returns is not used.
    MapUpdate(0.0f, savedEye, savedTarget, savedUp, &direction);
}
