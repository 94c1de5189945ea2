// The segment split tree: a partition of the plane by the lines of the
// segments stored so far, which tells where a new segment meets them
// (crossings, end points on it, collinear overlaps). Every comparison is
// exact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/rtl/spare.h"
#include "engine/map/path/pathbuild.h"

namespace {

// A node holds a stored segment, whose line parts the plane: front is the side to the left of its
// direction, back the side to the right. One node can be the child of several parents, so the
// structure is a graph without cycles rather than a strict tree.
struct BspNode {
    PathSegment segment;
    bool portal;
    uint32_t mark;  // the last query that visited it
    BspNode* front;
    BspNode* back;
};

// A stretch of the queried segment already covered by collinear stored ones, in the segment's
// parameter: 0 is its start, 1 its end, and values beyond both can occur.
struct Range {
    double start, end;
};

}  // namespace

// The vectors are scratch space kept between queries to reuse their memory, so a tree serves one
// query at a time.
struct PathBsp {
    int mapIndex;
    BspNode* root = nullptr;
    CSpareAlloc nodePool;
    std::vector<Range> ranges;          // sorted by start, overlaps merged
    std::vector<BspNode**> stack;       // slots to visit
    std::vector<BspNode**> emptySlots;  // missing children the segment enters
    std::vector<PathSplit> work;
    uint32_t query = 0;
};

PathBsp* PathBspCreate(int mapIndex) {
    PathBsp* tree = new PathBsp;
    tree->mapIndex = mapIndex;
    tree->work.reserve(16);
    return tree;
}

void PathBspDestroy(PathBsp* tree) {
    // Nodes may hang in several slots; the pool holds every one of them.
    delete tree;
}

namespace {

// Needs a <= b. Ranges that overlap or touch the new one are absorbed into it: [0.3, 0.5] added to
// [0.1, 0.3] and [0.6, 0.8] gives [0.1, 0.5] and [0.6, 0.8].
void AddRange(std::vector<Range>* ranges, double a, double b) {
    Range r{a, b};
    auto it = ranges->begin();
    while (it != ranges->end() && it->end < r.start)
        ++it;
    auto first = it;
    while (it != ranges->end() && it->start <= r.end) {
        r.start = std::min(r.start, it->start);
        r.end = std::max(r.end, it->end);
        ++it;
    }
    it = ranges->erase(first, it);
    ranges->insert(it, r);
}

// The exact comparison finds its entries because t is 0.0 or 1.0 here, the literals the query
// seeds its list with. A cleared isNew says that a stored segment already ends at this point.
void ClearBit(std::vector<PathSplit>* work, double t) {
    for (PathSplit& s : *work)
        if (s.t == t)
            s.isNew = false;
}

bool SamePoint(double ax, double ay, double bx, double by) {
    return ax == bx && ay == by;
}

}  // namespace

// Gives the ascending cut parameters of the segment and stores the stretch between the first and
// the last. A fully covered segment leaves splits empty, *clipped untouched and adds no node. The
// vector must be end minus start and not zero, as the collinear case divides by it.
void PathBspSplitSegment(PathBsp* tree, const PathSegment& segment, PathSegment* clipped,
                         std::vector<PathSplit>* splits) {
    splits->clear();
    const double sx = segment.startX, sy = segment.startY;
    const double vx = segment.vectorX, vy = segment.vectorY;
    const double ex = segment.endX, ey = segment.endY;
    if (!tree->root) {
        BspNode* node = static_cast<BspNode*>(tree->nodePool.Alloc(sizeof(BspNode), "PathBsp"));
        node->segment = segment;
        node->portal = segment.portal != 0xFFFF;
        node->front = node->back = nullptr;
        node->mark = 0;
        tree->root = node;
        splits->push_back({0.0, true, false});
        splits->push_back({1.0, true, false});
        if (clipped)
            *clipped = segment;
        return;
    }

    std::vector<Range>& ranges = tree->ranges;
    std::vector<PathSplit>& work = tree->work;
    ranges.clear();
    work.clear();
    work.push_back({0.0, true, false});
    work.push_back({1.0, true, false});
    tree->emptySlots.clear();
    tree->stack.clear();
    tree->stack.push_back(&tree->root);
    // A node can hang in several slots; one visit per query gives the same
    // answer as many.
    const uint32_t query = ++tree->query;

    while (!tree->stack.empty()) {
        // The walk carries the addresses of child pointers, not nodes, so that a null child found
        // here can be filled in once the final piece is known.
        BspNode** slot = tree->stack.back();
        tree->stack.pop_back();
        BspNode* node = *slot;
        if (!node) {
            tree->emptySlots.push_back(slot);
            continue;
        }
        if (node->mark == query)
            continue;
        node->mark = query;
        const PathSegment& n = node->segment;
        const double wx = n.vectorX, wy = n.vectorY;
        // With q from the new start to the node's start, the lines meet at a along the new segment
        // and b along the stored one. New (0,0)+(4,0) against (1,1)+(0,-2): d = -8, a = 0.25, b =
        // 0.5, the point (1,0). A d of zero means parallel.
        const double d = vx * wy - vy * wx;
        bool both = false;
        if (d == 0.0) {
            if ((n.endX - sx) * vy == (n.endY - sy) * vx) {
                if (SamePoint(sx, sy, n.startX, n.startY) || SamePoint(sx, sy, n.endX, n.endY))
                    ClearBit(&work, 0.0);
                if (SamePoint(ex, ey, n.startX, n.startY) || SamePoint(ex, ey, n.endX, n.endY))
                    ClearBit(&work, 1.0);
                double ta, tb;
                // Dividing by the larger component avoids a zero divisor on upright or level
                // segments. From (0,0) to (10,0), a stored piece from x 4 to 7 gives ta 0.4 and tb
                // 0.7.
                if (std::fabs(vy) >= std::fabs(vx)) {
                    ta = (n.startY - sy) / vy;
                    tb = (n.endY - sy) / vy;
                } else {
                    ta = (n.startX - sx) / vx;
                    tb = (n.endX - sx) / vx;
                }
                if (ta > tb)
                    std::swap(ta, tb);
                if (ta > 0.0 && ta < 1.0)
                    work.push_back({ta, false, false});
                if (tb > 0.0 && tb < 1.0)
                    work.push_back({tb, false, false});
                if (tb > 0.0 && ta < 1.0)
                    AddRange(&ranges, ta, tb);
            }
        } else {
            const double qx = n.startX - sx, qy = n.startY - sy;
            double a = (qx * wy - qy * wx) / d;
            double b = (qx * vy - qy * vx) / d;
            // Shared end points meet exactly where the division may round
            // past them (a crossing a hair inside would cut off a piece of
            // no length).
            const bool startOnStart = SamePoint(sx, sy, n.startX, n.startY);
            const bool startOnEnd = SamePoint(sx, sy, n.endX, n.endY);
            const bool endOnStart = SamePoint(ex, ey, n.startX, n.startY);
            const bool endOnEnd = SamePoint(ex, ey, n.endX, n.endY);
            if (startOnStart || startOnEnd) {
                a = 0.0;
                b = startOnStart ? 0.0 : 1.0;
            } else if (endOnStart || endOnEnd) {
                a = 1.0;
                b = endOnStart ? 0.0 : 1.0;
            }
            if ((a == 0.0 || a == 1.0) && (b == 0.0 || b == 1.0))
                ClearBit(&work, a);
            if (a > 0.0 && a < 1.0) {
                // At an end of the stored segment the point exists already; strictly inside both,
                // the crossing makes a new one.
                if (b == 0.0 || b == 1.0)
                    work.push_back({a, false, false});
                else if (b > 0.0 && b < 1.0)
                    work.push_back({a, true, false});
                both = true;
            }
        }
        if (!both) {
            const double s0 = wy * (sx - n.startX) - wx * (sy - n.startY);
            const double s1 = wy * (ex - n.startX) - wx * (ey - n.startY);
            if (s0 < 0.0 && s1 < 0.0) {
                tree->stack.push_back(&node->front);
                continue;
            }
            if (s0 > 0.0 && s1 > 0.0) {
                tree->stack.push_back(&node->back);
                continue;
            }
        }
        // A segment that crosses the line, lies on it or touches it with an end goes down both
        // sides.
        tree->stack.push_back(&node->back);
        tree->stack.push_back(&node->front);
    }

    // Touching ranges were merged, so full cover shows as a single range.
    for (const Range& r : ranges)
        if (r.start <= 0.0 && r.end >= 1.0)
            return;

    std::stable_sort(work.begin(), work.end(),
                     [](const PathSplit& a, const PathSplit& b) { return a.t < b.t; });
    for (const PathSplit& s : work) {
        bool inside = false;
        // Cuts strictly inside a covered stretch are dropped; its borders stay, as pieces begin
        // and end there.
        for (const Range& r : ranges)
            if (r.start < s.t && s.t < r.end) {
                inside = true;
                break;
            }
        if (inside)
            continue;
        // Several stored segments can cut at one point, which counts as new only if none of them
        // ends there.
        if (!splits->empty() && splits->back().t == s.t) {
            splits->back().isNew = splits->back().isNew && s.isNew;
            continue;
        }
        splits->push_back(s);
    }
    // A piece between two kept splits that lies within one range is on an
    // earlier segment already.
    for (size_t i = 0; i + 1 < splits->size(); ++i) {
        const double a = (*splits)[i].t, b = (*splits)[i + 1].t;
        for (const Range& r : ranges)
            if (r.start <= a && b <= r.end) {
                (*splits)[i].coveredToNext = true;
                break;
            }
    }
    if (splits->size() < 2) {
        splits->clear();
        return;
    }

    const double t0 = splits->front().t, t1 = splits->back().t;
    PathSegment piece = segment;
    piece.startX = sx + t0 * vx;
    piece.startY = sy + t0 * vy;
    piece.endX = sx + t1 * vx;
    piece.endY = sy + t1 * vy;
    if (t0 == 0.0) {
        piece.startX = sx;
        piece.startY = sy;
    }
    // sx + 1.0 * vx can round away from ex, and later queries compare end points exactly.
    if (t1 == 1.0) {
        piece.endX = ex;
        piece.endY = ey;
    }
    piece.vectorX = piece.endX - piece.startX;
    piece.vectorY = piece.endY - piece.startY;
    if (clipped)
        *clipped = piece;
    if (!tree->emptySlots.empty()) {
        BspNode* node = static_cast<BspNode*>(tree->nodePool.Alloc(sizeof(BspNode), "PathBsp"));
        node->segment = piece;
        node->portal = segment.portal != 0xFFFF;
        node->front = node->back = nullptr;
        node->mark = 0;
        for (BspNode** slot : tree->emptySlots)
            *slot = node;
    }
}
