// Sound scripts: instructions per second of the stack machine on a
// loop-heavy program (60 rounds of a counting loop between waits), with a
// host that records nothing.
#include <cstdint>

#include "bench/bench.h"
#include "engine/sound/sndscript.h"

namespace {

struct SndScriptVector {
    const char* name;
    const uint8_t* data;
    size_t bytes;
};

#include "engine/sound/snd_script_vectors.inc"

class QuietHost final : public ISndScriptHost {
public:
    HSound Play(const wchar_t*, const SndPlayParams&, const SndEnvelopes*) override { return nullptr; }
    bool IsPlaying(HSound) override { return false; }
    void Stop(HSound, uint32_t) override {}
    void Close(HSound) override {}
    void SetPosition(HSound, const float*) override {}
    void SetVolume(HSound, float) override {}
    float GetLevel(HSound) override { return 0.0f; }
    void* MusicPlay(const wchar_t*, const SndPlayParams&, int32_t, int32_t, int32_t) override {
        return nullptr;
    }
    bool MusicIsPlaying(void*) override { return false; }
    void MusicClose(void*) override {}
    void MusicSetVolume(void*, float) override {}
    void MusicStop() override {}
    void MusicStopFade(uint32_t) override {}
    uint32_t MusicGetMask() override { return 0; }
    int32_t GetParamDefault() override { return 0; }
    void SetParamPair(int32_t, int32_t) override {}
    void SetParam(uint32_t, int32_t) override {}
    int32_t GetParam(uint32_t) override { return 0; }
    void RunCallback(uint32_t) override {}
    void SetTypeScale(uint32_t, float, uint32_t) override {}
    void SetEnvironmentScale(float, uint32_t) override {}
    int32_t CategorySoundType(uint32_t) override { return 1; }
    int32_t Category3dMode(uint32_t) override { return 0; }
    int32_t Random(int32_t lo, int32_t) override { return lo; }
};

}  // namespace

BENCH(SndScript) {
    static QuietHost host;
    SndScriptSetHost(&host);
    SndScriptCode* code = SndScriptCodeFromImage(L"bench.script", SND_SCRIPT_BENCHLOOP,
                                                 sizeof(SND_SCRIPT_BENCHLOOP));
    if (!code) {
        BenchReport("script instructions (program did not load)", 0, "instr/s", false);
        SndScriptSetHost(nullptr);
        return;
    }
    SndScriptContext* context = SndScriptContextCreate(code, nullptr, 0.0f, 0);
    SndScriptRun(context);  // the first run has no leading jump
    constexpr unsigned RUNS = 200;
    constexpr uint32_t STEPS = 426;  // jump, 3, 60 x 7, push and wait
    bool ok = true;
    BenchMeasure(
        "script instructions, counting loop", BenchRate("instr/s", (double)RUNS * STEPS),
        [&] {
            for (unsigned i = 0; i < RUNS; ++i) {
                ok &= SndScriptRun(context) == 1;
                ok &= ISndScriptLastSteps() == STEPS;
            }
        },
        [&] { return ok && context->registers[1] == 60; });
    SndScriptContextDelete(context);
    SndScriptCodeRelease(code);
    SndScriptSetHost(nullptr);
}
