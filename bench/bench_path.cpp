// Point location on the path maps: FindTrapezoid and FindBufferTrapezoid on
// the generated 100,000-trapezoid ground map (tools/content/gen_map.py paths writes
// path_large.chunk into engine/map/maps of the build, or VH_BENCH_MAPS names
// the folder), each beside a plain lookup through a uniform bucket grid of
// the same trapezoids (each bucket lists the trapezoids whose bounding box
// overlaps it; a lookup scans its bucket with the containment test).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/map/path/pathmap.h"

namespace {

// VH_BENCH_MAPS wins when it is set. Its bytes are widened one by one, so a plain ASCII folder
// name comes through unchanged. Otherwise the relative part is appended straight to the program
// directory's text, which therefore has to end in a separator.
std::wstring MapFolder() {
    if (const char* folder = getenv("VH_BENCH_MAPS"))
        return std::wstring(folder, folder + strlen(folder));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\map\\maps";
}


class CBucketGrid {
public:
    // Three passes over the data: the extent of the trapezoids, a growing list per bucket, then
    // all lists flattened into m_items with their offsets in m_first.
    explicit CBucketGrid(const PathMap& map) {
        m_x0 = m_y0 = 1e30f;
        float x1 = -1e30f, y1 = -1e30f;
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            // The sides may slant, so the leftmost and the rightmost corner can lie on either the
            // top or the bottom edge.
            m_x0 = std::min({m_x0, t.top.xLeft, t.bottom.xLeft});
            x1 = std::max({x1, t.top.xRight, t.bottom.xRight});
            m_y0 = std::min(m_y0, t.bottom.y);
            y1 = std::max(y1, t.top.y);
        }
        // The division truncates, so one more column takes the remainder: an extent of 130 gives
        // 130 / 64 = 2, plus 1, three columns. It also gives a trapezoid that ends exactly on the
        // far edge a bucket of its own.
        m_columns = (uint32_t)((x1 - m_x0) / CELL) + 1;
        m_rows = (uint32_t)((y1 - m_y0) / CELL) + 1;
        std::vector<std::vector<const PathTrapezoid*>> cells(m_columns * m_rows);
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            const uint32_t c0 = Column(std::min(t.top.xLeft, t.bottom.xLeft));
            const uint32_t c1 = Column(std::max(t.top.xRight, t.bottom.xRight));
            // Both ends are inclusive, so a trapezoid is listed in each bucket its bounding box
            // touches and can appear in many of them.
            for (uint32_t r = Row(t.bottom.y); r <= Row(t.top.y); ++r)
                for (uint32_t c = c0; c <= c1; ++c)
                    cells[r * m_columns + c].push_back(&t);
        }
        for (const auto& cell : cells) {
            // The offset is taken before the cell's items are appended: cells of 2, 0 and 3 items
            // give 0, 2, 2.
            m_first.push_back((uint32_t)m_items.size());
            m_items.insert(m_items.end(), cell.begin(), cell.end());
        }
        // The closing offset (5 in that example) lets Find read m_first[cell + 1] for the last
        // cell too.
        m_first.push_back((uint32_t)m_items.size());
    }

    const PathTrapezoid* Find(const PathPoint& p) const {
        // This has to come before Column and Row: a negative quotient does not convert to unsigned
        // in a defined way, and one just below zero would truncate to bucket 0.
        if (p.x < m_x0 || p.y < m_y0)
            return nullptr;
        const uint32_t c = Column(p.x), r = Row(p.y);
        if (c >= m_columns || r >= m_rows)
            return nullptr;
        const uint32_t cell = r * m_columns + c;
        // The bucket keeps the map's order, so where several trapezoids contain the point, the one
        // with the lowest index is returned.
        for (uint32_t i = m_first[cell]; i < m_first[cell + 1]; ++i)
            if (PathTrapezoidContains(p, m_items[i]))
                return m_items[i];
        return nullptr;
    }

private:
    static constexpr float CELL = 64.0f;
    uint32_t Column(float x) const { return (uint32_t)((x - m_x0) / CELL); }
    uint32_t Row(float y) const { return (uint32_t)((y - m_y0) / CELL); }

    float m_x0, m_y0;
    uint32_t m_columns, m_rows;
    std::vector<uint32_t> m_first;
    // Pointers into the map's own trapezoid array, so the map has to outlive the grid.
    std::vector<const PathTrapezoid*> m_items;
};

}  // namespace

BENCH(path_locate) {
    const std::vector<uint8_t> chunk = BenchReadFile(MapFolder() + L"\\path_large.chunk");
    const uint32_t guid[4] = {};
    PathState* path = chunk.empty() ? nullptr : PathImportData(guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    if (!path) {
        BenchReport("path_large.chunk missing (run tools/content/gen_map.py paths)", 0, "");
        return;
    }
    const PathMap& ground = path->staticData->map[0];
    BenchReportChecked("path: trapezoids of the generated ground map", ground.trapezoidCount, "",
                       ground.trapezoidCount == 100000);
    const CBucketGrid grid(ground);

    // Points over the ground's extent, most inside a trapezoid.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        // The x range comes from the bottom edges alone, so it is no wider than the grid's, which
        // took all four corners.
        x0 = std::min(x0, t.bottom.xLeft), x1 = std::max(x1, t.bottom.xRight);
        y0 = std::min(y0, t.bottom.y), y1 = std::max(y1, t.top.y);
    }
    std::vector<PathPoint> points(8192);
    uint32_t state = 12345;
    for (PathPoint& p : points) {
        // The product wraps modulo 2^32. The upper 24 bits fit a float exactly and give a fraction
        // from 0 up to but not including 1, and the fixed seed repeats the same points in each
        // run.
        state = state * 1664525u + 1013904223u;
        const float fx = (float)(state >> 8) / (float)(1u << 24);
        state = state * 1664525u + 1013904223u;
        const float fy = (float)(state >> 8) / (float)(1u << 24);
        p = {x0 + fx * (x1 - x0), y0 + fy * (y1 - y0), 0, nullptr};
    }
    const double queries = (double)points.size();

    std::vector<const PathTrapezoid*> exact(points.size()), buffered(points.size()), bucket(points.size());
    auto findExact = [&] {
        for (size_t i = 0; i < points.size(); ++i)
            exact[i] = FindTrapezoid(path, points[i]);
    };
    auto findBuffer = [&] {
        for (size_t i = 0; i < points.size(); ++i)
            buffered[i] = FindBufferTrapezoid(path, points[i]);
    };
    auto findBucket = [&] {
        for (size_t i = 0; i < points.size(); ++i)
            bucket[i] = grid.Find(points[i]);
    };
    // Where the grid finds a trapezoid, both locators find the same one.
    auto same = [&](const std::vector<const PathTrapezoid*>& ours) {
        size_t found = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            // Points for which the grid found nothing are not compared.
            if (bucket[i] && ours[i] != bucket[i])
                return false;
            found += bucket[i] != nullptr;
        }
        // More than 4,096 of the 8,192 points must hit a trapezoid, or the check would pass on
        // lookups that found nothing.
        return found > points.size() / 2;
    };
    // The factor 1e9 turns seconds into nanoseconds for each of the 8,192 queries of a run.
    BenchCompare("path: FindTrapezoid on the 100,000-trapezoid map", "uniform bucket grid lookup",
                 BenchPerItem("ns/query", queries, 1e9), findExact, findBucket, [&] { return same(exact); });
    BenchCompare("path: FindBufferTrapezoid on the 100,000-trapezoid map", "uniform bucket grid lookup",
                 BenchPerItem("ns/query", queries, 1e9), findBuffer, findBucket, [&] { return same(buffered); });
    PathDestroy(path);
}
