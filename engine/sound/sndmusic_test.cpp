// Music on the recording device and the test clock: tracks stream from MP3
// files through decode tasks whose passes the test runs.
#include "engine/sound/sndmusic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/rtl/log.h"
#include "engine/sound/sndtestenv.h"
#include "engine/sound/sndthread.h"
#include "testsupport/logcapture.h"

namespace {

using sndtest::SoundEnv;

class SndMusicTest : public SoundEnv {
public:
    void SetUp() override {
        SoundEnv::SetUp();
        ISndDecodeSetClock([] { return SoundEnv::s_now; });
        ISndDecodeStartWithoutThread();
        m_file = WriteFile("sndmusic_track.mp3", TrackMp3(4));
    }
    void TearDown() override {
        SoundEnv::TearDown();
        ISndDecodeSetClock(nullptr);
#ifndef VH_SND_HOST_FILES
        for (const std::string& path : m_written)
            remove(path.c_str());
#endif
    }

    // copies of a short MP3 clip one after another: one longer stream.
    static std::vector<uint8_t> TrackMp3(int copies) {
        const std::vector<uint8_t> clip =
            sndtest::ReadFile(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3");
        std::vector<uint8_t> file;
        for (int i = 0; i < copies; ++i)
            file.insert(file.end(), clip.begin(), clip.end());
        return file;
    }

    std::wstring WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        EXPECT_FALSE(bytes.empty()) << "test files missing: run tools/refs/make_mp3_test_files.py";
        const std::wstring name = sndtest::Wide(path);
#ifdef VH_SND_HOST_FILES
        HostFileSet(name.c_str(), bytes.data(), bytes.size());
#else
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        m_written.push_back(path);
#endif
        return name;
    }

    static SndPlayParams Params(uint32_t flags = 0) {
        SndPlayParams params{};
        params.flags = SND_TYPE_MUSIC | SND_FLAG_NO_PLUGIN | flags;
        params.pitch = 1.0f;
        return params;
    }

    // Decode passes and frames of step ms until done() holds (files are
    // read asynchronously on Windows); false when it never does.
    template <class Done>
    bool Pump(Done done, uint32_t step = 1) {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            ISndDecodePass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(step);
        }
        return done();
    }
    // Until the current track plays.
    bool PumpToPlaying() {
        return Pump([] { return ISndMusicCount() && ISndMusicGet(0).state == SND_MUSIC_PLAYING; });
    }

    std::wstring m_file;
    std::vector<std::string> m_written;
};

// Three plays while the first still loads: the first is halted, the second
// never starts and the third plays. A track that plays when a new one comes
// fades over its own fade time.
TEST_F(SndMusicTest, ANewerTrackReplacesTheCurrentAndTheNewestWaitingOneWins) {
    HMusic first = SndMusicPlay(m_file.c_str(), Params());
    Frame(1);
    ASSERT_EQ(ISndMusicGet(0).state, SND_MUSIC_LOADING);
    HMusic second = SndMusicPlay(m_file.c_str(), Params());
    HMusic third = SndMusicPlay(m_file.c_str(), Params());
    EXPECT_EQ(ISndMusicCount(), 3u);
    const uint32_t halted = ISndMusicGet(0).state;
    EXPECT_TRUE(halted == SND_MUSIC_STOPPING || halted == SND_MUSIC_DONE) << halted;
    EXPECT_TRUE(Pump([&] { return !SndMusicIsPlaying(first); }));
    EXPECT_FALSE(SndMusicIsPlaying(second)) << "the second is dropped";
    EXPECT_TRUE(SndMusicIsPlaying(third));
    ASSERT_TRUE(PumpToPlaying());
    EXPECT_EQ(ISndMusicCount(), 1u);
    EXPECT_EQ(dev.Count("PlayBuffer"), 1u) << "only the third reached the device";
    const SndMusicInfo playing = ISndMusicGet(0);
    EXPECT_EQ(playing.params.flags & (SND_FLAG_STREAMING | SND_FLAG_CATEGORY),
              SND_FLAG_STREAMING | SND_FLAG_CATEGORY);
    EXPECT_EQ(playing.params.categoryKey, SND_CATEGORY_MUSIC);

    // A fourth replaces the playing third: its buffer fades over 1000 ms.
    const uint32_t fadesBefore = ISndDecodeFadeCount();
    HMusic fourth = SndMusicPlay(m_file.c_str(), Params());
    ASSERT_EQ(ISndDecodeFadeCount(), fadesBefore + 1);
    const SndFadeRecord fade = ISndDecodeFade(fadesBefore);
    EXPECT_EQ(fade.buffer, playing.buffer);
    EXPECT_EQ(fade.fadeMs, 1000u);
    EXPECT_TRUE(Pump([&] { return !SndMusicIsPlaying(third); }));
    EXPECT_TRUE(PumpToPlaying());
    EXPECT_TRUE(SndMusicIsPlaying(fourth));
    for (HMusic m : {first, second, third, fourth})
        HandleClose(m);
}

// A track played with SND_FLAG_QUEUE is not cut by a newer one: the newer
// one waits until the queued track ends by itself.
TEST_F(SndMusicTest, APlayBehindAQueuedTrackWaitsForItsEnd) {
    const std::wstring shortFile = WriteFile("sndmusic_short.mp3", TrackMp3(1));
    HMusic queued = SndMusicPlay(shortFile.c_str(), Params(SND_FLAG_QUEUE));
    ASSERT_TRUE(PumpToPlaying());
    HMusic next = SndMusicPlay(m_file.c_str(), Params());
    EXPECT_EQ(ISndMusicGet(0).state, SND_MUSIC_PLAYING) << "not halted";
    EXPECT_EQ(ISndDecodeFadeCount(), 0u);
    Frame(100);
    EXPECT_EQ(ISndMusicCount(), 2u) << "the newer one waits";
    EXPECT_EQ(ISndMusicGet(1).state, SND_MUSIC_OPEN);
    // The queued track plays to its end (the clock runs), then the next one.
    EXPECT_TRUE(Pump([&] { return !SndMusicIsPlaying(queued); }, 20));
    EXPECT_TRUE(SndMusicIsPlaying(next));
    EXPECT_TRUE(PumpToPlaying());
    EXPECT_EQ(dev.Count("PlayBuffer"), 2u);
    HandleClose(queued);
    HandleClose(next);
}

// SndMusicStopFade caps its time at 3500 ms; SndMusicStop uses the track's
// own 1000 ms. Both drop the waiting tracks.
TEST_F(SndMusicTest, StopsFadeTheCurrentTrackAndDropTheWaitingOnes) {
    struct Case {
        const char* what;
        bool withFade;
        uint32_t ms;
        uint32_t expected;
    };
    for (const Case c : {Case{"StopFade(5000)", true, 5000, 3500},
                         Case{"StopFade(200)", true, 200, 200},
                         Case{"Stop", false, 0, 1000}}) {
        SCOPED_TRACE(c.what);
        HMusic current = SndMusicPlay(m_file.c_str(), Params(SND_FLAG_QUEUE));
        ASSERT_TRUE(PumpToPlaying());
        HMusic waiting = SndMusicPlay(m_file.c_str(), Params());
        const SndDevBuffer* buffer = ISndMusicGet(0).buffer;
        const uint32_t fades = ISndDecodeFadeCount();
        if (c.withFade)
            SndMusicStopFade(c.ms);
        else
            SndMusicStop();
        EXPECT_FALSE(SndMusicIsPlaying(waiting));
        ASSERT_EQ(ISndDecodeFadeCount(), fades + 1);
        EXPECT_EQ(ISndDecodeFade(fades).buffer, buffer);
        EXPECT_EQ(ISndDecodeFade(fades).fadeMs, c.expected);
        EXPECT_TRUE(Pump([&] { return ISndMusicCount() == 0; }));
        EXPECT_FALSE(SndMusicIsPlaying(current));
        HandleClose(current);
        HandleClose(waiting);
    }
}

// Closing the last reference halts the track; a duplicate keeps it.
TEST_F(SndMusicTest, ClosingTheLastReferenceHaltsTheTrack) {
    HMusic music = SndMusicPlay(m_file.c_str(), Params());
    ASSERT_TRUE(PumpToPlaying());
    HMusic copy = HandleDuplicate(music);
    HandleClose(music);
    EXPECT_EQ(ISndMusicGet(0).state, SND_MUSIC_PLAYING);
    const uint32_t fades = ISndDecodeFadeCount();
    HandleClose(copy);
    EXPECT_EQ(ISndDecodeFadeCount(), fades + 1);
    EXPECT_NE(ISndMusicGet(0).state, SND_MUSIC_PLAYING);
    EXPECT_TRUE(Pump([] { return ISndMusicCount() == 0; }));
    EXPECT_TRUE(Pump([&] { return dev.LiveBuffers() == 0; }, 50)) << "the fade ends, the buffer goes";
}

// With the null device current a play makes only the handle.
TEST_F(SndMusicTest, TheNullDeviceMakesOnlyTheHandle) {
    SndShutdown();
    ASSERT_TRUE(SndIsOff());
    HMusic music = SndMusicPlay(m_file.c_str(), Params());
    EXPECT_NE(music, nullptr);
    EXPECT_FALSE(SndMusicIsPlaying(music));
    EXPECT_EQ(ISndMusicCount(), 0u);
    HandleClose(music);
}

// A missing file logs and ends its track; the next waiting track follows.
// An empty file and a sound script end theirs without a buffer.
TEST_F(SndMusicTest, TracksThatCannotPlayEndAndTheNextFollows) {
    const uint8_t script[] = {102, 102, 107, 98, 8, 2, 0, 0, 0, 1, 0, 0, 0, 10};
    const std::wstring scriptFile =
        WriteFile("sndmusic_cue.script", std::vector<uint8_t>(script, script + sizeof(script)));
    struct Case {
        std::wstring file;
        bool logs;
    };
    for (const Case& c : {Case{L"sndmusic_missing.mp3", true}, Case{scriptFile, false}}) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        vhtest::LogCapture log;
        HMusic bad = SndMusicPlay(c.file.c_str(), Params(SND_FLAG_QUEUE));
        HMusic next = SndMusicPlay(m_file.c_str(), Params());
        EXPECT_TRUE(Pump([&] { return !SndMusicIsPlaying(bad); }));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Music '" + c.file + L"' failed to open ("),
                  c.logs ? 1u : 0u);
        EXPECT_TRUE(PumpToPlaying());
        EXPECT_TRUE(SndMusicIsPlaying(next));
        SndMusicDestroyAll();
        HandleClose(bad);
        HandleClose(next);
    }
}

// The volume: SndMusicSetVolume and the music type's volume reach the
// playing buffer; a volume envelope steps only after more than 49 ms.
TEST_F(SndMusicTest, VolumesAndTheEnvelopeStep) {
    SndEnvelopes envelopes;
    envelopes.volume.AddKey(-3000, 0);
    envelopes.volume.AddKey(0, 1000);
    HMusic music = ISndMusicPlayEnveloped(m_file.c_str(), Params(SND_FLAG_VOLUME_ENV), &envelopes);
    ASSERT_TRUE(PumpToPlaying());
    const uint32_t id = dev.Get(ISndMusicGet(0).buffer).id;
    EXPECT_LE(dev.Get(ISndMusicGet(0).buffer).params.finalVolume, -2900);
    auto volumes = [&] {
        unsigned n = 0;
        for (const auto& call : dev.Calls())
            n += call.op == "SetVolume" && call.buffer == id;
        return n;
    };
    // Line the clock up with an envelope step, then count the steps.
    ASSERT_TRUE(Pump([&] { return volumes() > 0; }));
    const unsigned before = volumes();
    Frame(49);
    EXPECT_EQ(volumes(), before) << "49 ms: no step";
    Frame(1);
    EXPECT_EQ(volumes(), before + 1) << "50 ms: a step";
    for (int i = 0; i < 30; ++i)
        Frame(50);
    EXPECT_FALSE(ISndMusicGet(0).params.flags & SND_FLAG_VOLUME_ENV) << "cleared at its end";
    EXPECT_EQ(dev.Get(ISndMusicGet(0).buffer).volume, SndComputeVolume(ISndMusicGet(0).params));

    SndMusicSetVolume(music, 0.5f);
    EXPECT_EQ(ISndMusicGet(0).params.volume, SndVolumeToMillibels(0.5f));
    EXPECT_EQ(dev.Get(ISndMusicGet(0).buffer).volume, ISndMusicGet(0).params.finalVolume);
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.25f);
    EXPECT_EQ(dev.Get(ISndMusicGet(0).buffer).volume, SndComputeVolume(ISndMusicGet(0).params));
    HandleClose(music);
}

// The request for the plug-in: keyed values 2 and 3 follow their keys, the
// music cue of a script sets values 4 to 6 (as d, c, b).
TEST_F(SndMusicTest, TheRequestFollowsKeysAndScripts) {
    SndSetParamPair(17, 5);
    SndSetRequestParam(23);
    SndMusicSetRequestValues(4, 5, 6);
    int32_t values[6];
    ISndMusicGetRequest(values);
    EXPECT_EQ(std::vector<int32_t>(values, values + 6), (std::vector<int32_t>{1, 17, 23, 4, 5, 6}));
    SndSetParam(SND_KEY_PAIR_A, 99);
    ISndMusicGetRequest(values);
    EXPECT_EQ(values[1], 99);
    EXPECT_EQ(SndMusicGetMask(), 5);
}

}  // namespace

// ---------------------------------------------------------------------------
// A whole scenario on the mute device: the generated ambience script
// signals an environment, loops a 3-D wind, rings bells and starts the
// theme as music; a minute of updates with a moving listener; then the
// shut-down leaves no buffer, no cached byte and no started one-shot.

namespace {

uint32_t s_clock;
uint32_t s_sightQueries;

TEST(SndScenarioTest, AMinuteOfAmbienceOnTheMuteDeviceLeavesNothingBehind) {
    SndTestHooks hooks{};
    s_clock = 1000;
    s_sightQueries = 0;
    hooks.timeGetMs = [] { return s_clock; };
    hooks.decodeThreadStart = [] { return true; };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    SndSetMapQueries([] { return true; }, [](const float*, const float*, uint32_t, float* fraction,
                                             float) {
        *fraction = (++s_sightQueries & 1) ? 0.2f : 1.0f;
        return true;
    });
    SndSetTestHooks(&hooks);
    ISndReset();
    for (const char* name : {"wind", "bell"})
        ASSERT_TRUE(sndtest::RegisterWav(name)) << name;
    const std::vector<uint8_t> script = sndtest::ReadFile(sndtest::ContentPath("ambience.script"));
    ASSERT_FALSE(script.empty());
    ISndCacheSetScript(L"ambience.script", script.data(), (uint32_t)script.size());
    std::vector<uint8_t> theme;
    const std::vector<uint8_t> clip =
        sndtest::ReadFile(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3");
    ASSERT_FALSE(clip.empty());
    for (int i = 0; i < 8; ++i)
        theme.insert(theme.end(), clip.begin(), clip.end());
#ifdef VH_SND_HOST_FILES
    HostFileSet(L"theme.mp3", theme.data(), theme.size());
#else
    FILE* f = fopen("theme.mp3", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(theme.data(), 1, theme.size(), f);
    fclose(f);
#endif
    for (const char* file : {"categories.ini", "environments.ini"}) {
        const std::wstring path = sndtest::Wide(sndtest::ContentPath(file));
#ifdef VH_SND_HOST_FILES
        const std::vector<uint8_t> bytes = sndtest::ReadFile(sndtest::ContentPath(file));
        HostFileSet(path.c_str(), bytes.data(), bytes.size());
#endif
        ASSERT_TRUE(file[0] == 'c' ? SndLoadCategories(path.c_str())
                                   : SndLoadEnvironments(path.c_str()));
    }
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_EQ(SndGetDevice(), SndGetMuteDevice());
    ISndDecodeSetClock([] { return s_clock; });
    ISndDecodeStartWithoutThread();
    SndSetQuality(4);
    SndSetEax(true);
    SndSetRolloff(1.0f, 0.3f, 10.0f, 1000.0f);

    SndPlayParams params{};
    params.flags = SND_FLAG_3D;
    params.pitch = 1.0f;
    params.position[0] = 2000.0f;
    HSound ambience = ISndPlay(L"ambience.script", params, nullptr);
    // Files are read asynchronously on Windows: short steps until the music
    // has its buffer.
    for (int i = 0; i < 5000; ++i) {
        if (ISndMusicCount() && ISndMusicGet(0).state == SND_MUSIC_PLAYING)
            break;
        s_clock += 1;
        ISndDecodePass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SndUpdate();
    }
    bool musicPlayed = false, environmentSet = false;
    uint32_t mostVoiced = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        s_clock += 20;
        ISndDecodePass();
        const float angle = (float)frame * 0.002f;
        const float position[3] = {3000.0f * std::cos(angle), 3000.0f * std::sin(angle), 0};
        const float front[3] = {-std::sin(angle), std::cos(angle), 0};
        SndSetListener(position, front);
        SndUpdate();
        musicPlayed |= ISndMusicCount() && ISndMusicGet(0).state == SND_MUSIC_PLAYING;
        environmentSet |= ISndEnvironmentCurrent().roomEffect == ISndEnvironmentGet(1).roomEffect &&
                          ISndEnvironmentCurrent().decayTime == ISndEnvironmentGet(1).decayTime;
        mostVoiced = std::max(mostVoiced, (uint32_t)SndGetStat(0));
    }
    EXPECT_TRUE(musicPlayed);
    EXPECT_TRUE(environmentSet);
    EXPECT_GE(mostVoiced, 1u);
    EXPECT_GT(s_sightQueries, 0u);
    EXPECT_GT(ISndMuteGetBufferCount(), 0u);
    HandleClose(ambience);
    SndShutdown();
    EXPECT_EQ(ISndMuteGetBufferCount(), 0u) << "every buffer released";
    EXPECT_EQ(SndCacheGetBytes(), 0);
    EXPECT_TRUE(ISndCheckListEmpty());
    EXPECT_EQ(ISndMusicCount(), 0u);
    ISndDecodeSetClock(nullptr);
    ISndReset();
    ISndCacheClearSources();
    SndSetTestHooks(nullptr);
    SndSetMapQueries(nullptr, nullptr);
#ifndef VH_SND_HOST_FILES
    remove("theme.mp3");
#endif
}

}  // namespace
