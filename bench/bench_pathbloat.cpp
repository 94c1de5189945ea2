// The Path bloat: the whole bloat of a generated map over a 512 x 512
// terrain (a scatter of hills, a collision wall and a deck prop with a
// portal), and the terrain flood of a 4096 x 4096 terrain on its own beside
// the path-map builder alone on the segments that flood traced: time and
// the peak of heap bytes for each.
#include <chrono>
#include <cmath>
#include <vector>

#include "base/rtl/mem.h"
#include "bench/bench.h"
#include "bench/bench_pathdata.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathdriver.h"

namespace {

// Starts from a flat terrain at -400 and lowers the value by up to 300 at each hill's centre,
// fading as a Gaussian. Hills that overlap add up, so values can go below -700. Samples are stored
// row by row, n to a row.
std::vector<float> Hills(uint32_t n, uint32_t count, float radius) {
    std::vector<float> v((size_t)n * n, -400.0f);
    uint32_t s = 12345;
    auto next = [&]() {
        s = s * 1103515245u + 12345u;
        // Takes bits 8 to 23, since the lowest bits of such a generator repeat after a short
        // period. The result lies in 0 up to but not including 1.
        return (float)(s >> 8 & 0xFFFF) / 65536.0f;
    };
    for (uint32_t k = 0; k < count; ++k) {
        // The draws happen in the order written (x, y, radius), which keeps the terrain the same
        // from run to run. A radius of 4 becomes 2 to 6 samples.
        const float cx = next() * (float)n, cy = next() * (float)n, r = radius * (0.5f + next());
        // Beyond three radii a hill adds less than 300 * exp(-9), about 0.04, so the loops stop
        // there. The clamp keeps hills near the border inside the array.
        const int32_t x0 = std::max(0, (int32_t)(cx - 3 * r)), x1 = std::min((int32_t)n, (int32_t)(cx + 3 * r));
        const int32_t y0 = std::max(0, (int32_t)(cy - 3 * r)), y1 = std::min((int32_t)n, (int32_t)(cy + 3 * r));
        for (int32_t i = y0; i < y1; ++i)
            for (int32_t j = x0; j < x1; ++j) {
                const float d2 = ((float)j - cx) * ((float)j - cx) + ((float)i - cy) * ((float)i - cy);
                v[(size_t)i * n + j] -= 300.0f * std::exp(-d2 / (r * r));
            }
    }
    return v;
}

double Seconds(const std::chrono::steady_clock::time_point& from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}


}  // namespace

BENCH(path_bloat) {
    // The whole bloat over 512 x 512 samples.
    {
        const uint32_t n = 512;
        const std::vector<float> heights = Hills(n, 400, 4.0f);
        const PathFloodGrid grid = {n, n, heights.data()};
        // 512 samples span 511 cells of 96 units, so the rect ends at 49,056.
        const float rect[4] = {0.0f, 0.0f, 96.0f * (n - 1), 96.0f * (n - 1)};
        const uint32_t P = PATH_INPUT_PORTAL | PATH_INPUT_OPEN_FIRST | PATH_INPUT_OPEN_SECOND;
        // Three runs of records: an open wall of two points, a 400-unit square whose first corner
        // is repeated to close it and whose first record carries the portal flags, and a single
        // start point in the square's centre.
        const std::vector<PathInputPoint> records = {
            {6000, 6000, 0, 0, 0, 0, 0},         {9000, 6500, 0, 0, PATH_INPUT_END, 0, 0},
            {20000, 20000, 0, 1, P, 5, 0},       {20000, 20400, 0, 1, 0, 0, 0},
            {20400, 20400, 0, 1, 0, 0, 0},       {20400, 20000, 0, 1, 0, 0, 0},
            {20000, 20000, 0, 1, PATH_INPUT_END, 0, 0}, {20200, 20200, 0, 1, PATH_INPUT_START, 0, 0}};
        // The same end points as the square's first side, the one flagged P above; the two have to
        // be moved together.
        const MathVec2 portal[2] = {{20000, 20000}, {20000, 20400}};
        const uint16_t owners[2] = {0, 3};
        const std::vector<uint8_t> strip = BenchPathStripped(24000.0f, 24000.0f);
        TArray<uint8_t> out;
        bool ok = true;
        auto bloat = [&]() {
            // Emptied before each run, so the count and the hash reported below belong to the last
            // run alone. ok gathers over all runs, so one failure is enough to mark the figure.
            out.SetCount(0, 0);
            ok &= PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect, nullptr, 1, 0, grid,
                                    (uint32_t)records.size(), records.data(), 2, portal, owners, 2, nullptr, &out);
        };
        // The result is dropped: the call is there to discard the peak that building the terrain
        // left behind.
        MemTakePeakBytesInUse();
        const size_t before = MemGetBytesInUse();
        // This run is for the memory figure; the timing below runs the bloat again, by then with a
        // buffer that has been used before.
        bloat();
        const size_t peak = MemTakePeakBytesInUse();
        const double seconds = BenchTime(bloat, 0.0);
        BenchReport("path bloat 512x512 terrain: whole bloat", seconds * 1e3, "ms", ok && out.Count() > 1000);
        // Subtracting the bytes in use beforehand leaves out the heights, the records and the
        // strip.
        BenchReport("path bloat 512x512 terrain: peak heap", double(peak - before) / 1e6, "MB");
        BenchReport("path bloat 512x512 terrain: chunk bytes", out.Count(), "");
        BenchPrintHash("path bloat 512x512 terrain: chunk's hash", BenchHashBytes(out.Ptr(), out.Bytes()));
    }
    // The flood of 4096 x 4096 samples, then the builder on its segments.
    {
        const uint32_t n = 4096;
        const std::vector<float> heights = Hills(n, 20000, 4.0f);
        const PathFloodGrid grid = {n, n, heights.data()};
        // A centred rect, as the largest maps have.
        const float x0 = -96.0f * 2048, y1 = 96.0f * 2048;
        const PathStartPoint start = {0.0f, 0.0f};
        TArray<PathSegment> segments;
        MemTakePeakBytesInUse();
        size_t before = MemGetBytesInUse();
        auto from = std::chrono::steady_clock::now();
        // Run once and timed by hand, so that time, peak, statistics and segments all describe the
        // same flood.
        PathFloodTerrain(1, grid, x0, y1, 0, 1, &start, 0, nullptr, &segments);
        const double flood = Seconds(from);
        size_t peak = MemTakePeakBytesInUse();
        const PathFloodStats stats = PathFloodLastStats();
        BenchReport("path flood 4096x4096 terrain: time", flood * 1e3, "ms", segments.Count() > 100);
        BenchReport("path flood 4096x4096 terrain: peak heap", double(peak - before) / 1e6, "MB");
        BenchReport("path flood 4096x4096 terrain: triangle flags", double(stats.cellBytes) / 1e6, "MB");
        BenchReport("path flood 4096x4096 terrain: segments", segments.Count(), "");
        BenchReport("path flood 4096x4096 terrain: reached triangles", stats.reachedTriangles, "");
        // Field by field: the record's padding is not part of it.
        uint64_t segmentHash = BenchHashBytes(nullptr, 0);
        for (unsigned i = 0; i < segments.Count(); ++i) {
            const PathSegment& s = segments[i];
            // Hashes the six doubles from startX on as one block, then map and portal as another,
            // each call continuing from the previous hash. This relies on those fields lying next
            // to each other in that order; a changed PathSegment needs a change here.
            segmentHash = BenchHashBytes(&s.startX, 6 * sizeof(double), segmentHash);
            segmentHash = BenchHashBytes(&s.map, sizeof(s.map) + sizeof(s.portal), segmentHash);
        }
        BenchPrintHash("path flood 4096x4096 terrain: segments' hash", segmentHash);
        BenchReport("path flood 4096x4096 terrain: classification", stats.classifySeconds * 1e3, "ms");
        BenchReport("path flood 4096x4096 terrain: flood", stats.floodSeconds * 1e3, "ms");
        BenchReport("path flood 4096x4096 terrain: border edges", stats.edgeSeconds * 1e3, "ms");
        BenchReport("path flood 4096x4096 terrain: loops followed", stats.followSeconds * 1e3, "ms");
        BenchReport("path flood 4096x4096 terrain: loops simplified", stats.simplifySeconds * 1e3, "ms");
        BenchReport("path flood 4096x4096 terrain: loops", stats.loops, "");
        BenchReport("path flood 4096x4096 terrain: border edges traced", stats.traceEdges, "");

        // The builder gets the start point the flood began from, here as a record with a third
        // field.
        const PathBuildStart buildStart = {start.x, start.y, 0};
        TArray<uint8_t> output;
        PathSpanTable spans;
        // The peak was last taken right after the flood, so it needs no further reset here. The
        // segments are already in use and drop out of the difference.
        before = MemGetBytesInUse();
        from = std::chrono::steady_clock::now();
        const bool ok = PathBuildMap(MAP_STAGE_BLOAT, 0, segments.Count(), segments.Ptr(), 0, nullptr, 1, &buildStart,
                                     nullptr, &spans, &output);
        const double build = Seconds(from);
        peak = MemTakePeakBytesInUse();
        BenchReport("path flood 4096x4096 terrain: builder alone on its segments", build * 1e3, "ms", ok);
        BenchReport("path flood 4096x4096 terrain: builder peak heap", double(peak - before) / 1e6, "MB");
        BenchPrintHash("path flood 4096x4096 terrain: built map's hash", BenchHashBytes(output.Ptr(), output.Bytes()));
    }
}
