#include <set>

#include "game/const/const.h"
#include "game/const/consttest.h"

namespace {

// The default binding of every key, written out from the key table apart
// from the generator: an action, or the key's own index (-1) or 116 (-2)
// for none.
const int DEFAULTS[CONST_KEY_BINDINGS] = {
    137, 148, 208, 160, 147, -1,  -1,  -1,  -1,  175, 158, -1,  -1,  149, 195, 192, 174, 161,
    190, -1,  136, 128, 149, -1,  -1,  -1,  -1,  -1,  172, 162, 163, 173, 129, 130, 131, 132,
    178, 179, 180, 181, 184, 228, 141, 135, -2,  -2,  -2,  -2,  -1,  164, 165, 166, 167, 168,
    169, 170, 171, -1,  -2,  -2,  -2,  -2,  -2,  -2,  -2,  162, 194, 147, 163, 146, 160, 186,
    138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159, 182, 188, 173, 177, 253,
    144, -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,  136, -1,  -2,
    -2,  -2,  -1,  -1,  -2,  187, -2,  187, -1,
};

// The layout of the test: every key types the character of its own index
// when that is printable ASCII, else nothing; 9 types Esc and 21 a space.
unsigned LayoutChar(uint32_t key) {
    if (key == 9)
        return 27;
    if (key == 21)
        return ' ';
    return key >= 48 && key <= 90 ? key : 0;
}
// A layout on which every key types '2'.
const ConstTestHooks LAYOUT = {LayoutChar, nullptr, nullptr, nullptr, nullptr};
const ConstTestHooks ALL_TWO = {[](uint32_t) { return (unsigned)'2'; }, nullptr, nullptr, nullptr,
                                nullptr};

using ConstKeyTest = ConstTextTest;

TEST_F(ConstKeyTest, TheDefaultMapIsTheKeyTablesColumn) {
    const uint32_t* map = ConstKeyGetDefaultBindings();
    for (uint32_t k = 0; k < CONST_KEY_BINDINGS; ++k) {
        const uint32_t want = DEFAULTS[k] == -1 ? k : DEFAULTS[k] == -2 ? 116 : (uint32_t)DEFAULTS[k];
        EXPECT_EQ(map[k], want) << "key " << k;
    }
}

TEST_F(ConstKeyTest, KeyTexts) {
    ConstSetTestHooks(&LAYOUT);
    const struct {
        uint32_t key;
        uint32_t text;
        int number;           // -1: none
        const wchar_t* literal;  // the character of text 8
    } cases[] = {
        {65, 8, -1, L"A"},      // a letter from the layout, never 1554
        {90, 8, -1, L"Z"},      {48, 8, -1, L"0"},
        {9, 1530, -1, nullptr},  // Esc types a control character
        {21, 1542, -1, nullptr}, // space is not shown as a character
        {32, 1553, 1, nullptr},  {36, 1553, 5, nullptr}, {43, 1553, 12, nullptr},
        {95, 1584, 0, nullptr},  {97, 1584, 2, nullptr}, {104, 1584, 9, nullptr},
        {107, 1587, 1, nullptr}, {109, 1587, 3, nullptr}, {111, 1587, 5, nullptr},
        {44, 1, -1, nullptr},    {91, 1580, -1, nullptr}, {105, 1585, -1, nullptr},
        {106, 1586, -1, nullptr}, {113, 1589, -1, nullptr}, {116, 1, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::wstring want;
        if (c.literal)
            want = Coded(c.text, {{TEXT_PARAM_STR1, c.literal}});
        else if (c.number >= 0)
            want = Coded(c.text, {{TEXT_PARAM_NUM1, (uint32_t)c.number}});
        else
            want = Coded(c.text);
        EXPECT_EQ(Coded(ConstKeyGetKeyText(c.key)), want);
    }
    // The keypad never asks the layout, even where it would type a digit.
    ConstSetTestHooks(&ALL_TWO);
    EXPECT_EQ(Coded(ConstKeyGetKeyText(97)), Coded(1584, {{TEXT_PARAM_NUM1, 2u}}));
    EXPECT_EQ(Coded(ConstKeyGetKeyText(91)), Coded(1580));
    EXPECT_EQ(Coded(ConstKeyGetKeyText(36)), Coded(8, {{TEXT_PARAM_STR1, L"2"}}));
}

TEST_F(ConstKeyTest, ActionTextsWithNumbersAndGroups) {
    const struct {
        uint32_t action;
        uint32_t label, name;
        uint32_t number, group;  // 0: none
    } cases[] = {
        {128, 1417, 1418, 0, 0},   {129, 1421, 1422, 1, 0},   {132, 1421, 1422, 4, 0},
        {143, 50552, 50553, 0, 0}, {157, 1495, 1496, 8, 0},   {181, 1429, 1430, 2, 0},
        {198, 1495, 1496, 9, 0},   {201, 1495, 1496, 12, 0},  {229, 80955, 80956, 1, 1},
        {244, 80955, 80956, 8, 2}, {245, 80955, 80956, 1, 3}, {253, 88055, 88056, 0, 0},
        {262, 80955, 80956, 1, 4}, {286, 80955, 80956, 1, 7}, {293, 80955, 80956, 8, 7},
        {297, 93719, 93720, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        std::wstring name, label;
        if (c.group) {
            name = Coded(c.name, {{TEXT_PARAM_NUM1, c.number}, {TEXT_PARAM_NUM1 + 1, c.group}});
            label = Coded(c.label, {{TEXT_PARAM_NUM1, c.number}, {TEXT_PARAM_NUM1 + 1, c.group}});
        } else if (c.number) {
            name = Coded(c.name, {{TEXT_PARAM_NUM1, c.number}});
            label = Coded(c.label, {{TEXT_PARAM_NUM1, c.number}});
        } else {
            name = Coded(c.name);
            label = Coded(c.label);
        }
        EXPECT_EQ(Coded(ConstKeyGetActionText(c.action)), name);
        EXPECT_EQ(Coded(ConstKeyGetKeyText(c.action)), label);
    }
}

TEST_F(ConstKeyTest, BoundsAreFatal) {
    EXPECT_ASSERTS(ConstKeyGetActionText(127), "key >= CONST_KEY_FIRST");
    EXPECT_ASSERTS(ConstKeyGetActionText(298), "key < CONST_KEY_TERM");
    EXPECT_ASSERTS(ConstKeyGetKeyText(298), "key < CONST_KEY_TERM");
    EXPECT_ASSERTS(ConstKeyGetKeyText(117), "key < KEYS || key >= CONST_KEY_FIRST");
}

}  // namespace
