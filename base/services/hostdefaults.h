// Internal to the modules that name the program's servers and web pages
// (the URL and host-name builders, the crash-report sender): the default host
// names, web addresses, base domains and mail addresses, all in this one
// place.
//
// They are configuration, not part of the program's logic: the client sets
// its own with UrlSetSetting, UrlSetAddress, DnsNameSetBase and
// MainCliSetReportServer and MainCliSetReportAddresses at start-up.
// The defaults lie under the reserved top-level domain ".invalid", which
// never resolves, so that an unconfigured build reaches nobody's server.
#pragma once

namespace hostdefaults {

// Sites, each without a trailing separator.
inline constexpr char PRODUCT_SITE[] = "https://www.varnholt.invalid";
inline constexpr char ACCOUNT_SITE[] = "https://account.varnholt.invalid";
inline constexpr char HELP_SITE[] = "https://help.varnholt.invalid";
inline constexpr char WIKI_SITE[] = "https://wiki.varnholt.invalid";

// Password help pages by language.
inline constexpr char PASSWORD_HELP_FR[] = "https://account.varnholt.invalid/password-help/fr";
inline constexpr char PASSWORD_HELP_DE[] = "https://account.varnholt.invalid/password-help/de";
inline constexpr char PASSWORD_HELP_IT[] = "https://account.varnholt.invalid/password-help/it";
inline constexpr char PASSWORD_HELP_ES[] = "https://account.varnholt.invalid/password-help/es";
inline constexpr char PASSWORD_HELP_JPN[] = "https://account.varnholt.invalid/password-help/jpn";
inline constexpr char PASSWORD_HELP_OTHER[] = "https://account.varnholt.invalid/password-help";

// Complete addresses of the URL table's address rows.
inline constexpr char ACCOUNT_HOME[] = "https://account.varnholt.invalid/";
inline constexpr char ACCOUNT_PASSWORD_CHANGE[] =
    "https://account.varnholt.invalid/password/change";
inline constexpr char HELP_ARTICLE[] = "https://help.varnholt.invalid/hc/articles/contact";
inline constexpr char HELP_HOME[] = "https://help.varnholt.invalid/hc";
inline constexpr char ACCOUNT_CREATE_CHS[] = "https://account.varnholt.invalid/create?region=chs";
inline constexpr char ACCOUNT_CREATE_JPN[] = "https://account.varnholt.invalid/create?region=jpn";
inline constexpr char ACCOUNT_CREATE_KR[] = "https://account.varnholt.invalid/create?region=kr";
inline constexpr char ACCOUNT_CREATE_CHT[] = "https://account.varnholt.invalid/create?region=cht";
inline constexpr char ACCOUNT_EDIT_CHS[] = "https://account.varnholt.invalid/edit?region=chs";
inline constexpr char ACCOUNT_EDIT_JPN[] = "https://account.varnholt.invalid/edit?region=jpn";
inline constexpr char ACCOUNT_EDIT_CHT[] = "https://account.varnholt.invalid/edit?region=cht";
inline constexpr char PASSWORD_EDIT_CHT[] =
    "https://account.varnholt.invalid/password/edit?region=cht";
inline constexpr char PUBLISHER_ACCOUNT[] = "https://publisher.varnholt.invalid/account";
inline constexpr char PUBLISHER_ACCOUNT_EDIT[] = "https://publisher.varnholt.invalid/account/edit";
inline constexpr char PUBLISHER_LOGIN[] = "https://publisher.varnholt.invalid/login";
inline constexpr char STORE[] = "https://store.varnholt.invalid/";
inline constexpr char SIBLING_PRODUCT_SITE[] = "https://www.sibling.varnholt.invalid/";

// Base domains of the server host names.
inline constexpr char DNS_BASE_NETWORK[] = "net.varnholt.invalid";       // the maker's network
inline constexpr char DNS_BASE_PLATFORM[] = "platform.varnholt.invalid"; // the publisher's platform

// The crash-report server ("host:port"; the sender talks to it directly, see
// game/main/maincli.h) and the report's fixed sender address.
inline constexpr char CRASH_REPORT_SERVER[] = "crashreport.varnholt.invalid:6112";
inline constexpr char CRASH_REPORT_NO_REPLY[] = "no-reply@varnholt.invalid";
// The mail domain the sender greets the server with, and the report's
// recipients (separated by ';').
inline constexpr char CRASH_REPORT_DOMAIN[] = "varnholt.invalid";
inline constexpr char CRASH_REPORT_RECIPIENTS[] = "crashes@varnholt.invalid";

}  // namespace hostdefaults
