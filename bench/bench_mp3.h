// The MP3 decoder's benchmark files and whole-file decode, shared by the
// Wine benchmark (bench_mp3.cpp) and the native one beside libmpg123
// (native/bench_mp3_native.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BenchMp3File {
    std::string name;
    std::vector<uint8_t> bytes;
    double seconds = 0;  // audio seconds in the file
};

// The 44.1 kHz stereo and 22.05 kHz files of tools/refs/make_mp3_test_files.py from
// the folder named by VH_BENCH_MP3; empty (with a line saying why) when it
// is not set or a file is missing.
std::vector<BenchMp3File> BenchMp3LoadFiles();

// Decodes a whole file into pcm (kept between calls); returns the samples.
size_t BenchMp3Decode(const BenchMp3File& file, std::vector<int16_t>* pcm);
