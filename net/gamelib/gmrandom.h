// The client's cryptographic random bytes: the key-agreement private values
// of the message connections, the seed of the purchase-data encryption and
// the nonces of the password proofs all come from here.
//
// One process-wide pool of 20 bytes, guarded by a lock: each draw mixes the
// caller's buffer, the clocks, two of the exe layer's counters and 20 bytes
// of the system's random source (base/os/osrandom.h) into the pool, hashes
// it with SHA-1 and XORs the digest into the buffer and back into the pool.
// A buffer of more than 20 bytes takes one such round per 20 bytes, so no
// digest is handed out twice. When the system source fails (logged), the
// draw still goes on with the rest. Any thread may call.
#pragma once

#include <cstdint>

// Mixes the current content of bytes bytes at buffer into the pool and
// replaces it with random bytes. bytes must not be 0 ("bytes"), buffer not
// null ("buffer").
void GmRandomBytes(unsigned bytes, void* buffer);

// GmRandomBytes for the 4 bytes at buffer; returns the last word of the
// digest (the 4 bytes are random as well).
uint32_t GmRandomDword(void* buffer);
