// SHA-1 and SHA-256 (FIPS 180), the digests behind CryptHash.
//
// A context lives on the caller's stack for one message: Init, Update with
// each piece, Final. Contexts are not shared between threads.
#pragma once

#include <cstdint>

// SHA-1 context. The digest state is not part of it: it is the caller's
// 20-byte digest, five 32-bit words in machine order, updated in place by
// every block.
struct ShsInfo {
    uint32_t countLo;   // message length in bits, low word
    uint32_t countHi;   // message length in bits, high word
    uint8_t data[64];   // the block being filled
};
static_assert(sizeof(ShsInfo) == 72);

// Sets the digest to SHA-1's initial words and the length to 0.
void ShsInit(ShsInfo* shsInfo, void* digest);
// Hashes bytes bytes of buffer (null only when bytes is 0).
void ShsUpdate(ShsInfo* shsInfo, void* digest, const void* buffer, unsigned bytes);
// Pads and hashes the last block(s); digest then holds the result.
void ShsFinal(ShsInfo* shsInfo, void* digest);

// SHA-256 context.
struct Sha256Info {
    uint32_t countLo;    // message length in bits, low word
    uint32_t countHi;    // message length in bits, high word
    uint32_t pending;    // bytes waiting in block (0..63)
    uint32_t state[8];
    uint8_t block[64];
};
static_assert(sizeof(Sha256Info) == 108);

void Sha256Init(Sha256Info* info);
// Hashes bytes bytes of buffer (null only when bytes is 0).
void Sha256Update(Sha256Info* info, const void* buffer, unsigned bytes);
// Writes the standard 32-byte digest.
void Sha256Final(Sha256Info* info, void* digest);
