// The tracker's steering checks across thin walls: a path map bloated from
// flat ground with 40 long slanted collision lines 150 units apart (each a
// single segment, walkable on both sides), and 10,000 pairs of points 10 to
// 60 units either side of a line. Steering asks the route at the tracker's
// limits 25 and 100 plus the facade's 500 (MapFindPath); the way around a
// line (at least 500 units to its nearer end) is longer than that. With and
// without the search's reach bound (the answers must be the same), and
// beside the route limit of 100,000 that the steering checks used before
// they carried their own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_pathdata.h"
#include "engine/map/collision/collision.h"
#include "engine/map/path/pathdriver.h"
#include "engine/map/path/pathroute.h"

namespace {

using SteerClock = std::chrono::steady_clock;

double SteerPercentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

}  // namespace

BENCH(path_steer) {
    const uint32_t n = 65;
    const std::vector<float> flat((size_t)n * n, 0.0f);
    const PathFloodGrid grid = {n, n, flat.data()};
    const float side = 96.0f * (n - 1);
    const float rect[4] = {0.0f, 0.0f, side, side};
    struct Line {
        float x0, y0, x1, y1;
    };
    std::vector<Line> lines;
    std::vector<PathInputPoint> records;
    uint32_t state = 77;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / (float)(1u << 24);
    };
    for (int i = 0; i < 40; ++i) {
        const float y = 130.0f + 150.0f * (float)i, x = 200.0f + 2500.0f * next();
        const Line line = {x, y, x + 2500.0f + 500.0f * next(), y + 7.0f + 5.0f * next()};
        lines.push_back(line);
        records.push_back({line.x0, line.y0, 0, 0, 0, 0, 0});
        records.push_back({line.x1, line.y1, 0, 0, PATH_INPUT_END, 0, 0});
    }
    const std::vector<uint8_t> strip = BenchPathStripped(60.0f, 60.0f);
    TArray<uint8_t> chunk;
    const uint16_t owners[1] = {0};
    const bool bloated = PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect, nullptr, 2, 0, grid,
                                           (uint32_t)records.size(), records.data(), 0, nullptr, owners, 1,
                                           nullptr, &chunk);
    const uint32_t guid[4] = {};
    PathState* path = bloated ? PathImportData(guid, chunk.Ptr(), chunk.Count(), nullptr) : nullptr;
    if (!path) {
        BenchReport("path steer: the thin-wall map did not bloat", 0, "", false);
        return;
    }
    IPathSetWalkRect(path, rect);
    BenchReport("path steer: trapezoids of the thin-wall map", path->staticData->trapezoidTotal, "");
    std::vector<PathPoint> from, to;
    while (from.size() < 10000) {
        const Line& l = lines[(size_t)(next() * (float)lines.size()) % lines.size()];
        const float t = 0.2f + 0.6f * next();
        const float x = l.x0 + t * (l.x1 - l.x0), y = l.y0 + t * (l.y1 - l.y0);
        float nx = -(l.y1 - l.y0), ny = l.x1 - l.x0;
        const float length = std::sqrt(nx * nx + ny * ny);
        nx /= length, ny /= length;
        const float a = 10.0f + 50.0f * next(), b = 10.0f + 50.0f * next();
        const PathPoint p = {x + nx * a, y + ny * a, 0, nullptr}, q = {x - nx * b, y - ny * b, 0, nullptr};
        if (!FindTrapezoid(path, p) || !FindTrapezoid(path, q))
            continue;
        from.push_back(p);
        to.push_back(q);
    }
    PathPoint out[20], plain[20];
    for (const float limit : {25.0f, 100.0f, 99500.0f}) {
        std::vector<double> times, nodes, plainTimes, plainNodes;
        uint32_t reached = 0, same = 0;
        for (int pass = 0; pass < 2; ++pass) {
            times.clear(), nodes.clear(), plainTimes.clear(), plainNodes.clear();
            reached = same = 0;
            for (size_t i = 0; i < from.size(); ++i) {
                uint32_t count = 0, plainCount = 0;
                IPathSetRouteBounded(path, false);
                const SteerClock::time_point p0 = SteerClock::now();
                PathQueryRoute(path, from[i], to[i], limit + 500.0f, 20, &plainCount, plain);
                const SteerClock::time_point p1 = SteerClock::now();
                plainTimes.push_back(std::chrono::duration<double, std::micro>(p1 - p0).count());
                plainNodes.push_back(IPathRouteExpanded(path));
                IPathSetRouteBounded(path, true);
                const SteerClock::time_point a = SteerClock::now();
                PathQueryRoute(path, from[i], to[i], limit + 500.0f, 20, &count, out);
                const SteerClock::time_point b = SteerClock::now();
                times.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                nodes.push_back(IPathRouteExpanded(path));
                reached += count && out[count - 1].x == to[i].x && out[count - 1].y == to[i].y;
                bool equal = count == plainCount;
                for (uint32_t k = 0; equal && k < count; ++k)
                    equal = out[k].x == plain[k].x && out[k].y == plain[k].y && out[k].map == plain[k].map;
                same += equal;
            }
        }
        const std::string limitText = std::to_string((int)limit);
        const char* l = limitText.c_str();
        BenchPathReport("path steer: limit %s p50", l, SteerPercentile(times, 0.5), "us");
        BenchPathReport("path steer: limit %s p99", l, SteerPercentile(times, 0.99), "us");
        BenchPathReport("path steer: limit %s nodes expanded p99", l, SteerPercentile(nodes, 0.99), "");
        // The search stops when it takes the goal's trapezoid, so the stretch
        // inside it does not count against the limit.
        BenchPathReport("path steer: limit %s goals reached round a line end", l, reached, "of 10000");
        BenchPathReport("path steer: limit %s without the reach bound p50", l, SteerPercentile(plainTimes, 0.5), "us");
        BenchPathReport("path steer: limit %s without the reach bound p99", l, SteerPercentile(plainTimes, 0.99), "us");
        BenchPathReport("path steer: limit %s without the reach bound nodes expanded p99", l, SteerPercentile(plainNodes, 0.99), "");
        BenchPathReport("path steer: limit %s answers equal without the reach bound", l, same, "of 10000", same == from.size());
    }
    PathDestroy(path);
}
