/*
 * Builds the byte strings that the auth protocol hashes with SHA-1. GmPasswordDigest hashes
 * password and account name as one run of UTF-16 text; its 20-byte result is what
 * GmChallengeDigest takes, together with one value from each side. Integers are laid out byte by
 * byte, so the input to the hash does not depend on the host's byte order.
 */
#include "net/gamelib/gmdigest.h"

#include "base/crypt/cptapi.h"
#include "base/os/oserr.h"
#include "base/services/charclass.h"

static_assert(GM_DIGEST_BYTES == CRYPT_SHA1_DIGEST_BYTES);

namespace {

// Appends at most maxChars characters of text as UTF-16 little-endian.
unsigned AppendUtf16(uint8_t* out, const wchar_t* text, unsigned maxChars, bool lowerAscii) {
    unsigned bytes = 0;
    for (unsigned i = 0; i < maxChars && text[i]; ++i) {
        const uint16_t ch = (uint16_t)(lowerAscii ? CharToLowerAscii(text[i]) : text[i]);
        out[bytes++] = (uint8_t)ch;
        out[bytes++] = (uint8_t)(ch >> 8);
    }
    return bytes;
}

}  // namespace

void GmPasswordDigest(const wchar_t* accountName, const wchar_t* password,
                      uint8_t digest[GM_DIGEST_BYTES]) {
    ASSERT(accountName);
    ASSERT(password);
    ASSERT(digest);
    // Two bytes for each character at both limits: 2 * (100 + 63) = 326, so the two appends cannot
    // overrun it.
    uint8_t text[2 * (GM_PASSWORD_MAX_CHARS + GM_ACCOUNT_NAME_MAX_CHARS)];
    unsigned bytes = AppendUtf16(text, password, GM_PASSWORD_MAX_CHARS, false);
    bytes += AppendUtf16(text + bytes, accountName, GM_ACCOUNT_NAME_MAX_CHARS, true);
    CryptHash(CRYPT_SHA1, digest, bytes, text);
    // The text holds the password: it does not outlive the call.
    volatile uint8_t* wipe = text;
    // The writes go through a volatile pointer; plain stores to an array about to die could be
    // optimized away.
    for (unsigned i = 0; i < bytes; ++i)
        wipe[i] = 0;
}

void GmChallengeDigest(uint32_t clientValue, uint32_t serverValue,
                       const uint8_t passwordDigest[GM_DIGEST_BYTES],
                       uint8_t digest[GM_DIGEST_BYTES]) {
    ASSERT(passwordDigest);
    ASSERT(digest);
    uint8_t data[8 + GM_DIGEST_BYTES];
    // 0x11223344 is stored as 44 33 22 11.
    for (unsigned i = 0; i < 4; ++i) {
        data[i] = (uint8_t)(clientValue >> (8 * i));
        data[4 + i] = (uint8_t)(serverValue >> (8 * i));
    }
    for (unsigned i = 0; i < GM_DIGEST_BYTES; ++i)
        data[8 + i] = passwordDigest[i];
    CryptHash(CRYPT_SHA1, digest, sizeof(data), data);
}
