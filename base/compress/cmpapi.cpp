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
// overwrites later). A step never reads a byte it has not written yet.
// Matches of up to 32 bytes at a distance of 16 or more, the most common,
// take two steps and no test of the length.
constexpr uint32_t FAST_COPY_SLOP = 32;

inline void Copy8(uint8_t* to, const uint8_t* from) {
    uint64_t v;
    memcpy(&v, from, 8);
    memcpy(to, &v, 8);
}

inline void Copy16(uint8_t* to, const uint8_t* from) {
    uint64_t v[2];
    memcpy(v, from, 16);
    memcpy(to, v, 16);
}

// For distances 1 to 7: the distance's bytes as a mask, the multiplier that
// repeats them across a word, and the step between stores of that word (the
// largest multiple of the distance up to 8).
struct ShortPattern {
    uint64_t mask;
    uint64_t repeat;
    uint32_t step;
};

constexpr ShortPattern MakeShortPattern(uint32_t distance) {
    ShortPattern p{};
    p.mask = ~0ull >> (64 - 8 * distance);
    for (uint32_t at = 0; at < 64; at += 8 * distance)
        p.repeat |= 1ull << at;
    p.step = 8 - 8 % distance;
    return p;
}

constexpr ShortPattern s_shortPatterns[8] = {
    {}, MakeShortPattern(1), MakeShortPattern(2), MakeShortPattern(3),
    MakeShortPattern(4), MakeShortPattern(5), MakeShortPattern(6), MakeShortPattern(7),
};

inline void CopyMatchWide(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* from = out - distance;
    if (distance >= 16) {
        Copy16(out, from);
        Copy16(out + 16, from + 16);
        for (uint32_t i = 32; i < length; i += 16)
            Copy16(out + i, from + i);
        return;
    }
    if (distance >= 8) {
        Copy8(out, from);
        Copy8(out + 8, from + 8);
        for (uint32_t i = 16; i < length; i += 8)
            Copy8(out + i, from + i);
        return;
    }
    // The distance's bytes repeated across a word, stored every multiple of
    // the distance. The load also takes bytes at out and beyond (not written
    // yet, in the output's room); the mask drops them.
    const ShortPattern& p = s_shortPatterns[distance];
    uint64_t v;
    memcpy(&v, from, 8);
    v = (v & p.mask) * p.repeat;
    for (uint32_t i = 0; i < length; i += p.step)
        memcpy(out + i, &v, 8);
}

// Fast-table templates of the block decoder (see CHuffDecoder): bits 0-7
// the extra-bit count too, so that an entry's bits 0-7 give the bits of the
// code and its extra bits together; bits 8-13 the extra-bit count, bits
// 14-15 the kind, bits 16-31 the value.
enum : uint32_t {
    FAST_EXTRA_SHIFT = 8,
    FAST_KIND_SHIFT  = 14,
    FAST_VALUE_SHIFT = 16,
    FAST_LITERAL     = 0u << FAST_KIND_SHIFT,  // value: the byte
    FAST_WINDOW      = 1u << FAST_KIND_SHIFT,  // value: the length less its extra bits
    FAST_DELTA       = 2u << FAST_KIND_SHIFT,  // value: the length less its extra bits
    FAST_KIND_MASK   = 3u << FAST_KIND_SHIFT,  // 3: HUFF_FAST_SLOW
    FAST_PAIR_SHIFT  = 13,
    FAST_PAIR        = 1u << FAST_PAIR_SHIFT,  // a literal followed by a second one: value holds
                                               // both bytes, bits 0-7 both lengths
    FAST_DISTANCE_OK = 0,                      // distance tables: value = distance base (window)
                                               // or symbol (delta)
};

// The output room one fast step may use: a match of at most 271 bytes (the
// header's minimum lengths go up to 16) and the copy's slop; a run of
// literals writes less.
constexpr uint32_t FAST_OUTPUT_ROOM = 16 + CMP_LENGTH_VALUES + FAST_COPY_SLOP;

// The fast path reads the stream from a copy of a stretch of its words with
// the bytes of each word in stream order (most significant first), so that
// any 8 bytes of the copy are the next 64 bits from a byte boundary. A copy
// of FAST_INPUT_WORDS words (small, to leave the first-level cache to the
// tables and the output) is reused while the position stays in it, and
// the steps stop FAST_INPUT_MARGIN bytes before its end: a step refills at
// most twice, and a refill reads 8 bytes and moves at most 7 bytes on.
constexpr uint32_t FAST_INPUT_WORDS = 512;
constexpr uint32_t FAST_INPUT_MARGIN = 16;

// The bits of the code and its extra bits.
inline uint32_t FastBits(uint32_t entry) {
    return entry & 0xFF;
}
inline uint32_t FastExtra(uint32_t entry) {
    return (entry >> FAST_EXTRA_SHIFT) & 63;
}
inline uint32_t FastValue(uint32_t entry) {
    return entry >> FAST_VALUE_SHIFT;
}
inline bool FastIsLiteral(uint32_t entry) {
    return !(entry & FAST_KIND_MASK);
}
// The field of `width` bits that ends `end` bits (0 to 63, at least width)
// from the top of bits: the extra bits after a code, end being the code's
// and the extra bits' count.
inline uint32_t FieldBefore(uint64_t bits, uint32_t end, uint32_t width) {
    return (uint32_t)((bits >> 1) >> (63 - end)) & ((1u << width) - 1);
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

// The stream's words in stream byte order for the fast steps (see
// FAST_INPUT_WORDS): words firstWord .. firstWord + count - 1 of the block.
struct FastInput {
    uint32_t firstWord;
    uint32_t count;  // 0: nothing copied yet
    uint8_t bytes[FAST_INPUT_WORDS * 4];
};

// Makes the copy cover bit position pos with room for some steps after it,
// copying afresh from pos's word when the old copy ends too soon. False when
// too little of the stream is left for a fast step: the careful path takes
// the rest.
bool FastInputCover(FastInput* in, const CmpBitReader& reader, uint64_t pos) {
    constexpr uint32_t RUNWAY = 256;  // bytes before the end worth a fresh copy
    const uint64_t byte = pos >> 3;
    const uint32_t wordCount = reader.WordCount();
    const uint64_t start = (uint64_t)in->firstWord * 4;
    const uint64_t end = start + (uint64_t)in->count * 4;
    const bool inCopy = in->count && byte >= start && byte + FAST_INPUT_MARGIN < end;
    if (inCopy && (byte + RUNWAY < end || in->firstWord + in->count == wordCount))
        return true;
    const uint64_t first = pos >> 5;
    if (first >= wordCount)
        return false;
    const uint32_t count = (uint32_t)(wordCount - first) < FAST_INPUT_WORDS ? (uint32_t)(wordCount - first)
                                                                          : FAST_INPUT_WORDS;
    if (byte + FAST_INPUT_MARGIN >= (first + count) * 4)
        return false;
    in->firstWord = (uint32_t)first;
    in->count = count;
    // Two words at a time: reversing all 8 bytes swaps the words too, and
    // the rotation puts them back in place. The program runs on
    // little-endian machines only.
    const uint8_t* from = reader.Words() + first * 4;
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        uint64_t pair;
        memcpy(&pair, from + 4 * i, 8);
        pair = __builtin_bswap64(pair);
        pair = (pair << 32) | (pair >> 32);
        memcpy(in->bytes + 4 * i, &pair, 8);
    }
    if (i < count) {
        uint32_t word;
        memcpy(&word, from + 4 * i, 4);
        word = __builtin_bswap32(word);
        memcpy(in->bytes + 4 * i, &word, 4);
    }
    return true;
}

inline uint64_t Load64StreamOrder(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// What the fast steps need besides the decoding state.
struct FastContext {
    uint8_t* output;
    uint8_t* outEnd;  // steps start only before it: FAST_OUTPUT_ROOM before the real end
    const uint32_t* litLen;
    const uint32_t* window;
    const uint32_t* delta;
    const uint8_t* oldSource;
    uint32_t oldSourceBytes;
    int64_t nearThreshold;
};

// A run of literals is taken up to three table entries (six literals) at a
// time; the steps stop when fewer symbols than that are left in the block.
constexpr uint32_t FAST_MIN_SYMBOLS = 6;

// Decodes symbols the fast way from the reader's position, which
// FastInputCover has made the copy cover, while the block has at least
// FAST_MIN_SYMBOLS symbols left and both the copy and the output have room
// for a whole step. Stops before a symbol the fast tables leave to the
// careful path, with the reader at that symbol. Returns 0 on corrupt data.
//
// bits holds the stream left-justified. After each refill all 64 bits are
// the stream's and at least 56 of them lie before p, which is what the
// longest step uses: a window match takes at most 11 + 5 + 11 + 13 = 40 bits
// and the next lookup 11 more; three literal entries 33 and the lookup 11.
// A delta match can take 56 and refills before its lookup.
template <bool Delta>
int DecodeFast(const FastContext& c, const FastInput& in, CmpBitReader* reader, DecodeState* state,
               uint32_t* symbols) {
    const uint8_t* const base = in.bytes;
    const uint64_t baseBits = (uint64_t)in.firstWord * 32;
    const uint8_t* const pEnd = base + in.count * 4 - FAST_INPUT_MARGIN;
    const uint64_t pos = reader->Position();
    const uint8_t* p = base + ((pos - baseBits) >> 3);
    uint64_t bits = Load64StreamOrder(p) << (pos & 7);
    p += 7;
    uint32_t left = 56 - ((uint32_t)pos & 7);  // counted bits; those below are the stream's too
    auto refill = [&] {
        bits |= Load64StreamOrder(p) >> left;
        p += (63 - left) >> 3;
        left |= 56;
    };
    auto lookup = [&] { return c.litLen[bits >> (64 - HUFF_FAST_BITS)]; };

    uint8_t* out = state->out;
    int64_t oldPos = state->oldPos;
    uint32_t n = *symbols;
    refill();
    uint32_t e = lookup();
    for (;;) {
        if (FastIsLiteral(e)) {
            // One literal or two: both bytes are stored, the second one
            // written over later when it is not one.
            auto literal = [&] {
                const uint16_t pair = (uint16_t)FastValue(e);
                memcpy(out, &pair, 2);
                const uint32_t count = 1 + ((e >> FAST_PAIR_SHIFT) & 1);
                out += count;
                n -= count;
                if (Delta)
                    oldPos += count;
                bits <<= FastBits(e);
                left -= FastBits(e);
                e = lookup();
            };
            literal();
            if (FastIsLiteral(e)) {
                literal();
                if (FastIsLiteral(e))
                    literal();
            }
        } else if ((e & FAST_KIND_MASK) == FAST_WINDOW) {
            // The next lookup waits only for the distance entry: one shift
            // passes the length's and the distance's codes and extra bits.
            const uint32_t de = c.window[(bits << FastBits(e)) >> (64 - HUFF_FAST_BITS)];
            if (de == HUFF_FAST_SLOW)
                break;
            const uint32_t taken = FastBits(e) + FastBits(de);
            const uint64_t next = bits << taken;
            const uint32_t length = FastValue(e) + FieldBefore(bits, FastBits(e), FastExtra(e));
            const uint32_t d = FastValue(de) + FieldBefore(bits << FastBits(e), FastBits(de), FastExtra(de));
            bits = next;
            left -= taken;
            if (d >= (uint32_t)(out - c.output))
                return 0;
            e = lookup();
            CopyMatchWide(out, d + 1, length);
            out += length;
            --n;
            if (Delta)
                oldPos += length;
        } else if (Delta && (e & FAST_KIND_MASK) == FAST_DELTA) {
            const uint32_t de = c.delta[(bits << FastBits(e)) >> (64 - HUFF_FAST_BITS)];
            if (de == HUFF_FAST_SLOW)
                break;
            const uint32_t taken = FastBits(e) + FastBits(de);
            const uint32_t length = FastValue(e) + FieldBefore(bits, FastBits(e), FastExtra(e));
            const uint32_t distSymbol = FastValue(de);
            const int64_t magnitude = (int64_t)CmpDistanceBase(distSymbol >> 1) +
                                      (int64_t)FieldBefore(bits << FastBits(e), FastBits(de), FastExtra(de));
            bits <<= taken;
            left -= taken;
            const int64_t source = oldPos + ((distSymbol & 1) ? -magnitude : magnitude);
            if (source < 0 || source + length > (int64_t)c.oldSourceBytes)
                return 0;
            refill();
            e = lookup();
            MemCopy(out, c.oldSource + source, length);
            const int64_t away = source - state->lastDeltaSource;
            if (away > c.nearThreshold || away < -c.nearThreshold)
                oldPos += length;
            else
                oldPos = source + length;
            state->lastDeltaSource = source;
            out += length;
            --n;
        } else {
            break;
        }
        refill();
        if (n < FAST_MIN_SYMBOLS || p >= pEnd || out >= c.outEnd)
            break;
    }
    state->out = out;
    state->oldPos = oldPos;
    *symbols = n;
    reader->SetPosition(baseBits + (uint64_t)(p - base) * 8 - left);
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
        const uint32_t extra = ((uint32_t)s_extraBitsLength[c] << FAST_EXTRA_SHIFT) | s_extraBitsLength[c];
        litLenTemplates[256 + c] =
            FAST_WINDOW | extra | ((s_baseLength[c] + windowMin) << FAST_VALUE_SHIFT);
        litLenTemplates[CMP_LITLEN_SYMBOLS_WINDOW + c] =
            FAST_DELTA | extra | ((s_baseLength[c] + deltaMin) << FAST_VALUE_SHIFT);
    }
    for (uint32_t k = 0; k < CMP_DIST_WINDOW_SYMBOLS; ++k) {
        windowTemplates[k] = k < CMP_DIST_WINDOW_CODES
                                 ? FAST_DISTANCE_OK | (CmpDistanceBase(k) << FAST_VALUE_SHIFT) |
                                       ((uint32_t)s_extraBitsDistance[k] << FAST_EXTRA_SHIFT) |
                                       s_extraBitsDistance[k]
                                 : (uint32_t)HUFF_FAST_SLOW;
    }
    for (uint32_t s = 0; s < CMP_DIST_DELTA_SYMBOLS; ++s) {
        deltaTemplates[s] = FAST_DISTANCE_OK | (s << FAST_VALUE_SHIFT) |
                            ((uint32_t)s_extraBitsDistanceDelta[s] << FAST_EXTRA_SHIFT) |
                            s_extraBitsDistanceDelta[s];
    }

    // The fast path runs while a whole step fits in the output.
    FastContext fast;
    fast.output = output;
    fast.outEnd = outputBytes > FAST_OUTPUT_ROOM ? outEnd - FAST_OUTPUT_ROOM : output;
    fast.oldSource = oldSource;
    fast.oldSourceBytes = oldSourceBytes;
    fast.nearThreshold = nearThreshold;
    FastInput fastInput;
    fastInput.count = 0;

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

        if (!TraceFn::enabled)
            PairLiterals(litLen.FastTable());
        fast.litLen = litLen.FastTable();
        fast.window = distWindow.FastTable();
        fast.delta = distDelta.FastTable();
        uint32_t symbols = (totalCode + 1) * CMP_BLOCK_UNIT;
        while (symbols && state.out < outEnd) {
            if (!TraceFn::enabled && symbols >= FAST_MIN_SYMBOLS && state.out < fast.outEnd &&
                FastInputCover(&fastInput, *reader, reader->Position())) {
                if (!DecodeFast<Delta>(fast, fastInput, reader, &state, &symbols))
                    return Corrupt();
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
