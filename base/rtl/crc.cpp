#include "base/rtl/crc.h"

#include <array>
#include <cstring>

#include "base/os/oserr.h"

namespace {

constexpr uint32_t POLYNOMIAL = 0xEDB88320;

// Slicing by 16: table[0] is the standard byte table; table[k][b] is the CRC
// of byte b followed by k zero bytes, so that sixteen bytes are folded with
// sixteen independent look-ups.
constexpr unsigned SLICES = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, SLICES>;

constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (POLYNOMIAL & (0u - (crc & 1)));
        tables[0][b] = crc;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (unsigned k = 1; k < SLICES; ++k)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
    }
    return tables;
}

constexpr CrcTables s_tables = MakeTables();
static_assert(s_tables[0][1] == 0x77073096 && s_tables[0][255] == 0x2D02EF8D,
              "the standard CRC-32 byte table");

// The targets are little-endian; any alignment.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

inline uint32_t Fold4(uint32_t word, unsigned k) {
    return s_tables[k + 3][word & 0xFF] ^ s_tables[k + 2][(word >> 8) & 0xFF] ^
           s_tables[k + 1][(word >> 16) & 0xFF] ^ s_tables[k][word >> 24];
}

}  // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    while (bytes >= 16) {
        crc = Fold4(Load32(p) ^ crc, 12) ^ Fold4(Load32(p + 4), 8) ^ Fold4(Load32(p + 8), 4) ^
              Fold4(Load32(p + 12), 0);
        p += 16;
        bytes -= 16;
    }
    while (bytes--)
        crc = (crc >> 8) ^ s_tables[0][(crc ^ *p++) & 0xFF];
    return ~crc;
}
