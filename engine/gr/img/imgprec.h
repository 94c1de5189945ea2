// Channel precision: widening and narrowing a colour channel between 4, 5, 6
// and 8 bits through one constant table, so that no converter computes a
// width change per pixel.
//
// Widening replicates the top bits into the new low bits (EQ_UP: 5 to 8 bits
// gives 0, 8, 16, 24, 33 ... 255); narrowing rounds (EQ_DN), never exceeds
// the narrow range, and gives back any widened value it is handed. The table
// is constant and checked against both rules at start-up.
#pragma once

#include <array>
#include <cstdint>

// Widening: `from` bits to `to` bits (to > from), by bit replication.
constexpr uint32_t EQ_UP(uint32_t to, uint32_t from, uint32_t a) {
    return (a << (to - from)) | (a >> (2 * from - to));
}

// Narrowing: `from` bits to `to` bits (to < from), rounded.
constexpr uint32_t EQ_DN(uint32_t to, uint32_t from, uint32_t a) {
    return (a - (a >> to) + (1u << (from - to - 1))) >> (from - to);
}

// Where each (from, to) sub-table of g_imgPrecTable starts; each holds 2^from
// entries indexed by the from-bit value.
enum : uint32_t {
    IMG_PREC_4_5 = 0,
    IMG_PREC_4_6 = 16,
    IMG_PREC_4_8 = 32,
    IMG_PREC_5_4 = 48,
    IMG_PREC_5_6 = 80,
    IMG_PREC_5_8 = 112,
    IMG_PREC_6_4 = 144,
    IMG_PREC_6_5 = 208,
    IMG_PREC_6_8 = 272,
    IMG_PREC_8_4 = 336,
    IMG_PREC_8_5 = 592,
    IMG_PREC_8_6 = 848,
    IMG_PREC_ENTRIES = 1104,
};

extern const std::array<uint32_t, IMG_PREC_ENTRIES> g_imgPrecTable;

// Shorthands for the converters' inner loops.
inline uint32_t ImgPrec(uint32_t subTable, uint32_t value) {
    return g_imgPrecTable[subTable + value];
}
