// Internal to the purchase-data encryption: the block layout before masking,
// and the seed source a test can replace.
#pragma once

#include <cstdint>

// Fills em (QLO_BLOCK_BYTES) with the encoded message before masking: em[0]
// = 0, em[1..20] = 0 (the seed's place), em[21..40] = SHA-1 of the empty
// label, zeros, 0x01, then the mLen bytes of m ending at the last byte.
// mLen must not exceed QLO_MAX_MESSAGE_BYTES.
void IQloBuildBlock(uint8_t* em, const uint8_t* m, unsigned mLen);

struct QloTestHooks {
    // Fills the 20-byte OAEP seed (the real source is GmRandomBytes).
    void (*seed)(uint8_t* seed, unsigned bytes);
};

// Installs hooks (copied), or restores the real source with null. Call while
// no other thread encrypts.
void QloSetTestHooks(const QloTestHooks* hooks);
