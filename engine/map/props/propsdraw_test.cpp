// The props' per-frame selection through the partition and the visibility
// grids, and the fade of the props that hide the camera's target.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/map/map.h"
#include "engine/map/props/props_int.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

// The visibility grid's pyramid builder (engine/map/vis/mapvis.h, whose
// level count the partition's header also names).
void MapVisBuildPyramidFrom(uint32_t type, const uint32_t* level0);

namespace {

struct PropsdrawPropsDeleter {
    void operator()(Props* props) const { PropsDestroy(props); }
};
using PropsdrawPropsPtr = std::unique_ptr<Props, PropsdrawPropsDeleter>;

// A prop of the given model data at (x, y), without a model.
Prop* AddProp(Props* props, const wchar_t* file, float x, float y, uint32_t flags = 0) {
    std::unique_ptr<Prop> prop(new Prop());
    prop->index = (uint32_t)props->propArray.size();
    prop->position = {x, y, 0};
    prop->forward = {0, 1, 0};
    prop->up = {0, 0, -1};
    prop->radius = 100;
    prop->flags = flags;
    prop->modelData = PropsFindModelData(props, file);
    Prop* result = prop.get();
    props->propArray.push_back(std::move(prop));
    return result;
}

// Level 0 of both visibility types: every cell visible, or only the cells
// of the given window columns (0..399) in every row.
void SetVisibility(int32_t firstColumn, int32_t endColumn) {
    std::vector<uint32_t> rows(400 * 13, 0);
    for (uint32_t row = 0; row < 400; ++row)
        for (int32_t c = firstColumn; c < endColumn; ++c)
            rows[row * 13 + (uint32_t)c / 32] |= 1u << ((uint32_t)c % 32);
    MapVisBuildPyramidFrom(0, rows.data());
    MapVisBuildPyramidFrom(1, rows.data());
}

const HGrModel kModel = reinterpret_cast<HGrModel>(static_cast<uintptr_t>(0x1000));

class PropsDrawTest : public testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        vhtest::FakeGrSetRayHit(false, 0);
        PropsSetDetail(1);
        SetVisibility(0, 400);
    }
    void TearDown() override {
        vhtest::FakeGrSetRayHit(false, 0);
        PropsSetDetail(1);
    }
};

TEST_F(PropsDrawTest, QueryRadiusFollowsDetailAndFarDistance) {
    PropsdrawPropsPtr props(PropsCreate());
    EXPECT_EQ(PropsGetViewDistance(props.get()), 21504.0f);
    EXPECT_EQ(PropsCellRadius(PropsGetViewDistance(props.get()), 50000.0f), 14u);
    EXPECT_EQ(PropsCellRadius(21504.0f, 3000.0f), 2u);
    EXPECT_EQ(PropsCellRadius(36864.0f, 1e9f), 24u);
    PropsSetDetail(3);
    PropsdrawPropsPtr far(PropsCreate());
    EXPECT_EQ(PropsGetViewDistance(far.get()), 36864.0f);
}

// Props are selected from the visible cells around the eye, each prop once
// per list; props with the always flag join both lists every update.
TEST_F(PropsDrawTest, UpdateSelectsVisibleCellsOnce) {
    PropsdrawPropsPtr props(PropsCreate());
    Props* p = props.get();
    Prop* nearProp = AddProp(p, L"a", 100, 100);
    Prop* straddling = AddProp(p, L"a", 1536, 100);  // its square covers two cells
    Prop* farProp = AddProp(p, L"a", 40000, 100);     // beyond 14 cells
    Prop* always = AddProp(p, L"a", 90000, 90000, PROP_FLAG_ALWAYS);
    PropsPlaceAll(p, MathRect{-49152, -49152, 98304, 98304});
    PropsUpdate(p, {0, 0, -500}, {0, 1000, 0}, 50000);
    std::vector<Prop*> expect = {nearProp, straddling, always};
    auto sorted = [](std::vector<Prop*> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(sorted(p->mainList), sorted(expect));
    EXPECT_EQ(sorted(p->secondList), sorted(expect));
    (void)farProp;

    // The next update rebuilds the lists: still each prop once.
    PropsUpdate(p, {0, 0, -500}, {0, 1000, 0}, 50000);
    EXPECT_EQ(sorted(p->mainList), sorted(expect));
}

TEST_F(PropsDrawTest, HiddenCellsGiveNoProps) {
    PropsdrawPropsPtr props(PropsCreate());
    Props* p = props.get();
    AddProp(p, L"a", 100, 100);
    PropsPlaceAll(p, MathRect{-49152, -49152, 98304, 98304});
    SetVisibility(0, 0);
    PropsUpdate(p, {0, 0, -500}, {0, 1000, 0}, 50000);
    EXPECT_TRUE(p->mainList.empty());
    EXPECT_TRUE(p->secondList.empty());
}

TEST_F(PropsDrawTest, QueryOfAnUncreatedPartitionIsFatal) {
    IPartition partition;
    PartitionInit(&partition);
    std::vector<PropsQueryCell> cells;
    EXPECT_ASSERTS(PropsQueryRect(&partition, {0, 0, 0}, 4, nullptr, nullptr, &cells), "this->IsCreated()");
}

// The visibility query over partitions of 8-tile cells (level 2) and of
// 16-tile cells (level 3): grids whose bits mark only the eye's chunk (a
// chunk is 32 tiles: 4 x 4 cells of level 2, 2 x 2 of level 3) give the
// occupied cells of that chunk and not the item one chunk to the right;
// the second grid empty leaves tag 1 alone.
TEST_F(PropsDrawTest, QueryRectAtEachLevelReadsThatLevelsGrid) {
    struct QueryItem {
        PartitionItem rec;
    };
    for (uint32_t level : {2u, 3u}) {
        SCOPED_TRACE(level);
        const uint32_t cellTiles = 1u << (level + 1);
        const uint32_t perChunk = 32 / cellTiles;
        const uint32_t gridCells = 400 >> level;
        const uint32_t words = (gridCells + 31) / 32;
        IPartition partition;
        PartitionInit(&partition);
        PartitionSetItemOffset(&partition, 0);
        PartitionCreate(&partition, MathRect{-6144, -6144, 6144, 6144}, cellTiles);
        // The eye in chunk (2, 2) from the world's top left corner, in the
        // chunk's third column and row of level-2 cells.
        const MathVec3 eye = {1776, -1776, 0};
        QueryItem inChunk, nextChunk;
        PartitionInsertCircle(&partition, &inChunk, eye.x, eye.y, 10);
        PartitionInsertCircle(&partition, &nextChunk, eye.x + 3072, eye.y, 10);
        // The window's chunk 12 (the eye's) in both directions.
        std::vector<uint32_t> grid((size_t)gridCells * words, 0);
        for (uint32_t row = 12 * perChunk; row < 13 * perChunk; ++row)
            for (uint32_t column = 12 * perChunk; column < 13 * perChunk; ++column)
                grid[(size_t)row * words + column / 32] |= 1u << (column % 32);
        const std::vector<uint32_t> none(grid.size(), 0);
        std::vector<PropsQueryCell> cells;
        PropsQueryRectAtLevel(&partition, eye, 8, level, grid.data(), none.data(), &cells);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].tag, 1u);
        ASSERT_NE(cells[0].cell->tags.Head(), nullptr);
        EXPECT_EQ(cells[0].cell->tags.Head()->item, &inChunk);
        // Both chunks marked in the second grid: both items, tag 2.
        std::vector<uint32_t> both = grid;
        for (uint32_t row = 12 * perChunk; row < 13 * perChunk; ++row)
            for (uint32_t column = 13 * perChunk; column < 14 * perChunk; ++column)
                both[(size_t)row * words + column / 32] |= 1u << (column % 32);
        PropsQueryRectAtLevel(&partition, eye, 8, level, none.data(), both.data(), &cells);
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0].tag, 2u);
        EXPECT_EQ(cells[1].cell->tags.Head()->item, &nextChunk);
        PartitionDestroy(&partition);
    }
}

// One step of the fade: blocking spends the hold, then fades by 2 per
// second to 0.2; not blocking regrows the hold to 0.5, then returns by 4
// per second and resets the hold.
TEST_F(PropsDrawTest, FadeSteps) {
    struct Case {
        float opacity, hold;
        bool blocking;
        float t;
        float wantOpacity, wantHold;
        bool changed;
    } cases[] = {
        {1.0f, 1.5f, true, 0.5f, 1.0f, 1.0f, false},
        {1.0f, 0.25f, true, 0.5f, 1.0f, 0.0f, false},
        {1.0f, 0.0f, true, 0.25f, 0.5f, 0.0f, true},
        {1.0f, 0.0f, true, 0.5f, 0.2f, 0.0f, true},
        {0.2f, 0.0f, true, 0.5f, 0.2f, 0.0f, false},
        {0.2f, 0.0f, false, 0.25f, 0.2f, 0.25f, false},
        {0.2f, 0.25f, false, 0.5f, 0.2f, 0.5f, false},
        {0.2f, 0.5f, false, 0.1f, 0.6f, 0.5f, true},
        {0.6f, 0.5f, false, 0.5f, 1.0f, 1.5f, true},
        {1.0f, 1.5f, false, 0.5f, 1.0f, 1.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opacity << " " << c.hold << " " << c.blocking << " " << c.t);
        float o = c.opacity, h = c.hold;
        EXPECT_EQ(PropsFadeStep(&o, &h, c.blocking, c.t), c.changed);
        EXPECT_NEAR(o, c.wantOpacity, 1e-6f);
        EXPECT_NEAR(h, c.wantHold, 1e-6f);
    }
}

class PropsBlockingTest : public PropsDrawTest {
protected:
    void SetUp() override {
        PropsDrawTest::SetUp();
        props.reset(PropsCreate());
        prop = AddProp(props.get(), L"tree", 0, 500);
        prop->modelData->flags = 1;
        prop->modelData->radius = 50;
        prop->modelData->height = 36.5f;
        PropsPlaceAll(props.get(), MathRect{-49152, -49152, 98304, 98304});
        props->grModels.Add(kModel);
        prop->grIndex = 0;
        prop->grCount = 1;
        vhtest::FakeGrSetRayHit(true, 400);
    }
    PropsdrawPropsPtr props;
    Prop* prop = nullptr;
};

// Starting at opacity 1 and hold 1.5 with t = 0.5: three passes empty the
// hold, the fourth clamps the opacity to 0.2.
TEST_F(PropsBlockingTest, FadeTimeline) {
    PropsUpdate(props.get(), {0, 0, -100}, {0, 1000, -100}, 50000);
    ASSERT_TRUE(PropsBlocksView(props.get(), prop));
    const float holds[] = {1.0f, 0.5f, 0.0f, 0.0f};
    const float opacities[] = {1.0f, 1.0f, 1.0f, 0.2f};
    for (int i = 0; i < 4; ++i) {
        PropsUpdateOpacity(props.get(), 0.5f, prop);
        EXPECT_FLOAT_EQ(prop->fadeHold, holds[i]) << "pass " << i;
        EXPECT_FLOAT_EQ(prop->opacity, opacities[i]) << "pass " << i;
    }
    // Fading switched off keeps the opacity however the view changes.
    vhtest::FakeGrSetRayHit(false, 0);
    PropsSetFadeEnabled(props.get(), false);
    PropsUpdateOpacity(props.get(), 0.5f, prop);
    PropsUpdateOpacity(props.get(), 0.5f, prop);
    EXPECT_FLOAT_EQ(prop->opacity, 0.2f);
    PropsSetFadeEnabled(props.get(), true);
    PropsUpdateOpacity(props.get(), 0.5f, prop);  // the hold grows back to 0.5
    PropsUpdateOpacity(props.get(), 0.1f, prop);
    EXPECT_FLOAT_EQ(prop->opacity, 0.6f);
}

// Only models taller than 36 fade; files flagged never to fade and props
// the segment misses do not block.
TEST_F(PropsBlockingTest, WhatBlocks) {
    PropsUpdate(props.get(), {0, 0, -100}, {0, 1000, -100}, 50000);
    struct Case {
        float height;
        uint32_t dataFlags;
        float x;
        bool rayHit;
        bool blocks;
    } cases[] = {
        {36.5f, 1, 0, true, true},  {36.0f, 1, 0, true, false}, {36.5f, 3, 0, true, false},
        {36.5f, 1, 300, true, false}, {36.5f, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.dataFlags << " " << c.x << " " << c.rayHit);
        prop->modelData->height = c.height;
        prop->modelData->flags = c.dataFlags;
        prop->position.x = c.x;
        vhtest::FakeGrSetRayHit(c.rayHit, 400);
        EXPECT_EQ(PropsBlocksView(props.get(), prop), c.blocks);
    }
}

// An eye on its focus has no direction: the prop does not block and
// nothing stops.
TEST_F(PropsBlockingTest, EyeOnTheFocusSkipsTheTest) {
    PropsUpdate(props.get(), {0, 500, -100}, {0, 500, -100}, 50000);
    EXPECT_FALSE(PropsBlocksView(props.get(), prop));
    for (int i = 0; i < 4; ++i)
        PropsUpdateOpacity(props.get(), 0.5f, prop);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(prop->fadeHold, 1.5f);
}

// A prop with the cube-map flag hands its model the cube of the map's nearest
// sample in slot 4; other props leave the slot empty.
TEST_F(PropsDrawTest, CubeMapSlot) {
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    {
        PropsdrawPropsPtr props(PropsCreate());
        Props* p = props.get();
        Prop* mirrored = AddProp(p, L"a", 100, 100, PROP_FLAG_CUBE_MAP);
        Prop* plain = AddProp(p, L"a", 200, 100);
        PropsPlaceAll(p, MathRect{-49152, -49152, 98304, 98304});
        PropsUpdate(p, {0, 0, -500}, {0, 1000, 0}, 50000);
        TArray<HGrModel> models;
        PropsRender(p, 0, 0.0f, 1, &models, nullptr);
        for (uint32_t i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        ASSERT_TRUE(mirrored->model);
        ASSERT_TRUE(plain->model);
        HGrTexture slot = nullptr;
        ModelGetTexture(mirrored->model, 4, &slot, nullptr);
        ASSERT_TRUE(slot);
        HandleClose(slot);
        ModelGetTexture(plain->model, 4, &slot, nullptr);
        EXPECT_FALSE(slot);
    }
    MapDestroy();
}

}  // namespace
