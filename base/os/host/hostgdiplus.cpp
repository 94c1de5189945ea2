// The host build has no GDI+: the JPEG coder is never available there, so
// the image library's JPEG writer reports a failure.
#include "base/os/osgdiplus.h"

bool OsGdipSaveJpeg(const void*, uint32_t, uint32_t, TArray<uint8_t>*) {
    return false;
}
