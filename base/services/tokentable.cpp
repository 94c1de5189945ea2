/*
 * Finds keywords and values through two hash tables that Init fills from the same token list and
 * sizes alike, so m_mask serves both. FindPrefix and Find share Probe, which walks the text table
 * from the text's hash; FindString walks the value table from the value's low bits. Init must come
 * first, as the lookups assert that the tables have entries.
 */
#include "base/services/tokentable.h"

#include "base/os/oserr.h"
#include "base/rtl/str.h"

void CTokenTable::Init(unsigned count, const TokenDef* tokens) {
    ASSERT(count);
    ASSERT(tokens);
    ASSERT(count <= 0x40000000);

    // The limit gives way to the first length and then to each shorter one: "bold" and "b" leave
    // 1.
    m_hashLength = STR_NO_LIMIT;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(tokens[i].string);
        unsigned length = StrLen(tokens[i].string);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    ASSERT(m_hashLength);

    // Seven tokens need at least 14 entries and get 16, so the mask is 15 and at least half stay
    // empty.
    unsigned size = 1;
    while (size < 2 * count)
        size <<= 1;
    m_mask = size - 1;

    m_byString.SetAlloc(size, size);
    m_byString.Zero(0, size);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t hash = StrHashI(tokens[i].string, m_hashLength);
        unsigned index = hash & m_mask;
        // Slots are taken in list order, so on a shared chain an earlier token is met first.
        while (m_byString[index].string)
            index = (index + 1) & m_mask;
        StringEntry& entry = m_byString[index];
        entry.string = tokens[i].string;
        entry.value = tokens[i].value;
        entry.hash = hash;
        entry.length = StrLen(tokens[i].string);
    }

    m_byValue.SetAlloc(size, size);
    m_byValue.Zero(0, size);
    for (unsigned i = 0; i < count; ++i) {
        // The cast makes negative values usable: with mask 15, -7 starts at entry 9.
        unsigned index = (unsigned)tokens[i].value & m_mask;
        while (m_byValue[index].string)
            index = (index + 1) & m_mask;
        m_byValue[index].string = tokens[i].string;
        m_byValue[index].value = tokens[i].value;
    }
}

// The first entry along the text's probe chain that begins the text
// (wholeText false) or equals it. StrHashI and StrCmpI stop at the text's
// terminator, so a text shorter than a keyword is never read past its end.
const CTokenTable::StringEntry* CTokenTable::Probe(const wchar_t* text, bool wholeText) const {
    ASSERT(text);
    ASSERT(m_byString.Count());
    uint32_t hash = StrHashI(text, m_hashLength);
    for (unsigned index = hash & m_mask;; index = (index + 1) & m_mask) {
        const StringEntry& entry = m_byString[index];
        if (!entry.string)
            return nullptr;
        // Different hashes can meet in one chain through the mask; the full hash skips them
        // without comparing text.
        if (entry.hash != hash)
            continue;
        if (wholeText ? !StrCmpI(entry.string, text) : !StrCmpI(entry.string, text, entry.length))
            return &entry;
    }
}

bool CTokenTable::FindPrefix(const wchar_t** text, int* value) const {
    ASSERT(text);
    ASSERT(value);
    const StringEntry* entry = Probe(*text, false);
    if (!entry) {
        *value = -1;
        return false;
    }
    *text += entry->length;
    *value = entry->value;
    return true;
}

bool CTokenTable::Find(const wchar_t* text, int* value) const {
    ASSERT(value);
    const StringEntry* entry = Probe(text, true);
    *value = entry ? entry->value : -1;
    return entry != nullptr;
}

const wchar_t* CTokenTable::FindString(int value) const {
    ASSERT(m_byValue.Count());
    for (unsigned index = (unsigned)value & m_mask;; index = (index + 1) & m_mask) {
        const ValueEntry& entry = m_byValue[index];
        if (!entry.string)
            return nullptr;
        if (entry.value == value)
            return entry.string;
    }
}
