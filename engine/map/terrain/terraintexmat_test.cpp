// The chunk materials by display mode and device capability, the memory of
// refused options, and the public drawing switches.
#include <string>
#include <vector>

#include "engine/map/environment/env.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod_testutil.h"
#include "engine/gr/dx9/dxshadercheck.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

// Bit 0x800000 is left out because it is what shiny materials need in addition. The cases add it
// by hand to tell the two apart.
constexpr uint32_t ALL_PROGRAM_BITS = TERRAIN_CAP_PIXEL_PROGRAMS | TERRAIN_CAP_8000 | TERRAIN_CAP_400000;

// The device's answers: accepts a material of the kind named by the last
// fake call when the kind is listed.
std::vector<std::string> g_accepted;
// Counts the questions put to the device, which shows whether an answer came from programStates or
// was asked for again.
uint32_t g_validations = 0;

// Relies on TryOption validating a material right after its creation call, so that the last log
// entry names its kind. Closing the program in between leaves no entry. An empty log would break
// back(), but a creation call precedes the check.
bool Validate(HGrMaterial) {
    ++g_validations;
    const std::string& last = vhtest::FakeGrCalls().back();
    for (const std::string& kind : g_accepted)
        if (last == kind)
            return true;
    return false;
}

// Formats without padding, so 0x180 gives "0x180"; the text has to match the call log character
// for character. The longest result, ten characters and the terminator, fits the buffer.
std::string TerraintexmatHex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", v);
    return text;
}

// One layer as it appears in a logged GrMaterialCreate call: op 7 and word 0x180 give ", op 7
// stage 0x180".
std::string TerraintexmatLayer(uint32_t op, uint32_t word) {
    return ", op " + std::to_string(op) + " stage " + TerraintexmatHex(word);
}

// These texts serve twice: as the expected log entries and as the kinds that Validate looks up in
// g_accepted.
const char* const PROGRAM = "GrMaterialCreateWithProgram()";
const char* const STAGES = "GrMaterialCreatePasses()";
const char* const AMAT_FILE = "GrMaterialCreateFromData()";

// Gives each test a fresh terrain with an atlas and three textures. The tests call the material
// functions directly with a made-up device, so no chunk has to be textured.
class TerrainTexMaterial : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        MapParams params = {};
        // Two times 3072 on each side, so the terrain measures 6144 by 6144.
        params.x1 = params.y1 = 2 * 3072.0f;
        terrain = TerrainCreateFromMap(&params, 0);
        ASSERT_NE(terrain, nullptr);
        // The near materials bind this texture in three slots, so without it the tests would
        // exercise something else.
        ASSERT_NE(terrain->tex.atlas.texture, nullptr);
        const GrColor white = {0xFFFFFFFF};
        light = GrBuildTextureColor(&white);
        colour = GrBuildTextureColor(&white);
        overlay = GrBuildTextureColor(&white);
        // The accepted kinds and the counter are globals and would otherwise carry over from the
        // test before.
        g_accepted.clear();
        g_validations = 0;
    }
    void TearDown() override {
        HandleCloseSafe(light);
        HandleCloseSafe(colour);
        HandleCloseSafe(overlay);
        TerrainDestroy(terrain);
    }
    // The fake calls of one build (the material is released).
    std::vector<std::string> Near(uint32_t caps, uint32_t quality) {
        // Emptying the log first means that what is returned belongs to this one build.
        vhtest::FakeGrReset();
        // No cube map is passed, so the chunk counts as not shiny in each mode.
        HGrMaterial m = TerrainTexNearMaterial(&terrain->tex, {caps, Validate}, quality, light);
        EXPECT_NE(m, nullptr);
        HandleCloseSafe(m);
        // The log is copied, so the result outlasts the reset of the next build.
        return vhtest::FakeGrCalls();
    }
    // The same for a far chunk. It shares programStates and the blank texture with Near, so the
    // order of the two calls can change the log.
    std::vector<std::string> Far(uint32_t caps, uint32_t quality) {
        vhtest::FakeGrReset();
        HGrMaterial m = TerrainTexFarMaterial(&terrain->tex, {caps, Validate}, quality, colour, light);
        EXPECT_NE(m, nullptr);
        HandleCloseSafe(m);
        return vhtest::FakeGrCalls();
    }
    Terrain* terrain = nullptr;
    HGrTexture light = nullptr, colour = nullptr, overlay = nullptr;
};

// The layers, ops and words of the layer materials of each display mode, at
// both material words.
TEST_F(TerrainTexMaterial, LayerMaterialsOfTheDisplayModes) {
    // A duplicate goes to the terrain, because the fixture closes its own handle in TearDown.
    terrain->tex.overlayTexture = HandleDuplicate(overlay);
    // The two qualities lie on either side of the threshold where the material word changes.
    for (uint32_t quality : {2u, 3u}) {
        // Written out instead of calling TerrainTexMaterialWord, so that a change there shows up
        // as a failure here.
        const uint32_t w = quality < 3 ? 0x180 : 0x2180;
        // The fallback layers carry the extra bits 0x62: 0x1E2 at quality 2 and 0x21E2 at quality
        // 3.
        const std::string plainNear =
            "GrMaterialCreate(3" + TerraintexmatLayer(0, w | 0x62) + TerraintexmatLayer(7, w | 0x62) + TerraintexmatLayer(7, w | 0x62) + ", 0, 1)";
        const std::string plainFar = "GrMaterialCreate(1" + TerraintexmatLayer(0, w | 0x62) + ", 0, 1)";
        struct Case {
            uint32_t mode;
            std::vector<std::string> nearCalls, farCalls;
        };
        // Without a cube map mode 2 gives the same materials as mode 0. Mode 4 uses the embedded
        // files even though the device has pixel programs.
        const Case cases[] = {
            {0, {plainNear}, {plainFar}},
            {1,
             {"GrMaterialCreate(4" + TerraintexmatLayer(0, w) + TerraintexmatLayer(7, w) + TerraintexmatLayer(7, w) + TerraintexmatLayer(3, 0x980) + ", 0, 1)"},
             {"GrMaterialCreate(2" + TerraintexmatLayer(0, w) + TerraintexmatLayer(3, 0x980) + ", 0, 1)"}},
            {2, {plainNear}, {plainFar}},
            {3,
             {"GrMaterialCreate(4" + TerraintexmatLayer(0, w) + TerraintexmatLayer(7, w) + TerraintexmatLayer(7, w) + TerraintexmatLayer(13, 0x400180) + ", 0, 1)"},
             {"GrMaterialCreate(2" + TerraintexmatLayer(0, w) + TerraintexmatLayer(13, 0x400180) + ", 0, 1)"}},
            {4, {AMAT_FILE}, {AMAT_FILE}},
        };
        for (const Case& c : cases) {
            terrain->tex.displayMode = c.mode;
            // A device of pixel programs whose stage option was refused:
            // the plain material is the layer one.
            terrain->tex.programStates[TERRAIN_OPTION_NEAR_STAGES] = TERRAIN_PROGRAM_REFUSED;
            // The blank texture is made once, by the first debug view.
            std::vector<std::string> nearCalls = Near(TERRAIN_CAP_PIXEL_PROGRAMS, quality),
                                     farCalls = Far(TERRAIN_CAP_PIXEL_PROGRAMS, quality);
            // Near runs before Far, so the creation of the blank texture can show up in the near
            // log alone, and just the first time mode 3 is reached.
            if (!nearCalls.empty() && nearCalls[0] == "GrBuildTextureColor(0x0)")
                nearCalls.erase(nearCalls.begin());
            EXPECT_EQ(nearCalls, c.nearCalls) << "mode " << c.mode << " quality " << quality;
            EXPECT_EQ(farCalls, c.farCalls) << "mode " << c.mode << " quality " << quality;
        }
    }
}

// Which option a device gets, and that a refused option is not offered
// again while an accepted one is used without asking.
TEST_F(TerrainTexMaterial, OptionsByCapabilityAndMemoryOfRefusals) {
    // The log names a program by its size in bytes, so 116 and 60 stand for the near and the far
    // lighting program. A change to the embedded programs changes these texts.
    const std::string blendProgram = "GrMaterialProgramCreate(116)";
    const std::string colourProgram = "GrMaterialProgramCreate(60)";
    // 0x1E2 is the quality 2 word 0x180 with the fallback bits 0x62.
    const std::string plainNear = "GrMaterialCreate(3" + TerraintexmatLayer(0, 0x1E2) + TerraintexmatLayer(7, 0x1E2) + TerraintexmatLayer(7, 0x1E2) +
                                  ", 0, 1)";
    const std::string plainFar = "GrMaterialCreate(1" + TerraintexmatLayer(0, 0x1E2) + ", 0, 1)";
    // The first and second build of each kind are listed apart, since the second one shows what
    // was remembered from the first.
    struct Case {
        const char* name;
        uint32_t caps;
        std::vector<std::string> accepted;
        std::vector<std::string> nearFirst, nearSecond, farFirst, farSecond;
        uint32_t validations;
    };
    // The last number is the count of checks over four builds. When nothing is accepted it is 3:
    // near program, near stages and far program, each asked once. With pixel programs alone it is
    // 1, because far chunks have no stage option.
    const Case cases[] = {
        {"no pixel programs: the embedded files", 0, {}, {AMAT_FILE}, {AMAT_FILE}, {AMAT_FILE}, {AMAT_FILE}, 0},
        {"all program bits, accepted", ALL_PROGRAM_BITS | TERRAIN_CAP_800000, {PROGRAM},
         {blendProgram, PROGRAM}, {blendProgram, PROGRAM}, {colourProgram, PROGRAM}, {colourProgram, PROGRAM}, 2},
        {"program refused, stages accepted", ALL_PROGRAM_BITS, {STAGES},
         {blendProgram, PROGRAM, STAGES}, {STAGES}, {colourProgram, PROGRAM, plainFar}, {plainFar}, 3},
        {"pixel programs only, stages refused", TERRAIN_CAP_PIXEL_PROGRAMS, {},
         {STAGES, plainNear}, {plainNear}, {plainFar}, {plainFar}, 1},
        {"nothing accepted", ALL_PROGRAM_BITS, {},
         {blendProgram, PROGRAM, STAGES, plainNear}, {plainNear}, {colourProgram, PROGRAM, plainFar}, {plainFar}, 3},
    };
    for (const Case& c : cases) {
        // Forget what the case before taught the terrain, or its refusals would decide this one.
        for (uint32_t& s : terrain->tex.programStates)
            s = TERRAIN_PROGRAM_UNTRIED;
        g_accepted = c.accepted;
        g_validations = 0;
        EXPECT_EQ(Near(c.caps, 2), c.nearFirst) << c.name;
        // The same call again: a refused option leaves no trace in the log, while an accepted one
        // is built again without a check.
        EXPECT_EQ(Near(c.caps, 2), c.nearSecond) << c.name;
        EXPECT_EQ(Far(c.caps, 2), c.farFirst) << c.name;
        EXPECT_EQ(Far(c.caps, 2), c.farSecond) << c.name;
        // The builds look alike whether the device was asked once or twice, so the count is what
        // proves the memory.
        EXPECT_EQ(g_validations, c.validations) << c.name;
    }
}

// Shiny chunks: the reflection over the lit ground by capability and
// quality (bumped by the shiny texture from quality 3), the plain material
// where the device lacks the bits, the debug view in mode 2.
TEST_F(TerrainTexMaterial, ShinyMaterialsByCapabilityAndQuality) {
    const std::string blendProgram = "GrMaterialProgramCreate(116)";
    const std::string colourProgram = "GrMaterialProgramCreate(60)";
    // Each pair lists the pixel program first and the vertex program second, the order in which
    // ShinyPasses creates them.
    const std::string reflection[2] = {"GrMaterialProgramCreate(32)", "GrMaterialProgramCreate(480)"};
    const std::string bumped[2] = {"GrMaterialProgramCreate(68)", "GrMaterialProgramCreate(680)"};
    // Near and far chunks fall back to different colours, so the log tells which kind made the
    // shared texture.
    const std::string nearShinyTexture = "GrBuildTextureColor(0xff0000ff)";
    const std::string farShinyTexture = "GrBuildTextureColor(0xff8080ff)";
    // What shiny ground needs at the least. Without the pixel program bit these lead to the
    // embedded files.
    const uint32_t shinyBits = TERRAIN_CAP_800000 | TERRAIN_CAP_8000;
    struct Case {
        const char* name;
        uint32_t mode, caps, quality;
        std::vector<std::string> nearCalls, farCalls;
    };
    // The far calls are those that follow a near build, so at quality 3 they contain no shiny
    // texture: the near chunk has already made it.
    const Case cases[] = {
        {"programs, quality 2: reflection pass", 0, ALL_PROGRAM_BITS | TERRAIN_CAP_800000, 2,
         {blendProgram, reflection[0], reflection[1], PROGRAM}, {colourProgram, reflection[0], reflection[1], PROGRAM}},
        {"programs, quality 3: bumped pass", 0, ALL_PROGRAM_BITS | TERRAIN_CAP_800000, 3,
         {nearShinyTexture, blendProgram, bumped[0], bumped[1], PROGRAM},
         {colourProgram, bumped[0], bumped[1], PROGRAM}},
        {"no pixel programs, quality 2: reflection file", 0, shinyBits, 2, {AMAT_FILE}, {AMAT_FILE}},
        {"no pixel programs, quality 3: bumped file", 0, shinyBits, 3, {nearShinyTexture, AMAT_FILE},
         {AMAT_FILE}},
        {"without 0x800000: the plain material", 0, ALL_PROGRAM_BITS, 2, {blendProgram, PROGRAM},
         {colourProgram, PROGRAM}},
        {"mode 2: the debug view", 2, ALL_PROGRAM_BITS | TERRAIN_CAP_800000, 2,
         {"GrMaterialCreate(4" + TerraintexmatLayer(0, 0x180) + TerraintexmatLayer(7, 0x180) + TerraintexmatLayer(7, 0x180) + TerraintexmatLayer(13, 0x400180) +
          ", 0, 1)"},
         {"GrMaterialCreate(2" + TerraintexmatLayer(0, 0x180) + TerraintexmatLayer(13, 0x400180) + ", 0, 1)"}},
    };
    const GrColor grey = {0xFF808080};
    // An ordinary one-colour texture will do as the cube map, because the choice of material
    // depends just on its being there.
    HGrTexture cube = GrBuildTextureColor(&grey);
    // The shiny paths do not ask the device. This answer is for the case without 0x800000, where
    // the plain material is built through the program option.
    g_accepted = {PROGRAM};
    for (const Case& c : cases) {
        // Drop the texture of the case before, so that a near build at quality 3 has to make it
        // again and logs the call.
        HandleCloseSafe(terrain->tex.shinyTexture);
        terrain->tex.shinyTexture = nullptr;
        terrain->tex.displayMode = c.mode;
        // The blank texture of the debug views exists already.
        if (!terrain->tex.blankTexture) {
            const GrColor black = {0};
            terrain->tex.blankTexture = GrBuildTextureColor(&black);
        }
        // Reset after the blank texture is in place, so its creation does not appear among the
        // calls of the debug view.
        vhtest::FakeGrReset();
        HGrMaterial m = TerrainTexNearMaterial(&terrain->tex, {c.caps, Validate}, c.quality, light, cube);
        ASSERT_NE(m, nullptr) << c.name;
        HandleClose(m);
        EXPECT_EQ(vhtest::FakeGrCalls(), c.nearCalls) << c.name;
        // The far chunk makes the shiny texture when no near chunk did.
        for (int pass = 0; pass < 2; ++pass) {
            // This build still finds the shiny texture of the near chunk, so its log must not
            // contain another.
            vhtest::FakeGrReset();
            m = TerrainTexFarMaterial(&terrain->tex, {c.caps, Validate}, c.quality, colour, light, cube);
            ASSERT_NE(m, nullptr) << c.name;
            HandleClose(m);
            EXPECT_EQ(vhtest::FakeGrCalls(), c.farCalls) << c.name;
            // Cases that make no shiny texture end here; the rest goes on to check the far chunk
            // on its own.
            if (c.nearCalls.front() != nearShinyTexture)
                break;
            // With the shared texture gone, the far chunk has to make it, in its own colour and
            // ahead of the programs.
            HandleCloseSafe(terrain->tex.shinyTexture);
            terrain->tex.shinyTexture = nullptr;
            std::vector<std::string> expected = c.farCalls;
            expected.insert(expected.begin(), farShinyTexture);
            vhtest::FakeGrReset();
            m = TerrainTexFarMaterial(&terrain->tex, {c.caps, Validate}, c.quality, colour, light, cube);
            HandleClose(m);
            EXPECT_EQ(vhtest::FakeGrCalls(), expected) << c.name;
            break;
        }
    }
    // The materials borrowed the cube map, so the test still owns it and closes it last.
    HandleClose(cube);
}

// A chunk is shiny when the strength is not 0 and the shiny height reaches
// its highest sample (heights grow downwards).
TEST(TerrainTexShiny, EligibilityByStrengthAndHeight) {
    // The eligibility test reads just two fields of the state, so no terrain or device is needed.
    TerrainTexState state;
    // The limit is inclusive: height -100 with highest 100 is shiny, with 99 it is not. The first
    // case fails through strength 0 alone. In the last one -1 counts as a strength, but 10 >= 20
    // fails.
    const struct {
        float strength, height, highest;
        bool shiny;
    } cases[] = {
        {0.0f, 100.0f, 0.0f, false}, {0.5f, -100.0f, 100.0f, true}, {0.5f, -100.0f, 99.0f, false},
        {0.5f, -100.0f, 150.0f, true}, {1.0f, 0.0f, 0.0f, true},     {-1.0f, 10.0f, -20.0f, false},
    };
    for (const auto& c : cases) {
        state.shinyStrength = c.strength;
        state.shinyHeight = c.height;
        EXPECT_EQ(TerrainTexShinyEligible(&state, c.highest), c.shiny)
            << c.strength << " " << c.height << " " << c.highest;
    }
}

// The two lighting constants reach the default device; without one nothing
// is set.
TEST(TerrainSetLighting, SetsAmbientAndDiffusePlusAmbient) {
    struct Case {
        EnvLight light;
        float z;
        const char* ambient;
        const char* sum;
    };
    // The light is written as diffuse, ambient, intensity. In the first case w = 0.5 * 2 = 1, so
    // the sums are 1.25, 0.75 and 0.25, and the first of them is cut to 1.
    const Case cases[] = {
        // w = z x intensity = 1: ambient + diffuse, red clamped at 1.
        {{{1.0f, 0.5f, 0.0f}, {0.25f, 0.25f, 0.25f}, 2.0f}, 0.5f, "0.25 0.25 0.25 1", "1 0.75 0.25 1"},
        // A direction of z 0 leaves the ambient colour.
        {{{1.0f, 1.0f, 1.0f}, {0.5f, 0.125f, 0.0f}, 1.0f}, 0.0f, "0.5 0.125 0 1", "0.5 0.125 0 1"},
    };
    // Whether a default device exists is shared by the whole test program, so the value is kept
    // and put back at the end.
    const bool had = vhtest::FakeGrHasDefault();
    for (const Case& c : cases) {
        vhtest::FakeGrReset();
        vhtest::FakeGrSetHasDefault(true);
        // A null terrain is fine because the function does not read it.
        TerrainSetLighting(nullptr, &c.light, {0.0f, 0.0f, c.z});
        // Both entries begin alike, so their order is what tells the ambient constant from the
        // sum.
        const std::vector<std::string> expected = {
            std::string("GrDeviceSetConstant(1, ") + c.ambient + ")",
            std::string("GrDeviceSetConstant(1, ") + c.sum + ")",
        };
        // Other entries, such as those of looking up the constants, are left out. rfind with
        // position 0 tests for a prefix.
        std::vector<std::string> constants;
        for (const std::string& call : vhtest::FakeGrCalls())
            if (call.rfind("GrDeviceSetConstant", 0) == 0)
                constants.push_back(call);
        EXPECT_EQ(constants, expected) << c.ambient;
    }
    vhtest::FakeGrReset();
    // The second half of the test: without a device the function must return before it sets a
    // constant.
    vhtest::FakeGrSetHasDefault(false);
    const EnvLight light = {{1, 1, 1}, {1, 1, 1}, 1};
    TerrainSetLighting(nullptr, &light, {0.0f, 0.0f, 1.0f});
    for (const std::string& call : vhtest::FakeGrCalls())
        EXPECT_NE(call.rfind("GrDeviceSetConstant", 0), 0u) << call;
    vhtest::FakeGrSetHasDefault(had);
}

namespace files {
#include "engine/map/terrain/terrainmat_programs.inc"
}

// The embedded material files are AMAT images of a GRMT naming their
// textures and a compiled-shader chunk that the back end's check takes
// whole.
TEST(TerrainTexMaterialFiles, ImagesAreWholeAmatFiles) {
    // The texture count must agree with the number of textures that the material functions pass
    // along with the file.
    struct Image {
        const uint8_t* bytes;
        size_t size;
        uint32_t textures;
        uint16_t cubeMask = 0;  // the textures that must be cube maps
    };
    // The mask has one bit per texture slot. The near reflection file has five textures with the
    // cube map last, so its mask is 1 << 4; the bumped one has six and 1 << 5. This matches the
    // order of the arrays in NearShiny and FarShiny.
    const Image images[] = {
        {files::TERRAIN_AMAT_LIT_BLEND, sizeof(files::TERRAIN_AMAT_LIT_BLEND), 4},
        {files::TERRAIN_AMAT_LIT_BLEND_DOUBLED, sizeof(files::TERRAIN_AMAT_LIT_BLEND_DOUBLED), 4},
        {files::TERRAIN_AMAT_LIT_COLOUR, sizeof(files::TERRAIN_AMAT_LIT_COLOUR), 2},
        {files::TERRAIN_AMAT_LIT_COLOUR_DOUBLED, sizeof(files::TERRAIN_AMAT_LIT_COLOUR_DOUBLED), 2},
        {files::TERRAIN_AMAT_LIT_BLEND_GREY, sizeof(files::TERRAIN_AMAT_LIT_BLEND_GREY), 4},
        {files::TERRAIN_AMAT_LIT_BLEND_GREY_DOUBLED, sizeof(files::TERRAIN_AMAT_LIT_BLEND_GREY_DOUBLED), 4},
        {files::TERRAIN_AMAT_LIT_COLOUR_GREY, sizeof(files::TERRAIN_AMAT_LIT_COLOUR_GREY), 2},
        {files::TERRAIN_AMAT_LIT_COLOUR_GREY_DOUBLED, sizeof(files::TERRAIN_AMAT_LIT_COLOUR_GREY_DOUBLED), 2},
        // The shiny files end in the cube map.
        {files::TERRAIN_AMAT_LIT_BLEND_REFLECTION, sizeof(files::TERRAIN_AMAT_LIT_BLEND_REFLECTION), 5, 1 << 4},
        {files::TERRAIN_AMAT_LIT_BLEND_BUMPED_REFLECTION, sizeof(files::TERRAIN_AMAT_LIT_BLEND_BUMPED_REFLECTION), 6,
         1 << 5},
        {files::TERRAIN_AMAT_LIT_COLOUR_REFLECTION, sizeof(files::TERRAIN_AMAT_LIT_COLOUR_REFLECTION), 3, 1 << 2},
        {files::TERRAIN_AMAT_LIT_COLOUR_BUMPED_REFLECTION,
         sizeof(files::TERRAIN_AMAT_LIT_COLOUR_BUMPED_REFLECTION), 4, 1 << 3},
    };
    for (const Image& image : images) {
        // The checks below read fixed offsets up to byte 47, so a shorter image must stop the test
        // here.
        ASSERT_GT(image.size, 48u);
        // The GRMT chunk is 0x18 = 24 bytes long and starts its data at offset 16, so the next
        // chunk begins at 16 + 24 = 40, where DX9S is expected.
        EXPECT_EQ(memcmp(image.bytes, "AMAT\x04\0\0\0GRMT\x18\0\0\0", 16), 0);
        EXPECT_EQ(image.bytes[17], image.textures);
        // The mask is stored low byte first in bytes 22 and 23.
        EXPECT_EQ(image.bytes[22] | image.bytes[23] << 8, image.cubeMask);
        EXPECT_EQ(memcmp(image.bytes + 40, "DX9S", 4), 0);
        uint32_t chunk;
        // Copied because the offset in a byte array need not be aligned for a 32-bit read.
        memcpy(&chunk, image.bytes + 44, 4);
        // The shader chunk's data starts at 48 and must reach exactly to the end, so neither
        // missing nor trailing bytes pass.
        EXPECT_EQ(chunk + 48, image.size);
        // The check gets the chunk with its eight-byte header, hence size - 40.
        EXPECT_TRUE(DxShaderBinaryCheck(image.bytes + 40, image.size - 40));
        // A cut chunk is refused, so the check above is one that can fail.
        EXPECT_FALSE(DxShaderBinaryCheck(image.bytes + 40, image.size - 44));
    }
    // The doubled variants differ from the plain ones.
    EXPECT_NE(sizeof(files::TERRAIN_AMAT_LIT_BLEND), sizeof(files::TERRAIN_AMAT_LIT_BLEND_DOUBLED));
}

// The last texture phase's cost: 500 near, {1300, 900, 90, 50} far by
// band; the allowance must reach the smaller of the cost and 1000.
TEST(TerrainTexFinish, ChargesItsCostByKindAndBand) {
    vhtest::FakeGrReset();
    MapParams params = {};
    params.x1 = params.y1 = 2 * 3072.0f;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    ASSERT_NE(terrain, nullptr);
    // The chunk comes from a manager of the test's own, so the call can be made without running
    // the terrain's tasks.
    TerrainChunkMgr mgr;
    TerrainChunkMgrInit(&mgr, terrain->dims);
    TerrainChunk* chunk = TerrainChunkGetOrCreate(&mgr, {0, 0});
    TerrainChunkSetCoord(chunk, {0, 0}, terrain->rect);
    struct Case {
        bool near;
        int32_t band;
        TerrainAllowance allowance;
        bool runs;
        TerrainAllowance left;
    };
    // The pairs sit on each side of a limit: 500 runs and 499 does not. The dearest far chunk runs
    // from 1000 and leaves 1000 - 1300 = -300. A refused call must leave the allowance as it was.
    const Case cases[] = {
        {true, 0, 500, true, 0},       {true, 0, 499, false, 499},   {false, 0, 1000, true, -300},
        {false, 0, 999, false, 999},   {false, 1, 900, true, 0},     {false, 1, 899, false, 899},
        {false, 2, 90, true, 0},       {false, 3, 49, false, 49},    {false, 3, 50, true, 0},
    };
    for (const Case& c : cases) {
        // The flags are replaced as a whole, so the full-detail flag alone decides between near
        // and far.
        chunk->flags = c.near ? (uint32_t)CHUNK_FLAG_FULL_DETAIL : 0u;
        chunk->textureBand = c.band;
        // Cleared before the call, so a pending material found afterwards can only come from this
        // call.
        HandleCloseSafe(chunk->pendingMaterial);
        chunk->pendingMaterial = nullptr;
        TerrainAllowance allowance = c.allowance;
        EXPECT_EQ(TerrainTexFinish(terrain, chunk, &allowance), c.runs) << c.near << " " << c.band;
        EXPECT_EQ(allowance, c.left) << c.near << " " << c.band;
        // A call that returns false must not have given the chunk a material either.
        EXPECT_EQ(chunk->pendingMaterial != nullptr, c.runs) << c.near << " " << c.band;
    }
    // The chunks go before the terrain they were set up from.
    TerrainChunkMgrRelease(&mgr);
    TerrainDestroy(terrain);
}

// The shiny texture is loaded from its path and released when the shiny
// parameters come again without one.
TEST(TerrainTexSetShiny, LoadsAndReleasesTheShinyTexture) {
    vhtest::FakeGrReset();
    // The count of live objects is the baseline for the checks below, which follow ownership
    // rather than calls.
    const uint32_t live = vhtest::FakeGrLiveObjects();
    {
        // The state lives in an inner block, so its destructor has run by the time of the last
        // count.
        TerrainTexState state;
        TerrainTexSetShiny(&state, L"shiny.tex", 0.5f, 900.0f, 1.5f, -320.0f);
        ASSERT_NE(state.shinyTexture, nullptr);
        EXPECT_EQ(vhtest::FakeGrCalls().back(), "GrTextureCreateFromFile(shiny.tex, 0)");
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live + 1);
        TerrainTexSetShiny(&state, L"other.tex", 0.5f, 900.0f, 1.5f, -320.0f);
        // Still one more than at the start: the new texture replaced the old one, which was
        // released.
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live + 1);
        TerrainTexSetShiny(&state, nullptr, 0.5f, 900.0f, 1.5f, -320.0f);
        EXPECT_EQ(state.shinyTexture, nullptr);
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
        // Loaded once more, so that the destructor has a texture to release.
        TerrainTexSetShiny(&state, L"shiny.tex", 0.5f, 900.0f, 1.5f, -320.0f);
    }
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
}

// Checks the bottom of the range and both sides of the threshold; the difference between the words
// is 0x2000.
TEST(TerrainTexMaterialWord, QualityThreeAddsTheHighBit) {
    EXPECT_EQ(TerrainTexMaterialWord(0), 0x180u);
    EXPECT_EQ(TerrainTexMaterialWord(2), 0x180u);
    EXPECT_EQ(TerrainTexMaterialWord(3), 0x2180u);
}

// ---------------------------------------------------------------------------
// The public switches over a terrain whose chunks are built.

class TerrainDrawSwitches : public TerrainLodFixture {};

TEST_F(TerrainDrawSwitches, OverlayModeRebuildsOnlyOnChange) {
    vhtest::FakeGrReset();
    // A light-map colour apart from the blank texture's.
    terrain->tex.colour = 0xF800F800u;
    // Builds the chunks around the eye, so that the switches below have textured chunks to work
    // on.
    RunAll(Eye(4 * LOD_TEST_CHUNK, 4 * LOD_TEST_CHUNK));
    TerrainChunk* chunk = Chunk(4, 4);
    ASSERT_TRUE(chunk && chunk->material);
    const HGrMaterial before = chunk->material;

    // The same mode: nothing runs, nothing is made.
    vhtest::FakeGrReset();
    TerrainSetOverlayMode(terrain, 0);
    // The log is empty because an unchanged mode returns even before the waiting tasks are run.
    EXPECT_TRUE(vhtest::FakeGrCalls().empty());
    EXPECT_EQ(terrain->work->taskMgr.total, 0u);
    EXPECT_EQ(chunk->material, before);

    // The debug view: every chunk of the window is retextured at once, with
    // the blank texture made once.
    TerrainSetOverlayMode(terrain, 3);
    EXPECT_EQ(terrain->tex.displayMode, 3u);
    // The call runs its own tasks, so nothing is left waiting when it returns.
    EXPECT_EQ(terrain->work->taskMgr.total, 0u);
    const std::vector<std::string>& calls = vhtest::FakeGrCalls();
    // A one-colour light texture of colour 0 would be logged just like the blank one and spoil
    // this count, which is why the light-map colour was set to something else above.
    uint32_t blanks = 0, debug = 0;
    for (const std::string& call : calls) {
        blanks += call == "GrBuildTextureColor(0x0)";
        debug += call.find(TerraintexmatLayer(13, 0x400180)) != std::string::npos;
    }
    EXPECT_EQ(blanks, 1u);
    // More than one debug material with a single blank texture shows that the chunks share it.
    EXPECT_GT(debug, 1u);
    // The chunk is looked up again instead of trusting the pointer from before the rebuild.
    EXPECT_NE(Chunk(4, 4)->material, nullptr);
    TerrainSetOverlayMode(terrain, 0);
}

TEST_F(TerrainDrawSwitches, OverlayTextureIsHeldAndReplaced) {
    RunAll(Eye(4 * LOD_TEST_CHUNK, 4 * LOD_TEST_CHUNK));
    const GrColor red = {0xFFFF0000}, blue = {0xFF0000FF};
    HGrTexture a = GrBuildTextureColor(&red), b = GrBuildTextureColor(&blue);
    // A first retexturing of the window, so that the count below is that of
    // retextured chunks.
    TerrainSetOverlayTexture(terrain, nullptr);
    TerrainRunAllTasks(terrain);
    // The baseline includes both a and b, which the last check has to allow for.
    const uint32_t live = vhtest::FakeGrLiveObjects();
    TerrainSetOverlayTexture(terrain, a);
    // From here on the terrain's own reference is what keeps the first texture alive.
    HandleClose(a);
    ASSERT_NE(terrain->tex.overlayTexture, nullptr);  // a reference of its own
    EXPECT_GT(terrain->work->taskMgr.total, 0u);     // the window is queued again
    TerrainRunAllTasks(terrain);
    const HGrTexture first = terrain->tex.overlayTexture;
    TerrainSetOverlayTexture(terrain, b);
    // The old handle is compared by value and not used, since the terrain has closed it.
    EXPECT_NE(terrain->tex.overlayTexture, first);
    // Mode 1 is entered with an overlay already set, as its materials require.
    TerrainSetOverlayMode(terrain, 1);
    uint32_t overlays = 0;
    // Op 3 with word 0x980 occurs in the overlay layer of mode 1 and nowhere else, so the whole
    // log can be searched without a reset.
    for (const std::string& call : vhtest::FakeGrCalls())
        overlays += call.find(TerraintexmatLayer(3, 0x980)) != std::string::npos;
    EXPECT_GT(overlays, 0u);
    // Leave mode 1 before taking the overlay away, because texturing a chunk in that mode asserts
    // that there is one.
    TerrainSetOverlayMode(terrain, 0);
    TerrainSetOverlayTexture(terrain, nullptr);
    // The chunks are rebuilt here, so that no old material still holds an overlay when the objects
    // are counted.
    TerrainRunAllTasks(terrain);
    HandleClose(b);
    EXPECT_EQ(terrain->tex.overlayTexture, nullptr);
    // Both textures are gone: the terrain released what it held.
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live - 2);
}

TEST_F(TerrainDrawSwitches, TileTableAndBorderToggle) {
    // Starts at a value the table does not have, so the check below shows that the count was
    // written.
    uint32_t count = 99;
    const uint16_t* colours = TerrainGetTileTable(terrain, &count);
    EXPECT_EQ(count, terrain->tex.tileColors.Count());
    EXPECT_EQ(colours, terrain->tex.tileColors.Ptr());
    terrain->tex.tileColors.SetCount(2, 2);
    terrain->tex.tileColors[0] = 0xF800;
    terrain->tex.tileColors[1] = 0x07E0;
    // Fetched again, because changing the size may have moved the array.
    colours = TerrainGetTileTable(terrain, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(colours[0], 0xF800);
    EXPECT_EQ(colours[1], 0x07E0);

    // The flag starts at 0, and two toggles must bring it back there.
    EXPECT_EQ(terrain->mapMgr.debugDisplay, 0u);
    TerrainToggleBorderOverlay(terrain);
    EXPECT_EQ(terrain->mapMgr.debugDisplay, 1u);
    TerrainToggleBorderOverlay(terrain);
    EXPECT_EQ(terrain->mapMgr.debugDisplay, 0u);
}

}  // namespace
