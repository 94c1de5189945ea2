// Glyph bitmaps of the fonts: the nibble-coded run-length glyph format and
// its reader (FntRle), the glyph table keyed by character (FntGlyphHash of
// FntGlyph entries), the four-zone ink extents of a glyph with the pen that
// spaces glyphs tightly by them (FntGlyphZones, FntPen), drawing a glyph
// into a text band, the level histogram of a font's glyphs, and the
// built-in font's glyph data.
//
// Glyph format: a stream of 4-bit nibbles, the low nibble of each byte
// first: y offset (number), width - 1 (number), height - 1 (number), type
// (nibble: 0, 1 or 15), then width x height pixels row by row as spans. A
// number is one nibble n < 8, else (n & 7) | (next << 3). A count is a
// nibble n giving n + 1; when n is 15 the following nibbles are added while
// each is 15. Types 0 and 15 alternate spans of level 0 and 255 (type 0
// starts with 0, type 15 with 255), one count each; type 1 reads a nibble i
// per span: 1-14 is one pixel of the level table's entry i, 0 and 15 are
// followed by a count of pixels of level 0 or 255. A glyph ends at the next
// whole byte.
//
// Glyph data comes from font files: the reader never reads outside the
// bytes it is given, and a glyph that breaks the format (an unknown type, a
// span past the last pixel, bytes that end inside it) is a data error that
// the reader reports; nothing here asserts on glyph bytes.
//
// Game (interactive) thread only.
#pragma once

#include <cstdint>
#include <vector>

// The pixel levels of the type-1 nibbles.
extern const uint8_t FNT_RLE_LEVELS[16];

// A reader over one glyph. A short-lived value.
struct FntRle {
    // Reads the header and the first span of the glyph at data (end is the
    // first byte after the data). false on a data error.
    bool Open(const uint8_t* data, const uint8_t* end);
    // One pixel; false when no pixel is left (or after a data error).
    bool ReadPixel(uint32_t* level);
    // The rest of the current span; false when no pixel is left.
    bool ReadSpan(uint32_t* level, uint32_t* length);
    // Skips n pixels; false when the glyph (or its data) ends first.
    bool Skip(uint32_t n);
    // The first byte after what has been read (a half-read byte counts).
    const uint8_t* GetEnd() const { return m_ptr + m_phase; }
    bool Failed() const { return m_error; }

    const uint8_t* m_ptr = nullptr;
    const uint8_t* m_end = nullptr;
    uint32_t m_phase = 0;  // 1 when the low nibble of *m_ptr was read
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_yOffset = 0;
    uint32_t m_remaining = 0;  // pixels left, the current span's included
    uint32_t m_spanCount = 0;  // pixels left in the current span
    uint32_t m_level = 0;      // level of the current span
    uint32_t m_rleType = 0;
    bool m_error = false;

private:
    uint32_t Nibble();
    uint32_t Number();
    uint32_t Count();
    void NextSpan();
    void Fail();
};

// The ink of a glyph in four horizontal zones, top to bottom.
struct FntGlyphZones {
    uint32_t left[4];
    uint32_t width[4];  // 0: no ink in the zone
    uint32_t hasZones;  // 1 measured, 0 the full width

    void SetFull(uint32_t glyphWidth);
    // Measures an opened reader's glyph: row r lies in zone
    // 4 (top + r) / (top + height + bottom); pixels at or above threshold
    // count as ink.
    void Measure(FntRle* reader, uint32_t top, uint32_t bottom, uint32_t threshold);
};

// What FntGlyph::Draw draws into: dest is the band pixel of glyph column
// clip[0] at cell row clip[1]; clip is {x0, y0, x1, y1} in glyph columns and
// cell rows (x1, y1 exclusive).
struct FntDrawArgs {
    uint8_t* dest;
    const uint8_t* data;  // the range's data block
    uint32_t dataBytes;
    uint32_t destPitch;
    uint32_t clip[4];
};

// An entry of the glyph table.
struct FntGlyph {
    // Enters the glyph at offset of data (bytes long): the byte length of
    // its bitmap, or 0 when the bytes there are not a whole glyph.
    uint32_t SetData(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex);
    // Width and height of the entered glyph (0 on a data error).
    void GetSize(const uint8_t* data, uint32_t bytes, uint32_t* width, uint32_t* height) const;
    // Measured zones (measure) in a cell {w, h}, or the full width (cell may
    // then be null).
    void CalcZones(const uint8_t* data, uint32_t bytes, const uint32_t cell[2], uint32_t threshold,
                   bool measure);
    // Max-blends the glyph's pixels inside the clip window into the band.
    void Draw(const FntDrawArgs& args) const;

    uint32_t m_offset;
    FntGlyphZones m_zones;
    uint32_t m_rangeIndex;
    uint16_t m_ch;    // 0: a free slot
    uint32_t m_next;  // the next entry of the chain, 0 at its end
};

// Glyphs by character: home slots 0..mask, chained entries after them in
// the same array.
class FntGlyphHash {
public:
    // Adds the glyph of ch (asserts "ch"); the newest glyph of a home slot
    // sits in the slot.
    void Add(uint32_t ch, const FntGlyph& glyph);
    // The entry of ch, or null (always for 0 and on an empty table).
    FntGlyph* Find(uint32_t ch);
    // The next used entry after *index (start with ~0u); null at the end.
    FntGlyph* Next(uint32_t* index);
    // Home slots for about n characters (the next power of two); only before
    // the first Add.
    void SetSize(uint32_t n);
    uint32_t Count() const { return m_count; }
    void Clear();

private:
    std::vector<FntGlyph> m_entries;
    uint32_t m_count = 0;
    uint32_t m_mask = 2047;
};

// The pen: the next glyph's lower x and the right end of the ink placed so
// far in each zone.
struct FntPen {
    void Init(uint32_t x);
    void Clear() { Init(0); }
    // A blank of width after everything placed; returns its x.
    uint32_t AdvanceBlank(uint32_t width);
    // The x of a glyph with zones: as far left as its ink allows, never
    // overlapping earlier ink in a zone by more than a third of its extent.
    uint32_t Place(const FntGlyphZones& zones, uint32_t spacing, bool force);
    // Records the glyph placed at x; returns the right end of everything.
    uint32_t Advance(const FntGlyphZones& zones, uint32_t spacing);

    uint32_t x;
    uint32_t right[4];
};

// Enters the glyphs of a range's data into table: the glyph at offset 0 is
// character first, each next one the next character, until the data ends.
// false (the range fails; the table may hold some of its glyphs) when a
// glyph is broken or the data holds glyphs of end or beyond (end exclusive).
bool FntGlyphParseRange(const uint8_t* data, uint32_t bytes, uint32_t first, uint32_t end,
                        uint32_t rangeIndex, FntGlyphHash* table);

// Adds the length of every span of the glyphs in [first, term) to the
// counter of its level (zeroing the 256 counters first). false when the
// bytes hold a broken glyph (what was read before it is counted).
bool FntHistBuild(uint32_t hist[256], const uint8_t* first, const uint8_t* term);
// The lowest level of [first, last] with the largest counter.
uint32_t FntHistPeak(const uint32_t hist[256], uint32_t first, uint32_t last);
// The level of [first, last] at percent of the counted pixels; first when
// none is counted.
uint32_t FntHistPercentile(const uint32_t hist[256], uint32_t first, uint32_t last, uint32_t percent);

// The built-in font: glyphs of the characters from *first on, back to back.
void FntGetDefaultData(uint32_t* first, const uint8_t** data, uint32_t* bytes, uint32_t cell[2]);
