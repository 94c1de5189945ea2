// The spatial partition: grid sizing and its checks, the cell conversion,
// moving items (only the cells that change), leaving the partition, the
// query, and a random walk of many items against a brute-force model.
#include "engine/services/partition.h"

#include <cstddef>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// An owner's item: the partition record lies at a non-zero offset.
struct Item {
    uint32_t id = 0;
    float pad[3] = {};
    PartitionItem rec;
};

constexpr float CELL2 = 192.0f;  // cell size with 2 tiles per cell

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PartitionInit(&m_p);
        PartitionSetItemOffset(&m_p, (uint32_t)offsetof(Item, rec));
    }
    void TearDown() override { PartitionDestroy(&m_p); }

    // (x, y) of every tag of the item, in its list's order.
    static std::vector<std::pair<int, int>> Tags(const Item& item) {
        std::vector<std::pair<int, int>> out;
        for (IPartition::Tag* t = item.rec.tags.Head(); t; t = item.rec.tags.Next(t))
            out.push_back({t->cellX, t->cellY});
        return out;
    }

    // The tags of one cell, in its list's order.
    std::vector<IPartition::Tag*> CellTags(uint32_t x, uint32_t y) {
        std::vector<IPartition::Tag*> out;
        const auto& list = m_p.m_cells[y * m_p.m_dims[0] + x].tags;
        for (IPartition::Tag* t = list.Head(); t; t = list.Next(t))
            out.push_back(t);
        return out;
    }

    // A world rectangle covering cells [cx0, cx1) x [cy0, cy1) of a grid of
    // CELL2 cells whose top edge is at `top`, shrunk slightly inside.
    static MathRect Cells(float cx0, float cy0, float cx1, float cy1, float top) {
        return {cx0 * CELL2 + 1, top - cy1 * CELL2 + 1, cx1 * CELL2 - 1, top - cy0 * CELL2 - 1};
    }

    // Items that outlive the test body: TearDown takes them out.
    Item m_items[2];
    IPartition m_p;
};

TEST_F(PartitionTest, CreateSizesTheGridAndItsCells) {
    struct Case {
        MathRect world;
        uint32_t chunk, dimsX, dimsY;
    };
    const Case cases[] = {
        {{0, 0, 1536, 1536}, 16, 1, 1},
        {{0, 0, 1536, 1536}, 2, 8, 8},
        {{-768, 100, 768, 100 + 384}, 4, 4, 1},
        {{0, 0, 2.4f * CELL2, 2.6f * CELL2}, 2, 2, 3},  // rounded to the nearest
        {{0, 0, 255 * CELL2, 10}, 2, 255, 0},
    };
    for (const Case& c : cases) {
        PartitionCreate(&m_p, c.world, c.chunk);
        EXPECT_EQ(m_p.m_dims[0], c.dimsX);
        EXPECT_EQ(m_p.m_dims[1], c.dimsY);
        EXPECT_EQ(m_p.m_cells.Count(), c.dimsX * c.dimsY);
        EXPECT_EQ(m_p.m_clip.x1, c.dimsX);
        EXPECT_EQ(m_p.m_clip.y1, c.dimsY);
    }
    // Cells run left to right from x0 and downward from the top edge.
    PartitionCreate(&m_p, {-768, 100, 768, 100 + 384}, 4);
    const float size = 4 * 96;
    for (uint32_t i = 0; i < 4; ++i) {
        const MathRect& r = m_p.m_cells[i].rect;
        EXPECT_EQ(r.x0, -768 + size * (float)i);
        EXPECT_EQ(r.x1, -768 + size * (float)(i + 1));
        EXPECT_EQ(r.y0, 100);
        EXPECT_EQ(r.y1, 484);
    }
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    const MathRect& last = m_p.m_cells[8 * 8 - 1].rect;  // bottom right
    EXPECT_EQ(last.x0, 7 * CELL2);
    EXPECT_EQ(last.y0, 0);
    EXPECT_EQ(last.y1, CELL2);
}

TEST_F(PartitionTest, WrongSizesAndUseBeforeCreationAreFatal) {
    const MathRect world{0, 0, 1536, 1536};
    EXPECT_ASSERTS(PartitionCreate(&m_p, world, 3), "MathIsPow2(chunkTilesXy)");
    EXPECT_ASSERTS(PartitionCreate(&m_p, world, 1), "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    EXPECT_ASSERTS(PartitionCreate(&m_p, world, 64),
                   "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    EXPECT_ASSERTS(PartitionCreate(&m_p, MathRect{0, 0, 256 * CELL2, 10}, 2), "m_dims.x < 256");
    EXPECT_ASSERTS(PartitionCreate(&m_p, MathRect{0, 0, 10, 255.6f * CELL2}, 2), "m_dims.y < 256");

    IPartition fresh;
    PartitionInit(&fresh);
    Item item;
    EXPECT_ASSERTS(PartitionInsertRect(&fresh, &item, world), "m_created");
    EXPECT_ASSERTS(PartitionQueryRect(&fresh, PartitionCellRect{0, 0, 1, 1}), "m_created");
    EXPECT_ASSERTS(PartitionRemove(&fresh, &item), "m_created");
}

TEST_F(PartitionTest, CellRectOfAWorldRectangle) {
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    struct Case {
        MathRect rect;
        PartitionCellRect cells;
    };
    const Case cases[] = {
        {{10, 1526, 20, 1530}, {0, 0, 1, 1}},           // top left cell
        {{0, 0, 1536, 1536}, {0, 0, 8, 8}},             // the whole world
        {{-500, -500, 5000, 5000}, {0, 0, 8, 8}},       // clipped to it
        {{190, 1000, 200, 1100}, {0, 2, 2, 3}},         // across a column edge
        {{2000, 0, 3000, 10}, {0, 0, 0, 0}},            // outside
        {{100, 100, 100, 200}, {0, 0, 0, 0}},           // no width
    };
    for (const Case& c : cases) {
        PartitionCellRect out;
        PartitionGetCellRect(&m_p, c.rect, &out);
        EXPECT_EQ(out.x0, c.cells.x0);
        EXPECT_EQ(out.y0, c.cells.y0);
        EXPECT_EQ(out.x1, c.cells.x1);
        EXPECT_EQ(out.y1, c.cells.y1);
    }
}

TEST_F(PartitionTest, AMoveInsideOneCellChangesNothing) {
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    Item& a = m_items[0];
    Item& b = m_items[1];
    PartitionInsertCircle(&m_p, &a, 300, 1000, 20);
    PartitionInsertCircle(&m_p, &b, 290, 1010, 20);
    const std::vector<IPartition::Tag*> before = CellTags(1, 2);
    ASSERT_EQ(before.size(), 2u);
    PartitionInsertCircle(&m_p, &a, 310, 990, 25);
    EXPECT_EQ(CellTags(1, 2), before);  // same tags, same order
    EXPECT_EQ(Tags(a), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(a.rec.cellRect[0], 1);
    EXPECT_EQ(a.rec.cellRect[1], 2);
    EXPECT_EQ(a.rec.cellRect[2], 2);
    EXPECT_EQ(a.rec.cellRect[3], 3);
}

TEST_F(PartitionTest, OneCellRightDropsTheLeftColumnAndAppendsOne) {
    const float top = 1536;
    PartitionCreate(&m_p, {0, 0, 1536, top}, 2);
    Item& item = m_items[0];
    Item& other = m_items[1];
    PartitionInsertRect(&m_p, &item, Cells(1, 1, 3, 3, top));
    PartitionInsertRect(&m_p, &other, Cells(2, 1, 3, 2, top));  // shares cell (2, 1)
    EXPECT_EQ(Tags(item), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    IPartition::Tag* kept = item.rec.tags.Next(item.rec.tags.Head());  // cell (2, 1)

    PartitionInsertRect(&m_p, &item, Cells(2, 1, 4, 3, top));
    // The kept tags stay first, the new column follows row by row.
    EXPECT_EQ(Tags(item), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 1}, {3, 2}}));
    EXPECT_EQ(item.rec.tags.Head(), kept);
    EXPECT_TRUE(CellTags(1, 1).empty());
    EXPECT_TRUE(CellTags(1, 2).empty());
    // In the shared cell the item keeps its place before the other item.
    const std::vector<IPartition::Tag*> shared = CellTags(2, 1);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0], kept);
    EXPECT_EQ(shared[1]->item, &other);
    EXPECT_EQ(item.rec.cellRect[0], 2);
    EXPECT_EQ(item.rec.cellRect[2], 4);
}

TEST_F(PartitionTest, LeavingThePartitionResetsTheRecord) {
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    struct Case {
        const char* name;
        MathRect rect;
    };
    const Case cases[] = {
        {"outside the world", {3000, 3000, 3100, 3100}},
        {"radius 0", {500, 500, 500, 500}},
        {"a flat rectangle", {100, 700, 900, 700}},
    };
    for (const Case& c : cases) {
        Item item;
        PartitionInsertRect(&m_p, &item, Cells(2, 2, 5, 4, 1536));
        item.rec.user[0] = 7;
        item.rec.user[1] = 8;
        ASSERT_EQ(Tags(item).size(), 6u) << c.name;
        PartitionInsertRect(&m_p, &item, c.rect);
        EXPECT_TRUE(Tags(item).empty()) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(item.rec.cellRect[i], 0) << c.name;
        EXPECT_EQ(item.rec.user[0], -1) << c.name;
        EXPECT_EQ(item.rec.user[1], -1) << c.name;
        EXPECT_EQ(PartitionQueryRect(&m_p, PartitionCellRect{0, 0, 8, 8}), 0u) << c.name;
    }
    // A circle of radius 0 right on a cell corner touches nothing either.
    Item dot;
    PartitionInsertCircle(&m_p, &dot, CELL2, CELL2, 0);
    EXPECT_TRUE(Tags(dot).empty());
}

TEST_F(PartitionTest, AWorldOfFractionalCellsNeverTagsPastTheGrid) {
    // 2.4 cells wide and high: 2 x 2 cells, the last 0.4 of a cell hangs
    // over. Items at the right and bottom edges stay inside the grid.
    const float side = 2.4f * CELL2;
    PartitionCreate(&m_p, {0, 0, side, side}, 2);
    ASSERT_EQ(m_p.m_dims[0], 2u);
    struct Case {
        MathRect rect;
        uint8_t cells[4];
    };
    const Case cases[] = {
        {{side - 100, side - 100, side, side}, {1, 0, 2, 1}},  // right edge, top row
        {{side - 100, 0, side, 100}, {1, 1, 2, 2}},            // bottom right corner
        {{0, 0, side, side}, {0, 0, 2, 2}},                    // everything
        {{2.1f * CELL2, 100, 2.3f * CELL2, 200}, {0, 0, 0, 0}},  // only the overhang
    };
    for (const Case& c : cases) {
        Item item;
        PartitionInsertRect(&m_p, &item, c.rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(item.rec.cellRect[i], c.cells[i]) << i;
        for (const auto& [x, y] : Tags(item)) {
            EXPECT_LT(x, 2);
            EXPECT_LT(y, 2);
        }
        // Every tag sits in the cell it names: none slipped into the next row.
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                for (IPartition::Tag* t : CellTags(x, y)) {
                    EXPECT_EQ(t->cellX, x);
                    EXPECT_EQ(t->cellY, y);
                }
            }
        }
        PartitionRemove(&m_p, &item);
    }
}

TEST_F(PartitionTest, QueryListsOccupiedCellsRowByRow) {
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    Item& a = m_items[0];
    Item& b = m_items[1];
    PartitionInsertRect(&m_p, &a, Cells(5, 1, 6, 2, 1536));
    PartitionInsertRect(&m_p, &b, Cells(1, 1, 3, 4, 1536));
    auto cellAt = [this](uint32_t x, uint32_t y) { return &m_p.m_cells[y * 8 + x]; };

    EXPECT_EQ(PartitionQueryRect(&m_p, PartitionCellRect{0, 0, 8, 8}), 7u);
    const std::vector<IPartition::Cell*> expected = {cellAt(1, 1), cellAt(2, 1), cellAt(5, 1),
                                                     cellAt(1, 2), cellAt(2, 2), cellAt(1, 3),
                                                     cellAt(2, 3)};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(m_p.m_results[i], expected[i]) << i;

    // Clipped to the grid, and an empty rectangle gives nothing.
    EXPECT_EQ(PartitionQueryRect(&m_p, PartitionCellRect{2, 3, 100, 100}), 1u);
    EXPECT_EQ(m_p.m_results[0], cellAt(2, 3));
    EXPECT_EQ(PartitionQueryRect(&m_p, PartitionCellRect{3, 3, 3, 8}), 0u);
    EXPECT_EQ(m_p.m_results.Count(), 0u);
    EXPECT_EQ(PartitionQueryRect(&m_p, PartitionCellRect{9, 0, 12, 8}), 0u);
}

TEST_F(PartitionTest, DestroyAndRecreateEmptyEveryItem) {
    PartitionCreate(&m_p, {0, 0, 1536, 1536}, 2);
    Item& a = m_items[0];
    Item& b = m_items[1];
    PartitionInsertRect(&m_p, &a, Cells(0, 0, 2, 2, 1536));
    PartitionInsertRect(&m_p, &b, Cells(3, 3, 4, 4, 1536));
    b.rec.user[0] = 5;
    PartitionCreate(&m_p, {0, 0, 768, 768}, 2);  // resize: empties
    EXPECT_TRUE(Tags(a).empty());
    EXPECT_TRUE(Tags(b).empty());
    EXPECT_EQ(b.rec.user[0], -1);
    EXPECT_EQ(m_p.m_cells.Count(), 16u);
    PartitionInsertRect(&m_p, &a, Cells(0, 0, 2, 2, 768));
    PartitionDestroy(&m_p);
    EXPECT_TRUE(Tags(a).empty());
    EXPECT_EQ(a.rec.cellRect[2], 0);
    EXPECT_EQ(m_p.m_created, 0u);
}

// Many items moving at random: after every move each item's tags are exactly
// the cells of its rectangle, and each cell lists exactly the items covering
// it, each once.
TEST_F(PartitionTest, RandomMovesMatchABruteForceModel) {
    const MathRect world{-1000, -500, -1000 + 10.3f * CELL2, -500 + 7.6f * CELL2};
    PartitionCreate(&m_p, world, 2);
    const uint32_t dx = m_p.m_dims[0], dy = m_p.m_dims[1];
    ASSERT_EQ(dx, 10u);
    ASSERT_EQ(dy, 8u);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> px(world.x0 - 300, world.x1 + 300);
    std::uniform_real_distribution<float> py(world.y0 - 300, world.y1 + 300);
    std::uniform_real_distribution<float> radius(0, 500);
    std::vector<Item> items(40);
    std::vector<std::set<std::pair<uint32_t, uint32_t>>> model(items.size());

    for (int step = 0; step < 3000; ++step) {
        const size_t k = rng() % items.size();
        const float x = px(rng), y = py(rng), r = step % 10 ? radius(rng) : 0;
        PartitionInsertCircle(&m_p, &items[k], x, y, r);
        // The model: cells whose rectangle overlaps the clipped circle box.
        model[k].clear();
        MathRect box{x - r, y - r, x + r, y + r};
        MathRectIntersect(&box, box, world);
        if (box.x0 < box.x1 && box.y0 < box.y1) {
            for (uint32_t cy = 0; cy < dy; ++cy) {
                for (uint32_t cx = 0; cx < dx; ++cx) {
                    const float cx0 = world.x0 + CELL2 * (float)cx;
                    const float cy1 = world.y1 - CELL2 * (float)cy;
                    if (box.x0 < cx0 + CELL2 && box.x1 > cx0 && box.y0 < cy1 && box.y1 > cy1 - CELL2)
                        model[k].insert({cx, cy});
                }
            }
        }
        std::set<std::pair<uint32_t, uint32_t>> got;
        for (const auto& [cx, cy] : Tags(items[k]))
            got.insert({(uint32_t)cx, (uint32_t)cy});
        ASSERT_EQ(got, model[k]) << "step " << step;
        ASSERT_EQ(Tags(items[k]).size(), got.size()) << "step " << step;
        if (got.empty()) {
            ASSERT_EQ(items[k].rec.user[0], -1);
        }
    }
    for (uint32_t cy = 0; cy < dy; ++cy) {
        for (uint32_t cx = 0; cx < dx; ++cx) {
            std::set<const void*> listed;
            for (IPartition::Tag* t : CellTags(cx, cy)) {
                EXPECT_TRUE(listed.insert(t->item).second);
                EXPECT_EQ(t->cellX, cx);
                EXPECT_EQ(t->cellY, cy);
            }
            for (size_t k = 0; k < items.size(); ++k)
                EXPECT_EQ(listed.count(&items[k]), model[k].count({cx, cy})) << cx << "," << cy;
        }
    }
    PartitionDestroy(&m_p);  // before the items go
}

TEST(PartitionLocalRect, MovesIntoTheOriginsFrame) {
    struct Case {
        PartitionCellRect in;
        int32_t ox, oy;
        uint32_t level;
        PartitionCellRect out;
    };
    const Case cases[] = {
        // Level 4: s = 0, v' = v - origin + 12.
        {{20, 30, 25, 33}, 10, 20, 4, {22, 22, 27, 25}},
        // Level 2: s = 2, the low two bits stay, the rest moves by origin.
        {{21, 6, 30, 10}, 3, 1, 2, {(21 & 3) + ((5 - 3 + 12) << 2), (6 & 3) + ((1 - 1 + 12) << 2), 0, 0}},
        // An origin far to the right clamps at 0.
        {{4, 4, 8, 9}, 100, 0, 4, {0, 16, 4, 21}},
    };
    for (const Case& c : cases) {
        PartitionCellRect out;
        PartitionGetLocalRect(c.in, c.ox, c.oy, c.level, &out);
        EXPECT_EQ(out.x0, c.out.x0);
        EXPECT_EQ(out.y0, c.out.y0);
        const uint32_t x1 = c.out.x1 ? c.out.x1 : c.in.x1 + c.out.x0 - c.in.x0;
        const uint32_t y1 = c.out.y1 ? c.out.y1 : c.in.y1 + c.out.y0 - c.in.y0;
        EXPECT_EQ(out.x1, x1);
        EXPECT_EQ(out.y1, y1);
    }
}

}  // namespace
