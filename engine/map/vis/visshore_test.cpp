// A client map of tools/content/gen_map.py with VisData and Shore chunks, loaded
// through the map loader: the vis heights that each chunk's record stores,
// the height bias handed to the visibility grid, and the shore chains that
// load (a one-point chain and one naming a texture beyond the list are left
// out with a log line); a broken VisData record leaves no vis data and the
// map still loads.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/mapdata.h"
#include "engine/map/shore/shore.h"
#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/visdata.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifndef VH_MAP_TESTDATA
#error "VH_MAP_TESTDATA names the folder of the generated maps"
#endif

namespace {

// Loads generated maps from disk through the map loader and compares the result with a text file
// of expected values. Each line of that file starts with a word that selects the check: the bias,
// one chunk's cell heights, the number of chains, or one chain with its points. Floats are
// compared as hex bit patterns and names as hex bytes, so a match is exact and needs no tolerance.
// The log is captured before the load, because the tests also look for the messages written during
// it.
std::vector<uint8_t> VisshoreReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// An unreadable or empty file gives null, the same result as a refused map, so the callers' null
// check covers both.
MapData* VisshoreLoad(const std::string& file) {
    const std::vector<uint8_t> image = VisshoreReadFile(std::string(VH_MAP_TESTDATA) + "/" + file);
    if (image.empty())
        return nullptr;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    return MapDataLoad(MAP_TYPE_CLIENT, L"maps\\visshore.map", (unsigned)image.size(), image.data(), &progress);
}

// Gives the float's bits as eight hex digits, 1.0 as 3f800000. Unlike a float comparison, this
// tells 0 from -0 and lets equal NaN patterns match.
std::string VisshoreHex(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", v);
    return text;
}

// Writes the low byte of each character as two hex digits, L"ab" as 6162, which keeps a name with
// spaces a single word in the expectation file.
std::string Narrow(const wchar_t* text) {
    std::string hex;
    for (; *text; ++text) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", (unsigned)*text & 0xFF);
        hex += digits;
    }
    return hex;
}

bool Logged(const vhtest::LogCapture& log, const std::wstring& part) {
    for (const auto& line : log.Lines())
        if (line.second.find(part) != std::wstring::npos)
            return true;
    return false;
}

// Joins the captured lines without separators for a failure message; characters from 128 up become
// question marks.
std::string AllLines(const vhtest::LogCapture& log) {
    std::string text;
    for (const auto& line : log.Lines())
        for (wchar_t c : line.second)
            text += (char)(c < 128 ? c : '?');
    return text;
}

// Matches the 8-byte cell record that MapVisDataLowerHeights writes to: the top comes first, and
// the bottom must stay untouched.
struct Cell {
    float top, bottom;
};

TEST(VisShoreMapTest, TheGeneratedChunksLoadAsTheGeneratorWroteThem) {
    MapVisResetForMap();
    vhtest::LogCapture log;
    MapData* map = VisshoreLoad("visshore.map");
    ASSERT_NE(map, nullptr) << AllLines(log);
    ASSERT_NE(map->visData, nullptr);
    ASSERT_NE(map->shore, nullptr);
    MapVisState state;
    MapVisGetState(&state);

    std::ifstream expect(std::string(VH_MAP_TESTDATA) + "/visshore.expect");
    ASSERT_TRUE(expect.good());
    std::string line;
    unsigned visLines = 0, chainLines = 0;
    while (std::getline(expect, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "bias") {
            std::string bias;
            in >> bias;
            EXPECT_EQ(VisshoreHex(state.heightBias), bias);
        } else if (what == "vis") {
            uint32_t column, row;
            in >> column >> row;
            SCOPED_TRACE(line.substr(0, 16));
            ++visLines;
            // Far above the heights expected here, so a stored height replaces it, and a cell that
            // still holds it received none.
            const float untouched = 1e30f;
            Cell cells[256];
            for (Cell& c : cells)
                c = {untouched, 7.0f};
            MapVisDataLowerHeights(map->visData, column, row, cells);
            std::vector<std::string> words;
            for (std::string w; in >> w;)
                words.push_back(w);
            // A chunk without a record has the single word none in place of 256 values, and all
            // its tops must be unchanged.
            if (words.size() == 1 && words[0] == "none") {
                for (const Cell& c : cells)
                    EXPECT_EQ(c.top, untouched);
                continue;
            }
            ASSERT_EQ(words.size(), 256u);
            for (unsigned i = 0; i < 256; ++i) {
                // A dash marks a cell for which the record stores no height, so the start value is
                // expected there.
                EXPECT_EQ(words[i] == "-" ? VisshoreHex(untouched) : words[i], VisshoreHex(cells[i].top)) << "cell " << i;
                EXPECT_EQ(cells[i].bottom, 7.0f);
            }
        } else if (what == "chains") {
            uint32_t count;
            in >> count;
            EXPECT_EQ(ShoreGetChainCount(map->shore), count);
        } else if (what == "chain") {
            uint32_t index, loop;
            std::string height, alpha, rate, texture, minX, minY, maxX, maxY;
            in >> index >> loop >> height >> alpha >> rate >> texture >> minX >> minY >> maxX >> maxY;
            ++chainLines;
            ASSERT_LT(index, ShoreGetChainCount(map->shore));
            const ShoreChainInfo c = ShoreGetChain(map->shore, index);
            EXPECT_EQ(c.loop ? 1u : 0u, loop);
            EXPECT_EQ(VisshoreHex(c.height), height);
            EXPECT_EQ(VisshoreHex(c.edgeAlpha), alpha);
            EXPECT_EQ(VisshoreHex(c.rate), rate);
            EXPECT_EQ(Narrow(c.texture), texture);
            EXPECT_EQ(VisshoreHex(c.minX) + VisshoreHex(c.minY) + VisshoreHex(c.maxX) + VisshoreHex(c.maxY), minX + minY + maxX + maxY);
            std::vector<std::string> points;
            for (std::string w; in >> w;)
                points.push_back(w);
            // Two words a point, x and y in turn, as in the points array.
            ASSERT_EQ(points.size(), 2u * c.pointCount);
            for (uint32_t k = 0; k < 2 * c.pointCount; ++k)
                EXPECT_EQ(VisshoreHex(c.points[k]), points[k]) << "chain " << index << " value " << k;
        }
    }
    EXPECT_EQ(visLines, 12u);  // 4 x 3 chunks
    EXPECT_GT(chainLines, 0u);
    // A chunk beyond the table leaves the cells alone.
    Cell cells[256];
    for (Cell& c : cells)
        c = {5.0f, 5.0f};
    // The table is 4 x 3, so column 4 and row 3 are the first indexes past its edges.
    MapVisDataLowerHeights(map->visData, 4, 0, cells);
    MapVisDataLowerHeights(map->visData, 0, 3, cells);
    for (const Cell& c : cells)
        EXPECT_EQ(c.top, 5.0f);
    // The two refused chains, one log line each.
    EXPECT_TRUE(Logged(log, L"has 1 point(s) and is skipped"));
    EXPECT_TRUE(Logged(log, L"names texture 5 of 2 and is skipped"));
    MapDataDestroy(map);
}

TEST(VisShoreMapTest, ABrokenVisRecordLeavesNoVisDataAndTheMapLoads) {
    vhtest::LogCapture log;
    MapData* map = VisshoreLoad("visshore_badvis.map");
    ASSERT_NE(map, nullptr);
    // Only the vis data is dropped: the load itself succeeds and the shore chains must still be
    // there.
    EXPECT_EQ(map->visData, nullptr);
    EXPECT_TRUE(Logged(log, L"VisData"));
    ASSERT_NE(map->shore, nullptr);
    EXPECT_GT(ShoreGetChainCount(map->shore), 0u);
    MapDataDestroy(map);
}

}  // namespace
