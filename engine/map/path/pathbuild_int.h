// The path-map builder's internal state, shared by its passes
// (pathtrap.cpp, pathportal.cpp, pathwrite.cpp) and their tests.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/rtl/spare.h"
#include "engine/map/path/pathbuild.h"

namespace pathbuild {

constexpr double LEVEL = 0.01;
constexpr uint16_t NO_PORTAL = 0xFFFF;
constexpr uint32_t NO_VERTEX = 0xFFFFFFFF;
constexpr uint32_t MAX_PORTAL_TRAPEZOIDS = 1024;
// Beyond this a coordinate cannot be truncated to 0.01 in 64 bits; map
// coordinates stay far inside it.
constexpr double MAX_COORDINATE = 1.0e12;

enum : uint8_t { X_NODE = 0, Y_NODE = 1, SINK_NODE = 2 };
enum : int { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

inline bool Level(double a, double b) {
    return (a > b ? a - b : b - a) <= LEVEL;
}

// A piece of an input segment between two of its split points, with the
// vertices of its ends.
struct Subsegment : PathSegment {
    uint32_t vertex[2];  // start, end
};

struct Node;

struct Trapezoid {
    int32_t index;  // assigned by the writer
    uint32_t mark;  // search stamp
    Trapezoid* above[2];
    Trapezoid* below[2];
    uint16_t portalLeft, portalRight;
    uint8_t portalCleared;  // bit per side: the side lost its portal to a paired span
    const Subsegment* left;
    const Subsegment* right;
    double topXLeft, topXRight;
    double topX, topY;  // the top point
    double bottomXLeft, bottomXRight;
    double bottomX, bottomY;  // the bottom point
    Node* sink;
    Trapezoid* prev;  // the live list, in creation order
    Trapezoid* next;
};

// Point location visits millions of these: they are kept at 48 bytes.
struct Node {
    uint8_t type;
    bool kept;
    bool removable;
    bool numbered;  // the writer's: set while numbering, cleared while writing
    // A pass stamp; once the writer has numbered the nodes, the node's
    // number in the written map.
    uint32_t mark;
    union {
        Trapezoid* trapezoid;       // sink
        const Subsegment* segment;  // X node: one of the builder's subsegments
        uint32_t vertex;            // Y node: the split point's vertex
    };
    double x, y;     // Y node
    Node* child[2];  // Y: above, below; X: left, right
};
static_assert(sizeof(Node) <= 48, "a node grew");

// A vertex of the written map: a point truncated to the level grid.
struct Vertex {
    double x, y;
};

struct TagList {
    std::vector<Trapezoid*> items;  // head first
};

struct PortalDef {
    uint16_t otherMap;
    uint16_t key;
    uint8_t sides;
    TagList list[2];
    uint32_t count;  // resolved side
    uint32_t first;
};

class Builder {
public:
    Builder(int mapIndex, uint32_t segmentCount, PathSpanTable* spans);
    ~Builder();

    // Steps 1 and 2: the decomposition of every segment in order. False when
    // the input cannot be decomposed (the error flag is set).
    bool Insert(uint32_t segmentCount, const PathSegment* segments, MapProgress* progress);
    // Step 3: repeated flat removal.
    void RemoveFlat();
    // Step 4: keep what the start points reach; false when nothing is kept.
    bool KeepReachable(uint32_t startCount, const PathBuildStart* starts);
    // Step 5 (pathportal.cpp).
    bool CollectPortals(uint32_t portalCount, const PathPortalDef* portals);
    // The ten records (pathwrite.cpp); false when the error flag is set.
    bool Write(uint32_t stage, TArray<uint8_t>* output);

    Trapezoid* Locate(double x, double y) const;
    // The portal on a side (SIDE_LEFT, SIDE_RIGHT), NO_PORTAL when none.
    uint16_t PortalOf(const Trapezoid* t, int side) const;
    Trapezoid* ClipToPairedPortal(int side, Trapezoid* t);
    bool ResolveSide(uint32_t def, int side);
    bool Fail(const char* what);

    // Splits t at a point of its y range; the pieces are returned.
    bool SplitAt(Trapezoid* t, double x, double y, Trapezoid** upper, Trapezoid** lower);
    // The index of the vertex at a point (truncated to the level grid),
    // added when new.
    uint32_t AddVertex(double x, double y);
    void FreeTrapezoid(Trapezoid* t);

    int mapIndex;
    bool error = false;
    const char* failure = nullptr;
    PathSpanTable* spans;
    std::vector<PathBuildStart> starts;
    std::vector<PortalDef> portals;
    std::vector<Trapezoid*> portalRefs;
    std::vector<Trapezoid*> clipQueue;
    Node* root = nullptr;
    Trapezoid* liveHead = nullptr;
    Trapezoid* liveTail = nullptr;
    uint32_t liveCount = 0;
    uint32_t nodeCount = 0;
    uint32_t stamp = 0;
    std::vector<Vertex> vertices;
    // Open addressing over the vertices: each slot holds a vertex index + 1
    // (0: empty); the table is at most half full.
    std::vector<uint32_t> vertexSlots;
    // At most twice the segment count; the nodes and trapezoids point into
    // it, and a deque keeps them valid without reserving the whole bound.
    std::deque<Subsegment> subsegments;
    uint32_t subsegmentCapacity;
    uint32_t flatPasses = 0;
    uint32_t segmentsInserted = 0;  // by the last Insert
    uint32_t flatRemoved = 0;
    // Write frees the nodes, subsegments and trapezoids as soon as their
    // records are written (the builder is then good for nothing else).
    bool releaseAsWritten = false;

    Trapezoid* NewTrapezoid();
    Node* NewNode(uint8_t type);
    void FreeNode(Node* n);
    bool FlatPass();

private:
    bool InsertSubsegment(const Subsegment* s);
    // InsertSubsegment's lists, kept between calls.
    std::vector<Trapezoid*> m_crossed, m_leftPieces, m_rightPieces;
    CSpareAlloc m_trapezoidPool;
    CSpareAlloc m_nodePool;
};

// The x of a side segment at y (the point's own x when the segment is
// level, -inf/+inf without a segment on the left/right).
double SideX(const Subsegment* s, double y, double pointX, int side);

}  // namespace pathbuild
