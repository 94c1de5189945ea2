// Digest and stream cipher throughput in MB/s over a 1 MiB buffer: SHA-1,
// SHA-256 and RC4. When the build found libgcrypt, its implementations run on
// the same data beside each figure, and the results are compared. With
// --portable both sides run their plain code, without processor-specific paths.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/crypt/cptapi.h"
#include "bench/bench.h"
#include "bench/bench_gcrypt.h"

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

const BenchUnit RATE = BenchRate("MB/s", BYTES / 1e6);

void RunHash(unsigned algorithm, const char* what, const char* gcryptWhat, int gcryptAlgo) {
    const std::vector<uint8_t> data = MakeData();
    uint8_t digest[32];
    auto ours = [&] {
        CryptHash(algorithm, digest, BYTES, data.data());
        BenchKeep(digest);
    };
#if VH_BENCH_GCRYPT
    if (!BenchGcryptReady())
        return;
    const unsigned digestBytes =
        algorithm == CRYPT_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES;
    uint8_t theirs[32];
    auto reference = [&] {
        gcry_md_hash_buffer(gcryptAlgo, theirs, data.data(), BYTES);
        BenchKeep(theirs);
    };
    auto same = [&] {
        // SHA-1 words come in machine order: each 4-byte group reversed.
        uint8_t standard[32];
        for (unsigned i = 0; i < digestBytes; ++i)
            standard[i] = algorithm == CRYPT_SHA1 ? digest[(i & ~3u) + 3 - (i & 3)] : digest[i];
        return !memcmp(standard, theirs, digestBytes);
    };
    BenchCompare(what, gcryptWhat, RATE, ours, reference, same);
#else
    (void)gcryptWhat;
    (void)gcryptAlgo;
    BenchReport(what, RATE.work / BenchTime(ours, 0.5), "MB/s");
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
    auto ours = [&] {
        CryptKeyProcess(key, &out, BYTES, data.data());
        BenchKeep(out);
    };
#if VH_BENCH_GCRYPT
    if (!BenchGcryptReady()) {
        HandleClose(key);
        return;
    }
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0) ||
        gcry_cipher_setkey(cipher, keyBytes, sizeof(keyBytes))) {
        printf("libgcrypt has no RC4\n");
        HandleClose(key);
        return;
    }
    std::vector<uint8_t> theirs(BYTES);
    auto reference = [&] {
        gcry_cipher_encrypt(cipher, theirs.data(), BYTES, data.data(), BYTES);
        BenchKeep(theirs);
    };
    // Both keystreams have run the same number of bytes only by chance, so
    // the check starts both afresh over the same data.
    auto same = [&] {
        HCryptKey fresh = CryptKeyCreate(CRYPT_RC4, sizeof(keyBytes), keyBytes);
        CryptKeyProcess(fresh, &out, BYTES, data.data());
        HandleClose(fresh);
        gcry_cipher_hd_t check = nullptr;
        gcry_cipher_open(&check, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0);
        gcry_cipher_setkey(check, keyBytes, sizeof(keyBytes));
        gcry_cipher_encrypt(check, theirs.data(), BYTES, data.data(), BYTES);
        gcry_cipher_close(check);
        return !memcmp(out.Ptr(), theirs.data(), BYTES);
    };
    BenchCompare("RC4 CryptKeyProcess", "RC4 libgcrypt", RATE, ours, reference, same);
    gcry_cipher_close(cipher);
#else
    BenchReport("RC4 CryptKeyProcess", RATE.work / BenchTime(ours, 0.5), "MB/s");
#endif
    HandleClose(key);
}
