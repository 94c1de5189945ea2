// The terrain data stream against terrains written by tools/content/gen_terrain.py
// (made at build time into VH_TERRAIN_TESTDATA): the bloat reproduces the
// generator's bloated form byte for byte, the import reproduces its fields;
// then the edge cases and corruptions of both forms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/terrain_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using TerraindataBytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result. The tests detect it by asserting that the
// stored data is not empty.
TerraindataBytes TerraindataReadFile(const std::string& path) {
    TerraindataBytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t got;
        // Reads until fread returns 0, so the size of the file need not be known; the last block
        // may be short.
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

// One generated terrain: both forms of its stream, the offsets of their records, and the fields
// expected from the import in plain row order, so sample (x, y) is at y * w + x.
struct Generated {
    std::string name;
    uint32_t w = 0, h = 0, tiles = 0;
    MapParams params = {};
    std::map<uint32_t, size_t> stored, bloated;  // first offset of each tag (tag 3: tile bits)
    TerraindataBytes storedData, bloatedData, heights, tileIds, tileBits, bounds, intensity;
};

Generated TerraindataLoad(const std::string& name) {
    const std::string base = std::string(VH_TERRAIN_TESTDATA) + "/" + name;
    Generated g;
    g.name = name;
    const TerraindataBytes text = TerraindataReadFile(base + ".txt");
    std::istringstream in(std::string(text.begin(), text.end()));
    // Each line begins with a key that says how to read the rest; lines with other keys are passed
    // over.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "dims")
            words >> g.w >> g.h;
        else if (key == "rect")
            words >> g.params.x0 >> g.params.y0 >> g.params.x1 >> g.params.y1;
        else if (key == "tiles")
            words >> g.tiles;
        else if (key == "stored" || key == "bloated")
            for (std::string item; words >> item;) {
                // An item is a tag and an offset joined by a colon: "4:100" means that tag 4
                // begins at byte 100.
                const uint32_t tag = (uint32_t)std::stoul(item.substr(0, item.find(':')));
                auto& offsets = key == "stored" ? g.stored : g.bloated;
                // emplace keeps the entry that is already there, so a repeated tag retains its
                // first offset. That makes tag 3 the tile bits even if a shiny record follows.
                offsets.emplace(tag, std::stoul(item.substr(item.find(':') + 1)));
            }
    }
    g.storedData = TerraindataReadFile(base + ".stored");
    g.bloatedData = TerraindataReadFile(base + ".bloated");
    g.heights = TerraindataReadFile(base + ".heights");
    g.tileIds = TerraindataReadFile(base + ".tileids");
    g.tileBits = TerraindataReadFile(base + ".tilebits");
    g.bounds = TerraindataReadFile(base + ".bounds");
    g.intensity = TerraindataReadFile(base + ".intensity");
    return g;
}

MathRect TerraindataRect(const MapParams& p) {
    return {p.x0, p.y0, p.x1, p.y1};
}

// Appends to out without clearing it, which lets a test put bytes there beforehand. The progress
// position is handed back on request.
bool TerraindataBloat(const MapParams& params, const TerraindataBytes& stored, TArray<uint8_t>* out, float* position = nullptr) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    const bool ok = TerrainBloatRect(TerraindataRect(params), (unsigned)stored.size(), stored.data(), &progress, out);
    if (position)
        *position = progress.position;
    return ok;
}

TerraindataBytes TerraindataBloated(const MapParams& params, const TerraindataBytes& stored, bool* ok) {
    TArray<uint8_t> out;
    *ok = TerraindataBloat(params, stored, &out);
    // Copies the bytes out of the local array. After a failure the result is empty, since the
    // bloat restores the length of 0 that the array began with.
    return TerraindataBytes(out.Ptr(), out.Ptr() + out.Count());
}

// Goes through TerrainCreate, so the tests also cover the logged message of a failed import and
// the default terrain for empty data. A non-null result must be given to TerrainDestroy.
Terrain* TerraindataImport(const MapParams& params, const TerraindataBytes& bloated, const wchar_t* deps = nullptr,
                float* position = nullptr, uint32_t flags = 0) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    Terrain* terrain = TerrainCreate(&params, flags, (unsigned)bloated.size(), bloated.data(), deps, &progress);
    if (position)
        *position = progress.position;
    return terrain;
}

float F32At(const TerraindataBytes& bytes, size_t at) {
    float v;
    // Offsets into the stream need not be aligned for a float, so the bytes are copied. There is
    // no range check; the caller must keep at + 4 within the data.
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Overwrites four bytes in place, so the offsets of all records stay valid.
void SetF32(TerraindataBytes* bytes, size_t at, float v) {
    memcpy(bytes->data() + at, &v, 4);
}

void SetU32(TerraindataBytes* bytes, size_t at, uint32_t v) {
    memcpy(bytes->data() + at, &v, 4);
}

// The parameter is the base name shared by the files of one generated terrain.
class TerrainGenerated : public ::testing::TestWithParam<const char*> {};

TEST_P(TerrainGenerated, BloatAndImportReproduceTheGenerator) {
    const Generated g = TerraindataLoad(GetParam());
    ASSERT_FALSE(g.storedData.empty()) << "no generated terrain " << g.name;
    TArray<uint8_t> out;
    float position = 0;
    ASSERT_TRUE(TerraindataBloat(g.params, g.storedData, &out, &position));
    // The weights of the steps add up to 0.92.
    EXPECT_NEAR(position, 0.92f, 1e-4f);
    // Must hold before the loops below, which index both streams with the same positions.
    ASSERT_EQ(out.Count(), g.bloatedData.size());
    // Intensity first, so that a difference there is told apart.
    const size_t intensityAt = g.bloated.at(9) + 5;
    // Two levels of failure: a byte that is off by more than 1 stops the test at once, while bytes
    // off by exactly 1 are counted and reported as a total. This separates rounding differences
    // from wrong results.
    size_t intensityOff = 0;
    for (size_t i = 0; i < (size_t)g.w * g.h; ++i) {
        const int a = out[(unsigned)(intensityAt + i)], b = g.bloatedData[intensityAt + i];
        ASSERT_LE(std::abs(a - b), 1) << "intensity byte " << i;
        intensityOff += a != b;
    }
    EXPECT_EQ(intensityOff, 0u);
    // The length of the stream serves as the mark for no difference. The loop ends at the first
    // unequal byte, whose index then appears in the failure message.
    size_t firstDiff = out.Count();
    for (unsigned i = 0; i < out.Count() && firstDiff == out.Count(); ++i)
        if (out[i] != g.bloatedData[i])
            firstDiff = i;
    EXPECT_EQ(firstDiff, (size_t)out.Count()) << "bloated bytes differ";

    // Opened before the import so that the check at the end of the test sees any message logged on
    // the way.
    vhtest::LogCapture capture;
    Terrain* terrain = TerraindataImport(g.params, g.bloatedData, nullptr, &position);
    ASSERT_TRUE(terrain);
    // The import's weights add up to 1.04.
    EXPECT_NEAR(position, 1.04f, 1e-4f);
    EXPECT_EQ(terrain->dims.x, g.w);
    EXPECT_EQ(terrain->dims.y, g.h);
    TerrainDims dims;
    TArray<float> grid;
    TerrainGetSegmentGrid(terrain, &dims, &grid);
    // The grid holds floats, the file bytes, hence the factor 4.
    ASSERT_EQ(grid.Count() * 4, g.heights.size());
    EXPECT_EQ(memcmp(grid.Ptr(), g.heights.data(), g.heights.size()), 0);
    const TerrainMapMgr& map = terrain->mapMgr;
    // Both loops run one step past the dims, because the fields hold an extra row and column that
    // repeat the last one. In a terrain 64 samples wide, At(64, y) must equal sample 63 of that
    // row.
    for (uint32_t y = 0; y <= g.h; ++y) {
        const uint32_t ry = y < g.h ? y : g.h - 1;
        for (uint32_t x = 0; x <= g.w; ++x) {
            const uint32_t rx = x < g.w ? x : g.w - 1;
            const size_t at = (size_t)ry * g.w + rx;
            // Exact equality is intended: the heights are copied through the import and not
            // recomputed.
            ASSERT_EQ(map.heights.At(x, y), F32At(g.heights, 4 * at)) << x << "," << y;
            ASSERT_EQ(map.tileIds.At(x, y), g.tileIds[at]) << x << "," << y;
            ASSERT_EQ(map.intensity.At(x, y), g.intensity[at]) << x << "," << y;
        }
    }
    ASSERT_EQ(map.tileBits.bytes.Count(), g.tileBits.size());
    EXPECT_EQ(memcmp(map.tileBits.bytes.Ptr(), g.tileBits.data(), g.tileBits.size()), 0);
    // Each chunk has a minimum and a maximum, two floats or 8 bytes.
    ASSERT_EQ(map.chunkBounds.Count() * 8, g.bounds.size());
    for (unsigned i = 0; i < map.chunkBounds.Count(); ++i) {
        EXPECT_EQ(map.chunkBounds[i].min, F32At(g.bounds, 8 * i)) << i;
        EXPECT_EQ(map.chunkBounds[i].max, F32At(g.bounds, 8 * i + 4)) << i;
    }
    EXPECT_EQ(map.GetTileCount(), g.tiles);
    // Spreads twenty probes over the terrain with two different strides. With dims of 64 by 64,
    // probe 3 lies at x = 111 % 64 = 47 and y = 159 % 64 = 31.
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t x = i * 37 % g.w, y = i * 53 % g.h;
        // The types begin 6 bytes into the record, after 5 bytes of head and the count byte. The
        // tile id of the sample selects the type.
        EXPECT_EQ(TerrainGetSurfaceType(terrain, x, y), g.bloatedData[g.bloated.at(5) + 6 + g.tileIds[y * g.w + x]]);
    }
    // Every chunk's shadow decodes.
    std::vector<uint8_t> image(TERRAIN_SHADOW_IMAGE_BYTES);
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx)
            ASSERT_TRUE(map.shadow.Decode(cx, cy, image.data()));
    // Relighting every chunk rect gives the bloat's intensity again.
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx)
            TerrainTexRelightRect(terrain, {32 * cx, 32 * cy, 32 * cx + 33, 32 * cy + 33});
    // The loops before this one have overwritten the imported intensity, so the comparison now
    // tests the relighting and no longer the import.
    for (uint32_t y = 0; y < g.h; ++y)
        for (uint32_t x = 0; x < g.w; ++x)
            ASSERT_EQ(map.intensity.At(x, y), g.intensity[(size_t)y * g.w + x]) << x << "," << y;
    TerrainDestroy(terrain);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Terrain: Failed to import data."), 0u);
}

// The names must match files made by the generator; a name without files fails at the first
// assertion.
INSTANTIATE_TEST_SUITE_P(Sizes, TerrainGenerated, ::testing::Values("t64", "t512"));

// ---------------------------------------------------------------------------
// Parameters.

class TerrainData : public ::testing::Test {
protected:
    void SetUp() override {
        g = TerraindataLoad("t64");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // offsets unchecked.
        ASSERT_FALSE(g.storedData.empty());
        // Both offsets point at the content and not at the tag: a stored head is the tag byte
        // alone, a bloated one is the tag and a 32-bit size.
        params = g.stored.at(0) + 1;
        bloatedParams = g.bloated.at(0) + 5;
    }
    Generated g;
    size_t params = 0, bloatedParams = 0;
};

TEST_F(TerrainData, StoredParameterByteZero) {
    TerraindataBytes stored = g.storedData;
    // Binary 10 000101: the marker bits are valid and the distance is 5, so 5 * 3072 = 15360 is
    // expected below.
    stored[params] = 0x85;
    bool ok;
    const TerraindataBytes out = TerraindataBloated(g.params, stored, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(F32At(out, bloatedParams + 8), 15360.0f);
    // The same distance of 5 with the other three values of the top bits: 01, 11 and 00.
    for (uint8_t bad : {0x45, 0xC5, 0x05}) {
        stored[params] = bad;
        TerraindataBloated(g.params, stored, &ok);
        EXPECT_FALSE(ok) << (int)bad;
    }
    // Restored so that the second byte is the only difference, and the failure cannot come from
    // the first.
    stored = g.storedData;
    stored[params + 1] = 95;
    TerraindataBloated(g.params, stored, &ok);
    EXPECT_FALSE(ok);
}

// The view radius is the stored distance in whole chunks, at least 3 (a
// 7 x 7 window); a bloated distance is rounded to the nearest chunk.
TEST_F(TerrainData, ViewRadiusHasAFloorOfThree) {
    // The low six bits run from 0 to 63. Distances 0, 1 and 2 are raised to 3, and 0xBF is the
    // largest that can be stored.
    const struct {
        uint8_t byte0;
        uint32_t radius;
    } stored[] = {{0x80, 3}, {0x81, 3}, {0x82, 3}, {0x83, 3}, {0x85, 5}, {0xBF, 63}};
    for (const auto& c : stored) {
        TerraindataBytes data = g.storedData;
        data[params] = c.byte0;
        bool ok;
        const TerraindataBytes out = TerraindataBloated(g.params, data, &ok);
        ASSERT_TRUE(ok) << (int)c.byte0;
        Terrain* terrain = TerraindataImport(g.params, out);
        ASSERT_TRUE(terrain) << (int)c.byte0;
        EXPECT_EQ(terrain->viewRadius, c.radius) << (int)c.byte0;
        TerrainDestroy(terrain);
    }
    // These distances cannot be stored as whole chunks, so they are written straight into the
    // bloated form. 4.4 + 0.5 is cut to 4, 4.6 + 0.5 to 5, and the last two meet the cap of 128.
    const struct {
        float distance;
        uint32_t radius;
    } bloated[] = {{4.4f * 3072, 4}, {4.6f * 3072, 5}, {1e30f, 128}, {INFINITY, 128}};
    for (const auto& c : bloated) {
        TerraindataBytes data = g.bloatedData;
        SetF32(&data, bloatedParams + 8, c.distance);
        Terrain* terrain = TerraindataImport(g.params, data);
        ASSERT_TRUE(terrain) << c.distance;
        EXPECT_EQ(terrain->viewRadius, c.radius) << c.distance;
        TerrainDestroy(terrain);
    }
}

TEST_F(TerrainData, LightAngle) {
    TerraindataBytes stored = g.storedData;
    // 254 steps of pi / 508 make pi / 2, the upper end of the accepted range.
    stored[params + 4] = 254;
    bool ok;
    const TerraindataBytes out = TerraindataBloated(g.params, stored, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(F32At(out, bloatedParams + 12), 1.5707964f, 1e-7f);
    // The upper end itself must be accepted in spite of the rounding in the conversion from the
    // byte.
    Terrain* terrain = TerraindataImport(g.params, out);
    ASSERT_TRUE(terrain);
    TerrainDestroy(terrain);
    TerraindataBytes bloated = g.bloatedData;
    // One angle above the range, one below it, and NaN, which fails every comparison.
    for (float angle : {1.6f, -0.01f, NAN}) {
        SetF32(&bloated, bloatedParams + 12, angle);
        // A fresh capture in each pass, so that the count of 1 belongs to this import alone.
        vhtest::LogCapture capture;
        EXPECT_FALSE(TerraindataImport(g.params, bloated)) << angle;
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Terrain: Failed to import data."), 1u);
    }
    // Starts again from good data so that the negative view distance is the only reason to refuse.
    bloated = g.bloatedData;
    SetF32(&bloated, bloatedParams + 8, -1.0f);
    EXPECT_FALSE(TerraindataImport(g.params, bloated));
}

TEST_F(TerrainData, ParametersReachTheTexturing) {
    TerraindataBytes bloated = g.bloatedData;
    SetF32(&bloated, bloatedParams + 18, 0.0f);  // ambient below the floor
    SetF32(&bloated, bloatedParams + 22, 1.25f);
    // The colour is stored low byte first, so these two bytes read as 0x1234 and appear in both
    // halves of the 32-bit value.
    bloated[bloatedParams + 16] = 0x34;
    bloated[bloatedParams + 17] = 0x12;
    SetF32(&bloated, bloatedParams + 8, 5 * 3072.0f);
    Terrain* terrain = TerraindataImport(g.params, bloated);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.ambient, 0.01f);
    EXPECT_EQ(terrain->tex.diffuse, 1.25f);
    EXPECT_EQ(terrain->tex.colour, 0x12341234u);
    EXPECT_EQ(terrain->viewRadius, 5u);
    // The light direction has no y part at any angle.
    EXPECT_EQ(terrain->tex.lightDir.y, 0.0f);
    TerrainDestroy(terrain);
}

// The dims must be whole chunks of 32 .. 4096 samples that cover the map rect
// exactly; anything else is refused by both passes.
TEST_F(TerrainData, DimsThatDisagreeAreRefused) {
    bool ok;
    MapParams wide = g.params;
    // One sample spacing of 96 more than the dims cover, the smallest mismatch in whole samples.
    wide.x1 += 96;
    EXPECT_FALSE(TerraindataBloated(wide, g.storedData, &ok).size());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(TerraindataImport(wide, g.bloatedData));
    MapParams tall = g.params;
    // A whole chunk more, 32 * 96 = 3072. The rect is still a multiple of the chunk size, so the
    // comparison with the dims must catch it.
    tall.y0 -= 3072;
    TerraindataBloated(tall, g.storedData, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(TerraindataImport(tall, g.bloatedData));

    // 4128 samples across: the stored byte 128; the rect fits it.
    TerraindataBytes stored = g.storedData;
    // The byte holds chunks minus one: 32 * (128 + 1) = 4128.
    stored[params + 3] = 128;
    MapParams huge = g.params;
    // The rect is widened to match, which leaves the size limit as the reason for the failure.
    huge.x1 = huge.x0 + 4128 * 96;
    TerraindataBloated(huge, stored, &ok);
    EXPECT_FALSE(ok);
    struct Case {
        uint32_t x, y;
    };
    // In turn: x above the limit, x not a multiple of 32, x empty, y smaller than a chunk, and y
    // above the limit beside an x exactly at it.
    for (const Case& c : {Case{4128, 64}, Case{100, 64}, Case{0, 64}, Case{64, 16}, Case{4096, 4128}}) {
        // Packs both dims into one number for the failure message: 4128 by 64 shows as 41280064.
        SCOPED_TRACE(c.x * 10000 + c.y);
        TerraindataBytes bloated = g.bloatedData;
        SetU32(&bloated, bloatedParams, c.x);
        SetU32(&bloated, bloatedParams + 4, c.y);
        MapParams fit = g.params;
        // The rect follows the dims in each case, so that a mismatch between the two cannot hide a
        // limit that is not enforced.
        fit.x1 = fit.x0 + c.x * 96.0f;
        fit.y0 = fit.y1 - c.y * 96.0f;
        EXPECT_FALSE(TerraindataImport(fit, bloated));
    }
}

TEST_F(TerrainData, HeaderVersionFailsBeforeWriting) {
    for (uint32_t version : {16u, 18u, 0u}) {
        TerraindataBytes stored = g.storedData;
        // The version is the second word of the stream in both forms, at byte 4.
        SetU32(&stored, 4, version);
        TArray<uint8_t> out;
        // Bytes from an earlier user of the buffer. A failed bloat must leave them in place, both
        // in number and in value.
        const uint8_t previous[3] = {1, 2, 3};
        ByteArrayAppend(&out, previous, 3);
        EXPECT_FALSE(TerraindataBloat(g.params, stored, &out));
        ASSERT_EQ(out.Count(), 3u);
        EXPECT_EQ(out[2], 3);
        TerraindataBytes bloated = g.bloatedData;
        SetU32(&bloated, 4, version);
        EXPECT_FALSE(TerraindataImport(g.params, bloated));
    }
}

// A stream without the shiny record: the end record follows the shadows.
// With it, its parameters reach the texturing.
TEST_F(TerrainData, ShinyRecordIsOptional) {
    // The stored end record is a single tag byte, and nothing follows it.
    EXPECT_EQ(g.storedData.size(), g.stored.at(255) + 1);
    bool ok;
    const TerraindataBytes out = TerraindataBloated(g.params, g.storedData, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(out.size(), g.bloatedData.size());
    EXPECT_EQ(out[g.bloated.at(255)], 255);
    Terrain* terrain = TerraindataImport(g.params, out);
    ASSERT_TRUE(terrain);
    // Without the record the strength stays 0 and nScale stays 1.
    EXPECT_EQ(terrain->tex.shinyStrength, 0.0f);
    EXPECT_EQ(terrain->tex.nScale, 1.0f);
    TerrainDestroy(terrain);

    // Add one before the end: 1 byte, then nScale, height, scale, strength.
    TerraindataBytes stored = g.storedData;
    // The tag and the leading byte of the content, which the import does not read.
    TerraindataBytes shiny = {3, 9};
    for (float v : {1.5f, -320.0f, 900.0f, 0.75f}) {
        uint8_t b[4];
        memcpy(b, &v, 4);
        shiny.insert(shiny.end(), b, b + 4);
    }
    // Inserted in front of the last byte, which is the tag of the end record.
    stored.insert(stored.end() - 1, shiny.begin(), shiny.end());
    const TerraindataBytes withShiny = TerraindataBloated(g.params, stored, &ok);
    ASSERT_TRUE(ok);
    // The record grows the bloated stream by its head of 5 bytes and its content of 17.
    EXPECT_EQ(withShiny.size(), out.size() + 5 + 17);
    // Each name ends in a zero, and the zero added by the literal closes the list. With flag 0x8
    // the first name is the shiny texture, which leaves two tiles.
    terrain = TerraindataImport(g.params, withShiny, L"shiny.tex\0tile1\0tile2\0", nullptr, 0x8);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.nScale, 1.5f);
    EXPECT_EQ(terrain->tex.shinyHeight, -320.0f);
    EXPECT_EQ(terrain->tex.shinyScale, 900.0f);
    EXPECT_EQ(terrain->tex.shinyStrength, 0.75f);
    EXPECT_EQ(terrain->tex.hasShinyTexture, 1u);
    EXPECT_EQ(terrain->tex.tileColors.Count(), 2u);
    TerrainDestroy(terrain);
    // Without flag 0x8 every string is a tile texture; an empty list loads none.
    terrain = TerraindataImport(g.params, withShiny, L"shiny.tex\0tile1\0");
    ASSERT_TRUE(terrain);
    // Again two, but now the first name counts as a tile and there is no shiny texture.
    EXPECT_EQ(terrain->tex.tileColors.Count(), 2u);
    EXPECT_EQ(terrain->tex.hasShinyTexture, 0u);
    TerrainDestroy(terrain);
    terrain = TerraindataImport(g.params, withShiny, L"");
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.tileColors.Count(), 0u);
    EXPECT_EQ(terrain->tex.atlas.tiles.Count(), 1u);
    TerrainDestroy(terrain);
}

// No terrain data: the bloat has nothing to do, and the terrain is the flat
// one of the map rect with the dependency list's textures.
TEST_F(TerrainData, NoDataGivesTheDefaultTerrain) {
    MapBloatState state = {};
    state.params = g.params;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    // A null pointer is allowed here because the length is 0. The call succeeds and writes
    // nothing.
    EXPECT_TRUE(TerrainBloatData(&state, 0, nullptr, &progress, &out));
    EXPECT_EQ(out.Count(), 0u);
    // An empty vector passes a length of 0 to TerrainCreate, so no stream is parsed.
    Terrain* terrain = TerraindataImport(g.params, TerraindataBytes{}, L"a\0b\0");
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->dims.x, g.w);
    EXPECT_EQ(terrain->mapMgr.heights.At(3, 3), -100.0f);
    EXPECT_EQ(terrain->tex.tileColors.Count(), 2u);
    TerrainDestroy(terrain);
}

// Replaces the stored record at `tag`'s offset up to the next record.
TerraindataBytes Splice(const Generated& g, uint32_t tag, uint32_t nextTag, const TerraindataBytes& content) {
    // Keeps everything up to and including the tag byte, puts in the new content, and resumes at
    // nextTag. That must be the tag that follows in the stream, not in number: 5 follows 4, but 3
    // follows 5.
    TerraindataBytes stored(g.storedData.begin(), g.storedData.begin() + (long)g.stored.at(tag) + 1);
    stored.insert(stored.end(), content.begin(), content.end());
    stored.insert(stored.end(), g.storedData.begin() + (long)g.stored.at(nextTag), g.storedData.end());
    return stored;
}

TEST_F(TerrainData, PackedTileLists) {
    // n = 3, w = 2, values 1, 2, 3: 8 + 3 + 6 = 17 bits in 3 bytes.
    const TerraindataBytes list = {0x03, 0x4D, 0x80};
    bool ok;
    // The bits are read from the top of each byte. 0x03 is the count; 0x4D 0x80 is 010 01 10 11
    // and padding, that is width 2 and the values 1, 2, 3.
    const TerraindataBytes out = TerraindataBloated(g.params, Splice(g, 4, 5, list), &ok);
    ASSERT_TRUE(ok);
    const size_t at = g.bloated.at(4);
    EXPECT_EQ(out[at], 4);
    uint32_t count;
    memcpy(&count, out.data() + at + 1, 4);
    // The size of the bloated record: the count byte and three values.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(TerraindataBytes(out.begin() + (long)at + 5, out.begin() + (long)at + 9), (TerraindataBytes{3, 1, 2, 3}));
    // Count 0, width 0, and a list cut short of (w n + 18) / 8 bytes fail.
    for (const TerraindataBytes& bad : {TerraindataBytes{0x00, 0x20}, TerraindataBytes{0x03, 0x00, 0x00}}) {
        // The first list has count 0 but width 1, the second count 3 but width 0, so each tests
        // one of the two conditions.
        TerraindataBloated(g.params, Splice(g, 4, 5, bad), &ok);
        EXPECT_FALSE(ok);
        TerraindataBloated(g.params, Splice(g, 5, 3, bad), &ok);
        EXPECT_FALSE(ok);
    }
    // Ends the stream two bytes after the tag, behind the count and width but before the full
    // list.
    TerraindataBytes cut(g.storedData.begin(), g.storedData.begin() + (long)g.stored.at(4) + 3);
    TerraindataBloated(g.params, cut, &ok);
    EXPECT_FALSE(ok);
}

// The import refuses tile ids without a tile, and tile types fewer than
// the tiles: the surface type query could not answer for them.
TEST_F(TerrainData, TileIdsMustNameTiles) {
    TerraindataBytes bloated = g.bloatedData;
    // Sample 77, after the 5 bytes of the head. Ids count from 0, so the number of tiles is the
    // lowest id that names none.
    bloated[g.bloated.at(2) + 5 + 77] = (uint8_t)g.tiles;
    EXPECT_FALSE(TerraindataImport(g.params, bloated));
    bloated = g.bloatedData;
    const size_t types = g.bloated.at(5);
    // Claim one type fewer; the record's last byte becomes the tile bits' tag.
    bloated[types + 5] = (uint8_t)(g.tiles - 1);
    // The types occupy offsets 6 to 5 + tiles of the record, so this removes the last one.
    bloated.erase(bloated.begin() + (long)(types + 5 + g.tiles));
    // The size drops from tiles + 1 to tiles and agrees with the shortened content. The record is
    // then well formed, and only its comparison with the tile count can refuse it.
    SetU32(&bloated, types + 1, g.tiles);
    EXPECT_FALSE(TerraindataImport(g.params, bloated));
}

TEST_F(TerrainData, CorruptStreamsFailCleanly) {
    // Cuts at and around every record boundary of both forms.
    for (const auto& [tag, offset] : g.stored) {
        // Around a one-byte head: a byte before the tag, at it, just behind it, and a little way
        // into the content.
        for (long delta : {-1L, 0L, 1L, 2L, 5L}) {
            const long cut = (long)offset + delta;
            // Cuts outside the stream are skipped; one at the full size would leave it whole and
            // valid.
            if (cut < 0 || cut >= (long)g.storedData.size())
                continue;
            TArray<uint8_t> out;
            EXPECT_FALSE(TerraindataBloat(g.params, TerraindataBytes(g.storedData.begin(), g.storedData.begin() + cut), &out)) << cut;
            // The array began empty, so a failed bloat must leave it empty wherever the cut falls.
            EXPECT_EQ(out.Count(), 0u);
        }
    }
    for (const auto& [tag, offset] : g.bloated) {
        // The head has 5 bytes here, so 1 and 4 cut inside it, 5 right behind it, and 9 four bytes
        // into the content.
        for (long delta : {-1L, 0L, 1L, 4L, 5L, 9L}) {
            const long cut = (long)offset + delta;
            if (cut < 0 || cut >= (long)g.bloatedData.size())
                continue;
            EXPECT_FALSE(TerraindataImport(g.params, TerraindataBytes(g.bloatedData.begin(), g.bloatedData.begin() + cut))) << cut;
        }
    }
    // Wrong tags at each position.
    for (const auto& [tag, offset] : g.stored) {
        TerraindataBytes stored = g.storedData;
        // Flipping this bit turns no tag into another valid one: 3 becomes 67 and 255 becomes 191.
        stored[offset] ^= 0x40;
        bool ok;
        TerraindataBloated(g.params, stored, &ok);
        EXPECT_FALSE(ok) << tag;
    }
    for (const auto& [tag, offset] : g.bloated) {
        TerraindataBytes bloated = g.bloatedData;
        bloated[offset] ^= 0x40;
        EXPECT_FALSE(TerraindataImport(g.params, bloated)) << tag;
    }
    // Shadow sizes that run past the record, in both forms.
    TerraindataBytes stored = g.storedData;
    // The first chunk's size follows the tag directly. A value so near the 32-bit limit would wrap
    // if it were added to a position in 32 bits.
    SetU32(&stored, g.stored.at(7) + 1, 0xFFFFFFF0u);
    bool ok;
    TerraindataBloated(g.params, stored, &ok);
    EXPECT_FALSE(ok);
    TerraindataBytes bloated = g.bloatedData;
    // The whole stream's length always exceeds what remains behind the size field.
    SetU32(&bloated, g.bloated.at(7) + 5, (uint32_t)g.bloatedData.size());
    EXPECT_FALSE(TerraindataImport(g.params, bloated));
    // A lone byte.
    EXPECT_FALSE(TerraindataImport(g.params, TerraindataBytes{0x34}));
    // One byte is less than the first header word, so the bloat must fail at its first read.
    TArray<uint8_t> out;
    EXPECT_FALSE(TerraindataBloat(g.params, TerraindataBytes{0x34}, &out));
    // Flipped bits anywhere in the heights decode or fail, never stop.
    const size_t heights = g.stored.at(1) + 1;
    // Flips one bit per pass in a fresh copy. The stride of 7919 scatters the positions over the
    // stored heights, and i % 8 goes through the bits of a byte.
    for (size_t i = 0; i < 400; ++i) {
        stored = g.storedData;
        stored[heights + (i * 7919) % (g.stored.at(2) - heights)] ^= (uint8_t)(1 << (i % 8));
        TArray<uint8_t> result;
        // Either outcome is allowed. If the bloat accepts the heights, though, the import must
        // accept its output, because the bloat writes records of matching length and computes the
        // intensity from the same heights.
        if (TerraindataBloat(g.params, stored, &result)) {
            Terrain* terrain =
                TerraindataImport(g.params, TerraindataBytes(result.Ptr(), result.Ptr() + result.Count()));
            ASSERT_TRUE(terrain);
            TerrainDestroy(terrain);
        }
    }
}

}  // namespace
