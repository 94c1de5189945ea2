// The trapezoid map builder: an incremental trapezoidal decomposition of a
// path map's segments with its point-location structure, the removal of
// zero-height leftovers and the pruning to what the start points reach.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "engine/map/path/pathbuild_int.h"

namespace pathbuild {

namespace {

constexpr double PATH_TRAP_INF = std::numeric_limits<double>::infinity();

// c < 0: the point lies left of the segment; c > 0: right of it.
inline double PathTrapSide(const Subsegment& s, double x, double y) {
    // The sign holds for a vector that points down, as Insert makes it: start (0,10), vector
    // (0,-10) and point (3,5) give 0 - 3 * -10 = 30, right.
    return (y - s.startY) * s.vectorX - (x - s.startX) * s.vectorY;
}

// Must not be called for an exactly level segment at another height, as it divides by vectorY. The
// ends are returned unchanged so that trapezoids meeting at a vertex get the same x. From (0,10)
// to (4,0), y 5 gives 0 + 0.5 * 4 = 2.
inline double XAt(const Subsegment& s, double y) {
    if (y == s.startY)
        return s.startX;
    if (y == s.endY)
        return s.endX;
    return s.startX + (y - s.startY) / s.vectorY * s.vectorX;
}

inline bool IsLevel(const Subsegment& s) {
    return Level(s.startY, s.endY);
}

// A piece that narrows to a point at an edge has no width there and gets no neighbour across it in
// InsertSubsegment.
inline bool TopWidth(const Trapezoid* t) {
    return t->topXRight - t->topXLeft > LEVEL;
}
inline bool BottomWidth(const Trapezoid* t) {
    return t->bottomXRight - t->bottomXLeft > LEVEL;
}

// Replaces `from` by `to` in a pair of links; equal entries keep one, and an
// empty first entry takes the second.
void Relink(Trapezoid** links, const Trapezoid* from, Trapezoid* to) {
    for (int k = 0; k < 2; ++k)
        if (links[k] == from)
            links[k] = to;
    if (links[0] == links[1])
        links[1] = nullptr;
    // Keeps the rule that a lone link sits in entry 0. With `to` null this closes the gap: {A, B}
    // without A becomes {B, null}.
    if (!links[0]) {
        links[0] = links[1];
        links[1] = nullptr;
    }
}

// Shared by all builds and reset by PathBuildMap, so it describes the latest one.
PathBuildStats s_stats;

// Adds the seconds since `from` to *total and restarts `from`.
void PathTrapLap(std::chrono::steady_clock::time_point* from, double* total) {
    const auto now = std::chrono::steady_clock::now();
    *total += std::chrono::duration<double>(now - *from).count();
    *from = now;
}

}  // namespace

// The x of a trapezoid's side at height y. A missing side lies at infinity; on a level side one
// height fits many x, so the x of the bounding vertex serves.
double SideX(const Subsegment* s, double y, double pointX, int side) {
    if (!s)
        return side == SIDE_LEFT ? -PATH_TRAP_INF : PATH_TRAP_INF;
    if (IsLevel(*s))
        return pointX;
    return XAt(*s, y);
}

// Starts with one trapezoid over the whole plane. Its sink node is the root, and since later
// splits rewrite a sink in place, the root pointer stays valid as the structure grows.
Builder::Builder(int map, uint32_t segmentCount, PathSpanTable* spanTable) : mapIndex(map), spans(spanTable) {
    subsegmentCapacity = segmentCount * 2;
    Trapezoid* t = NewTrapezoid();
    t->topX = t->topY = PATH_TRAP_INF;
    t->bottomX = t->bottomY = -PATH_TRAP_INF;
    t->topXLeft = t->bottomXLeft = -PATH_TRAP_INF;
    t->topXRight = t->bottomXRight = PATH_TRAP_INF;
    root = t->sink;
}

Builder::~Builder() {
    m_trapezoidPool.FreeAll();
    m_nodePool.FreeAll();
}

bool Builder::Fail(const char* what) {
    if (!failure) {
        failure = what;
        LogMsgA(LOG_DIAGNOSTIC, "%s", what);
    }
    error = true;
    return false;
}

// The zero fill takes the place of a constructor, leaving children null and flags clear.
Node* Builder::NewNode(uint8_t type) {
    Node* n = static_cast<Node*>(m_nodePool.Alloc(sizeof(Node), "PathBuildNode"));
    std::memset(static_cast<void*>(n), 0, sizeof(Node));
    n->type = type;
    ++nodeCount;
    return n;
}

void Builder::FreeNode(Node* n) {
    --nodeCount;
    m_nodePool.Free(n);
}

// Trapezoid and sink node are made as a pair that point at each other, and the trapezoid joins the
// end of the live list.
Trapezoid* Builder::NewTrapezoid() {
    Trapezoid* t = static_cast<Trapezoid*>(m_trapezoidPool.Alloc(sizeof(Trapezoid), "PathBuildTrapezoid"));
    std::memset(static_cast<void*>(t), 0, sizeof(Trapezoid));
    t->index = -1;
    t->portalLeft = t->portalRight = NO_PORTAL;
    t->sink = NewNode(SINK_NODE);
    t->sink->trapezoid = t;
    t->prev = liveTail;
    if (liveTail)
        liveTail->next = t;
    else
        liveHead = t;
    liveTail = t;
    ++liveCount;
    return t;
}

// Leaves the sink node and the neighbours' links alone. After a split that node lives on as a Y or
// X node; a caller that drops the trapezoid for good must free the sink as well, reading t->sink
// before this call.
void Builder::FreeTrapezoid(Trapezoid* t) {
    if (t->prev)
        t->prev->next = t->next;
    else
        liveHead = t->next;
    if (t->next)
        t->next->prev = t->prev;
    else
        liveTail = t->prev;
    --liveCount;
    m_trapezoidPool.Free(t);
}

namespace {

// The slot a truncated point's search starts from. Truncated points are
// never -0.0 or NaN, so equal points have equal bits.
inline uint32_t PathTrapVertexSlot(double x, double y, uint32_t mask) {
    uint64_t bx, by;
    std::memcpy(&bx, &x, 8);
    std::memcpy(&by, &y, 8);
    uint64_t h = (bx ^ (by * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return (uint32_t)(h >> 32) & mask;
}

}  // namespace

// Finds or adds the vertex at the truncated point and returns its index. The table is probed
// linearly; a slot holds index + 1, so 0 means empty.
uint32_t Builder::AddVertex(double px, double py) {
    const double x = PathBuildTruncate(px), y = PathBuildTruncate(py);
    // Keeps the table at most half full, so a probe ends at an empty slot. With 1024 slots the
    // 513th vertex doubles it, as 2 * 513 is more than 1024.
    if (vertexSlots.size() < 2 * (vertices.size() + 1)) {
        // Doubled: every vertex goes back into the larger table.
        std::vector<uint32_t> slots(vertexSlots.empty() ? 1024 : 2 * vertexSlots.size(), 0);
        const uint32_t mask = (uint32_t)slots.size() - 1;
        for (uint32_t i = 0; i < (uint32_t)vertices.size(); ++i) {
            uint32_t k = PathTrapVertexSlot(vertices[i].x, vertices[i].y, mask);
            while (slots[k])
                k = (k + 1) & mask;
            slots[k] = i + 1;
        }
        vertexSlots.swap(slots);
    }
    const uint32_t mask = (uint32_t)vertexSlots.size() - 1;
    uint32_t k = PathTrapVertexSlot(x, y, mask);
    for (; vertexSlots[k]; k = (k + 1) & mask) {
        const Vertex& v = vertices[vertexSlots[k] - 1];
        if (v.x == x && v.y == y)
            return vertexSlots[k] - 1;
    }
    vertexSlots[k] = (uint32_t)vertices.size() + 1;
    vertices.push_back({x, y});
    return (uint32_t)vertices.size() - 1;
}

// Child 0 is above at a Y node and left at an X node. Null comes back when the walk enters an
// empty child, as FlatPass and KeepReachable leave them, or passes the step limit.
Trapezoid* Builder::Locate(double x, double y) const {
    const Node* n = root;
    // The structure is acyclic; the bound only guards against a broken one.
    for (uint32_t steps = 0; n && steps <= nodeCount; ++steps) {
        switch (n->type) {
        case SINK_NODE:
            return n->trapezoid;
        case Y_NODE:
            // At equal heights the point with the larger x counts as higher, as if the plane were
            // tilted a little. Insert orders end points by the same rule, and the walks in
            // InsertSubsegment compare by it too; changing one alone would put level segments on
            // the wrong side.
            n = (n->y < y || (n->y == y && n->x <= x)) ? n->child[0] : n->child[1];
            break;
        default:
            n = PathTrapSide(*n->segment, x, y) <= 0.0 ? n->child[0] : n->child[1];
            break;
        }
    }
    return nullptr;
}

// Cuts t along the horizontal through (x, y) and frees it, so callers must go on with the two
// results. Its sink node turns into the Y node over them, which keeps the pointers of its parents
// valid.
bool Builder::SplitAt(Trapezoid* t, double x, double y, Trapezoid** upperOut, Trapezoid** lowerOut) {
    Trapezoid* upper = NewTrapezoid();
    Trapezoid* lower = NewTrapezoid();
    const double xl = SideX(t->left, y, x, SIDE_LEFT);
    const double xr = SideX(t->right, y, x, SIDE_RIGHT);
    upper->left = lower->left = t->left;
    upper->right = lower->right = t->right;
    upper->portalCleared = lower->portalCleared = t->portalCleared;
    upper->topXLeft = t->topXLeft;
    upper->topXRight = t->topXRight;
    upper->topX = t->topX;
    upper->topY = t->topY;
    upper->bottomXLeft = xl;
    upper->bottomXRight = xr;
    upper->bottomX = x;
    upper->bottomY = y;
    lower->topXLeft = xl;
    lower->topXRight = xr;
    lower->topX = x;
    lower->topY = y;
    lower->bottomXLeft = t->bottomXLeft;
    lower->bottomXRight = t->bottomXRight;
    lower->bottomX = t->bottomX;
    lower->bottomY = t->bottomY;
    upper->above[0] = t->above[0];
    upper->above[1] = t->above[1];
    upper->below[0] = lower;
    lower->above[0] = upper;
    lower->below[0] = t->below[0];
    lower->below[1] = t->below[1];
    for (Trapezoid* a : t->above)
        if (a)
            for (Trapezoid*& l : a->below)
                if (l == t)
                    l = upper;
    for (Trapezoid* b : t->below)
        if (b)
            for (Trapezoid*& l : b->above)
                if (l == t)
                    l = lower;
    Node* n = t->sink;
    n->type = Y_NODE;
    n->trapezoid = nullptr;
    n->x = x;
    n->y = y;
    n->child[0] = upper->sink;
    n->child[1] = lower->sink;
    n->vertex = AddVertex(x, y);
    FreeTrapezoid(t);
    *upperOut = upper;
    *lowerOut = lower;
    return true;
}

// Orders each segment's ends, cuts it at what PathBspSplitSegment reports and inserts the pieces
// that no earlier segment covers. Stops at the first failure.
bool Builder::Insert(uint32_t segmentCount, const PathSegment* segments, MapProgress* progress) {
    PathBsp* tree = PathBspCreate(mapIndex);
    std::vector<PathSplit> splits;
    bool ok = true;
    for (uint32_t i = 0; i < segmentCount && ok; ++i) {
        PathSegment seg = segments[i];
        const double c[4] = {seg.startX, seg.startY, seg.endX, seg.endY};
        // Written so that a NaN fails as well, since a comparison with it is false.
        for (double v : c)
            if (!(std::fabs(v) <= MAX_COORDINATE)) {
                ok = Fail("Failure: Pathing segment out of range");
                break;
            }
        if (!ok)
            break;
        // The start is the upper end point.
        if (seg.endY > seg.startY || (seg.endY == seg.startY && seg.endX > seg.startX)) {
            std::swap(seg.startX, seg.endX);
            std::swap(seg.startY, seg.endY);
        }
        seg.vectorX = seg.endX - seg.startX;
        seg.vectorY = seg.endY - seg.startY;
        // A segment of no length has no direction, and the split tree could divide by its zero
        // vector.
        if (seg.vectorX == 0.0 && seg.vectorY == 0.0)
            continue;
        auto lap = std::chrono::steady_clock::now();
        PathBspSplitSegment(tree, seg, nullptr, &splits);
        PathTrapLap(&lap, &s_stats.splitSeconds);
        double px = 0, py = 0;
        uint32_t pv = NO_VERTEX;
        for (size_t k = 0; k < splits.size() && ok; ++k) {
            const double t = splits[k].t;
            // Ends are taken as they are, because start plus vector can round away from the end.
            double x = t == 0.0 ? seg.startX : t == 1.0 ? seg.endX : seg.startX + t * seg.vectorX;
            double y = t == 0.0 ? seg.startY : t == 1.0 ? seg.endY : seg.startY + t * seg.vectorY;
            const uint32_t v = AddVertex(x, y);
            // Splits at 0, 0.4, 0.7 and 1 with 0.4 marked coveredToNext give the pieces 0 to 0.4
            // and 0.7 to 1. Two different parameters can round to one point, and a piece of no
            // length is left out.
            if (k > 0 && !splits[k - 1].coveredToNext && !(px == x && py == y)) {
                if (subsegments.size() >= subsegmentCapacity) {
                    ok = Fail("Failure: Subsegment store overflow");
                    break;
                }
                Subsegment s;
                static_cast<PathSegment&>(s) = seg;
                s.startX = px;
                s.startY = py;
                s.endX = x;
                s.endY = y;
                s.vectorX = x - px;
                s.vectorY = y - py;
                s.vertex[0] = pv;
                s.vertex[1] = v;
                subsegments.push_back(s);
                // Trapezoids and X nodes keep this pointer, so stored subsegments must not move
                // when more are added.
                ok = InsertSubsegment(&subsegments.back());
            }
            px = x;
            py = y;
            pv = v;
        }
        PathTrapLap(&lap, &s_stats.insertSeconds);
        if (ok)
            segmentsInserted = i + 1;
        if (progress)
            MapProgressSet(progress, (float)(i + 1) / (float)segmentCount);
    }
    PathBspDestroy(tree);
    return ok;
}

// Cuts the map at both ends of the subsegment, follows it upward from trapezoid to trapezoid,
// splits each crossed one into a left and a right piece, links the pieces and merges those that
// belong together. The subsegment must not cross a stored one, which is why Insert cuts first.
// After a failure the map may be left half changed, and PathBuildMap then goes on to delete the
// builder.
bool Builder::InsertSubsegment(const Subsegment* sp) {
    const Subsegment& s = *sp;
    const uint32_t walkLimit = liveCount + 2;

    // Upper end: from the trapezoid just below the start, up while the
    // neighbour the subsegment enters lies below the start. Of two
    // neighbours above, the subsegment enters the left one when it passes
    // left of the vertex between them (that neighbour's bottom point); of
    // two below, the left one when it passes left of their top point. The
    // walks compare exactly, as the point location does: a vertex within
    // the level tolerance of an end point but beside it would otherwise
    // stop a walk on the wrong side of its horizontal split.
    Trapezoid* top = Locate(s.startX + 0.1 * s.vectorX, s.startY + 0.1 * s.vectorY);
    // The search used a point a tenth of the way in, since several trapezoids can meet at the
    // start itself. A vertex may lie between the two, hence the walk upward.
    if (!top)
        return Fail("Failure: Segment start in no trapezoid");
    for (uint32_t steps = 0; steps < walkLimit; ++steps) {
        Trapezoid* next = top->above[0];
        if (top->above[1])
            next = PathTrapSide(s, next->bottomX, next->bottomY) > 0.0 ? top->above[0] : top->above[1];
        if (!next)
            break;
        const bool below = next->bottomY < s.startY || (next->bottomY == s.startY && s.startX > next->bottomX);
        if (!below)
            break;
        top = next;
    }
    if (!(top->topX == s.startX && top->topY == s.startY)) {
        Trapezoid *upper, *lower;
        SplitAt(top, s.startX, s.startY, &upper, &lower);
    }

    // Lower end.
    Trapezoid* bottom = Locate(s.endX - 0.1 * s.vectorX, s.endY - 0.1 * s.vectorY);
    if (!bottom)
        return Fail("Failure: Segment end in no trapezoid");
    for (uint32_t steps = 0; steps < walkLimit; ++steps) {
        Trapezoid* next = bottom->below[0];
        if (bottom->below[1])
            next = PathTrapSide(s, next->topX, next->topY) > 0.0 ? bottom->below[0] : bottom->below[1];
        if (!next)
            break;
        const bool above = next->topY > s.endY || (next->topY == s.endY && s.endX < next->topX);
        if (!above)
            break;
        bottom = next;
    }
    if (!(bottom->bottomX == s.endX && bottom->bottomY == s.endY)) {
        Trapezoid *upper, *lower;
        SplitAt(bottom, s.endX, s.endY, &upper, &lower);
        bottom = upper;
    }

    // Threading: the trapezoids the subsegment crosses, lowest first, up to
    // the one whose top point is the start (the split above made it). Of two
    // neighbours above, the subsegment enters the left one when it passes
    // left of the vertex between them (that neighbour's bottom point). Both
    // tests are exact: a vertex within the level tolerance of the start but
    // to its right would otherwise end the thread below the start, or send
    // it past the vertex on the wrong side.
    std::vector<Trapezoid*>& crossed = m_crossed;
    crossed.clear();
    crossed.push_back(bottom);
    for (Trapezoid* t = bottom; !(t->topX == s.startX && t->topY == s.startY);) {
        if (crossed.size() > liveCount)
            return Fail("Failure: Segment threading does not end");
        if (!t->above[0])
            return Fail("Failure: Segment threading left the map");
        if (t->above[1]) {
            const Trapezoid* a = t->above[0];
            t = PathTrapSide(s, a->bottomX, a->bottomY) > 0.0 ? t->above[0] : t->above[1];
        } else {
            t = t->above[0];
        }
        crossed.push_back(t);
    }
    // Each step up must have its link back down, or the relinking below would write into the wrong
    // entries.
    for (size_t i = 0; i + 1 < crossed.size(); ++i)
        if (crossed[i + 1]->below[0] != crossed[i] && crossed[i + 1]->below[1] != crossed[i])
            return Fail("Failure: Segment threading lost its neighbours");

    // Splitting: a left and a right piece for every crossed trapezoid.
    const size_t n = crossed.size();
    std::vector<Trapezoid*>& L = m_leftPieces;
    std::vector<Trapezoid*>& R = m_rightPieces;
    L.assign(n, nullptr);
    R.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        Trapezoid* t = crossed[i];
        Trapezoid* l = L[i] = NewTrapezoid();
        Trapezoid* r = R[i] = NewTrapezoid();
        // The subsegment becomes the right side of the left piece and the left side of the right
        // one; top and bottom points are inherited and the corners worked out anew.
        l->left = t->left;
        l->right = sp;
        r->left = sp;
        r->right = t->right;
        for (Trapezoid* p : {l, r}) {
            p->topX = t->topX;
            p->topY = t->topY;
            p->bottomX = t->bottomX;
            p->bottomY = t->bottomY;
            p->topXLeft = SideX(p->left, p->topY, p->topX, SIDE_LEFT);
            p->topXRight = SideX(p->right, p->topY, p->topX, SIDE_RIGHT);
            p->bottomXLeft = SideX(p->left, p->bottomY, p->bottomX, SIDE_LEFT);
            p->bottomXRight = SideX(p->right, p->bottomY, p->bottomX, SIDE_RIGHT);
        }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        Trapezoid* t = crossed[i];
        Trapezoid* u = crossed[i + 1];
        // With two neighbours above and the subsegment entering the left one, the right piece also
        // borders the other: above {A, B} and A entered gives the left piece {A's left} and the
        // right piece {A's right, B}. The other case is the mirror image.
        if (u == t->above[0]) {
            L[i]->above[0] = L[i + 1];
            R[i]->above[0] = R[i + 1];
            R[i]->above[1] = t->above[1];
            // Of two neighbours above, the second borders t alone from below, since the vertex
            // between them lies on t's top; so its entry 0 is the one to turn.
            if (t->above[1])
                t->above[1]->below[0] = R[i];
        } else {
            if (t->above[1] != u)
                return Fail("Failure: Segment threading lost its neighbours");
            L[i]->above[0] = t->above[0];
            L[i]->above[1] = L[i + 1];
            if (t->above[0])
                t->above[0]->below[0] = L[i];
            R[i]->above[0] = R[i + 1];
        }
        if (t == u->below[0]) {
            L[i + 1]->below[0] = L[i];
            R[i + 1]->below[0] = R[i];
            R[i + 1]->below[1] = u->below[1];
            if (u->below[1])
                u->below[1]->above[0] = R[i + 1];
        } else {
            if (u->below[1] != t)
                return Fail("Failure: Segment threading lost its neighbours");
            L[i + 1]->below[0] = u->below[0];
            L[i + 1]->below[1] = L[i];
            if (u->below[0])
                u->below[0]->above[0] = L[i + 1];
            R[i + 1]->below[0] = R[i];
        }
    }

    // The bottom of the lowest crossed trapezoid and the top of the uppermost.
    for (int end = 0; end < 2; ++end) {
        // These two edges were not crossed, so their neighbours remain whole and must be shared
        // out between the left and the right piece.
        Trapezoid* t = end == 0 ? crossed[0] : crossed[n - 1];
        Trapezoid* l = end == 0 ? L[0] : L[n - 1];
        Trapezoid* r = end == 0 ? R[0] : R[n - 1];
        Trapezoid** across = end == 0 ? t->below : t->above;
        Trapezoid* n0 = across[0];
        Trapezoid* n1 = across[1];
        if (!n0) {
            n0 = n1;
            n1 = nullptr;
        }
        const bool lw = end == 0 ? BottomWidth(l) : TopWidth(l);
        const bool rw = end == 0 ? BottomWidth(r) : TopWidth(r);
        Trapezoid** lLinks = end == 0 ? l->below : l->above;
        Trapezoid** rLinks = end == 0 ? r->below : r->above;
        // With both pieces wide, the subsegment's end lies between them: two neighbours go one to
        // each, a single one borders both. If one piece has no width here, the other takes over
        // the links.
        if (lw && rw) {
            lLinks[0] = n0;
            rLinks[0] = n1 ? n1 : n0;
        } else if (lw) {
            lLinks[0] = n0;
            lLinks[1] = n1;
        } else if (rw) {
            rLinks[0] = n0;
            rLinks[1] = n1;
        }
        if (n1) {
            for (Trapezoid* p : {l, r}) {
                Trapezoid** links = end == 0 ? p->below : p->above;
                for (int k = 0; k < 2; ++k)
                    if (links[k])
                        (end == 0 ? links[k]->above : links[k]->below)[0] = p;
            }
        } else if (n0) {
            Trapezoid** back = end == 0 ? n0->above : n0->below;
            // A single neighbour may itself border another trapezoid beside t. Alone, t gives way
            // to the wide pieces in left-to-right order; as the left entry it gives way to l, as
            // the right entry to r, and without a wide piece the entry is closed.
            if (back[0] == t && !back[1]) {
                back[0] = back[1] = nullptr;
                int k = 0;
                if (lw)
                    back[k++] = l;
                if (rw)
                    back[k++] = r;
            } else if (back[0] == t) {
                if (lw) {
                    back[0] = l;
                } else {
                    back[0] = back[1];
                    back[1] = nullptr;
                }
            } else if (back[1] == t) {
                back[1] = rw ? r : nullptr;
            } else {
                return Fail("Failure: Segment threading lost its neighbours");
            }
        }
    }

    // Merging from the bottom up; each crossed sink becomes an X node over
    // the survivors.
    Trapezoid* survivor[2] = {L[0], R[0]};
    for (size_t i = 0; i < n; ++i) {
        for (int side = 0; side < 2 && i > 0; ++side) {
            Trapezoid* p = side == 0 ? L[i] : R[i];
            Trapezoid* sv = survivor[side];
            // Pieces between the same two sides are one trapezoid: the edge between them came from
            // a vertex on the other side of the subsegment. The lower piece grows up to p's top
            // and takes over its neighbours above.
            if (p->left == sv->left && p->right == sv->right) {
                sv->above[0] = p->above[0];
                sv->above[1] = p->above[1];
                sv->topX = p->topX;
                sv->topY = p->topY;
                sv->topXLeft = p->topXLeft;
                sv->topXRight = p->topXRight;
                for (Trapezoid* a : sv->above)
                    if (a)
                        Relink(a->below, p, sv);
                for (Trapezoid* b : p->below)
                    if (b && b != sv)
                        Relink(b->above, p, sv);
                FreeNode(p->sink);
                FreeTrapezoid(p);
            } else {
                survivor[side] = p;
            }
        }
        // Several X nodes can lead to one survivor's sink, so a node can have more than one
        // parent. That is why the later passes mark nodes instead of walking them as a tree.
        Trapezoid* t = crossed[i];
        Node* x = t->sink;
        x->type = X_NODE;
        x->trapezoid = nullptr;
        x->segment = sp;
        x->child[0] = survivor[0]->sink;
        x->child[1] = survivor[1]->sink;
        FreeTrapezoid(t);
    }
    return true;
}

// A flat trapezoid beside a level segment can be the only passage past the
// segment's end while its neighbours above and below both reach over and
// under the segment: linking them directly would open their whole overlap,
// the segment included, as one gate. Such a trapezoid stays.
static bool GuardsLevelSegment(const Trapezoid* t) {
    auto level = [](const Subsegment* s) { return s && s->startY == s->endY; };
    const Trapezoid* a = t->above[0];
    const Trapezoid* b = t->below[0];
    if (!(level(t->left) || level(t->right)) || !a || !b)
        return false;
    // Example: the flat one runs from x 0 to 2 beside a level segment, with neighbours from 0 to
    // 10 above and below. The pass ends at 2, the gate at 10, so the result is true and it stays.
    const double passLeft = std::max(t->topXLeft, t->bottomXLeft);
    const double passRight = std::min(t->topXRight, t->bottomXRight);
    const double gateLeft = std::max(a->bottomXLeft, b->topXLeft);
    const double gateRight = std::min(a->bottomXRight, b->topXRight);
    return gateLeft < passLeft || gateRight > passRight;
}

// Takes the removable zero-height trapezoids out in one pass and tells whether it found some. The
// walk first changes the child slots and collects the flats; links and memory follow afterwards.
bool Builder::FlatPass() {
    const uint32_t pass = ++stamp;
    std::vector<Node*> stack;
    std::vector<Trapezoid*> flats;
    // A flat with two neighbours on one side can't be replaced by a plain link, and one beside a
    // portal segment is kept too.
    auto isFlat = [](const Node* n) {
        if (!n || n->type != SINK_NODE)
            return false;
        const Trapezoid* t = n->trapezoid;
        return t->topY == t->bottomY && !t->above[1] && !t->below[1] &&
               !(t->left && t->left->portal != NO_PORTAL) && !(t->right && t->right->portal != NO_PORTAL) &&
               !GuardsLevelSegment(t);
    };
    auto noteFlat = [&](Node* sink) {
        // A sink can hang under several parents; the mark keeps it from being listed, and freed,
        // twice.
        if (sink->mark != pass) {
            sink->mark = pass;
            flats.push_back(sink->trapezoid);
        }
    };
    stack.push_back(root);
    root->mark = pass;
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->type == SINK_NODE)
            continue;
        for (int k = 0; k < 2; ++k) {
            Node* c = n->child[k];
            if (isFlat(c)) {
                noteFlat(c);
                // An X node's slot is emptied, a Y node's is given the nearest trapezoid that
                // stays.
                if (n->type == X_NODE) {
                    n->child[k] = nullptr;
                } else {
                    // Above: the first non-flat trapezoid below it; below:
                    // the first above it.
                    Trapezoid* t = c->trapezoid;
                    uint32_t guard = 0;
                    do {
                        t = k == 0 ? t->below[0] : t->above[0];
                    } while (t && isFlat(t->sink) && ++guard <= liveCount);
                    n->child[k] = t && !isFlat(t->sink) ? t->sink : nullptr;
                    c = n->child[k];
                }
            }
            if (c && c->mark != pass) {
                c->mark = pass;
                stack.push_back(c);
            }
        }
    }
    uint32_t removed = 0;
    // Removal waits until the walk is over, as the walk reads the flats' links and sinks.
    for (Trapezoid* t : flats) {
        if (t->sink == root)
            continue;
        Trapezoid* a = t->above[0];
        Trapezoid* b = t->below[0];
        if (a)
            Relink(a->below, t, b);
        if (b)
            Relink(b->above, t, a);
        FreeNode(t->sink);
        FreeTrapezoid(t);
        ++removed;
    }
    flatRemoved += removed;
    return removed != 0;
}

// Passes repeat because joining neighbours can reduce two links to one, which lets another flat
// trapezoid qualify. The last pass, which finds nothing, is counted as well: two that remove give
// 3.
void Builder::RemoveFlat() {
    const auto begin = std::chrono::steady_clock::now();
    while (FlatPass())
        ++flatPasses;
    ++flatPasses;
    s_stats.flatSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Floods from the start points over the links above and below, marking the sinks it reaches as
// kept, then cuts everything else out of the structure. A start point in no trapezoid is passed
// over; the build fails if nothing was reached.
bool Builder::KeepReachable(uint32_t startCount, const PathBuildStart* startPoints) {
    starts.assign(startPoints, startPoints + startCount);
    const uint32_t pass = ++stamp;
    std::vector<Trapezoid*> queue;
    for (uint32_t i = 0; i < startCount; ++i) {
        Trapezoid* t = Locate(startPoints[i].x, startPoints[i].y);
        if (!t || t->mark == pass)
            continue;
        t->mark = pass;
        queue.push_back(t);
        while (!queue.empty()) {
            Trapezoid* c = queue.back();
            queue.pop_back();
            c->sink->kept = true;
            Trapezoid* next[4] = {c->above[0], c->above[1], c->below[0], c->below[1]};
            for (Trapezoid* x : next)
                if (x && x->mark != pass) {
                    x->mark = pass;
                    queue.push_back(x);
                }
        }
    }

    // Removable bits bottom-up, with an explicit stack: a large map's
    // structure is too deep to recurse over on the game thread.
    const uint32_t visit = ++stamp;
    struct Frame {
        Node* node;
        bool expanded;
    };
    std::vector<Frame> stack;
    stack.push_back({root, false});
    while (!stack.empty()) {
        Frame& f = stack.back();
        Node* n = f.node;
        if (n->type == SINK_NODE) {
            n->removable = !n->kept;
            n->mark = visit;
            stack.pop_back();
            continue;
        }
        if (!f.expanded) {
            // Set before the pushes below, which can move the stack and leave f dangling; n is a
            // copy and stays usable.
            f.expanded = true;
            for (Node* c : n->child)
                if (c && c->mark != visit)
                    stack.push_back({c, false});
            continue;
        }
        // The children are done by now. An inner node can go when neither child leads to a kept
        // sink.
        n->removable = (!n->child[0] || n->child[0]->removable) && (!n->child[1] || n->child[1]->removable);
        n->mark = visit;
        stack.pop_back();
    }
    if (root->removable)
        return Fail("Failure: No start point lies in a kept trapezoid");

    // Deletion: every slot that leads to a removable node is cleared; the
    // removable nodes are freed once each.
    const uint32_t walk = ++stamp;
    std::vector<Node*> nodes{root};
    std::vector<Node*> deleteQueue;
    root->mark = walk;
    while (!nodes.empty()) {
        Node* n = nodes.back();
        nodes.pop_back();
        if (n->type == SINK_NODE)
            continue;
        for (Node*& c : n->child) {
            if (!c)
                continue;
            if (c->removable) {
                if (c->mark != walk) {
                    c->mark = walk;
                    deleteQueue.push_back(c);
                }
                c = nullptr;
            } else if (c->mark != walk) {
                c->mark = walk;
                nodes.push_back(c);
            }
        }
    }
    // The queue grows while it is read, hence the index. Nodes below a removable one are removable
    // too, so nothing kept gets in.
    for (size_t i = 0; i < deleteQueue.size(); ++i) {
        Node* n = deleteQueue[i];
        if (n->type != SINK_NODE)
            for (Node* c : n->child)
                if (c && c->mark != walk) {
                    c->mark = walk;
                    deleteQueue.push_back(c);
                }
    }
    // Freed after the queue is complete, because the loop above reads child pointers from these
    // nodes. Kept trapezoids need no relinking: the flood kept their neighbours as well.
    for (Node* n : deleteQueue) {
        if (n->type == SINK_NODE)
            FreeTrapezoid(n->trapezoid);
        FreeNode(n);
    }
    // A trapezoid whose sink the structure no longer reaches cannot be
    // located; it goes too.
    for (Trapezoid* t = liveHead; t;) {
        Trapezoid* next = t->next;
        if (!t->sink->kept) {
            for (Trapezoid* a : t->above)
                if (a)
                    Relink(a->below, t, nullptr);
            for (Trapezoid* b : t->below)
                if (b)
                    Relink(b->above, t, nullptr);
            FreeNode(t->sink);
            FreeTrapezoid(t);
        }
        t = next;
    }
    return true;
}

}  // namespace pathbuild

using namespace pathbuild;

// Cuts toward zero to hundredths: 1.239 gives 123 and 1.23, -1.239 gives -1.23. A small negative
// value becomes integer 0 and so plain 0.0, which the bitwise hash of PathTrapVertexSlot relies
// on. The value must fit the integer once divided by 0.01.
double PathBuildTruncate(double value) {
    return (double)(int64_t)(value / 0.01) * 0.01;
}

const PathBuildStats& PathBuildLastStats() {
    return s_stats;
}

// Runs the stages in order: insertion, removal of flats, pruning, portals, writing; a failed stage
// skips the rest. The builder is deleted in either case, and a false result has been logged.
bool PathBuildMap(uint32_t stage, int mapIndex, uint32_t segmentCount, const PathSegment* segments,
                  uint32_t portalCount, const PathPortalDef* portalDefs, uint32_t startCount,
                  const PathBuildStart* starts, MapProgress* progress, PathSpanTable* spans,
                  TArray<uint8_t>* output) {
    Builder* builder = new Builder(mapIndex, segmentCount, spans);
    s_stats = PathBuildStats{};
    if (progress)
        MapProgressPush(progress, 0.8f);
    bool ok = builder->Insert(segmentCount, segments, progress);
    if (progress)
        MapProgressPop(progress);
    if (ok) {
        if (progress)
            MapProgressPush(progress, 0.1f);
        builder->RemoveFlat();
        auto lap = std::chrono::steady_clock::now();
        ok = builder->KeepReachable(startCount, starts);
        PathTrapLap(&lap, &s_stats.keepSeconds);
        if (progress)
            MapProgressPop(progress);
    }
    if (ok) {
        if (progress)
            MapProgressPush(progress, 0.1f);
        auto lap = std::chrono::steady_clock::now();
        ok = builder->CollectPortals(portalCount, portalDefs);
        PathTrapLap(&lap, &s_stats.portalSeconds);
        if (progress)
            MapProgressPop(progress);
    }
    // Counted after failures too, so the figures show how far the build came.
    s_stats.subsegments = (uint32_t)builder->subsegments.size();
    s_stats.flatPasses = builder->flatPasses;
    s_stats.flatRemoved = builder->flatRemoved;
    s_stats.liveTrapezoids = builder->liveCount;
    if (ok) {
        output->SetChunkSize(0x20000);
        auto lap = std::chrono::steady_clock::now();
        builder->releaseAsWritten = true;
        ok = builder->Write(stage, output);
        PathTrapLap(&lap, &s_stats.writeSeconds);
    }
    if (!ok)
        LogMsgA(LOG_DIAGNOSTIC, "Failed to build path map for map index %d", mapIndex);
    delete builder;
    return ok;
}
