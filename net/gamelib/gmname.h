// Rules shared with the servers: which character names, guild names and guild
// tags a player may choose in each language mode, how e-mail addresses and
// passwords are tested, and which name modes and district languages a home
// territory offers.
//
// Names and addresses are typed by players, so nothing here asserts on their
// content: a check copies the text into the caller's buffer with every
// rejected character shown as "#", and reports the broken rules as bits. Only
// caller faults (null pointers, buffers under 2 characters, a mode out of
// range) are fatal. Every function is a pure function of its arguments; any
// thread may call.
#pragma once

#include <cstdint>

// Name modes: the script a name is written in.
enum : unsigned {
    NAME_MODE_CHS = 0,      // Simplified Chinese
    NAME_MODE_CHT = 1,      // Traditional Chinese
    NAME_MODE_ENGLISH = 2,  // Latin letters
    NAME_MODE_JPN = 3,      // Japanese
    NAME_MODE_KOR = 4,      // Korean
    NAME_MODES = 5,
};

// Rule bits; a failure sets the bit of the rule it broke.
enum : uint32_t {
    NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01,     // longer than the maximum
    NAME_RULE_FLAG_MINIMUM_CHARS = 0x02,     // shorter than the minimum
    NAME_RULE_FLAG_NATIVE_CHARS = 0x04,      // no character of the mode's own script
    NAME_RULE_FLAG_TWO_WORDS = 0x08,         // Latin: not two words
    NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10,  // a character not allowed there, or a trailing space
    NAME_RULE_FLAG_NO_DIGITS = 0x20,         // a digit
    NAME_RULE_FLAG_NO_SPACES = 0x40,         // a space where none is allowed
};

// Rules every check of a mode insists on (Korean: at least one of its set).
constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr uint32_t NAME_RULE_FLAGS_KOR_FORCE_ANY = 0x13;

// The edit field of the name creator, terminator included.
constexpr unsigned NAME_EDIT_CHARS = 33;

// Result codes of the e-mail check and the normalization.
enum : uint32_t {
    GM_RESULT_OK = 0,
    GM_RESULT_INCOMPLETE = 27,  // e-mail: a literal of the pattern missing; name: under 2 letters
    GM_RESULT_BAD_CHAR = 28,    // e-mail: a character rejected
    GM_RESULT_TOO_LONG = 30,    // e-mail: no end within the buffer
};

// Flags of the e-mail check.
enum : uint32_t {
    GM_EMAIL_FLAG_NO_DOMAIN_DOT = 2,   // the pattern "*@*" instead of "*@*.*"
    GM_EMAIL_FLAG_LOGIN_CHARS = 4,     // ';' and '\' allowed, '\' read as '@'
};

// The three name checks. Each copies src into dst (maxDstChars characters,
// terminator included, at least 2), "#" in place of every rejected character
// and of every character beyond the maximum length, and stores the broken
// rules in *failedRuleFlags (0: the name is valid) and in *vacantEnglishCount
// the room left in single-width characters (an ideograph or kana takes two).
// nameMode must be below NAME_MODES ("(unsigned)nameMode < NAME_MODES").
void GmNameValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, unsigned nameMode,
                    uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);
void GmGuildNameValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars,
                         unsigned nameMode, uint32_t* failedRuleFlags,
                         unsigned* vacantEnglishCount);
// Tags count every character as one, and a capital may follow a small letter.
void GmTagValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, unsigned nameMode,
                   uint32_t* failedRuleFlags, unsigned* vacantEnglishCount);

// The rule bits of character and guild names, and of tags, in a mode (0 for
// a mode out of range).
uint32_t GmNameGetRules(unsigned nameMode);
uint32_t GmTagGetRules(unsigned nameMode);

// Length limits in single-width characters; a mode out of range gives 0..0.
void GmNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmGuildNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);
void GmTagGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax);

// The name modes a home territory offers for character and guild names, and
// for tags (a territory of 7 or more counts as 0). The list is static.
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount);
const unsigned* GmTagGetModes(unsigned territory, unsigned* nameModeCount);

// Rewrites name in place: the words separated by single spaces, no leading
// or trailing space, each word capitalized (ASCII letters only; tab, line
// feed, vertical tab, form feed and carriage return count as spaces).
// Returns 0, or GM_RESULT_INCOMPLETE when the result holds under 2 letters.
uint32_t GmNameNormalize(wchar_t* name);

// Checks an e-mail address (A-Z read as a-z) against "*@*.*" (or "*@*") and
// copies it, lower-cased, into dst (maxDstChars characters, terminator
// included, at least 2), "#" in place of rejected characters. Returns
// GM_RESULT_OK, GM_RESULT_INCOMPLETE (a literal missing, or an address that
// begins with '@'), GM_RESULT_BAD_CHAR, or GM_RESULT_TOO_LONG when the address
// does not end within maxDstChars - 1 characters (dst then holds that many).
uint32_t GmEmailValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, uint32_t flags);

// True for '+', '-', '.', '0'-'9', '@', '_', 'a'-'z', and with
// GM_EMAIL_FLAG_LOGIN_CHARS also ';' and '\'. GmEmailCharOk is the entry
// point for other modules; both answer the same.
bool ValidateEmailChar(wchar_t ch, uint32_t flags);
bool GmEmailCharOk(wchar_t ch, uint32_t flags);

// True when the password has more than 6 characters.
bool GmPasswordLengthOk(const wchar_t* password);

// Territories 0..6 belong to district groups 0, 0, 0, 0, 0, 6, 7. False when
// a is 7 or more; for b = GM_TERRITORY_NOT_ISOLATED, true when a is neither 5
// nor 6; otherwise true when b is a territory below 7 of a's group.
constexpr int32_t GM_TERRITORY_NOT_ISOLATED = -2;
bool GmTerritorySameGroup(int32_t a, int32_t b);

// The district languages of a territory: territory 2 offers 0, 2, 3, 4, 5, 9
// and 10, every other one only 0. The list is static.
const unsigned* GmDistrictLanguages(unsigned territory, unsigned* count);
// language when the territory offers it, else 0.
unsigned GmDistrictLanguage(unsigned territory, unsigned language);
