/*
 * Decodes run-length coded glyphs, looks them up by character, and spaces and draws them. FntRle
 * is a forward-only nibble reader on which the rest builds: FntGlyphParseRange walks glyphs laid
 * end to end and fills an FntGlyphHash. An FntGlyph keeps no pixels, only an offset, so later
 * calls need the same data again and decode from the glyph's start. CalcZones measures the ink in
 * four horizontal bands, which FntPen uses to let neighbours interlock; for each glyph Place comes
 * before Advance, which works from the x that Place leaves.
 */
#include "engine/gr/fnt/fntglyph.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "engine/gr/fnt/fntdefault.inc"

// Levels of the single-pixel codes of type 1; NextSpan looks up only 1 to 14, as 0 and 15 start
// runs.
const uint8_t FNT_RLE_LEVELS[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

// ---------------------------------------------------------------------------
// The reader.

void FntRle::Fail() {
    // Emptying the span as well makes later pixel and span reads return false, so callers can loop
    // until a read fails and then test m_error once.
    m_error = true;
    m_remaining = 0;
    m_spanCount = 0;
}

uint32_t FntRle::Nibble() {
    if (m_ptr >= m_end) {
        Fail();
        return 0;
    }
    uint32_t n;
    // The low half of a byte comes first, and m_ptr moves on only after the high half.
    if (m_phase) {
        n = *m_ptr++ >> 4;
        m_phase = 0;
    } else {
        n = *m_ptr & 15;
        m_phase = 1;
    }
    return n;
}

uint32_t FntRle::Number() {
    const uint32_t n = Nibble();
    // Values up to 7 take one nibble, larger ones two: 13 then 5 gives 5 | 5 << 3 = 45. The
    // largest is 127, so a glyph has at most 128 by 128 pixels.
    return n < 8 ? n : (n & 7) | (Nibble() << 3);
}

uint32_t FntRle::Count() {
    const uint32_t n = Nibble();
    uint32_t total = n + 1;
    // A nibble of 15 asks for another: 15, 15, 4 is a run of 16 + 15 + 4 = 35.
    if (n == 15) {
        uint32_t more;
        do {
            more = Nibble();
            total += more;
        } while (more == 15 && !m_error);
    }
    return total;
}

void FntRle::NextSpan() {
    m_spanCount = 0;
    // With all pixels delivered no nibble is read, so m_ptr stays at the end of this glyph's data.
    if (!m_remaining)
        return;
    uint32_t count;
    if (m_rleType == 1) {
        const uint32_t i = Nibble();
        if (i && i != 15) {
            m_level = FNT_RLE_LEVELS[i];
            count = 1;
        } else {
            m_level = i ? 255 : 0;
            count = Count();
        }
    } else {
        m_level = 255 - m_level;
        count = Count();
    }
    // A run may not pass the end of the bitmap, or the readers' subtraction from m_remaining would
    // wrap.
    if (m_error || count > m_remaining) {
        Fail();
        return;
    }
    m_spanCount = count;
}

bool FntRle::Open(const uint8_t* data, const uint8_t* end) {
    m_ptr = data;
    m_end = end;
    m_phase = 0;
    m_error = false;
    m_yOffset = Number();
    // Sizes are stored less one, so no side is empty.
    m_width = Number() + 1;
    m_height = Number() + 1;
    m_rleType = Nibble();
    if (m_error || (m_rleType != 0 && m_rleType != 1 && m_rleType != 15)) {
        Fail();
        return false;
    }
    m_remaining = m_width * m_height;
    // Types 0 and 15 flip the level before each span.
    m_level = m_rleType == 15 ? 0 : 255;
    // Loads the first span ahead of any read; type 0 thus begins with a blank run, type 15 with a
    // full one.
    NextSpan();
    return !m_error;
}

bool FntRle::ReadPixel(uint32_t* level) {
    if (!m_spanCount)
        return false;
    *level = m_level;
    --m_remaining;
    // The next span is loaded at once, so an error in it sets m_error while this call still
    // returns a good pixel.
    if (!--m_spanCount)
        NextSpan();
    return true;
}

bool FntRle::ReadSpan(uint32_t* level, uint32_t* length) {
    if (!m_spanCount)
        return false;
    *level = m_level;
    *length = m_spanCount;
    m_remaining -= m_spanCount;
    NextSpan();
    return true;
}

bool FntRle::Skip(uint32_t n) {
    // Too large a skip is refused before anything moves; m_remaining still includes the unread
    // part of the loaded span.
    if (n > m_remaining)
        return false;
    while (n) {
        if (!m_spanCount)
            return false;
        const uint32_t take = n < m_spanCount ? n : m_spanCount;
        n -= take;
        m_remaining -= take;
        m_spanCount -= take;
        if (!m_spanCount)
            NextSpan();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Zones and glyph entries.

void FntGlyphZones::SetFull(uint32_t glyphWidth) {
    for (uint32_t z = 0; z < 4; ++z) {
        left[z] = 0;
        width[z] = glyphWidth;
    }
    hasZones = 0;
}

void FntGlyphZones::Measure(FntRle* reader, uint32_t top, uint32_t bottom, uint32_t threshold) {
    uint32_t minX[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t maxX[4] = {0, 0, 0, 0};
    const uint32_t total = top + reader->m_height + bottom;
    const uint32_t glyphWidth = reader->m_width;
    for (uint32_t r = 0; r < reader->m_height; ++r) {
        // Zones are quarters of the cell, not of the glyph, so those of different glyphs line up.
        // With top 3, height 10 and bottom 3, rows 0, 1 to 4, 5 to 8 and 9 fall into zones 0 to 3.
        const uint32_t z = 4 * (top + r) / total;
        for (uint32_t x = 0; x < glyphWidth; ++x) {
            uint32_t level;
            if (!reader->ReadPixel(&level))
                break;
            if (level >= threshold) {
                minX[z] = x < minX[z] ? x : minX[z];
                maxX[z] = x > maxX[z] ? x : maxX[z];
            }
        }
    }
    for (uint32_t z = 0; z < 4; ++z) {
        // A zone without ink keeps left at 0xFFFFFFFF and gets width 0, so test width before using
        // left.
        left[z] = minX[z];
        width[z] = maxX[z] < minX[z] ? 0 : maxX[z] - minX[z] + 1;
    }
    hasZones = 1;
}

uint32_t FntGlyph::SetData(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex) {
    m_offset = offset;
    m_rangeIndex = rangeIndex;
    if (offset >= bytes)
        return 0;
    FntRle reader;
    // The data holds no glyph length, so the glyph is decoded to its last pixel to find where the
    // next one starts.
    if (!reader.Open(data + offset, data + bytes) || !reader.Skip(reader.m_remaining) || reader.m_error)
        return 0;
    return (uint32_t)(reader.GetEnd() - (data + offset));
}

void FntGlyph::GetSize(const uint8_t* data, uint32_t bytes, uint32_t* width, uint32_t* height) const {
    FntRle reader;
    const bool ok = m_offset < bytes && reader.Open(data + m_offset, data + bytes);
    *width = ok ? reader.m_width : 0;
    *height = ok ? reader.m_height : 0;
}

void FntGlyph::CalcZones(const uint8_t* data, uint32_t bytes, const uint32_t cell[2], uint32_t threshold,
                         bool measure) {
    FntRle reader;
    if (m_offset >= bytes || !reader.Open(data + m_offset, data + bytes)) {
        m_zones.SetFull(0);
        return;
    }
    // cell is read only after this return, so a caller that does not measure may pass null.
    if (!measure) {
        m_zones.SetFull(reader.m_width);
        return;
    }
    // A glyph that reaches below its cell (a font file's) is measured in a
    // cell as tall as it, so that its zones stay four.
    const uint32_t bottomEdge = reader.m_yOffset + reader.m_height;
    const uint32_t bottom = cell[1] > bottomEdge ? cell[1] - bottomEdge : 0;
    m_zones.Measure(&reader, reader.m_yOffset, bottom, threshold);
}

void FntGlyph::Draw(const FntDrawArgs& args) const {
    FntRle reader;
    if (m_offset >= args.dataBytes || !reader.Open(args.data + m_offset, args.data + args.dataBytes))
        return;
    const uint32_t width = reader.m_width;
    // clip is left, top, right, bottom in cell coordinates, the last two exclusive; args.dest is
    // the pixel at its top left.
    const uint32_t x0 = args.clip[0];
    const uint32_t x1 = args.clip[2] < width ? args.clip[2] : width;
    const uint32_t glyphTop = reader.m_yOffset;
    const uint32_t glyphBottom = glyphTop + reader.m_height;
    const uint32_t row0 = glyphTop > args.clip[1] ? glyphTop : args.clip[1];
    const uint32_t row1 = glyphBottom < args.clip[3] ? glyphBottom : args.clip[3];
    if (x0 >= x1 || row0 >= row1)
        return;
    if (!reader.Skip((row0 - glyphTop) * width + x0))
        return;
    uint8_t* rowDest = args.dest + (size_t)(row0 - args.clip[1]) * args.destPitch;
    for (uint32_t row = row0; row < row1; ++row) {
        uint8_t* d = rowDest;
        uint32_t need = x1 - x0;
        while (need) {
            if (!reader.m_spanCount)
                return;
            const uint32_t take = need < reader.m_spanCount ? need : reader.m_spanCount;
            const uint8_t level = (uint8_t)reader.m_level;
            if (level) {
                // Keeping the larger level lets overlapping glyphs join without one erasing the
                // other.
                for (uint32_t i = 0; i < take; ++i)
                    d[i] = d[i] > level ? d[i] : level;
            }
            d += take;
            need -= take;
            reader.Skip(take);
        }
        // Passes the rest of this row and the clipped start of the next together: width 10 with
        // columns 2 up to 7 skips 10 - 7 + 2 = 5.
        if (row + 1 < row1 && !reader.Skip(width - x1 + x0))
            return;
        rowDest += args.destPitch;
    }
}

// ---------------------------------------------------------------------------
// The glyph table.

void FntGlyphHash::Add(uint32_t ch, const FntGlyph& glyph) {
    // Character 0 marks a free slot, so it cannot be stored.
    ASSERT_TEXT(ch, "ch");
    ASSERT(ch <= 0xFFFF);
    if (m_entries.empty())
        m_entries.assign((size_t)m_mask + 1, FntGlyph{});
    const uint32_t home = ch & m_mask;
    FntGlyph& slot = m_entries[home];
    // The newcomer takes the home slot and the old entry moves to the end with its own link. With
    // 256 slots, 0x141 displaces 0x41 from slot 65. A character added twice is found as the later
    // one, though m_count counts both.
    if (slot.m_ch) {
        // push_back may reallocate, hence the copy and the fresh lookups by index; pointers from
        // Find do not outlast an Add either.
        const FntGlyph moved = slot;
        m_entries.push_back(moved);
        m_entries[home].m_next = (uint32_t)m_entries.size() - 1;
    }
    FntGlyph& target = m_entries[home];
    target.m_offset = glyph.m_offset;
    target.m_zones = glyph.m_zones;
    target.m_rangeIndex = glyph.m_rangeIndex;
    target.m_ch = (uint16_t)ch;
    ++m_count;
}

FntGlyph* FntGlyphHash::Find(uint32_t ch) {
    if (!ch || ch > 0xFFFF || m_entries.empty())
        return nullptr;
    uint32_t i = ch & m_mask;
    for (;;) {
        FntGlyph& entry = m_entries[i];
        if (entry.m_ch == ch)
            return &entry;
        // Moved entries start at m_mask + 1, so no link leads to index 0 and it can end the chain.
        i = entry.m_next;
        if (!i)
            return nullptr;
    }
}

FntGlyph* FntGlyphHash::Next(uint32_t* index) {
    // The search starts after *index, so 0xFFFFFFFF wraps round to begin at slot 0.
    for (uint32_t i = *index + 1; i < m_entries.size(); ++i) {
        if (m_entries[i].m_ch) {
            *index = i;
            return &m_entries[i];
        }
    }
    return nullptr;
}

void FntGlyphHash::SetSize(uint32_t n) {
    // Home slots depend on the mask, so it may change only while the table is empty. A size of 200
    // gives 256 slots.
    ASSERT(m_entries.empty());
    uint32_t size = 1;
    while (size < n && size < 0x10000)
        size <<= 1;
    m_mask = size - 1;
}

void FntGlyphHash::Clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_count = 0;
}

bool FntGlyphParseRange(const uint8_t* data, uint32_t bytes, uint32_t first, uint32_t end,
                        uint32_t rangeIndex, FntGlyphHash* table) {
    uint32_t offset = 0;
    // Characters count up from first, as the data names none. Data may end before the range does,
    // but not run past it; glyphs added before a failure stay in the table.
    for (uint32_t ch = first; offset < bytes; ++ch) {
        if (ch >= end || ch > 0xFFFF || !ch)
            return false;
        FntGlyph glyph{};
        const uint32_t length = glyph.SetData(data, bytes, offset, rangeIndex);
        if (!length)
            return false;
        // Full width until the font measures its zones.
        glyph.CalcZones(data, bytes, nullptr, 0, false);
        table->Add(ch, glyph);
        offset += length;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The pen.

void FntPen::Init(uint32_t startX) {
    x = startX;
    for (uint32_t& edge : right)
        edge = startX;
}

uint32_t FntPen::AdvanceBlank(uint32_t width) {
    uint32_t m = x;
    // A blank starts after the furthest edge and levels all zones, so no later glyph reaches back
    // across it.
    for (uint32_t edge : right)
        m = edge > m ? edge : m;
    x = m + width;
    for (uint32_t& edge : right)
        edge = m + width;
    return m;
}

uint32_t FntPen::Place(const FntGlyphZones& zones, uint32_t spacing, bool force) {
    if (!zones.hasZones && !force) {
        x = (x > right[0] ? x : right[0]) + spacing;
        return x;
    }
    uint32_t extent = 0;
    for (uint32_t z = 0; z < 4; ++z) {
        if (!zones.width[z])
            continue;
        // The start at which this zone's ink clears the ink before it: edge 20 and left 3 need x
        // 17. The comparison keeps the subtraction from wrapping.
        const uint32_t need = zones.left[z] > right[z] ? right[z] : right[z] - zones.left[z];
        x = need > x ? need : x;
        const uint32_t end = zones.left[z] + zones.width[z];
        extent = end > extent ? end : extent;
    }
    x += spacing;
    // Limits the interlocking, even against zones where this glyph is blank, to a third of its
    // extent: with extent 12 and an edge at 30, x is at least 26.
    const uint32_t third = extent / 3;
    for (uint32_t z = 0; z < 4; ++z) {
        if (right[z] >= third && right[z] - third > x)
            x = right[z] - third;
    }
    return x;
}

uint32_t FntPen::Advance(const FntGlyphZones& zones, uint32_t spacing) {
    // x stays by the glyph's left side; the edges carry its width, and the next Place works from
    // both.
    x += spacing;
    if (!zones.hasZones) {
        const uint32_t a = right[0] + spacing;
        const uint32_t b = x + zones.width[0];
        const uint32_t edge = a > b ? a : b;
        for (uint32_t& e : right)
            e = edge;
        return edge > x ? edge : x;
    }
    uint32_t result = x;
    for (uint32_t z = 0; z < 4; ++z) {
        // With x 11 after spacing, left 2 and width 6, the edge becomes 19, unless the old edge
        // plus spacing lies further right.
        const uint32_t a = right[z] + spacing;
        const uint32_t b = x + (zones.width[z] ? zones.left[z] + zones.width[z] : 0);
        right[z] = a > b ? a : b;
        result = right[z] > result ? right[z] : result;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Level statistics.

bool FntHistBuild(uint32_t hist[256], const uint8_t* first, const uint8_t* term) {
    for (uint32_t i = 0; i < 256; ++i)
        hist[i] = 0;
    const uint8_t* p = first;
    while (p < term) {
        FntRle reader;
        if (!reader.Open(p, term))
            return false;
        uint32_t level, length;
        while (reader.ReadSpan(&level, &length))
            hist[level] += length;
        // ReadSpan returns false at the end and on bad data alike; only m_error tells them apart.
        if (reader.m_error)
            return false;
        p = reader.GetEnd();
    }
    return true;
}

uint32_t FntHistPeak(const uint32_t hist[256], uint32_t first, uint32_t last) {
    ASSERT_TEXT(first <= last, "first <= last");
    ASSERT(last < 256);
    uint32_t best = first;
    for (uint32_t level = first + 1; level <= last; ++level) {
        // Strictly greater, so the lowest of equal levels wins.
        if (hist[level] > hist[best])
            best = level;
    }
    return best;
}

uint32_t FntHistPercentile(const uint32_t hist[256], uint32_t first, uint32_t last, uint32_t percent) {
    ASSERT_TEXT(first <= last, "first <= last");
    ASSERT(last < 256);
    uint32_t total = 0;
    for (uint32_t level = first; level <= last; ++level)
        total += hist[level];
    if (!total)
        return first;
    // Large totals are divided first, since percent * total could pass 32 bits; 42949672 * 100
    // still fits.
    uint32_t target = total >= 42949672 ? percent * (total / 100) : percent * total / 100;
    for (uint32_t level = first; level <= last; ++level) {
        // With 300, 400 and 300 pixels and percent 50, the target of 500 drops to 200 and falls
        // inside the second level.
        if (hist[level] > target)
            return level;
        target -= hist[level];
    }
    return last;
}

// Hands out a pointer to the built-in data, not a copy, so the caller must not free it.
void FntGetDefaultData(uint32_t* first, const uint8_t** data, uint32_t* bytes, uint32_t cell[2]) {
    *first = FNT_DEFAULT_FIRST;
    *data = FNT_DEFAULT_DATA;
    *bytes = FNT_DEFAULT_BYTES;
    cell[0] = FNT_DEFAULT_CELL[0];
    cell[1] = FNT_DEFAULT_CELL[1];
}
