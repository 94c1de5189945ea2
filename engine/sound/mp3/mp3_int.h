// Internal to the MP3 decoder: the global tables and the steps of a granule,
// which the decoder's tests also drive one at a time.
#pragma once

#include <cstdint>

#include "engine/sound/mp3/mp3api.h"

constexpr double MP3_PI = 3.14159265358979323846;

// One code of a Huffman table as the standard lists it (the generated
// mp3huff_tables.inc): the pair (x, y), or for the count1 tables the
// quadruple v*8 + w*4 + x*2 + y in x.
struct Mp3HuffCode {
    uint8_t x;
    uint8_t y;
    uint8_t length;
    uint16_t code;
};

// The codes of table number `table` (0..33; tables without codes, and the
// numbers 16..23 and 24..31 that share the codes of 16 and 24, are listed
// under their own number with the shared codes). Null for 0, 4 and 14.
const Mp3HuffCode* IMp3HuffCodes(uint32_t table, uint32_t* count);
// Linbits of a table number.
uint32_t IMp3HuffLinbits(uint32_t table);

// A bit reader over the reservoir. Bits at or beyond `limit` read as zeros;
// the position never passes `limit`.
struct Mp3Bits {
    const uint8_t* data;
    uint32_t pos;    // bits
    uint32_t limit;  // bits
};
uint32_t IMp3GetBits(Mp3Bits* bits, uint32_t count);

// Decodes one Huffman code of a table (1..33) at the reader's position: the
// pair into *x and *y (the quadruple index for 32 and 33), without linbits and
// signs. Tables without codes give 0 and read nothing.
void IMp3HuffDecode(Mp3Bits* bits, uint32_t table, uint32_t* x, uint32_t* y);

// Scale factor band boundaries of a sample rate (0..8: MPEG-1 44.1, 48, 32
// kHz; MPEG-2 22.05, 24, 16 kHz; MPEG 2.5 11.025, 12, 8 kHz).
struct Mp3BandTable {
    uint16_t longBands[23];
    uint16_t shortBands[14];
};
const Mp3BandTable& IMp3Bands(uint32_t rate);
// The table index of a header.
uint32_t IMp3RateOf(const Mp3Header& header);

// The steps of a granule, in order (mp3decode.cpp, mp3synth.cpp). Each works
// on mp->xr of granule `gr` with the header, side information and scale
// factors in *mp.
//   Scale factors, Huffman data (up to bit `end`) and requantisation of
//   one channel.
void IMp3ReadScalefactors(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr, uint32_t ch);
void IMp3ReadSpectrum(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr, uint32_t ch, uint32_t end);
void IMp3Requantize(Mp3Stream* mp, uint32_t gr, uint32_t ch);
//   Mid/side and intensity stereo of both channels.
void IMp3Stereo(Mp3Stream* mp, uint32_t gr);
//   Short-block reordering of one channel.
void IMp3Reorder(Mp3Stream* mp, uint32_t gr, uint32_t ch);
//   The alias-reduction butterflies of one channel between subbands
//   0..sbLimit-1. None for granules with short blocks, mixed ones included
//   (the standard reduces the boundary of a mixed block's two long
//   subbands; this decoder does not).
void IMp3Alias(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t sbLimit);
//   IMDCT with overlap-add and frequency inversion of subbands 0..sbLimit-1;
//   the others output their overlap, which is then cleared.
void IMp3Imdct(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t sbLimit);
//   Polyphase synthesis of 18 time slots into mp->pcm from sample `offset`
//   (per channel) with the given channel stride.
void IMp3Synth(Mp3Stream* mp, uint32_t ch, uint32_t offset);
//   The whole granule, from the bit reader's position.
void IMp3DecodeGranule(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr);

// Tables built by Mp3Startup.
void IMp3BuildHuffman();
void IMp3BuildDecode();
void IMp3BuildSynth();
extern float g_mp3Pow43[8208];
extern float g_mp3GainHalf[256];    // 2^(-i/2)
extern float g_mp3GainTwo[256];     // 2^(-2i)
