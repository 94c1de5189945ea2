// The vertex-shader generator's tokens. The first case is checked word by
// word against tokens assembled by hand; the others through a small reader
// (checked by that first case) that prints the tokens as shader assembly, so
// that each case's expected program can be read as a table.
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9_draw_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

std::string Mask(uint32_t token) {
    const uint32_t mask = (token >> 16) & 15;
    if (mask == 15)
        return "";
    std::string text = ".";
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & (1u << c))
            text += "xyzw"[c];
    return text;
}

std::string Swizzle(uint32_t token) {
    const uint32_t swizzle = (token >> 16) & 0xFF;
    if (swizzle == 0xE4)
        return "";
    const uint32_t c[4] = {swizzle & 3, (swizzle >> 2) & 3, (swizzle >> 4) & 3, (swizzle >> 6) & 3};
    std::string text = ".";
    if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
        return text + "xyzw"[c[0]];
    for (uint32_t k : c)
        text += "xyzw"[k];
    return text;
}

std::string Register(uint32_t token) {
    const uint32_t type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    const uint32_t number = token & 0x7FF;
    switch (type) {
        case 0:
            return "r" + std::to_string(number);
        case 1:
            return "v" + std::to_string(number);
        case 2:
            if (token & 0x2000)
                return "c[a0.x+" + std::to_string(number) + "]";
            return "c" + std::to_string(number);
        case 3:
            return "a" + std::to_string(number);
        case 4:
            return number == 0 ? "oPos" : number == 1 ? "oFog" : "oPts";
        case 5:
            return "oD" + std::to_string(number);
        case 6:
            return "oT" + std::to_string(number);
        default:
            return "?" + std::to_string(type);
    }
}

std::string Number(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

// One line per instruction; "?" marks what the reader does not know.
std::vector<std::string> Disassemble(const std::vector<uint32_t>& tokens) {
    struct Op {
        uint32_t code;
        const char* name;
        uint32_t sources;
    };
    static const Op OPS[] = {{1, "mov", 1},  {2, "add", 2},  {4, "mad", 3},  {5, "mul", 2},
                             {6, "rcp", 1},  {7, "rsq", 1},  {8, "dp3", 2},  {9, "dp4", 2},
                             {10, "min", 2}, {11, "max", 2}, {12, "slt", 2}, {20, "m4x4", 2},
                             {21, "m4x3", 2}, {23, "m3x3", 2}};
    static const char* const USAGES[] = {"position", "blendweight", "blendindices", "normal",
                                         "psize",    "texcoord",    "tangent",      "binormal",
                                         "tessfactor", "positiont", "color"};
    std::vector<std::string> lines;
    if (tokens.empty())
        return lines;
    char version[32];
    std::snprintf(version, sizeof(version), "vs_%u_%u", (tokens[0] >> 8) & 0xFF, tokens[0] & 0xFF);
    lines.push_back(version);
    size_t i = 1;
    while (i < tokens.size()) {
        const uint32_t code = tokens[i++];
        if (code == 0xFFFF) {
            lines.push_back("end");
            break;
        }
        if (code == 31 && i + 2 <= tokens.size()) {
            const uint32_t usage = tokens[i] & 31;
            const uint32_t index = (tokens[i] >> 16) & 15;
            std::string line = std::string("dcl_") + (usage <= 10 ? USAGES[usage] : "?");
            if (index)
                line += std::to_string(index);
            lines.push_back(line + " " + Register(tokens[i + 1]) + Mask(tokens[i + 1]));
            i += 2;
            continue;
        }
        if (code == 81 && i + 5 <= tokens.size()) {
            std::string line = "def " + Register(tokens[i]);
            for (uint32_t k = 1; k <= 4; ++k)
                line += ", " + Number(tokens[i + k]);
            lines.push_back(line);
            i += 5;
            continue;
        }
        const Op* op = nullptr;
        for (const Op& o : OPS)
            if (o.code == code)
                op = &o;
        if (!op || i + 1 + op->sources > tokens.size()) {
            lines.push_back("? " + std::to_string(code));
            break;
        }
        std::string line = std::string(op->name) + " " + Register(tokens[i]) + Mask(tokens[i]);
        for (uint32_t k = 1; k <= op->sources; ++k) {
            const uint32_t s = tokens[i + k];
            line += ", ";
            if (s & 0x01000000)
                line += "-";
            line += Register(s) + Swizzle(s);
        }
        lines.push_back(line);
        i += 1 + op->sources;
    }
    return lines;
}

using Lines = std::vector<std::string>;
using Pairs = std::vector<uint32_t>;

struct Generated {
    bool ok;
    Lines lines;
    Pairs bindings;
    std::vector<uint32_t> tokens;
};

Generated Generate(uint32_t key, uint32_t fvf, std::vector<uint32_t> coords, uint32_t bones = 0) {
    Generated g;
    g.ok = DxShaderGenerate(g.tokens, g.bindings, key, fvf, uint32_t(coords.size()),
                            coords.data(), bones);
    g.lines = Disassemble(g.tokens);
    return g;
}

constexpr uint32_t NO_HAZE = 0x80;

TEST(DxShaderGen, UnlitPositionOnlyIsTheHandAssembledShader) {
    const Generated g = Generate(NO_HAZE, 0x2, {});
    EXPECT_TRUE(g.ok);
    // version; dcl_position v0; m4x4 oPos, v0, c0; end.
    const std::vector<uint32_t> expected = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                            0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,
                                            0x0000FFFF};
    EXPECT_EQ(g.tokens, expected);
    EXPECT_EQ(g.bindings, (Pairs{5, 0 | 4u << 16}));
    EXPECT_EQ(g.lines, (Lines{"vs_1_1", "dcl_position v0", "m4x4 oPos, v0, c0", "end"}));
}

// Texture-coordinate words over a format with one vertex set and no haze.
TEST(DxShaderGen, TextureCoordinateWordsGiveTheirPrograms) {
    struct Case {
        uint32_t coord;
        uint32_t fvf;
        Lines body;  // after the position's declarations
        Pairs bindings;
    };
    const Case CASES[] = {
        {0x00, 0x102, {"dcl_texcoord v7", "m4x4 oPos, v0, c0", "mov oT0.xy, v7", "end"},
         {5, 4u << 16}},
        // A set the format lacks, and a vertex set in view space (a plain copy).
        {0x01, 0x102,
         {"def c4, 0, 0, 0, 0", "dcl_texcoord v7", "m4x4 oPos, v0, c0", "mov oT0.xy, c4.x", "end"},
         {5, 4u << 16}},
        {0x20, 0x102, {"dcl_texcoord v7", "m4x4 oPos, v0, c0", "mov oT0.xy, v7", "end"},
         {5, 4u << 16}},
        // The eye vector in world space: two components, then three.
        {0x38, 0x102,
         {"def c8, 1, 0, 0, 0", "dcl_texcoord v7", "m4x4 oPos, v0, c0", "m4x3 r0.xyz, v0, c4",
          "mov r0.w, c8.x", "add r1.xyz, c7, -r0", "dp3 r1.w, r1, r1", "rsq r1.w, r1.w",
          "mul r1.xyz, r1, r1.w", "mov oT0.xy, r1", "end"},
         {5, 4u << 16, 3, 4 | 3u << 16, 47, 7 | 1u << 16}},
        {0x238, 0x102,
         {"def c8, 1, 0, 0, 0", "dcl_texcoord v7", "m4x4 oPos, v0, c0", "m4x3 r0.xyz, v0, c4",
          "mov r0.w, c8.x", "add r1.xyz, c7, -r0", "dp3 r1.w, r1, r1", "rsq r1.w, r1.w",
          "mul r1.xyz, r1, r1.w", "mov oT0.xyz, r1", "end"},
         {5, 4u << 16, 3, 4 | 3u << 16, 47, 7 | 1u << 16}},
        // The camera-to-vertex direction reflected about the world normal.
        {0x2238, 0x112,
         {"def c8, 1, 0, 0, 0", "dcl_normal v2", "dcl_texcoord v7", "m4x4 oPos, v0, c0",
          "m4x3 r0.xyz, v0, c4", "mov r0.w, c8.x", "add r1.xyz, c7, -r0", "dp3 r1.w, r1, r1",
          "rsq r1.w, r1.w", "mul r1.xyz, r1, r1.w", "m3x3 r3.xyz, v2, c4", "dp3 r3.w, r3, r3",
          "rsq r3.w, r3.w", "mul r3.xyz, r3, r3.w", "dp3 r2, -r1, r3", "add r2, r2, r2",
          "mad r2.xyz, -r2, r3, -r1", "mov oT0.xyz, r2", "end"},
         {5, 4u << 16, 3, 4 | 3u << 16, 47, 7 | 1u << 16}},
        // The eye vector has no object-space form: logged, and zero.
        {0x08, 0x102,
         {"def c4, 0, 0, 0, 0", "dcl_texcoord v7", "m4x4 oPos, v0, c0", "mov oT0.xy, c4.x", "end"},
         {5, 4u << 16}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.coord);
        vhtest::LogCapture log;
        const Generated g = Generate(NO_HAZE, c.fvf, {c.coord});
        EXPECT_TRUE(g.ok);
        // Definitions come right after the version token.
        Lines expected = {"vs_1_1"};
        size_t b = 0;
        while (b < c.body.size() && c.body[b].rfind("def ", 0) == 0)
            expected.push_back(c.body[b++]);
        expected.push_back("dcl_position v0");
        expected.insert(expected.end(), c.body.begin() + long(b), c.body.end());
        EXPECT_EQ(g.lines, expected);
        EXPECT_EQ(g.bindings, c.bindings);
        EXPECT_EQ(log.Count(2, L"Unhandled vector / space combination 8, 0."),
                  c.coord == 0x08 ? 1u : 0u);
    }
}

TEST(DxShaderGen, LiteralsAreSharedAndPackedFourToARegister) {
    // 2.0 and -1.0 unpack the frame, 0.0 fills a missing set, 1.0 completes
    // the world position and 0.5 (used twice) maps the sphere.
    const Generated g = Generate(NO_HAZE, 0x40002, {0x01, 0x3C, 0x43B});
    EXPECT_TRUE(g.ok);
    Lines defs;
    for (const std::string& line : g.lines)
        if (line.rfind("def ", 0) == 0)
            defs.push_back(line);
    // Both registers follow the named constants (c0-c6).
    EXPECT_EQ(defs, (Lines{"def c7, 2, -1, 0, 1", "def c8, 0.5, 0, 0, 0"}));
}

TEST(DxShaderGen, SkinningReadsTheBonesThroughTheAddressRegister) {
    const Generated g = Generate(NO_HAZE, 0x8006, {}, 2);
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.lines, (Lines{"vs_1_1", "def c4, 768, 1, 0, 0", "dcl_position v0",
                              "dcl_blendindices v1", "mul r0.x, v1.z, c4.x", "mov a0.x, r0.x",
                              "m4x3 r0.xyz, v0, c[a0.x+53]", "mov r0.w, c4.y",
                              "m4x4 oPos, r0, c0", "end"}));
    EXPECT_EQ(g.bindings, (Pairs{53, 53 | 6u << 16, 2, 0 | 4u << 16}));
}

TEST(DxShaderGen, ADerivedValueAskedForTwiceIsEmittedOnce) {
    const Generated g = Generate(NO_HAZE, 0x102, {0x38, 0x238});
    EXPECT_TRUE(g.ok);
    size_t adds = 0;
    for (const std::string& line : g.lines)
        adds += line == "add r1.xyz, c7, -r0";
    EXPECT_EQ(adds, 1u);
    EXPECT_EQ(g.lines[g.lines.size() - 3], "mov oT0.xy, r1");
    EXPECT_EQ(g.lines[g.lines.size() - 2], "mov oT1.xyz, r1");
}

TEST(DxShaderGen, LightingPrograms) {
    // The single-light program, register by register.
    const Generated g = Generate(0x100 | NO_HAZE | 1, 0x12, {});
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.lines, (Lines{"vs_1_1", "def c10, 0, 1, 0, 0", "dcl_position v0", "dcl_normal v2",
                              "m4x4 oPos, v0, c0", "mov r0, c4", "m3x3 r1.xyz, v2, c5",
                              "dp3 r1.w, r1, r1", "rsq r1.w, r1.w", "mul r1.xyz, r1, r1.w",
                              "dp3 r2.x, r1, -c8", "max r2.x, r2.x, c10.x",
                              "mad r0, r2.x, c9, r0", "mov oD0.xyz, r0", "mov oD0.w, c10.y",
                              "end"}));
    EXPECT_EQ(g.bindings, (Pairs{5, 4u << 16, 6, 4 | 1u << 16, 3, 5 | 3u << 16, 15, 8 | 1u << 16,
                                 7, 9 | 1u << 16}));

    // Vertex colours win over every light; no normals light fully.
    EXPECT_EQ(Generate(0x100 | 0x200 | NO_HAZE | 2, 0x52, {}).lines,
              (Lines{"vs_1_1", "dcl_position v0", "dcl_normal v2", "dcl_color v5",
                     "m4x4 oPos, v0, c0", "mov oD0, v5", "mov oD1, v5", "end"}));
    EXPECT_EQ(Generate(0x100 | NO_HAZE | 2, 0x2, {}).lines,
              (Lines{"vs_1_1", "def c4, 1, 0, 0, 0", "dcl_position v0", "m4x4 oPos, v0, c0",
                     "mov oD0, c4.x", "end"}));
}

TEST(DxShaderGen, DualLightingSplitsLightZeroFromTheRest) {
    const Generated g = Generate(0x100 | 0x200 | NO_HAZE | 2, 0x12, {});
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.lines,
              (Lines{"vs_1_1", "def c12, 0, 1, 0, 0", "dcl_position v0", "dcl_normal v2",
                     "m4x4 oPos, v0, c0", "mov r0, c12.x", "mov r1, c4", "m3x3 r2.xyz, v2, c5",
                     "dp3 r2.w, r2, r2", "rsq r2.w, r2.w", "mul r2.xyz, r2, r2.w",
                     "dp3 r3.x, r2, -c8", "max r3.x, r3.x, c12.x", "mad r0, r3.x, c9, r0",
                     "dp3 r3.x, r2, -c10", "max r3.x, r3.x, c12.x", "mad r1, r3.x, c11, r1",
                     "min r3, r1, c12.x", "add oD0, r0, r3", "mov oD1.xyz, r1",
                     "mov oD1.w, c12.y", "end"}));
}

TEST(DxShaderGen, ConstantsBeyondTheKeptRegistersFailTheKey) {
    // 7 directional and 7 point lights beside seven transformed sets need 57
    // named registers; without the point lights they fit.
    const std::vector<uint32_t> sets(7, DX_TEXGEN_TRANSFORM_3D);
    EXPECT_FALSE(Generate(0x100 | 0x3F, 0x712, sets).ok);
    EXPECT_TRUE(Generate(0x100 | 0x07, 0x712, sets).ok);

    // Skinned: the named constants fill registers 0-52 exactly, and the
    // literal register would overlap the bones at 53.
    const uint32_t skinned = 0x8006 | 0x10 | 0x700;
    EXPECT_FALSE(Generate(0x100 | 0x40 | 4 << 3 | 7, skinned, sets, 4).ok);
    EXPECT_TRUE(Generate(0x100 | 0x40 | 3 << 3 | 7, skinned, sets, 4).ok);
}

}  // namespace

namespace {

// Generated shaders drawn by the suite's device.
// A built-in constant's value (up to four registers).
struct Const {
    uint32_t id;
    float rows[4][4];
};

// One generated shader drawn as a triangle strip of four vertices.
struct GenScene {
    uint32_t key;
    uint32_t fvf;
    std::vector<uint32_t> coords;
    uint32_t bones;
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end mark
    const void* vertices;
    uint32_t stride;
    std::vector<Const> consts;     // identity matrices for the rest
    std::vector<float> boneRows;   // from register 53 on
    uint32_t fogColour;            // 0: haze off
    IDirect3DTexture9* texture;    // null: the colour alone
};

class GenDrawTest : public DxDrawTest {
protected:
    // The back buffer after drawing the scene; empty on failure.
    std::vector<uint32_t> Draw(const GenScene& scene) {
        std::vector<uint32_t> tokens, bindings;
        EXPECT_TRUE(DxShaderGenerate(tokens, bindings, scene.key, scene.fvf,
                                     uint32_t(scene.coords.size()), scene.coords.data(),
                                     scene.bones));
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device()->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data()),
                                               &shader),
                  D3D_OK);
        if (!shader)
            return {};
        std::vector<D3DVERTEXELEMENT9> elements = scene.elements;
        elements.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device()->CreateVertexDeclaration(elements.data(), &decl), D3D_OK);
        BeginFrame(0xFF000000);
        device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device()->SetRenderState(D3DRS_FOGENABLE, scene.fogColour ? TRUE : FALSE);
        device()->SetRenderState(D3DRS_FOGCOLOR, scene.fogColour);
        device()->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        device()->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        device()->SetPixelShader(nullptr);
        device()->SetTexture(0, scene.texture);
        const DWORD arg = scene.texture ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
        device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device()->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
        device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device()->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg);
        device()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device()->SetVertexDeclaration(decl);
        device()->SetVertexShader(shader);
        for (size_t p = 0; p < bindings.size(); p += 2) {
            const uint32_t id = bindings[p];
            const uint32_t reg = bindings[p + 1] & 0xFFFF;
            const uint32_t count = bindings[p + 1] >> 16;
            if (id == 53) {
                EXPECT_EQ(scene.boneRows.size(), size_t(count) * 4);
                device()->SetVertexShaderConstantF(reg, scene.boneRows.data(),
                                                   UINT(scene.boneRows.size() / 4));
                continue;
            }
            float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
            for (const Const& c : scene.consts)
                if (c.id == id)
                    std::memcpy(rows, c.rows, sizeof(rows));
            device()->SetVertexShaderConstantF(reg, &rows[0][0], count > 4 ? 4 : count);
        }
        EXPECT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, scene.vertices, scene.stride),
                  D3D_OK);
        std::vector<uint32_t> pixels = BackBuffer();
        device()->SetVertexShader(nullptr);
        device()->SetVertexDeclaration(nullptr);
        device()->SetTexture(0, nullptr);
        device()->SetRenderState(D3DRS_FOGENABLE, FALSE);
        context()->currentVertexShader = nullptr;
        context()->currentFvf = 0;
        shader->Release();
        if (decl)
            decl->Release();
        if (pixels.size() != size_t(WIDTH) * HEIGHT)
            return {};
        return pixels;
    }

    // The centre pixel's red, green and blue in 0-1 after drawing the
    // generated shader of key over a quad facing the camera (normal
    // 0, 0, -1) covering the back buffer, with these constants.
    std::vector<double> DrawLit(uint32_t key, const std::vector<Const>& consts,
                                uint32_t fogColour = 0) {
        static const float QUAD[4][6] = {{-1, 1, 0.5f, 0, 0, -1},
                                         {1, 1, 0.5f, 0, 0, -1},
                                         {-1, -1, 0.5f, 0, 0, -1},
                                         {1, -1, 0.5f, 0, 0, -1}};
        GenScene scene{key, 0x12, {}, 0,
                       {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}},
                       QUAD, sizeof(QUAD[0]), consts, {}, fogColour, nullptr};
        const std::vector<uint32_t> pixels = Draw(scene);
        if (pixels.empty())
            return {};
        const uint32_t p = pixels[size_t(HEIGHT / 2) * WIDTH + WIDTH / 2];
        return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
    }
};

Const Vec(uint32_t id, float x, float y, float z, float w = 0) {
    Const c{id, {{x, y, z, w}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    return c;
}

constexpr uint32_t AMBIENT = 6, DIR_COLOUR0 = 7, DIR0 = 15, PT_COLOUR0 = 23, PT_POS0 = 31,
                   CAMERA = 47;

TEST_F(GenDrawTest, LitQuadsShowTheirLightingSums) {
    // N.(-L) = 0.8 for L0; -0.5 for L1 (a light from behind).
    const Const L0 = Vec(DIR0, 0, 0.6f, 0.8f);
    const Const L1 = Vec(DIR0, 0, 0.866025f, -0.5f);
    const Const C0 = Vec(DIR_COLOUR0, 0.5f, 0.25f, 1.0f);
    const Const farCamera = Vec(CAMERA, 0, 0, -10000.0f, 1);
    struct Case {
        const char* name;
        uint32_t key;
        std::vector<Const> consts;
        double rgb[3];
    };
    const Case CASES[] = {
        // ambient + max(N.(-L), 0) x colour
        {"plain", 0x100 | NO_HAZE | 1, {Vec(AMBIENT, 0.1f, 0.2f, 0), L0, C0}, {0.5, 0.4, 0.8}},
        // (0.8 / 2 + 1/2)^2 = 0.81
        {"wrap", 0x900 | NO_HAZE | 1, {Vec(AMBIENT, 0.1f, 0.2f, 0), L0, C0}, {0.505, 0.4025, 0.81}},
        {"half", 0x1100 | NO_HAZE | 1, {Vec(AMBIENT, 0.1f, 0.2f, 0), L0, C0}, {0.25, 0.2, 0.4}},
        // A light from behind adds nothing, unless N.E scales it instead
        // of the clamp (N.E = 1 for a far camera straight ahead).
        {"behind", 0x100 | NO_HAZE | 1, {Vec(AMBIENT, 0.6f, 0.6f, 0.6f), L1, C0}, {0.6, 0.6, 0.6}},
        {"view angle", 0x500 | NO_HAZE | 1, {Vec(AMBIENT, 0.6f, 0.6f, 0.6f), L1, C0, farCamera},
         {0.35, 0.475, 0.1}},
        // Dual: light 0 alone in the first sum; the second (ambient and
        // light 1, which adds nothing) only darkens it where negative.
        {"dual", 0x300 | NO_HAZE | 2,
         {Vec(AMBIENT, -0.2f, 0, 0.1f), Vec(DIR0, 0, 0, 1), Vec(DIR_COLOUR0, 0.5f, 0.5f, 0.5f),
          Vec(DIR0 + 1, 0, 0, -1), Vec(DIR_COLOUR0 + 1, 1, 1, 1)},
         {0.3, 0.5, 0.5}},
        // A point light at distance 2.872 (corners; every vertex alike) with
        // falloff factor 1: colour x 0.8704 / 2.872; out of range gives 0.
        {"point in range", 0x100 | NO_HAZE | 1 << 3,
         {Vec(AMBIENT, 0, 0, 0), Vec(PT_POS0, 0, 0, -2, 1), Vec(PT_COLOUR0, 0.5f, 0.5f, 0.5f, 3)},
         {0.15153, 0.15153, 0.15153}},
        {"point out of range", 0x100 | NO_HAZE | 1 << 3,
         {Vec(AMBIENT, 0, 0, 0), Vec(PT_POS0, 0, 0, -2, 1), Vec(PT_COLOUR0, 0.5f, 0.5f, 0.5f, 2)},
         {0, 0, 0}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<double> rgb = DrawLit(c.key, c.consts);
        ASSERT_EQ(rgb.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k], 1.5 / 255) << "channel " << k;
    }
}

constexpr uint32_t TEX_TRANS0 = 39, HAZE_HEIGHT = 51, HAZE_PARAMS = 52;

TEST_F(GenDrawTest, HazeBlendsTowardTheFogColour) {
    // A white quad (ambient 1, no lights) at view and world depth 0.5,
    // hazed toward red: green and blue are the fog factor.
    const Const white = Vec(AMBIENT, 1, 1, 1);
    struct Case {
        const char* name;
        uint32_t mode;
        Const params;
        Const height;
        double factor;
    };
    const Case CASES[] = {
        // P.w - z P.z
        {"distance", 0, Vec(HAZE_PARAMS, 0, 0, 0.5f, 1), Vec(HAZE_HEIGHT, 0, 0, 0, 0), 0.75},
        // max(min(P.w - z P.z, H.w - h H.z), 1 - z H.y), each term winning once
        {"height, the height term", 1, Vec(HAZE_PARAMS, 0, 0, 0, 1),
         Vec(HAZE_HEIGHT, 0, 1.6f, 1, 0.8f), 0.3},
        {"height, the floor", 1, Vec(HAZE_PARAMS, 0, 0, 0, 1), Vec(HAZE_HEIGHT, 0, 1.2f, 1, 0.8f),
         0.4},
        {"height, the distance term", 1, Vec(HAZE_PARAMS, 0, 0, 1, 0.6f),
         Vec(HAZE_HEIGHT, 0, 1.9f, -1, 0.8f), 0.1},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<double> rgb =
            DrawLit(0x100 | c.mode << 6, {white, c.params, c.height}, 0xFFFF0000);
        ASSERT_EQ(rgb.size(), 3u);
        EXPECT_NEAR(rgb[0], 1.0, 1.5 / 255);
        EXPECT_NEAR(rgb[1], c.factor, 1.5 / 255);
        EXPECT_NEAR(rgb[2], c.factor, 1.5 / 255);
    }
}

TEST_F(GenDrawTest, GeneratedCoordinatesSampleThePredictedTexels) {
    // A 4 x 4 texture whose texel (i, j) has red 10 + 60 i and green 10 + 60 j,
    // over a quad whose vertex set runs 0-1 across the back buffer; each cell
    // centre shows the texel its coordinates pick (point sampling, wrap).
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                      nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] =
                0xFF000033u | (10 + 60 * i) << 16 | (10 + 60 * j) << 8;
    texture->UnlockRect(0);
    static const float QUAD[4][5] = {{-1, 1, 0.5f, 0, 0},
                                     {1, 1, 0.5f, 1, 0},
                                     {-1, -1, 0.5f, 0, 1},
                                     {1, -1, 0.5f, 1, 1}};
    struct Case {
        const char* name;
        uint32_t coord;
        std::vector<Const> consts;
        uint32_t (*texel)(uint32_t i, uint32_t j);  // column | row << 8 of cell (i, j)
    };
    const Case CASES[] = {
        {"vertex set", 0x00, {}, [](uint32_t i, uint32_t j) { return i | j << 8; }},
        // (u + 0.25, v + 0.5): one column right, two rows down, wrapped.
        {"transformed set", DX_TEXGEN_TRANSFORM_2D,
         {{TEX_TRANS0, {{1, 0, 0, 0.25f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
         [](uint32_t i, uint32_t j) { return ((i + 1) & 3) | ((j + 2) & 3) << 8; }},
        // (0.5 u + 0.5, 0.5 - 0.5 v)
        {"sphere map", 0x400, {},
         [](uint32_t i, uint32_t j) { return (2 + i / 2) | (j < 2 ? 1u : 0u) << 8; }},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        GenScene scene{0x100 | NO_HAZE, 0x102, {c.coord}, 0,
                       {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}},
                       QUAD, sizeof(QUAD[0]), c.consts, {}, 0, texture};
        const std::vector<uint32_t> pixels = Draw(scene);
        ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t t = c.texel(i, j);
                const uint32_t x = (2 * i + 1) * WIDTH / 8, y = (2 * j + 1) * HEIGHT / 8;
                EXPECT_EQ(pixels[size_t(y) * WIDTH + x] & 0xFFFFFF,
                          (10 + 60 * (t & 0xFF)) << 16 | (10 + 60 * (t >> 8)) << 8 | 0x33u)
                    << "cell " << i << ", " << j;
            }
    }
    texture->Release();
}

TEST_F(GenDrawTest, ASkinnedQuadLandsWhereItsBonesPutIt) {
    // A white quad from -0.5 to 0.5: its left vertices follow bone 0 (in
    // place), its right ones bone 1 (moved right by 0.5), so it spans
    // columns 64-255 and rows 32-95 of the 256 x 128 back buffer.
    struct Vertex {
        float x, y, z;
        uint32_t indices;  // bone index in the lowest byte
    };
    static const Vertex QUAD[4] = {{-0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1},
                                   {-0.5f, -0.5f, 0.5f, 0}, {0.5f, -0.5f, 0.5f, 1}};
    GenScene scene{0x100 | NO_HAZE, 0x8006, {}, 2,
                   {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0}},
                   QUAD, sizeof(QUAD[0]), {},
                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0},
                   0, nullptr};
    const std::vector<uint32_t> pixels = Draw(scene);
    ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
    const struct {
        uint32_t x, y;
        bool lit;
    } PROBES[] = {{60, 64, false}, {68, 64, true}, {200, 64, true}, {252, 64, true},
                  {128, 28, false}, {128, 36, true}, {128, 92, true}, {128, 100, false}};
    for (const auto& probe : PROBES)
        EXPECT_EQ(pixels[size_t(probe.y) * WIDTH + probe.x] & 0xFFFFFF,
                  probe.lit ? 0xFFFFFFu : 0u)
            << probe.x << ", " << probe.y;
}

}  // namespace
