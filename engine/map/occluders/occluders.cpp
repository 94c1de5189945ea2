// The map's occluders (occluders.h).
#include "engine/map/occluders/occluders.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"

namespace {

// Reads quads from a chunk or takes them one by one, and finds those whose centre lies within a
// fixed radius of an eye point. Adding only appends and marks the tree stale; the next gather or
// path request rebuilds it from the whole array. Tree nodes refer to occluders by index, so growth
// of the array does not break them. A gather copies the corners of the quads it finds into a
// buffer owned by the set and hands out a pointer into it.
constexpr uint32_t OCCLUDERS_MAGIC = 0x46554342;
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr unsigned QUAD_POINTS = 4;
constexpr unsigned POINT_BYTES = 12;
// Below this depth a node takes every further occluder that reaches it into
// a list of its own (tested one by one when the node is visited), so that
// occluders at one spot or in a row cannot make a chain as long as the set:
// building stays linear and the walks stay shallow.
constexpr uint32_t OCCLUDERS_MAX_DEPTH = 64;

struct Occluder {
    uint32_t id;
    MathVec3 points[QUAD_POINTS];
    MathVec3 centre;
    HGrModel debugModel;
};

// The slots fill in order: pivot 0, pivot 1, then the children. radius[i] is the largest distance
// from pivot i to a centre stored below child i, and it does not cover the pivot itself.
struct OccluderNode {
    int32_t pivots[2] = {-1, -1};  // occluder indexes
    float radius[2] = {0.0f, 0.0f};
    std::unique_ptr<OccluderNode> child[2];
    std::vector<int32_t> extra;  // at OCCLUDERS_MAX_DEPTH only
};

float DistanceSquared(const MathVec3& a, const MathVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

struct Occluders {
    std::vector<Occluder> occluders;
    std::unique_ptr<OccluderNode> root;
    bool rebuild = true;
    bool debug = false;
    uint32_t rebuilds = 0;
    // Cleared and refilled by each gather, so quads handed out earlier are valid only until the
    // next one.
    std::vector<MathVec3> gathered;  // four points per found occluder
};

namespace {

// Walks down from the node to the first free pivot, following the nearer pivot at each full node.
// With centres at x = 0, 100 and 90, the first two become the root's pivots; the third has squared
// distances 8100 and 100, so it goes to child 1 and radius[1] becomes 10.
void Insert(Occluders* set, OccluderNode* node, int32_t index) {
    const MathVec3& centre = set->occluders[index].centre;
    for (uint32_t depth = 0;; ++depth) {
        if (node->pivots[0] < 0) {
            ASSERT_TEXT(node->pivots[1] < 0, "m_planes[0]");
            node->pivots[0] = index;
            return;
        }
        if (node->pivots[1] < 0) {
            node->pivots[1] = index;
            return;
        }
        if (depth == OCCLUDERS_MAX_DEPTH) {
            node->extra.push_back(index);
            return;
        }
        const float d0 = DistanceSquared(centre, set->occluders[node->pivots[0]].centre);
        const float d1 = DistanceSquared(centre, set->occluders[node->pivots[1]].centre);
        // A tie goes to side 1. OccludersTreePath repeats this choice and must change with it, or
        // it would look in the wrong branch.
        const unsigned side = d0 < d1 ? 0 : 1;
        const float d = side == 0 ? d0 : d1;
        if (!node->child[side])
            node->child[side] = std::make_unique<OccluderNode>();
        // Compares squares so that the root is taken only when the radius grows. Each node passed
        // on the way down needs this update, as Gather prunes by it.
        if (node->radius[side] * node->radius[side] < d)
            node->radius[side] = std::sqrt(d);
        node = node->child[side].get();
    }
}

// Starts from an empty root, which an empty set keeps, so the walks have a node to begin at.
// Insertion follows array order, so the same order of adds gives the same tree.
void OccludersRebuild(Occluders* set) {
    set->root = std::make_unique<OccluderNode>();
    for (size_t i = 0; i < set->occluders.size(); ++i)
        Insert(set, set->root.get(), (int32_t)i);
    set->rebuild = false;
    ++set->rebuilds;
}

void Gather(Occluders* set, const OccluderNode* node, const MathVec3& eye) {
    constexpr float R = OCCLUDER_QUERY_RADIUS;
    for (unsigned side = 0; side < 2; ++side) {
        if (node->pivots[side] < 0)
            continue;
        const Occluder& pivot = set->occluders[node->pivots[side]];
        const float d = DistanceSquared(eye, pivot.centre);
        if (R * R >= d)
            set->gathered.insert(set->gathered.end(), pivot.points, pivot.points + QUAD_POINTS);
        // A centre within R of the eye and within radius of the pivot puts the pivot at most R +
        // radius from the eye, so a farther pivot rules out its whole child. This is tested even
        // if the pivot itself is out of range: with a radius of 50, a pivot at R + 30 can still
        // have matches below it.
        if (node->child[side] && std::sqrt(d) <= R + node->radius[side])
            Gather(set, node->child[side].get(), eye);
    }
    for (int32_t index : node->extra) {
        const Occluder& occluder = set->occluders[index];
        if (R * R >= DistanceSquared(eye, occluder.centre))
            set->gathered.insert(set->gathered.end(), occluder.points, occluder.points + QUAD_POINTS);
    }
}

// Returns false at the first malformed part, with the occluders read so far left in the set;
// OccludersImport then discards the whole set.
bool ReadOccluders(Occluders* set, const uint8_t* cursor, const uint8_t* end) {
    uint32_t magic, version;
    if (!MapChunkReadU32(&cursor, end, &magic) || magic != OCCLUDERS_MAGIC ||
        !MapChunkReadU32(&cursor, end, &version) || version != OCCLUDERS_VERSION)
        return false;
    uint16_t count;
    if (!MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) || !MapChunkReadU16(&cursor, end, &count))
        return false;
    set->occluders.reserve(set->occluders.size() + count);
    for (unsigned i = 0; i < count; ++i) {
        uint8_t pointCount;
        uint32_t id;
        const uint8_t* points;
        if (!MapChunkReadU8(&cursor, end, &pointCount) || !MapChunkReadU32(&cursor, end, &id))
            return false;
        // The graphics layer reads every occluder as a quad.
        if (pointCount != QUAD_POINTS) {
            LogMsg(LOG_WARNING, L"Occluders: occluder %u has %u points, not 4", id, (unsigned)pointCount);
            return false;
        }
        if (!MapChunkReadArray(&cursor, end, pointCount, POINT_BYTES, &points))
            return false;
        MathVec3 quad[QUAD_POINTS];
        // Copied because the points follow byte-sized fields and may be unaligned for floats. The
        // quad's size must equal the 4 * 12 = 48 bytes requested above.
        std::memcpy(quad, points, sizeof(quad));
        OccludersAdd(set, quad, id);
    }
    // The list must be followed by a readable record with tag 255, or the import fails even though
    // every occluder was read.
    return MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr);
}

}  // namespace

Occluders* OccludersCreate() {
    return new Occluders();
}

Occluders* OccludersImport(unsigned bytes, const void* data) {
    if (!data)
        return nullptr;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    Occluders* set = OccludersCreate();
    if (!ReadOccluders(set, cursor, cursor + bytes)) {
        OccludersDestroy(set);
        return nullptr;
    }
    return set;
}

void OccludersDestroy(Occluders* occluders) {
    delete occluders;
}

uint32_t OccludersAdd(Occluders* occluders, const MathVec3 (&points)[4], uint32_t id) {
    Occluder occluder{};
    occluder.id = id;
    MathVec3 sum{0.0f, 0.0f, 0.0f};
    for (unsigned i = 0; i < QUAD_POINTS; ++i) {
        occluder.points[i] = points[i];
        sum.x += points[i].x;
        sum.y += points[i].y;
        sum.z += points[i].z;
    }
    // The mean of the corners stands for the quad in all distance tests, so a large quad with a
    // corner near the eye is missed if its centre is out of range.
    occluder.centre = MathVec3{sum.x / QUAD_POINTS, sum.y / QUAD_POINTS, sum.z / QUAD_POINTS};
    occluders->occluders.push_back(occluder);
    occluders->rebuild = true;
    // The index stays valid for the life of the set, as occluders are only appended.
    return (uint32_t)occluders->occluders.size() - 1;
}

uint32_t OccludersCount(const Occluders* occluders) {
    return (uint32_t)occluders->occluders.size();
}

// The caller does not own the quads: they live in the set's buffer until the next gather or the
// set's destruction. With none found, the result is 0 and the pointer is null.
uint32_t OccludersGather(Occluders* occluders, const MathVec3& eye, const MathVec3 (**quads)[4]) {
    if (occluders->rebuild)
        OccludersRebuild(occluders);
    occluders->gathered.clear();
    Gather(occluders, occluders->root.get(), eye);
    const uint32_t count = (uint32_t)(occluders->gathered.size() / QUAD_POINTS);
    *quads = count ? reinterpret_cast<const MathVec3(*)[4]>(occluders->gathered.data()) : nullptr;
    return count;
}

void OccludersAddDebugModels(Occluders* occluders, TArray<HGrModel>* models) {
    if (!occluders->debug)
        return;
    for (const Occluder& occluder : occluders->occluders)
        if (occluder.debugModel)
            models->Add(HandleDuplicate(occluder.debugModel));  // the caller closes its list's entries
}

void OccludersToggleDisplay(Occluders*) {
    LogMsg(LOG_SEVERE, L"Occlusion plane rendering is only enabled for Dev. build versions.");
}

uint32_t OccludersRebuildCount(const Occluders* occluders) {
    return occluders->rebuilds;
}

// Retraces Insert's walk for an occluder: a digit for each child taken, then "p" and the pivot
// slot, or "x" for a node's extra list. The third centre in Insert's example gives "1p0". The
// index must be below the count, as it is not checked.
std::string OccludersTreePath(Occluders* occluders, uint32_t index) {
    if (occluders->rebuild)
        OccludersRebuild(occluders);
    std::string path;
    const OccluderNode* node = occluders->root.get();
    const MathVec3& centre = occluders->occluders[index].centre;
    for (uint32_t depth = 0; node; ++depth) {
        for (unsigned slot = 0; slot < 2; ++slot)
            if (node->pivots[slot] == (int32_t)index)
                return path + "p" + std::to_string(slot);
        // A node without a second pivot has no children, so the search ends here, before that
        // pivot's index is used below.
        if (node->pivots[1] < 0)
            return "";
        if (depth == OCCLUDERS_MAX_DEPTH)
            return path + "x";
        const float d0 = DistanceSquared(centre, occluders->occluders[node->pivots[0]].centre);
        const float d1 = DistanceSquared(centre, occluders->occluders[node->pivots[1]].centre);
        const unsigned side = d0 < d1 ? 0 : 1;
        path += side ? '1' : '0';
        node = node->child[side].get();
    }
    return "";
}
