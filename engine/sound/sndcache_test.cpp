// The sound file cache on the recording device: entries by name and buffer
// kind, one-shot plays, eviction under the byte limit, missing files, failed
// duplicates, device changes and shut-down.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/sndtestenv.h"
#include "testsupport/logcapture.h"

namespace {

using sndtest::SoundEnv;

// A script (tools/lib/sndasm.py) that waits 300,000 ms and ends.
const uint8_t WAIT_SCRIPT[] = {102, 102, 107, 98, 8,   2,   0,   0, 0, 7,
                               0,   0,   0,   2,  224, 147, 4,   0, 11, 10};

class SndCacheTest : public SoundEnv {
public:
    // A silent file of bytes bytes (16-bit mono).
    static void RegisterSilence(const wchar_t* name, uint32_t bytes) {
        const std::vector<uint8_t> pcm(bytes, 0);
        ISndCacheSetPcm(name, SndMakePcmFormat(1, 22050), pcm.data(), bytes);
    }
};

// Entries are keyed by the name without letter case and by the buffer kind.
TEST_F(SndCacheTest, EntriesByNameAndBufferKind) {
    const float at[3] = {1, 0, 0};
    const struct {
        const wchar_t* second;
        bool secondIs3d;
        unsigned entries;
        unsigned created;  // device buffers made from the file
    } cases[] = {
        {L"step", false, 1, 1},
        {L"STEP", false, 1, 1},
        {L"Step", true, 2, 2},
        {L"step", true, 2, 2},
    };
    for (const auto& c : cases) {
        Restart();
        HSound first = Play(L"step", SND_TYPE_EFFECT);
        HSound second = Play(c.second, SND_TYPE_EFFECT, c.secondIs3d ? at : nullptr);
        EXPECT_NE(Instance(first), nullptr);
        EXPECT_NE(Instance(second), nullptr);
        EXPECT_EQ(ISndCacheEntryCount(), c.entries) << c.second << c.secondIs3d;
        EXPECT_EQ(dev.Count("CreateSound"), c.created) << c.second << c.secondIs3d;
        EXPECT_EQ(dev.Count("DuplicateBuffer"), 2u);
        HandleClose(first);
        HandleClose(second);
    }
}

// A play with SND_FLAG_ONCE makes no sound while one of the file lives.
TEST_F(SndCacheTest, OnceWhileTheFileStillPlays) {
    HSound first = Play(L"bell", SND_TYPE_EFFECT);
    ASSERT_NE(Instance(first), nullptr);
    HSound once = Play(L"BELL", SND_TYPE_EFFECT | SND_FLAG_ONCE);
    EXPECT_EQ(Instance(once), nullptr);
    EXPECT_EQ(dev.Count("DuplicateBuffer"), 1u);
    HandleClose(once);
    SndStop(first, 0);
    Frame(10);
    HSound again = Play(L"bell", SND_TYPE_EFFECT | SND_FLAG_ONCE);
    EXPECT_NE(Instance(again), nullptr);
    HandleClose(first);
    HandleClose(again);
}

// Unplayed entries stay below the limit; above it the entry emptied first
// goes first, whatever the order the entries were made in.
TEST_F(SndCacheTest, EvictionByLeastRecentUse) {
    IOsSetPhysicalMemoryMiB(512);
    Restart();
    ASSERT_EQ(SndCacheGetLimit(), 64 << 20);
    constexpr uint32_t MB8 = 8u << 20;
    const wchar_t* names[] = {L"big0", L"big1", L"big2", L"big3", L"big4",
                              L"big5", L"big6", L"big7", L"big8"};
    for (const wchar_t* name : names)
        RegisterSilence(name, MB8);
    const int32_t base = SndCacheGetBytes();

    // 40 MB: made in order 0..4, emptied in order 4..0.
    HSound sounds[5];
    for (int i = 0; i < 5; ++i)
        sounds[i] = Play(names[i], SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    for (int i = 4; i >= 0; --i) {
        SndStop(sounds[i], 0);
        HandleClose(sounds[i]);
        Frame(10);
    }
    Frame(10);
    EXPECT_EQ(SndCacheGetBytes() - base, (int32_t)(5 * MB8));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ISndCacheHasEntry(names[i], 0)) << i;

    // Four more make 72 MB: the entries emptied first (4, then 3) go until
    // the bytes are below 64 MB.
    for (int i = 5; i < 9; ++i) {
        HSound sound = Play(names[i], SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
        SndStop(sound, 0);
        HandleClose(sound);
        Frame(10);
    }
    const bool expected[9] = {true, true, true, false, false, true, true, true, true};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ISndCacheHasEntry(names[i], 0), expected[i]) << i;
    EXPECT_LT(SndCacheGetBytes(), 64 << 20);
    IOsSetPhysicalMemoryMiB(0);
}

// A missing file logs once, when its entry is made; every sound played on it
// is deleted.
TEST_F(SndCacheTest, MissingFileLogsOnce) {
    struct Case {
        const wchar_t* name;
        const wchar_t* line;
    };
    std::vector<Case> cases = {{L"no such sound.wav", L"Sound 'no such sound.wav' not found"}};
#ifndef VH_SND_HOST_FILES
    // The native build's file layer names files by path only.
    wchar_t idPath[3];
    ASSERT_TRUE(FileIdToPath(0x325af, idPath));
    cases.push_back({idPath, L"Sound '0x0325af' not found"});
#endif
    for (const auto& c : cases) {
        vhtest::LogCapture log;
        for (int i = 0; i < 3; ++i) {
            HSound sound = Play(c.name, SND_TYPE_EFFECT);
            EXPECT_EQ(Instance(sound), nullptr);
            HandleClose(sound);
            Frame(10);
        }
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), 1u) << c.line;
        EXPECT_EQ(dev.Count("CreateSound"), 0u);
    }
}

// A failed duplicate drops the cached buffer and its bytes; the sound that
// asked does not start.
TEST_F(SndCacheTest, FailedDuplicateDropsTheCachedBuffer) {
    HSound first = Play(L"wind", SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    ASSERT_NE(Instance(first), nullptr);
    const int32_t withWind = SndCacheGetBytes();
    ASSERT_GT(withWind, 0);
    ASSERT_EQ(ISndCacheCachedBuffers(), 1u);
    dev.duplicateFails = true;
    HSound second = Play(L"wind", SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    EXPECT_EQ(Instance(second), nullptr);
    EXPECT_EQ(ISndCacheCachedBuffers(), 0u);
    EXPECT_EQ(SndCacheGetBytes(), 0);
    // Only the first sound's duplicate is still alive.
    EXPECT_EQ(dev.LiveBuffers(), 1u + ISndDecodeFadeCount());
    dev.duplicateFails = false;
    HandleClose(first);
    HandleClose(second);
}

// A device change flushes the audio entries and keeps the scripts'.
TEST_F(SndCacheTest, DeviceChangeKeepsScripts) {
    ISndCacheSetScript(L"hold.script", WAIT_SCRIPT, sizeof(WAIT_SCRIPT));
    HSound step = Play(L"step", SND_TYPE_EFFECT);
    HSound script = Play(L"hold.script", 0);
    Frame(10);
    ASSERT_TRUE(ISndCacheHasEntry(L"hold.script", 0));
    ASSERT_TRUE(ISndCacheHasEntry(L"step", 0));
    vhtest::CRecordingSndDevice hardware{"Hardware Device"};
    hooks.dsDevice = &hardware;
    SndSetHardware3d(true);
    ASSERT_EQ(SndGetDevice(), &hardware);
    Frame(10);
    EXPECT_TRUE(ISndCacheHasEntry(L"hold.script", 0));
    EXPECT_FALSE(ISndCacheHasEntry(L"step", 0));
    EXPECT_EQ(SndCacheGetBytes(), (int32_t)sizeof(WAIT_SCRIPT));
    HandleClose(step);
    HandleClose(script);
    // Shut-down leaves no entry and no bytes.
    ISndReset();
    EXPECT_EQ(ISndCacheEntryCount(), 0u);
    EXPECT_EQ(SndCacheGetBytes(), 0);
}

// A one-shot effect skipped while its type is silent does not play; a later
// play of the file reads it again and plays.
TEST_F(SndCacheTest, SkippedOneShotThenPlays) {
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.0f);
    Frame(10);
    HSound skipped = Play(L"click", SND_TYPE_EFFECT);
    EXPECT_EQ(Instance(skipped), nullptr);
    EXPECT_EQ(dev.Count("CreateSound"), 0u);
    HandleClose(skipped);
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    Frame(10);
    HSound later = Play(L"click", SND_TYPE_EFFECT);
    EXPECT_NE(Instance(later), nullptr);
    EXPECT_NE(BufferId(later), 0u);
    EXPECT_EQ(dev.Count("CreateSound"), 1u);
    HandleClose(later);
}

// A script file read from disk: the entry waits for the asynchronous read,
// then the sound runs the script and the file's bytes count in the cache. A
// script file cut short and an empty file are invalid entries: their sounds
// are deleted, the script with a log line.
TEST_F(SndCacheTest, FilesFromDisk) {
    const std::vector<uint8_t> script(WAIT_SCRIPT, WAIT_SCRIPT + sizeof(WAIT_SCRIPT));
    const std::vector<uint8_t> cut(WAIT_SCRIPT, WAIT_SCRIPT + 16);
    const std::vector<uint8_t> empty;
    const struct {
        const char* path;
        const std::vector<uint8_t>* bytes;
        bool runs;
        const wchar_t* log;
    } cases[] = {
        {"sndcache_hold.script", &script, true, nullptr},
        {"sndcache_cut.script", &cut, false, L"Sound script 'sndcache_cut.script'"},
        {"sndcache_empty.wav", &empty, false, nullptr},
    };
    for (const auto& c : cases) {
        vhtest::LogCapture log;
        const int32_t before = SndCacheGetBytes();
        const std::wstring path = sndtest::Wide(c.path);
#ifdef VH_SND_HOST_FILES
        HostFileSet(path.c_str(), c.bytes->data(), c.bytes->size());
#else
        FILE* f = fopen(c.path, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes->data(), 1, c.bytes->size(), f);
        fclose(f);
#endif
        HSound sound = Play(path.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
        // The read is asynchronous: the entry waits for it in the pending list.
        for (int i = 0; i < 5000 && Instance(sound) && !Instance(sound)->m_context; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(1);
        }
        EXPECT_EQ(Instance(sound) != nullptr, c.runs) << c.path;
        if (c.runs) {
            EXPECT_NE(Instance(sound)->m_context, nullptr);
            EXPECT_EQ(SndScriptsGetWaiting(), 1u);
            EXPECT_EQ(SndCacheGetBytes() - before, (int32_t)c.bytes->size());
        } else {
            EXPECT_EQ(SndCacheGetBytes(), before);
            EXPECT_EQ(dev.Count("CreateSound"), 0u);
        }
        if (c.log) {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.log), 1u) << c.path;
        }
        HandleClose(sound);
        Frame(10);
#ifndef VH_SND_HOST_FILES
        remove(c.path);
#endif
    }
}

// ---------------------------------------------------------------------------
// MP3 files read from disk (the native build's file layer holds them in
// memory) and decoded by the decode thread's tasks; the thread does not run:
// the test runs its passes.

class SndCacheMp3Test : public SndCacheTest {
public:
    void SetUp() override {
        SndCacheTest::SetUp();
        ISndDecodeSetClock([] { return SoundEnv::s_now; });
        ISndDecodeStartWithoutThread();
    }
    void TearDown() override {
        SndCacheTest::TearDown();
        ISndDecodeSetClock(nullptr);
        IOsSetPhysicalMemoryMiB(0);
#ifndef VH_SND_HOST_FILES
        for (const std::string& path : m_written)
            remove(path.c_str());
#endif
    }

    static std::vector<uint8_t> Mp3Data(const char* name) {
        return sndtest::ReadFile(std::string(VH_MP3_DATA) + "/" + name);
    }
    // The 16-bit PCM that mpg123 made of a test file.
    static std::vector<int16_t> Reference(const char* name) {
        const std::vector<uint8_t> bytes =
            sndtest::ReadFile(std::string(VH_MP3_DATA) + "/" + name + ".mpg123.pcm");
        std::vector<int16_t> pcm(bytes.size() / 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return pcm;
    }

    // Writes a file where FileHandleOpen finds it under the returned name.
    std::wstring WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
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

    // Decode passes and frames until done() holds (files are read
    // asynchronously on Windows); false when it never does.
    template <class Done>
    bool Pump(Done done) {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            ISndDecodePass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(1);
        }
        return done();
    }

    // Passes and reaping until no decode task is left (at most a few
    // rounds): orphaned tasks end at their next pass.
    uint32_t DrainTasks() {
        for (int i = 0; i < 5 && ISndDecodeTaskCount(); ++i) {
            ISndDecodePass();
            Frame(200);
        }
        return ISndDecodeTaskCount();
    }

    // A file above the streaming threshold: copies of one MP3 file one after
    // another are one longer stream of frames.
    static std::vector<uint8_t> LongMp3() {
        const std::vector<uint8_t> clip = Mp3Data("m1_44k_js128.mp3");
        std::vector<uint8_t> file;
        while (!clip.empty() && file.size() <= 0x40000)
            file.insert(file.end(), clip.begin(), clip.end());
        return file;
    }

    // Stops and closes a streaming sound: no streaming voice, no task and no
    // device buffer is left.
    void StopLeavingNothing(HSound sound) {
        SndStop(sound, 0);
        HandleClose(sound);
        Frame(10);
        EXPECT_EQ(SndGetStat(1), 0);
        EXPECT_EQ(DrainTasks(), 0u) << "a stream task outlives its sound";
        EXPECT_EQ(dev.LiveBuffers(), 0u);
    }

    std::vector<std::string> m_written;
};

// A compressed file is decoded once by a static task: the entry's buffer
// holds what mpg123 decodes of the file, each sound plays a duplicate of it
// and the cache counts its bytes.
TEST_F(SndCacheMp3Test, CompressedFilesDecodeOnceIntoTheCachedBuffer) {
    const struct {
        const char* name;
        uint32_t flags;
        uint16_t channels;
        uint32_t rate;
    } cases[] = {
        {"m1_44k_js128", SND_TYPE_EFFECT, 2, 44100},
        {"m25_8k_mono", SND_TYPE_BACKGROUND | SND_FLAG_LOOPING, 1, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> mp3 = Mp3Data((std::string(c.name) + ".mp3").c_str());
        const std::vector<int16_t> expected = Reference(c.name);
        ASSERT_FALSE(mp3.empty()) << "test files missing: run tools/refs/make_mp3_test_files.py";
        ASSERT_FALSE(expected.empty());
        const std::wstring name = WriteFile(std::string("sndcache_") + c.name + ".mp3", mp3);
        const int32_t before = SndCacheGetBytes();
        const unsigned entries = ISndCacheEntryCount();
        HSound first = Play(name.c_str(), c.flags);
        HSound second = Play(name.c_str(), c.flags);
        ASSERT_TRUE(Pump([&] {
            return Instance(first) && Instance(first)->m_buffer && Instance(second) &&
                   Instance(second)->m_buffer;
        }));
        EXPECT_EQ(dev.Count("CreateSound"), 1u);
        EXPECT_EQ(dev.Count("DuplicateBuffer"), 2u);
        EXPECT_EQ(ISndCacheEntryCount(), entries + 1);
        const auto voice = dev.Get(Instance(first)->m_buffer);
        ASSERT_NE(voice.duplicateOf, 0u);
        const auto cached = dev.GetById(voice.duplicateOf);
        EXPECT_EQ(cached.format.channels, c.channels);
        EXPECT_EQ(cached.format.samplesPerSec, c.rate);
        EXPECT_EQ(cached.flags & SND_FLAG_STREAMING, 0u);
        ASSERT_EQ(cached.pcm->size(), expected.size() * 2);
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const int16_t got = (int16_t)((*cached.pcm)[2 * i] | (*cached.pcm)[2 * i + 1] << 8);
            worst = std::max(worst, abs(got - expected[i]));
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(SndCacheGetBytes() - before, (int32_t)(expected.size() * 2));
        // The static task is gone once reaped.
        EXPECT_EQ(DrainTasks(), 0u);
        SndStopAll(0);
        HandleClose(first);
        HandleClose(second);
        Frame(10);
        dev.ClearCalls();
    }
}

// A file above the threshold streams: each sound has its own stream task
// filling its ring while the sound lives. A stream that gives no buffer
// makes the entry invalid. Whichever way a sound ends (playing, still
// opening, or refused), its stream task ends and nothing is left behind.
TEST_F(SndCacheMp3Test, StreamTasksEndWithTheirSounds) {
    const std::vector<uint8_t> longMp3 = LongMp3();
    ASSERT_GT(longMp3.size(), 0x40000u);
    const std::vector<uint8_t> notMp3(0x48000, 0);
    const struct {
        const char* name;
        const std::vector<uint8_t>* file;
        bool waitForOpen;  // stop the sound once its stream has opened
        bool plays;
    } cases[] = {
        {"a long MP3 stopped while it plays", &longMp3, true, true},
        {"a long MP3 stopped while its stream opens", &longMp3, false, true},
        {"no MP3 frames", &notMp3, true, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::wstring name =
            WriteFile("sndcache_stream" + std::to_string(i) + ".mp3", *c.file);
        HSound sound = Play(name.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
        ASSERT_TRUE(Pump([&] { return !Instance(sound) || Instance(sound)->m_streamTask; }));
        if (c.waitForOpen) {
            ASSERT_TRUE(Pump([&] { return !Instance(sound) || Instance(sound)->m_buffer; }));
            EXPECT_EQ(Instance(sound) != nullptr, c.plays);
        }
        if (c.plays && c.waitForOpen) {
            const auto ring = dev.Get(Instance(sound)->m_buffer);
            EXPECT_NE(ring.flags & SND_FLAG_STREAMING, 0u);
            EXPECT_TRUE(ring.played);
            EXPECT_EQ(SndGetStat(1), 1);
            // The stream refills the ring as it plays.
            const size_t writes = ring.writes.size();
            for (int f = 0; f < 4; ++f) {
                Frame(500);
                ISndDecodePass();
            }
            EXPECT_GT(dev.Get(Instance(sound)->m_buffer).writes.size(), writes);
        }
        if (!c.plays) {
            // The entry is invalid: a later play ends at once, no task made.
            EXPECT_EQ(DrainTasks(), 0u);
            HSound again = Play(name.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
            EXPECT_EQ(Instance(again), nullptr);
            EXPECT_EQ(ISndDecodeTaskCount(), 0u);
            HandleClose(again);
        }
        StopLeavingNothing(sound);
        dev.ClearCalls();
    }
}

// A 3-D loop on a streaming file plays its ring while in range and is lost
// out of range. When its stream ended meanwhile (the device refused the
// ring, as a lost DirectSound buffer does), back in range it streams the
// file again from its start and plays, as a loop must.
TEST_F(SndCacheMp3Test, AStreamingThreeDLoopPlaysAgainBackInRange) {
    const std::vector<uint8_t> clip = Mp3Data("m25_8k_mono.mp3");
    ASSERT_FALSE(clip.empty());
    std::vector<uint8_t> file;
    while (file.size() <= 0x40000)
        file.insert(file.end(), clip.begin(), clip.end());
    const std::wstring name = WriteFile("sndcache_stream3d.mp3", file);
    const float nearPoint[3] = {100, 0, 0};
    const float farPoint[3] = {5000, 0, 0};
    HSound sound = Play(name.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_MOVABLE, nearPoint);
    const auto playing = [&] {
        return Instance(sound) && !Instance(sound)->IsLost() && Instance(sound)->m_buffer &&
               dev.Get(Instance(sound)->m_buffer).playing;
    };
    ASSERT_TRUE(Pump(playing)) << "a 3-D streaming loop in range plays";
    const uint32_t first = BufferId(sound);
    EXPECT_NE(dev.GetById(first).flags & SND_FLAG_STREAMING, 0u);
    EXPECT_EQ(SndGetStat(1), 1);

    // Out of range: lost. The ring cannot be refilled, so the stream ends.
    ASSERT_TRUE(SndSetPosition(sound, farPoint));
    Frame(100);
    ASSERT_NE(Instance(sound), nullptr);
    EXPECT_TRUE(Instance(sound)->IsLost());
    dev.lockFails = true;
    for (int i = 0; i < 6; ++i) {
        Frame(500);
        ISndDecodePass();
    }
    dev.lockFails = false;
    EXPECT_TRUE(SndIsPlaying(sound)) << "lost, not ended";

    // Back in range: a new stream from the start of the file.
    ASSERT_TRUE(SndSetPosition(sound, nearPoint));
    ASSERT_TRUE(Pump([&] { return playing() && BufferId(sound) != first; }))
        << "back in range the loop plays again";
    const auto ring = dev.Get(Instance(sound)->m_buffer);
    EXPECT_TRUE(ring.played);
    EXPECT_NE(ring.flags & SND_FLAG_STREAMING, 0u);
    EXPECT_EQ(SndGetStat(1), 1) << "one streaming voice";
    // It streams: the ring is refilled as it plays.
    const size_t writes = ring.writes.size();
    for (int f = 0; f < 4; ++f) {
        Frame(500);
        ISndDecodePass();
    }
    EXPECT_GT(dev.Get(Instance(sound)->m_buffer).writes.size(), writes);
    EXPECT_EQ(dev.GetById(first).refs, 0) << "the ended ring is released with its task";
    StopLeavingNothing(sound);
}

// A stream task whose sound is gone still reads the file's data at its next
// pass. The entry, now unplayed, can be evicted before that pass: the data
// stays locked (and the file open) until the task is deleted.
TEST_F(SndCacheMp3Test, AnEvictedStreamingEntryKeepsItsDataForTheTask) {
    IOsSetPhysicalMemoryMiB(256);
    SndCacheSetLimit();
    ASSERT_EQ(SndCacheGetLimit(), 16 << 20);
    RegisterSilence(L"filler", 16u << 20);
    const std::wstring name = WriteFile("sndcache_evicted.mp3", LongMp3());
    HSound sound = Play(name.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    ASSERT_TRUE(Pump([&] { return Instance(sound) && Instance(sound)->m_buffer; }));
    const uint32_t ringId = BufferId(sound);
    Frame(500);
    ISndDecodePass();
    SndStop(sound, 0);
    HandleClose(sound);
    Frame(10);
    ASSERT_EQ(ISndDecodeTaskCount(), 1u) << "the stream task runs until its next pass";

    // 16 MB of unplayed data reach the limit: the streaming entry, emptied
    // first, goes first.
    HSound filler = Play(L"filler", SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    ASSERT_NE(Instance(filler), nullptr);
    SndStop(filler, 0);
    HandleClose(filler);
    Frame(10);
    ASSERT_FALSE(ISndCacheHasEntry(name.c_str(), 0));
#ifndef VH_SND_HOST_FILES
    uint32_t error = 0;
    EXPECT_FALSE(FileDeletePath(name.c_str(), &error)) << "the task's data was unlocked";
#endif

    // The ring plays on until the task's pass: it refills from the data.
    const size_t writes = dev.GetById(ringId).writes.size();
    dev.Advance(1000);
    ISndDecodePass();
    EXPECT_GT(dev.GetById(ringId).writes.size(), writes);
    EXPECT_EQ(DrainTasks(), 0u);
    EXPECT_EQ(dev.LiveBuffers(), 0u);
#ifndef VH_SND_HOST_FILES
    // With the task the file is closed.
    EXPECT_TRUE(FileDeletePath(name.c_str(), &error)) << error;
#endif
}

}  // namespace
