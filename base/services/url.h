// The program's web addresses: a table indexed by URL id and expanded for the
// user's language, the escaping of text for a query string, and opening an
// address in the user's browser.
//
// The host names and complete addresses are configuration with harmless
// defaults (hostdefaults.h); the client replaces them at start-up with
// UrlSetSetting and UrlSetAddress. The paths, query keys and the way an
// address is put together are fixed.
//
// Threads: the setters (UrlSetLanguage included) store plain values without
// a lock; the client calls them on one thread, at start-up and when the user
// changes the language, and builds addresses on that thread or after it.
#pragma once

#include <cstdint>

// Language ids 0-10: en, kr, fr, de, it, es, cht, chs, jpn, pl, ru.
constexpr int32_t LANGUAGE_INVALID = -1;  // until UrlSetLanguage is called

constexpr unsigned URL_ID_NONE = 0;
constexpr unsigned URL_IDS = 52;  // ids 1 to 51 name addresses

// The address buffer of UrlOpen, and the longest setting (terminator included).
constexpr unsigned URL_CHARS = 256;

// Sets the language addresses are built for: 0 to 10 are taken, any other
// value selects 0 (English).
void UrlSetLanguage(int32_t language);

// Builds the address of urlId into buffer (chars characters, cut to fit,
// always terminated). pageName names a wiki page (an empty one selects the
// row's own page, else "Main_Page"); rows of news articles, complete
// addresses and help-centre articles take no page name ("!pageName[0]").
// Rows that depend on the language assert that one is set. Fatal: "urlId !=
// URL_ID_NONE", "urlId < arrsize(s_urls)", "pageName", "chars > 0", "buffer".
void UrlBuild(unsigned urlId, const wchar_t* pageName, unsigned chars, wchar_t* buffer);

// UrlBuild with an empty page name.
void UrlGet(unsigned urlId, unsigned chars, wchar_t* buffer);

// The wiki's search page for searchText (fatal "searchText[0]" when empty):
// the text in UTF-8, escaped as UrlEncode does, as the query "?search=..."
// (the query cut to 255 characters, never inside an escape).
void UrlBuildSearch(const wchar_t* searchText, unsigned chars, wchar_t* buffer);

// Escapes the bytes of src for a query string into dst (chars bytes, fatal
// "chars" when 0): A-Z, a-z, 0-9 and '_' are copied, a space becomes '+',
// every other byte '%' and two upper-case hexadecimal digits. When the next
// piece does not fit the output ends before it; dst is always terminated.
void UrlEncode(char* dst, const char* src, unsigned chars);

// 3 * length + 1: the room that escaping src can need.
unsigned UrlEncodedBytes(const char* src);

// Opens the address of urlId (fatal "url[0]" when it is empty) as UrlOpenW.
bool UrlOpen(unsigned urlId);

// Asks the shell to open an address in the user's browser. Only addresses
// that begin with "http://" or "https://" (any case) and hold no space,
// control character or double quote are handed on; any other is refused with
// a log line, since the shell would start whatever program its scheme names.
// Returns true when the shell accepted the address. UrlOpenA converts from
// the ANSI code page.
bool UrlOpenA(const char* address);
bool UrlOpenW(const wchar_t* address);

// The settings: the sites the rows are built on, and the password help pages
// by language.
enum UrlSetting : unsigned {
    URL_SETTING_PRODUCT_SITE,  // news articles and product pages
    URL_SETTING_ACCOUNT_SITE,
    URL_SETTING_HELP_SITE,     // the help centre
    URL_SETTING_WIKI_SITE,
    URL_SETTING_PASSWORD_HELP_FR,
    URL_SETTING_PASSWORD_HELP_DE,
    URL_SETTING_PASSWORD_HELP_IT,
    URL_SETTING_PASSWORD_HELP_ES,
    URL_SETTING_PASSWORD_HELP_JPN,
    URL_SETTING_PASSWORD_HELP_OTHER,  // every other language
    URL_SETTINGS
};

// Replaces a setting (a site without a trailing separator, or a complete
// address). False, with the old value kept, when value has URL_CHARS
// characters or more. Fatal: "setting < URL_SETTINGS", "value".
bool UrlSetSetting(unsigned setting, const char* value);

// Replaces the complete address of a row that holds one (fatal "the row
// holds a complete address" for others). False, with the old value kept,
// when address has URL_CHARS characters or more.
bool UrlSetAddress(unsigned urlId, const char* address);

// Test seam, so that tests never start a browser. A null table, or a null
// slot, restores the real function.
struct UrlTestHooks {
    // Hands an address to the shell in place of OsShellOpenUrl.
    bool (*shellOpen)(const wchar_t* address);
};
void UrlSetTestHooks(const UrlTestHooks* hooks);

// Test seam: forgets the language, as before the first UrlSetLanguage.
void UrlResetLanguageForTest();
