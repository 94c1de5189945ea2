// The sound system's per-frame step: SndUpdate on the mute device with 256
// sounds in play, 100 of them managed 3-D loops that move every frame, and
// the voice pass alone; beside a plain sort of the same 100 records by
// category and squared distance, in one run. The categories come from the
// generated content when VH_BENCH_SND names a folder that
// tools/content/gen_snd_content.py filled; else every sound is in the default
// category.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndsound_int.h"

namespace {

uint32_t s_clock;

constexpr unsigned MANAGED = 100;
constexpr unsigned TWO_D = 156;
constexpr uint32_t FRAME_MS = 16;

struct Record {
    uint32_t key;
    float distanceSq;
    CSoundImp* sound;
};

}  // namespace

BENCH(SndUpdate) {
    static SndTestHooks hooks{};
    hooks.timeGetMs = [] { return s_clock; };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    SndSetTestHooks(&hooks);
    s_clock = 1000;
    const char* folder = getenv("VH_BENCH_SND");
    const std::string categories = folder ? std::string(folder) + "/categories.ini" : std::string();
    const std::wstring path(categories.begin(), categories.end());
    const bool loaded = folder && SndLoadCategories(path.c_str());
    if (!loaded)
        printf("SndUpdate  VH_BENCH_SND names no folder of tools/content/gen_snd_content.py: one category\n");
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);
    SndSetRolloff(1.0f, 0.3f, 1.0f, 1000.0f);

    // One second of mono 22,050 Hz PCM, looped.
    const SndWaveFormat format = SndMakePcmFormat(1, 22050);
    std::vector<uint8_t> pcm(44100);
    ISndCacheSetPcm(L"loop", format, pcm.data(), (uint32_t)pcm.size());
    SndCategory* fallback = SndGetDefaultCategory();
    fallback->minSounds = fallback->maxSounds = fallback->limit = 400;

    static const char* const names[] = {"footstp", "creatur", "ambient", "spell", "weather"};
    std::vector<HSound> sounds;
    for (unsigned i = 0; i < TWO_D; ++i) {
        SndPlayParams params{};
        params.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING;
        params.pitch = 1.0f;
        sounds.push_back(ISndPlay(L"loop", params, nullptr));
    }
    std::vector<HSound> managed;
    for (unsigned i = 0; i < MANAGED; ++i) {
        SndPlayParams params{};
        params.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_MOVABLE;
        params.pitch = 1.0f;
        if (loaded) {
            params.flags |= SND_FLAG_CATEGORY;
            params.categoryKey = SndNameKey(names[i % 5]);
        }
        params.position[0] = (float)(i * 13 % 1600) - 800.0f;
        params.position[1] = (float)(i * 29 % 1600) - 800.0f;
        managed.push_back(ISndPlay(L"loop", params, nullptr));
    }
    const float listener[3] = {0, 0, 0}, front[3] = {0, 1, 0};
    unsigned frame = 0;
    auto update = [&] {
        ++frame;
        s_clock += FRAME_MS;
        for (unsigned i = 0; i < MANAGED; ++i) {
            // Circles of 200 to 1,190 units: they cross the audible range.
            const float radius = 200.0f + (float)(i * 10);
            const float angle = (float)(frame + i * 7) * 0.05f;
            const float point[3] = {radius * std::cos(angle), radius * std::sin(angle), 0};
            SndSetPosition(managed[i], point);
        }
        SndSetListener(listener, front);
        BenchKeep(SndUpdate());
    };
    for (int i = 0; i < 20; ++i)
        update();
    auto allPlay = [&] {
        unsigned live = 0;
        for (HSound sound : sounds)
            live += SndIsPlaying(sound);
        for (HSound sound : managed)
            live += SndIsPlaying(sound);
        return live == TWO_D + MANAGED && ISndVoiceQueueCount() <= SND_MAX_QUEUED;
    };
    BenchMeasure("SndUpdate 256 sounds, 100 moving 3-D loops",
                 BenchPerItem("us/update", 1, 1e6), update, allPlay);

    // The voice pass alone, and a plain sort of the same records.
    std::vector<Record> records;
    for (CSoundImp* sound = ISndManagedFirst(); sound; sound = ISndManagedNext(sound))
        records.push_back({sound->m_category->key, sound->m_distanceSq, sound});
    std::vector<Record> sorted;
    auto byKey = [](const Record& a, const Record& b) {
        return a.key != b.key ? a.key < b.key : a.distanceSq < b.distanceSq;
    };
    BenchCompare("SndAllocateVoices, 100 managed loops", "std::sort of 100 records",
                 BenchPerItem("us/pass", 1, 1e6), [] { SndAllocateVoices(); },
                 [&] {
                     sorted = records;
                     std::sort(sorted.begin(), sorted.end(), byKey);
                     BenchKeep(sorted);
                 },
                 [&] { return sorted.size() == MANAGED && allPlay(); });

    for (HSound sound : sounds)
        HandleClose(sound);
    for (HSound sound : managed)
        HandleClose(sound);
    SndShutdown();
    SndSetTestHooks(nullptr);
}
