/*
 * Computes SHA-1 and SHA-256 digests of messages that arrive in pieces. Both run as an init, then
 * updates, then a final: an update tops up a 64-byte buffer, compresses whole blocks directly from
 * the input and keeps the remainder, and the final pads what is left and appends the message's bit
 * count. Compression goes through ShaBlocks or Sha256Blocks, which choose at run time between the
 * x86 SHA instructions and portable code working on the same state layout. SHA-1 keeps its running
 * state in the caller's digest buffer, so the calls for one message must share that buffer;
 * SHA-256 keeps it in its info structure.
 */
#include "base/crypt/cptsha.h"

#include "base/os/oserr.h"
#include "base/rtl/cpu.h"
#include "base/rtl/mem.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Left undefined on other processors, where #if reads the name as 0 and just the portable code is
// built.
#define SHA_EXTENSIONS 1
#endif

namespace {

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
// The same holds for Rotr.
inline uint32_t SHARotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Rotr(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

// Built from single bytes, so p needs no alignment and the result doesn't depend on the machine's
// byte order: 01 02 03 04 gives 0x01020304. The casts keep a first byte of 0x80 or more from being
// shifted into the sign bit of an int.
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
    // An unsigned sum smaller than its old value has wrapped, which is the carry into the high
    // word. The shift by 3 drops the top three bits of bytes, and bytes >> 29 adds them to the
    // high word: 0x20000000 bytes add 0 to the low word and 1 to the high.
    const uint32_t before = *countLo;
    *countLo += (uint32_t)bytes << 3;
    if (*countLo < before)
        ++*countHi;
    *countHi += (uint32_t)bytes >> 29;
}

// ---------------------------------------------------------------------------
// SHA-1

constexpr uint32_t SHA_INIT[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Bitwise choice: where b has a 1 the result takes c's bit, elsewhere d's.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// Bitwise majority of b, c and d.
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// W is a ring of 16 words, so offsets 13, 8, 2 and 0 modulo 16 mean 3, 8, 14 and 16 words back.
// For i = 16 it combines W[13], W[8], W[2] and W[0] and overwrites W[0]. Each use changes the
// ring, so it must be evaluated exactly once per round, in ascending order.
#define SHA1_EXPAND(i) \
    (W[(i) & 15] = SHARotl(W[((i) + 13) & 15] ^ W[((i) + 8) & 15] ^ W[((i) + 2) & 15] ^ W[(i) & 15], 1))
// Reads W[i] without wrapping, so it serves rounds 0 to 15; later rounds expand the word first.
// The new value of a is built in e, and the caller renames the variables instead of moving them.
// These are two bare statements, so the macro can't be the body of an unbraced if or loop.
#define SHA1_R0(a, b, c, d, e, i) \
    e += SHARotl(a, 5) + SHA1_F1(b, c, d) + 0x5A827999 + W[i]; b = SHARotl(b, 30);
#define SHA1_R1(a, b, c, d, e, i) \
    e += SHARotl(a, 5) + SHA1_F1(b, c, d) + 0x5A827999 + SHA1_EXPAND(i); b = SHARotl(b, 30);
#define SHA1_R2(a, b, c, d, e, i) \
    e += SHARotl(a, 5) + SHA1_F2(b, c, d) + 0x6ED9EBA1 + SHA1_EXPAND(i); b = SHARotl(b, 30);
#define SHA1_R3(a, b, c, d, e, i) \
    e += SHARotl(a, 5) + SHA1_F3(b, c, d) + 0x8F1BBCDC + SHA1_EXPAND(i); b = SHARotl(b, 30);
#define SHA1_R4(a, b, c, d, e, i) \
    e += SHARotl(a, 5) + SHA1_F2(b, c, d) + 0xCA62C1D6 + SHA1_EXPAND(i); b = SHARotl(b, 30);

// Five rounds of one kind, rotating the variables' roles.
#define SHA1_ROUNDS5(R, i)   \
    R(a, b, c, d, e, (i))     \
    R(e, a, b, c, d, (i) + 1) \
    R(d, e, a, b, c, (i) + 2) \
    R(c, d, e, a, b, (i) + 3) \
    R(b, c, d, e, a, (i) + 4)

// The compression of one block whose words were already read big-endian;
// W is consumed.
void ShaTransform(uint32_t state[5], uint32_t W[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

    // After five rounds every variable is back in its starting role. Round 15 breaks that pattern
    // because the switch from loaded to expanded words falls after 16 rounds, so rounds 16 to 19
    // are written out with the roles shifted on by one each time.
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
}

void ShaBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        // Filled again for each block, since ShaTransform overwrites it.
        uint32_t W[16];
        for (unsigned i = 0; i < 16; ++i)
            W[i] = LoadBigEndian(data + 4 * i);
        ShaTransform(state, W);
    }
}

#if SHA_EXTENSIONS
// Allows these instructions in the marked functions without enabling them for the whole file. Such
// a function may run just where the processor has them, hence the feature test before each call.
#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// 16 bytes of message, their bytes reordered by mask.
SHA_TARGET inline __m128i LoadSwapped(const uint8_t* at, __m128i mask) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), mask);
}

// Four rounds per instruction. The message words sit in a vector with the
// first word in the highest lane; each group of four after the first four
// comes from the four before it (msg1, xor, msg2 give W[t] = rotl1(W[t-3] ^
// W[t-8] ^ W[t-14] ^ W[t-16]) four at a time).
template <int F>
SHA_TARGET inline void Sha1Group(__m128i* abcd, __m128i* e, __m128i next) {
    // The e needed four rounds from now is today's a rotated left by 30. sha1nexte takes it from
    // the saved vector and adds it to the highest lane of next, so on return *e holds the next
    // group's words with e already added. F picks the round function and constant, and is a
    // template argument because the instruction needs it as an immediate.
    const __m128i before = *abcd;
    *abcd = _mm_sha1rnds4_epu32(*abcd, *e, F);
    *e = _mm_sha1nexte_epu32(before, next);
}

// Arguments run from the oldest group to the newest, so w4 here is the oldest, unlike the w4 in
// SHA1_STEP, which is the newest.
SHA_TARGET inline __m128i Sha1Expand(__m128i w4, __m128i w3, __m128i w2, __m128i w1) {
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w4, w3), w2), w1);
}

SHA_TARGET void ShaBlocksSha(uint32_t state[5], const uint8_t* data, size_t blocks) {
    // Reverses all 16 bytes, which both converts the words from big-endian and puts the first one
    // in the highest lane.
    const __m128i REVERSE = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    // 0x1B reverses the four words, putting a in the highest lane, where the SHA-1 instructions
    // expect it.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // Only the highest lane carries e. The others must be zero, because the whole vector is added
    // to the message words.
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSave = abcd, eSave = e0;
        __m128i w0 = LoadSwapped(data, REVERSE), w1 = LoadSwapped(data + 16, REVERSE);
        __m128i w2 = LoadSwapped(data + 32, REVERSE), w3 = LoadSwapped(data + 48, REVERSE);
        // The first group has no earlier abcd to derive e from, so a plain addition joins e to the
        // first word.
        __m128i e = _mm_add_epi32(e0, w0);
        // Rounds 0-15 on the loaded words, then 16-79 on expanded ones; the
        // window w0..w3 rotates by one group each step.
        Sha1Group<0>(&abcd, &e, w1);
        Sha1Group<0>(&abcd, &e, w2);
        Sha1Group<0>(&abcd, &e, w3);
#define SHA1_STEP(F)                                   \
    {                                                   \
        const __m128i w4 = Sha1Expand(w0, w1, w2, w3);  \
        Sha1Group<F>(&abcd, &e, w4);                    \
        w0 = w1;                                        \
        w1 = w2;                                        \
        w2 = w3;                                        \
        w3 = w4;                                        \
    }
        // The first step still runs rounds 12-15 on w3 while it expands words 16-19. The 16 steps
        // expand words 16-79 but run rounds 12-75, leaving the last group waiting in e.
        SHA1_STEP(0) SHA1_STEP(0)                                            // 12-19
        SHA1_STEP(1) SHA1_STEP(1) SHA1_STEP(1) SHA1_STEP(1) SHA1_STEP(1)     // 20-39
        SHA1_STEP(2) SHA1_STEP(2) SHA1_STEP(2) SHA1_STEP(2) SHA1_STEP(2)     // 40-59
        SHA1_STEP(3) SHA1_STEP(3) SHA1_STEP(3) SHA1_STEP(3)                  // 60-75
#undef SHA1_STEP
        // Rounds 76-79: the last group needs no next word; its e comes
        // from the saved e.
        const __m128i before = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        // Adds the block's starting e to the final one, as the next line does for a to d. The
        // lower lanes come from eSave and so stay zero for the next block.
        e0 = _mm_sha1nexte_epu32(before, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}
#endif

// Compresses whole blocks into the caller's digest (five words in machine
// order, any alignment).
void ShaBlocks(void* digest, const uint8_t* data, size_t blocks) {
    // The instructions and ShaTransform work on aligned words, so the state goes through a local
    // copy.
    uint32_t state[5];
    MemCopy(state, digest, sizeof(state));
#if SHA_EXTENSIONS
    // The trailing else takes the portable call after #endif as its branch; without the extensions
    // that call stands alone.
    if (CpuGetFeatures() & CPU_FEATURE_SHA)
        ShaBlocksSha(state, data, blocks);
    else
#endif
        ShaBlocksPortable(state, data, blocks);
    MemCopy(digest, state, sizeof(state));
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

// One round with the variables' roles given by the caller, so that eight
// consecutive rounds need no moves; W is a ring of the last 16 words. The
// majority is b ^ ((a ^ b) & (b ^ c)), and a round's a ^ b is the next
// round's b ^ c (carried in bc).
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, w)                                   \
    {                                                                                \
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +           \
                            (g ^ (e & (f ^ g))) + SHA256_K[i] + (w);                  \
        const uint32_t ab = a ^ b;                                                   \
        d += t1;                                                                     \
        h = t1 + (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + (b ^ (ab & bc));          \
        bc = ab;                                                                     \
    }
// The slot still holds the word from 16 back, so += supplies that term. For i = 16, W[0] gains
// terms from W[14], W[9] and W[1]. The slot is overwritten, so SHA256_ROUND must use its w
// argument exactly once, and rounds must run in order.
#define SHA256_EXPAND(i)                                                            \
    (W[(i) & 15] += (Rotr(W[((i) - 2) & 15], 17) ^ Rotr(W[((i) - 2) & 15], 19) ^     \
                     (W[((i) - 2) & 15] >> 10)) +                                     \
                    W[((i) - 7) & 15] +                                               \
                    (Rotr(W[((i) - 15) & 15], 7) ^ Rotr(W[((i) - 15) & 15], 18) ^      \
                     (W[((i) - 15) & 15] >> 3)))
// w is the name of a macro that supplies the word: SHA256_LOADED for rounds 0-15, SHA256_EXPAND
// after that. Eight rounds bring the variables back to their starting roles, so these groups can
// follow one another unchanged.
#define SHA256_EIGHT(i, w)                        \
    SHA256_ROUND(a, b, c, d, e, f, g, h, (i), w((i)))         \
    SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1, w((i) + 1)) \
    SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2, w((i) + 2)) \
    SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3, w((i) + 3)) \
    SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4, w((i) + 4)) \
    SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5, w((i) + 5)) \
    SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6, w((i) + 6)) \
    SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7, w((i) + 7))
#define SHA256_LOADED(i) W[(i)]

void Sha256BlockPortable(uint32_t state[8], const uint8_t* block) {
    uint32_t W[16];
    for (unsigned i = 0; i < 16; ++i)
        W[i] = LoadBigEndian(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Round 0 has no earlier round to supply its b ^ c, so the carried value is seeded here.
    uint32_t bc = b ^ c;
    SHA256_EIGHT(0, SHA256_LOADED)
    SHA256_EIGHT(8, SHA256_LOADED)
    SHA256_EIGHT(16, SHA256_EXPAND)
    SHA256_EIGHT(24, SHA256_EXPAND)
    SHA256_EIGHT(32, SHA256_EXPAND)
    SHA256_EIGHT(40, SHA256_EXPAND)
    SHA256_EIGHT(48, SHA256_EXPAND)
    SHA256_EIGHT(56, SHA256_EXPAND)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if SHA_EXTENSIONS
// Two rounds per instruction on the state split as ABEF and CDGH. Each
// group of four message words after the first four comes from the four
// before it (msg1, the words 7 back, msg2 give W[t] = s1(W[t-2]) + W[t-7] +
// s0(W[t-15]) + W[t-16] four at a time).
SHA_TARGET inline void Sha256Group(__m128i* abef, __m128i* cdgh, __m128i w, int group) {
    // Message words and constants are both in ascending order from the lowest lane. Group 15 loads
    // constants 60-63, the end of the table.
    __m128i kw = _mm_add_epi32(
        w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(SHA256_K + 4 * group)));
    *cdgh = _mm_sha256rnds2_epu32(*cdgh, *abef, kw);
    // The instruction reads just the two low lanes of kw, so the upper two words move down for the
    // second pair of rounds. After two rounds the old ABEF is the new CDGH, which is why the two
    // variables trade places and are back in their own roles at the end.
    kw = _mm_shuffle_epi32(kw, 0x0E);
    *abef = _mm_sha256rnds2_epu32(*abef, *cdgh, kw);
}

SHA_TARGET void Sha256BlocksSha(uint32_t state[8], const uint8_t* data, size_t blocks) {
    // Reverses the bytes within each word but keeps the word order, so the first word sits in the
    // lowest lane, the opposite of the SHA-1 layout.
    const __m128i SWAP = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    // DCBA and HGFE as stored, to ABEF and CDGH.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // The names list the lanes from highest to lowest. 0xB1 swaps the words within each half and
    // 0x1B reverses all four; the next two lines then join the halves.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abefSave = abef, cdghSave = cdgh;
        __m128i w0 = LoadSwapped(data, SWAP), w1 = LoadSwapped(data + 16, SWAP);
        __m128i w2 = LoadSwapped(data + 32, SWAP), w3 = LoadSwapped(data + 48, SWAP);
        Sha256Group(&abef, &cdgh, w0, 0);
        Sha256Group(&abef, &cdgh, w1, 1);
        Sha256Group(&abef, &cdgh, w2, 2);
        Sha256Group(&abef, &cdgh, w3, 3);
        for (int group = 4; group < 16; ++group) {
            // For words 16-19, msg1 combines words 0-3 with the s0 terms of words 1-4, alignr
            // picks words 9-12, and msg2 adds the s1 terms of words 14-17. It computes 16 and 17
            // first, since 18 and 19 depend on them.
            const __m128i w4 = _mm_sha256msg2_epu32(
                _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3);
            Sha256Group(&abef, &cdgh, w4, group);
            w0 = w1;
            w1 = w2;
            w2 = w3;
            w3 = w4;
        }
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
    }
    // Back to DCBA and HGFE.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

void Sha256Blocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
#if SHA_EXTENSIONS
    if (CpuGetFeatures() & CPU_FEATURE_SHA) {
        Sha256BlocksSha(state, data, blocks);
        return;
    }
#endif
    for (; blocks; --blocks, data += 64)
        Sha256BlockPortable(state, data);
}

}  // namespace

// digest receives five words and is the running state from here on, so the caller must leave it
// untouched until ShsFinal. The data buffer needs no clearing: a zero count marks it as empty.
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

    // The fill level isn't stored but derived from the bit count, so it must be read before
    // CountBytes adds the new bytes. A count of 480 bits means 60 pending bytes; an update of 100
    // then uses 4 to complete the block, compresses 64 directly and keeps 32.
    unsigned pending = (shsInfo->countLo >> 3) & 63;
    CountBytes(&shsInfo->countLo, &shsInfo->countHi, bytes);

    if (pending) {
        const unsigned room = 64 - pending;
        // Strictly less, so input that exactly fills the block is compressed at once and at most
        // 63 bytes stay pending between calls.
        if (bytes < room) {
            MemCopy(shsInfo->data + pending, in, bytes);
            return;
        }
        MemCopy(shsInfo->data + pending, in, room);
        ShaBlocks(digest, shsInfo->data, 1);
        in += room;
        bytes -= room;
    }
    if (bytes >= 64) {
        ShaBlocks(digest, in, bytes / 64);
        in += bytes & ~63u;
        bytes &= 63;
    }
    if (bytes)
        MemCopy(shsInfo->data, in, bytes);
}

// Leaves the digest as five words in machine order, not as a big-endian byte string like
// Sha256Final's. The count isn't reset, so the next message needs ShsInit first.
void ShsFinal(ShsInfo* shsInfo, void* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    unsigned pending = (shsInfo->countLo >> 3) & 63;
    uint8_t* data = shsInfo->data;
    // There is room for this byte because at most 63 are pending.
    data[pending++] = 0x80;
    // The length takes the last 8 bytes. With 55 message bytes pending, the marker makes 56 and
    // the length still fits; with 56 it makes 57, so this block is zero-filled and compressed, and
    // the length goes into another.
    if (pending > 56) {
        MemZero(data + pending, 64 - pending);
        ShaBlocks(digest, data, 1);
        pending = 0;
    }
    MemZero(data + pending, 56 - pending);
    // High word first, giving one big-endian 64-bit count of message bits, padding not included.
    StoreBigEndian(data + 56, shsInfo->countHi);
    StoreBigEndian(data + 60, shsInfo->countLo);
    ShaBlocks(digest, data, 1);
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
        // pending stays below 64 between calls, so room is at least 1. Unlike in SHA-1, the fill
        // level is a field of its own and must be kept in step with block on each path.
        const unsigned room = 64 - info->pending;
        if (bytes < room) {
            MemCopy(info->block + info->pending, in, bytes);
            info->pending += bytes;
            return;
        }
        MemCopy(info->block + info->pending, in, room);
        Sha256Blocks(info->state, info->block, 1);
        info->pending = 0;
        in += room;
        bytes -= room;
    }
    // Whole blocks straight from the input.
    if (bytes >= 64) {
        Sha256Blocks(info->state, in, bytes / 64);
        in += bytes & ~63u;
        bytes &= 63;
    }
    if (bytes)
        MemCopy(info->block, in, bytes);
    // Also stores 0 when the input ended on a block boundary. Earlier pending bytes have been
    // compressed by now, so the remainder starts at the front of block.
    info->pending = bytes;
}

// Pads as ShsFinal does, then writes 32 bytes to digest, which needs no alignment. The state and
// count keep their final values, so Sha256Init must run before another message.
void Sha256Final(Sha256Info* info, void* digest) {
    ASSERT(info);
    ASSERT(digest);
    unsigned pending = info->pending;
    uint8_t* block = info->block;
    block[pending++] = 0x80;
    if (pending > 56) {
        MemZero(block + pending, 64 - pending);
        Sha256Blocks(info->state, block, 1);
        pending = 0;
    }
    MemZero(block + pending, 56 - pending);
    StoreBigEndian(block + 56, info->countHi);
    StoreBigEndian(block + 60, info->countLo);
    Sha256Blocks(info->state, block, 1);
    info->pending = 0;
    uint8_t* out = static_cast<uint8_t*>(digest);
    for (unsigned i = 0; i < 8; ++i)
        StoreBigEndian(out + 4 * i, info->state[i]);
}
