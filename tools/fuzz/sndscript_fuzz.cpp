// A chunk file run as a sound script: the code is built from the input, then
// runs on a fake clock with a host that records plays and keeps each child
// playing for a drawn time. Every run keeps to 499 instructions and its program
// counter to the code; nothing reads outside the code or the names.
#include <cstdint>
#include <cstring>
#include <map>

#include "engine/sound/sndscript.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// Sounds and music share one handle counter and one table of end times. Time stands still during a
// run, since the clock is moved only by the loop that drives the script.
class FuzzHost final : public ISndScriptHost {
public:
    uint32_t state = 1;
    // Starts at 1 so that no handle is null, which Play returns for a failed start.
    uintptr_t next = 1;
    std::map<uintptr_t, uint64_t> live;  // child -> the fake time it ends
    uint64_t now = 0;
    uint32_t plays = 0;

    // A linear congruential step. The low bits of such a state repeat quickly, so they are shifted
    // out, leaving a value below 2^24.
    uint32_t Draw() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    HSound Play(const wchar_t* name, const SndPlayParams& params, const SndEnvelopes*) override {
        FUZZ_CHECK(name && name[0] != 0xFFFF);
        FUZZ_CHECK(params.pan >= -1.0f && params.pan <= 1.0f);
        FUZZ_CHECK(params.volumeOffset >= -10000 && params.volumeOffset <= 0);
        ++plays;
        // About one play in four fails, so the script's handling of a null child is run too.
        if (Draw() % 4 == 0)
            return nullptr;
        // A draw of 0 gives a child that has already ended, because IsPlaying needs now to be
        // below the end time.
        live[next] = now + Draw() % 4000;
        return reinterpret_cast<HSound>(next++);
    }
    bool IsPlaying(HSound child) override {
        const auto found = live.find(reinterpret_cast<uintptr_t>(child));
        return found != live.end() && now < found->second;
    }
    // The entry stays in the table: a stopped child must still be closed.
    void Stop(HSound, uint32_t) override {}
    void Close(HSound child) override { live.erase(reinterpret_cast<uintptr_t>(child)); }
    void SetPosition(HSound, const float*) override {}
    void SetVolume(HSound, float) override {}
    float GetLevel(HSound) override { return 0.0f; }
    void* MusicPlay(const wchar_t* name, const SndPlayParams&, int32_t, int32_t, int32_t) override {
        FUZZ_CHECK(name != nullptr);
        live[next] = now + Draw() % 8000;
        return reinterpret_cast<void*>(next++);
    }
    bool MusicIsPlaying(void* music) override {
        const auto found = live.find(reinterpret_cast<uintptr_t>(music));
        return found != live.end() && now < found->second;
    }
    void MusicClose(void* music) override { live.erase(reinterpret_cast<uintptr_t>(music)); }
    void MusicSetVolume(void*, float) override {}
    void MusicStop() override {}
    void MusicStopFade(uint32_t) override {}
    uint32_t MusicGetMask() override { return Draw(); }
    int32_t GetParamDefault() override { return (int32_t)Draw(); }
    void SetParamPair(int32_t, int32_t) override {}
    void SetParam(uint32_t, int32_t) override {}
    int32_t GetParam(uint32_t) override { return (int32_t)Draw(); }
    void RunCallback(uint32_t) override {}
    void SetTypeScale(uint32_t type, float scale, uint32_t) override {
        FUZZ_CHECK(type < 5 && scale >= 0.0f && scale <= 1.0f);
    }
    void SetEnvironmentScale(float, uint32_t) override {}
    int32_t CategorySoundType(uint32_t key) override { return (int32_t)(key % 5); }
    int32_t Category3dMode(uint32_t key) override { return (int32_t)(key % 3); }
    int32_t Random(int32_t lo, int32_t hi) override {
        FUZZ_CHECK(lo <= hi);
        // Taken in 64 bits because the full int32 range holds 2^32 values, which would wrap to 0
        // in 32 bits and make the modulo divide by zero.
        const uint64_t span = (uint64_t)((int64_t)hi - lo) + 1;
        return (int32_t)(lo + (int64_t)(Draw() % span));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    static FuzzHost host;
    host = FuzzHost();
    // Seeding from the input alone makes a failing input replay the same way.
    host.state = (uint32_t)size;
    SndScriptSetHost(&host);
    SndScriptCode* code = SndScriptCodeFromImage(L"snd\\fuzz.script", data, (uint32_t)size);
    if (!code) {
        SndScriptSetHost(nullptr);
        return 0;
    }
    const float position[3] = {0, 0, 0};
    SndScriptContext* context = SndScriptContextCreate(code, position, 1.0f, SND_FLAG_IMPORTANT);
    // The cap ends scripts that would go on waiting forever.
    for (int run = 0; run < 64; ++run) {
        const uint32_t wait = SndScriptRun(context);
        FUZZ_CHECK(ISndScriptLastSteps() <= SND_SCRIPT_MAX_STEPS);
        // The cast keeps the comparison signed; against an unsigned size, a counter of -1 would
        // convert to a huge value and fail.
        FUZZ_CHECK(context->pc >= -1 && context->pc < (int64_t)code->code.size());
        FUZZ_CHECK(context->count <= SND_SCRIPT_STACK);
        if (!wait)
            break;
        FUZZ_CHECK(wait <= (uint32_t)SND_SCRIPT_MAX_WAIT);
        // A child started at 0 with a draw of 1500 still plays after a wait of 1000 and has ended
        // after 500 more.
        host.now += wait;
    }
    SndScriptContextDelete(context);
    SndScriptCodeRelease(code);
    // Checked after the context is deleted, so children still open at the last run must have been
    // closed by then.
    FUZZ_CHECK(host.live.empty());
    SndScriptSetHost(nullptr);
    return 0;
}
