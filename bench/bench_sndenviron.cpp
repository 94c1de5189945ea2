// The sound system's per-frame step with reverb and occlusion: SndUpdate on
// the mute device with 256 voiced 3-D sounds around a moving listener, the
// map's sight query answered by a counting fake, beside the same update with
// the reverb switch off, in one run; and the sight queries per update.
#include <cmath>
#include <vector>

#include "bench/bench.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndsound_int.h"

namespace {

uint32_t s_clock;
uint64_t s_queries;
constexpr unsigned SOUNDS = 256;
constexpr uint32_t FRAME_MS = 16;

}  // namespace

BENCH(SndUpdateOcclusion) {
    static SndTestHooks hooks{};
    hooks.timeGetMs = [] { return s_clock; };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    SndSetMapQueries([] { return true; },
                     [](const float*, const float* to, uint32_t, float* fraction, float) {
                         ++s_queries;
                         *fraction = ((int)to[0] & 1) ? 0.2f : 1.0f;
                         return true;
                     });
    SndSetTestHooks(&hooks);
    s_clock = 1000;
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);
    SndSetQuality(4);
    SndSetRolloff(1.0f, 0.3f, 10.0f, 1000.0f);

    // One second of silent mono 8 kHz PCM, repeated by timed sounds that
    // outlast the run (3-D loops would be placed by the voice pass).
    const SndWaveFormat format = SndMakePcmFormat(1, 8000);
    std::vector<uint8_t> pcm(8000 * 2);
    ISndCacheSetPcm(L"long", format, pcm.data(), (uint32_t)pcm.size());
    SndCategory* fallback = SndGetDefaultCategory();
    fallback->minSounds = fallback->maxSounds = fallback->limit = 400;
    std::vector<HSound> sounds;
    for (unsigned i = 0; i < SOUNDS; ++i) {
        SndPlayParams params{};
        params.flags = SND_TYPE_EFFECT | SND_FLAG_3D | SND_FLAG_TIMED;
        params.pitch = 1.0f;
        params.durationMs = 0x7FFFFFFF;
        const float radius = 300.0f + (float)(i * 37 % 4700);
        const float angle = (float)i * 0.7f;
        params.position[0] = std::floor(radius * std::cos(angle));
        params.position[1] = std::floor(radius * std::sin(angle));
        sounds.push_back(ISndPlay(L"long", params, nullptr));
    }
    unsigned frame = 0;
    auto step = [&] {
        ++frame;
        s_clock += FRAME_MS;
        const float angle = (float)frame * 0.01f;
        const float listener[3] = {200.0f * std::cos(angle), 200.0f * std::sin(angle), 0};
        const float front[3] = {-std::sin(angle), std::cos(angle), 0};
        SndSetListener(listener, front);
        BenchKeep(SndUpdate());
    };
    unsigned onUpdates = 0;
    uint64_t onQueries = 0;
    auto withReverb = [&] {
        if (!SndGetEax())
            SndSetEax(true);
        const uint64_t before = s_queries;
        step();
        onQueries += s_queries - before;
        ++onUpdates;
    };
    auto withoutReverb = [&] {
        if (SndGetEax())
            SndSetEax(false);
        step();
    };
    for (int i = 0; i < 20; ++i)
        withReverb();
    auto allVoiced = [&] {
        unsigned live = 0;
        for (HSound sound : sounds)
            live += SndIsPlaying(sound);
        return live == SOUNDS && SndGetStat(0) == (int32_t)SOUNDS;
    };
    const uint64_t queriesBeforeRun = onQueries;
    const unsigned updatesBeforeRun = onUpdates;
    BenchCompare("SndUpdate 256 voiced 3-D sounds, reverb and occlusion on",
                 "the same update, reverb off", BenchPerItem("us/update", 1, 1e6), withReverb,
                 withoutReverb, allVoiced);
    const double perUpdate = (double)(onQueries - queriesBeforeRun) /
                             (double)(onUpdates - updatesBeforeRun);
    // Every sound's first check came in the warm-up: after it at most three
    // per update.
    BenchReportChecked("SndUpdate sight queries per update, 256 sounds, reverb on", perUpdate,
                       "queries", perUpdate > 0.0 && perUpdate <= 3.0);

    for (HSound sound : sounds)
        HandleClose(sound);
    SndShutdown();
    ISndCacheClearSources();
    SndSetTestHooks(nullptr);
    SndSetMapQueries(nullptr, nullptr);
}
