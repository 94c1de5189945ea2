// Internal to base/compress: the Huffman codes that travel at the head of each
// block of a compressed stream.
//
// A code table fixes only the code length of every symbol; the codes follow
// canonically, filled from the top of the code space: with c = 0, for each
// length L from 0 to 31 the symbols of length L in increasing order get c,
// c - 1, ...; then c becomes 2c + 1. So the first code of the shortest length
// is all one-bits and within one length the lowest symbol has the highest code.
//
// On the stream a table is a 16-bit symbol count n (the alphabet less its
// unused top symbols) followed, when n > 0, by code-length bytes from symbol
// n - 1 downward: byte b is a run of (b >> 5) + 1 symbols of length b & 31,
// written with a fixed code (s_fixedCode). Length 0 means unused, except that
// a table with no other length gives symbol n - 1 a code of no bits (and with
// n = 1 length 0 gives symbol 0 that code).
#pragma once

#include <array>
#include <cstdint>

#include "base/compress/cmpint.h"

enum : uint32_t {
    HUFF_MAX_BITS      = 31,      // the longest code written
    MAX_POSSIBLE_BITS  = 48,      // the deepest tree a 32-bit frequency table can build
    HASH_SIZE          = 256,     // the decoder's direct table: the next 8 bits
    HASH_BITS          = 8,
    HUFF_MAX_SYMBOLS   = 0xFFFF,  // the largest alphabet a table can describe
    HUFF_BAD_SYMBOL    = 0xFFFFFFFF,

    // The fast table: the next HUFF_FAST_BITS bits give the code's length
    // and what its symbol means to the caller in one entry. An entry is the
    // caller's template of the symbol plus the code's length (by default the
    // symbol in bits 16-31 and the length in bits 0-7; a template's bits 0-7
    // can count bits the caller reads after the code, such as extra bits).
    // HUFF_FAST_SLOW: the code is longer, or the pattern needs the careful
    // lookup (Decode).
    HUFF_FAST_BITS     = 11,
    HUFF_FAST_SIZE     = 1 << HUFF_FAST_BITS,
    HUFF_FAST_SLOW     = 0xFFFFFFFF,
};

struct CHuffCode {
    uint32_t bitCount;  // 0..31
    uint32_t value;     // below 2^bitCount; written most significant bit first
};

// The fixed code of the code-length bytes (complete; lengths 3 to 16).
extern const std::array<CHuffCode, 256> s_fixedCode;

class CHuffEncoder {
public:
    CHuffEncoder() = default;
    ~CHuffEncoder();
    CHuffEncoder(const CHuffEncoder&) = delete;
    CHuffEncoder& operator=(const CHuffEncoder&) = delete;

    // Builds the code of every symbol used (frequency above 0) among
    // symbolCount symbols (at most 65535), lengths limited to 31 bits, and,
    // when a writer is given, writes the table. Symbols of frequency 0 must
    // not be written with it.
    void Build(uint32_t symbolCount, const uint32_t* frequencies, CmpBitWriter* writer);

    // Writes the code of a symbol.
    void Write(CmpBitWriter* writer, uint32_t symbol) const {
        ASSERT_TEXT(symbol < m_count, "symbol < totalSymbolCount");
        const CHuffCode& code = m_codes[symbol];
        ASSERT(code.bitCount < 8 * sizeof(code.value));
        writer->Write(code.value, code.bitCount);
    }

    const CHuffCode& Code(uint32_t symbol) const {
        ASSERT_TEXT(symbol < m_count, "symbol < totalSymbolCount");
        return m_codes[symbol];
    }

private:
    CHuffCode* m_codes = nullptr;
    uint32_t m_count = 0;
    uint32_t m_alloc = 0;
};

class CHuffDecoder {
public:
    enum ReadResult {
        READ_OK,       // a valid table
        READ_INVALID,  // the lengths over-fill the code space: everything decodes as
                       // symbol 0 with no bits, and decoding goes on
        READ_CORRUPT,  // more symbols than the alphabet holds: the stream is damaged
    };

    CHuffDecoder();
    ~CHuffDecoder();
    CHuffDecoder(const CHuffDecoder&) = delete;
    CHuffDecoder& operator=(const CHuffDecoder&) = delete;

    // Reads one table for an alphabet of alphabetSize symbols and builds the
    // lookup, replacing what the decoder held. templates, when given, holds
    // one fast-table template per symbol of the alphabet (bits 0-7 at most
    // 64 - HUFF_FAST_BITS, or HUFF_FAST_SLOW for a symbol the caller handles
    // carefully).
    ReadResult Read(CmpBitReader* reader, uint32_t alphabetSize, const uint32_t* templates = nullptr);

    // Builds the lookup from a length per symbol (0xFF: unused); lengths of 0
    // give a code of no bits. Returns false (and an empty decoder) when the
    // code space over-fills. templates as for Read.
    bool BuildFromLengths(const uint8_t* lengths, uint32_t symbolCount,
                          const uint32_t* templates = nullptr);

    // The fast table, indexed by the next HUFF_FAST_BITS bits: valid after
    // Read or BuildFromLengths. An entry other than HUFF_FAST_SLOW gives the
    // same symbol and length as Decode would for every stream that starts
    // with its index (the length added to the template's bits 0-7);
    // HUFF_FAST_SLOW entries must go through Decode.
    // The caller may rewrite entries of its own kinds in place (the block
    // decoder joins literals in pairs).
    const uint32_t* FastTable() const { return m_fast; }
    uint32_t* FastTable() { return m_fast; }

    // Frees the long-symbol array; the decoder is then empty.
    void Clear();

    // Decodes one symbol and consumes its bits. A bit pattern that an
    // incomplete code leaves without a long symbol gives HUFF_BAD_SYMBOL and
    // consumes nothing; patterns of the direct table that no code fills give
    // symbol 0 with no bits.
    uint32_t Decode(CmpBitReader* reader) const {
        const uint32_t v = reader->Peek();
        const Entry e = m_direct[v >> (32 - HASH_BITS)];
        if (!e.isLong) {
            reader->Consume(e.bitCount);
            return e.symbol;
        }
        return DecodeLong(reader, v);
    }

private:
    struct Entry {
        uint16_t symbol;
        uint8_t bitCount;
        uint8_t isLong;  // the code is longer than 8 bits: see the groups
    };
    struct Group {
        uint32_t lowest;     // the group's lowest code shifted to the top of 32 bits
        uint32_t lastIndex;  // index of its last symbol (lowest code) in m_long
        uint32_t firstIndex; // index of its first symbol (highest code)
        uint32_t bitCount;
    };

    uint32_t DecodeLong(CmpBitReader* reader, uint32_t v) const;
    void Reset();
    void BuildFast(const uint32_t* templates, bool complete);
    void ClearFast(const uint32_t* templates);

    Entry m_direct[HASH_SIZE];
    Group m_groups[HUFF_MAX_BITS - HASH_BITS];  // at most 23: lengths 9..31
    uint32_t m_groupCount;
    uint16_t* m_long;        // symbols of codes longer than 8 bits, group by group
    uint32_t m_longCount;
    uint32_t m_fast[HUFF_FAST_SIZE];
};
