// The two-dimensional bit array: rows and widths grow, keep their bits and
// zero what is new; the row walk and the missing-row check.
#include "engine/services/bitarray2d.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

std::vector<uint32_t*> Walk(CBitArray2d* array) {
    std::vector<uint32_t*> rows;
    CBitArray2d* cursor = nullptr;
    while (uint32_t* words = BitArray2dNextRow(array, &cursor))
        rows.push_back(words);
    EXPECT_EQ(cursor, nullptr);
    return rows;
}

TEST(BitArray2d, RowsAndWidthGrowZeroedAndKeepTheirBits) {
    CBitArray2d array;
    BitArray2dSetWidth(&array, 2);
    EXPECT_EQ(Walk(&array).size(), 1u);  // row 0 is the array itself
    EXPECT_EQ(BitArray2dGetWidth(&array), 3u);  // one spare word
    BitArray2dGetRow(&array, 0)[2] = 0x80000001u;

    BitArray2dSetHeight(&array, 3);  // rows 1 .. 3
    std::vector<uint32_t*> rows = Walk(&array);
    ASSERT_EQ(rows.size(), 4u);
    for (uint32_t n = 1; n < 4; ++n) {
        EXPECT_EQ(rows[n], BitArray2dGetRow(&array, n));
        for (uint32_t w = 0; w < 3; ++w)
            EXPECT_EQ(rows[n][w], 0u) << n << "," << w;
        rows[n][0] = n;
    }

    // Widening reaches every row; old words stay, new ones are zero.
    BitArray2dSetWidth(&array, 70);
    rows = Walk(&array);
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(rows[n][0], n) << n;
        for (uint32_t w = 3; w < 71; ++w)
            ASSERT_EQ(rows[n][w], 0u) << n << "," << w;
    }
    EXPECT_EQ(rows[0][2], 0x80000001u);
    // A narrower request and a lower height change nothing.
    BitArray2dSetWidth(&array, 5);
    BitArray2dSetHeight(&array, 1);
    EXPECT_EQ(BitArray2dGetWidth(&array), 71u);
    EXPECT_EQ(Walk(&array).size(), 4u);
    // A later row takes row 0's width.
    BitArray2dSetHeight(&array, 4);
    EXPECT_EQ(BitArray2dGetRow(&array, 4)[70], 0u);
    EXPECT_EQ(array.m_next->m_next->m_next->m_next->m_words.Count(), 71u);
}

TEST(BitArray2d, AMissingRowIsFatal) {
    CBitArray2d array;
    BitArray2dSetHeight(&array, 2);
    EXPECT_ASSERTS(BitArray2dGetRow(&array, 3), "array");
    EXPECT_ASSERTS(BitArray2dGetRow(&array, 1000), "array");
}

}  // namespace
