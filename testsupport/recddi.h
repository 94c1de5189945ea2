// A recording back end for the graphics layer's tests: installed in place of
// both back-end entries, it keeps every buffer it is given byte for byte,
// answers scripted result codes, and keeps the query table of the last
// DDI_CMD_CREATE_DEVICE so that a test can call the layer's queries as the
// back end would (also from inside a call, through the hook). Game thread
// only, like the layer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/gr/ddicmd.h"

namespace vhtest {

struct RecDdiCall {
    uint32_t device;
    std::vector<uint8_t> bytes;
};

class CRecordingDdi {
public:
    // Installs the recorder for both interfaces; the destructor restores the
    // entries it replaced.
    CRecordingDdi();
    ~CRecordingDdi();
    CRecordingDdi(const CRecordingDdi&) = delete;
    CRecordingDdi& operator=(const CRecordingDdi&) = delete;

    // Every call since construction or Clear.
    std::vector<RecDdiCall> calls;
    // Results of the coming calls, first first; 0 once empty.
    std::deque<uint32_t> results;
    // Runs inside each call, after the buffer was recorded and before the
    // answer; may change the answer.
    std::function<void(const RecDdiCall& call, uint32_t& result)> hook;
    // The query table of the last device created.
    const DdiQueryTable* queries = nullptr;

    void Clear() { calls.clear(); }

    // The records of a buffer, each as its bytes (a draw batch with its
    // sub-records).
    static std::vector<std::vector<uint8_t>> Records(const std::vector<uint8_t>& bytes);
    // The type words of a buffer's records.
    static std::vector<uint32_t> Types(const std::vector<uint8_t>& bytes);

    static uint32_t Execute(uint32_t device, uint32_t bytes, const void* buffer);

private:
    DdiExecuteProc m_old[2];
};

// Words of a record laid out as u32 (floats by their bits), for byte-exact
// comparisons.
std::vector<uint32_t> RecDdiWords(const std::vector<uint8_t>& record);
uint32_t RecDdiFloatBits(float value);

}  // namespace vhtest
