// A recording fake of the graphics layer's query table, for the back end's
// tests: per device index it keeps the metrics of the three modes and the
// current mode, records every metric the back end writes, counts resets and
// counter additions, and answers the title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gr/ddicmd.h"

namespace vhtest {

struct FakeMetricWrite {
    uint32_t device;
    uint32_t mode;
    uint32_t metric;
    uint32_t value;
    int raise;
};

struct FakeDdiDevice {
    uint32_t metrics[3][26] = {};
    uint32_t valid[3] = {};
    uint32_t mode = 3;  // none
    int resets = 0;
    std::vector<uint32_t> setModes;  // every mode the back end made current
};

class CFakeDdiQueries {
public:
    CFakeDdiQueries();
    ~CFakeDdiQueries();
    CFakeDdiQueries(const CFakeDdiQueries&) = delete;
    CFakeDdiQueries& operator=(const CFakeDdiQueries&) = delete;

    const DdiQueryTable* Table() const { return &m_table; }

    // The device record of an index (made on first use).
    FakeDdiDevice& Device(uint32_t index);
    void Set(uint32_t index, uint32_t mode, uint32_t metric, uint32_t value);
    // The metric of the current mode, or fallback when it holds none.
    uint32_t Get(uint32_t index, uint32_t metric, uint32_t fallback = 0xFFFFFFFFu);

    std::vector<FakeMetricWrite> writes;
    std::string title = "Untitled";
    uint64_t counterSum[18] = {};

private:
    DdiQueryTable m_table{};
    std::vector<FakeDdiDevice> m_devices;
};

}  // namespace vhtest
