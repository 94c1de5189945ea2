// The map's sound sources: the chunk import, the name table and the two
// layers, with the sound calls recorded.
#include "engine/map/sound/mapsounds.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/map/maptest_images.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;
using maptest::Put32;

void MapsoundsPut16(Bytes* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

struct SourceSpec {
    uint16_t blend, zone;
    int32_t x, y;
    uint32_t inner, outer, middle;
};

Bytes MapsoundsChunk(uint16_t blendDefault, uint16_t zoneDefault, const std::vector<SourceSpec>& sources) {
    Bytes out;
    Put32(&out, 0x6D736E64);
    Put32(&out, 2);
    out.push_back(0);
    MapsoundsPut16(&out, blendDefault);
    MapsoundsPut16(&out, zoneDefault);
    out.push_back(1);
    MapsoundsPut16(&out, (uint32_t)sources.size());
    for (const SourceSpec& s : sources) {
        MapsoundsPut16(&out, s.blend);
        MapsoundsPut16(&out, s.zone);
        Put32(&out, (uint32_t)s.x);
        Put32(&out, (uint32_t)s.y);
        Put32(&out, s.inner);
        Put32(&out, s.outer);
        Put32(&out, s.middle);
    }
    out.push_back(0xFF);
    return out;
}

// Names "s0" ... "s9", then "blend" (10) and "zone" (11).
const wchar_t kDeps[] = L"s0\0s1\0s2\0s3\0s4\0s5\0s6\0s7\0s8\0s9\0blend\0zone\0";
constexpr uint16_t NO_SOUND_ID = 0xFFFF;

// --- The recorded sound calls: each started sound is a distinct handle.
struct Played {
    std::wstring name;
    uint32_t flags;
    float volume = -1.0f;
    bool stopped = false;
    uint32_t fadeMs = 0;
    bool closed = false;
};
std::vector<Played> s_played;
std::vector<std::string> s_log;
bool s_failStarts;

HSound Play(const wchar_t* name, uint32_t flags) {
    if (s_failStarts) {
        s_log.push_back("play-failed");
        return nullptr;
    }
    s_played.push_back(Played{name, flags});
    return reinterpret_cast<HSound>(s_played.size());
}
Played& Of(HSound sound) {
    return s_played.at(reinterpret_cast<uintptr_t>(sound) - 1);
}
void Stop(HSound sound, uint32_t fadeMs) {
    Of(sound).stopped = true;
    Of(sound).fadeMs = fadeMs;
}
void SetVolume(HSound sound, float volume) {
    Of(sound).volume = volume;
}
void Close(HSound sound) {
    EXPECT_FALSE(Of(sound).closed);
    Of(sound).closed = true;
}
const MapSoundCalls kCalls = {Play, Stop, SetVolume, Close};

// What plays now: name -> (volume, flags) of every sound neither stopped nor
// closed.
std::map<std::wstring, std::pair<float, uint32_t>> Playing() {
    std::map<std::wstring, std::pair<float, uint32_t>> out;
    for (const Played& p : s_played)
        if (!p.stopped && !p.closed)
            out[p.name] = {p.volume, p.flags};
    return out;
}

const Played* Find(const wchar_t* name) {
    for (const Played& p : s_played)
        if (p.name == name)
            return &p;
    return nullptr;
}

class MapSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_played.clear();
        s_log.clear();
        s_failStarts = false;
        MapSoundsSetCalls(&kCalls);
    }
    void TearDown() override {
        MapSoundsDestroy(m_sounds);
        EXPECT_EQ(MapSoundNameCount(), 0u);
        for (const Played& p : s_played)
            EXPECT_TRUE(p.closed);
        MapSoundsSetCalls(nullptr);
    }
    MapSounds* Import(const Bytes& chunk) {
        m_sounds = MapSoundsImport((unsigned)chunk.size(), chunk.data(), kDeps);
        return m_sounds;
    }
    void At(float x, float y) { MapSoundsUpdate(m_sounds, MathVec3{x, y, 0}); }
    MapSounds* m_sounds = nullptr;
};

TEST_F(MapSoundsTest, AtASourcesCentreItsBlendSoundPlaysAlone) {
    ASSERT_TRUE(Import(MapsoundsChunk(10, NO_SOUND_ID, {{0, NO_SOUND_ID, 100, 100, 10, 50, 30}})));
    At(100, 100);
    EXPECT_EQ(Playing(), (std::map<std::wstring, std::pair<float, uint32_t>>{{L"s0", {1.0f, 0u}}}));
    // Between the inner and the outer radius the default fills up to 1.
    At(130, 100);  // d = 30: w = (2500 - 900) / (2500 - 100) = 2/3
    const auto playing = Playing();
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_FLOAT_EQ(playing.at(L"s0").first, 1600.0f / 2400.0f);
    EXPECT_FLOAT_EQ(playing.at(L"blend").first, 1.0f - 1600.0f / 2400.0f);
    // Out of range: only the default, at full volume; the source fades.
    At(1000, 100);
    EXPECT_EQ(Playing(), (std::map<std::wstring, std::pair<float, uint32_t>>{{L"blend", {1.0f, 0u}}}));
    EXPECT_EQ(Find(L"s0")->fadeMs, 1000u);
}

TEST_F(MapSoundsTest, TwoBlendSourcesAt08PlayAtHalfEach) {
    // inner 10, outer 110: w = (12100 - d2) / 12000 = 0.8 at d = 50.
    ASSERT_TRUE(Import(MapsoundsChunk(10, NO_SOUND_ID, {{0, NO_SOUND_ID, -50, 0, 10, 110, 50}, {1, NO_SOUND_ID, 50, 0, 10, 110, 50}})));
    At(0, 0);
    const auto playing = Playing();
    ASSERT_EQ(playing.size(), 2u);  // and no default
    EXPECT_FLOAT_EQ(playing.at(L"s0").first, 0.5f);
    EXPECT_FLOAT_EQ(playing.at(L"s1").first, 0.5f);
}

// Sources 1 to 5 share the origin, louder with a larger outer radius; source
// 0 (A) sits at (500, 0) and is loudest there.
std::vector<SourceSpec> SixSources() {
    std::vector<SourceSpec> out = {{0, NO_SOUND_ID, 500, 0, 10, 100, 50}};
    for (uint16_t i = 1; i <= 5; ++i)
        out.push_back({i, NO_SOUND_ID, 0, 0, 10, (uint32_t)(6000 - 1000 * i), 20});
    return out;
}

TEST_F(MapSoundsTest, OnlyTheFourLoudestPlayAndTheStaleRuleOfTheCut) {
    ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID, SixSources())));
    // Six in range: the four loudest start, the two others never do.
    At(500, 0);
    auto playing = Playing();
    EXPECT_EQ(playing.size(), 4u);
    EXPECT_TRUE(playing.count(L"s0") && playing.count(L"s1") && playing.count(L"s2") && playing.count(L"s3"));
    EXPECT_FALSE(Find(L"s4") || Find(L"s5"));

    // A goes out of range: its stale entry's slot is taken by the quietest
    // current entry, so s5 plays with s1 to s3, and s4 is cut.
    At(300, 0);
    EXPECT_TRUE(Find(L"s0")->stopped);
    EXPECT_EQ(Find(L"s0")->fadeMs, 1000u);
    playing = Playing();
    EXPECT_EQ(playing.size(), 4u);
    EXPECT_TRUE(playing.count(L"s1") && playing.count(L"s2") && playing.count(L"s3") && playing.count(L"s5"));

    // The next frame restores the four loudest: s5 fades over 1000 ms.
    At(300, 0);
    playing = Playing();
    EXPECT_EQ(playing.size(), 4u);
    EXPECT_TRUE(playing.count(L"s1") && playing.count(L"s2") && playing.count(L"s3") && playing.count(L"s4"));
    EXPECT_TRUE(Find(L"s5")->stopped);
    EXPECT_EQ(Find(L"s5")->fadeMs, 1000u);
    // Volumes stay normalised to a sum of at most 1.
    float total = 0.0f;
    for (const auto& entry : playing)
        total += entry.second.first;
    EXPECT_NEAR(total, 1.0f, 1e-5f);
}

TEST_F(MapSoundsTest, TheZoneLayerCrossFadesWithItsDefault) {
    // A zone source at the origin: inner 100, middle 200, outer 300.
    ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, 11, {{NO_SOUND_ID, 0, 0, 0, 100, 300, 200}})));
    At(250, 0);  // between middle and outer: only the default
    auto playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_FLOAT_EQ(playing.at(L"zone").first, (62500.0f - 40000.0f) / (90000.0f - 40000.0f));
    EXPECT_EQ(playing.at(L"zone").second, 3u);
    At(200, 0);  // at the middle radius: the source at weight 0
    playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing.at(L"s0"), std::make_pair(0.0f, 3u));
    At(150, 0);
    EXPECT_FLOAT_EQ(Playing().at(L"s0").first, (40000.0f - 22500.0f) / (40000.0f - 10000.0f));
    At(1000, 0);  // no candidate: the default at 1
    playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing.at(L"zone").first, 1.0f);
}

// The zone goes to the source the listener is deepest in: inside an inner
// radius beats inside a middle radius, which beats beyond it; ties go to the
// nearer source, the later one when equal.
TEST_F(MapSoundsTest, ZoneCandidates) {
    struct Case {
        const char* name;
        std::vector<SourceSpec> sources;
        float x;
        const wchar_t* winner;
    } cases[] = {
        {"inner beats nearer middle", {{NO_SOUND_ID, 0, 0, 0, 10, 1000, 500}, {NO_SOUND_ID, 1, 300, 0, 400, 1000, 500}}, 100, L"s1"},
        {"middle beats nearer beyond", {{NO_SOUND_ID, 0, 0, 0, 10, 1000, 50}, {NO_SOUND_ID, 1, 300, 0, 10, 1000, 500}}, 100, L"s1"},
        {"nearer of two inner", {{NO_SOUND_ID, 0, 0, 0, 500, 1000, 600}, {NO_SOUND_ID, 1, 300, 0, 500, 1000, 600}}, 100, L"s0"},
        {"later of two equal", {{NO_SOUND_ID, 0, 0, 0, 500, 1000, 600}, {NO_SOUND_ID, 1, 200, 0, 500, 1000, 600}}, 100, L"s1"},
        {"inner keeps it from middle", {{NO_SOUND_ID, 0, 0, 0, 400, 1000, 500}, {NO_SOUND_ID, 1, 150, 0, 10, 1000, 500}}, 100, L"s0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_played.clear();
        ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID, c.sources)));
        At(c.x, 0);
        const auto playing = Playing();
        ASSERT_EQ(playing.size(), 1u);
        EXPECT_EQ(playing.begin()->first, c.winner);
        MapSoundsDestroy(m_sounds);
        m_sounds = nullptr;
    }
    s_played.clear();
}

TEST_F(MapSoundsTest, PausingSilencesTheZoneLayerOnly) {
    ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID, {{0, 1, 0, 0, 100, 300, 200}})));
    At(0, 0);
    ASSERT_EQ(Playing().size(), 2u);
    MapSoundsSetEnabled(m_sounds, false, true);
    EXPECT_TRUE(Find(L"s1")->stopped && Find(L"s1")->closed);
    EXPECT_EQ(Find(L"s1")->fadeMs, 500u);
    At(0, 0);
    At(10, 0);
    auto playing = Playing();
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing.at(L"s0").first, 1.0f);
    EXPECT_EQ(s_played.size(), 2u);  // nothing restarted
    MapSoundsSetEnabled(m_sounds, true, true);
    At(10, 0);
    EXPECT_EQ(Playing().size(), 2u);
    EXPECT_EQ(s_played.size(), 3u);
}

TEST_F(MapSoundsTest, AFailedStartIsNotRetried) {
    ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID, {{0, NO_SOUND_ID, 0, 0, 100, 300, 200}})));
    s_failStarts = true;
    At(0, 0);
    At(0, 0);
    s_failStarts = false;
    At(0, 0);
    EXPECT_EQ(s_log, (std::vector<std::string>{"play-failed"}));
    EXPECT_TRUE(s_played.empty());
}

TEST_F(MapSoundsTest, ImportsThatFailAndRecordsThatAreSkipped) {
    // Skipped: inner 0, middle below inner, outer below middle.
    ASSERT_TRUE(Import(MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID,
                             {{0, NO_SOUND_ID, 0, 0, 0, 300, 200},
                              {1, NO_SOUND_ID, 0, 0, 100, 300, 50},
                              {2, NO_SOUND_ID, 0, 0, 100, 150, 200},
                              {3, 4, 0, 0, 100, 100, 100}})));
    EXPECT_EQ(MapSoundsSourceCount(m_sounds), 1u);
    EXPECT_EQ(MapSoundNameCount(), 2u);
    MapSoundsDestroy(m_sounds);
    m_sounds = nullptr;

    const Bytes good = MapsoundsChunk(10, 11, {{0, 1, 0, 0, 100, 300, 200}});
    struct Case {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"magic", [&] { Bytes b = good; b[0] ^= 1; return b; }()},
        {"version 1", [&] { Bytes b = good; b[4] = 1; return b; }()},
        {"defaults tag", [&] { Bytes b = good; b[8] = 1; return b; }()},
        {"default name past the list", [&] { Bytes b = good; b[9] = 12; return b; }()},
        {"sources tag", [&] { Bytes b = good; b[13] = 2; return b; }()},
        {"source name past the list", [&] { Bytes b = good; b[18] = 12; return b; }()},
        {"count past the records", [&] { Bytes b = good; b[14] = 2; return b; }()},
        {"no end", Bytes(good.begin(), good.end() - 1)},
        {"header only", Bytes(good.begin(), good.begin() + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import(c.chunk), nullptr);
        EXPECT_EQ(MapSoundNameCount(), 0u);
    }
    // No name list: any index fails, none passes.
    EXPECT_EQ(MapSoundsImport((unsigned)good.size(), good.data(), nullptr), nullptr);
    const Bytes unnamed = MapsoundsChunk(NO_SOUND_ID, NO_SOUND_ID, {{NO_SOUND_ID, NO_SOUND_ID, 0, 0, 100, 300, 200}});
    m_sounds = MapSoundsImport((unsigned)unnamed.size(), unnamed.data(), nullptr);
    ASSERT_TRUE(m_sounds);
    At(0, 0);
    EXPECT_TRUE(s_played.empty());
}

// Names are shared case-insensitively and counted.
TEST_F(MapSoundsTest, NamesAreInternedAndCounted) {
    const wchar_t deps[] = L"Wind.wav\0WIND.WAV\0rain.wav\0";
    const Bytes chunk = MapsoundsChunk(0, 1, {{1, 2, 0, 0, 100, 300, 200}, {0, NO_SOUND_ID, 0, 0, 100, 300, 200}});
    MapSounds* a = MapSoundsImport((unsigned)chunk.size(), chunk.data(), deps);
    MapSounds* b = MapSoundsImport((unsigned)chunk.size(), chunk.data(), deps);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(MapSoundNameCount(), 2u);
    MapSoundsDestroy(a);
    EXPECT_EQ(MapSoundNameCount(), 2u);
    MapSoundsDestroy(b);
    EXPECT_EQ(MapSoundNameCount(), 0u);
}

}  // namespace
