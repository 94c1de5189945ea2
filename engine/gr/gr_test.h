// What the graphics layer's tests share: a fixture with the recording back
// end installed and devices that are closed at the end of each test.
#pragma once

#include <vector>

#include "engine/gr/grdev_int.h"
#include "engine/gr/grperf_int.h"
#include "testsupport/recddi.h"
#include "testsupport/vh_test.h"

namespace grtest {

using vhtest::CRecordingDdi;
using vhtest::RecDdiFloatBits;
using vhtest::RecDdiWords;

inline uint64_t s_now;  // the fake clock, 100-ns units
inline uint64_t FakeClock() {
    return s_now;
}

class GrTest : public ::testing::Test {
protected:
    void SetUp() override {
        IGrDeviceResetInterface();
        s_now = 1000000000;
        m_oldClock = IGrDeviceSetClock(FakeClock);
        IGrDeviceGetFrameTimes(&m_average, &m_remainder);
    }
    void TearDown() override {
        for (HGrDevice handle : m_handles)
            HandleClose(handle);
        IGrDeviceSetClock(m_oldClock);
        IGrDeviceSetFrameTimes(m_average, m_remainder);
        IGrDeviceResetInterface();
    }

    // A device on the recording back end (Direct3D interface), its creation
    // call cleared from the record.
    GrDevice* NewDevice() {
        HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        EXPECT_TRUE(handle);
        m_handles.push_back(handle);
        rec.Clear();
        return GrDeviceFromHandle(handle);
    }

    // A device with nothing pending and nothing recorded.
    GrDevice* QuietDevice() {
        GrDevice* device = NewDevice();
        EXPECT_TRUE(GrDeviceValidate(device));
        rec.Clear();
        return device;
    }

    // The records of call i, as u32 words each.
    std::vector<std::vector<uint32_t>> Words(size_t i) const {
        std::vector<std::vector<uint32_t>> words;
        for (const auto& record : CRecordingDdi::Records(rec.calls.at(i).bytes))
            words.push_back(RecDdiWords(record));
        return words;
    }
    std::vector<uint32_t> Types(size_t i) const {
        return CRecordingDdi::Types(rec.calls.at(i).bytes);
    }

    CRecordingDdi rec;
    std::vector<HGrDevice> m_handles;

private:
    GrClockProc m_oldClock = nullptr;
    float m_average = 0;
    float m_remainder = 0;
};

using W = std::vector<uint32_t>;
using Records = std::vector<W>;

}  // namespace grtest
