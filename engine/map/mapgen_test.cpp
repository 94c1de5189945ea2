// Maps written by tools/content/gen_map.py (made at build time into VH_MAP_TESTDATA)
// open in the chunk container with the ids the generator lists, and their
// Header, parameters and dependency lists read as the generator wrote them.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/services/riff.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapparams.h"
#include "testsupport/vh_test.h"

namespace {

// Checks generated map images against text files that say what each image must contain. Every line
// of an .expect file starts with a key that picks a branch of the loop in MapsOpenAndRead, and the
// remaining words are that branch's operands. Line order matters: the name must come before rect,
// because the parameter import takes it, and rect must come before flags and guid, because the
// import that fills the parameters runs there. The second test compares name masks with a plain
// list and opens no map.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A file that can't be opened gives an empty vector, the same as an empty file, so callers
    // assert on emptiness.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t got;
        // A short read is normal at the end: 5000 bytes arrive as 4096 and then 904, and the next
        // read returns 0 and ends the loop.
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

std::vector<std::string> ReadLines(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::vector<std::string> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Units are hex numbers separated by dots, so "41.42" becomes L"AB". This keeps the text files
// plain ASCII whatever units a name holds.
std::wstring HexUnits(const std::string& text) {
    std::wstring units;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '.');)
        units += (wchar_t)std::stoul(part, nullptr, 16);
    return units;
}

// Ids count from 1. Id 1 gives the units 0x100, 0x100, and id 0xFF01 gives 0x100, 0x101. The first
// unit stays within 0x100 to 0xFFFF, so it never collides with the zero that ends a path.
std::wstring MapgenIdPath(uint32_t fileId) {
    std::wstring path;
    path += (wchar_t)((fileId - 1) % 0xFF00 + 0x100);
    path += (wchar_t)((fileId - 1) / 0xFF00 + 0x100);
    return path;
}

std::string MapgenFolder() {
    return VH_MAP_TESTDATA;
}

TEST(MapGenerated, MapsOpenAndRead) {
    for (int seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const std::string base = MapgenFolder() + "/seed" + std::to_string(seed);
        const std::vector<uint8_t> image = ReadFile(base + ".map");
        const std::vector<std::string> expect = ReadLines(base + ".expect");
        ASSERT_FALSE(image.empty()) << base << ".map";
        ASSERT_FALSE(expect.empty()) << base << ".expect";

        ASSERT_EQ(RiffGetType((unsigned)image.size(), image.data()), (unsigned)MAP_RIFF_TYPE);
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
        std::wstring name;
        unsigned chunks = 0, deps = 0;
        // Set once the parameters have been imported; the flags and guid branches assert it so
        // they don't compare against zeros.
        bool sawRect = false;
        MapParams params = {};
        for (const std::string& line : expect) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            // A key that matches no branch is skipped without a failure.
            if (key == "name") {
                std::string units;
                in >> units;
                name = HexUnits(units);
            } else if (key == "chunk") {
                std::string id;
                unsigned bytes = 0, got = 0;
                in >> id >> bytes;
                // The chunk id is written in hex, while the size after it is read as decimal.
                const uint32_t chunkId = (uint32_t)std::stoul(id, nullptr, 16);
                ASSERT_NE(RiffChunkLock(riff, chunkId, &got), nullptr) << id;
                EXPECT_EQ(got, bytes) << id;
                RiffChunkUnlock(riff, chunkId);
                ++chunks;
            } else if (key == "rect") {
                // Read after the parameters below.
                float rect[4];
                in >> rect[0] >> rect[1] >> rect[2] >> rect[3];
                unsigned bytes = 0;
                const uint32_t id = MapChunkId(MAP_KIND_PARAMS, MAP_CHUNK_DATA, MAP_STAGE_STRIP);
                const void* data = RiffChunkLock(riff, id, &bytes);
                ASSERT_TRUE(MapParamsImport(&params, name.c_str(), bytes, data));
                RiffChunkUnlock(riff, id);
                // The floats are compared exactly, so the decimal text must parse to the very
                // value the import yields.
                EXPECT_EQ(params.x0, rect[0]);
                EXPECT_EQ(params.y0, rect[1]);
                EXPECT_EQ(params.x1, rect[2]);
                EXPECT_EQ(params.y1, rect[3]);
                sawRect = true;
            } else if (key == "flags") {
                // The first number is read only to reach the second, which is the one the imported
                // parameters must hold.
                std::string stored, imported;
                in >> stored >> imported;
                ASSERT_TRUE(sawRect);
                EXPECT_EQ(params.flags, (uint32_t)std::stoul(imported, nullptr, 16));
            } else if (key == "guid") {
                ASSERT_TRUE(sawRect);
                for (uint32_t word : params.guid) {
                    std::string hex;
                    in >> hex;
                    EXPECT_EQ(word, (uint32_t)std::stoul(hex, nullptr, 16));
                }
            } else if (key == "deps") {
                std::string id;
                in >> id;
                // Each path ends in a zero and one more zero closes the list: two ids give 2 * 3 +
                // 1 = 7 units, no ids give 1.
                std::wstring list;
                for (std::string fileId; in >> fileId;)
                    list += MapgenIdPath((uint32_t)std::stoul(fileId, nullptr, 16)) + L'\0';
                list += L'\0';
                const uint32_t chunkId = (uint32_t)std::stoul(id, nullptr, 16);
                unsigned bytes = 0;
                const void* data = RiffChunkLock(riff, chunkId, &bytes);
                TArray<wchar_t> read;
                ASSERT_TRUE(MapDepsRead(name.c_str(), bytes, data, &read)) << id;
                RiffChunkUnlock(riff, chunkId);
                // The count is passed because the list has zeros inside; without it the comparison
                // would stop at the first path.
                EXPECT_EQ(std::wstring(read.Ptr(), read.Count()), list) << id;
                ++deps;
            }
        }
        EXPECT_TRUE(sawRect);
        EXPECT_GE(chunks, 2u);
        // The Header is there and right.
        unsigned bytes = 0;
        const uint32_t headerId = MapChunkId(MAP_KIND_HEADER, MAP_CHUNK_DATA, MAP_STAGE_STRIP);
        const void* header = RiffChunkLock(riff, headerId, &bytes);
        EXPECT_TRUE(MapHeaderCheck(bytes, header));
        RiffChunkUnlock(riff, headerId);
        // Nothing is stored at another stage.
        EXPECT_EQ(RiffChunkLock(riff, MapChunkId(MAP_KIND_HEADER, MAP_CHUNK_DATA, MAP_STAGE_BLOAT), &bytes), nullptr);
        HandleClose(riff);
    }
}

// The generator's name masks (its own hash from the published table) match.
TEST(MapGenerated, NameMasks) {
    const std::vector<std::string> lines = ReadLines(MapgenFolder() + "/masks.txt");
    // Without a minimum, a missing file would give no lines and the loop would pass without
    // checking anything.
    ASSERT_GE(lines.size(), 8u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string units, mask;
        in >> units >> mask;
        SCOPED_TRACE(units);
        EXPECT_EQ(MapParamsNameMask(HexUnits(units).c_str()), (uint32_t)std::stoul(mask, nullptr, 16));
    }
}

}  // namespace
