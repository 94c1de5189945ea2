// The chunk geometry tables: filled level by level from the parents.
#include "engine/map/terrain/terraintables.h"

#include <cstring>
#include <map>
#include <utility>

#include "base/os/oserr.h"

namespace {

TerrainTables s_tables;
bool s_built;

constexpr uint32_t SIZE = 32;

// The child positions in the five Hilbert orders, and the order a child at
// a position takes from its parent's order.
constexpr uint8_t HILBERT_ORDERS[5][4] = {{0, 1, 3, 2}, {2, 0, 1, 3}, {1, 3, 2, 0}, {2, 3, 1, 0}, {1, 0, 2, 3}};
constexpr uint8_t HILBERT_CHILD_ORDER[5][4] = {{1, 1, 2, 2}, {1, 1, 3, 4}, {3, 4, 2, 2}, {2, 3, 1, 3}, {4, 2, 4, 1}};

// The codes of the children 2t + 2 and 2t + 3 of a triangle of code k.
constexpr uint8_t CHILD_ORIENT[8][2] = {{4, 5}, {6, 7}, {7, 4}, {5, 6}, {0, 2}, {3, 0}, {1, 3}, {2, 1}};

uint32_t TriangleLevel(uint32_t t) {
    uint32_t level = 0;
    while ((2u << (level + 1)) - 2 <= t)
        ++level;
    return level;
}

uint32_t Morton(uint32_t x, uint32_t y) {
    uint32_t m = 0;
    for (uint32_t b = 0; b < 5; ++b)
        m |= ((x >> b) & 1) << (2 * b) | ((y >> b) & 1) << (2 * b + 1);
    return m;
}

void BuildTriangles(TerrainTables* t) {
    TrnPoint tri[TRN_TRIANGLES][3];
    tri[0][0] = {0, 0};
    tri[0][1] = {SIZE, 0};
    tri[0][2] = {0, SIZE};
    tri[1][0] = {SIZE, SIZE};
    tri[1][1] = {0, SIZE};
    tri[1][2] = {SIZE, 0};
    t->triOrient[0] = 0;
    t->triOrient[1] = 1;
    // Each child's apex is the midpoint of the parent's hypotenuse. A parent
    // whose hypotenuse runs along an axis gives its children in the other
    // order, which keeps the box pairs and base neighbours of the layout
    // that the edge matching relies on.
    for (uint32_t p = 0; 2 * p + 3 < TRN_TRIANGLES; ++p) {
        const TrnPoint a = tri[p][0], h1 = tri[p][1], h2 = tri[p][2];
        const TrnPoint m = {(h1.x + h2.x) / 2, (h1.y + h2.y) / 2};
        const TrnPoint first[3] = {m, h2, a}, second[3] = {m, a, h1};
        const bool swap = t->triOrient[p] >= 4;
        memcpy(tri[2 * p + 2], swap ? second : first, sizeof(first));
        memcpy(tri[2 * p + 3], swap ? first : second, sizeof(first));
        t->triOrient[2 * p + 2] = CHILD_ORIENT[t->triOrient[p]][0];
        t->triOrient[2 * p + 3] = CHILD_ORIENT[t->triOrient[p]][1];
    }

    // Vertex order: the corners and the centre, then the apexes in triangle
    // order.
    uint32_t numbered = 0;
    uint32_t grid[TRN_GRID][TRN_GRID];
    memset(grid, 0xFF, sizeof(grid));
    auto number = [&](TrnPoint v) {
        if (grid[v.y][v.x] != 0xFFFFFFFFu)
            return;
        grid[v.y][v.x] = numbered;
        t->vertexPos[numbered++] = v;
    };
    const TrnPoint first5[5] = {{0, SIZE}, {0, 0}, {SIZE, 0}, {SIZE, SIZE}, {SIZE / 2, SIZE / 2}};
    for (const TrnPoint& v : first5)
        number(v);
    for (uint32_t i = 0; i < TRN_TRIANGLES; ++i)
        number(tri[i][0]);
    ASSERT(numbered == TRN_VERTICES);
    for (uint32_t i = 0; i < TRN_VERTICES; ++i)
        t->vertexGrid[i] = grid[i / TRN_GRID][i % TRN_GRID];

    // Base neighbours: the triangle of the same level with the same
    // hypotenuse; a border hypotenuse meets the adjacent chunk's triangle.
    using Key = std::pair<uint32_t, uint32_t>;
    auto key = [](TrnPoint p, TrnPoint q, int dx, int dy) {
        const uint32_t a = (uint32_t)((int)p.y + dy) * 256 + (uint32_t)((int)p.x + dx);
        const uint32_t b = (uint32_t)((int)q.y + dy) * 256 + (uint32_t)((int)q.x + dx);
        return a < b ? Key(a, b) : Key(b, a);
    };
    std::map<Key, uint32_t> byHypotenuse[11];
    for (uint32_t i = 0; i < TRN_TRIANGLES; ++i) {
        const Key k = key(tri[i][1], tri[i][2], 0, 0);
        auto& level = byHypotenuse[TriangleLevel(i)];
        auto found = level.find(k);
        if (found == level.end()) {
            level[k] = i;
        } else {
            t->triBase[i] = found->second;
            t->triBase[found->second] = i;
            level.erase(found);
        }
    }
    for (uint32_t l = 0; l < 11; ++l) {
        // What is left lies on the border.
        for (const auto& entry : byHypotenuse[l]) {
            const uint32_t i = entry.second;
            const TrnPoint h1 = tri[i][1], h2 = tri[i][2];
            int dx = 0, dy = 0;
            if (h1.x == h2.x)
                dx = h1.x == 0 ? (int)SIZE : -(int)SIZE;
            else
                dy = h1.y == 0 ? (int)SIZE : -(int)SIZE;
            const auto other = byHypotenuse[l].find(key(h1, h2, dx, dy));
            ASSERT(other != byHypotenuse[l].end());
            t->triBase[i] = other->second;
        }
    }

    for (uint32_t i = 0; i < TRN_TRIANGLES; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            t->triVertex[i][k] = grid[tri[i][k].y][tri[i][k].x];
        uint8_t border = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const TrnPoint p = tri[i][k], q = tri[i][(k + 1) % 3];
            if ((p.x == q.x && (p.x == 0 || p.x == SIZE)) || (p.y == q.y && (p.y == 0 || p.y == SIZE)))
                border = 1;
        }
        t->triBorder[i] = border;
        const uint32_t size = SIZE >> (TriangleLevel(i) / 2);
        uint32_t minX = tri[i][0].x, minY = tri[i][0].y;
        for (uint32_t k = 1; k < 3; ++k) {
            minX = tri[i][k].x < minX ? tri[i][k].x : minX;
            minY = tri[i][k].y < minY ? tri[i][k].y : minY;
        }
        t->triSquareSize[i] = size;
        t->triSquareOrigin[i] = {minX / size * size, minY / size * size};
    }
}

void TerrainTablesBuildBoxes(TerrainTables* t) {
    t->boxSize[0] = SIZE;
    t->boxOrigin[0] = {0, 0};
    for (uint32_t s = 0; s < TRN_SIDES; ++s) {
        t->boxNeighbour[s][0] = 0;
        t->boxOutside[s][0] = 1;
    }
    // Across each side: the sibling position when the side is inner to the
    // parent (-1: the side is the parent's), else the matching child of the
    // parent's neighbour.
    constexpr int INNER[TRN_SIDES][4] = {{-1, 0, -1, 2}, {1, -1, 3, -1}, {-1, -1, 0, 1}, {2, 3, -1, -1}};
    constexpr uint32_t ACROSS[TRN_SIDES][4] = {{1, 0, 3, 2}, {1, 0, 3, 2}, {2, 3, 0, 1}, {2, 3, 0, 1}};
    for (uint32_t i = 0; 4 * i + 4 < TRN_BOXES_ALL; ++i) {
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t c = 4 * i + 1 + p;
            const uint32_t size = t->boxSize[i] / 2;
            t->boxSize[c] = size;
            t->boxOrigin[c] = {t->boxOrigin[i].x + (p & 1) * size, t->boxOrigin[i].y + (p >> 1) * size};
            for (uint32_t s = 0; s < TRN_SIDES; ++s) {
                if (INNER[s][p] >= 0) {
                    t->boxNeighbour[s][c] = 4 * i + 1 + (uint32_t)INNER[s][p];
                    t->boxOutside[s][c] = 0;
                } else {
                    t->boxNeighbour[s][c] = 4 * t->boxNeighbour[s][i] + 1 + ACROSS[s][p];
                    t->boxOutside[s][c] = t->boxOutside[s][i];
                }
            }
        }
    }
    for (uint32_t b = 0; b < TRN_BOXES_ALL; ++b) {
        const TrnPoint o = t->boxOrigin[b];
        const uint32_t size = t->boxSize[b];
        t->boxSideMask[b] = (o.x == 0 ? 1u : 0u) | (o.x + size == SIZE ? 2u : 0u) | (o.y == 0 ? 4u : 0u) |
                            (o.y + size == SIZE ? 8u : 0u);
        t->boxBitOffset[b] = 4 * Morton(o.x, o.y);
    }

    // The box pairs: the two triangles of level 2 x depth inside each box.
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        uint32_t depth = 0;
        while ((SIZE >> depth) != t->boxSize[b])
            ++depth;
        const uint32_t first = (2u << (2 * depth)) - 2, last = (2u << (2 * depth + 1)) - 2;
        const uint32_t position = b ? (b - 1) % 4 : 1;
        const TrnPoint o = t->boxOrigin[b];
        const TrnPoint apex = position == 1 || position == 2 ? o : TrnPoint{o.x, o.y + t->boxSize[b]};
        uint32_t found = 0;
        for (uint32_t i = first; i < last; ++i) {
            if (t->triSquareOrigin[i].x != o.x || t->triSquareOrigin[i].y != o.y)
                continue;
            const TrnPoint a = t->vertexPos[t->triVertex[i][0]];
            t->boxPair[b][a.x == apex.x && a.y == apex.y ? 0 : 1] = i;
            ++found;
        }
        ASSERT(found == 2);
    }
}

void BuildHilbert(TerrainTables* t) {
    uint8_t order[TRN_BOXES];
    order[0] = 0;
    t->hilbertNext[0] = TRN_NO_BOX;
    for (uint32_t i = 0; i < TRN_BOXES; ++i) {
        const uint8_t* visit = HILBERT_ORDERS[order[i]];
        t->hilbertFirst[i] = visit[0];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t c = 4 * i + 1 + visit[k];
            t->hilbertNext[c] = k < 3 ? 4 * i + 1 + visit[k + 1] : TRN_NO_BOX;
            if (c < TRN_BOXES)
                order[c] = HILBERT_CHILD_ORDER[order[i]][visit[k]];
        }
    }
}

}  // namespace

const TerrainTables& g_trnTables = s_tables;

void TerrainTablesBuild() {
    if (s_built)
        return;
    BuildTriangles(&s_tables);
    TerrainTablesBuildBoxes(&s_tables);
    BuildHilbert(&s_tables);
    s_built = true;
}
