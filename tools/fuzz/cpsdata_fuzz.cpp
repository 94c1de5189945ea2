// The composite data file's parser over hostile bytes: nothing may be read
// outside the input, nothing may assert, and what a parse keeps must answer
// every look-up inside the tables it built.
//
// Input: the file's bytes as they are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/composite/data/cpsdata.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    // A block of exactly the input's size, so that a read past it is seen.
    const std::vector<uint8_t> bytes = input.Rest();
    const bool parsed = CompositeDataParse(bytes.data(), (uint32_t)bytes.size());
    uint32_t items = 0;
    const CompositeDataItem* table = CompositeDataGetItems(&items);
    if (!parsed) {
        if (items || CompositeDataGetRaceCount()) {
            fprintf(stderr, "a failed parse kept tables\n");
            abort();
        }
        return 0;
    }
    // Each list's ids are read whole (the sanitizer sees a read past the
    // pool); the ids themselves are the file's business.
    uint32_t sum = 0;
    const uint32_t races = CompositeDataGetRaceCount();
    for (uint32_t race = 0; race <= races; ++race) {
        for (uint32_t prof = 0; prof < COMPOSITE_DATA_PROFESSIONS; ++prof) {
            for (uint32_t type = 0; type < COMPOSITE_DATA_TYPES; ++type) {
                uint32_t count = 0;
                const uint16_t* ids = CompositeDataGetIds(type, race, prof, &count);
                if ((ids == nullptr) != (count == 0)) {
                    fprintf(stderr, "a list of %u ids at %p\n", count, (const void*)ids);
                    abort();
                }
                for (uint32_t i = 0; i < count; ++i)
                    sum += ids[i];
            }
        }
    }
    for (uint32_t id = 0; id < items; ++id) {
        const uint32_t mask = table[id].header & COMPOSITE_HEADER_FILE_MASK;
        for (uint32_t slot = 0; slot < COMPOSITE_DATA_FILE_SLOTS; ++slot) {
            if (table[id].file[slot] && !(mask & (1u << slot))) {
                fprintf(stderr, "record %u holds slot %u outside its mask\n", id, slot);
                abort();
            }
            sum += table[id].file[slot];
        }
    }
    CompositeDataFree();
    return sum == 0xFFFFFFFF ? 0 : 0;
}
