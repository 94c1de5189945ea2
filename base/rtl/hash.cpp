#include "base/rtl/hash.h"

#include "base/rtl/hashrandom.h"

namespace {

// The start value is shared with the string hashes.
const uint32_t HASH_START = HASH_BYTES_START;

inline uint32_t HashByte(uint32_t h, uint8_t b) {
    return h + (s_hashRandom[h >> 24] ^ s_hashRandom[b] ^ (h >> 6));
}

}  // namespace

uint32_t HashKey32(uint32_t key) {
    uint32_t h = HASH_START;
    for (unsigned i = 0; i < 4; ++i)
        h = HashByte(h, (uint8_t)(key >> (8 * i)));
    return h;
}

uint32_t HashBytes(uint32_t h, const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < bytes; ++i)
        h = HashByte(h, cursor[i]);
    return h;
}

uint32_t HashCompute8(const void* key) {
    const uint8_t* bytes = static_cast<const uint8_t*>(key);
    uint32_t h = HASH_START;
    for (unsigned i = 0; i < 8; ++i)
        h = HashByte(h, bytes[i]);
    return h;
}
