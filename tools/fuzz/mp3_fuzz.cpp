// The MP3 decoder over hostile blocks: Mp3Open, then the Mp3Decode loop with
// destination sizes the input chooses (whole frames, half frames, a few
// bytes), until the stream ends. Every call must keep to its block, its
// reservoir and its destination; a delivered frame is one frame of PCM of
// the stream's version (its channels may change with the mode).
#include <cstring>
#include <memory>
#include <vector>

#include "engine/sound/mp3/mp3api.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        Mp3Startup();
        return true;
    }();
    (void)started;
    CFuzzInput input(data, size);
    const uint8_t steer = input.Byte();
    const std::vector<uint8_t> block = input.Rest();
    static std::unique_ptr<Mp3Stream> stream(new Mp3Stream);
    SndWaveFormat format;
    if (!Mp3Open(stream.get(), block.empty() ? nullptr : block.data(), (uint32_t)block.size(), &format))
        return 0;
    FUZZ_CHECK(format.channels == 1 || format.channels == 2);
    static const uint32_t sizes[4] = {MP3_FRAME_PCM_BYTES_MAX, 2304, 1152, 7};
    // At most one frame per block byte: the search always moves forward.
    for (uint32_t call = 0; call <= block.size(); ++call) {
        const uint32_t capacity = sizes[(steer >> ((call & 3) * 2)) & 3];
        std::vector<uint8_t> dst(capacity);
        uint8_t* p = dst.data();
        uint32_t left = capacity;
        const int r = Mp3Decode(stream.get(), &p, &left);
        if (r == 0)
            break;
        if (r == -2) {
            FUZZ_CHECK(p == dst.data() && left == capacity);
            continue;
        }
        FUZZ_CHECK(r == 1);
        const uint32_t got = (uint32_t)(p - dst.data());
        FUZZ_CHECK(got + left == capacity);
        // Mode may change from frame to frame: mono and stereo frames mix.
        FUZZ_CHECK(got == 4608 || got == 2304 || got == 1152);
    }
    return 0;
}
