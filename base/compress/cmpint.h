// Internal to base/compress: the bit stream, the code tables of the format and
// the seams between the stream format, the dictionary coder and the Huffman
// coder. Only files of this folder include it.
//
// Stream layout: a whole number of 32-bit words stored little-endian; bits are
// taken from each word starting with its most significant bit, and a field of
// n bits is an unsigned number written most significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/os/oserr.h"

template <typename T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}
template <typename T, size_t N>
constexpr size_t arrsize(const std::array<T, N>&) {
    return N;
}

enum : uint32_t {
    CMP_METHOD_WINDOW = 0,  // window matches only
    CMP_METHOD_DELTA  = 1,  // window matches and delta matches into the old source

    CMP_WINDOW_SIZE         = 32768,  // a window match reaches at most this far back
    CMP_WINDOW_MIN_LENGTH   = 3,      // what the encoder writes into the header (minus 1)
    CMP_DELTA_MIN_LENGTH    = 6,
    CMP_LENGTH_VALUES       = 256,    // length - minimum runs 0..255
    CMP_LENGTH_CODES        = 29,

    CMP_LITLEN_SYMBOLS_WINDOW = 256 + CMP_LENGTH_CODES,      // 285
    CMP_LITLEN_SYMBOLS_DELTA  = 256 + 2 * CMP_LENGTH_CODES,  // 314
    CMP_DIST_WINDOW_SYMBOLS   = 32,   // 30 and 31 are never written
    CMP_DIST_WINDOW_CODES     = 30,
    CMP_DIST_DELTA_SYMBOLS    = 124,

    CMP_BLOCK_UNIT = 4096,  // a block holds (totalCode + 1) units of symbols
};

// ---------------------------------------------------------------------------
// Code tables: the length codes and distance codes of DEFLATE (RFC 1951) with
// every length base lowered by 3 and every distance base lowered by 1.

extern const uint8_t s_extraBitsLength[CMP_LENGTH_CODES];
extern const uint8_t s_baseLength[CMP_LENGTH_CODES];
// Length value (length - minimum, 0..255) to its length code.
extern const std::array<uint8_t, CMP_LENGTH_VALUES> s_codeLength;
extern const uint8_t s_extraBitsDistance[CMP_DIST_WINDOW_SYMBOLS];
extern const uint8_t s_extraBitsDistanceDelta[CMP_DIST_DELTA_SYMBOLS];

// The code of a distance value (distance - 1) or of a delta offset's magnitude:
// 0..3 for values below 4, else 2h plus bit h - 1, h the highest set bit.
// Values below 2^15 give codes 0..29; magnitudes below 2^31 give 0..61.
inline uint32_t CmpDistanceCode(uint32_t value) {
    if (value < 4)
        return value;
    const uint32_t h = 31 - (uint32_t)__builtin_clz(value);
    return 2 * h + ((value >> (h - 1)) & 1);
}

// The smallest value of a distance or magnitude code.
inline uint32_t CmpDistanceBase(uint32_t code) {
    return code < 4 ? code : (2 + (code & 1)) << ((code >> 1) - 1);
}

// The extra-bit count of a distance or magnitude code.
inline uint32_t CmpDistanceExtraBits(uint32_t code) {
    return code < 4 ? 0 : (code >> 1) - 1;
}

// ---------------------------------------------------------------------------
// Bit writer. Words that would lie beyond the end given to Init are silently
// dropped: the caller compares the size written with what it can use, and an
// output that did not fit is replaced by the stored copy.

class CmpBitWriter {
public:
    // Writes over capacityBytes rounded down to a multiple of 4.
    void Init(void* output, uint32_t capacityBytes) {
        m_start = (uint8_t*)output;
        m_cur = m_start;
        m_end = m_start + (capacityBytes & ~3u);
        m_acc = 0;
        m_bits = 0;
        m_dropped = false;
    }

    // Appends the low bitCount bits of value (0 to 31 bits).
    void Write(uint32_t value, uint32_t bitCount) {
        ASSERT_TEXT(bitCount < 8 * sizeof(value), "bitCount < 8 * sizeof(value)");
        ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
        m_acc = (m_acc << bitCount) | value;
        m_bits += bitCount;
        if (m_bits >= 32) {
            m_bits -= 32;
            Store((uint32_t)(m_acc >> m_bits));
        }
    }

    // Stores a partly filled last word, padded with zero bits.
    void Flush() {
        if (m_bits) {
            Store((uint32_t)(m_acc << (32 - m_bits)));
            m_bits = 0;
        }
    }

    // The bytes stored so far: whole words only.
    uint32_t BytesStored() const { return (uint32_t)(m_cur - m_start); }

    // True once a word had to be dropped for want of room.
    bool Dropped() const { return m_dropped; }

private:
    void Store(uint32_t word) {
        if (m_cur != m_end) {
            memcpy(m_cur, &word, 4);  // the program runs on little-endian machines only
            m_cur += 4;
        } else {
            m_dropped = true;
        }
    }

    uint8_t* m_start;
    uint8_t* m_cur;
    uint8_t* m_end;
    uint64_t m_acc;   // the pending bits are its low m_bits bits
    uint32_t m_bits;  // 0..31 between calls
    bool m_dropped;
};

// ---------------------------------------------------------------------------
// Bit reader. It keeps only the position of the next bit; any field of up to
// 31 bits is peeked and consumed without a byte loop, and the block decoder's
// fast path reads 64 bits at a time from the same position (CmpFetch64).
// Past the last word it reads zero bits, and the position keeps counting, so
// that a caller can tell a stream that ended early from one that was whole.

// The 64 bits of the stream from bit position pos, the first in bit 63. The
// three words pos / 32 .. pos / 32 + 2 must lie in the block.
inline uint64_t CmpFetch64(const uint8_t* words, uint64_t pos) {
    const uint8_t* const p = words + (pos >> 5) * 4;
    uint64_t pair;
    uint32_t third;
    memcpy(&pair, p, 8);  // the program runs on little-endian machines only
    memcpy(&third, p + 8, 4);
    const uint32_t shift = (uint32_t)pos & 31;
    const uint64_t top = (pair << 32) | (pair >> 32);  // first word in the high half
    return (top << shift) | (((uint64_t)third << shift) >> 32);
}

class CmpBitReader {
public:
    // Reads the whole words of the block; a trailing part of under 4 bytes is
    // ignored.
    void Init(const void* data, uint32_t bytes) {
        m_words = (const uint8_t*)data;
        m_wordCount = bytes / 4;
        m_pos = 0;
    }

    // The next 64 bits of the stream, first bit in bit 63; zero bits past the
    // end.
    uint64_t Peek64() const {
        const uint64_t index = m_pos >> 5;
        if (index + 3 <= m_wordCount)
            return CmpFetch64(m_words, m_pos);
        const uint32_t shift = (uint32_t)m_pos & 31;
        const uint64_t top = ((uint64_t)Word(index) << 32) | Word(index + 1);
        return (top << shift) | (((uint64_t)Word(index + 2) << shift) >> 32);
    }

    // The next 32 bits of the stream, first bit in bit 31.
    uint32_t Peek() const { return (uint32_t)(Peek64() >> 32); }

    // Consumes bitCount (0 to 31) bits.
    void Consume(uint32_t bitCount) { m_pos += bitCount; }

    // Reads a field of bitCount (0 to 31) bits.
    uint32_t Read(uint32_t bitCount) {
        const uint32_t value = (uint32_t)((Peek64() >> 1) >> (63 - bitCount));
        m_pos += bitCount;
        return value;
    }

    // True when more bits were consumed than the block holds.
    bool Overrun() const { return m_pos > (uint64_t)m_wordCount * 32; }

    // For the block decoder's fast path: the words, their count and the
    // position of the next bit.
    const uint8_t* Words() const { return m_words; }
    uint32_t WordCount() const { return m_wordCount; }
    uint64_t Position() const { return m_pos; }
    void SetPosition(uint64_t pos) { m_pos = pos; }

private:
    uint32_t Word(uint64_t index) const {
        uint32_t word = 0;
        if (index < m_wordCount)
            memcpy(&word, m_words + index * 4, 4);
        return word;
    }

    const uint8_t* m_words;
    uint32_t m_wordCount;  // whole words in the block
    uint64_t m_pos;        // bits consumed, zero bits past the end included
};

// ---------------------------------------------------------------------------
// The dictionary coder (cmpdict.cpp). Called after the 4-bit method field has
// been written; each writes the rest of the stream and frees what it
// allocated. The delta coder needs old data ("oldSourceData",
// "oldSourceBytes").

void CmpDictCompress(CmpBitWriter* writer, const uint8_t* sourceData, uint32_t sourceBytes);
void CmpDictCompressDelta(CmpBitWriter* writer, const uint8_t* sourceData, uint32_t sourceBytes,
                          const uint8_t* oldSourceData, uint32_t oldSourceBytes);

// ---------------------------------------------------------------------------
// A view of what the decoder reads, for tests of the parse: every block start
// and every symbol, in stream order.

enum CmpTokenKind : uint32_t {
    CMP_TOKEN_BLOCK,    // value = totalCode
    CMP_TOKEN_LITERAL,  // value = the byte
    CMP_TOKEN_WINDOW,   // length, distance = distance value (distance - 1)
    CMP_TOKEN_DELTA,    // length, distance = signed offset, source = old-source position
};

struct CmpToken {
    CmpTokenKind kind;
    uint32_t outPos;     // output position where the token starts
    uint32_t value;
    uint32_t length;
    int64_t distance;
    int64_t source;
    int64_t oldPosAfter; // oldPos once the token is decoded (method 1)
};

using CmpTraceFn = void (*)(void* context, const CmpToken& token);

// CmpDecompress that reports each token to trace as it is decoded. It always
// decodes the block as a stream, whatever the two sizes (so that a test can
// look at the parse of a source too short to gain from compression).
int CmpDecompressTrace(void* outputData, uint32_t outputBytes, const void* compressedData,
                       uint32_t compressedBytes, const void* oldSourceData,
                       uint32_t oldSourceBytes, CmpTraceFn trace, void* context);
