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
inline void CopyMatch(uint8_t* out, uint32_t distance, uint32_t length, const uint8_t* outEnd) {
    const uint8_t* from = out - distance;
    if (distance >= 8 && (size_t)(outEnd - out) >= (size_t)length + 8) {
        // Whole 8-byte steps: every byte read was written before this step.
        for (uint32_t i = 0; i < length; i += 8) {
            uint64_t chunk;
            memcpy(&chunk, from + i, 8);
            memcpy(out + i, &chunk, 8);
        }
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        out[i] = from[i];
}

template <bool Delta, typename TraceFn>
int DecodeBlocks(CmpBitReader* reader, uint8_t* output, uint32_t outputBytes,
                 const uint8_t* oldSource, uint32_t oldSourceBytes, uint32_t windowMin,
                 uint32_t deltaMin, TraceFn trace) {
    uint8_t* out = output;
    uint8_t* const outEnd = output + outputBytes;
    const uint32_t litLenSymbols = Delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW;
    const int64_t nearThreshold = (int64_t)deltaMin + 255;
    int64_t oldPos = 0;
    int64_t lastDeltaSource = 0;

    CHuffDecoder litLen;
    CHuffDecoder distWindow;
    CHuffDecoder distDelta;
    while (out < outEnd) {
        // A stream that ends early reads as zero bits and could go on
        // "decoding" for ever; the block boundary is where that shows.
        if (reader->Overrun())
            return Corrupt();
        if (litLen.Read(reader, litLenSymbols) == CHuffDecoder::READ_CORRUPT ||
            distWindow.Read(reader, CMP_DIST_WINDOW_SYMBOLS) == CHuffDecoder::READ_CORRUPT ||
            (Delta && distDelta.Read(reader, CMP_DIST_DELTA_SYMBOLS) == CHuffDecoder::READ_CORRUPT))
            return Corrupt();
        const uint32_t totalCode = reader->Read(4);
        if constexpr (TraceFn::enabled)
            trace(CmpToken{CMP_TOKEN_BLOCK, (uint32_t)(out - output), totalCode, 0, 0, 0, oldPos});

        uint32_t symbols = (totalCode + 1) * CMP_BLOCK_UNIT;
        for (; symbols && out < outEnd; --symbols) {
            const uint32_t symbol = litLen.Decode(reader);
            if (symbol < 256) {
                if constexpr (TraceFn::enabled)
                    trace(CmpToken{CMP_TOKEN_LITERAL, (uint32_t)(out - output), symbol, 1, 0, 0, oldPos + 1});
                *out++ = (uint8_t)symbol;
                if (Delta)
                    ++oldPos;
                continue;
            }
            if (symbol < CMP_LITLEN_SYMBOLS_WINDOW) {
                const uint32_t code = symbol - 256;
                const uint32_t length =
                    s_baseLength[code] + reader->Read(s_extraBitsLength[code]) + windowMin;
                const uint32_t distCode = distWindow.Decode(reader);
                if (distCode >= CMP_DIST_WINDOW_CODES)
                    return Corrupt();
                const uint32_t d =
                    CmpDistanceBase(distCode) + reader->Read(s_extraBitsDistance[distCode]);
                if (length > (uint32_t)(outEnd - out) || d >= (uint32_t)(out - output))
                    return Corrupt();
                if constexpr (TraceFn::enabled)
                    trace(CmpToken{CMP_TOKEN_WINDOW, (uint32_t)(out - output), 0, length, d, 0,
                                   oldPos + length});
                CopyMatch(out, d + 1, length, outEnd);
                out += length;
                if (Delta)
                    oldPos += length;
                continue;
            }
            if (!Delta || symbol >= CMP_LITLEN_SYMBOLS_DELTA)
                return Corrupt();
            const uint32_t code = symbol - CMP_LITLEN_SYMBOLS_WINDOW;
            const uint32_t length =
                s_baseLength[code] + reader->Read(s_extraBitsLength[code]) + deltaMin;
            const uint32_t distSymbol = distDelta.Decode(reader);
            if (distSymbol >= CMP_DIST_DELTA_SYMBOLS)
                return Corrupt();
            const uint32_t magnitudeCode = distSymbol >> 1;
            const int64_t magnitude = (int64_t)CmpDistanceBase(magnitudeCode) +
                                      reader->Read(s_extraBitsDistanceDelta[distSymbol]);
            const int64_t offset = (distSymbol & 1) ? -magnitude : magnitude;
            const int64_t source = oldPos + offset;
            if (length > (uint32_t)(outEnd - out) || source < 0 ||
                source + length > (int64_t)oldSourceBytes)
                return Corrupt();
            MemCopy(out, oldSource + source, length);
            const int64_t away = source - lastDeltaSource;
            if (away > nearThreshold || away < -nearThreshold)
                oldPos += length;
            else
                oldPos = source + length;
            lastDeltaSource = source;
            if constexpr (TraceFn::enabled)
                trace(CmpToken{CMP_TOKEN_DELTA, (uint32_t)(out - output), distSymbol, length, offset,
                               source, oldPos});
            out += length;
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
