// The water surface: its chunk, technique choice and fall-back on the
// recording back end, reflection sizes, waves, the disc, and the generated
// textures against tools/refs/water_reference.py.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gr/gr_test.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/mapwater.h"

#ifndef VH_WATER_TESTDATA
#error "VH_WATER_TESTDATA names the folder of the reference textures"
#endif

using namespace grtest;

namespace {

// Builds waters on a recording device and checks what MapWaterUpdate leaves behind: the chosen
// technique, the model and material, the reflection target's size and the constants. The fixture's
// Device picks the capabilities, Params lays out the parameter block, Update runs one frame and
// Info reads the state back. Tests that count validations do so over the recorder, which Device
// clears once the device is set up; a hook on the same recorder makes the device refuse materials.
// The sizes, the wanted technique, the disc and the generated textures come from free functions
// and are checked without a device.
constexpr uint32_t CAPS = 19, MEMORY = 25, WIDTH = 10, HEIGHT = 11;
// The bits the cases below take away one at a time: 0x200 for program materials, 0x8000 for pixel
// shaders, 0x80000 for projected textures and 0x800000 for vertex shaders.
constexpr uint32_t ALL_CAPS = 0x200 | 0x8000 | 0x80000 | 0x800000;

// Each name ends in its own null and one more null closes the list, so a count of 2 gives
// "noise0.dds", null, "noise1.dds", null, null. The nulls are part of the string, which is why
// callers pass c_str() and the reader has to find the end by the empty name. A count of 0 leaves
// just the closing null.
std::wstring NoiseNames(unsigned count) {
    std::wstring names;
    for (unsigned i = 0; i < count; ++i) {
        names += L"noise" + std::to_wstring(i) + L".dds";
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    return names;
}

// The update's parameter block.
struct Params {
    // Slot 0 is the level, slot 1 the extent, slots 2 to 10 the nine values that choose and tune
    // the technique, and slots 13 and 14 the two colours. Unset slots stay 0.
    float p[15] = {};
    Params(uint32_t color1 = 0x80204060, uint32_t color2 = 0x40FFFFFF) {
        p[1] = 33941.0f;
        p[11] = 1.0f;
        // The colours travel as raw bits in float slots. Assigning them would convert the number
        // and lose the ARGB bytes, so they are copied with memcpy.
        std::memcpy(&p[13], &color1, 4);
        std::memcpy(&p[14], &color2, 4);
    }
    // Indexes here are two less than in p: values()[6] is p[8]. This is the same block that
    // MapWaterWantedTechnique takes.
    float* values() { return p + 2; }
};

class MapWaterTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        // The wave phases are read and reset without naming a water, so they outlive each one.
        // Without this reset a test would start from the phases the one before it left.
        MapWaterResetWaves();
    }
    // Makes a new default device whose windowed metrics are the ones given, then validates it so
    // that they take effect before any water is updated. The default memory, 0x8000000, is enough
    // for high quality reflections.
    GrDevice* Device(uint32_t caps, uint32_t width = 800, uint32_t height = 600, uint32_t memory = 0x8000000) {
        GrDevice* device = NewDevice();
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        const uint32_t id = GrDeviceGetId(device);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, CAPS, caps, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, MEMORY, memory, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, WIDTH, width, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, HEIGHT, height, 1);
        EXPECT_TRUE(GrDeviceValidate(device));
        // Drops the calls made while setting up, so that Validations() counts only what the water
        // causes.
        rec.Clear();
        return device;
    }
    // Counts commands and not calls, since one recorded call can carry several commands.
    size_t Validations() const {
        size_t n = 0;
        for (size_t i = 0; i < rec.calls.size(); ++i)
            for (uint32_t type : Types(i))
                n += type == DDI_CMD_VALIDATE_MATERIAL;
        return n;
    }
    static MapWaterInfo Info(MapWater* water) {
        MapWaterInfo info;
        MapWaterGetInfo(water, &info);
        return info;
    }
    uint32_t Update(MapWater* water, Params& params, float elapsed = 0.02f) {
        const uint8_t sun[3] = {255, 240, 200};
        // Starts at a value that is neither of the expected answers, 0 and 1, so an update that
        // leaves it unwritten fails the comparison.
        uint32_t needed = 7;
        MapWaterUpdate(water, elapsed, {0, 0, 0}, {0, 0.6f, 0.8f}, sun, params.p, &needed);
        return needed;
    }
};

// The content is a little-endian 32-bit version followed by one quality byte. Only version 1 with
// a non-zero byte, or no content at all, gives high quality; another version or a missing byte
// gives low and the import still succeeds. The technique stays unset until the first update.
TEST_F(MapWaterTest, ChunkChoosesTheQualityAndKeepsThirtyTwoNames) {
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        uint32_t quality;
    } cases[] = {
        {"empty", {}, 1},
        {"version 1, high", {1, 0, 0, 0, 1}, 1},
        {"version 1, any other byte is high", {1, 0, 0, 0, 0x80}, 1},
        {"version 1, low", {1, 0, 0, 0, 0}, 0},
        {"version 2", {2, 0, 0, 0, 1}, 0},
        {"too short", {1, 0, 0, 0}, 0},
    };
    const std::wstring names = NoiseNames(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapWater* water = MapWaterImport(unsigned(c.content.size()), c.content.data(), names.c_str());
        ASSERT_TRUE(water);
        EXPECT_EQ(Info(water).reflectQuality, c.quality);
        EXPECT_EQ(Info(water).noiseNames, 32u);
        EXPECT_EQ(Info(water).technique, uint32_t(MAP_WATER_NO_TECHNIQUE));
        MapWaterDestroy(water);
    }
    // Fewer than 32 names, an empty list or no list: the built-in noise.
    for (unsigned count : {0u, 1u, 31u}) {
        SCOPED_TRACE(count);
        const std::wstring few = NoiseNames(count);
        MapWater* water = MapWaterImport(0, nullptr, few.c_str());
        EXPECT_EQ(Info(water).noiseNames, 0u);
        MapWaterDestroy(water);
    }
    MapWater* water = MapWaterImport(0, nullptr, nullptr);
    EXPECT_EQ(Info(water).noiseNames, 0u);
    MapWaterDestroy(water);
    // Destroying a null water is allowed.
    MapWaterDestroy(nullptr);
}

// A positive v6 asks for a program technique: 4 when v7 is set as well, else 3. Without it v7 has
// no say, and v2 decides between 2 and 1. The last row shows that negative v2 and v6 count as
// unset.
TEST_F(MapWaterTest, WantedTechniqueFollowsTheValues) {
    struct Case {
        float v2, v6, v7;
        uint32_t wanted;
    } cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}, {1, 1, 0, 3}, {0, 1, 1, 4}, {0, 0, 1, 1}, {-1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        float values[9] = {};
        values[2] = c.v2;
        values[6] = c.v6;
        values[7] = c.v7;
        EXPECT_EQ(MapWaterWantedTechnique(values), c.wanted) << c.v2 << " " << c.v6 << " " << c.v7;
    }
}

// Low quality halves both sides of the high size, as 512x512 to 256x256 and 1024x512 to 512x256.
// 0x3FFFFFF is one below 0x4000000 and already forces low. At 4096x100 the height gives 64 and the
// width is held to 8 x 64 = 512, while at 100x4096 the height comes down to the width's 64. A
// width of 1 gives 0 for both sides, so callers must expect an empty size.
TEST_F(MapWaterTest, ReflectionTargetSizes) {
    struct Case {
        uint32_t quality, width, height, memory, w, h;
    } cases[] = {
        {1, 800, 600, 0x8000000, 512, 512},
        {0, 800, 600, 0x8000000, 256, 256},
        {1, 800, 600, 0x3FFFFFF, 256, 256},  // too little video memory: low
        {1, 1920, 1080, 0x8000000, 1024, 512},
        {0, 1920, 1080, 0x8000000, 512, 256},
        {1, 4096, 100, 0x8000000, 512, 64},  // at most 8 wide for 1 high
        {1, 100, 4096, 0x8000000, 64, 64},
        {1, 1, 600, 0x8000000, 0, 0},
        {0, 2, 2, 0x8000000, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t size[2];
        MapWaterReflectionSize(c.quality, c.width, c.height, c.memory, size);
        EXPECT_EQ(size[0], c.w) << c.quality << " " << c.width << "x" << c.height;
        EXPECT_EQ(size[1], c.h) << c.quality << " " << c.width << "x" << c.height;
    }
}

// At 0.28611958 radians a second the first wave takes about 21.96 seconds for a full turn, so 22
// seconds carries it just past one: 6.29463 - 6.28319 = 0.01145. That lies in the narrow range
// checked below only if the phase has wrapped.
TEST_F(MapWaterTest, WavesWrapAndMoveTheWaterPlane) {
    Params params;
    params.p[0] = 100.0f;  // level
    params.values()[0] = 2.0f;
    uint32_t needed;
    const uint8_t sun[3] = {0, 0, 0};
    MapWater* water = MapWaterCreate(nullptr);
    // Without a device only the waves and the plane move.
    MapWaterUpdate(water, 22.0f, {0, 0, 0}, {0, 0, 1}, sun, params.p, &needed);
    float phases[3];
    MapWaterGetPhases(phases);
    const float twoPi = 6.28318530718f;
    EXPECT_NEAR(phases[0], 22.0f * 0.28611958f - twoPi, 1e-5f);
    EXPECT_GT(phases[0], 0.0f);
    EXPECT_LT(phases[0], 0.02f);
    const float sum = 0.75f * std::sin(phases[0]) + 0.5f * std::sin(phases[1]) + 0.25f * std::sin(phases[2]);
    // The level enters with its sign turned: a level of 100 puts the plane at -100 plus the wave
    // height, which is the weighted sum of the three sines.
    EXPECT_FLOAT_EQ(MapWaterGetZ(water), 2 * sum * 2.0f - 100.0f);
    EXPECT_EQ(needed, 0u);
    // Nothing to draw without a device.
    TArray<HGrModel> models;
    MapWaterDraw(water, &models);
    EXPECT_EQ(models.Count(), 0u);
    MapWaterDestroy(water);
}

// The vertices are a centre and 16 rings of 24, so 1 + 16 x 24 = 385, each with six floats. The
// indices are 24 triangles around the centre (72) and 15 bands of 23 quads (15 x 23 x 6 = 2070),
// 2142 in all.
TEST_F(MapWaterTest, DiscHasItsRingsAndTriangles) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    MapWaterDiscGeometry(1000.0f, &v, &idx);
    ASSERT_EQ(v.size(), 385u * 6);
    ASSERT_EQ(idx.size(), 2142u);
    for (size_t i = 0; i < 385; ++i) {
        EXPECT_EQ(v[i * 6 + 2], 0.0f);
        EXPECT_EQ(v[i * 6 + 5], -1.0f);
    }
    // Ring a has radius (a/15)^2 x extent; its last vertex repeats its first.
    for (uint32_t a = 0; a < 16; ++a) {
        // Vertex 0 is the centre, so ring a starts at 1 + 24a; ring 15 runs from 361 to 384, the
        // last vertex. Ring 0 has radius 0 and lies on the centre, and ring 15 reaches the full
        // extent.
        const size_t first = 1 + 24 * a, last = first + 23;
        EXPECT_NEAR(std::hypot(v[first * 6], v[first * 6 + 1]), (a / 15.0) * (a / 15.0) * 1000.0, 1e-3) << a;
        EXPECT_NEAR(v[last * 6], v[first * 6], 1e-3) << a;
        EXPECT_NEAR(v[last * 6 + 1], v[first * 6 + 1], 1e-3) << a;
    }
    EXPECT_EQ((std::vector<uint16_t>(idx.begin(), idx.begin() + 6)), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    // Indices 69 to 71 are the centre's last triangle, which closes the fan from vertex 24 back to
    // 1. The first band's quad follows, split into (1, 2, 26) and (1, 26, 25), where 25 and 26
    // belong to the next ring.
    EXPECT_EQ((std::vector<uint16_t>(idx.begin() + 69, idx.begin() + 75)),
              (std::vector<uint16_t>{0, 1, 24, 1, 2, 26}));
    EXPECT_EQ(idx[75], 1u);
    EXPECT_EQ(idx[76], 26u);
    EXPECT_EQ(idx[77], 25u);
    for (uint16_t i : idx)
        EXPECT_LT(i, 385u);
}

// Gives an empty vector when the file can't be opened; the caller asserts that it isn't empty, so
// a missing reference fails the test and does not pass as zero bytes compared.
std::vector<uint8_t> Reference(const char* name) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen((std::string(VH_WATER_TESTDATA) + "/" + name).c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

TEST_F(MapWaterTest, GeneratedTexturesMatchTheReference) {
    // Nine levels are a full chain from 256 down to 1 texel a side. The reference file holds them
    // one after another, in the order the functions return them.
    struct Case {
        const char* file;
        std::vector<std::vector<uint8_t>> levels;
        bool signedBytes;
        size_t levelCount;
    } cases[] = {
        {"fresnel.bin", MapWaterFresnelLevels(), false, 9},
        {"specular.bin", MapWaterSpecularLevels(), false, 9},
        {"perturbation.bin", MapWaterPerturbationLevels(), true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> reference = Reference(c.file);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(c.levels.size(), c.levelCount);
        std::vector<uint8_t> ours;
        for (const auto& level : c.levels)
            ours.insert(ours.end(), level.begin(), level.end());
        ASSERT_EQ(ours.size(), reference.size());
        size_t off = 0, exact = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            // Signed textures must be compared as signed bytes: 0xFF and 0x00 are -1 and 0, one
            // apart, but as unsigned bytes they would be 255 apart and count as off.
            const int a = c.signedBytes ? int(int8_t(ours[i])) : int(ours[i]);
            const int b = c.signedBytes ? int(int8_t(reference[i])) : int(reference[i]);
            off += std::abs(a - b) > 1;
            exact += a == b;
        }
        // Two limits work together: no byte may differ by more than 1, and more than 99 in 100
        // must match exactly. The first alone would let a constant shift of 1 through.
        EXPECT_EQ(off, 0u);
        EXPECT_GT(exact, ours.size() * 99 / 100);
    }
    // A few known values: fresnel 255 at column 0 and round(255 / 2^8 x ...)
    // near the end; the specular centre is full.
    const auto fresnel = MapWaterFresnelLevels();
    EXPECT_EQ(fresnel[0][0], 255);
    // Column 128 of 256 is halfway, giving a base of 1 + 128/256 = 1.5. 255 / 1.5^8 is about 9.95,
    // which rounds to 10.
    EXPECT_EQ(fresnel[0][128], uint8_t(std::lround(255.0 / std::pow(1.5, 8))));
    EXPECT_EQ(MapWaterSpecularLevels()[0][128 * 256 + 128], 255);
}

// An alpha of 0 becomes 1 and 255 becomes 254, and values between stay as they are. The second
// half checks that the update applies this to colour 1, with red, green and blue untouched, and
// again when the colour changes on a live water.
TEST_F(MapWaterTest, AlphaIsClampedToOneAndTwoHundredFiftyFour) {
    EXPECT_EQ(MapWaterClampAlpha(0x00123456), 1u);
    EXPECT_EQ(MapWaterClampAlpha(0xFF123456), 254u);
    EXPECT_EQ(MapWaterClampAlpha(0x80123456), 0x80u);
    // The colour texture takes the clamped colour.
    Device(ALL_CAPS);
    MapWater* water = MapWaterImport(0, nullptr, nullptr);
    Params params(0x00204060);
    Update(water, params);
    EXPECT_EQ(Info(water).technique, 1u);
    EXPECT_EQ(Info(water).colorArgb, 0x01204060u);
    Params opaque(0xFF204060);
    Update(water, opaque);
    EXPECT_EQ(Info(water).colorArgb, 0xFE204060u);
    MapWaterDestroy(water);
}

// A device without pixel shaders never gets techniques 3 and 4; one that
// refuses a material lowers the technique for the water's life.
TEST_F(MapWaterTest, RefusedTechniquesStayRefused) {
    // The values ask for technique 3, but these devices lack a capability for it. A missing
    // capability is skipped without asking the device, so the first validation is already that of
    // technique 2. Refusing one leads to 1, and refusing two leads to 0, which still has a model
    // to draw.
    struct Case {
        const char* name;
        uint32_t caps;
        uint32_t refuseFirst;  // validations the device refuses first
        uint32_t technique;
    } cases[] = {
        {"no pixel shaders", ALL_CAPS & ~0x8000u, 0, 2},
        {"no projected textures", ALL_CAPS & ~0x80000u, 0, 0},
        {"technique 2 refused", ALL_CAPS & ~0x8000u, 1, 1},
        {"techniques 2 and 1 refused", ALL_CAPS & ~0x8000u, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device(c.caps);
        MapWater* water = MapWaterImport(0, nullptr, nullptr);
        Params params;
        params.values()[2] = 1.0f;
        params.values()[6] = 0.5f;  // asks for technique 3
        EXPECT_EQ(MapWaterWantedTechnique(params.values()), 3u);
        uint32_t refused = 0;
        // Fails the first refuseFirst validations and lets later ones through, so the number of
        // refusals sets how far the water falls back.
        rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t& result) {
            for (uint32_t type : vhtest::CRecordingDdi::Types(call.bytes))
                if (type == DDI_CMD_VALIDATE_MATERIAL && refused < c.refuseFirst) {
                    ++refused;
                    result = DDI_ERR_NO_DEVICE;
                }
        };
        Update(water, params);
        const MapWaterInfo first = Info(water);
        EXPECT_EQ(first.technique, c.technique);
        EXPECT_EQ(first.capable[3], 0u);
        EXPECT_EQ(first.capable[4], 0u);
        EXPECT_TRUE(first.model);
        // From here only later frames are counted. Three more updates must cause no validation and
        // keep the same model, which shows that the refusal is remembered and nothing is rebuilt.
        rec.Clear();
        for (int frame = 0; frame < 3; ++frame)
            Update(water, params);
        EXPECT_EQ(Validations(), 0u);  // nothing is tried again
        EXPECT_EQ(Info(water).technique, c.technique);
        EXPECT_EQ(Info(water).model, first.model);
        // The hook holds references to refused and c, which end with this pass of the loop, so it
        // has to go before the next device can call it.
        rec.hook = nullptr;
        MapWaterDestroy(water);
    }
}

// With both alphas 0 the water is neither visible nor in need of a reflection, although the clamp
// would lift colour 1's alpha to 1.
TEST_F(MapWaterTest, TransparentWaterIsNotDrawnNorReflected) {
    Device(ALL_CAPS);
    MapWater* water = MapWaterImport(0, nullptr, nullptr);
    Params clear(0x00204060, 0x00FFFFFF);
    EXPECT_EQ(Update(water, clear), 0u);
    EXPECT_EQ(Info(water).visible, 0u);
    TArray<HGrModel> models;
    MapWaterDraw(water, &models);
    EXPECT_EQ(models.Count(), 0u);

    Params seen(0x80204060, 0x40FFFFFF);
    EXPECT_EQ(Update(water, seen), 1u);
    EXPECT_EQ(Info(water).visible, 1u);
    EXPECT_EQ(Info(water).targetWidth, 512u);  // an empty chunk: high quality
    MapWaterDraw(water, &models);
    ASSERT_EQ(models.Count(), 1u);
    // A reference of the disc: the list's owner closes it after the pass,
    // and the water keeps its own.
    EXPECT_EQ(IGrModelFromHandle(models[0]), IGrModelFromHandle(Info(water).model));
    // Closing the listed handle and drawing again shows that each MapWaterDraw hands out a
    // reference of its own. The list is emptied as well, so the count of 1 that follows is the new
    // entry.
    HandleClose(models[0]);
    models.Truncate(0);
    EXPECT_EQ(Update(water, seen), 1u);
    MapWaterDraw(water, &models);
    ASSERT_EQ(models.Count(), 1u);
    HandleClose(models[0]);

    // An opaque pattern colour hides the reflection.
    Params opaque(0x80204060, 0xFFFFFFFF);
    EXPECT_EQ(Update(water, opaque), 0u);
    MapWaterDestroy(water);
}

// A change of quality or pattern drops the technique and the model at once. Until the next update
// chooses again there is no model, so callers can't hold on to the one from before.
TEST_F(MapWaterTest, QualityAndTexturesResetTheTechnique) {
    Device(ALL_CAPS);
    MapWater* water = MapWaterImport(0, nullptr, nullptr);  // high quality
    Params params;
    Update(water, params);
    EXPECT_EQ(Info(water).targetWidth, 512u);
    EXPECT_EQ(Info(water).targetHeight, 512u);
    MapWaterSetReflectQuality(water, 0);
    EXPECT_EQ(Info(water).technique, uint32_t(MAP_WATER_NO_TECHNIQUE));
    EXPECT_FALSE(Info(water).model);
    Update(water, params);
    EXPECT_EQ(Info(water).targetWidth, 256u);
    MapWaterSetPatternFile(water, L"");
    EXPECT_FALSE(Info(water).model);
    Update(water, params);
    EXPECT_TRUE(Info(water).model);
    // Another extent rebuilds the disc.
    const HGrModel before = Info(water).model;
    // The disc's vertices depend on the extent, so a new extent has to give a new model without
    // the technique being reset by hand.
    params.p[1] = 1000.0f;
    Update(water, params);
    EXPECT_EQ(Info(water).extent, 1000.0f);
    EXPECT_NE(Info(water).model, before);
    MapWaterDestroy(water);
}

}  // namespace

namespace {

// Techniques 3 and 4: program materials on a device that takes them (0x200),
// else the embedded material files; the device's refusal lowers the
// technique for the water's life.
TEST_F(MapWaterTest, ProgramTechniquesByDevice) {
    // Each technique tried costs one validation, so refuseFirst counts the steps down: from 4, one
    // refusal gives 3 and two give 2. Without vertex shaders both program techniques are passed
    // over with no validation at all, and the water lands on 2 because values()[2] is set.
    struct Case {
        const char* name;
        uint32_t caps;
        float v7;
        uint32_t refuseFirst;
        uint32_t technique;
        bool binary;  // the material file, not the program material
    } cases[] = {
        {"programs, technique 3", ALL_CAPS, 0, 0, 3, false},
        {"programs, technique 4", ALL_CAPS, 1, 0, 4, false},
        {"files, technique 3", ALL_CAPS & ~0x200u, 0, 0, 3, true},
        {"files, technique 4", ALL_CAPS & ~0x200u, 1, 0, 4, true},
        {"technique 4 refused", ALL_CAPS, 1, 1, 3, false},
        {"techniques 4 and 3 refused", ALL_CAPS & ~0x200u, 1, 2, 2, false},
        {"technique 3 refused", ALL_CAPS, 0, 1, 2, false},
        {"no vertex shaders", ALL_CAPS & ~0x800000u, 1, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device(c.caps);
        MapWater* water = MapWaterImport(0, nullptr, nullptr);
        Params params;
        params.values()[2] = 1.0f;
        params.values()[6] = 0.5f;
        params.values()[7] = c.v7;
        uint32_t refused = 0;
        rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t& result) {
            for (uint32_t type : vhtest::CRecordingDdi::Types(call.bytes))
                if (type == DDI_CMD_VALIDATE_MATERIAL && refused < c.refuseFirst) {
                    ++refused;
                    result = DDI_ERR_NO_DEVICE;
                }
        };
        Update(water, params);
        const MapWaterInfo first = Info(water);
        EXPECT_EQ(first.technique, c.technique);
        // Checks that all the planned refusals were used, so the fall-back came from the device's
        // answers and not from a capability check.
        EXPECT_EQ(refused, c.refuseFirst);
        ASSERT_TRUE(first.model);
        ASSERT_TRUE(first.material);
        if (c.technique >= 3) {
            EXPECT_EQ(IGrMaterialFromHandle(first.material)->m_shader->IsBinary(), c.binary);
            EXPECT_EQ(first.capable[c.technique], 1u);
        }
        // Covers only the techniques between the chosen one and the one asked for. With v7 at 0
        // technique 4 isn't asked for, so nothing is claimed about it; with v7 at 1 and technique
        // 2 chosen, both 3 and 4 must be marked incapable.
        for (uint32_t t = c.technique + 1; t <= (c.v7 != 0 ? 4u : 3u); ++t)
            EXPECT_EQ(first.capable[t], 0u) << t;
        rec.Clear();
        for (int frame = 0; frame < 3; ++frame)
            Update(water, params);
        EXPECT_EQ(Validations(), 0u);
        EXPECT_EQ(Info(water).technique, c.technique);
        EXPECT_EQ(Info(water).model, first.model);
        rec.hook = nullptr;
        MapWaterDestroy(water);
    }
}

// The constants the programs read: colour 1 with its alpha clamped, colour 2,
// the fresnel value and (technique 4) the sun's specular colour.
TEST_F(MapWaterTest, ProgramConstantsFollowTheColours) {
    GrDevice* device = Device(ALL_CAPS);
    // Each constant takes four floats, so the one with index id starts at 4 x id. An index past
    // the count gives four times -1, which no expected value equals, so the comparison fails
    // without reading out of bounds.
    auto constant = [&](const char* name) {
        uint32_t count = 0;
        const float* values = nullptr;
        IGrDeviceGetConstants(GrDeviceGetId(device), &count, &values);
        const uint32_t id = GrMaterialConstGet(name);
        EXPECT_LT(id, count) << name;
        return id < count ? std::vector<float>(values + 4 * id, values + 4 * id + 4) : std::vector<float>(4, -1);
    };
    struct Case {
        uint32_t color1, color2;
        // Only colour 1's alpha is clamped, so 0 is expected as 1/255 and 255 as 254/255. Colour
        // 2's alpha goes through as it is, and the last case expects its 0 unchanged.
        float absorptionAlpha;
    } cases[] = {
        {0x00204060, 0x80FF8000, 1.0f / 255},
        {0xFF204060, 0x80FF8000, 254.0f / 255},
        {0x7F204060, 0x00000000, 127.0f / 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color1);
        MapWater* water = MapWaterImport(0, nullptr, nullptr);
        Params params(c.color1, c.color2);
        params.values()[6] = 0.25f;
        params.values()[7] = 2.0f;
        Update(water, params);
        ASSERT_EQ(Info(water).technique, 4u);
        // The constants are ordered red, green, blue, alpha while the colour is packed as ARGB,
        // hence the shifts 16, 8, 0 and 24.
        const auto b = [](uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255.0f; };
        EXPECT_EQ(constant("waterAbsorption"),
                  (std::vector<float>{b(c.color1, 16), b(c.color1, 8), b(c.color1, 0), c.absorptionAlpha}));
        EXPECT_EQ(constant("waterPattern"),
                  (std::vector<float>{b(c.color2, 16), b(c.color2, 8), b(c.color2, 0), b(c.color2, 24)}));
        EXPECT_EQ(constant("waterFresnel"), std::vector<float>(4, 0.25f));
        // The sun of Update: 255, 240, 200.
        EXPECT_EQ(constant("waterSpecularColor"),
                  (std::vector<float>{2.0f * 255 / 255.0f, 2.0f * 240 / 255.0f, 2.0f * 200 / 255.0f, 1.0f}));
        MapWaterDestroy(water);
    }
}

}  // namespace
