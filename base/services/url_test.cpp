/*
 * Checks the address table, the escaping and the scheme check against expected values written out
 * by hand. The fixture Url gives each test its own sites, English as the language, a fake shell
 * and a log recorder; Get and Build return the built address as a string. Overrides in the module
 * outlive a test, so a test that replaces another setting or a row's address puts the default back
 * before it ends.
 */
#include "base/services/url.h"

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/services/hostdefaults.h"
#include "testsupport/vh_test.h"

namespace {

namespace hd = hostdefaults;

// Sites of the tests' own, so that the expected addresses below show the
// structure and do not depend on the defaults.
#define PRODUCT "https://p.example.com"
// String literals, so that they join with the paths at compile time; an L"" in front makes the
// joined literal wide.
#define ACCOUNT "https://a.example.com"
#define HELP "https://h.example.com"
#define WIKI "https://w.example.com"

// A copy of its own, in order of language id, so that a reordered table in the module shows up as
// a failure.
const char* const LANGUAGES[] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};

// Addresses handed to the shell, and log lines written, while a test runs.
std::vector<std::wstring> s_opened;
std::vector<std::wstring> s_logged;
// What the fake shell answers, to test that UrlOpenW passes the result on.
bool s_shellAccepts = true;

bool FakeShell(const wchar_t* address) {
    // Copied, since the caller's buffer is gone once UrlOpen or UrlOpenA returns.
    s_opened.push_back(address);
    return s_shellAccepts;
}

void RecordLog(int, const wchar_t* text) {
    s_logged.push_back(text);
}

// Widens character by character, which is right for the ASCII addresses used here.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class Url : public testing::Test {
protected:
    // Runs before each test and so undoes changes of language, shell answer and records by the one
    // before.
    void SetUp() override {
        ASSERT_TRUE(UrlSetSetting(URL_SETTING_PRODUCT_SITE, PRODUCT));
        ASSERT_TRUE(UrlSetSetting(URL_SETTING_ACCOUNT_SITE, ACCOUNT));
        ASSERT_TRUE(UrlSetSetting(URL_SETTING_HELP_SITE, HELP));
        ASSERT_TRUE(UrlSetSetting(URL_SETTING_WIKI_SITE, WIKI));
        UrlSetLanguage(0);
        static const UrlTestHooks hooks = {FakeShell};
        UrlSetTestHooks(&hooks);
        s_opened.clear();
        s_logged.clear();
        s_shellAccepts = true;
        ASSERT_TRUE(LogSinkAdd(RecordLog));
    }
    // Stops the recorder and restores the real shell function; the test sites stay set.
    void TearDown() override {
        LogSinkRemove(RecordLog);
        UrlSetTestHooks(nullptr);
    }

    // The buffer has exactly chars characters filled with '#', and the result is read up to the
    // first terminator, so a build that left it out would show as '#'.
    static std::wstring Get(unsigned urlId, unsigned chars = URL_CHARS) {
        std::wstring buffer(chars, L'#');
        UrlGet(urlId, chars, buffer.data());
        return buffer.c_str();
    }
    static std::wstring Build(unsigned urlId, const wchar_t* page) {
        wchar_t buffer[URL_CHARS];
        UrlBuild(urlId, page, URL_CHARS, buffer);
        return buffer;
    }
};

// Every row, built for German by hand.
TEST_F(Url, EveryRowExpands) {
    const std::string help = HELP "/hc/de/";
    const std::string news = PRODUCT "/herald/default.php?id=";
    // The position is the URL id; entry 0 stands for URL_ID_NONE and is not looked up. Row 20 has
    // no page of its own and gives Main_Page.
    const std::string rows[URL_IDS] = {
        "",
        help + "3d-init-failure",
        help + "unsupported-hardware",
        WIKI "/wiki/List_of_fansites",
        PRODUCT "/de",
        WIKI "/wiki/Category:Guides",
        help + "graphics-driver-failure",
        help + "hardware-failure",
        help + "networknews",
        help + "new-player-faq",
        hd::ACCOUNT_HOME,
        ACCOUNT "/password-reset",
        hd::ACCOUNT_PASSWORD_CHANGE,
        help + "blocked-region",
        help + "gold-buying",
        hd::HELP_ARTICLE,
        help + "open-proxy",
        hd::HELP_HOME,
        hd::PASSWORD_HELP_DE,
        WIKI "/wiki/Game_updates",
        WIKI "/wiki/Main_Page",
        news + "2&lang=de",
        news + "4&lang=de",
        news + "5&lang=de",
        news + "1&lang=de",
        news + "3&lang=de",
        hd::ACCOUNT_CREATE_CHS,
        hd::ACCOUNT_CREATE_JPN,
        hd::ACCOUNT_CREATE_KR,
        hd::STORE,
        hd::ACCOUNT_CREATE_CHT,
        hd::ACCOUNT_EDIT_CHS,
        hd::ACCOUNT_EDIT_JPN,
        hd::PUBLISHER_ACCOUNT,
        hd::PUBLISHER_ACCOUNT_EDIT,
        hd::ACCOUNT_EDIT_CHT,
        hd::PASSWORD_EDIT_CHT,
        hd::PUBLISHER_LOGIN,
        hd::SIBLING_PRODUCT_SITE,
        help + "articles/115015910888-Error-Code-45",
        news + "11&lang=de",
        news + "12&lang=de",
        news + "13&lang=de",
        news + "14&lang=de",
        news + "15&lang=de",
        news + "16&lang=de",
        news + "17&lang=de",
        news + "18&lang=de",
        hd::STORE,
        news + "20&lang=de",
        news + "21&lang=de",
        news + "23&lang=de",
    };
    // German (3) has a password page setting of its own, so row 18 goes through a case of its own
    // in PasswordHelp.
    UrlSetLanguage(3);
    for (unsigned id = 1; id < URL_IDS; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Get(id), Wide(rows[id]));
    }
}

// Each language reaches the addresses that depend on it; the rest stay.
TEST_F(Url, EveryLanguageExpands) {
    // By language id: five languages have a page of their own, the other six share one.
    const char* const passwordHelp[] = {
        hd::PASSWORD_HELP_OTHER, hd::PASSWORD_HELP_OTHER, hd::PASSWORD_HELP_FR,
        hd::PASSWORD_HELP_DE,    hd::PASSWORD_HELP_IT,    hd::PASSWORD_HELP_ES,
        hd::PASSWORD_HELP_OTHER, hd::PASSWORD_HELP_OTHER, hd::PASSWORD_HELP_JPN,
        hd::PASSWORD_HELP_OTHER, hd::PASSWORD_HELP_OTHER,
    };
    UrlSetLanguage(0);
    // Taken in English once; the account row must give the same address in each language.
    const std::wstring englishAccount = Get(11);
    for (int language = 0; language < 11; ++language) {
        SCOPED_TRACE(language);
        UrlSetLanguage(language);
        const std::string lang = LANGUAGES[language];
        const std::string helpLang = language == 0 ? "en-us" : lang;
        EXPECT_EQ(Get(4), Wide(PRODUCT "/" + lang));
        EXPECT_EQ(Get(1), Wide(HELP "/hc/" + helpLang + "/3d-init-failure"));
        EXPECT_EQ(Get(21), Wide(PRODUCT "/herald/default.php?id=2&lang=" + lang));
        EXPECT_EQ(Get(51), Wide(PRODUCT "/herald/default.php?id=23&lang=" + lang));
        EXPECT_EQ(Get(18), Wide(passwordHelp[language]));
        EXPECT_EQ(Get(11), englishAccount);
        EXPECT_EQ(Get(29), Wide(hd::STORE));
        for (unsigned id = 1; id < URL_IDS; ++id) {
            const std::wstring address = Get(id);
            // rfind from position 0 finds the prefix at the very start or not at all.
            EXPECT_EQ(address.rfind(L"https://", 0), 0u) << id;
        }
    }
}

TEST_F(Url, LanguagesOutsideTheTableSelectEnglish) {
    // 11 is the first id past the table. French is set before each try, so that an ignored call
    // would leave "fr" and fail.
    for (int language : {11, -5, -1, 1000}) {
        SCOPED_TRACE(language);
        UrlSetLanguage(2);
        UrlSetLanguage(language);
        EXPECT_EQ(Get(4), L"" PRODUCT "/en");
        EXPECT_EQ(Get(1), L"" HELP "/hc/en-us/3d-init-failure");
    }
}

TEST_F(Url, WikiPages) {
    EXPECT_EQ(Build(20, L""), L"" WIKI "/wiki/Main_Page");  // empty data and page name
    EXPECT_EQ(Build(3, L""), L"" WIKI "/wiki/List_of_fansites");
    EXPECT_EQ(Build(3, L"Varnholt_Keep"), L"" WIKI "/wiki/Varnholt_Keep");
    EXPECT_EQ(Build(20, L"Lore"), L"" WIKI "/wiki/Lore");
    // Rows that take no page name ignore it or refuse it.
    EXPECT_EQ(Build(4, L"x"), L"" PRODUCT "/en");
    EXPECT_EQ(Build(11, L"x"), L"" ACCOUNT "/password-reset");
    EXPECT_EQ(Build(40, L"x"), L"" PRODUCT "/herald/default.php?id=11&lang=en");
    // Row 21 is of type news and refuses a page name, while row 40 above is a news article and
    // ignores it.
    for (unsigned id : {21u, 10u, 1u}) {  // news, complete address, help centre
        SCOPED_TRACE(id);
        EXPECT_ASSERTS(Build(id, L"x"), "!pageName[0]");
    }
}

TEST_F(Url, AddressesAreCutToTheBuffer) {
    // Ten characters hold nine and the terminator; one holds the terminator alone.
    EXPECT_EQ(Get(4, 10), L"https://p");
    EXPECT_EQ(Get(4, 1), L"");
}

TEST_F(Url, BrokenPreconditionsAreFatal) {
    // Eight characters are enough, since each call is to assert before anything is written.
    wchar_t buffer[8];
    EXPECT_ASSERTS(UrlBuild(URL_ID_NONE, L"", 8, buffer), "urlId != URL_ID_NONE");
    EXPECT_ASSERTS(UrlBuild(URL_IDS, L"", 8, buffer), "urlId < arrsize(s_urls)");
    EXPECT_ASSERTS(UrlBuild(4, nullptr, 8, buffer), "pageName");
    EXPECT_ASSERTS(UrlBuild(4, L"", 0, buffer), "chars > 0");
    EXPECT_ASSERTS(UrlBuild(4, L"", 8, nullptr), "buffer");
    EXPECT_ASSERTS(UrlBuildSearch(L"", 8, buffer), "searchText[0]");
    EXPECT_ASSERTS(UrlEncode((char*)buffer, "a", 0), "chars");
    EXPECT_ASSERTS(UrlSetSetting(URL_SETTINGS, "x"), "setting < URL_SETTINGS");
    // Row 4 is a product row and holds no complete address.
    EXPECT_ASSERTS(UrlSetAddress(4, "https://x.example.com"), "s_urls[urlId].type == URL_TYPE_ADDRESS");
}

// Rows that depend on the language need one; the others build without.
TEST_F(Url, LanguageMustBeSetForRowsThatUseIt) {
    UrlResetLanguageForTest();
    // One row of each type that needs the language: product, news, news article, help centre and
    // password help.
    for (unsigned id : {4u, 21u, 40u, 1u, 18u}) {
        SCOPED_TRACE(id);
        EXPECT_ASSERTS(Get(id), "LANGUAGE_INVALID != language");
    }
    EXPECT_EQ(Get(11), L"" ACCOUNT "/password-reset");
    EXPECT_EQ(Get(10), Wide(hd::ACCOUNT_HOME));
    EXPECT_EQ(Get(3), L"" WIKI "/wiki/List_of_fansites");
    UrlSetLanguage(0);
}

TEST_F(Url, EncodeAgainstAHandTable) {
    // chars is the size given to UrlEncode, terminator included: "a&" needs 5 for "a%26".
    const struct {
        const char* src;
        unsigned chars;
        const char* expected;
    } cases[] = {
        {"a b&c", 64, "a+b%26c"},
        {"\xC3\xA9", 64, "%C3%A9"},
        {"AZaz09_", 64, "AZaz09_"},
        {"-.~*/?=#%+", 64, "%2D%2E%7E%2A%2F%3F%3D%23%25%2B"},
        {"\x01\x7F\x80\xFF", 64, "%01%7F%80%FF"},
        {"", 64, ""},
        {"", 1, ""},
        {"abc", 1, ""},
        {"abc", 3, "ab"},
        {"a&", 5, "a%26"},  // exactly fits
        {"a&", 4, "a"},     // an escape is never split
        {"a&", 3, "a"},
        {"a&b", 5, "a%26"},
        {"a b", 3, "a+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.src)) + " " + std::to_string(c.chars));
        // Four spare characters of '#' behind the given size give the overrun check below marked
        // characters to read.
        std::string dst(c.chars + 4, '#');
        UrlEncode(dst.data(), c.src, c.chars);
        EXPECT_EQ(std::string(dst.c_str()), c.expected);
        EXPECT_EQ(dst[c.chars + 1], '#');  // nothing written beyond the buffer
        // The promised room must cover each result with its terminator, cut ones included.
        EXPECT_LE(std::string(c.expected).size() + 1, UrlEncodedBytes(c.src));
    }
    EXPECT_EQ(UrlEncodedBytes(""), 1u);
    EXPECT_EQ(UrlEncodedBytes("abc"), 10u);
}

TEST_F(Url, SearchAddresses) {
    wchar_t buffer[URL_CHARS];
    UrlBuildSearch(L"a b&c", URL_CHARS, buffer);
    EXPECT_EQ(std::wstring(buffer), L"" WIKI "/wiki/?search=a+b%26c");
    // U+00E9 is two bytes in UTF-8 and U+4E2D three, so they give two and three escapes; the space
    // between becomes '+'.
    UrlBuildSearch(L"caf\u00e9 \u4e2d", URL_CHARS, buffer);
    EXPECT_EQ(std::wstring(buffer), L"" WIKI "/wiki/?search=caf%C3%A9+%E4%B8%AD");

    // A long query is cut to the 255-character page name, never inside an
    // escape.
    wchar_t out[1024];
    // Each character escapes to 6. The 247 characters left after "?search=" hold 41 of them, 246
    // characters; the next %C3 would need 249.
    UrlBuildSearch(std::wstring(300, L'\u00e9').c_str(), 1024, out);
    const std::wstring address = out;
    const std::wstring prefix = L"" WIKI "/wiki/?search=";
    ASSERT_EQ(address.rfind(prefix, 0), 0u);
    const std::wstring query = address.substr(prefix.size());
    // The 8 is the length of "?search=", which shares the limit with the text.
    EXPECT_LE(query.size() + 8, 255u);
    EXPECT_EQ(query.size() % 6, 0u);
    for (size_t i = 0; i < query.size(); i += 6)
        EXPECT_EQ(query.substr(i, 6), L"%C3%A9") << i;
}

TEST_F(Url, OnlyWebAddressesReachTheShell) {
    // The refused cases cover other schemes, bare paths, a missing slash or host, and a space,
    // quote or control character within a web address.
    const struct {
        const wchar_t* address;
        bool opened;
    } cases[] = {
        {L"https://x.example.com/a?b=c", true},
        {L"http://x.example.com", true},
        {L"HTTPS://X.example.com/", true},
        {L"hTtP://x.example.com/%20", true},
        {L"file:///C:/Windows/System32/calc.exe", false},
        {L"C:\\Windows\\System32\\calc.exe", false},
        {L"\\\\server\\share\\tool.exe", false},
        {L"calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"mailto:someone@example.com", false},
        {L"ftp://x.example.com/", false},
        {L"ms-settings:", false},
        {L"http:/x.example.com", false},
        {L"http://", false},
        {L"https:///etc", false},
        {L" https://x.example.com", false},
        {L"https://x.example.com/a b", false},
        {L"https://x.example.com/\" --some-switch", false},
        {L"https://x.example.com/\tx", false},
        {L"https://x.example.com/\nx", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.address)));
        // Cleared for each case, so that the counts below belong to one call.
        s_opened.clear();
        s_logged.clear();
        EXPECT_EQ(UrlOpenW(c.address), c.opened);
        if (c.opened) {
            ASSERT_EQ(s_opened.size(), 1u);
            EXPECT_EQ(s_opened[0], c.address);
            EXPECT_TRUE(s_logged.empty());
        } else {
            EXPECT_TRUE(s_opened.empty());
            ASSERT_EQ(s_logged.size(), 1u);
            EXPECT_NE(s_logged[0].find(L"refused"), std::wstring::npos)
                << testing::PrintToString(s_logged[0]);
        }
    }

    // The last case above was refused and left s_opened empty, so the count of 1 covers both calls
    // here.
    EXPECT_TRUE(UrlOpenA("https://x.example.com/narrow"));
    EXPECT_FALSE(UrlOpenA("file:///C:/x.exe"));
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0], L"https://x.example.com/narrow");
}

TEST_F(Url, UrlOpenBuildsTheRowsAddress) {
    UrlSetLanguage(2);
    EXPECT_TRUE(UrlOpen(21));
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0], L"" PRODUCT "/herald/default.php?id=2&lang=fr");

    s_shellAccepts = false;
    EXPECT_FALSE(UrlOpen(4));  // the shell's refusal is passed on
    // The address still reached the shell, so a second one is recorded.
    EXPECT_EQ(s_opened.size(), 2u);

    // A configured address of another scheme is refused like any other.
    ASSERT_TRUE(UrlSetAddress(29, "file:///C:/x.exe"));
    s_shellAccepts = true;
    EXPECT_FALSE(UrlOpen(29));
    // Still two: the refused address never got to the shell.
    EXPECT_EQ(s_opened.size(), 2u);
    // Row 29 keeps its override in the module, so the default is set again for later tests.
    ASSERT_TRUE(UrlSetAddress(29, hd::STORE));
}

TEST_F(Url, SettingsReplaceTheDefaults) {
    ASSERT_TRUE(UrlSetAddress(10, "https://account.example.com/home"));
    EXPECT_EQ(Get(10), L"https://account.example.com/home");
    EXPECT_EQ(Get(48), Wide(hd::STORE));  // other rows keep theirs
    ASSERT_TRUE(UrlSetAddress(10, hd::ACCOUNT_HOME));

    UrlSetLanguage(2);
    ASSERT_TRUE(UrlSetSetting(URL_SETTING_PASSWORD_HELP_FR, "https://a.example.com/mdp"));
    EXPECT_EQ(Get(18), L"https://a.example.com/mdp");
    ASSERT_TRUE(UrlSetSetting(URL_SETTING_PASSWORD_HELP_FR, hd::PASSWORD_HELP_FR));

    // Too long for the address buffer: refused, the old value kept.
    const std::string longest(URL_CHARS - 1, 'x');
    // 255 characters are the most a setting holds; 256 are one too many.
    const std::string tooLong(URL_CHARS, 'x');
    EXPECT_FALSE(UrlSetSetting(URL_SETTING_ACCOUNT_SITE, tooLong.c_str()));
    EXPECT_FALSE(UrlSetAddress(10, tooLong.c_str()));
    EXPECT_EQ(Get(11), L"" ACCOUNT "/password-reset");
    EXPECT_EQ(Get(10), Wide(hd::ACCOUNT_HOME));
    EXPECT_TRUE(UrlSetAddress(10, longest.c_str()));
    // The longest address fills the buffer of Get exactly, so it comes back uncut.
    EXPECT_EQ(Get(10), Wide(longest));
    ASSERT_TRUE(UrlSetAddress(10, hd::ACCOUNT_HOME));
}

}  // namespace
