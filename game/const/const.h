// The game rule tables' services that the client shell uses: the embedded
// texts (installer, crash report) and the table of enciphered game-text
// strings.
#pragma once

#include <cstdint>

#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"

constexpr uint32_t CONST_EMBEDDED_TEXTS = 72;
constexpr uint32_t CONST_TEXT_STRING_COUNT = 100298;
constexpr uint32_t CONST_KEY_BINDINGS = 117;

// Embedded text `id` (below CONST_EMBEDDED_TEXTS; asserts "id < CONST_EMBEDDED_TEXTS"),
// in the variant of the system's code page and language: 27-41 installer,
// 42-51 crash report, 56-59 graphics warnings and errors. The text lives for the whole process.
const char* ConstTxtEmbGetText(uint32_t id);

// The bit table of enciphered game-text strings: bit i of word i / 32 is set
// when text id i is enciphered. CONST_TEXT_STRING_COUNT bits.
const uint32_t* ConstTextGetEncryptedBits();

// The CONST_KEY_BINDINGS default key bindings (entry k: the code key k acts
// as). The table lives for the whole process.
const uint32_t* ConstKeyGetDefaultBindings();
// The on-screen name of a key (below CONST_KEY_BINDINGS) or action as coded
// text; null while no name is known.
const wchar_t* ConstKeyGetKeyText(uint32_t key);

// The string files of the game text: CONST_TEXT_FILES file id paths per
// language (0 to 17), in file order. The row lives for the whole process.
constexpr uint32_t CONST_TEXT_FILES = 99;
const wchar_t* const* ConstTextGetFileIds(uint32_t language);

// The UI's fonts: CONST_FONTS rows, each one font index of a font set and
// scale step, made of up to CONST_FONT_FILES font files, each for a range
// of characters (an index into ConstFontGetCharRanges). fileCount 0 is the
// graphics layer's built-in font.
constexpr uint32_t CONST_FONTS = 120;
constexpr uint32_t CONST_FONT_FILES = 4;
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
// Row font (below CONST_FONTS).
const ConstFontRow* ConstFontGet(uint32_t font);
const ConstFontRange* ConstFontGetCharRanges();

// The UI's text styles: CONST_TEXT_STYLES rows.
constexpr uint32_t CONST_TEXT_STYLES = 15;
struct ConstTxtStyleRow {
    int32_t fontIndex;
    uint32_t renderFlags;
    uint32_t color;         // ARGB
    const wchar_t* tagName;  // the markup font tag, or null
};
// Row style (below CONST_TEXT_STYLES).
const ConstTxtStyleRow* ConstTxtStyleGet(uint32_t style);

// The text id of an account feature's name.
uint32_t ConstAccountGetFeatureText(uint32_t feature);
