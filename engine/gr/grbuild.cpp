// Built primitives: boxes, discs, capped cylinders and quads as geosets and
// models, and textures and materials of one colour.
#include "engine/gr/grbuild.h"

#include <cmath>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgdxt.h"

namespace {

// Shapes are computed on the CPU as a vertex list and a 16-bit triangle list, which MakeGeoset
// hands to GrGeosetCreate in one shared vertex format. The model builders check the material
// first, then pass a fresh geoset to ModelOver, which gives up the geoset handle. Colours take
// another path: GrBuildColorBits encodes one compressed 4x4 block, and the texture builders reuse
// it for each mip level. Triangles are wound so that the right-hand rule on their index order
// gives the stored normal, so index order and normals must change together.
constexpr uint32_t COLOR_LEVELS = 3;

HGrTexture ColorTexture(const GrColor* color, uint32_t flags) {
    ASSERT(color);
    uint32_t block[4];
    uint32_t format;
    GrBuildColorBits(color, &format, block);
    // Levels of 4x4, 2x2 and 1x1 texels each take one whole block in a DXT format, so the same
    // block serves the three of them.
    const void* levels[COLOR_LEVELS + 1] = {block, block, block, nullptr};
    const uint32_t dims[2] = {4, 4};
    return GrTextureCreate(levels, format, dims, COLOR_LEVELS, flags);
}

// Three position floats, three normal floats and one u, v pair: the order in which the builders
// fill GrBuiltVertex.
constexpr uint32_t BUILT_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr float TWO_PI = 6.2831855f;

// Indices are 16 bits wide, so callers must keep the vertex count within that range; nothing is
// checked here.
HGrGeoset MakeGeoset(const std::vector<GrBuiltVertex>& vertices,
                     const std::vector<uint16_t>& indices) {
    return GrGeosetCreate(static_cast<uint32_t>(vertices.size()), BUILT_FVF, vertices.data(),
                          static_cast<uint32_t>(indices.size()), indices.data(), 0);
}

// A model of the geoset and the material; the geoset's handle is closed once
// the model holds it.
HGrModel ModelOver(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The geoset handle is closed whatever GrModelCreate returned, so a caller must not use it
    // afterwards. The material handle is left open and stays the caller's.
    HandleClose(geoset);
    return model;
}

// Only the lookup's own check is wanted, so the pointer is dropped. Builders call this before
// making a geoset.
void CheckMaterial(HGrMaterial material) {
    IGrMaterialFromHandle(material);  // "materialPtr"
}

}  // namespace

// Vertices go to GrGeosetCreate as raw memory described only by BUILT_FVF, so the struct must stay
// eight packed floats.
static_assert(sizeof(GrBuiltVertex) == 32);

HGrGeoset GrBuildBox(const float minPoint[3], const float maxPoint[3]) {
    ASSERT(minPoint && maxPoint);
    ASSERT_TEXT(maxPoint[0] >= minPoint[0], "maxPoint.x >= minPoint.x");
    ASSERT_TEXT(maxPoint[1] >= minPoint[1], "maxPoint.y >= minPoint.y");
    ASSERT_TEXT(maxPoint[2] >= minPoint[2], "maxPoint.z >= minPoint.z");
    const float x0 = minPoint[0], y0 = minPoint[1], z0 = minPoint[2];
    const float x1 = maxPoint[0], y1 = maxPoint[1], z1 = maxPoint[2];
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const std::vector<GrBuiltVertex> vertices = {
        // bottom
        {cx, cy, z0, 0, 0, -1, 0, 0}, {x0, y0, z0, 0, 0, -1, 0, 0.25f},
        {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f}, {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},
        {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f},
        // top
        {cx, cy, z1, 0, 0, 1, 0, 1}, {x0, y0, z1, 0, 0, 1, 0, 0.75f},
        {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f}, {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},
        {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        // y = y0
        {x0, y0, z0, 0, -1, 0, 0, 0.25f}, {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f}, {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        // x = x1
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f}, {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f}, {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        // y = y1
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f}, {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f}, {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        // x = x0
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f}, {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f}, {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    // Each cap is a fan of four triangles about its centre, vertex 0 or 5. The two fans run in
    // opposite directions because the caps face opposite ways.
    std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4,
                                     5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
    // These are the first vertices of the four sides. Each side lists its two z0 corners, then the
    // two at z1 in the same order, so one index pattern fits them; reordering a side's vertices
    // would break it.
    for (uint16_t s : {10, 14, 18, 22}) {
        const uint16_t side[6] = {s, uint16_t(s + 1), uint16_t(s + 2),
                                  uint16_t(s + 2), uint16_t(s + 1), uint16_t(s + 3)};
        indices.insert(indices.end(), side, side + 6);
    }
    return MakeGeoset(vertices, indices);
}

// Here rings is the number of rim vertices, not of concentric circles. The limit keeps the highest
// index, which equals rings, at 0xFFFE or below. The disc faces -z. With texMode 1 the texture
// coordinates span 0 to 1 with v falling as y grows; otherwise they are the cosine and sine, from
// -1 to 1.
HGrModel GrBuildDiscModel(const float center[3], float radius, uint32_t rings, uint32_t texMode,
                          HGrMaterial material) {
    ASSERT(center);
    ASSERT_TEXT(rings >= 3, "rings >= 3");
    ASSERT_TEXT(rings < 0xFFFF, "rings < 0xFFFF");
    CheckMaterial(material);
    std::vector<GrBuiltVertex> vertices;
    vertices.reserve(rings + 1);
    const float mid = texMode == 1 ? 0.5f : 0.0f;
    vertices.push_back({center[0], center[1], center[2], 0, 0, -1, mid, mid});
    const float step = TWO_PI / static_cast<float>(rings);
    float angle = 0;
    for (uint32_t i = 0; i < rings; ++i, angle += step) {
        const float c = std::cos(angle), s = std::sin(angle);
        GrBuiltVertex v{center[0] + radius * c, center[1] + radius * s, center[2], 0, 0, -1, c, s};
        if (texMode == 1) {
            v.u = 0.5f + c / 2;
            v.v = 0.5f - s / 2;
        }
        vertices.push_back(v);
    }
    std::vector<uint16_t> indices;
    indices.reserve(3 * rings);
    for (uint32_t i = 1; i <= rings; ++i) {
        indices.push_back(0);
        // The modulo closes the fan on the first rim vertex: with 3 rings, i = 3 gives index 1.
        // Rounding gathered in angle therefore cannot leave a gap.
        indices.push_back(static_cast<uint16_t>(i % rings + 1));
        indices.push_back(static_cast<uint16_t>(i));
    }
    return ModelOver(MakeGeoset(vertices, indices), material);
}

// Builds a closed cylinder from z0 to z1, with z1 as the +z cap. For n rings, the top centre is
// vertex 0 and its rim 1 to n + 1; the bottom centre is n + 2 and its rim n + 3 to 2n + 3; the
// side's top and bottom pairs fill the rest. With n = 3 the side starts at vertex 10 and ends at
// 17.
HGrGeoset GrBuildSphere(const float center[2], float radius, float z0, float z1, uint32_t rings) {
    ASSERT(center);
    ASSERT_TEXT(rings >= 3, "rings >= 3");
    ASSERT_TEXT(rings <= 16000, "rings <= 16000");  // 4n + 6 vertices with 16-bit indices
    const uint32_t n = rings;
    const float cx = center[0], cy = center[1];
    // The rim's latitude seen from the cylinder's middle, as a fraction of a half turn, places v
    // as on a sphere's map. Radius 1 and height 2 give 45 degrees, band 0.25, and v of 0.75 and
    // 0.25. Radius 0 is fine for atan2.
    const float band = std::atan2(std::fabs(z1 - z0) / 2, radius) / 3.1415927f;
    const float vTop = 0.5f + band, vBottom = 0.5f - band;
    std::vector<GrBuiltVertex> vertices(4 * n + 6);
    vertices[0] = {cx, cy, z1, 0, 0, 1, 0.5f, 1};
    vertices[n + 2] = {cx, cy, z0, 0, 0, -1, 0.5f, 0};
    for (uint32_t i = 0; i <= n; ++i) {
        // The extra vertex at i = n repeats the first position with u = 1. Using angle 0 instead
        // of a rounded full turn makes the two coincide exactly.
        const float a = i == n ? 0.0f : static_cast<float>(i) * TWO_PI / static_cast<float>(n);
        const float c = std::cos(a), s = std::sin(a);
        const float px = cx + radius * c, py = cy + radius * s;
        const float u = static_cast<float>(i) / static_cast<float>(n);
        vertices[1 + i] = {px, py, z1, 0, 0, 1, u, vTop};
        vertices[n + 3 + i] = {px, py, z0, 0, 0, -1, u, vBottom};
        vertices[2 * n + 4 + 2 * i] = {px, py, z1, c, s, 0, u, vTop};
        vertices[2 * n + 5 + 2 * i] = {px, py, z0, c, s, 0, u, vBottom};
    }
    std::vector<uint16_t> indices;
    indices.reserve(12 * n);
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(static_cast<uint16_t>(a));
        indices.push_back(static_cast<uint16_t>(b));
        indices.push_back(static_cast<uint16_t>(c));
    };
    for (uint32_t j = 0; j < n; ++j)
        tri(0, j + 1, j + 2);
    for (uint32_t k = 0; k < n; ++k)
        tri(n + 2, n + k + 4, n + k + 3);
    // Each step joins one top and bottom pair to the next. The last step ends at vertex 4n + 5,
    // the duplicate pair, so no wrap is needed.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t s = 2 * n + 4 + 2 * k;
        tri(s, s + 1, s + 2);
        tri(s + 2, s + 1, s + 3);
    }
    return MakeGeoset(vertices, indices);
}

HGrModel GrBuildSphereModel(const float center[2], float radius, float z0, float z1,
                            uint32_t rings, HGrMaterial material) {
    CheckMaterial(material);
    return ModelOver(GrBuildSphere(center, radius, z0, z1, rings), material);
}

// rect holds x0, y0, x1, y1. The quad faces -z when x0 < x1 and y0 < y1. With texMode 1, v is 1 at
// y0 and 0 at y1; otherwise both coordinates run from -1 to 1.
HGrGeoset GrBuildShapeGeoset(const float rect[4], float depth, uint32_t texMode) {
    ASSERT(rect);
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const bool unit = texMode == 1;
    const std::vector<GrBuiltVertex> vertices = {
        {x0, y0, depth, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f},
        {x0, y1, depth, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f},
        {x1, y0, depth, 0, 0, -1, 1.0f, unit ? 1.0f : -1.0f},
        {x1, y1, depth, 0, 0, -1, 1.0f, unit ? 0.0f : 1.0f},
    };
    return MakeGeoset(vertices, {0, 1, 2, 2, 1, 3});
}

HGrModel GrBuildQuadModel(const float rect[4], float depth, uint32_t texMode,
                          HGrMaterial material) {
    CheckMaterial(material);
    return ModelOver(GrBuildShapeGeoset(rect, depth, texMode), material);
}

HGrTextureCube GrBuildTextureCubeColor(const GrColor* color, uint32_t flags) {
    ASSERT(color);
    uint32_t block[4];
    uint32_t format;
    GrBuildColorBits(color, &format, block);
    void* levels[COLOR_LEVELS] = {block, block, block};
    // The six faces point at one level list, and its levels at one block.
    void** faces[6] = {levels, levels, levels, levels, levels, levels};
    const uint32_t dims[2] = {4, 4};
    return GrTextureCubeCreate(faces, format, dims, COLOR_LEVELS, flags);
}

// Alpha picks the format: 0 and 255 fit an 8-byte DXT1 block, and values between need DXT5's 16
// bytes. For DXT1 only the first two words are written, so callers must go by the returned format.
// For example, 0x80FF0000 has alpha 128 and becomes DXT5.
void GrBuildColorBits(const GrColor* color, uint32_t* format, uint32_t block[4]) {
    ASSERT(color && format && block);
    const uint32_t alpha = color->argb >> 24;
    if (alpha == 0) {
        // Both colour words 0xFFFF and every index 3: transparent black.
        *format = GR_FORMAT_DXT1;
        // Colour words that are equal select DXT1's three-colour mode, the one in which index 3 is
        // transparent. The RGB part of the input is lost.
        block[0] = 0xFFFFFFFFu;
        block[1] = 0xFFFFFFFFu;
    } else if (alpha == 255) {
        *format = GR_FORMAT_DXT1;
        ImgPrecSolidColorBlock(block, color->argb, true);
    } else {
        *format = GR_FORMAT_DXT5;
        // A DXT5 block stores its 8 alpha bytes first, so the colour half starts at word 2.
        ImgDxtSolidAlphaBlock(block, alpha);
        ImgPrecSolidColorBlock(block + 2, color->argb, false);
    }
}

HGrTexture GrBuildTextureColor(const GrColor* color) {
    return ColorTexture(color, 0);
}

HGrTexture GrBuildTextureColorEx(const GrColor* color, uint32_t flags) {
    return ColorTexture(color, flags);
}

HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t materialFlags,
                                 uint32_t textureFlags) {
    HGrTexture texture = ColorTexture(color, textureFlags);
    // Only full alpha takes 0; alpha 254 and alpha 0 both take 7. The null check on color has
    // already run in ColorTexture.
    const uint32_t op = (color->argb >> 24) == 255 ? 0 : 7;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    // The local texture handle is closed once the material has been created from it, leaving the
    // caller just the material handle to close.
    HandleClose(texture);
    return material;
}

HGrMaterial GrBuildMaterialColorEx(const GrColor* color) {
    return GrBuildMaterialColor(color, 0, 0);
}
