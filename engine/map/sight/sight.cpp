// Line-of-sight data and query (sight.h).
//
// The chunk is used in place as loaded: three byte blocks (tree nodes,
// placements, models) read through memcpy. The import checks every offset,
// index and count the query will follow, so a query never reads outside a
// block and never walks a node twice.
#include "engine/map/sight/sight.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/sight/sight_int.h"

namespace {

// Finds whether a segment is blocked by convex solids and how far along it the nearest hit lies.
// SightQuery walks a tree that splits x and y in turn; Descend and DescendRadius pick the children
// to visit, and TestNode moves the segment into the space of each placement listed there and clips
// it against the solids that pass the flag and state checks. The smallest hit gathers in the
// caller's fraction. A query writes stamps and counters in the Sight, so two queries must not run
// on one object at once.
uint32_t SightReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float SightReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Whether the model at offset, with every solid and plane it names, lies
// inside the model bytes.
bool ModelValid(const std::vector<uint8_t>& models, uint32_t offset) {
    const size_t size = models.size();
    if (offset > size || size - offset < 4)
        return false;
    const uint32_t count = SightReadU32(&models[offset]);
    // Dividing the room left, rather than multiplying count, keeps a huge count from overflowing
    // past the check. With 100 bytes and offset 0, at most (100 - 4) / 4 = 24 solids fit.
    if (!count || count > (size - offset - 4) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Solid offsets count from the start of the model block, not from the model, so models can
        // share solids.
        const uint32_t solid = SightReadU32(&models[offset + 4 + 4 * i]);
        if (solid > size || size - solid < 8)
            return false;
        // A solid is its flags, its plane count, then 16 bytes per plane.
        const uint32_t planes = SightReadU32(&models[solid + 4]);
        if (!planes || planes > (size - solid - 8) / 16)
            return false;
    }
    return true;
}

// Whether the node bytes hold a tree: every node reached from the root lies
// inside with its index list, has both children or none, its children come
// after it, no node is reached twice, and every index is below count.
bool NodesValid(const std::vector<uint8_t>& nodes, uint32_t placementCount) {
    const size_t size = nodes.size();
    // No nodes at all is allowed: SightQuery returns before it would read the root.
    if (!size)
        return true;
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> stack = {0};
    while (!stack.empty()) {
        const uint32_t offset = stack.back();
        stack.pop_back();
        // The insert fails for an offset already seen, which also refuses two equal children.
        if (offset > size || size - offset < 16 || !seen.insert(offset).second)
            return false;
        const uint8_t* node = &nodes[offset];
        const uint32_t count = SightReadU32(node + 12);
        if (count > (size - offset - 16) / 4)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // TestNode uses these indices unchecked on the placements, stamps and states.
            if (SightReadU32(node + 16 + 4 * i) >= placementCount)
                return false;
        }
        const uint32_t child0 = SightReadU32(node), child1 = SightReadU32(node + 4);
        // The root sits at offset 0 and can't be a child, so 0 is free to mean no child. The query
        // looks at child0 alone and relies on both being present or absent.
        if (!child0 != !child1)
            return false;
        if (child0) {
            // Offsets that only grow on the way down rule out cycles.
            if (child0 <= offset || child1 <= offset)
                return false;
            stack.push_back(child0);
            stack.push_back(child1);
        }
    }
    return true;
}

// A placement's world-to-model rows.
struct Rows {
    // Three rows of four floats; the last column is the translation.
    float r[3][4];
};

Rows ReadRows(const uint8_t* placement) {
    Rows rows;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            rows.r[i][k] = SightReadF32(placement + 4 + 16 * i + 4 * k);
    return rows;
}

void ToModel(const Rows& rows, const float p[3], float out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float dot = rows.r[i][0] * p[0] + rows.r[i][1] * p[1] + rows.r[i][2] * p[2];
        out[i] = dot + rows.r[i][3];
    }
}

// Shifts the start distance when a crossing is worked out, so the fraction comes out a hair early.
// A float near 1 absorbs it, so it matters only for starts almost on a plane.
constexpr float SIGHT_EPSILON = 1e-8f;

// What stays the same through one walk of the tree; from, to and fraction are the caller's own
// arrays.
struct Query {
    Sight* sight;
    const float* from;
    const float* to;
    uint32_t mask;
    float radius;
    float* fraction;
};

void TestNode(Query& q, uint32_t offset) {
    Sight& s = *q.sight;
    const uint8_t* node = &s.nodes[offset];
    const uint32_t count = SightReadU32(node + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = SightReadU32(node + 16 + 4 * i);
        // A placement can be listed in several nodes. One test per query is enough, because the
        // test uses the whole segment and not the piece that reached this node.
        if (s.lastQuery[index] == s.queryCounter)
            continue;
        s.lastQuery[index] = s.queryCounter;
        const uint8_t* placement = &s.placements[index * SIGHT_PLACEMENT_BYTES];
        const Rows rows = ReadRows(placement);
        float p[3], e[3];
        ToModel(rows, q.from, p);
        ToModel(rows, q.to, e);
        const uint32_t model = SightReadU32(placement);
        const uint32_t solids = SightReadU32(&s.models[model]);
        const int32_t state = s.state[index];
        for (uint32_t k = 0; k < solids; ++k) {
            const uint8_t* solid = &s.models[SightReadU32(&s.models[model + 4 + 4 * k])];
            const uint32_t flags = SightReadU32(solid);
            // Only bits 4 and 8 choose solids, and one must be set in both the flags and the mask;
            // a mask of 3 finds nothing.
            if (!(flags & q.mask & 0xC))
                continue;
            // A solid tied to a state counts only while its placement is in that state. In the
            // starting state 0 only solids without these flags block; one with both flags never
            // does.
            if (((flags & SIGHT_SOLID_STATE_1) && state != 1) || ((flags & SIGHT_SOLID_STATE_2) && state != 2))
                continue;
            const uint32_t planeCount = SightReadU32(solid + 4);
            // The planes copied out of the (unaligned) model bytes.
            SightPlane local[32];
            // Solids of up to 32 planes, the local array's size, need no heap memory.
            std::vector<SightPlane> many;
            SightPlane* planes = local;
            if (planeCount > 32) {
                many.resize(planeCount);
                planes = many.data();
            }
            std::memcpy(planes, solid + 8, planeCount * sizeof(SightPlane));
            float hit;
            ++s.solidTests;
            const bool blocked = q.radius != 0.0f
                                     ? SightTestSolidRadius(planes, planeCount, p, e, q.radius, &hit)
                                     : SightTestSolid(planes, planeCount, p, e, &hit);
            // hit is set only when the test reports a block, so blocked must be checked first.
            if (blocked && hit < *q.fraction)
                *q.fraction = hit;
        }
    }
}

void Split(const float a[2], const float b[2], float t, float v, float s[2]) {
    // With t = -2 and v = 6 the crossing is at -2 / -8 = 0.25 of the way from a to b.
    const float f = t / (t - v);
    for (int k = 0; k < 2; ++k) {
        const float d = b[k] - a[k];
        const float step = f * d;
        s[k] = a[k] + step;
    }
}

// Visits the children the piece from a to b touches. Only x and y steer the walk; height matters
// first in the solid tests. The order of the children has no effect on the result, since the
// smallest fraction wins.
void Descend(Query& q, uint32_t offset, const float a[2], const float b[2], int axis) {
    const Sight& s = *q.sight;
    TestNode(q, offset);
    const uint8_t* node = &s.nodes[offset];
    const uint32_t child0 = SightReadU32(node), child1 = SightReadU32(node + 4);
    if (!child0)
        return;
    const float split = SightReadF32(node + 8);
    const float t = a[axis] - split, v = b[axis] - split;
    if (t > 0 && v > 0) {
        Descend(q, child1, a, b, axis ^ 1);
    } else if (t <= 0 && v <= 0) {
        // An end lying exactly on the split counts as child0's side.
        Descend(q, child0, a, b, axis ^ 1);
    } else {
        float m[2];
        Split(a, b, t, v, m);
        // t < v means a is on the low side, so child0 gets the part up to the crossing and child1
        // the rest.
        if (t < v) {
            Descend(q, child0, a, m, axis ^ 1);
            Descend(q, child1, m, b, axis ^ 1);
        } else {
            Descend(q, child0, m, b, axis ^ 1);
            Descend(q, child1, a, m, axis ^ 1);
        }
    }
}

void DescendRadius(Query& q, const float a[2], const float b[2]) {
    const Sight& s = *q.sight;
    uint32_t offset = 0;
    int axis = 0;
    for (;;) {
        TestNode(q, offset);
        const uint8_t* node = &s.nodes[offset];
        const uint32_t child0 = SightReadU32(node), child1 = SightReadU32(node + 4);
        if (!child0)
            return;
        const float split = SightReadF32(node + 8);
        const float t = a[axis] - split, v = b[axis] - split;
        // While the whole segment keeps clear of the split by the radius, one child is enough:
        // with radius 2, distances 3 and 5 go on to child1 alone.
        if (t > q.radius && v > q.radius) {
            offset = child1;
        } else if (t <= -q.radius && v <= -q.radius) {
            offset = child0;
        } else {
            float m[2];
            Split(a, b, t, v, m);
            if (t < v) {
                Descend(q, child0, a, m, axis ^ 1);
                Descend(q, child1, m, b, axis ^ 1);
            } else {
                Descend(q, child0, m, b, axis ^ 1);
                Descend(q, child1, a, m, axis ^ 1);
            }
            return;
        }
        axis ^= 1;
    }
}

// Steps 4 to 6 of the plain test, shared with the radius test.
bool Conclude(float enter, float leave, bool endOutside, float* fraction) {
    // Leaving before entering means the segment passes the solid by, unless its end is inside.
    if (enter >= leave && endOutside)
        return false;
    // Still -1 when no plane was crossed inwards. A start outside by less than the epsilon can
    // give a slightly negative value, which becomes 0.
    if (!(enter > -1.0f))
        return false;
    *fraction = enter > 0.0f ? enter : 0.0f;
    return true;
}

}  // namespace

// Clips the segment against each plane in turn, the positive side being outside. For a slab from x
// = 2 to 4 and a segment from x = 0 to 10, the near plane has t = 2, u = -8 and sets enter to 0.2,
// the far one has t = -4, u = 6 and sets leave to 0.4, so the result is 0.2. fraction is written
// only when the answer is true.
bool SightTestSolid(const SightPlane* planes, uint32_t count, const float p[3], const float q[3], float* fraction) {
    float enter = -1.0f, leave = 1.0f;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < count; ++i) {
        const SightPlane& n = planes[i];
        const float dp = n.nx * p[0] + n.ny * p[1] + n.nz * p[2];
        const float dq = n.nx * q[0] + n.ny * q[1] + n.nz * q[2];
        const float t = dp + n.d, u = dq + n.d;
        // Both ends outside one plane: a convex solid can't reach the segment.
        if (t > 0 && u > 0)
            return false;
        if (t > 0)
            startOutside = true;
        if (u > 0)
            endOutside = true;
        if (t < 0 && u < 0)
            continue;
        if (t > u) {
            const float f = (t - SIGHT_EPSILON) / (t - u);
            if (f > enter)
                enter = f;
        } else {
            // A segment lying in the plane has t = u = 0; the division then gives infinity, and
            // leave stays as it is.
            const float f = (t + SIGHT_EPSILON) / (t - u);
            if (f < leave)
                leave = f;
        }
    }
    // A solid doesn't block a segment that starts inside it.
    if (!startOutside)
        return false;
    return Conclude(enter, leave, endOutside, fraction);
}

bool SightTestSolidRadius(const SightPlane* planes, uint32_t count, const float p[3], const float q[3], float radius,
                          float* fraction) {
    float enter = -1.0f, leave = 1.0f;
    bool startOutside = false, endOutside = false;
    const float dir[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    for (uint32_t i = 0; i < count; ++i) {
        const SightPlane& n = planes[i];
        // Moves the plane outwards by the radius. A face at x = 2 with radius 1 is met at x = 1,
        // so a segment from x = 0 to 10 enters at 0.1 instead of 0.2.
        const float d = n.d - radius;
        const float dp = n.nx * p[0] + n.ny * p[1] + n.nz * p[2];
        const float dq = n.nx * q[0] + n.ny * q[1] + n.nz * q[2];
        const float t = dp + d, u = dq + d;
        if (t > 0 && u > 0)
            return false;
        if (t > 0)
            startOutside = true;
        if (u > 0)
            endOutside = true;
        const float facing = n.nx * dir[0] + n.ny * dir[1] + n.nz * dir[2];
        // Planes the segment runs along or away from have marked the ends above and give no
        // crossing.
        if (facing >= 0)
            continue;
        if (t < 0 && u < 0)
            continue;
        if (t > u) {
            const float f = (t - SIGHT_EPSILON) / (t - u);
            if (f > enter)
                enter = f;
        } else {
            const float f = (t + SIGHT_EPSILON) / (t - u);
            if (f < leave)
                leave = f;
        }
    }
    if (!startOutside || !count) {
        // Unlike the plain test, a start already within the widened planes blocks at once, with
        // fraction 0.
        if (radius > 0) {
            *fraction = 0.0f;
            return true;
        }
        return false;
    }
    return Conclude(enter, leave, endOutside, fraction);
}

// Starts without nodes, so SightQuery on it finds nothing.
Sight* SightCreate(const uint32_t guid[4], const MapParams* params) {
    Sight* sight = new Sight();
    std::memcpy(sight->guid, guid, sizeof(sight->guid));
    sight->rect[0] = params->x0;
    sight->rect[1] = params->y0;
    sight->rect[2] = params->x1;
    sight->rect[3] = params->y1;
    return sight;
}

Sight* SightImportData(unsigned bytes, const void* data) {
    ASSERT_TEXT(data || !bytes, "bloatData || !bloatDataLength");
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    // The length is checked first, as the two reads need 8 bytes.
    if (bytes < 8 || SightReadU32(cursor) != SIGHT_MAGIC || SightReadU32(cursor + 4) != SIGHT_VERSION)
        return nullptr;
    cursor += 8;
    std::vector<uint8_t>* blocks[3];
    Sight* sight = new Sight();
    blocks[0] = &sight->nodes;
    blocks[1] = &sight->placements;
    blocks[2] = &sight->models;
    for (uint32_t tag = 0; tag < 3; ++tag) {
        uint32_t count = 0;
        if (!MapChunkRead(MAP_STAGE_BLOAT, &cursor, end, tag, &count)) {
            delete sight;
            return nullptr;
        }
        // The bytes are copied, so the caller's buffer isn't needed after the import.
        blocks[tag]->assign(cursor, cursor + count);
        cursor += count;
    }
    uint32_t endCount = 0;
    const bool ended = MapChunkRead(MAP_STAGE_BLOAT, &cursor, end, 255, &endCount);
    const size_t placementCount = sight->placements.size() / SIGHT_PLACEMENT_BYTES;
    bool valid = ended && sight->placements.size() % SIGHT_PLACEMENT_BYTES == 0 &&
                 NodesValid(sight->nodes, static_cast<uint32_t>(placementCount));
    std::unordered_set<uint32_t> modelsSeen;
    for (size_t i = 0; valid && i < placementCount; ++i) {
        const uint32_t model = SightReadU32(&sight->placements[i * SIGHT_PLACEMENT_BYTES]);
        // Many placements can share a model; each model offset is checked once.
        if (modelsSeen.insert(model).second && !ModelValid(sight->models, model))
            valid = false;
    }
    if (!valid) {
        delete sight;
        return nullptr;
    }
    for (size_t i = 0; i < placementCount; ++i) {
        int32_t id;
        std::memcpy(&id, &sight->placements[i * SIGHT_PLACEMENT_BYTES + 52], 4);
        // -1 marks a placement without an id. When an id repeats, emplace keeps the first
        // placement, and SightSetState reaches only that one.
        if (id != -1)
            sight->ids.emplace(id, static_cast<uint32_t>(i));
    }
    // No query runs under stamp 0, so at first every placement counts as untested.
    sight->lastQuery.assign(placementCount, 0);
    sight->state.assign(placementCount, 0);
    return sight;
}

void SightDestroy(Sight* sight) {
    delete sight;
}

// Returns true when something blocks the segment before its end, with fraction the share of the
// way to the nearest hit, or 1 if there is none. Without nodes it returns before fraction is
// written.
bool SightQuery(Sight* sight, const float from[3], const float to[3], uint32_t mask, float* fraction, float radius) {
    ASSERT_TEXT(sight, "sight");
    if (sight->nodes.empty())
        return false;
    if (!mask)
        mask = SIGHT_MASK_DEFAULT;
    *fraction = 1.0f;
    // Stamps left from before the wrap could equal a new counter value, and TestNode would then
    // skip placements it hasn't tested.
    if (++sight->queryCounter == 0) {
        // After 2^32 queries the stamps start over.
        sight->lastQuery.assign(sight->lastQuery.size(), 0);
        sight->queryCounter = 1;
    }
    Query q = {sight, from, to, mask, radius, fraction};
    if (radius > 0)
        DescendRadius(q, from, to);
    else
        Descend(q, 0, from, to, 0);
    return *fraction < 1.0f;
}

void SightSetState(Sight* sight, int32_t id, int32_t value) {
    ASSERT_TEXT(sight, "sight");
    const auto found = sight->ids.find(id);
    // Unknown ids are ignored. Solids look for the values 1 and 2; any other value turns off both
    // kinds of state solid.
    if (found != sight->ids.end())
        sight->state[found->second] = value;
}
