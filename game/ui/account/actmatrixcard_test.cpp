/*
 * Checks the card's three rules: the mapping from cells to grid items, the growth of the answer,
 * and the placing of the pad keys. The mapping is tried on every cell, and the answer is filled up
 * to its limit. The pad tests feed the shuffle's positions into the placing code or count them
 * over many layouts. Both seed the random generator first, so their results depend on how many
 * numbers the shuffle draws and in what order.
 */
#include "game/ui/account/actmatrixcard.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>

#include "base/rtl/random.h"

namespace {

TEST(ActMatrixCardTest, RequestedCellsMarkTheirGridItems) {
    // The samples sit where the row changes (8 to 9), in the middle, and at both ends of the last
    // row.
    const struct {
        uint32_t cell, item;
    } cases[] = {{0, 11}, {8, 19}, {9, 21}, {40, 55}, {72, 91}, {80, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(ActMatrixGridItem(c.cell), c.item) << "cell " << c.cell;
    std::set<uint32_t> items;
    for (uint32_t cell = 0; cell < ACT_MATRIX_CELLS; ++cell) {
        const uint32_t item = ActMatrixGridItem(cell);
        EXPECT_NE(item % 10, 0u) << "never a row header: cell " << cell;
        EXPECT_GT(item, 10u) << "never a column header: cell " << cell;
        EXPECT_LE(item, 99u);
        items.insert(item);
    }
    EXPECT_EQ(items.size(), (size_t)ACT_MATRIX_CELLS) << "each cell its own item";
}

TEST(ActMatrixCardTest, AnswerTakesDigitsUpToThirtyOneCharacters) {
    wchar_t answer[ACT_MATRIX_ANSWER_CHARS] = L"";
    EXPECT_TRUE(ActMatrixAnswerAppend(answer, 7));
    EXPECT_TRUE(ActMatrixAnswerAppend(answer, 0));
    EXPECT_STREQ(answer, L"70");
    EXPECT_FALSE(ActMatrixAnswerAppend(answer, 10)) << "the clear key is no digit";
    EXPECT_STREQ(answer, L"70");
    // Two digits are already in, so 29 more make 31. The last one appended is 30 % 10 = 0, which
    // the check of answer[30] relies on.
    for (int i = 2; i < 31; ++i)
        EXPECT_TRUE(ActMatrixAnswerAppend(answer, (uint32_t)i % 10)) << "at " << i;
    ASSERT_EQ(wcslen(answer), 31u);
    EXPECT_FALSE(ActMatrixAnswerAppend(answer, 5)) << "a digit at 31 characters is ignored";
    EXPECT_EQ(wcslen(answer), 31u);
    EXPECT_EQ(answer[30], L'0');
}

TEST(ActMatrixCardTest, PadKeysFillTheGridAndTheClearKeyStays) {
    RandomSeed(11, 29);
    const int32_t textHeight = 14, frameHeight = 160;
    // The pitch is worked out here on its own, 32 + 7 = 39, so a changed gap in the placing code
    // fails the test.
    const int32_t pitch = 32 + textHeight / 2;
    ActMatrixKeyRect first[ACT_MATRIX_PAD_DIGITS + 1];
    uint32_t positions[ACT_MATRIX_PAD_DIGITS];
    ActMatrixPadShuffle(positions);
    ActMatrixPadPlace(positions, textHeight, frameHeight, first);
    bool moved = false;
    for (int layout = 0; layout < 20; ++layout) {
        ActMatrixPadShuffle(positions);
        std::set<uint32_t> places(positions, positions + ACT_MATRIX_PAD_DIGITS);
        ASSERT_EQ(places.size(), (size_t)ACT_MATRIX_PAD_DIGITS) << "a permutation";
        // Ten distinct unsigned values with a maximum of 9 can only be 0 to 9.
        EXPECT_EQ(*places.rbegin(), 9u);
        ActMatrixKeyRect keys[ACT_MATRIX_PAD_DIGITS + 1];
        ActMatrixPadPlace(positions, textHeight, frameHeight, keys);
        for (uint32_t d = 0; d < ACT_MATRIX_PAD_DIGITS; ++d) {
            const int32_t e = (int32_t)positions[d];
            EXPECT_EQ(keys[d].x, pitch * (e % 3)) << "digit " << d;
            EXPECT_EQ(keys[d].y, frameHeight - pitch * (e / 3 + 1)) << "digit " << d;
            EXPECT_EQ(keys[d].width, 32);
            EXPECT_EQ(keys[d].height, 32);
            // One digit in a new place in one of the twenty layouts is enough.
            if (keys[d].x != first[d].x || keys[d].y != first[d].y)
                moved = true;
        }
        const ActMatrixKeyRect& clear = keys[ACT_MATRIX_PAD_CLEAR];
        EXPECT_EQ(clear.x, pitch) << "right of position 9";
        EXPECT_EQ(clear.y, frameHeight - 4 * pitch);
        EXPECT_EQ(clear.width, 32 + pitch);
        EXPECT_EQ(clear.height, 32);
    }
    EXPECT_TRUE(moved) << "new layouts place the digits anew";
}

// Over many seeded layouts every digit lands on every position about as
// often: Pearson's chi-square of the 10 x 10 table against 1/10 each.
TEST(ActMatrixCardTest, PadShuffleIsUniform) {
    constexpr int LAYOUTS = 10000;
    RandomSeed(0x5EED, 0xCA4D);
    uint32_t counts[ACT_MATRIX_PAD_DIGITS][ACT_MATRIX_PAD_DIGITS] = {};
    for (int layout = 0; layout < LAYOUTS; ++layout) {
        uint32_t positions[ACT_MATRIX_PAD_DIGITS];
        ActMatrixPadShuffle(positions);
        for (uint32_t d = 0; d < ACT_MATRIX_PAD_DIGITS; ++d)
            ++counts[d][positions[d]];
    }
    // Each digit should land on each position about 1,000 times. A count of 1,100 would add 100 *
    // 100 / 1000 = 10 to chi2.
    const double expected = LAYOUTS / (double)ACT_MATRIX_PAD_DIGITS;
    double chi2 = 0;
    for (uint32_t d = 0; d < ACT_MATRIX_PAD_DIGITS; ++d) {
        for (uint32_t p = 0; p < ACT_MATRIX_PAD_DIGITS; ++p) {
            EXPECT_GT(counts[d][p], 0u) << "digit " << d << " reaches position " << p;
            const double diff = counts[d][p] - expected;
            chi2 += diff * diff / expected;
        }
    }
    // 81 degrees of freedom (rows and columns both sum to 10,000): the
    // 0.1 % upper quantile is about 126.
    EXPECT_LT(chi2, 126.0);
}

}  // namespace
