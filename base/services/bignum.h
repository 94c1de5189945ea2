// Non-negative integers of any size, for the public-key steps of the network
// layer: the key agreement of the message connections (512-bit prime modulus)
// and the login encryption (2048-bit public modulus, exponent 65537).
//
// A value is an array of 32-bit words, least significant first. It is always
// kept normalised: the top word of a non-zero value is non-zero and zero has
// no words. As bytes, a value is its words in order, each little-endian, so the
// least significant byte comes first; an exported value is 4 bytes per word
// (zero bytes inside the top word are kept, no zero words are).
//
// There is no addition, subtraction or sign: only what modular exponentiation
// needs. Every broken precondition is a fatal assertion; nothing here fails
// otherwise (memory aside, which never returns). A value belongs to one thread
// at a time. Every operation accepts its result object as one of its inputs.
#pragma once

#include <cstdint>

class CBigNum {
public:
    using Val = uint32_t;

    CBigNum() = default;
    explicit CBigNum(Val value);
    // The value of `bytes` little-endian bytes at data.
    CBigNum(unsigned bytes, const void* data);
    ~CBigNum();

    CBigNum(const CBigNum&) = delete;
    CBigNum& operator=(const CBigNum&) = delete;

    // Uses the caller's `count` words at buffer as the storage, with that many
    // words in use. Such storage is never grown or freed; the buffer must
    // outlive the value (or its next SetBuffer).
    void SetBuffer(Val* buffer, unsigned count);

    void SetValue(Val value);
    // this = the value of `bytes` little-endian bytes at data (the last word
    // zero-padded). data may be null only when bytes is 0.
    void SetBytes(unsigned bytes, const void* data);
    // The word storage as bytes; *bytes = 4 x the word count (0 for zero).
    // Valid until the value next changes.
    const void* GetData(unsigned* bytes) const;

    void Set(const CBigNum& a);
    // this = `count` one bits from bit `start` upward: 2^(start+count) - 2^start.
    void SetBits(unsigned start, unsigned count);

    // Raw word-count control for code that fills words itself. SetCount grows
    // (new words are zero) or shrinks the count; Truncate only shrinks; Trim
    // keeps the first `count` words and drops the zero words from their top.
    // The count of Truncate and Trim must not exceed Count().
    void SetCount(unsigned count);
    void Truncate(unsigned count);
    void Trim(unsigned count);
    void Trim() { Trim(m_count); }

    unsigned Count() const { return m_count; }
    Val operator[](unsigned index) const;
    Val& operator[](unsigned index);

    // 1 when this > a, 0 when equal, -1 when this < a. Both must be normalised.
    int Compare(const CBigNum& a) const;

    // this = a x 2^b and this = floor(a / 2^b), for b below 32.
    void ShiftLeft(const CBigNum& a, unsigned b);
    void ShiftRight(const CBigNum& a, unsigned b);

    void Mul(const CBigNum& a, const CBigNum& b);
    void Square(const CBigNum& a);

    // this = a mod m, for an m whose top word has its high bit set.
    void Mod(const CBigNum& a, const CBigNum& m);

    // this = base^exponent mod modulus; modulus must not be zero. Any base
    // (also one at or above the modulus) and any exponent (0 gives 1 mod
    // modulus).
    void PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);

    // this = a pseudo-random value below 2^bits drawn from the words of seed,
    // which it advances: equal seeds give equal values and equal new seeds.
    // An empty seed is first given one word. seed must not be this.
    void Random(unsigned bits, CBigNum* seed);

private:
    // Makes room for `count` words (growth step 64 words); the count is not
    // changed. Borrowed storage cannot grow.
    void Reserve(unsigned count);
    // Sets the value to the `count` words at data (normalising); data may be
    // this value's own storage or lie in it.
    void SetWords(const Val* data, unsigned count);

    Val* m_words = nullptr;
    unsigned m_count = 0;
    unsigned m_alloc = 0;       // words of storage
    unsigned m_chunkSize = 64;  // growth step; the growth rule may double it
    bool m_borrowed = false;    // storage is the caller's (SetBuffer)
};

// remainder = a mod b and quotient = floor(a / b); either output may be null.
// b must be non-zero and normalised; remainder and quotient must be different
// objects, but either may be a or b.
void BigNumDivide(const CBigNum& a, const CBigNum& b, CBigNum* remainder, CBigNum* quotient);
