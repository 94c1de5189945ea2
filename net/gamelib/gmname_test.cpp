/*
 * Exercises the name, guild name and tag checks and the normalization, e-mail, password, territory
 * and district helpers, mostly through tables of inputs with their exact expected outputs. The
 * name tables go through RunCases, which hands each row to Check; Check calls the validator the
 * row's kind selects and gathers copied text, rule bits and room left into one result. The other
 * tests call the functions directly and mainly probe limits: buffers that just fit, arguments one
 * past the range, and inputs that break two rules at once. No state passes from one test to
 * another.
 */
#include "net/gamelib/gmname.h"

#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

enum Kind { NAME, GUILD, TAG };

// One row of a name table. The failed bits are compared as a whole, so a row must list every rule
// its input breaks, not just the one it was written for.
struct NameCase {
    Kind kind;
    unsigned mode;
    const wchar_t* src;
    const wchar_t* dst;  // the copy, "#" where rejected
    uint32_t failed;
    unsigned room;
};

struct NameResult {
    std::wstring dst;
    uint32_t failed;
    unsigned room;
};

// Runs one validator on a buffer that has one character more than the validator is told about.
// That extra character holds '?' and must survive the call, which exposes a terminator written one
// place too far.
NameResult Check(Kind kind, unsigned mode, const wchar_t* src, unsigned maxDstChars) {
    std::vector<wchar_t> dst(maxDstChars + 1, L'?');
    NameResult result = {};
    // No row expects 0xDEAD, so a validator that fails to store either output shows up as a
    // mismatch.
    result.failed = 0xDEAD;
    result.room = 0xDEAD;
    switch (kind) {
    case NAME:
        GmNameValidate(dst.data(), src, maxDstChars, mode, &result.failed, &result.room);
        break;
    case GUILD:
        GmGuildNameValidate(dst.data(), src, maxDstChars, mode, &result.failed, &result.room);
        break;
    case TAG:
        GmTagValidate(dst.data(), src, maxDstChars, mode, &result.failed, &result.room);
        break;
    }
    EXPECT_EQ(dst[maxDstChars], L'?') << "wrote past the buffer";
    // Takes the text up to the terminator; whatever the validator leaves behind it is not
    // compared.
    result.dst = dst.data();
    return result;
}

// Uses the 33-character edit field for each row. The largest maximum is 31, so with these tables a
// cut comes from the mode's limit and not from the buffer. The index in a failure message counts
// rows from zero.
void RunCases(const NameCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const NameCase& c = cases[i];
        const NameResult r = Check(c.kind, c.mode, c.src, NAME_EDIT_CHARS);
        EXPECT_EQ(r.dst, std::wstring(c.dst)) << "case " << i;
        EXPECT_EQ(r.failed, c.failed) << "case " << i;
        EXPECT_EQ(r.room, c.room) << "case " << i;
    }
}

constexpr unsigned CHS = NAME_MODE_CHS, CHT = NAME_MODE_CHT, ENG = NAME_MODE_ENGLISH,
                   JPN = NAME_MODE_JPN, KOR = NAME_MODE_KOR;

// Several rows break two rules. "Abc-Def" gives 0x18 because the rejected hyphen does not separate
// words, so 0x08 joins 0x10; "Ab" gives 0x0A, being both under 3 characters and a single word.
// Spaces at the wrong place set only 0x10, since 0x40 is not among the Latin rules.
TEST(GmName, LatinNames) {
    const NameCase cases[] = {
        {NAME, ENG, L"Abc Def", L"Abc Def", 0, 12},
        // A word must start with a capital; after a rejected letter the rest may follow.
        {NAME, ENG, L"abc def", L"#bc #ef", 0x10, 12},
        {NAME, ENG, L"Abcdef", L"Abcdef", 0x08, 13},
        {NAME, ENG, L"Abc  Def", L"Abc #Def", 0x10, 11},
        {NAME, ENG, L"Abcd Ef9", L"Abcd Ef#", 0x30, 11},
        {NAME, ENG, L"Abc Def ", L"Abc Def#", 0x10, 11},
        {NAME, ENG, L"Abc DeF", L"Abc De#", 0x10, 12},
        // Maximum 19: the 20th character is cut to "#".
        {NAME, ENG, L"Abcdefghij Klmnopqrs", L"Abcdefghij Klmnopqr#", 0x01, 0},
        {GUILD, ENG, L"Abcdefghij Klmnopqrs", L"Abcdefghij Klmnopqrs", 0, 11},
        {NAME, ENG, L"", L"", 0x0A, 19},
        {NAME, ENG, L"Ab", L"Ab", 0x0A, 17},
        {NAME, ENG, L"Abc \u3084\u307e", L"Abc ##", 0x10, 13},
        {NAME, ENG, L"Abc-Def", L"Abc#Def", 0x18, 12},
        {NAME, ENG, L" Abc Def", L"#Abc Def", 0x10, 11},
    };
    RunCases(cases, std::size(cases));
}

TEST(GmName, ChineseNames) {
    const NameCase cases[] = {
        // Three ideographs count 6.
        {NAME, CHS, L"\u4e2d\u6587\u5b57", L"\u4e2d\u6587\u5b57", 0, 10},
        {NAME, CHS, L"Ab\u4e2d", L"Ab\u4e2d", 0, 12},
        {NAME, CHS, L"\u4e2d", L"\u4e2d", 0x02, 14},
        {NAME, CHS, L"\u4eec\u4e2d", L"\u4eec\u4e2d", 0, 12},
        {NAME, CHS, L"\u4e2d \u6587", L"\u4e2d#\u6587", 0x50, 11},
        {NAME, CHS, L"\u4e2d\u65871", L"\u4e2d\u6587#", 0x30, 11},
        {NAME, CHS, L"Abc", L"Abc", 0x06, 13},
        {NAME, CHS, L"\u4e2dA", L"\u4e2d#", 0x12, 13},
        {NAME, CHT, L"\u5011\u4e2d", L"\u5011\u4e2d", 0, 12},
        // A simplified-only ideograph is foreign to Traditional Chinese.
        {NAME, CHT, L"\u4eec\u4e2d", L"#\u4e2d", 0x10, 13},
        {NAME, CHT, L"\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d",
         L"\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d#", 0x01, 0},
        {NAME, CHS, L"\u3084\u307e", L"##", 0x16, 14},
    };
    RunCases(cases, std::size(cases));
}

TEST(GmName, JapaneseNames) {
    const NameCase cases[] = {
        {NAME, JPN, L"\u3084\u307e\u3060", L"\u3084\u307e\u3060", 0, 10},
        {NAME, JPN, L"\u30e4\u30de\u30c0", L"\u30e4\u30de\u30c0", 0, 10},
        {NAME, JPN, L"\u56fd\u5b66", L"\u56fd\u5b66", 0, 12},
        {NAME, JPN, L"\u3084\u30fc\u307e", L"\u3084\u30fc\u307e", 0, 10},
        // The middle dot may not end a name.
        {NAME, JPN, L"\u3084\u307e\u3060\u30fb", L"\u3084\u307e\u3060#", 0x10, 8},
        {NAME, JPN, L"\u30fb\u3084\u307e", L"#\u3084\u307e", 0x10, 10},
        // The prolonged sound mark directly after a Latin letter.
        {NAME, JPN, L"Ab\u30fc\u3084", L"Ab#\u3084", 0x10, 10},
        // An ideograph outside the common kanji is foreign.
        {NAME, JPN, L"\u5011", L"#", 0x16, 15},
        {NAME, JPN, L"\u3084 \u307e", L"\u3084#\u307e", 0x50, 11},
    };
    RunCases(cases, std::size(cases));
}

// Digits and inner spaces pass here because the Korean rules, 0x17, hold neither 0x20 nor 0x40; a
// trailing space still sets 0x10. "Abc" is long enough at 3 and fails only for want of a Hangul
// character.
TEST(GmName, KoreanNames) {
    const NameCase cases[] = {
        // Hangul syllables count one each.
        {NAME, KOR, L"\uae40\ucca0\uc218", L"\uae40\ucca0\uc218", 0, 16},
        {NAME, KOR, L"\uae40\ucca0\uc2187", L"\uae40\ucca0\uc2187", 0, 15},
        {NAME, KOR, L"\uae40 \ucca0\uc218", L"\uae40 \ucca0\uc218", 0, 15},
        {NAME, KOR, L"\uae40\ucca0\uc218 ", L"\uae40\ucca0\uc218#", 0x10, 15},
        {NAME, KOR, L"Abc", L"Abc", 0x04, 16},
        {NAME, KOR, L"\uae40\u4e2d", L"\uae40#", 0x12, 17},
        {NAME, KOR, L"", L"", 0x06, 19},
    };
    RunCases(cases, std::size(cases));
}

// Tags run from 2 to 4 characters, and their rules (0x73) lack the native-script bit, which is why
// plain "AB" is valid in CHS. Digits are refused in Korean tags although Korean names accept them.
TEST(GmName, Tags) {
    const NameCase cases[] = {
        // Relaxed case: a capital may follow a small letter.
        {TAG, ENG, L"aB", L"aB", 0, 2},
        {TAG, ENG, L"A B", L"A#B", 0x50, 1},
        {TAG, ENG, L"ABCDE", L"ABCD#", 0x01, 0},
        {TAG, ENG, L"A1", L"A#", 0x30, 2},
        {TAG, ENG, L"A", L"A", 0x02, 3},
        // Every character of a tag counts one.
        {TAG, CHS, L"\u4e2d\u6587", L"\u4e2d\u6587", 0, 2},
        {TAG, CHS, L"AB", L"AB", 0, 2},
        {TAG, KOR, L"\uae401", L"\uae40#", 0x30, 2},
        {TAG, JPN, L"\u3084\u307e\u3060\u3088\u307e", L"\u3084\u307e\u3060\u3088#", 0x01, 0},
    };
    RunCases(cases, std::size(cases));
}

// The 9 characters of "Abc Defgh" are within the Latin maximum of 19, so the length bit comes from
// the buffer alone. The cut leaves no "#", and the space that ends up last is not reported as a
// trailing space.
TEST(GmName, SmallBufferCutsAndFlagsLength) {
    const NameResult r = Check(NAME, ENG, L"Abc Defgh", 5);
    EXPECT_EQ(r.dst, L"Abc ");
    EXPECT_EQ(r.failed, 0x01u);
    const NameResult two = Check(TAG, ENG, L"AB", 2);
    EXPECT_EQ(two.dst, L"A");
    // Only the length bit is tested: the cut leaves a single character, below the tag minimum of
    // 2, and the other bits are left open.
    EXPECT_EQ(two.failed & 0x01u, 0x01u);
    // Exactly fitting with its terminator is not cut.
    const NameResult fit = Check(NAME, ENG, L"Abc Def", 8);
    EXPECT_EQ(fit.dst, L"Abc Def");
    EXPECT_EQ(fit.failed, 0u);
}

// Each call breaks one precondition and keeps the others, so the condition named in the second
// argument is the one that must fire. Those texts follow the wording of the checks and have to
// change with them.
TEST(GmName, CallerFaultsAssert) {
    wchar_t dst[8];
    uint32_t failed;
    unsigned room;
    EXPECT_ASSERTS(GmNameValidate(dst, L"Abc Def", 8, NAME_MODES, &failed, &room),
                   "(unsigned)nameMode < NAME_MODES");
    EXPECT_ASSERTS(GmTagValidate(dst, L"AB", 1, ENG, &failed, &room), "1 < maxDstChars");
    EXPECT_ASSERTS(GmNameValidate(nullptr, L"Abc Def", 8, ENG, &failed, &room), "dst");
    EXPECT_ASSERTS(GmNameValidate(dst, nullptr, 8, ENG, &failed, &room), "src");
    EXPECT_ASSERTS(GmNameValidate(dst, L"A", 8, ENG, nullptr, &room), "failedRuleFlags");
    EXPECT_ASSERTS(GmNameValidate(dst, L"A", 8, ENG, &failed, nullptr), "vacantEnglishCount");
}

// The name rules are the forced bits plus one or more of the mode: 0x73 + 0x04 = 0x77 for Chinese
// and Japanese, 0x33 + 0x08 = 0x3B for English, 0x13 + 0x04 = 0x17 for Korean. Guild limits differ
// from name limits only for English and Korean, 31 against 19.
TEST(GmName, RulesLimitsAndModes) {
    const struct {
        unsigned mode;
        uint32_t nameRules;
        unsigned nameMin, nameMax, guildMin, guildMax;
    } cases[] = {
        {CHS, 0x77, 4, 16, 4, 16}, {CHT, 0x77, 3, 16, 3, 16}, {ENG, 0x3B, 3, 19, 3, 31},
        {JPN, 0x77, 4, 16, 4, 16}, {KOR, 0x17, 3, 19, 3, 31}, {NAME_MODES, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Left unset on purpose of the contract: the getters must store both limits even for
        // NAME_MODES, where 0 and 0 are expected.
        unsigned lo, hi;
        EXPECT_EQ(GmNameGetRules(c.mode), c.nameRules);
        EXPECT_EQ(GmTagGetRules(c.mode), c.mode < NAME_MODES ? 0x73u : 0u);
        GmNameGetLimits(c.mode, &lo, &hi);
        EXPECT_EQ(lo, c.nameMin);
        EXPECT_EQ(hi, c.nameMax);
        GmGuildNameGetLimits(c.mode, &lo, &hi);
        EXPECT_EQ(lo, c.guildMin);
        EXPECT_EQ(hi, c.guildMax);
        GmTagGetLimits(c.mode, &lo, &hi);
        EXPECT_EQ(lo, c.mode < NAME_MODES ? 2u : 0u);
        EXPECT_EQ(hi, c.mode < NAME_MODES ? 4u : 0u);
    }

    const struct {
        unsigned territory;
        std::vector<unsigned> names;
        std::vector<unsigned> tags;
    } territories[] = {
        {0, {ENG}, {ENG}},      {1, {KOR, ENG}, {KOR}}, {2, {ENG}, {ENG}},
        {3, {CHT, ENG}, {CHT}}, {4, {JPN, ENG}, {JPN}}, {5, {CHS, ENG}, {CHS}},
        {6, {CHS, ENG}, {CHS}}, {7, {ENG}, {ENG}},      {1000, {ENG}, {ENG}},
    };
    // The lists are compared element by element, so the order of the modes is part of what is
    // checked, not just their presence.
    for (const auto& t : territories) {
        unsigned count = 99;
        const unsigned* modes = GmNameGetModes(t.territory, &count);
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), t.names) << t.territory;
        modes = GmTagGetModes(t.territory, &count);
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), t.tags) << t.territory;
    }
}

// Only spaces start a new word, so the letters after the hyphen and the apostrophe stay small. The
// accented first letter is left alone but still opens its word, which makes "LAN" lower case. The
// text is rewritten even when the result is GM_RESULT_INCOMPLETE: "x" becomes "X", and "1 2 3"
// fails because digits are not letters.
TEST(GmName, Normalize) {
    const struct {
        const wchar_t* src;
        const wchar_t* dst;
        uint32_t result;
    } cases[] = {
        {L"  aLICE   sMITH  ", L"Alice Smith", 0},
        {L"\tbob\r\n jONES\v\f", L"Bob Jones", 0},
        {L"mary-ann o'neil", L"Mary-ann O'neil", 0},
        {L"x", L"X", GM_RESULT_INCOMPLETE},
        {L"   ", L"", GM_RESULT_INCOMPLETE},
        {L"", L"", GM_RESULT_INCOMPLETE},
        {L"a b", L"A B", 0},
        {L"1 2 3", L"1 2 3", GM_RESULT_INCOMPLETE},
        {L"\u00e9LAN", L"\u00e9lan", 0},
    };
    for (const auto& c : cases) {
        std::wstring text = c.src;
        EXPECT_EQ(GmNameNormalize(text.data()), c.result) << c.dst;
        // Going through c_str() drops the tail: the rewrite can shorten the text, but the string
        // object still has the source's length.
        EXPECT_EQ(std::wstring(text.c_str()), c.dst);
    }
}

// The rows fix which result wins. A missing literal beats a bad character, as in "a b.c"; a bad
// character beats a leading '@', as in "@b.c." against "@b.c". A rejected character cannot serve
// as a literal: without the login flag the backslash of "a\\b.c" turns into "#", so no '@' is
// found. With the flag it matches '@' yet is copied as a backslash.
TEST(GmName, Email) {
    const struct {
        const wchar_t* src;
        uint32_t flags;
        const wchar_t* dst;
        uint32_t result;
    } cases[] = {
        {L"a@b.c", 0, L"a@b.c", GM_RESULT_OK},
        {L"Jo.Smith_1@Mail.Example.COM", 0, L"jo.smith_1@mail.example.com", GM_RESULT_OK},
        {L"a@b", 0, L"a@b", GM_RESULT_INCOMPLETE},
        {L"a@b", GM_EMAIL_FLAG_NO_DOMAIN_DOT, L"a@b", GM_RESULT_OK},
        {L"a@@b.c", 0, L"a@#b.c", GM_RESULT_BAD_CHAR},
        {L"a.@b.c", 0, L"a.#b.c", GM_RESULT_BAD_CHAR},
        {L"a..b@c.d", 0, L"a.#b@c.d", GM_RESULT_BAD_CHAR},
        {L"a@.b.c", 0, L"a@#b.c", GM_RESULT_BAD_CHAR},
        {L"a+b@c.d", 0, L"a+b@c.d", GM_RESULT_OK},
        {L"a@b+c.d", 0, L"a@b#c.d", GM_RESULT_BAD_CHAR},
        {L"a@b.c.", 0, L"a@b.c#", GM_RESULT_BAD_CHAR},
        {L"a@b.c-", 0, L"a@b.c#", GM_RESULT_BAD_CHAR},
        {L"a@b.c9", 0, L"a@b.c9", GM_RESULT_OK},
        {L"@b.c", 0, L"@b.c", GM_RESULT_INCOMPLETE},
        {L"@b.c.", 0, L"@b.c#", GM_RESULT_BAD_CHAR},
        {L"a b@c.d", 0, L"a#b@c.d", GM_RESULT_BAD_CHAR},
        {L"a\u00e9@c.d", 0, L"a#@c.d", GM_RESULT_BAD_CHAR},
        {L"", 0, L"", GM_RESULT_INCOMPLETE},
        {L"ab.cd", 0, L"ab.cd", GM_RESULT_INCOMPLETE},
        // A missing literal wins over a bad character.
        {L"a b.c", 0, L"a#b.c", GM_RESULT_INCOMPLETE},
        {L"a\\b.c", GM_EMAIL_FLAG_LOGIN_CHARS, L"a\\b.c", GM_RESULT_OK},
        {L"a;x\\b.c", GM_EMAIL_FLAG_LOGIN_CHARS, L"a;x\\b.c", GM_RESULT_OK},
        {L"a\\b.c", 0, L"a#b.c", GM_RESULT_INCOMPLETE},
        {L"a@b\\c.d", GM_EMAIL_FLAG_LOGIN_CHARS, L"a@b#c.d", GM_RESULT_BAD_CHAR},
    };
    for (const auto& c : cases) {
        wchar_t dst[40];
        EXPECT_EQ(GmEmailValidate(dst, c.src, 40, c.flags), c.result) << c.dst;
        EXPECT_EQ(std::wstring(dst), c.dst);
    }
}

TEST(GmName, EmailTooLong) {
    wchar_t dst[6] = {L'?', L'?', L'?', L'?', L'?', L'?'};
    EXPECT_EQ(GmEmailValidate(dst, L"abcdefgh@x.y", 5, 0), GM_RESULT_TOO_LONG);
    EXPECT_EQ(std::wstring(dst), L"abcd");
    EXPECT_EQ(dst[5], L'?');
    wchar_t fits[6];
    EXPECT_EQ(GmEmailValidate(fits, L"a@b.c", 6, 0), GM_RESULT_OK);
    EXPECT_EQ(GmEmailValidate(fits, L"a@b.cd", 6, 0), GM_RESULT_TOO_LONG);
}

// Sweeps the 16-bit values except 0. Capitals are expected to be refused here, although
// GmEmailValidate accepts them, because it reads them as small letters.
TEST(GmName, EmailChars) {
    const wchar_t* good = L"+-.0123456789@_abcdefghijklmnopqrstuvwxyz";
    for (unsigned ch = 1; ch < 0x10000; ++ch) {
        const bool listed = ch < 0x80 && std::wstring(good).find((wchar_t)ch) != std::wstring::npos;
        const bool login = ch == L';' || ch == L'\\';
        EXPECT_EQ(ValidateEmailChar((wchar_t)ch, 0), listed) << ch;
        EXPECT_EQ(GmEmailCharOk((wchar_t)ch, 0), listed) << ch;
        EXPECT_EQ(GmEmailCharOk((wchar_t)ch, GM_EMAIL_FLAG_LOGIN_CHARS), listed || login) << ch;
    }
}

TEST(GmName, PasswordLength) {
    EXPECT_FALSE(GmPasswordLengthOk(L""));
    EXPECT_FALSE(GmPasswordLengthOk(L"123456"));
    EXPECT_TRUE(GmPasswordLengthOk(L"1234567"));
}

// The relation is not reflexive: 7 is outside the range and so is not even in its own group. Of
// the negative values of b only -2 has a meaning; -1 matches nothing.
TEST(GmName, TerritoriesAndDistricts) {
    const struct {
        int32_t a, b;
        bool same;
    } groups[] = {
        {0, 4, true},   {4, 0, true},   {0, 5, false},  {5, 5, true},   {5, 6, false},
        {6, 6, true},   {7, 7, false},  {7, 0, false},  {0, 7, false},  {0, -2, true},
        {4, -2, true},  {5, -2, false}, {6, -2, false}, {7, -2, false}, {0, -1, false},
        {-1, 0, false}, {3, 1000, false},
    };
    for (const auto& g : groups)
        EXPECT_EQ(GmTerritorySameGroup(g.a, g.b), g.same) << g.a << " " << g.b;

    unsigned count = 0;
    const unsigned* languages = GmDistrictLanguages(2, &count);
    EXPECT_EQ(std::vector<unsigned>(languages, languages + count),
              (std::vector<unsigned>{0, 2, 3, 4, 5, 9, 10}));
    for (unsigned territory : {0u, 1u, 3u, 7u, 99u}) {
        languages = GmDistrictLanguages(territory, &count);
        EXPECT_EQ(std::vector<unsigned>(languages, languages + count), std::vector<unsigned>{0});
    }
    // Runs past 10, the last language offered, so the gaps at 1 and 6 to 8 and the value 11 must
    // all fall back to 0. Territory 1 offers only 0 and must give 0 throughout.
    for (unsigned language = 0; language < 12; ++language) {
        const bool offered = language == 0 || language == 2 || language == 3 || language == 4 ||
                             language == 5 || language == 9 || language == 10;
        EXPECT_EQ(GmDistrictLanguage(2, language), offered ? language : 0u);
        EXPECT_EQ(GmDistrictLanguage(1, language), 0u);
    }
}

}  // namespace
