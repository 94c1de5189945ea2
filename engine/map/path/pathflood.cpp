// The walkable ground of path map 0, traced from the terrain: the sample
// grid is cut into 96-unit cells of two triangles, each triangle classed by
// its slope, a flood from each start point finds the connected walkable
// triangles, and the border of the flooded region is traced into closed
// loops, simplified and emitted as segments.
//
// Memory: one flags byte per triangle. The slope angles are recomputed from
// the sample grid where the flood compares them, with the same float
// arithmetic as the classification, so the output does not depend on
// keeping them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/random.h"
#include "engine/map/path/pathdriver.h"

namespace {

constexpr float PATHFLOOD_PI = 3.14159265358979323846f;
constexpr float DEG = PATHFLOOD_PI / 180.0f;
constexpr double MAX_CHORD_DIST2 = 18496.0;  // 136 units
constexpr double MAX_CHORD_SUM = 300.0;
constexpr int MAX_REJECTIONS = 7;
constexpr uint32_t POINT_END = 0x40;

thread_local PathFloodStats s_pathfloodStats;

// Adds the seconds since `from` to *total and restarts `from`.
void PathFloodLap(std::chrono::steady_clock::time_point* from, double* total) {
    const auto now = std::chrono::steady_clock::now();
    *total += std::chrono::duration<double>(now - *from).count();
    *from = now;
}

struct Thresholds {
    float steep, blocked, join;
    // The cosines of steep and blocked: the classification compares the
    // cosine of a slope first and takes its arc cosine only near a limit.
    double cosSteep, cosBlocked;
};

Thresholds ThresholdsFor(uint32_t level) {
    if (level < 2)
        return {30.0f * DEG, 35.0f * DEG, 15.0f * DEG, std::cos((double)(30.0f * DEG)),
                std::cos((double)(35.0f * DEG))};
    return {40.0f * DEG, 45.0f * DEG, 10.0f * DEG, std::cos((double)(40.0f * DEG)), std::cos((double)(45.0f * DEG))};
}

// Around a limit's cosine the arc cosine decides; beyond this band the
// cosine alone gives the same answer (the arc cosine falls as the cosine
// rises, and its rounding is some ten thousand times finer than the band).
constexpr double PATHFLOOD_COS_BAND = 1e-4;

// Whether the slope of cosine `c` (the clamped upward part of its normal)
// is steeper than `limit`: exactly std::acos(c) > limit.
bool PathFloodSteeperThan(float c, float limit, double cosLimit) {
    if ((double)c > cosLimit + PATHFLOOD_COS_BAND)
        return false;
    if ((double)c < cosLimit - PATHFLOOD_COS_BAND)
        return true;
    return std::acos(c) > limit;
}

// The clamped upward part of the unit normal of the plane through a, b, c:
// MathPlaneFromPoints' -nz, step for step in the same precision (the same
// bits), written out here so that the classification of every triangle of a
// large terrain does not call out for the whole plane.
inline float PathFloodPlaneCos(const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    const MathVec3 cb = {c.x - b.x, c.y - b.y, c.z - b.z};
    const MathVec3 ab = {a.x - b.x, a.y - b.y, a.z - b.z};
    const float nx = cb.y * ab.z - cb.z * ab.y, ny = cb.z * ab.x - cb.x * ab.z;
    float nz = cb.x * ab.y - cb.y * ab.x;
    const double x = nx, y = ny, z = nz;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length != 0)
        nz = static_cast<float>(z / length);
    return std::clamp(-nz, -1.0f, 1.0f);
}

// The clamped cosine of a triangle's slope, whose arc cosine is
// PathFloodTriangleAngle.
float PathFloodTriangleCos(const PathFloodGrid& grid, uint32_t row, uint32_t column, uint32_t k);

// Lattice directions in world orientation (x right, y up), counter-clockwise
// from east; the lattice's diagonals run from a cell's top-right corner to
// its bottom-left one.
constexpr int DIR_X[6] = {1, 1, 0, -1, -1, 0};
constexpr int DIR_Y[6] = {0, 1, 1, 0, -1, -1};

int DirIndex(int dx, int dy) {
    for (int i = 0; i < 6; ++i)
        if (DIR_X[i] == dx && DIR_Y[i] == dy)
            return i;
    return -1;
}

struct TraceEdge {
    int32_t startColumn, startRow;
    int32_t endColumn, endRow;
    uint32_t triangle;
    bool removed;
};

struct TracePoint {
    float x, y;
    uint32_t flags;
};

class CFlood {
public:
    CFlood(uint32_t level, const PathFloodGrid& grid, float x0, float y1, uint32_t flags)
        : m_grid(grid), m_limits(ThresholdsFor(level)), m_flags(flags) {
        m_columns = grid.dimsX + 2;
        m_rows = grid.dimsY + 2;
        m_x0 = x0 - PATH_FLOOD_CELL;
        m_y1 = y1 + PATH_FLOOD_CELL;
        m_tri.assign((size_t)m_columns * m_rows * 2, 0);
        Account(m_tri.size());
    }

    void Classify();
    void PortalLines(uint32_t count, const MathVec2* points);
    void MarkStart(const PathStartPoint& p);
    void BlockRing();
    void Flood(const PathStartPoint& p);
    void Trace(TArray<PathSegment>* segments);

    std::vector<uint8_t> m_tri;

private:
    float Angle(uint32_t row, uint32_t column, uint32_t k) const;
    uint32_t Index(uint32_t row, uint32_t column, uint32_t k) const {
        return ((row * m_columns) + column) * 2 + k;
    }
    void MarkCrossed(int32_t row, int32_t column);
    template <typename F>
    void WalkCells(double ax, double ay, double bx, double by, F visit) const;
    uint32_t Locate(const PathStartPoint& p) const;
    bool Reached(int32_t row, int32_t column, uint32_t k) const {
        if (row < 0 || column < 0 || row >= (int32_t)m_rows || column >= (int32_t)m_columns)
            return false;
        return (m_tri[Index(row, column, k)] & PATH_TRI_REACHED) != 0;
    }
    void AddEdge(int32_t c0, int32_t r0, int32_t c1, int32_t r1, uint32_t triangle);
    uint64_t Key(int32_t c0, int32_t r0, int32_t c1, int32_t r1) const {
        const uint64_t stride = m_columns + 1;
        return ((uint64_t)(r0 * stride + c0) << 32) | (uint64_t)(r1 * stride + c1);
    }
    void Simplify(const std::vector<TracePoint>& loop, std::vector<TracePoint>* out) const;
    bool ChordCrossesPortal(const TracePoint& a, const TracePoint& b) const;
    void Account(uint64_t bytes) {
        m_bytes += bytes;
        s_pathfloodStats.peakBytes = std::max(s_pathfloodStats.peakBytes, m_bytes);
    }

    const PathFloodGrid& m_grid;
    Thresholds m_limits;
    uint32_t m_flags;
    uint32_t m_columns, m_rows;
    float m_x0, m_y1;
    uint64_t m_bytes = 0;
    std::vector<TraceEdge> m_edges;
    std::unordered_map<uint64_t, uint32_t> m_edgeTable;
};

// The cell whose triangles an interior cell repeats: the last interior
// column and row copy their neighbours.
float CFlood::Angle(uint32_t row, uint32_t column, uint32_t k) const {
    const uint32_t w = m_grid.dimsX, h = m_grid.dimsY;
    if (w < 2 || h < 2 || row == 0 || column == 0 || row >= m_rows - 1 || column >= m_columns - 1)
        return PATHFLOOD_PI / 2;
    return PathFloodTriangleAngle(m_grid, std::min(row, h - 1), std::min(column, w - 1), k);
}

void CFlood::Classify() {
    const uint32_t w = m_grid.dimsX, h = m_grid.dimsY;
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column)
            for (uint32_t k = 0; k < 2; ++k) {
                uint8_t cls = PATH_TRI_BLOCKED;
                if (w >= 2 && h >= 2 && row >= 1 && column >= 1 && row <= h && column <= w) {
                    const uint32_t r = std::min(row, h - 1), c = std::min(column, w - 1);
                    // Corners: (top-left, top-right, bottom-left), (top-right,
                    // bottom-right, bottom-left); sample (r - 1, c - 1) is the
                    // cell's top-left corner.
                    const float* top = m_grid.values + (size_t)(r - 1) * w + (c - 1);
                    const float* bottom = top + w;
                    const float v0 = k ? top[1] : top[0];
                    const float v1 = k ? bottom[1] : top[1];
                    const float v2 = bottom[0];
                    const float cosine = PathFloodTriangleCos(m_grid, r, c, k);
                    if ((m_flags & PATH_FLOOD_FLAG) && v0 >= 0.0f)
                        cls = PATH_TRI_WALKABLE;
                    else if ((v0 > 40.0f && v1 > 40.0f && v2 > 40.0f) ||
                             PathFloodSteeperThan(cosine, m_limits.blocked, m_limits.cosBlocked))
                        cls = PATH_TRI_BLOCKED;
                    else if (PathFloodSteeperThan(cosine, m_limits.steep, m_limits.cosSteep))
                        cls = PATH_TRI_STEEP;
                    else
                        cls = PATH_TRI_WALKABLE;
                }
                m_tri[Index(row, column, k)] = cls;
            }
}

// Visits every cell the segment from a to b (cell units, column and row)
// passes through, clipped to the grid, in order along the segment.
template <typename F>
void CFlood::WalkCells(double ax, double ay, double bx, double by, F visit) const {
    int32_t c = (int32_t)std::floor(ax), r = (int32_t)std::floor(ay);
    const int32_t ce = (int32_t)std::floor(bx), re = (int32_t)std::floor(by);
    const double dx = bx - ax, dy = by - ay;
    const int sc = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sr = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const double inf = 1e300;
    double tdx = sc ? std::fabs(1.0 / dx) : inf, tdy = sr ? std::fabs(1.0 / dy) : inf;
    double tx = sc > 0 ? ((double)c + 1 - ax) * tdx : (sc < 0 ? (ax - (double)c) * tdx : inf);
    double ty = sr > 0 ? ((double)r + 1 - ay) * tdy : (sr < 0 ? (ay - (double)r) * tdy : inf);
    const uint64_t steps = (uint64_t)std::abs((int64_t)ce - c) + (uint64_t)std::abs((int64_t)re - r) + 1;
    for (uint64_t i = 0; i < steps; ++i) {
        if (r >= 0 && c >= 0 && r < (int32_t)m_rows && c < (int32_t)m_columns)
            visit(r, c);
        if (c == ce && r == re)
            break;
        if (tx < ty) {
            c += sc;
            tx += tdx;
        } else {
            r += sr;
            ty += tdy;
        }
    }
}

void CFlood::MarkCrossed(int32_t row, int32_t column) {
    for (int32_t r = std::max(row - 2, 0); r <= std::min(row + 2, (int32_t)m_rows - 1); ++r)
        for (int32_t c = std::max(column - 2, 0); c <= std::min(column + 2, (int32_t)m_columns - 1); ++c) {
            m_tri[Index(r, c, 0)] |= PATH_TRI_NEAR;
            m_tri[Index(r, c, 1)] |= PATH_TRI_NEAR;
        }
    m_tri[Index(row, column, 0)] = PATH_TRI_CROSSED | PATH_TRI_NEAR;
    m_tri[Index(row, column, 1)] = PATH_TRI_CROSSED | PATH_TRI_NEAR;
}

void CFlood::PortalLines(uint32_t count, const MathVec2* points) {
    ASSERT_TEXT(count % 2 == 0, "pointCount % 2 == 0");
    // Far outside the grid a line crosses nothing; clamping keeps the walk
    // short for any input.
    const double lim = (double)std::max(m_columns, m_rows) + 4.0;
    auto cellX = [&](float x) { return std::clamp(((double)x - m_x0) / PATH_FLOOD_CELL, -4.0, lim); };
    auto cellY = [&](float y) { return std::clamp(((double)m_y1 - y) / PATH_FLOOD_CELL, -4.0, lim); };
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i + 1].x) ||
            !std::isfinite(points[i + 1].y))
            continue;
        WalkCells(cellX(points[i].x), cellY(points[i].y), cellX(points[i + 1].x), cellY(points[i + 1].y),
                  [&](int32_t r, int32_t c) { MarkCrossed(r, c); });
    }
}

uint32_t CFlood::Locate(const PathStartPoint& p) const {
    // Clamped into the cell grid's rectangle.
    const double maxX = (double)m_columns - 1e-6, maxY = (double)m_rows - 1e-6;
    const double fx = std::clamp(((double)p.x - m_x0) / PATH_FLOOD_CELL, 0.0, maxX);
    const double fy = std::clamp(((double)m_y1 - p.y) / PATH_FLOOD_CELL, 0.0, maxY);
    const uint32_t c = (uint32_t)fx, r = (uint32_t)fy;
    const uint32_t k = (fx - c) + (fy - r) > 1.0 ? 1 : 0;
    return Index(r, c, k);
}

void CFlood::MarkStart(const PathStartPoint& p) {
    const uint32_t t = Locate(p) / 2;
    MarkCrossed((int32_t)(t / m_columns), (int32_t)(t % m_columns));
}

void CFlood::BlockRing() {
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column)
            if (row == 0 || column == 0 || row == m_rows - 1 || column == m_columns - 1) {
                m_tri[Index(row, column, 0)] = PATH_TRI_BLOCKED;
                m_tri[Index(row, column, 1)] = PATH_TRI_BLOCKED;
            }
}

void CFlood::Flood(const PathStartPoint& p) {
    const uint32_t first = Locate(p);
    if ((m_tri[first] & PATH_TRI_CLASS) == PATH_TRI_BLOCKED || (m_tri[first] & PATH_TRI_REACHED))
        return;
    // The frontier only: a deque frees what the flood has passed, so the
    // queue stays near the border's length instead of the reached area.
    std::deque<uint32_t> queue;
    queue.push_back(first);
    m_tri[first] |= PATH_TRI_REACHED;
    ++s_pathfloodStats.reachedTriangles;
    size_t most = 1;
    while (!queue.empty()) {
        const uint32_t t = queue.front();
        queue.pop_front();
        const uint32_t k = t & 1, cell = t >> 1;
        const uint32_t row = cell / m_columns, column = cell % m_columns;
        // Left, right, then across the horizontal cell side. The ring is
        // blocked, so no neighbour lies outside the grid.
        uint32_t next[3];
        if (k == 0) {
            next[0] = Index(row, column - 1, 1);
            next[1] = Index(row, column, 1);
            next[2] = Index(row - 1, column, 1);
        } else {
            next[0] = Index(row, column, 0);
            next[1] = Index(row, column + 1, 0);
            next[2] = Index(row + 1, column, 0);
        }
        float angle = -1.0f;
        for (uint32_t n : next) {
            const uint8_t f = m_tri[n];
            if ((f & PATH_TRI_REACHED) || (f & PATH_TRI_CLASS) == PATH_TRI_BLOCKED)
                continue;
            if ((f & PATH_TRI_CLASS) == PATH_TRI_STEEP) {
                if (angle < 0.0f)
                    angle = Angle(row, column, k);
                const uint32_t nc = n >> 1;
                const float other = Angle(nc / m_columns, nc % m_columns, n & 1);
                if (!(std::fabs(other - angle) < m_limits.join))
                    continue;
            }
            m_tri[n] |= PATH_TRI_REACHED;
            ++s_pathfloodStats.reachedTriangles;
            queue.push_back(n);
        }
        most = std::max(most, queue.size());
    }
    Account(most * sizeof(uint32_t));
    m_bytes -= most * sizeof(uint32_t);
}

void CFlood::AddEdge(int32_t c0, int32_t r0, int32_t c1, int32_t r1, uint32_t triangle) {
    m_edgeTable.emplace(Key(c0, r0, c1, r1), (uint32_t)m_edges.size());
    m_edges.push_back({c0, r0, c1, r1, triangle, false});
}

bool CFlood::ChordCrossesPortal(const TracePoint& a, const TracePoint& b) const {
    bool crossed = false;
    WalkCells(((double)a.x - m_x0) / PATH_FLOOD_CELL, ((double)m_y1 - a.y) / PATH_FLOOD_CELL,
              ((double)b.x - m_x0) / PATH_FLOOD_CELL, ((double)m_y1 - b.y) / PATH_FLOOD_CELL,
              [&](int32_t r, int32_t c) {
                  if ((m_tri[Index(r, c, 0)] | m_tri[Index(r, c, 1)]) & PATH_TRI_CROSSED)
                      crossed = true;
              });
    return crossed;
}

// Greedy chords from an anchor: a chord may only bridge notches of the
// border (every skipped point on its left or on it), close to it, and never
// over a portal line next to a point near one.
void CFlood::Simplify(const std::vector<TracePoint>& loop, std::vector<TracePoint>* out) const {
    const size_t n = loop.size();  // loop[n - 1] repeats loop[0]
    size_t anchor = 0;
    out->push_back(loop[0]);
    while (anchor < n - 1) {
        size_t end = anchor + 1;
        int rejections = 0;
        for (size_t cand = anchor + 2; cand < n && rejections < MAX_REJECTIONS; ++cand) {
            const double ax = loop[anchor].x, ay = loop[anchor].y;
            const double vx = loop[cand].x - ax, vy = loop[cand].y - ay;
            const double len2 = vx * vx + vy * vy;
            bool ok = len2 > 0.0;
            bool near = false;
            double sum = 0.0;
            for (size_t i = anchor + 1; ok && i < cand; ++i) {
                const double px = loop[i].x - ax, py = loop[i].y - ay;
                if (vx * py - vy * px < 0.0) {
                    ok = false;
                    break;
                }
                const double t = std::clamp((px * vx + py * vy) / len2, 0.0, 1.0);
                const double ex = px - t * vx, ey = py - t * vy;
                const double d2 = ex * ex + ey * ey;
                sum += std::sqrt(d2);
                if (d2 > MAX_CHORD_DIST2 || sum > MAX_CHORD_SUM)
                    ok = false;
                if (loop[i].flags & PATH_TRI_NEAR)
                    near = true;
            }
            if (ok && near && ChordCrossesPortal(loop[anchor], loop[cand]))
                ok = false;
            if (ok) {
                end = cand;
                rejections = 0;
            } else {
                ++rejections;
            }
        }
        ASSERT_TEXT(loop[end].x != out->back().x || loop[end].y != out->back().y,
                    "(dest == vertices + 1) || (dest[-1].pos != dest[-2].pos)");
        out->push_back(loop[end]);
        anchor = end;
    }
    out->push_back({0.0f, 0.0f, POINT_END});
}

void CFlood::Trace(TArray<PathSegment>* segments) {
    auto lap = std::chrono::steady_clock::now();
    m_edges.clear();
    m_edgeTable.clear();
    // Every side between a reached and an unreached triangle, the reached
    // one on its left: first triangle (TL, TR, BL) runs TL->BL->TR->TL,
    // second (TR, BR, BL) BL->BR->TR->BL.
    for (uint32_t row = 1; row + 1 < m_rows; ++row)
        for (uint32_t column = 1; column + 1 < m_columns; ++column) {
            const int32_t r = (int32_t)row, c = (int32_t)column;
            const uint32_t t0 = Index(row, column, 0), t1 = t0 + 1;
            if (m_tri[t0] & PATH_TRI_REACHED) {
                if (!Reached(r, c - 1, 1))
                    AddEdge(c, r, c, r + 1, t0);
                if (!Reached(r, c, 1))
                    AddEdge(c, r + 1, c + 1, r, t0);
                if (!Reached(r - 1, c, 1))
                    AddEdge(c + 1, r, c, r, t0);
            }
            if (m_tri[t1] & PATH_TRI_REACHED) {
                if (!Reached(r + 1, c, 0))
                    AddEdge(c, r + 1, c + 1, r + 1, t1);
                if (!Reached(r, c + 1, 0))
                    AddEdge(c + 1, r + 1, c + 1, r, t1);
                if (!Reached(r, c, 0))
                    AddEdge(c + 1, r, c, r + 1, t1);
            }
        }
    s_pathfloodStats.traceEdges += (uint32_t)m_edges.size();
    Account(m_edges.capacity() * sizeof(TraceEdge) + m_edgeTable.size() * 32);
    PathFloodLap(&lap, &s_pathfloodStats.edgeSeconds);

    std::vector<TracePoint> loop, simple;
    size_t oldest = 0;
    size_t left = m_edges.size();
    while (left) {
        while (m_edges[oldest].removed)
            ++oldest;
        const uint32_t first = (uint32_t)oldest;
        loop.clear();
        uint32_t cur = first;
        for (;;) {
            TraceEdge& e = m_edges[cur];
            ASSERT_TEXT(!e.removed, "tableEdge");
            e.removed = true;
            --left;
            m_edgeTable.erase(Key(e.startColumn, e.startRow, e.endColumn, e.endRow));
            loop.push_back({m_x0 + (float)e.startColumn * PATH_FLOOD_CELL,
                            m_y1 - (float)e.startRow * PATH_FLOOD_CELL, m_tri[e.triangle]});
            // Clockwise from the way back: the sharpest turn toward the
            // reached side first.
            const int back = DirIndex(e.startColumn - e.endColumn, e.endRow - e.startRow);
            ASSERT(back >= 0);
            int32_t next = -1;
            bool closed = false;
            for (int i = 1; i <= 5 && next < 0 && !closed; ++i) {
                const int d = (back - i + 6) % 6;
                const int32_t c1 = e.endColumn + DIR_X[d], r1 = e.endRow - DIR_Y[d];
                const TraceEdge& f = m_edges[first];
                if (f.startColumn == e.endColumn && f.startRow == e.endRow && f.endColumn == c1 &&
                    f.endRow == r1) {
                    closed = true;
                    break;
                }
                auto it = m_edgeTable.find(Key(e.endColumn, e.endRow, c1, r1));
                if (it != m_edgeTable.end())
                    next = (int32_t)it->second;
            }
            if (closed)
                break;
            ASSERT_TEXT(next >= 0, "No adjacent edge");
            cur = (uint32_t)next;
        }
        ++s_pathfloodStats.loops;
        loop.push_back(loop[0]);
        PathFloodLap(&lap, &s_pathfloodStats.followSeconds);
        simple.clear();
        Simplify(loop, &simple);
        for (size_t i = 0; i + 2 < simple.size(); ++i) {
            PathSegment s{};
            double ax = simple[i].x, ay = simple[i].y, bx = simple[i + 1].x, by = simple[i + 1].y;
            if (ay < by || (ay == by && ax < bx)) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            s.startX = ax;
            s.startY = ay;
            s.endX = bx;
            s.endY = by;
            s.vectorX = bx - ax;
            s.vectorY = by - ay;
            ASSERT_TEXT(s.vectorX || s.vectorY, "segment->vector.x || segment->vector.y");
            s.map = 0;
            s.portal = 0xFFFF;
            segments->Add(s);
        }
        PathFloodLap(&lap, &s_pathfloodStats.simplifySeconds);
    }
    ASSERT_TEXT(m_edgeTable.empty(), "!m_edgeTable.Head()");
}

}  // namespace

const PathFloodStats& PathFloodLastStats() {
    return s_pathfloodStats;
}

float PathFloodTriangleAngle(const PathFloodGrid& grid, uint32_t row, uint32_t column, uint32_t k) {
    return std::acos(PathFloodTriangleCos(grid, row, column, k));
}

namespace {

float PathFloodTriangleCos(const PathFloodGrid& grid, uint32_t row, uint32_t column, uint32_t k) {
    const uint32_t w = grid.dimsX;
    const float* top = grid.values + (size_t)(row - 1) * w + (column - 1);
    const float* bottom = top + w;
    // Cell corners in world units relative to the top-left one.
    const MathVec3 tl = {0.0f, 0.0f, top[0]}, tr = {PATH_FLOOD_CELL, 0.0f, top[1]};
    const MathVec3 bl = {0.0f, -PATH_FLOOD_CELL, bottom[0]}, br = {PATH_FLOOD_CELL, -PATH_FLOOD_CELL, bottom[1]};
    return k == 0 ? PathFloodPlaneCos(tl, tr, bl) : PathFloodPlaneCos(tr, br, bl);
}

}  // namespace

void PathFloodTerrain(uint32_t level, const PathFloodGrid& grid, float x0, float y1, uint32_t flags,
                      uint32_t startCount, const PathStartPoint* starts, uint32_t portalPointCount,
                      const MathVec2* portalPoints, TArray<PathSegment>* segments, TArray<uint8_t>* triangles) {
    s_pathfloodStats = {};
    CFlood flood(level, grid, x0, y1, flags);
    s_pathfloodStats.cellBytes = flood.m_tri.size();
    auto lap = std::chrono::steady_clock::now();
    flood.Classify();
    PathFloodLap(&lap, &s_pathfloodStats.classifySeconds);
    flood.PortalLines(portalPointCount, portalPoints);
    for (uint32_t i = 0; i < startCount; ++i)
        flood.MarkStart(starts[i]);
    flood.BlockRing();
    const uint32_t base = segments->Count();
    for (uint32_t i = 0; i < startCount; ++i) {
        lap = std::chrono::steady_clock::now();
        flood.Flood(starts[i]);
        PathFloodLap(&lap, &s_pathfloodStats.floodSeconds);
        flood.Trace(segments);
    }
    // A fixed shuffle: the same input gives the same order, and so the same
    // built map, on every client.
    const uint32_t count = segments->Count() - base;
    if (count) {
        CRandom random;
        random.Seed(0);
        PathSegment* s = segments->Ptr() + base;
        for (uint32_t i = count; i-- > 0;)
            std::swap(s[i], s[random.Next() % count]);
    }
    if (triangles) {
        triangles->SetCount((unsigned)flood.m_tri.size(), (unsigned)flood.m_tri.size());
        std::memcpy(triangles->Ptr(), flood.m_tri.data(), flood.m_tri.size());
    }
}
