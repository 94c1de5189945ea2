// Cloth records: the stored cloths of a model file into bloated cloth
// records with a reduced detail level, distance constraints and transition
// weights; and the check that a triangle list hangs from its locked
// vertices.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/rtl/log.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbloat_int.h"
#include "engine/model/mdlcloth.h"
#include "engine/services/meshreduce/meshreduce.h"

// ---------------------------------------------------------------------------
// Validation.

namespace {

// The undirected edges of a triangle list, each held once and threaded into a linked list per
// vertex, so that the edges at a vertex are found without a search. MdlClothValidate adds the
// edges, visits from the locked vertices and then asks for an edge left unmarked.
class ClothEdgeTable {
public:
    explicit ClothEdgeTable(uint32_t vertexCount)
        : m_table(vertexCount, NONE), m_visited(vertexCount, 0) {}

    bool AddEdge(uint32_t a, uint32_t b) {
        // Comes first because LinkEdge uses both numbers as subscripts into m_table.
        if (a >= m_table.size() || b >= m_table.size())
            return false;
        // The smaller vertex goes first, so two triangles that run along an edge in opposite
        // directions share one entry: (7, 3) and (3, 7) both give the key 3 << 32 | 7. Adding an
        // edge again counts as success.
        const uint32_t v0 = a < b ? a : b, v1 = a < b ? b : a;
        const uint64_t key = ((uint64_t)v0 << 32) | v1;
        if (m_index.count(key))
            return true;
        m_index.emplace(key, (uint32_t)m_edges.size());
        m_edges.push_back({(uint16_t)v0, (uint16_t)v1, 0, NONE, NONE});
        const uint32_t e = (uint32_t)m_edges.size() - 1;
        LinkEdge(v0, e);
        // A degenerate edge (a triangle naming one vertex twice) is in its
        // vertex's list once.
        if (v1 != v0)
            LinkEdge(v1, e);
        return true;
    }

    // Puts edge e at the head of the vertex's list. The link is next0 or next1 by which end the
    // vertex is. For an edge with equal ends a second call would make next0 point at e itself, and
    // the loop in Visit would never end.
    void LinkEdge(uint32_t vertex, uint32_t e) {
        Edge& edge = m_edges[e];
        if (vertex == edge.v0)
            edge.next0 = m_table[vertex];
        else
            edge.next1 = m_table[vertex];
        m_table[vertex] = e;
    }

    // Marks every edge reachable from vertex (an explicit stack: lists of
    // tens of thousands of vertices).
    void Visit(uint32_t start) {
        std::vector<uint32_t> stack{start};
        while (!stack.empty()) {
            const uint32_t vertex = stack.back();
            stack.pop_back();
            // A vertex can be pushed through several edges before it is popped; the later pops
            // stop here. This also keeps repeated calls from many locked vertices cheap, as no
            // vertex's list is walked twice.
            if (vertex >= m_visited.size() || m_visited[vertex])
                continue;
            m_visited[vertex] = 1;
            for (uint32_t e = m_table[vertex]; e != NONE;) {
                Edge& edge = m_edges[e];
                const uint32_t other = edge.v0 == vertex ? edge.v1 : edge.v0;
                // A marked edge was met from its other end, which is visited already, so there is
                // nothing to push.
                if (!edge.marked) {
                    edge.marked = 1;
                    stack.push_back(other);
                }
                // The link must be the one for this vertex; the other continues the neighbour's
                // list.
                e = edge.v0 == vertex ? edge.next0 : edge.next1;
            }
        }
    }

    // The first unmarked edge in the order of adding; false when all are.
    bool FirstUnmarked(uint32_t* v0, uint32_t* v1) const {
        for (const Edge& e : m_edges) {
            if (!e.marked) {
                *v0 = e.v0;
                *v1 = e.v1;
                return true;
            }
        }
        return false;
    }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFF;
    // next0 continues the list of v0 and next1 that of v1, each an index into m_edges or NONE.
    // Indices stay good when the vector grows, which pointers would not.
    struct Edge {
        uint16_t v0, v1;
        uint32_t marked;
        uint32_t next0, next1;
    };
    std::vector<Edge> m_edges;
    std::unordered_map<uint64_t, uint32_t> m_index;
    // The head of each vertex's list: the edge added there last, or NONE for a vertex without
    // edges.
    std::vector<uint32_t> m_table;
    std::vector<uint8_t> m_visited;
};

}  // namespace

// Passes when the indices form whole triangles, each vertex below lockCount is in a triangle, and
// each edge can be reached from one of those vertices. With lockCount 1, the triangle (0, 1, 2)
// passes; adding (3, 4, 5) fails on edge (3, 4). A lockCount of 0 is refused, since nothing would
// hold the cloth.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                      uint32_t lockCount) {
    if (!indexCount || !indices || indexCount % 3 || !lockCount)
        return false;
    std::vector<uint8_t> used(lockCount, 0);
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] < lockCount)
            used[indices[i]] = 1;
    for (uint8_t u : used)
        if (!u)
            return false;
    ClothEdgeTable table(vertexCount);
    for (uint32_t i = 0; i < indexCount; i += 3) {
        const uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (!table.AddEdge(a, b) || !table.AddEdge(b, c) || !table.AddEdge(c, a))
            return false;
    }
    for (uint32_t v = 0; v < lockCount && v < vertexCount; ++v)
        table.Visit(v);
    uint32_t v0, v1;
    if (table.FirstUnmarked(&v0, &v1)) {
        LogMsgA(LOG_DIAGNOSTIC, "Cloth edge (%u, %u) is not connected to a locked vertex.", v0, v1);
        return false;
    }
    return true;
}

// Checks each position against the coordinate limit on both sides of zero. The comparison is
// negated so that NaN, which compares false with everything, is refused as well. An empty list
// passes.
bool MdlPositionsReducible(const uint8_t* vertices, uint32_t count, uint32_t stride) {
    for (uint32_t v = 0; v < count; ++v) {
        float p[3];
        memcpy(p, vertices + (size_t)v * stride, sizeof p);
        for (float c : p)
            if (!(std::fabs(c) <= MDL_REDUCIBLE_COORDINATE))
                return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Cloth records.

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Position(const std::vector<uint8_t>& vertices, uint32_t stride, uint32_t v) {
    Vec3 p;
    memcpy(&p, vertices.data() + (size_t)v * stride, 12);
    return p;
}

// Half the length of the cross product of two sides; zero when the points lie on one line.
// DecompOne turns these areas into transition weights.
float TriangleArea(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

// Distance constraints over a triangle list; false on a broken constraint.
bool BuildConstraints(uint32_t vertexCount, uint32_t stride, const std::vector<uint8_t>& vertices,
                      const std::vector<uint16_t>& indices, uint32_t lockCount,
                      const MeshReduceAdjacency& adjacency, bool bend,
                      std::vector<uint16_t>* pairs, std::vector<float>* lengths) {
    // Pairs are kept in the order of first use, which becomes the order in the record; the map
    // only filters repeats.
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::unordered_map<uint32_t, uint32_t> seen;
    auto add = [&](uint32_t a, uint32_t b) {
        const uint32_t v0 = a < b ? a : b, v1 = a < b ? b : a;
        // Both numbers come from 16-bit indices, so they fit side by side in one key: (5, 2) gives
        // 0x00020005.
        if (seen.emplace((v0 << 16) | v1, 0).second)
            edges.push_back({(uint16_t)v0, (uint16_t)v1});
    };
    const uint32_t triangles = (uint32_t)indices.size() / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* f = &indices[t * 3];
        add(f[0], f[1]);
        add(f[1], f[2]);
        add(f[2], f[0]);
    }
    // Also ties the two corners that face each other across a shared edge, so that folding along
    // the edge changes a constrained distance. Triangles (0, 1, 2) and (2, 1, 3) share the edge
    // 1-2 and give the pair (0, 3).
    if (bend) {
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint16_t* f = &indices[t * 3];
            for (int k = 0; k < 3; ++k) {
                // Entry t * 3 + k is read as the triangle across the edge from corner k to the
                // next one. A missing or negative entry means that there is none.
                const int32_t across = adjacency.adjacency.Count() > t * 3 + k
                                           ? adjacency.adjacency[t * 3 + k]
                                           : -1;
                if (across < 0 || (uint32_t)across >= triangles)
                    continue;
                const uint16_t a = f[k], b = f[(k + 1) % 3], mine = f[(k + 2) % 3];
                const uint16_t* g = &indices[(size_t)across * 3];
                bool hasA = false, hasB = false;
                int other = -1;
                for (int j = 0; j < 3; ++j) {
                    if (g[j] >= vertexCount)
                        return false;
                    if (g[j] == a)
                        hasA = true;
                    else if (g[j] == b)
                        hasB = true;
                    else
                        other = g[j];
                }
                // The neighbour must really hold both ends of the edge. If its third corner equals
                // this one, the two triangles cover the same vertices and the pair would join a
                // vertex to itself.
                if (hasA && hasB && other >= 0 && other != mine)
                    add(mine, (uint32_t)other);
            }
        }
    }
    for (const auto& e : edges) {
        // Two locked vertices get no constraint. The skip comes before the length test, so locked
        // vertices at one position do not fail the cloth.
        if (e.first < lockCount && e.second < lockCount)
            continue;
        if (e.first >= vertexCount || e.second >= vertexCount)
            return false;
        const Vec3 p = Position(vertices, stride, e.first), q = Position(vertices, stride, e.second);
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Negated so that NaN fails along with infinity and lengths of 0.001 or less. Pairs added
        // before a failure stay in the output vectors, so the caller has to discard them.
        if (!(dist > 1e-3f && dist < (float)HUGE_VAL)) {
            LogMsgA(LOG_DIAGNOSTIC, "Cloth: constraint (%u, %u) has no length", e.first, e.second);
            return false;
        }
        pairs->push_back(e.first);
        pairs->push_back(e.second);
        lengths->push_back(dist);
    }
    return true;
}

void Append(TArray<uint8_t>* out, const void* data, size_t bytes) {
    ByteArrayAppend(out, data, (unsigned)bytes);
}

#pragma pack(push, 1)
// DecompOne copies the file bytes straight over this struct, so field order, widths and packing
// are the file format itself.
struct StoredCloth {
    uint32_t groups, transforms, material;
    uint8_t flags;
    float mass;
    uint8_t rigidness, bend, texSets;
    uint16_t vertexCount;
    uint32_t indexCount;
    uint16_t lockCount;
    uint8_t shapes;
    uint16_t softLocks;
};
// The first 26 bytes match StoredCloth; after them the lock and shape counts widen to 32 bits.
// MdlClothReadLayout copies this struct back out of a record, so a change here changes both writer
// and reader.
struct BloatedCloth {
    uint32_t groups, transforms, material;
    uint8_t flags;
    float mass;
    uint8_t rigidness, bend, texSets;
    uint16_t vertexCount;
    uint32_t indexCount, lockCount, shapes;
    uint16_t softLockCount, constraints0, constraints1, lod1Vertices;
    uint32_t lod1Indices;
};
#pragma pack(pop)
static_assert(sizeof(StoredCloth) == 31, "stored cloth header");
static_assert(sizeof(BloatedCloth) == MDL_CLOTH_HEADER_BYTES, "bloated cloth header");
static_assert(offsetof(BloatedCloth, mass) == 13 && offsetof(BloatedCloth, texSets) == 19 &&
                  offsetof(BloatedCloth, vertexCount) == 20 && offsetof(BloatedCloth, lockCount) == 26 &&
                  offsetof(BloatedCloth, softLockCount) == 34 && offsetof(BloatedCloth, lod1Indices) == 42,
              "bloated cloth header words");

bool ClothFail(const char* what, uint32_t index) {
    LogMsgA(LOG_DIAGNOSTIC, "Cloth %u: %s", index, what);
    return false;
}

// Expands the record at *cursor and appends it to output. Every check comes before the first
// Append, so a refused record adds no bytes and leaves *cursor where it was. Vertices below
// lockCount are the locked ones, before and after the reordering.
bool DecompOne(uint32_t clothIndex, const uint8_t** cursor, const uint8_t* end,
               TArray<uint8_t>* output) {
    const uint8_t* p = *cursor;
    if ((size_t)(end - p) < sizeof(StoredCloth))
        return ClothFail("record is cut short", clothIndex);
    StoredCloth s;
    memcpy(&s, p, sizeof s);
    // Three floats of position and two for each texture coordinate set: 28 bytes with two sets.
    const uint32_t stride = 12 + 8 * s.texSets;
    if (s.texSets > 8)
        return ClothFail("too many texture coordinate sets", clothIndex);
    if (s.lockCount > s.vertexCount)
        return ClothFail("locks more vertices than it has", clothIndex);
    if (!s.vertexCount || !s.indexCount || s.indexCount % 3)
        return ClothFail("has no triangles", clothIndex);
    const bool softMode = (s.flags & 0x40) != 0;
    // With flag 0x40 each vertex has a group word, otherwise only the locked ones do.
    const uint64_t groupEntries = softMode ? s.vertexCount : s.lockCount;
    // Summed in 64 bits because products of file counts can pass 32 bits, and compared with the
    // bytes left before any array is touched. One group, one transform, 4 vertices of which 2 are
    // locked, one texture set and 6 indices give 31 + 4 + 4 + 8 + 80 + 12 = 139.
    const uint64_t size = sizeof s + 4ull * s.groups + 4ull * s.transforms + 4 * groupEntries +
                          (uint64_t)s.vertexCount * stride + 2ull * s.indexCount + 36ull * s.shapes +
                          3ull * s.softLocks;
    if (size > (uint64_t)(end - p))
        return ClothFail("record is cut short", clothIndex);
    const uint8_t* q = p + sizeof s;
    const uint8_t* groupCounts = q;
    q += 4 * s.groups;
    const uint8_t* transforms = q;
    q += 4 * s.transforms;
    const uint8_t* vertexGroups = q;
    q += 4 * groupEntries;
    // Vertices and indices are copied because the reduced level renumbers them. Group counts,
    // transforms and shapes stay as pointers into the input and are written unchanged.
    std::vector<uint8_t> vertices(q, q + (size_t)s.vertexCount * stride);
    q += (size_t)s.vertexCount * stride;
    std::vector<uint16_t> indices(s.indexCount);
    memcpy(indices.data(), q, 2ull * s.indexCount);
    q += 2ull * s.indexCount;
    const uint8_t* shapes = q;
    q += 36ull * s.shapes;
    const uint8_t* softLocks = q;
    q += 3ull * s.softLocks;
    // Has to pass before the indices serve as subscripts into the vertices and the renumbering
    // table.
    for (uint16_t index : indices)
        if (index >= s.vertexCount)
            return ClothFail("names a vertex out of range", clothIndex);

    // Bit 0x2 says that the cloth has one detail level. A cloth with every vertex locked has
    // nothing to reduce. Later steps test this copy, which can gain the bit, and not s.flags.
    uint8_t flags = s.flags;
    if (s.lockCount == s.vertexCount)
        flags |= 0x2;
    // Cannot wrap, as lockCount was checked against vertexCount. With soft locks there is one
    // weight per free vertex, slot 0 being vertex lockCount; without them the list stays empty.
    const uint32_t free = s.vertexCount - s.lockCount;
    std::vector<float> weights(s.softLocks ? free : 0, 0.0f);
    // Bit 0 plus one bit per texture coordinate set from bit 8 up: two sets give 0x301.
    const uint32_t fvf = 0x1 | (((1u << s.texSets) - 1) << 8);

    MeshReduceAdjacency adjacency;
    const int nonManifold = MeshReduceBuildAdjacency(stride, s.vertexCount, vertices.data(),
                                                     s.indexCount, indices.data(), 0.1f, &adjacency);
    // The simplifier needs a manifold, consistently wound mesh: a cloth that
    // is not one keeps its one detail level.
    if ((nonManifold || !MdlPositionsReducible(vertices.data(), s.vertexCount, stride)) &&
        !(flags & 0x2)) {
        LogMsgA(LOG_DIAGNOSTIC, "Cloth %u: cannot be simplified; no reduced level", clothIndex);
        flags |= 0x2;
    }
    std::vector<uint32_t> newGroups(groupEntries);
    for (uint32_t i = 0; i < groupEntries; ++i)
        newGroups[i] = MdlRead32(vertexGroups + 4 * i);
    std::vector<uint16_t> lod1;
    std::vector<float> bary;
    std::vector<uint16_t> baryVerts;
    uint32_t lod1Vertices = 0;
    // Takes a stored vertex number to its number in the output. It stays the identity unless a
    // reduced level is built.
    std::vector<uint32_t> map(s.vertexCount);
    for (uint32_t i = 0; i < s.vertexCount; ++i)
        map[i] = i;
    if (!(flags & 0x2)) {
        // The reduced level keeps the locked vertices.
        TArray<uint16_t> locked;
        for (uint32_t i = 0; i < s.lockCount; ++i)
            locked.Add((uint16_t)i);
        TArray<uint16_t> reduced;
        // indexCount / 6 is half the number of triangles: 600 indices are 200 triangles, and 100
        // is passed.
        MeshReduceRunCloth(fvf, s.vertexCount, vertices.data(), s.indexCount, indices.data(),
                           locked.Count(), locked.Ptr(), adjacency, s.indexCount / 6, 100.0f,
                           100.0f, &reduced);
        lod1.assign(reduced.Ptr(), reduced.Ptr() + reduced.Count());
        // Reorder: locked, then level 1 vertices by first use, then the rest.
        const uint32_t NONE = 0xFFFFFFFF;
        std::vector<uint32_t> m(s.vertexCount, NONE);
        std::vector<uint8_t> ordered;
        ordered.insert(ordered.end(), vertices.begin(), vertices.begin() + (size_t)s.lockCount * stride);
        for (uint32_t i = 0; i < s.lockCount; ++i)
            m[i] = i;
        uint32_t next = s.lockCount;
        // Level 1 is walked first so that its vertices get the lowest free numbers and it needs
        // only the front of the shared vertex array. With 5 vertices, 2 locked, level 1 (0, 1, 4)
        // and indices (0, 1, 3, 3, 1, 4, 4, 1, 2), vertex 4 becomes 2, 3 stays 3 and 2 becomes 4.
        for (std::vector<uint16_t>* list : {&lod1, &indices}) {
            for (uint16_t& index : *list) {
                if (m[index] == NONE) {
                    m[index] = next++;
                    ordered.insert(ordered.end(), vertices.begin() + (size_t)index * stride,
                                   vertices.begin() + (size_t)(index + 1) * stride);
                }
                index = (uint16_t)m[index];
            }
        }
        // An unused free vertex gets no number: it would be missing from the new vertex array, and
        // map would hold NONE for it.
        if (next != s.vertexCount)
            return ClothFail("has free vertices that no triangle uses", clothIndex);
        // From here vertices, indices and lod1 use the new numbers; the group words and soft locks
        // still use stored ones and go through map.
        vertices.swap(ordered);
        map = m;
        lod1Vertices = 0;
        for (uint16_t index : lod1)
            lod1Vertices = index + 1u > lod1Vertices ? index + 1u : lod1Vertices;
        // Transitions of the vertices level 1 leaves out.
        for (uint32_t v = lod1Vertices; v < s.vertexCount; ++v) {
            const Vec3 V = Position(vertices, stride, v);
            // Each level 1 triangle offers a point Q, its corners weighted by the area facing
            // each; the Q nearest to V wins, the earlier triangle on a tie. For corners (0, 0),
            // (4, 0), (0, 4) and V (1, 1) the areas are 4, 2 and 2, the weights 0.5, 0.25 and
            // 0.25, and Q is V itself.
            float best = INFINITY, bw[3] = {0, 0, 0};
            uint16_t bv[3] = {0, 0, 0};
            for (size_t t = 0; t + 2 < lod1.size(); t += 3) {
                const Vec3 P[3] = {Position(vertices, stride, lod1[t]),
                                   Position(vertices, stride, lod1[t + 1]),
                                   Position(vertices, stride, lod1[t + 2])};
                const float w[3] = {TriangleArea(V, P[1], P[2]), TriangleArea(V, P[2], P[0]),
                                    TriangleArea(V, P[0], P[1])};
                // When all three areas are zero the divisions give NaN, the test d < best is false
                // and the triangle is passed over.
                const float sum = w[0] + w[1] + w[2];
                Vec3 Q{0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    Q.x += w[k] / sum * P[k].x;
                    Q.y += w[k] / sum * P[k].y;
                    Q.z += w[k] / sum * P[k].z;
                }
                const float d = (Q.x - V.x) * (Q.x - V.x) + (Q.y - V.y) * (Q.y - V.y) +
                                (Q.z - V.z) * (Q.z - V.z);
                if (d < best) {
                    best = d;
                    for (int k = 0; k < 3; ++k) {
                        bw[k] = w[k] / sum;
                        bv[k] = lod1[t + k];
                    }
                }
            }
            bary.insert(bary.end(), bw, bw + 3);
            baryVerts.insert(baryVerts.end(), bv, bv + 3);
        }
        std::vector<uint32_t> groups(groupEntries);
        // Group words move with their vertices. When only locked vertices have words, map leaves
        // those numbers alone, so the subscript stays within groupEntries.
        for (uint32_t i = 0; i < groupEntries; ++i)
            groups[map[i]] = newGroups[i];
        newGroups.swap(groups);
    }
    // An entry is a 16-bit vertex and a byte that scales to 0..1, so 51 gives 0.2. Free vertices
    // without an entry keep 0, and a later entry for the same vertex replaces the earlier.
    for (uint32_t i = 0; i < s.softLocks; ++i) {
        const uint32_t vertex = MdlRead16(softLocks + 3 * i);
        // The order matters: the range test guards the lookup in map, and the lock test keeps the
        // subtraction from wrapping.
        if (vertex >= s.vertexCount || map[vertex] < s.lockCount ||
            map[vertex] - s.lockCount >= weights.size())
            return ClothFail("soft lock names a vertex out of range", clothIndex);
        weights[map[vertex] - s.lockCount] = softLocks[3 * i + 2] / 255.0f;
    }

    MeshReduceAdjacency adjacency0;
    // Built anew because the reordering may have changed both the vertex and the index array.
    MeshReduceBuildAdjacency(stride, s.vertexCount, vertices.data(), s.indexCount, indices.data(),
                             0.1f, &adjacency0);
    std::vector<uint16_t> pairs0, pairs1;
    std::vector<float> lengths0, lengths1;
    if (!BuildConstraints(s.vertexCount, stride, vertices, indices, s.lockCount, adjacency0,
                          s.bend != 0, &pairs0, &lengths0))
        return ClothFail("has a broken constraint", clothIndex);
    // A level 1 that fails its checks does not fail the cloth, which then goes out with one level.
    // That includes a cloth without locked vertices, since MdlClothValidate refuses a lockCount of
    // 0.
    if (!(flags & 0x2)) {
        bool valid = !lod1.empty() && lod1Vertices <= s.vertexCount;
        if (valid) {
            MeshReduceAdjacency adjacency1;
            MeshReduceBuildAdjacency(stride, lod1Vertices, vertices.data(), (uint32_t)lod1.size(),
                                     lod1.data(), 0.1f, &adjacency1);
            valid = BuildConstraints(lod1Vertices, stride, vertices, lod1, s.lockCount, adjacency1,
                                     s.bend != 0, &pairs1, &lengths1) &&
                    MdlClothValidate(lod1Vertices, (uint32_t)lod1.size(), lod1.data(), s.lockCount);
        }
        // BuildConstraints may have stopped halfway. The level 1 arrays must be empty, because
        // whatever they hold is appended below, while a reader expects no transitions once bit 0x2
        // is set.
        if (!valid) {
            pairs1.clear();
            lengths1.clear();
            lod1.clear();
            bary.clear();
            baryVerts.clear();
            flags |= 0x2;
        }
    }
    // The header holds both constraint counts in 16 bits, so a larger count would be cut off.
    if (pairs0.size() / 2 > 0xFFFF || pairs1.size() / 2 > 0xFFFF)
        return ClothFail("has too many constraints", clothIndex);

    BloatedCloth b{};
    b.groups = s.groups;
    b.transforms = s.transforms;
    b.material = s.material;
    b.flags = flags;
    b.mass = s.mass;
    b.rigidness = s.rigidness;
    b.bend = s.bend;
    b.texSets = s.texSets;
    b.vertexCount = s.vertexCount;
    b.indexCount = s.indexCount;
    b.lockCount = s.lockCount;
    b.shapes = s.shapes;
    // Counts the weights written, one per free vertex or none, and not the soft lock entries of
    // the stored record.
    b.softLockCount = (uint16_t)weights.size();
    b.constraints0 = (uint16_t)(pairs0.size() / 2);
    b.constraints1 = (uint16_t)(pairs1.size() / 2);
    b.lod1Vertices = (uint16_t)lod1Vertices;
    b.lod1Indices = (uint32_t)lod1.size();
    // The order of these calls has to match the array table in MdlClothReadLayout, which finds
    // each array by adding up the lengths before it. With one level the last five calls add
    // nothing.
    Append(output, &b, sizeof b);
    Append(output, groupCounts, 4ull * s.groups);
    Append(output, transforms, 4ull * s.transforms);
    Append(output, newGroups.data(), 4 * newGroups.size());
    Append(output, vertices.data(), vertices.size());
    Append(output, indices.data(), 2 * indices.size());
    Append(output, shapes, 36ull * s.shapes);
    Append(output, weights.data(), 4 * weights.size());
    Append(output, pairs0.data(), 2 * pairs0.size());
    Append(output, lengths0.data(), 4 * lengths0.size());
    Append(output, pairs1.data(), 2 * pairs1.size());
    Append(output, lengths1.data(), 4 * lengths1.size());
    Append(output, lod1.data(), 2 * lod1.size());
    Append(output, bary.data(), 4 * bary.size());
    Append(output, baryVerts.data(), 2 * baryVerts.size());
    *cursor = p + size;
    return true;
}

}  // namespace

MdlClothFault MdlClothReadLayout(const uint8_t* record, size_t avail, MdlClothLayout* out) {
    if (avail < MDL_CLOTH_HEADER_BYTES)
        return MDL_CLOTH_CUT_SHORT;
    BloatedCloth b;
    memcpy(&b, record, sizeof b);
    MdlClothLayout l;
    l.groups = b.groups;
    l.transforms = b.transforms;
    l.material = b.material;
    l.flags = b.flags;
    l.mass = b.mass;
    l.rigidness = b.rigidness;
    l.texSets = b.texSets;
    l.vertexCount = b.vertexCount;
    l.indexCount = b.indexCount;
    l.lockCount = b.lockCount;
    l.shapes = b.shapes;
    l.softLocks = b.softLockCount;
    l.constraints0 = b.constraints0;
    l.constraints1 = b.constraints1;
    l.lod1Vertices = b.lod1Vertices;
    l.lod1Indices = b.lod1Indices;
    if (l.lockCount > l.vertexCount)
        return MDL_CLOTH_LOCKS;
    // Keeps the subtraction for transitions from wrapping.
    if (l.TwoLevels() && l.lod1Vertices > l.vertexCount)
        return MDL_CLOTH_LEVEL1_VERTICES;
    l.groupEntries = (l.flags & MDL_CLOTH_FLAG_VERTEX_GROUPS) ? l.vertexCount : l.lockCount;
    l.transitions = l.TwoLevels() ? l.vertexCount - l.lod1Vertices : 0;
    // The arrays in their order, each with its length in bytes.
    struct Array {
        uint32_t* offset;
        uint64_t bytes;
    } const arrays[] = {
        {&l.groupCounts, 4ull * l.groups},
        {&l.transformList, 4ull * l.transforms},
        {&l.vertexGroups, 4ull * l.groupEntries},
        {&l.vertices, 4ull * l.FloatsPerVertex() * l.vertexCount},
        {&l.indices, 2ull * l.indexCount},
        {&l.shapeList, (uint64_t)MDL_CLOTH_SHAPE_BYTES * l.shapes},
        {&l.softLockList, 4ull * l.softLocks},
        {&l.pairs0, 4ull * l.constraints0},
        {&l.rest0, 4ull * l.constraints0},
        {&l.pairs1, 4ull * l.constraints1},
        {&l.rest1, 4ull * l.constraints1},
        {&l.lod1IndexList, 2ull * l.lod1Indices},
        {&l.weights, 12ull * l.transitions},
        {&l.rebuild, 6ull * l.transitions},
    };
    // Each array starts where the one before it ends: with one group and one transform the first
    // three start at 46, 50 and 54.
    uint64_t at = MDL_CLOTH_HEADER_BYTES;
    uint64_t starts[sizeof arrays / sizeof arrays[0]];
    for (size_t i = 0; i < sizeof arrays / sizeof arrays[0]; ++i) {
        starts[i] = at;
        at += arrays[i].bytes;
    }
    // Offsets are stored only after this test, so narrowing them to 32 bits loses nothing.
    if (at > avail || at > UINT32_MAX)
        return MDL_CLOTH_CUT_SHORT;
    for (size_t i = 0; i < sizeof arrays / sizeof arrays[0]; ++i)
        *arrays[i].offset = (uint32_t)starts[i];
    l.size = (uint32_t)at;
    *out = l;
    return MDL_CLOTH_OK;
}

// Reads only the header, so the caller needs 46 readable bytes and still has to compare the result
// with its buffer. 0 means a fault, as a valid record has at least 46 bytes.
uint32_t MdlClothRecordSize(const uint8_t* header) {
    MdlClothLayout layout;
    return MdlClothReadLayout(header, SIZE_MAX, &layout) == MDL_CLOTH_OK ? layout.size : 0;
}

// DecompOne moves the local cursor from record to record. After a failure the output still holds
// the records expanded before it. The records must use up the input exactly, so a count of 0
// passes only with no bytes.
bool MdlDecompCloth(uint32_t clothCount, const uint8_t* cursor, const uint8_t* end,
                    TArray<uint8_t>* output) {
    for (uint32_t i = 0; i < clothCount; ++i)
        if (!DecompOne(i, &cursor, end, output))
            return false;
    if (cursor != end) {
        LogMsgA(LOG_DIAGNOSTIC, "Cloth: %u bytes after the last record", (unsigned)(end - cursor));
        return false;
    }
    return true;
}
