#include "game/download/dnsign.h"

#include <cstring>
#include <cwctype>

#include "base/crypt/cptsha.h"
#include "base/rtl/log.h"
#include "base/services/bignum.h"

namespace {

constexpr uint32_t HEAD_BYTES = 40;  // magic, id, digest: what the signature covers
constexpr uint32_t EXPONENT = 65537;

// The DigestInfo prefix of SHA-256 (RFC 8017, 9.2 note 1).
const uint8_t DIGEST_INFO[19] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

uint8_t s_modulus[DOWNLOAD_SIGN_MODULUS_BYTES];
bool s_hasKey;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Sha256(const void* data, uint32_t bytes, uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES]) {
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, data, bytes);
    Sha256Final(&info, digest);
}

// A big-endian number as the big numbers take it (least significant first).
void SetBigEndian(CBigNum* value, const uint8_t* bytes) {
    uint8_t reversed[DOWNLOAD_SIGN_MODULUS_BYTES];
    for (uint32_t i = 0; i < DOWNLOAD_SIGN_MODULUS_BYTES; ++i)
        reversed[i] = bytes[DOWNLOAD_SIGN_MODULUS_BYTES - 1 - i];
    value->SetBytes(DOWNLOAD_SIGN_MODULUS_BYTES, reversed);
}

// The reason of the last refusal, for the caller's *why.
const char* s_dnsignRefusal;

bool Refuse(const char* why) {
    LogMsgA(LOG_WARNING, "Program file refused: %s", why);
    s_dnsignRefusal = why;
    return false;
}

bool DnsignIsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool DnsignVerify(const void* data, uint32_t bytes, uint32_t expectedId, uint32_t* imageBytes,
                  uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES]);

}  // namespace

bool DownloadSetProgramKey(const uint8_t* modulus) {
    s_hasKey = false;
    if (!modulus)
        return true;
    if (!(modulus[0] & 0x80) || !(modulus[DOWNLOAD_SIGN_MODULUS_BYTES - 1] & 1)) {
        LogMsgA(LOG_WARNING, "Program key refused: not an odd 2048-bit modulus");
        return false;
    }
    memcpy(s_modulus, modulus, sizeof(s_modulus));
    s_hasKey = true;
    return true;
}

bool DownloadHasProgramKey() {
    return s_hasKey;
}

// DOWNLOAD_BUILT_KEY_BYTES: the 256 bytes of VH_PROGRAM_KEY_FILE's modulus,
// defined by the build when it names one.
#ifdef DOWNLOAD_BUILT_KEY_BYTES
namespace {
const uint8_t s_dnsignBuiltKey[DOWNLOAD_SIGN_MODULUS_BYTES] = {DOWNLOAD_BUILT_KEY_BYTES};
}  // namespace
const uint8_t* DownloadGetBuiltProgramKey() {
    return s_dnsignBuiltKey;
}
#else
const uint8_t* DownloadGetBuiltProgramKey() {
    return nullptr;
}
#endif

bool DownloadParseProgramKey(const wchar_t* text, uint8_t modulus[DOWNLOAD_SIGN_MODULUS_BYTES]) {
    if (!text)
        return false;
    uint32_t digits = 0;
    for (; *text; ++text) {
        if (DnsignIsSpace(*text))
            continue;
        // Digits of the C locale only: 0-9, a-f, A-F.
        if (!std::iswxdigit(*text) || *text > 0x7F || digits == 2 * DOWNLOAD_SIGN_MODULUS_BYTES)
            return false;
        const int value = *text <= L'9' ? *text - L'0' : (std::towlower(*text) - L'a' + 10);
        if (digits % 2 == 0)
            modulus[digits / 2] = uint8_t(value << 4);
        else
            modulus[digits / 2] = uint8_t(modulus[digits / 2] | value);
        ++digits;
    }
    return digits == 2 * DOWNLOAD_SIGN_MODULUS_BYTES;
}

bool DownloadVerifyProgram(const void* data, uint32_t bytes, uint32_t expectedId,
                           uint32_t* imageBytes, uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES],
                           const char** why) {
    s_dnsignRefusal = "the signature does not check out";
    const bool ok = DnsignVerify(data, bytes, expectedId, imageBytes, digest);
    if (why)
        *why = ok ? nullptr : s_dnsignRefusal;
    return ok;
}

namespace {

bool DnsignVerify(const void* data, uint32_t bytes, uint32_t expectedId, uint32_t* imageBytes,
                  uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES]) {
    if (!s_hasKey)
        return Refuse("this build has no key to check it with");
    if (!data || bytes <= DOWNLOAD_SIGN_TRAILER_BYTES)
        return Refuse("no signature record");
    const uint8_t* image = static_cast<const uint8_t*>(data);
    const uint32_t length = bytes - DOWNLOAD_SIGN_TRAILER_BYTES;
    const uint8_t* trailer = image + length;
    if (ReadU32(trailer) != DOWNLOAD_SIGN_MAGIC)
        return Refuse("no signature record");
    const uint32_t id = ReadU32(trailer + 4);
    if (id != expectedId) {
        LogMsgA(LOG_WARNING, "Program file refused: its record names file %u, not %u", id,
                expectedId);
        s_dnsignRefusal = "it names another program file";
        return false;
    }
    uint8_t imageDigest[DOWNLOAD_SIGN_DIGEST_BYTES];
    Sha256(image, length, imageDigest);
    if (memcmp(imageDigest, trailer + 8, sizeof(imageDigest)) != 0)
        return Refuse("the image does not match its record");

    CBigNum n, s, e(EXPONENT), m;
    SetBigEndian(&n, s_modulus);
    SetBigEndian(&s, trailer + HEAD_BYTES);
    if (s.Compare(n) >= 0)
        return Refuse("the signature is out of range");
    m.PowMod(s, e, n);

    uint8_t expected[DOWNLOAD_SIGN_MODULUS_BYTES];
    expected[0] = 0x00;
    expected[1] = 0x01;
    const uint32_t padEnd = DOWNLOAD_SIGN_MODULUS_BYTES - sizeof(DIGEST_INFO) -
                            DOWNLOAD_SIGN_DIGEST_BYTES - 1;
    memset(expected + 2, 0xFF, padEnd - 2);
    expected[padEnd] = 0x00;
    memcpy(expected + padEnd + 1, DIGEST_INFO, sizeof(DIGEST_INFO));
    Sha256(trailer, HEAD_BYTES, expected + padEnd + 1 + sizeof(DIGEST_INFO));

    unsigned valueBytes = 0;
    const uint8_t* value = static_cast<const uint8_t*>(m.GetData(&valueBytes));
    uint8_t block[DOWNLOAD_SIGN_MODULUS_BYTES] = {};
    if (valueBytes > DOWNLOAD_SIGN_MODULUS_BYTES)
        return Refuse("the signature does not check out");
    for (unsigned i = 0; i < valueBytes; ++i)
        block[DOWNLOAD_SIGN_MODULUS_BYTES - 1 - i] = value[i];
    if (memcmp(block, expected, sizeof(block)) != 0)
        return Refuse("the signature does not check out");

    *imageBytes = length;
    memcpy(digest, imageDigest, DOWNLOAD_SIGN_DIGEST_BYTES);
    return true;
}

}  // namespace
