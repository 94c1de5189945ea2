// The two-dimensional bit array: a chain of equally wide rows.
#include "engine/services/bitarray2d.h"

#include "base/os/oserr.h"

namespace {

// Grows a grid of 32-bit words held as a linked chain of rows, the array object being row 0.
// Widening visits the whole chain, while adding height appends rows at row 0's current word count,
// so the two calls may come in either order. Lookups and walks follow the links from row 0.
void Widen(CBitArray2d* row, uint32_t words) {
    const uint32_t count = row->m_words.Count();
    if (count >= words)
        return;
    row->m_words.SetCount(words, words);
    // Clearing starts at the old count, so bits already set stay: going from 3 to 71 words zeroes
    // words 3 to 70.
    row->m_words.Zero(count, words - count);
}

}  // namespace

CBitArray2d::CBitArray2d() {
    m_words.SetChunkSize(64);
}

CBitArray2d::~CBitArray2d() {
    // Iteratively, so that a tall array does not recurse once per row.
    CBitArray2d* row = m_next;
    m_next = nullptr;
    while (row) {
        CBitArray2d* next = row->m_next;
        // Cut before the delete, so the row's own destructor finds nothing to walk.
        row->m_next = nullptr;
        delete row;
        row = next;
    }
}

void BitArray2dSetWidth(CBitArray2d* array, uint32_t words) {
    ASSERT(array);
    for (CBitArray2d* row = array; row; row = row->m_next)
        Widen(row, words + 1);
}

void BitArray2dSetHeight(CBitArray2d* array, uint32_t rows) {
    ASSERT(array);
    const uint32_t width = array->m_words.Count();
    CBitArray2d* row = array;
    for (uint32_t n = 1; n <= rows; ++n) {
        if (!row->m_next) {
            row->m_next = new CBitArray2d;
            Widen(row->m_next, width);
        }
        row = row->m_next;
    }
}

uint32_t* BitArray2dGetRow(CBitArray2d* array, uint32_t n) {
    ASSERT(array);
    CBitArray2d* row = array;
    for (uint32_t i = 0; i < n && row; ++i)
        row = row->m_next;
    ASSERT_TEXT(row, "array");
    return row->m_words.Ptr();
}

uint32_t* BitArray2dNextRow(CBitArray2d* array, CBitArray2d** cursor) {
    ASSERT(array && cursor);
    *cursor = *cursor ? (*cursor)->m_next : array;
    return *cursor ? (*cursor)->m_words.Ptr() : nullptr;
}

uint32_t BitArray2dGetWidth(const CBitArray2d* array) {
    ASSERT(array);
    return array->m_words.Count();
}
