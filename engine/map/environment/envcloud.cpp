// The cloud layer (envcloud.h).
#include "engine/map/environment/envcloud.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/handle.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"

namespace {

constexpr uint32_t DISC_VERTEX_FORMAT = 0x109;  // position, colour, one uv pair
constexpr uint32_t DISC_RENDER_FLAGS = 4;
constexpr uint32_t CLOUD_MATERIAL_FLAGS = 8;
constexpr uint32_t BLEND_ALPHA = 7;
constexpr float DISC_SPAN = 56144.0f;  // the disc's diameter: one texture unit
// Stored in selectKey to force a rebuild: the next update finds its key different and makes the
// models anew.
constexpr uint32_t STALE = 0xFFFFFFFEu;

// Accepts an empty handle and clears it after closing, so closing the same slot twice does no
// harm.
template <class T>
void Close(T* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

}  // namespace

// State of up to two cloud decks. The entries model[i], material[i] and usesAlpha[i] belong to
// weights[i], so they are right only for the weight order they were built from.
struct CloudLayer {
    // Runs parallel to slots.key: entry i is the texture for the altitude in key i. It stays null
    // where the terrain was too small for one.
    HGrTexture alphaTexture[CLOUD_ALPHA_SLOTS] = {};
    CloudAlphaSlots slots;
    // The selection the models were built for; a different key leads to a rebuild.
    uint32_t selectKey = STALE;
    // Texture offset gathered over all updates, shared by both decks.
    float scrollX = 0, scrollY = 0;
    // Borrowed: the layer reads its records but does not destroy it, so it has to outlive their
    // use here.
    Environment* env = nullptr;
    // One geoset serves both models. It is built at the first rebuild and kept until the layer is
    // destroyed.
    HGrGeoset disc = nullptr;
    HGrModel model[2] = {};
    HGrMaterial material[2] = {};
    std::vector<EnvWeight> weights;
    uint32_t usesAlpha[2] = {0, 0};
    // The starting extent is 1 by 1 because rendering divides by it.
    float mapX0 = 0, mapY0 = 0, mapX1 = 1, mapY1 = 1;
};

namespace {

// Turns a weight's key into its record: negative for the global one, otherwise a region index. It
// gives null for a key past the regions, and callers skip such a deck.
const EnvValues* EnvCloudRecordOf(const CloudLayer* layer, int32_t key) {
    const Environment* env = layer->env;
    if (!env)
        return nullptr;
    if (key < 0)
        return &env->global.v;
    return size_t(key) < env->regions.size() ? &env->regions[size_t(key)]->v : nullptr;
}

HGrTexture AlphaTextureFor(const CloudLayer* layer, float altitude) {
    for (uint32_t i = 0; i < layer->slots.count; ++i)
        if (layer->slots.key[i] == altitude)
            return layer->alphaTexture[i];
    return nullptr;
}

// The deck's material over the cloud texture and, when given, the terrain
// alpha texture (through texture transform 1 on the disc's coordinates).
HGrMaterial DeckMaterial(HGrTexture cloud, HGrTexture alpha) {
    const uint32_t bufferOp = BLEND_ALPHA;
    if (alpha) {
        // The entries of the arrays below belong together by stage; the third stage has no texture
        // and therefore -1 for set and transform.
        const uint32_t stageCount = 3;
        // The cloud texture; its alpha times the alpha texture's; both
        // times the disc's colour (the rim fade and the deck's opacity).
        const uint32_t args[3] = {0x1 | 0x2, 0x2, 0x10 | 0x20};
        const HGrTexture textures[3] = {cloud, alpha, nullptr};
        const uint32_t colorOps[3] = {0, 0, 13}, alphaOps[3] = {0, 13, 13};
        const uint32_t flags[3] = {0xE00, 0x980, 0};
        // Both textures read coordinate set 0, the only one the disc has. Transform 1 on the alpha
        // stage is the one CloudLayerRender sets when usesAlpha is on.
        const int32_t sets[3] = {0, 0, -1}, transforms[3] = {0, 1, -1};
        return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 3, args, textures, colorOps, alphaOps, flags, sets,
                                      transforms, CLOUD_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    }
    // The same without the middle stage, for decks with no alpha texture or a device that refuses
    // three stages.
    const uint32_t stageCount = 2;
    const uint32_t args[2] = {0x1 | 0x2, 0x10 | 0x20};
    const HGrTexture textures[2] = {cloud, nullptr};
    const uint32_t colorOps[2] = {0, 13}, alphaOps[2] = {0, 13};
    const uint32_t flags[2] = {0xE00, 0};
    const int32_t sets[2] = {0, -1}, transforms[2] = {0, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, args, textures, colorOps, alphaOps, flags, sets,
                                  transforms, CLOUD_MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

// The null check comes first, so a material that could not be created is never handed to the
// device.
bool Accepted(HGrMaterial material) {
    return material && GrDeviceValidateMaterial(nullptr, material);
}

void BuildDisc(CloudLayer* layer) {
    std::vector<EnvSkyVertex> vertices;
    std::vector<uint16_t> indices;
    CloudDiscGeometry(&vertices, &indices);
    // The geoset takes over these two buffers through the transfer flags below, so they need
    // allocations of their own and are not freed here. The vectors' memory could not be given
    // away.
    void* vb = MEM_ALLOC(vertices.size() * sizeof(EnvSkyVertex), 0);
    uint16_t* ib = static_cast<uint16_t*>(MEM_ALLOC(indices.size() * sizeof(uint16_t), 0));
    std::memcpy(vb, vertices.data(), vertices.size() * sizeof(EnvSkyVertex));
    std::memcpy(ib, indices.data(), indices.size() * sizeof(uint16_t));
    layer->disc = GrGeosetCreate(uint32_t(vertices.size()), DISC_VERTEX_FORMAT, vb, uint32_t(indices.size()), ib,
                                 GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
}

// Rebuilds both decks for the current weights. A deck that fails at some step keeps null handles
// and is skipped when rendering.
void BuildModels(CloudLayer* layer) {
    if (!layer->disc)
        BuildDisc(layer);
    // The old handles are closed only at the end, so whatever old and new decks share stays
    // referenced during the switch.
    HGrModel oldModels[2] = {layer->model[0], layer->model[1]};
    HGrMaterial oldMaterials[2] = {layer->material[0], layer->material[1]};
    for (uint32_t i = 0; i < 2; ++i) {
        // Cleared before the loop below, as its early exits would otherwise leave a slot holding a
        // handle that is about to be closed.
        layer->model[i] = nullptr;
        layer->material[i] = nullptr;
        layer->usesAlpha[i] = 0;
    }
    for (uint32_t i = 0; i < layer->weights.size() && i < 2; ++i) {
        const EnvValues* record = EnvCloudRecordOf(layer, layer->weights[i].key);
        if (!record || !record->cloudTexture || !layer->disc)
            continue;
        HGrTexture cloud = GrTextureCreateFromFile(record->cloudTexture, 0);
        if (!cloud)
            continue;
        HGrMaterial material = nullptr;
        // Tries the three-stage material first. If the device refuses it, usesAlpha stays 0 and
        // the plain material below takes its place, so the deck is drawn without the terrain fade.
        if (HGrTexture alpha = AlphaTextureFor(layer, record->cloudAltitude)) {
            material = DeckMaterial(cloud, alpha);
            if (Accepted(material))
                layer->usesAlpha[i] = 1;
            else
                Close(&material);
        }
        if (!material) {
            material = DeckMaterial(cloud, nullptr);
            if (!Accepted(material))
                Close(&material);
        }
        // Gives up the local reference on both paths, whether or not a material came out of it.
        HandleClose(cloud);
        if (!material)
            continue;
        layer->material[i] = material;
        layer->model[i] = GrModelCreate(1, &layer->disc, &material, nullptr, nullptr);
        if (layer->model[i])
            GrModelSetRenderFlags(layer->model[i], DISC_RENDER_FLAGS);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        Close(&oldModels[i]);
        Close(&oldMaterials[i]);
    }
}

}  // namespace

// Builds the full mip chain as ARGB and packs it to DXT5. The caller frees the result with
// GrImageFree; texels must hold w * h entries.
void* CloudAlphaImage(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, uint32_t* levels) {
    const uint32_t dims[2] = {w, h};
    const Coord2u size{w, h};
    *levels = EnvMipLevelCount(w, h);
    std::vector<void*> argb(*levels), dxt(*levels);
    // A single allocation for the whole chain; argb receives the address of each level inside it,
    // so one free releases them all.
    void* source = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, *levels, argb.data());
    std::memcpy(argb[0], texels.data(), texels.size() * sizeof(uint32_t));
    for (uint32_t level = 1; level < *levels; ++level) {
        // Each level is worked out from the full-size texels, not from the level above.
        const std::vector<uint32_t> mip = EnvMipLevel(texels, w, h, level);
        std::memcpy(argb[level], mip.data(), mip.size() * sizeof(uint32_t));
    }
    void* packed = GrImageAlloc(GR_FORMAT_DXT5, dims, *levels, dxt.data());
    GrImageBlt(dxt.data(), nullptr, GR_FORMAT_DXT5, argb.data(), nullptr, GR_FORMAT_ARGB_8888, size, *levels, 0);
    GrImageFree(source);
    return packed;
}

namespace {

HGrTexture AlphaTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    const uint32_t dims[2] = {w, h};
    uint32_t levels = 0;
    void* packed = CloudAlphaImage(w, h, texels, &levels);
    HGrTexture texture = GrTextureCreate(packed, GR_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(packed);
    return texture;
}

// Adds the terrain fade for one record, provided it overrides the clouds, has a texture and a
// nonzero fade.
void AddAlphaTexture(CloudLayer* layer, const EnvValues& v, uint32_t W, uint32_t H, const std::vector<float>& heights) {
    if (!(v.overrideFlags & ENV_PART_CLOUD) || !v.cloudTexture || v.cloudFade == 0)
        return;
    bool added = false;
    const int32_t slot = CloudAlphaSlot(&layer->slots, v.cloudAltitude, &added);
    // Stops when no slot is free or when the altitude already has one. Records at the same
    // altitude thus share a texture, shaped by the fade of whichever came first.
    if (slot < 0 || !added)
        return;
    uint32_t w, h;
    std::vector<uint32_t> texels;
    CloudAlphaTexels(
        W, H, [&](uint32_t x, uint32_t y) { return heights[size_t(y) * W + x]; }, v.cloudAltitude, v.cloudFade, &w,
        &h, &texels);
    // Textures are 4 x 4 texels at least: a terrain that small fades nothing.
    if (w >= 4 && h >= 4)
        layer->alphaTexture[slot] = AlphaTexture(w, h, texels);
}

}  // namespace

CloudLayer* CloudLayerCreate(Environment* environment) {
    CloudLayer* layer = new CloudLayer;
    layer->env = environment;
    return layer;
}

void CloudLayerDestroy(CloudLayer* layer) {
    if (!layer)
        return;
    Close(&layer->disc);
    for (HGrTexture& t : layer->alphaTexture)
        Close(&t);
    for (uint32_t i = 0; i < 2; ++i) {
        Close(&layer->model[i]);
        Close(&layer->material[i]);
    }
    delete layer;
}

// The extent must not be zero in either direction, since rendering divides by width and height.
void CloudLayerSetMapRect(CloudLayer* layer, float x0, float y0, float x1, float y1) {
    layer->mapX0 = x0;
    layer->mapY0 = y0;
    layer->mapX1 = x1;
    layer->mapY1 = y1;
}

// Starts a new round of weights: clear, add, normalise, then update and render. The models stay
// until the update sees a different selection.
void CloudLayerClearWeights(CloudLayer* layer) {
    layer->weights.clear();
}

void CloudLayerAddWeight(CloudLayer* layer, int32_t key, float weight) {
    EnvWeightAdd(&layer->weights, key, weight);
}

void CloudLayerNormalize(CloudLayer* layer, float total) {
    EnvWeightNormalize(&layer->weights, total);
}

// Makes the next update with a device rebuild the models even if the selection is the same, for
// instance after a record's cloud texture was replaced.
void CloudLayerInvalidate(CloudLayer* layer) {
    layer->selectKey = STALE;
}

void CloudLayerBuildAlphaTextures(CloudLayer* layer, Terrain* terrain) {
    if (!terrain)
        return;
    TerrainVertexRect rect;
    TerrainGetVertexBounds(&rect, terrain);
    const uint32_t W = rect.x1 - rect.x0, H = rect.y1 - rect.y0;
    // An empty rectangle leaves nothing to sample, and the existing textures stay as they are.
    if (!W || !H)
        return;
    std::vector<float> heights(size_t(W) * H);
    TerrainRowIter<float> iter;
    TerrainGetRect(&iter, terrain, {rect.x0, rect.y0, rect.x1, rect.y1});
    // The iterator runs along the rows, which fills the vector in the y * W + x order that
    // AddAlphaTexture reads.
    for (float& value : heights) {
        value = *TerrainRowIterCurrent(&iter);
        TerrainRowIterNext(&iter);
    }
    CloudLayerBuildAlphaTexturesFromHeights(layer, W, H, heights);
}

void CloudLayerBuildAlphaTexturesFromHeights(CloudLayer* layer, uint32_t W, uint32_t H,
                                             const std::vector<float>& heights) {
    // The size check keeps the lookups at y * W + x inside the vector.
    if (!layer->env || !W || !H || heights.size() < size_t(W) * H)
        return;
    // The global record goes first, so it has the first claim on a slot and on the fade used for
    // its altitude.
    AddAlphaTexture(layer, layer->env->global.v, W, H, heights);
    for (const EnvRecord* region : layer->env->regions)
        AddAlphaTexture(layer, region->v, W, H, heights);
}

void CloudLayerUpdate(CloudLayer* layer, float elapsed, const MathVec3& wind) {
    // Runs before the rebuild, so the models are paired with the list as the selection leaves it.
    const uint32_t key = EnvWeightSelect(&layer->weights);
    // The key is stored only when a device exists; without one the rebuild stays pending and
    // happens at a later update.
    if (key != layer->selectKey && GrDeviceHasDefault()) {
        layer->selectKey = key;
        BuildModels(layer);
    }
    // A weighted sum over all records, including those beyond the two drawn: speeds 2 and 4 at a
    // half each give 3.
    float speed = 0;
    for (const EnvWeight& pair : layer->weights)
        if (const EnvValues* record = EnvCloudRecordOf(layer, pair.key))
            speed += pair.weight * record->cloudScrollSpeed;
    // With speed 1, wind 100 and an elapsed time of 1, the layer moves by 1 * 100 * 0.01 = 1
    // texture unit.
    layer->scrollX += speed * (elapsed * wind.x) * 0.01f;
    layer->scrollY += speed * (elapsed * wind.y) * 0.01f;
}

void CloudLayerRender(CloudLayer* layer, const MathVec3& camera, TArray<HGrModel>* models) {
    for (uint32_t i = 0; i < layer->weights.size() && i < 2; ++i) {
        // Read again for each frame, so changes to tiling, altitude or opacity show without
        // rebuilding the model.
        const EnvValues* record = EnvCloudRecordOf(layer, layer->weights[i].key);
        HGrModel model = layer->model[i];
        if (!model || !record || !record->cloudTexture)
            continue;
        const float t = record->cloudTiling;
        // The model transform below sets only a height, so the camera's ground position enters
        // here: moving by half of DISC_SPAN shifts the clouds by half a texture unit.
        const float u = layer->scrollX + camera.x / DISC_SPAN, v = layer->scrollY + camera.y / DISC_SPAN;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // The offset is multiplied by the tiling too, which keeps scroll and camera movement in
        // step with the scaled texture.
        const MathVec3 scale{t, t, 0}, offset{t * u, t * v, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, &scale, &offset);
        GrModelSetTextureTransform(model, 0);
        if (layer->usesAlpha[i]) {
            const float w = layer->mapX1 - layer->mapX0, h = layer->mapY1 - layer->mapY0;
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            // Lays the alpha texture over the map rectangle with y flipped: a camera at mapY0 gets
            // the offset 1, at mapY1 the offset 0.
            const MathVec3 s{DISC_SPAN / w, -DISC_SPAN / h, 0};
            const MathVec3 at{(camera.x - layer->mapX0) / w, 1.0f - (camera.y - layer->mapY0) / h, 0};
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, &s, &at);
            GrModelSetTextureTransform(model, 1);
        }
        const uint32_t alpha =
            CloudDeckAlpha(camera.z, record->cloudAltitude, record->cloudOpacity, layer->weights[i].weight);
        if (!alpha)
            return;
        // White with the opacity in the top byte, so 128 becomes 0x80FFFFFF and the texture's own
        // colour is kept.
        const GrColor color{alpha << 24 | 0xFFFFFFu};
        GrModelSetColor(model, &color);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        // The altitude is negated, so a deck at 500 is drawn at z = -500.
        const MathVec3 at{0, 0, -record->cloudAltitude};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &at);
        GrModelSetTransform(model, 0);
        // The list gets a reference of its own, which its user has to close; the layer keeps the
        // original for the next frame.
        models->Add(HandleDuplicate(model));
    }
}

// Copies the state out for inspection. The handles are passed on without new references, so the
// receiver must not close them, and they hold only until the next rebuild or the layer's end.
void CloudLayerGetInfo(const CloudLayer* layer, CloudLayerInfo* info) {
    *info = CloudLayerInfo{};
    info->selectKey = layer->selectKey;
    info->alphaSlots = layer->slots.count;
    for (uint32_t i = 0; i < CLOUD_ALPHA_SLOTS; ++i) {
        info->alphaKey[i] = layer->slots.key[i];
        info->alphaTexture[i] = layer->alphaTexture[i];
    }
    // Capped at the two decks that can be drawn, even when more records carry weight.
    info->layers = uint32_t(std::min<size_t>(layer->weights.size(), 2));
    for (uint32_t i = 0; i < info->layers; ++i)
        info->weight[i] = layer->weights[i];
    for (uint32_t i = 0; i < 2; ++i) {
        info->model[i] = layer->model[i];
        info->material[i] = layer->material[i];
        info->usesAlpha[i] = layer->usesAlpha[i];
    }
    info->scrollX = layer->scrollX;
    info->scrollY = layer->scrollY;
    info->disc = layer->disc;
}
