/*
 * Exercises the keyword tables through their public lookups: which of several matching keywords
 * wins, how far the text moves, what a miss leaves in the value, and which definitions Init
 * refuses. Each test builds its own table, so none depends on another.
 */
#include "base/services/tokentable.h"

#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct PrefixCase {
    const wchar_t* text;
    bool found;
    int value;
    unsigned consumed;
};

// With a hash length of 1 both keywords share a chain and both begin "bold>", so list order alone
// decides between moving 1 and 4 characters.
TEST(TokenTable, FirstListedOfSharedPrefixWins) {
    const TokenDef shortFirst[] = {{L"b", 1}, {L"bold", 2}};
    const TokenDef longFirst[] = {{L"bold", 2}, {L"b", 1}};
    struct {
        const TokenDef* tokens;
        int value;
        unsigned consumed;
    } cases[] = {{shortFirst, 1, 1}, {longFirst, 2, 4}};
    for (auto& c : cases) {
        CTokenTable table;
        table.Init(2, c.tokens);
        const wchar_t* start = L"bold>";
        const wchar_t* text = start;
        int value = 0;
        EXPECT_TRUE(table.FindPrefix(&text, &value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ((unsigned)(text - start), c.consumed);
    }
}

TEST(TokenTable, PrefixLookups) {
    const TokenDef tokens[] = {
        {L"b", 1}, {L"bold", 2}, {L"/b", 3}, {L"color", 4}, {L"col", 5}, {L"i", 6}, {L"br", 7},
    };
    CTokenTable table;
    table.Init(7, tokens);
    const PrefixCase cases[] = {
        {L"bold>", true, 1, 1},
        {L"B", true, 1, 1},
        {L"/B>", true, 3, 2},
        {L"i", true, 6, 1},
        // Hashed over one character, "b", "bold" and "br" share one chain,
        // as do "color" and "col".
        {L"br/", true, 1, 1},
        {L"Color=red", true, 4, 5},
        {L"COL=1", true, 5, 3},
        {L"x", false, -1, 0},
        {L"", false, -1, 0},
        {L"/", false, -1, 0},
    };
    for (const PrefixCase& c : cases) {
        const wchar_t* text = c.text;
        // A start value that no case expects shows that a miss really writes -1.
        int value = 1234;
        EXPECT_EQ(table.FindPrefix(&text, &value), c.found) << c.text;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ((unsigned)(text - c.text), c.consumed);
    }
}

// The shortest keyword sets the hash length to 4, so "bold " hashes like "bold" and is turned down
// by the comparison of the whole text.
TEST(TokenTable, ExactLookups) {
    const TokenDef tokens[] = {{L"bold", 2}, {L"italic", 3}, {L"bolder", 4}};
    CTokenTable table;
    table.Init(3, tokens);
    int value = 0;
    EXPECT_TRUE(table.Find(L"BOLD", &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(table.Find(L"Bolder", &value));
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(table.Find(L"bol", &value));
    EXPECT_EQ(value, -1);
    value = 0;
    EXPECT_FALSE(table.Find(L"bold ", &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(table.Find(L"", &value));
}

TEST(TokenTable, LookupByValue) {
    const TokenDef tokens[] = {{L"left", 0}, {L"right", 1}, {L"center", 2}, {L"centre", 2},
                               {L"minus", -7}};
    CTokenTable table;
    table.Init(5, tokens);
    EXPECT_STREQ(table.FindString(1), L"right");
    EXPECT_STREQ(table.FindString(2), L"center");
    EXPECT_STREQ(table.FindString(-7), L"minus");
    // Entry 3 holds "centre", pushed on from entry 2 by "center"; the search for 3 must compare
    // values and walk on to the empty entry 4.
    EXPECT_EQ(table.FindString(3), nullptr);
    EXPECT_EQ(table.FindString(8), nullptr);  // same start slot as 0
}

// Many keywords of mixed lengths: every one is found by both lookups, in
// either case, and the tables never run full.
TEST(TokenTable, ManyTokensAllFound) {
    // 7919 and 1000 share no factor, so the 300 numbers differ. The shortest name, "k0.", sets the
    // hash length to 3, so names with the same first two digits share a chain.
    std::vector<std::wstring> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(L"k" + std::to_wstring(i * 7919 % 1000) + L".");  // no one a prefix of another
    // The tokens point into the strings, so names must be full first: growing it could move them.
    std::vector<TokenDef> tokens;
    for (unsigned i = 0; i < names.size(); ++i)
        tokens.push_back({names[i].c_str(), (int)i});
    CTokenTable table;
    table.Init((unsigned)tokens.size(), tokens.data());
    for (unsigned i = 0; i < names.size(); ++i) {
        std::wstring upper = names[i];
        for (wchar_t& ch : upper)
            ch = (ch >= L'a' && ch <= L'z') ? (wchar_t)(ch - 32) : ch;
        int value = -2;
        ASSERT_TRUE(table.Find(upper.c_str(), &value));
        EXPECT_EQ(value, (int)i);
        std::wstring text = names[i] + L"!";
        const wchar_t* cursor = text.c_str();
        ASSERT_TRUE(table.FindPrefix(&cursor, &value));
        EXPECT_EQ(*cursor, L'!');
        EXPECT_STREQ(table.FindString((int)i), names[i].c_str());
    }
}

// A count of 0 fails before any token is read; the empty keyword brings the shortest length down
// to 0, which stops Init before it builds a table.
TEST(TokenTable, BadDefinitionsAreFatal) {
    const TokenDef empty[] = {{L"a", 1}, {L"", 2}};
    CTokenTable table;
    EXPECT_ASSERTS(table.Init(0, empty), "count");
    EXPECT_ASSERTS(table.Init(2, empty), "m_hashLength");
}

}  // namespace
