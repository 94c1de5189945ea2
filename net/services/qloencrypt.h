// Purchase-data encryption: the payment-card text and its code text travel to
// the auth server in one 256-byte block that only the server can read:
// RSAES-OAEP (PKCS #1 v2) with SHA-1, MGF1-SHA-1 and an empty label, under the
// 2048-bit public key built into the client (e = 65537).
//
// The seed comes from the client's random pool (net/gamelib/gmrandom.h), so
// two encryptions of one text differ. Nothing here logs or keeps the texts:
// the buffers of this module that held them (or the block before
// encryption) are wiped before the call returns; the big-number arithmetic's
// scratch values are freed as they are. The caller wipes its own buffers
// (QloWipe) once the block is built. Any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned QLO_BLOCK_BYTES = 256;   // the modulus length k
constexpr unsigned QLO_HASH_LEN = 20;       // SHA-1
// The longest message: k - 2 * QLO_HASH_LEN - 2 bytes of UTF-8.
constexpr unsigned QLO_MAX_MESSAGE_BYTES = QLO_BLOCK_BYTES - 2 * QLO_HASH_LEN - 2;

// Encrypts first ":" second (the card text, then the code text), encoded as
// UTF-8 one 16-bit unit at a time (1 to 3 bytes each, surrogate halves on
// their own), into dst as QLO_BLOCK_BYTES bytes, most significant first.
// Returns QLO_BLOCK_BYTES; or 0, with a log line that names only the length,
// when the message would exceed QLO_MAX_MESSAGE_BYTES (typed text: refused,
// never asserted), dst then holding zeros. dstBytes below QLO_BLOCK_BYTES is
// fatal ("dstBytes >= outBytes"), as are null pointers.
unsigned QloEncrypt(unsigned dstBytes, uint8_t* dst, const wchar_t* first, const wchar_t* second);

// XORs MGF1-SHA-1(seed) over targetBytes bytes of target.
void QloMaskGen(const uint8_t* seed, unsigned seedBytes, uint8_t* target, unsigned targetBytes);

// Overwrites bytes bytes at data with zeros; the compiler cannot drop it as a
// dead store. For texts such as the card and code once encrypted.
void QloWipe(void* data, size_t bytes);
