#include "net/services/qloencrypt.h"

#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmrandom.h"
#include "net/services/qloencrypt_int.h"

namespace {

#include "net/services/qlokey.inc"
static_assert(sizeof(s_qloModulus) == QLO_BLOCK_BYTES);

// e = 65537, least significant byte first.
const uint8_t s_qloExponent[] = {0x01, 0x00, 0x01};

// The masked part of the block: everything after the zero byte and the seed.
constexpr unsigned DB_OFFSET = 1 + QLO_HASH_LEN;
constexpr unsigned DB_BYTES = QLO_BLOCK_BYTES - DB_OFFSET;

// SHA-1 of the empty label, in standard digest byte order.
const uint8_t s_emptyLabelHash[QLO_HASH_LEN] = {
    0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
    0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09,
};

void PoolSeed(uint8_t* seed, unsigned bytes) {
    GmRandomBytes(bytes, seed);
}

QloTestHooks s_hooks = {PoolSeed};

// The UTF-8 bytes of text without its terminator.
unsigned Utf8Length(const wchar_t* text) {
    return StrUtf8Bytes(text) - 1;
}

}  // namespace

void QloWipe(void* data, size_t bytes) {
    volatile uint8_t* p = (volatile uint8_t*)data;
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

void QloMaskGen(const uint8_t* seed, unsigned seedBytes, uint8_t* target, unsigned targetBytes) {
    ASSERT(seed || !seedBytes);
    ASSERT(target || !targetBytes);
    for (uint32_t counter = 0, done = 0; done < targetBytes; ++counter) {
        const uint8_t counterBytes[4] = {(uint8_t)(counter >> 24), (uint8_t)(counter >> 16),
                                         (uint8_t)(counter >> 8), (uint8_t)counter};
        const unsigned sizes[2] = {seedBytes, sizeof(counterBytes)};
        const void* parts[2] = {seed, counterBytes};
        uint8_t digest[QLO_HASH_LEN];
        CryptHashMulti(CRYPT_SHA1, digest, 2, sizes, parts);
        // The hash delivers its words in machine order: the standard digest
        // has each 4-byte group reversed.
        for (unsigned i = 0; i < QLO_HASH_LEN && done < targetBytes; ++i, ++done)
            target[done] ^= digest[(i & ~3u) + 3 - (i & 3u)];
    }
}

void IQloBuildBlock(uint8_t* em, const uint8_t* m, unsigned mLen) {
    ASSERT(mLen <= QLO_MAX_MESSAGE_BYTES);
    memset(em, 0, QLO_BLOCK_BYTES);
    memcpy(em + DB_OFFSET, s_emptyLabelHash, QLO_HASH_LEN);
    em[QLO_BLOCK_BYTES - 1 - mLen] = 0x01;
    memcpy(em + QLO_BLOCK_BYTES - mLen, m, mLen);
}

unsigned QloEncrypt(unsigned dstBytes, uint8_t* dst, const wchar_t* first, const wchar_t* second) {
    const unsigned outBytes = QLO_BLOCK_BYTES;
    ASSERT(dstBytes >= outBytes);
    ASSERT(dst);
    ASSERT(first);
    ASSERT(second);
    memset(dst, 0, outBytes);

    // M = first ":" second in UTF-8. The texts are typed by the player: a
    // message that does not fit is refused, and only its length is logged.
    const unsigned firstBytes = Utf8Length(first);
    const unsigned mLen = firstBytes + 1 + Utf8Length(second);
    if (mLen > QLO_MAX_MESSAGE_BYTES) {
        LogMsgA(LOG_DIAGNOSTIC, "QloEncrypt: purchase data of %u bytes refused (at most %u)", mLen,
                QLO_MAX_MESSAGE_BYTES);
        return 0;
    }
    uint8_t m[QLO_MAX_MESSAGE_BYTES + 1];
    StrToUtf8((char*)m, first, firstBytes + 1);
    m[firstBytes] = ':';
    StrToUtf8((char*)m + firstBytes + 1, second, mLen - firstBytes);

    uint8_t em[QLO_BLOCK_BYTES];
    IQloBuildBlock(em, m, mLen);
    QloWipe(m, sizeof(m));
    s_hooks.seed(em + 1, QLO_HASH_LEN);
    QloMaskGen(em + 1, QLO_HASH_LEN, em + DB_OFFSET, DB_BYTES);
    QloMaskGen(em + DB_OFFSET, DB_BYTES, em + 1, QLO_HASH_LEN);

    // c = m^e mod n. The big numbers read and write bytes least significant
    // first; the block is most significant first.
    CBigNum::Val words[QLO_BLOCK_BYTES / 4];
    for (unsigned w = 0; w < QLO_BLOCK_BYTES / 4; ++w) {
        const uint8_t* b = em + QLO_BLOCK_BYTES - 4 * w;
        words[w] = (CBigNum::Val)b[-1] | (CBigNum::Val)b[-2] << 8 | (CBigNum::Val)b[-3] << 16 |
                   (CBigNum::Val)b[-4] << 24;
    }
    QloWipe(em, sizeof(em));
    CBigNum message;
    message.SetBuffer(words, QLO_BLOCK_BYTES / 4);
    message.Trim();
    const CBigNum modulus(QLO_BLOCK_BYTES, s_qloModulus);
    const CBigNum exponent(sizeof(s_qloExponent), s_qloExponent);
    CBigNum cipher;
    cipher.PowMod(message, exponent, modulus);
    QloWipe(words, sizeof(words));

    unsigned cipherBytes = 0;
    const uint8_t* data = (const uint8_t*)cipher.GetData(&cipherBytes);
    // c < n, so at most the modulus length; shorter values keep leading zeros.
    ASSERT(cipherBytes <= outBytes);
    for (unsigned i = 0; i < cipherBytes; ++i)
        dst[outBytes - 1 - i] = data[i];
    return outBytes;
}

void QloSetTestHooks(const QloTestHooks* hooks) {
    static const QloTestHooks s_real = {PoolSeed};
    s_hooks = hooks ? *hooks : s_real;
}
