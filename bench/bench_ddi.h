// A back end for the graphics layer's null interface that accepts every
// command and draws nothing, for benchmarks of the layer's own work.
#pragma once

#include <cstdint>

inline uint32_t BenchAcceptAllCommands(uint32_t, uint32_t, const void*) {
    return 0;
}
