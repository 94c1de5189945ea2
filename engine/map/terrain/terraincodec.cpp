// The codecs of the terrain data: the bit store of the stored records, the
// canonical Huffman coder and the Haar height codec, and the shadow
// run-length code with its bit writer.
#include <cstring>

#include "engine/map/terrain/terrain_int.h"

// ---------------------------------------------------------------------------
// Bit store.

void TerrainBitStoreInit(TerrainBitStore* store, const uint8_t* start, const uint8_t* end) {
    store->start = start;
    store->bitCount = (uint64_t)(end - start) * 8;
    store->bitPos = 0;
}

// Loads 64 bits, most significant byte first, from the byte holding bitPos, shifts out the bits
// already read and returns the top n. With n at most 31 and at most 7 bits shifted out, 38 bits
// suffice. At bitPos 13 with n = 5 it starts at byte 1, shifts by 5 and returns bits 13 to 17.
uint32_t TerrainBitStorePeek(const TerrainBitStore* store, uint32_t n) {
    ASSERT_TEXT(n < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    // Without this the final shift would be by 64, which is undefined for a 64-bit value.
    if (!n)
        return 0;
    const uint64_t byte = store->bitPos >> 3;
    const uint64_t bytes = store->bitCount >> 3;
    uint64_t window = 0;
    // Loads eight bytes directly only when all of them lie inside the store; otherwise the other
    // branch fills the missing bytes with zeros.
    if (byte + 8 <= bytes) {
        const uint8_t* p = store->start + byte;
        for (int i = 0; i < 8; ++i)
            window = window << 8 | p[i];
    } else {
        for (uint64_t i = 0; i < 8; ++i)
            window = window << 8 | (byte + i < bytes ? store->start[byte + i] : 0);
    }
    window <<= store->bitPos & 7;
    return (uint32_t)(window >> (64 - n));
}

uint32_t TerrainBitStoreRead(TerrainBitStore* store, uint32_t n) {
    const uint32_t value = TerrainBitStorePeek(store, n);
    // The position may run past the end. Reads there give zeros and no error, so callers test
    // TerrainBitStoreRemaining.
    store->bitPos += n;
    return value;
}

uint64_t TerrainBitStoreRemaining(const TerrainBitStore* store) {
    // Gives 0 once bitPos has passed the end, where a plain subtraction would wrap to a huge
    // count.
    return store->bitPos < store->bitCount ? store->bitCount - store->bitPos : 0;
}

void TerrainBitStoreAlign(TerrainBitStore* store) {
    store->bitPos = (store->bitPos + 7) & ~(uint64_t)7;
}

uint64_t TerrainBitStoreBytesConsumed(const TerrainBitStore* store) {
    // A partly read byte counts as consumed; the clamp below covers a position beyond the end.
    const uint64_t bytes = (store->bitPos + 7) >> 3;
    const uint64_t range = store->bitCount >> 3;
    return bytes < range ? bytes : range;
}

// ---------------------------------------------------------------------------
// Huffman coder.

void TerrainHuffmanInit(TerrainHuffman* huffman, uint32_t symbolCount, uint32_t maxLength) {
    ASSERT(maxLength <= TERRAIN_HUFFMAN_MAX_LENGTH);
    ASSERT(symbolCount >= 2);
    huffman->symbolCount = symbolCount;
    huffman->maxLength = maxLength;
    memset(huffman->counts, 0, sizeof(huffman->counts));
    huffman->total = 0;
    huffman->symbols.SetCount(0, 0);
}

// After a false return, counts and total may be partly filled while symbols is empty, so no
// decoder may be built from that state.
bool TerrainHuffmanReadTable(TerrainHuffman* huffman, TerrainBitStore* store) {
    huffman->symbols.SetCount(0, 0);
    const uint32_t countBits = TerrainBitStoreRead(store, 8) + 1;
    // A count wider than the store reads at once cannot be a real table.
    if (countBits >= 8 * sizeof(uint32_t))
        return false;
    huffman->total = 0;
    huffman->counts[0] = 0;
    // The codes of every length, in units of the longest code: a prefix code
    // uses at most all of them (Kraft's inequality).
    uint64_t space = 0;
    for (uint32_t length = 1; length <= huffman->maxLength; ++length) {
        const uint32_t count = TerrainBitStoreRead(store, countBits);
        // There are only 2^length codes of a given length. The check also keeps the sums in total
        // and space small enough not to overflow.
        if (count > (1u << length))
            return false;
        huffman->counts[length] = count;
        huffman->total += count;
        // With maxLength 18, one code of length 1 and two of length 2 give 2^17 + 2 * 2^16 = 2^18,
        // exactly full and accepted. Two of length 1 and one of length 2 exceed it.
        space += (uint64_t)count << (huffman->maxLength - length);
    }
    if (huffman->total > huffman->symbolCount || space > (1ull << huffman->maxLength))
        return false;
    if (!TerrainBitStoreRemaining(store))
        return false;
    // Just wide enough for the largest symbol index: 1024 symbols give 1023, whose high bit is 9,
    // so 10 bits.
    const uint32_t symbolBits = MathHighBitPos(huffman->symbolCount - 1) + 1;
    huffman->symbols.SetCount(huffman->total, huffman->total);
    for (uint32_t i = 0; i < huffman->total; ++i)
        huffman->symbols[i] = (uint16_t)TerrainBitStoreRead(store, symbolBits);
    return true;
}

// Assigns canonical codes: consecutive within a length, with symbols listed in the same order.
// Counts of 1 and 2 for lengths 1 and 2 give the codes 0, 10 and 11. Needs a table that
// TerrainHuffmanReadTable accepted.
void TerrainHuffmanBuildDecoder(TerrainHuffman* huffman) {
    memset(huffman->tableLength, 0, sizeof(huffman->tableLength));
    memset(huffman->tableSymbol, 0, sizeof(huffman->tableSymbol));
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= huffman->maxLength; ++length) {
        const uint32_t count = huffman->counts[length];
        huffman->firstIndex[length] = index;
        huffman->firstCode[length] = code;
        // -1 marks a length without codes; 0 would not do, since it is a valid code.
        huffman->lastCode[length] = count ? (int64_t)(code + count - 1) : -1;
        for (uint32_t i = 0; i < count; ++i, ++code, ++index) {
            if (length > 8)
                continue;
            const uint32_t shift = 8 - length;
            // A short code owns every 8-bit value that begins with it: code 10 of length 2 fills
            // entries 128 to 191. The space check made while reading the table keeps v below 256.
            for (uint32_t v = code << shift; v < (code + 1) << shift; ++v) {
                huffman->tableSymbol[v] = huffman->symbols[index];
                huffman->tableLength[v] = (uint8_t)length;
            }
        }
        code <<= 1;
    }
}

// Looks up the next 8 bits; a table length of 0 means that no code of up to 8 bits matches, and
// the walk below goes on bit by bit. If no longer code matches either, the result is 0 and the
// bits stay consumed.
uint32_t TerrainHuffmanDecode(const TerrainHuffman* huffman, TerrainBitStore* store) {
    uint32_t v = TerrainBitStorePeek(store, 8);
    if (const uint32_t length = huffman->tableLength[v]) {
        store->bitPos += length;
        return huffman->tableSymbol[v];
    }
    store->bitPos += 8;
    for (uint32_t length = 9; length <= huffman->maxLength; ++length) {
        v = 2 * v + TerrainBitStoreRead(store, 1);
        // The -1 test must come first: cast to unsigned, -1 would become a huge upper bound that
        // every v satisfies.
        if (huffman->lastCode[length] != -1 && v <= (uint64_t)huffman->lastCode[length] &&
            v >= huffman->firstCode[length])
            return huffman->symbols[huffman->firstIndex[length] + v - huffman->firstCode[length]];
    }
    return 0;
}

void TerrainHuffmanRelease(TerrainHuffman* huffman) {
    huffman->symbols.SetAlloc(0, 0);
    huffman->total = 0;
}

// ---------------------------------------------------------------------------
// Heights.

namespace {

int32_t SignExtend16(uint32_t v) {
    // Reads the low 16 bits as two's complement, so 0xFFF7 becomes -9.
    return (int32_t)(int16_t)(uint16_t)v;
}

// (a, b, c, d) -> (a - b - c, a - b + c, a + b - d, a + b + d) over four
// elements `step` apart.
void InverseHaar(const int32_t* in, int32_t* out, int step) {
    // a is the mean of the four outputs, b separates the first pair from the second, and c and d
    // split each pair. For example, (100, 10, 0, 0) gives 90, 90, 110, 110.
    const int32_t a = in[0], b = in[step], c = in[2 * step], d = in[3 * step];
    out[0] = a - b - c;
    out[step] = a - b + c;
    out[2 * step] = a + b - d;
    out[3 * step] = a + b + d;
}

}  // namespace

// Each chunk holds its parameters, a Huffman table and 64 blocks of 4 by 4 samples, and starts on
// a whole byte. Chunks are written one after another, each as its own row-major square of floats.
// The cursor moves only on success, though out may by then be partly written.
bool TerrainDecodeHeights(TerrainDims dims, const uint8_t** cursor, const uint8_t* end, uint8_t* out) {
    ASSERT_TEXT(dims.x % CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERT_TEXT(dims.y % CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    const uint32_t chunks = (dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    TerrainBitStore store;
    TerrainBitStoreInit(&store, *cursor, end);
    TerrainHuffman huffman;
    // With no chunks to decode, the release after the loop still needs an initialised coder.
    TerrainHuffmanInit(&huffman, TERRAIN_HUFFMAN_SYMBOLS, TERRAIN_HUFFMAN_MAX_LENGTH);
    bool ok = true;
    for (uint32_t chunk = 0; ok && chunk < chunks; ++chunk) {
        const int32_t base1 = SignExtend16(TerrainBitStoreRead(&store, 16));
        // Widths are stored less one, so four bits cover 1 to 16.
        const uint32_t width1 = TerrainBitStoreRead(&store, 4) + 1;
        const int32_t base2 = SignExtend16(TerrainBitStoreRead(&store, 16));
        const uint32_t width2 = TerrainBitStoreRead(&store, 4) + 1;
        if (TerrainBitStoreRemaining(&store))
            TerrainBitStoreAlign(&store);
        TerrainHuffmanInit(&huffman, TERRAIN_HUFFMAN_SYMBOLS, TERRAIN_HUFFMAN_MAX_LENGTH);
        if (!TerrainHuffmanReadTable(&huffman, &store)) {
            ok = false;
            break;
        }
        TerrainHuffmanBuildDecoder(&huffman);
        uint8_t* chunkOut = out + (size_t)chunk * CHUNK_SIZE * CHUNK_SIZE * 4;
        for (uint32_t block = 0; ok && block < 64; ++block) {
            int32_t a[16], b[16], c[16];
            if (!TerrainBitStoreRemaining(&store)) {
                ok = false;
                break;
            }
            a[0] = base1 + (int32_t)TerrainBitStoreRead(&store, width1);
            for (int i = 1; i < 16; ++i) {
                // An exhausted store would go on yielding zero bits that decode as plausible
                // coefficients, so the end is tested before each one.
                if (!TerrainBitStoreRemaining(&store)) {
                    ok = false;
                    break;
                }
                const uint32_t s = TerrainHuffmanDecode(&huffman, &store);
                // The last symbol is an escape for raw coefficients: base2 -3000 with 12 raw bits
                // of 4095 gives 1095. Other symbols are biased by 512, so 522 means 10.
                a[i] = s == TERRAIN_HUFFMAN_SYMBOLS - 1 ? base2 + (int32_t)TerrainBitStoreRead(&store, width2)
                                                         : (int32_t)s - 512;
            }
            if (!ok)
                break;
            // Undoes the transform down the columns first, then along the rows. With only a[0] =
            // 100 and a[4] = 10 set, the rows of the block become 90, 90, 110 and 110.
            for (int i = 0; i < 4; ++i)
                InverseHaar(a + i, b + i, 4);
            for (int j = 0; j < 4; ++j)
                InverseHaar(b + 4 * j, c + 4 * j, 1);
            // Blocks run row by row in an 8 by 8 grid, so block 9 is at bx = 1, by = 1.
            const uint32_t bx = block & 7, by = block >> 3;
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                {
                    const float h = (float)c[4 * j + k];
                    memcpy(chunkOut + 4 * ((4 * by + j) * CHUNK_SIZE + 4 * bx + k), &h, 4);
                }
        }
        if (ok && TerrainBitStoreRemaining(&store))
            TerrainBitStoreAlign(&store);
        TerrainHuffmanRelease(&huffman);
    }
    TerrainHuffmanRelease(&huffman);
    if (!ok)
        return false;
    if (TerrainBitStoreRemaining(&store))
        TerrainBitStoreAlign(&store);
    *cursor += TerrainBitStoreBytesConsumed(&store);
    return true;
}

// ---------------------------------------------------------------------------
// Bit writer.

void TerrainBitWriterStart(TerrainBitWriter* writer, uint8_t* start, uint8_t* limit) {
    writer->cursor = start;
    writer->limit = limit;
    writer->accum = 0;
    // Bits fill accum from the top down, and freeBits counts the unused low bits. It stays at
    // least 1 between writes, because a full word is stored at once.
    writer->freeBits = 32;
}

namespace {

void StoreAccum(TerrainBitWriter* writer, uint32_t bytes) {
    // Bytes leave most significant first, and those that would pass limit are dropped without any
    // report.
    for (uint32_t i = 0; i < bytes && writer->cursor < writer->limit; ++i)
        *writer->cursor++ = (uint8_t)(writer->accum >> (24 - 8 * i));
}

}  // namespace

void TerrainBitWriterWrite(TerrainBitWriter* writer, uint32_t value, uint32_t bitCount) {
    ASSERT_TEXT(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (!bitCount)
        return;
    if (bitCount < writer->freeBits) {
        writer->freeBits -= bitCount;
        writer->accum |= value << writer->freeBits;
        return;
    }
    // The value completes the word and its low bits start the next one. With 5 bits free and 8 to
    // write, rest is 3: five bits finish the word, and three open a new one with 29 free.
    const uint32_t rest = bitCount - writer->freeBits;
    writer->accum |= value >> rest;
    StoreAccum(writer, 4);
    writer->freeBits = 32 - rest;
    // When rest is 0 the shift would be by 32, which is undefined, hence the separate case.
    writer->accum = rest ? value << writer->freeBits : 0;
}

void TerrainBitWriterFlush(TerrainBitWriter* writer) {
    // Rounds the pending bits up to whole bytes, padded with zeros: 16 pending bits store two
    // bytes, none store nothing.
    StoreAccum(writer, (32 - writer->freeBits + 7) / 8);
    writer->accum = 0;
    writer->freeBits = 32;
}

// ---------------------------------------------------------------------------
// Shadows.

bool TerrainShadowDecode(uint32_t bytes, const uint8_t* source, uint8_t* image, uint32_t bitsPerRow,
                         uint32_t stride, uint32_t rows) {
    const uint8_t* end = source + bytes;
    uint8_t* row = image;
    for (uint32_t r = 0; r < rows; ++r, row += stride) {
        TerrainBitWriter writer;
        TerrainBitWriterStart(&writer, row, row + (bitsPerRow + 7) / 8);
        // Each row begins with a run of zeros, whatever value the previous row ended on.
        uint32_t value = 0;
        uint32_t sum = 0;
        while (source < end) {
            const uint8_t v = *source++;
            // 255 stands for 254 bits with the run continuing, so the value does not toggle below.
            // The bytes 0, 255, 18 give an empty run of zeros and then 272 ones.
            uint32_t length = v == 255 ? 254 : v;
            sum += length;
            // A run that would overshoot the row is not written; the sum then fails the check
            // after the loop.
            if (sum <= bitsPerRow) {
                while (length) {
                    // The writer takes at most 31 bits per call, so longer runs are split.
                    const uint32_t piece = length < 31 ? length : 31;
                    TerrainBitWriterWrite(&writer, value ? (1u << piece) - 1 : 0, piece);
                    length -= piece;
                }
            }
            if (v != 255)
                value ^= 1;
            if (sum >= bitsPerRow)
                break;
        }
        // Catches both a run past the row's end and a source that ended too early.
        if (sum != bitsPerRow)
            return false;
        TerrainBitWriterFlush(&writer);
    }
    return true;
}

// Writes the form TerrainShadowDecode reads. Bytes beyond limit are counted but not stored, so
// byteCount gives the full size needed even when the result is false.
bool TerrainShadowEncode(const uint8_t* image, uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                         uint32_t limit, uint8_t* out, uint32_t* byteCount) {
    uint32_t written = 0;
    auto emit = [&](uint32_t byte) {
        if (written < limit)
            out[written] = (uint8_t)byte;
        ++written;
    };
    auto emitRun = [&](uint32_t length) {
        ASSERT(length);
        // A run of exactly 254 stays a single byte, and 255 becomes 255, 1. The remainder is never
        // 0, so the last byte always ends the run.
        while (length > 254) {
            emit(255);
            length -= 254;
        }
        if (length)
            emit(length);
    };
    const uint8_t* row = image;
    for (uint32_t r = 0; r < rows; ++r, row += stride) {
        auto bit = [&](uint32_t i) { return (uint32_t)(row[i >> 3] >> (7 - (i & 7))) & 1; };
        if (!bitsPerRow)
            continue;
        uint32_t current = bit(0);
        // The decoder assumes zeros first, so a row starting with ones needs an empty run in
        // front.
        if (current)
            emit(0);
        uint32_t length = 0;
        for (uint32_t i = 0; i < bitsPerRow; ++i) {
            const uint32_t b = bit(i);
            if (b != current) {
                emitRun(length);
                current = b;
                length = 0;
            }
            ++length;
        }
        emitRun(length);
    }
    *byteCount = written;
    return written <= limit;
}

bool TerrainShadowStore::Decode(uint32_t x, uint32_t y, uint8_t* image) const {
    // Records lie row by row across the grid; widening before the multiplication keeps a large
    // index from wrapping ahead of the range check.
    const uint64_t index = (uint64_t)y * gridDims.x + x;
    ASSERT_TEXT(index < m_count, "index < m_count");
    const TerrainShadowRecord& record = records[(unsigned)index];
    return TerrainShadowDecode(record.bytes, m_shadowData.Ptr() + record.offset, image, TERRAIN_SHADOW_BITS,
                               TERRAIN_SHADOW_STRIDE, TERRAIN_SHADOW_BITS);
}
