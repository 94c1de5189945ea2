// The per-frame update: the window of chunks around the camera, the task
// loop under the frame's allowance, installation and drawing, budgets and
// the pause; with the recording graphics fake and the map's visibility rows.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

// A flat terrain of 64 x 64 chunks whose world rect starts at (0, 0).
class TerrainUpdateTest : public ::testing::Test {
protected:
    static constexpr float CHUNK = 3072.0f;
    void SetUp() override {
        vhtest::FakeGrReset();
        MapStandInSetVisGrid(nullptr);
        TerrainSetDetailScale(1);
        MapParams params = {};
        params.x1 = params.y1 = 64 * CHUNK;
        live = vhtest::FakeGrLiveObjects();
        terrain = TerrainCreateFromMap(&params, 0);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        TerrainSetDetailScale(1);
        MapStandInSetVisGrid(nullptr);
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    }
    // The eye over the middle of chunk (cx, cy) (rows run toward smaller y).
    static MathVec3 Over(float cx, float cy) {
        return {(cx + 0.5f) * CHUNK, 64 * CHUNK - (cy + 0.5f) * CHUNK, -1000.0f};
    }
    void Step(float cx, float cy, uint32_t run = 0) { TerrainUpdate(terrain, Over(cx, cy), Over(cx, cy + 1), run); }
    TerrainUpdateState& U() { return terrain->work->update; }
    TerrainTaskMgr& Tasks() { return terrain->work->taskMgr; }
    TerrainChunk* Chunk(uint32_t x, uint32_t y) { return TerrainChunkGet(&terrain->work->chunkMgr, {x, y}); }
    uint32_t ChunkCount() {
        uint32_t n = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                n += Chunk(x, y) != nullptr;
        return n;
    }
    void ExpectRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        const TerrainRect& r = U().activeRect;
        EXPECT_EQ(r.x0, x0);
        EXPECT_EQ(r.y0, y0);
        EXPECT_EQ(r.x1, x1);
        EXPECT_EQ(r.y1, y1);
    }
    Terrain* terrain = nullptr;
    uint32_t live = 0;
};

TEST_F(TerrainUpdateTest, WindowSizeFollowsRadiusAndDetailScale) {
    EXPECT_EQ(terrain->viewRadius, 8u);
    Step(30, 30);
    ExpectRect(22, 22, 39, 39);
    EXPECT_EQ(ChunkCount(), 17u * 17u);
    // Every new chunk queues a Build, a Predecimate and a Texture task, and
    // the window one Decimate.
    EXPECT_EQ(Tasks().total, 3u * 17 * 17 + 1);
    TerrainSetDetailScale(2);
    Step(40, 30);
    ExpectRect(28, 18, 53, 43);
    EXPECT_EQ(ChunkCount(), 25u * 25u);
    // Near the grid's edges the window is clipped.
    TerrainSetDetailScale(1);
    Step(1, 62);
    ExpectRect(0, 54, 10, 64);
    EXPECT_EQ(ChunkCount(), 10u * 10u);
}

TEST_F(TerrainUpdateTest, CrossingIntoTheNextColumnMovesOneColumn) {
    Step(30, 30);
    TerrainRunTasks(terrain, 5000);
    EXPECT_EQ(Tasks().total, 0u);
    const uint32_t generation = U().generation;
    // Half a chunk to the right: same chunk, a new half, a new generation.
    TerrainUpdate(terrain, {30.0f * CHUNK + 100, Over(30, 30).y, -1000}, Over(30, 31), 0);
    ExpectRect(22, 22, 39, 39);
    EXPECT_EQ(U().generation, generation + 1);
    EXPECT_EQ(Tasks().total, 0u);
    // Into the next column: one step of the generation.
    Step(31, 30);
    EXPECT_EQ(U().generation, generation + 2);
    ExpectRect(23, 22, 40, 39);
    for (uint32_t y = 22; y < 39; ++y) {
        EXPECT_EQ(Chunk(22, y), nullptr) << y;
        ASSERT_NE(Chunk(39, y), nullptr) << y;
        EXPECT_TRUE(Chunk(39, y)->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
        EXPECT_TRUE(ChunkIsBuilt(Chunk(38, y)));
        EXPECT_FALSE(Chunk(38, y)->FlagTest(CHUNK_FLAG_BUILD_QUEUED));
    }
    EXPECT_EQ(ChunkCount(), 17u * 17u);
    EXPECT_EQ(Tasks().queues[ITerrain::BuildTask].tasks.size(), 17u);
    EXPECT_EQ(Tasks().queues[ITerrain::BuildTask].headPriority, generation + 2);
    // The released records were recycled for the new column.
    EXPECT_TRUE(terrain->work->chunkMgr.freeList.empty());
    // The new column links to the old window once built.
    TerrainRunTasks(terrain, 5000);
    EXPECT_EQ(Chunk(39, 30)->neighbours[0], Chunk(38, 30));
    EXPECT_EQ(Chunk(38, 30)->neighbours[1], Chunk(39, 30));
    EXPECT_EQ(Chunk(23, 30)->neighbours[0], nullptr);
}

TEST_F(TerrainUpdateTest, CameraFarOutsideBuildsAnEmptyWindow) {
    const float huge = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MathVec3 eyes[] = {
        {-1.0e9f, 1.0e9f, 0}, {1.0e9f, -1.0e9f, 0}, {-huge, huge, 0}, {huge, -huge, 0},
        {nan, nan, 0},        {-40 * CHUNK, 30 * CHUNK, 0}, {30 * CHUNK, -40 * CHUNK, 0},
    };
    for (const MathVec3& eye : eyes) {
        SCOPED_TRACE(eye.x);
        Step(30, 30, 1);
        EXPECT_GT(ChunkCount(), 0u);
        TerrainUpdate(terrain, eye, eye, 1);
        ExpectRect(0, 0, 0, 0);
        EXPECT_EQ(ChunkCount(), 0u);
        TArray<HGrModel> models;
        TerrainRender(terrain, 0, &models);
        EXPECT_EQ(models.Count(), 0u);
    }
    // Just outside on the negative side the window reaches into the grid.
    TerrainUpdate(terrain, {-2.5f * CHUNK, 64 * CHUNK - 10.5f * CHUNK, 0}, Over(0, 0), 0);
    ExpectRect(0, 2, 6, 19);
}

TEST_F(TerrainUpdateTest, AShortStepFailsAndResumesNextFrame) {
    Step(30, 30, 1);
    // The camera jump's boost builds the whole window in the first frame.
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_TRUE(ChunkIsBuilt(Chunk(30, 30)));
    TerrainRefreshRect(terrain, {30, 30, 31, 31}, 0);
    ASSERT_EQ(Tasks().total, 1u);
    // Texture phase 0 is free, phase 1 costs 300, phase 2 needs 1000.
    TerrainAllowance allowance = 1299;
    TerrainRunTaskSteps(terrain, &allowance);
    EXPECT_EQ(allowance, 999);
    ASSERT_EQ(Tasks().total, 1u);
    TerrainTask* task = TerrainTaskHead(&Tasks(), ITerrain::TextureTask);
    EXPECT_EQ(task->x, 30u);
    EXPECT_EQ(task->phase, 2u);
    EXPECT_TRUE(Chunk(30, 30)->FlagTest(CHUNK_FLAG_TEXTURING));
    // The next frame goes on with the same task and phase: the first half
    // of the light texels.
    TerrainRunTasks(terrain, 1);
    EXPECT_EQ(Tasks().total, 1u);
    EXPECT_EQ(TerrainTaskHead(&Tasks(), ITerrain::TextureTask), task);
    EXPECT_EQ(task->phase, 2u);
    EXPECT_EQ(task->step, 1u);
    TerrainRunTasks(terrain, 0);
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_FALSE(Chunk(30, 30)->FlagTest(CHUNK_FLAG_TEXTURING));
}

TEST_F(TerrainUpdateTest, BudgetsAndBoost) {
    struct Case {
        uint32_t index;
        TerrainAllowance allowance;
    } cases[] = {{0, 3000000}, {1, 5000000}, {2, 5000000000LL}};
    for (const Case& c : cases) {
        TerrainSetBudget(terrain, c.index);
        EXPECT_EQ(TerrainFrameAllowance(&U(), 0), c.allowance) << c.index;
    }
    EXPECT_ASSERTS(TerrainSetBudget(terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
    // The default budget of 3 and the boost: 5000 after a jump, back to 3.
    TerrainUpdateState fresh;
    EXPECT_EQ(TerrainFrameAllowance(&fresh, 0), 3000);
    fresh.boost = 5000;
    EXPECT_EQ(TerrainFrameAllowance(&fresh, 0), 5000000);
    EXPECT_EQ(TerrainFrameAllowance(&fresh, 7), 7000);
}

TEST_F(TerrainUpdateTest, TheLargestBudgetBuildsAWindowInOneRun) {
    TerrainSetBudget(terrain, 2);
    TerrainSetDetailScale(2);
    Step(30, 30);
    ASSERT_GT(Tasks().total, 1000u);
    U().boost = 3;
    TerrainRunTasks(terrain, 0);
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_EQ(U().generation, 0u);
    EXPECT_EQ(U().installList.Count(), 0u);
    for (uint32_t y = 18; y < 43; ++y)
        for (uint32_t x = 18; x < 43; ++x)
            ASSERT_NE(Chunk(x, y)->model, nullptr) << x << " " << y;
}

TEST_F(TerrainUpdateTest, APausedTerrainRunsNothing) {
    TerrainSetEnabled(terrain, 0);
    Step(30, 30, 1);
    ExpectRect(22, 22, 39, 39);  // the window still moves
    const uint32_t queued = Tasks().total;
    EXPECT_EQ(queued, 3u * 17 * 17 + 1);
    TerrainRunTasks(terrain, 5000);
    TerrainFlushTasks(terrain);
    EXPECT_EQ(Tasks().total, queued);
    EXPECT_FALSE(ChunkIsBuilt(Chunk(30, 30)));
    TerrainSetEnabled(terrain, 1);
    TerrainFlushTasks(terrain);
    EXPECT_EQ(Tasks().total, 0u);
}

// The chunks of a generation appear together: none is installed while
// tasks of its generation remain; all are once the loop passes it.
TEST_F(TerrainUpdateTest, InstallsAGenerationAtOnce) {
    Step(30, 30);
    TerrainRunTasks(terrain, 3);  // 3000 units: a few chunks
    EXPECT_GT(Tasks().total, 0u);
    uint32_t models = 0;
    for (uint32_t y = 22; y < 39; ++y)
        for (uint32_t x = 22; x < 39; ++x)
            models += Chunk(x, y)->model != nullptr;
    EXPECT_EQ(models, 0u);
    EXPECT_GT(U().installList.Count(), 0u);
    for (int frame = 0; frame < 10000 && Tasks().total; ++frame)
        TerrainRunTasks(terrain, 3);
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_EQ(U().installList.Count(), 0u);
    for (uint32_t y = 22; y < 39; ++y)
        for (uint32_t x = 22; x < 39; ++x)
            ASSERT_NE(Chunk(x, y)->model, nullptr);
}

TEST_F(TerrainUpdateTest, RenderAddsTheVisibleBuiltChunks) {
    Step(30, 30, 1);
    TArray<HGrModel> models;
    auto close = [&] {
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0, 0);
    };
    TerrainRender(terrain, 0, &models);
    EXPECT_EQ(models.Count(), 17u * 17u);
    // The list's references are the caller's: closing them leaves the
    // chunks' models alive.
    const uint32_t alive = vhtest::FakeGrLiveObjects();
    close();
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), alive);
    ASSERT_NE(Chunk(30, 30)->model, nullptr);
    EXPECT_EQ(vhtest::FakeGrModelName(Chunk(30, 30)->model).substr(0, 1), "m");
    // Only the camera chunk and the one right of it below.
    uint32_t rows[25] = {};
    rows[12] = 1u << 12;
    rows[13] = 1u << 13;
    MapStandInSetVisGrid(rows);
    TerrainRender(terrain, 1, &models);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(vhtest::FakeGrModelName(models[0]), vhtest::FakeGrModelName(Chunk(30, 30)->model));
    EXPECT_EQ(vhtest::FakeGrModelName(models[1]), vhtest::FakeGrModelName(Chunk(31, 31)->model));
    close();
    EXPECT_ASSERTS(TerrainRender(terrain, 0, nullptr), "models");
}

// The frame's entry points keep no record in the product: only a record a
// test starts (or an observer) sees their lines, so a long session does not
// grow by four lines a frame.
TEST_F(TerrainUpdateTest, FramesKeepNoRecordUnlessOneIsStarted) {
    MapStandInStop();
    TArray<HGrModel> models;
    EnvLight light = {};
    Step(30, 30, 1);
    for (uint32_t frame = 0; frame < 10000; ++frame) {
        Step(30, 30);
        TerrainRender(terrain, frame % 2, &models);
        TerrainSetLighting(terrain, &light, {0, 0, -1});
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.SetCount(0, 0);
    }
    EXPECT_EQ(MapStandInCalls().size(), 0u);
    // A started record sees them again, in order.
    MapStandInReset();
    Step(30, 30);
    TerrainRender(terrain, 1, &models);
    EXPECT_EQ(MapStandInCalls(), (std::vector<std::string>{"TerrainUpdate(0)", "TerrainRender(1)"}));
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    MapStandInStop();
    EXPECT_TRUE(MapStandInCalls().empty());
}

// A change of texture quality reaches the whole window at once: every
// built chunk is judged and textured again before the next frame, so no
// chunk keeps the old quality's form or material.
TEST_F(TerrainUpdateTest, AppliedQualityRebuildsTheWindowAtOnce) {
    const int32_t saved = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 3);
    TerrainApplyPrefs(terrain);
    Step(30, 30, 1);
    TerrainRunAllTasks(terrain);
    const TerrainRect r = U().activeRect;
    auto countFlag = [&](uint32_t flag) {
        uint32_t n = 0;
        for (uint32_t y = r.y0; y < r.y1; ++y)
            for (uint32_t x = r.x0; x < r.x1; ++x)
                n += Chunk(x, y) && ChunkIsBuilt(Chunk(x, y)) && Chunk(x, y)->FlagTest(flag);
        return n;
    };
    ASSERT_GT(countFlag(CHUNK_FLAG_FULL_DETAIL), 0u);
    // Applying an unchanged quality does nothing.
    vhtest::FakeGrReset();
    TerrainApplyPrefs(terrain);
    EXPECT_TRUE(vhtest::FakeGrCalls().empty());

    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 0);
    TerrainApplyPrefs(terrain);
    EXPECT_EQ(terrain->tex.quality, 0u);
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_EQ(countFlag(CHUNK_FLAG_FULL_DETAIL), 0u);
    // The near chunks keep the full-resolution form without the full detail.
    EXPECT_GE(countFlag(CHUNK_FLAG_FULL_RESOLUTION), 1u);
    // Every chunk of the window was textured again (a layer material would
    // carry the lower quality's word).
    uint32_t materials = 0;
    for (const std::string& call : vhtest::FakeGrCalls())
        if (call.rfind("GrMaterialCreate", 0) == 0) {
            ++materials;
            EXPECT_EQ(call.find("0x21"), std::string::npos) << call;
        }
    EXPECT_GE(materials, (r.x1 - r.x0) * (r.y1 - r.y0));
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, saved);
    TerrainApplyPrefs(terrain);
}

// Preferences: their ranges, and types that are not theirs.
TEST(TerrainPrefs, RangesAndTypes) {
    const int32_t quality = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    const int32_t reflections = TerrainGetPref(TERRAIN_PREF_REFLECTIONS);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 4);
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY), 4);
    EXPECT_ASSERTS(TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY), 5);  // stored before the check
    TerrainSetPref(TERRAIN_PREF_REFLECTIONS, 3);
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_REFLECTIONS), 3);
    EXPECT_ASSERTS(TerrainSetPref(TERRAIN_PREF_REFLECTIONS, 4), "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    TerrainSetPref(7, 99);  // ignored
    EXPECT_ASSERTS(TerrainGetPref(7), "No valid case for switch variable 'type'");
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, quality);
    TerrainSetPref(TERRAIN_PREF_REFLECTIONS, reflections);
}

// Releasing chunks whose tasks are under way: the working tasks are popped,
// the queued ones cancelled, and the rest of the work goes on.
TEST_F(TerrainUpdateTest, LeavingChunksMidWork) {
    Step(30, 30);
    Step(30.4f, 30);
    for (TerrainAllowance allowance : {120, 1000, 500, 3000}) {
        TerrainRunTaskSteps(terrain, &allowance);
        Step(50, 50);
        Step(30, 30);
    }
    // A Build waiting for its model, then the jump away.
    TerrainAllowance allowance = 120;
    TerrainRunTaskSteps(terrain, &allowance);
    EXPECT_GT(Tasks().total, 0u);
    Step(50, 10);
    for (int frame = 0; frame < 10000 && Tasks().total; ++frame)
        TerrainRunTasks(terrain, 0);
    EXPECT_EQ(Tasks().total, 0u);
    for (uint32_t y = 2; y < 19; ++y)
        for (uint32_t x = 42; x < 59; ++x)
            ASSERT_NE(Chunk(x, y)->model, nullptr);
    EXPECT_EQ(ChunkCount(), 17u * 17u);
}

// A query that needs a chunk runs the tasks, paused or not, until the chunk
// is triangulated, and no further.
TEST_F(TerrainUpdateTest, QueriesRunTasksUntilTheirChunkIsReady) {
    TerrainSetEnabled(terrain, 0);
    Step(30, 30);
    U().boost = 3;
    TerrainChunk* chunk = Chunk(30, 30);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_NOT_READY));
    TerrainRunTasksForChunk(terrain, chunk, 3);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NOT_READY));
    EXPECT_TRUE(ChunkIsBuilt(chunk));
    EXPECT_EQ(Tasks().queues[ITerrain::TextureTask].tasks.size(), 17u * 17u);
    EXPECT_TRUE(U().flags & TERRAIN_UPDATE_PAUSED);
    // After a camera jump one run at the jump's budget.
    Step(10, 10);
    TerrainRunTasksForChunk(terrain, Chunk(10, 10), 3);
    EXPECT_EQ(Tasks().total, 0u);
}

TEST_F(TerrainUpdateTest, RefreshAndRebuildQueueWork) {
    Step(30, 30, 1);
    ASSERT_EQ(Tasks().total, 0u);
    const uint32_t generation = U().generation;
    // Light: a Light and a Texture task per built chunk.
    TerrainRefreshRect(terrain, {28, 28, 30, 30}, 2);
    EXPECT_EQ(U().generation, generation + 1);
    EXPECT_EQ(Tasks().queues[ITerrain::LightTask].tasks.size(), 4u);
    EXPECT_EQ(Tasks().queues[ITerrain::TextureTask].tasks.size(), 4u);
    // Rebuild: marks the rect with its flags, refreshes two columns right.
    TerrainRebuildRect(terrain, {30, 30, 31, 31}, 3);
    EXPECT_TRUE(Chunk(30, 30)->FlagTest(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_LIGHT_QUEUED | CHUNK_FLAG_NEW));
    EXPECT_TRUE(Chunk(31, 30)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    EXPECT_TRUE(Chunk(32, 30)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    EXPECT_FALSE(Chunk(33, 30)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    TerrainFlushTasks(terrain);
    EXPECT_EQ(Tasks().total, 0u);
    EXPECT_FALSE(Chunk(30, 30)->FlagTest(CHUNK_FLAG_NEW));
}

}  // namespace
