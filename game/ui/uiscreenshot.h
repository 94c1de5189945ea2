// Screenshots of the root frame's key, and the names of their files.
#pragma once

#include <cstdint>

// Prepares a screenshot of the next drawn frame (keepUi: with the UI); the
// root frame then waits for FRAME_MSG_POST_RENDER and calls
// UiScreenshotComplete.
void UiScreenshotPrepare(bool keepUi);
void UiScreenshotComplete();

// Text ids of the chat notices: saved {7: the path}, and not saved.
enum : uint32_t {
    UI_SCREENSHOT_TEXT_SAVED = 1862,
    UI_SCREENSHOT_TEXT_FAILED = 1863,
};

// Screenshot numbers run from 1 to 999 ("vh001.jpg" to "vh999.jpg").
constexpr uint32_t UI_SCREENSHOT_MAX_NUMBER = 999;

// The number of the next screenshot, given the names of the files in the
// folder (any names; only a name whose last three characters before its
// extension start a decimal number counts): the largest number + 1 while it
// stays below 1000, else the smallest free one; 0 when 1 to 999 are taken.
uint32_t UiScreenshotPickNumber(const wchar_t* const* names, unsigned count);

// The path of the next screenshot in the user's "Screens" folder, which is
// created with its parents. False when the folder cannot be made or every
// number is taken; an existing file is never named.
bool UiScreenshotMakePath(wchar_t* path, unsigned chars);

// The seam to the user's data folder; a null table (or slot) restores the
// real call.
struct UiScreenshotTestHooks {
    void (*getUserDataPath)(wchar_t* path, unsigned chars);
};
void UiScreenshotSetTestHooks(const UiScreenshotTestHooks* hooks);
