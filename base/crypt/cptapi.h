// Digests and stream cipher keys.
//
// Three algorithms behind one numbering: CRYPT_SHA1 and CRYPT_SHA256 hash
// (FIPS 180), CRYPT_RC4 is the stream cipher, whose keys live behind
// HCryptKey handles. Passing an algorithm number that the called operation
// does not serve fails "No valid case for switch variable 'algorithm'".
//
// Digest byte order, binding for every caller:
//   - SHA-1 writes its five state words as 32-bit words in machine
//     (little-endian) order: the 20 bytes are the standard SHA-1 digest with
//     the bytes of each 4-byte group reversed. A caller that needs the
//     standard byte string reverses each group.
//   - SHA-256 writes the standard 32-byte digest.
//
// Nothing here holds shared state: any thread may hash. One key keeps its own
// keystream position, so a key must not be processed by two threads at once.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

enum : unsigned {
    CRYPT_SHA1   = 0,
    CRYPT_SHA256 = 1,
    CRYPT_RC4    = 2,
};

constexpr unsigned CRYPT_SHA1_DIGEST_BYTES   = 20;
constexpr unsigned CRYPT_SHA256_DIGEST_BYTES = 32;
constexpr unsigned CRYPT_DERIVED_KEY_BYTES   = 20;

// The handle of a stream cipher key. Close it with HandleClose (base/rtl/handle.h);
// the key dies with its last handle.
HANDLE_DECLARE(HCryptKey);
constexpr uint32_t CRYPT_KEY_ACCESS = HANDLE_KEY("cryp");

// Hashes `bytes` bytes of data (null allowed only when bytes is 0) into
// digest: 20 bytes for CRYPT_SHA1, 32 for CRYPT_SHA256.
void CryptHash(unsigned algorithm, void* digest, unsigned bytes, const void* data);

// Hashes count buffers, in order, as one message into digest.
void CryptHashMulti(unsigned algorithm, void* digest, unsigned count, const unsigned bytes[],
                    const void* const data[]);

// A new CRYPT_RC4 key from `bytes` (at least 1) key bytes; the handle holds
// the key's one reference.
HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data);

// Sets out to `bytes` elements: data XOR the key's next keystream bytes. The
// keystream continues across calls, so enciphering and deciphering are the
// same operation and several calls equal one over the joined data. data may
// be null only when bytes is 0, and must not lie in out's storage.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* out, unsigned bytes, const void* data);

// Sets out to the CRYPT_DERIVED_KEY_BYTES-byte CRYPT_RC4 key derived from
// `bytes` (at least 1) bytes of key material. The second argument is
// ignored; callers pass 0. The derivation's fixed constants are in
// base/crypt/cptderive.h; data enciphered with derived keys depends on them.
void CryptKeyDerive(unsigned algorithm, unsigned ignored, unsigned bytes, const void* data,
                    TArray<uint8_t>* out);
