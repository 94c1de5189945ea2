// The character summary reader over 10,000 records of versions 3 to 6 (a
// quarter each, so three in four are converted) and the manifest id-list
// decoder over 100,000 ids (mostly one-byte deltas, every 16th a 254 escape
// and every 64th a 255 escape), each beside a memcpy of the same bytes, in
// one run.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "game/mission/charsummary.h"
#include "game/mission/missionstate.h"

namespace {

constexpr unsigned RECORDS = 10000;
constexpr unsigned IDS = 100000;

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

// One record of a version (3 to 6) with 1 to 5 entries (a version-3
// record needs at least one to be converted).
std::vector<uint8_t> Record(uint32_t version, uint32_t n) {
    std::vector<uint8_t> out;
    const uint32_t count = 1 + n % 5;
    Put(&out, version, 2);
    Put(&out, n % 877, 2);
    Put(&out, n, 4);
    Put(&out, (n % 11) << 20 | n, 4);
    if (version == 3) {
        for (unsigned k = 0; k < 5; ++k)
            Put(&out, n + k, 4);
        Put(&out, count, 1);
    } else {
        for (unsigned k = 0; k < 4; ++k)
            Put(&out, n + k, 4);
        Put(&out, n & 0x7FFF, 4);
        Put(&out, count, 1);
        Put(&out, 0, 4);
    }
    for (uint32_t i = 0; i < count; ++i) {
        Put(&out, n + i, 2);
        Put(&out, i, 2);
        if (version == 6)
            Put(&out, i, 1);
    }
    return out;
}

}  // namespace

BENCH(missionfiles) {
    std::vector<std::vector<uint8_t>> records;
    size_t recordBytes = 0;
    for (uint32_t n = 0; n < RECORDS; ++n) {
        records.push_back(Record(3 + n % 4, n));
        recordBytes += records.back().size();
    }
    std::vector<uint8_t> flat;
    for (const std::vector<uint8_t>& r : records)
        flat.insert(flat.end(), r.begin(), r.end());
    std::vector<uint8_t> copy(flat.size());
    uint32_t words[CHAR_SUMMARY_WORDS];
    unsigned read = 0;
    uint64_t sum = 0;
    BenchCompare(
        "CharSummaryUnpack, 10,000 records of versions 3 to 6", "memcpy of the bytes",
        BenchRate("rec/s", RECORDS),
        [&] {
            read = 0;
            sum = 0;
            for (const std::vector<uint8_t>& r : records) {
                if (CharSummaryUnpack((uint32_t)r.size(), r.data(), words, nullptr)) {
                    ++read;
                    sum += words[0] + words[6];
                }
            }
            BenchKeep(sum);
        },
        [&] {
            memcpy(copy.data(), flat.data(), flat.size());
            BenchKeep(copy[0]);
        },
        [&] { return read == RECORDS && recordBytes == flat.size(); });

    // The id list: 100,000 ids from 1000.
    std::vector<uint8_t> list;
    Put(&list, IDS & 0xFFFF, 2);
    Put(&list, 1000, 4);
    uint32_t last = 1000;
    for (unsigned n = 1; n < IDS; ++n) {
        if (n % 64 == 0) {
            list.push_back(255);
            Put(&list, 70000, 4);
            last += 70000;
        } else if (n % 16 == 0) {
            list.push_back(254);
            Put(&list, 300, 2);
            last += 300 + 255;
        } else {
            list.push_back((uint8_t)(n % 7));
            last += n % 7 + 1;
        }
    }
    std::vector<uint8_t> listCopy(list.size());
    std::vector<uint32_t> ids;
    bool decoded = false;
    BenchCompare(
        "manifest id list, 100,000 ids", "memcpy of the bytes", BenchRate("id/s", IDS),
        [&] {
            decoded = MissionManifestDecode((uint32_t)list.size(), list.data(), &ids);
            BenchKeep(ids.back());
        },
        [&] {
            memcpy(listCopy.data(), list.data(), list.size());
            BenchKeep(listCopy[0]);
        },
        [&] { return decoded && ids.size() == IDS && ids.back() == last; });
}
