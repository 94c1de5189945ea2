// Map overlays (mapoverlay.h).
#include "engine/map/mapoverlay_int.h"

#include <cmath>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/model/model.h"

namespace {

// Keeps flat textured overlays that lie on the terrain or on a prop, and hands their models to the
// renderer. Setters mostly record state and raise OVERLAY_REBUILD; the next render pass then
// fetches the surface under the overlay and makes a new model if its geometry changed. Colour goes
// straight to an existing model, while Animate sets the texture transforms on each pass from a
// clock shared by the whole set. The overlays form a linked list in the current map's MapOverlays
// and are reached from outside through keyed handles.
constexpr uint32_t OVERLAY_KEY = 0x6F76726C;  // 'ovrl'
constexpr double OVERLAY_TWO_PI = 6.283185307179586;

enum : uint32_t {
    // Chooses the circle query over the rotated rectangle when the overlay lies on terrain.
    OVERLAY_DISC = 0x01,
    OVERLAY_REBUILD = 0x02,
    OVERLAY_HIDDEN = 0x04,
};

const float s_defaults[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

}  // namespace

namespace {

// Callers use the result directly, so the handle must name a live overlay.
MapOverlay* Get(HMapOverlay handle) {
    return static_cast<MapOverlay*>(HandleGetObject(handle, OVERLAY_KEY));
}

// Packs alpha into the top byte, then c[0], c[1] and c[2]: {1, 2, 3} with alpha 255 gives
// 0xFF010203.
GrColor Color(const uint8_t c[4], uint8_t alpha) {
    return GrColor{(uint32_t)alpha << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2]};
}

// Makes the material anew from the current layers, as the texture handles are passed in at
// creation. Without layers the material stays null.
void BuildMaterial(MapOverlay* o) {
    HandleCloseSafe(o->material);
    o->material = nullptr;
    const uint32_t n = (uint32_t)o->layers.size();
    if (!n)
        return;
    std::vector<HGrTexture> textures(n);
    std::vector<uint32_t> ops(n), layerFlags(n);
    std::vector<int32_t> texArray(n), texTransform(n);
    for (uint32_t i = 0; i < n; ++i) {
        const MapOverlayLayer& layer = o->layers[i];
        textures[i] = layer.texture;
        ops[i] = (layer.flags & MAP_OVERLAY_LAYER_FLAG) | 7;
        layerFlags[i] = layer.flags & MAP_OVERLAY_SECOND_OP ? 0x99A : 0x980;
        texArray[i] = -1;
        // Layer i uses texture transform i, the same index that Animate writes to.
        texTransform[i] = (int32_t)i;
    }
    o->material = GrMaterialCreate(n, textures.data(), ops.data(), layerFlags.data(), texArray.data(),
                                   texTransform.data(), 0x40, 4);
}

void SetSubmodelColor(MapOverlay* o, uint8_t alpha) {
    // Without a model nothing is lost: the colour stays in the overlay and Rebuild passes it to
    // the next model.
    if (o->model) {
        const GrColor color = Color(o->color, alpha);
        GrModelSetSubmodelColor(o->model, 0, &color);
    }
}

// Shared by both kinds of overlay. OVERLAY_REBUILD is not set here, so the first model waits until
// a setter raises it or the set is marked dirty.
HMapOverlay Create(uint32_t kindFlags, float radius, const MathRect& rect, float su, float sv, uint32_t layerCount,
                   const HGrTexture* textures, const uint32_t* layerFlags) {
    MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    MapOverlay* o = new MapOverlay();
    o->flags = kindFlags;
    o->radius = radius;
    o->rect = rect;
    o->texScale[0] = su;
    o->texScale[1] = sv;
    for (uint32_t i = 0; i < layerCount; ++i) {
        MapOverlayLayer layer = {};
        // The overlay holds its own handle to each texture, closed when the texture is replaced or
        // the overlay is destroyed.
        layer.texture = textures && textures[i] ? HandleDuplicate(textures[i]) : nullptr;
        layer.flags = layerFlags ? layerFlags[i] : 0;
        for (uint32_t p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            layer.params[p] = s_defaults[p];
        o->layers.push_back(layer);
    }
    BuildMaterial(o);
    MapOverlays* set = &map->overlays;
    o->set = set;
    // Added at the tail, so models are handed out in order of creation.
    o->prev = set->tail;
    if (set->tail)
        set->tail->next = o;
    else
        set->head = o;
    set->tail = o;
    return HandleCreate<HMapOverlay>(o, "HMapOverlay", OVERLAY_KEY);
}

uint32_t PathMapCount(const MapData* map) {
    return map->path && map->path->staticData ? map->path->staticData->map.Count() : 0;
}

// The plane's prop model and layer, or null for the ground (the plane 0 or
// one that names no path map of the map).
HModel PropSurface(MapData* map, uint32_t plane, uint32_t* layer) {
    if (!plane || !map->path || plane >= PathMapCount(map))
        return nullptr;
    // The path map's owner (what PathGetProp answers, read in place: the
    // index is checked above).
    const PathMap& record = map->path->staticData->map[plane];
    if (record.propIndex < 0 || !map->props || (uint32_t)record.propIndex >= PropsGetCount(map->props))
        return nullptr;
    *layer = (uint32_t)record.propLayer;
    // The caller closes this handle, as Rebuild does after its query.
    return PropsGetModel(map->props, (uint32_t)record.propIndex);
}

void Rebuild(MapOverlay* o) {
    MapData* map = MapGetData();
    if (!map)
        return;
    // Counts attempts, including those that end with the old model still in place.
    ++o->rebuilds;
    const float x = o->position.x, y = o->position.y;
    HModel propModel = nullptr;
    uint32_t layer = 0;
    if (o->position.map) {
        propModel = PropSurface(map, o->position.map, &layer);
        if (!propModel && o->position.map < PathMapCount(map))
            return;  // a prop without a model yet: nothing changes
    }
    if (!propModel && !map->terrain)
        return;
    // The surface query replaces the geoset only when its triangles changed;
    // it works on a second handle so that the model keeps its geometry until
    // it is rebuilt.
    HGrGeoset held = o->geometry ? HandleDuplicate(o->geometry) : nullptr;
    uint32_t changed = 0;
    if (propModel) {
        // The altitude is taken on the overlay's own plane, so the pick is centred at the height
        // of the prop and not of the ground below it.
        const float z = MapGetAltitude(x, y, o->position.map, o->radius);
        int geosetChanged = 0;
        ModelPickGeoset(propModel, MathVec3{x, y, z}, layer + 1, o->radius, &held, &o->extra, &geosetChanged);
        changed = geosetChanged ? 1 : 0;
        HandleClose(propModel);
    } else if (o->flags & OVERLAY_DISC) {
        TerrainQueryCircleGeoset(map->terrain, TerrainCircle{x, y, o->radius}, &held, &o->extra, &changed);
    } else {
        // Facing is used as cosine and sine and should have length 1, or the rectangle would
        // change size. With (1, 0) the corners are only shifted; with (0, 1) the local point (2,
        // 0) lands at (x, y + 2).
        const float c = o->facing[0], s = o->facing[1];
        const MathVec2 local[4] = {{o->rect.x0, o->rect.y0}, {o->rect.x1, o->rect.y0}, {o->rect.x1, o->rect.y1},
                                   {o->rect.x0, o->rect.y1}};
        TerrainQuad quad;
        for (int i = 0; i < 4; ++i)
            quad.corners[i] = {x + local[i].x * c - local[i].y * s, y + local[i].x * s + local[i].y * c};
        TerrainQueryQuadGeoset(map->terrain, quad, &held, &o->extra, &changed);
    }
    // Same triangles as before: only the second handle is dropped, and the model stays.
    if (!changed) {
        HandleCloseSafe(held);
        return;
    }
    HandleCloseSafe(o->model);
    o->model = nullptr;
    HandleCloseSafe(o->geometry);
    // The handle moves into the overlay, which is why held is not closed on this path.
    o->geometry = held;
    if (!held)
        return;  // no surface under the overlay
    const GrColor color = Color(o->color, o->color[3]);
    o->model = GrModelCreate(1, &o->geometry, &o->material, nullptr, &color);
    if (o->model) {
        // Half a unit toward the viewer, over the surface it lies on.
        GrTransformPush(GR_TRANSFORM_MODEL);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        const MathVec3 lift{0, 0, -0.5f};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &lift);
        GrModelSetTransform(o->model, 0);
        GrTransformPop(GR_TRANSFORM_MODEL, 1);
    }
}

void Animate(MapOverlay* o, double t) {
    for (uint32_t i = 0; i < o->layers.size(); ++i) {
        const MapOverlayLayer& layer = o->layers[i];
        // This colours the whole submodel, not one layer, so with several pulsing layers the last
        // would win. MapOverlayLayersValid therefore asks them to share parameters 0 to 2.
        if (layer.flags & MAP_OVERLAY_ALPHA_PULSE)
            SetSubmodelColor(o, MapOverlayPulseAlpha(o->color[3], layer.params, t));
        float c = o->facing[0], s = o->facing[1];
        // Spin replaces the facing for the texture; the geometry keeps its orientation.
        if (layer.flags & MAP_OVERLAY_SPIN) {
            c = (float)std::cos(t * layer.params[6]);
            s = (float)std::sin(t * layer.params[6]);
        }
        float su = o->scaleFactor * o->texScale[0], sv = o->scaleFactor * o->texScale[1];
        if (layer.flags & MAP_OVERLAY_SCALE_PULSE) {
            const float k = MapOverlayPulseScale(layer.params, t);
            su *= k;
            sv *= k;
        }
        const MathVec3 centre{o->position.x + (o->rect.x0 + o->rect.x1) * 0.5f,
                              o->position.y + (o->rect.y0 + o->rect.y1) * 0.5f, 0};
        // The steps apply to a point in reverse order: it is taken relative to the centre, turned
        // against the facing, scaled, and moved to the middle of the texture. For a disc of radius
        // 10 the scale is 0.05, so a point 10 units out along an axis ends 0.5 from the middle, on
        // the texture's edge.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 half{0.5f, 0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        const MathVec3 scale{su, sv, 1};
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        const MathVec3 axis{0, 0, 1};
        GrTransformRotate(GR_TRANSFORM_TEXTURE, -std::atan2(s, c), &axis);
        const MathVec3 back{-centre.x, -centre.y, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
        GrModelSetTextureTransform(o->model, i);
    }
}

}  // namespace

// Besides closing its handles, the overlay takes itself out of the list, patching either its
// neighbours or the head and tail. The set is written to here, so it must still exist.
MapOverlay::~MapOverlay() {
    HandleCloseSafe(model);
    HandleCloseSafe(geometry);
    HandleCloseSafe(material);
    for (MapOverlayLayer& layer : layers)
        HandleCloseSafe(layer.texture);
    if (set) {
        (prev ? prev->next : set->head) = next;
        (next ? next->prev : set->tail) = prev;
    }
}

void MapOverlaysRender(MapOverlays* overlays, TArray<HGrModel>* models) {
    // An elapsed time of 0 draws without moving the animation on.
    MapOverlaysRenderTimed(overlays, 0.0f, models);
}

void MapOverlaysRenderTimed(MapOverlays* overlays, float elapsed, TArray<HGrModel>* models) {
    overlays->time += elapsed;
    // An empty set resets the clock, so the next first overlay starts its animation from 0.
    if (!overlays->head)
        overlays->time = 0;
    for (MapOverlay* o = overlays->head; o; o = o->next) {
        // Skipped before the rebuild check, so a pending OVERLAY_REBUILD survives until the
        // overlay is drawn again. The test is on the stored alpha, not the pulsing one.
        if ((o->flags & OVERLAY_HIDDEN) || !o->color[3])
            continue;
        if ((o->flags & OVERLAY_REBUILD) || overlays->dirty) {
            // Cleared before the attempt, so a rebuild that finds no surface is not repeated on
            // every pass.
            o->flags &= ~OVERLAY_REBUILD;
            Rebuild(o);
        }
        if (o->model) {
            Animate(o, overlays->time);
            // The array receives a handle of its own, separate from the one the overlay keeps.
            models->Add(HandleDuplicate(o->model));
        }
    }
    overlays->dirty = 0;
}

HMapOverlay MapOverlayCreate(const MathRect& rectIn, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags) {
    ASSERT_TEXT(rectIn.x0 < rectIn.x1 && rectIn.y0 < rectIn.y1, "!MathRectIsEmpty(rect)");
    MathRect rect = rectIn;
    // Sides shorter than 1 are widened at the far edge, which bounds the divisions below: 3 to
    // 3.25 becomes 3 to 4.
    if (rect.x1 < rect.x0 + 1)
        rect.x1 = rect.x0 + 1;
    if (rect.y1 < rect.y0 + 1)
        rect.y1 = rect.y0 + 1;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The radius is half the diagonal, so a circle about the centre covers the corners: sides 3
    // and 4 give 2.5. The negative scale turns the texture over vertically.
    return Create(0, 0.5f * std::sqrt(w * w + h * h), rect, 1.0f / w, -1.0f / h, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreateScaled(float radius, uint32_t layerCount, const HGrTexture* textures,
                                   const uint32_t* layerFlags) {
    // A radius below 1 is raised to 1. The scale 0.5 / r fits the diameter to one texture width.
    const float r = radius > 1.0f ? radius : 1.0f;
    return Create(OVERLAY_DISC, r, MathRect{-r, -r, r, r}, 0.5f / r, 0.5f / r, layerCount, textures, layerFlags);
}

void MapOverlaySetPosition(HMapOverlay handle, const PathPoint& position, const MathVec2& facing) {
    MapOverlay* o = Get(handle);
    // Setting the same place again costs no surface query, so callers may repeat it freely.
    if (o->position.x == position.x && o->position.y == position.y && o->position.map == position.map &&
        o->facing[0] == facing.x && o->facing[1] == facing.y)
        return;
    o->position = position;
    o->facing[0] = facing.x;
    o->facing[1] = facing.y;
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetRect(HMapOverlay handle, const MathRect& rect) {
    MapOverlay* o = Get(handle);
    // The sides are used as given, without the widening of MapOverlayCreate, so neither may be
    // zero.
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    o->flags &= ~OVERLAY_DISC;
    o->rect = rect;
    o->radius = 0.5f * std::sqrt(w * w + h * h);
    o->texScale[0] = 1.0f / w;
    o->texScale[1] = -1.0f / h;
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetRadius(HMapOverlay handle, float r) {
    MapOverlay* o = Get(handle);
    // Also turns a rectangle into a disc. The radius is a divisor below and must not be zero.
    o->flags |= OVERLAY_DISC | OVERLAY_REBUILD;
    o->radius = r;
    o->rect = MathRect{-r, -r, r, r};
    o->texScale[0] = o->texScale[1] = 0.5f / r;
}

void MapOverlaySetScale(HMapOverlay handle, float scale) {
    MapOverlay* o = Get(handle);
    ASSERT_TEXT(scale <= 1.0f, "scale <= 1.0f");
    // Stored inverted because it multiplies texture coordinates: a scale of 0.5 doubles them and
    // so halves the image. The scale must not be zero.
    o->scaleFactor = 1.0f / scale;
    o->flags |= OVERLAY_REBUILD;
}

uint8_t MapOverlaySetRgba(HMapOverlay handle, const uint8_t rgba[4]) {
    MapOverlay* o = Get(handle);
    if (o->color[0] == rgba[0] && o->color[1] == rgba[1] && o->color[2] == rgba[2] && o->color[3] == rgba[3])
        return o->color[3];
    for (int i = 0; i < 4; ++i)
        o->color[i] = rgba[i];
    // A colour needs no rebuild; it is set on the model at once.
    SetSubmodelColor(o, o->color[3]);
    return o->color[3];
}

void MapOverlaySetAlpha(HMapOverlay handle, uint8_t alpha) {
    MapOverlay* o = Get(handle);
    if (o->color[3] == alpha)
        return;
    o->color[3] = alpha;
    SetSubmodelColor(o, alpha);
}

void MapOverlaySetTexture(HMapOverlay handle, uint32_t layerIndex, HGrTexture texture) {
    MapOverlay* o = Get(handle);
    ASSERT_TEXT(layerIndex < o->layers.size(), "layerIndex < m_layerArray.Count()");
    if (layerIndex >= o->layers.size())
        return;
    // The old handle is closed before its slot is overwritten, and the material is then made again
    // because it was created from the old set of textures.
    HandleCloseSafe(o->layers[layerIndex].texture);
    o->layers[layerIndex].texture = texture ? HandleDuplicate(texture) : nullptr;
    BuildMaterial(o);
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetParam(HMapOverlay handle, uint32_t count, const MapOverlayParam* params) {
    MapOverlay* o = Get(handle);
    // All entries are stored before the check at the end. Parameters that pulsing layers must
    // share therefore have to change for all those layers in one call.
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayParam& p = params[i];
        ASSERT_TEXT(p.layerIndex < o->layers.size(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERT_TEXT(p.param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        if (p.layerIndex < o->layers.size() && p.param < MAP_OVERLAY_PARAMS)
            o->layers[p.layerIndex].params[p.param] = p.value;
    }
    ASSERT_TEXT(MapOverlayLayersValid(o), "validated");
}

HGrTexture MapOverlayGetLayer(HMapOverlay handle, uint32_t layerIndex) {
    MapOverlay* o = Get(handle);
    ASSERT_TEXT(layerIndex < o->layers.size(), "index < m_count");
    if (layerIndex >= o->layers.size() || !o->layers[layerIndex].texture)
        return nullptr;
    // The caller gets a handle of its own to close; a layer without a texture gives null.
    return HandleDuplicate(o->layers[layerIndex].texture);
}

void MapOverlayHide(HMapOverlay handle) {
    // Only the flag changes; the model and geometry are kept for a later MapOverlayShow.
    Get(handle)->flags |= OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay handle) {
    Get(handle)->flags &= ~OVERLAY_HIDDEN;
}

MapOverlay* MapOverlayGet(HMapOverlay handle) {
    return Get(handle);
}

// Moves between alpha * (1 - p[0]) and the full alpha, starting at the low end when the offset is
// 0. With the defaults an alpha of 200 gives 100 at t = 0, where the wave is 0.5, and 200 at t =
// 1, where it is 0.
uint8_t MapOverlayPulseAlpha(uint8_t alpha, const float p[MAP_OVERLAY_PARAMS], double t) {
    const double wave = (std::cos((t + p[1]) * OVERLAY_TWO_PI * p[2]) + 1.0) * p[0] * 0.5;
    return (uint8_t)MathRoundToUnsigned((float)(alpha * (1.0 - wave)));
}

// A factor for texture coordinates, so a larger result means a smaller image. With the defaults t
// = 0 gives 2 / 1.8, about 1.11, and t = 0.25 gives 1.
float MapOverlayPulseScale(const float p[MAP_OVERLAY_PARAMS], double t) {
    const double wave = (std::cos((p[4] + t) * OVERLAY_TWO_PI * p[5]) + 1.0) * p[3];
    return (float)(2.0 / (2.0 - wave));
}

bool MapOverlayLayersValid(const MapOverlay* o) {
    const MapOverlayLayer* firstPulse = nullptr;
    for (const MapOverlayLayer& layer : o->layers) {
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_ALPHA_PULSE) {
            // Written as negated ranges so that a NaN fails too. Parameters of a pulse that the
            // layer does not use are not checked.
            if (!(p[0] > 0 && p[0] <= 1) || !(p[2] >= 0))
                return false;
            if (!firstPulse)
                firstPulse = &layer;
            else if (firstPulse->params[0] != p[0] || firstPulse->params[1] != p[1] || firstPulse->params[2] != p[2])
                return false;
        }
        if (layer.flags & MAP_OVERLAY_SCALE_PULSE) {
            if (!(p[3] > 0 && p[3] <= 1) || !(p[5] >= 0))
                return false;
        }
    }
    return true;
}

uint32_t MapOverlayRebuildCount(HMapOverlay handle) {
    return Get(handle)->rebuilds;
}

MathRect MapOverlayGetRect(HMapOverlay handle) {
    // The rectangle in use, which may be wider than the one passed to MapOverlayCreate.
    return Get(handle)->rect;
}

float MapOverlayGetRadius(HMapOverlay handle) {
    // For a rectangle this is half its diagonal.
    return Get(handle)->radius;
}
