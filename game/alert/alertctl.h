// The native alert window's control toolkit: small native windows whose
// client area the program paints itself, for the messages that must reach
// the player before the game UI exists or after the graphics device failed.
//
// An AlertWindow is a native window (base/os/oswindow.h) holding a list of
// controls. The controls paint into a 24-bit surface (rows top-down, blue,
// green, red); text goes through the window's GDI fonts, so painting works
// on any surface and a surface without a window simply gets no text. Input
// arrives as the native window's OS input records and moves focus, hover and
// pressed marks; a click calls the window's OnClick with the control's id.
//
// Colours are ARGB words; every colour is blended as
// (src x a + dst x (255 - a) + 128) / 255 per channel.
//
// Threads: a window, its controls and the pictures belong to the thread that
// made them (the game thread); nothing is locked.
#pragma once

#include <cstdint>

#include "base/os/oswindow.h"
#include "base/rtl/array.h"

// Control flags.
enum : uint32_t {
    ALERT_CTL_ACTIVATES = 0x01,     // the keyboard can press it
    ALERT_CTL_DEFAULT = 0x04,       // the default button
    ALERT_CTL_HOVERS = 0x08,        // follows the mouse
    ALERT_CTL_TAB_STOP = 0x10,      // takes the keyboard focus
    ALERT_CTL_DEFAULT_MARK = 0x20,  // shows the default mark
    ALERT_CTL_PRESSED = 0x40,
    ALERT_CTL_FOCUSED = 0x80,
    ALERT_CTL_HOVERED = 0x100,
};

// Text style word: the low five bits are the OS_TEXT_ alignment and wrap
// flags of oswindow.h (5 centres both ways, 0x10 wraps over several lines).
enum : uint32_t {
    ALERT_STYLE_ALIGN_MASK = 0x0F,
    ALERT_STYLE_WRAP = 0x10,
    ALERT_STYLE_BOLD = 0x20,
    ALERT_STYLE_UNDERLINE = 0x40,
    ALERT_STYLE_SIZE_18 = 0x80,
    ALERT_STYLE_SIZE_22 = 0x100,
    ALERT_STYLE_CENTRED = OS_TEXT_CENTER | OS_TEXT_VCENTER,
};

// The nine fonts of a window: three character heights, each normal, bold
// and underlined; index = size x 3 + face.
constexpr unsigned ALERT_FONTS = 9;
// The font index of a style word (bold wins over underlined).
unsigned AlertStyleFont(uint32_t style);
// The character height of a style word: 15, 18 or 22 pixels.
int AlertStyleHeight(uint32_t style);

// Where controls paint: a 24-bit surface and, optionally, the window whose
// fonts draw text (null: no text is drawn and text measures 0 wide).
struct AlertCanvas {
    uint8_t* pixels;  // rows top-down, 3 bytes per pixel (blue, green, red)
    int width;        // pixels per row; a row is width x 3 bytes
    int height;
    COsWindow* text;
};

// The blend of one channel.
inline uint8_t AlertBlend(uint32_t src, uint32_t dst, uint32_t alpha) {
    return (uint8_t)((src * alpha + dst * (255 - alpha) + 128) / 255);
}
// Blends the colour over the rectangle, clipped to the surface.
void AlertFillRect(const AlertCanvas& canvas, const OsRect& rect, uint32_t argb);
// A 1-pixel black rectangle of every other pixel along the rectangle's
// inner edge, starting at its top-left corner.
void AlertDrawDottedRect(const AlertCanvas& canvas, const OsRect& rect);
// Draws text in the style's font and alignment; with ALERT_STYLE_WRAP line
// by line, each line the font height plus the language's line gap below the
// one before, until the text ends or a line would start below the rectangle.
void AlertDrawText(const AlertCanvas& canvas, uint32_t style, uint32_t argb, const OsRect& rect,
                   const char* text);

// ---- Pictures: DXT1 blocks, width and height multiples of 4.

struct AlertPicture {
    uint32_t width;
    uint32_t height;
    const uint8_t* blocks;  // (width / 4) x (height / 4) blocks of 8 bytes, rows of blocks
};

// Decodes one 8-byte block into 16 ARGB pixels (row by row); a transparent
// pixel is 0 (alpha 0), every other has alpha 255. Two 5:6:5 colours a and
// b, expanded to 8 bits by repeating their top bits; when a > b four colours
// (a, b, (2a + b + 1) / 3, (a + 2b + 1) / 3), else three and transparent
// ((a + b + 1) / 2 third).
void AlertDxt1DecodeBlock(const uint8_t block[8], uint32_t out[16]);
// Decodes a whole picture into width x height ARGB pixels.
void AlertDxt1Decode(const AlertPicture& picture, uint32_t* out);

// The program's embedded pictures.
enum AlertPictureId : uint32_t {
    ALERT_PICTURE_SPLASH = 0,        // 512 x 128, the download windows' header
    ALERT_PICTURE_SPLASH_LOCAL = 1,  // 512 x 128, its variant for East Asian systems
    ALERT_PICTURE_LOGO = 2,          // 128 x 32
    ALERT_PICTURE_PATTERN = 3,       // 32 x 32, tiled behind the windows' pages
    ALERT_PICTURE_ICON_OK = 4,       // 16 x 16
    ALERT_PICTURE_ICON_ERROR = 5,    // 16 x 16
    ALERT_PICTURES = 6,
};
// The picture, expanded from the program's compressed data on first use and
// kept for the process. Fatal "picture < ALERT_PICTURES".
const AlertPicture* AlertPictureGet(uint32_t picture);

// ---- Controls.

// The common part of every control. The text is the control's own heap copy
// (null when none). Controls are made with new and owned by the window they
// are added to.
class CAlertControl {
public:
    CAlertControl(uint32_t id, const OsRect& rect, uint32_t flags, const char* text);
    virtual ~CAlertControl();
    CAlertControl(const CAlertControl&) = delete;
    CAlertControl& operator=(const CAlertControl&) = delete;

    virtual void Draw(const AlertCanvas& canvas) = 0;
    // Replaces the control's data: the text (bytes with its terminator)
    // unless the kind keeps a value.
    virtual void SetValue(const void* bytes, uint32_t size);

    bool Contains(int x, int y) const;

    char* m_text;
    uint32_t m_textBytes;  // with the terminator; 0 without text
    uint32_t m_flags;
    uint32_t m_id;         // 0: reports no click
    OsRect m_rect;
    int m_width;
    int m_height;
};

// A push button: a bevel in the face colour, the text centred.
class CAlertButton : public CAlertControl {
public:
    CAlertButton(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style, uint32_t face,
                 uint32_t textColour, const char* text);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_style;
    uint32_t m_face;
    uint32_t m_textColour;
};

// One colour over the rectangle.
class CAlertFill : public CAlertControl {
public:
    CAlertFill(uint32_t id, const OsRect& rect, uint32_t colour);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_colour;
};

// A link: underlined text in its normal colour, its hover colour while
// hovered, with a dotted rectangle around the text while focused.
class CAlertLink : public CAlertControl {
public:
    CAlertLink(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style, uint32_t colour,
               uint32_t hoverColour, const char* text);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_style;
    uint32_t m_colour;
    uint32_t m_hoverColour;
};

class CAlertText : public CAlertControl {
public:
    CAlertText(uint32_t id, const OsRect& rect, uint32_t style, uint32_t colour, const char* text);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_style;
    uint32_t m_colour;
};

// A text button drawn in its focus colour while focused, else in its normal
// colour, underlined while hovered.
class CAlertOption : public CAlertControl {
public:
    CAlertOption(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style, uint32_t colour,
                 uint32_t focusColour, const char* text);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_style;
    uint32_t m_colour;
    uint32_t m_focusColour;
};

// Controls whose data is one u32 value (SetValue takes exactly 4 bytes).
class CAlertValueControl : public CAlertControl {
public:
    CAlertValueControl(uint32_t id, const OsRect& rect, uint32_t value);
    void SetValue(const void* bytes, uint32_t size) override;
    uint32_t m_value;
};

constexpr uint32_t ALERT_PROGRESS_FULL = 4096;

// Fills width x value >> 12 pixels from the left (value capped at 4096).
class CAlertProgress : public CAlertValueControl {
public:
    CAlertProgress(uint32_t id, const OsRect& rect, uint32_t colour);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_colour;
};

// A 2-pixel frame, an inner bar of (value x (width - 4) + 50) / 100 pixels
// from 2 pixels inside the left edge (value capped at 100), and "value%"
// bold and centred.
class CAlertPercent : public CAlertValueControl {
public:
    CAlertPercent(uint32_t id, const OsRect& rect, uint32_t style, uint32_t frameColour,
                  uint32_t barColour, uint32_t textColour);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_style;
    uint32_t m_frameColour;
    uint32_t m_barColour;
    uint32_t m_textColour;
};

// A picture tiled over the rectangle from its top-left corner; transparent
// pixels keep the surface. The multiplying kind multiplies each channel into
// the surface ((dst x src + 127) / 255) instead of covering it.
class CAlertPicture : public CAlertControl {
public:
    CAlertPicture(uint32_t id, const OsRect& rect, const AlertPicture* picture,
                  bool multiply = false);
    void Draw(const AlertCanvas& canvas) override;
    TArray<uint32_t> m_pixels;  // the decoded picture
    uint32_t m_pictureWidth;
    uint32_t m_pictureHeight;
    bool m_multiply;
};

// Colours repeated along each row: pixel x of a row takes colour
// (x - left) % count. SetValue replaces the list (4 bytes a colour).
class CAlertPattern : public CAlertControl {
public:
    CAlertPattern(uint32_t id, const OsRect& rect, uint32_t count, const uint32_t* colours);
    void Draw(const AlertCanvas& canvas) override;
    void SetValue(const void* bytes, uint32_t size) override;
    TArray<uint32_t> m_colours;
};

// A 2-pixel border: the top and bottom rows full width, the sides between.
class CAlertFrame : public CAlertControl {
public:
    CAlertFrame(uint32_t id, const OsRect& rect, uint32_t colour);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_colour;
};

// A light sweeping over a picture drawn before it: a band 2 x halfWidth
// pixels wide whose centre is at left - halfWidth + value % (width +
// 2 x halfWidth); a surface pixel in the band whose channels all lie within
// [low, high] gets add x (halfWidth - distance) / halfWidth added per
// channel (saturating). Other pixels are left alone.
class CAlertSweep : public CAlertValueControl {
public:
    CAlertSweep(uint32_t id, const OsRect& rect, uint32_t low, uint32_t high, uint32_t add,
                uint32_t halfWidth);
    void Draw(const AlertCanvas& canvas) override;
    uint32_t m_low;
    uint32_t m_high;
    uint32_t m_add;
    uint32_t m_halfWidth;
};

// ---- The window.

// How long the pointer rests on a control before it takes the focus.
constexpr unsigned ALERT_HOVER_MS = 500;

class AlertWindow : public COsWindow {
public:
    AlertWindow(const char* title, int width, int height, bool closable);
    // Destroys the controls, then the native window.
    ~AlertWindow() override;

    // Paints when dirty.
    void OnIdle() override;
    void OnInput(const OsMsg& osMsg) override;
    void OnPaint(uint8_t* pixels, int width) override;
    // A control with a non-zero id was clicked. May destroy the native window.
    virtual void OnClick(uint32_t id) { (void)id; }

    // Paints every control in list order into the canvas and clears the
    // dirty flag.
    void PaintControls(const AlertCanvas& canvas);
    // Moves the focus one tab stop forwards (1) or back (-1), wrapping, or
    // settles it (0): the focused tab stop keeps it, else the first tab stop
    // takes it. The focused control gets the default mark when it activates,
    // else the default button does.
    void MoveFocus(int step);

    TArray<CAlertControl*> m_controls;
    bool m_dirty;
    int m_width;
    int m_height;
    CAlertControl* m_hovered;  // null when the pointer rests on no hoverable control
    bool m_shiftDown;          // from the window's own Shift records

private:
    void PressFocused(bool orDefault);
    void ReleaseKeys();
    void Focus(CAlertControl* control);
    CAlertControl* ControlAt(int x, int y, uint32_t needFlags) const;
};

// Appends the controls up to the null in order (the window owns them),
// settles the focus without moving it (the focused control keeps it, else
// the first tab stop takes it) and marks the window dirty.
void AlertWindowAddControls(AlertWindow* window, ...);
// Replaces the data of the first control with the id and marks the window
// dirty. Fatal "control" when no control has the id.
void AlertWindowSetControlValue(AlertWindow* window, uint32_t id, const void* bytes,
                                uint32_t size);
// The same with a text and its length + 1.
void AlertWindowSetControlText(AlertWindow* window, uint32_t id, const char* text);
// Destroys every control, last first.
void AlertWindowClearControls(AlertWindow* window);

struct AlertSize {
    int32_t width;
    int32_t height;
};
// A rectangle of the size centred in the area, then pushed inside (0, 0) -
// bounds: moved left and up to end inside, then right and down to start at
// or after 0 (so one larger than the bounds starts at 0). Returns out.
OsRect* AlertWindowCentreRect(OsRect* out, const OsRect& area, const AlertSize& size,
                              const AlertSize& bounds);
