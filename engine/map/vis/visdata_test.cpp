// The VisData chunk: import checks and the run-length decode of the records.
#include <cstring>
#include <vector>

#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/visdata.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using VisdataBytes = std::vector<uint8_t>;

void VisdataPutU32(VisdataBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void VisdataPutF32(VisdataBytes* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    VisdataPutU32(b, v);
}

// A chunk over a map of 2 x 1 chunks (6144 x 3072): chunk 0 has the record
// (base 10, scale -1, then `runs`), chunk 1 none.
VisdataBytes VisdataChunk(const VisdataBytes& runs, float bias = 100.0f) {
    VisdataBytes block;
    VisdataPutU32(&block, 8);
    VisdataPutU32(&block, 0xFFFFFFFF);
    VisdataPutF32(&block, -10.0f);
    VisdataPutF32(&block, -1.0f);
    block.insert(block.end(), runs.begin(), runs.end());
    VisdataBytes b;
    VisdataPutU32(&b, 0x44534956);
    VisdataPutU32(&b, 0);
    VisdataPutF32(&b, bias);
    VisdataPutU32(&b, static_cast<uint32_t>(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

struct Cells {
    float v[256][2];
    Cells() {
        for (auto& c : v)
            c[0] = c[1] = 0.0f;
    }
};

MapVisData* VisdataImport(const VisdataBytes& b) {
    return MapVisDataImport(0.0f, 0.0f, 6144.0f, 3072.0f, static_cast<unsigned>(b.size()), b.data());
}

// Runs that end the record after the given cells (the rest is a 0-run).
VisdataBytes VisdataFill(VisdataBytes runs, uint32_t cells) {
    if (256 - cells == 1)
        runs.push_back(0);
    else if (cells < 256)
        runs.insert(runs.end(), {0, 0, static_cast<uint8_t>(256 - cells - 2)});
    return runs;
}

}  // namespace

TEST(MapVisDataTest, RunsLowerTheCellsTheyCode) {
    struct Case {
        const char* name;
        VisdataBytes runs;
        uint32_t lowered;  // cells 0 .. lowered - 1 get base + b * scale
        uint8_t b;
    };
    const Case cases[] = {
        {"5, 5, 3: five cells of 5", VisdataFill({5, 5, 3}, 5), 5, 5},
        {"0, 0, 254: 256 cells skipped", {0, 0, 254}, 0, 0},
        {"single bytes then a run", VisdataFill({7, 7, 0}, 2), 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapVisData* data = VisdataImport(VisdataChunk(c.runs));
        ASSERT_TRUE(data);
        Cells cells;
        MapVisDataLowerHeights(data, 0, 0, cells.v);
        for (uint32_t i = 0; i < 256; ++i) {
            const float want = i < c.lowered ? -10.0f - c.b : 0.0f;
            EXPECT_EQ(cells.v[i][0], want) << i;
            EXPECT_EQ(cells.v[i][1], 0.0f);
        }
        // A higher stored height does not raise a cell.
        Cells high;
        for (auto& h : high.v)
            h[0] = -1000.0f;
        MapVisDataLowerHeights(data, 0, 0, high.v);
        for (auto& h : high.v)
            EXPECT_EQ(h[0], -1000.0f);
        MapVisDataDestroy(data);
    }
}

TEST(MapVisDataTest, ChunksOutsideTheTableOrWithoutRecordStayAsTheyAre) {
    MapVisData* data = VisdataImport(VisdataChunk(VisdataFill({5, 5, 3}, 5)));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->columns, 2u);
    EXPECT_EQ(data->rows, 1u);
    for (uint32_t column : {1u, 2u, 7u}) {
        Cells cells;
        MapVisDataLowerHeights(data, column, 0, cells.v);
        MapVisDataLowerHeights(data, 0, 1, cells.v);
        for (auto& c : cells.v)
            EXPECT_EQ(c[0], 0.0f) << column;
    }
    MapVisDataDestroy(data);
}

TEST(MapVisDataTest, TheChunkCarriesTheHeightBias) {
    MapVisSource source{};
    source.x1 = source.y1 = 3072.0f;
    MapVisReset(source);
    MapVisData* data = VisdataImport(VisdataChunk({0, 0, 254}, 77.5f));
    ASSERT_TRUE(data);
    MapVisState state;
    MapVisGetState(&state);
    EXPECT_EQ(state.heightBias, 77.5f);
    MapVisDataDestroy(data);
}

// Corrupt chunks: no vis data, no crash, one log line for a bad table or
// record.
TEST(MapVisDataTest, CorruptChunksLeaveNoVisData) {
    struct Case {
        const char* name;
        VisdataBytes chunk;
        bool logged;
    };
    std::vector<Case> cases;
    const VisdataBytes good = VisdataChunk({0, 0, 254});
    cases.push_back({"empty", {}, false});
    cases.push_back({"15 bytes", VisdataBytes(good.begin(), good.begin() + 15), false});
    {
        VisdataBytes b = good;
        b[0] = 'W';
        cases.push_back({"magic", b, false});
    }
    {
        VisdataBytes b = good;
        b[4] = 1;
        cases.push_back({"version", b, false});
    }
    {
        VisdataBytes b = good;
        b.pop_back();
        cases.push_back({"block shorter than n", b, false});
    }
    {
        // n covers only one of the two table entries.
        VisdataBytes b;
        VisdataPutU32(&b, 0x44534956);
        VisdataPutU32(&b, 0);
        VisdataPutF32(&b, 1.0f);
        VisdataPutU32(&b, 4);
        VisdataPutU32(&b, 0xFFFFFFFF);
        cases.push_back({"table past the block", b, true});
    }
    {
        VisdataBytes b = good;
        b[16] = 200;  // record offset beyond the block
        cases.push_back({"offset past the block", b, true});
    }
    {
        VisdataBytes b = good;
        b[16] = static_cast<uint8_t>(b.size() - 16);  // offset == n
        cases.push_back({"offset at the block's end", b, true});
    }
    cases.push_back({"ends after 255 cells", VisdataChunk({0, 0, 253}), true});
    cases.push_back({"run past cell 256", VisdataChunk({0, 0, 255}), true});
    cases.push_back({"count byte missing", VisdataChunk({0, 0}), true});
    cases.push_back({"record head cut", VisdataChunk({}), true});
    cases.push_back({"255 cells then a repeat without count", VisdataChunk({0, 0, 251, 1, 1}), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture capture;
        EXPECT_EQ(VisdataImport(c.chunk), nullptr);
        EXPECT_EQ(capture.Lines().size(), c.logged ? 1u : 0u);
    }
    // Null data with a byte count.
    EXPECT_EQ(MapVisDataImport(0, 0, 6144, 3072, 100, nullptr), nullptr);
}

// Every cut of a good chunk is refused or read without passing its end.
TEST(MapVisDataTest, EveryTruncationIsSafe) {
    const VisdataBytes good = VisdataChunk(VisdataFill({5, 5, 3, 9, 8, 8, 0}, 8));
    MapVisData* whole = VisdataImport(good);
    ASSERT_TRUE(whole);
    MapVisDataDestroy(whole);
    for (size_t n = 0; n < good.size(); ++n) {
        VisdataBytes cut(good.begin(), good.begin() + n);
        // The block length still says the full size: every cut is short.
        EXPECT_EQ(VisdataImport(cut), nullptr) << n;
    }
}
