/*
 * Times loading and expanding a dependency manifest at four sizes, and parsing a packet stream
 * held in memory. A generated manifest feeds both the FcDep calls and a plain reference expansion;
 * the same request goes through both, and the results must agree pair for pair. The FcDep calls
 * share one loaded manifest instead of taking a handle, so it is freed before each load and again
 * after each size. The parser run builds its stream once and replays it through a single frame
 * object, whose callbacks only note what arrived.
 */
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "bench/bench.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcframe.h"

namespace {

// A manifest of `count` records, each depending on up to three earlier ones.
std::vector<uint8_t> MakeManifest(unsigned count) {
    // The layout is one leading zero word, then for each record its file id, its base id, its
    // dependencies and a closing zero. Base ids start at 1, so a zero can only end a list. Record
    // 1 is 0x100001, 1, 0.
    std::vector<uint32_t> words{0};
    uint32_t x = 12345;
    for (unsigned i = 1; i <= count; ++i) {
        words.push_back(0x100000 + i);
        words.push_back(i);
        x = x * 1103515245u + 12345u;
        // A record gets 0 to 3 dependencies. The first has none to choose from, and the test also
        // keeps the modulo by i - 1 below from dividing by zero.
        const unsigned deps = i > 1 ? (x >> 16) % 4 : 0;
        for (unsigned d = 0; d < deps; ++d) {
            x = x * 1103515245u + 12345u;
            // The result lies between 1 and i - 1, so dependencies point backwards only and cannot
            // form a cycle. The same one may be drawn twice.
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

// files adds up over the object's life, while bytes holds the size of the last file only.
struct NullEvents : CFcFrameEvents {
    void FcSend(const void*, unsigned) override {}
    void FcServerInfo(uint32_t, uint32_t, uint32_t) override {}
    void FcFileDone(uint32_t, uint32_t, uint32_t, uint32_t, TArray<uint8_t>* data) override {
        ++files;
        bytes = data->Count();
    }
    unsigned files = 0, bytes = 0;
    void FcRequestReset(uint32_t) override {}
};

}  // namespace

// Whether `pairs` lists every record of the manifest once, each after the
// records it depends on.
bool IsFullExpansion(const std::vector<uint8_t>& manifest, unsigned count,
                     const FcFilePairArray& pairs) {
    // With the count equal, base ids in range and none repeated, every record must be present, so
    // no separate search for missing ones is needed. ~0u marks a base not seen yet.
    if (pairs.Count() != count)
        return false;
    std::vector<unsigned> position(count + 1, ~0u);
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        const uint32_t base = pairs[i].baseId;
        if (base < 1 || base > count || position[base] != ~0u || pairs[i].fileId != 0x100000 + base)
            return false;
        position[base] = i;
    }
    auto word = [&](size_t at) {
        return (uint32_t)manifest[at] | ((uint32_t)manifest[at + 1] << 8) |
               ((uint32_t)manifest[at + 2] << 16) | ((uint32_t)manifest[at + 3] << 24);
    };
    for (size_t at = 4; at + 8 <= manifest.size();) {
        const uint32_t base = word(at + 4);
        for (at += 8; word(at); at += 4)
            if (position[word(at)] > position[base])
                return false;
        at += 4;
    }
    return true;
}

// The reference: the same depth-first expansion over a plain table (records
// in a vector, found through std::unordered_map by base id, marks in a
// vector), producing the same pairs in the same order.
class PlainExpansion {
public:
    explicit PlainExpansion(const std::vector<uint8_t>& manifest) {
        auto word = [&](size_t at) {
            return (uint32_t)manifest[at] | ((uint32_t)manifest[at + 1] << 8) |
                   ((uint32_t)manifest[at + 2] << 16) | ((uint32_t)manifest[at + 3] << 24);
        };
        for (size_t at = 4; at + 8 <= manifest.size();) {
            // Dependencies of all records share one array; depIndex is taken before this record's
            // are appended, so they fill depCount entries from there on.
            Record r{word(at), word(at + 4), (uint32_t)m_deps.size(), 0};
            for (at += 8; word(at); at += 4, ++r.depCount)
                m_deps.push_back(word(at));
            at += 4;
            m_index.emplace(r.baseId, (uint32_t)m_records.size());
            m_records.push_back(r);
        }
        m_state.resize(m_records.size());
    }

    // Depth first with an explicit stack: an even entry visits a record, an odd one outputs it
    // once its dependencies are out. If record 2 depends on records 0 and 1, which have none,
    // entry 4 is popped and 5, 0, 2 are pushed; the output is then record 1, 0, 2.
    void Expand(const FcFilePairArray& request, std::vector<FcFilePair>* out) {
        out->clear();
        std::fill(m_state.begin(), m_state.end(), 0);
        m_stack.clear();
        // Requests are pushed in reverse, so the first one is popped first. Base ids that are not
        // in the table are skipped.
        for (unsigned i = request.Count(); i--;) {
            auto found = m_index.find(request[i].baseId);
            if (found != m_index.end())
                m_stack.push_back(found->second * 2);
        }
        while (!m_stack.empty()) {
            const uint32_t top = m_stack.back();
            m_stack.pop_back();
            const uint32_t index = top / 2;
            const Record& r = m_records[index];
            // A record can be on the stack several times, pushed by different dependents before
            // its first visit; the later entries are dropped here.
            if (m_state[index] == OUTPUT)
                continue;
            if ((top & 1) || !r.depCount) {
                m_state[index] = OUTPUT;
                out->push_back(FcFilePair{r.fileId, r.baseId});
                continue;
            }
            m_state[index] = IN_PROGRESS;
            m_stack.push_back(index * 2 + 1);
            for (uint32_t d = 0; d < r.depCount; ++d) {
                // Only records still NEW are pushed. One already output needs nothing, and one in
                // progress would be a cycle, which is thus cut instead of followed for ever.
                auto found = m_index.find(m_deps[r.depIndex + d]);
                if (found == m_index.end() || m_state[found->second])
                    continue;
                m_stack.push_back(found->second * 2);
            }
        }
    }

private:
    // NEW must stay zero: Expand clears the marks with 0 and tests them as true or false.
    enum : uint8_t { NEW, IN_PROGRESS, OUTPUT };
    struct Record {
        uint32_t fileId, baseId, depIndex, depCount;
    };
    std::vector<Record> m_records;
    std::vector<uint32_t> m_deps;
    std::unordered_map<uint32_t, uint32_t> m_index;
    std::vector<uint8_t> m_state;
    std::vector<uint32_t> m_stack;  // record index * 2, + 1: output when popped
};

// Time per record stays flat as the manifest grows: lookups, and the check
// whether a base was output already, take the same time at any size.
BENCH(FcDepManifest) {
    for (unsigned count : {50000u, 100000u, 200000u, 400000u}) {
        const std::vector<uint8_t> manifest = MakeManifest(count);
        char figure[64];
        snprintf(figure, sizeof(figure), "load, %uk records", count / 1000);
        BenchMeasure(figure, BenchPerItem("ns/record", count, 1e9),
                     [&] {
                         // Freeing first lets each timed run load into an empty table; the cost of
                         // freeing is part of the figure.
                         FcDepFreeAll();
                         FcDepLoad((unsigned)manifest.size(), manifest.data());
                     },
                     [&] { return FcDepCount() == count; });
        FcDepSortContext* context = nullptr;
        FcFilePairArray all, pairs;
        FcDepList(&all);
        snprintf(figure, sizeof(figure), "full expansion, %uk records", count / 1000);
        PlainExpansion plain(manifest);
        std::vector<FcFilePair> plainPairs;
        BenchCompare(figure, "plain vector + unordered_map expansion",
                     BenchPerItem("ns/record", count, 1e9),
                     [&] {
                         // The expansion works on the array it is given, so each run starts from a
                         // fresh copy of the request, and that copy is timed too.
                         pairs = all;
                         FcDepExpand(&pairs, &context, false);
                         BenchKeep(pairs.Count());
                     },
                     [&] { plain.Expand(all, &plainPairs); },
                     [&] {
                         // The sizes are compared before the pairs, so the loop below stays within
                         // both arrays.
                         if (!IsFullExpansion(manifest, count, pairs) ||
                             plainPairs.size() != pairs.Count())
                             return false;
                         for (unsigned i = 0; i < pairs.Count(); ++i)
                             if (plainPairs[i].baseId != pairs[i].baseId ||
                                 plainPairs[i].fileId != pairs[i].fileId)
                                 return false;
                         return true;
                     });
        FcDepSortFree(context);
        FcDepFreeAll();
    }
}

// The packet parser alone, in memory: one 16-MB file in 32772-byte data
// packets, delivered in 64-KB pieces.
BENCH(FcFrameParse) {
    // Four bytes of each packet are its header, leaving 32768 for data, so the 16 MB divide into
    // exactly 512 full packets.
    const unsigned fileBytes = 16 << 20, dataBytes = FC_PACKET_MAX_BYTES - 4;
    std::vector<uint8_t> stream;
    const uint8_t header[20] = {0xF1, 5, 20, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    stream.insert(stream.end(), header, header + 20);
    for (unsigned sent = 0; sent < fileBytes; sent += dataBytes) {
        const unsigned n = fileBytes - sent < dataBytes ? fileBytes - sent : dataBytes;
        const unsigned size = n + 4;
        // The size counts the header as well and is stored low byte first: 32772 is 0x8004,
        // written as 04 80.
        const uint8_t h[4] = {0xF1, 6, (uint8_t)size, (uint8_t)(size >> 8)};
        stream.insert(stream.end(), h, h + 4);
        stream.resize(stream.size() + n, 0x5A);
    }
    NullEvents events;
    CFcFrame frame(&events);
    unsigned files = 0;
    const double seconds = BenchTime([&] {
        frame.Connected(0);
        frame.SetCurrent(true);
        std::vector<uint8_t> pending;
        for (size_t at = 0; at < stream.size(); at += 65536) {
            const size_t n = stream.size() - at < 65536 ? stream.size() - at : 65536;
            pending.insert(pending.end(), stream.begin() + at, stream.begin() + at + n);
            bool error = false;
            // Pieces do not line up with packets: the second data packet ends at 20 + 2 * 32772 =
            // 65564, 28 bytes past the first piece. Parse returns how many bytes it used, and the
            // rest stays in pending ahead of the next piece.
            const unsigned used = frame.Parse(pending.data(), (unsigned)pending.size(), 0, &error);
            pending.erase(pending.begin(), pending.begin() + used);
        }
        // events.files is already a running total over the runs, so this sum is only good for
        // telling zero from non-zero, which is how it is used below.
        files += events.files;
    });
    BenchReport("parse, 32772-byte packets, in memory", fileBytes / seconds / 1e6, "MB/s",
                files && events.bytes == fileBytes);
    BenchReportChecked("  every run passed on its file whole", files ? 1 : 0, "",
                       files && events.bytes == fileBytes);
}
