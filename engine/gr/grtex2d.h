// 2-D textures: images with a mip chain that the graphics layer keeps in
// system memory for the back end, held through HGrTexture handles (access
// key 'grtx').
//
// A texture comes from an image file of the archive or the disk (loaded a
// little each frame and shared by name), from bits in memory, empty (filled
// later by blits, engine/gr/grtexmod.h) or as a render target. Its image
// lives in a shared data object with a DDI id of type 10; read-only users of
// one file share one reference object. The back end never reads a texture
// directly: it asks by DDI id through the queries below, and learns of
// changes through the changed-id tables (whole changes) and
// DDI_CMD_UPDATE_TEXTURE records (merged rectangles).
//
// A file that is missing (a disk path), that no reader takes or whose dims
// are not powers of two of at least 4 logs why and shows a transparent 4 x 4
// placeholder; a file named by an archive id that is not in the archive yet
// is retried every 10 frames without a log line.
//
// GrTextureCreate, GrTextureCreateEmpty and GrTextureCreateFromFile are
// declared in gr.h. Game (interactive) thread only; argument faults are
// fatal assertions.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"

// Texture flags. A creation call's flags are stored with 0x1 cleared and, in
// this order, CURSOR or RENDER_TARGET adding NO_MIPS, NO_MIPS adding
// FULL_DETAIL, ENABLE_MODIFICATION adding BLIT_SOURCE.
enum : uint32_t {
    GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1,   // creation takes the caller's image block
    GR_TEXTURE_BLIT_SOURCE = 0x2,          // bits stay in memory for blits
    GR_TEXTURE_CURSOR = 0x4,               // exactly 32 x 32, one level
    GR_TEXTURE_PREFER_DETAIL = 0x8,        // back end: one level less reduction
    GR_TEXTURE_FULL_DETAIL = 0x10,         // back end: no detail reduction
    GR_TEXTURE_NO_MIPS = 0x20,             // one level; part of the file-cache key
    GR_TEXTURE_ENABLE_MODIFICATION = 0x40, // may be modified; may have several owners
    GR_TEXTURE_FORCE_MIP_LEVELS = 0x100,   // a non-zero level count replaces the full chain
    GR_TEXTURE_PRELOAD = 0x200,            // back end: raised residency priority
    DDI_TEXTURE_RENDER_TARGET = 0x10000,   // never has bits, never modified
    DDI_TEXTURE_TRANSFER_DEVICE = 0x20000, // bits freed once uploaded, reloaded on demand
};

// DDI texture types.
enum : uint32_t {
    DDI_TEXTURE_2D = 0,
    DDI_TEXTURE_CUBE = 2,
};

// Called with its parameter when the reference object a handle names is
// destroyed (the last handle on it closed).
using GrTextureReleaseProc = void (*)(uint32_t param);

// A render target of dims: ARGB 8888 with alpha, else XRGB 8888; one level.
HGrTexture GrTextureCreateRenderTarget(const uint32_t dims[2], uint32_t alpha);
HGrTexture GrTextureCreateRenderTargetFormat(const uint32_t dims[2], uint32_t format,
                                             uint32_t preload);
// New dims and format of a render target; the back end rebuilds it.
void GrTextureResizeRenderTarget(HGrTexture texture, const uint32_t dims[2], uint32_t format);

// A second handle: on the same reference for a read-only texture; on a new
// reference to the same data for a modifiable one, which gets data of its
// own at its first modification.
HGrTexture GrTextureClone(HGrTexture texture);

// Alpha 0..255 at (u, v) in 0..1 of a DXT5 texture's level (a level past the
// last samples the last); loads and finishes pending work first. A texture
// whose file failed answers 0 (its placeholder is transparent).
uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level);

// Writes the texture's levels to a file chosen by extension (GrImageSaveFile).
void GrTextureSaveFile(HGrTexture texture, const wchar_t* path);

// Once a frame (the device's end of frame): loads waiting files (each at
// most every 10 frames, about 64 KiB of file data a frame), then runs queued
// modifications within the budget.
void GrTextureFrameUpdate();
// Passes every merged changed rectangle to the devices that hold the
// texture (the device's queue flush).
void GrTextureFlushDirtyRects();

// The handle's DDI id, its DDI type, whether it is ready (loaded, no work
// pending), and loading and pending work finished now.
uint32_t IGrTextureGetId(HGrTexture texture);
uint32_t IGrTextureGetType(HGrTexture texture);
bool IGrTextureIsReady(HGrTexture texture);
void IGrTextureMakeReady(HGrTexture texture);
// The procedure called when the handle's reference object goes.
void IGrTextureSetReleaseProc(HGrTexture texture, GrTextureReleaseProc proc, uint32_t param);
// Counts the copies made when a shared texture was modified.
uint32_t IGrTextureGetCloneSerial();
// Live 2-D texture data objects.
uint32_t IGrTextureGetCount();

// Back-end queries (query-table slots 30-37) by DDI id of type 10; an id
// that leads to no texture is fatal.
int DdiTextureIsValid(uint32_t id);
uint32_t DdiTextureGetType(uint32_t id);
// Dims, level count and flags; finishes loading and pending work first. A
// texture without bits answers 4 x 4 and one level (its placeholder).
void DdiTextureGetInfo(uint32_t id, uint32_t dims[2], uint32_t* levels, uint32_t* flags);
// Alternative 0 is the texture's own format; 1, 2, ... the formats the back
// end may use instead, best first. 0 with GR_FORMATS and bit count 0 past
// the last.
int DdiTextureGetFormat(uint32_t id, uint32_t alternative, uint32_t* format, uint32_t* bitCount);
// Converts one level into the back end's surface (destination format and
// row pitch).
void DdiTextureBlt(uint32_t id, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level);
// Converts a rectangle of `levels` levels into surfaces at destPos
// (per-level bits and pitches; destDims the surfaces' level 0).
void DdiTextureBltRect(uint32_t id, void* const* destBits, uint32_t destFormat,
                       const Coord2u* destPos, const Coord2u* destDims,
                       const uint32_t* destPitches, const Rect2u* sourceRect, uint32_t levels);
// The back end uploaded a DDI_TEXTURE_TRANSFER_DEVICE texture.
void DdiTextureReleaseBits(uint32_t id);
