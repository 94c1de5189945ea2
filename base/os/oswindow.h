// Native windows: the few fixed-size windows the client shows before, or
// instead of, its Direct3D view (the download splash, the native alert, the
// owner of the install dialogs).
//
// A native window is centred on the screen and keeps its client area in a
// 24-bit pixel buffer that the owner object draws on every paint; text is
// drawn through GDI fonts of the window. Its input arrives as OS input
// records (osinput.h), and OsWindowPumpMessages serves these windows while
// the engine is not running; once no native window exists it returns 0,
// which ends the modal loops run around it.
//
// Threads: the windows, their records and the pump belong to the thread that
// creates them; nothing is locked.
#pragma once

#include <cstdint>

#include "base/os/osinput.h"

// Text flags of COsWindow::DrawText.
enum : unsigned {
    OS_TEXT_CENTER  = 0x01,  // centre horizontally
    OS_TEXT_RIGHT   = 0x02,  // align right
    OS_TEXT_VCENTER = 0x04,  // centre vertically
    OS_TEXT_BOTTOM  = 0x08,  // align to the bottom
    OS_TEXT_WRAP    = 0x10,  // wrap at the rectangle's width (and do not clip)
};

struct OsRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class COsWindow {
public:
    // Creates and shows a window whose client area is width x height, each
    // rounded up to a multiple of 4. A closable window has a close box; its
    // WM_CLOSE destroys the window (the object stays).
    COsWindow(const char* title, int width, int height, bool closable);
    // Deletes the bitmap and fonts, destroys the window and frees the record.
    // Must not run while the window paints.
    virtual ~COsWindow();
    COsWindow(const COsWindow&) = delete;
    COsWindow& operator=(const COsWindow&) = delete;

    // Called by the pump when no message waits.
    virtual void OnIdle() {}
    // Every OS input record translated from the window's messages.
    virtual void OnInput(const OsMsg& osMsg) { (void)osMsg; }
    // Draws the client area: rows top-down, 3 bytes per pixel (blue, green,
    // red), width * 3 bytes per row. The buffer holds the button-face colour.
    virtual void OnPaint(uint8_t* pixels, int width) { (void)pixels; (void)width; }

    // Destroys the window and keeps the object; the system's result, 0 when
    // the window is already gone.
    int Destroy();

    // A font of the window: height negative for the character height.
    // Returns its index.
    unsigned AddFont(int height, bool bold, bool underline);
    // The absolute height given at creation.
    int GetFontHeight(unsigned font) const;
    // Extra line spacing for the user's language: 0 unless both the code-page
    // class and the default language are non-zero; then 1 below height 12, 2
    // below 18, else 3.
    int GetLineGap(unsigned font) const;

    // Draws one line of text (up to its first line feed) in the rectangle
    // with the colour's three bytes (blue, green, red) and the OS_TEXT_
    // flags, and sets *next to the text that remains: past the drawn part,
    // its blanks and one line feed. Draws only while the window paints
    // (inside OnPaint); otherwise *next = text. A wrapped line breaks after a
    // blank where there is one (except on Japanese, Korean and Chinese
    // systems) and always takes at least one character.
    void DrawText(unsigned font, const uint8_t colour[3], const OsRect& rect, unsigned flags,
                  const char* text, const char** next);
    // Pixel width of the text; 0 unless the window paints and the font index
    // is valid.
    int GetTextWidth(unsigned font, const char* text);

    // Paints the window now when it exists.
    void Redraw();
    // Timer 1 of the window; its ticks arrive as records of kind 27.
    void SetTimer(unsigned milliseconds);
    void KillTimer();

    // The window, null once it is destroyed.
    OsWindowHandle GetHandle() const;

private:
    unsigned m_index;  // the window's record
};

// 0 when no native window exists; else serves one message and returns 1.
// When no message waits, every window's OnIdle runs first, and the call
// returns 1 at once unless `wait` is set, in which case it waits for one.
int OsWindowPumpMessages(bool wait);
// Serves every message waiting now, then runs every window's OnIdle, for a
// window shown while the thread works on: 0 when no native window exists
// (any more), else 1.
int OsWindowPumpPending();
// The last native window created, null once it is destroyed.
OsWindowHandle OsWindowGetCurrent();
// Moves the window to the screen's centre, not beyond the left and top edges.
void OsWindowCenter(OsWindowHandle window);
// Minimises an existing window unless it is minimised already.
void OsWindowMinimize(OsWindowHandle window);
// Restores an existing window.
void OsWindowRestore(OsWindowHandle window);

// The application's title, the caption of the message boxes the platform
// layer shows itself (a full disk, for one); null or empty gives the title
// back to "Error". The title is copied, cut to 127 bytes. The flag is passed
// on by callers and not used.
void OsSetAppTitle(const char* title, uint32_t flag);
// The title set last, "Error" before any.
const char* OsGetAppTitle();
