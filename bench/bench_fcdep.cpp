#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcframe.h"

namespace {

// A manifest of `count` records, each depending on up to three earlier ones.
std::vector<uint8_t> MakeManifest(unsigned count) {
    std::vector<uint32_t> words{0};
    uint32_t x = 12345;
    for (unsigned i = 1; i <= count; ++i) {
        words.push_back(0x100000 + i);
        words.push_back(i);
        x = x * 1103515245u + 12345u;
        const unsigned deps = i > 1 ? (x >> 16) % 4 : 0;
        for (unsigned d = 0; d < deps; ++d) {
            x = x * 1103515245u + 12345u;
            words.push_back(1 + (x >> 8) % (i - 1));
        }
        words.push_back(0);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = (uint8_t)(words[i] >> (8 * b));
    return bytes;
}

struct NullEvents : CFcFrameEvents {
    void FcSend(const void*, unsigned) override {}
    void FcServerInfo(uint32_t, uint32_t, uint32_t) override {}
    void FcFileDone(uint32_t, uint32_t, uint32_t, uint32_t, TArray<uint8_t>*) override {}
    void FcRequestReset(uint32_t) override {}
};

}  // namespace

// Time per record stays flat from 100k to 200k records when lookups and the
// output set stay hash lookups.
BENCH(FcDepManifest) {
    for (unsigned count : {100000u, 200000u}) {
        const std::vector<uint8_t> manifest = MakeManifest(count);
        const double load = BenchTime([&] {
            FcDepFreeAll();
            FcDepLoad((unsigned)manifest.size(), manifest.data());
        });
        FcDepSortContext* context = nullptr;
        FcFilePairArray all;
        FcDepList(&all);
        const double expand = BenchTime([&] {
            FcFilePairArray pairs(all);
            FcDepExpand(&pairs, &context, false);
            BenchKeep(pairs.Count());
        });
        FcDepSortFree(context);
        FcDepFreeAll();
        BenchReport(count == 100000 ? "load, 100k records" : "load, 200k records",
                    load / count * 1e9, "ns/record");
        BenchReport(count == 100000 ? "full expansion, 100k records" : "full expansion, 200k records",
                    expand / count * 1e9, "ns/record");
    }
}

// The packet parser alone, in memory: one 16-MB file in 32772-byte data
// packets, delivered in 64-KB pieces.
BENCH(FcFrameParse) {
    const unsigned fileBytes = 16 << 20, dataBytes = FC_PACKET_MAX_BYTES - 4;
    std::vector<uint8_t> stream;
    const uint8_t header[20] = {0xF1, 5, 20, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    stream.insert(stream.end(), header, header + 20);
    for (unsigned sent = 0; sent < fileBytes; sent += dataBytes) {
        const unsigned n = fileBytes - sent < dataBytes ? fileBytes - sent : dataBytes;
        const unsigned size = n + 4;
        const uint8_t h[4] = {0xF1, 6, (uint8_t)size, (uint8_t)(size >> 8)};
        stream.insert(stream.end(), h, h + 4);
        stream.resize(stream.size() + n, 0x5A);
    }
    NullEvents events;
    CFcFrame frame(&events);
    const double seconds = BenchTime([&] {
        frame.Connected(0);
        frame.SetCurrent(true);
        std::vector<uint8_t> pending;
        for (size_t at = 0; at < stream.size(); at += 65536) {
            const size_t n = stream.size() - at < 65536 ? stream.size() - at : 65536;
            pending.insert(pending.end(), stream.begin() + at, stream.begin() + at + n);
            bool error = false;
            const unsigned used = frame.Parse(pending.data(), (unsigned)pending.size(), 0, &error);
            pending.erase(pending.begin(), pending.begin() + used);
        }
    });
    BenchReport("parse, 32772-byte packets, in memory", fileBytes / seconds / 1e6, "MB/s");
}
