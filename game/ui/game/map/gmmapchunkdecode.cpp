// A chunk file's image: decoded by the image library, refused unless its
// sides are powers of two of at least 4.
#include "engine/gr/grimage.h"
#include "game/ui/game/map/gmmapchunk.h"

namespace {

bool MapChunkSideIsUsable(uint32_t side) {
    return side >= 4 && !(side & (side - 1));
}

}  // namespace

bool MapChunkDecode(const void* data, uint32_t bytes, MapChunkImage* image) {
    *image = MapChunkImage{};
    if (!data || !bytes)
        return false;
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels) || !bits)
        return false;
    if (!MapChunkSideIsUsable(dims.x) || !MapChunkSideIsUsable(dims.y) || !levels) {
        GrImageFree(bits);
        return false;
    }
    image->bits = bits;
    image->format = format;
    image->dims = dims;
    image->levels = levels;
    return true;
}
