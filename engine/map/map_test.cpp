// The map facade: creating maps from the archive's streams 0 and 1 (with the
// one re-bloat), the default map, the preferences and the pause switches.
#include "engine/map/map.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/props/props_int.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/maptest_images.h"
#include "engine/model/mdlinst.h"
#include "engine/sound/snd_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace maptest;

// Runs the map facade against a test archive and a record of the calls made to the terrain. The
// fixture deletes the one file id in use and empties the record before each test, then destroys
// the map afterwards. Load tests write the stripped stream 0, the bloated stream 1 or neither,
// call MapCreate, and compare the log lines and the map rectangle, which differs between the
// stored and the default map. The other tests reset the record just before the steps they measure
// and compare the calls as text.
const auto* const s_environment =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_map_archive"));

// The log lines show this id as 0x002e5a, padded to six digits.
const uint32_t kFileId = 0x2E5A;
const std::wstring kName = IdPath(kFileId);

std::wstring StreamPath(uint32_t stream) {
    wchar_t path[4];
    EXPECT_TRUE(FileIdStreamToPath(kFileId, stream, path));
    return path;
}

void WriteStream(uint32_t stream, const Bytes& bytes) {
    HFile file = FileHandleOpen(StreamPath(stream).c_str(), FILE_OPEN_WRITE);
    // A fatal check in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

Bytes ReadStream(uint32_t stream) {
    HFile file = FileHandleOpen(StreamPath(stream).c_str(), FILE_OPEN_READ);
    // A missing stream reads as empty, so the caller's comparison fails instead of the read going
    // through a null handle.
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    // The bytes are copied while the lock is held, because the pointer belongs to the lock.
    Bytes out(data, data + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return out;
}

// A stripped map (stream 0) of a 3072 x 9216 map, or one whose Header the
// client refuses.
Bytes Stripped(uint32_t headerVersion = 3) {
    // Both chunks carry the strip stage; bloating gives the same two contents under the bloat
    // stage, as the re-bloat test checks.
    return Container({{Id(MAP_KIND_HEADER, 0, MAP_STAGE_STRIP), HeaderChunk(headerVersion)},
                      {Id(MAP_KIND_PARAMS, 0, MAP_STAGE_STRIP), ParamsChunk(0, -3072, 3072, 6144)}},
                     MAP_RIFF_TYPE);
}

std::vector<float> Rect() {
    float rect[4];
    MapGetRect(rect);
    return std::vector<float>(rect, rect + 4);
}

std::vector<std::wstring> Lines(const vhtest::LogCapture& capture) {
    std::vector<std::wstring> lines;
    for (const auto& line : capture.Lines()) {
        // Drops the levels numbered above LOG_DIAGNOSTIC, which would otherwise upset the exact
        // list comparisons.
        if (line.first <= LOG_DIAGNOSTIC)
            lines.push_back(line.second);
    }
    return lines;
}

// The default 6144 x 6144 map centred on the origin: 6144 / 2 = 3072 to each side.
const std::vector<float> kDefaultRect = {-3072, -3072, 3072, 3072};
// The same four numbers, in the same order, that Stripped passes to ParamsChunk.
const std::vector<float> kStoredRect = {0, -3072, 3072, 6144};

class MapFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ArchiveDeleteFile(nullptr, kFileId);
        MapStandInReset();
    }
    // Also runs after a fatal check or after a test that destroyed its map itself, which
    // MapDestroy allows.
    void TearDown() override {
        MapDestroy();
        ArchiveDeleteFile(nullptr, kFileId);
    }
};

TEST_F(MapFacadeTest, TheBloatedCopyLoadsAsItIs) {
    const Bytes stripped = Stripped();
    TArray<uint8_t> bloated;
    // Only stream 1 gets written in this test, so the load below cannot have come from a re-bloat
    // of stream 0.
    ASSERT_TRUE(MapBloatToArchive(kFileId, (unsigned)stripped.size(), stripped.data(), &bloated, nullptr, 0));
    EXPECT_EQ(ReadStream(1), Bytes(bloated.Ptr(), bloated.Ptr() + bloated.Count()));
    // The type byte follows the four signature bytes.
    EXPECT_EQ(bloated[4], MAP_RIFF_TYPE_CLIENT);

    // The callback lambda captures nothing and can reach only static storage; the list is cleared
    // because it would survive a repeated run of the test.
    static std::vector<float> s_positions;
    s_positions.clear();
    vhtest::LogCapture capture;
    ASSERT_TRUE(MapCreate(kName.c_str(), [](uint32_t, uint32_t user, float position) {
        EXPECT_EQ(user, 77u);
        s_positions.push_back(position);
    }, 77));
    EXPECT_TRUE(MapIsCreated());
    // An empty log shows that neither the re-bloat nor the default map was used.
    EXPECT_EQ(Lines(capture), std::vector<std::wstring>());
    EXPECT_EQ(Rect(), kStoredRect);
    // An exact count, so adding or removing a progress step in the load changes it.
    EXPECT_EQ(s_positions.size(), 19u);
}

// A stream 1 that does not load is re-bloated once from stream 0, written
// back, and loaded.
TEST_F(MapFacadeTest, ACorruptBloatedCopyIsRebloatedOnce) {
    WriteStream(0, Stripped());
    // Signature and type byte are accepted but no Header chunk follows, so the log names a missing
    // chunk and not a bad riff type.
    WriteStream(1, Bytes{'f', 'f', 'k', 'b', 3, 1, 2});
    {
        vhtest::LogCapture capture;
        ASSERT_TRUE(MapCreate(kName.c_str(), nullptr, 0));
        EXPECT_EQ(Lines(capture), (std::vector<std::wstring>{
                                      L"Map '0x002e5a' missing chunk 'Header Bloated Data'",
                                      L"Map file '0x002e5a' failed to load.  Attempting to re-bloat.",
                                  }));
        // Lines drops the level of each entry; this checks that the re-bloat line is a warning and
        // comes once.
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Map file '0x002e5a' failed to load.  Attempting to re-bloat."), 1u);
    }
    EXPECT_EQ(Rect(), kStoredRect);

    // Stream 1 now holds the bloated copy, which loads with no re-bloat.
    const Bytes rewritten = ReadStream(1);
    uint8_t type = 0;
    const Chunks chunks = ReadContainer(rewritten, &type);
    EXPECT_EQ(type, MAP_RIFF_TYPE_CLIENT);
    EXPECT_EQ(chunks, (Chunks{{Id(MAP_KIND_HEADER, 0, MAP_STAGE_BLOAT), HeaderChunk()},
                              {Id(MAP_KIND_PARAMS, 0, MAP_STAGE_BLOAT), ParamsChunk(0, -3072, 3072, 6144)}}));
    vhtest::LogCapture again;
    ASSERT_TRUE(MapCreate(kName.c_str(), nullptr, 0));
    EXPECT_EQ(Lines(again), std::vector<std::wstring>());
}

// When the re-bloated copy fails too there is no third attempt: the default
// map takes its place.
TEST_F(MapFacadeTest, ASecondFailureGivesTheDefaultMap) {
    // Header version 2 passes the bloat but is refused when the result is loaded, so the second
    // attempt fails as well.
    WriteStream(0, Stripped(2));
    // No signature here, hence the riff type line in place of the missing chunk line.
    WriteStream(1, Bytes{1, 2, 3, 4, 5, 6});
    vhtest::LogCapture capture;
    ASSERT_TRUE(MapCreate(kName.c_str(), nullptr, 0));
    EXPECT_EQ(Lines(capture), (std::vector<std::wstring>{
                                  L"Map '0x002e5a' is not a valid riff type",
                                  L"Map file '0x002e5a' failed to load.  Attempting to re-bloat.",
                                  L"Map incorrect header version (found 2, expected 3)",
                                  L"Map '0x002e5a' corrupt chunk 'Header Bloated Data'",
                                  L"Map '0x002e5a' failed to load",
                                  L"Creating default map",
                              }));
    EXPECT_EQ(Rect(), kDefaultRect);
}

TEST_F(MapFacadeTest, MissingFilesAndNullGiveTheDefaultMap) {
    // Three ways to the default map: an archive id first tries the re-bloat, a disk path has none
    // to try, and "(null)" asks for the default map and logs nothing.
    struct Case {
        std::wstring name;
        std::vector<std::wstring> lines;
    } cases[] = {
        {kName,
         {L"Map file '0x002e5a' failed to load.  Attempting to re-bloat.", L"Map '0x002e5a' failed to load",
          L"Creating default map"}},
        {L"maps\\missing.map", {L"Map 'maps\\missing.map' failed to load", L"Creating default map"}},
        {L"(null)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        vhtest::LogCapture capture;
        ASSERT_TRUE(MapCreate(c.name.c_str(), nullptr, 0));
        EXPECT_EQ(Lines(capture), c.lines);
        EXPECT_EQ(Rect(), kDefaultRect);
        // The next case starts without a map, so its checks cannot pass on this one's.
        MapDestroy();
    }
    // A null pointer is an error, unlike the string "(null)" above.
    EXPECT_ASSERTS(MapCreate(nullptr, nullptr, 0), "filename");
}

// A new map is made before the old one goes; destroy stops the sounds.
TEST_F(MapFacadeTest, LifecycleAndMissionId) {
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    MapSetMissionId(42);
    EXPECT_EQ(MapGetMissionId(), 42u);
    // Leaves only the second MapCreate in the record, so TerrainCreate there is the new map's and
    // TerrainDestroy the old one's.
    MapStandInReset();
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    const std::vector<std::string>& calls = MapStandInCalls();
    // Matched by its beginning, since the recorded text goes on with the arguments.
    const auto created = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& call) { return call.rfind("TerrainCreate", 0) == 0; });
    const auto destroyed = std::find(calls.begin(), calls.end(), "TerrainDestroy()");
    EXPECT_LT(created - calls.begin(), destroyed - calls.begin());
    // Needed beside the order check, which would also pass with no destroy recorded: end() lies
    // behind every entry.
    EXPECT_NE(destroyed, calls.end());
    // The mission id belongs to the map, so 42 went with the old one and the new map starts at 0.
    EXPECT_EQ(MapGetMissionId(), 0u);

    static std::vector<std::wstring> s_sound;
    s_sound.clear();
    SndTestHooks hooks = {};
    hooks.call = [](const wchar_t* text) { s_sound.push_back(text); };
    SndSetTestHooks(&hooks);
    MapDestroy();
    // Removed before hooks goes out of scope and before TearDown's MapDestroy stops the sounds
    // again.
    SndSetTestHooks(nullptr);
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(s_sound, std::vector<std::wstring>{L"SndStopAll(500)"});
    // The expected text is the expression in RequireMap's assertion.
    EXPECT_ASSERTS(MapSetMissionId(1), "map");
}

TEST_F(MapFacadeTest, PauseAndRun) {
    MapSetRunning();  // no map: nothing
    EXPECT_TRUE(MapStandInCalls().empty());
    EXPECT_ASSERTS(MapSetPaused(), "map");

    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    MapStandInReset();
    MapSetPaused();
    EXPECT_EQ(MapGetData()->paused, 1u);
    EXPECT_TRUE(MapGetData()->props->fadeDisabled);
    MapSetRunning();
    EXPECT_EQ(MapGetData()->paused, 0u);
    EXPECT_FALSE(MapGetData()->props->fadeDisabled);
    // The list is exact: pausing touches only the budget, while running also enables the terrain.
    EXPECT_EQ(MapStandInCalls(),
              (std::vector<std::string>{"TerrainSetBudget(1)", "TerrainSetBudget(0)", "TerrainSetEnabled(1)"}));
}

// The detail boost applies its factors when it changes, not when it is set
// again; prefs 1 and 2 reach the terrain.
// Reflections and texture quality are the terrain's preferences: the map
// answers what the terrain holds, from its defaults on.
TEST_F(MapFacadeTest, ReflectionsAndQualityAreTheTerrainsPreferences) {
    // Compared with the terrain's answer and not with fixed numbers, so the values left by an
    // earlier test do not matter.
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), TerrainGetPref(TERRAIN_PREF_REFLECTIONS));
    EXPECT_EQ(MapGetReflectionLevel(), TerrainGetPref(TERRAIN_PREF_REFLECTIONS));
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY));
    const int32_t reflections = TerrainGetPref(TERRAIN_PREF_REFLECTIONS);
    const int32_t quality = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    for (int32_t level : {0, 3, 1}) {
        TerrainSetPref(TERRAIN_PREF_REFLECTIONS, level);
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), level);
        EXPECT_EQ(MapGetReflectionLevel(), level);
        // With whole levels 3 - level never equals level (0 gives 3, 3 gives 0, 1 gives 2), so
        // each write is a real change.
        MapSetPref(MAP_PREF_REFLECTIONS, 3 - level);
        EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_REFLECTIONS), 3 - level);
    }
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 4);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 4);
    // Preferences are process-wide and the fixture does not reset them, so the test puts back what
    // it found.
    TerrainSetPref(TERRAIN_PREF_REFLECTIONS, reflections);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, quality);
}

TEST_F(MapFacadeTest, Preferences) {
    // Makes sure the boost is off, whatever ran before; the reset below drops any calls this
    // causes.
    MapSetPref(MAP_PREF_NO_LOD, 0);
    MapStandInReset();
    // The terrain is null because no map exists yet; the order is that of ApplyDetailBoost.
    const std::vector<std::string> on = {"TerrainSetDetailScale(2)", "TerrainSetLodScale(null, 10)"};
    const std::vector<std::string> off = {"TerrainSetDetailScale(1)", "TerrainSetLodScale(null, 1)"};
    // The models' two counters are raised once and lowered once.
    const int32_t impostors = ModelGetImpostorSuspendCount(), fullDetail = ModelGetFullDetailCount();
    MapSetPref(MAP_PREF_NO_LOD, 1);
    // The repeat must add nothing: the expected list holds a single pair of calls.
    MapSetPref(MAP_PREF_NO_LOD, 1);
    EXPECT_EQ(MapStandInCalls(), on);
    EXPECT_FLOAT_EQ(EnvGetFogScale(), 1.55f);
    // The props of the next map see the boost in their view distance.
    auto propsDistance = [] {
        // A new object each time shows that the detail setting is kept outside the Props objects.
        Props* probe = PropsCreate();
        const float distance = PropsGetViewDistance(probe);
        PropsDestroy(probe);
        return distance;
    };
    EXPECT_EQ(propsDistance(), 36864.0f);
    EXPECT_EQ(ModelGetImpostorSuspendCount(), impostors + 1);
    EXPECT_EQ(ModelGetFullDetailCount(), fullDetail + 1);
    MapStandInReset();
    MapSetPref(MAP_PREF_NO_LOD, 0);
    EXPECT_EQ(MapStandInCalls(), off);
    EXPECT_EQ(EnvGetFogScale(), 1.0f);
    EXPECT_EQ(propsDistance(), 21504.0f);
    EXPECT_EQ(ModelGetImpostorSuspendCount(), impostors);
    EXPECT_EQ(ModelGetFullDetailCount(), fullDetail);
    // With a map the terrain's detail scale goes to its terrain.
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    MapStandInReset();
    // Any nonzero value means on, so 7 gives the same factor 10 as 1 does.
    MapSetPref(MAP_PREF_NO_LOD, 7);
    MapSetPref(MAP_PREF_NO_LOD, 0);
    EXPECT_EQ(std::count(MapStandInCalls().begin(), MapStandInCalls().end(), "TerrainSetLodScale(terrain, 10)"), 1);
    EXPECT_EQ(std::count(MapStandInCalls().begin(), MapStandInCalls().end(), "TerrainSetLodScale(terrain, 1)"), 1);

    MapStandInReset();
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 1);
    // An unknown number is ignored, and the exact call list below has no entry for it.
    MapSetPref(9, 5);
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 1);
    MapApplyPrefs();
    // The visibility debug value stays in the map facade and so leaves no call here.
    EXPECT_EQ(MapStandInCalls(), (std::vector<std::string>{"TerrainSetPref(1, 3)", "TerrainSetPref(2, 1)",
                                                           "TerrainApplyPrefs()"}));
    EXPECT_ASSERTS(MapGetPref(3), "No valid case for switch variable 'pref'");
    // Back to the start values 0, 1 and 2 for later tests; the boost was switched off above.
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    MapSetPref(MAP_PREF_REFLECTIONS, 1);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 2);
    MapDestroy();
    MapStandInReset();
    MapApplyPrefs();  // no map: nothing
    EXPECT_TRUE(MapStandInCalls().empty());
}

}  // namespace
