// Internal to the ATEX reader and its checks: the decoder with a count of the
// work it did, so that a test or fuzz target can hold it to its input.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgatex.h"

// The work of one decode. A header declares dims that the records need not
// back: the passes stop where their bit stream ends, and the raw parts stop
// where the raw words end, so `steps` follows the record bytes (a few
// hundred a byte at most, plus the fixed walk of the terrain borders).
// What the decoder then still owes the image, the zero parts of its blocks,
// is `filled`: at most the image's words.
struct ImgAtexDecodeWork {
    uint64_t steps;   // run codes read and blocks visited one by one
    uint64_t filled;  // block words set to 0 after a record ran out
};

// The bound the decoder keeps: steps <= IMG_ATEX_STEPS_A_BYTE x the file's
// bytes + IMG_ATEX_STEPS_FIXED (the walks of the terrain borders, marking
// and rebuilding 64 x 64 blocks), and filled <= the words of the levels.
constexpr uint64_t IMG_ATEX_STEPS_A_BYTE = 512;
constexpr uint64_t IMG_ATEX_STEPS_FIXED = 4 * 64 * 64;

// ImgAtexDecode, adding its work to *work.
void IImgAtexDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                    uint32_t levels, void* const* levelBits, ImgAtexDecodeWork* work);
