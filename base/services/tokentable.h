// Case-insensitive keyword tables for parsers: FindPrefix recognises the
// keyword at the start of a text without building a substring, Find matches a
// whole text, FindString goes back from a value to its keyword.
//
// Both tables are open-addressed with linear probing and have 2 x (token
// count) entries rounded up to a power of two, so a probe always ends at an
// empty entry. Keywords are hashed (StrHashI) over only their first
// m_hashLength characters, the length of the shortest keyword; keywords that
// share those characters share a probe chain, so among several keywords that
// all begin a text the one listed first wins (list "b" before "bold" and the
// text "bold" is read as "b").
//
// Case folding is ASCII only (A-Z). The keyword strings are the caller's and
// must outlive the table. A table is built once and may then be read by any
// thread; nothing locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct TokenDef {
    const wchar_t* string;
    int value;
};

class CTokenTable {
public:
    // Builds both tables from count >= 1 non-empty keywords.
    void Init(unsigned count, const TokenDef* tokens);

    // When *text begins with a keyword (case-insensitive), moves *text past
    // it, sets *value and returns true; else sets *value to -1 and returns
    // false.
    bool FindPrefix(const wchar_t** text, int* value) const;

    // Exact case-insensitive match of the whole text; *value is -1 when absent.
    bool Find(const wchar_t* text, int* value) const;

    // The first keyword listed with this value, or null.
    const wchar_t* FindString(int value) const;

private:
    struct StringEntry {
        const wchar_t* string;  // null: empty entry
        int value;
        uint32_t hash;    // StrHashI over m_hashLength characters
        unsigned length;  // characters
    };
    struct ValueEntry {
        const wchar_t* string;  // null: empty entry
        int value;
    };

    const StringEntry* Probe(const wchar_t* text, bool wholeText) const;

    TArray<StringEntry> m_byString;
    TArray<ValueEntry> m_byValue;
    unsigned m_hashLength = 0;
    unsigned m_mask = 0;  // table size - 1
};
