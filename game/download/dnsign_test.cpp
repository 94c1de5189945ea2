// The program file's signature check against program files signed by an
// independent implementation (tools/refs/gen_program_key.py) with test keys.
#include "game/download/dnsign.h"

#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/crypt/cptsha.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/download/dnsign_vectors.inc"

using DnsignBytes = std::vector<uint8_t>;

DnsignBytes Signed() {
    return DnsignBytes(SAMPLE_SIGNED, SAMPLE_SIGNED + sizeof(SAMPLE_SIGNED));
}

class DownloadSign : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DownloadSetProgramKey(TEST_MODULUS)); }
    void TearDown() override { DownloadSetProgramKey(nullptr); }
};

TEST_F(DownloadSign, AcceptsTheSignedImageWithItsDigest) {
    const DnsignBytes file = Signed();
    uint32_t imageBytes = 0;
    uint8_t digest[32] = {};
    ASSERT_TRUE(DownloadVerifyProgram(file.data(), uint32_t(file.size()), SAMPLE_PROGRAM_ID,
                                      &imageBytes, digest));
    EXPECT_EQ(imageBytes, SAMPLE_IMAGE_BYTES);
    Sha256Info info;
    uint8_t expected[32];
    Sha256Init(&info);
    Sha256Update(&info, file.data(), SAMPLE_IMAGE_BYTES);
    Sha256Final(&info, expected);
    EXPECT_EQ(0, memcmp(digest, expected, 32));
}

TEST_F(DownloadSign, RefusesEverythingElseWithALogLine) {
    const uint32_t image = SAMPLE_IMAGE_BYTES;
    struct Case {
        const char* name;
        DnsignBytes file;
        uint32_t announced;
    };
    std::vector<Case> cases;
    for (uint32_t at : {0u, image - 1, image, image + 4, image + 8, image + 40, image + 295}) {
        DnsignBytes flipped = Signed();
        flipped[at] ^= 0x01;
        cases.push_back({"a flipped byte", flipped, SAMPLE_PROGRAM_ID});
    }
    cases.push_back({"signed by another key",
                     DnsignBytes(SAMPLE_OTHER_KEY, SAMPLE_OTHER_KEY + sizeof(SAMPLE_OTHER_KEY)),
                     SAMPLE_PROGRAM_ID});
    cases.push_back({"a record naming another id", Signed(), SAMPLE_PROGRAM_ID + 1});
    cases.push_back({"no record", DnsignBytes(SAMPLE_SIGNED, SAMPLE_SIGNED + image), SAMPLE_PROGRAM_ID});
    cases.push_back({"only a trailer", DnsignBytes(SAMPLE_SIGNED + image, SAMPLE_SIGNED + image + 296),
                     SAMPLE_PROGRAM_ID});
    cases.push_back({"empty", DnsignBytes(), SAMPLE_PROGRAM_ID});
    // A signature at or above the modulus.
    DnsignBytes big = Signed();
    memcpy(big.data() + image + 40, TEST_MODULUS, 256);
    cases.push_back({"a signature equal to the modulus", big, SAMPLE_PROGRAM_ID});
    memset(big.data() + image + 40, 0xFF, 256);
    cases.push_back({"a signature above the modulus", big, SAMPLE_PROGRAM_ID});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        uint32_t imageBytes = 12345;
        uint8_t digest[32] = {};
        EXPECT_FALSE(DownloadVerifyProgram(c.file.data(), uint32_t(c.file.size()), c.announced,
                                           &imageBytes, digest));
        EXPECT_EQ(imageBytes, 12345u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Program file refused: "), 1u);
    }
}

TEST_F(DownloadSign, WithoutAKeyNothingIsAccepted) {
    DownloadSetProgramKey(nullptr);
    EXPECT_FALSE(DownloadHasProgramKey());
    const DnsignBytes file = Signed();
    uint32_t imageBytes = 0;
    uint8_t digest[32];
    vhtest::LogCapture log;
    EXPECT_FALSE(DownloadVerifyProgram(file.data(), uint32_t(file.size()), SAMPLE_PROGRAM_ID,
                                       &imageBytes, digest));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Program file refused: this build has no key"), 1u);
    // Another key accepts only its own signatures.
    ASSERT_TRUE(DownloadSetProgramKey(OTHER_MODULUS));
    EXPECT_FALSE(DownloadVerifyProgram(file.data(), uint32_t(file.size()), SAMPLE_PROGRAM_ID,
                                       &imageBytes, digest));
    EXPECT_TRUE(DownloadVerifyProgram(SAMPLE_OTHER_KEY, sizeof(SAMPLE_OTHER_KEY),
                                      SAMPLE_PROGRAM_ID, &imageBytes, digest));
    // A modulus that is not 2048 bits long leaves no key.
    uint8_t shortKey[256];
    memcpy(shortKey, TEST_MODULUS, 256);
    shortKey[0] = 0x7F;
    EXPECT_FALSE(DownloadSetProgramKey(shortKey));
    EXPECT_FALSE(DownloadHasProgramKey());
}

// A key as a build's key file or the install's "ProgramKey" setting holds
// it: the test key's public half (tools/peers/program_test_key.hex, written
// by the generator apart from the client) reads as its modulus; anything
// but 512 hex digits is refused.
TEST(DownloadProgramKeyText, ReadsTheModulusAndNothingElse) {
    std::ifstream in(VH_PROGRAM_TEST_KEY);
    ASSERT_TRUE(in.good()) << VH_PROGRAM_TEST_KEY;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::wstring text(file.begin(), file.end());
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'\n')
            plain += c;
    ASSERT_EQ(plain.size(), 512u);
    std::wstring upper = plain;
    for (wchar_t& c : upper)
        c = (wchar_t)towupper(c);
    const struct {
        const char* name;
        std::wstring text;
        bool ok;
    } cases[] = {
        {"the key file", text, true},
        {"one line", plain, true},
        {"upper case", upper, true},
        {"spaced and tabbed", L"  " + plain.substr(0, 100) + L" \t\r\n" + plain.substr(100) + L" ", true},
        {"empty", L"", false},
        {"a digit short", plain.substr(1), false},
        {"a digit over", plain + L"0", false},
        {"a byte over", plain + L"00", false},
        {"a letter", plain.substr(1) + L"g", false},
        {"a prefix", L"0x" + plain.substr(2), false},
        {"a wide digit", plain.substr(1) + L"\xff10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t modulus[DOWNLOAD_SIGN_MODULUS_BYTES] = {};
        EXPECT_EQ(DownloadParseProgramKey(c.text.c_str(), modulus), c.ok);
        if (c.ok) {
            EXPECT_EQ(memcmp(modulus, TEST_MODULUS, sizeof(modulus)), 0);
        }
    }
    uint8_t modulus[DOWNLOAD_SIGN_MODULUS_BYTES];
    EXPECT_FALSE(DownloadParseProgramKey(nullptr, modulus));
}

}  // namespace
