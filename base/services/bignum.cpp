#include "base/services/bignum.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"

using Val = CBigNum::Val;

namespace {

constexpr unsigned VAL_BITS = 8 * sizeof(Val);

// Mixed into each seed word during the first pass of CBigNum::Random, so that
// a short or all-zero seed still starts from scattered state.
constexpr Val RANDOM_SEED_MIX = 0x9E3779B9;
// The word an empty seed is given.
constexpr Val RANDOM_EMPTY_SEED = 0x2545F491;

// ---------------------------------------------------------------------------
// Temporaries. Each public operation takes one block of words for all of its
// temporaries: on the stack when it is small (every size the network layer
// uses fits), else from the allocator.

class CScratch {
public:
    explicit CScratch(uint64_t words) : m_size((size_t)words) {
        ASSERT(words <= MAX_ALLOC / sizeof(Val));
        m_words = words <= LOCAL_WORDS
            ? m_local
            : static_cast<Val*>(MEM_ALLOC((size_t)words * sizeof(Val), 0));
    }
    ~CScratch() {
        if (m_words != m_local)
            MemFree(m_words);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    // Moves the next hand-out to a multiple of `bytes` (a power of two up
    // to 8) from the block's start; the block itself is 8-byte aligned.
    // Costs at most one word of the block.
    void Align(unsigned bytes) {
        const size_t step = bytes / sizeof(Val);
        m_used = (m_used + step - 1) / step * step;
        ASSERT(m_used <= m_size);
    }

    // Hands out the next `words` words of the block.
    Val* Take(unsigned words) {
        ASSERT(words <= m_size - m_used);
        Val* taken = m_words + m_used;
        m_used += words;
        return taken;
    }

private:
    static constexpr unsigned LOCAL_WORDS = 1536;  // 6 KB
    alignas(8) Val m_local[LOCAL_WORDS];
    Val* m_words;
    size_t m_size;
    size_t m_used = 0;
};

// ---------------------------------------------------------------------------
// Word arrays. Counts are in words; a count may be 0. Unless a function says
// otherwise, its output must not overlap its inputs.

// The count without the zero words at the top.
unsigned NormCount(const Val* a, unsigned count) {
    while (count && !a[count - 1])
        --count;
    return count;
}

// The arithmetic below is written for any word type W: the values'
// 32-bit words, and the 64-bit limbs Montgomery exponentiation runs on
// where the compiler has a 128-bit product type (the 64-bit build).
template <class W>
struct WordTraits;

template <>
struct WordTraits<uint32_t> {
    using Wide = uint64_t;
};

#ifdef __SIZEOF_INT128__
template <>
struct WordTraits<uint64_t> {
    using Wide = unsigned __int128;
};
using Limb = uint64_t;
#else
using Limb = uint32_t;
#endif

template <class W>
constexpr unsigned WORD_BITS = 8 * sizeof(W);

// Compares two arrays of the same count as numbers: 1, 0 or -1.
template <class W>
int CompareWords(const W* a, const W* b, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// r = a - b over `count` words; returns the borrow out of the top. r may be a
// or b.
template <class W>
W SubWords(W* r, const W* a, const W* b, unsigned count) {
    W borrow = 0;
    for (unsigned i = 0; i < count; ++i) {
        const W ai = a[i], bi = b[i];
        const W diff = ai - bi - borrow;
        borrow = (ai < bi) | ((ai == bi) & borrow);
        r[i] = diff;
    }
    return borrow;
}

// r[0..count) += a[0..count) x b; returns the word carried out of the top.
// Each step's sum (2^k - 1)^2 + 2 (2^k - 1) fits in the double word exactly.
template <class W>
W MulAddRow(W* r, const W* a, unsigned count, W b) {
    using Wide = typename WordTraits<W>::Wide;
    W carry = 0;
    for (unsigned i = 0; i < count; ++i) {
        const Wide t = (Wide)a[i] * b + r[i] + carry;
        r[i] = (W)t;
        carry = (W)(t >> WORD_BITS<W>);
    }
    return carry;
}

// r[0..na+nb) = a x b (schoolbook).
template <class W>
void MulWords(W* r, const W* a, unsigned na, const W* b, unsigned nb) {
    MemZero(r, (size_t)na * sizeof(W));
    for (unsigned j = 0; j < nb; ++j)
        r[na + j] = MulAddRow(r + j, a, na, b[j]);
}

// r[0..2n) = a x a: each cross product once, doubled, then the squares of
// the words added on the diagonal.
template <class W>
void SquareWords(W* r, const W* a, unsigned n) {
    using Wide = typename WordTraits<W>::Wide;
    constexpr unsigned BITS = WORD_BITS<W>;
    MemZero(r, (size_t)2 * n * sizeof(W));
    for (unsigned i = 0; i + 1 < n; ++i)
        r[n + i] = MulAddRow(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    W top = 0;
    for (unsigned i = 0; i < 2 * n; ++i) {
        const W w = r[i];
        r[i] = (W)(w << 1) | top;
        top = w >> (BITS - 1);
    }
    W carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        const Wide sq = (Wide)a[i] * a[i];
        const Wide lo = (Wide)r[2 * i] + (W)sq + carry;
        r[2 * i] = (W)lo;
        const Wide hi = (Wide)r[2 * i + 1] + (W)(sq >> BITS) + (W)(lo >> BITS);
        r[2 * i + 1] = (W)hi;
        carry = (W)(hi >> BITS);
    }
}

// r[0..count) = a << s (s below 32); returns the bits shifted out of the top.
// r may be a.
Val ShiftLeftWords(Val* r, const Val* a, unsigned count, unsigned s) {
    if (!s) {
        MemMove(r, a, (size_t)count * sizeof(Val));
        return 0;
    }
    Val out = 0;
    for (unsigned i = count; i-- > 0;) {
        Val w = a[i];
        if (i + 1 == count)
            out = w >> (VAL_BITS - s);
        r[i] = (w << s) | (i ? a[i - 1] >> (VAL_BITS - s) : 0);
    }
    return out;
}

// r[0..count) = a >> s (s below 32). r may be a.
void ShiftRightWords(Val* r, const Val* a, unsigned count, unsigned s) {
    if (!s) {
        MemMove(r, a, (size_t)count * sizeof(Val));
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        r[i] = (a[i] >> s) | (i + 1 < count ? a[i + 1] << (VAL_BITS - s) : 0);
}

// Long division of numer[0..numerCount) by denom[0..denomCount), whose top
// word has its high bit set; numerCount >= denomCount >= 1. The remainder
// replaces numer[0..denomCount) (the words above it end zero); the quotient
// goes to quot[0..numerCount - denomCount + 1) when quot is not null.
//
// Each quotient digit is first estimated from the top two words of the
// remainder window divided by (top divisor word + 1). Dividing by a larger
// number can only underestimate, so estimate x divisor never exceeds the
// window; the divisor's high bit bounds the shortfall to a few divisors,
// which the correction loop subtracts one at a time.
void DivideCore(Val* numer, unsigned numerCount, const Val* denom, unsigned denomCount,
                Val* quot) {
    const uint64_t t = (uint64_t)denom[denomCount - 1] + 1;  // up to 2^32: 33 bits
    for (unsigned quotientIndex = numerCount - denomCount + 1; quotientIndex-- > 0;) {
        Val* window = numer + quotientIndex;
        // The window holds denomCount + 1 words; at the top position its
        // highest word lies beyond the numerator and is zero.
        const bool hasTop = quotientIndex + denomCount < numerCount;
        Val high = hasTop ? window[denomCount] : 0;
        ASSERT(high < t);
        const uint64_t top2 = ((uint64_t)high << 32) | window[denomCount - 1];
        Val digit = (Val)(top2 / t);

        if (digit) {
            uint64_t carry = 0;
            Val borrow = 0;
            for (unsigned k = 0; k < denomCount; ++k) {
                uint64_t product = (uint64_t)digit * denom[k] + carry;
                carry = product >> 32;
                uint64_t diff = (uint64_t)window[k] - (Val)product - borrow;
                window[k] = (Val)diff;
                borrow = (Val)(diff >> 63);
            }
            uint64_t diff = (uint64_t)high - (Val)carry - borrow;
            carry >>= 32;
            borrow = (Val)(diff >> 63);
            high = (Val)diff;
            ASSERT(!carry);
            ASSERT(!borrow);
        }
        // While the window is still at least the divisor, take one more.
        while (high || CompareWords(window, denom, denomCount) >= 0) {
            Val borrow = SubWords(window, window, denom, denomCount);
            ASSERT(high >= borrow);
            high -= borrow;
            ++digit;
        }
        if (hasTop)
            window[denomCount] = high;
        if (quot)
            quot[quotientIndex] = digit;
        ASSERT_TEXT((quotientIndex + denomCount == numerCount) || !numer[quotientIndex + denomCount],
                    "(quotientIndex + denomCount == numerCount) || !(*numer)[quotientIndex + denomCount]");
    }
}

// out[0..n) = (a x 2^(32 shiftWords)) mod m, where M = m << s is the
// normalised modulus (n words). work: na + shiftWords + 1 words, and at
// least n.
void ModWords(Val* out, const Val* a, unsigned na, unsigned shiftWords, const Val* M, unsigned n,
              unsigned s, Val* work) {
    unsigned count = na + shiftWords;
    MemZero(work, (size_t)shiftWords * sizeof(Val));
    work[count] = ShiftLeftWords(work + shiftWords, a, na, s);
    ++count;
    if (count < n) {
        // Smaller than the modulus already.
        MemZero(work + count, (size_t)(n - count) * sizeof(Val));
    } else {
        DivideCore(work, count, M, n, nullptr);
    }
    ShiftRightWords(out, work, n, s);
}

// ---------------------------------------------------------------------------
// Montgomery arithmetic modulo an odd m of n limbs, with R = 2^(limb bits x
// n): a value x is held as x R mod m, and the product of two held values is
// reduced by a division by R (limb shifts) instead of a long division.

template <class W>
struct CMont {
    const W* m;
    unsigned n;
    W mInv;  // -1 / m mod 2^(limb bits)
};

// -1 / m0 mod 2^k for an odd m0, by Newton's iteration: m0 is its own
// inverse modulo 8, and each step doubles the correct bits (3, 6, ... 96).
template <class W>
W MontInverse(W m0) {
    W inv = m0;
    for (int i = 0; i < 5; ++i)
        inv *= 2 - m0 * inv;
    return 0 - inv;
}

// out[0..n) = t / R mod m for t[0..2n) below m R (t is destroyed). out may
// lie anywhere, t included.
template <class W>
void MontReduce(W* out, W* t, const CMont<W>& mont) {
    const unsigned n = mont.n;
    W topCarry = 0;
    for (unsigned i = 0; i < n; ++i) {
        const W u = t[i] * mont.mInv;
        const W carry = MulAddRow(t + i, mont.m, n, u);
        const W sum = t[i + n] + carry;
        const W total = sum + topCarry;
        topCarry = (W)((sum < carry) | (total < sum));
        t[i + n] = total;
    }
    // The quotient is below 2m: one subtraction at most.
    W* q = t + n;
    if (topCarry || CompareWords(q, mont.m, n) >= 0)
        SubWords(out, q, mont.m, n);
    else
        MemMove(out, q, (size_t)n * sizeof(W));
}

// out = a x b / R mod m; tmp: 2n limbs. out may be a or b.
template <class W>
void MontMul(W* out, const W* a, const W* b, W* tmp, const CMont<W>& mont) {
    MulWords(tmp, a, mont.n, b, mont.n);
    MontReduce(out, tmp, mont);
}

template <class W>
void MontSquare(W* out, const W* a, W* tmp, const CMont<W>& mont) {
    SquareWords(tmp, a, mont.n);
    MontReduce(out, tmp, mont);
}

// The sliding-window width for an exponent of `bits` bits: wider windows save
// multiplications but cost 2^(w-1) precomputed powers.
unsigned WindowBits(unsigned bits) {
    if (bits > 671)
        return 6;
    if (bits > 239)
        return 5;
    if (bits > 79)
        return 4;
    if (bits > 23)
        return 3;
    return 1;
}

bool ExpBit(const Val* e, unsigned bit) {
    return (e[bit / VAL_BITS] >> (bit % VAL_BITS)) & 1;
}

unsigned ExpBits(const Val* e, unsigned ne) {
    return (ne - 1) * VAL_BITS + MathHighBitPos(e[ne - 1]) + 1;
}

// The number of precomputed odd powers for an exponent of ne words.
unsigned MontTableSize(const Val* e, unsigned ne) {
    return 1u << (WindowBits(ExpBits(e, ne)) - 1);
}

// Words of 32 bits per limb, and the limbs that hold n words.
constexpr unsigned LIMB_WORDS = sizeof(Limb) / sizeof(Val);

unsigned LimbCount(unsigned words) {
    return (words + LIMB_WORDS - 1) / LIMB_WORDS;
}

// The scratch words PowModMont takes (see there).
uint64_t PowModMontScratch(const Val* e, unsigned ne, unsigned n, unsigned na) {
    const uint64_t limbWords = (uint64_t)LimbCount(n) * LIMB_WORDS;
    return (4 + MontTableSize(e, ne)) * limbWords + n + na + limbWords + 1 + LIMB_WORDS;
}

// out[0..n) = a^e mod m for odd m above 1 and e of ne words with a non-zero
// top word: left-to-right sliding windows over Montgomery products on limbs.
// Scratch: PowModMontScratch words.
void PowModMont(Val* out, const Val* a, unsigned na, const Val* e, unsigned ne, const Val* m,
                unsigned n, CScratch& scratch) {
    const unsigned nl = LimbCount(n);
    const unsigned s = VAL_BITS - 1 - MathHighBitPos(m[n - 1]);
    Val* M = scratch.Take(n);
    ShiftLeftWords(M, m, n, s);

    const unsigned bits = ExpBits(e, ne);
    const unsigned w = WindowBits(bits);
    const unsigned tableSize = MontTableSize(e, ne);
    scratch.Align(sizeof(Limb));
    // table[i] holds a^(2i + 1) R mod m.
    Limb* ml = reinterpret_cast<Limb*>(scratch.Take(nl * LIMB_WORDS));
    Limb* table = reinterpret_cast<Limb*>(scratch.Take(tableSize * nl * LIMB_WORDS));
    Limb* tmp = reinterpret_cast<Limb*>(scratch.Take(2 * nl * LIMB_WORDS));
    Limb* x = reinterpret_cast<Limb*>(scratch.Take(nl * LIMB_WORDS));
    Val* work = scratch.Take(na + nl * LIMB_WORDS + 1);

    // The limbs are the words in pairs (little-endian), the top one
    // zero-padded.
    MemZero(ml, (size_t)nl * sizeof(Limb));
    MemCopy(ml, m, (size_t)n * sizeof(Val));
    const CMont<Limb> mont = {ml, nl, MontInverse(ml[0])};
    // a R mod m, R = 2^(32 x the words of nl limbs).
    MemZero(table, (size_t)nl * sizeof(Limb));
    ModWords(reinterpret_cast<Val*>(table), a, na, nl * LIMB_WORDS, M, n, s, work);
    if (tableSize > 1) {
        MontSquare(x, table, tmp, mont);
        for (unsigned i = 1; i < tableSize; ++i)
            MontMul(table + i * nl, table + (i - 1) * nl, x, tmp, mont);
    }

    // Bit bits - 1 is one, so the first bit met starts a window and x is set
    // before it is first squared.
    bool started = false;
    unsigned i = bits;
    while (i-- > 0) {
        if (!ExpBit(e, i)) {
            MontSquare(x, x, tmp, mont);
            continue;
        }
        // The longest window of at most w bits from bit i down that ends in
        // a one bit.
        unsigned low = i + 1 >= w ? i + 1 - w : 0;
        while (!ExpBit(e, low))
            ++low;
        unsigned value = 0;
        for (unsigned b = i + 1; b-- > low;)
            value = (value << 1) | (unsigned)ExpBit(e, b);
        const Limb* power = table + (value >> 1) * nl;
        if (started) {
            for (unsigned k = low; k <= i; ++k)
                MontSquare(x, x, tmp, mont);
            MontMul(x, x, power, tmp, mont);
        } else {
            MemCopy(x, power, (size_t)nl * sizeof(Limb));
            started = true;
        }
        i = low;
    }

    // Out of Montgomery form: x / R, below m, so its words above n are zero.
    MemCopy(tmp, x, (size_t)nl * sizeof(Limb));
    MemZero(tmp + nl, (size_t)nl * sizeof(Limb));
    MontReduce(x, tmp, mont);
    MemCopy(out, x, (size_t)n * sizeof(Val));
}

// ---------------------------------------------------------------------------
// Even moduli. m = q 2^k with q odd: a^e mod q comes from the Montgomery
// path, a^e mod 2^k from products truncated to k bits, and the two are joined
// (Chinese remainders): x = x1 + q ((x2 - x1) / q mod 2^k), which is below
// q 2^k = m.

// r[0..kw) = a x b mod 2^(32 kw): only the low half of the product.
void MulLowWords(Val* r, const Val* a, const Val* b, unsigned kw) {
    MemZero(r, (size_t)kw * sizeof(Val));
    for (unsigned j = 0; j < kw; ++j)
        MulAddRow(r + j, a, kw - j, b[j]);
}

// Clears the bits at and above bit k of a kw-word value (kw = ceil(k / 32)).
void MaskBits(Val* a, unsigned kw, unsigned k) {
    if (k % VAL_BITS)
        a[kw - 1] &= ((Val)1 << (k % VAL_BITS)) - 1;
}

// out[0..kw) = a^e mod 2^k for e of ne words with a non-zero top word, by
// left-to-right 4-bit windows. a holds kw words.
void PowModPow2(Val* out, const Val* a, const Val* e, unsigned ne, unsigned k, unsigned kw) {
    constexpr unsigned WINDOW = 4;
    CScratch scratch((uint64_t)(1 + (1u << WINDOW)) * kw + 1);
    Val* table = scratch.Take((1u << WINDOW) * kw);  // a^0 .. a^15
    Val* tmp = scratch.Take(kw);
    MemZero(table, (size_t)kw * sizeof(Val));
    table[0] = 1;
    MemCopy(table + kw, a, (size_t)kw * sizeof(Val));
    for (unsigned i = 2; i < (1u << WINDOW); ++i)
        MulLowWords(table + i * kw, table + (i - 1) * kw, a, kw);

    MemCopy(out, table, (size_t)kw * sizeof(Val));  // 1
    for (unsigned word = ne; word-- > 0;) {
        for (int bit = VAL_BITS - WINDOW; bit >= 0; bit -= WINDOW) {
            for (unsigned i = 0; i < WINDOW; ++i) {
                MulLowWords(tmp, out, out, kw);
                MemCopy(out, tmp, (size_t)kw * sizeof(Val));
            }
            const unsigned window = (e[word] >> bit) & ((1u << WINDOW) - 1);
            if (window) {
                MulLowWords(tmp, out, table + window * kw, kw);
                MemCopy(out, tmp, (size_t)kw * sizeof(Val));
            }
        }
    }
    MaskBits(out, kw, k);
}

// out[0..kw) = 1 / q mod 2^(32 kw) for odd q (at least kw words, zero-padded
// by the caller), by Newton's iteration from the inverse of its low word:
// each step inv (2 - q inv) doubles the correct words.
void InversePow2(Val* out, const Val* q, unsigned kw) {
    CScratch scratch((uint64_t)2 * kw);
    Val* t = scratch.Take(kw);
    Val* u = scratch.Take(kw);
    MemZero(out, (size_t)kw * sizeof(Val));
    out[0] = 0 - MontInverse(q[0]);
    for (unsigned good = 1; good < kw; good *= 2) {
        MulLowWords(t, q, out, kw);
        // t = 2 - t = ~t + 3 (two's complement: -t = ~t + 1).
        uint64_t carry = 3;
        for (unsigned i = 0; i < kw; ++i) {
            carry += (Val)~t[i];
            t[i] = (Val)carry;
            carry >>= 32;
        }
        MulLowWords(u, out, t, kw);
        MemCopy(out, u, (size_t)kw * sizeof(Val));
    }
}

// out[0..n) = a^e mod m for an even m above 1 (n words) and e of ne words
// with a non-zero top word.
void PowModEven(Val* out, const Val* a, unsigned na, const Val* e, unsigned ne, const Val* m,
                unsigned n) {
    // m = q 2^k.
    unsigned zeroWords = 0;
    while (!m[zeroWords])
        ++zeroWords;
    const unsigned k = zeroWords * VAL_BITS + MathLowBitPos(m[zeroWords]);
    const unsigned kw = (k + VAL_BITS - 1) / VAL_BITS;
    const unsigned qWords = n - zeroWords;  // q's words, its top possibly zero

    const uint64_t words = (uint64_t)qWords * 3 + kw * 5 + n + (uint64_t)qWords + kw +
                           PowModMontScratch(e, ne, qWords, na) + na;
    CScratch scratch(words);
    Val* q = scratch.Take(qWords + kw);  // zero-padded to kw words at least
    Val* x1 = scratch.Take(qWords);
    Val* aLow = scratch.Take(kw);
    Val* x2 = scratch.Take(kw);
    Val* qInverse = scratch.Take(kw);
    Val* h = scratch.Take(kw);
    Val* t = scratch.Take(kw);
    Val* product = scratch.Take(qWords + kw);
    MemZero(q, (size_t)(qWords + kw) * sizeof(Val));
    ShiftRightWords(q, m + zeroWords, qWords, k % VAL_BITS);
    const unsigned nq = NormCount(q, qWords);

    // x1 = a^e mod q (0 when q is 1).
    MemZero(x1, (size_t)qWords * sizeof(Val));
    if (nq > 1 || q[0] > 1)
        PowModMont(x1, a, na, e, ne, q, nq, scratch);

    // x2 = a^e mod 2^k.
    MemZero(aLow, (size_t)kw * sizeof(Val));
    MemCopy(aLow, a, (size_t)(na < kw ? na : kw) * sizeof(Val));
    MaskBits(aLow, kw, k);
    PowModPow2(x2, aLow, e, ne, k, kw);

    // h = (x2 - x1) / q mod 2^k.
    MemZero(t, (size_t)kw * sizeof(Val));
    MemCopy(t, x1, (size_t)(qWords < kw ? qWords : kw) * sizeof(Val));
    SubWords(h, x2, t, kw);
    InversePow2(qInverse, q, kw);
    MulLowWords(t, h, qInverse, kw);
    MaskBits(t, kw, k);

    // out = x1 + q h.
    MulWords(product, q, qWords, t, kw);
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        carry += (uint64_t)product[i] + (i < qWords ? x1[i] : 0);
        out[i] = (Val)carry;
        carry >>= 32;
    }
}

}  // namespace


// ---------------------------------------------------------------------------
// Storage.

CBigNum::CBigNum(Val value) {
    SetValue(value);
}

CBigNum::CBigNum(unsigned bytes, const void* data) {
    SetBytes(bytes, data);
}

CBigNum::~CBigNum() {
    if (!m_borrowed)
        MemFree(m_words);
}

void CBigNum::Reserve(unsigned count) {
    if (count <= m_alloc)
        return;
    ASSERT(!m_borrowed);
    unsigned alloc = TArrayBase<>::CalcAlloc(count, m_alloc, &m_chunkSize);
    ASSERT(alloc >= count && alloc <= MAX_ALLOC / sizeof(Val));
    m_words = static_cast<Val*>(MEM_REALLOC(m_words, (size_t)alloc * sizeof(Val), 0));
    m_alloc = alloc;
}

void CBigNum::SetWords(const Val* data, unsigned count) {
    Reserve(count);
    if (count && data != m_words)
        MemMove(m_words, data, (size_t)count * sizeof(Val));
    m_count = count;
    Trim();
}

void CBigNum::SetBuffer(Val* buffer, unsigned count) {
    if (!m_borrowed)
        MemFree(m_words);
    m_words = buffer;
    m_count = count;
    m_alloc = count;
    m_borrowed = true;
}

void CBigNum::SetValue(Val value) {
    SetWords(&value, 1);
}

void CBigNum::SetBytes(unsigned bytes, const void* data) {
    ASSERT(data || !bytes);
    const unsigned count = bytes / sizeof(Val) + (bytes % sizeof(Val) ? 1 : 0);
    Reserve(count);  // bytes of this value's own words never need more room
    if (count) {
        MemMove(m_words, data, bytes);
        MemZero(reinterpret_cast<uint8_t*>(m_words) + bytes, count * sizeof(Val) - bytes);
    }
    m_count = count;
    Trim();
}

const void* CBigNum::GetData(unsigned* bytes) const {
    *bytes = m_count * (unsigned)sizeof(Val);
    return m_words;
}

void CBigNum::Set(const CBigNum& a) {
    if (&a != this)
        SetWords(a.m_words, a.m_count);
}

void CBigNum::SetBits(unsigned start, unsigned count) {
    if (!count) {
        m_count = 0;
        return;
    }
    const uint64_t end = (uint64_t)start + count;
    const uint64_t words = (end + VAL_BITS - 1) / VAL_BITS;
    ASSERT(words <= MAX_ALLOC / sizeof(Val));
    Reserve((unsigned)words);
    m_count = (unsigned)words;
    for (unsigned i = 0; i < m_count; ++i) {
        const uint64_t lo = (uint64_t)i * VAL_BITS;
        Val w = 0;
        for (unsigned b = 0; b < VAL_BITS; ++b) {
            if (lo + b >= start && lo + b < end)
                w |= (Val)1 << b;
        }
        m_words[i] = w;
    }
}

void CBigNum::SetCount(unsigned count) {
    Reserve(count);
    if (count > m_count)
        MemZero(m_words + m_count, (size_t)(count - m_count) * sizeof(Val));
    m_count = count;
}

void CBigNum::Truncate(unsigned count) {
    ASSERT(count <= Count());
    m_count = count;
}

void CBigNum::Trim(unsigned count) {
    ASSERT(count <= Count());
    m_count = NormCount(m_words, count);
}

CBigNum::Val CBigNum::operator[](unsigned index) const {
    ASSERT(index < m_count);
    return m_words[index];
}

CBigNum::Val& CBigNum::operator[](unsigned index) {
    ASSERT(index < m_count);
    return m_words[index];
}

// ---------------------------------------------------------------------------
// Arithmetic.

int CBigNum::Compare(const CBigNum& a) const {
    const unsigned thisCount = Count();
    const unsigned compCount = a.Count();
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    return CompareWords(m_words, a.m_words, thisCount);
}

void CBigNum::ShiftLeft(const CBigNum& a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    const unsigned count = a.m_count;
    Reserve(count + 1);  // a's storage moves with this when they are one
    const Val out = ShiftLeftWords(m_words, a.m_words, count, b);
    m_words[count] = out;
    m_count = count + 1;
    Trim();
}

void CBigNum::ShiftRight(const CBigNum& a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    const unsigned count = a.m_count;
    Reserve(count);
    ShiftRightWords(m_words, a.m_words, count, b);
    m_count = count;
    Trim();
}

void CBigNum::Mul(const CBigNum& a, const CBigNum& b) {
    if (!a.m_count || !b.m_count) {
        m_count = 0;
        return;
    }
    const unsigned count = a.m_count + b.m_count;
    CScratch scratch(count);
    Val* r = scratch.Take(count);
    if (&a == &b)
        SquareWords(r, a.m_words, a.m_count);
    else
        MulWords(r, a.m_words, a.m_count, b.m_words, b.m_count);
    SetWords(r, count);
}

void CBigNum::Square(const CBigNum& a) {
    Mul(a, a);
}

namespace {

void CheckDivisor(const CBigNum& b) {
    ASSERT(b.Count() && b[b.Count() - 1]);
}

// The division proper, for a divisor whose top word has its high bit set.
// Either output may be null; they differ, and either may be a or b.
void BigNumDivideNormalized(const CBigNum& a, const CBigNum& b, CBigNum* remainder,
                            CBigNum* quotient) {
    CheckDivisor(b);
    ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
    unsigned bytes;
    const unsigned numerCount = a.Count();
    const unsigned denomCount = b.Count();
    if (numerCount < denomCount || a.Compare(b) < 0) {
        if (remainder)
            remainder->Set(a);
        if (quotient)
            quotient->SetCount(0);
        return;
    }
    const unsigned quotCount = numerCount - denomCount + 1;
    CScratch scratch((uint64_t)numerCount + denomCount + quotCount);
    Val* numer = scratch.Take(numerCount);
    Val* denom = scratch.Take(denomCount);
    Val* quot = scratch.Take(quotCount);
    MemCopy(numer, a.GetData(&bytes), (size_t)numerCount * sizeof(Val));
    MemCopy(denom, b.GetData(&bytes), (size_t)denomCount * sizeof(Val));
    DivideCore(numer, numerCount, denom, denomCount, quotient ? quot : nullptr);
    if (remainder) {
        remainder->SetCount(0);
        remainder->SetCount(denomCount);
        MemCopy(&(*remainder)[0], numer, (size_t)denomCount * sizeof(Val));
        remainder->Trim();
    }
    if (quotient) {
        quotient->SetCount(0);
        quotient->SetCount(quotCount);
        MemCopy(&(*quotient)[0], quot, (size_t)quotCount * sizeof(Val));
        quotient->Trim();
    }
}

}  // namespace

void BigNumDivide(const CBigNum& a, const CBigNum& b, CBigNum* remainder, CBigNum* quotient) {
    ASSERT_TEXT(!remainder || remainder != quotient, "instance != remainder");
    CheckDivisor(b);
    const unsigned s = VAL_BITS - 1 - MathHighBitPos(b[b.Count() - 1]);
    if (!s) {
        BigNumDivideNormalized(a, b, remainder, quotient);
        return;
    }
    // Divide a 2^s by b 2^s: the same quotient, the remainder scaled by 2^s.
    const unsigned numerCount = a.Count() + 1;
    const unsigned denomCount = b.Count() + 1;
    CScratch scratch((uint64_t)numerCount + denomCount);
    CBigNum numer;
    CBigNum denom;
    numer.SetBuffer(scratch.Take(numerCount), numerCount);
    denom.SetBuffer(scratch.Take(denomCount), denomCount);
    numer.ShiftLeft(a, s);
    denom.ShiftLeft(b, s);
    BigNumDivideNormalized(numer, denom, remainder ? &numer : nullptr, quotient);
    if (remainder)
        remainder->ShiftRight(numer, s);
}

void CBigNum::Mod(const CBigNum& a, const CBigNum& m) {
    BigNumDivideNormalized(a, m, this, nullptr);
}

void CBigNum::PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    CheckDivisor(modulus);
    const unsigned n = modulus.m_count;
    const unsigned ne = NormCount(exponent.m_words, exponent.m_count);
    const unsigned na = base.m_count;
    if (n == 1 && modulus.m_words[0] == 1) {
        // Everything is 0 modulo 1, a zeroth power included.
        m_count = 0;
        return;
    }
    if (!ne) {
        SetValue(1);
        return;
    }

    // The inputs are copied first: this may be any of them.
    const bool odd = modulus.m_words[0] & 1;
    uint64_t words = (uint64_t)2 * n + ne + na;
    if (odd)
        words += PowModMontScratch(exponent.m_words, ne, n, na);

    CScratch scratch(words);
    Val* m = scratch.Take(n);
    Val* e = scratch.Take(ne);
    Val* a = scratch.Take(na);
    Val* result = scratch.Take(n);
    MemCopy(m, modulus.m_words, (size_t)n * sizeof(Val));
    MemCopy(e, exponent.m_words, (size_t)ne * sizeof(Val));
    MemCopy(a, base.m_words, (size_t)na * sizeof(Val));
    if (odd)
        PowModMont(result, a, na, e, ne, m, n, scratch);
    else
        PowModEven(result, a, na, e, ne, m, n);
    SetWords(result, n);
}

void CBigNum::Random(unsigned bits, CBigNum* seed) {
    ASSERT(seed != this);
    const unsigned count = bits / VAL_BITS + (bits % VAL_BITS ? 1 : 0);
    if (!count) {
        m_count = 0;
        return;
    }
    if (!seed->m_count) {
        seed->SetCount(1);
        seed->m_words[0] = RANDOM_EMPTY_SEED;
    }
    Reserve(count);
    Val* seedWords = seed->m_words;
    const unsigned seedCount = seed->m_count;
    unsigned i = 0;
    for (unsigned j = 0; j < count; ++j) {
        Val x = seedWords[i];
        if (i == j)
            x ^= RANDOM_SEED_MIX;
        Val half[2];
        for (Val& h : half) {
            x = (x * 48271 + x / 44488) & 0x7FFFFFFF;
            h = x & 0xFFFF;
        }
        m_words[j] = half[0] | (half[1] << 16);
        seedWords[i] = x;
        if (++i == seedCount)
            i = 0;
    }
    if (bits % VAL_BITS)
        m_words[count - 1] &= ((Val)1 << (bits % VAL_BITS)) - 1;
    m_count = count;
    Trim();

    // Rotate the seed so that the next call goes on from word i.
    if (i) {
        CScratch scratch(seedCount);
        Val* rotated = scratch.Take(seedCount);
        for (unsigned k = 0; k < seedCount; ++k)
            rotated[k] = seedWords[(k + i) % seedCount];
        MemCopy(seedWords, rotated, (size_t)seedCount * sizeof(Val));
    }
}
