// A growable two-dimensional grid of bits, kept as a chain of rows of 32-bit
// words; the agent code marks cells in it. The array object is itself row 0,
// and every row has the same number of words. Bit x of a row is bit x % 32 of
// word x / 32.
//
// Broken preconditions are fatal assertions. An array belongs to one thread;
// nothing here locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitArray2d {
public:
    CBitArray2d();
    ~CBitArray2d();

    CBitArray2d(const CBitArray2d&) = delete;
    CBitArray2d& operator=(const CBitArray2d&) = delete;

    TArray<uint32_t> m_words;       // this row's words
    CBitArray2d* m_next = nullptr;  // the following row, owned by this one
};

// Gives every row at least words + 1 words; new words are 0.
void BitArray2dSetWidth(CBitArray2d* array, uint32_t words);

// Makes rows 1 .. rows exist (row 0 always does); a new row gets row 0's
// word count, zeroed. Existing rows are kept; the array never shrinks.
void BitArray2dSetHeight(CBitArray2d* array, uint32_t rows);

// The words of row n; a row that does not exist is fatal ("array").
uint32_t* BitArray2dGetRow(CBitArray2d* array, uint32_t n);

// Walks the rows: with *cursor null gives row 0, then each following row;
// null (and *cursor null) after the last.
uint32_t* BitArray2dNextRow(CBitArray2d* array, CBitArray2d** cursor);

// The number of words in each row.
uint32_t BitArray2dGetWidth(const CBitArray2d* array);
