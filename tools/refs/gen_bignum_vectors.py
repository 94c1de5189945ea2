#!/usr/bin/env python3
"""Generates base/services/bignum_vectors.inc: known answers for the big
integers of base/services/bignum.h, computed with Python's own integers.

Values are written as big-endian hex strings. A string may begin with extra
"00" pairs: the test turns each string into little-endian bytes of exactly
len / 2 bytes, so those pairs become high zero bytes that the value must drop.

Tables:
- s_mulCases      a, b, a * b            (Mul; a == b cases also exercise Square)
- s_shiftCases    a, bits, a << bits, a >> bits
- s_divCases      a, b, a // b, a % b
- s_powModCases   base, exponent, modulus, base ** exponent % modulus
- s_randomCases   bits, seed words before, value, seed words after

Operands are random 512- and 2048-bit values, values built from "awkward"
words (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF), powers of two and their
neighbours, one-word divisors, divisors at both ends of normalisation (top
word 1 and top word 0x80000000 or above), numerators built to need the largest
quotient digits, dividends smaller than the divisor, prime and RSA-style odd
moduli with exponent 65537 and random 512-bit exponents, and even moduli.

The random-number table follows the generator of CBigNum::Random written out
here a second time from its description: seed word i, mixed with
RANDOM_SEED_MIX during the first pass; two steps of
x = (x * 48271 + x // 44488) mod 2^31 with the product taken mod 2^32; the
low 16 bits of each step make one result word; then the seed is rotated.

Usage: gen_bignum_vectors.py [--check] [output path]
The output defaults to base/services/bignum_vectors.inc of this source tree.
With --check the file is compared instead of written; exit code 1 when it
differs.
"""
import os
import random
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "base", "services",
                      "bignum_vectors.inc")

AWKWARD_WORDS = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]

rng = random.Random(0x5EED1140)


def rand_bits(bits):
    """A random value of exactly `bits` bits (top bit set)."""
    if bits == 0:
        return 0
    return rng.getrandbits(bits) | (1 << (bits - 1))


def awkward(words):
    """A value whose words are drawn from the awkward set and random words;
    the top word is non-zero."""
    value = 0
    for i in range(words):
        w = rng.choice(AWKWARD_WORDS + [rng.getrandbits(32)])
        if i == words - 1 and w == 0:
            w = rng.choice([1, 0x80000000, 0xFFFFFFFF])
        value |= w << (32 * i)
    return value


def rand_prime(bits):
    while True:
        p = rand_bits(bits) | 1
        if genlib.is_probable_prime(p, rng, 24):
            return p


def hexstr(value, pad_bytes=0):
    """Big-endian hex with an even number of digits ("" for 0), preceded by
    pad_bytes zero bytes."""
    h = "%x" % value if value else ""
    if len(h) % 2:
        h = "0" + h
    return "00" * pad_bytes + h


def maybe_pad(value):
    """Hex of value, a third of the time with 1 to 5 high zero bytes."""
    return hexstr(value, rng.choice([0, 0, 0, 1, 2, 3, 4, 5]))


def mul_cases():
    cases = []
    pairs = [(0, 0), (0, rand_bits(512)), (1, rand_bits(2048)), (0xFFFFFFFF, 0xFFFFFFFF),
             ((1 << 512) - 1, (1 << 512) - 1), ((1 << 2048) - 1, (1 << 2048) - 1),
             ((1 << 2047), (1 << 511)), ((1 << 64) + 1, (1 << 64) - 1)]
    for _ in range(8):
        pairs.append((rand_bits(512), rand_bits(512)))
    for _ in range(6):
        pairs.append((rand_bits(2048), rand_bits(2048)))
    for _ in range(4):
        pairs.append((rand_bits(2048), rand_bits(512)))
    for _ in range(8):
        pairs.append((awkward(rng.randint(1, 20)), awkward(rng.randint(1, 20))))
    # Squares: the cross products counted twice.
    for v in [rand_bits(512), rand_bits(2048), (1 << 1024) - 1, awkward(17), awkward(3),
              0xFFFFFFFF, 1]:
        pairs.append((v, v))
    for a, b in pairs:
        cases.append((maybe_pad(a), maybe_pad(b), hexstr(a * b)))
    return cases


def shift_cases():
    cases = []
    values = [0, 1, 0xFFFFFFFF, 1 << 31, (1 << 512) - 1, rand_bits(512), rand_bits(2048),
              awkward(9), awkward(2), 0x80000000 << 96]
    for v in values:
        for bits in sorted({0, 1, 31, rng.randint(2, 30)}):
            cases.append((maybe_pad(v), bits, hexstr(v << bits), hexstr(v >> bits)))
    return cases


def div_cases():
    pairs = []
    # Random operands of the network's sizes.
    for _ in range(6):
        pairs.append((rand_bits(1024), rand_bits(512)))
    for _ in range(4):
        pairs.append((rand_bits(4096), rand_bits(2048)))
    pairs.append((rand_bits(2048), rand_bits(2047)))
    pairs.append((rand_bits(512), rand_bits(512)))
    # Dividend smaller than the divisor, equal, and one above.
    b = rand_bits(512)
    pairs += [(b - 1, b), (b, b), (b + 1, b), (rand_bits(480), b), (0, b), (1, b)]
    # One-word divisors.
    for d in [1, 2, 3, 10, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, rng.getrandbits(32) | 1]:
        pairs.append((rand_bits(512), d))
    pairs.append((0xFFFFFFFF, 0xFFFFFFFF))
    pairs.append(((1 << 64) - 1, 0xFFFFFFFF))
    # Divisors at both ends of normalisation: top word 1 (shift 31), top word
    # 0x80000000 (no shift) and 0xFFFFFFFF (the estimate divides by 2^32).
    for top in [1, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF]:
        low = rng.getrandbits(32 * 7)
        d = (top << (32 * 7)) | low
        pairs.append((rand_bits(1024), d))
        pairs.append((awkward(20), d))
    # Quotient digits of all ones and remainders of divisor - 1: the largest
    # corrections after the estimate.
    for words in [1, 2, 5, 16]:
        for top in [0x80000000, 0xFFFFFFFF, 1]:
            d = (top << (32 * (words - 1))) | (rng.getrandbits(32 * (words - 1)) if words > 1 else 0)
            q = (1 << (32 * rng.randint(1, 6))) - 1
            pairs.append((d * q + d - 1, d))
            pairs.append((d * q, d))
    # Powers of two and their neighbours.
    for k, j in [(512, 256), (2048, 512), (1024, 1023), (96, 64), (64, 32)]:
        for a in [1 << k, (1 << k) - 1, (1 << k) + 1]:
            for b in [1 << j, (1 << j) - 1, (1 << j) + 1]:
                pairs.append((a, b))
    # All-ones words and awkward words in both operands.
    pairs.append(((1 << 2048) - 1, (1 << 512) - 1))
    pairs.append(((1 << 2048) - 1, (1 << 1024) + 1))
    for _ in range(16):
        nb = rng.randint(1, 12)
        na = rng.randint(nb, 24)
        pairs.append((awkward(na), awkward(nb)))
    cases = []
    for a, b in pairs:
        cases.append((maybe_pad(a), maybe_pad(b), hexstr(a // b), hexstr(a % b)))
    return cases


def powmod_cases():
    triples = []
    # The key agreement: a 512-bit prime, generator and server values, random
    # 512-bit exponents.
    p512 = rand_prime(512)
    for g in [2, 5, rng.randrange(2, p512)]:
        triples.append((g, rand_bits(512), p512))
    for _ in range(5):
        triples.append((rng.randrange(2, p512), rng.getrandbits(512), p512))
    # The login encryption: a 2048-bit product of two primes, exponent 65537.
    n2048 = rand_prime(1024) * rand_prime(1024)
    while n2048.bit_length() != 2048:
        n2048 = rand_prime(1024) * rand_prime(1024)
    for _ in range(6):
        triples.append((rng.randrange(2, n2048), 65537, n2048))
    triples.append((rng.randrange(2, n2048), rand_bits(512), n2048))
    triples.append((rng.randrange(2, n2048), rand_bits(2048), n2048))
    # Edge bases, exponents and moduli.
    for base in [0, 1, 2, p512 - 1, p512, p512 + 1, 2 * p512 + 5, rand_bits(2048),
                 (1 << 512) - 1]:
        triples.append((base, 65537, p512))
    for e in [0, 1, 2, 3, 4, 0xFFFFFFFF, 1 << 32, (1 << 64) - 1, (1 << 511)]:
        triples.append((rng.randrange(2, p512), e, p512))
    triples.append((0, 0, p512))
    for m in [1, 2, 3, 4, 6, 0xFFFFFFFF, 0x80000000, (1 << 32) + 1, 1 << 32, 1 << 64,
              (1 << 64) - 1, (1 << 512) - 1, 1 << 511, 1 << 512, (1 << 2048) - 1,
              (1 << 32 * 15) | 1, (1 << 32 * 15), (1 << 32 * 16) - (1 << 32 * 15) + 7]:
        triples.append((rand_bits(600), rand_bits(rng.choice([17, 64, 512])), m))
        triples.append((rand_bits(64), 0, m))
    # Composite moduli whose every prime factor divides the base: some power
    # is a non-zero multiple of the modulus before its last reduction.
    for base, e, m in [(15, 100, 3 ** 40 * 5 ** 20), (21, 400, 3 ** 300), (3, 65537, 3 ** 1292),
                       (3 ** 200, 2, 3 ** 400), (6, 700, 2 ** 100 * 3 ** 200),
                       (10, 65537, 2 ** 1000 * 5 ** 400)]:
        triples.append((base, e, m))
    # Even moduli of the network's sizes (the path without Montgomery form).
    for bits, ebits in [(512, 512), (2048, 17), (1024, 100), (2048, 256)]:
        m = rand_bits(bits) & ~1
        triples.append((rng.randrange(0, m), rand_bits(ebits), m))
    # Awkward words everywhere, odd and even.
    for _ in range(16):
        m = awkward(rng.randint(1, 10))
        if m < 2:
            m = 0xFFFFFFFF
        triples.append((awkward(rng.randint(1, 12)), awkward(rng.randint(1, 6)), m))
    # Odd moduli of an odd number of words: the 64-bit build works on pairs
    # of words, the top one padded.
    for words in [3, 5, 17, 63]:
        m = rand_bits(32 * words) | 1
        triples.append((rand_bits(32 * words + 40), rand_bits(300), m))
        triples.append((m - 1, (1 << 64) - 1, m))
    cases = []
    for base, e, m in triples:
        cases.append((maybe_pad(base), maybe_pad(e), maybe_pad(m), hexstr(pow(base, e, m))))
    return cases


def random_reference(bits, seed):
    """CBigNum::Random: returns (value, new seed words)."""
    n = (bits + 31) // 32
    if n == 0:
        return 0, list(seed)
    value, seed, i = genlib.bignum_random(bits, seed)
    if i:
        seed = seed[i:] + seed[:i]
    return value, seed


def words_str(words):
    return " ".join("%08x" % w for w in words)


def random_cases():
    cases = []
    seeds = [
        [rng.getrandbits(32) for _ in range(5)],   # the network's 20-byte seed
        [rng.getrandbits(32) for _ in range(5)],
        [0, 0, 0, 0, 0],
        [rng.getrandbits(32)],
        [rng.getrandbits(32) for _ in range(16)],
        [rng.getrandbits(32) for _ in range(17)],
        [0xFFFFFFFF, 0x80000000, 0x7FFFFFFF],
        [],
    ]
    for seed in seeds:
        for bits in [512, 33, 32, 1, 0, 100, 2048]:
            value, after = random_reference(bits, seed)
            cases.append((bits, words_str(seed), hexstr(value), words_str(after)))
    # Two calls in a row continue from the rotated seed.
    seed = seeds[0]
    v1, s1 = random_reference(512, seed)
    v2, s2 = random_reference(512, s1)
    cases.append((512, words_str(s1), hexstr(v2), words_str(s2)))
    return cases


def render():
    lines = [
        "// Generated by tools/refs/gen_bignum_vectors.py; do not edit. Run the script to rebuild.",
        "//",
        "// Known answers for base/services/bignum_test.cpp, computed with Python's",
        "// integers. Hex strings are big-endian; extra leading \"00\" pairs stand for",
        "// high zero bytes of the little-endian byte form.",
        "",
    ]

    def table(decl, rows):
        lines.append(decl + " = {")
        for row in rows:
            fields = []
            for f in row:
                fields.append(str(f) if isinstance(f, int) else '"%s"' % f)
            lines.append("    {" + ", ".join(fields) + "},")
        lines.append("};")
        lines.append("")

    table("const BigNumMulCase s_mulCases[]", mul_cases())
    table("const BigNumShiftCase s_shiftCases[]", shift_cases())
    table("const BigNumDivCase s_divCases[]", div_cases())
    table("const BigNumPowModCase s_powModCases[]", powmod_cases())
    table("const BigNumRandomCase s_randomCases[]", random_cases())
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    path = args[0] if args else OUTPUT
    text = render()
    return genlib.emit(path, text, check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
