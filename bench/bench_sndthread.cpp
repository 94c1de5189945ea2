// The decode thread: the time from queueing 12 streams to the moment every
// one has its first filled ring, and decoded PCM per second through the
// thread's whole decodes beside the MP3 decoder alone on the same files, in
// one run, on the mute device (files: VH_BENCH_MP3).
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_mp3.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndthread.h"

namespace {

uint32_t s_clock;

// Every reap finds its period passed.
uint32_t Clock() {
    return s_clock += 200;
}

// Polls until every task gave its result; the buffers polled are kept in
// buffers, the PCM bytes counted.
uint64_t PollAll(std::vector<HDecodeTask>* tasks, std::vector<SndDevBuffer*>* buffers) {
    uint64_t bytes = 0;
    std::vector<bool> done(tasks->size(), false);
    for (size_t left = tasks->size(); left;) {
        for (size_t i = 0; i < tasks->size(); ++i) {
            if (done[i])
                continue;
            SndDevBuffer* buffer = nullptr;
            uint32_t got = 0;
            SndWaveFormat format{};
            if (SndDecodePoll(&(*tasks)[i], &buffer, &got, &format)) {
                done[i] = true;
                --left;
                bytes += got;
                if (buffer)
                    buffers->push_back(buffer);
            }
        }
        if (left)
            std::this_thread::yield();
    }
    return bytes;
}

void Release(std::vector<HDecodeTask>* tasks, std::vector<SndDevBuffer*>* buffers) {
    for (HDecodeTask& task : *tasks)
        if (task)
            HandleClose(task);
    tasks->clear();
    for (SndDevBuffer* buffer : *buffers)
        SndGetDevice()->ReleaseBuffer(buffer);
    buffers->clear();
    // Orphaned streams finish at their next pass.
    for (int i = 0; i < 1000; ++i) {
        SndDecodeReap();
        if (!ISndDecodeTaskCount())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

BENCH(SndDecodeThread) {
    const std::vector<BenchMp3File> files = BenchMp3LoadFiles();
    if (files.empty())
        return;
    static SndTestHooks hooks{};
    hooks.timeGetMs = [] { return s_clock; };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    SndSetTestHooks(&hooks);
    ISndDecodeSetClock(Clock);
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);
    if (!ISndDecodeThreadRunning()) {
        printf("SndDecodeThread  skipped: the decode thread did not start\n");
        SndSetTestHooks(nullptr);
        return;
    }

    // 12 streams from queueing to the last first ring.
    std::vector<HDecodeTask> tasks;
    std::vector<SndDevBuffer*> buffers;
    bool allFilled = true;
    double seconds[BENCH_REPETITIONS + 1];
    for (double& round : seconds) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 12; ++i) {
            const BenchMp3File& file = files[i % files.size()];
            tasks.push_back(SndDecodeCreate(nullptr, file.bytes.data(), (uint32_t)file.bytes.size(),
                                            SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr));
        }
        PollAll(&tasks, &buffers);
        round = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allFilled = allFilled && buffers.size() == 12;
        Release(&tasks, &buffers);
    }
    // The first round warms up.
    const double firstRing = BenchNoteRounds(seconds + 1);
    BenchReport("12 streams: queue to every first ring", firstRing * 1e3, "ms", allFilled);

    // Whole decodes through the thread beside the decoder alone.
    double pcmBytes = 0;
    std::vector<int16_t> pcm;
    for (const BenchMp3File& file : files)
        pcmBytes += (double)BenchMp3Decode(file, &pcm) * 2;
    uint64_t threadBytes = 0;
    uint64_t aloneBytes = 0;
    BenchCompare(
        "Whole decodes through the decode thread", "the decoder alone",
        BenchRate("MB PCM/s", pcmBytes / 1e6),
        [&] {
            for (const BenchMp3File& file : files)
                tasks.push_back(SndDecodeCreate(nullptr, file.bytes.data(),
                                                (uint32_t)file.bytes.size(), 0, nullptr));
            threadBytes = PollAll(&tasks, &buffers);
            Release(&tasks, &buffers);
        },
        [&] {
            aloneBytes = 0;
            for (const BenchMp3File& file : files)
                aloneBytes += BenchMp3Decode(file, &pcm) * 2;
        },
        [&] { return threadBytes == aloneBytes && threadBytes == (uint64_t)pcmBytes; });

    SndShutdown();
    ISndDecodeSetClock(nullptr);
    SndSetTestHooks(nullptr);
}
