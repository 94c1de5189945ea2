// Graphics mathematics: the view-volume test of the render queue on visible
// and rejected bounds beside a plain sphere-against-five-planes loop, and the
// vertex converters on a fast path and on the general path beside a memcpy of
// the bytes they write.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grfvf_int.h"

namespace {

constexpr uint32_t BOUNDS = 4096;
constexpr uint32_t VERTICES = 8192;

// A view along +z: 90 degrees wide and high, far plane at 1000.
const MathPlane PLANES[5] = {{-0.70710678f, 0, -0.70710678f, 0},
                              {0, -0.70710678f, -0.70710678f, 0},
                              {0.70710678f, 0, -0.70710678f, 0},
                              {0, 0.70710678f, -0.70710678f, 0},
                              {0, 0, 1, -1000}};

std::vector<GrBound> Bounds(std::mt19937& rng, bool visible) {
    std::uniform_real_distribution<float> unit(-1, 1), depth(20, 900), size(0.5f, 4);
    std::vector<GrBound> bounds(BOUNDS);
    for (GrBound& b : bounds) {
        const float z = depth(rng);
        // Visible ones inside the view; rejected ones beside it, so that the
        // rejection needs the side planes, not only the far plane.
        const float x = visible ? unit(rng) * z * 0.8f : (1.5f + unit(rng) * 0.4f) * z;
        const float e = size(rng);
        b = GrBound{{x, unit(rng) * z * 0.8f, z}, e * std::sqrt(3.0f), {e, e, e}};
    }
    return bounds;
}

// The textbook test: the sphere is outside when it lies beyond any plane.
bool SphereInside(const GrBound& b) {
    for (const MathPlane& p : PLANES) {
        const float d = p.nx * b.m_center.x + p.ny * b.m_center.y + p.nz * b.m_center.z + p.d;
        if (d > b.m_sphereRadius)
            return false;
    }
    return true;
}

// The check: the render queue's test keeps no bound the sphere test rejects
// (the sphere holds the box); for bounds well inside the view both keep
// every one. Beside the view the box test may reject more.
void BenchCull(const char* label, const std::vector<GrBound>& bounds, bool visible) {
    std::vector<uint8_t> ours(bounds.size()), theirs(bounds.size());
    float keys = 0;
    BenchCompare(
        label, "plain sphere against five planes, same bounds", BenchPerItem("ns/call", BOUNDS, 1e9),
        [&] {
            for (size_t i = 0; i < bounds.size(); ++i) {
                float key;
                ours[i] = (uint8_t)(GrBoundCull(bounds[i], PLANES, 1000, 0, nullptr, &key) != 0);
                keys += key;
            }
            BenchKeep(keys);
        },
        [&] {
            for (size_t i = 0; i < bounds.size(); ++i)
                theirs[i] = (uint8_t)SphereInside(bounds[i]);
            BenchKeep(theirs[0]);
        },
        [&] {
            for (size_t i = 0; i < bounds.size(); ++i) {
                if (ours[i] > theirs[i] || (visible && !ours[i]))
                    return false;
            }
            return true;
        });
}

void BenchConvert(std::mt19937& rng, uint32_t destFvf, uint32_t sourceFvf) {
    const uint32_t sourceSize = GrFvfGetVertexSize(sourceFvf);
    const uint32_t destSize = GrFvfGetVertexSize(destFvf);
    std::vector<float> source(size_t(VERTICES) * sourceSize / 4);
    std::uniform_real_distribution<float> value(-1, 1);
    for (float& f : source)
        f = value(rng);
    if (sourceFvf & GR_FVF_GROUP)
        for (uint32_t v = 0; v < VERTICES; ++v) {
            const uint32_t group = v % 8 ? 0 : 1;
            std::memcpy(reinterpret_cast<uint8_t*>(source.data()) + size_t(v) * sourceSize + 12,
                        &group, 4);
        }
    GrMatrix matrices[2] = {{{{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}}, 1},
                            {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}};
    std::vector<uint8_t> dest(size_t(VERTICES) * destSize);

    // The fast path beside the general one, which converts any layout: the
    // same vertices must come out.
    std::vector<uint8_t> general(dest.size());
    BenchCompare(
        "ConvertFvf P G N tc2 -> P N tc2, fast path", "the same on the general path",
        BenchRate("M vertices/s", VERTICES / 1e6),
        [&] {
            ConvertFvf(dest.data(), 0, destFvf, source.data(), sourceFvf, VERTICES, matrices, true);
            BenchKeep(dest[dest.size() / 2]);
        },
        [&] {
            IGrFvfConvertGeneral(general.data(), destFvf, reinterpret_cast<const uint8_t*>(source.data()),
                                 sourceFvf, VERTICES, matrices, true);
            BenchKeep(general[general.size() / 2]);
        },
        [&] { return dest == general; });
    const double copy = BenchTime([&] {
        std::memcpy(dest.data(), source.data(), dest.size());
        BenchKeep(dest[dest.size() / 2]);
    });
    BenchReport("  memcpy of the bytes written", VERTICES / copy / 1e6, "M vertices/s",
                std::memcmp(dest.data(), source.data(), dest.size()) == 0);
}

}  // namespace

BENCH(grmath) {
    std::mt19937 rng(7);
    BenchCull("GrBoundCull, visible bounds", Bounds(rng, true), true);
    BenchCull("GrBoundCull, bounds beside the view", Bounds(rng, false), false);
    BenchConvert(rng, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2),
                 GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2));
}
