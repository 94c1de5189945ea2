// The path-map builder on generated maps of 10,000, 50,000 and 200,000
// segments (a grid of slanted closed boxes inside a wall, with short slanted
// walls in the corridors between them): segments per second, the peak of
// heap bytes and the flat-removal passes timed on their own, each beside a
// plain sort of the same segments by their upper end and a sweep that
// counts the segments open at each start.
#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "base/rtl/mem.h"
#include "bench/bench.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathbuild.h"

namespace {

PathSegment Seg(double x0, double y0, double x1, double y1) {
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return PathSegment{x0, y0, x1, y1, x1 - x0, y1 - y0, 0, 0xFFFF};
}

std::vector<PathSegment> Generate(uint32_t count) {
    std::vector<PathSegment> segs;
    std::mt19937 rng(count);
    std::uniform_real_distribution<double> jitter(-8, 8);
    const uint32_t boxes = count * 9 / 10 / 4;
    const uint32_t side = (uint32_t)std::ceil(std::sqrt((double)boxes));
    const double cell = 100, extent = side * cell + 100;
    segs.push_back(Seg(-100, -100, extent, -100));
    segs.push_back(Seg(extent, -100, extent, extent));
    segs.push_back(Seg(extent, extent, -100, extent));
    segs.push_back(Seg(-100, extent, -100, -100));
    for (uint32_t i = 0; i < boxes; ++i) {
        const double x = (i % side) * cell + 20, y = (i / side) * cell + 20;
        const double p[4][2] = {{x + jitter(rng), y + jitter(rng)},
                                {x + 60 + jitter(rng), y + jitter(rng)},
                                {x + 60 + jitter(rng), y + 60 + jitter(rng)},
                                {x + jitter(rng), y + 60 + jitter(rng)}};
        for (int k = 0; k < 4; ++k)
            segs.push_back(Seg(p[k][0], p[k][1], p[(k + 1) % 4][0], p[(k + 1) % 4][1]));
    }
    // Short slanted walls in the vertical corridors between the boxes, one
    // per cell, crossing nothing.
    for (uint32_t i = 0; segs.size() < count; ++i) {
        const double x = (i % side) * cell + 95 + jitter(rng) / 4, y = ((i / side) % side) * cell + 10;
        segs.push_back(Seg(x, y + (i / (side * side)) * 0.5, x + 8, y + 70 + jitter(rng)));
    }
    // The builder's expected order is no order: shuffle as the gathering does.
    std::shuffle(segs.begin() + 4, segs.end(), rng);
    return segs;
}

uint32_t SortAndSweep(std::vector<PathSegment> segs) {
    std::sort(segs.begin(), segs.end(), [](const PathSegment& a, const PathSegment& b) {
        return a.startY > b.startY || (a.startY == b.startY && a.startX > b.startX);
    });
    std::priority_queue<double> open;  // the end y of the open segments, highest first
    uint32_t most = 0;
    for (const PathSegment& s : segs) {
        while (!open.empty() && open.top() > s.startY)
            open.pop();
        open.push(s.endY);
        most = std::max(most, (uint32_t)open.size());
    }
    return most;
}

}  // namespace

BENCH(path_build) {
    for (uint32_t count : {10000u, 50000u, 200000u}) {
        const std::vector<PathSegment> segs = Generate(count);
        const PathBuildStart start{-50, -50, 0};
        TArray<uint8_t> output;
        bool ok = true;
        auto build = [&]() {
            output.SetCount(0, 0);
            PathSpanTable spans;
            ok &= PathBuildMap(MAP_STAGE_BLOAT, 0, (uint32_t)segs.size(), segs.data(), 0, nullptr, 1, &start,
                               nullptr, &spans, &output);
        };
        MemTakePeakBytesInUse();
        const size_t before = MemGetBytesInUse();
        build();
        const size_t peak = MemTakePeakBytesInUse();
        const PathBuildStats stats = PathBuildLastStats();
        const double seconds = BenchTime(build, 0.0);
        ok &= stats.liveTrapezoids > count / 2;
        char what[96];
        snprintf(what, sizeof(what), "path build %u segments: segments per second", count);
        BenchReport(what, count / seconds, "/s", ok);
        snprintf(what, sizeof(what), "path build %u segments: peak heap", count);
        BenchReport(what, double(peak - before) / 1e6, "MB");
        snprintf(what, sizeof(what), "path build %u segments: flat removal (%u passes)", count, stats.flatPasses);
        BenchReport(what, stats.flatSeconds * 1e3, "ms");
        snprintf(what, sizeof(what), "path build %u segments: trapezoids kept", count);
        BenchReport(what, stats.liveTrapezoids, "");
        const struct {
            const char* step;
            double seconds;
        } steps[] = {{"split tree queries", stats.splitSeconds}, {"decomposition", stats.insertSeconds},
                     {"pruning", stats.keepSeconds}, {"portals", stats.portalSeconds}, {"writer", stats.writeSeconds}};
        for (const auto& step : steps) {
            snprintf(what, sizeof(what), "path build %u segments: %s", count, step.step);
            BenchReport(what, step.seconds * 1e3, "ms");
        }
        snprintf(what, sizeof(what), "path build %u segments: built map's hash", count);
        BenchPrintHash(what, BenchHashBytes(output.Ptr(), output.Bytes()));
        uint32_t most = 0;
        const double sweep = BenchTime([&]() { most = SortAndSweep(segs); }, 0.0);
        snprintf(what, sizeof(what), "path build %u segments: plain sort and sweep, segments per second", count);
        BenchReport(what, count / sweep, "/s", most > 0);
    }
}
