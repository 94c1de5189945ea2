#include "base/rtl/crc.h"

#include <array>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRC_CLMUL 1
#endif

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

// The table path over any bytes, on the inverted CRC.
uint32_t CrcByTables(uint32_t crc, const uint8_t* p, size_t bytes) {
    while (bytes >= 16) {
        crc = Fold4(Load32(p) ^ crc, 12) ^ Fold4(Load32(p + 4), 8) ^ Fold4(Load32(p + 8), 4) ^
              Fold4(Load32(p + 12), 0);
        p += 16;
        bytes -= 16;
    }
    while (bytes--)
        crc = (crc >> 8) ^ s_tables[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if CRC_CLMUL
// Folding with carry-less multiplication. The CRC is the remainder of the
// message polynomial modulo P; in the bit-reflected domain a 128-bit chunk
// that lies n bits before the end contributes chunk * (x^n mod P), so four
// running 128-bit remainders are carried forward 512 bits at a time by
// multiplying their halves with x^(512±64) mod P, then folded into one,
// then reduced to 32 bits by Barrett reduction. The constants are those
// powers of x modulo P, bit-reflected and shifted by one (the reflected
// product of two 64-bit values lands one bit low).
#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_CLMUL_TARGET inline __m128i Load128(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// chunk carried 128 or 512 bits forward (by k), plus what lies there.
CRC_CLMUL_TARGET inline __m128i Fold(__m128i chunk, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(chunk, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(chunk, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Works on the inverted CRC; bytes is a multiple of 16, at least 64.
CRC_CLMUL_TARGET
uint32_t CrcClmul(uint32_t crc, const uint8_t* p, size_t bytes) {
    const __m128i FOLD_512 = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);  // x^(512+32), x^(512-32)
    const __m128i FOLD_128 = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);  // x^(128+32), x^(128-32)
    const __m128i FOLD_64 = _mm_set_epi64x(0, 0x0163CD6124);               // x^64
    const __m128i BARRETT = _mm_set_epi64x(0x01F7011641, 0x01DB710641);   // mu, P
    const __m128i LOW32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128((int)crc));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; p += 64, bytes -= 64) {
        x0 = Fold(x0, FOLD_512, Load128(p));
        x1 = Fold(x1, FOLD_512, Load128(p + 16));
        x2 = Fold(x2, FOLD_512, Load128(p + 32));
        x3 = Fold(x3, FOLD_512, Load128(p + 48));
    }
    x0 = Fold(x0, FOLD_128, x1);
    x0 = Fold(x0, FOLD_128, x2);
    x0 = Fold(x0, FOLD_128, x3);
    for (; bytes >= 16; p += 16, bytes -= 16)
        x0 = Fold(x0, FOLD_128, Load128(p));

    // 128 bits to 64: the low half carried 64 bits forward onto the high.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(x0, FOLD_128, 0x10));
    // 64 to 32 more: the low 32 bits carried 64 bits forward.
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, LOW32), FOLD_64, 0x00));
    // Barrett reduction: q = floor(x / P) by mu, remainder x - q * P.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, LOW32), BARRETT, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, LOW32), BARRETT, 0x00);
    return (uint32_t)_mm_extract_epi32(_mm_xor_si128(x, q), 1);
}
#endif

}  // namespace

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
#if CRC_CLMUL
    if (bytes >= 64 && (CpuGetFeatures() & CPU_FEATURE_CLMUL)) {
        const size_t whole = bytes & ~(size_t)15;
        crc = CrcClmul(crc, p, whole);
        p += whole;
        bytes -= whole;
    }
#endif
    return ~CrcByTables(crc, p, bytes);
}
