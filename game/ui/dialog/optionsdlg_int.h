// The options window's internals shared with its pages and tests.
#pragma once

#include <cstdint>

enum : uint32_t {
    OPTIONS_DLG_CHILD_INFO = 0,   // the build line
    OPTIONS_DLG_CHILD_PAGES = 1,  // the tabbed pages
    OPTIONS_DLG_PAGE_GENERAL = 0,
    OPTIONS_DLG_PAGE_GRAPHICS = 1,
    OPTIONS_DLG_PAGE_SOUND = 2,
    OPTIONS_DLG_PAGE_KEYS = 3,
    OPTIONS_DLG_PAGE_LAYOUT = 4,
    OPTIONS_DLG_PREF_WINDOW = 69,          // the window's place in the game
    OPTIONS_DLG_PREF_WINDOW_OUTSIDE = 70,  // and outside it

    OPTIONS_PREF_VALUE_FLOATER_SCALE = 7,

    OPTIONS_GENERAL_CHILD_HEADER = 29,
    OPTIONS_GENERAL_CHILD_LANGUAGE = 30,
    OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE = 31,
    OPTIONS_GENERAL_CHILD_FILTER = 32,
    OPTIONS_GENERAL_CHILD_CLOCK = 4,
    OPTIONS_GENERAL_CHILD_FLOATER_SCALE = 33,
    OPTIONS_GENERAL_CHILD_CAMERA_FOV = 34,
    OPTIONS_GENERAL_CHILD_CAMERA_ROTATE = 35,
};

// The page the window opens on next (not stored in the preferences).
uint32_t IOptionsDlgGetLastPage();
void IOptionsDlgSetLastPage(uint32_t page);

// The error text of a refused language change (UI_LANGUAGE_REFUSED_), 0 for
// none shown.
uint32_t IOptionsLanguageErrorText(uint32_t reason);
// The last language error dialog shown and its text id, forgotten once read.
uint32_t IOptionsDlgLastError(uint32_t* textId);
