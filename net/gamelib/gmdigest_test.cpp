#include "net/gamelib/gmdigest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PasswordCase {
    const wchar_t* name;
    const wchar_t* password;
    const char* digest;  // standard byte order
};

struct ChallengeCase {
    uint32_t client;
    uint32_t server;
    const char* passwordDigest;  // as stored
    const char* digest;          // standard byte order
};


#include "net/gamelib/gmdigest_vectors.inc"

Bytes FromHex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// The digests are stored as the base library's hash gives them: each 4-byte
// word of the standard digest least significant byte first.
Bytes StoredOrder(const Bytes& standard) {
    Bytes out(standard);
    for (size_t i = 0; i + 4 <= out.size(); i += 4)
        std::reverse(out.begin() + i, out.begin() + i + 4);
    return out;
}

TEST(GmDigest, PasswordDigestMatchesHashlib) {
    for (const PasswordCase& c : s_passwordCases) {
        uint8_t digest[GM_DIGEST_BYTES];
        GmPasswordDigest(c.name, c.password, digest);
        EXPECT_EQ(Bytes(digest, digest + GM_DIGEST_BYTES), StoredOrder(FromHex(c.digest)))
            << c.digest;
    }
}

TEST(GmDigest, ChallengeDigestMatchesHashlib) {
    for (const ChallengeCase& c : s_challengeCases) {
        const Bytes stored = FromHex(c.passwordDigest);
        ASSERT_EQ(stored.size(), GM_DIGEST_BYTES);
        uint8_t digest[GM_DIGEST_BYTES];
        GmChallengeDigest(c.client, c.server, stored.data(), digest);
        EXPECT_EQ(Bytes(digest, digest + GM_DIGEST_BYTES), StoredOrder(FromHex(c.digest)))
            << c.digest;
    }
}

// The challenge of the auth commands is built on the password digest itself.
TEST(GmDigest, ChallengeOfPasswordDigest) {
    const PasswordCase& first = s_passwordCases[0];
    uint8_t password[GM_DIGEST_BYTES];
    GmPasswordDigest(first.name, first.password, password);
    EXPECT_EQ(Bytes(password, password + GM_DIGEST_BYTES),
              FromHex(s_challengeCases[0].passwordDigest));
}

}  // namespace
