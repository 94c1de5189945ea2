#include "net/gamelib/gmrandom.h"

#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/osrandom.h"
#include "net/gamelib/gmrandom_int.h"

namespace {

constexpr unsigned POOL_BYTES = 20;
constexpr unsigned POOL_WORDS = POOL_BYTES / 4;
static_assert(POOL_BYTES == CRYPT_SHA1_DIGEST_BYTES);

// The exe layer's counters the pool mixes in.
constexpr uint32_t MIX_COUNTER_A = 5;
constexpr uint32_t MIX_COUNTER_B = 4;

const GmRandomTestHooks s_systemSources = {TimeGetMs, TimeGetFileTime, IoPerfGetCounter,
                                           OsRandomBytes};
GmRandomTestHooks s_sources = s_systemSources;

// The pool as five words, w0 first; as bytes, each word least significant
// byte first (the machine's order, which the hash reads).
uint32_t s_pool[POOL_WORDS];

CCritSect* PoolLock() {
    struct Lock {
        Lock() { CritSectInit(&section); }
        CCritSect section;
    };
    static Lock s_lock;
    return &s_lock.section;
}

uint32_t Rotl1(uint32_t x) {
    return (x << 1) | (x >> 31);
}

// One round: clocks, counters and system bytes into the pool, then
// digest = SHA-1 of the pool. The caller holds the lock.
void MixAndHash(uint8_t digest[POOL_BYTES]) {
    uint32_t* w = s_pool;
    w[0] ^= s_sources.timeMs();
    w[1] ^= Rotl1(w[0]);
    w[2] ^= (uint32_t)s_sources.fileTime();
    w[3] ^= Rotl1(w[0]);
    w[0] ^= s_sources.ioPerfCounter(MIX_COUNTER_A);
    w[1] ^= Rotl1(w[0]);
    w[2] ^= s_sources.ioPerfCounter(MIX_COUNTER_B);
    w[3] ^= Rotl1(w[0]);

    // The system source carries the unpredictability; the clocks above only
    // keep the pool moving should it fail (it has logged that).
    uint32_t system[POOL_WORDS];
    if (s_sources.systemBytes(system, sizeof(system))) {
        for (unsigned i = 0; i < POOL_WORDS; ++i)
            w[i] ^= system[i];
    }
    memset(system, 0, sizeof(system));

    CryptHash(CRYPT_SHA1, digest, POOL_BYTES, s_pool);
}

// Draws into buffer; returns the last word of the last digest.
uint32_t Draw(unsigned bytes, uint8_t* buffer) {
    ASSERT(bytes);
    ASSERT(buffer);
    CCritSectLock lock(PoolLock());

    // The buffer's content into the pool, cycling both.
    uint8_t* pool = (uint8_t*)s_pool;
    const unsigned steps = bytes > POOL_BYTES ? bytes : POOL_BYTES;
    for (unsigned i = 0; i < steps; ++i)
        pool[i % POOL_BYTES] ^= buffer[i % bytes];

    uint8_t digest[POOL_BYTES];
    for (unsigned offset = 0; offset < bytes; offset += POOL_BYTES) {
        MixAndHash(digest);
        // The digest into this block of the buffer, cycling both.
        uint8_t* block = buffer + offset;
        const unsigned blockBytes = bytes - offset < POOL_BYTES ? bytes - offset : POOL_BYTES;
        for (unsigned i = 0; i < POOL_BYTES; ++i)
            block[i % blockBytes] ^= digest[i];
        for (unsigned i = 0; i < POOL_BYTES; ++i)
            pool[i] ^= digest[i];
    }
    uint32_t last;
    memcpy(&last, digest + POOL_BYTES - 4, 4);
    memset(digest, 0, sizeof(digest));
    return last;
}

}  // namespace

void GmRandomBytes(unsigned bytes, void* buffer) {
    Draw(bytes, (uint8_t*)buffer);
}

uint32_t GmRandomDword(void* buffer) {
    return Draw(4, (uint8_t*)buffer);
}

void GmRandomSetTestHooks(const GmRandomTestHooks* hooks) {
    CCritSectLock lock(PoolLock());
    s_sources = hooks ? *hooks : s_systemSources;
}

void IGmRandomResetPool() {
    CCritSectLock lock(PoolLock());
    memset(s_pool, 0, sizeof(s_pool));
}
