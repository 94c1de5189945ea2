// The alert window's controls: painting into a 24-bit surface, DXT1
// pictures, and the window's input, focus and hover handling.
#include "game/alert/alertctl.h"

#include <cstdarg>
#include <cstdio>

#include "base/compress/cmpapi.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "game/alert/alertctl_int.h"

namespace {

// Opaque, so AlertFillRect replaces the surface pixel instead of tinting it.
constexpr uint32_t BLACK = 0xFF000000;
// Indexed by the size part of AlertStyleFont (0, 1, 2). The window's constructor walks this table
// in the same order when it adds its fonts, so the two must stay in step.
constexpr int FONT_HEIGHTS[3] = {15, 18, 22};
constexpr uint32_t CONTROLS_GROWTH = 64;

// The shift picks the channel: 0 for blue, 8 for green, 16 for red, which is also the byte order
// of a surface pixel.
uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// Each channel moved by delta, kept within 0..255; alpha unchanged.
uint32_t Shade(uint32_t argb, int delta) {
    uint32_t out = argb & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        // Signed arithmetic lets a negative delta fall below 0 and be clamped instead of wrapping
        // round. With delta 64 a channel of 192 gives 256 and is held at 255; with delta -64 it
        // gives 128.
        int c = (int)Channel(argb, shift) + delta;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= (uint32_t)c << shift;
    }
    return out;
}

// Writes three bytes and leaves no alpha behind, as the surface has none. Alpha 0 leaves the pixel
// as it was, alpha 255 replaces it, and 255 over 0 at alpha 128 gives (255 x 128 + 128) / 255 =
// 128.
void BlendPixel(uint8_t* p, uint32_t argb) {
    const uint32_t a = argb >> 24;
    p[0] = AlertBlend(Channel(argb, 0), p[0], a);
    p[1] = AlertBlend(Channel(argb, 8), p[1], a);
    p[2] = AlertBlend(Channel(argb, 16), p[2], a);
}

// The rectangle cut to the surface; false when nothing remains.
bool Clip(const AlertCanvas& canvas, const OsRect& rect, OsRect* out) {
    // The result is written even when it is empty: a rectangle wholly off the surface ends up with
    // left >= right or top >= bottom, so callers must stop on false.
    out->left = rect.left < 0 ? 0 : rect.left;
    out->top = rect.top < 0 ? 0 : rect.top;
    out->right = rect.right > canvas.width ? canvas.width : rect.right;
    out->bottom = rect.bottom > canvas.height ? canvas.height : rect.bottom;
    return out->left < out->right && out->top < out->bottom;
}

// Rows are packed with no padding between them. There is no range check here, so x and y must
// already lie on the surface; callers clip first or test the point themselves.
uint8_t* PixelAt(const AlertCanvas& canvas, int x, int y) {
    return canvas.pixels + ((size_t)y * (size_t)canvas.width + (size_t)x) * 3;
}

// 5:6:5 to 8 bits per channel, as ARGB with alpha 255.
uint32_t Expand565(uint32_t c) {
    // Repeating the top bits in the low ones maps the full range exactly: 31 becomes 248 | 7 = 255
    // and 0 stays 0. A plain shift would stop at 248 and never reach full white.
    uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000 | (r << 16) | (g << 8) | b;
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB) {
    // Half the total is added before dividing, so the result is rounded to nearest. For 255 and 0
    // with weights 2 and 1 that is (510 + 1) / 3 = 170. The weights must not both be 0.
    const uint32_t total = weightA + weightB;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((Channel(a, shift) * weightA + Channel(b, shift) * weightB + total / 2) / total)
               << shift;
    return out;
}

}  // namespace

// Packs size and face into one index. If both size bits are set, 18 wins over 22. For example 22
// pixels and bold gives 2 x 3 + 1 = 7.
unsigned AlertStyleFont(uint32_t style) {
    const unsigned size = (style & ALERT_STYLE_SIZE_18) ? 1 : (style & ALERT_STYLE_SIZE_22) ? 2 : 0;
    const unsigned face = (style & ALERT_STYLE_BOLD) ? 1 : (style & ALERT_STYLE_UNDERLINE) ? 2 : 0;
    return size * 3 + face;
}

int AlertStyleHeight(uint32_t style) {
    // Dividing the font index by 3 drops the face and leaves the size, so font 7 gives entry 2,
    // which is 22.
    return FONT_HEIGHTS[AlertStyleFont(style) / 3];
}

// Right and bottom are exclusive, and an empty or inverted rectangle draws nothing. Blending
// happens once per call, so overlapping calls with a translucent colour darken or tint the overlap
// twice; the frames below are cut into strips that avoid this.
void AlertFillRect(const AlertCanvas& canvas, const OsRect& rect, uint32_t argb) {
    OsRect r;
    if (!Clip(canvas, rect, &r))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = PixelAt(canvas, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 3)
            BlendPixel(p, argb);
    }
}

void AlertDrawDottedRect(const AlertCanvas& canvas, const OsRect& rect) {
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    // Clips point by point instead of cutting the rectangle first, so an edge lying off the
    // surface is not drawn along the surface border.
    auto dot = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
            return;
        // Parity is counted from the rectangle's own corner, so the pattern moves with the
        // control. A corner reached from both a row and a column gets the same answer twice, and a
        // 5-pixel top edge has dots at 0, 2 and 4.
        if (((x - rect.left) + (y - rect.top)) & 1)
            return;
        uint8_t* p = PixelAt(canvas, x, y);
        p[0] = p[1] = p[2] = 0;
    };
    for (int x = rect.left; x < rect.right; ++x) {
        dot(x, rect.top);
        dot(x, rect.bottom - 1);
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        dot(rect.left, y);
        dot(rect.right - 1, y);
    }
}

void AlertDrawText(const AlertCanvas& canvas, uint32_t style, uint32_t argb, const OsRect& rect,
                   const char* text) {
    if (!canvas.text || !text || !*text)
        return;
    const unsigned font = AlertStyleFont(style);
    // Bytes in surface order: blue, green, red. The alpha of argb is dropped, so text is not
    // blended by it.
    const uint8_t colour[3] = {(uint8_t)Channel(argb, 0), (uint8_t)Channel(argb, 8),
                               (uint8_t)Channel(argb, 16)};
    // Only the low five bits are passed on; bold, underline and size have already gone into the
    // font index.
    const unsigned flags = style & (ALERT_STYLE_ALIGN_MASK | ALERT_STYLE_WRAP);
    const char* next = text;
    if (!(style & ALERT_STYLE_WRAP)) {
        canvas.text->DrawText(font, colour, rect, flags, text, &next);
        return;
    }
    // Wrapping is done here, one DrawText call for each line. The call moves next to the text
    // still to be drawn, and the following line starts one step lower. A line that starts above
    // the bottom is still drawn, even if it does not fit in full.
    const int step = canvas.text->GetFontHeight(font) + canvas.text->GetLineGap(font);
    for (int y = rect.top; *text && y < rect.bottom; y += step) {
        canvas.text->DrawText(font, colour, OsRect{rect.left, y, rect.right, rect.bottom}, flags,
                              text, &next);
        // No progress means not even one piece fits. Without this stop the same text would be
        // tried again on each line down to the bottom.
        if (next == text)
            break;
        text = next;
    }
}

// ---- DXT1.

void AlertDxt1DecodeBlock(const uint8_t block[8], uint32_t out[16]) {
    // The colours are stored low byte first, and are compared below as raw 16-bit words, before
    // expansion.
    const uint32_t c0 = block[0] | (block[1] << 8);
    const uint32_t c1 = block[2] | (block[3] << 8);
    uint32_t colours[4];
    colours[0] = Expand565(c0);
    colours[1] = Expand565(c1);
    // The order of the two colours selects the mode. Equal colours take the second branch, so
    // index 3 is then transparent and not a mixture.
    if (c0 > c1) {
        colours[2] = Mix(colours[0], colours[1], 2, 1);
        colours[3] = Mix(colours[0], colours[1], 1, 2);
    } else {
        colours[2] = Mix(colours[0], colours[1], 1, 1);
        colours[3] = 0;
    }
    // Bytes 4 to 7 hold one row each, two bits per pixel with the leftmost pixel in the lowest
    // bits. A row byte of 0x1B therefore selects colours 3, 2, 1, 0 from left to right.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row * 4 + col] = colours[(block[4 + row] >> (col * 2)) & 3];
}

// The caller provides room for width x height words. Sizes that are not multiples of 4 would lose
// their remainder in the divisions, which is why CAlertPicture checks them first.
void AlertDxt1Decode(const AlertPicture& picture, uint32_t* out) {
    const uint32_t blocksWide = picture.width / 4;
    for (uint32_t by = 0; by < picture.height / 4; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            uint32_t texels[16];
            // Blocks are stored row by row, 8 bytes each. In a picture 128 wide there are 32
            // blocks to a row, so the block at by = 1, bx = 2 starts at (32 + 2) x 8 = 272, and
            // its first pixel goes to 4 x 128 + 8 = 520.
            AlertDxt1DecodeBlock(picture.blocks + (by * blocksWide + bx) * 8, texels);
            for (uint32_t row = 0; row < 4; ++row)
                for (uint32_t col = 0; col < 4; ++col)
                    out[(by * 4 + row) * picture.width + bx * 4 + col] = texels[row * 4 + col];
        }
}

const AlertPicture* AlertPictureGet(uint32_t picture) {
    ASSERT_TEXT(picture < ALERT_PICTURES, "picture < ALERT_PICTURES");
    // Expanded once, kept for the process.
    static AlertPicture s_expanded[ALERT_PICTURES];
    AlertPicture& out = s_expanded[picture];
    // A null blocks pointer marks an entry not yet expanded. The pointer is stored last, once the
    // data is complete, and the buffer is never freed because callers may hold the returned
    // pointer. There is no lock, in keeping with the single-thread rule.
    if (!out.blocks) {
        const AlertPackedPicture* packed = IAlertGetPackedPicture(picture);
        // The decompression below is itself the asserted condition, so ASSERT_TEXT has to evaluate
        // its argument in every build or the buffer would stay unfilled.
        uint8_t* blocks = new uint8_t[packed->bytes];
        // The program's own data: a block that does not expand is a build fault.
        ASSERT_TEXT(CmpDecompress(blocks, packed->bytes, packed->packed, packed->packedBytes,
                                  nullptr, 0),
                    "CmpDecompress(picture)");
        out.width = packed->width;
        out.height = packed->height;
        out.blocks = blocks;
    }
    return &out;
}

// ---- Controls.

CAlertControl::CAlertControl(uint32_t id, const OsRect& rect, uint32_t flags, const char* text)
    : m_text(nullptr),
      m_textBytes(0),
      m_flags(flags),
      m_id(id),
      m_rect(rect),
      m_width(rect.right - rect.left),
      m_height(rect.bottom - rect.top) {
    // The terminator is counted in the size, so an empty string still gives a non-null m_text with
    // m_textBytes 1. The call is qualified because a derived override cannot be reached while the
    // base is being constructed.
    if (text)
        CAlertControl::SetValue(text, (uint32_t)StrLenA(text) + 1);
}

CAlertControl::~CAlertControl() {
    delete[] m_text;
}

// The old text is freed before the new one is copied, so bytes must not point into m_text. Null
// bytes or size 0 leave the control without text.
void CAlertControl::SetValue(const void* bytes, uint32_t size) {
    delete[] m_text;
    m_text = nullptr;
    m_textBytes = 0;
    if (!bytes || !size)
        return;
    // Kept terminated even when the bytes are not.
    m_text = new char[size + 1];
    MemCopy(m_text, bytes, size);
    m_text[size] = 0;
    m_textBytes = size;
}

// Left and top are inside, right and bottom outside, so controls that share an edge never both
// claim a point.
bool CAlertControl::Contains(int x, int y) const {
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

// The three flags are added to whatever the caller passes, so a caller only needs to supply extras
// such as ALERT_CTL_DEFAULT.
CAlertButton::CAlertButton(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style,
                           uint32_t face, uint32_t textColour, const char* text)
    : CAlertControl(id, rect, flags | ALERT_CTL_ACTIVATES | ALERT_CTL_HOVERS | ALERT_CTL_TAB_STOP,
                    text),
      m_style(style),
      m_face(face),
      m_textColour(textColour) {}

void CAlertButton::Draw(const AlertCanvas& canvas) {
    if (m_width < 2 || m_height < 2)
        return;
    const bool pressed = m_flags & ALERT_CTL_PRESSED;
    const bool isDefault = m_flags & ALERT_CTL_DEFAULT_MARK;
    OsRect r = m_rect;
    // The default mark is a 1-pixel black frame, and the bevel then moves in by one pixel. The
    // side strips leave out the corners already covered by the top and bottom ones.
    if (isDefault) {
        AlertFillRect(canvas, OsRect{r.left, r.top, r.right, r.top + 1}, BLACK);
        AlertFillRect(canvas, OsRect{r.left, r.bottom - 1, r.right, r.bottom}, BLACK);
        AlertFillRect(canvas, OsRect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, BLACK);
        AlertFillRect(canvas, OsRect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, BLACK);
        r = OsRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // A pressed button without the mark gets a 2-pixel edge; with the mark the edge stays at 1.
    const int edge = pressed && !isDefault ? 2 : 1;
    // While pressed, the light edge takes the dark shade too, which makes the button look sunken.
    // A face of 0xFFC0C0C0 gives 0xFFFFFFFF and 0xFF808080 when up, and 0xFF808080 on all four
    // sides when pressed.
    const uint32_t light = Shade(m_face, pressed ? -64 : 64);
    const uint32_t dark = Shade(m_face, -64);
    AlertFillRect(canvas, r, m_face);
    // Light top and left, then dark bottom and right over their corners.
    AlertFillRect(canvas, OsRect{r.left, r.top, r.right, r.top + edge}, light);
    AlertFillRect(canvas, OsRect{r.left, r.top + edge, r.left + edge, r.bottom}, light);
    AlertFillRect(canvas, OsRect{r.left, r.bottom - edge, r.right, r.bottom}, dark);
    AlertFillRect(canvas, OsRect{r.right - edge, r.top, r.right, r.bottom - edge}, dark);
    // The label moves one pixel right and down with the press.
    OsRect textRect = r;
    if (pressed)
        textRect = OsRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    // The style's own alignment and wrap bits are removed first; left in, they would combine with
    // the centring bits. The label is therefore a single centred line.
    AlertDrawText(canvas, (m_style & ~(ALERT_STYLE_ALIGN_MASK | ALERT_STYLE_WRAP)) | ALERT_STYLE_CENTRED,
                  m_textColour, textRect, m_text);
    // Measured from m_rect and not from r, so the focus rectangle stays in place when the button
    // is pressed or gets the default mark. The size test keeps it from being empty after 4 pixels
    // come off each side.
    if ((m_flags & ALERT_CTL_FOCUSED) && m_width > 8 && m_height > 8)
        AlertDrawDottedRect(canvas, OsRect{m_rect.left + 4, m_rect.top + 4, m_rect.right - 4,
                                           m_rect.bottom - 4});
}

CAlertFill::CAlertFill(uint32_t id, const OsRect& rect, uint32_t colour)
    : CAlertControl(id, rect, 0, nullptr), m_colour(colour) {}

void CAlertFill::Draw(const AlertCanvas& canvas) {
    AlertFillRect(canvas, m_rect, m_colour);
}

CAlertLink::CAlertLink(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style,
                       uint32_t colour, uint32_t hoverColour, const char* text)
    : CAlertControl(id, rect, flags | ALERT_CTL_ACTIVATES | ALERT_CTL_HOVERS | ALERT_CTL_TAB_STOP,
                    text),
      m_style(style | ALERT_STYLE_UNDERLINE),
      m_colour(colour),
      m_hoverColour(hoverColour) {}

void CAlertLink::Draw(const AlertCanvas& canvas) {
    AlertDrawText(canvas, m_style, (m_flags & ALERT_CTL_HOVERED) ? m_hoverColour : m_colour, m_rect,
                  m_text);
    if (!(m_flags & ALERT_CTL_FOCUSED))
        return;
    // Around the text where its alignment puts it.
    const unsigned font = AlertStyleFont(m_style);
    // Without a window to measure with, or without text, the width is 0 and the focus rectangle
    // shrinks to its 2-pixel margins.
    const int textWidth = canvas.text && m_text ? canvas.text->GetTextWidth(font, m_text) : 0;
    const int textHeight = AlertStyleHeight(m_style);
    // This repeats the alignment rules for one line of text. With the rectangle from 10 to 110 and
    // text 40 wide, centring gives x = 60 - 20 = 40, and the dotted rectangle spans 38 to 82.
    int x = m_rect.left;
    if (m_style & OS_TEXT_RIGHT)
        x = m_rect.right - textWidth;
    else if (m_style & OS_TEXT_CENTER)
        x = (m_rect.left + m_rect.right) / 2 - textWidth / 2;
    int y = m_rect.top;
    if (m_style & OS_TEXT_BOTTOM)
        y = m_rect.bottom - textHeight;
    else if ((m_style & OS_TEXT_VCENTER) && m_height > textHeight)
        y = m_rect.top + (m_height - textHeight) / 2;
    AlertDrawDottedRect(canvas, OsRect{x - 2, y, x + textWidth + 2, y + textHeight});
}

CAlertText::CAlertText(uint32_t id, const OsRect& rect, uint32_t style, uint32_t colour,
                       const char* text)
    : CAlertControl(id, rect, 0, text), m_style(style), m_colour(colour) {}

void CAlertText::Draw(const AlertCanvas& canvas) {
    AlertDrawText(canvas, m_style, m_colour, m_rect, m_text);
}

CAlertOption::CAlertOption(uint32_t id, const OsRect& rect, uint32_t flags, uint32_t style,
                           uint32_t colour, uint32_t focusColour, const char* text)
    : CAlertControl(id, rect, flags | ALERT_CTL_ACTIVATES | ALERT_CTL_HOVERS | ALERT_CTL_TAB_STOP,
                    text),
      m_style(style),
      m_colour(colour),
      m_focusColour(focusColour) {}

void CAlertOption::Draw(const AlertCanvas& canvas) {
    // Underlining is reserved for the hovered state, so one given in the style is removed.
    uint32_t style = m_style & ~ALERT_STYLE_UNDERLINE;
    // Bold has to go as well, because AlertStyleFont prefers bold over underlined and a bold
    // option would otherwise show no change under the pointer.
    if (m_flags & ALERT_CTL_HOVERED)
        style = (style & ~ALERT_STYLE_BOLD) | ALERT_STYLE_UNDERLINE;
    AlertDrawText(canvas, style, (m_flags & ALERT_CTL_FOCUSED) ? m_focusColour : m_colour, m_rect,
                  m_text);
}

CAlertValueControl::CAlertValueControl(uint32_t id, const OsRect& rect, uint32_t value)
    : CAlertControl(id, rect, 0, nullptr), m_value(value) {}

void CAlertValueControl::SetValue(const void* bytes, uint32_t size) {
    // The size is checked before the copy, which reads exactly four bytes. Copying bytewise also
    // means the source needs no particular alignment.
    ASSERT_TEXT(size == sizeof(uint32_t), "size == sizeof(uint32_t)");
    MemCopy(&m_value, bytes, sizeof(m_value));
}

CAlertProgress::CAlertProgress(uint32_t id, const OsRect& rect, uint32_t colour)
    : CAlertValueControl(id, rect, 0), m_colour(colour) {}

void CAlertProgress::Draw(const AlertCanvas& canvas) {
    const uint32_t value = m_value < ALERT_PROGRESS_FULL ? m_value : ALERT_PROGRESS_FULL;
    // The product is taken in 64 bits so that a wide control cannot overflow it, and a negative
    // width counts as 0. A width of 200 at value 1024 fills 204800 >> 12 = 50 pixels.
    const int filled = (int)(((uint64_t)(m_width > 0 ? m_width : 0) * value) >> 12);
    AlertFillRect(canvas, OsRect{m_rect.left, m_rect.top, m_rect.left + filled, m_rect.bottom},
                  m_colour);
}

CAlertPercent::CAlertPercent(uint32_t id, const OsRect& rect, uint32_t style, uint32_t frameColour,
                             uint32_t barColour, uint32_t textColour)
    : CAlertValueControl(id, rect, 0),
      m_style(style),
      m_frameColour(frameColour),
      m_barColour(barColour),
      m_textColour(textColour) {}

void CAlertPercent::Draw(const AlertCanvas& canvas) {
    const OsRect& r = m_rect;
    // The sides run between the top and bottom strips, so a translucent frame colour is blended
    // once at the corners.
    AlertFillRect(canvas, OsRect{r.left, r.top, r.right, r.top + 2}, m_frameColour);
    AlertFillRect(canvas, OsRect{r.left, r.bottom - 2, r.right, r.bottom}, m_frameColour);
    AlertFillRect(canvas, OsRect{r.left, r.top + 2, r.left + 2, r.bottom - 2}, m_frameColour);
    AlertFillRect(canvas, OsRect{r.right - 2, r.top + 2, r.right, r.bottom - 2}, m_frameColour);
    const uint32_t value = m_value < 100 ? m_value : 100;
    const int inner = m_width > 4 ? m_width - 4 : 0;
    // Adding 50 rounds to the nearest pixel: for a width of 54 the inner width is 50, and 33
    // percent gives (1650 + 50) / 100 = 17. At 100 the bar fills the inner width exactly.
    const int bar = (int)((value * (uint32_t)inner + 50) / 100);
    AlertFillRect(canvas, OsRect{r.left + 2, r.top + 2, r.left + 2 + bar, r.bottom - 2}, m_barColour);
    char text[16];
    // Prints the capped value, so the text is at most "100%" and agrees with the bar.
    snprintf(text, sizeof(text), "%u%%", value);
    AlertDrawText(canvas,
                  (m_style & ~(ALERT_STYLE_ALIGN_MASK | ALERT_STYLE_WRAP | ALERT_STYLE_UNDERLINE)) |
                      ALERT_STYLE_BOLD | ALERT_STYLE_CENTRED,
                  m_textColour, r, text);
}

CAlertPicture::CAlertPicture(uint32_t id, const OsRect& rect, const AlertPicture* picture,
                             bool multiply)
    : CAlertControl(id, rect, 0, nullptr),
      m_pictureWidth(picture->width),
      m_pictureHeight(picture->height),
      m_multiply(multiply) {
    // Draw takes remainders by both sizes, so neither may be 0, and the decoder works in whole 4 x
    // 4 blocks.
    ASSERT_TEXT(picture->width % 4 == 0 && picture->height % 4 == 0 && picture->width &&
                    picture->height,
                "picture size");
    m_pixels.SetCount(0, picture->width * picture->height);
    // Decoded once into the control's own array; Draw uses this copy and does not go back to the
    // picture.
    AlertDxt1Decode(*picture, m_pixels.Ptr());
}

void CAlertPicture::Draw(const AlertCanvas& canvas) {
    OsRect r;
    if (!Clip(canvas, m_rect, &r))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        // Tiling counts from the control's corner, not from the clipped one, so a control partly
        // off the surface shows the right part. With m_rect.left at -10, surface column 0 takes
        // picture column 10. The differences cannot be negative, because the clipped rectangle
        // lies inside m_rect.
        const uint32_t* row = m_pixels.Ptr() + ((uint32_t)(y - m_rect.top) % m_pictureHeight) *
                                                   m_pictureWidth;
        uint8_t* p = PixelAt(canvas, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 3) {
            const uint32_t texel = row[(uint32_t)(x - m_rect.left) % m_pictureWidth];
            // DXT1 alpha is either 0 or 255, so a pixel is skipped or used in full and needs no
            // blending.
            if (!(texel >> 24))
                continue;
            for (int c = 0; c < 3; ++c) {
                const uint32_t s = Channel(texel, c * 8);
                // When multiplying, white leaves the surface unchanged and black turns it black;
                // 200 under a channel of 128 becomes (25600 + 127) / 255 = 100.
                p[c] = m_multiply ? (uint8_t)((p[c] * s + 127) / 255) : (uint8_t)s;
            }
        }
    }
}

CAlertPattern::CAlertPattern(uint32_t id, const OsRect& rect, uint32_t count,
                             const uint32_t* colours)
    : CAlertControl(id, rect, 0, nullptr) {
    CAlertPattern::SetValue(colours, count * (uint32_t)sizeof(uint32_t));
}

// Here size is in bytes and must be a whole number of colours. Size 0 leaves an empty list, for
// which Draw paints nothing.
void CAlertPattern::SetValue(const void* bytes, uint32_t size) {
    ASSERT_TEXT(size % sizeof(uint32_t) == 0, "size % sizeof(uint32_t) == 0");
    m_colours.SetCount(0, size / (uint32_t)sizeof(uint32_t));
    MemCopy(m_colours.Ptr(), bytes, size);
}

void CAlertPattern::Draw(const AlertCanvas& canvas) {
    OsRect r;
    const uint32_t count = m_colours.Count();
    if (!count || !Clip(canvas, m_rect, &r))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = PixelAt(canvas, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 3)
            BlendPixel(p, m_colours[(uint32_t)(x - m_rect.left) % count]);
    }
}

CAlertFrame::CAlertFrame(uint32_t id, const OsRect& rect, uint32_t colour)
    : CAlertControl(id, rect, 0, nullptr), m_colour(colour) {}

void CAlertFrame::Draw(const AlertCanvas& canvas) {
    const OsRect& r = m_rect;
    AlertFillRect(canvas, OsRect{r.left, r.top, r.right, r.top + 2}, m_colour);
    AlertFillRect(canvas, OsRect{r.left, r.bottom - 2, r.right, r.bottom}, m_colour);
    AlertFillRect(canvas, OsRect{r.left, r.top + 2, r.left + 2, r.bottom - 2}, m_colour);
    AlertFillRect(canvas, OsRect{r.right - 2, r.top + 2, r.right, r.bottom - 2}, m_colour);
}

CAlertSweep::CAlertSweep(uint32_t id, const OsRect& rect, uint32_t low, uint32_t high, uint32_t add,
                         uint32_t halfWidth)
    : CAlertValueControl(id, rect, 0),
      m_low(low),
      m_high(high),
      m_add(add),
      m_halfWidth(halfWidth ? halfWidth : 1) {}

void CAlertSweep::Draw(const AlertCanvas& canvas) {
    OsRect r;
    if (m_width <= 0 || !Clip(canvas, m_rect, &r))
        return;
    const int half = (int)m_halfWidth;
    // The period is the width plus one half width on each side, so the band enters and leaves
    // fully. For width 100 and half 10 the period is 120: value 0 puts the centre at left - 10,
    // where no pixel is lit, value 60 puts it at left + 50, and 120 starts again.
    const int centre = m_rect.left - half + (int)(m_value % (uint32_t)(m_width + 2 * half));
    for (int x = r.left; x < r.right; ++x) {
        const int distance = x < centre ? centre - x : x - centre;
        if (distance >= half)
            continue;
        for (int y = r.top; y < r.bottom; ++y) {
            uint8_t* p = PixelAt(canvas, x, y);
            bool inRange = true;
            // Tests what earlier controls have already painted, so this control must come after
            // its picture in the list. All three channels have to be in range, both limits
            // included.
            for (int c = 0; c < 3 && inRange; ++c)
                inRange = p[c] >= Channel(m_low, c * 8) && p[c] <= Channel(m_high, c * 8);
            if (!inRange)
                continue;
            for (int c = 0; c < 3; ++c) {
                // The light fades linearly from the centre: an added channel of 80 with half 10
                // gives 80 at distance 0, 40 at distance 5 and 8 at distance 9.
                const uint32_t v = p[c] + Channel(m_add, c * 8) * (uint32_t)(half - distance) /
                                              (uint32_t)half;
                p[c] = (uint8_t)(v > 255 ? 255 : v);
            }
        }
    }
}

// ---- The window.

AlertWindow::AlertWindow(const char* title, int width, int height, bool closable)
    : COsWindow(title, width, height, closable),
      m_dirty(true),
      m_width((width + 3) & ~3),
      m_height((height + 3) & ~3),
      m_hovered(nullptr),
      m_shiftDown(false) {
    m_controls.SetChunkSize(CONTROLS_GROWTH);
    // The order of these calls fixes the font indexes that AlertStyleFont computes: size in the
    // outer loop, then normal, bold, underlined.
    for (int size = 0; size < 3; ++size)
        for (int face = 0; face < 3; ++face)
            AddFont(-FONT_HEIGHTS[size], face == 1, face == 2);
}

AlertWindow::~AlertWindow() {
    // Runs before the base destructor, while the native window part of the object still exists;
    // the timer handler would otherwise use m_hovered.
    KillTimer();
    AlertWindowClearControls(this);
}

void AlertWindow::OnIdle() {
    // Changes only set m_dirty, so several of them between two idle calls share one repaint.
    if (m_dirty)
        Redraw();
}

void AlertWindow::OnPaint(uint8_t* pixels, int width) {
    PaintControls(AlertCanvas{pixels, width, m_height, this});
}

void AlertWindow::PaintControls(const AlertCanvas& canvas) {
    // List order is back to front: a later control paints over an earlier one, and controls such
    // as the sweep or a multiplying picture depend on what is beneath them.
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->Draw(canvas);
    m_dirty = false;
}

CAlertControl* AlertWindow::ControlAt(int x, int y, uint32_t needFlags) const {
    // Walks from the last control to the first, so the one painted on top is found first. With
    // needFlags 0 any control qualifies, even a plain fill or picture; otherwise controls lacking
    // a needed flag are looked through.
    for (unsigned i = m_controls.Count(); i-- > 0;) {
        CAlertControl* control = m_controls[i];
        if ((control->m_flags & needFlags) == needFlags && control->Contains(x, y))
            return control;
    }
    return nullptr;
}

// Clearing both marks on every control first keeps at most one focused control and one default
// mark. A null target leaves nothing focused, yet the default button still gets its mark.
void AlertWindow::Focus(CAlertControl* target) {
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->m_flags &= ~(ALERT_CTL_FOCUSED | ALERT_CTL_DEFAULT_MARK);
    if (target)
        target->m_flags |= ALERT_CTL_FOCUSED;
    if (target && (target->m_flags & ALERT_CTL_ACTIVATES)) {
        target->m_flags |= ALERT_CTL_DEFAULT_MARK;
    } else {
        // The first control flagged as default takes the mark; any later one is ignored.
        for (unsigned i = 0; i < m_controls.Count(); ++i)
            if (m_controls[i]->m_flags & ALERT_CTL_DEFAULT) {
                m_controls[i]->m_flags |= ALERT_CTL_DEFAULT_MARK;
                break;
            }
    }
    m_dirty = true;
}

void AlertWindow::MoveFocus(int step) {
    const unsigned count = m_controls.Count();
    int focused = -1;
    for (unsigned i = 0; i < count && focused < 0; ++i)
        if (m_controls[i]->m_flags & ALERT_CTL_FOCUSED)
            focused = (int)i;
    auto isStop = [&](int i) { return (m_controls[(unsigned)i]->m_flags & ALERT_CTL_TAB_STOP) != 0; };
    CAlertControl* target = nullptr;
    // Settling keeps the present focus, including one given by a control's constructor flags, as
    // long as that control is a tab stop.
    if (focused >= 0 && step == 0 && isStop(focused)) {
        target = m_controls[(unsigned)focused];
    } else if (focused < 0 || step == 0) {
        for (unsigned i = 0; i < count && !target; ++i)
            if (isStop((int)i))
                target = m_controls[i];
    } else {
        for (unsigned n = 1; n <= count && !target; ++n) {
            // Going back adds count - n instead of subtracting n, which keeps the sum from going
            // below 0. With 5 controls and focus at 1, the backward search visits 0, 4, 3, 2 and
            // finally 1 itself, so a lone tab stop keeps the focus.
            const int i = (int)(((unsigned)focused + (step > 0 ? n : count - n)) % count);
            if (isStop(i))
                target = m_controls[(unsigned)i];
        }
    }
    Focus(target);
}

// Enter passes true and Space false, so Space acts on the focused control alone. This only sets
// the pressed mark; the click follows from ReleaseKeys when the key comes up.
void AlertWindow::PressFocused(bool orDefault) {
    const uint32_t focusedActive = ALERT_CTL_FOCUSED | ALERT_CTL_ACTIVATES;
    const uint32_t defaultActive = ALERT_CTL_DEFAULT_MARK | ALERT_CTL_ACTIVATES;
    CAlertControl* target = nullptr;
    for (unsigned i = 0; i < m_controls.Count() && !target; ++i)
        if ((m_controls[i]->m_flags & focusedActive) == focusedActive)
            target = m_controls[i];
    for (unsigned i = 0; orDefault && i < m_controls.Count() && !target; ++i)
        if ((m_controls[i]->m_flags & defaultActive) == defaultActive)
            target = m_controls[i];
    if (target) {
        target->m_flags |= ALERT_CTL_PRESSED;
        m_dirty = true;
    }
}

void AlertWindow::ReleaseKeys() {
    uint32_t clicked = 0;
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        CAlertControl* control = m_controls[i];
        const uint32_t pressedActive = ALERT_CTL_PRESSED | ALERT_CTL_ACTIVATES;
        // The first pressed control that activates and has a non-zero id supplies the click, while
        // the loop goes on to clear the mark everywhere.
        if (!clicked && (control->m_flags & pressedActive) == pressedActive)
            clicked = control->m_id;
        control->m_flags &= ~ALERT_CTL_PRESSED;
    }
    m_dirty = true;
    // Called last, with the id copied out beforehand, because the handler may remove the controls
    // or destroy the native window.
    if (clicked)
        OnClick(clicked);
}

void AlertWindow::OnInput(const OsMsg& msg) {
    switch (msg.kind) {
    case OSMSG_KEY_DOWN:
        switch (msg.value) {
        case OS_KEY_SHIFT:
            m_shiftDown = true;
            break;
        case OS_KEY_ENTER:
            PressFocused(true);
            break;
        case OS_KEY_SPACE:
            PressFocused(false);
            break;
        case OS_KEY_TAB:
        case OS_KEY_DOWN:
        case OS_KEY_LEFT:
        case OS_KEY_RIGHT:
        case OS_KEY_UP: {
            // Focus does not move while a control is pressed, since the press would otherwise end
            // on a control that no longer has the focus.
            bool pressed = false;
            for (unsigned i = 0; i < m_controls.Count(); ++i)
                pressed = pressed || (m_controls[i]->m_flags & ALERT_CTL_PRESSED);
            if (pressed)
                break;
            // Shift as the window's own records saw it, or as the system
            // knew it when the key came (held before the window opened).
            const bool shift = m_shiftDown || OsKeyIsDown(OS_KEY_SHIFT);
            // Shift matters to Tab alone; Left and Up always go back, Right and Down always
            // forward.
            const bool back = msg.value == OS_KEY_TAB ? shift
                                                      : msg.value == OS_KEY_LEFT || msg.value == OS_KEY_UP;
            MoveFocus(back ? -1 : 1);
            break;
        }
        default:
            break;
        }
        break;
    case OSMSG_KEY_UP:
        if (msg.value == OS_KEY_SHIFT)
            m_shiftDown = false;
        else if (msg.value == OS_KEY_ENTER || msg.value == OS_KEY_SPACE)
            ReleaseKeys();  // may destroy the native window
        break;
    case OSMSG_KILL_FOCUS:
        // A Shift released while another window has the focus is not reported here, so the flag
        // would otherwise stay set.
        m_shiftDown = false;
        break;
    case OSMSG_MOUSE_DOWN:
        if (CAlertControl* control = ControlAt(msg.x, msg.y, 0)) {
            // The topmost control is marked whether or not it activates. It also decides the click
            // on release, so a control lying over a button hides the button from the mouse.
            control->m_flags |= ALERT_CTL_PRESSED;
            m_dirty = true;
        }
        break;
    case OSMSG_MOUSE_MOVE: {
        CAlertControl* control = ControlAt(msg.x, msg.y, ALERT_CTL_HOVERS);
        if (control == m_hovered) {
            KillTimer();
            break;
        }
        if (m_hovered)
            m_hovered->m_flags &= ~ALERT_CTL_HOVERED;
        m_hovered = control;
        if (control)
            control->m_flags |= ALERT_CTL_HOVERED;
        m_dirty = true;
        // Also started when the pointer has moved off to no hoverable control; the timer case then
        // finds m_hovered null and leaves the focus alone.
        SetTimer(ALERT_HOVER_MS);
        break;
    }
    case OSMSG_MOUSE_LEAVE:
        break;
    case OSMSG_MOUSE_UP: {
        CAlertControl* control = ControlAt(msg.x, msg.y, 0);
        // A click needs the button to go down and come up over the same control; releasing
        // elsewhere cancels it. The id is taken before the marks are cleared and the handler runs.
        const uint32_t clicked =
            control && (control->m_flags & ALERT_CTL_PRESSED) ? control->m_id : 0;
        for (unsigned i = 0; i < m_controls.Count(); ++i)
            m_controls[i]->m_flags &= ~ALERT_CTL_PRESSED;
        m_dirty = true;
        if (clicked)
            OnClick(clicked);  // may destroy the native window
        break;
    }
    case OSMSG_TIMER:
        if (m_hovered)
            Focus(m_hovered);
        break;
    default:
        break;
    }
}

void AlertWindowAddControls(AlertWindow* window, ...) {
    ASSERT_TEXT(window, "window");
    va_list args;
    va_start(args, window);
    // The arguments are read back as CAlertControl pointers, with no conversion by the compiler,
    // and the list must end with a null pointer, not a plain integer 0. Controls already in the
    // window stay, and new ones go on top of them.
    while (CAlertControl* control = va_arg(args, CAlertControl*))
        window->m_controls.Add(control);
    va_end(args);
    // Also sets m_dirty, through Focus.
    window->MoveFocus(0);
}

void AlertWindowSetControlValue(AlertWindow* window, uint32_t id, const void* bytes,
                                uint32_t size) {
    ASSERT_TEXT(window, "window");
    CAlertControl* control = nullptr;
    for (unsigned i = 0; i < window->m_controls.Count() && !control; ++i)
        if (window->m_controls[i]->m_id == id)
            control = window->m_controls[i];
    ASSERT_TEXT(control, "control");
    // A virtual call, so the control's kind decides what the bytes mean: text, one 32-bit value or
    // a list of colours.
    control->SetValue(bytes, size);
    window->m_dirty = true;
}

void AlertWindowSetControlText(AlertWindow* window, uint32_t id, const char* text) {
    ASSERT_TEXT(text, "text");
    AlertWindowSetControlValue(window, id, text, (uint32_t)StrLenA(text) + 1);
}

void AlertWindowClearControls(AlertWindow* window) {
    ASSERT_TEXT(window, "window");
    // Cleared before the controls are deleted, because it points at one of them and later mouse or
    // timer input would follow it.
    window->m_hovered = nullptr;
    while (window->m_controls.Count())
        delete window->m_controls.Pop();
    window->m_dirty = true;
}

OsRect* AlertWindowCentreRect(OsRect* out, const OsRect& area, const AlertSize& size,
                              const AlertSize& bounds) {
    // An area from 600 to 1000 and a width of 500 give 600 + (400 - 500) / 2 = 550. With bounds of
    // 1024 the right end would be 1050, so left is pulled back to 524.
    int32_t left = area.left + ((area.right - area.left) - size.width) / 2;
    int32_t top = area.top + ((area.bottom - area.top) - size.height) / 2;
    if (left + size.width > bounds.width)
        left = bounds.width - size.width;
    if (top + size.height > bounds.height)
        top = bounds.height - size.height;
    // Tested after the far edge, so that the near edge wins when the size exceeds the bounds.
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    *out = OsRect{left, top, left + size.width, top + size.height};
    return out;
}
