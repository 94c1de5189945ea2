// Internal to the graphics layer: texture sheets without handles, as the
// font code uses them, and what the tests look at.
#pragma once

#include <cstdint>

#include "engine/gr/grtexsheet.h"

class CIGrTextureRef;
class CIGrTextureSheet;

// A sheet of dims, pixel format and texture flags (fonts pass ARGB 4444 and
// GR_TEXTURE_NO_MIPS).
CIGrTextureSheet* IGrTextureSheetCreate(const uint32_t dims[2], uint32_t format, uint32_t flags);

// Places a rectangle of dataDims and copies the data rectangle {0, 0,
// dataDims} of the given image (levels table, format, image dims, level
// count) into it. The result is the rectangle's reference with one
// reference added (the caller releases it with DecRef), or null when it does
// not fit. Asserts dataDims within the image dims.
CIGrTextureRef* IGrTextureSheetAllocBits(CIGrTextureSheet* sheet, const uint32_t dataDims[2],
                                         const void* const* levels, uint32_t format,
                                         const uint32_t imageDims[2], uint32_t levelCount,
                                         uint32_t rect[4]);

// 1 when a rectangle of dims may fit (as GrTextureSheetCanFit).
uint32_t IGrTextureSheetCanFit(CIGrTextureSheet* sheet, const uint32_t dims[2]);

// Destroys the sheet (null is allowed). Its rectangles' references keep
// working.
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet);

// A sheet whose released rectangles wait in a list until
// IGrTextureSheetProcessReleased returns them (the font code frees glyph
// pages once per frame, after the frame that may still draw them).
void IGrTextureSheetSetDeferred(CIGrTextureSheet* sheet, bool deferred);
// Returns every waiting rectangle of the sheet to it; the count returned.
uint32_t IGrTextureSheetProcessReleased(CIGrTextureSheet* sheet);

// What the tests look at.
struct GrTextureSheetLeaf {
    uint32_t x0, y0, x1, y1;
    uint32_t used;
};
uint32_t IGrTextureSheetFreeTexels(CIGrTextureSheet* sheet);
// The tree's leaves, left to right (child 0 before child 1); returns the count.
uint32_t IGrTextureSheetGetLeaves(CIGrTextureSheet* sheet, GrTextureSheetLeaf* leaves, uint32_t max);
CIGrTextureSheet* IGrTextureSheetOf(HGrTextureSheet sheet);
// The sheet texture's reference (null before its first use).
CIGrTextureRef* IGrTextureSheetGetTextureRef(CIGrTextureSheet* sheet);
// The number of rectangle records alive in the program (live or waiting).
uint32_t IGrTextureSheetRecordCount();
