// The vertex-shader generator's tokens. The first case is checked word by
// word against tokens assembled by hand; the others through a small reader
// (checked by that first case) that prints the tokens as shader assembly, so
// that each case's expected program can be read as a table.
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9_int.h"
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
