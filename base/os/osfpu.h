// The x87 unit's precision control. Direct3D and some input methods switch
// the unit to single precision; callers keep or restore the setting around
// such calls.
#pragma once

#include <cstdint>

enum : uint16_t {
    FPU_PRECISION_24   = 0x000,  // single precision (24-bit mantissa)
    FPU_PRECISION_53   = 0x200,  // double precision
    FPU_PRECISION_64   = 0x300,  // extended precision
    FPU_PRECISION_MASK = 0x300,
};

// The precision-control bits (mask 0x300) of the calling thread's x87
// control word.
uint16_t FpuGetPrecision();
// Sets the precision-control bits to those of `bits` (other bits of `bits`
// are ignored) and returns the previous ones. The control word is written
// only when they differ, and nothing else in it changes.
uint16_t FpuSetPrecision(uint16_t bits);
