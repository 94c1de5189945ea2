// The mission client's files over hostile bytes: manifest id lists, the
// mission state store image and the reconnect record. None may make its
// reader fail an assertion, read outside the bytes or invoke undefined
// behaviour; a store that reads writes out to an image that reads back the
// same, and a record that parses builds back to the same bytes.
//
// Input: one byte whose low two bits choose the reader (0 manifest, 1 store,
// 2 and 3 record), then the bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/mission/missionstate.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint64_t NOW = 133000000000000000ull;
constexpr int32_t NOW_MINUTES = 13000000;
constexpr uint32_t BUILD = 37286;

void Manifest(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> ids;
    const bool ok = MissionManifestDecode((uint32_t)bytes.size(), bytes.empty() ? nullptr : bytes.data(), &ids);
    if (!ok && !ids.empty())
        std::abort();
    // Every entry takes at least one byte after the six of the head.
    if (ids.size() > 1 + (bytes.size() > 6 ? bytes.size() - 6 : 0))
        std::abort();
}

void Store(const std::vector<uint8_t>& bytes) {
    static MissionStore store, back;
    if (!MissionStoreReadImage(&store, (uint32_t)bytes.size(), bytes.empty() ? nullptr : bytes.data(), NOW))
        return;
    std::vector<uint8_t> image;
    MissionStoreBuildImage(store, &image);
    if (!MissionStoreReadImage(&back, (uint32_t)image.size(), image.data(), NOW) ||
        memcmp(store.values, back.values, sizeof(store.values)) ||
        memcmp(store.mask, back.mask, sizeof(store.mask)) || store.stamp != back.stamp)
        std::abort();
}

void Record(const std::vector<uint8_t>& bytes) {
    MissionConnectRecord record;
    uint8_t id[16];
    if (!MissionReconnectParse((uint32_t)bytes.size(), bytes.empty() ? nullptr : bytes.data(), BUILD, NOW_MINUTES,
                               &record, id))
        return;
    uint32_t minutes;
    memcpy(&minutes, bytes.data() + 65, 4);
    uint8_t again[MISSION_RECONNECT_BYTES];
    MissionReconnectBuild(record, id, BUILD, (int32_t)minutes, again);
    if (memcmp(again, bytes.data(), sizeof(again)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint32_t which = input.Byte() & 3;
    const std::vector<uint8_t> bytes = input.Rest();
    if (which == 0)
        Manifest(bytes);
    else if (which == 1)
        Store(bytes);
    else
        Record(bytes);
    return 0;
}
