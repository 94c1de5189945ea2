// Model materials on geometries built in memory: the cache of sets (effect
// codes, the clock, the detail level), the layered rule with effect layers,
// the binary rule's textures, the shader path by device capabilities, and
// view mode 1's tint and view mode 2's colours. Graphics through the real
// layer over the recording back end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtlrule.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

#include "engine/model/amet/ametread_test_table.inc"

constexpr uint32_t NO_SLOT = 6;

class ModelMtlTest : public grtest::GrTest {
protected:
    // Two layers the glow rule takes over t0.dds and t1.dds (the caller
    // closes them): a loaded base and an added second texture on
    // coordinate set 0.
    ModelMtlLayers GlowLayers(HGrTexture* t0, HGrTexture* t1) {
        *t0 = GrTextureCreateFromFile(m_dir.At(L"t0.dds").c_str(), 0);
        *t1 = GrTextureCreateFromFile(m_dir.At(L"t1.dds").c_str(), 0);
        ModelMtlLayers l;
        l.n = 2;
        l.tex[0] = *t0;
        l.tex[1] = *t1;
        l.op[0] = 0;
        l.op[1] = 3;
        l.coord[1] = 0;
        return l;
    }
    void SetUp() override {
        GrTest::SetUp();
        // Material files and textures named by archive ids open there.
        m_archive.SetUp();
        _wputenv(L"ArtRoot=");
        if (!ModelTexIsInitialized())
            ModelTexInitialize();
    }
    void TearDown() override {
        for (auto& held : m_held)
            if (*held.second)
                ModelMtlSetRelease(held.first, *held.second);
        m_held.clear();
        m_geoms.clear();  // their sets go with them
        ModelSetTextureDetail(0);
        ModelTexShutdown();
        ModelEffectsClearAll();
        m_archive.TearDown();
        GrTest::TearDown();
    }

    // A geometry of layered materials: each a list of texture ops (the
    // first path of the geometry for every layer), with its kind.
    ModelGeometry* Geometry(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& materials,
                            uint32_t pixelShader = 0) {
        m_geoms.push_back(std::make_unique<ModelGeometry>(m_dir.At(L"test.mdl").c_str()));
        ModelGeometry* g = m_geoms.back().get();
        g->m_texFiles = {L"a.dds", L"b.dds", L"c.dds"};
        for (const auto& [kind, ops] : materials) {
            g->m_layeredMtls.push_back({0, 0, (uint32_t)ops.size(), kind, 0, 0, pixelShader, 0});
            for (uint32_t op : ops) {
                ModelTextureTable& t = g->m_textures;
                t.slot.push_back(NO_SLOT);
                t.texFlags.push_back(0);
                t.texSource.push_back(0);
                t.texTransformHash.push_back(0);
                t.transformIndex.push_back(0);
                t.texOp.push_back((uint8_t)op);
                t.texPathIndex.push_back(0);
            }
        }
        return g;
    }
    // Acquires a set that the fixture releases at the end.
    ModelMtlSet* Acquire(ModelGeometry* g, uint32_t key, const HGrTexture* blit = nullptr, uint32_t flags = 0x20) {
        static const HGrTexture none[MODEL_NUM_TEX_BLITIDS] = {};
        m_slots.push_back(std::make_unique<ModelMtlSet*>(nullptr));
        ModelMtlSet** slot = m_slots.back().get();
        uint32_t modelFlags = flags;
        ModelMtlSetAcquire(g, key, blit ? blit : none, 0, slot, &modelFlags);
        m_held.emplace_back(g, slot);
        return *slot;
    }
    // Lets go of the fixture's hold on a set.
    void Release(ModelMtlSet* set) {
        for (auto& held : m_held)
            if (*held.second == set) {
                ModelMtlSetRelease(held.first, set);
                *held.second = nullptr;
                return;
            }
        ADD_FAILURE() << "not held";
    }
    // Loads AMET_GOOD_NAME (or the id-mode file) as table 1 (geometries
    // with flag 0x40 use it).
    void LoadEffects(bool idMode = false) {
        const std::wstring path = m_dir.At(L"fx.amet");
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        if (idMode)
            FileHandleWrite(file, AMET_GOOD_ID, sizeof AMET_GOOD_ID);
        else
            FileHandleWrite(file, AMET_GOOD_NAME, sizeof AMET_GOOD_NAME);
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
        ModelEffectsLoad(0, path.c_str());
        ASSERT_NE(ModelEffectsGetTable(1)->effectData, nullptr);
    }
    static uint32_t LayerCount(HGrMaterial m) {
        return (uint32_t)IGrMaterialFromHandle(m)->m_collage->m_texture.size();
    }
    static bool Same(HGrMaterial a, HGrMaterial b) { return IGrMaterialFromHandle(a) == IGrMaterialFromHandle(b); }

    vhtest::TempDir m_dir{L"vh_model_mtl_test"};
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_mtl_archive"};
    std::vector<std::unique_ptr<ModelGeometry>> m_geoms;
    std::vector<std::unique_ptr<ModelMtlSet*>> m_slots;
    std::vector<std::pair<ModelGeometry*, ModelMtlSet**>> m_held;
};

bool InSets(const ModelGeometry* g, const ModelMtlSet* set) {
    for (const ModelMtlSet* s : ModelMtlGetSets(g))
        if (s == set)
            return true;
    return false;
}

TEST(ModelMtlCode, EffectIdsPackLargestFirst) {
    EXPECT_EQ(ModelEffectCode({}), 0u);
    EXPECT_EQ(ModelEffectCode({9, 5, 3}), 0x00030509u);
    EXPECT_EQ(ModelEffectCode({200, 30, 17, 9}), 0x09111EC8u);
}

// View mode 2: white for none, then blue and red fall, red rises, green
// falls; 12 components give (255, 153, 0); 15 and more the same.
TEST(ModelMtlViewMode, ColoursByComponentCount) {
    const struct {
        uint32_t n, argb;
    } cases[] = {{0, 0xFFFFFFFF}, {1, 0xFFCCFFCC}, {5, 0xFF00FF00}, {6, 0xFF33FF00}, {10, 0xFFFFFF00},
                 {11, 0xFFFFCC00}, {12, 0xFFFF9900}, {15, 0xFFFF0000}, {40, 0xFFFF0000}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelViewModeColor(c.n), c.argb) << c.n;
}

// A set released at t is still found at t + 999,999 ticks and goes at
// t + 1,000,000; a match brings a released set back.
TEST_F(ModelMtlTest, ReleasedSetsLiveTenSecondsOfModelTime) {
    ModelGeometry* g = Geometry({{0, {0}}});
    ModelMtlSet* plain = Acquire(g, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->refCount, 1u);
    EXPECT_EQ(Acquire(g, 0), plain);
    EXPECT_EQ(plain->refCount, 2u);
    Release(plain);
    Release(plain);
    EXPECT_EQ(plain->refCount, 0u);
    EXPECT_EQ(ModelMtlGetReleasedCount(), 1u);
    ModelMtlCacheUpdate(999999);
    EXPECT_TRUE(InSets(g, plain));
    EXPECT_EQ(Acquire(g, 0), plain) << "a match takes it back";
    EXPECT_EQ(ModelMtlGetReleasedCount(), 0u);
    Release(plain);
    ModelMtlCacheUpdate(999999);
    EXPECT_TRUE(InSets(g, plain));
    ModelMtlCacheUpdate(1);
    EXPECT_FALSE(InSets(g, plain));
    EXPECT_EQ(ModelMtlGetReleasedCount(), 0u);
}

TEST_F(ModelMtlTest, OnlyANewDetailLevelDropsReleasedSets) {
    ModelGeometry* g = Geometry({{0, {0}}});
    ModelMtlSet* set = Acquire(g, 0);
    Release(set);
    ModelSetTextureDetail(ModelGetTextureDetail());
    EXPECT_TRUE(InSets(g, set));
    ModelSetTextureDetail(1);
    EXPECT_FALSE(InSets(g, set));
    EXPECT_EQ(ModelGetTextureDetail(), 1u);
}

// Sets differ by key, blit textures and flags; two handles of one texture
// are one blit texture.
TEST_F(ModelMtlTest, SetsAreKeyedByCodeBlitTexturesAndFlags) {
    ModelGeometry* g = Geometry({{0, {0}}});
    HGrTexture tex = GrTextureCreateFromFile(m_dir.At(L"blit.dds").c_str(), 0);
    HGrTexture dup = HandleDuplicate(tex);
    HGrTexture blitA[MODEL_NUM_TEX_BLITIDS] = {nullptr, tex};
    HGrTexture blitB[MODEL_NUM_TEX_BLITIDS] = {nullptr, dup};
    ModelMtlSet* plain = Acquire(g, 0);
    ModelMtlSet* blit = Acquire(g, 0, blitA);
    EXPECT_NE(blit, plain);
    EXPECT_EQ(Acquire(g, 0, blitB), blit);
    EXPECT_NE(Acquire(g, 0, nullptr, 0), plain) << "material flag 2 without model flag 0x20";
    EXPECT_NE(Acquire(g, 5), plain);
    HandleClose(dup);
    HandleClose(tex);
}

// Without the code in the table a layered material that takes effects is
// the error material; the set is still made and cached under the code.
TEST_F(ModelMtlTest, AMissingEffectCodeGivesTheErrorMaterial) {
    LoadEffects();
    ModelGeometry* g = Geometry({{0, {0}}, {11, {0}}});
    g->m_flags |= MODEL_GEOMETRY_FLAG_LOOSE;
    vhtest::LogCapture log;
    ModelMtlSet* set = Acquire(g, 0x77);
    ASSERT_TRUE(set);
    EXPECT_TRUE(Same(set->mtls[0], ModelMtlGetError()));
    EXPECT_FALSE(Same(set->mtls[1], ModelMtlGetError())) << "kind 11 takes no effects";
    EXPECT_EQ(log.Count(LOG_WARNING, L"no effect found for 0x77"), 1u);
    EXPECT_EQ(Acquire(g, 0x77), set);
    EXPECT_EQ(set->key, 0x77u);
    // Table 0 is empty: a geometry without flag 0x40 finds no code at all.
    ModelGeometry* other = Geometry({{0, {0}}});
    EXPECT_TRUE(Same(Acquire(other, 3)->mtls[0], ModelMtlGetError()));
}

// Effect layers follow the material's own, up to 16 in all; kind 11 or a
// first op of 3 takes none. Code 0x10 has four layers, code 3 one (stored
// op 12: graphics op 6) that tints.
TEST_F(ModelMtlTest, EffectLayersAppendUpToSixteen) {
    LoadEffects();
    std::vector<uint32_t> fifteen(15, 3);
    fifteen[0] = 0;
    std::vector<uint32_t> threeFirst(15, 3);
    ModelGeometry* g = Geometry({{0, fifteen}, {11, fifteen}, {0, threeFirst}, {2, {0, 3}}});
    g->m_flags |= MODEL_GEOMETRY_FLAG_LOOSE;
    ModelMtlSet* set = Acquire(g, 0x10);
    EXPECT_EQ(LayerCount(set->mtls[0]), 16u);
    EXPECT_EQ(LayerCount(set->mtls[1]), 15u);
    EXPECT_EQ(LayerCount(set->mtls[2]), 15u);
    EXPECT_EQ(LayerCount(set->mtls[3]), 6u);
    EXPECT_EQ(set->modelFlags, 0u);
    ModelMtlSet* tint = Acquire(g, 3);
    EXPECT_EQ(LayerCount(tint->mtls[3]), 3u);
    EXPECT_EQ(tint->modelFlags & MODEL_MTL_MODEL_TINTED, MODEL_MTL_MODEL_TINTED);
    ModelMtlSet* plain = Acquire(g, 0);
    EXPECT_EQ(LayerCount(plain->mtls[0]), 15u);
}

// A binary texture entry of slot 2 takes the set's blit texture of slot 2,
// or with the slot empty the geometry's base texture of its path.
TEST_F(ModelMtlTest, BinaryEntriesTakeTheBlitTextureOfTheirSlot) {
    ModelGeometry* g = Geometry({});
    g->m_amatFiles = {L"m.amat"};
    g->m_binaryMtls.mtls.push_back({0, 0, 0, 1, 0, 0});
    g->m_binaryMtls.materialFlags = {0};
    g->m_binaryMtls.texFlags = {0};
    g->m_binaryMtls.texPathIndex = {1};
    g->m_binaryMtls.slot = {2};
    HGrTexture tex = GrTextureCreateFromFile(m_dir.At(L"blit.dds").c_str(), 0);
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {nullptr, nullptr, tex};
    ModelMtlSet* withBlit = Acquire(g, 0, blit);
    ModelMtlSet* without = Acquire(g, 0);
    const CIGrCollage* a = IGrMaterialFromHandle(withBlit->mtls[0])->m_collage;
    const CIGrCollage* b = IGrMaterialFromHandle(without->mtls[0])->m_collage;
    ASSERT_EQ(a->m_ids.size(), 1u);
    ASSERT_EQ(b->m_ids.size(), 1u);
    EXPECT_EQ(a->m_ids[0], IGrTextureGetId(tex));
    const ModelGeometryMtls* data = ModelGeometryGetMtls(g);
    ASSERT_GT(data->baseTexs.size(), 1u);
    ASSERT_TRUE(data->baseTexs[1]);
    EXPECT_EQ(b->m_ids[0], IGrTextureGetId(data->baseTexs[1]));
    HandleClose(tex);
}

// Binary materials under an effect code, in name mode: the key is the AMAT
// file's path below the art root, lower-cased, so a path that differs in
// case finds it. Faults of the model's side (a texture entry of the effect
// beyond the material's own, a material file index beyond the list) give
// the error material after a line.
TEST_F(ModelMtlTest, BinaryMaterialsFindTheirEffectEntryByKey) {
    LoadEffects();
    m_geoms.push_back(std::make_unique<ModelGeometry>(L"C:\\art\\Models\\Box.mdl"));
    ModelGeometry* g = m_geoms.back().get();
    g->m_flags |= MODEL_GEOMETRY_FLAG_LOOSE;
    g->m_texFiles = {L"a.dds"};
    g->m_amatFiles = {L"CRATE.amat", L"Barrel.AMAT"};
    // Crate with one texture entry, barrel with none (the effect names
    // entry 0 of the replaced material), then an index past the list.
    g->m_binaryMtls.mtls = {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 7, 0, 0, 0, 0}};
    g->m_binaryMtls.materialFlags = {0, 0, 0};
    g->m_binaryMtls.texFlags = {0};
    g->m_binaryMtls.texPathIndex = {0};
    vhtest::LogCapture log;
    // Code 5 replaces the crate; code 3 the barrel.
    ModelMtlSet* five = Acquire(g, 5);
    EXPECT_TRUE(five->effectEntries[0].used);
    EXPECT_EQ(five->effectEntries[0].keyIndex, 1u);
    EXPECT_FALSE(Same(five->mtls[0], ModelMtlGetError()));
    EXPECT_TRUE(Same(five->mtls[1], ModelMtlGetError())) << "code 5 has no barrel entry";
    EXPECT_EQ(log.Count(LOG_WARNING, L"binary material 'models\\barrel.amat' lacks effect entry for 0x5"), 1u);
    EXPECT_TRUE(Same(five->mtls[2], ModelMtlGetError()));
    ModelMtlSet* three = Acquire(g, 3);
    EXPECT_TRUE(Same(three->mtls[1], ModelMtlGetError())) << "texture entry 0 of a material of none";
    EXPECT_EQ(log.Count(LOG_WARNING, L"binary material 'C:\\art\\Models\\Box.mdl': effect 0x3 names texture 0 of 0"),
              1u);
    // Plain (code 0): the material's own file.
    EXPECT_FALSE(Acquire(g, 0)->effectEntries[0].used);
}

// In id mode the key is the material file's archive id.
TEST_F(ModelMtlTest, IdModeKeysAreArchiveIds) {
    LoadEffects(true);
    m_geoms.push_back(std::make_unique<ModelGeometry>(L"C:\\models\\box.mdl"));
    ModelGeometry* g = m_geoms.back().get();
    g->m_flags |= MODEL_GEOMETRY_FLAG_LOOSE;
    wchar_t a[3], b[3];
    ASSERT_TRUE(FileIdToPath(0x100, a));
    ASSERT_TRUE(FileIdToPath(0x2000, b));
    g->m_amatFiles = {a, b};
    g->m_binaryMtls.mtls = {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    g->m_binaryMtls.materialFlags = {0, 0};
    vhtest::LogCapture log;
    ModelMtlSet* set = Acquire(g, 4);
    EXPECT_TRUE(set->effectEntries[0].used);
    EXPECT_EQ(set->effectEntries[0].keyIndex, 0u);
    EXPECT_FALSE(Same(set->mtls[0], ModelMtlGetError()));
    EXPECT_TRUE(Same(set->mtls[1], ModelMtlGetError()));
    EXPECT_EQ(log.Count(LOG_WARNING, L"binary material 0x2000 lacks effect entry for for 0x4"), 1u);
}

// The key-2 variant: a material whose first op is 0 draws one white layer;
// another takes its layers and the transparent black one.
TEST_F(ModelMtlTest, KeyTwoAddsTheClearLayer) {
    ModelGeometry* g = Geometry({{0, {0, 3}}, {0, {3, 3}}});
    ModelMtlSet* set = Acquire(g, MODEL_MTL_KEY_EXTRA);
    const CIGrCollage* white = IGrMaterialFromHandle(set->mtls[0])->m_collage;
    ASSERT_EQ(white->m_ids.size(), 1u);
    EXPECT_EQ(white->m_ids[0], IGrTextureGetId(ModelTexGetSolid(MODEL_TEX_WHITE)));
    const CIGrCollage* three = IGrMaterialFromHandle(set->mtls[1])->m_collage;
    ASSERT_EQ(three->m_ids.size(), 3u);
    EXPECT_EQ(three->m_ids[2], IGrTextureGetId(ModelTexGetSolid(MODEL_TEX_CLEAR)));
    EXPECT_EQ(IGrMaterialFromHandle(set->mtls[1])->m_flags & 0x10u, 0x10u);
}

// A layered material of 16 layers or more (file data) is the error
// material.
TEST_F(ModelMtlTest, SixteenLayersOrMoreGiveTheErrorMaterial) {
    ModelGeometry* g = Geometry({{0, std::vector<uint32_t>(16, 0)}, {0, std::vector<uint32_t>(15, 0)}});
    vhtest::LogCapture log;
    ModelMtlSet* set = Acquire(g, 0);
    EXPECT_TRUE(Same(set->mtls[0], ModelMtlGetError()));
    EXPECT_FALSE(Same(set->mtls[1], ModelMtlGetError()));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Model: '"), 1u);
}

// The shader path of a two-layer material: capability bits 0x8000 and
// 0x200 give the glow program; 0x8000 alone with sort 2 the image G2 (G2h
// at detail 1); neither a one-pass material of layer 2 alone.
TEST_F(ModelMtlTest, ShaderMaterialsFollowTheDeviceCapabilities) {
    GrDevice* device = QuietDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    HGrTexture t0 = nullptr, t1 = nullptr;
    const ModelMtlLayers l = GlowLayers(&t0, &t1);

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, 0x8200);
    HGrMaterial glow = ModelMtlCreateShader(l, 0, 2, nullptr, 0);
    ASSERT_TRUE(glow);
    EXPECT_EQ(IGrMaterialFromHandle(glow)->m_flags & 0x1800000u, 0x1800000u);
    EXPECT_EQ(LayerCount(glow), 2u);

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, 0x8000);
    for (uint32_t detail : {0u, 1u}) {
        ModelSetTextureDetail(detail);
        HGrMaterial image = ModelMtlCreateShader(l, 0, 2, nullptr, 0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(IGrMaterialFromHandle(image)->m_shader->IsBinary());
        const ModelMtlImage img = ModelMtlGetImage(detail ? MODEL_IMAGE_G2H : MODEL_IMAGE_G2);
        const uint32_t transforms[2] = {0, 0};
        HGrMaterial expected = GrMaterialCreateFromData(img.size, img.bytes, 2, l.tex, 2, transforms, 0);
        EXPECT_TRUE(Same(image, expected)) << detail;
        HandleClose(expected);
        HandleClose(image);
    }
    ModelSetTextureDetail(0);

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, 0);
    HGrMaterial pass = ModelMtlCreateShader(l, 0, 2, nullptr, 0);
    ASSERT_TRUE(pass);
    const CIGrCollage* collage = IGrMaterialFromHandle(pass)->m_collage;
    ASSERT_EQ(collage->m_ids.size(), 1u);
    EXPECT_EQ(collage->m_ids[0], IGrTextureGetId(t1));
    uint32_t counts[1] = {8}, last = 0;
    GrStage records[8];
    ASSERT_TRUE(IGrMaterialFromHandle(pass)->m_shader->GetPassState(0, counts, records, &last));
    EXPECT_EQ(counts[0], 2u) << "one stage and the closing record";
    EXPECT_EQ(last, 1u);

    HandleClose(pass);
    HandleClose(glow);
    HandleClose(t1);
    HandleClose(t0);
}

// A device that reports the glow capability but refuses the program (its
// validation answers 7) gets the next material of the rule: image G2.
TEST_F(ModelMtlTest, AGlowProgramTheDeviceRefusesFallsBackToTheImage) {
    GrDevice* device = QuietDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    HGrTexture t0 = nullptr, t1 = nullptr;
    const ModelMtlLayers l = GlowLayers(&t0, &t1);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, 0x8200);
    uint32_t refused = 0;
    rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t& result) {
        for (const std::vector<uint8_t>& record : vhtest::CRecordingDdi::Records(call.bytes)) {
            if (vhtest::RecDdiWords(record).at(1) == DDI_CMD_VALIDATE_MATERIAL) {
                result = 7;
                ++refused;
            }
        }
    };
    HGrMaterial material = ModelMtlCreateShader(l, 0, 2, nullptr, 0);
    rec.hook = nullptr;
    EXPECT_EQ(refused, 1u);
    ASSERT_TRUE(material);
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_flags & 0x1800000u, 0u);
    EXPECT_TRUE(IGrMaterialFromHandle(material)->m_shader->IsBinary());
    const ModelMtlImage img = ModelMtlGetImage(MODEL_IMAGE_G2);
    const uint32_t transforms[2] = {0, 0};
    HGrMaterial expected = GrMaterialCreateFromData(img.size, img.bytes, 2, l.tex, 2, transforms, 0);
    EXPECT_TRUE(Same(material, expected));
    HandleClose(expected);
    HandleClose(material);
    HandleClose(t1);
    HandleClose(t0);
}

// The plain white texture: 4 x 4 DXT1 of three levels, each white in every
// texel once decoded.
TEST_F(ModelMtlTest, TheSolidTextureIsWhiteAtEveryLevel) {
    QuietDevice();
    HGrTexture texture = ModelCreateSolidTexture(0);
    ASSERT_TRUE(texture);
    const uint32_t id = IGrTextureGetId(texture);
    uint32_t dims[2] = {}, levels = 0, flags = 0;
    DdiTextureGetInfo(id, dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(dims[1], 4u);
    ASSERT_EQ(levels, 3u);
    uint32_t format = 0, bits = 0;
    ASSERT_TRUE(DdiTextureGetFormat(id, 0, &format, &bits));
    EXPECT_EQ(format, 15u);
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t side = 4u >> level;
        std::vector<uint32_t> texels(side * side, 0x12345678u);
        DdiTextureBlt(id, texels.data(), GR_FORMAT_ARGB8888, side * 4, level);
        EXPECT_EQ(texels, std::vector<uint32_t>(side * side, 0xFFFFFFFFu)) << level;
    }
    HandleClose(texture);
}

// View mode 1 on a 64 x 64 DXT1 image: level 1 red, 2 green, 3 and 4 blue;
// levels 5 (2 x 2) and 6 (1 x 1) as they were. A block stored in the
// three-colour mode (c0 <= c1) keeps it.
TEST(ModelMtlMipView, LevelsAreTintedByDepth) {
    const uint32_t dims[2] = {64, 64};
    void* levels[7] = {};
    void* image = GrImageAlloc(15, dims, 7, levels);
    ASSERT_TRUE(image);
    for (uint32_t level = 0; level < 7; ++level) {
        const uint32_t side = std::max(64u >> level, 1u);
        const uint32_t blocks = ((side + 3) / 4) * ((side + 3) / 4);
        uint8_t* p = static_cast<uint8_t*>(levels[level]);
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint16_t c0 = i == 1 ? 0x0001 : 0x1234, c1 = i == 1 ? 0x0002 : 0x0001;
            memcpy(p + 8 * i, &c0, 2);
            memcpy(p + 8 * i + 2, &c1, 2);
            memset(p + 8 * i + 4, 0x55, 4);
        }
    }
    const Coord2u size = {64, 64};
    EXPECT_EQ(ModelMtlTintMipLevels(levels, 15, size, 7), 7u);
    const uint16_t expect[7][2] = {{0x1234, 0x0001}, {0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E},
                                   {0x001F, 0x001E}, {0x1234, 0x0001}, {0x1234, 0x0001}};
    for (uint32_t level = 0; level < 7; ++level) {
        const uint8_t* p = static_cast<const uint8_t*>(levels[level]);
        uint16_t c0, c1;
        memcpy(&c0, p, 2);
        memcpy(&c1, p + 2, 2);
        EXPECT_EQ(c0, expect[level][0]) << level;
        EXPECT_EQ(c1, expect[level][1]) << level;
        if (level >= 1 && level <= 3) {  // levels with a second block
            memcpy(&c0, p + 8, 2);
            memcpy(&c1, p + 10, 2);
            EXPECT_EQ(c0, expect[level][1]) << "swapped in three-colour mode, level " << level;
            EXPECT_EQ(c1, expect[level][0]) << level;
        }
        EXPECT_EQ(p[4], 0x55) << "indices kept, level " << level;
    }
    GrImageFree(image);
}

// A texture of another format than DXT1/3/5 shows white in view mode 1.
TEST_F(ModelMtlTest, MipViewOfAnUncompressedTextureIsWhite) {
    const uint32_t dims[2] = {64, 64};
    void* level = nullptr;
    void* image = GrImageAlloc(0, dims, 1, &level);
    memset(level, 0x80, 64 * 64 * 4);
    const std::wstring path = m_dir.At(L"plain.tga");
    ASSERT_EQ(GrImageSaveFile(path.c_str(), &level, nullptr, 0, Coord2u{64, 64}, 1), 1);
    GrImageFree(image);
    HGrTexture t = MdlTex(nullptr, path.c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(IGrTextureGetId(t), IGrTextureGetId(ModelTexGetSolid(MODEL_TEX_WHITE)));
    HandleClose(t);
    vhtest::LogCapture log;
    t = MdlTex(nullptr, m_dir.At(L"missing.dds").c_str());
    EXPECT_EQ(IGrTextureGetId(t), IGrTextureGetId(ModelTexGetSolid(MODEL_TEX_WHITE)));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"MdlTex: can't load texture '"), 1u);
    HandleClose(t);
}

}  // namespace
