// Texture painting of composites: copying part images into the regions of
// a composite model's blit textures that the rule tables give their
// component, with dye masks and colour adjustments, and painting team
// colours and guild capes into the emblem texture. Every step is a queued
// texture change of the graphics layer (engine/gr/grtexmod.h); nothing here
// touches pixels. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/const/constcolor.h"
#include "game/const/consteffect.h"

// Blit textures of a composite model: 0 the skin layer, 1 the armour layer,
// 2 the emblem (team colour and guild cape).
enum : uint32_t {
    MODEL_TEX_BLITID_SKIN = 0,
    MODEL_TEX_BLITID_ARMOR = 1,
    MODEL_TEX_BLITID_EMBLEM = 2,
};

// Texture resolutions: 0 full, 1 half (sizes and coordinates divided by 2).
constexpr uint32_t COMPOSITE_RESOLUTIONS = 2;

// Blit modes of the graphics layer's texture blits that painting uses:
// 0 copy, 1 blend by the source's alpha, 3 blend keeping the destination's
// alpha, 4 write only the alpha, 5 blend writing only the alpha.
enum : uint32_t {
    COMPOSITE_BLT_COPY = 0,
    COMPOSITE_BLT_BLEND = 1,
    COMPOSITE_BLT_BLEND_COLOR = 3,
    COMPOSITE_BLT_ALPHA = 4,
    COMPOSITE_BLT_BLEND_ALPHA = 5,
};

// A colour adjustment: the five values of GrTextureAdjustColor (brightness,
// contrast, hue in radians, saturation, value).
struct CompositeColor {
    float c[5];
};
// From a 5-byte record (hair and skin colours): brightness (b0 - 128) / 255,
// contrast b1 x 4 / 256, hue b2 x 2 pi / 256, saturation b3 x 4 / 256,
// value b4 x 2 / 256.
CompositeColor CompositeColorFromRecord(const uint8_t record[5]);
CompositeColor CompositeColorFromShift(const ColorShift& shift);
// Queues the adjustment on a texture.
void CompositeColorApply(const CompositeColor& color, HGrTexture texture);

// A guild cape as the guild client keeps it: seven words.
struct CompositeCape {
    uint32_t backgroundColor;  // packed guild colour (below 256)
    uint32_t variantColor;     // packed guild colour of the pattern variant
    uint32_t emblemColor;      // packed guild colour of the emblem
    uint32_t pattern;          // below 9
    uint32_t variant;          // below 32; 0 = none
    uint32_t emblem;           // below 174
    uint32_t style;            // 0 = none, 1..13
};
static_assert(sizeof(CompositeCape) == 28, "a cape is seven words");

// A new empty modifiable texture of a blit slot at a resolution (< 2), in the
// slot's format and at its size divided by the resolution's divisor; flags
// are the texture flags (GR_TEXTURE_*), with GR_TEXTURE_PREFER_DETAIL added
// at half resolution.
HGrTexture CompositeTexCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags);

// Copies a part image into every region of the component in the model's
// blit texture blitId (nothing when the model has none). The image covers
// the component's bounds. Asserts "blitId < MODEL_NUM_TEX_BLITIDS",
// "component < COMPOSITE_COMPONENTS", "profession < CHAR_PROFESSIONS" and
// "resolution < arrsize(s_scaleR)".
void CompositeTexBlit(HModel model, HGrTexture image, uint32_t profession, uint32_t sex,
                      uint32_t blitId, uint32_t component, uint32_t resolution, uint32_t mode);
// The same into a target texture over given regions.
void CompositeTexBlitRects(HGrTexture target, HGrTexture image, const CompositeRect* rects,
                           uint32_t count, uint32_t resolution, uint32_t mode);

// Dyed painting: with a mask, the image is copied with `mode` and then a
// coloured copy of it, masked, is blended over it; without a mask, a
// coloured clone is copied with `mode`. A model without the blit texture
// is logged. Asserts as CompositeTexBlit.
void CompositeITextureBlit(HModel model, HGrTexture image, uint32_t profession, uint32_t sex,
                  uint32_t blitId, uint32_t component, uint32_t resolution, uint32_t mode,
                  const CompositeColor& color, HGrTexture mask);
// The same into a target texture over given regions ("MathRectIsValid(rect)":
// at least one region, with a mask).
void CompositeITextureBlitRects(HGrTexture target, HGrTexture image, const CompositeRect* rects,
                       uint32_t count, uint32_t resolution, uint32_t mode,
                       const CompositeColor& color, HGrTexture mask);

// The size of the work texture that dyes a part through its mask: the
// bounds of the regions divided by the resolution's divisor, each side
// rounded up to a power of two, and never narrower than high.
void CompositeTexDyedDims(const CompositeRect& bounds, uint32_t resolution, uint32_t dims[2]);

// Paints a team colour (teamColorId non-zero) and/or a guild cape (may be
// null) into an emblem texture; asserts "teamColorId || tabard". Cape fields
// out of range (a server's values) are painted as none and logged once.
void CompositeTexBlitTabard(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                            const CompositeCape* cape);
