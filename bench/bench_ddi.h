// A back end for the graphics layer's null interface that accepts every
// command and draws nothing, for benchmarks of the layer's own work.
#pragma once

#include <cstdint>

inline uint32_t BenchAcceptAllCommands(uint32_t, uint32_t, const void*) {
    return 0;
}

// The same, hashing the bytes of every command it receives into
// g_benchCommandHash while g_benchHashCommands is set.
inline bool g_benchHashCommands;
inline uint64_t g_benchCommandHash;
inline uint32_t BenchHashAllCommands(uint32_t, uint32_t bytes, const void* data) {
    if (g_benchHashCommands) {
        const auto* at = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < bytes; ++i)
            g_benchCommandHash = (g_benchCommandHash ^ at[i]) * 0x100000001B3ull;
    }
    return 0;
}
