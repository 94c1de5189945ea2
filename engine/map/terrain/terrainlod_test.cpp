// The chunks' level of detail: box maps and leaf lists, box errors and peaks,
// band selection and predecimation, triangulation and edge matching across
// chunks (a crack-free property over random height fields and camera paths),
// modelling and installation, with the recording graphics fake.
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"
#include "engine/map/terrain/terrainlod_testutil.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

constexpr float CHUNK = 3072.0f;

// With the recording graphics fake: the installed triangles.
class LodTerrain : public TerrainLodFixture {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        live = vhtest::FakeGrLiveObjects();
        TerrainLodFixture::SetUp();
    }
    void TearDown() override {
        TerrainLodFixture::TearDown();
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    }
    // Every installed triangle in world space.
    std::vector<std::array<P, 3>> Triangles() {
        std::vector<std::array<P, 3>> out;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                TerrainChunk* c = Chunk(x, y);
                if (!c || !c->model)
                    continue;
                const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(c->model);
                const uint32_t stride = g.format == 0x105 ? 8 : 14;
                for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
                    std::array<P, 3> t;
                    for (int k = 0; k < 3; ++k) {
                        const float* v = &g.vertices[stride * g.indices[i + k]];
                        t[k] = {std::llround(v[0]), std::llround(v[1])};
                    }
                    out.push_back(t);
                }
            }
        }
        return out;
    }
    void ExpectCrackFree(const char* where) { ExpectCrackFreeTriangles(Triangles(), where); }
    void CrackFreeBody();
    uint32_t live = 0;
};

TEST_F(LodTerrain, BoxErrorsAndPeaks) {
    TerrainTablesBuild();
    // A plane: no error anywhere.
    for (uint32_t y = 0; y <= 256; ++y)
        for (uint32_t x = 0; x <= 256; ++x)
            H(x, y) = 3.0f * x - 2.0f * y;
    EXPECT_EQ(ChunkBoxError(32, 32, 32, 3072.0f, terrain), 0);
    EXPECT_EQ(ChunkBoxError(34, 36, 2, 192.0f, terrain), 0);
    // A spike saturates.
    H(49, 49) = -1.0e6f;
    EXPECT_EQ(ChunkBoxError(48, 48, 2, 192.0f, terrain), 255);
    EXPECT_EQ(ChunkBoxError(32, 32, 32, 3072.0f, terrain), 255);
    // Equal smallest heights: the first in row-major order wins.
    TerrainChunk* c = TerrainChunkGetOrCreate(&terrain->work->chunkMgr, {1, 1});
    TerrainChunkSetCoord(c, {1, 1}, terrain->rect);
    for (uint32_t y = 32; y <= 64; ++y)
        for (uint32_t x = 32; x <= 64; ++x)
            H(x, y) = 0.0f;
    H(33, 32) = H(32, 33) = -5.0f;  // box 85 (origin 0, 0): (1, 0) before (0, 1)
    H(40, 40) = -5.0f;              // a later box with the same height
    ChunkComputePeaks(terrain, c);
    EXPECT_EQ(ChunkPeak(c, 85), g_trnTables.vertexGrid[0 * 33 + 1]);
    EXPECT_EQ(ChunkPeak(c, 0), g_trnTables.vertexGrid[0 * 33 + 1]);
    EXPECT_EQ(c->lowest, -5.0f);
    EXPECT_EQ(c->highest, 0.0f);
}

TEST_F(LodTerrain, BandSelectionAndScale) {
    TerrainTablesBuild();
    TerrainChunk* c = TerrainChunkGetOrCreate(&terrain->work->chunkMgr, {2, 2});
    TerrainChunkSetCoord(c, {2, 2}, terrain->rect);
    SetQuality(1);
    // Inside the square, at any height: distance 0, band 0, full resolution.
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(2.5f * CHUNK, 2.5f * CHUNK, -90000.0f)), 2u);
    EXPECT_EQ(c->lodDistance, 0.0f);
    EXPECT_EQ(c->band, 0);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_FULL_RESOLUTION));
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(2.5f * CHUNK, 2.5f * CHUNK)), 0u);
    // 2 chunks away: (6144 - 1535.69) / 3072 -> band 2.
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(5.0f * CHUNK, 2.5f * CHUNK)), 2u);
    // (the scale's reciprocal g is the fast one: about 1)
    EXPECT_NEAR(c->lodDistance, 2 * CHUNK, 2 * CHUNK * 0.01f);
    EXPECT_EQ(c->band, 2);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_FULL_RESOLUTION));
    // Scale 10 divides the distance by 10; below 0.1 acts as 0.1.
    TerrainSetLodScale(nullptr, 10.0f);
    ChunkLodSelectBand(c, terrain, Eye(5.0f * CHUNK, 2.5f * CHUNK));
    EXPECT_NEAR(c->lodDistance, 2 * CHUNK / 10, 2 * CHUNK / 10 * 0.01f);
    TerrainSetLodScale(nullptr, 0.01f);
    const float small = TerrainLodScaleRecip();
    TerrainSetLodScale(nullptr, 0.1f);
    EXPECT_EQ(small, TerrainLodScaleRecip());
    TerrainSetLodScale(nullptr, 1.0f);
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(7.5f * CHUNK, 2.5f * CHUNK)), 2u);
    // Higher quality: band 0 asks for the full-detail form (report 1 once).
    SetQuality(3);
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(2.5f * CHUNK, 2.5f * CHUNK)), 1u);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_REBUILD_GEOMETRY));
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(2.5f * CHUNK, 2.5f * CHUNK)), 0u);
    EXPECT_EQ(ChunkLodSelectBand(c, terrain, Eye(7.5f * CHUNK, 2.5f * CHUNK)), 1u);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_FULL_DETAIL));
}

// Predecimation of one chunk from chosen errors, with the camera far away
// (w below 1 everywhere only near; here via the scale).
TEST_F(LodTerrain, BoxSelectionRules) {
    TerrainTablesBuild();
    TerrainChunk* c = TerrainChunkGetOrCreate(&terrain->work->chunkMgr, {3, 3});
    TerrainChunkSetCoord(c, {3, 3}, terrain->rect);
    c->flags |= CHUNK_FLAG_BUILT;
    c->flags &= ~(CHUNK_FLAG_NOT_READY | CHUNK_FLAG_NEW);
    memset(c->m_errorField, 0, TRN_BOXES);
    TArray<TerrainCoord> refine;
    // A far camera with a tiny scale keeps w below 1: the whole chunk is one
    // box unless errors say otherwise.
    TerrainSetLodScale(nullptr, 0.1f);
    const MathVec3 far = Eye(3.5f * CHUNK, 3.5f * CHUNK, -1.0e4f);
    // Wanted size 1 climbs back while errors are close.
    ChunkPredecimate(c, far, &refine);
    const uint32_t closeLeaves = c->newMap.leafCount;
    // A size-2 box whose error exceeds its (zero) children's by more than 6
    // is split into cells.
    memset(c->m_errorField, 0, TRN_BOXES);
    c->m_errorField[0] = c->m_errorField[1] = c->m_errorField[5] = c->m_errorField[21] = 7;
    c->m_errorField[85] = 7;
    ChunkPredecimate(c, far, &refine);
    EXPECT_TRUE(IsBoxSplit(&c->newMap, 85));
    // An error of 6 (its ancestors' as large) does not split it.
    memset(c->m_errorField, 0, TRN_BOXES);
    c->m_errorField[0] = c->m_errorField[1] = c->m_errorField[5] = c->m_errorField[21] = 6;
    c->m_errorField[85] = 6;
    ChunkPredecimate(c, far, &refine);
    EXPECT_FALSE(IsBoxSplit(&c->newMap, 85));
    EXPECT_EQ(c->newMap.leafCount, closeLeaves);
    // A child error above the parent's (unsigned difference) keeps the finer level.
    memset(c->m_errorField, 0, TRN_BOXES);
    c->m_errorField[1] = 9;
    ChunkPredecimate(c, far, &refine);
    EXPECT_TRUE(IsBoxSplit(&c->newMap, 0));
    // Near camera, distance allows the whole box but error above 40 splits once.
    TerrainSetLodScale(nullptr, 1.0f);
    memset(c->m_errorField, 0, TRN_BOXES);
    const MathVec3 mid = Eye(5.0f * CHUNK, 3.5f * CHUNK, -1.0e5f);
    ChunkPredecimate(c, mid, &refine);
    const bool rootSplitBefore = IsBoxSplit(&c->newMap, 0);
    c->m_errorField[0] = 41;
    ChunkPredecimate(c, mid, &refine);
    EXPECT_TRUE(IsBoxSplit(&c->newMap, 0));
    EXPECT_FALSE(rootSplitBefore);
    c->m_errorField[0] = 40;
    ChunkPredecimate(c, Eye(3.5f * CHUNK, 3.5f * CHUNK, -1.0e9f), &refine);
    EXPECT_FALSE(IsBoxSplit(&c->newMap, 0));
}

TEST_F(LodTerrain, UnchangedPredecimationQueuesOnlyNeighbours) {
    RandomHeights(1, 50.0f);
    SetQuality(1);
    RunAll(Eye(4.5f * CHUNK, 4.5f * CHUNK));
    TerrainChunk* c = Chunk(4, 4);
    ASSERT_TRUE(c && ChunkIsBuilt(c));
    TArray<TerrainCoord> refine;
    // Same camera: unchanged, nothing queued.
    ChunkPredecimate(c, terrain->work->update.eye, &refine);
    EXPECT_EQ(refine.Count(), 0u);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    // Not ready: unchanged itself, but all four neighbours are queued.
    c->flags |= CHUNK_FLAG_NOT_READY;
    ChunkPredecimate(c, terrain->work->update.eye, &refine);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    EXPECT_EQ(refine.Count(), 4u);
    for (uint32_t d = 0; d < 4; ++d) {
        EXPECT_TRUE(c->neighbours[d]->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
        c->neighbours[d]->flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
    }
    c->flags &= ~CHUNK_FLAG_NOT_READY;
}

TEST_F(LodTerrain, FullResolutionModelsAllTrianglesAndEmptyListVertexCount) {
    RandomHeights(2, 50.0f);
    SetQuality(1);
    RunAll(Eye(4.5f * CHUNK, 4.5f * CHUNK));
    TerrainChunk* c = Chunk(4, 4);
    ASSERT_TRUE(c->FlagTest(CHUNK_FLAG_FULL_RESOLUTION));
    EXPECT_EQ(c->newMap.leafCount, 1024u);
    EXPECT_EQ(c->triangleCount, 2048u);
    const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(c->model);
    EXPECT_EQ(g.format, 0x105u);
    EXPECT_EQ(g.indices.size(), 6144u);
    // Modelling a chunk whose new map has no leaves writes nothing: vertex
    // count 1.
    TrnChainRelease(&c->newMap.leaves);
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    ChunkModel(c);
    EXPECT_EQ(c->m_indexBuffer.count, 0u);
    EXPECT_EQ(c->m_indexBuffer.vertexCount, 1u);
    MemFree(c->m_indexBuffer.indices);
    c->m_indexBuffer.indices = nullptr;
    ChunkBoxMapBuildLeaves(&c->newMap);
}

TEST_F(LodTerrain, BorderChunksNeverRefineOutward) {
    RandomHeights(3, 400.0f);
    SetQuality(1);
    RunAll(Eye(0.2f * CHUNK, 0.2f * CHUNK));
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            TerrainChunk* c = Chunk(x, y);
            if (!c)
                continue;
            const bool border[4] = {x == 0, x == 7, y == 0, y == 7};
            for (uint32_t d = 0; d < 4; ++d) {
                if (border[d]) {
                    EXPECT_EQ(c->splitLists[d].m_count, 0u) << x << "," << y << " d " << d;
                }
            }
        }
    }
    ExpectCrackFree("corner");
}

// Random height fields and camera paths: after the tasks run to completion
// at every stop, the installed surface has no crack and no T-junction.
TEST_F(LodTerrain, CrackFreeOverRandomFieldsAndPaths) {
    auto failure = vhtest::CatchAssertion([&] { CrackFreeBody(); });
    if (failure)
        ADD_FAILURE() << failure->expression << " " << failure->path << ":" << failure->line;
}
void LodTerrain::CrackFreeBody() {
    for (int32_t q : {1, 3}) {
        SetQuality(q);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            TerrainDestroy(terrain);
            MapParams params = {};
            params.x1 = params.y1 = 8 * CHUNK;
            terrain = TerrainCreateFromMap(&params, 0);
            RandomHeights(seed * 7 + q, seed == 2 ? 1500.0f : 200.0f);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> pos(0.0f, 8 * CHUNK);
            float x = pos(rng), y = pos(rng);
            for (uint32_t stop = 0; stop < 12; ++stop) {
                TerrainSetDetailScale(stop % 4 < 2 ? 1 : 2);
                if (stop % 3 == 0) {
                    x = pos(rng);  // a jump
                    y = pos(rng);
                } else {
                    x = std::fmin(std::fmax(x + 900.0f, 0.0f), 8 * CHUNK - 1);  // a glide
                    y = std::fmin(std::fmax(y - 700.0f, 0.0f), 8 * CHUNK - 1);
                }
                const MathVec3 eye = Eye(x, y, -300.0f - 2000.0f * (stop % 2));
                // A few frames at the default allowance, then to completion.
                for (uint32_t frame = 0; frame < stop % 4; ++frame) {
                    TerrainUpdate(terrain, eye, {eye.x, eye.y - 100, eye.z}, 0);
                    TerrainRunTasks(terrain, 0);
                }
                RunAll(eye);
                ExpectCrackFree(("q " + std::to_string(q) + " seed " + std::to_string(seed) + " stop " +
                                 std::to_string(stop))
                                    .c_str());
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_F(LodTerrain, NormalsAreOneSidedAtTheBorder) {
    for (uint32_t y = 0; y <= 256; ++y)
        for (uint32_t x = 0; x <= 256; ++x)
            H(x, y) = (float)(x * x) + 10.0f * y;
    MathVec3 n;
    TerrainVertexNormal(terrain, 0, 0, &n);
    EXPECT_FLOAT_EQ(n.x, (1.0f - 0.0f) / 96);
    EXPECT_FLOAT_EQ(n.y, (0.0f - 10.0f) / 96);
    EXPECT_EQ(n.z, -2.0f);
    TerrainVertexNormal(terrain, 5, 7, &n);
    EXPECT_FLOAT_EQ(n.x, (36.0f - 16.0f) / 96);
    EXPECT_FLOAT_EQ(n.y, (60.0f - 80.0f) / 96);
    TerrainVertexNormal(terrain, 256, 256, &n);
    EXPECT_FLOAT_EQ(n.x, (65536.0f - 65025.0f) / 96);
    EXPECT_FLOAT_EQ(n.y, (2550.0f - 2560.0f) / 96);
}

TEST_F(LodTerrain, InstallSwitchesFormOnlyWithBothParts) {
    RandomHeights(5, 50.0f);
    SetQuality(1);
    RunAll(Eye(4.5f * CHUNK, 4.5f * CHUNK));
    TerrainChunk* c = Chunk(4, 4);
    ASSERT_TRUE(c->model);
    HGrModel lodModel = c->model;
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    // A full-detail geoset alone: the model stays.
    c->flags |= CHUNK_FLAG_FULL_DETAIL;
    TerrainUpdateState* u = &terrain->work->update;
    ChunkBuildFullDetailVertices(u, terrain, c->coord);
    HGrGeoset full = ChunkMakeGeoset(u, c);
    TerrainChunkSetPendingGeoset(c, full);
    HandleCloseSafe(full);
    ChunkInstall(c, terrain);
    EXPECT_EQ(c->model, lodModel);
    EXPECT_TRUE(c->pendingGeoset);
    // An index list arriving meanwhile is discarded.
    c->m_indexBuffer.indices = static_cast<uint16_t*>(MEM_ALLOC(6, 0));
    c->m_indexBuffer.count = 3;
    const uint32_t triangles = c->triangleCount;
    ChunkInstall(c, terrain);
    EXPECT_EQ(c->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(c->triangleCount, triangles);
    // With a full-detail material too: a new model in the full-detail form.
    const GrColor colour = {0xFF102030u};
    HGrMaterial material = GrBuildMaterialColor(&colour, 0, 0);
    TerrainChunkSetPendingMaterial(c, material);
    HandleCloseSafe(material);
    ChunkInstall(c, terrain);
    EXPECT_NE(c->model, nullptr);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL));
    EXPECT_EQ(c->pendingGeoset, nullptr);
    EXPECT_EQ(c->pendingMaterial, nullptr);
    EXPECT_EQ(vhtest::FakeGrModelGeoset(c->model).format, 0xF05u);
    EXPECT_EQ(vhtest::FakeGrModelGeoset(c->model).indices.size(), 6144u);
    c->flags &= ~CHUNK_FLAG_FULL_DETAIL;
}

TEST_F(LodTerrain, BorderOverlayOfASecondRingCornerHasThreeSubmodels) {
    RandomHeights(6, 50.0f);
    SetQuality(1);
    RunAll(Eye(1.5f * CHUNK, 1.5f * CHUNK));
    terrain->mapMgr.debugDisplay = 1;
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {6, 1}, {1, 3}, {3, 3}, {0, 1}};
    const uint32_t expected[] = {3, 3, 2, 1, 1};
    for (size_t i = 0; i < 5; ++i) {
        TerrainChunk* c = Chunk(cases[i].first, cases[i].second);
        ASSERT_TRUE(c && ChunkIsBuilt(c));
        ChunkBuildBorderOverlay(c, terrain);
        ASSERT_TRUE(c->overlay);
        EXPECT_EQ(vhtest::FakeGrModelGeosetCount(c->overlay), expected[i]) << i;
        EXPECT_EQ(vhtest::FakeGrModelGeosetAt(c->overlay, 0).indices.size(), 2u * 32 * 12);
    }
    terrain->mapMgr.debugDisplay = 0;
    for (size_t i = 0; i < 5; ++i) {
        TerrainChunk* c = Chunk(cases[i].first, cases[i].second);
        ChunkBuildBorderOverlay(c, terrain);
        EXPECT_EQ(c->overlay, nullptr);
    }
}

}  // namespace
