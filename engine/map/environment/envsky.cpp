// The cloud layer's and the sky dome's arithmetic (envsky.h).
#include "engine/map/environment/envsky.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"

namespace {

constexpr float TWO_PI = 6.28318530718f;
constexpr float CLOUD_DISC_RADIUS = 28072.0f;

}  // namespace

// A linear search, so adding the same key twice gives one pair with the summed weight.
void EnvWeightAdd(std::vector<EnvWeight>* list, int32_t key, float weight) {
    for (EnvWeight& pair : *list)
        if (pair.key == key) {
            pair.weight += weight;
            return;
        }
    list->push_back({key, weight});
}

// The total must not be zero, since the weights are divided by it. Weights 1 and 3 with total 4
// become 0.25 and 0.75.
void EnvWeightNormalize(std::vector<EnvWeight>* list, float total) {
    const float scale = 1.0f / total;
    for (EnvWeight& pair : *list)
        pair.weight *= scale;
}

uint32_t EnvWeightSelect(std::vector<EnvWeight>* list) {
    // A stable sort keeps equal weights in the order they were added, so ties do not make the
    // selection flip.
    std::stable_sort(list->begin(), list->end(),
                     [](const EnvWeight& a, const EnvWeight& b) { return a.weight > b.weight; });
    if (list->size() > 2) {
        list->resize(2);
        const float sum = (*list)[0].weight + (*list)[1].weight;
        // Weights 0.5, 0.3 and 0.2 lose the last one, and the others become 0.625 and 0.375.
        if (sum > 0)
            for (EnvWeight& pair : *list)
                pair.weight /= sum;
    }
    uint32_t key = 0;
    // The heavier record ends up in the higher bits: keys 3 and 7 give 0x0307, and 7 before 3
    // gives 0x0703.
    for (const EnvWeight& pair : *list)
        key = (key << 8) | uint32_t(pair.key);
    return key;
}

void CloudDiscGeometry(std::vector<EnvSkyVertex>* vertices, std::vector<uint16_t>* indices) {
    vertices->clear();
    indices->clear();
    vertices->push_back({0, 0, 0, 0xFFFFFFFFu, 0, 0});
    for (uint32_t r = 0; r <= 6; ++r) {
        const float l = float(r) / 6.0f;
        // Falls from 255 at the centre to 0 at the rim along a parabola; halfway out it is 191.
        const uint32_t alpha = uint32_t(255.0f * (1.0f - l * l));
        for (uint32_t j = 0; j < 24; ++j) {
            // Dividing by 23 puts the last of the 24 vertices back at the angle of the first,
            // which closes the ring with 23 quads.
            const float a = TWO_PI * float(j) / 23.0f;
            vertices->push_back({CLOUD_DISC_RADIUS * l * std::cos(a), CLOUD_DISC_RADIUS * l * std::sin(a), 0,
                                 (alpha << 24) | 0xFFFFFFu, 0.5f * l * std::cos(a), 0.5f * l * std::sin(a)});
        }
    }
    // Index of vertex j on ring r, past the centre vertex at 0.
    auto v = [](uint32_t r, uint32_t j) { return uint16_t(1 + 24 * r + j); };
    // Ring 0 has radius 0, so this fan has no area; the visible middle comes from the first band
    // of quads below.
    for (uint16_t j = 0; j < 23; ++j)
        indices->insert(indices->end(), {0, uint16_t(j + 1), uint16_t(j + 2)});
    indices->insert(indices->end(), {0, 24, 1});
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t j = 0; j < 23; ++j) {
            const uint32_t n = (j + 1) % 24;
            indices->insert(indices->end(), {v(r, j), v(r + 1, n), v(r, n), v(r, j), v(r + 1, j), v(r + 1, n)});
        }
}

uint32_t CloudDeckAlpha(float cameraZ, float altitude, float opacity, float weight) {
    // Since z grows downwards, -cameraZ is the camera's height. The deck fades out as the camera
    // nears its altitude: 250 units away d is 0.5, and full opacity and weight give 63.
    float d = std::fabs(-cameraZ - altitude) / 500.0f;
    // Written as a negation so that a NaN also becomes 1.
    if (!(d < 1.0f))
        d = 1.0f;
    const float a = d * d * opacity * weight * 255.0f;
    // Clamps before converting, as a negative or NaN float has no defined unsigned value.
    return a >= 255.0f ? 255u : a > 0.0f ? uint32_t(a) : 0u;
}

int32_t CloudAlphaSlot(CloudAlphaSlots* slots, float altitude, bool* added) {
    *added = false;
    for (uint32_t i = 0; i < slots->count; ++i)
        if (slots->key[i] == altitude)
            return int32_t(i);
    if (slots->count == CLOUD_ALPHA_SLOTS) {
        LogMsgA(1, "Maps can have a maximum of %d cloud alpha textures.\n", int(CLOUD_ALPHA_SLOTS));
        return -1;
    }
    slots->key[slots->count] = altitude;
    *added = true;
    return int32_t(slots->count++);
}

void CloudAlphaTexels(uint32_t W, uint32_t H, const std::function<float(uint32_t, uint32_t)>& height,
                      float altitude, float fade, uint32_t* width, uint32_t* heightOut,
                      std::vector<uint32_t>* texels) {
    uint32_t pw = 1, ph = 1;
    // Rounds each side up to a power of two, then halves it: 97 vertices give 128 and so 64
    // texels, while 1 stays 1.
    while (pw < W)
        pw *= 2;
    while (ph < H)
        ph *= 2;
    const uint32_t w = pw > 1 ? pw / 2 : 1, h = ph > 1 ? ph / 2 : 1;
    *width = w;
    *heightOut = h;
    texels->assign(size_t(w) * h, 0);
    // The fade band ends at the deck's altitude. With altitude 1600 and fade 0.25 it is 800 wide
    // and starts at 800, so ground at 1200 gets alpha 0.5, stored as 127.
    const float band = 2.0f * altitude * fade, base = altitude - band;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            // The product is formed in 64 bits so that it cannot overflow on a large terrain.
            const uint32_t x = uint32_t(uint64_t(i) * W / w), y = uint32_t(uint64_t(j) * H / h);
            const float g = -height(x < W ? x : W - 1, y < H ? y : H - 1);
            float alpha = 1.0f;
            if (g > base)
                alpha = band != 0 ? 1.0f - (g - base) / band : 0.0f;
            if (!(alpha > 0))
                alpha = 0;
            (*texels)[size_t(j) * w + i] = (uint32_t(255.0f * alpha) << 24) | 0xFFFFFFu;
        }
}

uint32_t EnvMipLevelCount(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    // The shorter side stays at 1 while the longer one goes on halving: 64 x 16 has 7 levels.
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

std::vector<uint32_t> EnvMipLevel(const std::vector<uint32_t>& first, uint32_t w, uint32_t h, uint32_t level) {
    const uint32_t lw = std::max(w >> level, 1u), lh = std::max(h >> level, 1u);
    // Size of the block behind one texel. For 64 x 16 at level 5 the result is 2 x 1 and a block
    // is 32 x 16. Working from the first level keeps rounding errors from building up.
    const uint32_t bw = w / lw, bh = h / lh;
    std::vector<uint32_t> out(size_t(lw) * lh);
    for (uint32_t y = 0; y < lh; ++y)
        for (uint32_t x = 0; x < lw; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint32_t j = 0; j < bh; ++j)
                for (uint32_t i = 0; i < bw; ++i) {
                    const uint32_t texel = first[size_t(y * bh + j) * w + x * bw + i];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (texel >> (8 * c)) & 0xFF;
                }
            const uint64_t n = uint64_t(bw) * bh;
            uint32_t texel = 0;
            for (int c = 0; c < 4; ++c)
                texel |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
            out[size_t(y) * lw + x] = texel;
        }
    return out;
}

float SkyHazeScale(float hazeDistance) {
    // Zero means no distance to divide by, so a very large scale stands in for infinity.
    return hazeDistance == 0 ? 100000000.0f : 1.0f / (hazeDistance * hazeDistance);
}

float SkyScrollAdvance(float angle, float elapsed, float scroll) {
    return angle + elapsed * scroll * 0.03125f;
}

float SkyScrollFraction(float angle) {
    // The remainder keeps the sign of the angle, so a quarter turn backwards gives -0.25.
    return std::fmod(angle / 6.2831855f, 1.0f);
}

float SkyOuterScale(float domeScale) {
    // Maps 0 to 0.5 and 0.5 to 0.75; from 0.95 upwards the result stays at 0.975.
    return std::min(domeScale, 0.95f) * 0.5f + 0.5f;
}

void SkySunQuad(const MathVec3& d, float radius, float sunSize, MathVec3 corners[4]) {
    // The light's direction reversed points towards the sun, and the quad is centred at that point
    // on the dome.
    const MathVec3 u{-d.x, -d.y, -d.z};
    const MathVec3 o{u.x * radius, u.y * radius, u.z * radius};
    // A horizontal vector across the view to the sun; its cross product with u gives the other
    // axis of the quad.
    MathVec3 q{u.y, -u.x, 0};
    MathVec3 r{u.y * q.z - u.z * q.y, u.z * q.x - u.x * q.z, u.x * q.y - u.y * q.x};
    auto normalise = [](MathVec3* v) {
        const float l2 = v->x * v->x + v->y * v->y + v->z * v->z;
        // With vertical light both axes are zero and stay so, which collapses the quad to a point
        // instead of filling it with NaN.
        if (l2 > 0) {
            const float k = 1.0f / std::sqrt(l2);
            v->x *= k;
            v->y *= k;
            v->z *= k;
        }
    };
    normalise(&q);
    normalise(&r);
    // Half the side of the quad, since the corners lie at -1 and 1 along both axes.
    const float s = sunSize * 25000.0f;
    auto at = [&](float a, float b) {
        return MathVec3{o.x + (q.x * a + r.x * b) * s, o.y + (q.y * a + r.y * b) * s, o.z + (q.z * a + r.z * b) * s};
    };
    corners[0] = at(-1, 1);
    corners[1] = at(1, 1);
    corners[2] = at(-1, -1);
    corners[3] = at(1, -1);
}

void SkyDomeGeometry(float R, std::vector<EnvSkyVertex>* vertices, std::vector<uint16_t>* indices) {
    // Height fraction, radius fraction and texture v. The rings climb a vertical wall from the
    // horizon to full height, then close in across a flat top to the zenith.
    static const float RINGS[11][3] = {
        {0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},    {0.125f, 1, 0.875f},
        {0.25f, 1, 0.75f},  {1, 1, 0.25f},           {1, 0.5f, 0.125f},        {1, 0.25f, 0.0625f},
        {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
    };
    vertices->clear();
    indices->clear();
    for (const auto& ring : RINGS) {
        const float a = ring[0], b = ring[1], v = ring[2];
        // Brightens towards the zenith: v of 1 gives the minimum of 1, and v of 0.25 gives 143.
        const float grey = std::max(255.0f * (1 - v) * (1 - v), 1.0f);
        const uint32_t g = uint32_t(grey);
        for (uint32_t j = 0; j < 24; ++j) {
            const float t = TWO_PI * float(j) / 23.0f;
            // Height is negated because z grows downwards. The last vertex of a ring shares the
            // first one's position but has u 0 instead of 1, so the texture runs once round
            // without a jump.
            vertices->push_back({b * R * std::cos(t), b * R * std::sin(t), -a * R, 0xFF000000u | g << 16 | g << 8 | g,
                                 1.0f - float(j) / 23.0f, v});
        }
    }
    // Joins each ring to the next with 23 quads of two triangles; the duplicated last vertex makes
    // a closing quad unnecessary.
    for (uint32_t k = 0; k < 10; ++k)
        for (uint32_t j = 0; j < 23; ++j) {
            const uint32_t n = (j + 1) % 24;
            indices->insert(indices->end(),
                            {uint16_t(24 * k + j), uint16_t(24 * (k + 1) + n), uint16_t(24 * k + n), uint16_t(24 * k + j),
                             uint16_t(24 * (k + 1) + j), uint16_t(24 * (k + 1) + n)});
        }
}
