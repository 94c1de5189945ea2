// The cloud layer's and the sky dome's graphics objects on the recording
// back end with the real graphics layer: record selection, deck opacity,
// terrain alpha textures and their materials; the sky's layers, material
// kinds by device, constants, outer dome scale, sun quad and texture table.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envcloud.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/envskydome.h"
#include "engine/map/mapparams.h"
#include "testsupport/logcapture.h"

#ifndef VH_SKYTEX_TESTDATA
#error "VH_SKYTEX_TESTDATA names the folder of the generator's sky textures"
#endif

using namespace grtest;

namespace {

// The mode metric that Device() overwrites with the capability word a test asks for.
constexpr uint32_t CAPS = 19;
// With both of these bits set the sky reports shaders and builds its inner dome from a material
// file. Adding PROGRAMS switches it to program materials, while PROGRAMS alone still gives fixed
// function, as the cases of the one-layer sky test show.
constexpr uint32_t SHADERS = 0x8000 | 0x800000;
constexpr uint32_t PROGRAMS = 0x200;

// Swaps the counted reference in a record's name slot. The old reference is dropped before the new
// one is taken, so the slot must hold null or an acquired name. The callers pass literals, or null
// to empty the slot.
void SetName(const wchar_t** slot, const wchar_t* name) {
    EnvNameRelease(*slot);
    *slot = EnvNameAcquire(name);
}

// Holds one environment and one recording device for a test. A test calls Device() before Env()
// when it needs graphics objects and leaves Device() out to run without them. Keys follow the
// engine's convention: -1 is the global record, 0 and up index env->regions.
class EnvSkyDomeTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        params.x0 = params.y0 = -3072;
        params.x1 = params.y1 = 3072;
    }
    // Destroys the environment ahead of the base fixture's own teardown. Tests that destroy their
    // environment inside a loop leave env null, so this call has to accept null.
    void TearDown() override {
        EnvDestroy(env);
        env = nullptr;
        GrTest::TearDown();
    }
    GrDevice* Device(uint32_t caps) {
        device = NewDevice();
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        // The capability word goes in after the mode is set and before validation, so the device
        // is validated with the test's capabilities in place.
        IGrDeviceSetModeMetric(GrDeviceGetId(device), GR_MODE_WINDOWED, CAPS, caps, 1);
        EXPECT_TRUE(GrDeviceValidate(device));
        // Drops what the set-up calls recorded, leaving the recorder empty for the test's own
        // calls.
        rec.Clear();
        return device;
    }
    // The environment with `regions` regions after the global record.
    Environment* Env(uint32_t regions) {
        env = EnvCreate(&params);
        for (uint32_t i = 0; i < regions; ++i) {
            EnvRecord* region = new EnvRecord;
            // The assignment copies the name pointers without counting them. EnvRecordAcquireNames
            // then takes the region's own references, so that releasing a name in one record does
            // not take it away from the other.
            region->v = env->global.v;
            EnvRecordAcquireNames(&region->v);
            // The index must equal the position in env->regions, since weights carry it as their
            // key and Record() looks regions up by it.
            region->index = int32_t(i);
            env->regions.push_back(region);
        }
        return env;
    }
    // A key of -1, or any negative one, selects the global record. Other keys must be below the
    // number of regions passed to Env().
    EnvValues& Record(int32_t key) { return key < 0 ? env->global.v : env->regions[size_t(key)]->v; }
    // Gives a record its own cloud deck. Without the override flag a region's weight would count
    // for the global record's clouds instead. A fade of 0 means that the deck needs no terrain
    // alpha texture.
    void Cloud(int32_t key, float altitude, float fade, float opacity = 1.0f) {
        EnvValues& v = Record(key);
        v.overrideFlags |= ENV_PART_CLOUD;
        SetName(&v.cloudTexture, L"clouds.dds");
        v.cloudAltitude = altitude;
        v.cloudFade = fade;
        v.cloudOpacity = opacity;
        v.cloudTiling = 2.0f;
    }
    // Returns a snapshot, so a test has to fetch it again after an update to see new models, keys
    // or scroll values.
    CloudLayerInfo CloudInfo() const {
        CloudLayerInfo info;
        CloudLayerGetInfo(env->cloud, &info);
        return info;
    }
    SkyInfo SkyState() const {
        SkyInfo info;
        SkyGetInfo(env->sky, &info);
        return info;
    }
    // The textures of a material.
    static size_t Textures(HGrMaterial material) {
        CIGrMaterial* m = IGrMaterialFromHandle(material);
        // A handle that yields no material, or a material without a collage, counts as 0 textures.
        return m && m->m_collage ? m->m_collage->m_texture.size() : 0;
    }
    // Reads the top byte of the first submodel's ARGB colour. The model must be valid and have at
    // least one submodel.
    static uint32_t Alpha(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0].color >> 24; }
    // Finds a shader constant in the device's flat array, where each id takes four floats: id 3 is
    // at floats 12 to 15, so the array must hold at least 16. A shorter array gives null, which
    // callers assert against before indexing. The pointer goes into the device's own array, so use
    // it before more constants are set.
    const float* Constant(const char* name) const {
        const uint32_t id = GrMaterialConstGet(name);
        if (device->m_constants.size() < 4 * (size_t(id) + 1))
            return nullptr;
        return &device->m_constants[4 * size_t(id)];
    }
    // The render calls append handles that the caller has to close. Truncating afterwards lets the
    // same array be used again without closing a handle twice.
    void ReleaseModels(TArray<HGrModel>* models) {
        for (unsigned i = 0; i < models->Count(); ++i)
            HandleClose((*models)[i]);
        models->Truncate(0);
    }

    MapParams params{};
    Environment* env = nullptr;
    GrDevice* device = nullptr;
};

// --- Cloud layer ----------------------------------------------------------------

TEST_F(EnvSkyDomeTest, CloudLayerKeepsTheTwoHeaviestDecks) {
    Device(SHADERS);
    Env(3);
    for (int32_t key = 0; key < 3; ++key)
        Cloud(key, 1000.0f + 100.0f * float(key), 0);
    const float weights[3] = {0.5f, 0.3f, 0.2f};
    CloudLayerClearWeights(env->cloud);
    // The lightest deck is added first and the heaviest last, so a layer that merely kept its
    // first two entries would fail.
    for (int32_t key = 2; key >= 0; --key)
        CloudLayerAddWeight(env->cloud, key, weights[key]);
    CloudLayerUpdate(env->cloud, 0.1f, {1, 0, 0});
    const CloudLayerInfo info = CloudInfo();
    ASSERT_EQ(info.layers, 2u);
    EXPECT_EQ(info.weight[0].key, 0);
    // The deck of weight 0.2 is dropped and the other two are scaled to sum to 1: 0.5 / 0.8 =
    // 0.625 and 0.3 / 0.8 = 0.375.
    EXPECT_FLOAT_EQ(info.weight[0].weight, 0.625f);
    EXPECT_EQ(info.weight[1].key, 1);
    EXPECT_FLOAT_EQ(info.weight[1].weight, 0.375f);
    // The heavier key sits eight bits above the lighter one: 0 << 8 | 1 = 0x1. In the sky's
    // cross-fade test keys 1 and 0 give 0x100.
    EXPECT_EQ(info.selectKey, 0x1u);
    // One disc of 169 vertices shared by both decks' models.
    ASSERT_TRUE(info.disc);
    EXPECT_EQ(IGrGeosetFromHandle(info.disc)->m_data->m_vertexCount, 169u);
    EXPECT_EQ(IGrGeosetFromHandle(info.disc)->m_data->m_vertexFvf, 0x109u);
    EXPECT_TRUE(info.model[0]);
    EXPECT_TRUE(info.model[1]);

    // The same selection again rebuilds nothing; invalidating does.
    CloudLayerClearWeights(env->cloud);
    // This time the heaviest deck comes first. The equal model handle below therefore also shows
    // that the order of adding does not affect the selection.
    for (int32_t key = 0; key < 3; ++key)
        CloudLayerAddWeight(env->cloud, key, weights[key]);
    CloudLayerUpdate(env->cloud, 0.1f, {1, 0, 0});
    EXPECT_EQ(CloudInfo().model[0], info.model[0]);
    CloudLayerInvalidate(env->cloud);
    CloudLayerClearWeights(env->cloud);
    for (int32_t key = 0; key < 3; ++key)
        CloudLayerAddWeight(env->cloud, key, weights[key]);
    CloudLayerUpdate(env->cloud, 0.1f, {1, 0, 0});
    EXPECT_EQ(CloudInfo().selectKey, 0x1u);
    // This asks for a model after the rebuild and does not compare its handle with the earlier
    // one.
    EXPECT_TRUE(CloudInfo().model[0]);
}

// The deck's alpha depends on the vertical distance between camera and deck, up to 500 units. At
// 250 units, half of that, the expected alpha is a quarter of full: 255 x 0.25 = 63.75, cut to 63.
// A linear fade would give 127. At distance 0 the deck is not submitted at all.
TEST_F(EnvSkyDomeTest, CloudDeckAlphaFollowsTheCameraAndStopsAtZero) {
    Device(SHADERS);
    Env(0);
    Cloud(-1, 1000.0f, 0, 1.0f);
    CloudLayerAddWeight(env->cloud, -1, 1.0f);
    CloudLayerUpdate(env->cloud, 0, {1, 0, 0});
    const CloudLayerInfo info = CloudInfo();
    ASSERT_TRUE(info.model[0]);
    struct Case {
        const char* name;
        float cameraZ;  // z grows downward: -750 is 750 units up
        size_t drawn;
        uint32_t alpha;
    } cases[] = {
        {"250 units below the deck", -750.0f, 1, 63},
        {"250 units above the deck", -1250.0f, 1, 63},
        {"500 or more away", 0.0f, 1, 255},
        {"in the deck", -1000.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<HGrModel> models;
        CloudLayerRender(env->cloud, {100, 200, c.cameraZ}, &models);
        ASSERT_EQ(models.Count(), c.drawn);
        if (c.drawn) {
            // The objects behind the handles are compared. ReleaseModels closes the returned
            // handle after each case while the layer's model serves the next one, so the render
            // call has to hand out a reference of its own.
            EXPECT_EQ(IGrModelFromHandle(models[0]), IGrModelFromHandle(info.model[0]));
            EXPECT_EQ(Alpha(models[0]), c.alpha);
            // The deck hangs at its altitude.
            EXPECT_FLOAT_EQ(GrTransformGetCurrent(GR_TRANSFORM_MODEL)->m[2][3], -1000.0f);
        }
        ReleaseModels(&models);
    }
}

// Follows the terrain alpha from heights to texels, through DXT5 and back, and then into the
// choice of material. The global deck at 1000 fades and the region's deck at 1200 does not, so
// just one altitude needs a texture.
TEST_F(EnvSkyDomeTest, TerrainRisingIntoTheDeckFadesItsAlphaTexture) {
    Device(SHADERS);
    Env(1);
    Cloud(-1, 1000.0f, 0.1f);
    Cloud(0, 1200.0f, 0.0f);  // no fade: no alpha texture at its altitude
    // A 9 x 9 vertex terrain, all 900 units up (100 below the deck) but
    // one vertex on the ground.
    std::vector<float> heights(81, -900.0f);
    heights[0] = 0;
    // Too small a terrain for a texture of 4 x 4 or more: none.
    CloudLayerBuildAlphaTexturesFromHeights(env->cloud, 3, 3, std::vector<float>(9, -900.0f));
    CloudLayerInfo info = CloudInfo();
    // The fading altitude takes its slot even though the terrain was too small to give it a
    // texture.
    ASSERT_EQ(info.alphaSlots, 1u);
    EXPECT_FALSE(info.alphaTexture[0]);
    // A new layer starts without slots, so the one left without a texture cannot influence the
    // build below.
    CloudLayerDestroy(env->cloud);
    env->cloud = CloudLayerCreate(env);

    CloudLayerBuildAlphaTexturesFromHeights(env->cloud, 9, 9, heights);
    info = CloudInfo();
    ASSERT_EQ(info.alphaSlots, 1u);
    // The slot is keyed by the record's altitude as written, positive, and not by the negative z
    // at which the deck hangs.
    EXPECT_EQ(info.alphaKey[0], 1000.0f);
    ASSERT_TRUE(info.alphaTexture[0]);

    // Its texels: 8 x 8 (9 rounded up to 16, halved), alpha 127 where the
    // terrain is 100 below, 255 over the ground; read back from DXT5.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> texels;
    // The same heights go in through a callback, with a row stride of 9 vertices, which lets the
    // test see the texels before they are compressed.
    CloudAlphaTexels(9, 9, [&](uint32_t x, uint32_t y) { return heights[y * 9 + x]; }, 1000.0f, 0.1f, &w, &h,
                     &texels);
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    // White texels with alpha 127. The single ground vertex is at index 0, so texel 0 alone is
    // fully opaque.
    std::vector<uint32_t> wanted(64, 0x7FFFFFFF);
    wanted[0] = 0xFFFFFFFF;
    EXPECT_EQ(texels, wanted);
    uint32_t levels = 0;
    void* image = CloudAlphaImage(w, h, texels, &levels);
    // The chain runs 8, 4, 2, 1, hence four levels.
    ASSERT_EQ(levels, 4u);
    // The image comes back as an untyped pointer to an array of level pointers, the form
    // GrImageBlt takes for its source.
    const void* const* packed = static_cast<const void* const*>(image);
    std::vector<uint32_t> back(64), mip(16);
    void* out[2] = {back.data(), mip.data()};
    // Decodes two levels in one call, so out needs two targets: 64 texels for the 8 x 8 level and
    // 16 for the 4 x 4 one.
    GrImageBlt(out, nullptr, GR_FORMAT_ARGB_8888, packed, nullptr, GR_FORMAT_DXT5, {8, 8}, 2, 0);
    GrImageFree(image);
    // Exact equality is possible because a DXT5 block stores two 8-bit alpha end points, and no
    // block here holds more than the two values 127 and 255.
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(back[i] >> 24, i ? 127u : 255u) << i;
    // The second level is the mean of the first's 2 x 2 blocks.
    EXPECT_NEAR(double(mip[0] >> 24), (255 + 3 * 127) / 4.0, 1.0);
    // Texel 5 is at (1, 1) of the 4 x 4 level. Its source block does not touch the opaque corner,
    // so it stays at 127.
    EXPECT_EQ(mip[5] >> 24, 127u);

    // The faded record gets the two-texture material, the unfaded one the
    // one-texture material.
    for (int32_t key : {-1, 0}) {
        SCOPED_TRACE(key);
        CloudLayerClearWeights(env->cloud);
        CloudLayerAddWeight(env->cloud, key, 1.0f);
        CloudLayerUpdate(env->cloud, 0, {1, 0, 0});
        info = CloudInfo();
        ASSERT_TRUE(info.model[0]);
        EXPECT_EQ(info.usesAlpha[0], key < 0 ? 1u : 0u);
        // The second texture of the faded deck is its terrain alpha texture, beside the cloud
        // texture.
        EXPECT_EQ(Textures(info.material[0]), key < 0 ? 2u : 1u);
    }

    // A device that refuses the two-texture material gets the one-texture one.
    CloudLayerInvalidate(env->cloud);
    CloudLayerClearWeights(env->cloud);
    CloudLayerAddWeight(env->cloud, -1, 1.0f);
    uint32_t refused = 0;
    // Turns the first material validation into an error and lets later ones through, so the first
    // material fails and the simpler one can succeed. One call may batch several commands, which
    // is why its command types are searched.
    rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t& result) {
        for (uint32_t type : vhtest::CRecordingDdi::Types(call.bytes))
            if (type == DDI_CMD_VALIDATE_MATERIAL && refused < 1) {
                ++refused;
                result = DDI_ERR_NO_DEVICE;
            }
    };
    CloudLayerUpdate(env->cloud, 0, {1, 0, 0});
    // The hook refers to a local of this test, so it must be gone before the test returns.
    rec.hook = nullptr;
    EXPECT_EQ(refused, 1u);
    info = CloudInfo();
    ASSERT_TRUE(info.model[0]);
    EXPECT_EQ(info.usesAlpha[0], 0u);
    EXPECT_EQ(Textures(info.material[0]), 1u);
}

// Six regions have six different altitudes, 1000 to 1500, against a limit of five textures. The
// global record repeats 1000 and must share that slot, not use up one more.
TEST_F(EnvSkyDomeTest, SixthCloudAltitudeLogsAndDrawsWithoutAlpha) {
    Device(SHADERS);
    Env(6);
    for (int32_t key = 0; key < 6; ++key)
        Cloud(key, 1000.0f + 100.0f * float(key), 0.1f);
    Cloud(-1, 1000.0f, 0.1f);  // shares the first region's altitude
    // The capture has to exist before the build, which is where the message is logged.
    vhtest::LogCapture log;
    CloudLayerBuildAlphaTexturesFromHeights(env->cloud, 8, 8, std::vector<float>(64, -500.0f));
    EXPECT_EQ(log.Count(1, L"Maps can have a maximum of 5 cloud alpha textures."), 1u);
    const CloudLayerInfo info = CloudInfo();
    EXPECT_EQ(info.alphaSlots, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(info.alphaTexture[i]) << i;
    // Region 5, at altitude 1500, is the one left without a slot. It still gets a model, with the
    // material that uses no alpha texture.
    CloudLayerAddWeight(env->cloud, 5, 1.0f);
    CloudLayerUpdate(env->cloud, 0, {1, 0, 0});
    ASSERT_TRUE(CloudInfo().model[0]);
    EXPECT_EQ(CloudInfo().usesAlpha[0], 0u);
}

// No Device() call is made here, so the layer can build no model. Its scroll position advances all
// the same.
TEST_F(EnvSkyDomeTest, CloudsScrollWithTheWindAndDrawNothingWithoutADevice) {
    Env(0);
    Cloud(-1, 1000.0f, 0);
    env->global.v.cloudScrollSpeed = 2.0f;
    CloudLayerAddWeight(env->cloud, -1, 1.0f);
    CloudLayerUpdate(env->cloud, 0.5f, {0.6f, 0.8f, 0});
    // Speed 2 for 0.5 at a wind x of 0.6, times 0.01, gives 0.006. The y share is 0.008.
    EXPECT_FLOAT_EQ(CloudInfo().scrollX, 2.0f * 0.5f * 0.6f * 0.01f);
    EXPECT_FLOAT_EQ(CloudInfo().scrollY, 2.0f * 0.5f * 0.8f * 0.01f);
    EXPECT_FALSE(CloudInfo().model[0]);
    TArray<HGrModel> models;
    CloudLayerRender(env->cloud, {0, 0, 0}, &models);
    EXPECT_EQ(models.Count(), 0u);
}

// --- Sky dome -------------------------------------------------------------------

TEST_F(EnvSkyDomeTest, SkyWithoutRegionsHasOneLayerOfTheGlobalRecord) {
    // The expected outcome for each capability word. Fixed function has no outer dome and puts one
    // texture on the inner dome where the shader paths put two.
    struct Case {
        const char* name;
        uint32_t caps;
        uint32_t useShaders, innerKind;
        bool outer;
    } cases[] = {
        {"program materials", SHADERS | PROGRAMS, 1, SKY_MATERIAL_PROGRAM, true},
        {"material files", SHADERS, 1, SKY_MATERIAL_FILE, true},
        {"fixed function", 0x200, 0, SKY_MATERIAL_FIXED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device(c.caps);
        Env(0);
        SetName(&env->global.v.skyTexture0, L"ramp.dds");
        SetName(&env->global.v.skyTexture2, L"high.dds");
        EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
        const SkyInfo info = SkyState();
        EXPECT_EQ(info.initialised, 1u);
        EXPECT_EQ(info.useShaders, c.useShaders);
        EXPECT_EQ(info.radius, 33941.0f);
        EXPECT_EQ(info.layers, 1u);
        EXPECT_EQ(info.weight[0].key, -1);
        // Key -1 alone gives a selection key with all bits set.
        EXPECT_EQ(info.selectKey, 0xFFFFFFFFu);
        EXPECT_EQ(info.innerKind, c.innerKind);
        ASSERT_TRUE(info.inner);
        EXPECT_EQ(IGrModelFromHandle(info.inner)->m_submodel[0].geoset->m_data->m_vertexCount, 264u);
        EXPECT_EQ(bool(info.outer), c.outer);
        EXPECT_EQ(info.tableCount, 1u);  // the global ramp, preloaded
        // Ramp and clouds (the placeholder) on the inner dome.
        EXPECT_EQ(Textures(info.innerMaterial), c.useShaders ? 2u : 1u);
        TArray<HGrModel> models;
        EnvRender(env, {0, 0, -100}, &models);
        // The count covers the sky's domes alone: the inner one and, with shaders, the outer one.
        // The cloud layer and the sun add nothing here.
        EXPECT_EQ(models.Count(), c.outer ? 2u : 1u);
        ReleaseModels(&models);
        // Destroyed before the next case installs another default device. Clearing env keeps
        // TearDown from destroying it a second time.
        EnvDestroy(env);
        env = nullptr;
    }
}

TEST_F(EnvSkyDomeTest, SkyConstantsScrollHazeAndOuterScale) {
    Device(SHADERS | PROGRAMS);
    Env(0);
    SetName(&env->global.v.skyTexture0, L"ramp.dds");
    SetName(&env->global.v.skyTexture2, L"high.dds");
    env->global.v.skyScroll1 = 0.5f;
    // This test calls the sky directly, so it sets the applied values itself, which EnvUpdate
    // would otherwise do at its end.
    env->applied = env->global.v;
    SkyAddWeight(env->sky, -1, 1.0f);
    SkyUpdate(env->sky, 10.0f, env, env->global.v);
    // Speed 0.5 for 10 makes 5, and 5 / 32 = 0.15625. The second scroll has speed 0 and stays at
    // its start value, a quarter turn in radians.
    EXPECT_FLOAT_EQ(SkyState().scroll1, 0.15625f);
    EXPECT_FLOAT_EQ(SkyState().scroll2, 1.5707964f);  // scroll 2 at 0
    struct Case {
        float hazeDistance, hazeOffset, domeScale;
        float haze, scale;
    } cases[] = {
        {0, 3, 1.0f, 100000000.0f, 0.975f},
        {100, 0, 0, 0.0001f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domeScale);
        // A plain copy that borrows the global record's names, so nothing is released from it.
        // SkyRender takes haze and dome scale from this argument, which lets the cases vary them
        // without another SkyUpdate.
        EnvValues applied = env->global.v;
        applied.skyHazeDistance = c.hazeDistance;
        applied.skyHazeOffset = c.hazeOffset;
        applied.skyDomeScale = c.domeScale;
        TArray<HGrModel> models;
        SkyRender(env->sky, applied, &models);
        ASSERT_EQ(models.Count(), 2u);
        ASSERT_TRUE(Constant("skyHazeScale"));
        EXPECT_FLOAT_EQ(Constant("skyHazeScale")[0], c.haze);
        EXPECT_FLOAT_EQ(Constant("skyHazeScale")[1], -c.hazeOffset);
        ASSERT_TRUE(Constant("skyCloudScroll1"));
        // The constants hold the scroll as a fraction of a full turn: 0.15625 / (2 pi) = 0.024868,
        // and a quarter turn becomes 0.25.
        EXPECT_NEAR(Constant("skyCloudScroll1")[0], 0.0248680f, 1e-6f);
        EXPECT_NEAR(Constant("skyCloudScroll2")[0], 0.25f, 1e-6f);
        // The outer dome's transform is the one still current after the render call, so its scale
        // can be read from there.
        const GrMatrix* outer = GrTransformGetCurrent(GR_TRANSFORM_MODEL);
        EXPECT_FLOAT_EQ(outer->m[0][0], c.scale);
        EXPECT_FLOAT_EQ(outer->m[2][2], c.scale);
        ReleaseModels(&models);
    }
}

TEST_F(EnvSkyDomeTest, TwoSkiesCrossFadeByWeight) {
    // The first pass blends the two skies in shaders, the second on a device without any of the
    // capability bits.
    for (uint32_t caps : {SHADERS | PROGRAMS, 0u}) {
        SCOPED_TRACE(caps);
        Device(caps);
        Env(2);
        for (int32_t key : {-1, 0, 1}) {
            Record(key).overrideFlags |= ENV_PART_SKY;
            SetName(&Record(key).skyTexture0, key < 0 ? L"g.dds" : key ? L"b.dds" : L"a.dds");
        }
        SetName(&Record(1).skyTexture1, L"clouds.dds");
        env->applied = env->global.v;
        // The lighter sky is added first, yet region 1 with 0.75 must end up as the first layer.
        SkyAddWeight(env->sky, 0, 0.25f);
        SkyAddWeight(env->sky, 1, 0.75f);
        SkyUpdate(env->sky, 0, env, env->global.v);
        SkyInfo info = SkyState();
        EXPECT_EQ(info.tableCount, 3u);  // global and both regions
        ASSERT_EQ(info.layers, 2u);
        EXPECT_EQ(info.weight[0].key, 1);
        // The heavier key is in the upper position: 1 << 8 | 0 = 0x100.
        EXPECT_EQ(info.selectKey, 0x100u);
        if (caps) {
            EXPECT_EQ(Textures(info.innerMaterial), 4u);
            ASSERT_TRUE(Constant("skyBlendWeights0"));
            // The fourth component of each constant carries a layer's weight, heaviest layer
            // first.
            EXPECT_EQ(Constant("skyBlendWeights0")[3], 0.75f);
            EXPECT_EQ(Constant("skyBlendWeights1")[3], 0.25f);
        } else {
            // Both ramps and clouds; the inner dome's colour carries the
            // second layer's share.
            EXPECT_EQ(Textures(info.innerMaterial), 4u);
            // The second layer's share is 0.25, and 0.25 x 255 = 63.75 becomes 64, or 0x40, in all
            // four bytes.
            EXPECT_EQ(IGrModelFromHandle(info.inner)->m_submodel[0].color, 0x40404040u);
        }
        EnvDestroy(env);
        env = nullptr;
    }
}

TEST_F(EnvSkyDomeTest, SunQuadFacesTheViewerAtTheDomeRadius) {
    Device(SHADERS);
    Env(0);
    SetName(&env->global.v.sunTexture, L"sun.dds");
    env->global.v.sunSize = 0.1f;
    SkyAddWeight(env->sky, -1, 1.0f);
    env->applied = env->global.v;
    SkyUpdate(env->sky, 0, env, env->global.v);
    SkyInfo info = SkyState();
    ASSERT_TRUE(info.sun);
    const CIGrGeoset* quad = IGrGeosetFromHandle(info.sunGeoset);
    ASSERT_EQ(quad->m_data->m_vertexCount, 4u);
    EnvSkyVertex v[4];
    // The geoset keeps its vertices as raw data, so they are copied into typed ones. EnvSkyVertex
    // has to match the quad's vertex layout for this.
    std::memcpy(v, quad->m_data->m_vertices.Ptr(), sizeof v);
    auto distance = [](const EnvSkyVertex& a, const EnvSkyVertex& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    EXPECT_NEAR(distance(v[0], v[1]), 5000.0f, 1.0f);
    EXPECT_NEAR(distance(v[0], v[2]), 5000.0f, 1.0f);
    const MathVec3 d = EnvLightGetDirection(&env->light);
    // Vertices 0 and 3 are opposite corners, so their midpoint is the quad's centre. It lies
    // against the light's direction, at the dome radius.
    const float cx = (v[0].x + v[3].x) / 2, cy = (v[0].y + v[3].y) / 2, cz = (v[0].z + v[3].z) / 2;
    EXPECT_NEAR(cx, -d.x * 33941.0f, 1.0f);
    EXPECT_NEAR(cy, -d.y * 33941.0f, 1.0f);
    EXPECT_NEAR(cz, -d.z * 33941.0f, 1.0f);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);

    // A new size rebuilds it; size 0 removes it.
    EnvValues blended = env->global.v;
    // The size is taken from the blended values passed in. The global record still says 0.1, yet
    // the sun must go.
    blended.sunSize = 0;
    SkyUpdate(env->sky, 0, env, blended);
    EXPECT_FALSE(SkyState().sun);
}

TEST_F(EnvSkyDomeTest, TextureTableHoldsItsOwnNames) {
    Device(0);
    Env(1);
    SetName(&env->global.v.skyTexture0, L"night.dds");
    env->regions[0]->v.overrideFlags |= ENV_PART_SKY;
    SetName(&env->regions[0]->v.skyTexture0, L"dusk.dds");
    // The raw pointer is kept to count references after the region's slot is emptied. It stays
    // valid because the table's entry holds a reference by then.
    const wchar_t* dusk = env->regions[0]->v.skyTexture0;
    EXPECT_EQ(EnvNameRefs(dusk), 1u);
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    ASSERT_EQ(SkyState().tableCount, 2u);
    // One reference belongs to the region and one to the table entry that the first update
    // created.
    EXPECT_EQ(EnvNameRefs(dusk), 2u);
    // The region's name is released (a fade over it would do that): the
    // entry still names it.
    SetName(&env->regions[0]->v.skyTexture0, nullptr);
    EXPECT_EQ(EnvNameRefs(dusk), 1u);
    const wchar_t* name = nullptr;
    HGrTexture texture = nullptr;
    // The lookup goes by text: the literal passed here is a different pointer from the stored
    // name.
    ASSERT_TRUE(SkyFindTexture(env->sky, L"dusk.dds", &name, &texture));
    EXPECT_EQ(std::wstring(name), L"dusk.dds");
    EXPECT_TRUE(texture);  // the placeholder: the file is not there
    EXPECT_FALSE(SkyFindTexture(env->sky, L"DUSK.dds", &name, &texture));  // case-sensitive
    // Adding a name that is already in the table must not create a second entry.
    SkyAddTexture(env->sky, L"dusk.dds");
    EXPECT_EQ(SkyState().tableCount, 2u);
}

// --- The generator's textures ----------------------------------------------------

std::wstring SkyTexPath(const std::string& name) {
    const std::string path = std::string(VH_SKYTEX_TESTDATA) + "/" + name;
    // Widens byte by byte, which is right for ASCII paths.
    return std::wstring(path.begin(), path.end());
}

// Reads a text file in which a "texture" line gives name, width and height, and the "texel" lines
// after it give name, x, y and the expected colour in hex. Each texture is decoded to ARGB when
// its line comes up, and its texels are compared from that buffer.
TEST_F(EnvSkyDomeTest, GeneratedCloudAndSkyTexturesReadBack) {
    std::ifstream expect(std::string(VH_SKYTEX_TESTDATA) + "/skytex.expect");
    ASSERT_TRUE(expect) << VH_SKYTEX_TESTDATA;
    std::string line, current;
    std::vector<uint32_t> argb;
    uint32_t width = 0;
    unsigned textures = 0, texels = 0;
    while (std::getline(expect, line)) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        if (kind == "texture") {
            uint32_t w = 0, h = 0;
            in >> w >> h;
            SCOPED_TRACE(name);
            void** bits = nullptr;
            uint32_t format = 0, levels = 0;
            Coord2u dims{0, 0};
            ASSERT_TRUE(GrImageLoadFile(SkyTexPath(name).c_str(), &bits, nullptr, &format, &dims, &levels));
            ASSERT_EQ(dims.x, w);
            ASSERT_EQ(dims.y, h);
            argb.assign(size_t(w) * h, 0);
            void* out = argb.data();
            GrImageBlt(&out, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
            // The loader allocated the bits. They can go once the texels are in argb.
            GrImageFree(bits);
            current = name;
            width = w;
            ++textures;
        } else if (kind == "texel") {
            // A texel line is checked against the most recently decoded texture, so it must follow
            // that texture's line.
            ASSERT_EQ(name, current);
            uint32_t x = 0, y = 0;
            std::string hex;
            in >> x >> y >> hex;
            EXPECT_EQ(argb.at(size_t(y) * width + x), uint32_t(std::stoul(hex, nullptr, 16)))
                << name << " " << x << " " << y;
            ++texels;
        }
    }
    // Lines of an unknown kind are skipped, so these totals catch an expectation file that is cut
    // short or misread.
    EXPECT_EQ(textures, 9u);
    EXPECT_EQ(texels, 36u);
}

TEST_F(EnvSkyDomeTest, FixedFunctionRampsAreDecodedAtOnce) {
    Device(0);
    Env(0);
    // The first update sets up the sky and its placeholder before textures are added by hand.
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    const std::wstring ramp = SkyTexPath("sky_ramp.tga"), missing = SkyTexPath("none.tga");
    SkyAddTexture(env->sky, ramp.c_str());
    SkyAddTexture(env->sky, missing.c_str());
    const wchar_t* name = nullptr;
    HGrTexture decoded = nullptr, placeholder = nullptr;
    ASSERT_TRUE(SkyFindTexture(env->sky, ramp.c_str(), &name, &decoded));
    ASSERT_TRUE(SkyFindTexture(env->sky, missing.c_str(), &name, &placeholder));
    const uint32_t placeholderId = IGrTextureGetId(SkyState().placeholder);
    // A file that cannot be loaded keeps the placeholder. Device texture ids are compared, so
    // separate handles to one texture count as equal.
    EXPECT_EQ(IGrTextureGetId(placeholder), placeholderId);
    EXPECT_NE(IGrTextureGetId(decoded), placeholderId);
    uint32_t dims[2] = {0, 0}, levels = 0, flags = 0;
    DdiTextureGetInfo(IGrTextureGetId(decoded), dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(dims[1], 64u);
    // The longer side decides the length: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
    EXPECT_EQ(levels, 7u);  // the whole chain

    // The texture owns its bits: its first level reads back as the file's
    // texels in 16-bit colour, also after blocks of the same size were
    // allocated and written (the texture's block is nobody else's).
    void** bits = nullptr;
    uint32_t format = 0, fileLevels = 0;
    Coord2u size{0, 0};
    ASSERT_TRUE(GrImageLoadFile(ramp.c_str(), &bits, nullptr, &format, &size, &fileLevels));
    std::vector<uint16_t> wanted(4 * 64), back(4 * 64, 0);
    void* wantedLevel = wanted.data();
    GrImageBlt(&wantedLevel, nullptr, GR_FORMAT_RGB_565, bits, nullptr, format, size, 1, 0);
    GrImageFree(bits);
    std::vector<void*> others;
    // Had the texture's bits been freed, one of these equally sized blocks could land on them, and
    // the 0xA5 pattern would then show in the read-back. The fill covers the first level: 4 x 64
    // texels of 2 bytes.
    for (int i = 0; i < 16; ++i) {
        void* other = GrImageAlloc(GR_FORMAT_RGB_565, dims, levels, nullptr);
        std::memset(other, 0xA5, 4 * 64 * 2);
        others.push_back(other);
    }
    // Reads level 0 with rows of 4 texels at 2 bytes. The other blocks are still allocated at this
    // point and are freed afterwards.
    DdiTextureBlt(IGrTextureGetId(decoded), back.data(), GR_FORMAT_RGB_565, 4 * 2, 0);
    for (void* other : others)
        GrImageFree(other);
    EXPECT_EQ(back, wanted);
}

}  // namespace
