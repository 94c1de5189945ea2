// Modular exponentiations per second at the network's sizes: the key
// agreement (512-bit modulus, 512-bit exponent) and the login encryption
// (2048-bit modulus, exponent 65537), plus a full 2048-bit exponent and an even
// modulus. When the build found libgcrypt, its gcry_mpi_powm runs on the same
// operands beside each figure, and the results are compared.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/services/bignum.h"
#include "bench/bench.h"
#include "bench/bench_bignum.h"
#include "bench/bench_gcrypt.h"

#if VH_BENCH_GCRYPT
#include <gcrypt.h>
#endif

namespace {

using Bytes = BenchBytes;

#if VH_BENCH_GCRYPT
// GCRYMPI_FMT_USG reads an unsigned number with its highest byte first, so the little-endian
// operand is reversed before the scan. The scan allocates the value; the caller gives it back with
// gcry_mpi_release.
gcry_mpi_t GcryptValue(const Bytes& littleEndian) {
    Bytes bigEndian(littleEndian.rbegin(), littleEndian.rend());
    gcry_mpi_t value = nullptr;
    gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bigEndian.data(), bigEndian.size(), nullptr);
    return value;
}

// The reverse of GcryptValue. Zero bytes at the top are stripped just as BenchExport strips them,
// so equal numbers compare equal as byte vectors whatever width each library stores; zero becomes
// an empty vector.
Bytes GcryptExport(gcry_mpi_t value) {
    unsigned char* buffer = nullptr;
    size_t length = 0;
    gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, value);
    Bytes out(buffer, buffer + length);
    // gcry_mpi_aprint allocated the buffer with libgcrypt's own allocator, so it goes back through
    // gcry_free, once its bytes have been copied.
    gcry_free(buffer);
    Bytes littleEndian(out.rbegin(), out.rend());
    while (!littleEndian.empty() && !littleEndian.back())
        littleEndian.pop_back();
    return littleEndian;
}
#endif

void RunPowMod(const char* what, const char* gcryptWhat, unsigned modulusBits,
               unsigned exponentBits, bool oddModulus, uint32_t seed) {
    uint32_t state = seed;
    // The operands are drawn one after another from a single state, so a seed gives the same
    // numbers on each run; changing the order of the draws changes them.
    const Bytes m = BenchMakeValue(modulusBits, oddModulus, &state);
    // One bit shorter than the modulus, so the base is below it: with 512 bits, m is at least
    // 2^511 and b is less than 2^511.
    const Bytes b = BenchMakeValue(modulusBits - 1, false, &state);
    // A width of 17 selects the fixed exponent 65537, whose little-endian bytes are 01 00 01
    // (65536 + 1). Other widths draw an odd exponent with its top bit set.
    const Bytes e = exponentBits == 17 ? Bytes{0x01, 0x00, 0x01}
                                       : BenchMakeValue(exponentBits, true, &state);
    CBigNum bn((unsigned)b.size(), b.data());
    CBigNum en((unsigned)e.size(), e.data());
    CBigNum mn((unsigned)m.size(), m.data());
    CBigNum r;
    auto ours = [&] {
        r.PowMod(bn, en, mn);
        BenchKeep(r);
    };

#if VH_BENCH_GCRYPT
    if (!BenchGcryptReady())
        return;
    gcry_mpi_t gb = GcryptValue(b), ge = GcryptValue(e), gm = GcryptValue(m);
    // The result is smaller than the modulus, so modulusBits is enough room for it.
    gcry_mpi_t gr = gcry_mpi_new(modulusBits);
    auto reference = [&] {
        gcry_mpi_powm(gr, gb, ge, gm);
        BenchKeep(gr);
    };
    BenchCompare(what, gcryptWhat, BenchRate("ops/s", 1), ours, reference,
                 [&] { return GcryptExport(gr) == BenchExport(r); }, 0.1);
    gcry_mpi_release(gb);
    gcry_mpi_release(ge);
    gcry_mpi_release(gm);
    gcry_mpi_release(gr);
#else
    (void)gcryptWhat;
    BenchReport(what, 1 / BenchTime(ours, 0.5), "ops/s");
#endif
}

}  // namespace

BENCH(BigNumPowMod) {
#if !VH_BENCH_GCRYPT
    printf("(built without libgcrypt: no comparison)\n");
#endif
    RunPowMod("CBigNum 512-bit, 512-bit exp", "libgcrypt 512-bit, 512-bit exp", 512, 512, true,
              1);
    RunPowMod("CBigNum 2048-bit, exp 65537", "libgcrypt 2048-bit, exp 65537", 2048, 17, true, 2);
    RunPowMod("CBigNum 2048-bit, 2048-bit exp", "libgcrypt 2048-bit, 2048-bit exp", 2048, 2048,
              true, 3);
    // Montgomery reduction needs an odd modulus, so an even one can take a different path and is
    // measured separately.
    RunPowMod("CBigNum 512-bit even, 512-bit exp", "libgcrypt 512-bit even, 512-bit exp", 512,
              512, false, 4);
}
