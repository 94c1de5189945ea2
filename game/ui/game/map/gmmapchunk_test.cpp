// The chunk cache over the file layer's test seam (reads held until the
// test completes them) and the recording graphics fake; the satellite
// layer's alpha passes.
#include <map>
#include <string>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmap_test.h"
#include "game/ui/game/map/gmmapchunk.h"
#include "game/ui/game/map/gmmapsatellite.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// World 1: 4 x 8 chunks, 64 x 128 explored cells, one satellite column of
// 256-texel textures, two rows.
constexpr uint32_t kChunkTestWorld = 1;

// Backs the bits pointer of s_chunkTestGrid, so it must not be resized without setting that
// pointer again, as ChunkTestExplore does.
std::vector<uint32_t> s_chunkTestBits;
MapExploredGrid s_chunkTestGrid;
// Owns the path strings handed out by ChunkTestPath. A map's entries do not move when others are
// added, so earlier pointers stay usable.
std::map<std::pair<uint32_t, uint32_t>, std::wstring> s_chunkTestPaths;

// A plain function pointer carries no state, so the grid comes from a static that a test may
// change between two calls.
MapExploredGrid ChunkTestGrid(uint32_t) {
    return s_chunkTestGrid;
}

bool ChunkTestPath(uint32_t, uint32_t column, uint32_t row, const wchar_t** path) {
    std::wstring& p = s_chunkTestPaths[{column, row}];
    p = L"C:\\map\\c" + std::to_wstring(column) + L"_" + std::to_wstring(row) + L".dds";
    *path = p.c_str();
    return true;
}

// A DDS file header of the size (the fake decoder reads only the header).
std::vector<uint8_t> ChunkTestDds(uint32_t width, uint32_t height) {
    // A DDS file starts with 4 bytes of magic and a 124-byte header, 128 in all. The 16 bytes
    // after it stand for pixel data.
    std::vector<uint8_t> bytes(128 + 16, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    std::memcpy(bytes.data(), "DDS ", 4);
    put(4, 124);
    // Height comes before width in a DDS header.
    put(12, height);
    put(16, width);
    put(28, 1);
    put(76, 32);
    put(80, 4);
    std::memcpy(&bytes[84], "DXT1", 4);
    return bytes;
}

void ChunkTestExplore(uint32_t width, uint32_t height, std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    // One bit per cell in rows of 32-bit words, so the width has to be a multiple of 32. At 64 x
    // 128 that is 2 words a row and 256 in all; cell (5, 5) is bit 5 of word 5 * 2 + 0 = 10.
    s_chunkTestBits.assign(width / 32 * height, 0);
    for (auto [x, y] : cells)
        s_chunkTestBits[y * (width / 32) + x / 32] |= 1u << (x % 32);
    s_chunkTestGrid = MapExploredGrid{};
    // Taken after the assign above, which may have moved the storage.
    s_chunkTestGrid.bits = s_chunkTestBits.data();
    s_chunkTestGrid.words = (uint32_t)s_chunkTestBits.size();
    s_chunkTestGrid.width = width;
    s_chunkTestGrid.height = height;
}

class MapChunkCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        // Set after the reset, so that the tests start with a device that accepts the material;
        // the refusing test changes it before its first request.
        vhtest::FakeGrSetMaterialsValid(true);
        ChunkTestExplore(64, 128, {{5, 5}});
        // Every cell of the 4 x 8 grid gets a decodable file. The world number passed here does
        // not matter, as ChunkTestPath ignores it.
        for (uint32_t row = 0; row < 8; ++row)
            for (uint32_t column = 0; column < 4; ++column) {
                const wchar_t* path = nullptr;
                ChunkTestPath(0, column, row, &path);
                files.SetFile(path, ChunkTestDds(512, 512));
            }
        cache.Create(kChunkTestWorld, ChunkTestGrid, ChunkTestPath);
    }
    void TearDown() override {
        // The cache goes first, while reads may still be held, and only then are they completed,
        // so a read may finish after its chunk is gone.
        cache.Destroy();
        files.CompleteAll();
    }
    // Requests columns 0..1, rows 0..1 at the clock, not the first update.
    void Request(float clock, int32_t col0 = 0, int32_t row0 = 0) {
        // Cleared from the start, so these chunks take the loading list and the fade and are not
        // completed on the spot.
        bool first = false;
        cache.RequestVisible(col0, row0, 2, 2, clock, &first);
    }

    // Declared before the cache, so it is destroyed after it.
    vhtest::FakeExeFiles files;
    CMapChunkCache cache;
};

TEST_F(MapChunkCacheTest, ChunksVisibleAtOpenAppearAtOnceWithoutFade) {
    bool first = true;
    // Columns and rows -1 to 1 leave 0 and 1 of each, which makes the four chunks expected below.
    cache.RequestVisible(-1, -1, 3, 3, 0, &first);  // cells outside the grid are skipped
    EXPECT_FALSE(first);
    EXPECT_EQ(cache.ChunkCount(), 4u);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 2; ++column) {
            CMapChunk* chunk = cache.Find(column, row);
            ASSERT_NE(chunk, nullptr);
            EXPECT_NE(chunk->model, nullptr);
            EXPECT_EQ(chunk->fadeTime, 0);
            EXPECT_FALSE(cache.IsLoading(chunk) || cache.IsFading(chunk));
        }
    EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), 4u);
    // The first chunk's answer is kept in the material flags, and the other three are built
    // without asking.
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u);  // once for the view
    EXPECT_EQ(cache.MaterialFlags(), (uint32_t)MAP_CHUNK_MATERIAL_VALID);
    // The tile's vertices: position, chunk uv and the ramp's (f, f).
    const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(cache.Find(1, 1)->model);
    EXPECT_EQ(g.vertices.size(), MAP_CHUNK_VERTICES * 7u);
    EXPECT_EQ(g.indices.size(), MAP_CHUNK_INDICES * 1u);
    // Chunk (1, 1) starts 512 units in on both axes; y is negated in the vertices because map rows
    // grow downward.
    EXPECT_FLOAT_EQ(g.vertices[0], 512);
    EXPECT_FLOAT_EQ(g.vertices[1], -512);
}

TEST_F(MapChunkCacheTest, AtMostOneDecodePerTickThenAQuarterSecondFade) {
    Request(0);
    EXPECT_EQ(cache.ChunkCount(), 4u);
    CMapChunk* a = cache.Find(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(cache.IsLoading(a));
    // The reads are held: nothing is decoded.
    cache.Tick(0.1f);
    EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), 0u);
    files.CompleteAll();
    // The chunks complete in the order they were requested, row by row, so (0, 0) is first and (1,
    // 1) is last.
    for (uint32_t tick = 1; tick <= 4; ++tick) {
        cache.Tick(0.1f);
        EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), tick);
    }
    // The first decoded chunk faded for four ticks: 0.25 - 0.4 is done.
    EXPECT_NE(a->model, nullptr);
    EXPECT_FALSE(cache.IsFading(a));
    CMapChunk* last = cache.Find(1, 1);
    EXPECT_TRUE(cache.IsFading(last));
    // Completed on the fourth tick, which also took its 0.1 from the fade: 0.25 - 0.1. Two more
    // ticks give 0.05 and then -0.05, which ends it.
    EXPECT_FLOAT_EQ(last->fadeTime, 0.15f);
    cache.Tick(0.1f);
    EXPECT_FLOAT_EQ(last->fadeTime, 0.05f);
    cache.Tick(0.1f);
    EXPECT_FALSE(cache.IsFading(last));
    EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), 4u);
}

TEST_F(MapChunkCacheTest, ChunksSeenWithinTenSecondsStayLaterOnesReloadAndFade) {
    Request(0);
    files.CompleteAll();
    // Each tick completes one chunk and uses up its whole quarter second at once, so none is left
    // fading.
    for (int i = 0; i < 4; ++i)
        cache.Tick(0.25f);
    CMapChunk* kept = cache.Find(0, 0);
    ASSERT_NE(kept->model, nullptr);
    // Scrolled away to rows 4..5 and back at 9.9 s: kept, not read again.
    Request(1, 0, 4);
    // Stamps rows 0 and 1 with 9.9. The chunks of rows 4 and 5 keep their stamp of 1 and are still
    // waiting for their reads.
    Request(9.9f);
    cache.Evict(9.9f);
    EXPECT_EQ(cache.Find(0, 0), kept);
    // 11 - 1 = 10 drops rows 4 and 5 in the middle of loading, while 11 - 9.9 = 1.1 keeps the
    // others.
    cache.Evict(11);  // rows 4..5 were last seen at 1 s
    EXPECT_EQ(cache.Find(0, 4), nullptr);
    EXPECT_EQ(cache.Find(0, 0), kept);
    // Not seen for 10 s: dropped, and loaded and faded in again.
    cache.Evict(19.9f);
    EXPECT_EQ(cache.Find(0, 0), nullptr);
    EXPECT_EQ(cache.ChunkCount(), 0u);
    const size_t decodes = gmmaptest::CallCount("GrImageDecode(");
    Request(20);
    CMapChunk* again = cache.Find(0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(cache.IsLoading(again));
    files.CompleteAll();
    cache.Tick(0.05f);
    EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), decodes + 1);
    EXPECT_TRUE(cache.IsFading(again));
    // One tick of 0.05 from a new chunk's full 0.25, so nothing of the earlier fade carries over.
    EXPECT_FLOAT_EQ(again->fadeTime, 0.2f);
}

TEST_F(MapChunkCacheTest, ADeviceThatRefusesTheMaterialTurnsChunkTilesOff) {
    vhtest::FakeGrSetMaterialsValid(false);
    // All four chunks are made here, since the device is asked only when the first of them
    // completes.
    Request(0);
    files.CompleteAll();
    cache.Tick(0.1f);
    EXPECT_EQ(cache.MaterialFlags(), (uint32_t)MAP_CHUNK_MATERIAL_OFF);
    EXPECT_EQ(cache.Find(0, 0)->model, nullptr);
    // No further chunk is decoded or made.
    cache.Tick(0.1f);
    cache.Tick(0.1f);
    // The three chunks left in the loading list are turned away before their decode, so the count
    // stays at the one that met the refusal.
    EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), 1u);
    Request(1, 2, 2);
    EXPECT_EQ(cache.Find(2, 2), nullptr);
    // Validated once only.
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u);
}

// The fade ramp still loading when the first chunks complete is no answer
// of the device: the chunks are built and the device asked later.
TEST_F(MapChunkCacheTest, AMaterialNotYetReadyIsAskedAboutLater) {
    vhtest::FakeGrSetMaterialsReady(false);
    bool first = true;
    cache.RequestVisible(0, 0, 1, 1, 0, &first);
    EXPECT_NE(cache.Find(0, 0)->model, nullptr);
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 0u);
    EXPECT_EQ(cache.MaterialFlags(), (uint32_t)MAP_CHUNK_MATERIAL_UNTESTED);
    vhtest::FakeGrSetMaterialsReady(true);
    // Chunk (0, 0) is only stamped again. The other three are new, and the first to complete finds
    // the question still open and asks the device.
    Request(0.1f);
    files.CompleteAll();
    cache.Tick(0.1f);
    EXPECT_EQ(vhtest::FakeGrMaterialValidations(), 1u);
    EXPECT_EQ(cache.MaterialFlags(), (uint32_t)MAP_CHUNK_MATERIAL_VALID);
}

TEST_F(MapChunkCacheTest, FilesThatDoNotOpenOrDecodeAreNotRetriedUntilEvicted) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool exists;
    };
    // 500 is no power of two; 2 is one, but lies below the minimum side of 4. Both get as far as
    // the decode and are rejected after it.
    std::vector<uint8_t> odd = ChunkTestDds(500, 512), tiny = ChunkTestDds(2, 2);
    const Case cases[] = {
        {"no image", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, true},
        {"sides not powers of two", odd, true},
        {"sides below 4", tiny, true},
        {"no file", {}, false},
    };
    float clock = 0;
    for (const Case& c : cases) {
        const wchar_t* path = nullptr;
        ChunkTestPath(0, 3, 7, &path);
        files.SetFile(path, c.bytes);
        if (!c.exists)
            files.SetFile(path, {});  // replaced below by a path that is not there
        // Sends only chunk (3, 7) to a path that was never registered. It captures nothing, so the
        // unary plus below can turn it into the function pointer that Create takes.
        auto missing = [](uint32_t world, uint32_t column, uint32_t row, const wchar_t** p) {
            // Static, because the pointer handed out is used after the lambda has returned.
            static const std::wstring none = L"C:\\map\\none.dds";
            if (column == 3 && row == 7) {
                *p = none.c_str();
                return true;
            }
            return ChunkTestPath(world, column, row, p);
        };
        CMapChunkCache one;
        one.Create(kChunkTestWorld, ChunkTestGrid, c.exists ? ChunkTestPath : +missing);
        // Resets the call counts for each case, so the decode counts below belong to this cache
        // alone.
        vhtest::FakeGrReset();
        vhtest::FakeGrSetMaterialsValid(true);
        vhtest::LogCapture log;
        bool first = false;
        one.RequestVisible(3, 7, 1, 1, clock, &first);
        files.CompleteAll();
        for (int i = 0; i < 3; ++i)
            one.Tick(0.1f);
        CMapChunk* chunk = one.Find(3, 7);
        // The record has to exist although nothing can be shown: it is what stops the next request
        // from opening the file again.
        ASSERT_NE(chunk, nullptr) << c.what;
        EXPECT_EQ(chunk->model, nullptr) << c.what;
        EXPECT_EQ(chunk->file, nullptr) << c.what;
        EXPECT_FALSE(one.IsLoading(chunk)) << c.what;
        const size_t decodes = gmmaptest::CallCount("GrImageDecode(");
        // A file that did not open never enters the loading list, so it is neither decoded nor
        // logged.
        EXPECT_EQ(decodes, c.exists ? 1u : 0u) << c.what;
        EXPECT_EQ(log.Count(1, L"World map: chunk 3, 7"), c.exists ? 1u : 0u) << c.what;
        // Seen again: not retried.
        one.RequestVisible(3, 7, 1, 1, clock + 5, &first);
        files.CompleteAll();
        one.Tick(0.1f);
        EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), decodes) << c.what;
        // Evicted and asked for again: tried again.
        one.Evict(clock + 15);
        EXPECT_EQ(one.Find(3, 7), nullptr) << c.what;
        if (c.exists) {
            one.RequestVisible(3, 7, 1, 1, clock + 16, &first);
            files.CompleteAll();
            one.Tick(0.1f);
            EXPECT_EQ(gmmaptest::CallCount("GrImageDecode("), decodes + 1) << c.what;
        }
        one.Destroy();
        files.CompleteAll();
    }
}

TEST_F(MapChunkCacheTest, WorldsWithoutChunkFilesKeepRecordsWithoutFiles) {
    CMapChunkCache none;
    // With no path function given, the cache looks up the world's own chunk files, and this world
    // yields none.
    none.Create(7, ChunkTestGrid);
    bool first = true;
    none.RequestVisible(0, 0, 2, 2, 0, &first);
    EXPECT_EQ(none.ChunkCount(), 4u);
    EXPECT_EQ(none.Find(1, 1)->file, nullptr);
    EXPECT_EQ(none.Find(1, 1)->model, nullptr);
    none.Tick(0.1f);
    // The stamps are 0, so 10 is just enough; chunks that never had a file are evicted like the
    // others.
    none.Evict(10);
    EXPECT_EQ(none.ChunkCount(), 0u);
    none.Destroy();
}

TEST_F(MapChunkCacheTest, RefreshRebuildsTheTilesOfLoadedChunksInRange) {
    bool first = true;
    cache.RequestVisible(0, 0, 2, 2, 0, &first);
    HGrModel model = cache.Find(0, 0)->model;
    // Cell (5, 5) is explored: the quad over it has corners of 0.25.
    const size_t quad = (5 * 16 + 5) * 4;
    // The chunk has 16 quads a row with 4 vertices each, so this quad starts at vertex (5 * 16 +
    // 5) * 4 = 340. Float 5 of its 7 is the first ramp coordinate, after 3 for position and 2 for
    // the image. One explored cell of the four that meet at the corner gives 0.25.
    EXPECT_FLOAT_EQ(vhtest::FakeGrModelGeoset(model).vertices[quad * 7 + 5], 0.25f);
    // The whole 3 x 3 block around (5, 5) is explored now, so all four cells at each corner of
    // that quad count and the share becomes 1.
    ChunkTestExplore(64, 128, {{5, 5}, {6, 5}, {4, 5}, {5, 4}, {5, 6}, {4, 4}, {6, 6}, {4, 6}, {6, 4}});
    vhtest::FakeGrReset();
    cache.RefreshAlphas(-1, -1, 1, 1);  // chunk (0, 0) only
    EXPECT_EQ(gmmaptest::CallCount("GrModelSetSubmodelGeoset("), 1u);
    // Read through the handle taken before the refresh: the model stays and only its geoset is
    // replaced.
    EXPECT_FLOAT_EQ(vhtest::FakeGrModelGeoset(model).vertices[quad * 7 + 5], 1.0f);
    cache.RefreshAlphas(0, 0, 100, 100);  // all four, the range clamped
    // One call from the first refresh and four from this one; the other cells of the world have no
    // chunk and are skipped.
    EXPECT_EQ(gmmaptest::CallCount("GrModelSetSubmodelGeoset("), 5u);
}

TEST(MapSatelliteLayer, EmptyAndStaleGridsWaitAndTheRightOneIsWrittenInPatches) {
    vhtest::FakeGrReset();
    struct Case {
        const char* what;
        uint32_t width, height;
        bool written;
    };
    // World 1 needs 64 x 128 cells. The other two sizes do not match it and must leave the
    // textures unwritten.
    const Case cases[] = {
        {"nothing received yet", 0, 0, false},
        {"the last world's grid", 256, 384, false},
        {"this world's grid", 64, 128, true},
    };
    for (const Case& c : cases) {
        vhtest::FakeGrReset();
        if (c.width)
            ChunkTestExplore(c.width, c.height, {{5, 5}});
        else
            s_chunkTestGrid = MapExploredGrid{};
        CMapSatelliteLayer layer;
        layer.Create(kChunkTestWorld, ChunkTestGrid);
        EXPECT_EQ(layer.TileSize(), 256u) << c.what;
        // The textures are listed even when no usable grid has arrived; only the writing waits for
        // it.
        EXPECT_EQ(layer.Textures().size(), 2u) << c.what;
        // The whole-layer pass: one patch of the texture's size each.
        EXPECT_EQ(gmmaptest::CallCount("GrTextureCreate(17, 256x256, 1, 0x32)"), c.written ? 2u : 0u) << c.what;
        EXPECT_EQ(gmmaptest::CallCount("GrTextureCopy(0, 0, 4)"), c.written ? 2u : 0u) << c.what;
        // An update around (1000, 2300): texels 100..163 x 264..327, within
        // the second texture only.
        vhtest::FakeGrReset();
        // The world is 2048 units wide over 256 texels, or 8 units a texel, so y 2300 falls near
        // texel 287, past the 256 of the first texture.
        const float rect[4] = {1000 - 52.083332f, 2300 - 52.083332f, 1000 + 52.083332f, 2300 + 52.083332f};
        layer.OnExplorationChanged(rect);
        EXPECT_EQ(gmmaptest::CallCount("GrTextureCreate(17, 64x64, 1, 0x32)"), c.written ? 1u : 0u) << c.what;
        // The patch starts at texel row 264 of the layer, which is row 264 - 256 = 8 of the second
        // texture.
        EXPECT_EQ(gmmaptest::CallCount("GrTextureCopy(100, 8, 4)"), c.written ? 1u : 0u) << c.what;
        // Counts copies at any position, so a patch written to the first texture as well would
        // show up here.
        EXPECT_EQ(gmmaptest::CallCount("GrTextureCopy("), c.written ? 1u : 0u) << c.what;
        layer.Destroy();
    }
}

}  // namespace
