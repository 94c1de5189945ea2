/*
 * Checks the big-number class through its public interface, comparing results word by word with
 * known answers and with algebraic identities. Hex strings take two separate routes: Load feeds
 * them to SetBytes to make operands, while HexWords builds the expected words with plain shifts,
 * so a mistake in the class cannot hide in the expectation. Results come back through Export, or
 * through RawWords where zero words at the top matter. Outputs are mostly filled by Garbage first,
 * so a word left over from the old value shows up as a mismatch. The arithmetic tests also repeat
 * operations with an output that is one of the inputs.
 */
#include "base/services/bignum.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// Numbers are big-endian hex with an even digit count, as HexBytes reads digits in pairs.
struct BigNumMulCase {
    const char* a;
    const char* b;
    const char* product;
};
// Both results belong to the same a and bits; bits must stay below 32, the limit that the shifts
// assert.
struct BigNumShiftCase {
    const char* a;
    unsigned bits;
    const char* left;
    const char* right;
};
// The divisor must not be zero: BigNumDivide asserts on it, and the test itself indexes the
// divisor's top word.
struct BigNumDivCase {
    const char* a;
    const char* b;
    const char* quotient;
    const char* remainder;
};
struct BigNumPowModCase {
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* result;
};
struct BigNumRandomCase {
    unsigned bits;
    // A word list rather than one hex number, because zero words at the top of a seed must
    // survive; seedAfter has the same form and is compared including its length.
    const char* seed;  // words, least significant first, as 8 hex digits each
    const char* value;
    const char* seedAfter;
};

#include "base/services/bignum_vectors.inc"

using Words = std::vector<uint32_t>;

// Big-endian hex to little-endian bytes: one byte per pair of digits, so
// leading "00" pairs become high zero bytes.
std::vector<uint8_t> HexBytes(const char* hex) {
    const size_t len = strlen(hex);
    EXPECT_EQ(len % 2, 0u) << hex;
    std::vector<uint8_t> bytes(len / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Pairs are taken from the end of the string: for "0102", i = 0 reads "02" into byte 0 and
        // i = 1 reads "01" into byte 1.
        const char pair[3] = {hex[len - 2 - 2 * i], hex[len - 1 - 2 * i], 0};
        bytes[i] = (uint8_t)strtoul(pair, nullptr, 16);
    }
    return bytes;
}

// The normalised words of a hex value, built without CBigNum.
Words HexWords(const char* hex) {
    std::vector<uint8_t> bytes = HexBytes(hex);
    // Rounds up to whole words, so 5 bytes give 2 words and the unused high bytes stay zero.
    Words words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
    // Exported values have no zero words at the top, so the expectation must drop them too or
    // equal numbers would compare as different vectors.
    while (!words.empty() && !words.back())
        words.pop_back();
    return words;
}

// Goes through SetBytes, so the loaded value is normalised whatever leading zeros the text has.
// With no bytes, data() may be null, which SetBytes permits for a length of 0.
void Load(CBigNum* value, const char* hex) {
    std::vector<uint8_t> bytes = HexBytes(hex);
    value->SetBytes((unsigned)bytes.size(), bytes.data());
}

// The words of a value as GetData exports them.
Words Export(const CBigNum& value) {
    // 12345 is not a multiple of 4, so the check below fails if GetData leaves the length
    // unwritten.
    unsigned bytes = 12345;
    const void* data = value.GetData(&bytes);
    EXPECT_EQ(bytes, value.Count() * 4u);
    Words words(bytes / 4);
    // With no words either pointer may be null, and memcpy does not allow that even for a length
    // of 0.
    if (bytes)
        memcpy(words.data(), data, bytes);
    return words;
}

// Words separated by spaces, least significant first, 8 hex digits each.
Words ParseWordList(const char* text) {
    Words words;
    for (const char* p = text; *p;) {
        char* end;
        // The loop moves on only by what strtoul consumes, so the text may hold nothing but hex
        // words and spaces.
        words.push_back((uint32_t)strtoul(p, &end, 16));
        p = end;
        while (*p == ' ')
            ++p;
    }
    return words;
}

// Writes the words one by one, keeping zero words at the top that Load would drop. The count goes
// to 0 first so that each word counts as new. The result may be unnormalised, which Compare, for
// one, rejects.
void SetRawWords(CBigNum* value, const Words& words) {
    value->SetCount(0);
    value->SetCount((unsigned)words.size());
    for (unsigned i = 0; i < words.size(); ++i)
        (*value)[i] = words[i];
}

// Reads by index up to Count() without trimming, so a padded value shows its zero words.
Words RawWords(const CBigNum& value) {
    Words words(value.Count());
    for (unsigned i = 0; i < value.Count(); ++i)
        words[i] = value[i];
    return words;
}

// A value that an output must overwrite completely.
void Garbage(CBigNum* value) {
    // Five non-zero words, longer than many of the expected results, so an output that keeps its
    // old count or high words is noticed.
    Load(value, "deadbeef0123456789abcdef0011223344556677");
}

// ---------------------------------------------------------------------------
// Byte form and storage.

TEST(BigNumBytes, LittleEndianWordsWithTopWordZeroPadded) {
    const uint8_t five[] = {1, 2, 3, 4, 5};
    CBigNum value(5, five);
    // Fatal on mismatch, because the index reads below need two words to exist.
    ASSERT_EQ(value.Count(), 2u);
    EXPECT_EQ(value[0], 0x04030201u);
    EXPECT_EQ(value[1], 0x00000005u);
    unsigned bytes;
    const uint8_t* data = static_cast<const uint8_t*>(value.GetData(&bytes));
    ASSERT_EQ(bytes, 8u);
    const uint8_t expected[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(memcmp(data, expected, 8), 0);
}

TEST(BigNumBytes, ZeroHasNoWords) {
    const uint8_t zeros[9] = {};
    struct Case {
        // The lengths cover one whole word, two words plus a partial one, a lone partial word, and
        // no data with a null pointer.
        unsigned bytes;
        const uint8_t* data;
    } cases[] = {{4, zeros}, {9, zeros}, {1, zeros}, {0, nullptr}};
    for (const Case& c : cases) {
        CBigNum value;
        Garbage(&value);
        value.SetBytes(c.bytes, c.data);
        EXPECT_EQ(value.Count(), 0u) << c.bytes;
        unsigned bytes = 99;
        value.GetData(&bytes);
        EXPECT_EQ(bytes, 0u);
    }
    EXPECT_EQ(CBigNum(0u).Count(), 0u);
    EXPECT_EQ(CBigNum().Count(), 0u);
}

TEST(BigNumBytes, HighZeroBytesAreDropped) {
    // 11 bytes fill three words, the last only partly; the upper two are zero and must go.
    const uint8_t bytes[] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CBigNum value(sizeof bytes, bytes);
    ASSERT_EQ(value.Count(), 1u);
    EXPECT_EQ(value[0], 0xFFu);

    // The low bytes of the value's own storage.
    Load(&value, "5544332211");
    unsigned count;
    // Source and destination overlap here. The storage starts 11 22 33 44 55, so three bytes give
    // 0x332211, and the 44 in the same word must be cleared.
    value.SetBytes(3, value.GetData(&count));
    EXPECT_EQ(Export(value), Words({0x332211}));
}

TEST(BigNumBytes, SetValueSetAndSetBits) {
    CBigNum value(7u);
    EXPECT_EQ(Export(value), Words({7}));
    value.SetValue(0);
    EXPECT_EQ(value.Count(), 0u);
    value.SetValue(0xFFFFFFFF);
    CBigNum copy;
    copy.Set(value);
    EXPECT_EQ(Export(copy), Words({0xFFFFFFFF}));
    copy.Set(copy);
    EXPECT_EQ(Export(copy), Words({0xFFFFFFFF}));

    // {31, 2} crosses a word boundary: 2^33 - 2^31 = 0x180000000, which sets the top bit of word 0
    // and the lowest bit of word 1. {1, 95} fills three words except for bit 0. A count of 0 gives
    // zero even when start lies beyond the first word.
    struct Case {
        unsigned start, count;
        const char* hex;
    } cases[] = {
        {0, 0, ""}, {40, 0, ""}, {0, 1, "01"}, {5, 1, "20"}, {0, 32, "ffffffff"},
        {31, 1, "80000000"}, {32, 1, "0100000000"}, {31, 2, "0180000000"},
        {4, 64, "0ffffffffffffffff0"}, {1, 95, "fffffffffffffffffffffffe"},
    };
    for (const Case& c : cases) {
        CBigNum bits;
        Garbage(&bits);
        bits.SetBits(c.start, c.count);
        std::string hex = c.hex;
        if (hex.size() % 2)
            hex = "0" + hex;
        EXPECT_EQ(Export(bits), HexWords(hex.c_str())) << c.start << " " << c.count;
    }
}

TEST(BigNumStorage, CountTruncateAndTrim) {
    CBigNum value;
    // The two literals join into one number of 9 bytes, giving the words 1, 2, 3 from the low end.
    Load(&value, "0300000002" "00000001");
    ASSERT_EQ(value.Count(), 3u);
    value.SetCount(5);
    EXPECT_EQ(RawWords(value), Words({1, 2, 3, 0, 0}));
    value.Trim();
    EXPECT_EQ(RawWords(value), Words({1, 2, 3}));
    value[1] = 0;
    value[2] = 0;
    // Keeps all three words at first, then drops the two zero ones from the top and stops at the
    // 1.
    value.Trim(3);
    EXPECT_EQ(RawWords(value), Words({1}));
    value.SetCount(4);
    value[3] = 9;
    // Truncate cuts without normalising: {1, 0, 0, 9} becomes {1, 0}, with the zero word still
    // counted.
    value.Truncate(2);
    EXPECT_EQ(RawWords(value), Words({1, 0}));
    value.Trim(0);
    EXPECT_EQ(value.Count(), 0u);

    // The value is empty by now, so even a count of 1 is too large.
    EXPECT_ASSERTS(value.Trim(1), "count <= Count()");
    EXPECT_ASSERTS(value.Truncate(1), "count <= Count()");
}

TEST(BigNumStorage, BorrowedBufferIsUsedInPlaceAndNeverGrown) {
    // Declared outside the inner block because borrowed storage must outlive the value that uses
    // it.
    CBigNum::Val buffer[4] = {0x11, 0x22, 0, 0};
    {
        CBigNum value;
        Load(&value, "0102");  // owned storage, released by SetBuffer
        // All four words count as in use, including the two zero ones, so the value is
        // unnormalised until the Trim below.
        value.SetBuffer(buffer, 4);
        EXPECT_EQ(RawWords(value), Words({0x11, 0x22, 0, 0}));
        value.Trim();
        CBigNum a(3, "\x01\x02\x03");
        // The bytes 01 02 03 are 0x030201, whose square has the bytes 01 04 0A 0C 09: two words,
        // which fit the buffer.
        value.Mul(a, a);
        EXPECT_EQ(Export(value), Words({0x0C0A0401, 0x9}));
        EXPECT_EQ(buffer[0], 0x0C0A0401u);
        EXPECT_EQ(buffer[1], 0x9u);
        CBigNum big;
        // 2^128 needs five words, one more than the buffer has, so Set would have to grow borrowed
        // storage.
        Load(&big, "0100000000000000000000000000000000");
        EXPECT_ASSERTS(value.Set(big), "!m_borrowed");
    }  // the destructor leaves the buffer alone
    EXPECT_EQ(buffer[0], 0x0C0A0401u);
}

TEST(BigNumCompare, OrdersByValue) {
    // The pairs separate the ways an order is decided: by word count, by the top word even when
    // the lower words point the other way, and by the lowest word when the rest are equal. Each
    // pair is also compared in reverse, which must negate the result.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"", "", 0}, {"", "01", -1}, {"01", "", 1}, {"05", "05", 0},
        {"0100000000", "ffffffff", 1}, {"ffffffff00000000", "ffffffff00000001", -1},
        {"02000000000000000000000000", "01ffffffffffffffffffffffff", 1},
        {"000000ff", "ff", 0},
    };
    for (const Case& c : cases) {
        CBigNum a, b;
        Load(&a, c.a);
        Load(&b, c.b);
        EXPECT_EQ(a.Compare(b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(b.Compare(a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(BigNumCompare, AssertsOnUnnormalisedOperands) {
    CBigNum normal(5u);
    // Still the number 5, but with a zero word on top. Each side of Compare has its own assertion,
    // so the padded value is tried on both.
    CBigNum padded(5u);
    padded.SetCount(2);
    EXPECT_ASSERTS(padded.Compare(normal), "!thisCount || (*this)[thisCount - 1]");
    EXPECT_ASSERTS(normal.Compare(padded), "!compCount || a[compCount - 1]");
}

// ---------------------------------------------------------------------------
// Known answers from Python's integers.

TEST(BigNumKnownAnswers, Mul) {
    for (const BigNumMulCase& c : s_mulCases) {
        SCOPED_TRACE(std::string(c.a) + " * " + c.b);
        const Words expected = HexWords(c.product);
        CBigNum a, b, r;
        Load(&a, c.a);
        Load(&b, c.b);
        Garbage(&r);
        r.Mul(a, b);
        EXPECT_EQ(Export(r), expected);
        r.Mul(b, a);
        EXPECT_EQ(Export(r), expected);
        // The product overwrites an operand while it is still needed as input, first the left one
        // and then the right one.
        CBigNum inPlace;
        Load(&inPlace, c.a);
        inPlace.Mul(inPlace, b);
        EXPECT_EQ(Export(inPlace), expected);
        Load(&inPlace, c.b);
        inPlace.Mul(a, inPlace);
        EXPECT_EQ(Export(inPlace), expected);
        // Square is checked wherever the factors are equal as numbers, whatever leading zeros
        // their texts have. Squaring a in place destroys it, so that comes last.
        if (HexWords(c.a) == HexWords(c.b)) {
            r.Square(a);
            EXPECT_EQ(Export(r), expected);
            a.Square(a);
            EXPECT_EQ(Export(a), expected);
        }
    }
}

TEST(BigNumKnownAnswers, Shifts) {
    for (const BigNumShiftCase& c : s_shiftCases) {
        SCOPED_TRACE(std::string(c.a) + " shifted by " + std::to_string(c.bits));
        CBigNum a, r;
        Load(&a, c.a);
        Garbage(&r);
        r.ShiftLeft(a, c.bits);
        EXPECT_EQ(Export(r), HexWords(c.left));
        // r still holds the left-shifted value, so this also checks that an old result is
        // replaced.
        r.ShiftRight(a, c.bits);
        EXPECT_EQ(Export(r), HexWords(c.right));
        CBigNum inPlace;
        Load(&inPlace, c.a);
        inPlace.ShiftLeft(inPlace, c.bits);
        EXPECT_EQ(Export(inPlace), HexWords(c.left));
        Load(&inPlace, c.a);
        inPlace.ShiftRight(inPlace, c.bits);
        EXPECT_EQ(Export(inPlace), HexWords(c.right));
    }
}

TEST(BigNumKnownAnswers, Divide) {
    for (const BigNumDivCase& c : s_divCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const Words quotient = HexWords(c.quotient);
        const Words remainder = HexWords(c.remainder);
        CBigNum a, b, q, r;
        Load(&a, c.a);
        Load(&b, c.b);
        Garbage(&q);
        Garbage(&r);
        BigNumDivide(a, b, &r, &q);
        EXPECT_EQ(Export(q), quotient);
        EXPECT_EQ(Export(r), remainder);

        // One output only.
        Garbage(&r);
        BigNumDivide(a, b, &r, nullptr);
        EXPECT_EQ(Export(r), remainder);
        Garbage(&q);
        BigNumDivide(a, b, nullptr, &q);
        EXPECT_EQ(Export(q), quotient);

        // Outputs that are also inputs.
        struct Alias {
            bool remainderIsA, quotientIsB;
        } aliases[] = {{true, true}, {true, false}, {false, true}};
        // The pairing of neither flag is left out, since both outputs would then be the same
        // object, which BigNumDivide forbids.
        for (const Alias& alias : aliases) {
            CBigNum a2, b2, other;
            Load(&a2, c.a);
            Load(&b2, c.b);
            Garbage(&other);
            CBigNum* rem = alias.remainderIsA ? &a2 : &other;
            CBigNum* quot = alias.quotientIsB ? &b2 : &other;
            BigNumDivide(a2, b2, rem, quot);
            EXPECT_EQ(Export(*rem), remainder);
            EXPECT_EQ(Export(*quot), quotient);
        }
        CBigNum a3, b3;
        Load(&a3, c.a);
        Load(&b3, c.b);
        // Both outputs land on inputs, crosswise: the remainder replaces the divisor and the
        // quotient replaces the numerator.
        BigNumDivide(a3, b3, &b3, &a3);
        EXPECT_EQ(Export(b3), remainder);
        EXPECT_EQ(Export(a3), quotient);

        // Mod takes divisors that are normalised already.
        if (b[b.Count() - 1] & 0x80000000) {
            Garbage(&r);
            r.Mod(a, b);
            EXPECT_EQ(Export(r), remainder);
        }
    }
}

TEST(BigNumKnownAnswers, PowMod) {
    for (const BigNumPowModCase& c : s_powModCases) {
        SCOPED_TRACE(std::string(c.base) + " ^ " + c.exponent + " mod " + c.modulus);
        const Words expected = HexWords(c.result);
        CBigNum base, e, m, r;
        Load(&base, c.base);
        Load(&e, c.exponent);
        Load(&m, c.modulus);
        Garbage(&r);
        r.PowMod(base, e, m);
        EXPECT_EQ(Export(r), expected);

        CBigNum* inputs[] = {&base, &e, &m};
        // Each input serves once as the output. All three are reloaded every time because the
        // previous round overwrote one of them.
        for (CBigNum* target : inputs) {
            Load(&base, c.base);
            Load(&e, c.exponent);
            Load(&m, c.modulus);
            target->PowMod(base, e, m);
            EXPECT_EQ(Export(*target), expected);
        }
    }
}

TEST(BigNumKnownAnswers, Random) {
    for (const BigNumRandomCase& c : s_randomCases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits from seed " + c.seed);
        CBigNum seed, value;
        // Loaded raw so that the seed has exactly the listed words, zero ones at the top included.
        SetRawWords(&seed, ParseWordList(c.seed));
        Garbage(&value);
        value.Random(c.bits, &seed);
        EXPECT_EQ(Export(value), HexWords(c.value));
        EXPECT_EQ(RawWords(seed), ParseWordList(c.seedAfter));
    }
}

// ---------------------------------------------------------------------------
// Behaviour named by the interface.

TEST(BigNumPowMod, SmallCases) {
    // Worked values: 10^3 mod 7 is 27 mod 7 = 6, because 10 leaves 3; 2^10 = 1024 leaves 24 modulo
    // 1000; 0xFFFFFFFF is 1 modulo 0xFFFFFFFE, so its square is 1 as well.
    struct Case {
        uint32_t base, exponent, modulus, expected;
    } cases[] = {
        {5, 0, 7, 1},        // exponent 0
        {0, 0, 7, 1},
        {0, 3, 7, 0},        // base 0
        {0, 3, 8, 0},
        {3, 0, 1, 0},        // everything is 0 modulo 1
        {3, 5, 1, 0},
        {10, 3, 7, 6},       // base above the modulus
        {3, 3, 7, 6},
        {2, 10, 1000, 24},   // even modulus
        {0xFFFFFFFF, 2, 0xFFFFFFFE, 1},
    };
    for (const Case& c : cases) {
        CBigNum base(c.base), e(c.exponent), m(c.modulus), r;
        r.PowMod(base, e, m);
        // Zero is exported as no words, not as one zero word.
        EXPECT_EQ(Export(r), c.expected ? Words({c.expected}) : Words())
            << c.base << "^" << c.exponent << " mod " << c.modulus;
    }
}

// Independent of the tables: for odd m, (b^e mod 2m) mod m must equal
// b^e mod m. The two sides take different reduction paths (odd and even
// moduli), and every result must lie below its modulus.
TEST(BigNumPowMod, OddAndEvenModuliAgree) {
    // A fixed seed makes each run use the same numbers, so a reported trial can be repeated.
    std::mt19937 rng(1140);
    auto randomValue = [&](unsigned words) {
        Words w(words);
        for (uint32_t& x : w) {
            // A quarter of the words are all ones, an eighth zero and an eighth only the top bit,
            // so long carries and empty words come up far more often than with uniform words.
            switch (rng() % 4) {
            case 0: x = 0xFFFFFFFF; break;
            case 1: x = rng() % 2 ? 0 : 0x80000000; break;
            default: x = rng(); break;
            }
        }
        return w;
    };
    for (int trial = 0; trial < 150; ++trial) {
        Words mw = randomValue(1 + rng() % 12);
        mw[0] |= 1;
        // 0 to 15 words against 1 to 12 for the modulus, so the base may be zero, shorter or
        // longer than the modulus.
        Words bw = randomValue(rng() % 16);
        Words ew = randomValue(1 + rng() % 3);
        CBigNum m((unsigned)mw.size() * 4, mw.data());
        CBigNum b((unsigned)bw.size() * 4, bw.data());
        CBigNum e((unsigned)ew.size() * 4, ew.data());
        if (!m.Count() || (m.Count() == 1 && m[0] == 1))
            continue;
        CBigNum m2, odd, even, reduced;
        m2.ShiftLeft(m, 1);
        odd.PowMod(b, e, m);
        even.PowMod(b, e, m2);
        EXPECT_EQ(odd.Compare(m), -1);
        EXPECT_EQ(even.Compare(m2), -1);
        // m divides 2m, so reducing modulo 2m first changes the power only by a multiple of m.
        // With m = 7 and 3^3 = 27: 27 mod 14 = 13, and 13 mod 7 = 6, the same as 27 mod 7.
        BigNumDivide(even, m, &reduced, nullptr);
        EXPECT_EQ(Export(reduced), Export(odd)) << "trial " << trial;
    }
}

TEST(BigNumDivide, SmallerNumeratorIsTheRemainder) {
    // 2^64 - 1 divided by 2^64: the numerator has fewer words than the divisor, and the quotient
    // must still be cleared of its old contents.
    CBigNum a, b, q, r;
    Load(&a, "ffffffffffffffff");
    Load(&b, "010000000000000000");
    Garbage(&q);
    BigNumDivide(a, b, &r, &q);
    EXPECT_EQ(Export(r), Words({0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(q.Count(), 0u);
}

TEST(BigNumRandom, SeedMixingRotationAndRepeatability) {
    // The top word, 42, is not zero, so loading keeps all five words, including the zero one in
    // the middle.
    const uint32_t seedWords[5] = {0x01234567, 0x89ABCDEF, 0, 0xFFFFFFFF, 42};
    CBigNum seed1(20, seedWords), seed2(20, seedWords);
    CBigNum v1, v2;
    v1.Random(512, &seed1);
    v2.Random(512, &seed2);
    EXPECT_EQ(Export(v1), Export(v2));
    EXPECT_EQ(RawWords(seed1), RawWords(seed2));
    // 512 bits are 16 words; fewer are possible, as zero words at the top are dropped.
    EXPECT_LE(v1.Count(), 16u);

    // 33 bits: two words, the top one masked to a single bit.
    for (int i = 0; i < 8; ++i) {
        CBigNum value;
        value.Random(33, &seed1);
        EXPECT_LE(value.Count(), 2u);
        // Bit 32 may come out as 0, leaving one word or none; when a second word exists it can
        // only be 1. The seed moves on with each draw.
        if (value.Count() == 2) {
            EXPECT_EQ(value[1], 1u);
        }
    }

    // An empty seed is given a word; no bits give zero.
    CBigNum empty, value;
    value.Random(64, &empty);
    EXPECT_EQ(empty.Count(), 1u);
    value.Random(0, &empty);
    EXPECT_EQ(value.Count(), 0u);
}

TEST(BigNumAssertions, BrokenPreconditionsAreFatal) {
    CBigNum a(12345u), zero, r, q;
    CBigNum padded(7u);
    padded.SetCount(3);
    // Normalised as a number, but bit 31 is clear, which is what Mod rejects.
    CBigNum unnormalised(0x7FFFFFFFu);

    EXPECT_ASSERTS(r.SetBytes(3, nullptr), "data || !bytes");
    EXPECT_ASSERTS(r.ShiftLeft(a, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERTS(r.ShiftRight(a, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERTS(BigNumDivide(a, zero, &r, &q), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERTS(BigNumDivide(a, padded, &r, &q), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERTS(BigNumDivide(a, a, &r, &r), "instance != remainder");
    EXPECT_ASSERTS(r.Mod(a, unnormalised),
                   "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    // A zero modulus is expected to give the same assertion text as a zero divisor in
    // BigNumDivide.
    EXPECT_ASSERTS(r.PowMod(a, a, zero), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERTS(r.Random(64, &r), "seed != this");
    // a has a single word, so index 1 is the first one out of range.
    EXPECT_ASSERTS(a[1], "index < m_count");
}

}  // namespace
