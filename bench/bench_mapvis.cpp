// The map's visibility grid on a generated map of 64 x 64 terrain chunks
// (2049 x 2049 vertices of rolling hills and valleys under the water
// level): MapVisUpdate for a full recompute of the visible sets (the rays
// from a new camera cell, chunk cache warm), for a window move of one chunk
// (25 chunks read into the cache, the grid rebuilt and the rays cast), and
// for a frame that only clips and reduces the pyramid. Beside the full
// recompute, in the same run, a plain brute-force test of every window cell
// against the height grid along its line from the eye; the share of cells
// on which both agree is a checked figure.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grcull.h"
#include "engine/map/vis/mapvis.h"

namespace {

constexpr uint32_t CHUNKS = 64;
constexpr uint32_t VERTICES = CHUNKS * 32 + 1;
constexpr float CHUNK_UNITS = 3072.0f;
constexpr uint32_t N = 400;
// A camera 300 units over the ground (or the water) at the map's middle,
// among hills that hide much of the window.
float s_cameraZ;

// Hills up to about 2000 units high, valleys below the zero level (z above 0).
std::vector<float> MakeHeights() {
    std::vector<float> h((size_t)VERTICES * VERTICES);
    for (uint32_t y = 0; y < VERTICES; ++y) {
        for (uint32_t x = 0; x < VERTICES; ++x) {
            const double fx = x * 0.0123, fy = y * 0.0171;
            const double z = 900.0 * std::sin(fx) * std::cos(fy) + 700.0 * std::sin(0.37 * fx + 1.3 * fy + 0.5) +
                             250.0 * std::sin(3.1 * fx - 2.3 * fy) - 300.0;
            h[(size_t)y * VERTICES + x] = (float)-z;
        }
    }
    return h;
}

const std::vector<float>* s_heights;

void ReadHeights(void*, uint32_t column, uint32_t row, float* out) {
    for (uint32_t r = 0; r < 33; ++r)
        for (uint32_t c = 0; c < 33; ++c) {
            const uint32_t x = column + c < VERTICES ? column + c : VERTICES - 1;
            const uint32_t y = row + r < VERTICES ? row + r : VERTICES - 1;
            out[33 * r + c] = (*s_heights)[(size_t)y * VERTICES + x];
        }
}

void AllSpans(void*, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans) {
    for (int32_t i = rangeMin; i < rangeMax; ++i)
        spans[i - rangeMin] = {-0x40000000, 0x40000000};
}

void NewMap() {
    MapVisSource source{};
    source.x1 = source.y1 = CHUNKS * CHUNK_UNITS;
    source.heights = ReadHeights;
    source.spans = AllSpans;
    MapVisReset(source);
}

// The brute force: cell (x, y) is seen when its top rises above the line
// from the eye over the bottoms of every cell that the straight line from
// the camera cell's centre to it crosses (sampled once per cell step).
void BruteForce(const MapVisState& state, std::vector<uint8_t>* seen) {
    static std::vector<float> tops(N * N), bottoms(N * N);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x)
            MapVisGetCell(x, y, &tops[y * N + x], &bottoms[y * N + x]);
    const double eye = state.eye;
    const int32_t cx = state.cameraCellX, cy = state.cameraCellY;
    for (int32_t y = 1; y < (int32_t)N - 1; ++y) {
        for (int32_t x = 1; x < (int32_t)N - 1; ++x) {
            const int32_t dx = x - cx, dy = y - cy;
            const int32_t steps = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
            const double top = tops[y * N + x];
            bool visible = top > -1e30;
            // Seen over the horizon of the bottoms before it: the slope to
            // its top is steeper (upward) than that to every bottom.
            for (int32_t k = 1; k < steps && visible; ++k) {
                const int32_t sx = cx + (int32_t)std::lround((double)dx * k / steps);
                const int32_t sy = cy + (int32_t)std::lround((double)dy * k / steps);
                const double bottom = bottoms[sy * N + sx];
                if ((bottom - eye) / k <= (top - eye) / steps)
                    visible = false;
            }
            (*seen)[y * N + x] = visible;
        }
    }
}

}  // namespace

BENCH(mapvis) {
    static const std::vector<float> heights = MakeHeights();
    s_heights = &heights;
    const float ground = heights[(size_t)(VERTICES / 2) * VERTICES + VERTICES / 2];
    s_cameraZ = (ground < 0.0f ? ground : 0.0f) - 300.0f;
    NewMap();
    const float middle = CHUNKS * CHUNK_UNITS / 2;
    uint32_t recomputed = 0, water = 0;
    // The first update fills the cache.
    MapVisUpdate(middle, middle, s_cameraZ, 0.0f, &recomputed, &water);

    // A full recompute: the camera steps between two cells of one chunk,
    // so every update casts every ray over the cached grid.
    bool recomputedEach = true;
    uint32_t flip = 0;
    const auto recompute = [&] {
        flip ^= 1;
        MapVisUpdate(middle + 200.0f * flip, middle, s_cameraZ, 0.0f, &recomputed, &water);
        recomputedEach &= recomputed == 1;
    };
    std::vector<uint8_t> seen(N * N);
    const auto brute = [&] {
        MapVisState state;
        MapVisGetState(&state);
        BruteForce(state, &seen);
        BenchKeep(seen);
    };
    double agreement = 0.0, seenShare = 0.0;
    const auto agree = [&] {
        MapVisState state;
        MapVisGetState(&state);
        BruteForce(state, &seen);
        const uint32_t* rays = MapVisGetRayBits(MAP_VIS_TERRAIN);
        uint32_t same = 0, total = 0, bits = 0;
        for (uint32_t y = 1; y < N - 1; ++y)
            for (uint32_t x = 1; x < N - 1; ++x) {
                const bool bit = (rays[y * MAP_VIS_CX_DWORDS + (x >> 5)] >> (x & 31)) & 1;
                same += bit == (seen[y * N + x] != 0);
                bits += bit;
                ++total;
            }
        agreement = (double)same / total;
        seenShare = (double)bits / total;
        return recomputedEach && agreement > 0.8;
    };
    BenchCompare("mapvis: MapVisUpdate, full recompute of the visible sets", "brute force per cell along its line",
                 BenchPerItem("ms/update", 1, 1e3), recompute, brute, agree);
    BenchReportChecked("mapvis: cells on which the rays and the brute force agree", 100.0 * agreement, "%",
                       agreement > 0.8);
    BenchReport("mapvis: cells of the window seen from the camera", 100.0 * seenShare, "%");

    // A window move: one chunk east per update (25 chunks read), back to
    // the start when the window reaches the map's east edge. A new map, so
    // that no chunk of the first pass is cached from above.
    NewMap();
    uint32_t step = 0;
    bool fillsRight = true;
    const auto move = [&] {
        MapVisState before;
        MapVisGetState(&before);
        const float x = (float)(12 + step % 40) * CHUNK_UNITS + 1000.0f;
        MapVisUpdate(x, middle, s_cameraZ, 0.0f, &recomputed, &water);
        MapVisState after;
        MapVisGetState(&after);
        if (step % 40)
            fillsRight &= after.chunkFills - before.chunkFills == 25 && recomputed == 1;
        ++step;
    };
    BenchMeasure("mapvis: MapVisUpdate, window move of one chunk", BenchPerItem("ms/update", 1, 1e3), move,
                 [&] { return fillsRight; });

    // A frame of the same camera: only the clip and the pyramid.
    MapVisUpdate(middle, middle, s_cameraZ, 0.0f, &recomputed, &water);
    bool still = true;
    const auto frame = [&] {
        MapVisUpdate(middle, middle, s_cameraZ, 0.0f, &recomputed, &water);
        still &= recomputed == 0;
    };
    BenchMeasure("mapvis: MapVisUpdate, per-frame clip and pyramid", BenchPerItem("us/update", 1, 1e6), frame,
                 [&] { return still && water == 1; });
}
