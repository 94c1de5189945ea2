// The fixed constants of CryptKeyDerive's mixing step (base/crypt/cptapi.cpp).
//
// Their values are arbitrary but permanent: every byte enciphered with a key
// from CryptKeyDerive (the coded game text among them) is bound to them, and
// the tools that prepare such data read them from this file. Changing any of
// them makes all existing enciphered data unreadable.
#pragma once

#include <cstdint>

// The mixing's additive constants.
constexpr uint32_t CRYPT_DERIVE_K1 = 0x5A827999;
constexpr uint32_t CRYPT_DERIVE_K2 = 0x6ED9EBA1;
constexpr uint32_t CRYPT_DERIVE_K3 = 0x8F1BBCDC;
constexpr uint32_t CRYPT_DERIVE_K4 = 0xCA62C1D6;
constexpr uint32_t CRYPT_DERIVE_K5 = 0x67452301;
// The mixing's masks.
constexpr uint32_t CRYPT_DERIVE_M1 = 0xEFCDAB89;
constexpr uint32_t CRYPT_DERIVE_M2 = 0x98BADCFE;
constexpr uint32_t CRYPT_DERIVE_M3 = 0x10325476;
