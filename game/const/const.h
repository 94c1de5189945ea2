// The game rule tables' services of the client shell and the UI: embedded
// texts, the enciphered game-text strings, keys and actions, the text sets'
// string files, fonts, text styles and account feature names. Constant
// tables; the calls that make coded text run on the thread of the current
// property context (the text module's rule).
#pragma once

#include <cstdint>

#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"

constexpr uint32_t CONST_EMBEDDED_TEXTS = 72;
constexpr uint32_t CONST_TEXT_EMB_VARIANTS = 12;
constexpr uint32_t CONST_TEXT_STRING_COUNT = 100298;
constexpr uint32_t CONST_KEY_BINDINGS = 117;
constexpr uint32_t CONST_KEY_FIRST = 128;  // the first action id
constexpr uint32_t CONST_KEY_TERM = 298;   // past the last action id

// Embedded text `id` (asserts "textEmb < TEXTEMBS"), in the variant of the
// system's ANSI code page and the user's default language (English where
// the code page cannot show the language): 0-26 download, patch and archive
// texts, 27-41 installer, 42-51 crash report, 52-55 the alert window, 56-59
// graphics warnings and errors, 60-71 video-settings recovery and the
// system diagnostic. The text lives for the whole process.
const char* ConstTxtEmbGetText(uint32_t id);

// The bit table of enciphered game-text strings: bit i of word i / 32 is set
// when text id i is enciphered (only a server can name such a string).
// CONST_TEXT_STRING_COUNT bits; the start-up hands it to the text module.
const uint32_t* ConstTextGetEncryptedBits();

// The CONST_KEY_BINDINGS default key bindings: entry k is the action key k
// triggers, or k itself or 116 for none. The table lives for the whole process.
const uint32_t* ConstKeyGetDefaultBindings();
// The on-screen name of a key (below CONST_KEY_BINDINGS) or of an action
// (CONST_KEY_FIRST to CONST_KEY_TERM - 1) as a scratch coded string (the text
// module's rule): a key that types a character on the United States layout
// (keypad keys aside) shows that character. Any other value is fatal.
const wchar_t* ConstKeyGetKeyText(uint32_t key);
// The name of an action as a scratch coded string, with its number and group
// where its row has them (asserts "key >= CONST_KEY_FIRST" and
// "key < CONST_KEY_TERM").
const wchar_t* ConstKeyGetActionText(uint32_t action);

// The string files of the game text: CONST_TEXT_FILES file id paths per text
// set (below CONST_TEXT_SETS, the text languages' codes), in file order. The
// row lives for the whole process.
constexpr uint32_t CONST_TEXT_SETS = 18;
constexpr uint32_t CONST_TEXT_FILES = 99;
const wchar_t* const* ConstTextGetFileIds(uint32_t language);

// The UI's fonts: CONST_FONTS rows, each one font index (face) of a font set
// and scale step. A row names up to CONST_FONT_FILES font files, file i for
// the characters of range ranges[i] (an index into ConstFontGetCharRanges,
// CONST_FONT_FILES ranges); only the present files are listed, and
// fileCount 0 is the graphics layer's built-in font at the row's height.
constexpr uint32_t CONST_FONTS = 120;
constexpr uint32_t CONST_FONT_FILES = 13;
struct ConstFontRange {
    uint32_t first;  // the first character
    uint32_t end;    // past the last one
};
struct ConstFontRow {
    uint32_t fontSet;
    uint32_t scale;
    uint32_t fontIndex;
    uint32_t flags;
    uint32_t width, height;  // the font's cell extents in pixels
    uint32_t fileCount;
    const wchar_t* files[CONST_FONT_FILES];
    uint32_t ranges[CONST_FONT_FILES];
};
// Row font (asserts "index < arrsize(s_font)"). The row lives for the whole process.
const ConstFontRow* ConstFontGet(uint32_t font);
const ConstFontRange* ConstFontGetCharRanges();

// The UI's text styles: CONST_TEXT_STYLES rows, colours opaque.
constexpr uint32_t CONST_TEXT_STYLES = 15;
struct ConstTxtStyleRow {
    int32_t fontIndex;
    uint32_t renderFlags;
    uint32_t color;         // ARGB
    const wchar_t* tagName;  // the markup font tag, or null
};
// Row style (asserts "index < arrsize(s_textStyle)").
const ConstTxtStyleRow* ConstTxtStyleGet(uint32_t style);

// The text id of an account feature's name (100298: none); asserts
// "accountFeature < ACCOUNT_FEATURES" (game/const/constaccount.h).
uint32_t ConstAccountGetFeatureText(uint32_t feature);
