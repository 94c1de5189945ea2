// The route search on a generated maze of about 61,000 trapezoids with 12
// bridges joined by portals (tools/content/gen_pathmaze.py maze_large, written by the
// map tests' build into engine/map/maps, or VH_BENCH_MAPS names the folder):
// PathQueryRoute's latency per query (median and 99th percentile) and the
// nodes it expands, for 10,000 random pairs of ground points at the route
// limits 25, 525 and 5000, beside a plain grid A* (binary heap, octile
// distance, 8 neighbours without corner cutting) over the map's 96-unit
// walkable tile raster with the same pairs and limits. The same queries also
// run without the search's reach bound (IPathSetRouteBounded): its figures
// are printed beside, and an answer may differ only where the bound reaches
// the goal (which the plain search lost, or reached by another route: a
// trapezoid it entered on the far side first keeps that entry).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "base/rtl/path.h"
#include "bench/bench.h"
#include "bench/bench_pathdata.h"
#include "engine/map/path/pathroute.h"

namespace {

// The environment variable comes first, its bytes widened one by one, which suits ASCII names. The
// fallback is relative to the program's directory, whose text has to end in a separator. The
// caller adds the file name.
std::wstring MapFolder() {
    if (const char* folder = getenv("VH_BENCH_MAPS"))
        return std::wstring(folder, folder + strlen(folder));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\map\\maps";
}

using Clock = std::chrono::steady_clock;

// Takes a copy, so sorting leaves the caller's samples in query order. The index is p times the
// count, capped at the last element: 10,000 samples and p = 0.5 give element 5,000. The vector
// must not be empty, since size() - 1 would wrap.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

// The 96-unit tile raster of the ground map and an A* over it.
class CGrid {
public:
    static constexpr float TILE = 96.0f;

    // Samples the map once at each tile's centre and keeps just the yes or no, so the grid does
    // not need the path afterwards. Rounding up gives a partly covered last row or column tiles of
    // its own.
    CGrid(PathState* path, float x0, float y0, float x1, float y1) : m_x0(x0), m_y0(y0) {
        m_columns = (int)std::ceil((x1 - x0) / TILE);
        m_rows = (int)std::ceil((y1 - y0) / TILE);
        m_walkable.resize((size_t)m_columns * m_rows);
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c) {
                const PathPoint p = {x0 + (c + 0.5f) * TILE, y0 + (r + 0.5f) * TILE, 0, nullptr};
                m_walkable[(size_t)r * m_columns + c] = FindTrapezoid(path, p) != nullptr;
            }
        // The working arrays are sized here and reused by each Search, which keeps most allocation
        // out of the timed part. The heap can still outgrow its reserve, because a tile may be in
        // it more than once.
        m_g.resize(m_walkable.size());
        m_stamp.resize(m_walkable.size(), 0);
        m_closed.resize(m_walkable.size(), 0);
        m_heap.reserve(m_walkable.size());
    }

    // The clamp matters on the far edge: in an extent of 960 units, x = x1 gives column 10, which
    // becomes 9, the last one.
    int Tile(float x, float y) const {
        const int c = std::clamp((int)((x - m_x0) / TILE), 0, m_columns - 1);
        const int r = std::clamp((int)((y - m_y0) / TILE), 0, m_rows - 1);
        return r * m_columns + c;
    }

    // Expanded tiles; *found whether the goal tile was reached.
    uint32_t Search(int start, int goal, float limit, bool* found) {
        // A new search number makes all marks of earlier searches stale at once, so no array has
        // to be cleared between queries. The first search is number 1, which keeps it apart from
        // the zeros the arrays start with.
        ++m_search;
        m_heap.clear();
        const int gc = goal % m_columns, gr = goal / m_columns;
        auto h = [&](int t) {
            // Octile distance: 5 columns and 2 rows away is 96 * (5 + 0.414 * 2), about 560. That
            // is the cost of the path on an empty grid, so it does not overestimate, and the
            // goal's cost is final once it leaves the heap.
            const float dx = (float)std::abs(t % m_columns - gc), dy = (float)std::abs(t / m_columns - gr);
            return TILE * (std::max(dx, dy) + 0.41421356f * std::min(dx, dy));
        };
        // The start is entered without a walkable test. The goal gets no such exception: unless it
        // is the start tile itself, its centre must have been walkable to be reached.
        m_g[start] = 0;
        m_stamp[start] = m_search;
        m_heap.push_back({h(start), start});
        uint32_t expanded = 0;
        *found = false;
        while (!m_heap.empty()) {
            // pop_heap moves the entry with the smallest f to the back, where it can be read and
            // removed.
            std::pop_heap(m_heap.begin(), m_heap.end(), Later);
            const Entry e = m_heap.back();
            m_heap.pop_back();
            // A tile whose cost improved was pushed again and its older entry stayed behind. That
            // entry surfaces later and is skipped here, before it is counted.
            if (m_closed[e.tile] == m_search)
                continue;
            m_closed[e.tile] = m_search;
            ++expanded;
            // Tested when the tile leaves the heap rather than when it is pushed, since a cheaper
            // way to it could still turn up until then. The goal itself is included in the
            // expanded count.
            if (e.tile == goal) {
                *found = true;
                break;
            }
            const int c = e.tile % m_columns, r = e.tile / m_columns;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    if (!dr && !dc)
                        continue;
                    const int nc = c + dc, nr = r + dr;
                    // The range tests must stay ahead of Walkable, which does no check of its own;
                    // a column of -1 would otherwise read the last tile of the previous row.
                    if (nc < 0 || nr < 0 || nc >= m_columns || nr >= m_rows || !Walkable(nc, nr))
                        continue;
                    // A diagonal step needs both tiles beside it walkable. Their indices are in
                    // range because the current tile and the diagonal one are.
                    if (dr && dc && (!Walkable(c + dc, r) || !Walkable(c, r + dr)))
                        continue;
                    const int n = nr * m_columns + nc;
                    const float g = m_g[e.tile] + (dr && dc ? TILE * 1.41421356f : TILE);
                    // The limit applies to the length walked, without the estimate. At 25 no step
                    // of 96 fits, so the start tile alone is expanded; at 525 five straight steps
                    // (480) fit and a sixth (576) does not.
                    if (g >= limit || m_closed[n] == m_search)
                        continue;
                    // m_g holds a value of this search only if the stamp matches, so the stamp is
                    // tested first. An equal cost is not pushed again.
                    if (m_stamp[n] == m_search && m_g[n] <= g)
                        continue;
                    m_stamp[n] = m_search;
                    m_g[n] = g;
                    // The heap has no way to lower an entry's cost, so a better one is added
                    // beside the old.
                    m_heap.push_back({g + h(n), n});
                    std::push_heap(m_heap.begin(), m_heap.end(), Later);
                }
        }
        return expanded;
    }

    size_t WalkableCount() const { return (size_t)std::count(m_walkable.begin(), m_walkable.end(), true); }

private:
    struct Entry {
        float f;
        int tile;
    };
    // The standard heap functions keep the greatest element on top; comparing with > turns that
    // round, so the smallest f is on top.
    static bool Later(const Entry& a, const Entry& b) { return a.f > b.f; }
    bool Walkable(int c, int r) const { return m_walkable[(size_t)r * m_columns + c]; }

    float m_x0, m_y0;
    int m_columns = 0, m_rows = 0;
    std::vector<bool> m_walkable;
    std::vector<float> m_g;
    // Both hold search numbers: m_stamp tells in which search m_g was last written, m_closed in
    // which search the tile was last expanded.
    std::vector<uint32_t> m_stamp, m_closed;
    std::vector<Entry> m_heap;
    uint32_t m_search = 0;
};

}  // namespace

BENCH(path_route) {
    const std::vector<uint8_t> chunk = BenchReadFile(MapFolder() + L"\\maze_large.chunk");
    const uint32_t guid[4] = {};
    PathState* path = chunk.empty() ? nullptr : PathImportData(guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    if (!path) {
        BenchReport("maze_large.chunk missing (run tools/content/gen_pathmaze.py)", 0, "");
        return;
    }
    const PathStaticData* data = path->staticData;
    uint32_t portals = 0;
    for (uint32_t m = 0; m < data->map.Count(); ++m)
        portals += data->map[m].portalCount;
    BenchReportChecked("path route: trapezoids of the maze", data->trapezoidTotal, "", data->trapezoidTotal >= 50000);
    BenchReport("path route: path maps (ground and bridges)", data->map.Count(), "");
    BenchReport("path route: portals", portals, "");

    // One rect serves as the walk rect, the area the pairs are drawn from and the extent of the
    // grid, so both searches cover the same ground.
    float rect[4];
    BenchPathGroundRect(path, rect);
    IPathSetWalkRect(path, rect);
    std::vector<PathPoint> starts, goals;
    BenchPathPairs(path, rect, &starts, &goals);
    CGrid grid(path, rect[0], rect[1], rect[2], rect[3]);
    BenchReport("path route: walkable 96-unit tiles of the grid", (double)grid.WalkableCount(), "");

    // The size matches the 64 passed to both queries as the room for the answer.
    PathPoint out[64], unbounded[64];
    for (const float limit : {25.0f, 525.0f, 5000.0f}) {
        // ours is the search with the reach bound, plain the one without it, and theirs the grid
        // A*.
        std::vector<double> ours, theirs, ourNodes, theirNodes, plain, plainNodes;
        uint32_t reached = 0, gridReached = 0, same = 0, gained = 0, otherWay = 0;
        bool valid = true;
        // The first pass warms up: the second clears its samples and counters, so the figures come
        // from 10,000 queries and not 20,000. valid is not reset and covers both passes.
        for (int pass = 0; pass < 2; ++pass) {
            ours.clear(), ourNodes.clear(), theirs.clear(), theirNodes.clear(), plain.clear(), plainNodes.clear();
            reached = gridReached = same = gained = otherWay = 0;
            for (size_t i = 0; i < starts.size(); ++i) {
                uint32_t count = 0, plainCount = 0;
                // The switch is set on the path before each query, outside the timed stretch. The
                // plain search runs first and the bounded one second, which leaves the bound on
                // after each pair.
                IPathSetRouteBounded(path, false);
                const Clock::time_point p0 = Clock::now();
                PathQueryRoute(path, starts[i], goals[i], limit, 64, &plainCount, unbounded);
                const Clock::time_point p1 = Clock::now();
                plain.push_back(std::chrono::duration<double, std::micro>(p1 - p0).count());
                // Read between the two queries, so that the count goes with the search just timed.
                plainNodes.push_back(IPathRouteExpanded(path));
                IPathSetRouteBounded(path, true);
                const Clock::time_point a = Clock::now();
                PathQueryRoute(path, starts[i], goals[i], limit, 64, &count, out);
                const Clock::time_point b = Clock::now();
                ours.push_back(std::chrono::duration<double, std::micro>(b - a).count());
                ourNodes.push_back(IPathRouteExpanded(path));
                // Unequal counts end the comparison at once, so the loop reads no point beyond
                // either answer. Coordinates are compared exactly, with no tolerance.
                bool equal = count == plainCount;
                for (uint32_t k = 0; equal && k < count; ++k)
                    equal = out[k].x == unbounded[k].x && out[k].y == unbounded[k].y &&
                            out[k].map == unbounded[k].map && out[k].trapezoid == unbounded[k].trapezoid;
                same += equal;
                // Reached means that the last point has the goal's exact coordinates. The count is
                // tested first because an empty answer has no last point.
                const bool plainReached = plainCount && unbounded[plainCount - 1].x == goals[i].x &&
                                          unbounded[plainCount - 1].y == goals[i].y;
                const bool boundedReached =
                    count && out[count - 1].x == goals[i].x && out[count - 1].y == goals[i].y;
                // A differing answer that reaches the goal falls in exactly one of these two
                // counters, depending on whether the plain search got there too. One that misses
                // the goal falls in neither, which the sum check below then shows.
                gained += !equal && boundedReached && !plainReached;
                otherWay += !equal && boundedReached && plainReached;
                reached += count && out[count - 1].x == goals[i].x && out[count - 1].y == goals[i].y;
                for (uint32_t k = 0; k < count; ++k)
                    valid = valid && out[k].map < data->map.Count() && out[k].trapezoid;
                bool found;
                const Clock::time_point c = Clock::now();
                // Turning the points into tiles is part of the timed stretch. Reaching the goal
                // tile is counted, a coarser test than the exact coordinates asked of the route.
                const uint32_t expanded =
                    grid.Search(grid.Tile(starts[i].x, starts[i].y), grid.Tile(goals[i].x, goals[i].y), limit, &found);
                const Clock::time_point d = Clock::now();
                theirs.push_back(std::chrono::duration<double, std::micro>(d - c).count());
                theirNodes.push_back(expanded);
                gridReached += found;
            }
        }
        const std::string limitText = std::to_string((int)limit);
        // Points into limitText, which has to live until the last report of this limit.
        const char* l = limitText.c_str();
        const double p99 = Percentile(ours, 0.99);
        BenchPathReport("path route: PathQueryRoute limit %s p50", l, Percentile(ours, 0.5), "us", valid);
        BenchPathReport("path route: PathQueryRoute limit %s p99 (goal <= 1000 us)", l, p99, "us", p99 <= 1000.0);
        BenchPathReport("path route: PathQueryRoute limit %s nodes expanded p50", l, Percentile(ourNodes, 0.5), "");
        BenchPathReport("path route: PathQueryRoute limit %s nodes expanded p99", l, Percentile(ourNodes, 0.99), "");
        BenchPathReport("path route: PathQueryRoute limit %s goals reached", l, reached, "of 10000");
        BenchPathReport("path route: limit %s answers equal without the reach bound", l, same, "of 10000");
        BenchPathReport("path route: limit %s goals reached only with the reach bound", l, gained, "");
        // The three counters must account for all pairs: 9,990 equal, 7 gained and 3 by another
        // route would add up to 10,000. A smaller sum means an answer changed without reaching the
        // goal.
        BenchPathReport("path route: limit %s goals reached by another route with the reach bound", l, otherWay, "",
                        same + gained + otherWay == starts.size());
        BenchPathReport("path route: without the reach bound limit %s p50", l, Percentile(plain, 0.5), "us");
        BenchPathReport("path route: without the reach bound limit %s p99", l, Percentile(plain, 0.99), "us");
        BenchPathReport("path route: without the reach bound limit %s nodes expanded p99", l, Percentile(plainNodes, 0.99), "");
        BenchPathReport("path route: grid A* limit %s p50", l, Percentile(theirs, 0.5), "us");
        BenchPathReport("path route: grid A* limit %s p99", l, Percentile(theirs, 0.99), "us");
        BenchPathReport("path route: grid A* limit %s tiles expanded p50", l, Percentile(theirNodes, 0.5), "");
        BenchPathReport("path route: grid A* limit %s tiles expanded p99", l, Percentile(theirNodes, 0.99), "");
        BenchPathReport("path route: grid A* limit %s goal tiles reached", l, gridReached, "of 10000");
    }
    PathDestroy(path);
}

