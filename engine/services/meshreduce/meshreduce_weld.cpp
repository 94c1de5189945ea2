// Vertex welding and triangle adjacency by raw index and by welded position.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "engine/services/meshreduce/meshreduce_int.h"

namespace {

// The tolerance of the current build: its square, and the bucket size.
float s_weldToleranceSq;
float s_weldCellSize;

// A weld group, filed under a bucket number.
struct WeldGroup : THashKeyVal<int32_t> {
    THashLink<WeldGroup> hashLink;
    float first[3];        // the position of the vertex that made it
    int32_t head = -1;     // the latest member; members chain through nextMember
    uint32_t members = 0;
};

// A directed pair (start << 32 | end) and the first triangle holding it.
struct PairNode : THashKeyVal<uint64_t> {
    THashLink<PairNode> hashLink;
    int32_t triangle = -1;
};

void Position(const void* vertices, uint32_t vertexSize, uint32_t i, float out[3]) {
    std::memcpy(out, static_cast<const uint8_t*>(vertices) + (size_t)vertexSize * i, 12);
}

// The bucket of a position: x + y + z over the bucket size, truncated toward
// zero (held well inside the int range).
int32_t Bucket(const float p[3]) {
    const float v = (p[0] + p[1] + p[2]) / s_weldCellSize;
    if (!(v > -1.0e9f))
        return v != v ? 0 : -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return (int32_t)v;
}

// groupOf[i] receives the weld group number of vertex i; groups are numbered
// in the order they are made.
void WeldVertices(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                  std::vector<WeldGroup>* groups, std::vector<int32_t>* nextMember,
                  std::vector<uint32_t>* groupOf) {
    THash<WeldGroup, THashKeyVal<int32_t>> table;
    table.Init(HASH_LINK_OFFSET(WeldGroup, hashLink), 8);
    groups->reserve(vertexCount);  // never moves while nodes are linked
    nextMember->assign(vertexCount, -1);
    groupOf->assign(vertexCount, 0);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        float p[3];
        Position(vertices, vertexSize, i, p);
        const int32_t cell = Bucket(p);
        WeldGroup* found = nullptr;
        for (int32_t probe = cell - 1; probe <= cell + 1 && !found; ++probe) {
            const THashKeyVal<int32_t> key(probe);
            found = table.FindMatch(key.GetHash(), [&](const WeldGroup* g) {
                if (!(*static_cast<const THashKeyVal<int32_t>*>(g) == key))
                    return false;
                const float dx = g->first[0] - p[0], dy = g->first[1] - p[1],
                            dz = g->first[2] - p[2];
                return dx * dx + dy * dy + dz * dz <= s_weldToleranceSq;
            });
        }
        if (!found) {
            groups->emplace_back();
            found = &groups->back();
            found->SetValue(cell - 1);
            std::memcpy(found->first, p, sizeof(p));
            table.Add(found, found->GetHash());
        }
        (*nextMember)[i] = found->head;
        found->head = (int32_t)i;
        ++found->members;
        (*groupOf)[i] = (uint32_t)(found - groups->data());
    }
    table.Destroy();
}

uint64_t PairKey(uint32_t start, uint32_t end) {
    return ((uint64_t)start << 32) | end;
}

}  // namespace

int MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                             uint32_t indexCount, const uint16_t* indices, float tolerance,
                             MeshReduceAdjacency* result) {
    ASSERT_TEXT(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    ASSERT_TEXT(indexCount && indices, "indexCount && index");
    ASSERT_TEXT(result, "result");
    ASSERT(tolerance > 0);
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT(indices[i] < vertexCount);
    IMeshReduceScope scope;

    s_weldToleranceSq = tolerance * tolerance;
    s_weldCellSize = 10 * tolerance;
    std::vector<WeldGroup> groups;
    std::vector<int32_t> nextMember;
    std::vector<uint32_t> groupOf;
    WeldVertices(vertexSize, vertexCount, vertices, &groups, &nextMember, &groupOf);

    // The two tables of directed pairs; nodes stay where they are. A table
    // grows its slots only to 1024 by itself: sized for the pairs up front,
    // chains stay short on large meshes.
    std::vector<PairNode> welded(indexCount), raw(indexCount);
    THash<PairNode, THashKeyVal<uint64_t>> weldedTable, rawTable;
    weldedTable.Init(HASH_LINK_OFFSET(PairNode, hashLink), indexCount);
    rawTable.Init(HASH_LINK_OFFSET(PairNode, hashLink), indexCount);
    int repeated = 0;
    uint32_t weldedUsed = 0, rawUsed = 0;
    const uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            const uint64_t wkey = PairKey(groupOf[a], groupOf[b]);
            if (HashFind8(weldedTable, wkey)) {
                repeated = 1;
            } else {
                PairNode* node = &welded[weldedUsed++];
                node->SetValue(wkey);
                node->triangle = (int32_t)t;
                weldedTable.Add(node, node->GetHash());
            }
            const uint64_t rkey = PairKey(a, b);
            if (!HashFind8(rawTable, rkey)) {
                PairNode* node = &raw[rawUsed++];
                node->SetValue(rkey);
                node->triangle = (int32_t)t;
                rawTable.Add(node, node->GetHash());
            }
        }
    }

    result->adjacency.SetCount(indexCount, indexCount);
    result->sharedAdjacency.SetCount(indexCount, indexCount);
    for (uint32_t t = 0; t < triangles; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            const PairNode* w = HashFind8(weldedTable, PairKey(groupOf[b], groupOf[a]));
            const PairNode* r = HashFind8(rawTable, PairKey(b, a));
            result->sharedAdjacency[3 * t + k] = w ? w->triangle : -1;
            result->adjacency[3 * t + k] = r ? r->triangle : -1;
        }
    }
    weldedTable.Destroy();
    rawTable.Destroy();

    result->sharedLists.Truncate(0);
    for (const WeldGroup& g : groups) {
        if (g.members < 2)
            continue;
        result->sharedLists.Add((uint16_t)g.members);
        for (int32_t m = g.head; m >= 0; m = nextMember[m])
            result->sharedLists.Add((uint16_t)m);
    }
    return repeated;
}
