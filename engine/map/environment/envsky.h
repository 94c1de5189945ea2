// The cloud layer's and the sky dome's arithmetic: the weighted record
// selection both keep, the cloud decks' opacity and terrain alpha textures,
// the sky's haze, scrolling, outer dome scale and sun quad, and the disc and
// dome geometry. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/rtl/math.h"

// A weighted record: key -1 is the global record, else a region's index.
struct EnvWeight {
    int32_t key;
    float weight;
};

// Adds weight to the pair with that key, or appends the pair.
void EnvWeightAdd(std::vector<EnvWeight>* list, int32_t key, float weight);
void EnvWeightNormalize(std::vector<EnvWeight>* list, float total);
// Sorts heaviest first, keeps the first two (their weights divided by their
// sum when more were present) and gives the selection key: each kept key
// shifted in from the right by 8 bits.
uint32_t EnvWeightSelect(std::vector<EnvWeight>* list);

// 24-byte vertices {x, y, z, ARGB, u, v}.
struct EnvSkyVertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
};
static_assert(sizeof(EnvSkyVertex) == 24);

// --- Cloud layer ------------------------------------------------------------

enum : uint32_t { CLOUD_ALPHA_SLOTS = 5 };

// The cloud disc: 169 vertices, 900 indices.
void CloudDiscGeometry(std::vector<EnvSkyVertex>* vertices, std::vector<uint16_t>* indices);
// A deck's alpha for the camera z (down is positive), altitude, opacity and
// selection weight; 0 means the deck is not drawn.
uint32_t CloudDeckAlpha(float cameraZ, float altitude, float opacity, float weight);
// The alpha slots: altitude keys. The slot of the altitude, a new one, or -1
// with one log line when all five are taken by other altitudes; *added is
// set when the slot is new (its texture must be built).
struct CloudAlphaSlots {
    uint32_t count = 0;
    float key[CLOUD_ALPHA_SLOTS] = {};
};
int32_t CloudAlphaSlot(CloudAlphaSlots* slots, float altitude, bool* added);
// The first level of a deck's alpha texture over a terrain of W x H
// vertices, whose height value at vertex (x, y) the sampler gives: white
// texels of alpha 255 below the fade band, falling to 0 across it.
void CloudAlphaTexels(uint32_t W, uint32_t H, const std::function<float(uint32_t, uint32_t)>& height,
                      float altitude, float fade, uint32_t* width, uint32_t* heightOut, std::vector<uint32_t>* texels);

// The number of levels of a full mip chain of w x h.
uint32_t EnvMipLevelCount(uint32_t w, uint32_t h);
// Level `level` of an ARGB image computed from its first level: each texel
// the rounded mean of the block of first-level texels it covers, per
// channel.
std::vector<uint32_t> EnvMipLevel(const std::vector<uint32_t>& first, uint32_t w, uint32_t h, uint32_t level);

// --- Sky dome ---------------------------------------------------------------

// The first component of the haze constant.
float SkyHazeScale(float hazeDistance);
// Advances a scroll angle by a frame.
float SkyScrollAdvance(float angle, float elapsed, float scroll);
// The fraction of turns the layer's texture is moved by.
float SkyScrollFraction(float angle);
// The outer dome's uniform scale.
float SkyOuterScale(float domeScale);
// The sun quad's corners for the sun light's direction, dome radius and sun
// size (texture coordinates (0,0), (1,0), (0,1), (1,1)).
void SkySunQuad(const MathVec3& sunDirection, float radius, float sunSize, MathVec3 corners[4]);
// The eleven-ring dome: 264 vertices, 1380 indices.
void SkyDomeGeometry(float radius, std::vector<EnvSkyVertex>* vertices, std::vector<uint16_t>* indices);
