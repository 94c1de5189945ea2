// Runs over fields of elements kept in 32 x 32 blocks behind a table of
// block pointers (row-major by block row): a run is the part of one row that
// lies in one block, so a walker steps with a plain pointer inside it and
// looks the next block up only at its end. Any thread, on its own run.
#pragma once

#include <cstdint>

#include "base/os/oserr.h"

template <class T>
struct TArray2dRowRun {
    T* ptr;        // the current element
    uint32_t run;  // elements left in the run, the current one included
    uint32_t x, y; // where the run begins
};

// Positions `run` at element (x, y) of the field whose `count` block pointers
// make rows of `blocksPerRow`, with a run to the end of the block or to x1,
// whichever comes first (0 when x equals x1). An element beyond the last block
// puts the run on element (0, 0) instead: a walker that begins one row below
// the field lands there without a fault and stops by its own count of rows.
// A field without blocks is a fatal assertion.
template <class T>
void Array2dRowRunBegin(TArray2dRowRun<T>* run, T* const* blocks, uint32_t count, uint32_t blocksPerRow, uint32_t x,
                        uint32_t y, uint32_t x1) {
    ASSERT_TEXT(count != 0, "m_count");
    uint64_t index = (uint64_t)(y >> 5) * blocksPerRow + (x >> 5);
    if (index >= count) {
        x = 0;
        y = 0;
        index = 0;
    }
    run->x = x;
    run->y = y;
    const uint32_t toBlockEnd = 32 - (x & 31);
    run->run = x1 - x < toBlockEnd ? x1 - x : toBlockEnd;
    ASSERT_TEXT(index < count, "index < m_count");
    run->ptr = blocks[index] + 32 * (y & 31) + (x & 31);
}
