// The load, create, destroy and bloat passes over map images in memory, with
// the component stand-ins recording what each kind was asked for.
#include "engine/map/mapdata.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/mapstandin.h"
#include "engine/map/maptest_images.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/vis/visdata.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace maptest;

const uint32_t BLOAT = MAP_STAGE_BLOAT;
const uint32_t STRIP = MAP_STAGE_STRIP;
const std::wstring mapload_kName = L"maps\\test.map";

// The essential client image: Header and Map Parameters of a 6144 x 3072 map.
Chunks Essential() {
    return {{Id(MAP_KIND_HEADER, 0, BLOAT), HeaderChunk()},
            {Id(MAP_KIND_PARAMS, 0, BLOAT), ParamsChunk(-3072, -3072, 3072, 0)}};
}

MapData* Load(const Bytes& image, MapProgress* progress = nullptr) {
    MapProgress local;
    MapProgressInit(&local, nullptr, 0);
    return MapDataLoad(MAP_TYPE_CLIENT, mapload_kName.c_str(), (unsigned)image.size(), image.data(),
                       progress ? progress : &local);
}

// The record from the first line that begins with `from` on.
std::vector<std::string> After(const std::string& from) {
    const std::vector<std::string>& calls = MapStandInCalls();
    auto at = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(from, 0) == 0; });
    if (at == calls.end())
        return {"<no " + from + ">"};
    return std::vector<std::string>(at + 1, calls.end());
}

bool Recorded(const std::string& line) {
    return std::count(MapStandInCalls().begin(), MapStandInCalls().end(), line) > 0;
}

class MapLoadTest : public ::testing::Test {
protected:
    void SetUp() override { MapStandInReset(); }
};

TEST_F(MapLoadTest, HeaderAndParametersAloneMakeEveryOtherKindEmpty) {
    MapData* map = Load(Container(Essential(), MAP_RIFF_TYPE_CLIENT));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->params.x0, -3072.0f);
    EXPECT_EQ(map->params.y0, -3072.0f);
    EXPECT_EQ(map->params.x1, 3072.0f);
    EXPECT_EQ(map->params.y1, 0.0f);
    // In the client list's order, the sized ones with the stored 6144 x 3072;
    // VisData stays null. (Zones, props, collision lines, mission points,
    // lights, locations, sounds, cube maps, occluders, sight and the path
    // library's bridge are real, not recorded.)
    EXPECT_EQ(MapStandInCalls(), (std::vector<std::string>{"TerrainCreateFromMap(6144, 3072)"}));
    EXPECT_EQ(map->mission.lists[0].size(), 1u);
    EXPECT_TRUE(map->props && map->zones && map->collision && map->cubeMap && map->terrain && map->water &&
                map->path && map->environment && map->locations && map->light && map->shore && map->sight &&
                map->sound && map->occluders && map->pathEngine);
    EXPECT_FALSE(map->visData);
    EXPECT_EQ(map->renderFlags, ~0u);

    // Destroy runs from the last kind to the first.
    MapStandInReset();
    MapDataDestroy(map);
    EXPECT_EQ(MapStandInCalls(), (std::vector<std::string>{"TerrainDestroy()"}));
}

// Each kind takes an equal share: 19 closes of 1/19.
TEST_F(MapLoadTest, EveryKindTakesAnEqualShareOfTheProgress) {
    static std::vector<float> s_positions;
    s_positions.clear();
    MapProgress progress;
    MapProgressInit(&progress, [](uint32_t, uint32_t, float position) { s_positions.push_back(position); }, 0);
    MapData* map = Load(Container(Essential(), MAP_RIFF_TYPE_CLIENT), &progress);
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    ASSERT_EQ(s_positions.size(), 19u);
    for (size_t i = 0; i < s_positions.size(); ++i)
        EXPECT_NEAR(s_positions[i], (float)(i + 1) / 19.0f, 1e-5f) << i;
}

// A missing or corrupt chunk: the report line, null, and the destroy of
// every kind before it in reverse order.
TEST_F(MapLoadTest, BadChunksFailTheLoadWithTheirReport) {
    struct Case {
        const char* name;
        Chunks chunks;
        std::vector<std::wstring> lines;
        const char* failedAt;  // the stand-in call of the failing kind ("" when none ran)
        std::vector<std::string> destroyed;
    } cases[] = {
        {"no Header", {{Id(MAP_KIND_PARAMS, 0, BLOAT), ParamsChunk(0, 0, 3072, 3072)}},
         {L"Map 'maps\\test.map' missing chunk 'Header Bloated Data'"}, "", {}},
        {"Header version 2",
         {{Id(MAP_KIND_HEADER, 0, BLOAT), HeaderChunk(2)}},
         {L"Map incorrect header version (found 2, expected 3)",
          L"Map 'maps\\test.map' corrupt chunk 'Header Bloated Data'"},
         "",
         {}},
        {"a corrupt Path", [] {
             Chunks c = Essential();
             // a record that runs past the chunk
             c.push_back({Id(MAP_KIND_PATH, 0, BLOAT), {1, 0xFF, 0xFF, 0, 0}});
             return c;
         }(),
         {L"Path: corrupt Path chunk (header)", L"Map 'maps\\test.map' corrupt chunk 'Path Bloated Data'"},
         "TerrainCreateFromMap(6144, 3072)",
         {"TerrainDestroy()"}},
        {"corrupt Terrain dependencies", [] {
             Chunks c = Essential();
             Bytes deps = DepsChunk({9});
             deps[0] ^= 1;
             c.push_back({Id(MAP_KIND_TERRAIN, 1, BLOAT), deps});
             return c;
         }(),
         {L"MapPath: Invalid signature (expected 29939830, found 29939831)",
          L"Map 'maps\\test.map' corrupt chunk 'Terrain Bloated Dependencies'"},
         "",
         {}},
        {"corrupt Light", [] {
             Chunks c = Essential();
             c.push_back({Id(MAP_KIND_LIGHT, 0, BLOAT), {9}});
             return c;
         }(),
         {L"Map 'maps\\test.map' corrupt chunk 'Light Bloated Data'"}, "TerrainCreateFromMap(6144, 3072)",
         {"TerrainDestroy()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapStandInReset();
        vhtest::LogCapture capture;
        EXPECT_FALSE(Load(Container(c.chunks, MAP_RIFF_TYPE_CLIENT)));
        std::vector<std::wstring> lines;
        for (const auto& line : capture.Lines())
            lines.push_back(line.second);
        EXPECT_EQ(lines, c.lines);
        if (*c.failedAt)
            EXPECT_EQ(After(c.failedAt), c.destroyed);
        else
            EXPECT_EQ(MapStandInCalls(), c.destroyed);
    }
}

// A data chunk that is missing while its dependency list is stored loads
// with null data and the list.
TEST_F(MapLoadTest, AKindWithOnlyItsDependenciesLoadsWithNullData) {
    Chunks chunks = Essential();
    chunks.push_back({Id(MAP_KIND_TERRAIN, 1, BLOAT), DepsChunk({0x1234, 0x5678})});
    chunks.push_back({Id(MAP_KIND_SOUND, 1, BLOAT), DepsChunk({7})});
    MapData* map = Load(Container(chunks, MAP_RIFF_TYPE_CLIENT));
    ASSERT_TRUE(map);
    EXPECT_TRUE(Recorded("TerrainCreate(0, deps)"));
    EXPECT_FALSE(Recorded("TerrainCreateFromMap(6144, 3072)"));
    EXPECT_TRUE(map->terrain && map->sound);
    MapDataDestroy(map);

    // A stored list with no name counts as none: the kind is created.
    MapStandInReset();
    chunks = Essential();
    chunks.push_back({Id(MAP_KIND_TERRAIN, 1, BLOAT), DepsChunk({})});
    map = Load(Container(chunks, MAP_RIFF_TYPE_CLIENT));
    ASSERT_TRUE(map);
    EXPECT_TRUE(Recorded("TerrainCreateFromMap(6144, 3072)"));
    MapDataDestroy(map);
}

// The smallest Environment chunk: a row of zeros in each table (no names),
// a global record of first rows with the given sun angle byte, no regions,
// no tags.
Bytes EnvironmentChunk(uint8_t sunAngle) {
    Bytes b = {0x30, 0x10, 0x99, 0x92, 0x10, 0, 0, 0};
    const uint32_t rowSize[8] = {10, 6, 19, 8, 2, 15, 57, 4};
    const std::vector<std::vector<uint32_t>> names = {{8}, {}, {}, {}, {0}, {1, 3, 5, 7}, {53, 55}, {}};
    for (uint32_t tag = 0; tag < 8; ++tag) {
        Bytes row(rowSize[tag], 0);
        for (uint32_t at : names[tag])
            row[at] = row[at + 1] = 0xFF;
        b.insert(b.end(), {uint8_t(tag), 1, 0});
        b.insert(b.end(), row.begin(), row.end());
    }
    b.push_back(8);
    b.insert(b.end(), 16, 0);
    b.push_back(sunAngle);
    b.insert(b.end(), {9, 0, 0, 11, 0, 0, 255});
    return b;
}

// Present chunks reach their kinds' loads with their bytes.
TEST_F(MapLoadTest, PresentChunksAreLoaded) {
    const Bytes records = Record(1, {1, 2, 3});
    Chunks chunks = Essential();
    // Water of version 1 asking for high-quality reflections.
    chunks.push_back({Id(MAP_KIND_WATER, 0, BLOAT), {1, 0, 0, 0, 1}});
    // Vis data over the 2 x 1 chunks of the map: a table without records.
    chunks.push_back({Id(MAP_KIND_VISDATA, 0, BLOAT),
                      {'V', 'I', 'S', 'D', 0, 0, 0, 0, 0, 0, 0x70, 0x43, 8, 0, 0, 0,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    chunks.push_back({Id(MAP_KIND_ENVIRONMENT, 0, BLOAT), EnvironmentChunk(64)});
    // An empty Zones chunk: header, no definitions, no parts, no zones, no
    // coverage, the end.
    chunks.push_back({Id(MAP_KIND_ZONES, 0, BLOAT),
                      {0x20, 0x03, 0x22, 0x59, 10, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0,
                       3, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 255, 0, 0, 0, 0}});
    // The terrain reads its own records: these are no terrain, and the load
    // fails with the terrain's report.
    {
        Chunks withTerrain = chunks;
        withTerrain.push_back({Id(MAP_KIND_TERRAIN, 0, BLOAT), records});
        vhtest::LogCapture capture;
        EXPECT_FALSE(Load(Container(withTerrain, MAP_RIFF_TYPE_CLIENT)));
        EXPECT_TRUE(Recorded("TerrainCreate(8, no deps)"));
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Terrain: Failed to import data."), 1u);
        MapStandInReset();
    }
    MapData* map = Load(Container(chunks, MAP_RIFF_TYPE_CLIENT));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->water);
    MapWaterInfo water;
    MapWaterGetInfo(map->water, &water);
    EXPECT_EQ(water.reflectQuality, 1u);
    // The chunk's sun: a quarter turn.
    ASSERT_TRUE(map->environment);
    MathVec3 sun;
    EnvGetSunDirection(map->environment, &sun);
    EXPECT_NEAR(sun.z, 1.0f, 1e-6f);
    EXPECT_TRUE(map->zones);
    ASSERT_TRUE(map->visData);
    EXPECT_EQ(map->visData->columns, 2u);
    EXPECT_EQ(map->visData->rows, 1u);
    MapDataDestroy(map);
}

// Images that are no map container, or that end inside their chunk table.
TEST_F(MapLoadTest, ForeignAndCutImages) {
    for (const Bytes& image : {Bytes{1, 2, 3, 4, 5, 6, 7}, Container(Essential(), 2), Container(Essential(), 9)}) {
        vhtest::LogCapture capture;
        EXPECT_FALSE(Load(image));
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Map 'maps\\test.map' is not a valid riff type"), 1u);
    }
    // A container of type 1 (the stripped map's) is read too, at the client
    // type's stage.
    MapData* map = Load(Container(Essential(), MAP_RIFF_TYPE));
    ASSERT_TRUE(map);
    MapDataDestroy(map);

    // The Header last: cut inside its data or its head, it is the first
    // missing chunk; what came before it was read.
    const Chunks headerLast = {{Id(MAP_KIND_PARAMS, 0, BLOAT), ParamsChunk(-3072, -3072, 3072, 0)},
                               {Id(MAP_KIND_HEADER, 0, BLOAT), HeaderChunk()}};
    const Bytes whole = Container(headerLast, MAP_RIFF_TYPE_CLIENT);
    for (size_t cut : {1, 5, 12}) {
        SCOPED_TRACE(cut);
        vhtest::LogCapture capture;
        const Bytes image(whole.begin(), whole.end() - cut);
        EXPECT_FALSE(Load(image));
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Map 'maps\\test.map' missing chunk 'Header Bloated Data'"), 1u);
    }
    // An optional kind cut off: the map loads without it.
    Chunks withWater = Essential();
    withWater.push_back({Id(MAP_KIND_WATER, 0, BLOAT), {1, 0, 0, 0, 1}});
    const Bytes full = Container(withWater, MAP_RIFF_TYPE_CLIENT);
    MapStandInReset();
    map = Load(Bytes(full.begin(), full.end() - 2));
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->water);  // created, not imported: the default quality
    MapWaterInfo water;
    MapWaterGetInfo(map->water, &water);
    EXPECT_EQ(water.reflectQuality, 0u);
    MapDataDestroy(map);
}

TEST_F(MapLoadTest, CreateMakesEveryKindEmpty) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    MapData* map = MapDataCreate(MAP_TYPE_CLIENT, MapDims{6144, 6144}, &progress);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->params.x0, -3072.0f);
    EXPECT_EQ(map->params.y1, 3072.0f);
    EXPECT_TRUE(Recorded("TerrainCreateFromMap(6144, 6144)"));
    EXPECT_TRUE(map->sound && map->occluders && map->cubeMap && map->locations && map->light);
    EXPECT_FALSE(map->visData);
    EXPECT_NEAR(progress.position, 1.0f, 1e-5f);
    MapDataDestroy(map);
}

// ---------------------------------------------------------------------------
// Bloat.

std::string Folder() {
    return VH_MAP_TESTDATA;
}

// A name written as UTF-16 code units in hex joined by '.'.
std::wstring HexName(const std::string& text) {
    std::wstring name;
    for (size_t at = 0; at < text.size(); at += 5)
        name += wchar_t(std::stoul(text.substr(at, 4), nullptr, 16));
    return name;
}

Bytes Bloat(const Bytes& image, bool* ok, MapBloatNameProc nameProc = nullptr) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> target;
    *ok = MapDataBloat(mapload_kName.c_str(), (unsigned)image.size(), image.data(), MAP_TYPE_CLIENT, BLOAT, &progress,
                       &target, nameProc, nullptr);
    if (*ok) {
        EXPECT_NEAR(progress.position, 1.0f, 1e-5f);
    }
    return Bytes(target.Ptr(), target.Ptr() + target.Count());
}

// Every chunk of a stripped generator map is carried byte for byte under
// its bloated id (the stand-ins and the kinds without a handler add
// nothing) in a client container; the map alone bloats into one that loads.
TEST_F(MapLoadTest, BloatCarriesChunksUnderTheirBloatedIds) {
    for (int seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        Bytes stripped = ReadFile(Folder() + "/seed" + std::to_string(seed) + ".map");
        ASSERT_FALSE(stripped.empty());
        uint8_t type = 0;
        Chunks source = ReadContainer(stripped, &type);
        ASSERT_EQ(type, MAP_RIFF_TYPE);
        // The generator's map as it is bloats into a map that loads.
        bool ok = false;
        MapData* map = Load(Bloat(stripped, &ok));
        EXPECT_TRUE(ok);
        ASSERT_TRUE(map);
        MapDataDestroy(map);

        // Kinds whose bloat keeps their bytes, with content of their own
        // (which the stand-ins would not load).
        uint8_t fill = (uint8_t)seed;
        for (uint32_t kind : {MAP_KIND_WATER, MAP_KIND_MISSION, MAP_KIND_ENVIRONMENT, MAP_KIND_LIGHT,
                              MAP_KIND_SHORE, MAP_KIND_SOUND, MAP_KIND_CUBEMAP, MAP_KIND_VISDATA,
                              MAP_KIND_OCCLUDERS, MAP_KIND_PATHENGINE}) {
            Bytes content;
            for (unsigned i = 0; i < 3 + kind; ++i)
                content.push_back(fill++);
            source.push_back({Id(kind, 0, STRIP), content});
        }
        stripped = Container(source, MAP_RIFF_TYPE);
        const Bytes bloated = Bloat(stripped, &ok);
        ASSERT_TRUE(ok);
        uint8_t bloatedType = 0;
        Chunks result = ReadContainer(bloated, &bloatedType);
        EXPECT_EQ(bloatedType, MAP_RIFF_TYPE_CLIENT);
        Chunks expect;
        for (const auto& chunk : source)
            expect.push_back({(chunk.first & 0x0FFFFFFF) | BLOAT << 28, chunk.second});
        auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(result.begin(), result.end(), byId);
        std::sort(expect.begin(), expect.end(), byId);
        EXPECT_EQ(result, expect);
    }
}

// A stripped Path chunk as the map tools write it: magic, version 12, the
// sequence, tag 7 with the start points, tag 14 with a checksum of 0 (none
// known) and its flag byte, tag 255.
Bytes MapLoadStrippedPath(float x, float y) {
    Bytes b;
    Put32(&b, 0xEEFE704C);
    b.push_back(12);
    Put32(&b, 77);
    b.push_back(7);
    b.push_back(1);
    b.push_back(0);
    PutF32(&b, x);
    PutF32(&b, y);
    b.push_back(14);
    Put32(&b, 0);
    b.push_back(0);
    b.push_back(255);
    return b;
}

// A stripped map without its Props or its Terrain chunk (every kind but the
// Header is optional) bloats its path maps over an empty prop set and the
// flat terrain of its rect, and loads with its ground path map.
TEST_F(MapLoadTest, AMapWithoutPropsOrTerrainBloatsItsPathMaps) {
    const Bytes stripped = ReadFile(Folder() + "/seed1.map");
    ASSERT_FALSE(stripped.empty());
    bool ok = false;
    MapData* plain = Load(Bloat(stripped, &ok));
    ASSERT_TRUE(plain);
    const float cx = (plain->params.x0 + plain->params.x1) / 2, cy = (plain->params.y0 + plain->params.y1) / 2;
    MapDataDestroy(plain);
    const std::vector<std::vector<uint32_t>> cases = {
        {MAP_KIND_PROPS}, {MAP_KIND_TERRAIN}, {MAP_KIND_PROPS, MAP_KIND_TERRAIN}};
    for (const std::vector<uint32_t>& left : cases) {
        SCOPED_TRACE(::testing::PrintToString(left));
        uint8_t type = 0;
        Chunks kept;
        size_t dropped = 0;
        for (const auto& chunk : ReadContainer(stripped, &type)) {
            const uint32_t kind = chunk.first & 0xFFFFFF;
            const bool drop = std::find(left.begin(), left.end(), kind) != left.end();
            dropped += drop;
            if (!drop && kind != MAP_KIND_PATH)
                kept.push_back(chunk);
        }
        ASSERT_EQ(dropped, left.size());
        kept.push_back({Id(MAP_KIND_PATH, 0, STRIP), MapLoadStrippedPath(cx, cy)});
        vhtest::LogCapture capture;
        MapData* map = Load(Bloat(Container(kept, MAP_RIFF_TYPE), &ok));
        EXPECT_TRUE(ok);
        ASSERT_TRUE(map);
        ASSERT_TRUE(map->path);
        ASSERT_TRUE(map->path->staticData);
        EXPECT_GE(map->path->staticData->map.Count(), 1u);
        for (const auto& line : capture.Lines())
            EXPECT_EQ(line.second.find(L"corrupt chunk"), std::wstring::npos) << std::string(line.second.begin(), line.second.end());
        MapDataDestroy(map);
    }
}

// The generator's maps with water: the chunk's quality and its 32 noise
// names reach the water through the load; a short list is refused with
// one line and leaves the built-in noise.
TEST_F(MapLoadTest, GeneratedWaterMapsGiveQualityAndNoiseNames) {
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        const std::string base = Folder() + "/water" + std::to_string(number);
        const Bytes stripped = ReadFile(base + ".map");
        std::ifstream in(base + ".expect");
        ASSERT_FALSE(stripped.empty());
        ASSERT_TRUE(in);
        std::string key;
        uint32_t quality = 9, count = 0;
        in >> key >> quality >> key >> count;
        std::vector<std::wstring> names;
        for (uint32_t i = 0, index; i < count && in >> key >> index >> key; ++i)
            names.push_back(HexName(key));
        ASSERT_EQ(names.size(), count);

        vhtest::LogCapture capture;
        bool ok = false;
        MapData* map = Load(Bloat(stripped, &ok));
        EXPECT_TRUE(ok);
        ASSERT_TRUE(map && map->water);
        MapWaterInfo water;
        MapWaterGetInfo(map->water, &water);
        EXPECT_EQ(water.reflectQuality, quality);
        if (count == MAP_WATER_LAYERS) {
            ASSERT_EQ(water.noiseNames, count);
            for (uint32_t layer = 0; layer < count; ++layer)
                EXPECT_EQ(std::wstring(water.noiseName[layer]), names[layer]) << layer;
            EXPECT_EQ(capture.Lines().size(), 0u);
        } else {
            EXPECT_EQ(water.noiseNames, 0u);
            EXPECT_EQ(water.noiseName[0], nullptr);
            EXPECT_EQ(capture.Count(LOG_WARNING,
                                    L"Water chunk names " + std::to_wstring(count) +
                                        L" of its 32 noise layers; the built-in noise is used."),
                      1u);
        }
        MapDataDestroy(map);
    }
}

TEST_F(MapLoadTest, BloatRenamesDependenciesAndRefusesBadImages) {
    const Bytes stripped = Container({{Id(MAP_KIND_HEADER, 0, STRIP), HeaderChunk()},
                                      {Id(MAP_KIND_PARAMS, 0, STRIP), ParamsChunk(0, 0, 3072, 3072)},
                                      {Id(MAP_KIND_PROPS, 1, STRIP), DepsChunk({1, 2})}},
                                     MAP_RIFF_TYPE);
    bool ok = false;
    const Bytes renamed = Bloat(stripped, &ok, [](const wchar_t* name, unsigned, wchar_t* out, void*) {
        out[0] = (wchar_t)(name[0] + 10);
        out[1] = name[1];
        out[2] = 0;
        return (const wchar_t*)out;
    });
    ASSERT_TRUE(ok);
    uint8_t type;
    const Chunks chunks = ReadContainer(renamed, &type);
    const auto deps = std::find_if(chunks.begin(), chunks.end(),
                                   [](const auto& c) { return c.first == Id(MAP_KIND_PROPS, 1, BLOAT); });
    ASSERT_NE(deps, chunks.end());
    EXPECT_EQ(deps->second, DepsChunk({11, 12}));

    struct Case {
        const char* name;
        Bytes image;
        std::wstring line;
    } cases[] = {
        {"no container", Bytes{9, 9, 9, 9, 9, 9}, L"Map 'maps\\test.map' is not a valid riff type"},
        {"no Header",
         Container({{Id(MAP_KIND_PARAMS, 0, STRIP), ParamsChunk(0, 0, 3072, 3072)}}, MAP_RIFF_TYPE),
         L"Map 'maps\\test.map' missing chunk 'Header Stripped Data'"},
        {"bad Props dependencies",
         Container({{Id(MAP_KIND_HEADER, 0, STRIP), HeaderChunk()}, {Id(MAP_KIND_PROPS, 1, STRIP), {1, 2, 3}}},
                   MAP_RIFF_TYPE),
         L"Map 'maps\\test.map' corrupt chunk 'Props Stripped Dependencies'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture capture;
        EXPECT_TRUE(Bloat(c.image, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, c.line), 1u);
    }
}

}  // namespace
