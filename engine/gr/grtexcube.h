// Cube textures: six square-faced images (faces 0-5) with one format, size
// and mip chain, for environment and sky reflections. They share the DDI id
// type 10 and the handle tag 'grtx' with 2-D textures; the back end tells
// them apart by their type DDI_TEXTURE_CUBE and reads a face's level with
// DdiTextureCubeBlt. Cube textures are never modified.
//
// A cube from a DDS cube file loads in the background, a little each frame
// (GrTextureCubeUpdate), and is shared by name and single-level choice. Until
// its pixels arrive, and for good when the file is missing, unreadable or of
// a bad size (each logged), it shows a transparent 4 x 4 DXT1 placeholder on
// every face.
//
// Game (interactive) thread only; argument faults are fatal assertions.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grtex2d.h"

HANDLE_DECLARE(HGrTextureCube);

// A cube from pixels in memory: faces[f][level] for six faces (a block from
// ImgMemAllocBits when GR_TEXTURE_TRANSFER_OWNERSHIP hands it over), levels
// given, texture flags (GR_TEXTURE_*; never GR_TEXTURE_ENABLE_MODIFICATION).
// Sides of at least 4 and powers of two. A render target keeps no pixels.
HGrTextureCube GrTextureCubeCreate(void** const* faces, uint32_t format, const uint32_t dims[2],
                                   uint32_t levels, uint32_t flags);

// A cube from a DDS cube file (disk path or archive file id path); flags
// without GR_TEXTURE_CURSOR, GR_TEXTURE_TRANSFER_OWNERSHIP and
// GR_TEXTURE_ENABLE_MODIFICATION.
HGrTextureCube GrTextureCubeCreateFromFile(const wchar_t* filename, uint32_t flags);

// Once a frame (the device's end of frame): loads waiting files, each at most
// every 10 frames, about 64 KiB of file data a frame.
void GrTextureCubeUpdate();

// The cube's DDI id.
uint32_t IGrTextureCubeGetId(HGrTextureCube cube);
// Live cube data objects.
uint32_t IGrTextureCubeGetCount();

// Back-end query (query-table slot 33): converts level `level` of face
// `face` into the back end's surface (destination format and row pitch).
// Without pixels the placeholder block is copied (at most 4 x 4).
void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level);
