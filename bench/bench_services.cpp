// Engine services: mesh reduction of a 10,000-triangle grid (triangles
// removed per second) beside a plain copy of its index list, and moving
// 1,000 partition items (moves per second) beside an array of rectangles
// updated in place.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "engine/services/partition.h"

namespace {

struct Vertex {
    float x, y, z, u, v;
};

BENCH(meshreduce) {
    // 100 x 50 quads of a gently rolling height field: 10,000 triangles.
    const uint32_t n = 100, m = 50;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t j = 0; j <= m; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            vertices.push_back({(float)i, (float)j,
                                0.5f * std::sin(0.3f * (float)i) * std::cos(0.2f * (float)j),
                                (float)i / n, (float)j / m});
    for (uint32_t j = 0; j < m; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t a = (uint16_t)(j * (n + 1) + i), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + n + 1), d = (uint16_t)(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    const uint32_t triangles = (uint32_t)indices.size() / 3;

    MeshReduceAdjacency adj;
    const double adjacency = BenchTime([&] {
        MeshReduceBuildAdjacency(sizeof(Vertex), (uint32_t)vertices.size(), vertices.data(),
                                 (uint32_t)indices.size(), indices.data(), 0.1f, &adj);
    });
    TArray<uint16_t> out;
    const double reduce = BenchTime([&] {
        out.Truncate(0);
        MeshReduceRun(fvf, (uint32_t)vertices.size(), vertices.data(), (uint32_t)indices.size(),
                      indices.data(), 0, nullptr, adj, 0.5f, 100, 100, &out);
    });
    const uint32_t removed = triangles - out.Count() / 3;
    TArray<uint16_t> copy;
    const double baseline = BenchTime([&] {
        copy.SetCount((uint32_t)indices.size(), (uint32_t)indices.size());
        std::memcpy(copy.Ptr(), indices.data(), indices.size() * sizeof(uint16_t));
        BenchKeep(copy.Ptr()[indices.size() / 2]);
    });
    // The reduced mesh: fewer triangles, each of three different vertices
    // of the mesh.
    bool valid = out.Count() % 3 == 0 && removed > 0 && removed < triangles;
    for (uint32_t t = 0; valid && t + 2 < out.Count(); t += 3) {
        const uint16_t a = out[t], b = out[t + 1], c = out[t + 2];
        valid = a < vertices.size() && b < vertices.size() && c < vertices.size() && a != b && b != c && a != c;
    }
    // Every edge inside the grid has a triangle across it, in both
    // directions; the grid's outline of 2(n + m) edges has none.
    uint32_t across = 0;
    for (uint32_t i = 0; i < adj.adjacency.Count(); ++i)
        across += adj.adjacency[i] >= 0;
    const bool adjacent = adj.adjacency.Count() == 3 * triangles && across == 3 * triangles - 2 * (n + m);
    BenchReport("adjacency build", triangles / adjacency / 1e3, "k triangles/s", adjacent);
    BenchReport("reduction", removed / reduce / 1e3, "k triangles removed/s", valid);
    BenchReport("baseline: copy of the index list", triangles / baseline / 1e6, "M triangles/s",
                copy.Count() == indices.size() &&
                    std::memcmp(copy.Ptr(), indices.data(), indices.size() * sizeof(uint16_t)) == 0);
    BenchReportChecked("triangles in", triangles, "", triangles == 2 * n * m);
    BenchReportChecked("triangles removed (bound 0.5)", removed, "", valid);
}

struct Item {
    uint32_t id;
    PartitionItem rec;
};

BENCH(partition) {
    const uint32_t ITEMS = 1000, STEPS = 16;
    const MathRect world{0, 0, 128 * 192.0f, 128 * 192.0f};  // 128 x 128 cells
    IPartition partition;
    PartitionInit(&partition);
    PartitionSetItemOffset(&partition, (uint32_t)offsetof(Item, rec));
    PartitionCreate(&partition, world, 2);
    std::vector<Item> items(ITEMS);
    std::vector<MathVec2> pos(ITEMS), vel(ITEMS);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> p(0, world.x1), v(-60, 60);
    for (uint32_t i = 0; i < ITEMS; ++i) {
        pos[i] = {p(rng), p(rng)};
        vel[i] = {v(rng), v(rng)};
        PartitionInsertCircle(&partition, &items[i], pos[i].x, pos[i].y, 300);
    }
    // Each run moves every item STEPS times by up to a third of a cell.
    auto advance = [&](uint32_t i, uint32_t s) {
        const float sign = s < STEPS / 2 ? 1.0f : -1.0f;
        return MathVec2{pos[i].x + sign * vel[i].x, pos[i].y + sign * vel[i].y};
    };
    const uint32_t occupiedBefore = PartitionQueryRect(&partition, PartitionCellRect{0, 0, 128, 128});
    const std::vector<MathVec2> start = pos;
    const double moves = BenchTime([&] {
        for (uint32_t s = 0; s < STEPS; ++s) {
            for (uint32_t i = 0; i < ITEMS; ++i) {
                pos[i] = advance(i, s);
                PartitionInsertCircle(&partition, &items[i], pos[i].x, pos[i].y, 300);
            }
        }
    });
    std::vector<MathRect> rects(ITEMS);
    const double baseline = BenchTime([&] {
        for (uint32_t s = 0; s < STEPS; ++s) {
            for (uint32_t i = 0; i < ITEMS; ++i) {
                pos[i] = advance(i, s);
                rects[i] = {pos[i].x - 300, pos[i].y - 300, pos[i].x + 300, pos[i].y + 300};
            }
        }
        BenchKeep(rects[ITEMS / 2]);
    });
    // Each run moves every item out and back: the items are where they
    // started, and so are the cells they occupy.
    bool back = true;
    for (uint32_t i = 0; i < ITEMS; ++i)
        back &= std::fabs(pos[i].x - start[i].x) < 0.5f && std::fabs(pos[i].y - start[i].y) < 0.5f &&
                rects[i].x0 == pos[i].x - 300 && rects[i].y1 == pos[i].y + 300;
    const uint32_t occupied = PartitionQueryRect(&partition, PartitionCellRect{0, 0, 128, 128});
    BenchReport("moves", ITEMS * STEPS / moves / 1e6, "M moves/s", back && occupied == occupiedBefore);
    BenchReport("baseline: rectangles updated in place", ITEMS * STEPS / baseline / 1e6,
                "M moves/s", back);
    BenchReportChecked("occupied cells", occupied, "", occupied == occupiedBefore && occupied > 0);
    PartitionDestroy(&partition);
}

}  // namespace
