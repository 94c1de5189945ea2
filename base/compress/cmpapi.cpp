#include "base/compress/cmpapi.h"

#include "base/compress/cmphuff.h"
#include "base/compress/cmpint.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

// ---------------------------------------------------------------------------
// Code tables

constexpr uint8_t s_extraBitsLength[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};

constexpr uint8_t s_baseLength[CMP_LENGTH_CODES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};

namespace {

// Each length value lies in [base, base + 2^extra) of exactly one code; 255 is
// code 28 (code 27's range ends at 255 too, the later code takes it).
constexpr std::array<uint8_t, CMP_LENGTH_VALUES> MakeCodeLength() {
    std::array<uint8_t, CMP_LENGTH_VALUES> table{};
    for (uint32_t code = 0; code < CMP_LENGTH_CODES; ++code) {
        for (uint32_t v = s_baseLength[code];
             v < s_baseLength[code] + (1u << s_extraBitsLength[code]) && v < CMP_LENGTH_VALUES; ++v)
            table[v] = (uint8_t)code;
    }
    return table;
}

}  // namespace

constexpr std::array<uint8_t, CMP_LENGTH_VALUES> s_codeLength = MakeCodeLength();

// Distance code k has (k >> 1) - 1 extra bits from code 4 on; codes 30 and 31
// are never written.
const uint8_t s_extraBitsDistance[CMP_DIST_WINDOW_SYMBOLS] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
};

// Per delta-distance symbol (2k for a positive offset, 2k + 1 otherwise): the
// extra bits of magnitude code k.
const uint8_t s_extraBitsDistanceDelta[CMP_DIST_DELTA_SYMBOLS] = {
    0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,
    5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11,
    11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17, 17, 17,
    17, 18, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23,
    24, 24, 24, 24, 25, 25, 25, 25, 26, 26, 26, 26, 27, 27, 27, 27, 28, 28, 28, 28, 29, 29, 29, 29,
};

// ---------------------------------------------------------------------------
// Compression

void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 uint32_t flags) {
    ASSERT(((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) ||
           ((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData));
    ASSERT(!oldSourceData ||
           ((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)oldSourceData) ||
           ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    ASSERT(!flags);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(outputBytes);

    // An empty source is a stored block of 0 bytes (as the general path below
    // would find: nothing fits in an output of 0 bytes).
    if (!sourceBytes) {
        *outputBytes = 0;
        return;
    }

    const bool delta = oldSourceData && 2 * (uint64_t)oldSourceBytes >= sourceBytes &&
                       2 * (uint64_t)sourceBytes >= oldSourceBytes;
    CmpBitWriter writer;
    writer.Init(outputData, sourceBytes);
    writer.Write(delta ? CMP_METHOD_DELTA : CMP_METHOD_WINDOW, 4);
    if (delta) {
        CmpDictCompressDelta(&writer, (const uint8_t*)sourceData, sourceBytes,
                             (const uint8_t*)oldSourceData, oldSourceBytes);
    } else {
        CmpDictCompress(&writer, (const uint8_t*)sourceData, sourceBytes);
    }
    writer.Flush();

    // Use the compressed block only when it gains at least 4 bytes. Output that
    // did not fit was dropped by the writer and always ends up here.
    uint32_t bytes = writer.BytesStored();
    if (writer.Dropped() || (uint64_t)bytes + 4 > sourceBytes) {
        MemCopy(outputData, sourceData, sourceBytes);
        bytes = sourceBytes;
    }
    *outputBytes = bytes;
    ASSERT(*outputBytes <= sourceBytes);
}

// ---------------------------------------------------------------------------
// Decompression

namespace {

int Corrupt() {
    LogMsg(LOG_DIAGNOSTIC, L"CmpDecompress(): corrupt data");
    return 0;
}

struct NoTrace {
    static constexpr bool enabled = false;
    void operator()(const CmpToken&) const {}
};

struct Trace {
    static constexpr bool enabled = true;
    CmpTraceFn fn;
    void* context;
    void operator()(const CmpToken& token) const { fn(context, token); }
};

// Copies length bytes from distance bytes back; an overlapping copy repeats
// the pattern. The caller has checked that both ranges lie in the output.
inline void CopyMatch(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance;
    for (uint32_t i = 0; i < length; ++i)
        out[i] = from[i];
}

// CopyMatch for the fast path, in whole 8- or 16-byte steps: it may write up
// to FAST_COPY_SLOP bytes past the match, which the caller has room for (and
// overwrites later). A step never reads a byte it has not written yet: with
// a distance below 8 the pattern is first laid out byte by byte up to a
// multiple of the distance that is at least 8, and the steps copy from that
// far back.
constexpr uint32_t FAST_COPY_SLOP = 16;

inline void CopyMatchWide(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        // Most matches are short: the first step goes without a test.
        memcpy(out, from, 16);
        for (uint32_t i = 16; i < length; i += 16)
            memcpy(out + i, from + i, 16);
        return;
    }
    if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8)
            memcpy(out + i, from + i, 8);
        return;
    }
    if (distance == 1) {
        const uint64_t pattern = 0x0101010101010101ull * *from;
        for (uint32_t i = 0; i < length; i += 8)
            memcpy(out + i, &pattern, 8);
        return;
    }
    const uint32_t period = distance * ((7 + distance) / distance);  // 8..14
    uint32_t i = 0;
    for (; i < period; ++i)
        out[i] = from[i];
    for (; i < length; i += 8)
        memcpy(out + i, out + i - period, 8);
}

// Fast-table templates of the block decoder (see CHuffDecoder): bits 8-13
// hold the extra-bit count, bits 14-15 the kind, bits 16-31 the value.
enum : uint32_t {
    FAST_EXTRA_SHIFT = 8,
    FAST_KIND_SHIFT  = 14,
    FAST_VALUE_SHIFT = 16,
    FAST_LITERAL     = 0u << FAST_KIND_SHIFT,  // value: the byte
    FAST_WINDOW      = 1u << FAST_KIND_SHIFT,  // value: the length less its extra bits
    FAST_DELTA       = 2u << FAST_KIND_SHIFT,  // value: the length less its extra bits
    FAST_KIND_MASK   = 3u << FAST_KIND_SHIFT,  // 3: HUFF_FAST_SLOW
    FAST_PAIR        = 1u << 13,               // a literal followed by a second one: value holds
                                               // both bytes, bits 0-7 both lengths
    FAST_DISTANCE_OK = 0,                      // distance tables: value = distance base (window)
                                               // or symbol (delta)
};

// The output room and the input words one fast step may use: a match of at
// most 271 bytes (the header's minimum lengths go up to 16) and the copy's
// slop; a step refills at most three times, a word each (the first load of a
// run of steps reads one more).
constexpr uint32_t FAST_OUTPUT_ROOM = 16 + CMP_LENGTH_VALUES + FAST_COPY_SLOP;
constexpr uint32_t FAST_STEP_WORDS = 4;

inline uint32_t FastBits(uint32_t entry) {
    return entry & 0xFF;
}
inline uint32_t FastExtra(uint32_t entry) {
    return (entry >> FAST_EXTRA_SHIFT) & 63;
}
inline uint32_t FastValue(uint32_t entry) {
    return entry >> FAST_VALUE_SHIFT;
}
// The top count (0 to 63) bits of bits.
inline uint64_t TopBits(uint64_t bits, uint32_t count) {
    return (bits >> 1) >> (63 - count);
}

// Makes the literal entries of a literal/length fast table decode two
// literals where the second code lies wholly within the table's bits too: one
// lookup then covers both. A code of no bits is left alone.
void PairLiterals(uint32_t* table) {
    for (uint32_t i = 0; i < HUFF_FAST_SIZE; ++i) {
        const uint32_t e = table[i];
        const uint32_t first = FastBits(e);
        if ((e & FAST_KIND_MASK) != FAST_LITERAL || !first || first >= HUFF_FAST_BITS)
            continue;
        const uint32_t next = table[(i << first) & (HUFF_FAST_SIZE - 1)];
        const uint32_t second = FastBits(next);
        if ((next & FAST_KIND_MASK) != FAST_LITERAL || (next & FAST_PAIR) || !second ||
            first + second > HUFF_FAST_BITS)
            continue;
        table[i] = FAST_LITERAL | FAST_PAIR | ((FastValue(e) | (FastValue(next) << 8)) << FAST_VALUE_SHIFT) |
                   (first + second);
    }
}

// What decoding has produced so far.
struct DecodeState {
    uint8_t* out;
    int64_t oldPos;           // method 1: the old-source position of out
    int64_t lastDeltaSource;  // method 1: the source of the previous delta match
};

// Decodes one symbol the careful way, bit field by bit field, with every
// check of the format: used near the ends of the input and the output, for
// long codes and for whatever the fast path leaves to it. Returns 0 on
// corrupt data.
template <bool Delta, typename TraceFn>
int DecodeSymbol(CmpBitReader* reader, DecodeState* state, uint8_t* output, uint8_t* outEnd,
                 const uint8_t* oldSource, uint32_t oldSourceBytes, uint32_t windowMin,
                 uint32_t deltaMin, const CHuffDecoder& litLen, const CHuffDecoder& distWindow,
                 const CHuffDecoder& distDelta, TraceFn trace) {
    uint8_t* const out = state->out;
    const uint32_t symbol = litLen.Decode(reader);
    if (symbol < 256) {
        if constexpr (TraceFn::enabled)
            trace(CmpToken{CMP_TOKEN_LITERAL, (uint32_t)(out - output), symbol, 1, 0, 0,
                           state->oldPos + 1});
        *state->out++ = (uint8_t)symbol;
        if (Delta)
            ++state->oldPos;
        return 1;
    }
    if (symbol < CMP_LITLEN_SYMBOLS_WINDOW) {
        const uint32_t code = symbol - 256;
        const uint32_t length = s_baseLength[code] + reader->Read(s_extraBitsLength[code]) + windowMin;
        const uint32_t distCode = distWindow.Decode(reader);
        if (distCode >= CMP_DIST_WINDOW_CODES)
            return 0;
        const uint32_t d = CmpDistanceBase(distCode) + reader->Read(s_extraBitsDistance[distCode]);
        if (length > (uint32_t)(outEnd - out) || d >= (uint32_t)(out - output))
            return 0;
        if constexpr (TraceFn::enabled)
            trace(CmpToken{CMP_TOKEN_WINDOW, (uint32_t)(out - output), 0, length, d, 0,
                           state->oldPos + length});
        CopyMatch(out, d + 1, length);
        state->out += length;
        if (Delta)
            state->oldPos += length;
        return 1;
    }
    if (!Delta || symbol >= CMP_LITLEN_SYMBOLS_DELTA)
        return 0;
    const uint32_t code = symbol - CMP_LITLEN_SYMBOLS_WINDOW;
    const uint32_t length = s_baseLength[code] + reader->Read(s_extraBitsLength[code]) + deltaMin;
    const uint32_t distSymbol = distDelta.Decode(reader);
    if (distSymbol >= CMP_DIST_DELTA_SYMBOLS)
        return 0;
    const uint32_t magnitudeCode = distSymbol >> 1;
    const int64_t magnitude =
        (int64_t)CmpDistanceBase(magnitudeCode) + reader->Read(s_extraBitsDistanceDelta[distSymbol]);
    const int64_t offset = (distSymbol & 1) ? -magnitude : magnitude;
    const int64_t source = state->oldPos + offset;
    if (length > (uint32_t)(outEnd - out) || source < 0 || source + length > (int64_t)oldSourceBytes)
        return 0;
    MemCopy(out, oldSource + source, length);
    const int64_t nearThreshold = (int64_t)deltaMin + 255;
    const int64_t away = source - state->lastDeltaSource;
    if (away > nearThreshold || away < -nearThreshold)
        state->oldPos += length;
    else
        state->oldPos = source + length;
    state->lastDeltaSource = source;
    if constexpr (TraceFn::enabled)
        trace(CmpToken{CMP_TOKEN_DELTA, (uint32_t)(out - output), distSymbol, length, offset, source,
                       state->oldPos});
    state->out += length;
    return 1;
}

template <bool Delta, typename TraceFn>
int DecodeBlocks(CmpBitReader* reader, uint8_t* output, uint32_t outputBytes,
                 const uint8_t* oldSource, uint32_t oldSourceBytes, uint32_t windowMin,
                 uint32_t deltaMin, TraceFn trace) {
    uint8_t* const outEnd = output + outputBytes;
    const uint32_t litLenSymbols = Delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW;
    const int64_t nearThreshold = (int64_t)deltaMin + 255;
    DecodeState state = {output, 0, 0};

    // What each symbol means to the fast path.
    uint32_t litLenTemplates[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t windowTemplates[CMP_DIST_WINDOW_SYMBOLS];
    uint32_t deltaTemplates[CMP_DIST_DELTA_SYMBOLS];
    for (uint32_t s = 0; s < 256; ++s)
        litLenTemplates[s] = FAST_LITERAL | (s << FAST_VALUE_SHIFT);
    for (uint32_t c = 0; c < CMP_LENGTH_CODES; ++c) {
        const uint32_t extra = (uint32_t)s_extraBitsLength[c] << FAST_EXTRA_SHIFT;
        litLenTemplates[256 + c] =
            FAST_WINDOW | extra | ((s_baseLength[c] + windowMin) << FAST_VALUE_SHIFT);
        litLenTemplates[CMP_LITLEN_SYMBOLS_WINDOW + c] =
            FAST_DELTA | extra | ((s_baseLength[c] + deltaMin) << FAST_VALUE_SHIFT);
    }
    for (uint32_t k = 0; k < CMP_DIST_WINDOW_SYMBOLS; ++k) {
        windowTemplates[k] = k < CMP_DIST_WINDOW_CODES
                                 ? FAST_DISTANCE_OK | (CmpDistanceBase(k) << FAST_VALUE_SHIFT) |
                                       ((uint32_t)s_extraBitsDistance[k] << FAST_EXTRA_SHIFT)
                                 : (uint32_t)HUFF_FAST_SLOW;
    }
    for (uint32_t s = 0; s < CMP_DIST_DELTA_SYMBOLS; ++s) {
        deltaTemplates[s] = FAST_DISTANCE_OK | (s << FAST_VALUE_SHIFT) |
                            ((uint32_t)s_extraBitsDistanceDelta[s] << FAST_EXTRA_SHIFT);
    }

    // The fast path runs while a whole step fits in the input and the output.
    const uint8_t* const words = reader->Words();
    const uint32_t fastWords =
        reader->WordCount() > FAST_STEP_WORDS ? reader->WordCount() - FAST_STEP_WORDS : 0;
    const uint64_t fastPosEnd = (uint64_t)fastWords * 32;
    const uint8_t* const fastWordEnd = words + (size_t)fastWords * 4;
    uint8_t* const fastOutEnd = outputBytes > FAST_OUTPUT_ROOM ? outEnd - FAST_OUTPUT_ROOM : output;

    CHuffDecoder litLen;
    CHuffDecoder distWindow;
    CHuffDecoder distDelta;
    while (state.out < outEnd) {
        // A stream that ends early reads as zero bits and could go on
        // "decoding" for ever; the block boundary is where that shows.
        if (reader->Overrun())
            return Corrupt();
        if (litLen.Read(reader, litLenSymbols, litLenTemplates) == CHuffDecoder::READ_CORRUPT ||
            distWindow.Read(reader, CMP_DIST_WINDOW_SYMBOLS, windowTemplates) ==
                CHuffDecoder::READ_CORRUPT ||
            (Delta && distDelta.Read(reader, CMP_DIST_DELTA_SYMBOLS, deltaTemplates) ==
                          CHuffDecoder::READ_CORRUPT))
            return Corrupt();
        const uint32_t totalCode = reader->Read(4);
        if constexpr (TraceFn::enabled)
            trace(CmpToken{CMP_TOKEN_BLOCK, (uint32_t)(state.out - output), totalCode, 0, 0, 0,
                           state.oldPos});

        uint32_t* const litLenFast = litLen.FastTable();
        if (!TraceFn::enabled)
            PairLiterals(litLenFast);
        const uint32_t* const windowFast = distWindow.FastTable();
        const uint32_t* const deltaFast = distDelta.FastTable();
        uint32_t symbols = (totalCode + 1) * CMP_BLOCK_UNIT;
        while (symbols && state.out < outEnd) {
            if (!TraceFn::enabled && reader->Position() < fastPosEnd && state.out < fastOutEnd) {
                // The fast steps. bits holds the next `left` bits of the
                // stream left-justified; a refill adds the next word whenever
                // 32 bits or fewer are left, without a branch, so that at
                // least 32 bits are there after each: enough for a code of
                // the fast tables with its extra bits.
                const uint64_t pos = reader->Position();
                const uint8_t* wp = words + (pos >> 5) * 4;
                uint32_t first;
                memcpy(&first, wp, 4);
                wp += 4;
                uint64_t bits = ((uint64_t)first << 32) << (pos & 31);
                uint32_t left = 32 - ((uint32_t)pos & 31);
                auto refill = [&] {
                    uint32_t word;
                    memcpy(&word, wp, 4);
                    const uint32_t take = left <= 32;
                    bits |= (((uint64_t)word << 32) >> (left & 63)) & (0 - (uint64_t)take);
                    wp += 4 * take;
                    left += 32 * take;
                };
                refill();
                // The entry of the next symbol is looked up as soon as the
                // bits are shifted: after a literal at least 21 bits are left
                // before the refill, so the refill (which only adds bits
                // below them) is off that path.
                uint32_t e = litLenFast[bits >> (64 - HUFF_FAST_BITS)];
                do {
                    const uint32_t kind = e & FAST_KIND_MASK;
                    if (kind == FAST_LITERAL) {
                        // One literal or two: both bytes are stored, the
                        // second one written over later when it is not one.
                        const uint32_t count = 1 + ((e & FAST_PAIR) != 0);
                        if (count > symbols)
                            break;
                        const uint16_t pair = (uint16_t)FastValue(e);
                        memcpy(state.out, &pair, 2);
                        state.out += count;
                        bits <<= FastBits(e);
                        left -= FastBits(e);
                        if (Delta)
                            state.oldPos += count;
                        symbols -= count;
                        e = litLenFast[bits >> (64 - HUFF_FAST_BITS)];
                        refill();
                        continue;
                    }
                    if (kind == FAST_WINDOW) {
                        const uint32_t de =
                            windowFast[(bits << (FastBits(e) + FastExtra(e))) >> (64 - HUFF_FAST_BITS)];
                        if (de == HUFF_FAST_SLOW)
                            break;
                        bits <<= FastBits(e);
                        const uint32_t length = FastValue(e) + (uint32_t)TopBits(bits, FastExtra(e));
                        bits <<= FastExtra(e) + FastBits(de);
                        left -= FastBits(e) + FastExtra(e) + FastBits(de);
                        refill();
                        const uint32_t d = FastValue(de) + (uint32_t)TopBits(bits, FastExtra(de));
                        bits <<= FastExtra(de);
                        left -= FastExtra(de);
                        if (d >= (uint32_t)(state.out - output)) {
                            return Corrupt();
                        }
                        CopyMatchWide(state.out, d + 1, length);
                        state.out += length;
                        if (Delta)
                            state.oldPos += length;
                        --symbols;
                        refill();
                        e = litLenFast[bits >> (64 - HUFF_FAST_BITS)];
                        continue;
                    }
                    if (!Delta || kind != FAST_DELTA)
                        break;
                    const uint32_t de =
                        deltaFast[(bits << (FastBits(e) + FastExtra(e))) >> (64 - HUFF_FAST_BITS)];
                    if (de == HUFF_FAST_SLOW)
                        break;
                    bits <<= FastBits(e);
                    const uint32_t length = FastValue(e) + (uint32_t)TopBits(bits, FastExtra(e));
                    bits <<= FastExtra(e) + FastBits(de);
                    left -= FastBits(e) + FastExtra(e) + FastBits(de);
                    refill();
                    const uint32_t distSymbol = FastValue(de);
                    const int64_t magnitude = (int64_t)CmpDistanceBase(distSymbol >> 1) +
                                              (int64_t)TopBits(bits, FastExtra(de));
                    bits <<= FastExtra(de);
                    left -= FastExtra(de);
                    const int64_t source = state.oldPos + ((distSymbol & 1) ? -magnitude : magnitude);
                    if (source < 0 || source + length > (int64_t)oldSourceBytes)
                        return Corrupt();
                    MemCopy(state.out, oldSource + source, length);
                    const int64_t away = source - state.lastDeltaSource;
                    if (away > nearThreshold || away < -nearThreshold)
                        state.oldPos += length;
                    else
                        state.oldPos = source + length;
                    state.lastDeltaSource = source;
                    state.out += length;
                    --symbols;
                    refill();
                    e = litLenFast[bits >> (64 - HUFF_FAST_BITS)];
                } while (symbols && wp < fastWordEnd && state.out < fastOutEnd);
                reader->SetPosition((uint64_t)(wp - words) * 8 - left);
                // Anything else goes the careful way from the same position.
                if (!symbols || state.out >= outEnd)
                    break;
            }
            if (!DecodeSymbol<Delta>(reader, &state, output, outEnd, oldSource, oldSourceBytes,
                                     windowMin, deltaMin, litLen, distWindow, distDelta, trace))
                return Corrupt();
            --symbols;
        }
        litLen.Clear();
        distWindow.Clear();
        distDelta.Clear();
    }
    // The last block must have been whole too.
    if (reader->Overrun())
        return Corrupt();
    return 1;
}

template <typename TraceFn>
int Decompress(void* outputData, uint32_t outputBytes, const void* compressedData,
               uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes,
               TraceFn trace) {
    ASSERT(((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)compressedData) ||
           ((unsigned_ptr)compressedData + compressedBytes <= (unsigned_ptr)outputData));
    ASSERT(!oldSourceData ||
           ((unsigned_ptr)outputData + outputBytes <= (unsigned_ptr)oldSourceData) ||
           ((unsigned_ptr)oldSourceData + oldSourceBytes <= (unsigned_ptr)outputData));
    ASSERT(oldSourceData || !oldSourceBytes);

    // The sizes come from the caller's records (an archive trailer, a server
    // message): a compressed size above the output size is damage, not misuse.
    if (!TraceFn::enabled && compressedBytes > outputBytes)
        return Corrupt();
    if (!TraceFn::enabled && compressedBytes == outputBytes) {
        MemCopy(outputData, compressedData, outputBytes);
        return 1;
    }

    CmpBitReader reader;
    reader.Init(compressedData, compressedBytes);
    const uint32_t method = reader.Read(4);
    if (method > CMP_METHOD_DELTA)
        return Corrupt();
    const uint32_t windowMin = reader.Read(4) + 1;
    if (method == CMP_METHOD_WINDOW) {
        return DecodeBlocks<false>(&reader, (uint8_t*)outputData, outputBytes, nullptr, 0,
                                   windowMin, 0, trace);
    }
    const uint32_t deltaMin = reader.Read(4) + 1;
    return DecodeBlocks<true>(&reader, (uint8_t*)outputData, outputBytes,
                              (const uint8_t*)oldSourceData, oldSourceBytes, windowMin, deltaMin,
                              trace);
}

}  // namespace

int CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                  uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes) {
    return Decompress(outputData, outputBytes, compressedData, compressedBytes, oldSourceData,
                      oldSourceBytes, NoTrace{});
}

int CmpDecompressTrace(void* outputData, uint32_t outputBytes, const void* compressedData,
                       uint32_t compressedBytes, const void* oldSourceData,
                       uint32_t oldSourceBytes, CmpTraceFn trace, void* context) {
    return Decompress(outputData, outputBytes, compressedData, compressedBytes, oldSourceData,
                      oldSourceBytes, Trace{trace, context});
}

uint64_t CmpMaxExpandedBytes(uint32_t compressedBytes) {
    constexpr uint64_t HEADER_BITS = 8;
    constexpr uint64_t BLOCK_MIN_BITS = 16 + 16 + 4;  // two table counts and the symbol count
    constexpr uint64_t BLOCK_MAX_BYTES = 16ull * 4096 * 261;
    const uint64_t bits = 8ull * compressedBytes;
    if (bits <= HEADER_BITS)
        return 0;
    return (bits - HEADER_BITS) / BLOCK_MIN_BITS * BLOCK_MAX_BYTES;
}
