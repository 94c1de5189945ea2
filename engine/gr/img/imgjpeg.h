// The JPEG writer: hands level 0 of an XRGB 8888 image to the platform's
// GDI+ coder (base/os/osgdiplus.h). There is no JPEG reader.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Appends level 0 as a JPEG file at quality 95 to out (which the caller
// hands over empty). 1 on success; 0 for a format other than XRGB 8888
// (callers convert first), a level count other than 1, a width and height
// that are both 0, or when GDI+ fails (out may then hold part of a file).
int ImgJpegWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
