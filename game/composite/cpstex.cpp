// Texture painting of composites.
#include "game/composite/cpstex.h"

#include "base/os/oserr.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpstex_int.h"
#include "game/const/constdeck.h"

namespace {

// Paints images into model textures by copying rectangles, recolouring copies and blending the
// results over one another. The model-level calls check their arguments, fetch the target texture
// from the model, look up the component's regions and pass both to the matching rectangle-level
// call, which works on a bare texture handle. The tabard painter instead stacks whole layers on a
// target its caller supplies. Texture creation, cloning, copying, blitting, unpacking and colour
// adjustment go through thin wrappers that do the engine call first and then describe it to an
// optional test hook. A resolution index selects a divisor, so region tables stay in full-size
// coordinates and are scaled only when used.
const CompositeTexTestHooks* s_cpsTexHooks = nullptr;

// The divisor of each texture resolution.
const uint32_t s_cpsTexScaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

// The cape styles' colour adjustments, styles 1..13.
const CompositeColor s_capeStyle[13] = {
    {{0.15f, 0.6f, 0.0f, 0.0f, 1.0f}},   {{0.15f, 1.0f, 0.8f, 0.65f, 1.0f}},
    {{0.15f, 1.0f, 0.6f, 0.9f, 0.4f}},   {{0.15f, 0.9f, 0.0f, 0.9f, 0.35f}},
    {{0.15f, 1.0f, 3.8f, 0.8f, 0.5f}},   {{0.15f, 0.8f, 2.2f, 0.6f, 0.7f}},
    {{0.15f, 0.5f, 5.0f, 1.0f, 0.2f}},   {{0.15f, 1.0f, 0.5f, 0.8f, 0.7f}},
    {{0.15f, 0.0f, 0.0f, 0.0f, 0.0f}},   {{0.3f, 0.8f, 0.0f, 0.0f, 1.0f}},
    {{0.15f, 1.0f, 5.8f, 0.7f, 0.6f}},   {{0.3f, 1.0f, 0.0f, 0.0f, 1.0f}},
    {{0.9f, 1.0f, 2.8f, 0.9f, 1.0f}},
};

// Does nothing unless a hook table is installed and its call entry is set, so painting works the
// same with or without hooks.
void CpsTexReport(CompositeTexCall call) {
    if (s_cpsTexHooks && s_cpsTexHooks->call)
        s_cpsTexHooks->call(call);
}

// The caller owns the returned handle and has to close it or pass it on.
HGrTexture CpsTexCreateEmpty(uint32_t format, const uint32_t dims[2], uint32_t flags) {
    HGrTexture texture = GrTextureCreateEmpty(format, dims, 0, flags);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_CREATE_EMPTY;
    call.target = texture;
    call.format = format;
    call.dims[0] = dims[0];
    call.dims[1] = dims[1];
    call.mode = flags;
    CpsTexReport(call);
    return texture;
}

// Painting code recolours a clone rather than its source, because the colour adjustment changes
// the texture it is given and the source may be a shared cached image.
HGrTexture CpsTexClone(HGrTexture source) {
    HGrTexture texture = GrTextureClone(source);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_CLONE;
    call.target = texture;
    call.source = source;
    CpsTexReport(call);
    return texture;
}

void CpsTexCopy(HGrTexture target, int32_t x, int32_t y, HGrTexture source, uint32_t mode) {
    const int32_t pos[2] = {x, y};
    GrTextureCopy(target, pos, source, mode);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_COPY;
    call.target = target;
    call.source = source;
    call.pos[0] = x;
    call.pos[1] = y;
    call.mode = mode;
    CpsTexReport(call);
}

// The rect is {x0, y0, x1, y1} in the source's own coordinates and pos is the top left corner in
// the target, both already divided for the resolution.
void CpsTexBlt(HGrTexture target, const int32_t pos[2], HGrTexture source, const int32_t rect[4],
               uint32_t mode) {
    GrTextureBlt(target, pos, source, rect, 0, mode);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_BLT;
    call.target = target;
    call.source = source;
    call.pos[0] = pos[0];
    call.pos[1] = pos[1];
    for (int i = 0; i < 4; ++i)
        call.rect[i] = rect[i];
    call.mode = mode;
    CpsTexReport(call);
}

void CpsTexUnpack(HGrTexture target) {
    GrTextureUnpack(target, 1);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_UNPACK;
    call.target = target;
    call.mode = 1;
    CpsTexReport(call);
}

// Shared by both model-level blits, so that bad indexes are caught before the model or the region
// tables are consulted.
void CpsTexCheckArgs(uint32_t profession, uint32_t blitId, uint32_t component,
                     uint32_t resolution) {
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
}

// The bounds of a component's regions: {min x0, min y0, max x1, max y1}.
CompositeRect CpsTexBounds(const CompositeRect* rects, uint32_t count) {
    CompositeRect bounds = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const CompositeRect& r = rects[i];
        // The first region seeds the bounds; merging it with the zeroed start value would pull the
        // minimums down to 0. With a count of 0 the result stays all zero.
        if (!i) {
            bounds = r;
            continue;
        }
        bounds.x0 = r.x0 < bounds.x0 ? r.x0 : bounds.x0;
        bounds.y0 = r.y0 < bounds.y0 ? r.y0 : bounds.y0;
        bounds.x1 = r.x1 > bounds.x1 ? r.x1 : bounds.x1;
        bounds.y1 = r.y1 > bounds.y1 ? r.y1 : bounds.y1;
    }
    return bounds;
}

// Where region r goes in the target and which rectangle of the image (which
// covers the bounds) it takes, at divisor d.
void CpsTexPlace(const CompositeRect& r, const CompositeRect& bounds, uint32_t d, int32_t pos[2],
                 int32_t src[4]) {
    // Each coordinate is divided before the subtraction, so source and target positions round the
    // same way. With r.x0 = 4, bounds.x0 = 1 and d = 2, pos[0] is 2, ox is 0 and src[0] is 2,
    // whereas dividing the difference would give 1.
    const int32_t ox = (int32_t)(bounds.x0 / d);
    const int32_t oy = (int32_t)(bounds.y0 / d);
    pos[0] = (int32_t)(r.x0 / d);
    pos[1] = (int32_t)(r.y0 / d);
    src[0] = pos[0] - ox;
    src[1] = pos[1] - oy;
    src[2] = (int32_t)(r.x1 / d) - ox;
    src[3] = (int32_t)(r.y1 / d) - oy;
}

// Rounds up to a power of two: 100 gives 128, 128 stays 128, and 0 gives 1. The value must not
// exceed 2^31, the largest power p can hold, or the loop would not end.
uint32_t CpsTexPowerOfTwo(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// The handle starts as null, which callers test to find that the model gave no texture. Otherwise
// the caller closes it when done.
HGrTexture CpsTexModelTarget(HModel model, uint32_t blitId) {
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    return target;
}

// A packed guild colour, or 0 for one no table holds.
CompositeColor CpsTexGuildColor(uint32_t packed) {
    ColorShift shift;
    ConstColorGetGuildColorPacked(packed < 256 ? packed : 0, &shift);
    return CompositeColorFromShift(shift);
}

// The cape with fields out of range (a server's values) made none; logged
// once per process.
CompositeCape CpsTexCheckCape(const CompositeCape& cape) {
    static bool s_cpsTexCapeLogged = false;
    CompositeCape checked = cape;
    if (checked.style > 13)
        checked.style = 0;
    if (checked.pattern >= GUILD_PATTERNS)
        checked.pattern = 0;
    if (checked.variant >= GUILD_PATTERN_VARIANTS)
        checked.variant = 0;
    if (checked.backgroundColor >= 256)
        checked.backgroundColor = 0;
    if (checked.variantColor >= 256)
        checked.variantColor = 0;
    if (checked.emblemColor >= 256)
        checked.emblemColor = 0;
    // The emblem is tested on its own because 0 is a usable emblem index and cannot stand for
    // none, unlike style and variant, where 0 makes the tabard painter skip the layer.
    const bool emblemValid = cape.emblem < GUILD_EMBLEMS;
    const bool changed = checked.style != cape.style || checked.pattern != cape.pattern ||
                         checked.variant != cape.variant || !emblemValid ||
                         checked.backgroundColor != cape.backgroundColor ||
                         checked.variantColor != cape.variantColor ||
                         checked.emblemColor != cape.emblemColor;
    if (changed && !s_cpsTexCapeLogged) {
        s_cpsTexCapeLogged = true;
        // Logs the values as received, from cape rather than checked, since the replaced ones
        // would hide what was wrong.
        LogMsgA(LOG_DIAGNOSTIC,
                "Composite: cape out of range (pattern %u, variant %u, emblem %u, style %u, "
                "colours %u %u %u); painted as none",
                cape.pattern, cape.variant, cape.emblem, cape.style, cape.backgroundColor,
                cape.variantColor, cape.emblemColor);
    }
    if (!emblemValid)
        checked.emblem = GUILD_EMBLEMS;  // none
    return checked;
}

}  // namespace

// Keeps the pointer and not a copy, so the table must outlive its use here. Passing null turns
// reporting off.
void CompositeTexSetTestHooks(const CompositeTexTestHooks* hooks) {
    s_cpsTexHooks = hooks;
}

CompositeColor CompositeColorFromRecord(const uint8_t record[5]) {
    ColorShift shift;
    ConstColorRecordToShift(record, &shift);
    return CompositeColorFromShift(shift);
}

CompositeColor CompositeColorFromShift(const ColorShift& shift) {
    CompositeColor color;
    for (int i = 0; i < 5; ++i)
        color.c[i] = shift.c[i];
    return color;
}

// Changes the texture in place, so whatever is already painted in it is recoloured too. Callers
// therefore apply it before adding further layers, or apply it to a separate layer.
void CompositeColorApply(const CompositeColor& color, HGrTexture texture) {
    GrTextureAdjustColor(texture, color.c[0], color.c[1], color.c[2], color.c[3], color.c[4]);
    CompositeTexCall call = {};
    call.op = COMPOSITE_TEX_ADJUST;
    call.target = texture;
    for (int i = 0; i < 5; ++i)
        call.values[i] = color.c[i];
    CpsTexReport(call);
}

// The size comes from the blit id's full-size dimensions divided for the resolution, so index 1
// gives half the width and height. A nonzero resolution also adds the detail preference to the
// caller's flags.
HGrTexture CompositeTexCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags) {
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
    const CompositeBlitDims* dims = ConstCompositeGetBlitDims(blitId);
    const uint32_t d = s_cpsTexScaleR[resolution];
    const uint32_t size[2] = {dims->width / d, dims->height / d};
    if (resolution)
        flags |= GR_TEXTURE_PREFER_DETAIL;
    return CpsTexCreateEmpty(ConstCompositeGetBlitFormat(blitId), size, flags);
}

// The image covers only the bounding box of the regions, not the whole target. Each region is
// therefore read relative to the box's corner but written at its absolute place. A count of 0
// paints nothing.
void CompositeTexBlitRects(HGrTexture target, HGrTexture image, const CompositeRect* rects,
                           uint32_t count, uint32_t resolution, uint32_t mode) {
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
    const uint32_t d = s_cpsTexScaleR[resolution];
    const CompositeRect bounds = CpsTexBounds(rects, count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t pos[2], src[4];
        CpsTexPlace(rects[i], bounds, d, pos, src);
        CpsTexBlt(target, pos, image, src, mode);
    }
}

void CompositeTexBlit(HModel model, HGrTexture image, uint32_t profession, uint32_t sex,
                      uint32_t blitId, uint32_t component, uint32_t resolution, uint32_t mode) {
    CpsTexCheckArgs(profession, blitId, component, resolution);
    HGrTexture target = CpsTexModelTarget(model, blitId);
    // A model without this texture is skipped silently, whereas the dyeing variant logs it.
    if (!target)
        return;
    uint32_t count = 0;
    const CompositeRect* rects =
        ConstCompositeGetComponentRects(profession, sex, blitId, component, &count);
    CompositeTexBlitRects(target, image, rects, count, resolution, mode);
    HandleClose(target);
}

// Both sides are rounded up to powers of two, and the width is then raised to at least the height.
// At resolution 0, bounds of 100 by 200 give 128 and 256, hence 256 by 256, while 200 by 100 gives
// 256 by 128.
void CompositeTexDyedDims(const CompositeRect& bounds, uint32_t resolution, uint32_t dims[2]) {
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
    const uint32_t d = s_cpsTexScaleR[resolution];
    const uint32_t w = CpsTexPowerOfTwo((bounds.x1 - bounds.x0) / d);
    const uint32_t h = CpsTexPowerOfTwo((bounds.y1 - bounds.y0) / d);
    dims[0] = w > h ? w : h;
    dims[1] = h;
}

// Paints an image recoloured. Without a mask, the whole recoloured clone replaces the image in the
// blit. With a mask, the plain image goes down first and a dyed copy, whose alpha comes from the
// mask, is blended over it. The dye is applied once before the loop, so one dyed texture serves
// all the regions.
void CompositeITextureBlitRects(HGrTexture target, HGrTexture image, const CompositeRect* rects,
                                  uint32_t count, uint32_t resolution, uint32_t mode,
                                  const CompositeColor& color, HGrTexture mask) {
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
    const uint32_t d = s_cpsTexScaleR[resolution];
    const CompositeRect bounds = CpsTexBounds(rects, count);
    HGrTexture dyed;
    if (mask) {
        // The dyed texture takes its size from the bounds, so the masked path needs at least one
        // region and a box of nonzero area. The unmasked path clones the image and has no such
        // need.
        ASSERT_TEXT(count && bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1,
                    "MathRectIsValid(rect)");
        uint32_t dims[2];
        CompositeTexDyedDims(bounds, resolution, dims);
        dyed = CpsTexCreateEmpty(19, dims, 0);
        // The image goes in at 0, 0 so that the source rectangles computed for the image fit the
        // dyed texture as well. The mask then follows with the alpha mode.
        CpsTexCopy(dyed, 0, 0, image, COMPOSITE_BLT_COPY);
        CpsTexCopy(dyed, 0, 0, mask, COMPOSITE_BLT_ALPHA);
    } else {
        dyed = CpsTexClone(image);
    }
    CompositeColorApply(color, dyed);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t pos[2], src[4];
        CpsTexPlace(rects[i], bounds, d, pos, src);
        if (mask) {
            // The plain image must come first, because the dyed copy is blended with what is
            // already in the target. The caller's mode affects only this first blit.
            CpsTexBlt(target, pos, image, src, mode);
            CpsTexBlt(target, pos, dyed, src, COMPOSITE_BLT_BLEND_COLOR);
        } else {
            CpsTexBlt(target, pos, dyed, src, mode);
        }
    }
    HandleClose(dyed);
}

void CompositeITextureBlit(HModel model, HGrTexture image, uint32_t profession, uint32_t sex,
                             uint32_t blitId, uint32_t component, uint32_t resolution,
                             uint32_t mode, const CompositeColor& color, HGrTexture mask) {
    CpsTexCheckArgs(profession, blitId, component, resolution);
    HGrTexture target = CpsTexModelTarget(model, blitId);
    if (!target) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    uint32_t count = 0;
    const CompositeRect* rects =
        ConstCompositeGetComponentRects(profession, sex, blitId, component, &count);
    CompositeITextureBlitRects(target, image, rects, count, resolution, mode, color, mask);
    HandleClose(target);
}

// Builds the tabard in layers: background, pattern variant, style, emblem. A nonzero team colour
// replaces the guild colours of the background and variant, but the style and emblem keep their
// own. With a team colour and no tabard, only the background of pattern 0 is painted. The target
// stays the caller's to close, while images from the cache are closed here.
void CompositeTexBlitTabard(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                            const CompositeCape* tabard) {
    ASSERT(teamColorId || tabard);
    ASSERT(target);
    ASSERT_TEXT(resolution < arrsize(s_cpsTexScaleR), "resolution < arrsize(s_scaleR)");
    CompositeCape cape = {};
    if (tabard)
        cape = CpsTexCheckCape(*tabard);
    const uint32_t cacheFlags = resolution ? COMPOSITE_CACHE_LOW | COMPOSITE_CACHE_FULL : 0;
    const uint32_t* files = ConstGuildGetPatternFiles(tabard ? cape.pattern : 0);
    bool placeholder = false;
    HGrTexture background = CompositeTextureCacheGet(files[0], cacheFlags, &placeholder);
    CpsTexCopy(target, 0, 0, background, COMPOSITE_BLT_COPY);
    // Recolours the target itself, which is right only while it holds nothing but the background;
    // later layers are coloured separately before they are blended in.
    CompositeColorApply(teamColorId ? CompositeColorFromShift(*ConstColorGetTeamColor(teamColorId))
                                    : CpsTexGuildColor(cape.backgroundColor),
                        target);
    if (!tabard) {
        HandleClose(background);
        return;
    }

    // Variant 0 means none and skips the table lookup. A file of 0 likewise leaves the layer out.
    const uint32_t variantFile = cape.variant ? ConstGuildGetPatternVariantFile(cape.variant) : 0;
    if (variantFile) {
        // The variant layer is the background image with the variant's alpha, so the background's
        // own detail shows in the second colour. The clone is taken from the uncoloured cached
        // image, not from the tinted target.
        HGrTexture layer = CpsTexClone(background);
        HGrTexture variant = CompositeTextureCacheGet(variantFile, cacheFlags, &placeholder);
        CpsTexCopy(layer, 0, 0, variant, COMPOSITE_BLT_ALPHA);
        CompositeColor color;
        if (teamColorId) {
            color = CompositeColorFromShift(*ConstColorGetTeamColor(teamColorId));
            // Lowers the first adjustment value so that the variant differs from the background,
            // which uses the same team colour. The change is made to a local copy and leaves the
            // team colour table alone.
            color.c[0] -= 0.25f;
        } else {
            color = CpsTexGuildColor(cape.variantColor);
        }
        CompositeColorApply(color, layer);
        CpsTexCopy(target, 0, 0, layer, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(variant);
        HandleClose(layer);
    }

    if (cape.style) {
        ASSERT_TEXT(cape.style <= arrsize(s_capeStyle), "No valid case for switch variable '\"\"'");
        HGrTexture styleImage = CompositeTextureCacheGet(files[1], cacheFlags, &placeholder);
        HGrTexture layer = CpsTexClone(styleImage);
        // The layer is blended twice: first uncoloured by alpha, then, once recoloured and
        // unpacked, by colour. The first pass must come before the adjustment, which alters the
        // layer in place. Style numbers start at 1, hence the index of style - 1.
        CpsTexCopy(target, 0, 0, layer, COMPOSITE_BLT_BLEND_ALPHA);
        CompositeColorApply(s_capeStyle[cape.style - 1], layer);
        CpsTexUnpack(layer);
        CpsTexCopy(target, 0, 0, layer, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(layer);
        HandleClose(styleImage);
    }

    const uint32_t emblemFile =
        cape.emblem < GUILD_EMBLEMS ? ConstGuildGetEmblemFile(cape.emblem) : 0;
    if (emblemFile) {
        HGrTexture emblem = CompositeTextureCacheGet(emblemFile, cacheFlags, &placeholder);
        HGrTexture layer = CpsTexClone(emblem);
        const uint32_t width = ConstCompositeGetBlitDims(MODEL_TEX_BLITID_EMBLEM)->width;
        // Places the emblem at two thirds of the full-size width, rounded down to a multiple of 4,
        // less 64, and then scales for the resolution. A width of 256 would give 170, then 168,
        // then 104, or 52 at half size. The subtraction is unsigned, so the width must be at least
        // 96.
        const int32_t x = (int32_t)((((width * 2 / 3) & ~3u) - 64) / s_cpsTexScaleR[resolution]);
        // Takes the same two passes as the style layer, with the guild's emblem colour even when a
        // team colour is set.
        CpsTexCopy(target, x, 0, layer, COMPOSITE_BLT_BLEND_ALPHA);
        CompositeColorApply(CpsTexGuildColor(cape.emblemColor), layer);
        CpsTexUnpack(layer);
        CpsTexCopy(target, x, 0, layer, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(layer);
        HandleClose(emblem);
    }
    HandleClose(background);
}
