// The fixed table of 256 pseudo-random words that the byte-wise hashes mix
// with: the 4- and 8-byte key hashes of the hash tables and the rolling sums
// of the compressor's dictionary coder. Its values are part of the program's
// behaviour (slot placement, compressed output); they never change.
#pragma once

#include <cstdint>

extern const uint32_t s_hashRandom[256];
