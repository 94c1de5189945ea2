#include "base/crypt/cptsha.h"

#include "base/os/oserr.h"
#include "base/rtl/mem.h"

namespace {

inline uint32_t Rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Rotr(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

inline uint32_t LoadBigEndian(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void StoreBigEndian(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

// Adds bytes to a 64-bit bit count kept as two words.
inline void CountBytes(uint32_t* countLo, uint32_t* countHi, unsigned bytes) {
    const uint32_t before = *countLo;
    *countLo += (uint32_t)bytes << 3;
    if (*countLo < before)
        ++*countHi;
    *countHi += (uint32_t)bytes >> 29;
}

// ---------------------------------------------------------------------------
// SHA-1

constexpr uint32_t SHA_INIT[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_EXPAND(i) \
    (W[(i) & 15] = Rotl(W[((i) + 13) & 15] ^ W[((i) + 8) & 15] ^ W[((i) + 2) & 15] ^ W[(i) & 15], 1))
#define SHA1_R0(a, b, c, d, e, i) \
    e += Rotl(a, 5) + SHA1_F1(b, c, d) + 0x5A827999 + W[i]; b = Rotl(b, 30);
#define SHA1_R1(a, b, c, d, e, i) \
    e += Rotl(a, 5) + SHA1_F1(b, c, d) + 0x5A827999 + SHA1_EXPAND(i); b = Rotl(b, 30);
#define SHA1_R2(a, b, c, d, e, i) \
    e += Rotl(a, 5) + SHA1_F2(b, c, d) + 0x6ED9EBA1 + SHA1_EXPAND(i); b = Rotl(b, 30);
#define SHA1_R3(a, b, c, d, e, i) \
    e += Rotl(a, 5) + SHA1_F3(b, c, d) + 0x8F1BBCDC + SHA1_EXPAND(i); b = Rotl(b, 30);
#define SHA1_R4(a, b, c, d, e, i) \
    e += Rotl(a, 5) + SHA1_F2(b, c, d) + 0xCA62C1D6 + SHA1_EXPAND(i); b = Rotl(b, 30);

// Five rounds of one kind, rotating the variables' roles.
#define SHA1_ROUNDS5(R, i)   \
    R(a, b, c, d, e, (i))     \
    R(e, a, b, c, d, (i) + 1) \
    R(d, e, a, b, c, (i) + 2) \
    R(c, d, e, a, b, (i) + 3) \
    R(b, c, d, e, a, (i) + 4)

// The compression of one block whose words were already read big-endian;
// W is consumed. The state words are the caller's digest, loaded and stored
// bytewise since the caller's buffer need not be aligned.
void ShaTransform(void* digest, uint32_t W[16]) {
    uint32_t state[5];
    MemCopy(state, digest, sizeof(state));
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

    SHA1_ROUNDS5(SHA1_R0, 0)
    SHA1_ROUNDS5(SHA1_R0, 5)
    SHA1_ROUNDS5(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16)
    SHA1_R1(d, e, a, b, c, 17)
    SHA1_R1(c, d, e, a, b, 18)
    SHA1_R1(b, c, d, e, a, 19)
    SHA1_ROUNDS5(SHA1_R2, 20)
    SHA1_ROUNDS5(SHA1_R2, 25)
    SHA1_ROUNDS5(SHA1_R2, 30)
    SHA1_ROUNDS5(SHA1_R2, 35)
    SHA1_ROUNDS5(SHA1_R3, 40)
    SHA1_ROUNDS5(SHA1_R3, 45)
    SHA1_ROUNDS5(SHA1_R3, 50)
    SHA1_ROUNDS5(SHA1_R3, 55)
    SHA1_ROUNDS5(SHA1_R4, 60)
    SHA1_ROUNDS5(SHA1_R4, 65)
    SHA1_ROUNDS5(SHA1_R4, 70)
    SHA1_ROUNDS5(SHA1_R4, 75)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    MemCopy(digest, state, sizeof(state));
}

// Reads a full block's words big-endian (each word's bytes reversed on this
// little-endian machine) and compresses it.
void ShaBlock(void* digest, const uint8_t* block) {
    uint32_t W[16];
    for (unsigned i = 0; i < 16; ++i)
        W[i] = LoadBigEndian(block + 4 * i);
    ShaTransform(digest, W);
}

// ---------------------------------------------------------------------------
// SHA-256

constexpr uint32_t SHA256_INIT[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                     0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr uint32_t SHA256_K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};
static_assert(sizeof(SHA256_K) / sizeof(SHA256_K[0]) == 64);

void Sha256Block(uint32_t state[8], const uint8_t* block) {
    uint32_t W[64];
    for (unsigned i = 0; i < 16; ++i)
        W[i] = LoadBigEndian(block + 4 * i);
    for (unsigned i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(W[i - 15], 7) ^ Rotr(W[i - 15], 18) ^ (W[i - 15] >> 3);
        const uint32_t s1 = Rotr(W[i - 2], 17) ^ Rotr(W[i - 2], 19) ^ (W[i - 2] >> 10);
        W[i] = W[i - 16] + s0 + W[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned i = 0; i < 64; ++i) {
        const uint32_t S1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        const uint32_t ch = (e & f) ^ (~e & g);
        const uint32_t t1 = h + S1 + ch + SHA256_K[i] + W[i];
        const uint32_t S0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = S0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void ShsInit(ShsInfo* shsInfo, void* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    MemCopy(digest, SHA_INIT, sizeof(SHA_INIT));
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
}

void ShsUpdate(ShsInfo* shsInfo, void* digest, const void* buffer, unsigned bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);

    unsigned pending = (shsInfo->countLo >> 3) & 63;
    CountBytes(&shsInfo->countLo, &shsInfo->countHi, bytes);

    if (pending) {
        const unsigned room = 64 - pending;
        if (bytes < room) {
            MemCopy(shsInfo->data + pending, in, bytes);
            return;
        }
        MemCopy(shsInfo->data + pending, in, room);
        ShaBlock(digest, shsInfo->data);
        in += room;
        bytes -= room;
    }
    for (; bytes >= 64; in += 64, bytes -= 64)
        ShaBlock(digest, in);
    if (bytes)
        MemCopy(shsInfo->data, in, bytes);
}

void ShsFinal(ShsInfo* shsInfo, void* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    unsigned pending = (shsInfo->countLo >> 3) & 63;
    uint8_t* data = shsInfo->data;
    data[pending++] = 0x80;
    if (pending > 56) {
        MemZero(data + pending, 64 - pending);
        ShaBlock(digest, data);
        pending = 0;
    }
    MemZero(data + pending, 56 - pending);
    StoreBigEndian(data + 56, shsInfo->countHi);
    StoreBigEndian(data + 60, shsInfo->countLo);
    ShaBlock(digest, data);
}

void Sha256Init(Sha256Info* info) {
    ASSERT(info);
    info->countLo = 0;
    info->countHi = 0;
    info->pending = 0;
    MemCopy(info->state, SHA256_INIT, sizeof(SHA256_INIT));
}

void Sha256Update(Sha256Info* info, const void* buffer, unsigned bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    CountBytes(&info->countLo, &info->countHi, bytes);

    if (info->pending) {
        const unsigned room = 64 - info->pending;
        if (bytes < room) {
            MemCopy(info->block + info->pending, in, bytes);
            info->pending += bytes;
            return;
        }
        MemCopy(info->block + info->pending, in, room);
        Sha256Block(info->state, info->block);
        info->pending = 0;
        in += room;
        bytes -= room;
    }
    // Whole blocks straight from the input.
    for (; bytes >= 64; in += 64, bytes -= 64)
        Sha256Block(info->state, in);
    if (bytes)
        MemCopy(info->block, in, bytes);
    info->pending = bytes;
}

void Sha256Final(Sha256Info* info, void* digest) {
    ASSERT(info);
    ASSERT(digest);
    unsigned pending = info->pending;
    uint8_t* block = info->block;
    block[pending++] = 0x80;
    if (pending > 56) {
        MemZero(block + pending, 64 - pending);
        Sha256Block(info->state, block);
        pending = 0;
    }
    MemZero(block + pending, 56 - pending);
    StoreBigEndian(block + 56, info->countHi);
    StoreBigEndian(block + 60, info->countLo);
    Sha256Block(info->state, block);
    info->pending = 0;
    uint8_t* out = static_cast<uint8_t*>(digest);
    for (unsigned i = 0; i < 8; ++i)
        StoreBigEndian(out + 4 * i, info->state[i]);
}
