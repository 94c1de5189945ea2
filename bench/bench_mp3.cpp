// The MP3 decoder's speed: real-time factor on one core for the 44.1 kHz
// stereo and 22.05 kHz stereo test files (set VH_BENCH_MP3 to a folder that
// tools/refs/make_mp3_test_files.py filled). Beside libmpg123: bench/native.
#include "bench/bench_mp3.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench.h"
#include "engine/sound/mp3/mp3api.h"

// Measures decoding speed as seconds of audio per second of work. Loading reads each test file
// whole and decodes it once to learn its length, and the benchmark then times the same
// BenchMp3Decode on it. Loading is all or nothing: one missing file empties the list, and the
// benchmark loop has nothing to run.
std::vector<BenchMp3File> BenchMp3LoadFiles() {
    std::vector<BenchMp3File> files;
    const char* folder = getenv("VH_BENCH_MP3");
    if (!folder) {
        printf("Mp3  skipped: VH_BENCH_MP3 names no folder of tools/refs/make_mp3_test_files.py\n");
        return files;
    }
    static const struct {
        const char* name;
        double rate;
    } names[] = {{"m1_44k_js128", 44100.0}, {"m2_22k", 22050.0}};
    for (const auto& n : names) {
        BenchMp3File file;
        file.name = n.name;
        FILE* f = fopen((std::string(folder) + "/" + n.name + ".mp3").c_str(), "rb");
        if (!f) {
            printf("Mp3  skipped: %s/%s.mp3 is missing\n", folder, n.name);
            files.clear();
            return files;
        }
        uint8_t buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof(buf), f)) > 0)
            file.bytes.insert(file.bytes.end(), buf, buf + got);
        fclose(f);
        std::vector<int16_t> pcm;
        // The count covers both channels, hence the 2: 882,000 samples at 44,100 Hz are 10
        // seconds.
        file.seconds = (double)BenchMp3Decode(file, &pcm) / 2.0 / n.rate;
        files.push_back(std::move(file));
    }
    return files;
}

size_t BenchMp3Decode(const BenchMp3File& file, std::vector<int16_t>* pcm) {
    Mp3Startup();
    // One decoder serves every call, so two decodes must not overlap.
    static std::unique_ptr<Mp3Stream> stream(new Mp3Stream);
    if (!Mp3Open(stream.get(), file.bytes.data(), (uint32_t)file.bytes.size(), nullptr))
        return 0;
    // Room for 40 samples per input byte, plus slack. Repeated calls with the same file and vector
    // keep the size, so resize has nothing to do.
    pcm->resize(file.bytes.size() * 40 + MP3_FRAME_PCM_BYTES_MAX);
    uint8_t* dst = reinterpret_cast<uint8_t*>(pcm->data());
    uint32_t left = (uint32_t)(pcm->size() * 2);
    // The result is read from how far dst has moved; a return other than 1 ends the loop.
    while (Mp3Decode(stream.get(), &dst, &left) == 1) {
    }
    return (size_t)(dst - reinterpret_cast<uint8_t*>(pcm->data())) / 2;
}

#ifndef VH_BENCH_NATIVE
BENCH(Mp3Decode) {
    for (const BenchMp3File& file : BenchMp3LoadFiles()) {
        std::vector<int16_t> pcm;
        size_t samples = 0;
        const std::string figure = "Mp3Decode " + file.name;
        BenchMeasure(figure.c_str(), BenchRate("x real time", file.seconds),
                     [&] {
                         samples = BenchMp3Decode(file, &pcm);
                         BenchKeep(samples);
                     },
                     [&] { return samples > 0; }, 0.1);
    }
}
#endif
