// Built primitives: textures and materials of one colour.

#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgdxt.h"

namespace {

constexpr uint32_t COLOR_LEVELS = 3;

HGrTexture ColorTexture(const GrColor* color, uint32_t flags) {
    ASSERT(color);
    uint32_t block[4];
    uint32_t format;
    GrBuildColorBits(color, &format, block);
    const void* levels[COLOR_LEVELS + 1] = {block, block, block, nullptr};
    const uint32_t dims[2] = {4, 4};
    return GrTextureCreate(levels, format, dims, COLOR_LEVELS, flags);
}

}  // namespace

void GrBuildColorBits(const GrColor* color, uint32_t* format, uint32_t block[4]) {
    ASSERT(color && format && block);
    const uint32_t alpha = color->argb >> 24;
    if (alpha == 0) {
        // Both colour words 0xFFFF and every index 3: transparent black.
        *format = GR_FORMAT_DXT1;
        block[0] = 0xFFFFFFFFu;
        block[1] = 0xFFFFFFFFu;
    } else if (alpha == 255) {
        *format = GR_FORMAT_DXT1;
        ImgPrecSolidColorBlock(block, color->argb, true);
    } else {
        *format = GR_FORMAT_DXT5;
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
    const uint32_t op = (color->argb >> 24) == 255 ? 0 : 7;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

HGrMaterial GrBuildMaterialColorEx(const GrColor* color) {
    return GrBuildMaterialColor(color, 0, 0);
}
