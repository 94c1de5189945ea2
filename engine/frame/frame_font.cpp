// The font table (fonts defined per font set and text scale step), the font
// cache that creates them from the graphics layer on first use, text styles
// and the text scale factor.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"

namespace {

// Height of the graphics layer's built-in font when no font is defined.
constexpr uint32_t DEFAULT_FONT_PIXELS = 14;

struct FontData {
    uint32_t flags;       // render flags merged into every text drawn with it
    uint32_t extentX;
    uint32_t extentY;     // the font's height; 0: not defined
    uint32_t fileCount;   // 0: the graphics layer's built-in font
    uint32_t firstName;   // into the name pool
    uint32_t firstRange;  // into the range array
};
using FontArray = TArray<FontData>;

// One font created for the current set and step. The cache owns the handle and closes it in
// FrameFlushFonts. The height is in font pixels, and FrameGetFont turns it into frame units.
struct CachedFont {
    HGrFont font;
    uint32_t flags;
    uint32_t pixelHeight;
};

// FontData keeps offsets into names and ranges rather than pointers, so both pools can grow while
// fonts are still being defined.
struct FontState {
    TArray<TArray<FontArray>> sets;  // [font set][scale step][font index]
    TArray<wchar_t> names;           // every file name with its terminator
    TArray<FrameFontRange> ranges;   // one per file
    TArray<CachedFont> cache;        // by font index; font null: not created
    TArray<FrameTextStyle> styles;
    uint32_t fontSet = 0;
    int32_t scale = 0;
};

// Null until first use and again after IFrameFontReset. FrameFlushFonts and IFrameGetScaleStep
// test it directly, so neither creates the state.
FontState* s_fonts;

FontState& Fonts() {
    if (!s_fonts)
        s_fonts = new (MEM_ALLOC(sizeof(FontState), 0)) FontState;
    return *s_fonts;
}

// Font 0 in opaque white with no tag. It fills the gaps when the style array grows, and
// FrameFindTextStyle skips it because its tag is null.
constexpr FrameTextStyle DEFAULT_STYLE = {0, 0, {0xFFFFFFFFu}, nullptr};

uint32_t FrameFontAlpha(GrColor color) {
    return color.argb >> 24;
}

// The font array of a set and step: set 0 when the set has none, the step
// clamped to the ones defined; null when there is none.
const FontArray* FindFonts(uint32_t set, int32_t scale) {
    const FontState& f = Fonts();
    if (!f.sets.Count())
        return nullptr;
    // FrameDefineFont leaves empty sets below the one it defines, so an empty set falls back just
    // like an index past the end.
    if (set >= f.sets.Count() || !f.sets[set].Count())
        set = 0;
    const TArray<FontArray>& steps = f.sets[set];
    if (!steps.Count())
        return nullptr;
    // With three steps defined, scale 5 gives step 2 and scale -4 gives step 0. Negative steps
    // have no fonts of their own; they shrink text through FrameGetTextScaleFactor.
    uint32_t step = scale < 0 ? 0 : (uint32_t)scale;
    if (step >= steps.Count())
        step = steps.Count() - 1;
    return &steps[step];
}

// Creates font i of the array into the cache.
void CreateFont(FontState& f, const FontArray& fonts, uint32_t i) {
    const FontData& data = fonts[i];
    CachedFont& cached = f.cache[i];
    cached.flags = data.flags;
    if (data.fileCount) {
        const uint32_t size[2] = {data.extentX, data.extentY};
        cached.font = GrFontCreate(0, size);
        // The names of one font lie back to back in the pool, in the same order as its ranges, so
        // one pointer can walk them alongside the file index.
        const wchar_t* name = &f.names[data.firstName];
        for (uint32_t file = 0; file < data.fileCount; ++file) {
            const FrameFontRange& range = f.ranges[data.firstRange + file];
            // An empty name, stored for a null filename, adds no range but still takes up its
            // terminator in the pool.
            if (*name)
                GrFontAddRange(cached.font, range.first, range.end, name);
            // Steps over the terminator too, which keeps the pointer in line with the range index
            // even after a skipped empty name.
            name += StrLen(name) + 1;
        }
        uint32_t reported[2] = {};
        GrFontGetSize(cached.font, reported);
        // The height the graphics layer reports is kept, not the one that was asked for.
        cached.pixelHeight = reported[1];
    } else {
        cached.font = GrFontCreateDefault();
        cached.pixelHeight = data.extentY;
    }
}

}  // namespace

void FrameDefineFont(uint32_t fontSet, uint32_t scale, uint32_t fontIndex, uint32_t flags, FrameDims extents,
                     uint32_t fileCount, const wchar_t* const* filenames, const FrameFontRange* charRanges) {
    // Height 0 marks an undefined slot, so a font defined with it would count as a gap.
    ASSERT_TEXT(extents.height, "extents.y");
    ASSERT_TEXT(!fileCount || filenames, "!fileCount || filenames");
    ASSERT_TEXT(!fileCount || charRanges, "!fileCount || charRange");
    FontState& f = Fonts();
    if (f.sets.Count() <= fontSet)
        f.sets.SetCount(0, fontSet + 1);
    TArray<FontArray>& steps = f.sets[fontSet];
    if (steps.Count() <= scale)
        steps.SetCount(0, scale + 1);
    FontArray& fonts = steps[scale];
    if (fonts.Count() <= fontIndex) {
        const uint32_t old = fonts.Count();
        fonts.SetCount(0, fontIndex + 1);
        // Zeroed slots are what FrameGetFont recognises as gaps: defining only index 3 leaves 0 to
        // 2 with height 0.
        for (uint32_t i = old; i <= fontIndex; ++i)
            fonts[i] = {};
    }
    FontData& data = fonts[fontIndex];
    // A slot can be defined only once per set and step.
    ASSERT_TEXT(data.fileCount == 0 && data.extentY == 0, "data->fileCount == 0");
    data.flags = flags;
    data.extentX = extents.width;
    data.extentY = extents.height;
    data.fileCount = fileCount;
    // Both offsets must be taken before the loop appends this font's names and ranges.
    data.firstName = f.names.Count();
    data.firstRange = f.ranges.Count();
    for (uint32_t i = 0; i < fileCount; ++i) {
        const wchar_t* name = filenames[i] ? filenames[i] : L"";
        const uint32_t chars = StrLen(name) + 1;
        for (uint32_t c = 0; c < chars; ++c)
            f.names.Add(name[c]);
        f.ranges.Add(charRanges[i]);
    }
}

// Hands out a duplicate of the cached handle, so flushing the cache closes only the cache's own.
// Each output may be null when the caller doesn't need it.
void FrameGetFont(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags) {
    FontState& f = Fonts();
    if (f.cache.Count() <= fontIndex) {
        const uint32_t old = f.cache.Count();
        f.cache.SetCount(0, fontIndex + 1);
        for (uint32_t i = old; i <= fontIndex; ++i)
            f.cache[i] = {};
    }
    uint32_t entry = fontIndex;
    if (!f.cache[fontIndex].font) {
        const FontArray* fonts = FindFonts(f.fontSet, f.scale);
        if (!fonts || !fonts->Count()) {
            // Nothing defined: every index gets the built-in font.
            if (!f.cache[0].font)
                f.cache[0] = {GrFontCreateDefault(), 0, DEFAULT_FONT_PIXELS};
            // Only slot 0 holds the built-in font. The slot asked for stays null unless it is 0,
            // so its next call searches the font table again.
            entry = 0;
        } else {
            // With five fonts, index 9 becomes 4; if 4 and 3 are gaps, font 2 is used. The result
            // never exceeds fontIndex, so its cache slot exists.
            uint32_t i = fontIndex < fonts->Count() ? fontIndex : fonts->Count() - 1;
            while (i > 0 && (*fonts)[i].extentY == 0)
                --i;
            ASSERT_TEXT((*fonts)[i].extentY != 0, "(*fontDataArray)[fontDataIndex].height != 0");
            if (!f.cache[i].font)
                CreateFont(f, *fonts, i);
            // The substitute gets a handle of its own in this slot, because FrameFlushFonts closes
            // the handle of every filled slot.
            if (i != fontIndex)
                f.cache[fontIndex] = {HandleDuplicate(f.cache[i].font), 0, f.cache[i].pixelHeight};
        }
    }
    const CachedFont& cached = f.cache[entry];
    if (font)
        *font = HandleDuplicate(cached.font);
    if (height)
        *height = (float)cached.pixelHeight * FrameGetPixelSize();
    if (flags)
        *flags = cached.flags;
}

// Definitions, styles, set and step survive; the next FrameGetFont creates its font again.
void FrameFlushFonts() {
    if (!s_fonts)
        return;
    TArray<CachedFont>& cache = s_fonts->cache;
    for (uint32_t i = 0; i < cache.Count(); ++i) {
        if (cache[i].font)
            HandleClose(cache[i].font);
    }
    cache.Truncate(0);
}

// Fonts already cached are still returned after a change of set or step, until FrameFlushFonts
// empties the cache.
void IFrameSelectFontSet(uint32_t language) {
    Fonts().fontSet = language;
}

void IFrameSetScaleStep(int32_t step) {
    // At -10 the factor 1 + 0.1 * step would reach zero; -9 still gives 0.1.
    ASSERT_TEXT(step > -10, "s_curScale > -10");
    Fonts().scale = step;
}

int32_t IFrameGetScaleStep() {
    return s_fonts ? s_fonts->scale : 0;
}

// Negative steps are linear, so -3 gives 0.7. Other steps compare the height of font 0 with that
// of set 0, step 0: 18 against 12 gives 1.5.
float FrameGetTextScaleFactor() {
    const FontState& f = Fonts();
    ASSERT_TEXT(f.scale > -10, "s_curScale > -10");
    if (f.scale < 0)
        return 1.0f + 0.1f * (float)f.scale;
    const FontArray* current = FindFonts(f.fontSet, f.scale);
    const FontArray* base = FindFonts(0, 0);
    // The two are the same array when the step is clamped to the first one of set 0.
    if (!current || !base || current == base)
        return 1.0f;
    const uint32_t currentHeight = current->Count() ? (*current)[0].extentY : 0;
    const uint32_t baseHeight = base->Count() ? (*base)[0].extentY : 0;
    // A step without a font 0 would make the pixel size infinite.
    if (!baseHeight || !currentHeight)
        return 1.0f;
    return (float)currentHeight / (float)baseHeight;
}

// Unlike a font, a style may be defined again; the new values replace the old.
void FrameDefineTextStyle(uint32_t index, int32_t fontIndex, uint32_t renderFlags, GrColor color,
                          const wchar_t* tagName) {
    ASSERT_TEXT(FrameFontAlpha(color) != 0, "color.a != 0");
    TArray<FrameTextStyle>& styles = Fonts().styles;
    if (styles.Count() <= index) {
        const uint32_t old = styles.Count();
        styles.SetCount(0, index + 1);
        for (uint32_t i = old; i <= index; ++i)
            styles[i] = DEFAULT_STYLE;
    }
    styles[index] = {fontIndex, renderFlags, color, tagName};
}

// Ignores case and returns the first match, or -1 when there is none.
int32_t FrameFindTextStyle(const wchar_t* tagName) {
    ASSERT_TEXT(tagName, "textMlFontTag");
    const TArray<FrameTextStyle>& styles = Fonts().styles;
    for (uint32_t i = 0; i < styles.Count(); ++i) {
        if (styles[i].tagName && !StrCmpI(styles[i].tagName, tagName))
            return (int32_t)i;
    }
    return -1;
}

FrameTextStyle IFrameGetStyle(int32_t style) {
    ASSERT(style >= 0);
    const TArray<FrameTextStyle>& styles = Fonts().styles;
    if (!styles.Count())
        return DEFAULT_STYLE;
    // Past the end the last style is used: with four styles, 10 becomes 3.
    uint32_t i = (uint32_t)style < styles.Count() ? (uint32_t)style : styles.Count() - 1;
    while (i > 0 && !FrameFontAlpha(styles[i].color))
        --i;
    ASSERT_TEXT(FrameFontAlpha(styles[i].color) != 0, "s_styleData[style].color.a != 0");
    return styles[i];
}

float FrameGetTextStyleHeight(uint32_t style) {
    ASSERT_TEXT(style != (uint32_t)FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    float height = 0;
    // Passing no handle output avoids a duplicate that would have to be closed.
    FrameGetFont((uint32_t)IFrameGetStyle((int32_t)style).fontIndex, nullptr, &height, nullptr);
    return height;
}

float FrameGetTextHeight(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameGetTextStyleHeight((uint32_t)FrameFromId(frameId)->text.style);
}

void FrameSetTextStyle(uint32_t frameId, int32_t style) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT(style >= 0);
    Frame* frame = FrameFromId(frameId);
    frame->text.style = style;
    // Sent after the new style is stored, so a handler that reads it back sees the new value.
    IFrameSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

int32_t FrameGetTextStyle(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameFromId(frameId)->text.style;
}

void IFrameFontReset() {
    if (!s_fonts)
        return;
    // The handles are closed while the cache that lists them still exists.
    FrameFlushFonts();
    s_fonts->~FontState();
    MemFree(s_fonts);
    s_fonts = nullptr;
}
