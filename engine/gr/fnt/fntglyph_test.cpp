// Glyph bitmaps: glyphs written by the independent encoder
// (tools/lib/fntrle.py) read back pixel by pixel, span by span and by skips;
// broken glyph bytes reported without reading past them; the built-in data;
// the glyph table's chains; the pen's overlap bound; the level histogram.
#include "engine/gr/fnt/fntglyph.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct Vector {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t yOffset, width, height;
    std::vector<uint32_t> pixels;
};

const Vector VECTORS[] = {
#include "engine/gr/fnt/fntglyph_test_vectors.inc"
};

// The bytes in a block of exactly their size, so that a read past them is
// a fault the sanitizer build sees.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes) {
    auto block = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty())
        memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

TEST(FntRle, ReadsTheEncodersGlyphsByPixelSpanAndSkip) {
    for (const Vector& v : VECTORS) {
        SCOPED_TRACE(v.name);
        auto bytes = Exact(v.data);
        const uint8_t* end = bytes.get() + v.data.size();
        FntRle reader;
        ASSERT_TRUE(reader.Open(bytes.get(), end));
        EXPECT_EQ(reader.m_yOffset, v.yOffset);
        EXPECT_EQ(reader.m_width, v.width);
        EXPECT_EQ(reader.m_height, v.height);
        std::vector<uint32_t> pixels;
        uint32_t level;
        while (reader.ReadPixel(&level))
            pixels.push_back(level);
        EXPECT_EQ(pixels, v.pixels);
        EXPECT_FALSE(reader.m_error);
        EXPECT_EQ(reader.GetEnd(), end);
        EXPECT_FALSE(reader.ReadPixel(&level));

        reader.Open(bytes.get(), end);
        std::vector<uint32_t> spans;
        uint32_t length;
        while (reader.ReadSpan(&level, &length))
            spans.insert(spans.end(), length, level);
        EXPECT_EQ(spans, v.pixels);
        EXPECT_EQ(reader.GetEnd(), end);

        // Skipping any prefix lands on the right pixel.
        for (uint32_t n = 0; n < v.pixels.size(); n += 3) {
            reader.Open(bytes.get(), end);
            ASSERT_TRUE(reader.Skip(n));
            ASSERT_TRUE(reader.ReadPixel(&level));
            EXPECT_EQ(level, v.pixels[n]) << "after skipping " << n;
        }
        reader.Open(bytes.get(), end);
        EXPECT_FALSE(reader.Skip((uint32_t)v.pixels.size() + 1));
    }
    // The first vector is one span of the count nibbles 15, 15, 0.
    EXPECT_EQ(VECTORS[0].pixels.size(), 31u);
}

TEST(FntRle, GlyphsFollowOneAnotherAtWholeBytes) {
    std::vector<uint8_t> all;
    std::vector<uint32_t> starts;
    for (const Vector& v : VECTORS) {
        starts.push_back((uint32_t)all.size());
        all.insert(all.end(), v.data.begin(), v.data.end());
    }
    auto bytes = Exact(all);
    uint32_t offset = 0;
    for (size_t i = 0; i < std::size(VECTORS); ++i) {
        FntGlyph glyph{};
        const uint32_t length = glyph.SetData(bytes.get(), (uint32_t)all.size(), offset, 7);
        EXPECT_EQ(offset, starts[i]);
        EXPECT_EQ(length, VECTORS[i].data.size()) << VECTORS[i].name;
        EXPECT_EQ(glyph.m_rangeIndex, 7u);
        uint32_t w, h;
        glyph.GetSize(bytes.get(), (uint32_t)all.size(), &w, &h);
        EXPECT_EQ(w, VECTORS[i].width);
        EXPECT_EQ(h, VECTORS[i].height);
        offset += length;
    }
    EXPECT_EQ(offset, all.size());
    // The 31-pixel glyph's last nibble is the low nibble of its fourth byte.
    EXPECT_EQ(VECTORS[0].data.size(), 4u);
    EXPECT_EQ(VECTORS[0].data[3] >> 4, 0);
}

TEST(FntRle, BrokenGlyphBytesAreReportedWithoutReadingPastThem) {
    // Every glyph cut short, at every length.
    for (const Vector& v : VECTORS) {
        for (size_t n = 0; n < v.data.size(); ++n) {
            std::vector<uint8_t> cut(v.data.begin(), v.data.begin() + (ptrdiff_t)n);
            auto bytes = Exact(cut);
            FntGlyph glyph{};
            EXPECT_EQ(glyph.SetData(bytes.get(), (uint32_t)n, 0, 0), 0u) << v.name << " cut to " << n;
            uint32_t hist[256];
            EXPECT_EQ(FntHistBuild(hist, bytes.get(), bytes.get() + n), n == 0) << v.name << " cut to " << n;
        }
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        // y 0, width 1, height 1, then the types 2 and 14.
        {"type 2", {0x00, 0x02}},
        {"type 14", {0x00, 0x0e}},
        // Type 0, 1 x 1, a first span of 2 pixels.
        {"span past the last pixel", {0x00, 0x10}},
        // Type 1, 2 x 1: one pixel of level 102, then a run of 2 zeros.
        {"run past the last pixel", {0x10, 0x10, 0x01, 0x01}},
        // Type 0 whose count nibbles of 15 run to the end of the data.
        {"count running off the end", {0x00, 0xf0, 0xff}},
    };
    for (const Case& c : cases) {
        auto bytes = Exact(c.data);
        FntGlyph glyph{};
        EXPECT_EQ(glyph.SetData(bytes.get(), (uint32_t)c.data.size(), 0, 0), 0u) << c.name;
        FntRle reader;
        reader.Open(bytes.get(), bytes.get() + c.data.size());
        uint32_t level;
        while (reader.ReadPixel(&level)) {
        }
        EXPECT_TRUE(reader.Failed()) << c.name;
        // Drawing a broken glyph stops where its data breaks.
        uint8_t band[64] = {};
        glyph.m_offset = 0;
        glyph.Draw({band, bytes.get(), (uint32_t)c.data.size(), 8, {0, 0, 8, 8}});
    }
    // An offset at or past the end.
    FntGlyph glyph{};
    const uint8_t one[1] = {0};
    EXPECT_EQ(glyph.SetData(one, 1, 1, 0), 0u);
}

TEST(FntGlyph, BuiltInDataHoldsOneGlyphPerCharacterInsideTheCell) {
    uint32_t first, bytes, cell[2];
    const uint8_t* data;
    FntGetDefaultData(&first, &data, &bytes, cell);
    EXPECT_EQ(first, 33u);
    EXPECT_EQ(cell[0], 18u);
    EXPECT_EQ(cell[1], 21u);
    uint32_t offset = 0, count = 0;
    while (offset < bytes) {
        FntGlyph glyph{};
        const uint32_t length = glyph.SetData(data, bytes, offset, 0);
        ASSERT_NE(length, 0u) << "glyph " << count;
        FntRle reader;
        reader.Open(data + offset, data + bytes);
        EXPECT_LE(reader.m_width, cell[0]);
        EXPECT_LE(reader.m_yOffset + reader.m_height, cell[1]);
        offset += length;
        ++count;
    }
    EXPECT_EQ(count, 94u);
    EXPECT_EQ(offset, bytes);
}

TEST(FntGlyph, DrawMaxBlendsTheClipWindowIntoTheBand) {
    const Vector& v = VECTORS[2];  // 6 x 4 at y offset 5, many levels
    ASSERT_EQ(std::string(v.name), "levels and runs");
    auto bytes = Exact(v.data);
    FntGlyph glyph{};
    ASSERT_NE(glyph.SetData(bytes.get(), (uint32_t)v.data.size(), 0, 0), 0u);
    struct Case {
        uint32_t clip[4];
    };
    const Case cases[] = {{{0, 0, 6, 21}}, {{1, 6, 5, 8}}, {{2, 0, 100, 7}}, {{0, 8, 6, 9}}, {{3, 9, 6, 20}},
                          {{6, 0, 9, 21}}, {{0, 0, 6, 5}}};
    const uint32_t pitch = 16;
    for (const Case& c : cases) {
        uint8_t band[16 * 24];
        memset(band, 150, sizeof(band));
        glyph.Draw({band, bytes.get(), (uint32_t)v.data.size(), pitch, {c.clip[0], c.clip[1], c.clip[2], c.clip[3]}});
        for (uint32_t row = c.clip[1]; row < c.clip[3] && row - c.clip[1] < 24; ++row) {
            for (uint32_t col = c.clip[0]; col < c.clip[0] + 16 && col < c.clip[2]; ++col) {
                uint32_t expected = 150;
                if (row >= v.yOffset && row < v.yOffset + v.height && col < v.width) {
                    const uint32_t p = v.pixels[(row - v.yOffset) * v.width + col];
                    expected = p > 150 ? p : 150;
                }
                EXPECT_EQ(band[(row - c.clip[1]) * pitch + col - c.clip[0]], expected)
                    << "clip " << c.clip[0] << "," << c.clip[1] << " row " << row << " col " << col;
            }
        }
    }
}

TEST(FntGlyph, ZonesMeasureInkPerQuarterOfTheCell) {
    const Vector& v = VECTORS[3];  // 9 x 3 at y offset 12
    ASSERT_EQ(std::string(v.name), "two-level rows");
    auto bytes = Exact(v.data);
    FntGlyph glyph{};
    glyph.SetData(bytes.get(), (uint32_t)v.data.size(), 0, 0);
    const uint32_t cell[2] = {18, 21};
    glyph.CalcZones(bytes.get(), (uint32_t)v.data.size(), cell, 128, true);
    // Rows 12-14 of 21 all fall in zone 2; ink spans columns 0-8.
    EXPECT_EQ(glyph.m_zones.hasZones, 1u);
    EXPECT_EQ(std::vector<uint32_t>(glyph.m_zones.width, glyph.m_zones.width + 4), (std::vector<uint32_t>{0, 0, 9, 0}));
    EXPECT_EQ(glyph.m_zones.left[2], 0u);
    // A cell shorter than the glyph reaches (file data) still gives four zones.
    const uint32_t shortCell[2] = {18, 4};
    glyph.CalcZones(bytes.get(), (uint32_t)v.data.size(), shortCell, 128, true);
    EXPECT_EQ(glyph.m_zones.width[3], 9u);
    glyph.CalcZones(bytes.get(), (uint32_t)v.data.size(), cell, 128, false);
    EXPECT_EQ(glyph.m_zones.hasZones, 0u);
    EXPECT_EQ(glyph.m_zones.width[0], 9u);
}

FntGlyph GlyphAt(uint32_t offset) {
    FntGlyph glyph{};
    glyph.m_offset = offset;
    return glyph;
}

TEST(FntGlyphHash, FindsEveryCharacterOfAChainNewestInTheHomeSlot) {
    FntGlyphHash table;
    EXPECT_EQ(table.Find('A'), nullptr);
    table.SetSize(10);  // 16 home slots
    table.Add(0x21, GlyphAt(1));
    table.Add(0x31, GlyphAt(2));
    table.Add(0x41, GlyphAt(3));
    table.Add(0x22, GlyphAt(4));
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0x51), nullptr);
    EXPECT_EQ(table.Find(0x1021), nullptr);
    const struct {
        uint32_t ch, offset;
    } cases[] = {{0x21, 1}, {0x31, 2}, {0x41, 3}, {0x22, 4}};
    for (const auto& c : cases) {
        const FntGlyph* glyph = table.Find(c.ch);
        ASSERT_TRUE(glyph) << c.ch;
        EXPECT_EQ(glyph->m_offset, c.offset);
        EXPECT_EQ(glyph->m_ch, c.ch);
    }
    // Slot 1 holds the newest of its three characters.
    uint32_t index = ~0u;
    FntGlyph* entry = table.Next(&index);
    ASSERT_TRUE(entry);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(entry->m_ch, 0x41);
    uint32_t seen = 1;
    while (table.Next(&index))
        ++seen;
    EXPECT_EQ(seen, 4u);
    EXPECT_EQ(table.Count(), 4u);
}

FntGlyphZones Zones(std::vector<uint32_t> left, std::vector<uint32_t> width) {
    FntGlyphZones zones{};
    for (uint32_t z = 0; z < 4; ++z) {
        zones.left[z] = left[z];
        zones.width[z] = width[z];
    }
    zones.hasZones = 1;
    return zones;
}

TEST(FntPen, PlacesGlyphsByTheirInkNeverOverlappingMoreThanAThird) {
    // Known answers.
    FntPen pen;
    pen.Init(10);
    FntGlyphZones full{};
    full.SetFull(6);
    EXPECT_EQ(pen.Place(full, 1, false), 11u);
    EXPECT_EQ(pen.Advance(full, 1), 18u);  // x 12, edges 12 + 6
    EXPECT_EQ(pen.AdvanceBlank(5), 18u);
    EXPECT_EQ(pen.x, 23u);
    // A glyph without ink in the top zone does not need room there: it may
    // tuck under the ink there by up to a third of its extent (6 / 3).
    const FntGlyphZones noTop = Zones({0, 0, 0, 0}, {0, 6, 6, 6});
    const FntGlyphZones withTop = Zones({0, 0, 0, 0}, {6, 6, 6, 6});
    for (const auto& [zones, x] : {std::pair{noTop, 10u}, std::pair{withTop, 12u}}) {
        pen.Init(0);
        pen.right[0] = 12;
        pen.right[1] = pen.right[2] = pen.right[3] = 9;
        EXPECT_EQ(pen.Place(zones, 0, false), x);
    }

    // Random glyphs after random ink: the glyph's x is never more than a
    // third of its extent left of the earlier ink's edge in any zone.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        pen.Init(next(20));
        for (uint32_t& edge : pen.right)
            edge = next(40);
        FntGlyphZones zones = Zones({next(8), next(8), next(8), next(8)}, {next(6), next(6), next(6), next(6)});
        const FntPen before = pen;
        const uint32_t spacing = next(3);
        const uint32_t x = pen.Place(zones, spacing, true);
        uint32_t extent = 0;
        for (uint32_t z = 0; z < 4; ++z) {
            if (zones.width[z])
                extent = std::max(extent, zones.left[z] + zones.width[z]);
        }
        for (uint32_t z = 0; z < 4; ++z)
            EXPECT_GE(x + extent / 3, before.right[z]) << "trial " << trial << " zone " << z;
        EXPECT_GE(x, before.x + spacing);
        const uint32_t end = pen.Advance(zones, spacing);
        for (uint32_t z = 0; z < 4; ++z)
            EXPECT_LE(pen.right[z], end);
    }
}

TEST(FntHist, CountsSpanLevelsAndFindsPeaksAndPercentiles) {
    std::vector<uint8_t> all;
    uint32_t expected[256] = {};
    for (const Vector& v : VECTORS) {
        all.insert(all.end(), v.data.begin(), v.data.end());
        for (uint32_t p : v.pixels)
            ++expected[p];
    }
    auto bytes = Exact(all);
    uint32_t hist[256];
    ASSERT_TRUE(FntHistBuild(hist, bytes.get(), bytes.get() + all.size()));
    EXPECT_EQ(std::vector<uint32_t>(hist, hist + 256), std::vector<uint32_t>(expected, expected + 256));

    uint32_t h[256] = {};
    h[10] = 5;
    h[20] = 5;
    h[30] = 10;
    h[40] = 10;
    EXPECT_EQ(FntHistPeak(h, 0, 255), 30u);
    EXPECT_EQ(FntHistPeak(h, 0, 25), 10u);
    EXPECT_EQ(FntHistPeak(h, 50, 60), 50u);
    const struct {
        uint32_t first, last, percent, level;
    } cases[] = {
        {0, 255, 0, 10},   {0, 255, 16, 10},  {0, 255, 17, 20},  {0, 255, 50, 30},
        {0, 255, 90, 40},  {0, 255, 100, 255}, {15, 35, 50, 30},  {50, 200, 50, 50},
        {41, 41, 90, 41},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FntHistPercentile(h, c.first, c.last, c.percent), c.level)
            << c.first << "-" << c.last << " at " << c.percent;
    // Large totals divide first so that the product stays in 32 bits.
    uint32_t big[256] = {};
    big[1] = 3000000000u;
    big[2] = 1000000000u;
    EXPECT_EQ(FntHistPercentile(big, 1, 2, 80), 2u);
    EXPECT_EQ(FntHistPercentile(big, 1, 2, 70), 1u);
}

}  // namespace
