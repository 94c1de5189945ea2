// Text sets, the enciphered strings, embedded texts, fonts and text styles
// over the generated rows (consttextdata.cpp), and the test hooks of the
// platform calls.
#include <cstddef>

#include "base/os/oserr.h"
#include "game/const/const_int.h"
#include "game/const/constdata.h"

namespace {

template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

const ConstTestHooks* s_testHooks;

// The bit table of the enciphered strings, built at start-up from its runs.
struct EncipheredBits {
    uint32_t words[(CONST_TEXT_STRING_COUNT + 31) / 32];
    EncipheredBits() : words() {
        for (const auto& run : s_encipheredRuns) {
            for (uint32_t id = run[0]; id < run[1]; ++id)
                words[id / 32] |= 1u << (id % 32);
        }
    }
};
const EncipheredBits s_encipheredBits;

// The landed row shape of each font row: only its present files, each with
// the index of its character range.
struct FontRows {
    ConstFontRow rows[CONST_FONTS];
    FontRows() : rows() {
        for (uint32_t i = 0; i < CONST_FONTS; ++i) {
            const ConstFontData& data = s_font[i];
            ConstFontRow& row = rows[i];
            row.fontSet = data.group;
            row.scale = data.variant;
            row.fontIndex = data.face;
            row.flags = data.flags;
            row.width = data.size;
            row.height = data.height;
            for (uint32_t f = 0; f < CONST_FONT_FILES; ++f) {
                if (!data.files[f][0])
                    continue;
                row.files[row.fileCount] = data.files[f];
                row.ranges[row.fileCount] = f;
                ++row.fileCount;
            }
        }
    }
};
const FontRows s_fontRows;

struct StyleRows {
    ConstTxtStyleRow rows[CONST_TEXT_STYLES];
    StyleRows() : rows() {
        for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
            const ConstTextStyleData& data = s_textStyle[i];
            rows[i] = {(int32_t)data.font, data.flags,
                       0xFF000000u | data.red << 16 | data.green << 8 | data.blue, data.name};
        }
    }
};
const StyleRows s_styleRows;

}  // namespace

void ConstSetTestHooks(const ConstTestHooks* hooks) {
    s_testHooks = hooks;
}

ConstTestHooks IConstHooks() {
    ConstTestHooks merged = CONST_PLATFORM_HOOKS;
    if (const ConstTestHooks* t = s_testHooks) {
        if (t->keyCodeToChar)
            merged.keyCodeToChar = t->keyCodeToChar;
        if (t->getCodePageClass)
            merged.getCodePageClass = t->getCodePageClass;
        if (t->getDefaultLanguage)
            merged.getDefaultLanguage = t->getDefaultLanguage;
        if (t->timeToDesc)
            merged.timeToDesc = t->timeToDesc;
        if (t->timeToLocalDesc)
            merged.timeToLocalDesc = t->timeToLocalDesc;
    }
    return merged;
}

uint32_t IConstTxtEmbVariant(int codePageClass, int language) {
    // Each code page class shows the languages of one variant or more.
    switch (codePageClass) {
    case 1:  // 1252: French, German, Italian, Spanish
        return language >= 2 && language <= 5 ? (uint32_t)language : 0;
    case 2:  // 949: Korean
        return language == 1 ? 1 : 0;
    case 3:  // 950: Traditional Chinese
        return language == 6 ? 6 : 0;
    case 4:  // 936: Simplified Chinese
        return language == 7 ? 7 : 0;
    case 5:  // 932: Japanese
        return language == 8 ? 8 : 0;
    case 6:  // 1250: Polish
        return language == 9 ? 9 : 0;
    case 7:  // 1251: Russian
        return language == 10 ? 10 : 0;
    default:
        return 0;
    }
}

const char* ConstTxtEmbGetText(uint32_t textEmb) {
    ASSERT_TEXT(textEmb < CONST_EMBEDDED_TEXTS, "textEmb < TEXTEMBS");
    const ConstTestHooks hooks = IConstHooks();
    return s_textEmb[textEmb][IConstTxtEmbVariant(hooks.getCodePageClass(), hooks.getDefaultLanguage())];
}

const uint32_t* ConstTextGetEncryptedBits() {
    return s_encipheredBits.words;
}

const wchar_t* const* ConstTextGetFileIds(uint32_t index) {
    ASSERT_TEXT(index < ArrSize(s_fileId), "index < arrsize(s_fileId)");
    return s_fileId[index];
}

const ConstFontRow* ConstFontGet(uint32_t index) {
    ASSERT_TEXT(index < ArrSize(s_font), "index < arrsize(s_font)");
    return &s_fontRows.rows[index];
}

const ConstFontRange* ConstFontGetCharRanges() {
    return s_fontRanges;
}

const ConstTxtStyleRow* ConstTxtStyleGet(uint32_t index) {
    ASSERT_TEXT(index < ArrSize(s_textStyle), "index < arrsize(s_textStyle)");
    return &s_styleRows.rows[index];
}
