/*
 * Checks names, guild names, tags and email addresses, tidies names, and answers which name modes
 * and languages a territory has. The three name validators choose limits, rules and flags and meet
 * in RunNameCheck. That walks the text once, asks the mode's class table whether each character
 * may follow the one before, and writes '#' where it may not; ModeTests then judges the text as a
 * whole. Bad text comes back as failure bits or result codes, while asserts are kept for caller
 * errors. The tables are constant, so calls share no changing state.
 */
#include "net/gamelib/gmname.h"

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "base/services/charclass.h"

namespace {

// Character classes of the name checks. The values are bits, so that a mask
// of them says after which classes a character may stand.
enum : uint32_t {
    CLASS_INVALID = 0x001,
    CLASS_SPACE = 0x002,
    CLASS_LOWER = 0x004,       // a-z
    CLASS_UPPER = 0x008,       // A-Z
    CLASS_DIGIT = 0x010,       // 0-9
    CLASS_HANGUL = 0x020,      // U+AC00..D7A3
    CLASS_IDEOGRAPH = 0x040,   // U+4E00..9FA5
    CLASS_KANA = 0x080,        // U+3041..3094, U+30A1..30FC but the next two
    CLASS_MIDDLE_DOT = 0x100,  // U+30FB
    CLASS_PROLONGED = 0x200,   // U+30FC
    // Lies outside CLASS_ANY, so it satisfies no mask by itself. It is added beside the class bit,
    // and the following character is still judged by what really stood here.
    CLASS_MISPLACED = 0x400,   // added to a class that may not stand where it does
    CLASS_ANY = 0x3FF,
};

// A check's flags.
enum : uint32_t {
    CHECK_FLAG_ONE_WORD_OK = 0x1,   // Latin: a single word passes
    CHECK_FLAG_RELAXED_CASE = 0x2,  // start as after an invalid character; capitals anywhere
    CHECK_FLAG_NARROW = 0x4,        // every character counts one
};

// The flags of the kinds of name.
constexpr uint32_t NAME_CHECK_FLAGS = 0;
constexpr uint32_t TAG_CHECK_FLAGS = CHECK_FLAG_RELAXED_CASE | CHECK_FLAG_NARROW;

// What a mode's class table answers for a class that is not of the mode.
constexpr uint32_t NOT_OF_MODE = 0xFFFFFFFF;

// Both ends are inclusive and count widths, not characters: an ideograph or kana takes two unless
// CHECK_FLAG_NARROW is set. {4, 16} therefore admits two to eight ideographs.
struct Limits {
    unsigned min;
    unsigned max;
};

// Indexed by nameMode. Each entry has to satisfy CheckForcedRules for its mode, or every name
// validation in that mode asserts.
const uint32_t s_nameRules[NAME_MODES] = {0x77, 0x77, 0x3B, 0x77, 0x17};
constexpr uint32_t TAG_RULES = 0x73;

const Limits s_nameLimits[NAME_MODES] = {{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}};
const Limits s_guildLimits[NAME_MODES] = {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}};
const Limits s_tagLimits[NAME_MODES] = {{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}};

constexpr unsigned GM_NAME_TERRITORIES = 7;
const unsigned s_modesEnglish[] = {NAME_MODE_ENGLISH};
const unsigned s_modesKor[] = {NAME_MODE_KOR, NAME_MODE_ENGLISH};
const unsigned s_modesCht[] = {NAME_MODE_CHT, NAME_MODE_ENGLISH};
const unsigned s_modesJpn[] = {NAME_MODE_JPN, NAME_MODE_ENGLISH};
const unsigned s_modesChs[] = {NAME_MODE_CHS, NAME_MODE_ENGLISH};

struct ModeList {
    const unsigned* modes;
    unsigned count;
};
const ModeList s_nameModes[GM_NAME_TERRITORIES] = {
    {s_modesEnglish, 1}, {s_modesKor, 2}, {s_modesEnglish, 1}, {s_modesCht, 2},
    {s_modesJpn, 2},     {s_modesChs, 2}, {s_modesChs, 2},
};
// A tag takes the territory's own script only: the first entry of each list.
const ModeList s_tagModes[GM_NAME_TERRITORIES] = {
    {s_modesEnglish, 1}, {s_modesKor, 1}, {s_modesEnglish, 1}, {s_modesCht, 1},
    {s_modesJpn, 1},     {s_modesChs, 1}, {s_modesChs, 1},
};

// The class of a character before the mode has its say.
uint32_t ClassOf(wchar_t ch) {
    if (ch == L' ')
        return CLASS_SPACE;
    if (ch >= L'a' && ch <= L'z')
        return CLASS_LOWER;
    if (ch >= L'A' && ch <= L'Z')
        return CLASS_UPPER;
    if (ch >= L'0' && ch <= L'9')
        return CLASS_DIGIT;
    if (ch >= 0xAC00 && ch <= 0xD7A3)
        return CLASS_HANGUL;
    if (ch >= 0x4E00 && ch <= 0x9FA5)
        return CLASS_IDEOGRAPH;
    // This test and the next must precede the kana range, because U+30FB and U+30FC lie inside
    // U+30A1..30FC and would come out as plain kana.
    if (ch == 0x30FB)
        return CLASS_MIDDLE_DOT;
    if (ch == 0x30FC)
        return CLASS_PROLONGED;
    if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FC))
        return CLASS_KANA;
    // Accented Latin, Cyrillic, punctuation and control characters end here, and so does a tab:
    // only U+0020 is a space to the checks.
    return CLASS_INVALID;
}

// One mode's check: its class table and its tests at the end.
struct NameCheck {
    unsigned mode;
    // The classes this class may follow (0: it is always "#"), or NOT_OF_MODE.
    uint32_t (*allowedAfter)(uint32_t cls, wchar_t ch, uint32_t rules, uint32_t flags);
    uint32_t emptyFailure;  // what an empty name breaks besides the minimum
    uint32_t validClasses;  // what a name without failures can hold
};

// Without the relaxed flag a capital stands only at the start of a word or after an invalid
// character. The start of the name counts as after a space, so it is covered too.
uint32_t UpperAfter(uint32_t flags, uint32_t relaxed) {
    return (flags & CHECK_FLAG_RELAXED_CASE) ? relaxed : CLASS_INVALID | CLASS_SPACE;
}

// The mask names what may stand before the character. A lower-case letter cannot follow a space,
// so each word needs a capital: "Ab cd" becomes "Ab #d".
uint32_t EnglishAfter(uint32_t cls, wchar_t, uint32_t rules, uint32_t flags) {
    switch (cls) {
    case CLASS_UPPER:
        return UpperAfter(flags, CLASS_INVALID | CLASS_SPACE | CLASS_LOWER | CLASS_UPPER);
    case CLASS_LOWER:
        return CLASS_INVALID | CLASS_LOWER | CLASS_UPPER;
    case CLASS_SPACE:
        // Leaving out CLASS_SPACE blocks doubled spaces and, since a name starts as if after a
        // space, leading ones. Under the no-spaces rule, 0 keeps the class, so that ModeTests can
        // report the space by its own rule.
        return (rules & NAME_RULE_FLAG_NO_SPACES) ? 0 : CLASS_ANY & ~CLASS_SPACE;
    case CLASS_DIGIT:
        // With 0 instead of NOT_OF_MODE the character becomes '#' but stays a digit, which
        // ModeTests reports. No letter mask here includes digits, so "A1b" gives "A##", while
        // "A?b" gives "A#b".
        return 0;
    }
    return NOT_OF_MODE;
}

uint32_t ChineseAfter(uint32_t cls, wchar_t ch, uint32_t flags, uint8_t ideographBit) {
    switch (cls) {
    case CLASS_UPPER:
        return UpperAfter(flags, CLASS_INVALID | CLASS_SPACE | CLASS_LOWER | CLASS_UPPER |
                                     CLASS_IDEOGRAPH);
    case CLASS_LOWER:
        return CLASS_INVALID | CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH;
    case CLASS_SPACE:
    case CLASS_DIGIT:
        return 0;
    case CLASS_IDEOGRAPH:
        // An ideograph of another repertoire is turned into an invalid character, so it neither
        // counts as native nor takes double width.
        return (CharGetIdeographClass(ch) & ideographBit) ? CLASS_ANY : NOT_OF_MODE;
    }
    return NOT_OF_MODE;
}

uint32_t ChsAfter(uint32_t cls, wchar_t ch, uint32_t, uint32_t flags) {
    return ChineseAfter(cls, ch, flags, CHAR_IDEO_SIMPLIFIED);
}

uint32_t ChtAfter(uint32_t cls, wchar_t ch, uint32_t, uint32_t flags) {
    return ChineseAfter(cls, ch, flags, CHAR_IDEO_TRADITIONAL);
}

uint32_t JpnAfter(uint32_t cls, wchar_t ch, uint32_t, uint32_t flags) {
    switch (cls) {
    case CLASS_UPPER:
        return UpperAfter(flags, CLASS_INVALID | CLASS_SPACE | CLASS_LOWER | CLASS_UPPER |
                                     CLASS_IDEOGRAPH | CLASS_KANA);
    case CLASS_LOWER:
        return CLASS_INVALID | CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH | CLASS_KANA;
    case CLASS_SPACE:
    case CLASS_DIGIT:
        return 0;
    case CLASS_IDEOGRAPH:
        return (CharGetIdeographClass(ch) & CHAR_IDEO_JAPANESE) ? CLASS_ANY : NOT_OF_MODE;
    case CLASS_KANA:
        return CLASS_ANY;
    case CLASS_MIDDLE_DOT:
        // Leaves out space, invalid, the dot itself and the prolonged mark. Space and invalid are
        // the two values a check starts from, so a dot can never open a name or a tag.
        return CLASS_LOWER | CLASS_UPPER | CLASS_DIGIT | CLASS_HANGUL | CLASS_IDEOGRAPH |
               CLASS_KANA;
    case CLASS_PROLONGED:
        // Of two marks in a row the second becomes '#', because the mask does not include the mark
        // itself.
        return CLASS_IDEOGRAPH | CLASS_KANA;
    }
    return NOT_OF_MODE;
}

// Unlike the other tables, this one lets a lower-case letter follow a digit, and with the digit
// rule off a digit may stand anywhere, even first. A capital still may not follow a digit.
uint32_t KorAfter(uint32_t cls, wchar_t, uint32_t rules, uint32_t flags) {
    switch (cls) {
    case CLASS_UPPER:
        return UpperAfter(flags, CLASS_INVALID | CLASS_SPACE | CLASS_LOWER | CLASS_UPPER |
                                     CLASS_HANGUL);
    case CLASS_LOWER:
        return CLASS_INVALID | CLASS_LOWER | CLASS_UPPER | CLASS_DIGIT | CLASS_HANGUL;
    case CLASS_SPACE:
        return (rules & NAME_RULE_FLAG_NO_SPACES) ? 0 : CLASS_ANY & ~CLASS_SPACE;
    case CLASS_DIGIT:
        return (rules & NAME_RULE_FLAG_NO_DIGITS) ? 0u : (uint32_t)CLASS_ANY;
    case CLASS_HANGUL:
        return CLASS_ANY;
    }
    return NOT_OF_MODE;
}

// Indexed by nameMode, so the order here must match the NAME_MODE values.
const NameCheck s_checks[NAME_MODES] = {
    {NAME_MODE_CHS, ChsAfter, NAME_RULE_FLAG_NATIVE_CHARS,
     CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH},
    {NAME_MODE_CHT, ChtAfter, NAME_RULE_FLAG_NATIVE_CHARS,
     CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH},
    {NAME_MODE_ENGLISH, EnglishAfter, NAME_RULE_FLAG_TWO_WORDS,
     CLASS_SPACE | CLASS_LOWER | CLASS_UPPER},
    {NAME_MODE_JPN, JpnAfter, NAME_RULE_FLAG_NATIVE_CHARS,
     CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT |
         CLASS_PROLONGED},
    {NAME_MODE_KOR, KorAfter, NAME_RULE_FLAG_NATIVE_CHARS,
     CLASS_SPACE | CLASS_LOWER | CLASS_UPPER | CLASS_DIGIT | CLASS_HANGUL},
};

// Catches rule tables that lack the bits a mode depends on. The rules come from the constants
// above, so typed text cannot trigger it.
void CheckForcedRules(unsigned mode, uint32_t rules) {
    switch (mode) {
    case NAME_MODE_CHS:
        ASSERT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
        break;
    case NAME_MODE_CHT:
        ASSERT((rules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE);
        break;
    case NAME_MODE_JPN:
        ASSERT((rules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE);
        break;
    case NAME_MODE_ENGLISH:
        ASSERT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
        break;
    default:
        ASSERT_TEXT(rules & NAME_RULE_FLAGS_KOR_FORCE_ANY,
                    "nameRules & (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS | "
                    "NAME_RULE_FLAG_NO_FOREIGN_CHARS)");
        break;
    }
}

// The tests at the end that differ by mode. last is the index of the last
// character copied, lastClass its class without the misplaced mark.
uint32_t ModeTests(unsigned mode, wchar_t* dst, unsigned last, uint32_t lastClass, uint32_t all,
                   uint32_t rules, uint32_t flags) {
    uint32_t failed = 0;
    switch (mode) {
    case NAME_MODE_ENGLISH:
        if (all & CLASS_DIGIT)
            failed |= NAME_RULE_FLAG_NO_DIGITS;
        if (!(rules & NAME_RULE_FLAG_NO_SPACES)) {
            // A trailing space shows only at the end, since the class tables look backwards. It is
            // marked and reported as a foreign character, yet still counts for the two-word test:
            // "Ab " becomes "Ab#" without NAME_RULE_FLAG_TWO_WORDS.
            if (lastClass == CLASS_SPACE) {
                dst[last] = L'#';
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            if (!(all & CLASS_SPACE) && !(flags & CHECK_FLAG_ONE_WORD_OK))
                failed |= NAME_RULE_FLAG_TWO_WORDS;
        } else if (all & CLASS_SPACE) {
            failed |= NAME_RULE_FLAG_NO_SPACES;
        }
        break;
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:
        if (all & CLASS_DIGIT)
            failed |= NAME_RULE_FLAG_NO_DIGITS;
        if (all & CLASS_SPACE)
            failed |= NAME_RULE_FLAG_NO_SPACES;
        // One native character anywhere is enough. Ideographs outside the mode's repertoire were
        // reclassed as invalid and do not set this bit.
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(all & CLASS_IDEOGRAPH))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        break;
    case NAME_MODE_JPN:
        if (all & CLASS_DIGIT)
            failed |= NAME_RULE_FLAG_NO_DIGITS;
        // A dot is accepted after kana while the text is being read, so only here can a final one
        // be caught.
        if (lastClass == CLASS_SPACE || lastClass == CLASS_MIDDLE_DOT) {
            dst[last] = L'#';
            failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        }
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(all & (CLASS_IDEOGRAPH | CLASS_KANA)))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        if (all & CLASS_SPACE)
            failed |= NAME_RULE_FLAG_NO_SPACES;
        break;
    default:
        if ((rules & NAME_RULE_FLAG_NO_DIGITS) && (all & CLASS_DIGIT))
            failed |= NAME_RULE_FLAG_NO_DIGITS;
        if (rules & NAME_RULE_FLAG_NO_SPACES) {
            if (all & CLASS_SPACE)
                failed |= NAME_RULE_FLAG_NO_SPACES;
        } else if (lastClass == CLASS_SPACE) {
            dst[last] = L'#';
            failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        }
        if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(all & CLASS_HANGUL))
            failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        break;
    }
    return failed;
}

// The frame every mode's check shares.
void RunNameCheck(const NameCheck& check, wchar_t* dst, const wchar_t* src, unsigned maxDstChars,
               unsigned minimum, unsigned maximum, uint32_t rules, uint32_t flags,
               uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT(1 < maxDstChars);
    ASSERT_TEXT(1 < maximum, "1 < maxValidChars");
    CheckForcedRules(check.mode, rules);

    unsigned room = maximum;
    // Starting as after a space applies the word-start rules to the first character: "bob" becomes
    // "#ob". Tags start as after an invalid character, where small letters pass.
    uint32_t prev = (flags & CHECK_FLAG_RELAXED_CASE) ? CLASS_INVALID : CLASS_SPACE;
    uint32_t all = 0;
    unsigned length = 0;
    unsigned firstOver = ~0u;  // the first character that ends beyond the maximum
    unsigned count = 0;
    bool ended = false;
    while (count < maxDstChars) {
        const wchar_t ch = src[count];
        if (!ch) {
            dst[count] = 0;
            ended = true;
            break;
        }
        uint32_t cls = ClassOf(ch);
        uint32_t after = check.allowedAfter(cls, ch, rules, flags);
        // Has to come before the mask test, where all ones would let the character pass.
        if (after == NOT_OF_MODE) {
            cls = CLASS_INVALID;
            after = 0;
        }
        dst[count] = ch;
        if (!(after & prev)) {
            dst[count] = L'#';
            // The original class bit stays: the next character is judged against it, and ModeTests
            // still finds it in all.
            cls |= CLASS_MISPLACED;
        }
        // Hangul is not in the list and counts one. A character reclassed as invalid also counts
        // one, whatever it was.
        const bool wide = (cls & (CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT |
                                  CLASS_PROLONGED)) &&
                          !(flags & CHECK_FLAG_NARROW);
        const unsigned width = wide ? 2 : 1;
        room = room > width ? room - width : 0;
        length += width;
        if (length > maximum && firstOver == ~0u)
            firstOver = count;
        all |= cls;
        prev = cls;
        ++count;
    }

    uint32_t failed = 0;
    if (length < minimum)
        failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    // ModeTests needs a last character; with count 0 the index count - 1 would wrap.
    if (!count) {
        failed |= check.emptyFailure;
    } else {
        if (length > maximum)
            failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
        if (all & (CLASS_INVALID | CLASS_MISPLACED))
            failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        // The misplaced mark is taken off so that a final space already turned into '#' still
        // compares equal to CLASS_SPACE.
        failed |= ModeTests(check.mode, dst, count - 1, prev & ~CLASS_MISPLACED, all, rules, flags);
    }

    if (!ended || length > maximum) {
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
        const unsigned end = count < maxDstChars - 1 ? count : maxDstChars - 1;
        dst[end] = 0;
        // Marks what lies beyond the maximum. With {4, 16} and nine ideographs the ninth reaches
        // 18, so firstOver is 8 and only that one becomes '#'. If the maximum was not exceeded,
        // firstOver is ~0u and the loop does nothing.
        for (unsigned i = firstOver; i < end; ++i)
            dst[i] = L'#';
    }

    // A name that broke no rule holds only what its mode knows.
    ASSERT_TEXT(failed || !(all & ~check.validClasses), "allFlags & MASK");
    *failedRuleFlags = failed;
    *vacantEnglishCount = room;
}

void Validate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, unsigned nameMode,
              const Limits* limits, uint32_t rules, uint32_t flags, uint32_t* failedRuleFlags,
              unsigned* vacantEnglishCount) {
    // Must precede the indexing below. The rule getters have run by now and answer 0 for an
    // unknown mode.
    ASSERT_TEXT(nameMode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    RunNameCheck(s_checks[nameMode], dst, src, maxDstChars, limits[nameMode].min,
              limits[nameMode].max, rules, flags, failedRuleFlags, vacantEnglishCount);
}

void GetLimits(const Limits* limits, unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = nameMode < NAME_MODES ? limits[nameMode].min : 0;
    *cchMax = nameMode < NAME_MODES ? limits[nameMode].max : 0;
}

// Covers the space and U+0009..000D. The wide space U+3000 is not included, so GmNameNormalize
// keeps it inside a word.
bool IsNameSpace(wchar_t ch) {
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

}  // namespace

void GmNameValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, unsigned nameMode,
                    uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    Validate(dst, src, maxDstChars, nameMode, s_nameLimits, GmNameGetRules(nameMode),
             NAME_CHECK_FLAGS, failedRuleFlags, vacantEnglishCount);
}

void GmGuildNameValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars,
                         unsigned nameMode, uint32_t* failedRuleFlags,
                         unsigned* vacantEnglishCount) {
    Validate(dst, src, maxDstChars, nameMode, s_guildLimits, GmNameGetRules(nameMode),
             NAME_CHECK_FLAGS, failedRuleFlags, vacantEnglishCount);
}

// Tags share one rule set across the modes, loosen the capital-letter rules and count each
// character once.
void GmTagValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, unsigned nameMode,
                   uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    Validate(dst, src, maxDstChars, nameMode, s_tagLimits, GmTagGetRules(nameMode),
             TAG_CHECK_FLAGS, failedRuleFlags, vacantEnglishCount);
}

uint32_t GmNameGetRules(unsigned nameMode) {
    return nameMode < NAME_MODES ? s_nameRules[nameMode] : 0;
}

uint32_t GmTagGetRules(unsigned nameMode) {
    return nameMode < NAME_MODES ? TAG_RULES : 0;
}

void GmNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_nameLimits, nameMode, cchMin, cchMax);
}

void GmGuildNameGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_guildLimits, nameMode, cchMin, cchMax);
}

void GmTagGetLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_tagLimits, nameMode, cchMin, cchMax);
}

// An unknown territory is treated as 0. The list is constant storage: the caller reads
// *nameModeCount entries and must not free it.
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    const ModeList& list = s_nameModes[territory < GM_NAME_TERRITORIES ? territory : 0];
    *nameModeCount = list.count;
    return list.modes;
}

const unsigned* GmTagGetModes(unsigned territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    const ModeList& list = s_tagModes[territory < GM_NAME_TERRITORIES ? territory : 0];
    *nameModeCount = list.count;
    return list.modes;
}

// Works in place: "  bOB   sMITH " becomes "Bob Smith". The text can only shrink or keep its
// length, so no buffer size is needed. The name is rewritten even when the result is
// GM_RESULT_INCOMPLETE.
uint32_t GmNameNormalize(wchar_t* name) {
    ASSERT(name);
    const wchar_t* read = name;
    wchar_t* write = name;
    unsigned letters = 0;
    for (;;) {
        while (IsNameSpace(*read))
            ++read;
        if (!*read)
            break;
        // A word after the first was preceded by at least one skipped space,
        // so the separator never overtakes the reading position.
        if (write != name)
            *write++ = L' ';
        bool first = true;
        for (; *read && !IsNameSpace(*read); ++read) {
            const wchar_t ch = first ? CharToUpperAscii(*read) : CharToLowerAscii(*read);
            first = false;
            if (CharIsLetter(ch))
                ++letters;
            *write++ = ch;
        }
    }
    *write = 0;
    return letters < 2 ? GM_RESULT_INCOMPLETE : GM_RESULT_OK;
}

bool ValidateEmailChar(wchar_t ch, uint32_t flags) {
    if ((ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9'))
        return true;
    switch (ch) {
    case L'+':
    case L'-':
    case L'.':
    case L'@':
    case L'_':
        return true;
    case L';':
    case L'\\':
        return (flags & GM_EMAIL_FLAG_LOGIN_CHARS) != 0;
    }
    return false;
}

// Takes the character as it is, so 'A' fails here although GmEmailValidate, which lower-cases
// first, accepts it as 'a'.
bool GmEmailCharOk(wchar_t ch, uint32_t flags) {
    return ValidateEmailChar(ch, flags);
}

// Follows the literals through the text and marks bad characters on the way. When several things
// are wrong, too long wins, then a missing literal, then the last result set in the loop.
uint32_t GmEmailValidate(wchar_t* dst, const wchar_t* src, unsigned maxDstChars, uint32_t flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(1 < maxDstChars);
    // The literals of "*@*.*" (or "*@*"), met in order; '*' takes any run.
    const wchar_t* literal = (flags & GM_EMAIL_FLAG_NO_DOMAIN_DOT) ? L"@" : L"@.";
    const bool backslashIsAt = (flags & GM_EMAIL_FLAG_LOGIN_CHARS) != 0;
    uint32_t result = GM_RESULT_OK;
    bool prevSeparator = false;  // the previous character was '.' or '@'
    for (unsigned i = 0;; ++i) {
        if (i == maxDstChars) {
            dst[maxDstChars - 1] = 0;
            return GM_RESULT_TOO_LONG;
        }
        const wchar_t ch = CharToLowerAscii(src[i]);
        if (!ch) {
            dst[i] = 0;
            break;
        }
        const bool isAt = ch == L'@' || (backslashIsAt && ch == L'\\');
        const bool afterAt = literal[0] != L'@';
        bool matched = false;
        // Only the literal due next can match. Dots before the '@' are ordinary characters, and a
        // second '@' finds no match and is rejected below.
        if (*literal && (*literal == L'@' ? isAt : ch == *literal)) {
            ++literal;
            matched = true;
        }
        if (!i && isAt)
            result = GM_RESULT_INCOMPLETE;
        const bool separator = isAt || ch == L'.';
        const bool last = !src[i + 1];
        // Besides unknown characters this rejects a final character that is no letter or digit, an
        // unmatched '@', a '+' after the '@' and two separators in a row: "a@b..c" becomes
        // "a@b.#c".
        const bool reject = !ValidateEmailChar(ch, flags) ||
                            (last && !(ch >= L'0' && ch <= L'9') && !CharIsLetter(ch)) ||
                            (isAt && !matched) || (ch == L'+' && afterAt) ||
                            (separator && prevSeparator);
        if (reject) {
            dst[i] = L'#';
            result = GM_RESULT_BAD_CHAR;
        } else {
            dst[i] = ch;
        }
        prevSeparator = separator;
    }
    // With the dot required, "a b@c" yields GM_RESULT_INCOMPLETE and not GM_RESULT_BAD_CHAR,
    // although dst holds "a#b@c".
    return *literal ? GM_RESULT_INCOMPLETE : result;
}

bool GmPasswordLengthOk(const wchar_t* password) {
    ASSERT(password);
    return StrLen(password) > 6;
}

// Territories 0 to 4 form one group, while 5 and 6 stand alone: (0, 4) is true, (5, 6) false.
bool GmTerritorySameGroup(int32_t a, int32_t b) {
    static const int32_t s_groups[GM_NAME_TERRITORIES] = {0, 0, 0, 0, 0, 6, 7};
    if (a < 0 || a >= (int32_t)GM_NAME_TERRITORIES)
        return false;
    // Tested before the range check on b, since this value stands for the whole group outside 5
    // and 6.
    if (b == GM_TERRITORY_NOT_ISOLATED)
        return a != 5 && a != 6;
    return b >= 0 && b < (int32_t)GM_NAME_TERRITORIES && s_groups[a] == s_groups[b];
}

const unsigned* GmDistrictLanguages(unsigned territory, unsigned* count) {
    static const unsigned s_europe[] = {0, 2, 3, 4, 5, 9, 10};
    static const unsigned s_single[] = {0};
    ASSERT(count);
    if (territory == 2) {
        *count = sizeof(s_europe) / sizeof(s_europe[0]);
        return s_europe;
    }
    *count = 1;
    return s_single;
}

// Falls back to 0, which is in both lists, so the result is always one the territory offers:
// territory 2 keeps 9 but turns 6 into 0.
unsigned GmDistrictLanguage(unsigned territory, unsigned language) {
    unsigned count;
    const unsigned* languages = GmDistrictLanguages(territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        if (languages[i] == language)
            return language;
    }
    return 0;
}
