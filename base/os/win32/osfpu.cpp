#include "base/os/osfpu.h"

// The x87 control word is read and written directly: the runtime's
// _controlfp does not reach the precision control on 64-bit Windows, where
// the x87 unit still computes long double.
namespace {

inline uint16_t ReadControlWord() {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

inline void WriteControlWord(uint16_t word) {
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

}  // namespace

uint16_t FpuGetPrecision() {
    return ReadControlWord() & FPU_PRECISION_MASK;
}

uint16_t FpuSetPrecision(uint16_t bits) {
    uint16_t word = ReadControlWord();
    uint16_t previous = word & FPU_PRECISION_MASK;
    bits &= FPU_PRECISION_MASK;
    if (bits != previous)
        WriteControlWord((uint16_t)((word & ~FPU_PRECISION_MASK) | bits));
    return previous;
}
