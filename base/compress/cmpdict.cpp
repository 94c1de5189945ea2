// The dictionary coder: the encoder behind CmpCompress. It parses the source
// into literals, window matches (repeats within the last 32768 bytes) and, for
// a delta, matches anywhere in the old source, with one step of lazy matching,
// collects them in blocks and writes each block with Huffman codes built for
// it. The parse is fixed: two encoders given the same input write the same
// bytes, so nothing here may change what is chosen, only how fast.

#include "base/compress/cmphuff.h"
#include "base/compress/cmpint.h"
#include "base/os/osalloc.h"
#include "base/rtl/hashrandom.h"
#include "base/rtl/mem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum : uint32_t {
    MIN_LENGTH          = CMP_WINDOW_MIN_LENGTH,
    MAX_WINDOW_LENGTH   = CMP_WINDOW_MIN_LENGTH + CMP_LENGTH_VALUES - 1,  // 258
    MAX_DELTA_LENGTH    = CMP_DELTA_MIN_LENGTH + CMP_LENGTH_VALUES - 1,   // 261
    DELTA_NEAR          = CMP_DELTA_MIN_LENGTH + 255,                     // 261
    WINDOW_HASH_MASK    = 0x7FFF,
    OLD_HASH_SIZE       = 1 << 18,
    OLD_HASH_MASK       = OLD_HASH_SIZE - 1,
    SEARCH_CHECK_MASK   = 63,   // the search limits are checked every 64 candidates
    SEARCH_MAX_VISITS   = 256,
    WINDOW_GOOD_ENOUGH  = 9,    // stop at a check once the best is longer
    DELTA_GOOD_ENOUGH   = 12,
    BLOCK_MAX_ENTRIES   = 16 * CMP_BLOCK_UNIT,  // 65536
    BLOCK_CUT_MATCHES   = 5120,
};

// A head that every position sees as more than a window back.
constexpr int32_t WINDOW_EMPTY = -(int32_t)CMP_WINDOW_SIZE - 1;
constexpr int32_t OLD_EMPTY = -1;

// Hashes of the rolling sums of s_hashRandom: 3 bytes for the window, 6 for
// the old source.
inline uint32_t WindowHash(const uint8_t* p) {
    return (s_hashRandom[p[0]] + s_hashRandom[p[1]] + s_hashRandom[p[2]]) & WINDOW_HASH_MASK;
}

inline uint32_t OldHash(const uint8_t* p) {
    return (s_hashRandom[p[0]] + s_hashRandom[p[1]] + s_hashRandom[p[2]] + s_hashRandom[p[3]] +
            s_hashRandom[p[4]] + s_hashRandom[p[5]]) &
           OLD_HASH_MASK;
}

// The count of equal leading bytes, at most limit; both ranges hold limit bytes.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y)
            return n + ((uint32_t)__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// ---------------------------------------------------------------------------
// The window: hash chains over the last 32768 positions. The links are kept
// by position modulo 32768; a chain is followed only while it stays within the
// window, so an entry overwritten by a newer position is never read.
//
// Walking a chain is a series of dependent loads, one per candidate, and the
// time goes to waiting on them. So each position's link holds the distances
// back to the four positions before it in its chain (16 bits each, any
// distance beyond the window cut to 0xFFFF): one load moves the walk four
// candidates on. A candidate's first 4 bytes are read from the source, whose
// last 32768 bytes take less room in the cache than any copy of them would;
// most candidates are turned down by them alone.

class CmpWindow {
public:
    CmpWindow() {
        m_head = (int32_t*)MEM_ALLOC(sizeof(int32_t) * (WINDOW_HASH_MASK + 1), 0);
        m_link = (uint64_t*)MEM_ALLOC(sizeof(uint64_t) * CMP_WINDOW_SIZE, 0);
        for (uint32_t i = 0; i <= WINDOW_HASH_MASK; ++i)
            m_head[i] = WINDOW_EMPTY;
    }
    ~CmpWindow() {
        MemFree(m_head);
        MemFree(m_link);
    }
    CmpWindow(const CmpWindow&) = delete;
    CmpWindow& operator=(const CmpWindow&) = delete;

    // The longest match at position (t + 2 below sourceBytes) of at least
    // MIN_LENGTH bytes: its length, and distance - 1 in *distanceValue; 0 when
    // none is found.
    uint32_t FindMatch(const uint8_t* source, uint32_t sourceBytes, uint32_t position,
                       uint32_t hash, uint32_t* distanceValue) const {
        const uint8_t* const here = source + position;
        const uint32_t limit = Min(sourceBytes - position, MAX_WINDOW_LENGTH);
        // A candidate lies within the window when it is not below oldest.
        const int32_t oldest = (int32_t)position - (int32_t)CMP_WINDOW_SIZE;
        uint32_t best = MIN_LENGTH - 1;
        uint32_t visits = 0;
        uint32_t found = 0;  // distance - 1 of the best
        // A candidate can beat the best only if bytes 0..best all match. Two
        // words of the candidate are compared with the source's, under a
        // mask, in one test: until a match is found, its first 4 bytes (twice)
        // with bytes 0..2 of the source's; then its first 4 bytes and the 4
        // ending at best (a stricter, cheaper form of the byte-at-best test,
        // which rejects the same candidates). One branch for both words: it
        // is rarely taken, so rarely mispredicted, which either test alone
        // often is. The fourth byte is not read when only 3 are left.
        const uint32_t head = limit >= 4 ? Load32(here) : here[0] | here[1] << 8 | here[2] << 16;
        uint32_t tail = head;
        const uint8_t* tailSource = source;  // a candidate's second word lies at its position from here
        uint32_t mask = 0xFFFFFF;

        // Tries one candidate (within the window); true when the search ends.
        auto visit = [&](int32_t candidate) __attribute__((always_inline)) {
            ++visits;
            if (!(visits & SEARCH_CHECK_MASK) &&
                (best > WINDOW_GOOD_ENOUGH || visits == SEARCH_MAX_VISITS))
                return true;
            if (((Load32(source + candidate) ^ head) | (Load32(tailSource + candidate) ^ tail)) & mask)
                return false;
            const uint8_t* const there = source + candidate;
            const uint32_t length = MatchLength(there, here, limit);
            if (length > best) {
                best = length;
                found = position - (uint32_t)candidate - 1;
                // The limit is at most 258: no later candidate can do better.
                if (length >= limit)
                    return true;
                // So limit is 4 or more.
                tail = Load32(here + best - 3);
                tailSource = source + best - 3;
                mask = 0xFFFFFFFF;
            }
            return false;
        };

        // Candidates in chain order: c, then the three before it, whose
        // distances c's link holds; the fourth is where the next load goes.
        int32_t candidate = m_head[hash];
        while (candidate >= oldest) {
            const uint64_t link = m_link[(uint32_t)candidate & (CMP_WINDOW_SIZE - 1)];
            // The next link is asked for at once, not when the loop reaches it.
            const uint32_t next = (uint32_t)(candidate - (int32_t)(link >> 48));
            __builtin_prefetch(&m_link[next & (CMP_WINDOW_SIZE - 1)]);
            if (visit(candidate))
                break;
            const int32_t back1 = candidate - (int32_t)(link & 0xFFFF);
            if (back1 < oldest || visit(back1))
                break;
            const int32_t back2 = candidate - (int32_t)((link >> 16) & 0xFFFF);
            if (back2 < oldest || visit(back2))
                break;
            const int32_t back3 = candidate - (int32_t)((link >> 32) & 0xFFFF);
            if (back3 < oldest || visit(back3))
                break;
            candidate -= (int32_t)(link >> 48);
        }
        *distanceValue = found;
        return best >= MIN_LENGTH ? best : 0;
    }

    // Starts fetching the head of a chain into the cache.
    void Prefetch(uint32_t hash) const { __builtin_prefetch(&m_head[hash]); }

    // Indexes the positions first .. first + count - 1 that lie below
    // sourceBytes - 3.
    void Insert(const uint8_t* source, uint32_t sourceBytes, uint32_t first, uint32_t count) {
        for (uint32_t p = first; p < first + count && p + MIN_LENGTH < sourceBytes; ++p)
            Insert(p, WindowHash(source + p));
    }

    // Indexes one position below sourceBytes - 3 (so that its first 4 bytes
    // lie in the source). Positions are indexed in increasing order.
    void Insert(uint32_t position, uint32_t hash) {
        const int32_t previous = m_head[hash];
        // The previous position's link is still its own when that position
        // lies within the window: the slot is taken over only by the position
        // 32768 later, at most this one (read before it is written below).
        // Otherwise what is read is not used: every distance becomes 0xFFFF.
        const uint64_t before = m_link[(uint32_t)previous & (CMP_WINDOW_SIZE - 1)];
        const uint64_t back = InWindow(position, previous) ? position - (uint32_t)previous : 0xFFFF;
        // The four distances: back, and back added to each of the three
        // nearest of the previous position's, each held at 0xFFFF.
        m_link[position & (CMP_WINDOW_SIZE - 1)] =
            AddLanesHeld(before << 16, back * 0x0001000100010001ull);
        m_head[hash] = (int32_t)position;
    }

private:
    // Adds four 16-bit lanes to four, each sum held at 0xFFFF.
    static uint64_t AddLanesHeld(uint64_t x, uint64_t y) {
#if defined(__SSE2__)
        // The processor's saturating add does it in one step.
        const __m128i sum =
            _mm_adds_epu16(_mm_loadl_epi64((const __m128i*)&x), _mm_loadl_epi64((const __m128i*)&y));
        uint64_t held;
        _mm_storel_epi64((__m128i*)&held, sum);
        return held;
#else
        constexpr uint64_t TOP = 0x8000800080008000ull;
        const uint64_t sum = ((x & ~TOP) + (y & ~TOP)) ^ ((x ^ y) & TOP);
        const uint64_t carry = ((x & y) | ((x | y) & ~sum)) & TOP;
        return sum | (carry >> 15) * 0xFFFF;
#endif
    }

    // True when a match at candidate lies within the window of position.
    static bool InWindow(uint32_t position, int32_t candidate) {
        return (int64_t)position - candidate <= (int64_t)CMP_WINDOW_SIZE;
    }

    int32_t* m_head;     // newest position per hash value
    uint64_t* m_link;    // by position mod 32768: distances to the previous four
                         // positions of its chain, 16 bits each, the nearest lowest
};

// ---------------------------------------------------------------------------
// The old source's index: hash chains over every position that starts 6 bytes.

class COldIndex {
public:
    COldIndex(const uint8_t* old, uint32_t oldBytes) : m_old(old), m_oldBytes(oldBytes) {
        m_head = (int32_t*)MEM_ALLOC(sizeof(int32_t) * OLD_HASH_SIZE, 0);
        m_link = (int32_t*)MEM_ALLOC(sizeof(int32_t) * oldBytes, 0);
        for (uint32_t i = 0; i < OLD_HASH_SIZE; ++i)
            m_head[i] = OLD_EMPTY;
        for (uint32_t i = 0; i + CMP_DELTA_MIN_LENGTH < oldBytes; ++i) {
            const uint32_t hash = OldHash(old + i);
            m_link[i] = m_head[hash];
            m_head[hash] = (int32_t)i;
        }
    }
    ~COldIndex() {
        MemFree(m_head);
        MemFree(m_link);
    }
    COldIndex(const COldIndex&) = delete;
    COldIndex& operator=(const COldIndex&) = delete;

    // The longest match in the old source for the source at position: its
    // length (6 or more) and old-source position; 0 when none is found.
    uint32_t FindMatch(const uint8_t* source, uint32_t sourceBytes, uint32_t position,
                       int64_t* oldPosition) const {
        if (position + CMP_DELTA_MIN_LENGTH > sourceBytes)
            return 0;
        const uint8_t* const here = source + position;
        const uint32_t sourceLeft = sourceBytes - position;
        uint32_t best = CMP_DELTA_MIN_LENGTH - 1;
        uint32_t visits = 0;
        for (int32_t candidate = m_head[OldHash(here)]; candidate != OLD_EMPTY;
             candidate = m_link[candidate]) {
            ++visits;
            if (!(visits & SEARCH_CHECK_MASK) && (best > DELTA_GOOD_ENOUGH || visits == SEARCH_MAX_VISITS))
                break;
            if (best >= sourceLeft)
                break;
            const uint32_t c = (uint32_t)candidate;
            // The candidate must also lie below the source size at the best
            // length: the parse is defined so.
            if (c + best >= m_oldBytes || c + best >= sourceBytes)
                continue;
            const uint8_t* const there = m_old + c;
            if (there[best] != here[best] || memcmp(there, here, CMP_DELTA_MIN_LENGTH) != 0)
                continue;
            const uint32_t length =
                MatchLength(there, here, Min(Min(m_oldBytes - c, sourceLeft), MAX_DELTA_LENGTH));
            if (length > best) {
                best = length;
                *oldPosition = c;
                if (length == MAX_DELTA_LENGTH)
                    break;
            }
        }
        return best >= CMP_DELTA_MIN_LENGTH ? best : 0;
    }

private:
    const uint8_t* m_old;
    uint32_t m_oldBytes;
    int32_t* m_head;  // newest position per hash value
    int32_t* m_link;  // previous position with the same hash, per old-source byte
};

// ---------------------------------------------------------------------------
// The block being collected.

class CDictBlock {
public:
    CDictBlock(CmpBitWriter* writer, bool delta, uint32_t sourceBytes)
        : m_writer(writer), m_delta(delta) {
        // Every entry covers at least one source byte.
        const uint32_t capacity = Min(sourceBytes, BLOCK_MAX_ENTRIES);
        m_entries = (uint16_t*)MEM_ALLOC(sizeof(uint16_t) * capacity, 0);
        m_windowDistances = (uint16_t*)MEM_ALLOC(sizeof(uint16_t) * capacity, 0);
        m_deltaOffsets = delta ? (int32_t*)MEM_ALLOC(sizeof(int32_t) * capacity, 0) : nullptr;
        Empty();
    }
    ~CDictBlock() {
        MemFree(m_entries);
        MemFree(m_windowDistances);
        MemFree(m_deltaOffsets);
    }
    CDictBlock(const CDictBlock&) = delete;
    CDictBlock& operator=(const CDictBlock&) = delete;

    void AddLiteral(uint32_t literal) {
        ASSERT(literal < 0x100);
        ASSERT(literal < arrsize(m_litLenFreq));
        ++m_litLenFreq[literal];
        m_entries[m_entryCount++] = (uint16_t)literal;
        EntryAdded();
    }

    void AddWindowMatch(uint32_t spanLength, uint32_t distanceValue) {
        ASSERT(!spanLength || (spanLength >= MIN_LENGTH));
        const uint32_t length = spanLength - MIN_LENGTH;
        ASSERT(length < arrsize(s_codeLength));
        const uint32_t litLenCode = 256 + s_codeLength[length];
        ASSERT(litLenCode < arrsize(m_litLenFreq));
        const uint32_t distCode = CmpDistanceCode(distanceValue);
        ASSERT(distCode < arrsize(m_distWindowFreq));
        ++m_litLenFreq[litLenCode];
        ++m_distWindowFreq[distCode];
        m_entries[m_entryCount++] = (uint16_t)(256 + length);
        m_windowDistances[m_windowCount++] = (uint16_t)distanceValue;
        EntryAdded();
    }

    void AddDeltaMatch(uint32_t spanLength, int32_t offset) {
        ASSERT(spanLength >= CMP_DELTA_MIN_LENGTH);
        const uint32_t length = spanLength - CMP_DELTA_MIN_LENGTH;
        ASSERT(length < arrsize(s_codeLength));
        const uint32_t litLenCode = CMP_LITLEN_SYMBOLS_WINDOW + s_codeLength[length];
        ASSERT(litLenCode < arrsize(m_litLenFreq));
        const uint32_t distCode = DeltaSymbol(offset);
        ASSERT(distCode < arrsize(m_distDeltaFreq));
        ++m_litLenFreq[litLenCode];
        ++m_distDeltaFreq[distCode];
        m_entries[m_entryCount++] = (uint16_t)(512 + length);
        m_deltaOffsets[m_deltaCount++] = offset;
        EntryAdded();
    }

    // Writes the collected block, if it holds any entry, and empties it.
    void Flush();

private:
    static uint32_t Magnitude(int32_t offset) {
        return offset < 0 ? 0u - (uint32_t)offset : (uint32_t)offset;
    }
    // 2k for a positive offset, 2k + 1 otherwise (an offset of 0 is symbol 1).
    static uint32_t DeltaSymbol(int32_t offset) {
        return 2 * CmpDistanceCode(Magnitude(offset)) + (offset <= 0 ? 1 : 0);
    }

    // Blocks end only at multiples of 4096 entries (but the last): at 65536,
    // or when matches have become frequent since the last check.
    void EntryAdded() {
        if (m_entryCount & (CMP_BLOCK_UNIT - 1))
            return;
        if (m_entryCount == BLOCK_MAX_ENTRIES) {
            Flush();
            return;
        }
        const uint32_t matches = m_windowCount + m_deltaCount;
        if ((int64_t)2 * matches - m_mark >= BLOCK_CUT_MATCHES)
            Flush();
        else
            m_mark = matches;
    }

    void Empty() {
        m_entryCount = 0;
        m_windowCount = 0;
        m_deltaCount = 0;
        m_mark = 0;
        MemZero(m_litLenFreq, sizeof(m_litLenFreq));
        MemZero(m_distWindowFreq, sizeof(m_distWindowFreq));
        MemZero(m_distDeltaFreq, sizeof(m_distDeltaFreq));
    }

    CmpBitWriter* m_writer;
    bool m_delta;
    uint16_t* m_entries;          // literal 0-255, window 256 + (length - 3), delta 512 + (length - 6)
    uint16_t* m_windowDistances;  // distance - 1, in match order
    int32_t* m_deltaOffsets;      // signed offsets from oldPos, in match order
    uint32_t m_entryCount;
    uint32_t m_windowCount;
    uint32_t m_deltaCount;
    uint32_t m_mark;              // match count at the last cut check
    uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
    uint32_t m_distWindowFreq[CMP_DIST_WINDOW_SYMBOLS];
    uint32_t m_distDeltaFreq[CMP_DIST_DELTA_SYMBOLS];
    CHuffEncoder m_litLenCoder;
    CHuffEncoder m_distWindowCoder;
    CHuffEncoder m_distDeltaCoder;
};

void CDictBlock::Flush() {
    if (!m_entryCount)
        return;
    CmpBitWriter* const writer = m_writer;
    m_litLenCoder.Build(m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW, m_litLenFreq,
                        writer);
    m_distWindowCoder.Build(CMP_DIST_WINDOW_SYMBOLS, m_distWindowFreq, writer);
    if (m_delta)
        m_distDeltaCoder.Build(CMP_DIST_DELTA_SYMBOLS, m_distDeltaFreq, writer);
    const uint32_t totalCode = (m_entryCount + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT - 1;
    ASSERT(totalCode < 0x10);
    writer->Write(totalCode, 4);

    uint32_t window = 0;
    uint32_t delta = 0;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        const uint32_t entry = m_entries[i];
        if (entry < 256) {
            m_litLenCoder.Write(writer, entry);
            continue;
        }
        const bool isDelta = entry >= 512;
        const uint32_t length = entry - (isDelta ? 512 : 256);
        const uint32_t code = s_codeLength[length];
        ASSERT(code < arrsize(s_extraBitsLength));
        const CHuffCode& lengthCode =
            m_litLenCoder.Code((isDelta ? (uint32_t)CMP_LITLEN_SYMBOLS_WINDOW : 256u) + code);
        const uint32_t extraBits = s_extraBitsLength[code];
        // The code and its extra bits go out as one field (at most 31 + 5 bits:
        // split when longer).
        if (lengthCode.bitCount + extraBits < 32) {
            writer->Write((lengthCode.value << extraBits) | (length - s_baseLength[code]),
                          lengthCode.bitCount + extraBits);
        } else {
            writer->Write(lengthCode.value, lengthCode.bitCount);
            writer->Write(length - s_baseLength[code], extraBits);
        }
        if (!isDelta) {
            const uint32_t d = m_windowDistances[window++];
            const uint32_t distCode = CmpDistanceCode(d);
            ASSERT(distCode < arrsize(s_extraBitsDistance));
            const CHuffCode& code2 = m_distWindowCoder.Code(distCode);
            const uint32_t extra = s_extraBitsDistance[distCode];
            if (code2.bitCount + extra < 32) {
                writer->Write((code2.value << extra) | (d - CmpDistanceBase(distCode)),
                              code2.bitCount + extra);
            } else {
                writer->Write(code2.value, code2.bitCount);
                writer->Write(d - CmpDistanceBase(distCode), extra);
            }
        } else {
            const int32_t offset = m_deltaOffsets[delta++];
            const uint32_t symbol = DeltaSymbol(offset);
            ASSERT(symbol < arrsize(s_extraBitsDistanceDelta));
            m_distDeltaCoder.Write(writer, symbol);
            writer->Write(Magnitude(offset) - CmpDistanceBase(symbol >> 1),
                          s_extraBitsDistanceDelta[symbol]);
        }
    }
    Empty();
}

// ---------------------------------------------------------------------------
// The parse

template <bool Delta>
void Parse(CmpBitWriter* writer, const uint8_t* source, uint32_t sourceBytes, const uint8_t* old,
           uint32_t oldBytes) {
    writer->Write(CMP_WINDOW_MIN_LENGTH - 1, 4);
    if (Delta)
        writer->Write(CMP_DELTA_MIN_LENGTH - 1, 4);

    CDictBlock block(writer, Delta, sourceBytes);
    CmpWindow window;
    COldIndex* const oldIndex = Delta ? new COldIndex(old, oldBytes) : nullptr;

    // The best match at t - 1, put off to see whether t has a longer one.
    struct Pending {
        uint32_t length;  // 0: none
        bool isDelta;
        uint32_t distanceValue;
        int32_t offset;
        int64_t oldPosition;
        int64_t oldPosAfter;
    } pending = {};
    int64_t oldPos = 0;
    int64_t lastDeltaSource = 0;

    uint32_t t = 0;
    while (t < sourceBytes) {
        // Output that outgrew the buffer is replaced by the stored copy:
        // nothing more needs to be parsed.
        if (writer->Dropped())
            break;

        uint32_t deltaLength = 0;
        int64_t deltaSource = 0;
        if constexpr (Delta)
            deltaLength = oldIndex->FindMatch(source, sourceBytes, t, &deltaSource);
        uint32_t windowLength = 0;
        uint32_t distanceValue = 0;
        uint32_t hash = 0;
        if (t + MIN_LENGTH <= sourceBytes) {
            hash = WindowHash(source + t);
            // The next position's chain head is fetched while this one's
            // chain is walked.
            if (t + 1 + MIN_LENGTH <= sourceBytes)
                window.Prefetch(WindowHash(source + t + 1));
            windowLength = window.FindMatch(source, sourceBytes, t, hash, &distanceValue);
        }

        const uint32_t found = windowLength > deltaLength ? windowLength : deltaLength;
        if (pending.length && pending.length >= found) {
            if (pending.isDelta) {
                block.AddDeltaMatch(pending.length, pending.offset);
                lastDeltaSource = pending.oldPosition;
            } else {
                block.AddWindowMatch(pending.length, pending.distanceValue);
            }
            window.Insert(source, sourceBytes, t, pending.length - 1);
            t = t - 1 + pending.length;
            if (Delta)
                oldPos = pending.oldPosAfter;
            pending.length = 0;
            continue;
        }

        if (pending.length)
            block.AddLiteral(source[t - 1]);
        else if (!found)
            block.AddLiteral(source[t]);
        if (t + MIN_LENGTH < sourceBytes)
            window.Insert(t, hash);

        if (!found) {
            pending.length = 0;
        } else if (windowLength >= deltaLength) {
            pending.length = windowLength;
            pending.isDelta = false;
            pending.distanceValue = distanceValue;
            pending.oldPosAfter = oldPos + windowLength;
        } else {
            const int64_t offset = deltaSource - oldPos;
            ASSERT(offset >= INT32_MIN && offset <= INT32_MAX);
            const int64_t away = deltaSource - lastDeltaSource;
            pending.length = deltaLength;
            pending.isDelta = true;
            pending.offset = (int32_t)offset;
            pending.oldPosition = deltaSource;
            pending.oldPosAfter = (away <= (int64_t)DELTA_NEAR && away >= -(int64_t)DELTA_NEAR)
                                      ? deltaSource + deltaLength
                                      : oldPos + deltaLength;
        }
        if (Delta)
            ++oldPos;
        ++t;
    }
    block.Flush();
    if constexpr (Delta)
        delete oldIndex;
}

}  // namespace

void CmpDictCompress(CmpBitWriter* writer, const uint8_t* sourceData, uint32_t sourceBytes) {
    Parse<false>(writer, sourceData, sourceBytes, nullptr, 0);
}

void CmpDictCompressDelta(CmpBitWriter* writer, const uint8_t* sourceData, uint32_t sourceBytes,
                          const uint8_t* oldSourceData, uint32_t oldSourceBytes) {
    ASSERT(oldSourceData);
    ASSERT(oldSourceBytes);
    Parse<true>(writer, sourceData, sourceBytes, oldSourceData, oldSourceBytes);
}
