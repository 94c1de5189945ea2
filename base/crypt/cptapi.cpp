/*
 * Serves hashing, RC4 keying and key derivation by algorithm number, and ends in an assertion for
 * a number the called operation does not handle. Both digest calls share one path that feeds the
 * buffers in order through init, update and final. A stream key is wrapped in a handle at
 * creation, and processing fetches the object back with the same access key. Derivation folds the
 * material into 20 bytes and mixes them in place.
 */
#include "base/crypt/cptapi.h"

#include "base/crypt/cptderive.h"
#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/os/oserr.h"

namespace {

// The caller passes its own __LINE__, so the report points at the switch that failed rather than
// here. Being noreturn, it also lets CryptKeyCreate end in its default case without a return
// value.
[[noreturn]] void BadAlgorithm(int line) {
    ErrReportAssertion("No valid case for switch variable 'algorithm'", __FILE__, line);
}

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t Rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadLittleEndian(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void StoreLittleEndian(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

}  // namespace

void CryptHash(unsigned algorithm, void* digest, unsigned bytes, const void* data) {
    CryptHashMulti(algorithm, digest, 1, &bytes, &data);
}

void CryptHashMulti(unsigned algorithm, void* digest, unsigned count, const unsigned bytes[],
                    const void* const data[]) {
    ASSERT(digest);
    // With count 0 both arrays may be null, and the result is the digest of the empty message.
    ASSERT(!count || (bytes && data));
    switch (algorithm) {
    case CRYPT_SHA1: {
        ShsInfo shsInfo;
        ShsInit(&shsInfo, digest);
        for (unsigned i = 0; i < count; ++i)
            ShsUpdate(&shsInfo, digest, data[i], bytes[i]);
        ShsFinal(&shsInfo, digest);
        break;
    }
    case CRYPT_SHA256: {
        Sha256Info info;
        Sha256Init(&info);
        for (unsigned i = 0; i < count; ++i)
            Sha256Update(&info, data[i], bytes[i]);
        Sha256Final(&info, digest);
        break;
    }
    default:
        BadAlgorithm(__LINE__);
    }
}

HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data) {
    switch (algorithm) {
    case CRYPT_RC4: {
        auto* key = new CCryptRc4(bytes, static_cast<const uint8_t*>(data));
        return HandleCreate<HCryptKey>(key, "HCryptKey", CRYPT_KEY_ACCESS);
    }
    default:
        BadAlgorithm(__LINE__);
    }
}

void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* out, unsigned bytes, const void* data) {
    ASSERT(key);
    // Only HCryptKey handles carry this access key, and each holds a CCryptRc4.
    auto* rc4 = static_cast<CCryptRc4*>(HandleGetObject(key, CRYPT_KEY_ACCESS));
    rc4->Process(0, out, bytes, static_cast<const uint8_t*>(data));
}

void CryptKeyDerive(unsigned algorithm, unsigned, unsigned bytes, const void* data,
                    TArray<uint8_t>* out) {
    switch (algorithm) {
    case CRYPT_RC4:
        break;
    default:
        BadAlgorithm(__LINE__);
    }
    // A zero has to be stopped before the fold, which divides by bytes in k % bytes.
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(out);
    const uint8_t* in = static_cast<const uint8_t*>(data);

    // Fold the material into 20 bytes: repeat it to fill them, then XOR in
    // whatever lies beyond the first 20.
    out->SetCount(CRYPT_DERIVED_KEY_BYTES, CRYPT_DERIVED_KEY_BYTES);
    uint8_t* key = out->Ptr();
    // With 8 bytes of material, key[8] and key[16] both repeat in[0]; with 47, in[20] and in[40]
    // are both XORed into key[0].
    for (unsigned k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k)
        key[k] = in[k % bytes];
    for (unsigned k = CRYPT_DERIVED_KEY_BYTES; k < bytes; ++k)
        key[k % CRYPT_DERIVED_KEY_BYTES] ^= in[k];

    // Mix once, so that short material does not show through as repeats.
    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i)
        w[i] = LoadLittleEndian(key + 4 * i);
    const uint32_t a = w[0] + CRYPT_DERIVE_K1;
    const uint32_t b = w[1] + CRYPT_DERIVE_K2 + Rotl(a, 5);
    const uint32_t c = w[2] + Rotl(b, 5) + (~(a & CRYPT_DERIVE_M1) & CRYPT_DERIVE_M2) + CRYPT_DERIVE_K3;
    const uint32_t a2 = Rotl(a, 30);
    const uint32_t b2 = Rotl(b, 30);
    const uint32_t d = w[3] + Rotl(c, 5) + (((a2 ^ CRYPT_DERIVE_M3) & b) ^ CRYPT_DERIVE_M3) + CRYPT_DERIVE_K4;
    // Where a bit of c is 1 the last choice takes b2's bit, elsewhere a2's. w[0] must still hold
    // its folded value here, so the words are overwritten only once e is known.
    const uint32_t e = w[0] + w[4] + Rotl(d, 5) + (((a2 ^ b2) & c) ^ a2) + CRYPT_DERIVE_K5;
    w[0] = e;
    w[1] += d;
    w[2] += Rotl(c, 30);
    w[3] += b2;
    w[4] += a2;
    for (unsigned i = 0; i < 5; ++i)
        StoreLittleEndian(key + 4 * i, w[i]);
}
