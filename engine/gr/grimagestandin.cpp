// The image entry points the frame system's screenshots use, before the
// layer's image module exists: conversions through the image library's blit,
// and files written as BMP only (any other extension fails, logged). The
// layer's image module replaces this file.
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgmem.h"

namespace {

uint32_t LevelCount(const Coord2u& dims, uint32_t maxLevels) {
    const uint32_t chain = ImgCalcLevelCount(dims);
    return maxLevels && maxLevels < chain ? maxLevels : chain;
}

bool IsBmpPath(const wchar_t* path) {
    const unsigned chars = StrLen(path);
    return chars >= 4 && !StrCmpI(path + chars - 4, L".bmp");
}

}  // namespace

void GrImageBlt(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                const void* const* sourceLevels, const uint32_t* sourcePalette, uint32_t sourceFormat,
                const Coord2u& dims, uint32_t maxLevels, uint32_t flags) {
    ImgBlt(destLevels, destPalette, destFormat, nullptr, sourceLevels, sourcePalette, sourceFormat, nullptr, dims,
           LevelCount(dims, maxLevels), flags, nullptr);
}

int GrImageSaveFile(const wchar_t* path, void* const* levels, const uint32_t* palette, uint32_t format,
                    const Coord2u& dims, uint32_t) {
    ASSERT(path);
    if (!IsBmpPath(path)) {
        LogMsg(LOG_WARNING, L"GrImageSaveFile: no writer for %s", path);
        return 0;
    }
    TArray<uint8_t> data;
    if (!ImgBmpWrite(levels, palette, format, dims, 1, &data))
        return 0;
    HFile file = FileHandleOpen(path, FILE_OPEN_WRITE);
    if (!file)
        return 0;
    const bool written = FileHandleWrite(file, data.Ptr(), data.Count());
    HandleClose(file);
    return written ? 1 : 0;
}
