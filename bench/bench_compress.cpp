// The compressor beside zlib. Both our methods and zlib at levels 1, 6 and 9
// on the mixed corpus that tools/content/make_bench_corpus.py writes (text, executable
// code, images, an item table as text and as binary rows, a JPEG), named by
// VH_BENCH_CORPUS (tools/bench.sh makes it and sets it); each file is cut
// into 1 MiB pieces, as the archive compresses file by file. Without the
// corpus a generated one stands in (and says so).
//
// Compared side by side (ours first and reference first in turn): method 0
// compression beside zlib -6, and decompression beside zlib -6's inflate, on
// each file and on the whole corpus; the figures of both sides are checked
// (every piece comes back as it was). Method 1 is a delta: each piece against
// an older copy with edits, as an update of a file the player has; zlib has
// no delta, so it is printed beside zlib -6 on the same new data. The ratio
// of every method and level is printed as a figure of its own.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/rtl/crc.h"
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

constexpr size_t PIECE_BYTES = 1 << 20;

struct CorpusFile {
    std::string name;
    Bytes data;
};

bool ReadFile(const std::string& path, Bytes* data) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f && path[0] == '/')
        f = fopen(("Z:" + path).c_str(), "rb");  // a Unix path under Wine
    if (!f)
        return false;
    data->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data->insert(data->end(), buffer, buffer + got);
    fclose(f);
    return true;
}

// The files the manifest lists, in its order; empty when there is none.
std::vector<CorpusFile> LoadCorpus() {
    std::vector<CorpusFile> files;
    const char* folder = getenv("VH_BENCH_CORPUS");
    if (!folder || !*folder)
        return files;
    Bytes manifest;
    if (!ReadFile(std::string(folder) + "/corpus.txt", &manifest))
        return files;
    std::string text(manifest.begin(), manifest.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        if (line.empty() || space == std::string::npos)
            continue;
        CorpusFile file;
        file.name = line.substr(0, space);
        const size_t size = strtoull(line.c_str() + space + 1, nullptr, 10);
        if (!ReadFile(std::string(folder) + "/" + file.name, &file.data) || file.data.size() != size) {
            printf("corpus file %s is missing or has changed: run tools/content/make_bench_corpus.py\n",
                   file.name.c_str());
            return {};
        }
        files.push_back(std::move(file));
    }
    return files;
}

// An older version of data: small edits every 16 KiB or so, as a new build
// of a file differs from the one before.
Bytes MakeOlder(const Bytes& data, uint32_t seed) {
    Noise noise(seed);
    Bytes old;
    old.reserve(data.size() + 4096);
    size_t at = 0;
    while (at < data.size()) {
        const size_t keep = std::min<size_t>(data.size() - at, 8192 + noise.Next() % 16384);
        old.insert(old.end(), data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)(at + keep));
        at += keep;
        switch (noise.Next() % 3) {
        case 0:  // bytes changed
            for (uint32_t n = 1 + noise.Next() % 24; n && at < data.size(); --n, ++at)
                old.push_back((uint8_t)noise.Next());
            break;
        case 1:  // bytes the new version dropped
            for (uint32_t n = 1 + noise.Next() % 48; n; --n)
                old.push_back((uint8_t)noise.Next());
            break;
        default:  // bytes the new version added
            at += std::min<size_t>(data.size() - at, 1 + noise.Next() % 48);
            break;
        }
    }
    return old;
}

// One file cut into pieces, and what a codec made of them.
struct Pieces {
    const Bytes* data;
    const Bytes* older;  // for the delta: the older version, cut at the same places
    std::vector<size_t> starts;
    std::vector<Bytes> blocks;
    size_t PieceBytes(size_t i) const {
        return (i + 1 < starts.size() ? starts[i + 1] : data->size()) - starts[i];
    }
    size_t Total() const {
        size_t total = 0;
        for (const auto& b : blocks)
            total += b.size();
        return total;
    }
};

Pieces Cut(const Bytes& data, const Bytes* older = nullptr) {
    Pieces p;
    p.data = &data;
    p.older = older;
    for (size_t at = 0; at < data.size(); at += PIECE_BYTES)
        p.starts.push_back(at);
    p.blocks.resize(p.starts.size());
    return p;
}

// The older piece beside piece i: the same share of the older version.
void OlderPiece(const Pieces& p, size_t i, const uint8_t** old, size_t* oldBytes) {
    const size_t n = p.starts.size();
    const size_t from = p.older->size() * i / n, to = p.older->size() * (i + 1) / n;
    *old = p.older->data() + from;
    *oldBytes = to - from;
}

void CmpPackAll(Pieces* p) {
    for (size_t i = 0; i < p->starts.size(); ++i) {
        const size_t bytes = p->PieceBytes(i);
        const uint8_t* old = nullptr;
        size_t oldBytes = 0;
        if (p->older)
            OlderPiece(*p, i, &old, &oldBytes);
        p->blocks[i].resize(bytes);
        uint32_t packed = 0;
        CmpCompress(p->blocks[i].data(), &packed, p->data->data() + p->starts[i], (uint32_t)bytes, old,
                    (uint32_t)oldBytes, 0);
        p->blocks[i].resize(packed);
    }
}

bool CmpUnpackAll(const Pieces& p, Bytes* out) {
    out->resize(p.data->size());
    bool ok = true;
    for (size_t i = 0; i < p.starts.size(); ++i) {
        const uint8_t* old = nullptr;
        size_t oldBytes = 0;
        if (p.older)
            OlderPiece(p, i, &old, &oldBytes);
        ok &= CmpDecompress(out->data() + p.starts[i], (uint32_t)p.PieceBytes(i), p.blocks[i].data(),
                            (uint32_t)p.blocks[i].size(), old, (uint32_t)oldBytes) == 1;
    }
    return ok;
}

#if VH_BENCH_ZLIB
void ZlibPackAll(Pieces* p, int level) {
    for (size_t i = 0; i < p->starts.size(); ++i) {
        uLongf packed = compressBound((uLong)p->PieceBytes(i));
        p->blocks[i].resize(packed);
        compress2(p->blocks[i].data(), &packed, p->data->data() + p->starts[i], (uLong)p->PieceBytes(i), level);
        p->blocks[i].resize(packed);
    }
}

bool ZlibUnpackAll(const Pieces& p, Bytes* out) {
    out->resize(p.data->size());
    bool ok = true;
    for (size_t i = 0; i < p.starts.size(); ++i) {
        uLongf size = (uLongf)p.PieceBytes(i);
        ok &= uncompress(out->data() + p.starts[i], &size, p.blocks[i].data(), (uLong)p.blocks[i].size()) ==
                  Z_OK &&
              size == p.PieceBytes(i);
    }
    return ok;
}
#endif

void ReportRatio(const std::string& figure, const Pieces& p) {
    BenchReport(figure.c_str(), 100.0 * (double)p.Total() / (double)p.data->size(), "% of input");
}

// Decompression of one data set beside zlib -6's inflate.
void CompareDecompression(const std::string& name, const Bytes& data) {
    Pieces ours = Cut(data);
    CmpPackAll(&ours);
    const BenchUnit rate = BenchRate("MB/s", (double)data.size() / 1e6);
    Bytes outOurs;
#if VH_BENCH_ZLIB
    Pieces zlib = Cut(data);
    ZlibPackAll(&zlib, 6);
    Bytes outZlib;
    bool okOurs = true, okZlib = true;
    BenchCompare(
        (name + ": decompress").c_str(), "zlib -6 inflate", rate, [&] { okOurs &= CmpUnpackAll(ours, &outOurs); },
        [&] { okZlib &= ZlibUnpackAll(zlib, &outZlib); },
        [&] { return okOurs && okZlib && outOurs == data && outZlib == data; });
    ReportRatio(name + ": ratio, method 0", ours);
    ReportRatio(name + ": ratio, zlib -6", zlib);
#else
    const double seconds = BenchTime([&] { CmpUnpackAll(ours, &outOurs); });
    BenchReport((name + ": decompress").c_str(), rate.work / seconds, "MB/s", outOurs == data);
    ReportRatio(name + ": ratio, method 0", ours);
#endif
}

// Compression of one file, method 0 beside zlib -6.
void CompareCompression(const std::string& name, const Bytes& data) {
    Pieces ours = Cut(data);
    Bytes check;
    const BenchUnit rate = BenchRate("MB/s", (double)data.size() / 1e6);
#if VH_BENCH_ZLIB
    Pieces zlib = Cut(data);
    BenchCompare(
        (name + ": compress, method 0").c_str(), "zlib -6", rate, [&] { CmpPackAll(&ours); },
        [&] { ZlibPackAll(&zlib, 6); },
        [&] {
            Bytes zlibCheck;
            return CmpUnpackAll(ours, &check) && check == data && ZlibUnpackAll(zlib, &zlibCheck) &&
                   zlibCheck == data;
        },
        0.01);
#else
    const double seconds = BenchTime([&] { CmpPackAll(&ours); }, 0.01);
    BenchReport((name + ": compress, method 0").c_str(), rate.work / seconds, "MB/s",
                CmpUnpackAll(ours, &check) && check == data);
#endif
}

}  // namespace

BENCH(Compress) {
    std::vector<CorpusFile> files = LoadCorpus();
    if (files.empty()) {
        printf("no corpus (VH_BENCH_CORPUS, tools/content/make_bench_corpus.py): generated data instead\n");
        files.push_back({"generated text", MakeText(4 << 20)});
        files.push_back({"generated binary", MakeBinary(3 << 20)});
        files.push_back({"generated image", MakeImage(4 << 20)});
    }
    Bytes all;
    for (const CorpusFile& f : files)
        all.insert(all.end(), f.data.begin(), f.data.end());
    char label[64];
    snprintf(label, sizeof(label), "corpus %.1f MB", (double)all.size() / 1e6);
    const std::string corpus = label;
    const BenchUnit rate = BenchRate("MB/s", (double)all.size() / 1e6);

    // Decompression, file by file and over the whole corpus.
    for (const CorpusFile& f : files)
        CompareDecompression(f.name, f.data);
    CompareDecompression(corpus, all);

    // Compression, method 0 beside zlib -6, file by file and over the whole
    // corpus.
    for (const CorpusFile& f : files)
        CompareCompression(f.name, f.data);
    Pieces method0 = Cut(all);
    Bytes check;
#if VH_BENCH_ZLIB
    Pieces zlib6 = Cut(all);
    BenchCompare(
        (corpus + ": compress, method 0").c_str(), "zlib -6", rate, [&] { CmpPackAll(&method0); },
        [&] { ZlibPackAll(&zlib6, 6); },
        [&] {
            Bytes zlibCheck;
            return CmpUnpackAll(method0, &check) && check == all && ZlibUnpackAll(zlib6, &zlibCheck) &&
                   zlibCheck == all;
        },
        0.01);
#else
    const double seconds = BenchTime([&] { CmpPackAll(&method0); }, 0.01);
    BenchReport((corpus + ": compress, method 0").c_str(), rate.work / seconds, "MB/s",
                CmpUnpackAll(method0, &check) && check == all);
#endif

    // The encoder's parse is fixed: a faster one must write the same bytes.
    // Their CRC-32 and size, to compare with those of the version before.
    uint32_t crc = 0;
    for (const Bytes& b : method0.blocks)
        crc = CrcCompute(crc, b.data(), b.size());
    printf("%s: method 0 output: CRC-32 %08X, %llu bytes\n", corpus.c_str(), (unsigned)crc,
           (unsigned long long)method0.Total());

    // Method 1: each piece against its older version.
    const Bytes older = MakeOlder(all, 77);
    Pieces method1 = Cut(all, &older);
    const double deltaSeconds = BenchTime([&] { CmpPackAll(&method1); }, 0.01);
    const bool deltaOk = CmpUnpackAll(method1, &check) && check == all;
    BenchReport((corpus + ": compress, method 1 (delta)").c_str(), rate.work / deltaSeconds, "MB/s", deltaOk);
    bool deltaUnpacked = true;
    const double deltaUnpack = BenchTime([&] { deltaUnpacked &= CmpUnpackAll(method1, &check); });
    BenchReport((corpus + ": decompress, method 1 (delta)").c_str(), rate.work / deltaUnpack, "MB/s",
                deltaUnpacked && check == all);

    // Every ratio, and zlib's other levels.
    ReportRatio(corpus + ": ratio, method 0", method0);
    ReportRatio(corpus + ": ratio, method 1 (delta)", method1);
#if VH_BENCH_ZLIB
    ReportRatio(corpus + ": ratio, zlib -6", zlib6);
    for (int level : {1, 9}) {
        Pieces z = Cut(all);
        const double seconds = BenchTime([&] { ZlibPackAll(&z, level); }, 0.01);
        const std::string name = corpus + ": zlib -" + std::to_string(level);
        bool unpacked = true;
        check.clear();
        const double unpack = BenchTime([&] { unpacked &= ZlibUnpackAll(z, &check); });
        // What zlib packed unpacks to the corpus.
        const bool roundTrip = unpacked && check == all;
        BenchReport((name + " compress").c_str(), rate.work / seconds, "MB/s", roundTrip);
        BenchReport((name + " decompress").c_str(), rate.work / unpack, "MB/s", roundTrip);
        ReportRatio(corpus + ": ratio, zlib -" + std::to_string(level), z);
    }
#else
    BenchReport("zlib not found: no comparison", 0, "");
#endif
}
