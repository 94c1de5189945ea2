// Fonts: ranges of glyphs from font files or the built-in data, their
// levels, measuring, text models and the per-frame upkeep.
#include "engine/gr/grfont.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntcolor.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexsheet_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

// Turns strings into textured models and measures them. A range's file is read when a character in
// it is first looked up; that marks the font dirty, and the next layout pass recomputes its levels
// and zones. Measuring and building share this layout; building then draws the glyphs in bands,
// converts these to pages and places the pages on sheets shared by all fonts. GrFontUpdateFrame
// sets the clock that GrFontPurgeRanges measures idle ranges against, so it has to run every
// frame.
constexpr uint32_t FONT_KEY = HANDLE_KEY("grfo");
constexpr uint32_t PURGE_MS = 300000;
// Two bytes a texel: the page clearing in GrFontBuildModel and the uint16_t of
// IGrFontGetSheetTexels depend on it.
constexpr uint32_t PAGE_FORMAT = GR_FORMAT_ARGB_4444;
constexpr uint32_t SHEET_SIDE = 256;
constexpr uint32_t BURST_CALLS = 50;
constexpr uint32_t PRESSURE_WARNING = 800;
constexpr uint32_t PAUSE_MS = 100;
constexpr uint32_t PERF_COUNTER_FONT_PAGES = 3;

// Font flags.
enum : uint32_t {
    // GrFontCreate sets all six for a nonzero kind (0x3F) and just the last two otherwise (0x30).
    // Without the first four the levels keep the defaults of CIGrFont.
    FONT_RESET_LOW = 0x01,
    FONT_DERIVE_BLACK = 0x02,
    FONT_DERIVE_WHITE = 0x04,
    FONT_DERIVE_HIGH = 0x08,
    FONT_DERIVE_SPACING = 0x10,
    FONT_DERIVE_SPACE = 0x20,
};

// Flags of measuring and building.
enum : uint32_t {
    TEXT_WIDE_SPACING = 0x1,
    TEXT_MNEMONIC = 0x2,
    TEXT_STRIKE = 0x80,
    TEXT_UNDERLINE = 0x100,
};

// Characters first up to but not including end. The table's glyphs are read out of data, so table,
// bytes and data are filled and dropped together. A file range goes from not loaded to loaded or
// failed; a loaded one can be purged and loaded again, a failed one stays failed.
struct CIGrFontRange {
    uint32_t state;
    std::wstring path;
    uint32_t first;
    uint32_t lastUse;
    uint32_t end;  // exclusive
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;  // bytes, or the built-in data
    uint32_t dataBytes = 0;
    FntGlyphHash table;
};

// Owns its ranges. m_current and m_previous are indices into m_ranges of the last two ranges a
// lookup hit, -1 for none. m_dirty starts true so that the first layout computes the levels and
// zones before it uses them.
class CIGrFont : public CHandleObject {
public:
    ~CIGrFont() override;

    uint32_t m_serial = 0;
    bool m_dirty = true;
    int32_t m_current = -1;
    int32_t m_previous = -1;
    uint32_t m_size[2] = {};
    uint32_t m_flags = 0;
    uint8_t m_low = 0x00, m_black = 0xFF, m_white = 0xFF, m_high = 0xFF;
    uint32_t m_letterSpacing = 0;
    uint32_t m_spaceWidth = 0;
    uint32_t m_threshold = 0;
    std::vector<CIGrFontRange*> m_ranges;
};

// Every font, and the sheets their text shares (made with the first font,
// freed with the last).
std::vector<CIGrFont*> s_fonts;
std::vector<CIGrTextureSheet*> s_sheets;
uint32_t s_serial;
uint32_t s_buildCalls;
// Heavy frames raise this by one and quiet frames lower it, so it is 0 when heavy frames have been
// rare.
uint32_t s_streak;
uint32_t s_pressure;
// Time of the last GrFontUpdateFrame; ranges are stamped with it, not with the current time.
uint32_t s_frameTime;
bool s_frameTimeKnown;
GrFontTestHooks s_hooks;

uint32_t Now() {
    return s_hooks.now ? s_hooks.now() : TimeGetRealMs();
}

CIGrFont::~CIGrFont() {
    for (CIGrFontRange* range : m_ranges)
        delete range;
    for (size_t i = 0; i < s_fonts.size(); ++i) {
        if (s_fonts[i] == this) {
            s_fonts.erase(s_fonts.begin() + (ptrdiff_t)i);
            break;
        }
    }
    // PlacePage makes sheets on demand, so nothing has to be set up again when a later font is
    // created.
    if (s_fonts.empty()) {
        for (CIGrTextureSheet* sheet : s_sheets)
            IGrTextureSheetDestroy(sheet);
        s_sheets.clear();
    }
}

// Asserts on a handle that is not a font; GrFontGetSize does its own lookup because it answers
// such a handle with 0 x 0.
CIGrFont* FontOf(HGrFont font) {
    auto* object = static_cast<CIGrFont*>(HandleGetObject(font, FONT_KEY));
    ASSERT_TEXT(object, "fontPtr");
    return object;
}

HGrFont NewFont(const uint32_t size[2], uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto* font = new CIGrFont;
    font->m_serial = s_serial++;
    font->m_size[0] = size[0];
    font->m_size[1] = size[1];
    font->m_flags = flags;
    s_fonts.push_back(font);
    return HandleCreate<HGrFont>(font, "HGrFont", FONT_KEY);
}

// Keeps first, end and path but drops the contents. The failed state makes LoadRange return early
// from then on, so a broken file is tried and logged once.
void FailRange(CIGrFontRange* range) {
    LogMsg(LOG_DIAGNOSTIC, L"Failed to load font range 0x%x - 0x%x", range->first, range->end);
    range->state = GR_FONT_RANGE_FAILED;
    range->table.Clear();
    range->bytes.clear();
    range->bytes.shrink_to_fit();
    range->data = nullptr;
    range->dataBytes = 0;
}

void LoadRange(CIGrFont* font, uint32_t index) {
    CIGrFontRange* range = font->m_ranges[index];
    // Stamped even when the range is loaded already: this is what keeps a range in use from being
    // purged.
    range->lastUse = s_frameTime;
    if (range->state == GR_FONT_RANGE_LOADED || range->state == GR_FONT_RANGE_FAILED ||
        range->state == GR_FONT_RANGE_BUILT_IN)
        return;
    HFile file = FileHandleOpen(range->path.c_str(), FILE_OPEN_READ);
    if (!file) {
        FailRange(range);
        return;
    }
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    // Copied, because the locked contents are given back just below while the glyphs need the
    // bytes for as long as the range is loaded.
    range->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    range->data = range->bytes.data();
    range->dataBytes = (uint32_t)range->bytes.size();
    range->table.Clear();
    range->table.SetSize(range->end - range->first + 1);
    // A file that reads as nothing (a failed read) or holds broken glyphs
    // fails the range.
    if (!bytes || !FntGlyphParseRange(range->data, range->dataBytes, range->first, range->end, index,
                                      &range->table)) {
        FailRange(range);
        return;
    }
    // The new glyphs have no zones yet and the levels don't take in this range, so UpdateLevels
    // has to run before the font is laid out again.
    font->m_dirty = true;
    range->state = GR_FONT_RANGE_LOADED;
}

// A glyph needs its range's bytes for its size and its drawing, so the two travel together.
struct FoundGlyph {
    const FntGlyph* glyph;
    const CIGrFontRange* range;
};

// Finds a character's glyph, loading its range if need be. Both pointers are null for a space, for
// a character in no range and for a range that failed; LayoutOnce then advances by the blank
// width. A space is never looked up, even if a range covers it.
FoundGlyph FindGlyph(CIGrFont* font, uint32_t ch) {
    if (ch == ' ')
        return {nullptr, nullptr};
    auto holds = [&](int32_t i) {
        return i >= 0 && ch >= font->m_ranges[i]->first && ch < font->m_ranges[i]->end;
    };
    int32_t index = -1;
    if (holds(font->m_current)) {
        index = font->m_current;
    } else if (holds(font->m_previous)) {
        // The two remembered ranges swap places, so text that alternates between two ranges
        // doesn't search the list for each character.
        index = font->m_previous;
        font->m_previous = font->m_current;
        font->m_current = index;
    } else {
        for (size_t i = 0; i < font->m_ranges.size(); ++i) {
            if (holds((int32_t)i)) {
                index = (int32_t)i;
                font->m_previous = font->m_current;
                font->m_current = index;
                break;
            }
        }
    }
    if (index < 0)
        return {nullptr, nullptr};
    // Loading can make the font dirty in the middle of a layout; Layout checks for that
    // afterwards.
    LoadRange(font, (uint32_t)index);
    CIGrFontRange* range = font->m_ranges[index];
    if (range->state != GR_FONT_RANGE_LOADED && range->state != GR_FONT_RANGE_BUILT_IN)
        return {nullptr, nullptr};
    return {range->table.Find(ch), range};
}

bool IsLetter(uint32_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 192 && ch <= 383);
}

uint8_t Max8(uint32_t a, uint32_t b) {
    return (uint8_t)(a > b ? a : b);
}

// Derives the levels from the histograms of the ranges that have data, then the zones of their
// glyphs. White is the lowest value found over the ranges, black and high the greatest, so the
// result covers the whole font.
void UpdateLevels(CIGrFont* font) {
    ASSERT_TEXT(font->m_dirty, "m_dirty");
    const uint32_t flags = font->m_flags;
    if (flags & (FONT_RESET_LOW | FONT_DERIVE_BLACK | FONT_DERIVE_WHITE | FONT_DERIVE_HIGH)) {
        // Starting values for the folding below: 255 for the minimum, 0 for the two maxima.
        // Without them a level from an earlier run would limit the new one.
        if (flags & FONT_DERIVE_WHITE)
            font->m_white = 255;
        if (flags & FONT_DERIVE_BLACK)
            font->m_black = 0;
        if (flags & FONT_DERIVE_HIGH)
            font->m_high = 0;
        for (CIGrFontRange* range : font->m_ranges) {
            if (!range->data)
                continue;
            uint32_t hist[256];
            FntHistBuild(hist, range->data, range->data + range->dataBytes);
            if (flags & FONT_DERIVE_WHITE) {
                // White comes first, since the limits for black and high are taken from it. Values
                // 0 and 255 stay out of the search.
                const uint32_t peak = FntHistPeak(hist, FntHistPercentile(hist, 1, 254, 50), 254);
                font->m_white = (uint8_t)(peak < font->m_white ? peak : font->m_white);
            }
            const uint32_t white = font->m_white;
            // The limits stay within 1 to 255: white 255 gives 254 and 255, white 1 gives 1 and 2.
            const uint32_t lo = white > 1 ? white - 1 : 1;
            const uint32_t hi = white < 255 ? white + 1 : 255;
            if (flags & FONT_RESET_LOW)
                font->m_low = 0;
            if (flags & FONT_DERIVE_BLACK)
                font->m_black = Max8(font->m_black, FntHistPercentile(hist, 1, lo, 90));
            if (flags & FONT_DERIVE_HIGH)
                font->m_high = Max8(font->m_high, FntHistPercentile(hist, hi, 255, 95));
        }
    }
    // Taken before black is raised to low below. Low 0 and black 255 give 127.
    font->m_threshold = ((uint32_t)font->m_black + font->m_low) / 2;
    // Keeps low <= black and white <= high. With no range loaded and all levels derived, white is
    // 255 and high still 0, so high becomes 255.
    font->m_black = Max8(font->m_low, font->m_black);
    font->m_high = Max8(font->m_white, font->m_high);
    // The glyphs of every range with data are redone, not just the new ones, because the threshold
    // belongs to the whole font.
    for (CIGrFontRange* range : font->m_ranges) {
        if (!range->data)
            continue;
        uint32_t index = ~0u;
        while (FntGlyph* glyph = range->table.Next(&index))
            glyph->CalcZones(range->data, range->dataBytes, font->m_size, font->m_threshold, IsLetter(glyph->m_ch));
    }
    const uint32_t pixelHeight = font->m_size[1];
    // Both divisions round up: a height of 24 gives a spacing of 1 and a space of 6, a height of
    // 25 gives 2 and 7.
    if (flags & FONT_DERIVE_SPACING)
        font->m_letterSpacing = (pixelHeight + 23) / 24;
    if (flags & FONT_DERIVE_SPACE)
        font->m_spaceWidth = (pixelHeight + 3) / 4;
    font->m_dirty = false;
}

// One unit of a laid-out line.
struct PlacedUnit {
    // Null for a blank and for an underscore that only marks the next character.
    const FntGlyph* glyph;
    const CIGrFontRange* range;
    uint32_t x;
    uint32_t width;    // of the glyph's bitmap
    bool underlined;   // marked by a single underscore before it
};

// Lays text out with the pen (the pixel measure): stops before the unit
// that would pass maxPixels. Returns the width; *count the units that fit.
uint64_t LayoutOnce(CIGrFont* font, const wchar_t* text, uint32_t length, uint64_t maxPixels, uint32_t flags,
                    uint32_t* count, std::vector<PlacedUnit>* units) {
    if (font->m_dirty)
        UpdateLevels(font);
    const uint32_t spacing = font->m_letterSpacing + ((flags & TEXT_WIDE_SPACING) ? 1 : 0);
    FntPen pen;
    pen.Init(0);
    uint64_t width = 0;
    uint32_t n = 0;
    bool marked = false;
    for (; n < length && text[n]; ++n) {
        const uint32_t ch = (uint16_t)text[n];
        // An underscore takes no width and marks the next character; a second one right after it
        // is laid out as a plain underscore. In "_File" the F is underlined, and "__" shows one
        // underscore. The marker still gets a unit, so units and characters correspond one to one.
        if ((flags & TEXT_MNEMONIC) && ch == '_' && !marked) {
            marked = true;
            if (units)
                units->push_back({nullptr, nullptr, pen.x, 0, false});
            continue;
        }
        const FoundGlyph found = FindGlyph(font, ch);
        // The unit is tried on a copy of the pen, which replaces the real one only if the unit
        // fits.
        FntPen next = pen;
        uint32_t x, right, glyphWidth = 0;
        if (found.glyph) {
            x = next.Place(found.glyph->m_zones, spacing, false);
            right = next.Advance(found.glyph->m_zones, spacing);
            uint32_t h;
            found.glyph->GetSize(found.range->data, found.range->dataBytes, &glyphWidth, &h);
            const uint32_t inkEnd = x + glyphWidth;
            // A bitmap may reach further right than the pen's advance; the width has to hold its
            // ink too.
            right = right > inkEnd ? right : inkEnd;
        } else {
            x = next.AdvanceBlank(font->m_spaceWidth);
            right = x + font->m_spaceWidth;
        }
        // The width never shrinks, even if a unit ends left of an earlier one.
        const uint64_t newWidth = right > width ? right : width;
        if (newWidth > maxPixels)
            break;
        pen = next;
        width = newWidth;
        if (units)
            units->push_back({found.glyph, found.range, x, glyphWidth, marked && ch != '_'});
        marked = false;
    }
    *count = n;
    return width;
}

// A range read during the layout makes the font dirty: the text is laid out
// again with the levels and zones of every glyph it uses, so that measuring
// the same text always gives the same answer.
uint64_t Layout(CIGrFont* font, const wchar_t* text, uint32_t length, uint64_t maxPixels, uint32_t flags,
                uint32_t* count, std::vector<PlacedUnit>* units) {
    uint64_t width = LayoutOnce(font, text, length, maxPixels, flags, count, units);
    if (font->m_dirty) {
        // The first pass filled the list; without this the text would be in it twice.
        if (units)
            units->clear();
        width = LayoutOnce(font, text, length, maxPixels, flags, count, units);
    }
    return width;
}

// Keeps the upper four bits of each channel for the 16-bit format: 0xFF8040C0 becomes 0xF84C.
// Other formats get the colour unchanged.
uint32_t PackColor(uint32_t format, uint32_t argb) {
    if (format == GR_FORMAT_ARGB_4444)
        return (argb >> 28) << 12 | ((argb >> 20) & 15) << 8 | ((argb >> 12) & 15) << 4 | ((argb >> 4) & 15);
    return argb;
}

// Rows of value 255 from column x0 to x1 (strip columns) at strip row
// `row` into the band whose clip is c.
void DrawLine(uint8_t* band, uint32_t pitch, const int32_t c[4], int64_t x0, int64_t x1, int64_t row) {
    // The clip holds left, top, right and bottom, the last two exclusive. The band's first byte
    // stands for (left, top), hence the subtractions below.
    if (row < c[1] || row >= c[3])
        return;
    const int64_t from = x0 > c[0] ? x0 : c[0];
    const int64_t to = x1 < c[2] ? x1 : c[2];
    for (int64_t x = from; x < to; ++x)
        band[(size_t)(row - c[1]) * pitch + (size_t)(x - c[0])] = 255;
}

// Places a page image on a sheet, making a new sheet when none has room.
CIGrTextureRef* PlacePage(void* const* image, const uint32_t imageDims[2], const uint32_t dataDims[2],
                          uint32_t rect[4]) {
    for (CIGrTextureSheet* sheet : s_sheets) {
        if (!IGrTextureSheetCanFit(sheet, dataDims))
            continue;
        // A sheet that reports room can still return null here; the search then goes on to the
        // next one.
        if (CIGrTextureRef* ref = IGrTextureSheetAllocBits(sheet, dataDims, image, PAGE_FORMAT, imageDims, 1, rect))
            return ref;
    }
    const uint32_t side[2] = {SHEET_SIDE, SHEET_SIDE};
    CIGrTextureSheet* sheet = IGrTextureSheetCreate(side, PAGE_FORMAT, GR_TEXTURE_NO_MIPS);
    IGrTextureSheetSetDeferred(sheet, true);
    s_sheets.push_back(sheet);
    CIGrTextureRef* ref = IGrTextureSheetAllocBits(sheet, dataDims, image, PAGE_FORMAT, imageDims, 1, rect);
    ASSERT_TEXT(ref, "a page fits an empty sheet");
    return ref;
}

}  // namespace

// ---------------------------------------------------------------------------
// The calls.

HGrFont GrFontCreate(uint32_t kind, const uint32_t sizeValues[2]) {
    ASSERT(sizeValues);
    return NewFont(sizeValues, kind ? 0x3F : 0x30);
}

// Makes a font with one range that reaches to 0xFFFF and is parsed at once. Its data are not
// copied, so bytes stays empty; the built-in state keeps LoadRange and GrFontPurgeRanges away from
// it.
HGrFont GrFontCreateDefault() {
    uint32_t first, bytes, cell[2];
    const uint8_t* data;
    FntGetDefaultData(&first, &data, &bytes, cell);
    HGrFont handle = NewFont(cell, 0x30);
    CIGrFont* font = FontOf(handle);
    auto* range = new CIGrFontRange;
    range->state = GR_FONT_RANGE_BUILT_IN;
    range->first = first;
    range->end = 0x10000;
    range->lastUse = s_frameTime;
    range->data = data;
    range->dataBytes = bytes;
    range->table.SetSize(128);
    const bool parsed = FntGlyphParseRange(data, bytes, first, range->end, 0, &range->table);
    ASSERT_TEXT(parsed, "index <= sourceBytes");
    font->m_ranges.push_back(range);
    return handle;
}

// Only records the range; a missing or broken file shows when a character of it is first laid out.
void GrFontAddRange(HGrFont handle, uint32_t first, uint32_t end, const wchar_t* path) {
    ASSERT(path);
    CIGrFont* font = FontOf(handle);
    auto* range = new CIGrFontRange;
    range->state = GR_FONT_RANGE_NOT_LOADED;
    range->path = path;
    range->first = first;
    range->end = end;
    range->lastUse = s_frameTime;
    font->m_ranges.push_back(range);
    // Forgets the remembered ranges, so the next lookup searches the list from its start.
    font->m_current = font->m_previous = -1;
}

void GrFontGetSize(HGrFont handle, uint32_t sizeValues[2]) {
    ASSERT(sizeValues);
    const auto* font = static_cast<const CIGrFont*>(HandleGetObject(handle, FONT_KEY));
    sizeValues[0] = font ? font->m_size[0] : 0;
    sizeValues[1] = font ? font->m_size[1] : 0;
}

void GrFontMeasureText(HGrFont handle, const wchar_t* text, uint32_t length, float maxWidth, float height,
                       uint32_t flags, uint32_t* chars, float* width) {
    ASSERT_TEXT(chars || width, "chars || width");
    CIGrFont* font = FontOf(handle);
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    const uint32_t pixelHeight = font->m_size[1];
    // The limit in font pixels, rounded down; beyond 2^32 there is none.
    const double limit = ((double)pixelHeight * maxWidth + height / 2) / height;
    // The half height in the limit adds half a pixel before the cut: with 16 pixels, height 8 and
    // maxWidth 10.3 the exact 20.6 becomes 21. A limit of 0 or less gives 0.
    const uint64_t maxPixels = limit >= 4294967296.0 ? ~(uint64_t)0 : limit <= 0 ? 0 : (uint64_t)limit;
    uint32_t count = 0;
    const uint64_t pixels = Layout(font, text, length, maxPixels, flags, &count, nullptr);
    if (chars)
        *chars = count;
    // Pixels back to the caller's units: 21 pixels of a 16-pixel font at height 8 are 10.5. The
    // test avoids a division by a zero pixel height.
    if (width)
        *width = pixelHeight ? (float)((double)pixels * height / pixelHeight) : 0.0f;
}

// Lays the text out without a width limit, draws it band by band into pages, moves the pages to
// sheets and builds one geoset and one material per page. The returned handle is null if
// GrModelCreate gives none.
HGrModel GrFontBuildModel(HGrFont handle, const wchar_t* text, uint32_t length, float height,
                          const float position[3], const float box[4], GrColor color, uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrFont* font = FontOf(handle);
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    ASSERT(position && box);
    ++s_buildCalls;

    std::vector<PlacedUnit> units;
    uint32_t count = 0;
    const uint64_t widthPixels = Layout(font, text, length, ~(uint64_t)0, flags, &count, &units);
    // Capped to the largest signed 32-bit value, since the clips the bands return are int32_t.
    const uint32_t size[2] = {(uint32_t)(widthPixels < 0x7FFFFFFF ? widthPixels : 0x7FFFFFFF), font->m_size[1]};

    FntBand band;
    band.Init(height, position, box, size);
    uint32_t bandCount = 0;
    {
        int32_t unused;
        // GetBand answers false past the last band, which is how the bands are counted.
        while (band.GetBand(bandCount, nullptr, nullptr, &unused))
            ++bandCount;
    }
    uint32_t pageCount, fullSize[2], lastSize[2], fullLevels, lastLevels;
    band.CalcPages(&pageCount, fullSize, lastSize, &fullLevels, &lastLevels);

    std::vector<void**> pages(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        // The last page has its own size; the others share fullSize. The same choice is made
        // wherever a page's size is needed.
        const uint32_t* dims = p + 1 == pageCount ? lastSize : fullSize;
        pages[p] = ImgMemAlloc(PAGE_FORMAT, Coord2u{dims[0], dims[1]}, 1, nullptr);
        memset(pages[p][0], 0, (size_t)dims[0] * dims[1] * 2);
    }
    FntColorSetConverter(PackColor);
    // Lowest byte first, so blue, green, red, alpha: 0x80FF4020 gives 20, 40, FF, 80.
    const uint8_t colorBytes[4] = {(uint8_t)color.argb, (uint8_t)(color.argb >> 8), (uint8_t)(color.argb >> 16),
                                   (uint8_t)(color.argb >> 24)};
    // Read after Layout, which may have loaded ranges and changed the levels.
    const uint8_t pairA[2] = {font->m_low, font->m_black};
    const uint8_t pairB[2] = {font->m_white, font->m_high};
    const uint32_t* ramp = FntColorRampGet(PAGE_FORMAT, colorBytes, pairA, pairB);

    const int64_t lineBottom = (int64_t)font->m_size[1] - 1;
    uint32_t usedRows = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        uint32_t bandDims[2];
        int32_t c[4];
        band.GetBand(i, bandDims, c, nullptr);
        // The band's pixels are cleared for every band, so FontConvert has to copy them to the
        // page before the next turn.
        uint8_t* pixels = band.Clear();
        const uint32_t pitch = bandDims[0];
        for (size_t u = 0; u < units.size(); ++u) {
            const PlacedUnit& unit = units[u];
            if (!unit.glyph)
                continue;
            const int64_t gx = unit.x;
            // Skips glyphs wholly outside the band's columns. One that crosses an edge is drawn in
            // both bands, a part in each.
            if (gx + unit.width <= c[0] || gx >= c[2])
                continue;
            // Glyph columns cut off on the left. For a band from 256 to 512 and a glyph at 250
            // this is 6, so drawing starts at band column 0 and the glyph's right limit is 262.
            const int64_t x0 = c[0] > gx ? c[0] - gx : 0;
            FntDrawArgs args{pixels + (size_t)(gx + x0 - c[0]), unit.range->data, unit.range->dataBytes, pitch,
                             {(uint32_t)x0, (uint32_t)c[1], (uint32_t)(c[2] - gx), (uint32_t)c[3]}};
            unit.glyph->Draw(args);
            if (unit.underlined)
                DrawLine(pixels, pitch, c, gx, gx + unit.width, lineBottom);
        }
        if (flags & TEXT_UNDERLINE)
            DrawLine(pixels, pitch, c, 0, (int64_t)size[0], lineBottom);
        if (flags & TEXT_STRIKE)
            DrawLine(pixels, pitch, c, 0, (int64_t)size[0], (int64_t)font->m_size[1] / 2);
        uint32_t page, at[2];
        band.GetBandPosition(i, &page, at);
        const uint32_t* dims = page + 1 == pageCount ? lastSize : fullSize;
        const uint32_t convertDims[2] = {bandDims[0], band.GetDims()[1]};
        uint8_t* pageLevels[1] = {static_cast<uint8_t*>(pages[page][0])};
        const uint8_t* bandLevels[1] = {pixels};
        FontConvert(pageLevels, at, dims[0], bandLevels, convertDims, 1, flags, ramp, 2);
        usedRows = (uint32_t)(c[3] - c[1]) + 1;
    }

    // The pages onto the sheets.
    std::vector<CIGrTextureRef*> refs(pageCount);
    std::vector<uint32_t> places(pageCount * 2);
    for (uint32_t p = 0; p < pageCount; ++p) {
        const uint32_t* dims = p + 1 == pageCount ? lastSize : fullSize;
        uint32_t dataDims[2] = {dims[0], dims[1]};
        // With a single band only the rows in use go to the sheet, rounded up to a multiple of 4,
        // at least 4 and at most the page's height: 17 rows become 20.
        if (bandCount < 2) {
            uint32_t rows = (usedRows + 3) & ~3u;
            rows = rows < 4 ? 4 : rows;
            dataDims[1] = rows < dims[1] ? rows : dims[1];
        }
        uint32_t rect[4];
        refs[p] = PlacePage(pages[p], dims, dataDims, rect);
        places[p * 2] = rect[0];
        places[p * 2 + 1] = rect[1];
        // The page's memory ends here; the steps below need only its size and its place on the
        // sheet.
        MemFree(pages[p]);
    }

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> pageEnds;
    const float clipMin[2] = {box[0], box[1]};
    FntGeoBuild(height, position, clipMin, size, band, bandCount, &vertices, &indices, &pageEnds);
    for (uint32_t p = 0; p < pageCount; ++p) {
        const uint32_t* dims = p + 1 == pageCount ? lastSize : fullSize;
        for (uint32_t v = pageEnds[p]; v < pageEnds[p + 1]; ++v) {
            float* vertex = vertices.data() + (size_t)v * 5;
            // From page to sheet coordinates: 0.5 on a page 128 wide placed at 64 gives (64 + 64)
            // / 256 = 0.5. The scale is the full page size, even where fewer rows were placed.
            vertex[3] = (vertex[3] * (float)dims[0] + (float)places[p * 2]) / (float)SHEET_SIDE;
            vertex[4] = (vertex[4] * (float)dims[1] + (float)places[p * 2 + 1]) / (float)SHEET_SIDE;
            const float half = 1.0f / (2.0f * SHEET_SIDE);
            vertex[4] += half;
            // Moves u by half a sheet texel, right for even vertices and left for odd ones, so it
            // depends on the vertex order of FntGeoBuild.
            vertex[3] += (v % 2 == 0) ? half : -half;
        }
    }

    std::vector<HGrGeoset> geosets(pageCount);
    std::vector<HGrMaterial> materials(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        HGrTexture texture = IGrTextureNewHandle(refs[p], "HGrTexture");
        // Gives up the reference from PlacePage, but only after the handle has been made from it.
        refs[p]->DecRef();
        const uint32_t op = 7;
        const uint32_t layerFlags = 0x19A;
        materials[p] = IGrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
        HandleClose(texture);
        const uint32_t first = pageEnds[p], last = pageEnds[p + 1];
        // Four vertices of five floats and six indices a quad: 8 vertices take 12 indices, and the
        // offsets below follow the same ratio.
        geosets[p] = GrGeosetCreate(last - first, GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                                    vertices.data() + (size_t)first * 5, (last - first) / 4 * 6,
                                    indices.data() + (size_t)first / 4 * 6, 0);
    }
    HGrModel model = GrModelCreate(pageCount, geosets.data(), materials.data(), nullptr, nullptr);
    for (uint32_t p = 0; p < pageCount; ++p) {
        // The model has been made, so the handles held here are closed, whether or not it
        // succeeded.
        HandleClose(geosets[p]);
        if (materials[p])
            HandleClose(materials[p]);
    }
    if (model) {
        CIGrModel* object = IGrModelFromHandle(model);
        IGrModelSetCategory(object, 6);
        IGrModelResetTransform(object, 0);
    }
    return model;
}

// Closes the frame's count of builds. Quiet frames add their calls to the pressure; a heavy one
// adds them only if the streak is not 0, so a single burst is free. At 100 calls a frame from a
// fresh start, the first frame adds nothing, each later one a net 99, and the tenth reaches 892
// and warns.
void GrFontUpdateFrame() {
    g_grCounters[PERF_COUNTER_FONT_PAGES] += (uint32_t)s_sheets.size();
    if (s_buildCalls <= BURST_CALLS) {
        if (s_streak)
            --s_streak;
        s_pressure += s_buildCalls;
    } else {
        if (s_streak)
            s_pressure += s_buildCalls;
        ++s_streak;
    }
    s_buildCalls = 0;
    const uint32_t now = Now();
    if (s_pressure >= PRESSURE_WARNING) {
        if (s_hooks.debugWarning) {
            char text[96];
            snprintf(text, sizeof(text), "GrFontBuildModel(): Extremely frequent calls. %u pages allocated.",
                     (unsigned)s_sheets.size());
            s_hooks.debugWarning(text);
        }
        // Reset even without a hook, so the next warning needs a new build-up.
        s_pressure = 0;
    } else if (s_frameTimeKnown && now - s_frameTime > PAUSE_MS) {
        s_pressure = 0;
    } else if (s_pressure) {
        --s_pressure;
    }
    // Set after the pause test above, which needs the previous frame's time.
    s_frameTime = now;
    s_frameTimeKnown = true;
    for (CIGrTextureSheet* sheet : s_sheets)
        IGrTextureSheetProcessReleased(sheet);
}

// Concerns the colour ramps only; glyph data are dropped by GrFontPurgeRanges.
void IGrFontAgeCaches() {
    FntColorRampUpkeep(0);
}

void IGrFontFreeCaches() {
    FntColorRampUpkeep(1);
}

// Drops the contents of loaded ranges idle for more than five minutes of frame time; at exactly
// 300000 ms they stay. The levels are kept and the path remains, so the next lookup of a character
// reads the file again and makes the font dirty.
void GrFontPurgeRanges() {
    for (CIGrFont* font : s_fonts) {
        for (CIGrFontRange* range : font->m_ranges) {
            if (range->state != GR_FONT_RANGE_LOADED || s_frameTime - range->lastUse <= PURGE_MS)
                continue;
            range->table.Clear();
            range->bytes.clear();
            range->bytes.shrink_to_fit();
            range->data = nullptr;
            range->dataBytes = 0;
            range->state = GR_FONT_RANGE_PURGED;
        }
    }
}

void GrFontSetTestHooks(const GrFontTestHooks* hooks) {
    s_hooks = hooks ? *hooks : GrFontTestHooks{};
    // The old frame time may come from another clock, so the next frame skips the pause test.
    s_frameTimeKnown = false;
    s_pressure = 0;
    s_streak = 0;
    s_buildCalls = 0;
}

uint32_t IGrFontGetRangeState(HGrFont font, uint32_t index) {
    CIGrFont* object = FontOf(font);
    ASSERT(index < object->m_ranges.size());
    return object->m_ranges[index]->state;
}

bool IGrFontIsDirty(HGrFont font) {
    return FontOf(font)->m_dirty;
}

// glyphX needs room for one entry per character laid out, up to length; blanks and underscore
// markers get -1.
uint32_t IGrFontLayout(HGrFont handle, const wchar_t* text, uint32_t length, uint32_t flags, int32_t* glyphX) {
    std::vector<PlacedUnit> units;
    uint32_t count = 0;
    const uint64_t width = Layout(FontOf(handle), text, length, ~(uint64_t)0, flags, &count, &units);
    for (size_t i = 0; i < units.size(); ++i)
        glyphX[i] = units[i].glyph ? (int32_t)units[i].x : -1;
    return (uint32_t)width;
}

uint32_t IGrFontGetSheetCount() {
    return (uint32_t)s_sheets.size();
}

uint32_t IGrFontGetPressure() {
    return s_pressure;
}

// Order low, black, white, high. While the font is dirty these are the levels of the last update,
// or the defaults.
void IGrFontGetLevels(HGrFont font, uint8_t levels[4]) {
    const CIGrFont* object = FontOf(font);
    levels[0] = object->m_low;
    levels[1] = object->m_black;
    levels[2] = object->m_white;
    levels[3] = object->m_high;
}

// Null while the sheet has no texture reference or its data hold no bits.
const uint16_t* IGrFontGetSheetTexels(uint32_t index) {
    ASSERT(index < s_sheets.size());
    CIGrTextureRef* ref = IGrTextureSheetGetTextureRef(s_sheets[index]);
    if (!ref)
        return nullptr;
    auto* data = static_cast<CIGrTexture2dData*>(ref->m_data);
    return data->m_bits ? static_cast<const uint16_t*>(data->m_bits[0]) : nullptr;
}
