// The rules of the checkout and account forms as tables: the subtotal
// reply's limits, card completeness, the country order, the billing address,
// the joined street, and the new account's age (against Python's datetime,
// tools/refs/store_age_reference.py), phone, name and password rules.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storemsg.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Runs the form rules over inputs with known results, largely as tables whose case name or input
// is printed when an expectation fails. The subtotal table starts from the valid reply built here
// and alters it, so a refusal comes from the alteration alone. The country order is tested through
// a real sort, and the age rule against an included table of dates. Limits are approached from
// both sides where they matter, with the last value that passes next to the first that fails.
StoreSubtotalReply GoodReply() {
    // Zeroing makes the result 0, a success, which is what turns the reply's checks on. The card
    // slots past the two options stay 0.
    StoreSubtotalReply reply = {};
    // The highest currency that is accepted; the table's next value, 4, is refused.
    reply.currency = 3;
    reply.optionCount = 2;
    reply.cardTypes[0] = 1;
    reply.cardTypes[1] = 13;
    reply.values[0] = STORE_OPTION_NO_VALUE;
    reply.values[1] = 7;
    return reply;
}

TEST(StoreFormsTest, SubtotalReplyLimits) {
    struct Case {
        const char* name;
        // The table's lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(StoreSubtotalReply*);
        bool read;
        // A piece of the expected warning, null for replies that are read and then not used.
        const wchar_t* log;
    };
    const Case cases[] = {
        {"good", [](StoreSubtotalReply*) {}, true, nullptr},
        {"currency 4", [](StoreSubtotalReply* r) { r->currency = 4; }, false, L"currency < NET_SHOP_CURS"},
        {"14 options", [](StoreSubtotalReply* r) { r->optionCount = 14; }, false, L"optionCount < NET_SHOP_CARDS"},
        {"13 options", [](StoreSubtotalReply* r) {
             // The largest count allowed. The slots must be filled with types 1 to 13, because
             // those still at 0 would now lie within the count and be refused.
             r->optionCount = 13;
             for (uint32_t i = 0; i < 13; ++i)
                 r->cardTypes[i] = i + 1;
         }, true, nullptr},
        {"card type 0", [](StoreSubtotalReply* r) { r->cardTypes[1] = 0; }, false, L"has card type 0"},
        {"card type 14", [](StoreSubtotalReply* r) { r->cardTypes[0] = 14; }, false, L"has card type 14"},
        {"type 0 past the count", [](StoreSubtotalReply* r) { r->cardTypes[2] = 0; }, true, nullptr},
        {"try again, nothing checked", [](StoreSubtotalReply* r) {
             // Both 99s would be refused in a successful reply; result 34 skips the checks.
             r->result = 34;
             r->currency = 99;
             r->optionCount = 99;
         }, true, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps one case's warnings out of the next one's count.
        vhtest::LogCapture log;
        StoreSubtotalReply reply = GoodReply();
        c.change(&reply);
        StoreSubtotalReply out;
        // The fill pattern makes any write to out visible: a refused reply must leave result at
        // 0xEEEEEEEE.
        memset(&out, 0xEE, sizeof(out));
        EXPECT_EQ(StoreSubtotalRead(&reply, sizeof(reply), &out), c.read) << c.name;
        if (c.read) {
            // The struct is 42 fields of four bytes, 168 in all, with no padding, so comparing raw
            // bytes compares exactly the fields.
            EXPECT_EQ(memcmp(&out, &reply, sizeof(out)), 0) << c.name;
            EXPECT_EQ(log.Count(LOG_WARNING, L"Store subtotal reply refused"), 0u) << c.name;
        } else {
            EXPECT_EQ(out.result, 0xEEEEEEEEu) << c.name << ": untouched";
            EXPECT_EQ(log.Count(LOG_WARNING, L"Store subtotal reply refused"), 1u) << c.name;
            bool named = false;
            // One warning alone does not show that the right rule refused the reply, so its text
            // is searched for the rule as well.
            for (const auto& line : log.Lines())
                named |= line.second.find(c.log) != std::wstring::npos;
            EXPECT_TRUE(named) << c.name << ": the line names the rule";
        }
    }
    StoreSubtotalReply reply = GoodReply(), out;
    // One byte short is refused even though the contents are valid, and so is a null pointer given
    // with the right size.
    EXPECT_FALSE(StoreSubtotalRead(&reply, sizeof(reply) - 1, &out));
    EXPECT_FALSE(StoreSubtotalRead(nullptr, sizeof(reply), &out));
}

TEST(StoreFormsTest, CardTypes) {
    EXPECT_EQ(StoreCardOptionText(0), 100298u);
    // The text ids run on from the base: 34853 + 1 and, for the last type, 34853 + 13 = 34866.
    EXPECT_EQ(StoreCardOptionText(1), 34854u);
    EXPECT_EQ(StoreCardOptionText(13), 34866u);
    EXPECT_EQ(StoreCardOptionText(14), 100298u);
    // The range takes in 0 and 14, the invalid types on either side of 1 to 13.
    for (uint32_t type = 0; type <= 14; ++type) {
        EXPECT_EQ(StoreCardIsListed(type), type != 0 && type != 3 && type != 5 && type != 14) << type;
        const StoreCardFields f = StoreCardFieldsOf(type);
        // The expectations below hold for real types only: type <= 11 is true for 0, for example,
        // while StoreCardFieldsOf gives it no expiry.
        if (type < 1 || type > 13)
            continue;
        EXPECT_EQ(f.card, type != 13) << type;
        EXPECT_EQ(f.expiry, type <= 11) << type;
        EXPECT_EQ(f.startDate, type == 8 || type == 9) << type;
        EXPECT_EQ(f.noStartBox, type == 8) << type;
        EXPECT_EQ(f.extra, type == 12) << type;
        EXPECT_EQ(StoreCardCodeLength(type), type == 4 || type == 5 ? 4u : type == 13 ? 0u : 3u) << type;
    }
}

// Several rows stand in pairs around a limit. Type 4 fails with a code of 3 and passes with 4;
// type 8 with expiry 2030/6 fails for a start in 2030/6 and passes for 2030/5. The ticked box
// rescues type 8 but not type 9.
TEST(StoreFormsTest, CardCompleteness) {
    struct Case {
        const char* name;
        // The rows fill this struct by position, so a change to the order of StoreCardInput's
        // fields changes what every row means.
        StoreCardInput in;
        bool complete;
    };
    // selected type holder number code extras box startY startM expiryY expiryM
    const Case cases[] = {
        {"nothing chosen", {false, 1, 5, 16, 3, {}, false, 0, 0, 2030, 1}, false},
        {"type 13 without fields", {true, 13, 0, 0, 0, {}, false, 0, 0, 0, 0}, true},
        {"no holder", {true, 1, 0, 16, 3, {}, false, 0, 0, 2030, 1}, false},
        {"no number", {true, 1, 5, 0, 3, {}, false, 0, 0, 2030, 1}, false},
        {"type 1, code of 3", {true, 1, 5, 16, 3, {}, false, 0, 0, 2030, 1}, true},
        {"type 1, code of 2", {true, 1, 5, 16, 2, {}, false, 0, 0, 2030, 1}, false},
        {"type 4, code of 3", {true, 4, 5, 16, 3, {}, false, 0, 0, 2030, 1}, false},
        {"type 4, code of 4", {true, 4, 5, 16, 4, {}, false, 0, 0, 2030, 1}, true},
        {"type 5, code of 3", {true, 5, 5, 16, 3, {}, false, 0, 0, 2030, 1}, false},
        {"type 12, extras", {true, 12, 5, 16, 3, {1, 1, 1}, false, 0, 0, 0, 0}, true},
        {"type 12, one extra missing", {true, 12, 5, 16, 3, {1, 0, 1}, false, 0, 0, 0, 0}, false},
        {"type 8, start in the expiry's month", {true, 8, 5, 16, 3, {}, false, 2030, 6, 2030, 6}, false},
        {"type 8, start the month before", {true, 8, 5, 16, 3, {}, false, 2030, 5, 2030, 6}, true},
        {"type 8, box ticked", {true, 8, 5, 16, 3, {}, true, 2030, 6, 2030, 6}, true},
        {"type 9, start year after expiry", {true, 9, 5, 16, 3, {}, false, 2031, 1, 2030, 12}, false},
        {"type 9, the box does not count", {true, 9, 5, 16, 3, {}, true, 2031, 1, 2030, 12}, false},
        {"type 9, earlier year, later month", {true, 9, 5, 16, 3, {}, false, 2029, 12, 2030, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreCardComplete(c.in), c.complete) << c.name;
}

TEST(StoreFormsTest, Expiry) {
    wchar_t out[64];
    // A month of one digit is padded with a zero.
    StoreCardExpiry(3, L"2031", out, 64);
    EXPECT_STREQ(out, L"03/2031");
    // Only four characters of the year are kept, so "203199" ends up as 2031.
    StoreCardExpiry(12, L"203199", out, 64);
    EXPECT_STREQ(out, L"12/2031");
}

TEST(StoreFormsTest, CountryOrder) {
    struct Entry {
        const wchar_t* text;
        const wchar_t* code;
    };
    // The entries are out of order and mix letter cases on purpose of the last check: a
    // case-sensitive order would put "Belgium" before "austria".
    std::vector<Entry> entries = {
        {L"zimbabwe", L"ZW"}, {L"United States", L"US"}, {L"austria", L"AT"}, {L"Choose", L"__"},
        {L"Spain", L"ES"},    {L"Belgium", L"BE"},       {L"Canada", L"CA"},  {L"United Kingdom", L"GB"},
        {L"France", L"FR"},   {L"ALBANIA", L"AL"},       {L"Italy", L"IT"},   {L"Germany", L"DE"},
    };
    // std::sort asks whether a comes before b, while StoreCountryOrder tells whether its first
    // entry belongs after its second. Passing b first turns one question into the other.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return StoreCountryOrder(b.text, StoreCodeValue(b.code), a.text, StoreCodeValue(a.code)) != 0;
    });
    std::vector<std::wstring> codes;
    for (const Entry& e : entries)
        codes.push_back(e.code);
    // The eight fixed codes lead whatever their texts are, and the other four follow by text:
    // ALBANIA, austria, Belgium, zimbabwe.
    EXPECT_EQ(codes, (std::vector<std::wstring>{L"__", L"CA", L"FR", L"DE", L"IT", L"ES", L"GB", L"US", L"AL",
                                                L"AT", L"BE", L"ZW"}));
    // Equal first codes fall back to the texts.
    const uint32_t us = StoreCodeValue(L"US");
    EXPECT_EQ(StoreCountryOrder(L"b", us, L"a", us), 1);
    // Ignoring case, "a" comes before "B" and gives 0; comparing character codes would give 1, as
    // capitals have the lower codes.
    EXPECT_EQ(StoreCountryOrder(L"a", us, L"B", us), 0);
    wchar_t text[3];
    StoreCodeText(STORE_CODE_OTHER, text);
    EXPECT_STREQ(text, L"Ot");
    // The value 0 turns back into an empty string, the counterpart of StoreCodeValue giving 0 for
    // an empty code.
    StoreCodeText(0, text);
    EXPECT_STREQ(text, L"");
}

TEST(StoreFormsTest, BillingCompleteness) {
    struct Case {
        const char* name;
        StoreBillingInput in;
        bool complete;
    };
    // France has no constant of its own among the codes, so its value is packed here.
    const uint32_t fr = StoreCodeValue(L"FR");
    // street city postal regionShown region otherShown other country
    const Case cases[] = {
        {"France", {true, true, true, false, false, false, false, fr}, true},
        {"no country chosen", {true, true, true, false, false, false, false, STORE_CODE_NONE}, false},
        {"no street", {false, true, true, false, false, false, false, fr}, false},
        {"no city", {true, false, true, false, false, false, false, fr}, false},
        {"no postal code", {true, true, false, false, false, false, false, fr}, false},
        {"region shown, empty", {true, true, true, true, false, false, false, STORE_CODE_US}, false},
        {"region shown, given", {true, true, true, true, true, false, false, STORE_CODE_US}, true},
        {"other country given", {true, true, true, false, false, true, true, STORE_CODE_OTHER}, true},
        {"other country empty", {true, true, true, false, false, true, false, STORE_CODE_OTHER}, false},
        {"other country, no postal code", {true, true, false, false, false, true, true, STORE_CODE_OTHER}, false},
    };
    // The France row is the complete address, and the rows after it mostly change one answer at a
    // time. In the other-country rows the field's own content and the postal code decide.
    for (const Case& c : cases)
        EXPECT_EQ(StoreBillingComplete(c.in), c.complete) << c.name;
}

TEST(StoreFormsTest, JoinedStreet) {
    // Two lines at the edit limit are the longest pair a user can type: 31 + 1 + 31 = 63
    // characters, which with the terminator fill the 64 exactly.
    const std::wstring line(STORE_STREET_LINE_CHARS, L'a'), second(STORE_STREET_LINE_CHARS, L'b');
    wchar_t out[64];
    StoreJoinStreet(line.c_str(), second.c_str(), out, 64);
    EXPECT_EQ(std::wstring(out), line + L"\n" + second);
    EXPECT_EQ(std::wstring(out).size(), 63u);
    // An empty second line must not leave a line feed at the end.
    StoreJoinStreet(L"Main Street 1", L"", out, 64);
    EXPECT_STREQ(out, L"Main Street 1");
    // A longer text is cut to the array.
    const std::wstring long1(40, L'x'), long2(40, L'y');
    StoreJoinStreet(long1.c_str(), long2.c_str(), out, 64);
    // The first line takes 40 places, the line feed 1 and the terminator 1, which leaves 64 - 42 =
    // 22 for the second.
    EXPECT_EQ(std::wstring(out), long1 + L"\n" + std::wstring(22, L'y'));
}

// The first date is the current day and the second the birth date. The included rows fill the
// fields by position, so their order must stay as it is.
struct StoreAgeCase {
    uint32_t year, month, day, y, m, d;
    bool allowed;
};
const StoreAgeCase s_storeAgeCases[] = {
#include "storeforms_age_reference.inc"
};

TEST(StoreFormsTest, AgeAgainstACalendar) {
    // A short or empty table would let the loop below pass while checking next to nothing, so the
    // test stops here unless there are more than 100 rows.
    ASSERT_GT(sizeof(s_storeAgeCases) / sizeof(s_storeAgeCases[0]), 100u);
    for (const StoreAgeCase& c : s_storeAgeCases)
        EXPECT_EQ(StoreAgeAllowed(c.year, c.month, c.day, c.y, c.m, c.d), c.allowed)
            << c.year << "-" << c.month << "-" << c.day << " born " << c.y << "-" << c.m << "-" << c.d;
    // Today 13 years ago passes, one day later fails.
    EXPECT_TRUE(StoreAgeAllowed(2026, 12, 17, 2013, 12, 17));
    // 2026 - 2013 - 1 gives 12, and the birthday on the 18th has not come by the 17th, so no year
    // is added.
    EXPECT_FALSE(StoreAgeAllowed(2026, 12, 17, 2013, 12, 18));
}

TEST(StoreFormsTest, PhoneCleaning) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* kept;
        bool removed;
        // Counted in the cleaned text. In "call 0800 12345678" the letters go but the space after
        // them stays, leaving 4 + 8 = 12 digits.
        uint32_t digits;
    };
    const Case cases[] = {
        {L"+49 (30) 123-456/78", L"+49 (30) 123-456/78", false, 12},
        {L"555 1234 x12", L"555 1234 x12", false, 9},
        {L"555\\1234X9", L"555\\1234X9", false, 8},
        {L"call 0800 12345678", L" 0800 12345678", true, 12},
        {L"12a3b4.5", L"12345", true, 5},
        {L"", L"", false, 0},
    };
    for (const Case& c : cases) {
        // StorePhoneClean writes into its argument, so each literal is copied first. A row may
        // hold at most 31 characters to fit with its terminator.
        wchar_t text[32];
        wcscpy(text, c.typed);
        // The message narrows the text character by character, which suits these rows because they
        // hold plain ASCII only.
        EXPECT_EQ(StorePhoneClean(text), c.removed) << std::string(c.typed, c.typed + wcslen(c.typed));
        EXPECT_STREQ(text, c.kept);
        EXPECT_EQ(StorePhoneDigits(text), c.digits) << std::string(c.typed, c.typed + wcslen(c.typed));
    }
}

TEST(StoreFormsTest, AccountNameAndPassword) {
    // "Abcde" has exactly the 5 characters needed and "Abcd" one too few. "_abcde" is long enough
    // and fails on its first character alone.
    struct Name {
        const wchar_t* name;
        bool ok;
    };
    const Name names[] = {
        {L"Abcde", true}, {L"z1234", true}, {L"1abcd", false}, {L"Abcd", false}, {L"", false}, {L"_abcde", false},
    };
    for (const Name& n : names)
        EXPECT_EQ(StoreAccountNameOk(n.name), n.ok) << std::string(n.name, n.name + wcslen(n.name));
    struct Password {
        // The password and its repetition. The rows that fail for length, first letter or missing
        // non-letter use two equal texts, so the comparison cannot be what refuses them.
        const wchar_t *password, *again;
        bool ok;
    };
    const Password passwords[] = {
        {L"Secret12", L"Secret12", true},
        {L"Secret12", L"sECRET12", true},   // letter case apart
        {L"Secret12", L"Secret13", false},
        {L"Secretxy", L"Secretxy", false},  // no non-letter after the first
        {L"1Secret2", L"1Secret2", false},  // a digit first
        {L"Secre1", L"Secre1", false},      // too short
        {L"abcdefg!", L"ABCDEFG!", true},
        {L"Secret12", L"Secret12x", false},
    };
    // "Secret12" against "Secret12x" differs at index 8, terminator against x. "abcdefg!" passes
    // with exactly 8 characters and its only non-letter at the very end.
    for (const Password& p : passwords)
        EXPECT_EQ(StorePasswordOk(p.password, p.again), p.ok)
            << std::string(p.password, p.password + wcslen(p.password)) << " / "
            << std::string(p.again, p.again + wcslen(p.again));
    // Three characters are the fewest the first field may have, while one is enough for the
    // second.
    EXPECT_TRUE(StoreFurtherOk(L"abc", L"x"));
    EXPECT_FALSE(StoreFurtherOk(L"ab", L"x"));
    EXPECT_FALSE(StoreFurtherOk(L"abc", L""));
}

}  // namespace
