// Fixed-function materials: the words and blocks a pass becomes, the retry
// with fewer stages and its floor, the material commands, and textured
// passes drawn through the stages giving the reference image exactly.
#include "engine/gr/dx9/dx9_draw_test.h"

namespace {

// Seven F's make the largest positive int32_t. As a texture transform it passes into the words
// unchanged, while the coordinate set and texture slot of a closing record come out as 0xFFFFFFFF.
constexpr int32_t DXSTAGE_END = 0x7FFFFFFF;  // what the layer writes in closing records

// Builds one texture stage record. slot becomes the texture slot word and texArray the coordinate
// word: the anisotropic case below passes 1 and 2 and expects coordinate word 2. The default
// texTransform of -1 shows up in the words as 0xFFFFFFFF, meaning no transform.
DxStageDef DxstageStage(uint32_t args, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags = 0,
                 int32_t slot = 0, int32_t texArray = 0, int32_t texTransform = -1) {
    return DxStageDef{args, colorOp, alphaOp, texFlags, slot, texArray, texTransform, -1, -1};
}

// Builds the record that ends a pass. It carries the pass operation in the field where a stage
// keeps its colour operation, and that value becomes word 0 of the pass. The record counts towards
// the stage count, so one texture stage plus this gives 2.
DxStageDef DxstageClosing(uint32_t passOp, uint32_t texFlags = 0) {
    return DxStageDef{uint32_t(DXSTAGE_END), passOp, 24, texFlags, -1, DXSTAGE_END, DXSTAGE_END, -1, -1};
}

// Copies the words of one pass into a vector so they can be compared whole or in slices. A pass
// without words gives an empty vector, so callers that slice the result check it or the stage
// count first. stageCount receives the number of definitions, closing record included.
std::vector<uint32_t> Words(const CDxShader* shader, uint32_t pass, uint32_t* stageCount) {
    uint32_t count = 0;
    const uint32_t* words = DxShaderStageWords(shader, pass, &count, stageCount);
    return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>();
}

TEST_F(DxDrawTest, AOneTexturePassWithOperationZeroHasTwoDefinitions) {
    queries().materials[3].passes = {{DxstageStage(0x401, 0, 16), DxstageClosing(0)}};
    CDxShader* shader = IDxShaderGet(context(), 3);
    ASSERT_EQ(shader->GetPassCount(), 1u);
    uint32_t n = 0;
    // The layout is three header words, then one coordinate, one slot and one transform per
    // definition, then a stage and a sampler block for each definition, and the render states
    // last. A block is a mask followed by one value per set bit, lowest bit first: 0x1A has bits
    // 1, 3 and 4, which are D3DTSS_COLOROP, D3DTSS_COLORARG2 and D3DTSS_ALPHAOP. The render-state
    // block has two mask words, the second for states from 32 up.
    const std::vector<uint32_t> expected = {
        0, 0, 0,                        // pass operation, pass flags, lighting
        0, 0xFFFFFFFFu,                 // coordinates: set 0, none for the closing record
        0, 0xFFFFFFFFu,                 // texture slots
        0xFFFFFFFFu, uint32_t(DXSTAGE_END),     // texture transforms
        0x1A, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,  // stage 0
        0xE0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT,         // sampler 0
        0, 0,                           // stage 1 and sampler 1: their defaults
        1u << D3DRS_CULLMODE, 1u << (D3DRS_STENCILPASS - 32), D3DCULL_NONE, D3DSTENCILOP_REPLACE,
    };
    EXPECT_EQ(Words(shader, 0, &n), expected);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(queries().marks.size(), 1u);
    EXPECT_EQ(queries().marks[0].type, uint32_t(DDI_ID_MATERIAL_SHADER));
    EXPECT_EQ(queries().marks[0].id, 3u);

    uint32_t dataId, lighting, coordCount;
    const uint32_t* coords;
    // The vertex shader side sees one coordinate set although the pass has two definitions, since
    // the closing record's 0xFFFFFFFF is not counted.
    shader->GetVertexShaderInfo(0, &dataId, &lighting, &coordCount, &coords);
    EXPECT_EQ(dataId, 0xFFFFFFFFu);
    EXPECT_EQ(coordCount, 1u);
    EXPECT_EQ(coords[0], 0u);

    // Applied after a pass that used stage 1, the empty blocks return it to
    // its defaults: colour operation disabled.
    static const uint32_t STAGE1[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1),
                                      D3DTOP_ADD, D3DTA_TFACTOR};
    // Three words are passed: the mask 0x6 for states 1 and 2, then their two values. This makes
    // exactly two states of stage 1 differ from their defaults before the pass begins.
    IDxShaderApplyStageStates(context(), 1, 3, STAGE1);
    // Forget the calls made by the setup, so that what is counted below comes from beginning the
    // pass.
    wrap().calls.clear();
    DxPassInfo info{};
    uint32_t last = 0;
    EXPECT_EQ(IDxShaderBeginPass(context(), 3, 0, &info, &last), 1u);
    // The material has a single pass, so pass 0 is also reported as the last one.
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(info.samplerCount, 1u);
    EXPECT_EQ(info.coordCount, 1u);
    EXPECT_EQ(info.textureSlots[0], 0);
    EXPECT_EQ(info.passFlags, 0u);
    EXPECT_EQ(info.psConstMap, nullptr);
    uint32_t stage1Calls = 0;
    for (const auto& c : wrap().CallsOf(vhtest::D3DWRAP_SET_STAGE_STATE)) {
        if (c.a == 1) {
            ++stage1Calls;
            if (c.b == D3DTSS_COLOROP) {
                EXPECT_EQ(c.c, uint32_t(D3DTOP_DISABLE));
            }
        }
    }
    // Only the colour operation and first colour argument were changed above, so only those two
    // are sent back. States already at their defaults cost no device call.
    EXPECT_EQ(stage1Calls, 2u);
    // Applying it again changes nothing.
    wrap().calls.clear();
    EXPECT_EQ(IDxShaderBeginPass(context(), 3, 0, &info, &last), 1u);
    EXPECT_TRUE(wrap().calls.empty());

    EXPECT_EQ(Exec(DdiCmdValidateMaterial{{sizeof(DdiCmdValidateMaterial), DDI_CMD_VALIDATE_MATERIAL}, 3}),
              DX_OK);
    EXPECT_EQ(Exec(DdiCmdDestroyId{{sizeof(DdiCmdDestroyId), DDI_CMD_DESTROY_ID},
                                   DDI_ID_MATERIAL_SHADER, 3}),
              DX_OK);
    // Destroying the id must clear both places that refer to the material, the array entry and the
    // list; this was the only material, so the list ends up empty.
    EXPECT_EQ(context()->shaderArray[3], nullptr);
    EXPECT_EQ(context()->shaderList->Head(), nullptr);
}

TEST_F(DxDrawTest, StageDefinitionsBecomeBlocksWithoutTheirDefaults) {
    context()->info.devCaps |= 0x2 | 0x8;  // anisotropic filtering, up to 16
    // Each case gives one stage and the blocks expected for it. A value equal to the state's
    // default is left out of the block, which is why "only defaults" gives a bare mask of 0. The
    // sampler block still holds 0xE0 there, because its three filter states differ from the
    // Direct3D defaults or are written regardless. In the anisotropic case 0x5E0 adds bits 8 and
    // 10: a mip bias of 0xBF000000, the float -0.5, and a maximum anisotropy of 16.
    const struct {
        const char* name;
        DxStageDef stage;
        std::vector<uint32_t> stageBlock;
        std::vector<uint32_t> samplerBlock;
        uint32_t coord;
    } cases[] = {
        {"only defaults", DxstageStage(0x3, 13, 0), {0}, {0xE0, 2, 2, 1}, 0},
        {"complemented modulate",
         DxstageStage(0x1, 15, 16),
         {0x14, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTOP_SELECTARG2},
         {0xE0, 2, 2, 1},
         0},
        {"complement flag cancels the table's",
         DxstageStage(0x41, 15, 16),
         {0x10, D3DTOP_SELECTARG2},
         {0xE0, 2, 2, 1},
         0},
        {"swapped arguments: texture factor and complemented diffuse",
         DxstageStage(0x1406, 19, 0, 0, -1, 0),
         {0xE, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTA_TFACTOR},
         {0xE0, 2, 2, 1},
         0xFFFFFFFFu},
        {"projected generated coordinates, clamped",
         DxstageStage(0x401, 0, 16, 0x1000 | 0x80 | 0x100 | DDI_TEXFLAG_PROCEDURAL_3D, 0, -1),
         {0x100001A, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTTFF_PROJECTED},
         {0xE6, 3, 3, 2, 2, 1},
         0x2C | 0x100 | 0x200},
        {"anisotropic with a mip bias",
         DxstageStage(0x401, 0, 16, 0x2000 | 0x8000 | 0x20000, 1, 2),
         {0x1A, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG2},
         {0x5E0, 2, 3, 2, 0xBF000000u, 16},
         2},
        {"a 3-D transform of the reflection",
         DxstageStage(0x401, 0, 16, 0x800000 | DDI_TEXFLAG_PROCEDURAL_3D | 0x10000 | 0x4000, 0, -3, 2),
         {0x1A, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG2},
         {0x1E0, 2, 2, 1, 0x3F000000u},
         0x2028 | 0x10000},
    };
    uint32_t id = 20;
    for (const auto& c : cases) {
        queries().materials[id].passes = {{c.stage, DxstageClosing(0)}};
        CDxShader* shader = IDxShaderGet(context(), id);
        uint32_t n = 0;
        const std::vector<uint32_t> words = Words(shader, 0, &n);
        ASSERT_EQ(n, 2u) << c.name;
        // Word 3 is the first after the header, the coordinate word of stage 0. The case with slot
        // -1 expects 0xFFFFFFFF here even though its texArray is 0: a stage without a texture has
        // no coordinates.
        EXPECT_EQ(words[3], c.coord) << c.name;
        // Skips the header and the three per-definition lists: with n = 2 the blocks start at word
        // 3 + 3 * 2 = 9.
        const size_t stageAt = 3 + 3 * n;
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + stageAt,
                                        words.begin() + stageAt + c.stageBlock.size()),
                  c.stageBlock)
            << c.name;
        // Stage 0's sampler block follows its stage block directly, so its position depends on
        // that block's length. For 0x1A, one mask and three values, it starts at word 9 + 4 = 13.
        const size_t samplerAt = stageAt + c.stageBlock.size();
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + samplerAt,
                                        words.begin() + samplerAt + c.samplerBlock.size()),
                  c.samplerBlock)
            << c.name;
        ++id;
    }
    context()->info.devCaps &= ~uint32_t(0x2 | 0x8);
}

TEST_F(DxDrawTest, PassOperationsAndMaterialFlagsMakeTheRenderStateBlock) {
    // In the first case 0x0B008000 has bits 15, 24, 25 and 27: alpha test on, reference 127,
    // comparison D3DCMP_LESSEQUAL and blending on. Bit 23 of the second mask is state 32 + 23 =
    // 55, D3DRS_STENCILPASS. The last case sets bit 24 there instead, D3DRS_STENCILFUNC. Values
    // follow in state order, so adding a state means inserting its value at the matching place.
    const struct {
        uint32_t passOp;
        uint32_t stageFlags;
        uint32_t materialFlags;
        uint32_t closingFlags;
        std::vector<uint32_t> block;
        uint32_t passFlags;
    } cases[] = {
        {2, 0, 0x4, 0, {0x0B008000, 0x800000, 1, 127, D3DCMP_LESSEQUAL, 1, D3DSTENCILOP_REPLACE}, 0},
        {8, 0x40000, 0x8 | 0x40, 0x400000,
         {0x0B588100, 0x800000, D3DFILL_WIREFRAME, 1, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA,
          D3DCULL_CW, 63, D3DCMP_LESSEQUAL, 1, D3DSTENCILOP_REPLACE},
         0x8},
        {5, 0, 0x800000 | 0x20, 0,
         {0x0A508000, 0x800000, 1, D3DBLEND_SRCALPHA, D3DCULL_NONE, D3DCMP_GREATEREQUAL, 1,
          D3DSTENCILOP_INCRSAT},
         0x4},
        {14, 0, 0x2000000, 0,
         {0x08580000, 0x1000000, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DCULL_NONE, 1,
          D3DCMP_LESS},
         0},
    };
    uint32_t id = 40;
    for (const auto& c : cases) {
        queries().materials[id].flags = c.materialFlags;
        queries().materials[id].passes = {
            {DxstageStage(0x3, 0, 0, c.stageFlags), DxstageClosing(c.passOp, c.closingFlags)}};
        CDxShader* shader = IDxShaderGet(context(), id);
        uint32_t n = 0;
        const std::vector<uint32_t> words = Words(shader, 0, &n);
        ASSERT_FALSE(words.empty()) << c.passOp;
        EXPECT_EQ(words[1], c.passFlags) << c.passOp;
        // The render states are the last block of a pass, so comparing the tail needs no offset,
        // whatever the length of the stage blocks before it.
        EXPECT_EQ(std::vector<uint32_t>(words.end() - c.block.size(), words.end()), c.block)
            << c.passOp;
        ++id;
    }
}

TEST_F(DxDrawTest, APassTheDeviceCannotDoIsAskedForWithFewerStagesDownToTwo) {
    // The first request allows one definition per texture stage plus the closing record, with a
    // ceiling of 7.
    const uint32_t budget = std::min<uint32_t>(context()->info.textureStages + 1, 7);
    // With at least 3, the two-stage pass of material 61 fits the first request, and its retry
    // with 2 is a different number.
    ASSERT_GE(budget, 3u);
    // Operation 1 has no Direct3D equivalent: the pass never builds.
    const struct {
        uint32_t id;
        std::vector<DxStageDef> pass;
        std::vector<uint32_t> budgets;
    } cases[] = {
        {60, {DxstageStage(0x401, 1, 16), DxstageClosing(0)}, {budget}},
        {61, {DxstageStage(0x401, 0, 16), DxstageStage(0x401, 1, 16), DxstageClosing(0)}, {budget, 2}},
        {62, {DxstageStage(0x401, 0, 1), DxstageClosing(0)}, {budget}},  // the alpha operation likewise
        {63, {DxstageStage(0x401, 24, 16), DxstageClosing(0)}, {budget}},  // no such operation
        {64, {DxstageStage(0x401, 0, 16), DxstageClosing(24)}, {budget}},  // no such pass operation
    };
    for (const auto& c : cases) {
        // Start an empty record for each case, so the budgets compared below belong to this
        // material alone.
        queries().passQueries.clear();
        queries().materials[c.id].passes = {c.pass};
        CDxShader* shader = IDxShaderGet(context(), c.id);
        EXPECT_EQ(shader->GetPassCount(), 0u) << c.id;
        EXPECT_EQ(shader->IsValid(), 0u) << c.id;
        std::vector<uint32_t> budgets;
        for (const auto& q : queries().passQueries)
            budgets.push_back(q.budget);
        // A two-definition pass is already at the floor and is asked for once. Material 61 has
        // three definitions, so after its second stage fails it is asked for again with 2.
        EXPECT_EQ(budgets, c.budgets) << c.id;
        EXPECT_EQ(Exec(DdiCmdValidateMaterial{{sizeof(DdiCmdValidateMaterial),
                                               DDI_CMD_VALIDATE_MATERIAL},
                                              c.id}),
                  DX_UNSUPPORTED)
            << c.id;
        DxPassInfo info{};
        uint32_t last = 0;
        EXPECT_EQ(IDxShaderBeginPass(context(), c.id, 0, &info, &last), 0u) << c.id;
    }

    // A layer that answers any budget: a pass that never builds stops at
    // two definitions (one texture stage) and leaves the material invalid;
    // one whose second stage fails builds with the first alone.
    queries().passQueries.clear();
    queries().materials[65].spreads = true;
    queries().materials[65].passes = {{DxstageStage(0x401, 1, 16), DxstageClosing(0)}};
    EXPECT_FALSE(IDxShaderGet(context(), 65)->IsValid());
    queries().materials[66].spreads = true;
    queries().materials[66].passes = {{DxstageStage(0x401, 13, 16), DxstageStage(0x401, 1, 16), DxstageClosing(3)}};
    CDxShader* spread = IDxShaderGet(context(), 66);
    EXPECT_TRUE(spread->IsValid());
    uint32_t n = 0;
    // The pass operation still comes from the closing record after the second stage is dropped, so
    // word 0 stays 3.
    EXPECT_EQ(Words(spread, 0, &n)[0], 3u);
    EXPECT_EQ(n, 2u);
    std::vector<uint32_t> budgets;
    for (const auto& q : queries().passQueries)
        budgets.push_back(q.budget);
    // The first entry belongs to material 65, which stops at once because it has two definitions.
    // The other two are material 66: the full budget, then 2.
    EXPECT_EQ(budgets, (std::vector<uint32_t>{budget, budget, 2}));

    // Bump mapping switched off fails the stage the same way.
    context()->info.compatFlags |= DX_COMPAT_NO_BUMP_MAPPING;
    queries().materials[70].passes = {{DxstageStage(0x401, 23, 16), DxstageClosing(0)}};
    EXPECT_FALSE(IDxShaderGet(context(), 70)->IsValid());
    context()->info.compatFlags &= ~DX_COMPAT_NO_BUMP_MAPPING;
    // The same definition under a fresh id now builds, which shows that the compatibility flag
    // alone made material 70 fail.
    queries().materials[71].passes = {{DxstageStage(0x401, 23, 16), DxstageClosing(0)}};
    EXPECT_TRUE(IDxShaderGet(context(), 71)->IsValid());
}

TEST_F(DxDrawTest, PassesBuildInTurnUntilTheLastAndLaterPassesCompareEqualDepth) {
    queries().materials[80].flags = 0x4000000;
    queries().materials[80].passes = {
        {DxstageStage(0x401, 13, 16), DxstageClosing(0)},
        {DxstageStage(0x3, 0, 0, 0, 1, 1), DxstageClosing(7)},
        {DxstageStage(0x3, 0, 0, 0x80000, 2, 0), DxstageClosing(3)},
    };
    CDxShader* shader = IDxShaderGet(context(), 80);
    ASSERT_EQ(shader->GetPassCount(), 3u);
    uint32_t n = 0;
    EXPECT_EQ(Words(shader, 0, &n)[1], 0u);
    // Pass flag 0x10 marks the equal depth comparison. The first pass does not get it, as no
    // earlier pass has laid down depth for it to match.
    EXPECT_EQ(Words(shader, 1, &n)[1], 0x10u);
    EXPECT_EQ(Words(shader, 2, &n)[1], 0u);  // a textured stage with 0x80000 opts out
    EXPECT_EQ(Words(shader, 1, &n)[0], 7u);
    // One request per pass: nothing is asked for beyond the last pass. The material is also marked
    // once, not once for each pass.
    EXPECT_EQ(queries().passQueries.size(), 3u);
    EXPECT_EQ(queries().marks.size(), 1u);
    DxPassInfo info{};
    uint32_t last = 0;
    EXPECT_EQ(IDxShaderBeginPass(context(), 80, 1, &info, &last), 1u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(info.textureSlots[0], 1);
    EXPECT_EQ(info.coords[0], 1u);
    EXPECT_EQ(IDxShaderBeginPass(context(), 80, 2, &info, &last), 1u);
    EXPECT_EQ(last, 1u);
}

TEST_F(DxDrawTest, HazeSetsTheFogColourOfThePassOperation) {
    context()->hazeEnabled = 1;
    context()->hazeColorArgb = 0xFF102030;
    // Each pass's colour reaches the device and stays there through the
    // pass's own blocks.
    const struct {
        // Operation 14 blends with D3DBLEND_DESTCOLOR and D3DBLEND_SRCCOLOR, which doubles the
        // product of the two colours. Fog of 0x7F is 127/255, and twice that is about 0.996, so a
        // fully fogged pixel leaves the picture almost as it was. Operations 7 and 0 take the haze
        // colour itself.
        uint32_t passOp;
        uint32_t fog;
    } cases[] = {{3, 0}, {13, 0xFFFFFFFF}, {14, 0xFF7F7F7F}, {7, 0xFF102030}, {0, 0xFF102030}};
    uint32_t id = 90;
    for (const auto& c : cases) {
        queries().materials[id].passes = {{DxstageStage(0x3, 0, 0), DxstageClosing(c.passOp)}};
        DxPassInfo info{};
        uint32_t last = 0;
        ASSERT_EQ(IDxShaderBeginPass(context(), id, 0, &info, &last), 1u);
        EXPECT_EQ(context()->rsValue[D3DRS_FOGCOLOR], c.fog) << c.passOp;
        // Keeps the last fog colour in the call log, so a later write by the pass's own blocks
        // would show. The log runs on across the cases: operations 7 and 0 share a colour, and an
        // unchanged state need not be sent again.
        uint32_t sent = 0;
        for (const auto& call : wrap().CallsOf(vhtest::D3DWRAP_SET_RENDER_STATE)) {
            if (call.a == D3DRS_FOGCOLOR)
                sent = call.b;
        }
        EXPECT_EQ(sent, c.fog) << c.passOp;
        ++id;
    }
}

TEST_F(DxDrawTest, TexturedPassesGiveTheReferenceColoursExactly) {
    uint32_t id = 100;
    for (const DxRasterScene& scene : DX_RASTER_SCENES) {
        // Only scenes of kind 2 are drawn here; the id advances only for those.
        if (scene.kind != 2)
            continue;
        queries().materials[id].passes = {
            {DxstageStage(scene.argFlags, scene.colorOp, scene.alphaOp, scene.texFlags),
             DxstageClosing(scene.passOp)}};
        IDirect3DTexture9* texture = MakeTexture(scene.texels, scene.texWidth, scene.texHeight);
        ASSERT_TRUE(texture) << scene.name;
        BeginFrame(scene.background);
        DxPassInfo info{};
        uint32_t last = 0;
        ASSERT_EQ(IDxShaderBeginPass(context(), id, 0, &info, &last), 1u) << scene.name;
        ASSERT_EQ(info.samplerCount, 1u);
        // Beginning the pass reports which texture slots it needs, and the test binds the texture
        // itself, to sampler 0, the only one in use.
        device()->SetTexture(0, texture);
        DrawVertices(scene.vertices, scene.vertexCount, scene.fvf);
        // Unbind before releasing, since the device holds its own reference to a bound texture and
        // would carry it into the next scene.
        device()->SetTexture(0, nullptr);
        texture->Release();
        // An empty string means the frame matches the reference; otherwise the text returned
        // appears in the failure.
        EXPECT_EQ(CompareWithScene(scene), "") << scene.name;
        ++id;
    }
}

}  // namespace
