// The state caches on the counting wrapper: blocks, defaults and the calls
// that reach the device; the material constants of a vertex shader; the
// built-in constant names; and an alpha-blending block giving exactly the
// blended colours.
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/gr/dx9/dx9_draw_test.h"

namespace {

using vhtest::D3DWRAP_SET_RENDER_STATE;
using vhtest::D3DWRAP_SET_SAMPLER_STATE;
using vhtest::D3DWRAP_SET_STAGE_STATE;
using vhtest::D3DWRAP_SET_VS_CONSTANT;

// Filters the wrapper's log down to render states as (state, value) pairs. The order of sending is
// kept, so comparing with a Calls list checks order and repeats as well as content.
std::vector<std::pair<uint32_t, uint32_t>> RenderCalls(const vhtest::CD3dWrap& wrap) {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    for (const auto& c : wrap.CallsOf(D3DWRAP_SET_RENDER_STATE))
        calls.emplace_back(c.a, c.b);
    return calls;
}

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(DxDrawTest, ABlockNamingADefaultKeepsItsBitAndTheNextBlockSendsTheDefault) {
    // A render block is two mask words followed by one value for each set bit. Here bit 8 of the
    // first word names the fill mode, so the length is 2 + 1 = 3.
    static const uint32_t NAMES_FILL[] = {1u << D3DRS_FILLMODE, 0, D3DFILL_SOLID};
    static const uint32_t EMPTY[] = {0, 0};
    IDxShaderApplyRenderStates(context(), 3, NAMES_FILL);
    EXPECT_EQ(context()->rsSetMask[0], 1u << D3DRS_FILLMODE);
    IDxShaderApplyRenderStates(context(), 2, EMPTY);
    EXPECT_EQ(context()->rsSetMask[0], 0u);
    IDxShaderApplyRenderStates(context(), 2, EMPTY);
    // Solid is sent twice although it is the default. The first block names it, and the second
    // drops the name, which sends the default again. The third call finds no bit left to restore
    // and adds nothing.
    EXPECT_EQ(RenderCalls(wrap()), (Calls{{D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_FILLMODE, D3DFILL_SOLID}}));

    // The single setter forgets a state set back to its default.
    wrap().calls.clear();
    IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
    // Repeating the value already held sends nothing, so the four cull calls here produce two
    // entries in the log.
    IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_NE(context()->rsSetMask[0] & (1u << D3DRS_CULLMODE), 0u);
    IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_CCW);
    // Counter-clockwise is the cull default, so setting it clears the bit. The next identical call
    // then has nothing to change.
    EXPECT_EQ(context()->rsSetMask[0] & (1u << D3DRS_CULLMODE), 0u);
    IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_CCW);
    IDxShaderSetRenderState(context(), D3DRS_ZWRITEENABLE, 0);  // no default: always sent once
    IDxShaderSetRenderState(context(), D3DRS_ZWRITEENABLE, 0);
    EXPECT_EQ(RenderCalls(wrap()), (Calls{{D3DRS_CULLMODE, D3DCULL_NONE},
                                    {D3DRS_CULLMODE, D3DCULL_CCW},
                                    {D3DRS_ZWRITEENABLE, 0}}));
    EXPECT_ASSERTS(IDxShaderSetRenderState(context(), 64, 0), "renderState < SHADER_RS_COUNT");
}

TEST_F(DxDrawTest, TwoSuccessiveBlocksSendOnlyTheirDifferences) {
    // SRCALPHA / INVSRCALPHA blending without culling, then one-to-one
    // blending with an alpha test: the blend enable and the destination
    // factor stay, culling returns to its default.
    static const uint32_t FIRST[] = {0x08580000, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                     D3DCULL_NONE, 1};
    // Values follow the mask's bits from lowest to highest. 0x08188000 has bits 15, 19, 20 and 27,
    // so the four values are alpha test enable, source blend, destination blend and blend enable.
    // FIRST has 19, 20, 22 and 27.
    static const uint32_t SECOND[] = {0x08188000, 0, 1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 1};
    IDxShaderApplyRenderStates(context(), 6, FIRST);
    wrap().calls.clear();
    IDxShaderApplyRenderStates(context(), 6, SECOND);
    // States dropped by the new block are restored before its own values go out: cull mode (bit
    // 22) comes first, then bits 15 and 19 in ascending order. Bits 20 and 27 hold the same values
    // in both blocks and are skipped.
    EXPECT_EQ(RenderCalls(wrap()), (Calls{{D3DRS_CULLMODE, D3DCULL_CCW},
                                    {D3DRS_ALPHATESTENABLE, 1},
                                    {D3DRS_SRCBLEND, D3DBLEND_ONE}}));
    wrap().calls.clear();
    IDxShaderApplyRenderStates(context(), 6, SECOND);
    EXPECT_TRUE(RenderCalls(wrap()).empty());

    // Stage and sampler blocks work per stage, with their own defaults.
    static const uint32_t STAGE[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_TEXCOORDINDEX),
                                     D3DTOP_MODULATE, 0};
    // Stage and sampler blocks have a single mask word, so their length is 1 + bits: 3 for the two
    // stage states above, 2 for this sampler state.
    static const uint32_t SAMPLER[] = {1u << D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP};
    static const uint32_t NONE[] = {0};
    IDxShaderApplyStageStates(context(), 2, 3, STAGE);
    IDxShaderApplySamplerStates(context(), 2, 2, SAMPLER);
    // Clearing the log after the blocks are applied leaves just the restores caused by the empty
    // blocks that follow.
    wrap().calls.clear();
    IDxShaderApplyStageStates(context(), 2, 1, NONE);
    IDxShaderApplySamplerStates(context(), 2, 1, NONE);
    const auto stage = wrap().CallsOf(D3DWRAP_SET_STAGE_STATE);
    ASSERT_EQ(stage.size(), 2u);
    EXPECT_EQ(std::make_tuple(stage[0].a, stage[0].b, stage[0].c),
              std::make_tuple(2u, uint32_t(D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE)));
    EXPECT_EQ(std::make_tuple(stage[1].a, stage[1].b, stage[1].c),
              std::make_tuple(2u, uint32_t(D3DTSS_TEXCOORDINDEX), 2u));  // the stage's number
    const auto sampler = wrap().CallsOf(D3DWRAP_SET_SAMPLER_STATE);
    ASSERT_EQ(sampler.size(), 1u);
    EXPECT_EQ(std::make_tuple(sampler[0].a, sampler[0].b, sampler[0].c),
              std::make_tuple(2u, uint32_t(D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_WRAP)));
}

TEST_F(DxDrawTest, BlocksOfTheWrongLengthAndStatesWithoutDefaultsAreCallerFaults) {
    // The mask 0x3 has two bits, so a render block needs 4 words and a stage block 3. The calls
    // pass 3 and 2 to fail the exact check, then 1 and 0 to fail the minimum that covers the mask
    // words themselves.
    static const uint32_t SHORT[] = {0x3, 0, 1};
    EXPECT_ASSERTS(IDxShaderApplyRenderStates(context(), 3, SHORT), "count == 2 + bits");
    EXPECT_ASSERTS(IDxShaderApplyRenderStates(context(), 1, SHORT), "count >= 2");
    EXPECT_ASSERTS(IDxShaderApplyStageStates(context(), 0, 2, SHORT), "count == 1 + bits");
    EXPECT_ASSERTS(IDxShaderApplySamplerStates(context(), 0, 0, SHORT), "count >= 1");

    // A state outside the default table can be set by a block but never
    // restored.
    static const uint32_t Z_OFF[] = {1u << D3DRS_ZENABLE, 0, 0};
    static const uint32_t EMPTY[] = {0, 0};
    IDxShaderApplyRenderStates(context(), 3, Z_OFF);
    // The empty block drops the depth enable bit, which makes the cache look up a default. The
    // table holds NODEF for this state, so the lookup asserts.
    EXPECT_ASSERTS(IDxShaderApplyRenderStates(context(), 2, EMPTY), "result != NODEF");
}

TEST_F(DxDrawTest, TheStateResetSendsEveryDefaultOnce) {
    wrap().calls.clear();
    IDxShaderResetStates(context());
    // Key is (kind, stage, state), with kind 0 for render, 1 for sampler and 2 for stage states;
    // render states use stage 0. The value holds how often the state was sent and the last value
    // sent.
    std::map<std::tuple<int, uint32_t, uint32_t>, std::pair<int, uint32_t>> seen;
    for (const auto& c : wrap().calls) {
        std::tuple<int, uint32_t, uint32_t> key;
        uint32_t value;
        switch (c.kind) {
            case D3DWRAP_SET_RENDER_STATE:
                key = {0, 0, c.a};
                value = c.b;
                break;
            case D3DWRAP_SET_SAMPLER_STATE:
                key = {1, c.a, c.b};
                value = c.c;
                break;
            case D3DWRAP_SET_STAGE_STATE:
                key = {2, c.a, c.b};
                value = c.c;
                break;
            default:
                // Leaves the switch and moves on to the next logged call, so shader constants and
                // other calls are not counted as states.
                continue;
        }
        ++seen[key].first;
        seen[key].second = value;
    }
    size_t expected = 0;
    for (uint32_t i = 0; i < SHADER_RS_COUNT; ++i) {
        const uint32_t value = DxShaderRenderStateDefault(i);
        if (value == NODEF)
            continue;
        ++expected;
        // A count of 1 is part of the expected pair, so a default sent twice fails just like one
        // that was missed or had the wrong value.
        EXPECT_EQ(seen[std::make_tuple(0, 0u, i)], std::make_pair(1, value)) << "render " << i;
    }
    EXPECT_EQ(expected, 11u);
    for (uint32_t s = 0; s < SHADER_MAX_STAGES; ++s) {
        for (uint32_t i = 0; i < 32; ++i) {
            if (DxShaderSamplerDefault(i) != NODEF) {
                ++expected;
                EXPECT_EQ(seen[std::make_tuple(1, s, i)], std::make_pair(1, DxShaderSamplerDefault(i)));
            }
            if (DxShaderStageDefault(s, i) != NODEF) {
                ++expected;
                EXPECT_EQ(seen[std::make_tuple(2, s, i)], std::make_pair(1, DxShaderStageDefault(s, i)));
            }
        }
    }
    // The loops above look up just the states that have a default. Any other state the reset sent
    // would be an extra key, and this size comparison catches it.
    EXPECT_EQ(seen.size(), expected);
    EXPECT_EQ(DxShaderStageDefault(0, D3DTSS_COLOROP), uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(DxShaderStageDefault(3, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE));
    EXPECT_EQ(DxShaderStageDefault(5, D3DTSS_TEXCOORDINDEX), 5u);
    const auto vs = wrap().CallsOf(D3DWRAP_SET_VS_CONSTANT);
    // The constants are reset with one call per shader type starting at register 0, not one call
    // per register.
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_EQ(std::make_pair(vs[0].a, vs[0].b), std::make_pair(0u, 53u));
    const auto ps = wrap().CallsOf(vhtest::D3DWRAP_SET_PS_CONSTANT);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(std::make_pair(ps[0].a, ps[0].b), std::make_pair(0u, 8u));
}

TEST_F(DxDrawTest, MaterialConstantsComeFromTheDrawThenTheDeviceElseTheRegisterStays) {
    struct Item {
        uint32_t id;
        float value[4];
    };
    // Ids 1, 2 and 8 are supplied by the draw. Only id 2 is also in the map below, so the values
    // of 1 and 8 must not reach any register.
    const Item items[] = {{1, {9, 9, 9, 9}}, {2, {1, 2, 3, 4}}, {8, {5, 5, 5, 5}}};
    const std::vector<float> device = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 7, 6, 5, 4};  // ids 0-5
    // Each entry pairs a constant number with its register. Numbers from SHADER_BUILTIN_CONSTS up
    // are material ids offset by that amount. Id 2 comes from the items (1, 2, 3, 4) and goes to
    // c10. Id 5 is not among them, so it takes device floats 20 to 23 (7, 6, 5, 4) for c11. Id 7
    // is in neither source.
    const uint32_t map[][2] = {
        {3, 0x40004},               // grWorld: the draw code sets it
        {SHADER_BUILTIN_CONSTS + 2, 10},
        {SHADER_BUILTIN_CONSTS + 5, 11},
        {SHADER_BUILTIN_CONSTS + 7, 12},  // nowhere: c12 keeps its value
    };
    float before[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Written straight into the cache without a device call, so the comparison at the end can tell
    // whether the loader touched c12.
    std::memcpy(context()->vsConstantCache[12], before, 16);
    uint32_t registers[SHADER_BUILTIN_CONSTS];
    for (int round = 0; round < 2; ++round) {
        wrap().calls.clear();
        IDxShaderLoadConstants(context(), map, 4, 3, items, 6, device.data(), registers);
        const auto sent = wrap().CallsOf(D3DWRAP_SET_VS_CONSTANT);
        if (round == 0) {
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].a, 10u);
            EXPECT_EQ(sent[1].a, 11u);
        } else {
            EXPECT_TRUE(sent.empty());  // unchanged values cost nothing
        }
    }
    // A built-in's register is handed back through the array, indexed by constant number, and is
    // not uploaded here. Built-ins absent from the map read 0xFFFFFFFF, including the last one,
    // number 53.
    EXPECT_EQ(registers[3], 0x40004u);
    EXPECT_EQ(registers[0], 0xFFFFFFFFu);
    EXPECT_EQ(registers[53], 0xFFFFFFFFu);
    EXPECT_EQ(context()->vsConstantCache[10][2], 3.0f);
    EXPECT_EQ(context()->vsConstantCache[11][0], 7.0f);
    EXPECT_EQ(std::memcmp(context()->vsConstantCache[12], before, 16), 0);

    // A NaN never equals what was sent, so it always goes out.
    const Item nan[] = {{2, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}}};
    for (int round = 0; round < 2; ++round) {
        wrap().calls.clear();
        // map + 1 is the entry for id 2 alone. With a device count of 0 the null device pointer is
        // acceptable, since the value comes from the item. A bytewise comparison would skip the
        // second round, so this also fixes that values are compared as floats.
        IDxShaderLoadConstants(context(), map + 1, 1, 1, nan, 0, nullptr, registers);
        EXPECT_EQ(wrap().CallsOf(D3DWRAP_SET_VS_CONSTANT).size(), 1u) << round;
    }
}

// The shader cache as the test sees it: one pass-through vertex shader and a
// constant map with a built-in and a material constant.
struct CacheRequest {
    uint32_t dataId, options, fvf, coordCount, maxBones;
};
// Filled by the hook below, one entry per lookup. The test clears it before each case so that
// index 0 is that case's request.
std::vector<CacheRequest> s_requests;
// Created and released by the test; the hook hands it out without adding a reference.
IDirect3DVertexShader9* s_vertexShader;
const uint32_t CACHE_MAP[][2] = {{5, 0x40000}, {SHADER_BUILTIN_CONSTS + 1, 20}};

// Stands in for the shader lookup. It records what was asked for and answers every request with
// the same shader and map, so differing options do not change the shader bound on the device. The
// map is static because the caller receives a pointer to it.
IDirect3DVertexShader9* CacheVertexShader(DxContext*, uint32_t dataId, uint32_t options,
                                          uint32_t fvf, uint32_t coordCount, const uint32_t*,
                                          uint32_t maxBones, const uint32_t (**constMap)[2],
                                          uint32_t* mapCount) {
    s_requests.push_back({dataId, options, fvf, coordCount, maxBones});
    *constMap = CACHE_MAP;
    *mapCount = 2;
    return s_vertexShader;
}

TEST_F(DxDrawTest, TheVertexShaderAndFormatAreSetOnlyWhenTheyChange) {
    // vs_1_1: dcl_position v0; mov oPos, v0.
    static const DWORD CODE[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                 0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    ASSERT_EQ(device()->CreateVertexShader(CODE, &s_vertexShader), D3D_OK);
    const DxShaderTestHooks hooks{CacheVertexShader};
    DxShaderSetTestHooks(&hooks);
    s_requests.clear();
    queries().materials[7].passes = {{DxStageDef{0x10, 0, 16, 0x40, 0, 1, -1, -1, -1},
                                      DxStageDef{0, 0, 24, 0, -1, -1, -1, -1, -1}}};
    // Loads material 7 into the context before it is used, because IDxShaderSetVertexShader
    // asserts that the id lies inside the shader array.
    ASSERT_TRUE(IDxShaderGet(context(), 7)->IsValid());
    queries().deviceConstants = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        uint32_t drawFlags, dirLights, pointLights, haze, height;
        // Expected packing: directional light count in bits 0 to 2, point light count in bits 3 to
        // 5, haze mode in bits 6 and 7, lighting flags from bit 8. Modes are 0 for plain haze, 1
        // for height haze, 2 for none. In the second case 9 directional lights become 9 & 7 = 1,
        // giving 0x900 + 0x10 + 1 = 0x911.
        uint32_t options;
    } cases[] = {
        // lighting flag 1 (the stage uses vertex colour), haze off: mode 2
        {0, 1, 0, 0, 0, 1 << 8 | 2 << 6 | 1},
        {0x800, 9, 2, 1, 0, (1 | 8) << 8 | 0 << 6 | 2 << 3 | 1},  // counts keep three bits
        {0, 0, 8, 1, 1, 1 << 8 | 1 << 6 | 0 << 3},                // height haze
        {0x100, 0, 0, 1, 1, 1 << 8 | 2 << 6},                     // the item opts out of haze
    };
    uint32_t registers[SHADER_BUILTIN_CONSTS];
    for (const auto& c : cases) {
        context()->hazeEnabled = c.haze;
        context()->hazeHeightEnabled = c.height;
        s_requests.clear();
        // 0x142 is D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1. No items are passed, so the material
        // constant has to come from the device constants.
        IDxShaderSetVertexShader(context(), 7, c.drawFlags, 0, 0x142, c.dirLights, c.pointLights,
                                 0, nullptr, registers);
        ASSERT_EQ(s_requests.size(), 1u);
        EXPECT_EQ(s_requests[0].options, c.options) << c.drawFlags;
        EXPECT_EQ(s_requests[0].dataId, 0xFFFFFFFFu);
        EXPECT_EQ(s_requests[0].coordCount, 1u);
        EXPECT_EQ(s_requests[0].fvf, 0x142u);
        EXPECT_EQ(s_requests[0].maxBones, context()->maxBones);
    }
    EXPECT_EQ(registers[5], 0x40000u);
    // Material id 1 is the second vector of the device constants, {5, 6, 7, 8}, and CACHE_MAP
    // places it in c20.
    EXPECT_EQ(context()->vsConstantCache[20][3], 8.0f);  // device constant 1
    // Four draws asked for four different option sets, yet the shader pointer and the format
    // stayed the same, so each was sent to the device once.
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_VERTEX_SHADER).size(), 1u);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_FVF).size(), 1u);
    IDxShaderSetVertexShader(context(), 7, 0, 0, 0x18006, 0, 0, 0, nullptr, registers);
    // This format reaches the device as a vertex declaration instead of through SetFVF.
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_DECLARATION).size(), 1u);
    EXPECT_ASSERTS(IDxShaderSetVertexShader(context(), 900, 0, 0, 0x142, 0, 0, 0, nullptr, registers),
                   "shaderId < context->shaderArray.Count()");

    // The installed hooks are a local variable, so the pointer must be dropped before the function
    // ends. The shader is then unbound from the device and the context's record of shader and
    // format cleared to match, so later draws do not skip a needed call. The release comes last.
    DxShaderSetTestHooks(nullptr);
    device()->SetVertexShader(nullptr);
    context()->currentVertexShader = nullptr;
    context()->currentFvf = 0;
    context()->hazeEnabled = context()->hazeHeightEnabled = 0;
    s_vertexShader->Release();
    s_vertexShader = nullptr;
}

TEST(DxShaderConst, BuiltinNamesFindTheirNumbers) {
    // The position in this list is the constant's number, so the order is part of the check: 7
    // names, then 5 groups of 8, then 7 more, 54 in all. grWorld is number 3 and grBones is 53.
    std::vector<std::string> names = {"grProjection", "grView", "grViewProj", "grWorld",
                                      "grWorldView", "grWorldViewProj", "grLightAmbient"};
    for (const char* group : {"grLightDirDiffuse", "grLightDirDir", "grLightPtDiffuse",
                              "grLightPtPos", "grTexTrans"})
        for (int i = 0; i < 8; ++i)
            names.push_back(group + std::to_string(i));
    for (const char* name : {"grCameraPosition", "grModelColor", "grTime", "grHazeColor",
                             "grHazeHeight", "grHazeParams", "grBones"})
        names.push_back(name);
    ASSERT_EQ(names.size(), size_t(SHADER_BUILTIN_CONSTS));
    for (uint32_t number = 0; number < names.size(); ++number)
        EXPECT_EQ(IDxShaderFindBuiltinConst(names[number].c_str()), number) << names[number];
    // Near misses return SHADER_BUILTIN_CONSTS as the not-found value. They cover an index one
    // past the last, a different case, a bare prefix and a valid name with an extra letter.
    for (const char* other : {"grTexTrans8", "grtime", "gr", "", "zzz", "grBonesX"})
        EXPECT_EQ(IDxShaderFindBuiltinConst(other), uint32_t(SHADER_BUILTIN_CONSTS)) << other;
}

TEST_F(DxDrawTest, MaterialConstantNamesTakeTheLayersIdsAfterTheBuiltins) {
    // A built-in name gives its own number even when the second argument is not 1.
    EXPECT_EQ(IDxShaderConstNumber("grWorld", 4), 3u);
    const uint32_t a = IDxShaderConstNumber("shine", 1);
    const uint32_t b = IDxShaderConstNumber("grUnknown", 1);
    EXPECT_GE(a, uint32_t(SHADER_BUILTIN_CONSTS));
    // The gr prefix alone does not make a built-in. An unknown name gets the next free id, while
    // asking again for a known name returns the id it already has.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(IDxShaderConstNumber("shine", 1), a);
    // The layer keys its ids by name and second argument joined with a slash. The shader code adds
    // the built-in count so the two number ranges cannot overlap.
    EXPECT_EQ(queries().constIds.at("shine/1") + SHADER_BUILTIN_CONSTS, a);
}

TEST_F(DxDrawTest, TheFixedFunctionResetLeavesPlainAlphaBlendedTexturing) {
    // Moves stage 0 to coordinate set 3 first, so the reset has a non-default index to undo.
    static const uint32_t STAGE[] = {1u << D3DTSS_TEXCOORDINDEX, 3};
    IDxShaderApplyStageStates(context(), 0, 2, STAGE);
    IDxShaderResetFixedFunction(context());
    // Bits 19, 20 and 27: source blend, destination blend and blend enable.
    EXPECT_EQ(context()->rsSetMask[0], 0x08180000u);
    EXPECT_EQ(context()->rsValue[D3DRS_SRCBLEND], uint32_t(D3DBLEND_SRCALPHA));
    // Bits 5 and 6 are the magnification and minification filters. The stage mask on the next line
    // has bits 1 to 5, from the colour operation to the first alpha argument. Bit 11, the
    // coordinate index, is absent because it went back to its default.
    EXPECT_EQ(context()->samplerSetMask[0], 0x60u);
    EXPECT_EQ(context()->stageSetMask[0], 0x3Eu);
    EXPECT_EQ(context()->stageValue[0][D3DTSS_COLORARG2], uint32_t(D3DTA_DIFFUSE));
    bool indexReset = false;
    // The reset sends other stage states too, so the log is searched for the one call that puts
    // stage 0 back on coordinate set 0.
    for (const auto& c : wrap().CallsOf(D3DWRAP_SET_STAGE_STATE))
        indexReset |= c.a == 0 && c.b == D3DTSS_TEXCOORDINDEX && c.c == 0;
    EXPECT_TRUE(indexReset);
}

TEST_F(DxDrawTest, AnAlphaBlendingBlockGivesExactlyTheBlendedColours) {
    for (const DxRasterScene& scene : DX_RASTER_SCENES) {
        if (scene.kind != 1)
            continue;
        BeginFrame(scene.background);
        // 0x12 is bits 1 and 4, the colour and alpha operations. Both pass on their second
        // argument unchanged, so nothing is multiplied in before the blend.
        static const uint32_t STAGE[] = {0x12, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2};
        IDxShaderApplyStageStates(context(), 0, 3, STAGE);
        static const uint32_t BLEND[] = {0x08580000, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                         D3DCULL_NONE, 1};
        IDxShaderApplyRenderStates(context(), 6, BLEND);
        DrawVertices(scene.vertices, scene.vertexCount, scene.fvf);
        // An empty string means the picture matched; otherwise the returned text appears in the
        // failure together with the scene's name.
        EXPECT_EQ(CompareWithScene(scene), "") << scene.name;
    }
}

}  // namespace
