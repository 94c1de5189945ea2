// The chunk geometry tables: every table against the independent script's
// (tools/refs/gen_terrain_tables.py, written at build time), the known entries,
// the coarse-to-fine vertex order and the continuity of the Hilbert curve.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/map/terrain/terraintables.h"
#include "testsupport/vh_test.h"

namespace {

// Checks the geometry tables from several independent sides. One test compares whole tables with a
// reference file, two pin hand-picked entries and structural rules, and two check the vertex order
// and the Hilbert walk by the shape they must produce. The build runs before each test, but only
// the first call fills the shared tables and later ones return at once. The reference to them can
// be bound before that build, because it names the same static object that the build fills in
// place.
class TerrainTablesTest : public ::testing::Test {
protected:
    void SetUp() override { TerrainTablesBuild(); }
    const TerrainTables& t = g_trnTables;
};

struct ScriptTable {
    uint32_t width = 0;
    std::vector<uint32_t> values;
};

// Reads records of a 16-byte name, two 32-bit words (bytes per value, number of values) and the
// values, until a full header can no longer be read. A file that cannot be opened gives an empty
// map, which the caller's count check turns into a failure.
std::map<std::string, ScriptTable> ReadScriptTables() {
    std::map<std::string, ScriptTable> tables;
    const std::string path = std::string(VH_TERRAIN_TESTDATA) + "/tables.bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return tables;
    // The 17th byte stays zero, so a name that fills all 16 bytes is still terminated when it
    // becomes the map key.
    char name[17] = {};
    uint32_t head[2];
    while (std::fread(name, 1, 16, f) == 16 && std::fread(head, 4, 2, f) == 2) {
        ScriptTable& table = tables[name];
        table.width = head[0];
        table.values.resize(head[1]);
        for (uint32_t& v : table.values) {
            // A one-byte value fills only the first byte of the word, so the others must be zero
            // beforehand.
            v = 0;
            if (std::fread(&v, head[0], 1, f) != 1)
                break;
        }
    }
    std::fclose(f);
    return tables;
}

// Widens byte tables to 32 bits so that one comparison loop serves all tables. Point and
// two-dimensional tables are passed as a pointer to their first number, with the count of numbers
// rather than of rows: the 1365 box origins give 2730 values.
template <class T>
std::vector<uint32_t> Flatten(const T* data, size_t count) {
    return std::vector<uint32_t>(data, data + count);
}

TEST_F(TerrainTablesTest, EveryTableEqualsTheScripts) {
    const auto script = ReadScriptTables();
    ASSERT_EQ(script.size(), 17u) << "tables.bin missing or incomplete";
    const struct {
        const char* name;
        uint32_t width;
        std::vector<uint32_t> values;
    } mine[] = {
        {"boxSize", 4, Flatten(t.boxSize, TRN_BOXES_ALL)},
        {"boxOrigin", 4, Flatten(&t.boxOrigin[0].x, 2 * TRN_BOXES_ALL)},
        {"boxNeighbour", 4, Flatten(&t.boxNeighbour[0][0], 4 * TRN_BOXES_ALL)},
        {"boxOutside", 4, Flatten(&t.boxOutside[0][0], 4 * TRN_BOXES_ALL)},
        {"boxSideMask", 4, Flatten(t.boxSideMask, TRN_BOXES_ALL)},
        {"boxBitOffset", 4, Flatten(t.boxBitOffset, TRN_BOXES_ALL)},
        {"hilbertFirst", 1, Flatten(t.hilbertFirst, TRN_BOXES)},
        {"hilbertNext", 4, Flatten(t.hilbertNext, TRN_BOXES_ALL)},
        {"triVertex", 4, Flatten(&t.triVertex[0][0], 3 * TRN_TRIANGLES)},
        {"triBase", 4, Flatten(t.triBase, TRN_TRIANGLES)},
        {"triBorder", 1, Flatten(t.triBorder, TRN_TRIANGLES)},
        {"triOrient", 1, Flatten(t.triOrient, TRN_TRIANGLES)},
        {"triSquareSize", 4, Flatten(t.triSquareSize, TRN_TRIANGLES)},
        {"triSquareOrigin", 4, Flatten(&t.triSquareOrigin[0].x, 2 * TRN_TRIANGLES)},
        {"boxPair", 4, Flatten(&t.boxPair[0][0], 2 * TRN_BOXES)},
        {"vertexPos", 4, Flatten(&t.vertexPos[0].x, 2 * TRN_VERTICES)},
        {"vertexGrid", 4, Flatten(t.vertexGrid, TRN_VERTICES)},
    };
    size_t bytes = 0;
    for (const auto& m : mine) {
        SCOPED_TRACE(m.name);
        const auto found = script.find(m.name);
        ASSERT_NE(found, script.end());
        EXPECT_EQ(found->second.width, m.width);
        // Equal lengths are required before the loop, which indexes both vectors with the same
        // counter.
        ASSERT_EQ(found->second.values.size(), m.values.size());
        for (size_t i = 0; i < m.values.size(); ++i) {
            if (found->second.values[i] != m.values[i]) {
                ADD_FAILURE() << "entry " << i << ": " << m.values[i] << ", script " << found->second.values[i];
                // Only the first difference of a table is reported; the remaining tables are still
                // compared.
                break;
            }
        }
        // Counts the stored width, not the widened one; the sizes above add up to 215,397 bytes.
        bytes += m.values.size() * m.width;
    }
    // About 220 KB in all.
    EXPECT_GT(bytes, 200000u);
    EXPECT_LT(bytes, 230000u);
}

TEST_F(TerrainTablesTest, KnownBoxEntries) {
    // Neighbours wrap around: box 1's column-0 neighbour is box 2 of the
    // chunk on that side.
    EXPECT_EQ(t.boxNeighbour[TRN_SIDE_COL0][1], 2u);
    EXPECT_EQ(t.boxOutside[TRN_SIDE_COL0][1], 1u);
    // The same number as across column 0: box 2 is the right-hand sibling here and the wrapped
    // neighbour there, so only boxOutside tells the two apart.
    EXPECT_EQ(t.boxNeighbour[TRN_SIDE_COLMAX][1], 2u);
    EXPECT_EQ(t.boxOutside[TRN_SIDE_COLMAX][1], 0u);
    // Bits are 1 left, 2 right, 4 top, 8 bottom. The whole chunk touches all four (15); box 4, at
    // the lower right, has 2 + 8 = 10.
    const uint32_t masks[5] = {15, 5, 6, 9, 10};
    for (uint32_t b = 0; b < 5; ++b)
        EXPECT_EQ(t.boxSideMask[b], masks[b]) << b;
    // Box 2 starts at column 16, whose bit 4 moves to Morton bit 8: 4 x 256 = 1024. Box 6 starts
    // at column 8, giving 4 x 64 = 256.
    const uint32_t offsets[7] = {0, 0, 1024, 2048, 3072, 0, 256};
    for (uint32_t b = 0; b < 7; ++b)
        EXPECT_EQ(t.boxBitOffset[b], offsets[b]) << b;
    // The one-cell boxes have sizes, origins and successors too.
    EXPECT_EQ(t.boxSize[1364], 1u);
    EXPECT_EQ(t.boxOrigin[1364].x, 31u);
    EXPECT_EQ(t.boxOrigin[1364].y, 31u);
}

TEST_F(TerrainTablesTest, KnownTriangleEntries) {
    // Triangles 0 and 1 share the chunk's diagonal. Triangle 2 has its hypotenuse on the left
    // border, so its entry is 4, the one on the right border.
    const uint32_t base[9] = {1, 0, 4, 5, 2, 3, 13, 8, 7};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(t.triBase[i], base[i]) << i;
    // The order within a pair matters. Slot 0 has its apex at the box origin for boxes 0, 2 and 3,
    // and at the lower-left corner for boxes 1 and 4.
    const uint32_t pairs[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
    for (uint32_t b = 0; b < 5; ++b) {
        EXPECT_EQ(t.boxPair[b][0], pairs[b][0]) << b;
        EXPECT_EQ(t.boxPair[b][1], pairs[b][1]) << b;
    }
    // The children of a triangle of code k have the codes of the table.
    const uint8_t children[8][2] = {{4, 5}, {6, 7}, {7, 4}, {5, 6}, {0, 2}, {3, 0}, {1, 3}, {2, 1}};
    // Makes sure that all eight codes occur among the parents, so no row of the table goes
    // unchecked.
    bool seen[8] = {};
    for (uint32_t p = 0; 2 * p + 3 < TRN_TRIANGLES; ++p) {
        const uint8_t k = t.triOrient[p];
        seen[k] = true;
        ASSERT_EQ(t.triOrient[2 * p + 2], children[k][0]) << p;
        ASSERT_EQ(t.triOrient[2 * p + 3], children[k][1]) << p;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    // Triangles 0 and 1 and the winding of the roots.
    EXPECT_EQ(t.triVertex[0][0], 1u);
    EXPECT_EQ(t.triVertex[0][1], 2u);
    EXPECT_EQ(t.triVertex[0][2], 0u);
    EXPECT_EQ(t.triVertex[1][0], 3u);
    EXPECT_EQ(t.triVertex[1][1], 0u);
    EXPECT_EQ(t.triVertex[1][2], 2u);
    // Base neighbours are mutual inside the chunk; the border hypotenuses
    // point into the adjacent chunk (124 of them).
    uint32_t border = 0;
    for (uint32_t i = 0; i < TRN_TRIANGLES; ++i) {
        const TrnPoint a = t.vertexPos[t.triVertex[i][1]], b = t.vertexPos[t.triVertex[i][2]];
        const bool onBorder = (a.x == b.x && (a.x == 0 || a.x == 32)) || (a.y == b.y && (a.y == 0 || a.y == 32));
        border += onBorder;
        if (!onBorder) {
            ASSERT_EQ(t.triBase[t.triBase[i]], i) << i;
        }
    }
    // Hypotenuses lie along the axes only at odd levels, where the border holds 4, 8, 16, 32 and
    // 64 of them: 124 together.
    EXPECT_EQ(border, 124u);
}

TEST_F(TerrainTablesTest, VertexOrderPrefixesAreGrids) {
    // Each case is a vertex count and a grid step. Points that are distinct multiples of the step
    // and as many as the grid has places must fill it: step 16 has 3 x 3 = 9.
    const uint32_t cases[5][2] = {{9, 16}, {25, 8}, {81, 4}, {289, 2}, {1089, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        bool grid[33][33] = {};
        for (uint32_t v = 0; v < c[0]; ++v) {
            const TrnPoint p = t.vertexPos[v];
            ASSERT_EQ(p.x % c[1], 0u) << v;
            ASSERT_EQ(p.y % c[1], 0u) << v;
            ASSERT_FALSE(grid[p.y][p.x]) << v;
            grid[p.y][p.x] = true;
        }
    }
    // Going from grid index to vertex number and back must return the same index, which proves the
    // two tables inverse.
    for (uint32_t i = 0; i < TRN_VERTICES; ++i) {
        const TrnPoint p = t.vertexPos[t.vertexGrid[i]];
        ASSERT_EQ(p.y * 33 + p.x, i);
    }
}

// Consecutive boxes of the Hilbert traversal at one depth share a side.
TEST_F(TerrainTablesTest, HilbertLeavesFormACurve) {
    for (uint32_t depth = 1; depth <= 5; ++depth) {
        SCOPED_TRACE(depth);
        std::vector<uint32_t> leaves;
        // Depth first through the first children and the successors.
        struct Walk {
            const TerrainTables& t;
            uint32_t depth;
            std::vector<uint32_t>* out;
            void Visit(uint32_t box, uint32_t level) {
                if (level == depth) {
                    out->push_back(box);
                    return;
                }
                // The end marker 0 is also the root's number, which is unambiguous because the
                // root is never a sibling. Depth 5 reaches the one-cell boxes, but hilbertFirst is
                // read only for their ancestors, which it covers.
                for (uint32_t c = 4 * box + 1 + t.hilbertFirst[box]; c != TRN_NO_BOX; c = t.hilbertNext[c])
                    Visit(c, level + 1);
            }
        } walk{t, depth, &leaves};
        walk.Visit(0, 0);
        ASSERT_EQ(leaves.size(), 1u << (2 * depth));
        for (size_t i = 1; i < leaves.size(); ++i) {
            const TrnPoint a = t.boxOrigin[leaves[i - 1]], b = t.boxOrigin[leaves[i]];
            const uint32_t size = t.boxSize[leaves[i]];
            const uint32_t dx = a.x > b.x ? a.x - b.x : b.x - a.x, dy = a.y > b.y ? a.y - b.y : b.y - a.y;
            // With one difference zero and the sum equal to the box size, the boxes touch along a
            // full side. At depth 1 the walk is 1, 2, 4, 3, each step moving 16 along one axis.
            ASSERT_EQ(dx + dy, size) << i;
            ASSERT_TRUE(dx == 0 || dy == 0) << i;
        }
    }
}

}  // namespace
