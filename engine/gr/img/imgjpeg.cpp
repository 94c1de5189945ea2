/*
 * Saves a single-level XRGB 8888 image as JPEG through GDI+, returning 1 on success and 0 for
 * refused input or a failed save.
 */
#include "engine/gr/img/imgjpeg.h"

#include "base/os/oserr.h"
#include "base/os/osgdiplus.h"

int ImgJpegWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    (void)palette;
    ASSERT(out);
    if (format != GR_FORMAT_XRGB_8888 || levels != 1 || (dims.x == 0 && dims.y == 0))
        return 0;
    return OsGdipSaveJpeg(levelBits[0], dims.x, dims.y, out) ? 1 : 0;
}
