// Screenshots of the root frame's key, and the names of their files.
// Game thread only.
#pragma once

#include <cstdint>

// Prepares a screenshot of the next drawn frame: unless keepUi, hides the UI
// and the agent overlays; hides the cursor, draws models at full detail and
// raises the map's reflections and terrain quality, the agents' shadows and
// turns multisampling off, each setting saved first. Nothing while a
// screenshot waits. The root frame then waits for FRAME_MSG_POST_RENDER and
// calls UiScreenshotComplete.
void UiScreenshotPrepare(bool keepUi);
// Saves the drawn frame as the next numbered file, tells the chat (saved
// {7: the path}, or not saved when no name could be made), and restores
// everything UiScreenshotPrepare changed, whatever happened. Asserts
// "s_waitComplete".
void UiScreenshotComplete();
// Whether a prepared screenshot waits for its frame.
bool UiScreenshotIsWaiting();
// Restores what a waiting screenshot changed without saving (the root frame
// goes before its frame was drawn); nothing when none waits.
void UiScreenshotCancel();

// Reads the default device's frame back (its width and height, metrics 10
// and 11) and writes it to path (a buffer of chars characters): by the
// path's extension (JPEG for ".jpg"), or, with the command-line flag bmp or
// when that write fails, as a 24-bit BMP with the extension in path changed
// to ".bmp". False without a device or a size, or when the write fails.
bool UiScreenshotSave(wchar_t* path, unsigned chars);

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
