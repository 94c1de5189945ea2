// The rule tables' embedded texts before the tables exist: the English
// texts of the installer and the crash report, no enciphered strings. Every
// call is logged ("Stand-in: ..."), so that a run shows what it used; the
// default key bindings, read by every preference reset, are not: they bind
// every key to itself. Keys have no names yet. There are no string files yet (every path is empty),
// the fonts are the graphics layer's built-in font at every index and scale
// step, and the text styles are white in it.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/const/const.h"

namespace {

const char* const TEXTS[CONST_EMBEDDED_TEXTS] = {
    // 0-26: texts of other users.
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "",
    // 27-41: the installer, in the order of its text slots.
    "Varnholt",
    "Choose the folder to install Varnholt in.",
    "Folder:",
    "Install Varnholt",
    "The folder could not be used: ",
    "You need administrator rights to install Varnholt. ",
    "OK",
    "Cancel",
    "",
    "Varnholt Support",
    "Varnholt Website",
    "https://help.varnholt.invalid/hc",
    "https://www.varnholt.invalid",
    "Installing needs %u MB of free space; the folder's drive has %u MB.",
    "Varnholt has been uninstalled.",
    // 42-51: the crash report dialog, in the order of its text slots.
    "&Send report to Brennick",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Brennick. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Brennick. Your help is appreciated!",
    "An error prevented your email from being sent to Brennick!",
    "Cancel send:%u",
    "Sho&w details >>",
    // 52-55: texts of other users.
    "", "", "", "",
    // 56-59: the graphics adapter warning (title, question), a driver
    // failure, a device that starts in no display mode.
    "Varnholt",
    "Your graphics adapter may not run Varnholt well. Do you want to go on?",
    "The graphics driver reported an internal error. Varnholt must close.",
    "Varnholt could not start the graphics device in any display mode.",
    // 60-71: texts of other users.
    "", "", "", "", "", "", "", "", "", "", "", "",
};
static_assert(sizeof(TEXTS) / sizeof(TEXTS[0]) == CONST_EMBEDDED_TEXTS);

uint32_t s_noEncryptedStrings[(CONST_TEXT_STRING_COUNT + 31) / 32];

struct KeyBindings {
    uint32_t keys[CONST_KEY_BINDINGS];
    KeyBindings() {
        for (uint32_t k = 0; k < CONST_KEY_BINDINGS; ++k)
            keys[k] = k;
    }
};
const KeyBindings s_defaultKeys;

struct NoTextFiles {
    const wchar_t* paths[CONST_TEXT_FILES];
    NoTextFiles() {
        for (const wchar_t*& path : paths)
            path = L"";
    }
};
const NoTextFiles s_noTextFiles;

// Font rows: font set 0, scale steps 0 to 11 of ten font indices each.
constexpr uint32_t FONT_INDICES = 10;
constexpr uint32_t FONT_BASE_HEIGHT = 12;
struct FontRows {
    ConstFontRow rows[CONST_FONTS];
    FontRows() : rows() {
        for (uint32_t i = 0; i < CONST_FONTS; ++i) {
            ConstFontRow& row = rows[i];
            row.scale = i / FONT_INDICES;
            row.fontIndex = i % FONT_INDICES;
            row.width = 0;
            row.height = FONT_BASE_HEIGHT + row.scale;
        }
    }
};
const FontRows s_fonts;
const ConstFontRange CHAR_RANGES[] = {{0x20, 0x10000}};

struct StyleRows {
    ConstTxtStyleRow rows[CONST_TEXT_STYLES];
    StyleRows() : rows() {
        for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i)
            rows[i] = {static_cast<int32_t>(i % FONT_INDICES), 0, 0xFFFFFFFF, nullptr};
    }
};
const StyleRows s_styles;

}  // namespace

const char* ConstTxtEmbGetText(uint32_t id) {
    ASSERT(id < CONST_EMBEDDED_TEXTS);
    LogMsgA(LOG_VERBOSE, "Stand-in: ConstTxtEmbGetText(%u)", id);
    return TEXTS[id];
}

const uint32_t* ConstTextGetEncryptedBits() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ConstTextGetEncryptedBits()");
    return s_noEncryptedStrings;
}

const uint32_t* ConstKeyGetDefaultBindings() {
    return s_defaultKeys.keys;
}

const wchar_t* ConstKeyGetKeyText(uint32_t key) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ConstKeyGetKeyText(%u)", key);
    return nullptr;
}

const wchar_t* const* ConstTextGetFileIds(uint32_t language) {
    ASSERT(language < 18);
    LogMsgA(LOG_VERBOSE, "Stand-in: ConstTextGetFileIds(%u)", language);
    return s_noTextFiles.paths;
}

const ConstFontRow* ConstFontGet(uint32_t font) {
    ASSERT(font < CONST_FONTS);
    return &s_fonts.rows[font];
}

const ConstFontRange* ConstFontGetCharRanges() {
    return CHAR_RANGES;
}

const ConstTxtStyleRow* ConstTxtStyleGet(uint32_t style) {
    ASSERT(style < CONST_TEXT_STYLES);
    return &s_styles.rows[style];
}

// The features' names come with the tables: no text id yet.
uint32_t ConstAccountGetFeatureText(uint32_t) {
    return 0;
}
