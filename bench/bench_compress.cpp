// The compressor against zlib (levels 6 and 1) on one generated corpus of
// text, binary and image-like data, with memcpy as the limit. The corpus is
// cut into 1 MiB files, as the archive compresses file by file.

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/compress/cmpapi.h"
#include "bench/bench.h"

#if VH_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u ^ 0x6D2B79F5u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Prose of pseudo-words built from syllables, with a skewed word frequency.
Bytes MakeText(size_t size) {
    static const char* const syllables[] = {"an", "ber", "cor", "da", "el", "fen", "gar", "hol",
                                            "in", "jor", "ka", "lun", "mor", "nes", "or", "pel",
                                            "qua", "ris", "sta", "tor", "ul", "van", "wen", "yr"};
    Noise noise(1);
    std::vector<std::vector<char>> vocabulary(4000);
    for (auto& word : vocabulary) {
        const uint32_t parts = 1 + noise.Next() % 3;
        for (uint32_t p = 0; p < parts; ++p)
            for (const char* s = syllables[noise.Next() % 24]; *s; ++s)
                word.push_back(*s);
    }
    Bytes b;
    b.reserve(size + 32);
    uint32_t sentence = 0;
    while (b.size() < size) {
        const uint64_t x = noise.Next() & 0xFFFF;
        const auto& word = vocabulary[(x * x * x * vocabulary.size()) >> 48];
        b.insert(b.end(), word.begin(), word.end());
        if (++sentence % 13 == 0) {
            b.push_back('.');
            b.push_back(noise.Next() % 5 ? ' ' : '\n');
        } else {
            b.push_back(noise.Next() % 9 ? ' ' : ',');
        }
    }
    b.resize(size);
    return b;
}

// Tables of records and code-like byte streams.
Bytes MakeBinary(size_t size) {
    Noise noise(2);
    Bytes b;
    b.reserve(size + 64);
    static const uint8_t ops[][3] = {{0x8B, 0x45, 0xF8}, {0x89, 0x45, 0xFC}, {0xE8, 0, 0},
                                     {0x83, 0xC4, 0x08}, {0x50, 0x51, 0x52}, {0xC3, 0x90, 0x90},
                                     {0x48, 0x8D, 0x0D}, {0x0F, 0x84, 0x12}};
    uint32_t id = 1;
    while (b.size() < size) {
        if ((b.size() >> 15) & 1) {
            for (int i = 0; i < 64; ++i) {
                const uint8_t* op = ops[noise.Next() % 8];
                b.insert(b.end(), op, op + 1 + noise.Next() % 3);
                if (noise.Next() % 4 == 0)
                    b.push_back((uint8_t)noise.Next());
            }
        } else {
            const uint32_t record[8] = {id++, noise.Next() % 16, 0x3F800000u + (noise.Next() & 0xFF00),
                                        0, noise.Next() % 4 ? 0 : noise.Next(), 0x00020001u,
                                        id * 12, 0xFFFFFFFFu};
            const uint8_t* p = (const uint8_t*)record;
            b.insert(b.end(), p, p + sizeof(record));
        }
    }
    b.resize(size);
    return b;
}

// 24-bit pixels: gradients, flat panels and a little noise.
Bytes MakeImage(size_t size) {
    Noise noise(3);
    Bytes b;
    b.reserve(size + 3);
    const uint32_t width = 1024;
    for (uint32_t i = 0; b.size() < size; ++i) {
        const uint32_t x = i % width, y = (i / width) % 768;
        const bool panel = ((x / 128) + (y / 96)) % 3 == 0;
        const uint32_t n = noise.Next();
        if (panel) {
            b.push_back(40);
            b.push_back(44);
            b.push_back((uint8_t)(60 + (n & 1)));
        } else {
            b.push_back((uint8_t)(x / 4 + (n & 3)));
            b.push_back((uint8_t)(y / 3 + ((n >> 2) & 3)));
            b.push_back((uint8_t)(((x + y) / 8) ^ ((n >> 4) & 7)));
        }
    }
    b.resize(size);
    return b;
}

constexpr size_t FILE_BYTES = 1 << 20;

struct Codec {
    const char* name;
    // Returns the compressed size (stored blocks count in full).
    size_t (*compress)(Bytes* out, const uint8_t* source, size_t bytes);
    bool (*decompress)(uint8_t* out, size_t outBytes, const uint8_t* block, size_t blockBytes);
};

size_t CmpPack(Bytes* out, const uint8_t* source, size_t bytes) {
    out->resize(bytes);
    uint32_t packed = 0;
    CmpCompress(out->data(), &packed, source, (uint32_t)bytes, nullptr, 0, 0);
    out->resize(packed);
    return packed;
}

bool CmpUnpack(uint8_t* out, size_t outBytes, const uint8_t* block, size_t blockBytes) {
    return CmpDecompress(out, (uint32_t)outBytes, block, (uint32_t)blockBytes, nullptr, 0) == 1;
}

#if VH_BENCH_ZLIB
template <int Level>
size_t ZlibPack(Bytes* out, const uint8_t* source, size_t bytes) {
    uLongf packed = compressBound((uLong)bytes);
    out->resize(packed);
    compress2(out->data(), &packed, source, (uLong)bytes, Level);
    out->resize(packed);
    return packed;
}

bool ZlibUnpack(uint8_t* out, size_t outBytes, const uint8_t* block, size_t blockBytes) {
    uLongf size = (uLongf)outBytes;
    return uncompress(out, &size, block, (uLong)blockBytes) == Z_OK && size == outBytes;
}
#endif

void Measure(const char* kind, const Bytes& corpus) {
    const Codec codecs[] = {
        {"Cmp", CmpPack, CmpUnpack},
#if VH_BENCH_ZLIB
        {"zlib -6", ZlibPack<6>, ZlibUnpack},
        {"zlib -1", ZlibPack<1>, ZlibUnpack},
#endif
    };
    const size_t files = (corpus.size() + FILE_BYTES - 1) / FILE_BYTES;
    const double mb = corpus.size() / 1e6;
    char what[96];
    for (const Codec& codec : codecs) {
        std::vector<Bytes> blocks(files);
        size_t total = 0;
        const double packSeconds = BenchTime([&] {
            total = 0;
            for (size_t f = 0; f < files; ++f) {
                const size_t at = f * FILE_BYTES;
                const size_t bytes = corpus.size() - at < FILE_BYTES ? corpus.size() - at : FILE_BYTES;
                total += codec.compress(&blocks[f], corpus.data() + at, bytes);
            }
        });
        Bytes output(corpus.size());
        bool ok = true;
        const double unpackSeconds = BenchTime([&] {
            for (size_t f = 0; f < files; ++f) {
                const size_t at = f * FILE_BYTES;
                const size_t bytes = corpus.size() - at < FILE_BYTES ? corpus.size() - at : FILE_BYTES;
                ok &= codec.decompress(output.data() + at, bytes, blocks[f].data(), blocks[f].size());
            }
        });
        ok &= output == corpus;
        snprintf(what, sizeof(what), "%s %s compress", kind, codec.name);
        BenchReport(what, mb / packSeconds, "MB/s");
        snprintf(what, sizeof(what), "%s %s decompress%s", kind, codec.name, ok ? "" : " (WRONG)");
        BenchReport(what, mb / unpackSeconds, "MB/s");
        snprintf(what, sizeof(what), "%s %s ratio", kind, codec.name);
        BenchReport(what, 100.0 * total / corpus.size(), "% of input");
    }
}

}  // namespace

BENCH(Compress) {
    const Bytes text = MakeText(8 << 20);
    const Bytes binary = MakeBinary(6 << 20);
    const Bytes image = MakeImage(8 << 20);
    Bytes all;
    all.insert(all.end(), text.begin(), text.end());
    all.insert(all.end(), binary.begin(), binary.end());
    all.insert(all.end(), image.begin(), image.end());

    Bytes copy(all.size());
    const double seconds = BenchTime([&] {
        memcpy(copy.data(), all.data(), all.size());
        BenchKeep(copy[copy.size() / 2]);
    });
    BenchReport("memcpy (the limit), 22 MiB", all.size() / 1e6 / seconds, "MB/s");

    Measure("text 8 MiB:", text);
    Measure("binary 6 MiB:", binary);
    Measure("image 8 MiB:", image);
    Measure("all 22 MiB:", all);
#if !VH_BENCH_ZLIB
    BenchReport("zlib not found: no comparison", 0, "");
#endif
}
