// The compass's image loader: any image file as DXT1 blocks.
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "game/ui/game/compass/cp_world.h"

// Loads the file, checks its size, and copies the first level into out as DXT1, converting when
// needed. out is reset first, so a failed load leaves it empty.
bool CompassLoadImagePath(const wchar_t* path, CompassImage* out) {
    *out = CompassImage{};
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0;
    Coord2u dims{};
    uint32_t levels = 0;
    if (!GrImageLoadFile(path, &bits, &palette, &format, &dims, &levels) || !bits)
        return false;
    bool ok = false;
    if (dims.x == 0 || dims.y == 0 || dims.x % 4 != 0 || dims.y % 4 != 0 || dims.x > 0x4000 || dims.y > 0x4000) {
        LogMsgA(1, "Compass: a minimap image of %u x %u is not whole DXT1 blocks; not used.\n", dims.x, dims.y);
    } else {
        // Each 4 x 4 block takes 8 bytes: 16 x 8 texels make 4 * 2 * 8 = 64.
        const size_t bytes = static_cast<size_t>(dims.x / 4) * (dims.y / 4) * 8;
        if (format == GR_FORMAT_DXT1) {
            out->bits.assign(static_cast<const uint8_t*>(bits[0]), static_cast<const uint8_t*>(bits[0]) + bytes);
        } else {
            LogMsgA(1, "Converting world minimap texture to DXT1.\n");
            const uint32_t size[2] = {dims.x, dims.y};
            // level points into block, so the result is copied out before block is freed.
            void* level = nullptr;
            void* block = GrImageAlloc(GR_FORMAT_DXT1, size, 1, &level);
            GrImageBlt(&level, nullptr, GR_FORMAT_DXT1, bits, palette, format, dims, 1, 0);
            out->bits.assign(static_cast<const uint8_t*>(level), static_cast<const uint8_t*>(level) + bytes);
            GrImageFree(block);
        }
        out->width = dims.x;
        out->height = dims.y;
        ok = true;
    }
    // Reached by refused sizes too, so the loaded image is released either way.
    GrImageFree(bits);
    return ok;
}
