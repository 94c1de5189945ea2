// Mesh reduction by edge collapse: the topology of vertex-, edge- and
// face-uses, quadric and texture costs, weld-group copies and the collapse
// loop.
#include "engine/services/meshreduce/meshreduce.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "base/rtl/priq.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/services/meshreduce/meshreduce_int.h"

namespace {

// Simplifies an indexed triangle mesh by moving edge endpoints onto their neighbours, cheapest
// edge first, and hands back indices into the same vertex array. Run checks the input, takes the
// scope and builds a Reducer, whose constructor links all records and sums the vertex costs; Lock,
// Reduce and Output must then follow in that order. Inside Reduce, Evaluate prices an edge,
// WeldCopies gathers its twins, Collapse removes triangles, and Merge moves the leftover uses and
// prices the edges around the target again. Records point at each other with raw pointers into
// arrays that keep their size. The busy flag, owner thread, visit stamp and scratch list are
// process-wide, which is why calls may not overlap.
std::atomic<bool> s_busy;
// A default-constructed id means that no thread has claimed the code yet. The first call stores
// its own id, and the destructor below leaves it in place, so later calls have to come from that
// same thread.
std::atomic<std::thread::id> s_owner;

}  // namespace

IMeshReduceScope::IMeshReduceScope() {
    ASSERT_TEXT(!s_busy.exchange(true), "mesh reduction runs one call at a time");
    std::thread::id none;
    const std::thread::id self = std::this_thread::get_id();
    // On failure the exchange writes the stored owner into none, so the next test tells a repeat
    // call by the owner from a call by another thread.
    if (!s_owner.compare_exchange_strong(none, self)) {
        if (none != self) {
            s_busy = false;
            ErrReportAssertion("mesh reduction runs on one thread", __FILE__, __LINE__);
        }
    }
}

IMeshReduceScope::~IMeshReduceScope() {
    s_busy = false;
}

namespace {

// The cost of an edge whose ends are both pinned. The queue puts lower values first, so once this
// value reaches the top, nothing behind it can collapse either.
constexpr float INF = std::numeric_limits<float>::infinity();

enum : uint32_t {
    EDGE_BORDER = 0x2,
    EDGE_SEAM = 0x4,
};

// The visit stamp that marks records already walked, shared by every
// reduction.
uint32_t s_stamp;

// Increments before returning, so the first stamp is 1 and fresh records, whose stamp is 0, count
// as not visited. Starting a new walk needs no pass to clear old marks.
uint32_t NextStamp() {
    return ++s_stamp;
}

// sqrt by the table, with 0 (and anything not above it) giving 0.
float FastSqrt(float v) {
    // The negated comparison also catches NaN, which a test for v <= 0 would let through to the
    // table.
    if (!(v > 0))
        return 0;
    MathFastSqrt(&v);
    return v;
}

// Has no guard of its own: the argument must be above 0, which TexArea tests before calling.
float FastRecipSqrt(float v) {
    MathFastRecipSqrt(&v);
    return v;
}

// The upper triangle of a symmetric 4 x 4 matrix (xx, xy, xz, x, yy, yz, y,
// zz, z, 1) and the summed area of its planes.
struct Quadric {
    float q[10];
    float weight;

    // Quadrics add term by term, so one sum gives the total of all its planes' weighted squared
    // distances without keeping the planes themselves.
    void Add(const Quadric& o) {
        for (int i = 0; i < 10; ++i)
            q[i] += o.q[i];
        weight += o.weight;
    }
};

// With a unit normal, p' Q p is w times the squared distance of p from the plane. Plane z = 1 (c =
// 1, d = -1) with w = 2 stores zz = 2, z = -2 and 1 = 2; a point at z = 4 gives 32 - 16 + 2 = 18,
// which is 2 * 3^2.
Quadric PlaneQuadric(const MathPlane& p, float w) {
    const float a = p.nx, b = p.ny, c = p.nz, d = p.d;
    return Quadric{{a * a * w, a * b * w, a * c * w, a * d * w, b * b * w, b * c * w, b * d * w,
                    c * c * w, c * d * w, d * d * w},
                   w};
}

// sqrt(|p' Q p| / weight).
float QuadricError(const Quadric& Q, const MathVec3& p) {
    const float* q = Q.q;
    const float x = p.x, y = p.y, z = p.z;
    // Terms off the diagonal count twice because only the upper triangle is stored. Rounding can
    // push a sum near zero slightly negative, hence the fabs before the root.
    const float e = q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x +
                    q[4] * y * y + 2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z +
                    q[9];
    // A vertex without triangle area has weight 0; the early return avoids dividing by it.
    if (!(Q.weight > 0))
        return 0;
    return FastSqrt(std::fabs(e) / Q.weight);
}

struct Vertex;
struct EdgeUse;
struct FaceUse;
struct Edge;
struct Face;

// A weld group: its members' vertex indices.
struct Group {
    // The members pointer refers into the caller's sharedLists, so the adjacency must stay alive
    // and unchanged as long as the Reducer does.
    uint32_t count;
    const uint16_t* members;
};

// One end of an edge use, stored inside that EdgeUse. The ring runs through all uses at a vertex,
// and eu leads back from there to the triangle.
struct VertexUse {
    Vertex* vPtr = nullptr;
    EdgeUse* eu = nullptr;
    TLink<VertexUse> link;  // in the vertex's ring
};

// The index, position and texture coordinates stay fixed for the whole run, while quadric and tex
// grow as other vertices merge in. A vertex that has been merged away keeps its record but has an
// empty ring.
struct Vertex {
    float tex[4] = {};  // w, w u, w v, w (u^2 + v^2)
    uint32_t index = 0;
    // Set on the listed vertex alone; Evaluate looks through the weld group, so one locked copy
    // holds all of them.
    bool locked = false;
    MathVec3 pos{};
    Quadric quadric{};
    const Group* shared = nullptr;
    LIST_DECLARE(VertexUse, link) uses;
};

// One directed side of one triangle. The Edge it hangs on is undirected and shared by the uses
// that join the same two vertices, whichever way they run.
struct EdgeUse {
    Edge* edge = nullptr;
    VertexUse vuPtr[2];  // start and end corner
    FaceUse* fu = nullptr;
    TLink<EdgeUse> link;  // in the edge's ring
};

struct FaceUse {
    Face* face = nullptr;
    // The start vertex of eu[k] is corner k. Acceptable, Merge and Output read the corners this
    // way, so both ends of each use must be updated when a vertex moves.
    EdgeUse* eu[3] = {};  // in corner order
    // False once the triangle has been removed. The record stays in its array, so this flag is
    // what keeps Output and the destructor from touching it again.
    bool attached = false;
    uint32_t stamp = 0;
    TLink<FaceUse> link;  // in the face's ring
};

class EdgePriority : public TPriority<Edge, EdgePriority> {
public:
    // A smaller value ranks higher, so the top of the queue is the cheapest edge.
    bool IsPriorityHigher(const EdgePriority& other) const { return value < other.value; }
    float value = 0;
};

// An edge in the table has at least one use: GetEdge's callers link one at once, and
// DetachFromEdge releases the edge with its last. Evaluate and WeldCopies rely on this when they
// read the first use without a search.
struct Edge : THashKeyVal<uint32_t> {
    THashLink<Edge> hashLink;
    EdgePriority priority;
    uint32_t flags = 0;
    // The endpoint that would move; the other one stays. Evaluate picks it, and WeldCopies
    // overrides it on the copies of a chosen edge.
    Vertex* collapseVertex = nullptr;
    LIST_DECLARE(EdgeUse, link) uses;
    // GetEdge does not reset this on a recycled record. An old stamp is harmless because each walk
    // takes a new number.
    uint32_t stamp = 0;
    Edge* nextFree = nullptr;
};

// The unordered corner triple: (largest << 16 | smallest, middle << 8),
// hashed by the XOR of the two words.
struct FaceKey {
    uint32_t w0 = 0, w1 = 0;
    uint32_t GetHash() const { return w0 ^ w1; }
    bool operator==(const FaceKey& o) const { return w0 == o.w0 && w1 == o.w1; }
};

struct Face : FaceKey {
    THashLink<Face> hashLink;
    LIST_DECLARE(FaceUse, link) uses;
    Face* nextFree = nullptr;
};

// Both directions give the same key, the smaller index in the high half: (7, 3) and (3, 7) both
// give 0x00030007. Indices must fit in 16 bits.
uint32_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? (a << 16) | b : (b << 16) | a;
}

// Three compare-and-swap steps sort the corners, so the winding and the starting corner do not
// affect the key. (5, 2, 9) sorts to 2, 5, 9 and gives w0 = 0x00090002, w1 = 0x00000500.
FaceKey MakeFaceKey(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t lo = a, mid = b, hi = c;
    if (lo > mid)
        std::swap(lo, mid);
    if (mid > hi)
        std::swap(mid, hi);
    if (lo > mid)
        std::swap(lo, mid);
    return FaceKey{(hi << 16) | lo, mid << 8};
}

// One weld copy of the edge being collapsed, as found before any of them
// collapses: the edge, its key and the endpoint that moves. Collapsing one
// copy re-keys or re-evaluates edges around it, so each later copy is taken
// only while it still is the edge it was.
struct WeldCopy {
    Edge* edge;
    uint32_t key;
    Vertex* v;
};

// The process-wide scratch list of weld copies.
TArray<WeldCopy>& ScratchCopies() {
    // Outlives each Reducer, so Reduce empties it before returning; otherwise it would hold
    // pointers to edges that no longer exist. The scope object keeps two runs from sharing it at
    // once.
    static TArray<WeldCopy> s_copies;
    return s_copies;
}

// Owns the records of one run. Vertices, triangles and edge uses are filled once from the input,
// while edges and faces come and go through free lists as collapses change the keys.
class Reducer {
public:
    Reducer(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
            const uint16_t* indices, const MeshReduceAdjacency& adjacency, float borderWeight,
            float seamWeight);
    ~Reducer();

    void Lock(uint32_t count, const uint16_t* locked);
    void Reduce(bool bounded, float maxError, uint32_t budget);
    void Output(TArray<uint16_t>* out) const;

private:
    Edge* FindEdge(uint32_t a, uint32_t b);
    Edge* GetEdge(uint32_t a, uint32_t b);
    Face* GetFace(const FaceKey& key);
    void ReleaseEdge(Edge* e);
    void ReleaseFace(Face* f);
    void DetachFromEdge(EdgeUse* eu);
    void DetachFromFace(FaceUse* fu);

    void Evaluate(Edge* e);
    void Queue(Edge* e);
    bool Acceptable(Vertex* v, Vertex* t);
    float TexArea(const Vertex* a, const Vertex* b, const Vertex* c) const;
    void Uv(const Vertex* v, float* u, float* w) const;
    void WeldCopies(Edge* e, TArray<WeldCopy>* copies);
    void Collapse(const WeldCopy& copy);
    void RemoveTriangle(FaceUse* fu);
    void Merge(Vertex* v, Vertex* t);

    const uint8_t* m_vertexData;
    uint32_t m_vertexSize;
    bool m_hasUv;
    uint32_t m_uvOffset = 0;

    // The arrays get their full size in the constructor and must not be resized afterwards,
    // because the rings, tables and queue hold addresses of their elements.
    std::vector<Vertex> m_vertices;
    std::vector<FaceUse> m_faceUses;  // one per input triangle
    std::vector<EdgeUse> m_edgeUses;  // one per index
    std::vector<Group> m_groups;
    // One record per index is enough, since an edge exists only while a use hangs on it and there
    // are as many uses as indices.
    std::vector<Edge> m_edges;        // reserved: one per index
    std::vector<Face> m_faces;        // reserved: one per triangle
    uint32_t m_edgesUsed = 0, m_facesUsed = 0;
    Edge* m_freeEdges = nullptr;
    Face* m_freeFaces = nullptr;
    THash<Edge, THashKeyVal<uint32_t>> m_edgeTable;
    THash<Face, FaceKey> m_faceTable;
    TPriQueue<Edge, EdgePriority> m_queue;
};

Reducer::Reducer(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                 const uint16_t* indices, const MeshReduceAdjacency& adjacency,
                 float borderWeight, float seamWeight)
    : m_vertexData(static_cast<const uint8_t*>(vertices)),
      m_vertexSize(GrFvfGetVertexSize(fvf)),
      m_hasUv((fvf & GR_FVF_TEXCOORD0) != 0),
      m_vertices(vertexCount),
      m_faceUses(indexCount / 3),
      m_edgeUses(indexCount),
      m_edges(indexCount),
      m_faces(indexCount / 3) {
    ASSERT(m_vertexSize >= 12);
    // The texture coordinates come after what the low eight format bits describe, so the size of a
    // vertex with just those bits is their offset.
    if (m_hasUv)
        m_uvOffset = GrFvfGetVertexSize(fvf & 0xFF);
    // Sized for the records up front: a table grows its slots only to 1024
    // by itself.
    m_edgeTable.Init(HASH_LINK_OFFSET(Edge, hashLink), indexCount);
    m_faceTable.Init(HASH_LINK_OFFSET(Face, hashLink), indexCount / 3);
    m_queue.SetLinkOffset(PRIORITY_LINK_OFFSET(Edge, priority));

    // 1. Vertices.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        Vertex& v = m_vertices[i];
        v.index = i;
        // Copying the bytes makes no demand on the alignment of the caller's vertex data.
        std::memcpy(&v.pos, m_vertexData + (size_t)m_vertexSize * i, 12);
    }

    // 2. Triangles: edges, uses, faces and the face planes.
    const uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        FaceUse* fu = &m_faceUses[t];
        const uint32_t p[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = p[k], b = p[(k + 1) % 3];
            Edge* e = GetEdge(a, b);
            if (adjacency.sharedAdjacency[3 * t + k] == -1)
                e->flags |= EDGE_BORDER;
            // The two tables differ where the neighbour is reached only through weld copies. Raw
            // -1 with shared 12 is a seam but no border; -1 in both is a border but no seam. The
            // flags gather over all uses of the edge, so one triangle's side is enough to set
            // them.
            if (adjacency.adjacency[3 * t + k] != adjacency.sharedAdjacency[3 * t + k])
                e->flags |= EDGE_SEAM;
            EdgeUse* eu = &m_edgeUses[3 * t + k];
            eu->edge = e;
            eu->fu = fu;
            e->uses.Link(eu, LIST_LINK_BEFORE, nullptr);
            for (int s = 0; s < 2; ++s) {
                Vertex* v = &m_vertices[s ? b : a];
                eu->vuPtr[s].vPtr = v;
                eu->vuPtr[s].eu = eu;
                v->uses.Link(&eu->vuPtr[s], LIST_LINK_BEFORE, nullptr);
            }
            fu->eu[k] = eu;
        }
        // Triangles on the same three vertices share one Face, even with opposite winding.
        fu->face = GetFace(MakeFaceKey(p[0], p[1], p[2]));
        fu->face->uses.Link(fu, LIST_LINK_BEFORE, nullptr);
        fu->attached = true;

        const MathVec3& p0 = m_vertices[p[0]].pos;
        const MathVec3& p1 = m_vertices[p[1]].pos;
        const MathVec3& p2 = m_vertices[p[2]].pos;
        MathPlane plane;
        GrPlaneFromPoints(&plane, p0, p1, p2);
        const MathVec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const MathVec3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // Half the length of the cross product is the area: perpendicular sides of 2 and 3 give a
        // length of 6 and an area of 3. The products are taken in double to lose less when they
        // nearly cancel.
        const double cx = (double)e1.y * e2.z - (double)e1.z * e2.y;
        const double cy = (double)e1.z * e2.x - (double)e1.x * e2.z;
        const double cz = (double)e1.x * e2.y - (double)e1.y * e2.x;
        const float area = (float)(0.5 * std::sqrt(cx * cx + cy * cy + cz * cz));
        // The full area goes to each of the three corners, so large triangles resist change more
        // than small ones.
        const Quadric q = PlaneQuadric(plane, area);
        for (uint32_t k = 0; k < 3; ++k)
            m_vertices[p[k]].quadric.Add(q);
    }

    // 3. Texture metrics, weighted by each vertex's area so far.
    if (m_hasUv) {
        for (Vertex& v : m_vertices) {
            float u, w;
            Uv(&v, &u, &w);
            const float weight = v.quadric.weight;
            // This has to run before step 4: the constraint planes add to quadric.weight too, and
            // their areas would otherwise count as texture weight.
            v.tex[0] = weight;
            v.tex[1] = weight * u;
            v.tex[2] = weight * w;
            v.tex[3] = weight * (u * u + w * w);
        }
    }

    // 4. Constraint planes along borders and seams, one per triangle on the
    // edge: through the edge, perpendicular to the triangle.
    for (Edge* e = m_edgeTable.Head(); e; e = m_edgeTable.Next(e)) {
        if (!(e->flags & (EDGE_BORDER | EDGE_SEAM)))
            continue;
        // An edge that is both border and seam gets both weights, so 100 and 100 make 200.
        const float scale = ((e->flags & EDGE_BORDER) ? borderWeight : 0) +
                            ((e->flags & EDGE_SEAM) ? seamWeight : 0);
        for (EdgeUse* eu = e->uses.Head(); eu; eu = e->uses.Next(eu)) {
            const FaceUse* fu = eu->fu;
            const MathVec3& c0 = fu->eu[0]->vuPtr[0].vPtr->pos;
            const MathVec3& c1 = fu->eu[1]->vuPtr[0].vPtr->pos;
            const MathVec3& c2 = fu->eu[2]->vuPtr[0].vPtr->pos;
            MathPlane face;
            GrPlaneFromPoints(&face, c0, c1, c2);
            const MathVec3 e1{c1.x - c0.x, c1.y - c0.y, c1.z - c0.z};
            const MathVec3 e2{c2.x - c0.x, c2.y - c0.y, c2.z - c0.z};
            const double cx = (double)e1.y * e2.z - (double)e1.z * e2.y;
            const double cy = (double)e1.z * e2.x - (double)e1.x * e2.z;
            const double cz = (double)e1.x * e2.y - (double)e1.y * e2.x;
            const float area = (float)(0.5 * std::sqrt(cx * cx + cy * cy + cz * cz));

            const MathVec3& s = eu->vuPtr[0].vPtr->pos;
            const MathVec3& t = eu->vuPtr[1].vPtr->pos;
            const MathVec3 d{t.x - s.x, t.y - s.y, t.z - s.z};
            // The face normal crossed with the edge direction lies in the triangle's plane, square
            // to the edge. Normal (0, 0, 1) and edge (1, 0, 0) give (0, 1, 0): sliding along x
            // costs nothing, leaving the line in y does. The sign is irrelevant because the
            // quadric squares the distance.
            MathVec3 n{face.ny * d.z - face.nz * d.y, face.nz * d.x - face.nx * d.z,
                       face.nx * d.y - face.ny * d.x};
            // Without unit length the plane equation would not yield distances, and long edges
            // would weigh more than their area says.
            MathNormalize3Self(&n);
            const MathPlane side{n.x, n.y, n.z, -(n.x * s.x + n.y * s.y + n.z * s.z)};
            Quadric q = PlaneQuadric(side, area);
            // Only the ten terms are scaled, not the weight. The mean in QuadricError thus rises
            // with the scale, where scaling both would largely cancel out.
            for (float& v : q.q)
                v *= scale;
            eu->vuPtr[0].vPtr->quadric.Add(q);
            eu->vuPtr[1].vPtr->quadric.Add(q);
        }
    }

    // 5. Weld groups share their summed quadrics and texture metrics.
    const TArray<uint16_t>& lists = adjacency.sharedLists;
    // Checks that each run fits inside the list before pointers into it are stored.
    for (unsigned i = 0; i < lists.Count(); i += 1 + lists[i])
        ASSERT(i + 1 + lists[i] <= lists.Count());
    // A list of 2, 7, 3, 3, 9, 8, 1 holds two runs: at 0 the members 7 and 3, at 3 the members 9,
    // 8 and 1. All groups are appended before the loop below takes their addresses, since growing
    // the vector could move them.
    for (unsigned i = 0; i < lists.Count(); i += 1 + lists[i])
        m_groups.push_back(Group{lists[i], lists.Ptr() + i + 1});
    for (const Group& g : m_groups) {
        Quadric sum{};
        float tex[4] = {};
        for (uint32_t m = 0; m < g.count; ++m) {
            ASSERT(g.members[m] < vertexCount);
            Vertex* v0 = &m_vertices[g.members[m]];
            // A vertex may be in one group only; in two, its sums would be counted in both and the
            // second would overwrite the first.
            ASSERT_TEXT(v0->shared == nullptr, "v0->shared == NULL");
            v0->shared = &g;
            sum.Add(v0->quadric);
            for (int j = 0; j < 4; ++j)
                tex[j] += v0->tex[j];
        }
        for (uint32_t m = 0; m < g.count; ++m) {
            Vertex* v = &m_vertices[g.members[m]];
            // Each copy gets the sum of the whole group, so an edge on one side of a seam is also
            // priced by the surface on the other side. The sum must be complete first, hence the
            // second loop.
            v->quadric = sum;
            std::memcpy(v->tex, tex, sizeof(tex));
        }
    }
}

// Taking the remaining triangles apart empties the rings, tables and free-standing links while all
// records still exist. The assertions then confirm that no edge or face outlived its last use.
Reducer::~Reducer() {
    for (FaceUse& fu : m_faceUses) {
        if (fu.attached)
            RemoveTriangle(&fu);
    }
    ASSERT_TEXT(!m_faceTable.Head(), "!m_faceTable.Head()");
    ASSERT_TEXT(!m_edgeTable.Head(), "!m_edgeTable.Head()");
    ASSERT(!m_queue.Count());
}

void Reducer::Lock(uint32_t count, const uint16_t* locked) {
    ASSERT(!count || locked);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(locked[i] < m_vertices.size());
        m_vertices[locked[i]].locked = true;
    }
}

void Reducer::Uv(const Vertex* v, float* u, float* w) const {
    float uv[2] = {0, 0};
    if (m_hasUv)
        std::memcpy(uv, m_vertexData + (size_t)m_vertexSize * v->index + m_uvOffset, 8);
    *u = uv[0];
    *w = uv[1];
}

Edge* Reducer::FindEdge(uint32_t a, uint32_t b) {
    return HashFind32(m_edgeTable, EdgeKey(a, b));
}

// The edge of (a, b), made when there is none: from the free list first, so
// that the reserved records never move.
Edge* Reducer::GetEdge(uint32_t a, uint32_t b) {
    // An existing edge is returned with its flags, cost and ring untouched; the resets below apply
    // to a new or recycled record.
    if (Edge* e = FindEdge(a, b))
        return e;
    Edge* e;
    if (m_freeEdges) {
        e = m_freeEdges;
        m_freeEdges = e->nextFree;
    } else {
        ASSERT_TEXT(m_edgesUsed < m_edges.size(), "oldPtr == newPtr");
        e = &m_edges[m_edgesUsed++];
    }
    e->SetValue(EdgeKey(a, b));
    e->flags = 0;
    e->collapseVertex = nullptr;
    e->priority.value = 0;
    e->nextFree = nullptr;
    m_edgeTable.Add(e, e->GetHash());
    return e;
}

Face* Reducer::GetFace(const FaceKey& key) {
    if (Face* f = m_faceTable.Find(key))
        return f;
    Face* f;
    if (m_freeFaces) {
        f = m_freeFaces;
        m_freeFaces = f->nextFree;
    } else {
        ASSERT_TEXT(m_facesUsed < m_faces.size(), "oldPtr == newPtr");
        f = &m_faces[m_facesUsed++];
    }
    f->w0 = key.w0;
    f->w1 = key.w1;
    f->nextFree = nullptr;
    m_faceTable.Add(f, f->GetHash());
    return f;
}

void Reducer::ReleaseEdge(Edge* e) {
    ASSERT(!e->uses.Head());
    m_edgeTable.Unlink(e);
    // An edge may go while it waits in the queue, as weld copies do. Leaving it there would let
    // Reduce pop a record that is free or already stands for another pair.
    if (e->priority.IsLinked())
        m_queue.Remove(e);
    e->nextFree = m_freeEdges;
    m_freeEdges = e;
}

void Reducer::ReleaseFace(Face* f) {
    ASSERT(!f->uses.Head());
    m_faceTable.Unlink(f);
    f->nextFree = m_freeFaces;
    m_freeFaces = f;
}

// May release the edge, so a caller must not assume that it is still in the table afterwards.
void Reducer::DetachFromEdge(EdgeUse* eu) {
    Edge* e = eu->edge;
    e->uses.Unlink(eu);
    eu->edge = nullptr;
    if (!e->uses.Head())
        ReleaseEdge(e);
}

void Reducer::DetachFromFace(FaceUse* fu) {
    Face* f = fu->face;
    f->uses.Unlink(fu);
    fu->face = nullptr;
    if (!f->uses.Head())
        ReleaseFace(f);
}

// Unhooks the three sides from their edges, vertices and face, but leaves the fu, eu and vPtr
// pointers in place. It must run once per triangle, because the edge and face pointers are null
// afterwards.
void Reducer::RemoveTriangle(FaceUse* fu) {
    for (EdgeUse* eu : fu->eu) {
        DetachFromEdge(eu);
        eu->vuPtr[0].link.Unlink();
        eu->vuPtr[1].link.Unlink();
    }
    DetachFromFace(fu);
    fu->attached = false;
}

// The triangle's area in (u, v): the base from corner 0 to corner 2 times the
// distance of corner 1 from it, halved.
float Reducer::TexArea(const Vertex* a, const Vertex* b, const Vertex* c) const {
    if (!m_hasUv)
        return 0;
    float u0, v0, u1, v1, u2, v2;
    Uv(a, &u0, &v0);
    Uv(b, &u1, &v1);
    Uv(c, &u2, &v2);
    // The two roots cancel to the plain cross product. Corners (0, 0), (1, 0), (1, 1) give
    // lengthSq = 2 and a cross product of 1, so about 0.5 * 1.414 * 0.707 = 0.5.
    const float bx = u2 - u0, by = v2 - v0;
    const float lengthSq = bx * bx + by * by;
    // Corners 0 and 2 coincide in texture space, so the area is 0 and the reciprocal root must not
    // be taken.
    if (!(lengthSq > 0))
        return 0;
    const float base = FastSqrt(lengthSq);
    const float distance = std::fabs(bx * (v1 - v0) - by * (u1 - u0)) * FastRecipSqrt(lengthSq);
    return 0.5f * base * distance;
}

// Whether moving v onto t keeps every triangle around v facing the same way,
// not flattened, and keeps 60 % of their texture area.
bool Reducer::Acceptable(Vertex* v, Vertex* t) {
    const uint32_t stamp = NextStamp();
    float areaSum = 0, oldTex = 0, newTex = 0;
    for (VertexUse* vu = v->uses.Head(); vu; vu = v->uses.Next(vu)) {
        FaceUse* fu = vu->eu->fu;
        // A triangle shows up twice in the ring, once for the side leaving v and once for the side
        // arriving, and must be counted once.
        if (fu->stamp == stamp)
            continue;
        fu->stamp = stamp;
        Vertex* c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = fu->eu[k]->vuPtr[0].vPtr;
        auto normal = [](Vertex* const* c) {
            const MathVec3 e1{c[1]->pos.x - c[0]->pos.x, c[1]->pos.y - c[0]->pos.y,
                              c[1]->pos.z - c[0]->pos.z};
            const MathVec3 e2{c[2]->pos.x - c[0]->pos.x, c[2]->pos.y - c[0]->pos.y,
                              c[2]->pos.z - c[0]->pos.z};
            return MathVec3{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                            e1.x * e2.y - e1.y * e2.x};
        };
        const MathVec3 n = normal(c);
        areaSum += FastSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Added before the move is tried, so triangles that vanish with the edge still count in
        // the old area while adding nothing to the new one.
        oldTex += TexArea(c[0], c[1], c[2]);
        for (Vertex*& corner : c) {
            if (corner == v)
                corner = t;
        }
        // The triangle contains both v and t and would disappear, so it has no new shape to test.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;
        const MathVec3 m = normal(c);
        const float length = FastSqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        if (length < 0.001f && areaSum >= 0.001f)
            return false;
        // The dot product of the old and new normals must be clearly positive. For n = (0, 0, 1),
        // a new normal of (0, 0, 0.5) gives 0.5 and passes, while (0, 0, -0.5) means the triangle
        // folded over.
        if (n.x * m.x + n.y * m.y + n.z * m.z < 0.001f)
            return false;
        newTex += TexArea(c[0], c[1], c[2]);
    }
    // With an old area of 1.0 a new one of 0.5 fails and 0.7 passes. Without texture coordinates
    // both sums are 0 and the test passes.
    return !(0.6f * oldTex > newTex);
}

// Prices both directions of the collapse, keeps the cheaper as collapseVertex and stores its cost.
// It changes the value only; the caller has to put the edge at its place in the queue with Queue
// or Insert.
void Reducer::Evaluate(Edge* e) {
    const EdgeUse* eu = e->uses.Head();
    ASSERT(eu);
    Vertex* a = eu->vuPtr[0].vPtr;
    Vertex* b = eu->vuPtr[1].vPtr;
    Quadric q = a->quadric;
    q.Add(b->quadric);
    const float w = q.weight;
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = a->tex[i] + b->tex[i];
    const float ws = s[0];

    // A vertex moves with all its copies, so a locked copy holds them all
    // (file data may lock one copy of a seam vertex and not the other).
    auto pinned = [this](const Vertex* v) {
        if (v->locked)
            return true;
        if (const Group* g = v->shared)
            for (uint32_t m = 0; m < g->count; ++m)
                if (m_vertices[g->members[m]].locked)
                    return true;
        return false;
    };
    // The pinned case yields plain INF, outside the multiplication, since INF times a zero weight
    // would be NaN.
    const float gB = pinned(a) ? INF : QuadricError(q, b->pos) * w;  // a moves onto b
    const float gA = pinned(b) ? INF : QuadricError(q, a->pos) * w;  // b moves onto a
    float tB = 0, tA = 0;
    if (m_hasUv && ws > 0) {
        auto texTerm = [&](const Vertex* v) {
            float u, vv;
            Uv(v, &u, &vv);
            // Expands to the weighted sum of squared texture distances from (u, vv) to all the
            // coordinates gathered so far. Two samples of weight 1 at u = 0 and u = 1 give s = 2,
            // 1, 0, 1; at u = 1 that is 2 - 2 + 1 = 1. FastSqrt turns a slightly negative rounding
            // result into 0.
            const float err = ws * (u * u + vv * vv) - 2 * (u * s[1] + vv * s[2]) + s[3];
            return FastSqrt(ws * FastSqrt(err / ws) * 1.4142135f / 6.2831855f) * ws;
        };
        tB = texTerm(b);
        tA = texTerm(a);
    }
    const float denominator = ws + w;
    // Dividing by the total weight turns the area-scaled terms back into an average, so edges of
    // large and small regions can be compared. Without texture weight the result is just the
    // quadric error.
    auto cost = [denominator](float v) { return denominator > 0 ? v / denominator : v; };
    const float costB = cost(tB + gB), costA = cost(tA + gA);
    float priority;
    Vertex* other;
    // On a tie b moves onto a. If both ends are pinned both costs are INF, and so is the edge's
    // priority.
    if (costA > costB) {
        priority = costB;
        e->collapseVertex = a;
        other = b;
    } else {
        priority = costA;
        e->collapseVertex = b;
        other = a;
    }

    bool penalty = !Acceptable(e->collapseVertex, other);
    // All copies of the vertex will move, including ones around which this edge has no triangle,
    // so each one's triangles are tested too. One failure is enough, and the penalty is applied
    // once.
    if (!penalty && e->collapseVertex->shared) {
        const Group* g = e->collapseVertex->shared;
        for (uint32_t m = 0; m < g->count && !penalty; ++m)
            penalty = !Acceptable(&m_vertices[g->members[m]], other);
    }
    e->priority.value = penalty ? 4 * priority : priority;
}

// Handles edges already waiting as well as those that Merge has just created, which are not in the
// queue yet.
void Reducer::Queue(Edge* e) {
    if (e->priority.IsLinked())
        m_queue.Reprioritize(e);
    else
        m_queue.Insert(e);
}

// The edges to collapse together with e: every edge between a copy of its
// start vertex and a copy of its end vertex (e itself included), each set to
// move its endpoint on e's collapsing side.
void Reducer::WeldCopies(Edge* e, TArray<WeldCopy>* copies) {
    copies->Truncate(0);
    const EdgeUse* eu = e->uses.Head();
    Vertex* start = eu->vuPtr[0].vPtr;
    Vertex* end = eu->vuPtr[1].vPtr;
    if (!start->shared && !end->shared) {
        copies->Add(WeldCopy{e, e->GetValue(), e->collapseVertex});
        return;
    }
    const bool startSide = e->collapseVertex == start;
    const uint32_t startIndex = start->index, endIndex = end->index;
    const uint32_t startCount = start->shared ? start->shared->count : 1;
    const uint32_t endCount = end->shared ? end->shared->count : 1;
    const uint32_t stamp = NextStamp();
    for (uint32_t i = 0; i < startCount; ++i) {
        const uint32_t s = start->shared ? start->shared->members[i] : startIndex;
        for (uint32_t j = 0; j < endCount; ++j) {
            const uint32_t t = end->shared ? end->shared->members[j] : endIndex;
            Edge* copy = FindEdge(s, t);
            if (!copy || copy->stamp == stamp)
                continue;  // no such edge, or one reached twice through one group
            copy->stamp = stamp;
            // Overrides the direction the copy chose for itself, since all copies must move the
            // same side or the seam would tear open.
            copy->collapseVertex = &m_vertices[startSide ? s : t];
            const EdgeUse* cu = copy->uses.Head();
            ASSERT_TEXT((copy->collapseVertex == cu->vuPtr[0].vPtr) ||
                            (copy->collapseVertex == cu->vuPtr[1].vPtr),
                        "(edge->collapseVertex == edge->euPtr->vuPtr[0]->vPtr) || "
                        "(edge->collapseVertex == edge->euPtr->vuPtr[1]->vPtr)");
            copies->Add(WeldCopy{copy, copy->GetValue(), copy->collapseVertex});
        }
    }
}

// Drops the triangles on one copy and moves its remaining uses to the kept end. The loop may go on
// reading e after its release: the record stays in m_edges, its ring is empty, and RemoveTriangle
// takes nothing from the free list.
void Reducer::Collapse(const WeldCopy& copy) {
    Edge* e = copy.edge;
    // A released record has an empty ring, or it has been reused for another pair of vertices; the
    // ring catches the first case and the key the second.
    const EdgeUse* eu = e->uses.Head();
    // An earlier copy's merge may have re-keyed this one away.
    if (!eu || e->GetValue() != copy.key)
        return;
    // Taken from the copy rather than from e->collapseVertex, because the Merge of an earlier copy
    // may have evaluated this edge again and picked the other end.
    Vertex* v0 = copy.v;
    ASSERT_TEXT(!v0->locked, "!v0->locked");
    Vertex* t = eu->vuPtr[0].vPtr == v0 ? eu->vuPtr[1].vPtr : eu->vuPtr[0].vPtr;
    // Every triangle on the edge goes; the edge goes with its last use.
    while (EdgeUse* use = e->uses.Head())
        RemoveTriangle(use->fu);
    Merge(v0, t);
}

// Moves every use of v to t, re-keying the edges and faces that change.
void Reducer::Merge(Vertex* v, Vertex* t) {
    if (v != t) {
        while (VertexUse* vu = v->uses.Head()) {
            // Linking the use into t's ring takes it out of v's, so Head() yields the next one
            // until v has none left.
            t->uses.Link(vu, LIST_LINK_BEFORE, nullptr);
            vu->vPtr = t;
            EdgeUse* eu = vu->eu;
            const uint32_t a = eu->vuPtr[0].vPtr->index, b = eu->vuPtr[1].vPtr->index;
            // Moving 7 onto 3 turns edge 0x00070009 into 0x00030009. If that edge already exists
            // the use joins its ring, which is how two edges close into one.
            if (eu->edge->GetValue() != EdgeKey(a, b)) {
                // Detaching before GetEdge matters: it may free a record, and holding the old edge
                // while asking for a new one could exceed the reserved count.
                DetachFromEdge(eu);
                Edge* e = GetEdge(a, b);
                eu->edge = e;
                e->uses.Link(eu, LIST_LINK_BEFORE, nullptr);
            }
            FaceUse* fu = eu->fu;
            const FaceKey key = MakeFaceKey(fu->eu[0]->vuPtr[0].vPtr->index,
                                            fu->eu[1]->vuPtr[0].vPtr->index,
                                            fu->eu[2]->vuPtr[0].vPtr->index);
            // The face key is read from start vertices, so it changes when the use that starts at
            // v moves and not when the one that ends there does.
            if (!(static_cast<const FaceKey&>(*fu->face) == key)) {
                DetachFromFace(fu);
                fu->face = GetFace(key);
                fu->face->uses.Link(fu, LIST_LINK_BEFORE, nullptr);
            }
        }
    }
    t->quadric.Add(v->quadric);
    for (int i = 0; i < 4; ++i)
        t->tex[i] += v->tex[i];

    // Only edges touching t are priced again, once each even if several triangles share them.
    // Other edges keep the cost they were queued with.
    const uint32_t stamp = NextStamp();
    for (VertexUse* vu = t->uses.Head(); vu; vu = t->uses.Next(vu)) {
        Edge* e = vu->eu->edge;
        if (e->stamp == stamp)
            continue;
        e->stamp = stamp;
        Evaluate(e);
        Queue(e);
    }
}

void Reducer::Reduce(bool bounded, float maxError, uint32_t budget) {
    // Locks must be set by now, because this pass already turns them into infinite costs.
    for (Edge* e = m_edgeTable.Head(); e; e = m_edgeTable.Next(e)) {
        Evaluate(e);
        if (!e->priority.IsLinked())
            m_queue.Insert(e);
    }
    TArray<WeldCopy>& copies = ScratchCopies();
    for (;;) {
        if (bounded) {
            // The comparison is strict: an edge costing exactly maxError stays. The top is the
            // cheapest, so the first one that fails ends the run.
            if (!m_queue.Count() || !(m_queue.Top()->priority.value < maxError))
                break;
        } else if (!budget || !m_queue.Count()) {
            break;
        }
        Edge* e = m_queue.Top();
        m_queue.Remove(e);
        if (e->priority.value == INF)
            break;

        WeldCopies(e, &copies);
        // The copies collapse together, so the group costs as much as its dearest member. With e
        // at 0.2 and a copy at 0.5, e goes back in at 0.5 and collapses only when that is the
        // lowest cost left.
        float highest = e->priority.value;
        for (unsigned i = 0; i < copies.Count(); ++i) {
            if (copies[i].edge->priority.value > highest)
                highest = copies[i].edge->priority.value;
        }
        if (highest > e->priority.value) {
            e->priority.value = highest;
            m_queue.Insert(e);
            continue;
        }

        // Both ends are noted before the collapses, which empty e's ring.
        Vertex* v = e->collapseVertex;
        const EdgeUse* eu = e->uses.Head();
        Vertex* t = eu->vuPtr[0].vPtr == v ? eu->vuPtr[1].vPtr : eu->vuPtr[0].vPtr;
        // Copies leave the queue as their last triangle goes.
        for (unsigned i = 0; i < copies.Count(); ++i)
            Collapse(copies[i]);

        // Every copy of v (v itself included) joins the copy of t nearest in
        // texture space. A vertex without copies went with its collapse.
        const Group* vg = v->shared;
        const uint32_t count = vg ? vg->count : 0;
        for (uint32_t m = 0; m < count; ++m) {
            Vertex* member = &m_vertices[vg->members[m]];
            Vertex* target = t;
            if (t->shared) {
                float mu, mv, tu, tv;
                Uv(member, &mu, &mv);
                Uv(t, &tu, &tv);
                // The search starts from t and replaces it only on a strictly smaller distance, so
                // ties stay with t. For a member at (0.9, 0), t at (0, 0) scores 0.81 and a
                // candidate at (1, 0) scores 0.01, so the candidate wins and the member stays on
                // its own side of the seam.
                float best = (mu - tu) * (mu - tu) + (mv - tv) * (mv - tv);
                for (uint32_t j = 0; j < t->shared->count; ++j) {
                    Vertex* candidate = &m_vertices[t->shared->members[j]];
                    Uv(candidate, &tu, &tv);
                    const float d = (mu - tu) * (mu - tu) + (mv - tv) * (mv - tv);
                    if (d < best) {
                        best = d;
                        target = candidate;
                    }
                }
            }
            Merge(member, target);
        }
        // Counts one per edge taken from the queue, however many weld copies went with it. A
        // bounded run starts at 0 and wraps around, which has no effect because that mode never
        // reads it.
        --budget;
    }
    // Stopping at a limit leaves edges waiting. They are unhooked here, while their records are
    // still in place.
    while (m_queue.Count())
        m_queue.Remove(m_queue.Top());
    copies.Truncate(0);
}

void Reducer::Output(TArray<uint16_t>* out) const {
    for (const FaceUse& fu : m_faceUses) {
        if (!fu.attached)
            continue;
        // Start vertices in side order give back the input winding. The cast loses nothing, since
        // the indices came from a 16-bit list.
        for (const EdgeUse* eu : fu.eu)
            out->Add((uint16_t)eu->vuPtr[0].vPtr->index);
    }
}

void Run(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
         const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
         const MeshReduceAdjacency& adjacency, bool bounded, float maxError, uint32_t budget,
         float borderWeight, float seamWeight, TArray<uint16_t>* out) {
    ASSERT(vertexCount && vertices);
    ASSERT(indexCount % 3 == 0);
    ASSERT(!indexCount || indices);
    ASSERT(out);
    ASSERT(adjacency.adjacency.Count() == indexCount);
    ASSERT(adjacency.sharedAdjacency.Count() == indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT(indices[i] < vertexCount);
    // Declared before the reducer and so destroyed after it, which keeps the busy flag set until
    // the reducer has taken its records apart.
    IMeshReduceScope scope;
    Reducer reducer(fvf, vertexCount, vertices, indexCount, indices, adjacency, borderWeight,
                    seamWeight);
    reducer.Lock(lockedCount, locked);
    reducer.Reduce(bounded, maxError, budget);
    reducer.Output(out);
}

}  // namespace

void MeshReduceRun(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                   const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                   float seamWeight, TArray<uint16_t>* out) {
    Run(fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, true,
        maxError, 0, borderWeight, seamWeight, out);
}

void MeshReduceRunCloth(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                        const uint16_t* locked, const MeshReduceAdjacency& adjacency,
                        uint32_t targetTriangles, float borderWeight, float seamWeight,
                        TArray<uint16_t>* out) {
    // Going from 1000 triangles to 400 allows 300 collapses. The division rounds down, so a target
    // just one below the current count makes none.
    const uint32_t budget = (indexCount / 3 - targetTriangles) / 2;
    Run(fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, false,
        0, budget, borderWeight, seamWeight, out);
}
