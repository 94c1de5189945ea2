// The sound file cache's lookup: 5,000 cached names found by name and
// buffer kind (letter case folded), beside std::unordered_map with
// case-folded keys over the same names, in one run.
#include <cwctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndsound_int.h"

namespace {

uint32_t s_cacheClock;
constexpr unsigned NAMES = 5000;

std::wstring Folded(const std::wstring& name) {
    std::wstring folded = name;
    for (wchar_t& c : folded)
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - L'a' + L'A');
    return folded;
}

}  // namespace

BENCH(SndCacheLookup) {
    static SndTestHooks hooks{};
    hooks.timeGetMs = [] { return s_cacheClock; };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    SndSetTestHooks(&hooks);
    s_cacheClock = 1000;
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);

    const SndWaveFormat format = SndMakePcmFormat(1, 22050);
    std::vector<uint8_t> pcm(64);
    std::vector<std::wstring> names;
    std::vector<std::wstring> queries;  // the same names in other letter case
    std::unordered_map<std::wstring, unsigned> reference;
    for (unsigned i = 0; i < NAMES; ++i) {
        names.push_back(L"sound\\effects\\impact_" + std::to_wstring(i * 7919u) + L".mp3");
        queries.push_back(Folded(names.back()));
        ISndCacheSetPcm(names.back().c_str(), format, pcm.data(), (uint32_t)pcm.size());
        SndPlayParams params{};
        params.flags = SND_TYPE_BACKGROUND | SND_FLAG_LOOPING;
        params.pitch = 1.0f;
        HSound sound = ISndPlay(names.back().c_str(), params, nullptr);
        SndStop(sound, 0);
        HandleClose(sound);
        reference.emplace(Folded(names.back()), i);
    }
    unsigned found = 0, foundReference = 0;
    BenchCompare("sound cache lookup, 5,000 names", "std::unordered_map, case-folded keys",
                 BenchPerItem("ns/lookup", NAMES, 1e9),
                 [&] {
                     found = 0;
                     for (const std::wstring& query : queries)
                         found += ISndCacheHasEntry(query.c_str(), 0);
                     BenchKeep(found);
                 },
                 [&] {
                     foundReference = 0;
                     for (const std::wstring& query : queries)
                         foundReference += reference.count(Folded(query)) != 0;
                     BenchKeep(foundReference);
                 },
                 [&] {
                     return found == NAMES && foundReference == NAMES &&
                            ISndCacheEntryCount() == NAMES;
                 });
    SndShutdown();
    ISndCacheClearSources();
    SndSetTestHooks(nullptr);
}
