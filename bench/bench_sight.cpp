// Line of sight: SightQuery through the tree beside a plain loop over every
// placement's solids, on built maps of 5,000 and 50,000 placements.
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sight/sight_int.h"
#include "engine/map/sight/sightbuild.h"

namespace {

// Ignores the model's name and gives every model the same single solid, a cube of half-edge 8
// about the model's origin. The normals point outwards with -h as the distance term, so a point is
// inside where n·x - 8 <= 0 for all six planes.
bool BoxLoader(const wchar_t*, std::vector<SightBuildSolid>* solids, void*) {
    const float h = 8.0f;
    solids->push_back({SIGHT_MASK_DEFAULT,
                       {{1, 0, 0, -h}, {-1, 0, 0, -h}, {0, 1, 0, -h}, {0, -1, 0, -h}, {0, 0, 1, -h}, {0, 0, -1, -h}}});
    return true;
}

// Every placement's solids against the segment, no tree.
float PlainLoop(const Sight& s, const float from[3], const float to[3]) {
    float best = 1.0f;
    const size_t count = s.placements.size() / SIGHT_PLACEMENT_BYTES;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &s.placements[i * SIGHT_PLACEMENT_BYTES];
        float rows[3][4];
        // After the 4-byte model offset comes a 3x4 matrix that takes world points into the
        // model's space. An affine map keeps fractions along a segment, so hits of different
        // placements compare directly.
        std::memcpy(rows, p + 4, sizeof(rows));
        float a[3], b[3];
        for (int r = 0; r < 3; ++r) {
            a[r] = rows[r][0] * from[0] + rows[r][1] * from[1] + rows[r][2] * from[2] + rows[r][3];
            b[r] = rows[r][0] * to[0] + rows[r][1] * to[1] + rows[r][2] * to[2] + rows[r][3];
        }
        uint32_t model, solids;
        std::memcpy(&model, p, 4);
        std::memcpy(&solids, &s.models[model], 4);
        for (uint32_t k = 0; k < solids; ++k) {
            uint32_t at, planes;
            // A model is a solid count followed by one offset per solid, counted from the start of
            // the models array, not from the model.
            std::memcpy(&at, &s.models[model + 4 + 4 * k], 4);
            std::memcpy(&planes, &s.models[at + 4], 4);
            // Up to 32 planes stay on the stack, so the six-plane boxes cost the timed loop no
            // allocation.
            SightPlane local[32];
            std::vector<SightPlane> many;
            SightPlane* list = local;
            if (planes > 32) {
                many.resize(planes);
                list = many.data();
            }
            std::memcpy(list, &s.models[at + 8], planes * sizeof(SightPlane));
            float hit;
            if (SightTestSolid(list, planes, a, b, &hit) && hit < best)
                best = hit;
        }
    }
    return best;
}

void Run(unsigned placements) {
    const float side = 20000.0f;
    const float rect[4] = {0, 0, side, side};
    // Seeded by the count, so each size gets the same map and segments on every run.
    std::mt19937 rng(placements);
    std::uniform_real_distribution<float> coord(0.0f, side);
    std::vector<SightBuildInput> inputs;
    for (unsigned i = 0; i < placements; ++i)
        inputs.push_back({L"box", {coord(rng), coord(rng), 0}, {0, 1, 0}, {0, 0, -1}, 1.0f, -1});
    const uint8_t stripped[] = {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255};
    TArray<uint8_t> chunk;
    SightBuildChunk(rect, sizeof(stripped), stripped, inputs, BoxLoader, nullptr, &chunk);
    Sight* sight = SightImportData(chunk.Count(), chunk.Ptr());
    if (!sight) {
        BenchReport("sight: build and import", 0, "failed", false);
        return;
    }
    // Segments of up to 1,000 units at the boxes' height.
    const unsigned queries = 2000;
    std::vector<float> segments;
    // At most 700 on each axis, so the longest segment is about 990 units.
    std::uniform_real_distribution<float> offset(-700.0f, 700.0f);
    for (unsigned q = 0; q < queries; ++q) {
        const float x = coord(rng), y = coord(rng);
        segments.insert(segments.end(), {x, y, 0.0f, x + offset(rng), y + offset(rng), 1.0f});
    }
    std::vector<float> ours(queries), theirs(queries);
    const auto tree = [&] {
        for (unsigned q = 0; q < queries; ++q) {
            // Starts at 1, the value PlainLoop gives for a clear segment.
            float fraction = 1.0f;
            SightQuery(sight, &segments[6 * q], &segments[6 * q + 3], 0, &fraction, 0);
            ours[q] = fraction;
        }
    };
    const auto plain = [&] {
        for (unsigned q = 0; q < queries; ++q)
            theirs[q] = PlainLoop(*sight, &segments[6 * q], &segments[6 * q + 3]);
    };
    // Exact equality with no tolerance: arithmetic in PlainLoop that rounds differently could fail
    // the check.
    const auto same = [&] { return ours == theirs; };
    char figure[96];
    std::snprintf(figure, sizeof(figure), "sight: SightQuery on %u placements", placements);
    BenchCompare(figure, "plain loop over every placement's solids", BenchPerItem("us/query", queries, 1e6), tree,
                 plain, same);
    // Reads the fractions left by the last tree run, so it must follow the comparison.
    unsigned blocked = 0;
    for (float f : ours)
        blocked += f < 1.0f;
    std::snprintf(figure, sizeof(figure), "sight: queries blocked on %u placements", placements);
    BenchReport(figure, 100.0 * blocked / queries, "%");
    SightDestroy(sight);
}

}  // namespace

// Both maps cover the same square, so the second is ten times as dense: one box per 8,000 square
// units instead of 80,000.
BENCH(sight) {
    Run(5000);
    Run(50000);
}
