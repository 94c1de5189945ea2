/*
 * Checks how host names are put together, cut to the buffer and given a base domain, and which
 * domains are accepted. The bases are static state shared by the whole process, so the fixture
 * sets known ones before each test and puts the default text back afterwards. A refused domain is
 * judged by the returned value and also by the name built next, which must still end in the old
 * base.
 */
#include "base/services/dnsname.h"

#include <string>

#include "base/services/hostdefaults.h"
#include "testsupport/vh_test.h"

namespace {

// Base domains of the tests' own, restored to the defaults afterwards.
class DnsName : public testing::Test {
protected:
    // A failed ASSERT_TRUE here keeps the test body from running on the wrong bases.
    void SetUp() override {
        ASSERT_TRUE(DnsNameSetBase(DNS_BASE_NETWORK, "net.example.com"));
        ASSERT_TRUE(DnsNameSetBase(DNS_BASE_PLATFORM, "platform.example.com"));
    }
    void TearDown() override {
        DnsNameSetBase(DNS_BASE_NETWORK, hostdefaults::DNS_BASE_NETWORK);
        DnsNameSetBase(DNS_BASE_PLATFORM, hostdefaults::DNS_BASE_PLATFORM);
    }
};

TEST_F(DnsName, Names) {
    // Instance 0 is written, as only 1 is left out by default. Flags value 3 sets both flags. The
    // largest instance needs a dot, ten digits and a terminator, exactly the 12 characters of the
    // builder's instance buffer.
    const struct {
        int base;
        const wchar_t* prefix;
        unsigned number;
        unsigned instance;
        unsigned flags;
        const wchar_t* expected;
    } cases[] = {
        {0, L"Auth", 1, 1, 0, L"Auth1.net.example.com"},
        {0, L"Auth", 1, 2, 0, L"Auth1.2.net.example.com"},
        {0, L"Auth", 1, 1, DNS_NAME_FULLY_QUALIFIED, L"Auth1.net.example.com."},
        {0, L"Auth", 1, 1, DNS_NAME_ALWAYS_INSTANCE, L"Auth1.1.net.example.com"},
        {0, L"File", 12, 3, 3, L"File12.3.net.example.com."},
        {0, L"File", 0, 0, 0, L"File0.0.net.example.com"},
        {1, L"Gate", 7, 1, 0, L"Gate7.platform.example.com"},
        // Instances of any size are written whole, never cut.
        {0, L"Auth", 1, 100, 0, L"Auth1.100.net.example.com"},
        {0, L"Auth", 4294967295u, 4294967295u, 1, L"Auth4294967295.4294967295.net.example.com."},
        {0, L"", 5, 1, 0, L"5.net.example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.expected)));
        wchar_t out[128];
        unsigned written = DnsNameBuild(c.base, c.prefix, c.number, c.instance, 128, out, c.flags);
        EXPECT_EQ(std::wstring(out), c.expected);
        EXPECT_EQ(written, std::wstring(c.expected).size());
    }
}

TEST_F(DnsName, NamesAreCutToTheBuffer) {
    wchar_t out[8];
    // Six characters and the terminator fill the 7 allowed. The result counts what was kept, not
    // the length of the whole name.
    EXPECT_EQ(DnsNameBuild(0, L"Auth", 1, 1, 7, out, 0), 6u);
    EXPECT_EQ(std::wstring(out), L"Auth1.");
}

TEST_F(DnsName, TheDefaultsNameNoRealDomain) {
    // SetUp has already replaced the defaults, so they are put back by hand; the fixture's own
    // TearDown later repeats this without effect on the outcome.
    TearDown();
    wchar_t out[128];
    DnsNameBuild(0, L"Auth", 1, 1, 128, out, 0);
    EXPECT_TRUE(std::wstring(out).ends_with(L".invalid"))
        << testing::PrintToString(std::wstring(out));
    DnsNameBuild(1, L"Auth", 1, 1, 128, out, 0);
    EXPECT_TRUE(std::wstring(out).ends_with(L".invalid"))
        << testing::PrintToString(std::wstring(out));
}

TEST_F(DnsName, BasesAreSettable) {
    wchar_t out[128];
    ASSERT_TRUE(DnsNameSetBase(DNS_BASE_PLATFORM, "other.example.org"));
    DnsNameBuild(1, L"Auth", 1, 1, 128, out, 0);
    EXPECT_EQ(std::wstring(out), L"Auth1.other.example.org");

    EXPECT_FALSE(DnsNameSetBase(DNS_BASE_PLATFORM, ""));
    // This string is a single label, so it is refused at its 64th letter.
    EXPECT_FALSE(DnsNameSetBase(DNS_BASE_PLATFORM, std::string(DNS_BASE_CHARS, 'a').c_str()));
    DnsNameBuild(1, L"Auth", 1, 1, 128, out, 0);
    EXPECT_EQ(std::wstring(out), L"Auth1.other.example.org");  // the old one kept
}

// A base domain comes from the install's settings: only a plain host name
// may become one.
TEST_F(DnsName, OnlyHostNamesBecomeBases) {
    // Four labels of 63 and three dots make 255 characters, the most that fits with a terminator.
    const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(63, 'd');  // 255
    const struct {
        std::string domain;
        bool valid;
    } cases[] = {
        {"realm.test", true},
        {"net.Example-1.org", true},
        {"localhost", true},
        {"1.2.3.4", true},
        {"-x.test", true},  // letters, digits and '-' in any order
        {longest, true},
        {longest + "e", false},                   // 256 characters: no room for the terminator
        {std::string(64, 'a') + ".test", false},  // a label over 63 characters
        {"", false},
        {".", false},
        {".realm.test", false},
        {"realm.test.", false},
        {"realm..test", false},
        {"realm test", false},
        {"realm_test", false},
        {"realm.test/x", false},
        {"realm.test:6112", false},
        {"realm\test", false},
        {"realm.test\r\n", false},
        {"r\xC3\xA9" "alm.test", false},  // not ASCII
        {"*.test", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(DnsNameIsValidBase(c.domain.c_str()), c.valid);
        // The longest name takes 6 + 255 characters and a terminator, 262 in all.
        wchar_t out[300];
        // Each case starts from a known base, so a refused domain must yield File1.kept.example
        // and not the domain of an earlier case.
        ASSERT_TRUE(DnsNameSetBase(DNS_BASE_NETWORK, "kept.example"));
        EXPECT_EQ(DnsNameSetBase(DNS_BASE_NETWORK, c.domain.c_str()), c.valid);
        DnsNameBuild(DNS_BASE_NETWORK, L"File", 1, 1, 300, out, 0);
        const std::string expected = "File1." + (c.valid ? c.domain : std::string("kept.example"));
        EXPECT_EQ(std::wstring(out), std::wstring(expected.begin(), expected.end()));
    }
}

TEST_F(DnsName, BrokenPreconditionsAreFatal) {
    wchar_t out[16];
    // The expected text is the asserted condition as the builder and the setter spell it.
    const char* const baseCheck = "(unsigned)dnsBase < arrsize(s_dnsBaseNames)";
    // 2 equals DNS_BASES, the first index out of range; -1 becomes a huge value through the
    // unsigned cast.
    EXPECT_ASSERTS(DnsNameBuild(2, L"Auth", 1, 1, 16, out, 0), baseCheck);
    EXPECT_ASSERTS(DnsNameBuild(-1, L"Auth", 1, 1, 16, out, 0), baseCheck);
    EXPECT_ASSERTS(DnsNameBuild(0, nullptr, 1, 1, 16, out, 0), "prefix");
    EXPECT_ASSERTS(DnsNameBuild(0, L"Auth", 1, 1, 16, nullptr, 0), "out");
    EXPECT_ASSERTS(DnsNameSetBase(2, "x"), baseCheck);
    EXPECT_ASSERTS(DnsNameSetBase(0, nullptr), "domain");
}

}  // namespace
