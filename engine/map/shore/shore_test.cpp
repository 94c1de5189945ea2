// Shores: the chunk import, the cell window, strip geometry and waves.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/mapparams.h"
#include "engine/map/mapstandin.h"
#include "engine/map/shore/shore.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using ShoreBytes = std::vector<uint8_t>;

void ShorePutU32(ShoreBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ShorePutF32(ShoreBytes* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    ShorePutU32(b, v);
}

struct Chain {
    uint32_t flags;
    float height, alpha, rate;
    std::vector<float> points;
    uint32_t name;
};

ShoreBytes ShoreChunk(const std::vector<Chain>& chains) {
    ShoreBytes b;
    ShorePutU32(&b, 0x53484F52);
    ShorePutU32(&b, 3);
    ShorePutU32(&b, static_cast<uint32_t>(chains.size()));
    for (const Chain& c : chains) {
        ShorePutU32(&b, c.flags);
        ShorePutF32(&b, c.height);
        ShorePutF32(&b, c.alpha);
        ShorePutF32(&b, c.rate);
        ShorePutU32(&b, static_cast<uint32_t>(c.points.size() / 2));
        for (float f : c.points)
            ShorePutF32(&b, f);
        ShorePutU32(&b, c.name);
    }
    b.push_back(255);
    ShorePutU32(&b, 0);
    return b;
}

const wchar_t kNames[] = L"foam.dds\0wave.dds\0";

MapParams ShoreParams(float cells) {
    MapParams p{};
    p.x0 = 0.0f;
    p.y0 = 0.0f;
    p.x1 = p.y1 = 3072.0f * cells;
    return p;
}

Shore* TestShoreImport(const MapParams& p, const ShoreBytes& b) {
    return ShoreImport(&p, static_cast<unsigned>(b.size()), b.data(), kNames);
}

// Vertex i of a strip.
const ShoreVertex& V(const TArray<ShoreVertex>& v, uint32_t i) {
    return v[i];
}

uint32_t Alpha(const ShoreVertex& v) {
    return v.color >> 24;
}

class ShoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        ShoreSetTextureSizeReader(nullptr);
    }
    void TearDown() override { ShoreSetTextureSizeReader(nullptr); }
};

bool Size64x56(const wchar_t*, uint32_t* w, uint32_t* h) {
    *w = 64;
    *h = 56;
    return true;
}

}  // namespace

TEST_F(ShoreTest, ImportReadsChainsAndRefusesBadOnes) {
    const MapParams p = ShoreParams(8.0f);
    vhtest::LogCapture capture;
    Shore* shore = TestShoreImport(p, ShoreChunk({{0, 10.0f, 0.5f, 1.0f, {100, 100, 200, 100}, 0},
                                         {1, 10.0f, 1.0f, 0.0f, {100, 100, 200, 100, 150, 200}, 1},
                                         {0, 10.0f, 0.5f, 1.0f, {100, 100}, 0},           // one point
                                         {0, 10.0f, 0.5f, 1.0f, {}, 0},                   // none
                                         {0, 10.0f, 0.5f, 1.0f, {1, 1, 2, 2}, 2},         // no such name
                                         {0, 10.0f, 0.5f, 1.0f, {100, 100, 200, 3e20f}, 0},  // far beyond
                                         {0, 10.0f, 0.5f, 1.0f, {100, std::nanf(""), 200, 100}, 0},
                                         {0, 10.0f, 0.5f, 1.0f, {100, 100, 200, 100, std::nanf(""), 150}, 0},
                                         {0, std::nanf(""), 0.5f, 1.0f, {100, 100, 200, 100}, 0}}));
    ASSERT_TRUE(shore);
    EXPECT_EQ(ShoreGetChainCount(shore), 2u);
    EXPECT_EQ(capture.Lines().size(), 7u);
    ShoreDestroy(shore);

    struct Case {
        const char* name;
        ShoreBytes chunk;
    };
    std::vector<Case> bad;
    bad.push_back({"alpha 1.5", ShoreChunk({{0, 10.0f, 1.5f, 1.0f, {1, 1, 2, 2}, 0}})});
    bad.push_back({"alpha -0.1", ShoreChunk({{0, 10.0f, -0.1f, 1.0f, {1, 1, 2, 2}, 0}})});
    bad.push_back({"alpha NaN", ShoreChunk({{0, 10.0f, std::nanf(""), 1.0f, {1, 1, 2, 2}, 0}})});
    {
        ShoreBytes b = ShoreChunk({});
        b[0] = 'X';
        bad.push_back({"magic", b});
    }
    {
        ShoreBytes b = ShoreChunk({});
        b[4] = 2;
        bad.push_back({"version", b});
    }
    {
        ShoreBytes b = ShoreChunk({{0, 10.0f, 0.5f, 1.0f, {1, 1, 2, 2}, 0}});
        b[8 + 4 + 16] = 0xFF;  // point count far past the data
        bad.push_back({"point count past the data", b});
    }
    {
        ShoreBytes b = ShoreChunk({});
        b[b.size() - 5] = 254;
        bad.push_back({"end tag", b});
    }
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestShoreImport(p, c.chunk), nullptr);
    }
    // Every cut of a good chunk fails cleanly.
    const ShoreBytes good = ShoreChunk({{0, 10.0f, 0.5f, 1.0f, {100, 100, 200, 100}, 0}});
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(ShoreImport(&p, static_cast<unsigned>(n), good.data(), kNames), nullptr) << n;
    // No chunk: an empty shore.
    Shore* empty = ShoreImport(&p, 0, nullptr, nullptr);
    EXPECT_EQ(empty, nullptr);
}

TEST_F(ShoreTest, WindowFollowsTheCameraCellByCell) {
    const MapParams p = ShoreParams(40.0f);
    Shore* shore = ShoreCreate(&p);
    uint32_t built, freed;
    const float c = 3072.0f;
    ShoreUpdate(shore, 0.0f, 0.0f, {20.5f * c, 20.5f * c, 0});
    ShoreWindow w = ShoreGetWindow(shore);
    EXPECT_EQ(w.x0, 15);
    EXPECT_EQ(w.x1, 25);
    EXPECT_EQ(w.y0, 15);
    EXPECT_EQ(w.y1, 25);
    ShoreGetCellCounts(shore, &built, &freed);
    EXPECT_EQ(built, 100u);
    EXPECT_EQ(freed, 0u);
    // Within the cell: nothing.
    ShoreUpdate(shore, 0.0f, 0.0f, {20.9f * c, 20.1f * c, 0});
    ShoreGetCellCounts(shore, &built, &freed);
    EXPECT_EQ(built, 100u);
    // One cell east: the west column goes, one column comes.
    ShoreUpdate(shore, 0.0f, 0.0f, {21.5f * c, 20.5f * c, 0});
    ShoreGetCellCounts(shore, &built, &freed);
    EXPECT_EQ(built, 110u);
    EXPECT_EQ(freed, 10u);
    EXPECT_EQ(ShoreGetWindow(shore).x0, 16);
    // A jump of 10 cells: everything.
    ShoreUpdate(shore, 0.0f, 0.0f, {31.5f * c, 20.5f * c, 0});
    ShoreGetCellCounts(shore, &built, &freed);
    EXPECT_EQ(built, 210u);
    EXPECT_EQ(freed, 110u);
    // Outside the map: clamped to the edge.
    ShoreUpdate(shore, 0.0f, 0.0f, {-1e6f, -1e6f, 0});
    w = ShoreGetWindow(shore);
    EXPECT_EQ(w.x0, 0);
    EXPECT_EQ(w.x1, 5);
    EXPECT_EQ(w.y0, 0);
    EXPECT_EQ(w.y1, 5);
    ShoreDestroy(shore);

    // A 5 x 5 map keeps at most 5 x 5.
    const MapParams small = ShoreParams(5.0f);
    shore = ShoreCreate(&small);
    for (float x : {0.0f, 2.5f, 4.9f, 5.0f, 100.0f}) {
        ShoreUpdate(shore, 0.0f, 0.0f, {x * c, 2.5f * c, 0});
        w = ShoreGetWindow(shore);
        EXPECT_LE(w.x1 - w.x0, 5);
        EXPECT_LE(w.y1 - w.y0, 5);
        EXPECT_GE(w.x0, 0);
        EXPECT_LE(w.x1, 5);
    }
    ShoreDestroy(shore);
}

TEST_F(ShoreTest, CellsHoldTheChainsCrossingThem) {
    const MapParams p = ShoreParams(8.0f);
    const float c = 3072.0f;
    vhtest::LogCapture capture;
    // Chain 1 lies inside cell (1, 1); chain 2 ends exactly on the edge x = 2c
    // of cell (2, 1) and must not be built into it.
    Shore* shore = TestShoreImport(p, ShoreChunk({{0, 10.0f, 0.5f, 0.0f, {1.2f * c, 1.5f * c, 1.6f * c, 1.55f * c}, 0},
                                         {0, 10.0f, 0.5f, 2.0f, {1.7f * c, 1.2f * c, 2.0f * c, 1.3f * c}, 1}}));
    ASSERT_TRUE(shore);
    ShoreUpdate(shore, 0.0f, 0.0f, {1.5f * c, 1.5f * c, 0});
    HGrModel a, b;
    EXPECT_EQ(ShoreGetCellStrips(shore, 1, 1, &a, &b), 2u);
    EXPECT_TRUE(a && b && a != b);
    EXPECT_EQ(vhtest::FakeGrModelGeosetCount(a), 2u);
    EXPECT_EQ(ShoreGetCellStrips(shore, 2, 1, &a, &b), 0u);
    EXPECT_FALSE(a);
    // The texture size could not be read: one line per chain.
    EXPECT_EQ(capture.Count(2, L"Could not get texture dimensions for shore texture."), 2u);
    ShoreDestroy(shore);
}

TEST_F(ShoreTest, StripGeometry) {
    TArray<ShoreVertex> v;
    TArray<uint16_t> idx;
    // Two-point open chain: 4 vertices, 6 indices, alpha 0 at both ends.
    const float open[] = {100, 100, 196, 100};
    ShoreStripInput in{0, 0, 3072, 3072, 2, open, 10.0f, false, 64, 56, 1.0f};
    ASSERT_TRUE(ShoreBuildStripGeometry(in, &v, &idx));
    ASSERT_EQ(v.Count(), 4u);
    EXPECT_EQ(idx.Count(), 6u);
    uint32_t shoreLine = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Alpha(V(v, i)), 0u) << i;
        if (V(v, i).v == 0.0f) {
            ++shoreLine;
            EXPECT_EQ(V(v, i).z, 9.0f);
        } else {
            EXPECT_EQ(V(v, i).z, 4.5f);
            // The 56-texel texture gives a 48-unit strip.
            EXPECT_NEAR(std::fabs(V(v, i).y - 100.0f), 48.0f, 1e-4f);
        }
    }
    EXPECT_EQ(shoreLine, 2u);
    // A 96-unit segment advances u by 112 / 64.
    float uMax = 0.0f;
    for (uint32_t i = 0; i < 4; ++i)
        uMax = std::fmax(uMax, V(v, i).u);
    EXPECT_NEAR(uMax, 1.75f, 1e-6f);
    // Every second triangle of a quad faces the same way after orientation.
    for (uint32_t q = 0; q < idx.Count(); q += 6) {
        const ShoreVertex& a = V(v, idx[q + 3]);
        const ShoreVertex& c = V(v, idx[q + 4]);
        const ShoreVertex& d = V(v, idx[q + 5]);
        const float nz = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
        EXPECT_LT(nz, 0.0f);
    }

    // A three-point loop: three quads, normals from one segment each side.
    v.SetCount(0, 0);
    idx.SetCount(0, 0);
    const float loop[] = {1000, 1000, 1200, 1000, 1100, 1200};
    ShoreStripInput ring{0, 0, 3072, 3072, 3, loop, 10.0f, true, 128, 112, 0.5f};
    ASSERT_TRUE(ShoreBuildStripGeometry(ring, &v, &idx));
    EXPECT_EQ(idx.Count(), 18u);
    EXPECT_EQ(v.Count(), 8u);  // three pairs and the closing pair
    for (uint32_t i = 0; i < v.Count(); ++i) {
        if (V(v, i).v == 0.0f) {
            EXPECT_EQ(Alpha(V(v, i)), 127u);
        }
    }

    // A chain outside the cell: nothing.
    v.SetCount(0, 0);
    idx.SetCount(0, 0);
    ShoreStripInput away = in;
    away.x0 = 3072;
    away.x1 = 6144;
    EXPECT_FALSE(ShoreBuildStripGeometry(away, &v, &idx));
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_ASSERTS(ShoreBuildStripGeometry({0, 0, 1, 1, 1, open, 0, false, 1, 1, 1}, &v, &idx), "pointCount >= 2");
}

TEST_F(ShoreTest, WavePhases) {
    float a, b, v, alpha;
    ShoreWavePhases(123.4, 0.0f, &a, &b);
    EXPECT_EQ(a, 0.5f);
    EXPECT_EQ(b, 0.5f);
    ShoreWavePhase(a, &v, &alpha);
    EXPECT_NEAR(v, 0.0625f, 1e-6f);
    EXPECT_NEAR(alpha, 0.9f, 1e-6f);
    ShoreWavePhase(0.0f, &v, &alpha);
    EXPECT_NEAR(v, -1.0f, 1e-6f);
    EXPECT_NEAR(alpha, 0.5f, 1e-6f);
    ShoreWavePhase(0.9999f, &v, &alpha);
    EXPECT_NEAR(v, std::cos(0.25f * 3.14159265f) * 1.0625f - 1.0f, 1e-3f);
    EXPECT_NEAR(alpha, 0.0f, 1e-3f);
    // Copy B runs half a wave behind copy A.
    ShoreWavePhases(0.25, 2.0f, &a, &b);
    EXPECT_NEAR(a, 0.5f * 0.25f, 1e-6f);
    EXPECT_NEAR(b, 0.625f, 1e-6f);
}

TEST_F(ShoreTest, WaterBelowZeroLiftsTheStrips) {
    const MapParams p = ShoreParams(4.0f);
    const float c = 3072.0f;
    ShoreSetTextureSizeReader(Size64x56);
    Shore* shore = TestShoreImport(p, ShoreChunk({{0, 10.0f, 0.5f, 0.0f, {1.2f * c, 1.5f * c, 1.6f * c, 1.55f * c}, 0}}));
    ASSERT_TRUE(shore);
    HGrModel a, b;
    for (float water : {5.0f, -20.0f}) {
        ShoreUpdate(shore, 0.1f, water, {1.5f * c, 1.5f * c, 0});
        ASSERT_EQ(ShoreGetCellStrips(shore, 1, 1, &a, &b), 1u);
        EXPECT_EQ(vhtest::FakeGrModelPlacement(a).z, water < 0 ? water : 0.0f) << water;
        EXPECT_EQ(vhtest::FakeGrModelPlacement(b).z, water < 0 ? water : 0.0f) << water;
    }
    ShoreDestroy(shore);
}

// The map closes every entry of its draw list after each frame: the shore's
// cell models stay its own from frame to frame.
TEST_F(ShoreTest, TheDrawListHoldsItsOwnReferences) {
    const MapParams p = ShoreParams(8.0f);
    const float c = 3072.0f;
    Shore* shore = TestShoreImport(p, ShoreChunk({{0, 10.0f, 0.5f, 0.0f, {1.2f * c, 1.5f * c, 1.6f * c, 1.55f * c}, 0}}));
    ASSERT_TRUE(shore);
    MapStandInSetVisGrid(nullptr);
    ShoreUpdate(shore, 0.0f, 0.0f, {1.5f * c, 1.5f * c, 0});
    for (int frame = 0; frame < 2; ++frame) {
        TArray<HGrModel> models;
        ShoreRender(shore, &models);
        ASSERT_GT(models.Count(), 0u) << frame;
        const uint32_t live = vhtest::FakeGrLiveObjects();
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live) << frame;
    }
    ShoreDestroy(shore);
}

// The wave material is validated once per shore, with the first strip it
// builds: a refusal gives the plain material to that strip and every later
// one, an acceptance the wave material to every strip.
TEST_F(ShoreTest, TheWaveMaterialIsValidatedOncePerShore) {
    const MapParams p = ShoreParams(16.0f);
    const float c = 3072.0f;
    // Two chains in cell (1, 1), one in cell (12, 1), beyond the first window.
    const ShoreBytes chunk = ShoreChunk({{0, 10.0f, 0.5f, 1.0f, {1.2f * c, 1.5f * c, 1.6f * c, 1.55f * c}, 0},
                                         {0, 10.0f, 0.5f, 2.0f, {1.2f * c, 1.3f * c, 1.6f * c, 1.35f * c}, 1},
                                         {0, 10.0f, 0.5f, 1.0f, {12.2f * c, 1.5f * c, 12.6f * c, 1.55f * c}, 0}});
    const auto count = [](const char* prefix) {
        size_t n = 0;
        for (const std::string& call : vhtest::FakeGrCalls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    };
    const char* const kWave = "GrMaterialCreatePasses(";
    const char* const kPlain = "GrMaterialCreate(1, op 7 stage 0x2962, 64, 6)";
    struct Case {
        bool accepted;
        size_t wave1, plain1, wave2, plain2;  // after the first and the second cell
    };
    const Case cases[] = {
        {false, 1, 2, 1, 3},  // made once, refused, closed; plain from then on
        {true, 2, 0, 3, 0},
    };
    for (const Case& k : cases) {
        vhtest::FakeGrReset();
        vhtest::FakeGrSetHasDefault(true);
        vhtest::FakeGrSetMaterialsValid(k.accepted);
        Shore* shore = TestShoreImport(p, chunk);
        ASSERT_TRUE(shore);
        const uint32_t live = vhtest::FakeGrLiveObjects();
        ShoreUpdate(shore, 0.0f, 0.0f, {1.5f * c, 1.5f * c, 0});
        HGrModel a, b;
        ASSERT_EQ(ShoreGetCellStrips(shore, 1, 1, &a, &b), 2u);
        EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u) << k.accepted;
        EXPECT_EQ(count(kWave), k.wave1) << k.accepted;
        EXPECT_EQ(count(kPlain), k.plain1) << k.accepted;
        ShoreUpdate(shore, 0.0f, 0.0f, {12.5f * c, 1.5f * c, 0});
        ASSERT_EQ(ShoreGetCellStrips(shore, 12, 1, &a, &b), 1u);
        EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u) << k.accepted;
        EXPECT_EQ(count(kWave), k.wave2) << k.accepted;
        EXPECT_EQ(count(kPlain), k.plain2) << k.accepted;
        ShoreDestroy(shore);
        // The refused material was closed, nothing else is left.
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live) << k.accepted;
        // Another shore asks again.
        shore = TestShoreImport(p, chunk);
        ASSERT_TRUE(shore);
        ShoreUpdate(shore, 0.0f, 0.0f, {1.5f * c, 1.5f * c, 0});
        EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 2u) << k.accepted;
        ShoreDestroy(shore);
    }
    // Without a device there is nothing to ask: plain materials, and the
    // first cell built once a device exists validates.
    vhtest::FakeGrReset();
    vhtest::FakeGrSetHasDefault(false);
    vhtest::FakeGrSetMaterialsValid(true);
    Shore* shore = TestShoreImport(p, chunk);
    ASSERT_TRUE(shore);
    ShoreUpdate(shore, 0.0f, 0.0f, {1.5f * c, 1.5f * c, 0});
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 0u);
    EXPECT_EQ(count(kWave), 0u);
    EXPECT_EQ(count(kPlain), 2u);
    vhtest::FakeGrSetHasDefault(true);
    ShoreUpdate(shore, 0.0f, 0.0f, {12.5f * c, 1.5f * c, 0});
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u);
    EXPECT_EQ(count(kWave), 1u);
    ShoreDestroy(shore);
    vhtest::FakeGrSetHasDefault(false);
}
