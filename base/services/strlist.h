// Packed string lists: a block of consecutive terminated strings ("a\0bc\0"),
// as the shell and some data files store lists of names. The walk never reads
// at or past `end`, so a block read from a file is safe to walk as it is.
#pragma once

// The string at *cursor, moving *cursor past its terminator; null (the cursor
// unchanged) when no terminator lies in [*cursor, end). A last string without
// its terminator is therefore not returned. end must be at or after *cursor,
// within the same block.
const wchar_t* StrListNext(const wchar_t** cursor, const wchar_t* end);
const char* StrListNextA(const char** cursor, const char* end);
