// Vertex formats: the mapping of the graphics layer's format word, the
// declarations of extended codes, and triangles drawn in two formats landing
// where the reference rasteriser puts them.
#include "engine/gr/dx9/dx9_draw_test.h"

namespace {

constexpr const char* TANGENT_FRAME_ALONE =
    "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))";

TEST(DxFvf, GraphicsFormatsMapToExtendedCodes) {
    const struct {
        uint32_t gr;
        uint32_t code;
        uint32_t size;
    } cases[] = {
        {0x1, 0x2, 12},
        {0x109, 0x142, 24},        // position, diffuse, one coordinate set
        {0x10D, 0x152, 36},        // with a normal
        {0x13, 0x18006, 28},       // position, group, tangent
        {0x41, 0x40002, 24},       // packed frame
        {0x3F, 0x38056, 56},       // everything but the packed frame
        {0x7F01, 0x702, 12 + 56},  // seven sets: the highest bit decides
        {0x8001, 0x802, 12 + 64},
        {0x4B, 0x48046, 12 + 4 + 4 + 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DxFvfFromGr(c.gr), c.code) << std::hex << c.gr;
        EXPECT_EQ(DxFvfVertexSize(c.code), c.size) << std::hex << c.gr;
    }
}

TEST(DxFvf, UnknownBitsAndAPackedFrameBesideANormalAreCallerFaults) {
    EXPECT_ASSERTS(DxFvfFromGr(0x80), "currFlag");
    EXPECT_ASSERTS(DxFvfFromGr(0x2), "currFlag");  // a group without a position
    EXPECT_ASSERTS(DxFvfFromGr(0x45), "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    EXPECT_ASSERTS(DxFvfFromGr(0x61), "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    D3DVERTEXELEMENT9 elements[DX_FVF_MAX_ELEMENTS];
    EXPECT_ASSERTS(DxFvfElements(0x40012, elements), TANGENT_FRAME_ALONE);
}

struct ExpectedElement {
    WORD offset;
    BYTE type;
    BYTE usage;
    BYTE index;
};

void ExpectElements(uint32_t fvf, std::vector<ExpectedElement> expected) {
    D3DVERTEXELEMENT9 elements[DX_FVF_MAX_ELEMENTS];
    const uint32_t count = DxFvfElements(fvf, elements);
    ASSERT_EQ(count, expected.size() + 1) << std::hex << fvf;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(elements[i].Stream, 0) << i;
        EXPECT_EQ(elements[i].Offset, expected[i].offset) << std::hex << fvf << " element " << i;
        EXPECT_EQ(elements[i].Type, expected[i].type) << std::hex << fvf << " element " << i;
        EXPECT_EQ(elements[i].Usage, expected[i].usage) << std::hex << fvf << " element " << i;
        EXPECT_EQ(elements[i].UsageIndex, expected[i].index) << std::hex << fvf << " element " << i;
    }
    EXPECT_EQ(elements[count - 1].Stream, 0xFF);  // the end mark
    EXPECT_EQ(elements[count - 1].Type, D3DDECLTYPE_UNUSED);
}

TEST(DxFvf, DeclarationsHoldTheElementsAtTheConvertersOffsets) {
    // Position, blend index, tangent: 28 bytes.
    ExpectElements(0x18006, {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
                             {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0}});
    // Three packed frame colours after the position.
    ExpectElements(0x40002, {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
                             {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0},
                             {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0}});
    // Everything: the diffuse colour lies after the normal, where the
    // vertex conversion writes it; two coordinate sets at the end.
    ExpectElements(0x38256, {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
                             {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                             {28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                             {32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
                             {44, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
                             {56, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                             {64, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}});
    EXPECT_EQ(DxFvfVertexSize(0x38256), 72u);
}

TEST_F(DxDrawTest, PlainCodesGoToSetFvfAndExtendedOnesGetOneDeclarationEach) {
    DxFvfSet(context(), 0x152);
    DxFvfSet(context(), 0x18006);
    DxFvfSet(context(), 0x40002);
    DxFvfSet(context(), 0x18006);  // the same code again: no second declaration
    DxFvfSet(context(), 0x40002);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_FVF).size(), 1u);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_FVF)[0].a, 0x152u);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_CREATE_DECLARATION).size(), 2u);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_DECLARATION).size(), 4u);
    EXPECT_EQ(DxFvfDeclarationCount(context()), 2u);
    EXPECT_ASSERTS(DxFvfSet(context(), 0x40012), TANGENT_FRAME_ALONE);

    // Teardown releases them; the next use builds the declaration again.
    DxFvfReleaseDeclarations(context());
    EXPECT_EQ(DxFvfDeclarationCount(context()), 0u);
    DxFvfSet(context(), 0x18006);
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_CREATE_DECLARATION).size(), 3u);
}

TEST_F(DxDrawTest, TrianglesInBothFormatsLandWhereTheReferenceRasteriserSays) {
    for (const DxRasterScene& scene : DX_RASTER_SCENES) {
        if (scene.kind != 0)
            continue;
        BeginFrame(scene.background);
        static const uint32_t STAGE[] = {0x12, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2};
        IDxShaderApplyStageStates(context(), 0, 3, STAGE);
        IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
        wrap().calls.clear();
        DrawVertices(scene.vertices, scene.vertexCount, scene.fvf);
        const auto formats = wrap().CallsOf(vhtest::D3DWRAP_SET_FVF);
        ASSERT_EQ(formats.size(), 1u) << scene.name;
        EXPECT_EQ(formats[0].a, DxFvfFromGr(scene.fvf)) << scene.name;
        EXPECT_EQ(CompareWithScene(scene), "") << scene.name;
    }
}

}  // namespace
