// The password digests of the auth protocol.
//
// Both results are SHA-1 digests as the base library's hash delivers them:
// five 32-bit words, each stored least significant byte first (the standard
// digest with every 4-byte group reversed). That is how they travel. Pure
// functions; any thread may call.
#pragma once

#include <cstdint>

constexpr unsigned GM_DIGEST_BYTES = 20;
constexpr unsigned GM_PASSWORD_MAX_CHARS = 100;      // longer passwords are cut
constexpr unsigned GM_ACCOUNT_NAME_MAX_CHARS = 63;   // longer names are cut

// SHA-1 of the password followed directly by the account name with A-Z
// lower-cased (the name only), as UTF-16 little-endian without terminators.
void GmPasswordDigest(const wchar_t* accountName, const wchar_t* password,
                      uint8_t digest[GM_DIGEST_BYTES]);

// SHA-1 of clientValue and serverValue (each 4 bytes, least significant
// first) and the 20 bytes of passwordDigest as stored.
void GmChallengeDigest(uint32_t clientValue, uint32_t serverValue,
                       const uint8_t passwordDigest[GM_DIGEST_BYTES],
                       uint8_t digest[GM_DIGEST_BYTES]);
