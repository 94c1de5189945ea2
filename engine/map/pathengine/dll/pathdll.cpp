// The program's own path library (pathlib.h), loaded by the map when a map
// carries a path mesh. Its mesh is read from a token text:
//
//   pathmesh 1
//   vertices <n>   then n lines "x y z"   (z upward)
//   cells <m>      then m lines "k i0 ... ik-1", a convex cell of k vertex
//                  indices, counter-clockwise with y upward
//   end
//
// Two cells that list one edge in opposite orders are joined across it; an
// edge of one cell only is a wall. The mesh is taken as already narrowed by
// the agent's shape, so shapes are kept but do not change the answers.
// Routes run over the edge midpoints between cells (shortest first) and are
// then pulled straight wherever the line between two of their points stays
// on the mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "engine/map/pathengine/pathlib.h"

namespace {

// Answers position, height, wall and route queries over a set of convex cells, through objects
// that each carry a table of functions. The entry function fills the mesh table and returns the
// single root; the root parses a text into a mesh, and further calls go through that mesh's table.
// A query begins with a position, which carries the cell found for it, so later calls start from
// that cell instead of searching again. Wall tests and route straightening share one walk from
// cell to cell. The root's lists own meshes and shapes, while paths and edges belong to the
// caller, who deletes them through their own tables.
constexpr uint32_t MAX_VERTICES = 65536;
constexpr uint32_t MAX_CELLS = 65536;
constexpr uint32_t MAX_CELL_SIDES = 64;
// Two vertices differ by at most 2^25 on an axis, so the difference fits int32_t and the cross
// product of two sides stays within 2^51, which a double holds exactly. The convexity test relies
// on that to tell a straight corner from a slight turn.
constexpr int32_t MAX_COORD = 1 << 24;

// Kept by pointer and replaced by each call of the entry function; null means that reports are
// dropped.
PathLibObject* s_handler;

void Report(const wchar_t* kind, const wchar_t* text) {
    if (s_handler)
        PathLibOp<PathLibErrorOp>(s_handler, PATHLIB_HANDLER_ERROR)(s_handler, kind, text, nullptr);
}

struct Vertex {
    int32_t x, y, z;
};

struct Cell {
    // Indices into Mesh::vertices, checked against its size while the text is read, so later code
    // uses them without a check.
    std::vector<uint32_t> corners;
    std::vector<int32_t> across;  // the cell beyond each side (side i: corner i to i + 1), -1 a wall
};

struct Shape {
    // Has to stay the first member, here and in Mesh, Path and Edge: the operations receive a
    // PathLibObject* and cast it back to the whole struct.
    PathLibObject object;
    std::vector<int32_t> coords;
};

struct Mesh {
    PathLibObject object;
    std::vector<Vertex> vertices;
    std::vector<Cell> cells;
    // Set by MeshPrepare; only the route search asks for it.
    bool prepared = false;
};

struct Path {
    PathLibObject object;
    // The route without its start; the last point is the goal.
    std::vector<PathLibPosition> points;
};

struct Edge {
    PathLibObject object;
    int32_t ends[4];
};

// ---------------------------------------------------------------------------
// Geometry.

double Cross(double ax, double ay, double bx, double by) {
    // Positive when b points to the left of a with y upward: (1, 0) and (0, 1) give 1. Zero means
    // parallel, or one of them of no length.
    return ax * by - ay * bx;
}

// Whether (x, y) lies inside a cell or on its border.
bool CellHolds(const Mesh& mesh, const Cell& cell, double x, double y) {
    const size_t n = cell.corners.size();
    for (size_t i = 0; i < n; ++i) {
        const Vertex& a = mesh.vertices[cell.corners[i]];
        const Vertex& b = mesh.vertices[cell.corners[(i + 1) % n]];
        // Left of a side is inside, as corners run counter-clockwise. Zero is let through, so a
        // point on a shared side belongs to both cells and no gap opens between them.
        if (Cross(b.x - a.x, b.y - a.y, x - a.x, y - a.y) < 0.0)
            return false;
    }
    return true;
}

// Tests the cells in order, at a cost that grows with the mesh. On a shared side or corner the
// lowest index wins, so the same point gives the same cell each time.
int32_t FindCell(const Mesh& mesh, double x, double y) {
    for (size_t i = 0; i < mesh.cells.size(); ++i) {
        if (CellHolds(mesh, mesh.cells[i], x, y))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The height at (x, y) of the fan triangle of the cell that holds it.
double CellHeight(const Mesh& mesh, const Cell& cell, double x, double y) {
    const Vertex& o = mesh.vertices[cell.corners[0]];
    double best = o.z;
    for (size_t i = 1; i + 1 < cell.corners.size(); ++i) {
        const Vertex& a = mesh.vertices[cell.corners[i]];
        const Vertex& b = mesh.vertices[cell.corners[i + 1]];
        const double area = Cross(a.x - o.x, a.y - o.y, b.x - o.x, b.y - o.y);
        // Keeps a triangle without area from being divided by.
        if (area <= 0.0)
            continue;
        // u and v are the weights of a and b, o taking the rest. With o = (0, 0, 0), a = (10, 0,
        // 10), b = (10, 10, 20) and the point (6, 2), area is 100, u = 0.4 and v = 0.2, so the
        // height is 4 + 4 = 8.
        const double u = Cross(x - o.x, y - o.y, b.x - o.x, b.y - o.y) / area;
        const double v = Cross(a.x - o.x, a.y - o.y, x - o.x, y - o.y) / area;
        best = o.z + u * (a.z - o.z) + v * (b.z - o.z);
        // The small slack keeps a point on the diagonal between two fan triangles from being
        // missed by both through rounding.
        if (u >= -1e-9 && v >= -1e-9 && u + v <= 1.0 + 1e-9)
            return best;
    }
    // No triangle held the point: the plane of the last one with an area is extended to it, or the
    // first corner's height is used if none had an area.
    return best;
}

// Follows the line from (fx, fy) in cell to (tx, ty) through the cells.
// Gives the target's cell, or -1 and the wall side (*wallCell, *wallSide)
// that the line meets first.
int32_t Trace(const Mesh& mesh, int32_t cell, double fx, double fy, double tx, double ty, int32_t* wallCell,
              uint32_t* wallSide) {
    // A straight line enters a convex cell once, so this many rounds are enough. The bound ends a
    // walk that rounding sends back and forth along a border; it then counts as blocked, at side 0
    // of the cell it had come to.
    for (size_t guard = 0; guard <= mesh.cells.size(); ++guard) {
        const Cell& c = mesh.cells[static_cast<size_t>(cell)];
        if (CellHolds(mesh, c, tx, ty))
            return cell;
        // The line leaves a convex cell where it first leaves the inner side
        // of one of its sides: the least crossing among the sides the target
        // lies outside of.
        const size_t n = c.corners.size();
        double bestT = HUGE_VAL;
        size_t best = n;
        for (size_t i = 0; i < n; ++i) {
            const Vertex& a = mesh.vertices[c.corners[i]];
            const Vertex& b = mesh.vertices[c.corners[(i + 1) % n]];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double at = Cross(ex, ey, tx - a.x, ty - a.y);
            if (at >= 0.0)
                continue;
            // af and at measure how far start and target lie inside this side. The start remains
            // the line's first point even in later cells, so it can lie slightly outside a side;
            // it is then taken as on it, which keeps t from going negative.
            const double af = std::fmax(0.0, Cross(ex, ey, fx - a.x, fy - a.y));
            // The share of the line covered when it meets the side: af = 100 and at = -50 give 100
            // / 150, two thirds of the way. As at is negative, the divisor is above zero.
            const double t = af / (af - at);
            // Strictly less, so when the line leaves through a corner and two sides tie, the one
            // listed first is taken.
            if (t < bestT) {
                bestT = t;
                best = i;
            }
        }
        // Keeps best from being used as an index when no side was chosen.
        if (best == n)
            return cell;
        const int32_t next = c.across[best];
        if (next < 0) {
            *wallCell = cell;
            *wallSide = static_cast<uint32_t>(best);
            return -1;
        }
        cell = next;
    }
    *wallCell = cell;
    *wallSide = 0;
    return -1;
}

// For callers that need only a yes or no: the wall found is dropped. A target on a border or wall
// still counts as seen, since cells include their borders.
bool Visible(const Mesh& mesh, int32_t cell, double fx, double fy, double tx, double ty) {
    int32_t wallCell;
    uint32_t wallSide;
    return Trace(mesh, cell, fx, fy, tx, ty, &wallCell, &wallSide) >= 0;
}

// ---------------------------------------------------------------------------
// Reading the token text.

struct Reader {
    const char* at;
    const char* end;

    // Copies the next run of non-blank characters. The text is bounded by end, not by a
    // terminator, so each read checks it first. False at the end of the text, or when the word and
    // its terminator do not fit in size; out is then not a usable word.
    bool Word(char* out, size_t size) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
        size_t n = 0;
        while (at < end && !(*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) {
            if (n + 1 >= size)
                return false;
            out[n++] = *at++;
        }
        out[n] = 0;
        return n > 0;
    }
    bool Int(int64_t low, int64_t high, int64_t* value) {
        char word[24];
        if (!Word(word, sizeof(word)))
            return false;
        char* stop = nullptr;
        const long long v = std::strtoll(word, &stop, 10);
        // The whole word has to be a number, so "12x" fails on the x left at stop. A value too
        // large for strtoll comes back as the type's limit and falls to the range check, as every
        // range asked for here is far narrower.
        if (!stop || *stop || v < low || v > high)
            return false;
        *value = v;
        return true;
    }
    bool Expect(const char* text) {
        char word[24];
        return Word(word, sizeof(word)) && !std::strcmp(word, text);
    }
};

// Stops at the first token that does not fit and leaves the mesh half filled, so the caller must
// discard it on false. Neighbours are joined only after all cells are read, because a cell may
// border one listed later.
bool ReadMesh(const char* data, uint32_t bytes, Mesh* mesh) {
    Reader r{data, data + bytes};
    int64_t v;
    if (!r.Expect("pathmesh") || !r.Int(1, 1, &v) || !r.Expect("vertices") || !r.Int(3, MAX_VERTICES, &v))
        return false;
    mesh->vertices.resize(static_cast<size_t>(v));
    for (Vertex& vertex : mesh->vertices) {
        int64_t x, y, z;
        if (!r.Int(-MAX_COORD, MAX_COORD, &x) || !r.Int(-MAX_COORD, MAX_COORD, &y) ||
            !r.Int(-MAX_COORD, MAX_COORD, &z))
            return false;
        vertex = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
    }
    if (!r.Expect("cells") || !r.Int(1, MAX_CELLS, &v))
        return false;
    mesh->cells.resize(static_cast<size_t>(v));
    // Maps each directed side (from corner, to corner) to its cell and its place in that cell.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> sides;
    for (uint32_t c = 0; c < mesh->cells.size(); ++c) {
        Cell& cell = mesh->cells[c];
        int64_t n;
        if (!r.Int(3, MAX_CELL_SIDES, &n))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            if (!r.Int(0, static_cast<int64_t>(mesh->vertices.size()) - 1, &v))
                return false;
            cell.corners.push_back(static_cast<uint32_t>(v));
        }
        cell.across.assign(cell.corners.size(), -1);
        // Convex and counter-clockwise: every turn to the left.
        for (size_t i = 0; i < cell.corners.size(); ++i) {
            const Vertex& a = mesh->vertices[cell.corners[i]];
            const Vertex& b = mesh->vertices[cell.corners[(i + 1) % cell.corners.size()]];
            const Vertex& d = mesh->vertices[cell.corners[(i + 2) % cell.corners.size()]];
            // Zero is refused too, which rules out three corners in one line and a corner repeated
            // in succession. The casts to double come before the subtraction.
            if (Cross(double(b.x) - a.x, double(b.y) - a.y, double(d.x) - b.x, double(d.y) - b.y) <= 0.0)
                return false;
            const std::pair<uint32_t, uint32_t> key{cell.corners[i], cell.corners[(i + 1) % cell.corners.size()]};
            // A side can have just one cell on its left. A second one would make the neighbour
            // across it ambiguous.
            if (!sides.emplace(key, std::make_pair(c, static_cast<uint32_t>(i))).second)
                return false;  // one side listed twice in one direction
        }
    }
    if (!r.Expect("end"))
        return false;
    // Looks up each side in reverse. Cells "0 1 5 4" and "1 2 6 5" hold (1, 5) and (5, 1), so side
    // 1 of the first leads to the second and side 3 of the second leads back. A side without a
    // counterpart keeps its -1.
    for (const auto& side : sides) {
        const auto other = sides.find({side.first.second, side.first.first});
        if (other != sides.end())
            mesh->cells[side.second.first].across[side.second.second] = static_cast<int32_t>(other->second.first);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Objects and their operations.

void PathDelete(PathLibObject* object, int32_t) {
    delete reinterpret_cast<Path*>(object);
}
uint32_t PathCount(PathLibObject* object) {
    return static_cast<uint32_t>(reinterpret_cast<Path*>(object)->points.size());
}
// The array belongs to the path and goes with it, so callers must copy the points before they
// delete the path.
const PathLibPosition* PathPositions(PathLibObject* object) {
    const Path* path = reinterpret_cast<Path*>(object);
    return path->points.empty() ? nullptr : path->points.data();
}
// Callers pick a function by its index, so the order is part of the interface. A null slot has
// nothing behind it and must not be called.
void* const s_pathOps[PATHLIB_PATH_OPS] = {(void*)PathDelete, nullptr, (void*)PathCount, nullptr, nullptr,
                                           (void*)PathPositions};

void EdgeDelete(PathLibObject* object, int32_t) {
    delete reinterpret_cast<Edge*>(object);
}
void EdgeEnds(PathLibObject* object, int32_t ends[4]) {
    std::memcpy(ends, reinterpret_cast<Edge*>(object)->ends, sizeof(int32_t) * 4);
}
void* const s_edgeOps[PATHLIB_EDGE_OPS] = {(void*)EdgeDelete, nullptr, (void*)EdgeEnds};

// Null when there is no memory. The caller of the library owns the result and frees it through the
// delete slot.
Path* NewPath() {
    Path* path = new (std::nothrow) Path();
    if (path)
        path->object.ops = s_pathOps;
    return path;
}

const Mesh& MeshOf(PathLibObject* object) {
    return *reinterpret_cast<Mesh*>(object);
}

// Fills in the cell that the other operations start from, -1 off the mesh. The search range is
// ignored: only a cell directly under the point counts.
void MeshPosition(PathLibObject* object, PathLibPosition* out, int32_t x, int32_t y, int32_t) {
    out->x = x;
    out->y = y;
    out->cell = FindCell(MeshOf(object), x, y);
}

float MeshHeight(PathLibObject* object, const PathLibPosition* position) {
    const Mesh& mesh = MeshOf(object);
    // Only the index is checked, not whether the point lies in that cell; a mismatched pair would
    // give a height from the wrong cell's plane.
    if (position->cell < 0 || static_cast<size_t>(position->cell) >= mesh.cells.size()) {
        Report(L"NonFatal", L"Height of a position off the mesh");
        return 0.0f;
    }
    return static_cast<float>(CellHeight(mesh, mesh.cells[static_cast<size_t>(position->cell)], position->x,
                                         position->y));
}

// Serves both the collision and the path-find slot; either call is enough to open the route
// search.
void MeshPrepare(PathLibObject* object, PathLibObject*, const void*) {
    reinterpret_cast<Mesh*>(object)->prepared = true;
}

// Stricter than the check for heights: the point must lie in the cell it names, because Trace
// relies on starting inside its first cell.
bool OnMesh(const Mesh& mesh, const PathLibPosition* p) {
    return p && p->cell >= 0 && static_cast<size_t>(p->cell) < mesh.cells.size() &&
           CellHolds(mesh, mesh.cells[static_cast<size_t>(p->cell)], p->x, p->y);
}

// A null result with a cell means the target was reached; an edge means a wall came first, and its
// cell is -1. A start off the mesh gives null and -1. The caller deletes the edge through the
// edge's own table.
PathLibObject* MeshFirstCollision(PathLibObject* object, PathLibObject*, const void*, const PathLibPosition* from,
                                  int32_t x, int32_t y, int32_t* cell) {
    const Mesh& mesh = MeshOf(object);
    if (!OnMesh(mesh, from)) {
        Report(L"NonFatal", L"Collision test from a position off the mesh");
        if (cell)
            *cell = -1;
        return nullptr;
    }
    int32_t wallCell;
    uint32_t wallSide;
    const int32_t reached = Trace(mesh, from->cell, from->x, from->y, x, y, &wallCell, &wallSide);
    if (reached >= 0) {
        if (cell)
            *cell = reached;
        return nullptr;
    }
    Edge* edge = new (std::nothrow) Edge();
    if (!edge)
        return nullptr;
    edge->object.ops = s_edgeOps;
    const Cell& c = mesh.cells[static_cast<size_t>(wallCell)];
    const Vertex& a = mesh.vertices[c.corners[wallSide]];
    const Vertex& b = mesh.vertices[c.corners[(wallSide + 1) % c.corners.size()]];
    // The ends keep the cell's corner order, so the mesh lies to the left of the line from the
    // first to the second.
    edge->ends[0] = a.x;
    edge->ends[1] = a.y;
    edge->ends[2] = b.x;
    edge->ends[3] = b.y;
    if (cell)
        *cell = -1;
    return &edge->object;
}

// A shortest-first search from the start over side midpoints, then a pass that drops needless
// points. Null when either end is off the mesh or no chain of joined cells links them. Start and
// goal in one cell give a path of the goal alone.
PathLibObject* MeshShortestPath(PathLibObject* object, PathLibObject*, const void*, const PathLibPosition* start,
                                const PathLibPosition* goal) {
    const Mesh& mesh = MeshOf(object);
    if (!mesh.prepared) {
        Report(L"NonFatal", L"Path search on a mesh not prepared");
        return nullptr;
    }
    if (!OnMesh(mesh, start) || !OnMesh(mesh, goal))
        return nullptr;
    // Nodes: 0 the start, 1 the goal, then one per joined side (both cells'
    // copies share the same midpoint, so each direction is a node of its own
    // at the same place).
    struct Node {
        double x, y;
        int32_t cell;  // the cell the node leads into
    };
    std::vector<Node> nodes = {{double(start->x), double(start->y), start->cell},
                               {double(goal->x), double(goal->y), goal->cell}};
    std::vector<std::vector<size_t>> leaving(mesh.cells.size());  // nodes on each cell's sides
    for (size_t c = 0; c < mesh.cells.size(); ++c) {
        const Cell& cell = mesh.cells[c];
        for (size_t i = 0; i < cell.corners.size(); ++i) {
            if (cell.across[i] < 0)
                continue;
            const Vertex& a = mesh.vertices[cell.corners[i]];
            const Vertex& b = mesh.vertices[cell.corners[(i + 1) % cell.corners.size()]];
            // The index is taken before the push, so it is the one the new node gets.
            leaving[c].push_back(nodes.size());
            nodes.push_back({(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, cell.across[i]});
        }
    }
    std::vector<double> cost(nodes.size(), HUGE_VAL);
    std::vector<size_t> from(nodes.size(), SIZE_MAX);
    using Entry = std::pair<double, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[0] = 0.0;
    open.push({0.0, 0});
    while (!open.empty()) {
        const auto [c, n] = open.top();
        open.pop();
        // A node is pushed again whenever a cheaper way to it turns up, and the older entries stay
        // in the queue. They show by a cost above the recorded one and are skipped.
        if (c > cost[n])
            continue;
        // Entries come out cheapest first and no step is negative, so the goal's cost is final
        // here.
        if (n == 1)
            break;
        const Node& node = nodes[n];
        auto relax = [&](size_t m) {
            const double step = std::hypot(nodes[m].x - node.x, nodes[m].y - node.y);
            if (c + step < cost[m]) {
                cost[m] = c + step;
                from[m] = n;
                open.push({cost[m], m});
            }
        };
        // The node leads into the goal's cell, and within a convex cell a straight line to the
        // goal stays on the mesh. The same holds for the midpoints of that cell's other sides
        // below.
        if (node.cell == goal->cell)
            relax(1);
        for (size_t m : leaving[static_cast<size_t>(node.cell)])
            relax(m);
    }
    if (from[1] == SIZE_MAX)
        return nullptr;
    std::vector<size_t> chain;
    // No step leads back to node 0, so its entry stays SIZE_MAX and ends the walk.
    for (size_t n = 1; n != SIZE_MAX; n = from[n])
        chain.push_back(n);
    std::reverse(chain.begin(), chain.end());  // start ... goal
    // Pull the chain straight: from each kept point, the farthest later point
    // that the line reaches on the mesh.
    Path* path = NewPath();
    if (!path)
        return nullptr;
    size_t at = 0;
    int32_t atCell = start->cell;
    // Take a 3 x 3 grid of 1000-unit cells without its middle, from (-1000, -1000) to (1000, 1000)
    // by the lower right. The midpoints are (-500, -1000), (500, -1000), (1000, -500) and (1000,
    // 500). From the start, (1000, -500) is the farthest in sight; from there the goal is. Two
    // points remain, and the length falls from 3707 to about 3562.
    while (at + 1 < chain.size()) {
        // The next point needs no test, since both lie in one convex cell. This also moves the
        // loop on by at least one point each round.
        size_t next = at + 1;
        for (size_t k = chain.size() - 1; k > at + 1; --k) {
            if (Visible(mesh, atCell, nodes[chain[at]].x, nodes[chain[at]].y, nodes[chain[k]].x, nodes[chain[k]].y)) {
                next = k;
                break;
            }
        }
        const Node& node = nodes[chain[next]];
        PathLibPosition p{static_cast<int32_t>(std::lround(node.x)), static_cast<int32_t>(std::lround(node.y)), 0};
        // Rounding to whole units can carry a midpoint over its side, so the cell is looked up
        // again for the rounded point. If that falls off the mesh, the cell the node leads into
        // stands in.
        p.cell = chain[next] == 1 ? goal->cell : FindCell(mesh, p.x, p.y);
        if (p.cell < 0)
            p.cell = node.cell;
        path->points.push_back(p);
        at = next;
        atCell = p.cell;
    }
    return &path->object;
}

// The path comes in as the third argument and is left as it was. The caller then owns two paths
// and has to delete both.
PathLibObject* MeshSmoothPath(PathLibObject*, PathLibObject*, PathLibObject* object, int32_t, int32_t, int32_t,
                              int32_t, float, float) {
    // Routes come out pulled straight already: the copy is the smoothed path.
    if (!object)
        return nullptr;
    Path* copy = NewPath();
    if (copy)
        copy->points = reinterpret_cast<Path*>(object)->points;
    return copy ? &copy->object : nullptr;
}

// Not const like the other tables, because PathLibraryEntry fills it by slot name; slots it does
// not set stay null.
void* s_meshOps[PATHLIB_MESH_OPS];

// ---------------------------------------------------------------------------
// The root.

std::vector<Mesh*> s_meshes;
std::vector<Shape*> s_shapes;

// coords holds count pairs of x and y, copied here. Shapes live until the library is unloaded, as
// RootRelease leaves them alone.
PathLibObject* RootShape(PathLibObject*, int32_t count, const int32_t* coords) {
    if (count < 3 || count > 64 || !coords) {
        Report(L"NonFatal", L"Shape refused");
        return nullptr;
    }
    Shape* shape = new (std::nothrow) Shape();
    if (!shape)
        return nullptr;
    shape->coords.assign(coords, coords + 2 * count);
    s_shapes.push_back(shape);
    return &shape->object;
}

PathLibObject* RootLoad(PathLibObject*, const char* format, const char* data, uint32_t bytes, const void*) {
    if (!format || std::strcmp(format, "tok") != 0) {
        Report(L"NonFatal", L"Mesh format not known");
        return nullptr;
    }
    Mesh* mesh = new (std::nothrow) Mesh();
    if (!mesh)
        return nullptr;
    mesh->object.ops = s_meshOps;
    if (!data || !ReadMesh(data, bytes, mesh)) {
        delete mesh;
        Report(L"NonFatal", L"Mesh text refused");
        return nullptr;
    }
    // Listed only once accepted; a refused mesh is deleted above and never reaches the list.
    s_meshes.push_back(mesh);
    return &mesh->object;
}

// Deletes the meshes of the whole library, not of one caller, so every mesh pointer given out
// before is dead afterwards.
void RootRelease(PathLibObject*) {
    for (Mesh* mesh : s_meshes)
        delete mesh;
    s_meshes.clear();
}

void* const s_rootOps[PATHLIB_ROOT_OPS] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, (void*)RootShape, (void*)RootLoad,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, (void*)RootRelease};
PathLibObject s_root = {s_rootOps};

// Its one instance is declared after the two lists, so it is destroyed before them and can still
// walk them at unload.
struct Cleanup {
    ~Cleanup() {
        RootRelease(&s_root);
        for (Shape* shape : s_shapes)
            delete shape;
        s_shapes.clear();
    }
} s_cleanup;

}  // namespace

// The handler must outlive any call that may report. Repeated calls are harmless to the table,
// which gets the same entries, and return the same root.
extern "C" PathLibObject* PathLibraryEntry(PathLibObject* handler) {
    s_handler = handler;
    s_meshOps[PATHLIB_MESH_POSITION] = (void*)MeshPosition;
    s_meshOps[PATHLIB_MESH_HEIGHT] = (void*)MeshHeight;
    s_meshOps[PATHLIB_MESH_COLLISION] = (void*)MeshPrepare;
    s_meshOps[PATHLIB_MESH_PATHFIND] = (void*)MeshPrepare;
    s_meshOps[PATHLIB_MESH_FIRST_COLLISION] = (void*)MeshFirstCollision;
    s_meshOps[PATHLIB_MESH_SHORTEST_PATH] = (void*)MeshShortestPath;
    s_meshOps[PATHLIB_MESH_SMOOTH_PATH] = (void*)MeshSmoothPath;
    return &s_root;
}
