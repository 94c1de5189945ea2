// Operands and results of the modular-exponentiation benchmarks, shared by
// the one under Wine (beside libgcrypt) and the native one (beside GMP).
#pragma once

#include <cstdint>
#include <vector>

#include "base/services/bignum.h"

using BenchBytes = std::vector<uint8_t>;

// Little-endian bytes of a value of exactly `bits` bits (top bit set); the
// lowest bit is set when `odd`, cleared otherwise.
inline BenchBytes BenchMakeValue(unsigned bits, bool odd, uint32_t* state) {
    BenchBytes bytes((bits + 7) / 8);
    for (uint8_t& b : bytes) {
        *state = *state * 1664525 + 1013904223;
        b = (uint8_t)(*state >> 24);
    }
    const unsigned topBit = (bits - 1) % 8;
    bytes.back() &= (uint8_t)((2u << topBit) - 1);
    bytes.back() |= (uint8_t)(1u << topBit);
    if (odd)
        bytes[0] |= 1;
    else
        bytes[0] &= 0xFE;
    return bytes;
}

// A value's little-endian bytes without zero bytes at the top.
inline BenchBytes BenchExport(const CBigNum& value) {
    unsigned bytes;
    const uint8_t* data = static_cast<const uint8_t*>(value.GetData(&bytes));
    BenchBytes out(data, data + bytes);
    while (!out.empty() && !out.back())
        out.pop_back();
    return out;
}
