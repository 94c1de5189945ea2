// The Mission chunk over hostile bytes.
//
// Properties: the import never stops the program; a chunk that passes its
// header check loads (short lists are left out), and every list holds no
// more points than the bytes after the header can carry.
#include "engine/map/mapmission.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    MapMission mission;
    const bool ok = MapMissionImport(&mission, (unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data());
    FUZZ_CHECK(ok == (chunk.size() >= 29 && chunk[0] == 0x20 && chunk[1] == 0x00 && chunk[2] == 0x01 &&
                      chunk[3] == 0x40 && chunk[4] == 10));
    if (ok) {
        const size_t room = chunk.size() - 29;
        FUZZ_CHECK(mission.lists[0].size() * 13 + mission.lists[1].size() * 13 + mission.lists[2].size() * 8 <=
                   room);
    }
    return 0;
}
