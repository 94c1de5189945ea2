#include "base/rtl/hash.h"

#include "base/rtl/hashrandom.h"

namespace {

// The start value is shared with the string hashes.
const uint32_t HASH_START = HASH_BYTES_START;

inline uint32_t HashByte(uint32_t h, uint8_t b) {
    return h + (s_hashRandom[h >> 24] ^ s_hashRandom[b] ^ (h >> 6));
}

// A key hash starts from the fixed start value, so the state after its first
// byte depends on that byte alone: per first byte, that state and the part of
// the second step that depends on it. The first two steps then need no
// load that waits for the one before, which is most of a 4-byte key's time.
struct FirstByteStep {
    uint32_t state;  // HashByte(HASH_START, b)
    uint32_t mix;    // s_hashRandom[state >> 24] ^ (state >> 6)
};

struct FirstByteSteps {
    FirstByteStep step[256];
    FirstByteSteps() {
        for (unsigned b = 0; b < 256; ++b) {
            const uint32_t state = HashByte(HASH_START, (uint8_t)b);
            step[b] = {state, s_hashRandom[state >> 24] ^ (state >> 6)};
        }
    }
};

// The state after a key's first two bytes.
inline uint32_t HashFirstTwo(uint8_t b0, uint8_t b1) {
    static const FirstByteSteps steps;
    const FirstByteStep& first = steps.step[b0];
    return first.state + (first.mix ^ s_hashRandom[b1]);
}

// A key of a fixed byte count (at least 2): the first two bytes from their
// table, the others one by one.
uint32_t HashComputeFixed(const uint8_t* bytes, unsigned count) {
    uint32_t h = HashFirstTwo(bytes[0], bytes[1]);
    for (unsigned i = 2; i < count; ++i)
        h = HashByte(h, bytes[i]);
    return h;
}

}  // namespace

uint32_t HashKey32(uint32_t key) {
    uint32_t h = HashFirstTwo((uint8_t)key, (uint8_t)(key >> 8));
    h = HashByte(h, (uint8_t)(key >> 16));
    return HashByte(h, (uint8_t)(key >> 24));
}

uint32_t HashBytes(uint32_t h, const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < bytes; ++i)
        h = HashByte(h, cursor[i]);
    return h;
}

uint32_t HashCompute8(const void* key) {
    return HashComputeFixed(static_cast<const uint8_t*>(key), 8);
}

uint32_t HashCompute12(const void* key) {
    return HashComputeFixed(static_cast<const uint8_t*>(key), 12);
}
