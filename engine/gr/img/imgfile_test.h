// What the image file tests share: reading the committed files, decoding
// through a probe and a decoder, and comparing with the pixels a standard
// tool decoded (tools/refs/make_img_file_images.py).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/vh_test.h"

namespace imgfiletest {

using Probe = bool (*)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*);
using Decode = void (*)(const void*, uint32_t, uint32_t, const Coord2u&, uint32_t, void* const*,
                        uint32_t*);

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

inline std::string FilePath(const char* name) {
    return std::string(VH_IMG_TESTDATA) + "/files/" + name;
}

// An image decoded from a file: the image memory block with the full chain
// (as the graphics layer allocates it) and the palette.
struct Decoded {
    bool ok = false;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    void** bits = nullptr;
    uint32_t* palette = nullptr;

    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { MemFree(bits); }
    const uint8_t* Level(uint32_t k) const { return (const uint8_t*)bits[k]; }
};

// Probes and, when the probe accepts, decodes. The data is copied into a
// block of exactly its size, so that a read past it shows in the sanitizer
// build.
inline void DecodeData(Probe probe, Decode decode, const std::vector<uint8_t>& data,
                       Decoded* out) {
    std::vector<uint8_t> copy(data);
    const uint8_t* p = copy.empty() ? nullptr : copy.data();
    if (!probe(p, (uint32_t)copy.size(), &out->format, &out->dims, &out->levels))
        return;
    // Damaged files may describe images up to the size limit; the sweeps
    // decode the ones of a test's size.
    if (ImgMemCalcSize(out->format, out->dims, 0, true) > (64u << 20))
        return;
    out->bits = ImgMemAlloc(out->format, out->dims, 0, &out->palette);
    decode(p, (uint32_t)copy.size(), out->format, out->dims, out->levels, out->bits,
           out->palette);
    out->ok = true;
}

// The ARGB 8888 value of pixel i of a level.
inline uint32_t PixelArgb(uint32_t format, const uint8_t* level, const uint32_t* palette,
                          uint64_t i) {
    const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    if (format == GR_FORMAT_P_8)
        return palette[level[i]];
    uint32_t value = 0;
    std::memcpy(&value, level + i * bytes, bytes);
    return ImgFmtConvertColor(GR_FORMAT_ARGB_8888, format, value);
}

// The number of pixels of a level that differ from the tool's RGBA bytes,
// each channel compared at `bits` (red, green, blue, alpha; 0 skips it).
inline uint32_t CountMismatches(uint32_t format, const uint8_t* level, const uint32_t* palette,
                                const Coord2u& dims, const uint8_t* rgba,
                                const uint32_t bits[4]) {
    uint32_t mismatches = 0;
    for (uint64_t i = 0; i < (uint64_t)dims.x * dims.y; ++i) {
        const uint32_t ours = PixelArgb(format, level, palette, i);
        const uint32_t oursChannels[4] = {ours >> 16 & 255, ours >> 8 & 255, ours & 255,
                                          ours >> 24};
        bool same = true;
        for (int c = 0; c < 4; ++c) {
            if (!bits[c])
                continue;
            const uint32_t top = (1u << bits[c]) - 1;
            if ((oursChannels[c] * top + 127) / 255 != (rgba[4 * i + c] * top + 127) / 255)
                same = false;
        }
        mismatches += same ? 0 : 1;
    }
    return mismatches;
}

inline uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}
inline void PutLe16(std::vector<uint8_t>* d, size_t at, uint32_t v) {
    (*d)[at] = (uint8_t)v;
    (*d)[at + 1] = (uint8_t)(v >> 8);
}
inline void PutLe32(std::vector<uint8_t>* d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*d)[at + i] = (uint8_t)(v >> (8 * i));
}
inline void PutBe16(std::vector<uint8_t>* d, size_t at, uint32_t v) {
    (*d)[at] = (uint8_t)(v >> 8);
    (*d)[at + 1] = (uint8_t)v;
}
inline void PutBe32(std::vector<uint8_t>* d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*d)[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

// Every truncation of the file and every one-byte change of its first
// `headerBytes` bytes (to 0, 0xFF and the value plus 0x80) probes and
// decodes without touching memory outside the data or the level (the
// sanitizer build checks the accesses; here the run must simply finish).
inline void RunDamageSweep(Probe probe, Decode decode, const std::vector<uint8_t>& file,
                           size_t headerBytes) {
    for (size_t cut = 0; cut < file.size(); cut += cut < headerBytes + 64 ? 1 : 97) {
        Decoded d;
        DecodeData(probe, decode, std::vector<uint8_t>(file.begin(), file.begin() + cut), &d);
    }
    for (size_t at = 0; at < headerBytes && at < file.size(); ++at) {
        for (uint8_t value : {(uint8_t)0, (uint8_t)0xFF, (uint8_t)(file[at] + 0x80)}) {
            std::vector<uint8_t> damaged(file);
            damaged[at] = value;
            Decoded d;
            DecodeData(probe, decode, damaged, &d);
        }
    }
}

// A file a standard tool wrote, with the pixels that tool decoded from it
// (<name>.rgba), compared at the precision given per channel.
struct ToolFile {
    const char* name;
    uint32_t format;
    uint32_t bits[4];  // red, green, blue, alpha precision compared
};

// Decodes <name><ext> to its one level in the format expected and compares
// it with the tool's pixels; then, unless sweepBytes is 0, the damage sweep
// over the file.
inline void CheckToolFile(Probe probe, Decode decode, const ToolFile& c, const char* ext,
                          size_t sweepBytes) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = ReadFile(FilePath(c.name) + ext);
    const std::vector<uint8_t> rgba = ReadFile(FilePath(c.name) + ".rgba");
    ASSERT_FALSE(file.empty());
    Decoded d;
    DecodeData(probe, decode, file, &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.levels, 1u);
    ASSERT_EQ(rgba.size(), (size_t)d.dims.x * d.dims.y * 4);
    EXPECT_EQ(CountMismatches(d.format, d.Level(0), d.palette, d.dims, rgba.data(), c.bits), 0u);
    if (sweepBytes)
        RunDamageSweep(probe, decode, file, sweepBytes);
}

// A written file reads back through the reader as the level (and palette)
// it was written from.
inline void CheckWrittenFileReadsBack(Probe probe, Decode decode, const TArray<uint8_t>& out,
                                      uint32_t format, const std::vector<uint8_t>& level,
                                      const uint32_t palette[256]) {
    Decoded d;
    DecodeData(probe, decode, std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, format);
    EXPECT_EQ(std::memcmp(d.Level(0), level.data(), level.size()), 0);
    if (format == GR_FORMAT_P_8) {
        EXPECT_EQ(std::memcmp(d.palette, palette, 256 * sizeof(uint32_t)), 0);
    }
}

}  // namespace imgfiletest
