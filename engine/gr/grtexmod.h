// Changes of modifiable 2-D textures (GR_TEXTURE_ENABLE_MODIFICATION) in
// system memory: colour adjustments, rectangle blits from other textures,
// whole copies, removal of the largest level and in-place unpacking.
//
// A change runs at once when the texture (and, for a blit, its source) is
// idle and the frame's budget allows; otherwise it waits in a queue that
// keeps, per texture, the order in which changes were asked for, including
// changes that read another texture: work on one texture never overtakes
// earlier work that reads or writes it. The queue is drained a little each
// frame (at most 60 units a frame while the budget is on: a colour
// adjustment or an unpack costs 1, a blending blit 1, or 10 from a source
// wider or taller than 64; other work is free) and completely whenever the
// back end needs the texture.
//
// A texture shared with other owners gets data of its own before it is
// changed. A texture whose file failed ignores every change, and a blit from
// it does nothing. GrTextureBlt and GrTextureCopy are declared in gr.h:
// GrTextureBlt(dest, {x, y}, source, {x0, y0, x1, y1} (x1, y1 exclusive;
// clamped to both images), source level, blit flags (engine/gr/img/imgblt.h
// GR_BLT_*)); GrTextureCopy is the blit of the whole source from level 0.
//
// Game thread only; misuse (no modification flag, render targets) is a fatal
// assertion.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

// Kinds of queued work.
enum : uint32_t {
    GR_TEXMOD_ADJUST_COLOR = 1,
    GR_TEXMOD_BLT = 3,
    GR_TEXMOD_COPY = 4,
    GR_TEXMOD_REMOVE_LEVEL = 7,
    GR_TEXMOD_UNPACK = 8,
};

// The per-frame budget while it is on.
constexpr uint32_t GR_TEXMOD_FRAME_LIMIT = 60;

// Adjusts every level through the image colour matrix (neutral values 0, 1,
// 0, 1, 1).
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float value);
// Drops the largest level, halving the dims; refused (with a log line) once
// one level is left or a side is down to the format's block size.
void GrTextureRemoveLevel(HGrTexture texture, uint32_t markChanged);
// The image library's in-place unpacker for the format and variant (0 or 1).
void GrTextureUnpack(HGrTexture texture, uint32_t variant);
// Budget on (60 units a frame) or off.
void GrTextureLimitModifications(uint32_t on);
// At every end of frame: the budget's counter back to 0.
void GrTextureResetModificationCount();
