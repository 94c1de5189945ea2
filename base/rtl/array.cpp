/*
 * Implements the growth rule and block reallocation that the array templates share, and the bit
 * set kept in 32-bit words. The operations that write bits first widen the array through
 * GrowZeroed, so the words they touch exist with defined contents, and then trim trailing zero
 * words. The searches and GetBit only read, and stop at the words held.
 */
#include "base/rtl/array.h"

#include <algorithm>
#include <bit>
#include <climits>

unsigned TArrayBase<void>::CalcAlloc(unsigned requested, unsigned currentAlloc, unsigned* chunkSize) {
    ASSERT(*chunkSize);
    if (!currentAlloc)
        return requested;

    // 64-bit arithmetic: doubling or rounding up may pass 32 bits.
    const uint64_t r = requested;
    const uint64_t a = currentAlloc;
    uint64_t k = *chunkSize;
    uint64_t result;
    // With a chunk of 64: 10 allocated and 11 requested gives 20 by doubling, 100 and 170 gives
    // 192 by rounding up, and 100 and 101 gives 164 by adding one chunk.
    if (r >= std::max(2 * a, k)) {
        result = r;
    } else if (r < k) {
        result = std::max(r, 2 * a);
    } else if (r >= a + k) {
        result = (r + k - 1) / k * k;
    } else {
        if (r >= 16 * k) {
            k *= 2;
            *chunkSize = (unsigned)std::min<uint64_t>(k, UINT_MAX);
        }
        result = a + k;
    }
    return (unsigned)std::min<uint64_t>(result, UINT_MAX);
}

void* TArrayBase<void>::Realloc(void* data, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (data) {
        if (void* same = MemRealloc(data, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__))
            return same;
    }
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

size_t TArrayBase<void>::AllocBytes(unsigned count, size_t elementSize) {
    const uint64_t bytes = (uint64_t)count * elementSize;
    ASSERT(bytes < MAX_ALLOC);
    return (size_t)bytes;
}

void CBitArray::GrowZeroed(unsigned words) {
    unsigned count = m_count;
    if (words <= count)
        return;
    // SetCount leaves the new words uninitialised, so the old count is kept to tell where the zero
    // fill starts.
    SetCount(words, words);
    MemZero(m_data + count, (size_t)(words - count) * sizeof(uint32_t));
}

void CBitArray::SetBytes(const void* data, unsigned bytes) {
    const unsigned words = bytes / 4 + (bytes % 4 != 0);
    GrowZeroed(words);
    // Clears the earlier bits and also the spare bytes of the last word: 5 bytes take 2 words, and
    // 3 bytes of the second are not copied over.
    MemZero(m_data, (size_t)words * sizeof(uint32_t));
    ASSERT(Bytes() >= bytes);
    if (bytes)
        MemCopy(m_data, data, bytes);
    // Words of a longer earlier set were not cleared above, so they are cut off here.
    Truncate(words);
    Trim();
}

void CBitArray::Or(const CBitArray& other) {
    GrowZeroed(other.m_count);
    for (unsigned i = other.m_count; i-- > 0;)
        m_data[i] |= other.m_data[i];
    Trim();
}

int CBitArray::FindFirstSet(unsigned startWord, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (unsigned word = startWord; word < m_count; ++word, mask = 0xFFFFFFFF) {
        if (uint32_t bits = m_data[word] & mask)
            return (int)(word * 32 + (unsigned)std::countr_zero(bits));
    }
    return -1;
}

int CBitArray::FindFirstClear(unsigned startWord, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (unsigned word = startWord; word < m_count; ++word, mask = 0xFFFFFFFF) {
        if (uint32_t bits = ~m_data[word] & mask)
            return (int)(word * 32 + (unsigned)std::countr_zero(bits));
    }
    return -1;
}

namespace {

// Writes the low `count` bits of value at bit `shift` of *word; the field
// lies within the word.
void WriteField(uint32_t* word, unsigned shift, unsigned count, unsigned value) {
    ASSERT(count <= 8 * sizeof(unsigned));
    // Shifting a 32-bit value by 32 is undefined, so a full word gets its mask directly.
    const uint32_t mask = count == 32 ? 0xFFFFFFFF : (1u << count) - 1;
    *word = (*word & ~(mask << shift)) | ((value & mask) << shift);
}

}  // namespace

void CBitArray::SetBits(unsigned firstBit, unsigned count, unsigned value) {
    // The width first, so that the shift below is defined.
    ASSERT(count <= 8 * sizeof(unsigned));
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;

    const uint64_t lastBit = (uint64_t)firstBit + count - 1;
    const unsigned firstWord = firstBit / 32;
    const unsigned lastWord = (unsigned)(lastBit / 32);
    GrowZeroed(lastWord + 1);

    const unsigned shift = firstBit % 32;
    // A field of 8 bits at bit 28 puts its low 4 bits at the top of word 0 and the other 4 at the
    // bottom of word 1.
    const unsigned lowCount = std::min(count, 32 - shift);
    WriteField(m_data + firstWord, shift, lowCount, value);
    if (lowCount < count)
        WriteField(m_data + lastWord, 0, count - lowCount, value >> lowCount);

    // Only a write that reaches the last word can turn that word to zero.
    if (lastWord == m_count - 1)
        Trim();
}

bool CBitArray::GetBit(unsigned bit) const {
    const unsigned word = bit / 32;
    return word < m_count && ((m_data[word] >> (bit % 32)) & 1);
}

void CBitArray::Trim() {
    unsigned count = m_count;
    while (count && !m_data[count - 1])
        --count;
    Truncate(count);
}
