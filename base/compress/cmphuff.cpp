#include "base/compress/cmphuff.h"

#include <algorithm>

#include "base/os/osalloc.h"
#include "base/rtl/mem.h"

namespace {

// Scratch storage sized by the alphabet: on the stack for the alphabets of the
// dictionary coder, from the allocator for larger ones.
template <typename T, uint32_t N>
class TempArray {
public:
    explicit TempArray(uint32_t count) {
        m_data = count <= N ? m_local : (T*)MEM_ALLOC(sizeof(T) * count, 0);
    }
    ~TempArray() {
        if (m_data != m_local)
            MemFree(m_data);
    }
    TempArray(const TempArray&) = delete;
    TempArray& operator=(const TempArray&) = delete;
    T& operator[](uint32_t i) { return m_data[i]; }
    T* Data() { return m_data; }

private:
    T* m_data;
    T m_local[N];
};

constexpr uint32_t TEMP_SYMBOLS = 512;
constexpr uint8_t UNUSED_LENGTH = 0xFF;

// The code lengths of the code-length bytes.
constexpr std::array<uint8_t, 256> MakeFixedLengths() {
    std::array<uint8_t, 256> lengths{};
    for (uint8_t& l : lengths)
        l = 16;
    struct Row {
        uint8_t length;
        uint8_t count;
        uint8_t values[16];
    };
    constexpr Row rows[] = {
        {3, 3, {8, 9, 10}},
        {4, 4, {0, 7, 11, 12}},
        {5, 4, {6, 41, 42, 224}},
        {6, 8, {4, 5, 32, 40, 43, 44, 64, 74}},
        {7, 7, {3, 13, 37, 38, 39, 72, 73}},
        {8, 6, {36, 71, 75, 76, 105, 106}},
        {9, 10, {35, 70, 96, 99, 103, 104, 136, 137, 160, 232}},
        {10, 16, {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233}},
        {11, 13, {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229}},
        {12, 7, {131, 134, 166, 167, 199, 202, 231}},
        {13, 6, {34, 46, 140, 196, 228, 230}},
        {14, 4, {78, 109, 198, 236}},
        {15, 8, {15, 16, 17, 141, 171, 172, 204, 234}},
    };
    for (const Row& row : rows)
        for (uint32_t i = 0; i < row.count; ++i)
            lengths[row.values[i]] = row.length;
    return lengths;
}

constexpr std::array<uint8_t, 256> s_fixedLengths = MakeFixedLengths();

// The canonical code of the lengths above.
constexpr std::array<CHuffCode, 256> MakeFixedCode() {
    std::array<CHuffCode, 256> codes{};
    int64_t c = 0;
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length) {
        for (uint32_t b = 0; b < 256; ++b) {
            if (s_fixedLengths[b] == length)
                codes[b] = {length, (uint32_t)c--};
        }
        c = 2 * c + 1;
    }
    return codes;
}

// The decoder of the code-length bytes, built on first use and kept.
const CHuffDecoder& FixedDecoder() {
    static const CHuffDecoder* s_decoder = [] {
        CHuffDecoder* decoder = new CHuffDecoder;
        const bool valid = decoder->BuildFromLengths(s_fixedLengths.data(), 256);
        ASSERT(valid);
        return decoder;
    }();
    return *s_decoder;
}

}  // namespace

constexpr std::array<CHuffCode, 256> s_fixedCode = MakeFixedCode();

// ---------------------------------------------------------------------------
// Encoder

CHuffEncoder::~CHuffEncoder() {
    MemFree(m_codes);
}

void CHuffEncoder::Build(uint32_t symbolCount, const uint32_t* frequencies, CmpBitWriter* writer) {
    ASSERT(symbolCount <= HUFF_MAX_SYMBOLS);
    if (m_alloc < symbolCount) {
        m_codes = (CHuffCode*)MEM_REALLOC(m_codes, sizeof(CHuffCode) * symbolCount, 0);
        m_alloc = symbolCount;
    }
    m_count = symbolCount;

    // 1-2. The used symbols by frequency, highest first; ties by symbol.
    uint32_t n = symbolCount;
    while (n && !frequencies[n - 1])
        --n;
    TempArray<uint32_t, TEMP_SYMBOLS> sorted(n);
    for (uint32_t s = 0; s < n; ++s)
        sorted[s] = s;
    std::sort(sorted.Data(), sorted.Data() + n, [frequencies](uint32_t a, uint32_t b) {
        return frequencies[a] != frequencies[b] ? frequencies[a] > frequencies[b] : a < b;
    });
    uint32_t k = n;
    while (k && !frequencies[sorted[k - 1]])
        --k;

    uint32_t groupCount[MAX_POSSIBLE_BITS + 1] = {};
    if (k <= 1) {
        // 3. No symbol, or one with a code of no bits.
        groupCount[0] = k;
    } else {
        // 4. The tree in one list of nodes in increasing weight: leaves are
        // taken from the end of the sorted order, and an inner node pairs the
        // first two unpaired nodes p and p + 1.
        const uint32_t nodeCount = 2 * k - 1;
        TempArray<uint64_t, 2 * TEMP_SYMBOLS> weight(nodeCount);
        TempArray<int32_t, 2 * TEMP_SYMBOLS> child(nodeCount);  // first child; -1 for a leaf
        TempArray<uint32_t, 2 * TEMP_SYMBOLS> depth(nodeCount);
        uint32_t count = 0;
        uint32_t nextLeaf = 0;
        uint32_t p = 0;
        auto leafWeight = [&](uint32_t j) { return (uint64_t)frequencies[sorted[k - 1 - j]]; };
        while (count < nodeCount) {
            const bool pairable = count - p >= 2;
            if (nextLeaf < k && (!pairable || leafWeight(nextLeaf) <= weight[p] + weight[p + 1])) {
                weight[count] = leafWeight(nextLeaf++);
                child[count] = -1;
            } else {
                weight[count] = weight[p] + weight[p + 1];
                child[count] = (int32_t)p;
                p += 2;
            }
            ++count;
        }

        // 5. Leaf depths, from the root down.
        depth[nodeCount - 1] = 0;
        for (uint32_t i = nodeCount; i-- > 0;) {
            if (child[i] >= 0) {
                depth[child[i]] = depth[i] + 1;
                depth[child[i] + 1] = depth[i] + 1;
            } else {
                const uint32_t bitCount = depth[i];
                ASSERT(bitCount < MAX_POSSIBLE_BITS);
                ++groupCount[bitCount];
            }
        }

        // 6. Limit the lengths to 31 bits: move pairs of the deepest leaves up
        // as JPEG's Adjust_BITS does.
        for (uint32_t i = MAX_POSSIBLE_BITS; i > HUFF_MAX_BITS; --i) {
            while (groupCount[i] > 0) {
                uint32_t j = i - 2;
                while (j > 0 && !groupCount[j])
                    --j;
                ASSERT(groupCount[j] > 0);
                groupCount[i] -= 2;
                groupCount[i - 1] += 1;
                groupCount[j + 1] += 2;
                groupCount[j] -= 1;
            }
        }
        ASSERT(!groupCount[0]);
    }

    // 7. Lengths along the frequency order: only the counts come from the tree.
    TempArray<uint8_t, TEMP_SYMBOLS> lengths(n);
    for (uint32_t s = 0; s < n; ++s)
        lengths[s] = 0;
    uint32_t processed = 0;
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length) {
        for (uint32_t i = 0; i < groupCount[length]; ++i)
            lengths[sorted[processed++]] = (uint8_t)length;
        ASSERT(processed <= symbolCount);
    }

    // 8. Canonical codes: by length, and within a length by increasing symbol.
    for (uint32_t s = 0; s < symbolCount; ++s)
        m_codes[s] = {0, 0};
    uint32_t start[HUFF_MAX_BITS + 2] = {};
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length)
        start[length + 1] = start[length] + groupCount[length];
    TempArray<uint32_t, TEMP_SYMBOLS> byLength(k);
    for (uint32_t s = 0; s < n; ++s) {
        if (frequencies[s])
            byLength[start[lengths[s]]++] = s;
    }
    int64_t c = 0;
    uint32_t index = 0;
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length) {
        for (uint32_t i = 0; i < groupCount[length]; ++i)
            m_codes[byLength[index++]] = {length, (uint32_t)c--};
        c = 2 * c + 1;
    }

    // 9. The table: n, then runs of up to 8 equal lengths from the top down.
    if (!writer)
        return;
    writer->Write(n, 16);
    if (!n)
        return;
    auto writeRun = [writer](uint32_t runLength, uint32_t bitCount) {
        const uint32_t count = runLength - 1;
        ASSERT(count <= 7);
        ASSERT(bitCount <= 0x1f);
        const CHuffCode& code = s_fixedCode[(count << 5) | bitCount];
        writer->Write(code.value, code.bitCount);
    };
    uint32_t runLength = 1;
    for (uint32_t s = n - 1; s >= 1; --s) {
        if (lengths[s - 1] == lengths[s] && runLength < 8) {
            ++runLength;
        } else {
            writeRun(runLength, lengths[s]);
            runLength = 1;
        }
    }
    writeRun(runLength, lengths[0]);
}

// ---------------------------------------------------------------------------
// Decoder

CHuffDecoder::CHuffDecoder() : m_long(nullptr) {
    Reset();  // the fast table is filled by Read and BuildFromLengths
}

CHuffDecoder::~CHuffDecoder() {
    MemFree(m_long);
}

void CHuffDecoder::Reset() {
    MemZero(m_direct, sizeof(m_direct));
    m_groupCount = 0;
    MemFree(m_long);
    m_long = nullptr;
    m_longCount = 0;
}

void CHuffDecoder::Clear() {
    Reset();
}

CHuffDecoder::ReadResult CHuffDecoder::Read(CmpBitReader* reader, uint32_t alphabetSize,
                                            const uint32_t* templates) {
    Reset();
    const uint32_t n = reader->Read(16);
    if (n > alphabetSize) {
        ClearFast(templates);
        return READ_CORRUPT;
    }
    if (!n) {
        ClearFast(templates);
        return READ_OK;
    }

    TempArray<uint8_t, TEMP_SYMBOLS> lengths(n);
    const CHuffDecoder& fixed = FixedDecoder();
    bool added = false;
    int32_t c = (int32_t)n - 1;
    while (c >= 0) {
        const uint32_t b = fixed.Decode(reader);  // the fixed code is complete
        const int32_t run = (int32_t)(b >> 5) + 1;
        const uint8_t length = (uint8_t)(b & 31);
        if (run > c + 1) {
            ClearFast(templates);
            return READ_INVALID;
        }
        const bool add = length != 0 || n < 2;
        for (int32_t i = 0; i < run; ++i)
            lengths[(uint32_t)(c - i)] = add ? length : UNUSED_LENGTH;
        added |= add;
        c -= run;
    }
    if (!added)
        lengths[n - 1] = 0;
    return BuildFromLengths(lengths.Data(), n, templates) ? READ_OK : READ_INVALID;
}

bool CHuffDecoder::BuildFromLengths(const uint8_t* lengths, uint32_t symbolCount,
                                    const uint32_t* templates) {
    Reset();
    uint32_t counts[HUFF_MAX_BITS + 1] = {};
    for (uint32_t s = 0; s < symbolCount; ++s) {
        if (lengths[s] != UNUSED_LENGTH) {
            ASSERT(lengths[s] <= HUFF_MAX_BITS);
            ++counts[lengths[s]];
        }
    }
    uint32_t start[HUFF_MAX_BITS + 2] = {};
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length)
        start[length + 1] = start[length] + counts[length];
    const uint32_t used = start[HUFF_MAX_BITS + 1];
    const uint32_t longCount = used - start[HASH_BITS + 1];
    TempArray<uint16_t, TEMP_SYMBOLS> byLength(used);
    for (uint32_t s = 0; s < symbolCount; ++s) {
        if (lengths[s] != UNUSED_LENGTH)
            byLength[start[lengths[s]]++] = (uint16_t)s;
    }
    if (longCount)
        m_long = (uint16_t*)MEM_ALLOC(sizeof(uint16_t) * longCount, 0);

    int64_t c = 0;
    uint32_t index = 0;
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length) {
        for (uint32_t i = 0; i < counts[length]; ++i) {
            const uint32_t symbol = byLength[index++];
            const int64_t code = c--;
            if (code < 0 || code >= ((int64_t)1 << length) || symbol >= symbolCount) {
                Reset();
                ClearFast(templates);
                return false;
            }
            if (length <= HASH_BITS) {
                const uint32_t first = (uint32_t)code << (HASH_BITS - length);
                for (uint32_t j = 0; j < (1u << (HASH_BITS - length)); ++j) {
                    const uint32_t hashSlot = first + j;
                    ASSERT(hashSlot < HASH_SIZE);
                    m_direct[hashSlot] = {(uint16_t)symbol, (uint8_t)length, 0};
                }
            } else {
                m_direct[code >> (length - HASH_BITS)].isLong = 1;
                m_long[m_longCount++] = (uint16_t)symbol;
            }
        }
        if (length > HASH_BITS && counts[length]) {
            Group& group = m_groups[m_groupCount++];
            group.lowest = (uint32_t)((c + 1) << (32 - length));
            group.lastIndex = m_longCount - 1;
            group.firstIndex = m_longCount - counts[length];
            group.bitCount = length;
        }
        c = 2 * c + 1;
    }
    uint64_t space = 0;  // the code space filled, in units of 2^-31
    for (uint32_t length = 0; length <= HUFF_MAX_BITS; ++length)
        space += (uint64_t)counts[length] << (HUFF_MAX_BITS - length);
    BuildFast(templates, space == (uint64_t)1 << HUFF_MAX_BITS);
    return true;
}

// The fast table of an empty decoder: every pattern is symbol 0 with no bits.
void CHuffDecoder::ClearFast(const uint32_t* templates) {
    const uint32_t entry = templates ? templates[0] : 0;
    for (uint32_t& e : m_fast)
        e = entry;
}

// The fast table from the direct table and the groups. In a complete code
// every pattern starts with exactly one code, so the codes of 9 to 11 bits
// fill their entries as the group scan would find them and the patterns of
// longer codes stay slow. An incomplete code (from a damaged stream) leaves
// every pattern of a long slot to the careful lookup, which knows its gaps.
void CHuffDecoder::BuildFast(const uint32_t* templates, bool complete) {
    auto entry = [templates](uint32_t symbol, uint32_t bitCount) {
        if (!templates)
            return (symbol << 16) | bitCount;
        const uint32_t t = templates[symbol];
        return t == HUFF_FAST_SLOW ? t : t + bitCount;
    };
    constexpr uint32_t PER_SLOT = 1u << (HUFF_FAST_BITS - HASH_BITS);
    for (uint32_t slot = 0; slot < HASH_SIZE; ++slot) {
        const Entry e = m_direct[slot];
        const uint32_t value = e.isLong ? (uint32_t)HUFF_FAST_SLOW : entry(e.symbol, e.bitCount);
        uint32_t* const to = m_fast + slot * PER_SLOT;
        for (uint32_t j = 0; j < PER_SLOT; ++j)
            to[j] = value;
    }
    if (!complete)
        return;
    for (uint32_t g = 0; g < m_groupCount && m_groups[g].bitCount <= HUFF_FAST_BITS; ++g) {
        const Group& group = m_groups[g];
        const uint32_t bitCount = group.bitCount;
        const uint32_t lowestCode = group.lowest >> (32 - bitCount);
        const uint32_t span = 1u << (HUFF_FAST_BITS - bitCount);
        for (uint32_t step = 0; step <= group.lastIndex - group.firstIndex; ++step) {
            const uint32_t value = entry(m_long[group.lastIndex - step], bitCount);
            uint32_t* const to = m_fast + ((lowestCode + step) << (HUFF_FAST_BITS - bitCount));
            for (uint32_t j = 0; j < span; ++j)
                to[j] = value;
        }
    }
}

uint32_t CHuffDecoder::DecodeLong(CmpBitReader* reader, uint32_t v) const {
    for (uint32_t g = 0; g < m_groupCount; ++g) {
        const Group& group = m_groups[g];
        if (v >= group.lowest) {
            // An incomplete code can leave patterns above the group's codes
            // that no shorter code took: they name no symbol of this group.
            const uint32_t step = (v - group.lowest) >> (32 - group.bitCount);
            if (step > group.lastIndex - group.firstIndex)
                return HUFF_BAD_SYMBOL;
            reader->Consume(group.bitCount);
            return m_long[group.lastIndex - step];
        }
    }
    return HUFF_BAD_SYMBOL;
}
