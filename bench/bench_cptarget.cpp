// The compass's moving pieces over one frame: 500 agents in range through
// the seven dot queries (four vertices a dot), and 8,000 live path points
// drawn as ribbons, beside plain loops writing the same vertex and index
// counts into std::vectors.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

constexpr uint32_t BENCH_CP_AGENTS = 500;
constexpr uint32_t BENCH_CP_PATHS = 500;
constexpr uint32_t BENCH_CP_KNOTS = 16;  // 8,000 points in all

struct BenchCpAgent {
    MathVec2 position;
    uint32_t group;
};
// At file scope because the world's callbacks are lambdas without captures and can reach only such
// variables.
std::vector<BenchCpAgent> s_benchCpAgents;
uint32_t s_benchCpNow = 1000;

const CompassTargetWorld BENCH_CP_TARGET_WORLD = {
    [](uint32_t mask, std::vector<uint32_t>* agents) {
        for (uint32_t i = 0; i < s_benchCpAgents.size(); ++i) {
            // An agent answers only the query whose mask equals its own group's. Ids are the index
            // plus one, which the position callback takes off again.
            if (COMPASS_DOT_MASKS[s_benchCpAgents[i].group] == mask)
                agents->push_back(i + 1);
        }
    },
    [](uint32_t agent, MathVec2* out) {
        *out = s_benchCpAgents[agent - 1].position;
        return true;
    },
    [](uint32_t) { return 0xFF30C060u; },
    [] { return 0u; },
    [] { return 7u; },
    [] { return false; },
    [] { return false; },
    [] {},
    [](uint32_t*) { return false; },
};

const CompassPathWorld BENCH_CP_PATH_WORLD = {
    [] { return s_benchCpNow; },
    [](uint32_t, uint32_t, const CompassKnot*) {},
    [](MathVec2, uint32_t) {},
};

// The plain loop: four vertices and six indices a dot; for the paths, the
// same counts of vertices (2 (4k - 3) a path) and indices (24 (k - 1)).
struct BenchCpPlain {
    std::vector<CompassDotVertex> dots;
    std::vector<uint16_t> dotIndices;
    std::vector<CompassRibbonVertex> ribbon;
    std::vector<uint16_t> ribbonIndices;
};

// Clearing a vector keeps its storage, so frames after the first write into memory already
// reserved.
void BenchCpPlainFrame(BenchCpPlain* plain) {
    plain->dots.clear();
    plain->dotIndices.clear();
    for (uint32_t i = 0; i < s_benchCpAgents.size(); ++i) {
        const MathVec2 p = s_benchCpAgents[i].position;
        // Maps positions around (128, 148), the middle of the benchmark's disc: an x of 3000 lands
        // at 128 + 69.3 = 197.3.
        const float x = 128 + p.x * 0.0231f, y = 148 + p.y * 0.0231f;
        // Bit 0 of the corner moves x and bit 1 moves y, so corner 3 is offset by 6 both ways.
        for (int corner = 0; corner < 4; ++corner)
            plain->dots.push_back({x + (corner & 1) * 6.0f, y + (corner >> 1) * 6.0f, 0, 0xFF30C060u, 0, 0});
        // Two triangles share the edge from corner 1 to corner 2. The last dot's highest index is
        // 4 * 499 + 3 = 1999, well within 16 bits.
        for (uint16_t k : {0, 1, 2, 2, 1, 3})
            plain->dotIndices.push_back((uint16_t)(4 * i + k));
    }
    plain->ribbon.clear();
    plain->ribbonIndices.clear();
    for (uint32_t path = 0; path < BENCH_CP_PATHS; ++path) {
        // With 16 knots this is 122 vertices and 360 indices a path, or 61,000 and 180,000 a
        // frame. The values are filler: only the counts are compared.
        for (uint32_t v = 0; v < 2 * (4 * BENCH_CP_KNOTS - 3); ++v)
            plain->ribbon.push_back({(float)v, (float)path, 0, 0xFFFFFFFFu, 0, 0});
        for (uint32_t v = 0; v < 24 * (BENCH_CP_KNOTS - 1); ++v)
            plain->ribbonIndices.push_back((uint16_t)v);
    }
}

}  // namespace

BENCH(cptarget) {
    // The fixed seed repeats the same layout on each run with a given standard library.
    std::mt19937 random(121);
    std::uniform_real_distribution<float> spread(-3000, 3000);
    s_benchCpAgents.clear();
    // The remainder deals agents to the groups in turn, so their sizes differ by at most one.
    for (uint32_t i = 0; i < BENCH_CP_AGENTS; ++i)
        s_benchCpAgents.push_back({{spread(random), spread(random)}, i % COMPASS_DOT_GROUPS});
    const MathRect disc = {0, 20, 256, 276};
    CompassTarget target(&BENCH_CP_TARGET_WORLD, disc);
    // Set before the paths are built and filled, so they see one time throughout.
    s_benchCpNow = 1000;
    CompassPaths paths(&BENCH_CP_PATH_WORLD);
    CompassKnot knots[BENCH_CP_KNOTS];
    for (uint32_t owner = 1; owner <= BENCH_CP_PATHS; ++owner) {
        for (uint32_t k = 0; k < BENCH_CP_KNOTS; ++k)
            knots[k] = {(int32_t)(random() % 60) - 30, (int32_t)(random() % 60) - 30};
        paths.Receive(owner, 1, BENCH_CP_KNOTS, knots);
    }
    BenchCpPlain plain;
    // The clock stands still: the points neither age nor go.
    auto ours = [&] {
        target.Update({0, 0}, {0, 1}, {0, 1}, 0.016f);
        paths.Update(disc, {0, 0}, {0, 1});
    };
    auto theirs = [&] { BenchCpPlainFrame(&plain); };
    // Runs one more frame on each side before comparing sizes. The count of 8000 is 500 paths of
    // 16 knots, so it also fails if a point was dropped.
    auto same = [&] {
        ours();
        theirs();
        return target.Vertices().size() == plain.dots.size() && paths.Vertices().size() == plain.ribbon.size() &&
               paths.Indices().size() == plain.ribbonIndices.size() && paths.PointCount() == 8000;
    };
    BenchCompare("compass frame: 500 agents' dots (seven queries), 8,000 path points as ribbons",
                 "plain loops writing the same vertex and index counts", BenchPerItem("us/frame", 1, 1e6), ours,
                 theirs, same);
}
