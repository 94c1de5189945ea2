// Texture sheets: one large 2-D texture whose area is handed out in
// rectangles, so that many small images (glyph pages, impostor pictures)
// share one texture. A binary packing tree splits free space on demand and
// merges it back when rectangles are freed.
//
// Each rectangle is an HGrTexture on the whole sheet texture; closing its
// last handle gives the area back. The rectangle's texel coordinates come
// with it, and the caller turns them into texture coordinates. A rectangle
// may outlive its sheet: its texture keeps working and its release then only
// frees its record.
//
// Game (interactive) thread only; argument faults are fatal assertions.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

HANDLE_DECLARE(HGrTextureSheet);

// A sheet of dims (powers of two): an ARGB 8888 render target with one level
// (texture flags 0x10110). Asserts PropIsInteractive(). The sheet texture
// is made on first need.
HGrTextureSheet GrTextureSheetCreate(const uint32_t dims[2]);

// A rectangle of dims, or null when it does not fit. rect receives
// {x0, y0, x1, y1} (x1, y1 exclusive).
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const uint32_t dims[2], uint32_t rect[4]);

// 1 when a rectangle of dims may fit, else 0. A request of at least a
// quarter of the sheet's area answers from the free texel count alone (so an
// allocation may still fail); smaller requests search the tree.
uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, const uint32_t dims[2]);

// A new handle on the whole sheet texture (made on first use).
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);

// 1 when no texel is free.
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);
