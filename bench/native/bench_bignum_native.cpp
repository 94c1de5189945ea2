// Modular exponentiation beside GMP's mpz_powm (Debian libgmp-dev), both
// compiled for the host: the key agreement's 512-bit modulus and exponent,
// the login encryption's 2048-bit modulus with exponent 65537, a full
// 2048-bit exponent and a 512-bit even modulus. Results are compared.
#include <gmp.h>

#include <cstdint>
#include <vector>

#include "base/services/bignum.h"
#include "bench/bench.h"
#include "bench/bench_bignum.h"

namespace {

using Bytes = BenchBytes;

// Order -1 with size 1 makes mpz_import read the least significant byte first, so {0x01, 0x00,
// 0x01} becomes 65537.
void Import(mpz_t out, const Bytes& littleEndian) {
    mpz_import(out, littleEndian.size(), -1, 1, 0, 0, littleEndian.data());
}

Bytes Export(const mpz_t value) {
    // The bit count is rounded up to whole bytes with one to spare: 65537 has 17 bits, which gives
    // 3 bytes plus 1. The count from mpz_export then trims the vector, and a value of zero leaves
    // it empty.
    Bytes out((mpz_sizeinbase(value, 2) + 7) / 8 + 1);
    size_t count = 0;
    mpz_export(out.data(), &count, -1, 1, 0, 0, value);
    out.resize(count);
    return out;
}

void RunPowMod(const char* what, unsigned modulusBits, unsigned exponentBits, bool odd,
               uint32_t seed) {
    uint32_t state = seed;
    const Bytes m = BenchMakeValue(modulusBits, odd, &state);
    const Bytes b = BenchMakeValue(modulusBits - 1, false, &state);
    // The 17 selects the fixed exponent 0x010001, which is 17 bits long, and draws nothing from
    // the generator state.
    const Bytes e = exponentBits == 17 ? Bytes{0x01, 0x00, 0x01}
                                       : BenchMakeValue(exponentBits, true, &state);
    CBigNum bn((unsigned)b.size(), b.data()), en((unsigned)e.size(), e.data());
    CBigNum mn((unsigned)m.size(), m.data()), r;
    mpz_t gb, ge, gm, gr;
    mpz_inits(gb, ge, gm, gr, nullptr);
    Import(gb, b);
    Import(ge, e);
    Import(gm, m);
    // The operands are converted before this call, so the two timed lambdas hold only the
    // exponentiation. They leave their results in r and gr for the check, which compares bytes and
    // length.
    BenchCompare(what, "GMP mpz_powm", BenchRate("ops/s", 1),
                 [&] {
                     r.PowMod(bn, en, mn);
                     BenchKeep(r);
                 },
                 [&] {
                     mpz_powm(gr, gb, ge, gm);
                     BenchKeep(gr);
                 },
                 [&] { return BenchExport(r) == Export(gr); }, 0.1);
    mpz_clears(gb, ge, gm, gr, nullptr);
}

}  // namespace

BENCH(BigNumPowModNative) {
    RunPowMod("CBigNum 512-bit, 512-bit exp", 512, 512, true, 1);
    RunPowMod("CBigNum 2048-bit, exp 65537", 2048, 17, true, 2);
    RunPowMod("CBigNum 2048-bit, 2048-bit exp", 2048, 2048, true, 3);
    // Plain Montgomery reduction needs an odd modulus, so this row covers a case that the odd ones
    // do not.
    RunPowMod("CBigNum 512-bit even, 512-bit exp", 512, 512, false, 4);
}
