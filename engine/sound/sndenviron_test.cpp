// Reverb environments and occlusion on the recording device: the blend of
// the environments that scripts signal, and the occlusion levels that the
// sight queries (a recording fake of the map's) give.
#include <cmath>
#include <cstring>
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndtestenv.h"
#include "testsupport/logcapture.h"

namespace {

using sndtest::SoundEnv;

// The environment record's value limits, in order: integer or float,
// minimum, maximum.
struct Limit {
    bool integer;
    double min;
    double max;
};
const Limit kLimits[23] = {
    {true, -10000, 0},  {true, -10000, 0},  {true, -10000, 0},  {false, 0, 10},
    {false, 0.1, 20.1}, {false, 0.1, 2},    {false, 0.1, 2},    {true, -10000, 1000},
    {false, 0, 0.3},    {false, -1, 1},     {false, -1, 1},     {false, -1, 1},
    {false, 0.075, 0.25}, {false, 0, 1},    {false, 0.04, 4},   {false, 0, 1},
    {true, -10000, 2000}, {false, 0, 1},    {false, -1, 1},     {false, -1, 1},
    {false, -1, 1},     {false, 0, 1},      {false, -100, 0},
};

double Value(const SndEnvironment& env, unsigned i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&env) + 4 * i;
    if (kLimits[i].integer) {
        int32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    float v;
    memcpy(&v, p, 4);
    return v;
}

// A script that signals environment index and waits five minutes.
std::vector<uint8_t> EnvironmentScript(int32_t index) {
    std::vector<uint8_t> code = {2};
    for (int i = 0; i < 4; ++i)
        code.push_back((uint8_t)((uint32_t)index >> (8 * i)));
    const uint8_t rest[] = {29, 2, 224, 147, 4, 0, 11, 10};
    code.insert(code.end(), rest, rest + sizeof(rest));
    std::vector<uint8_t> image = {'f', 'f', 'k', 'b', 8, 2, 0, 0, 0, (uint8_t)code.size(), 0, 0, 0};
    image.insert(image.end(), code.begin(), code.end());
    return image;
}

class SndEnvironmentTest : public SoundEnv {
public:
    void SetUp() override {
        SoundEnv::SetUp();
        const std::wstring path = sndtest::Wide(sndtest::ContentPath("environments.ini"));
#ifdef VH_SND_HOST_FILES
        const std::vector<uint8_t> bytes = sndtest::ReadFile(sndtest::ContentPath("environments.ini"));
        HostFileSet(path.c_str(), bytes.data(), bytes.size());
#endif
        ASSERT_TRUE(SndLoadEnvironments(path.c_str()));
        SndSetEax(true);
    }

    // A sound whose script signals the environment index, at volume.
    HSound Signal(int32_t index, float volume = 1.0f) {
        const std::wstring name = L"env" + std::to_wstring(m_scripts++) + L".script";
        const std::vector<uint8_t> image = EnvironmentScript(index);
        ISndCacheSetScript(name.c_str(), image.data(), (uint32_t)image.size());
        HSound sound = Play(name.c_str(), 0);
        Frame(10);
        SndSetVolume(sound, volume);
        return sound;
    }
    // Frames until a listener pass has run.
    void Passes() {
        for (int i = 0; i < 3; ++i)
            Frame(300);
    }
    // What the blend of (index, volume) pairs must give: from the minimum,
    // each adds 10^(mB / 2000) x (value - minimum), then the limits.
    static std::vector<double> Expected(const std::vector<std::pair<int, float>>& taken) {
        std::vector<double> out(23);
        for (unsigned i = 0; i < 23; ++i) {
            double v = kLimits[i].min;
            for (const auto& [index, volume] : taken) {
                const double w = std::pow(10.0, SndVolumeToMillibels(volume) / 2000.0);
                const double term = w * (Value(ISndEnvironmentGet((uint32_t)index), i) - kLimits[i].min);
                v += kLimits[i].integer ? std::trunc(term) : term;
            }
            out[i] = std::min(kLimits[i].max, std::max(kLimits[i].min, v));
        }
        return out;
    }
    static void ExpectCurrent(const std::vector<double>& expected) {
        const SndEnvironment current = ISndEnvironmentCurrent();
        for (unsigned i = 0; i < 23; ++i) {
            if (kLimits[i].integer)
                EXPECT_EQ(Value(current, i), expected[i]) << "value " << i;
            else
                EXPECT_NEAR(Value(current, i), expected[i], 1e-4) << "value " << i;
        }
    }

    int m_scripts = 0;
};

// The profile's sections in file order, each key with its default when the
// file lacks it; a missing file loads nothing and logs.
TEST_F(SndEnvironmentTest, LoadsTheProfileInFileOrder) {
    ASSERT_EQ(ISndEnvironmentCount(), 5u);
    const SndEnvironment cave = ISndEnvironmentGet(1);
    EXPECT_EQ(cave.roomEffectHF, -400);
    EXPECT_FLOAT_EQ(cave.decayTime, 2.91f);
    EXPECT_EQ(cave.reflections, -602);
    EXPECT_FLOAT_EQ(cave.reverbDelay, 0.022f);
    EXPECT_FLOAT_EQ(cave.reverbPan[0], 1.0f);
    const SndEnvironment forest = ISndEnvironmentGet(3);
    EXPECT_FLOAT_EQ(forest.echoTime, 0.125f);
    EXPECT_FLOAT_EQ(forest.echoDepth, 1.0f);
    EXPECT_FLOAT_EQ(forest.environmentDiffusion, 0.79f);
    EXPECT_EQ(ISndEnvironmentGet(4).reverb, 1700);

    SndEnvironmentsFree();
    vhtest::LogCapture log;
    EXPECT_FALSE(SndLoadEnvironments(L"sndenviron_missing.ini"));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Failed to load eax init file"), 1u);
    EXPECT_EQ(ISndEnvironmentCount(), 0u);
}

// The blend: one sound at full volume gives its environment; more add
// their weighted differences from the minimum; four at most, the oldest
// first; an index the profile lacks is left out with a log line.
TEST_F(SndEnvironmentTest, BlendsTheSignalledEnvironments) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> signals;
        std::vector<std::pair<int, float>> blended;
        unsigned logs;
    };
    const Case cases[] = {
        {"one", {{1, 1.0f}}, {{1, 1.0f}}, 0},
        {"two", {{1, 1.0f}, {2, 1.0f}}, {{1, 1.0f}, {2, 1.0f}}, 0},
        {"half", {{3, 0.5f}}, {{3, 0.5f}}, 0},
        {"five", {{0, 1.0f}, {1, 1.0f}, {2, 0.3f}, {3, 0.2f}, {4, 1.0f}},
         {{0, 1.0f}, {1, 1.0f}, {2, 0.3f}, {3, 0.2f}}, 0},
        {"bad index", {{9, 1.0f}, {4, 0.7f}, {-1, 1.0f}}, {{4, 0.7f}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HSound> sounds;
        vhtest::LogCapture log;
        for (const auto& [index, volume] : c.signals)
            sounds.push_back(Signal(index, volume));
        Passes();
        if (c.blended.size() == 1 && c.blended[0].second == 1.0f) {
            const SndEnvironment current = ISndEnvironmentCurrent();
            const SndEnvironment alone = ISndEnvironmentGet((uint32_t)c.blended[0].first);
            EXPECT_EQ(memcmp(&current, &alone, sizeof(current)), 0) << "exactly its environment";
        }
        ExpectCurrent(Expected(c.blended));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Environment "), c.logs);
        for (HSound sound : sounds)
            HandleClose(sound);
        Frame(10);
    }
}

// The environment goes to the device only when it changed and while the
// reverb switch is on; switching it off sends the reset environment.
TEST_F(SndEnvironmentTest, SendsOnlyChangesWhileTheSwitchIsOn) {
    HSound cave = Signal(1);
    Passes();
    ASSERT_EQ(dev.Count("SetEnvironment"), 1u);
    Passes();
    EXPECT_EQ(dev.Count("SetEnvironment"), 1u) << "unchanged: not sent again";

    SndSetEax(false);
    ASSERT_EQ(dev.Count("SetEnvironment"), 2u);
    std::string last;
    for (const auto& call : dev.Calls())
        if (call.op == "SetEnvironment")
            last = call.args;
    EXPECT_EQ(last, "-10000");
    EXPECT_EQ(ISndEnvironmentCurrent().roomEffect, -10000);
    EXPECT_EQ(ISndEnvironmentCurrent().roomEffectHF, 0);
    HSound hall = Signal(2);
    Passes();
    EXPECT_EQ(dev.Count("SetEnvironment"), 2u) << "switch off: blended, not sent";
    EXPECT_NE(ISndEnvironmentCurrent().roomEffect, -10000);
    HandleClose(cave);
    HandleClose(hall);
}

// ---------------------------------------------------------------------------
// Occlusion.

struct Query {
    uint32_t timeMs;
    float to[3];
    uint32_t flags;
};
std::vector<Query> s_queries;
bool s_wall;
float s_fraction;

class SndOcclusionTest : public SoundEnv {
public:
    void SetUp() override {
        SoundEnv::SetUp();
        s_queries.clear();
        s_wall = true;
        s_fraction = 0.1f;
        SndSetMapQueries([] { return true; },
                         [](const float*, const float* to, uint32_t flags, float* fraction, float) {
                             s_queries.push_back(
                                 Query{SoundEnv::s_now, {to[0], to[1], to[2]}, flags});
                             *fraction = s_fraction;
                             return s_wall;
                         });
        SndSetQuality(3);
        SndSetEax(true);
        SndSetRolloff(1.0f, 0.3f, 10.0f, 1000.0f);  // audible within 10,000 units
    }
    void TearDown() override {
        SoundEnv::TearDown();
        SndSetMapQueries(nullptr, nullptr);
    }

    // A looping 3-D sound of the ambient category (room level -800) at x,
    // on the listener's ear height.
    HSound At(float x, float y = 0) {
        const float position[3] = {x, y, -120.0f};
        return Play(L"wind", SND_TYPE_EFFECT | SND_FLAG_LOOPING, position, "ambient");
    }
    static SndBufferEnvironment Env(HSound sound) { return Instance(sound)->m_environment; }
};

// Near sounds are never checked; far ones behind a wall settle at
// 2000 x log10(0.2) mB; a line mostly clear does not occlude.
TEST_F(SndOcclusionTest, DistanceAndTheWall) {
    struct Case {
        const char* what;
        float x;
        bool wall;
        float fraction;
        bool queried;
        int32_t occlusion;
    };
    const Case cases[] = {
        {"200 units", 200, true, 0.1f, false, 0},
        {"6000 units behind a wall", 6000, true, 0.1f, true, -1397},
        {"6000 units, mostly clear", 6000, true, 0.8f, true, 0},
        {"6000 units, nothing blocks", 6000, false, 0.1f, true, 0},
        {"3000 units behind a wall", 3000, true, 0.1f, true, SndVolumeToMillibels(0.4f - 0.2f * (3000.0f * 3000.0f / 35942400.0f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_queries.clear();
        s_wall = c.wall;
        s_fraction = c.fraction;
        HSound sound = At(c.x);
        for (int i = 0; i < 50; ++i)
            Frame(100);
        ASSERT_NE(Instance(sound), nullptr);
        ASSERT_NE(Instance(sound)->m_buffer, nullptr) << "voiced";
        EXPECT_EQ(!s_queries.empty(), c.queried);
        for (const Query& q : s_queries)
            EXPECT_EQ(q.flags, 0x1cu);
        EXPECT_EQ(Env(sound).occlusion, c.occlusion);
        EXPECT_EQ(Env(sound).room, -800);
        EXPECT_EQ(dev.Get(Instance(sound)->m_buffer).environment.occlusion, c.occlusion);
        HandleClose(sound);
        Frame(10);
    }
}

// After its first check a sound moves towards a new target by at most 0.5
// per second.
TEST_F(SndOcclusionTest, TheLevelMovesAtMostHalfPerSecond) {
    s_wall = false;
    HSound sound = At(6000);
    Frame(10);
    ASSERT_EQ(Env(sound).occlusion, 0);
    s_wall = true;
    float previous = 1.0f;
    for (int i = 0; i < 60; ++i) {
        Frame(100);
        const float now = std::pow(10.0f, (float)Env(sound).occlusion / 2000.0f);
        EXPECT_LE(previous - now, 0.05f + 1e-3f) << "frame " << i;
        EXPECT_LE(now, previous + 1e-6f);
        previous = now;
    }
    EXPECT_EQ(Env(sound).occlusion, -1397) << "settled";
    HandleClose(sound);
}

// Quality 2 or lower and the switch off make no queries; with the switch
// off the room levels are -10000.
TEST_F(SndOcclusionTest, LowQualityAndTheSwitchOffMakeNoQueries) {
    struct Case {
        const char* what;
        int32_t quality;
        bool eax;
        int32_t room;
    };
    for (const Case c : {Case{"quality 2", 2, true, -800}, Case{"quality 0", 0, true, -800},
                         Case{"reverb off", 4, false, -10000}}) {
        SCOPED_TRACE(c.what);
        s_queries.clear();
        SndSetQuality(c.quality);
        SndSetEax(c.eax);
        HSound sound = At(6000);
        for (int i = 0; i < 30; ++i)
            Frame(100);
        EXPECT_TRUE(s_queries.empty());
        EXPECT_EQ(Env(sound).occlusion, 0);
        EXPECT_EQ(Env(sound).room, c.room);
        EXPECT_EQ(Env(sound).roomHF, c.room);
        HandleClose(sound);
        Frame(10);
    }
}

// Beyond each sound's first check an update makes at most three.
TEST_F(SndOcclusionTest, AnUpdateMakesAtMostThreeChecksBeyondTheFirsts) {
    std::vector<HSound> sounds;
    for (int i = 0; i < 12; ++i)
        sounds.push_back(At(3000.0f + 100.0f * (float)i, 500.0f));
    Frame(10);
    EXPECT_EQ(s_queries.size(), 12u) << "every sound's first check";
    size_t most = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const size_t before = s_queries.size();
        Frame(200);
        EXPECT_LE(s_queries.size() - before, 3u) << "frame " << frame;
        most = std::max(most, s_queries.size() - before);
    }
    EXPECT_EQ(most, 3u) << "the budget was reached";
    for (HSound sound : sounds)
        HandleClose(sound);
}

// A sound is checked again after 1.5 to 2 s.
TEST_F(SndOcclusionTest, ASoundIsCheckedAgainAfterOneAndAHalfToTwoSeconds) {
    HSound sound = At(6000);
    for (int frame = 0; frame < 3000; ++frame)
        Frame(10);
    ASSERT_GE(s_queries.size(), 10u);
    uint32_t shortest = ~0u, longest = 0;
    for (size_t i = 1; i < s_queries.size(); ++i) {
        const uint32_t gap = s_queries[i].timeMs - s_queries[i - 1].timeMs;
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
    }
    EXPECT_GE(shortest, 1500u);
    EXPECT_LE(longest, 2010u);
    EXPECT_GT(longest - shortest, 100u) << "a random part";
    HandleClose(sound);
}

// The environment scale caps every occlusion level.
TEST_F(SndOcclusionTest, TheEnvironmentScaleCapsTheLevel) {
    s_wall = false;
    HSound clear = At(6000);
    SndSetEnvironmentScale(0.5f, 0);
    Frame(10);
    EXPECT_EQ(Env(clear).occlusion, SndVolumeToMillibels(0.5f));
    SndSetEnvironmentScale(1.0f, 1000);
    for (int i = 0; i < 12; ++i)
        Frame(100);
    EXPECT_EQ(Env(clear).occlusion, 0) << "ramped back";
    HandleClose(clear);
}

}  // namespace
