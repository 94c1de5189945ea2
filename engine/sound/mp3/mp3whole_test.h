// Test references of the sound tests: a file's bytes, and a whole MP3 file
// decoded frame by frame by the decoder alone (what a streamed or played
// MP3 must sound like).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3api.h"

namespace mp3test {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

// The PCM bytes; *format (when given) gets the file's format. Empty when the
// decoder refuses the file.
inline std::vector<uint8_t> DecodeWholeBytes(const std::vector<uint8_t>& file, SndWaveFormat* format = nullptr) {
    std::unique_ptr<Mp3Stream> stream(new Mp3Stream);
    std::vector<uint8_t> pcm;
    Mp3Startup();
    SndWaveFormat own{};
    if (!Mp3Open(stream.get(), file.data(), (uint32_t)file.size(), format ? format : &own))
        return pcm;
    std::vector<uint8_t> frame(MP3_FRAME_PCM_BYTES_MAX);
    for (;;) {
        uint8_t* dst = frame.data();
        uint32_t left = (uint32_t)frame.size();
        if (Mp3Decode(stream.get(), &dst, &left) <= 0)
            break;
        pcm.insert(pcm.end(), frame.data(), frame.data() + (frame.size() - left));
    }
    return pcm;
}

// The same as 16-bit samples, channels interleaved.
inline std::vector<int16_t> DecodeWhole(const std::vector<uint8_t>& file) {
    const std::vector<uint8_t> bytes = DecodeWholeBytes(file);
    std::vector<int16_t> pcm(bytes.size() / 2);
    if (!pcm.empty())
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

}  // namespace mp3test
