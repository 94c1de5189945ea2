// The generated composite data file (tools/content/make_composite_data.py) for
// tests of the composites' callers: loading it into the tables and finding
// the composite ids a test needs.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/composite/data/cpsdata.h"

namespace vhtest {

// Parses folder/cpsdata.bin into the composite tables; false when the file
// cannot be read or does not parse.
inline bool LoadGeneratedCompositeData(const std::string& folder) {
    std::ifstream in(folder + "/cpsdata.bin", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return !bytes.empty() && CompositeDataParse(bytes.data(), (uint32_t)bytes.size());
}

// The first composite id whose record passes the test; 0 when none does.
template <class Test>
uint32_t FindCompositeId(Test test) {
    uint32_t count = 0;
    const CompositeDataItem* items = CompositeDataGetItems(&count);
    for (uint32_t id = 1; id < count; ++id)
        if (test(items[id]))
            return id;
    return 0;
}

}  // namespace vhtest
