// A back end for the graphics layer's null interface that accepts every
// command and draws nothing, for benchmarks of the layer's own work.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grdev_int.h"

inline uint32_t BenchAcceptAllCommands(uint32_t, uint32_t, const void*) {
    return 0;
}

// The same, hashing every command it receives into g_benchCommandHash while
// g_benchHashCommands is set; the performance graph's records, which carry
// the times measured, are left out.
inline bool g_benchHashCommands;
inline uint64_t g_benchCommandHash;

// Calls fn(type, record, size) for each command record of a buffer the
// back end is given (a record whose size does not fit runs to the end).
template <typename Fn>
inline void BenchForEachCommand(uint32_t bytes, const void* data, Fn&& fn) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (uint32_t offset = 0; offset + 8 <= bytes;) {
        uint32_t size, type;
        __builtin_memcpy(&size, at + offset, 4);
        __builtin_memcpy(&type, at + offset + 4, 4);
        if (size < 8 || size > bytes - offset)
            size = bytes - offset;
        fn(type, at + offset, size);
        offset += size;
    }
}

inline uint32_t BenchHashAllCommands(uint32_t, uint32_t bytes, const void* data) {
    constexpr uint32_t PERF_GRAPH = 30;  // DDI_CMD_PERF_GRAPH
    if (!g_benchHashCommands)
        return 0;
    BenchForEachCommand(bytes, data, [](uint32_t type, const uint8_t* record, uint32_t size) {
        if (type == PERF_GRAPH)
            return;
        for (uint32_t i = 0; i < size; ++i)
            g_benchCommandHash = (g_benchCommandHash ^ record[i]) * 0x100000001B3ull;
    });
    return 0;
}

// A benchmark's own null device, the default while it lives, whose commands
// the given back end takes: a benchmark that needs a device makes this one
// and frees it, and never depends on one that another left behind.
class BenchNullDevice {
public:
    explicit BenchNullDevice(DdiExecuteProc entry = BenchAcceptAllCommands)
        : m_previous(IGrDeviceSetEntry(GR_INTERFACE_NULL, entry)),
          m_handle(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr)) {
        GrDeviceSetDefault(GrDeviceFromHandle(m_handle));
    }
    ~BenchNullDevice() {
        GrDeviceSetDefault(nullptr);
        HandleClose(m_handle);
        IGrDeviceSetEntry(GR_INTERFACE_NULL, m_previous);
    }
    BenchNullDevice(const BenchNullDevice&) = delete;
    BenchNullDevice& operator=(const BenchNullDevice&) = delete;

private:
    DdiExecuteProc m_previous;
    HGrDevice m_handle;
};
