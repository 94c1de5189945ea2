/*
 * Registers one static function under two device interfaces in place of the graphics back end.
 * Each call copies its buffer, splits the copy into records to look for a create-device command,
 * appends it to calls, then takes an answer from results and lets hook change it. The static
 * function finds its object through s_active, so one recorder may live at a time.
 */
#include "testsupport/recddi.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/grdev_int.h"

namespace vhtest {

namespace {
CRecordingDdi* s_active;
}

CRecordingDdi::CRecordingDdi() {
    ASSERT(!s_active);
    s_active = this;
    m_old[0] = IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, Execute);
    m_old[1] = IGrDeviceSetEntry(GR_INTERFACE_NULL, Execute);
}

CRecordingDdi::~CRecordingDdi() {
    IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, m_old[0]);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, m_old[1]);
    s_active = nullptr;
}

uint32_t CRecordingDdi::Execute(uint32_t device, uint32_t bytes, const void* buffer) {
    CRecordingDdi* self = s_active;
    ASSERT(self);
    RecDdiCall call{device, std::vector<uint8_t>(static_cast<const uint8_t*>(buffer),
                                                 static_cast<const uint8_t*>(buffer) + bytes)};
    // Done before the hook runs, so a hook called for the create-device buffer already finds
    // queries set.
    for (const std::vector<uint8_t>& record : Records(call.bytes)) {
        if (DdiCmdRead<DdiCmd>(record.data()).type == DDI_CMD_CREATE_DEVICE)
            self->queries = DdiCmdRead<DdiCmdCreateDevice>(record.data()).queries;
    }
    self->calls.push_back(call);
    uint32_t result = 0;
    if (!self->results.empty()) {
        result = self->results.front();
        self->results.pop_front();
    }
    if (self->hook)
        self->hook(self->calls.back(), result);
    return result;
}

std::vector<std::vector<uint8_t>> CRecordingDdi::Records(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> records;
    size_t at = 0;
    while (at + sizeof(DdiCmd) <= bytes.size()) {
        const DdiCmd header = DdiCmdRead<DdiCmd>(&bytes[at]);
        size_t step = header.bytes;
        // A batch is stepped over by totalBytes, which takes in its sub-records; header.bytes
        // alone would make the walk read those as records of their own.
        if (header.type == DDI_CMD_DRAW_BATCH && at + sizeof(DdiCmdDrawBatch) <= bytes.size())
            step = DdiCmdRead<DdiCmdDrawBatch>(&bytes[at]).totalBytes;
        // A step smaller than a header could stall the walk, and a larger one than the rest would
        // read past the buffer.
        ASSERT(step >= sizeof(DdiCmd) && at + step <= bytes.size());
        records.emplace_back(bytes.begin() + at, bytes.begin() + at + step);
        at += step;
    }
    return records;
}

std::vector<uint32_t> CRecordingDdi::Types(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> types;
    for (const std::vector<uint8_t>& record : Records(bytes))
        types.push_back(DdiCmdRead<DdiCmd>(record.data()).type);
    return types;
}

std::vector<uint32_t> RecDdiWords(const std::vector<uint8_t>& record) {
    // Bytes after the last whole word are dropped: a 10-byte record gives two words.
    std::vector<uint32_t> words(record.size() / 4);
    std::memcpy(words.data(), record.data(), words.size() * 4);
    return words;
}

uint32_t RecDdiFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace vhtest
