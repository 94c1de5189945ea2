// Digest and stream cipher throughput in MB/s over a 1 MiB buffer: SHA-1,
// SHA-256 and RC4. When the build found libgcrypt, its implementations run on
// the same data beside each figure, and the results are compared.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/crypt/cptapi.h"
#include "bench/bench.h"

#if VH_BENCH_GCRYPT
#include <gcrypt.h>
#endif

namespace {

constexpr unsigned BYTES = 1 << 20;

std::vector<uint8_t> MakeData() {
    std::vector<uint8_t> data(BYTES);
    uint32_t state = 0x1234567;
    for (uint8_t& b : data) {
        state = state * 1664525 + 1013904223;
        b = (uint8_t)(state >> 24);
    }
    return data;
}

void ReportRate(const char* what, double seconds) {
    BenchReport(what, BYTES / seconds / 1e6, "MB/s");
}

#if VH_BENCH_GCRYPT
bool GcryptReady() {
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}
#endif

void RunHash(unsigned algorithm, const char* what, const char* gcryptWhat, int gcryptAlgo) {
    const std::vector<uint8_t> data = MakeData();
    uint8_t digest[32];
    const unsigned digestBytes =
        algorithm == CRYPT_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES;
    const double seconds = BenchTime([&] {
        CryptHash(algorithm, digest, BYTES, data.data());
        BenchKeep(digest);
    }, 0.5);
    ReportRate(what, seconds);

#if VH_BENCH_GCRYPT
    if (!GcryptReady()) {
        printf("libgcrypt did not initialise\n");
        return;
    }
    uint8_t theirs[32];
    const double gSeconds = BenchTime([&] {
        gcry_md_hash_buffer(gcryptAlgo, theirs, data.data(), BYTES);
        BenchKeep(theirs);
    }, 0.5);
    ReportRate(gcryptWhat, gSeconds);
    BenchReport("  ours / libgcrypt", gSeconds / seconds, "x");
    // SHA-1 words come in machine order: each 4-byte group reversed.
    uint8_t standard[32];
    for (unsigned i = 0; i < digestBytes; ++i)
        standard[i] = algorithm == CRYPT_SHA1 ? digest[(i & ~3u) + 3 - (i & 3)] : digest[i];
    if (memcmp(standard, theirs, digestBytes))
        printf("MISMATCH: %s and libgcrypt disagree\n", what);
#else
    (void)gcryptWhat;
    (void)gcryptAlgo;
    (void)digestBytes;
#endif
}

}  // namespace

BENCH(crypt_sha1) {
#if VH_BENCH_GCRYPT
    RunHash(CRYPT_SHA1, "SHA-1 CryptHash", "SHA-1 libgcrypt", GCRY_MD_SHA1);
#else
    RunHash(CRYPT_SHA1, "SHA-1 CryptHash", nullptr, 0);
#endif
}

BENCH(crypt_sha256) {
#if VH_BENCH_GCRYPT
    RunHash(CRYPT_SHA256, "SHA-256 CryptHash", "SHA-256 libgcrypt", GCRY_MD_SHA256);
#else
    RunHash(CRYPT_SHA256, "SHA-256 CryptHash", nullptr, 0);
#endif
}

BENCH(crypt_rc4) {
    const std::vector<uint8_t> data = MakeData();
    const uint8_t keyBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    HCryptKey key = CryptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
    TArray<uint8_t> out;
    const double seconds = BenchTime([&] {
        CryptKeyProcess(key, &out, BYTES, data.data());
        BenchKeep(out);
    }, 0.5);
    HandleClose(key);
    ReportRate("RC4 CryptKeyProcess", seconds);

#if VH_BENCH_GCRYPT
    if (!GcryptReady()) {
        printf("libgcrypt did not initialise\n");
        return;
    }
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0) ||
        gcry_cipher_setkey(cipher, keyBytes, sizeof(keyBytes))) {
        printf("libgcrypt has no RC4\n");
        return;
    }
    std::vector<uint8_t> theirs(BYTES);
    const double gSeconds = BenchTime([&] {
        gcry_cipher_encrypt(cipher, theirs.data(), BYTES, data.data(), BYTES);
        BenchKeep(theirs);
    }, 0.5);
    gcry_cipher_close(cipher);
    ReportRate("RC4 libgcrypt", gSeconds);
    BenchReport("  ours / libgcrypt", gSeconds / seconds, "x");

    // Both from a fresh key over the same data must agree.
    key = CryptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
    CryptKeyProcess(key, &out, BYTES, data.data());
    HandleClose(key);
    gcry_cipher_open(&cipher, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0);
    gcry_cipher_setkey(cipher, keyBytes, sizeof(keyBytes));
    gcry_cipher_encrypt(cipher, theirs.data(), BYTES, data.data(), BYTES);
    gcry_cipher_close(cipher);
    if (memcmp(out.Ptr(), theirs.data(), BYTES))
        printf("MISMATCH: RC4 and libgcrypt disagree\n");
#endif
}
