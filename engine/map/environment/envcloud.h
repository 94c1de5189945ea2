// The cloud layer: up to two horizontal cloud decks of the environment
// records, drawn as a camera-centred disc with a scrolling, tiling cloud
// texture, faded where the terrain rises into the deck (a per-altitude alpha
// texture) and as the camera nears the deck. The environment feeds it its
// weighted records each frame; it keeps the two heaviest. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/environment/envsky.h"

struct CloudLayer;
struct Environment;
struct Terrain;

CloudLayer* CloudLayerCreate(Environment* environment);
void CloudLayerDestroy(CloudLayer* layer);
// The map rectangle the alpha textures span.
void CloudLayerSetMapRect(CloudLayer* layer, float x0, float y0, float x1, float y1);
// Empties the weight list (each update starts it anew).
void CloudLayerClearWeights(CloudLayer* layer);
void CloudLayerAddWeight(CloudLayer* layer, int32_t key, float weight);
void CloudLayerNormalize(CloudLayer* layer, float total);
void CloudLayerUpdate(CloudLayer* layer, float elapsed, const MathVec3& windDirection);
void CloudLayerRender(CloudLayer* layer, const MathVec3& camera, TArray<HGrModel>* models);
// The alpha textures of the global record, then of every region in order.
void CloudLayerBuildAlphaTextures(CloudLayer* layer, Terrain* terrain);
// The same over a terrain's W x H vertex heights (row by row).
void CloudLayerBuildAlphaTexturesFromHeights(CloudLayer* layer, uint32_t W, uint32_t H,
                                             const std::vector<float>& heights);
void CloudLayerInvalidate(CloudLayer* layer);
// An alpha texture's image: the first level and its mip levels (each from
// the first) in DXT5; freed with GrImageFree.
void* CloudAlphaImage(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, uint32_t* levels);

// What the tests look at.
struct CloudLayerInfo {
    uint32_t selectKey;
    uint32_t alphaSlots;
    float alphaKey[CLOUD_ALPHA_SLOTS];
    HGrTexture alphaTexture[CLOUD_ALPHA_SLOTS];
    uint32_t layers;  // selected pairs
    EnvWeight weight[2];
    HGrModel model[2];
    HGrMaterial material[2];
    uint32_t usesAlpha[2];
    float scrollX, scrollY;
    HGrGeoset disc;
};
void CloudLayerGetInfo(const CloudLayer* layer, CloudLayerInfo* info);
