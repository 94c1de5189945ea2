// The MP3 decoder beside libmpg123 (Debian libmpg123-dev), both compiled for
// the host and decoding the same files to 16-bit PCM on one core: real-time
// factors. The two results must have the same sample count and differ by at
// most 1 in any sample. libmpg123 is a yardstick linked into this program
// only. Files: VH_BENCH_MP3 (bench/native/run.sh makes them).
#include <mpg123.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_mp3.h"

namespace {

size_t DecodeMpg123(mpg123_handle* mh, const BenchMp3File& file, std::vector<int16_t>* pcm) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, file.bytes.data(), file.bytes.size());
    pcm->resize(file.bytes.size() * 40 + 4608);
    size_t total = 0;
    for (;;) {
        size_t done = 0;
        const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(pcm->data()) + total * 2,
                                  (pcm->size() - total) * 2, &done);
        total += done / 2;
        if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done))
            continue;
        break;
    }
    mpg123_close(mh);
    return total;
}

}  // namespace

BENCH(Mp3DecodeNative) {
    const std::vector<BenchMp3File> files = BenchMp3LoadFiles();
    if (files.empty())
        return;
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    for (long rate : {44100L, 22050L})
        mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    for (const BenchMp3File& file : files) {
        std::vector<int16_t> ours;
        std::vector<int16_t> theirs;
        size_t ourCount = 0;
        size_t theirCount = 0;
        const std::string figure = "Mp3Decode " + file.name;
        BenchCompare(figure.c_str(), "libmpg123", BenchRate("x real time", file.seconds),
                     [&] { ourCount = BenchMp3Decode(file, &ours); },
                     [&] { theirCount = DecodeMpg123(mh, file, &theirs); },
                     [&] {
                         if (ourCount != theirCount || !ourCount)
                             return false;
                         for (size_t i = 0; i < ourCount; ++i) {
                             if (abs((int)ours[i] - (int)theirs[i]) > 1)
                                 return false;
                         }
                         return true;
                     },
                     0.1);
    }
    mpg123_delete(mh);
}
