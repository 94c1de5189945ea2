// The writer passes of a built path map: the map's ten records of the Path
// chunk's tag 8, in their fixed order.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathbuild_int.h"
#include "engine/map/path/pathmap.h"

namespace pathbuild {

namespace {

void PutU32(TArray<uint8_t>* out, unsigned pos, uint32_t value) {
    uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    std::memcpy(out->Ptr() + pos, bytes, 4);
}

void PathWriteAppendF32(TArray<uint8_t>* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    MapChunkAppendU32(out, bits);
}

// Once numbered, a node's stamp is its number.
uint32_t NodeRef(const Node* n) {
    return n ? n->mark : PATH_NODE_NONE;
}

}  // namespace

bool Builder::Write(uint32_t stage, TArray<uint8_t>* out) {
    if (error)
        return false;
    // Neighbour links go both ways and only to live trapezoids; degenerate
    // input (pieces shorter than the level tolerance) can break that, and
    // such a map is not written.
    const uint32_t live = ++stamp;
    for (Trapezoid* t = liveHead; t; t = t->next)
        t->mark = live;
    for (const Trapezoid* t = liveHead; t; t = t->next) {
        for (const Trapezoid* a : t->above)
            if (a && (a->mark != live || (a->below[0] != t && a->below[1] != t)))
                return Fail("Failure: Trapezoid links do not match");
        for (const Trapezoid* b : t->below)
            if (b && (b->mark != live || (b->above[0] != t && b->above[1] != t)))
                return Fail("Failure: Trapezoid links do not match");
    }
    constexpr float FINF = std::numeric_limits<float>::infinity();
    if (releaseAsWritten) {
        // Only insertion looks vertices up or crosses trapezoids.
        std::vector<uint32_t>().swap(vertexSlots);
        std::vector<Trapezoid*>().swap(m_crossed);
        std::vector<Trapezoid*>().swap(m_leftPieces);
        std::vector<Trapezoid*>().swap(m_rightPieces);
    }

    // Node numbering: depth first from the root, each node once; each
    // node's stamp becomes its number.
    uint32_t counts[3] = {0, 0, 0};
    const uint32_t firsts[3] = {PATH_FIRST_X_NODE_INDEX, PATH_FIRST_Y_NODE_INDEX, PATH_FIRST_SINK_NODE_INDEX};
    std::vector<Node*> stack;
    stack.reserve(1024);
    stack.push_back(root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->numbered)
            continue;
        n->numbered = true;
        n->mark = firsts[n->type] + counts[n->type]++;
        if (n->type != SINK_NODE)
            for (Node* c : n->child)
                if (c && !c->numbered)
                    stack.push_back(c);
    }
    const uint32_t xCount = counts[X_NODE], yCount = counts[Y_NODE], sinkCount = counts[SINK_NODE];

    // Trapezoid numbers in live-list order; the sink records and the portal
    // references are written from them.
    int32_t index = 0;
    for (Trapezoid* t = liveHead; t; t = t->next)
        t->index = index++;
    std::vector<uint32_t> refs;
    refs.reserve(portalRefs.size());
    for (const Trapezoid* t : portalRefs)
        refs.push_back((uint32_t)t->index);

    // The node records, each at its number's place (the numbering walk
    // again, in the same order), in a block of their own: once written, the
    // nodes and the subsegments can go before the trapezoids are written.
    const uint8_t rootType = root->type;
    TArray<uint8_t> nodeBytes;
    nodeBytes.SetAlloc(16 * xCount + 12 * yCount + 4 * sinkCount, 16 * xCount + 12 * yCount + 4 * sinkCount);
    const unsigned xAt = 0, yAt = 16 * xCount, sinkAt = yAt + 12 * yCount;
    stack.push_back(root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->numbered)
            continue;
        n->numbered = false;
        switch (n->type) {
        case X_NODE: {
            const unsigned at = xAt + 16 * (n->mark - PATH_FIRST_X_NODE_INDEX);
            PutU32(&nodeBytes, at, n->segment->vertex[0]);
            PutU32(&nodeBytes, at + 4, n->segment->vertex[1]);
            PutU32(&nodeBytes, at + 8, NodeRef(n->child[0]));
            PutU32(&nodeBytes, at + 12, NodeRef(n->child[1]));
            break;
        }
        case Y_NODE: {
            const unsigned at = yAt + 12 * (n->mark - PATH_FIRST_Y_NODE_INDEX);
            PutU32(&nodeBytes, at, n->vertex);
            PutU32(&nodeBytes, at + 4, NodeRef(n->child[0]));
            PutU32(&nodeBytes, at + 8, NodeRef(n->child[1]));
            break;
        }
        default:
            PutU32(&nodeBytes, sinkAt + 4 * (n->mark - PATH_FIRST_SINK_NODE_INDEX), (uint32_t)n->trapezoid->index);
            continue;
        }
        for (Node* c : n->child)
            if (c && c->numbered)
                stack.push_back(c);
    }
    std::vector<Node*>().swap(stack);
    if (releaseAsWritten) {
        m_nodePool.FreeAll();
        root = nullptr;
        nodeCount = 0;
        std::deque<Subsegment>().swap(subsegments);
    }

    // The trapezoid records, likewise in a block of their own.
    TArray<uint8_t> trapBytes;
    trapBytes.SetAlloc(44 * liveCount, 0);
    for (const Trapezoid* t = liveHead; t; t = t->next) {
        for (const Trapezoid* link : {t->above[0], t->above[1], t->below[0], t->below[1]})
            MapChunkAppendU32(&trapBytes, link ? (uint32_t)link->index : PATH_NODE_NONE);
        MapChunkAppendU16(&trapBytes, t->portalLeft);
        MapChunkAppendU16(&trapBytes, t->portalRight);
        float topY = (float)t->topY, bottomY = (float)t->bottomY;
        float topLeft = (float)t->topXLeft, topRight = (float)t->topXRight;
        float bottomLeft = (float)t->bottomXLeft, bottomRight = (float)t->bottomXRight;
        if (topRight < topLeft)
            topRight = topLeft;
        if (bottomRight < bottomLeft)
            bottomRight = bottomLeft;
        if (topY < bottomY)
            topY = bottomY;
        if (topLeft == -FINF || topRight == FINF || bottomLeft == -FINF || bottomRight == FINF || topY == FINF ||
            bottomY == -FINF) {
            error = true;
            if (!failure)
                failure = "Failure: Infinite trapezoid bounds";
            LogMsgA(LOG_DIAGNOSTIC, "Failure: Infinite trapezoid bounds");
        }
        for (float v : {topY, bottomY, topLeft, topRight, bottomLeft, bottomRight})
            PathWriteAppendF32(&trapBytes, v);
    }
    if (releaseAsWritten) {
        m_trapezoidPool.FreeAll();
        liveHead = liveTail = nullptr;
        liveCount = 0;
        std::vector<Trapezoid*>().swap(portalRefs);
        std::vector<Trapezoid*>().swap(clipQueue);
    }

    // The whole output in one block: growing it record by record copies it
    // again and again. Each record: a tag byte and a 32-bit size.
    const uint64_t bytes = 11 * 5 + 32 + 8 * (uint64_t)starts.size() + 8 * (uint64_t)vertices.size() +
                           (uint64_t)trapBytes.Count() + 1 + (uint64_t)nodeBytes.Count() + 4 * (uint64_t)refs.size() +
                           9 * (uint64_t)portals.size();
    if (bytes > 0x7FFFFFFF - (uint64_t)out->Count())
        return Fail("Failure: Path map too large");
    out->SetCount(out->Count() + (unsigned)bytes, out->Count());

    // Header: the counts are filled by the passes below.
    MapChunkWrite(stage, 0, 32, nullptr, out);
    const unsigned header = out->Count();
    for (int i = 0; i < 8; ++i)
        MapChunkAppendU32(out, 0);
    enum { START, VERTEX, TRAP, XN, YN, SINK, PORTAL, REF };

    // Start points, in gathering order.
    MapChunkWrite(stage, 11, (uint32_t)(8 * starts.size()), nullptr, out);
    for (const PathBuildStart& s : starts) {
        PathWriteAppendF32(out, (float)s.x);
        PathWriteAppendF32(out, (float)s.y);
    }
    PutU32(out, header + 4 * START, (uint32_t)starts.size());

    // Vertices in insertion order.
    unsigned sizePos;
    MapChunkWrite(stage, 1, 0, &sizePos, out);
    for (const Vertex& v : vertices) {
        PathWriteAppendF32(out, (float)v.x);
        PathWriteAppendF32(out, (float)v.y);
    }
    MapChunkEnd(stage, sizePos, out);
    PutU32(out, header + 4 * VERTEX, (uint32_t)vertices.size());

    MapChunkWrite(stage, 2, trapBytes.Count(), nullptr, out);
    ByteArrayAppend(out, trapBytes.Ptr(), trapBytes.Count());
    trapBytes.SetAlloc(0, 0);
    PutU32(out, header + 4 * TRAP, (uint32_t)index);

    MapChunkWrite(stage, 3, 1, nullptr, out);
    out->Add(rootType);

    MapChunkWrite(stage, 4, 16 * xCount, nullptr, out);
    ByteArrayAppend(out, nodeBytes.Ptr() + xAt, 16 * xCount);
    MapChunkWrite(stage, 5, 12 * yCount, nullptr, out);
    ByteArrayAppend(out, nodeBytes.Ptr() + yAt, 12 * yCount);
    MapChunkWrite(stage, 6, 4 * sinkCount, nullptr, out);
    ByteArrayAppend(out, nodeBytes.Ptr() + sinkAt, 4 * sinkCount);
    nodeBytes.SetAlloc(0, 0);
    PutU32(out, header + 4 * XN, xCount);
    PutU32(out, header + 4 * YN, yCount);
    PutU32(out, header + 4 * SINK, sinkCount);

    MapChunkWrite(stage, 10, (uint32_t)(4 * refs.size()), nullptr, out);
    for (uint32_t ref : refs)
        MapChunkAppendU32(out, ref);
    PutU32(out, header + 4 * REF, (uint32_t)refs.size());

    MapChunkWrite(stage, 9, (uint32_t)(9 * portals.size()), nullptr, out);
    for (const PortalDef& def : portals) {
        MapChunkAppendU16(out, def.count);
        MapChunkAppendU16(out, def.count ? def.first : 0);
        MapChunkAppendU16(out, def.otherMap);
        MapChunkAppendU16(out, def.key);
        out->Add(def.sides);
    }
    PutU32(out, header + 4 * PORTAL, (uint32_t)portals.size());
    return !error;
}

}  // namespace pathbuild
