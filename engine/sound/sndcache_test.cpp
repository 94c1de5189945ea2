// The sound file cache on the recording device: entries by name and buffer
// kind, one-shot plays, eviction under the byte limit, missing files, failed
// duplicates, device changes and shut-down.
#include <chrono>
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

// A script (tools/sndasm.py) that waits 300,000 ms and ends.
const uint8_t WAIT_SCRIPT[] = {102, 102, 107, 98, 8,   2,   0,   0, 0, 7,
                               0,   0,   0,   2,  224, 147, 4,   0, 11, 10};

class SndCacheTest : public SoundEnv {
public:
    // A silent file of bytes bytes (16-bit mono).
    static void RegisterSilence(const wchar_t* name, uint32_t bytes) {
        const std::vector<uint8_t> pcm(bytes, 0);
        ISndStandInSetPcm(name, SndMakePcmFormat(1, 22050), pcm.data(), bytes);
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
        EXPECT_EQ(ISndStandInEntryCount(), c.entries) << c.second << c.secondIs3d;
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
    ASSERT_EQ(ISndStandInCachedBuffers(), 1u);
    dev.duplicateFails = true;
    HSound second = Play(L"wind", SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    EXPECT_EQ(Instance(second), nullptr);
    EXPECT_EQ(ISndStandInCachedBuffers(), 0u);
    EXPECT_EQ(SndCacheGetBytes(), 0);
    // Only the first sound's duplicate is still alive.
    EXPECT_EQ(dev.LiveBuffers(), 1u + ISndDecodeFadeCount());
    dev.duplicateFails = false;
    HandleClose(first);
    HandleClose(second);
}

// A device change flushes the audio entries and keeps the scripts'.
TEST_F(SndCacheTest, DeviceChangeKeepsScripts) {
    ISndStandInSetScript(L"hold.script", WAIT_SCRIPT, sizeof(WAIT_SCRIPT));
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
    EXPECT_EQ(ISndStandInEntryCount(), 0u);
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
// then the sound runs the script and the file's bytes count in the cache.
TEST_F(SndCacheTest, FilesFromDisk) {
    const std::vector<uint8_t> script(WAIT_SCRIPT, WAIT_SCRIPT + sizeof(WAIT_SCRIPT));
    const struct {
        const char* path;
        const std::vector<uint8_t>* bytes;
        bool runs;
    } cases[] = {
        {"sndcache_hold.script", &script, true},
    };
    for (const auto& c : cases) {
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
            EXPECT_EQ(SndCacheGetBytes(), (int32_t)c.bytes->size());
        }
        HandleClose(sound);
        Frame(10);
#ifndef VH_SND_HOST_FILES
        remove(c.path);
#endif
    }
}

}  // namespace
