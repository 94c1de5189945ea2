#include "base/rtl/array2d.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

// A field of `wide` x `high` blocks whose element (x, y) holds y * 1000 + x,
// so a run's pointer tells which element it stands on.
class Array2dField {
public:
    Array2dField(uint32_t wide, uint32_t high) : m_blocksPerRow(wide) {
        m_storage.resize((size_t)wide * high * 32 * 32);
        for (uint32_t b = 0; b < wide * high; ++b) {
            uint32_t* block = m_storage.data() + (size_t)b * 32 * 32;
            m_blocks.push_back(block);
            for (uint32_t i = 0; i < 32 * 32; ++i)
                block[i] = ((b / wide) * 32 + i / 32) * 1000 + (b % wide) * 32 + i % 32;
        }
    }

    TArray2dRowRun<uint32_t> Begin(uint32_t x, uint32_t y, uint32_t x1) {
        TArray2dRowRun<uint32_t> run{};
        Array2dRowRunBegin(&run, m_blocks.data(), (uint32_t)m_blocks.size(), m_blocksPerRow, x, y, x1);
        return run;
    }

private:
    uint32_t m_blocksPerRow;
    std::vector<uint32_t> m_storage;
    std::vector<uint32_t*> m_blocks;
};

TEST(RtlArray2d, RunBegin) {
    Array2dField field(4, 2);  // 128 x 64 elements
    const struct {
        uint32_t x, y, x1;
        uint32_t run, atX, atY;
    } cases[] = {
        {30, 0, 100, 2, 30, 0},     // the end of the block comes first
        {32, 0, 40, 8, 32, 0},      // the rectangle's edge comes first
        {5, 0, 5, 0, 5, 0},         // an empty run
        {0, 0, 128, 32, 0, 0},      // a whole block row
        {97, 33, 128, 31, 97, 33},  // second block row, last block
        {40, 63, 41, 1, 40, 63},    // the last row of the field
        {40, 64, 100, 32, 0, 0},    // one row below the field: element (0, 0)
        {3, 1000, 20, 20, 0, 0},    // far below: element (0, 0), run clipped to x1
        {300, 32, 400, 32, 0, 0},   // beyond the last block of the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " x1 " << c.x1);
        const TArray2dRowRun<uint32_t> run = field.Begin(c.x, c.y, c.x1);
        EXPECT_EQ(run.run, c.run);
        EXPECT_EQ(run.x, c.atX);
        EXPECT_EQ(run.y, c.atY);
        ASSERT_NE(run.ptr, nullptr);
        EXPECT_EQ(*run.ptr, c.atY * 1000 + c.atX);
        if (run.run) {  // the run's last element is in the same row of the block
            EXPECT_EQ(run.ptr[run.run - 1], c.atY * 1000 + c.atX + run.run - 1);
        }
    }
}

// A caller walks runs across blocks and rows and stops by its own count.
TEST(RtlArray2d, WalkRectangleAcrossBlocks) {
    Array2dField field(3, 2);
    const uint32_t x0 = 20, x1 = 70, y0 = 30, y1 = 35;
    std::vector<uint32_t> seen;
    for (uint32_t y = y0; y < y1; ++y) {
        uint32_t x = x0;
        while (x < x1) {
            TArray2dRowRun<uint32_t> run = field.Begin(x, y, x1);
            ASSERT_GT(run.run, 0u);
            for (uint32_t i = 0; i < run.run; ++i)
                seen.push_back(run.ptr[i]);
            x += run.run;
        }
    }
    ASSERT_EQ(seen.size(), (size_t)(x1 - x0) * (y1 - y0));
    size_t k = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x, ++k)
            EXPECT_EQ(seen[k], y * 1000 + x);
}

TEST(RtlArray2d, FieldWithoutBlocksIsFatal) {
    uint32_t* none = nullptr;
    TArray2dRowRun<uint32_t> run{};
    EXPECT_ASSERTS(Array2dRowRunBegin(&run, &none, 0, 0, 0, 0, 1), "m_count");
}

}  // namespace
