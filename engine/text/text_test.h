// Shared by the text module's tests: a fresh property context per test (so
// that each test has its own text context), helpers, and the records of the
// known answers that tools/refs/gen_text_vectors.py writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/text/text_int.h"
#include "testsupport/vh_test.h"

struct TextValueCase {
    uint32_t value;
    std::vector<uint16_t> words;
};
struct TextValidateCase {
    std::vector<uint16_t> words;
    bool valid;
};
struct TextSubstituteCase {
    const wchar_t* text;
    std::vector<uint16_t> words;  // one segment of id 77, terminator included
    const wchar_t* expected;
};
struct TextFixupCase {
    unsigned language;
    bool female;
    const wchar_t* text;
    const wchar_t* expected;
    unsigned unknownTags;
};
struct TextRecordCase {
    std::vector<uint8_t> bytes;  // header and data
    uint64_t key;
    const wchar_t* text;
};
struct TextFileText {
    uint32_t textId;
    const wchar_t* text;
};

class TextTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

// The words of a coded string, its terminator included.
inline std::vector<uint16_t> Words(const wchar_t* coded) {
    std::vector<uint16_t> words;
    do {
        words.push_back((uint16_t)*coded);
    } while (*coded++);
    return words;
}

inline std::vector<uint16_t> Words(std::initializer_list<uint16_t> words) {
    return std::vector<uint16_t>(words);
}

inline std::wstring Wide(const std::vector<uint16_t>& words) {
    return std::wstring(words.begin(), words.end());
}
