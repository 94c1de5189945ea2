// The back ends' entries: interface 1 (Direct3D 9) and interface 2 (the null
// back end). Each takes (device index, byte count, records) and returns the
// result code of the last record it ran.
#pragma once

#include <cstdint>

uint32_t DxDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* buffer);
uint32_t NullDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* buffer);
