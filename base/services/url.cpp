/*
 * Turns a URL id into an address and hands addresses to the browser. UrlBuild picks the row in
 * s_urls and lets its type decide how the site setting, the row's data, the language and the page
 * name are joined; UrlGet, UrlBuildSearch and UrlOpen go through it. Client overrides live in
 * s_settings and s_addresses and are read at each build, so a change shows in the next address.
 * UrlOpen, UrlOpenA and UrlOpenW end in one scheme check before s_shellOpen is called.
 * UrlSetLanguage must come before a row that uses the language is built.
 */
#include "base/services/url.h"

#include <cstddef>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/osshell.h"
#include "base/rtl/log.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/str.h"
#include "base/services/hostdefaults.h"

namespace {

// Indexed by language id, so the order is fixed: the constants below and the ids the client passes
// count on it.
const char* const s_languageAbbrev[] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};
// Just the languages that the code below treats apart; the values are positions in
// s_languageAbbrev.
enum : int32_t {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_FRENCH = 2,
    LANGUAGE_GERMAN = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_SPANISH = 5,
    LANGUAGE_JAPANESE = 8,
};

int32_t s_language = LANGUAGE_INVALID;

// How a row's address is made.
enum : uint32_t {
    URL_TYPE_PRODUCT = 0,       // product site/data/lang, or site/lang
    URL_TYPE_ACCOUNT = 1,       // account site/data
    URL_TYPE_NEWS = 2,          // a news article by number
    URL_TYPE_ADDRESS = 3,       // a complete address
    URL_TYPE_HELP = 4,          // help centre/hc/lang/data
    URL_TYPE_WIKI = 5,          // wiki/wiki/page
    URL_TYPE_PASSWORD_HELP = 6, // a page chosen by language
    URL_TYPE_NEWS_ARTICLE = 7,  // as URL_TYPE_NEWS
};

struct UrlData {
    uint32_t type;
    const char* data;  // a path, article number or page name; a complete address for type 3
};

namespace hd = hostdefaults;

// A row's position is its URL id, so rows must not be reordered or removed from the middle. Row 0
// fills the place of URL_ID_NONE, which UrlBuild asserts against before it looks at the type.
const UrlData s_urls[] = {
    /*  0 */ {0, ""},  // URL_ID_NONE
    /*  1 */ {URL_TYPE_HELP, "3d-init-failure"},
    /*  2 */ {URL_TYPE_HELP, "unsupported-hardware"},
    /*  3 */ {URL_TYPE_WIKI, "List_of_fansites"},
    /*  4 */ {URL_TYPE_PRODUCT, ""},
    /*  5 */ {URL_TYPE_WIKI, "Category:Guides"},
    /*  6 */ {URL_TYPE_HELP, "graphics-driver-failure"},
    /*  7 */ {URL_TYPE_HELP, "hardware-failure"},
    /*  8 */ {URL_TYPE_HELP, "networknews"},
    /*  9 */ {URL_TYPE_HELP, "new-player-faq"},
    /* 10 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_HOME},
    /* 11 */ {URL_TYPE_ACCOUNT, "password-reset"},
    /* 12 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_PASSWORD_CHANGE},
    /* 13 */ {URL_TYPE_HELP, "blocked-region"},
    /* 14 */ {URL_TYPE_HELP, "gold-buying"},
    /* 15 */ {URL_TYPE_ADDRESS, hd::HELP_ARTICLE},
    /* 16 */ {URL_TYPE_HELP, "open-proxy"},
    /* 17 */ {URL_TYPE_ADDRESS, hd::HELP_HOME},
    /* 18 */ {URL_TYPE_PASSWORD_HELP, ""},
    /* 19 */ {URL_TYPE_WIKI, "Game_updates"},
    /* 20 */ {URL_TYPE_WIKI, ""},  // the search page: the page name is the query
    /* 21 */ {URL_TYPE_NEWS, "2"},
    /* 22 */ {URL_TYPE_NEWS, "4"},
    /* 23 */ {URL_TYPE_NEWS, "5"},
    /* 24 */ {URL_TYPE_NEWS, "1"},
    /* 25 */ {URL_TYPE_NEWS, "3"},
    /* 26 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_CREATE_CHS},
    /* 27 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_CREATE_JPN},
    /* 28 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_CREATE_KR},
    /* 29 */ {URL_TYPE_ADDRESS, hd::STORE},
    /* 30 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_CREATE_CHT},
    /* 31 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_EDIT_CHS},
    /* 32 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_EDIT_JPN},
    /* 33 */ {URL_TYPE_ADDRESS, hd::PUBLISHER_ACCOUNT},
    /* 34 */ {URL_TYPE_ADDRESS, hd::PUBLISHER_ACCOUNT_EDIT},
    /* 35 */ {URL_TYPE_ADDRESS, hd::ACCOUNT_EDIT_CHT},
    /* 36 */ {URL_TYPE_ADDRESS, hd::PASSWORD_EDIT_CHT},
    /* 37 */ {URL_TYPE_ADDRESS, hd::PUBLISHER_LOGIN},
    /* 38 */ {URL_TYPE_ADDRESS, hd::SIBLING_PRODUCT_SITE},
    /* 39 */ {URL_TYPE_HELP, "articles/115015910888-Error-Code-45"},
    /* 40 */ {URL_TYPE_NEWS_ARTICLE, "11"},
    /* 41 */ {URL_TYPE_NEWS_ARTICLE, "12"},
    /* 42 */ {URL_TYPE_NEWS_ARTICLE, "13"},
    /* 43 */ {URL_TYPE_NEWS_ARTICLE, "14"},
    /* 44 */ {URL_TYPE_NEWS_ARTICLE, "15"},
    /* 45 */ {URL_TYPE_NEWS_ARTICLE, "16"},
    /* 46 */ {URL_TYPE_NEWS_ARTICLE, "17"},
    /* 47 */ {URL_TYPE_NEWS_ARTICLE, "18"},
    /* 48 */ {URL_TYPE_ADDRESS, hd::STORE},
    /* 49 */ {URL_TYPE_NEWS_ARTICLE, "20"},
    /* 50 */ {URL_TYPE_NEWS_ARTICLE, "21"},
    /* 51 */ {URL_TYPE_NEWS_ARTICLE, "23"},
};
// Guards the number of rows, not their order; s_addresses has URL_IDS slots too, so one id fits
// both arrays.
static_assert(arrsize(s_urls) == URL_IDS);
static_assert(arrsize(s_languageAbbrev) == 11);

// Must stay the position of the wiki row with empty data in s_urls.
constexpr unsigned URL_ID_WIKI_SEARCH = 20;

// A replaceable text: the default, or a copy the client set.
struct Setting {
    // May point into this object's own copy, so a Setting must stay where it is: a duplicate would
    // still point at the first one's buffer.
    const char* text;
    char copy[URL_CHARS];
};

// The length is checked before anything is written, so a refused value leaves the old one whole.
// 255 characters fit with the terminator, 256 are refused.
bool Replace(Setting* setting, const char* value) {
    if (StrLenA(value) >= URL_CHARS)
        return false;
    StrCopyA(setting->copy, value, URL_CHARS);
    setting->text = setting->copy;
    return true;
}

// Follows the order of UrlSetting, whose values index it.
Setting s_settings[URL_SETTINGS] = {
    {hd::PRODUCT_SITE, {}},
    {hd::ACCOUNT_SITE, {}},
    {hd::HELP_SITE, {}},
    {hd::WIKI_SITE, {}},
    {hd::PASSWORD_HELP_FR, {}},
    {hd::PASSWORD_HELP_DE, {}},
    {hd::PASSWORD_HELP_IT, {}},
    {hd::PASSWORD_HELP_ES, {}},
    {hd::PASSWORD_HELP_JPN, {}},
    {hd::PASSWORD_HELP_OTHER, {}},
};

// The complete addresses the client set for address rows; null text keeps
// the row's default.
Setting s_addresses[URL_IDS];

const char* Site(unsigned setting) {
    return s_settings[setting].text;
}

// The current language's abbreviation; asserts that a language is set.
const char* LanguageAbbrev() {
    const int32_t language = s_language;
    ASSERT(LANGUAGE_INVALID != language);
    ASSERT((unsigned)language < arrsize(s_languageAbbrev));
    return s_languageAbbrev[language];
}

// The first call is there for its assertion alone: without it an unset language would fall to the
// default case and quietly give the page for other languages.
const char* PasswordHelp() {
    LanguageAbbrev();
    switch (s_language) {
        case LANGUAGE_FRENCH:
            return Site(URL_SETTING_PASSWORD_HELP_FR);
        case LANGUAGE_GERMAN:
            return Site(URL_SETTING_PASSWORD_HELP_DE);
        case LANGUAGE_ITALIAN:
            return Site(URL_SETTING_PASSWORD_HELP_IT);
        case LANGUAGE_SPANISH:
            return Site(URL_SETTING_PASSWORD_HELP_ES);
        case LANGUAGE_JAPANESE:
            return Site(URL_SETTING_PASSWORD_HELP_JPN);
        default:
            return Site(URL_SETTING_PASSWORD_HELP_OTHER);
    }
}

bool DefaultShell(const wchar_t* address) {
    return OsShellOpenUrl(address);
}

bool (*s_shellOpen)(const wchar_t* address) = DefaultShell;

// Folds just the text, so prefix must be in lower case. A text shorter than the prefix fails at
// its terminator and is not read beyond it.
bool IsAsciiPrefixI(const wchar_t* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        wchar_t ch = *text;
        if (ch >= L'A' && ch <= L'Z')
            ch = (wchar_t)(ch + 32);
        if (ch != (wchar_t)(unsigned char)*prefix)
            return false;
    }
    return true;
}

// Only web addresses are handed to the shell: another scheme (file:, a
// program's own protocol, a bare path) would start a program. Spaces,
// control characters and double quotes are refused as well, since the shell
// may pass the address to the browser on a command line.
bool IsWebAddress(const wchar_t* address) {
    const wchar_t* rest;
    if (IsAsciiPrefixI(address, "http://"))
        rest = address + 7;
    else if (IsAsciiPrefixI(address, "https://"))
        rest = address + 8;
    else
        return false;
    if (!*rest || *rest == L'/')
        return false;  // no host
    for (const wchar_t* p = address; *p; ++p) {
        if (*p <= L' ' || *p == 0x7F || *p == L'"')
            return false;
    }
    return true;
}

}  // namespace

void UrlSetLanguage(int32_t language) {
    // The cast makes negative ids large, so one comparison covers both ends: -1 becomes 4294967295
    // and selects English.
    s_language = (unsigned)language < arrsize(s_languageAbbrev) ? language : LANGUAGE_ENGLISH;
}

void UrlBuild(unsigned urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
        case URL_TYPE_PRODUCT: {
            const char* lang = LanguageAbbrev();
            // Row 4 has no data; a format of its own avoids an empty path part, giving "site/de"
            // and not "site//de".
            if (urlData.data[0])
                StrPrintf(buffer, chars, L"%S/%S/%S", Site(URL_SETTING_PRODUCT_SITE), urlData.data,
                          lang);
            else
                StrPrintf(buffer, chars, L"%S/%S", Site(URL_SETTING_PRODUCT_SITE), lang);
            break;
        }
        case URL_TYPE_ACCOUNT:
            StrPrintf(buffer, chars, L"%S/%S", Site(URL_SETTING_ACCOUNT_SITE), urlData.data);
            break;
        case URL_TYPE_NEWS:
            // Type 2 rows assert that no page name came and then share the article format; type 7
            // rows enter below and ignore one.
            ASSERT(!pageName[0]);
            [[fallthrough]];
        case URL_TYPE_NEWS_ARTICLE:
            StrPrintf(buffer, chars, L"%S/herald/default.php?id=%S&lang=%S",
                      Site(URL_SETTING_PRODUCT_SITE), urlData.data, LanguageAbbrev());
            break;
        case URL_TYPE_ADDRESS: {
            ASSERT(!pageName[0]);
            // A null text means the client set nothing for this row. The address goes in as an
            // argument, so a percent sign in it is not read as a format.
            const char* address = s_addresses[urlId].text;
            StrPrintf(buffer, chars, L"%S", address ? address : urlData.data);
            break;
        }
        case URL_TYPE_HELP: {
            ASSERT(!pageName[0]);
            // The help centre path uses "en-us" for English and the plain abbreviation otherwise.
            // An unset language is not English, so it reaches the assertion in LanguageAbbrev.
            const char* lang = s_language == LANGUAGE_ENGLISH ? "en-us" : LanguageAbbrev();
            StrPrintf(buffer, chars, L"%S/hc/%S/%S", Site(URL_SETTING_HELP_SITE), lang,
                      urlData.data);
            break;
        }
        case URL_TYPE_WIKI:
            if (pageName[0])
                StrPrintf(buffer, chars, L"%S/wiki/%s", Site(URL_SETTING_WIKI_SITE), pageName);
            else
                StrPrintf(buffer, chars, L"%S/wiki/%S", Site(URL_SETTING_WIKI_SITE),
                          urlData.data[0] ? urlData.data : "Main_Page");
            break;
        case URL_TYPE_PASSWORD_HELP:
            StrPrintf(buffer, chars, L"%S", PasswordHelp());
            break;
        default:
            ErrReportAssertion("No valid case for switch variable 'urlData.type'", __FILE__,
                               __LINE__);
    }
}

void UrlGet(unsigned urlId, unsigned chars, wchar_t* buffer) {
    UrlBuild(urlId, L"", chars, buffer);
}

void UrlBuildSearch(const wchar_t* searchText, unsigned chars, wchar_t* buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    static const wchar_t QUERY[] = L"?search=";
    const unsigned queryChars = (unsigned)arrsize(QUERY) - 1;
    // Only as much text as the 255-character page name can hold is needed.
    char utf8[URL_CHARS];
    // Each byte becomes at least one character and at most 247 are kept, so cutting the UTF-8 to
    // its buffer loses nothing that would have fitted.
    StrToUtf8(utf8, searchText, URL_CHARS);
    // 248 bytes hold 247 characters and a terminator; with the 8 of the prefix that fills page
    // exactly: 255 and a terminator.
    char encoded[URL_CHARS - queryChars];
    UrlEncode(encoded, utf8, URL_CHARS - queryChars);
    wchar_t page[URL_CHARS];
    StrPrintf(page, URL_CHARS, L"%s%S", QUERY, encoded);
    UrlBuild(URL_ID_WIKI_SEARCH, page, chars, buffer);
}

// Makes each byte's piece apart and copies it only when the whole piece fits, which is why an
// escape is never split.
void UrlEncode(char* dst, const char* src, unsigned chars) {
    ASSERT(chars);
    ASSERT(dst);
    ASSERT(src);
    static const char HEX[] = "0123456789ABCDEF";
    unsigned used = 0;
    // Read as unsigned so that bytes from 0x80 up give table positions 0 to 15: 0xC3 gives 12 and
    // 3, hence %C3.
    for (const unsigned char* p = (const unsigned char*)src; *p; ++p) {
        const unsigned char b = *p;
        char piece[3];
        unsigned pieceChars = 1;
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '_';
        if (plain) {
            piece[0] = (char)b;
        } else if (b == ' ') {
            piece[0] = '+';
        } else {
            piece[0] = '%';
            piece[1] = HEX[b >> 4];
            piece[2] = HEX[b & 15];
            pieceChars = 3;
        }
        // One byte is kept for the terminator. For "a&" with chars 5, 1 + 3 is not above 4 and
        // "a%26" fits; with 4 it is above 3 and the output ends at "a".
        if (used + pieceChars > chars - 1)
            break;
        for (unsigned i = 0; i < pieceChars; ++i)
            dst[used++] = piece[i];
    }
    dst[used] = 0;
}

unsigned UrlEncodedBytes(const char* src) {
    ASSERT(src);
    // The worst case is an escape for each byte: "abc" gives 10, terminator included.
    return 3 * StrLenA(src) + 1;
}

bool UrlOpen(unsigned urlId) {
    wchar_t url[URL_CHARS];
    UrlGet(urlId, URL_CHARS, url);
    ASSERT(url[0]);
    return UrlOpenW(url);
}

bool UrlOpenA(const char* address) {
    ASSERT(address);
    // The call with no buffer measures the text; the added one makes room for the terminator.
    const unsigned chars = StrToWide(nullptr, address, 0) + 1;
    wchar_t* wide = (wchar_t*)MEM_ALLOC(chars * sizeof(wchar_t), 0);
    StrToWide(wide, address, chars);
    const bool opened = UrlOpenW(wide);
    MemFree(wide);
    return opened;
}

bool UrlOpenW(const wchar_t* address) {
    ASSERT(address);
    if (!IsWebAddress(address)) {
        LogMsg(LOG_WARNING,
               L"UrlOpen: refused to open \"%s\": only http and https addresses are opened",
               address);
        return false;
    }
    return s_shellOpen(address);
}

bool UrlSetSetting(unsigned setting, const char* value) {
    ASSERT(setting < URL_SETTINGS);
    ASSERT(value);
    return Replace(&s_settings[setting], value);
}

// Keyed by row, not by address: rows 29 and 48 share a default but are replaced one at a time.
// Other types never read s_addresses, so setting one would have no effect.
bool UrlSetAddress(unsigned urlId, const char* address) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(address);
    ASSERT(s_urls[urlId].type == URL_TYPE_ADDRESS);
    return Replace(&s_addresses[urlId], address);
}

void UrlSetTestHooks(const UrlTestHooks* hooks) {
    s_shellOpen = hooks && hooks->shellOpen ? hooks->shellOpen : DefaultShell;
}

// UrlSetLanguage cannot do this, as it turns -1 into English.
void UrlResetLanguageForTest() {
    s_language = LANGUAGE_INVALID;
}
