// A font range's glyph bytes as a font file brings them: the range parse,
// then every entered glyph measured, drawn into a band through a clip window
// taken from the input, and counted into the level histogram. Nothing may be
// read outside the bytes, no assertion may fire, and drawing stays inside
// its window.
#include <cstring>
#include <vector>

#include "engine/gr/fnt/fntglyph.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint32_t first = input.U16();
    const uint32_t end = first + input.U16();
    const uint32_t clip[4] = {input.Byte() % 32u, input.Byte() % 40u, input.Byte() % 160u,
                              input.Byte() % 160u};
    const uint32_t threshold = input.Byte();
    const std::vector<uint8_t> file = input.Rest();
    const uint32_t bytes = (uint32_t)file.size();
    // An exact copy: a read past the bytes is a fault the sanitizer sees.
    std::vector<uint8_t> block(file);
    const uint8_t* glyphs = block.empty() ? nullptr : block.data();

    FntGlyphHash table;
    // A small table: chains are exercised, and each input stays cheap.
    table.SetSize(end > first && end - first < 256 ? end - first + 1 : 256);
    if (!FntGlyphParseRange(glyphs, bytes, first, end, 0, &table))
        return 0;
    uint32_t hist[256];
    FUZZ_CHECK(FntHistBuild(hist, glyphs, glyphs + bytes));

    // A band with a guard frame around the window.
    constexpr uint32_t PITCH = 200, ROWS = 200, GUARD = 20;
    std::vector<uint8_t> band(PITCH * ROWS, 0);
    const uint32_t cell[2] = {18, 21};
    uint32_t index = ~0u;
    while (FntGlyph* glyph = table.Next(&index)) {
        FUZZ_CHECK(glyph->m_offset < bytes);
        FUZZ_CHECK(table.Find(glyph->m_ch) != nullptr);
        glyph->CalcZones(glyphs, bytes, cell, threshold, true);
        for (uint32_t z = 0; z < 4; ++z)
            FUZZ_CHECK(glyph->m_zones.width[z] <= 128);
        FntDrawArgs args{band.data() + GUARD * PITCH + GUARD, glyphs, bytes, PITCH,
                         {clip[0], clip[1], clip[2], clip[3]}};
        glyph->Draw(args);
    }
    for (uint32_t y = 0; y < ROWS; ++y) {
        for (uint32_t x = 0; x < PITCH; ++x) {
            const bool inside = y >= GUARD && x >= GUARD && x - GUARD < (clip[2] > clip[0] ? clip[2] - clip[0] : 0) &&
                                y - GUARD < (clip[3] > clip[1] ? clip[3] - clip[1] : 0);
            if (!inside)
                FUZZ_CHECK(band[y * PITCH + x] == 0);
        }
    }
    return 0;
}
