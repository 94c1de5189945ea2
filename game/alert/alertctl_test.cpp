/*
 * Tests the alert toolkit from single pixels up to windows with focus and clicks. The painting
 * tests build controls from reference records, draw them over a seeded surface and compare the
 * bytes with a model's; a DXT1 test does the same for decoded texels. The window tests add
 * controls to small AlertWindow subclasses, pass input messages straight to OnInput, and read the
 * outcome from the control flags and the ids that OnClick received. The last test writes the
 * embedded pictures to disk for a check outside the program.
 */
#include "game/alert/alertctl.h"

#include <windows.h>
#undef DrawText

#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

enum AlertRefKind {
    ALERT_REF_FILL,
    ALERT_REF_BUTTON,
    ALERT_REF_PROGRESS,
    ALERT_REF_PERCENT,
    ALERT_REF_PATTERN,
    ALERT_REF_FRAME,
    ALERT_REF_PICTURE,
    ALERT_REF_MULPICTURE,
    ALERT_REF_SWEEP,
};

// One 8-byte DXT1 block and the sixteen texels it must decode to, compared as whole 32-bit values,
// so the alpha in the top byte counts too.
struct AlertRefBlock {
    const char* name;
    uint8_t block[8];
    uint32_t texels[16];
};

// A control as plain data, which MakeControl turns into an object. Which fields count depends on
// the kind: flags reach buttons only, and value reaches the two bars and the sweep.
struct AlertRefControl {
    AlertRefKind kind;
    OsRect rect;
    uint32_t flags;
    // Passed to the constructors in this order: fill, button, progress and frame read a, percent
    // reads a and b, and the sweep reads all three.
    uint32_t a, b, c;
    uint32_t value;
    const uint32_t* colours;  // the pattern's
    uint32_t extra;           // pattern: colour count; sweep: half width
};

// A surface, the controls painted on it in array order, and the model's result as width x height x
// 3 bytes without row padding. A later control paints over an earlier one, so the order is part of
// the case.
struct AlertRefCase {
    const char* name;
    int width;
    int height;
    int seed;
    const AlertRefControl* controls;
    unsigned controlCount;
    const uint8_t* pixels;
};

#include "game/alert/alertctl_reference.inc"

// Two 4x4 blocks side by side, 16 bytes in all. The controls get its address, so it has to outlive
// them.
const AlertPicture REF_PICTURE = {8, 4, ALERT_REF_PICTURE_BLOCKS};

// Builds the control a record describes; the caller owns it and deletes it. There is no window
// here, so values and flags are written straight into the members.
CAlertControl* MakeControl(const AlertRefControl& ref) {
    switch (ref.kind) {
    case ALERT_REF_FILL:
        return new CAlertFill(0, ref.rect, ref.a);
    case ALERT_REF_BUTTON: {
        auto* button = new CAlertButton(7, ref.rect, 0, 0, ref.a, 0xFF000000, "text");
        // Added with OR, so that flags the constructor has set itself stay.
        button->m_flags |= ref.flags;
        return button;
    }
    case ALERT_REF_PROGRESS: {
        auto* bar = new CAlertProgress(0, ref.rect, ref.a);
        bar->m_value = ref.value;
        return bar;
    }
    case ALERT_REF_PERCENT: {
        auto* bar = new CAlertPercent(0, ref.rect, 0, ref.a, ref.b, 0xFF000000);
        bar->m_value = ref.value;
        return bar;
    }
    case ALERT_REF_PATTERN:
        return new CAlertPattern(0, ref.rect, ref.extra, ref.colours);
    case ALERT_REF_FRAME:
        return new CAlertFrame(0, ref.rect, ref.a);
    case ALERT_REF_PICTURE:
    // Both picture kinds use one class and differ only in the last constructor argument.
    case ALERT_REF_MULPICTURE:
        return new CAlertPicture(0, ref.rect, &REF_PICTURE, ref.kind == ALERT_REF_MULPICTURE);
    case ALERT_REF_SWEEP: {
        auto* sweep = new CAlertSweep(0, ref.rect, ref.a, ref.b, ref.c, ref.extra);
        sweep->m_value = ref.value;
        return sweep;
    }
    }
    return nullptr;
}

// Fills a surface with a repeatable pattern instead of one flat colour, so that a blend depends on
// the pixel beneath it and a stray write shows up. The model has to start from the same formula
// and seed, or the pixels no control touches would differ.
std::vector<uint8_t> StartSurface(int width, int height, int seed) {
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    // With seed 10, byte 33 is 231 + 13 + 10 = 254, and byte 34 is 238 + 13 + 10 = 261, which
    // wraps to 5. The i >> 5 term shifts the pattern every 32 bytes.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint8_t)((i * 7 + (i >> 5) * 13 + (size_t)seed) & 255);
    return pixels;
}

TEST(AlertPaint, ControlsPaintAsTheModelDoes) {
    for (const AlertRefCase& c : ALERT_REF_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels = StartSurface(c.width, c.height, c.seed);
        // The canvas points into the vector, so drawing changes pixels in place.
        const AlertCanvas canvas = {pixels.data(), c.width, c.height, nullptr};
        for (unsigned i = 0; i < c.controlCount; ++i) {
            CAlertControl* control = MakeControl(c.controls[i]);
            control->Draw(canvas);
            delete control;
        }
        // Both loops stop at five wrong pixels, so a badly painted case does not flood the log;
        // the next case starts counting afresh.
        int wrong = 0;
        for (int y = 0; y < c.height && wrong < 5; ++y)
            for (int x = 0; x < c.width && wrong < 5; ++x) {
                const size_t i = ((size_t)y * c.width + x) * 3;
                if (memcmp(&pixels[i], &c.pixels[i], 3)) {
                    ++wrong;
                    // The bytes print in memory order, which is blue, green, red.
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << (int)pixels[i] << " "
                                  << (int)pixels[i + 1] << " " << (int)pixels[i + 2] << ", model "
                                  << (int)c.pixels[i] << " " << (int)c.pixels[i + 1] << " "
                                  << (int)c.pixels[i + 2];
                }
            }
    }
}

TEST(AlertPaint, TheBlendRoundsToNearest) {
    struct Case {
        uint32_t src, dst, alpha;
        uint8_t expected;
    };
    // The expected values are (src x alpha + dst x (255 - alpha)) / 255, rounded. The last case
    // tells rounding from truncation: 1 x 128 / 255 is 0.502, which must give 1 and not 0. Alpha 0
    // and 255 must return dst and src exactly.
    const Case cases[] = {
        {255, 0, 255, 255}, {255, 0, 0, 0}, {0, 255, 0, 255}, {255, 0, 128, 128},
        {0, 255, 128, 127}, {200, 100, 1, 100}, {100, 200, 254, 100}, {1, 0, 128, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlertBlend(c.src, c.dst, c.alpha), c.expected)
            << c.src << " over " << c.dst << " at " << c.alpha;
}

TEST(AlertDxt1, BlocksDecodeAsTheModelDoes) {
    for (const AlertRefBlock& b : ALERT_REF_BLOCKS) {
        SCOPED_TRACE(b.name);
        uint32_t texels[16];
        AlertDxt1DecodeBlock(b.block, texels);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(texels[i], b.texels[i]) << "texel " << i;
    }
}

TEST(AlertDxt1, APictureTilesOverItsWholeRectangle) {
    // Every pixel of a rectangle two and a half pictures wide and tall takes
    // the texel of its position modulo the picture.
    std::vector<uint32_t> texels(8 * 4);
    // The decoded texels lie row by row, 8 to a row, and serve as the expected picture.
    AlertDxt1Decode(REF_PICTURE, texels.data());
    // Starts off the surface's corner, so that tiling counted from the surface instead of the
    // rectangle would fail. It is 20 x 10 pixels, which cuts the last tile both ways.
    const OsRect rect = {1, 2, 21, 12};
    std::vector<uint8_t> pixels(24 * 14 * 3, 0x5A);
    CAlertPicture picture(0, rect, &REF_PICTURE);
    picture.Draw(AlertCanvas{pixels.data(), 24, 14, nullptr});
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint8_t* p = &pixels[((size_t)y * 24 + x) * 3];
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            // Pixel (10, 7) is 9 across and 5 down in the rectangle, so it takes column 1 of row
            // 1, texel 9. Outside the rectangle the 0 stands for a transparent texel, so the same
            // check below expects the untouched surface.
            const uint32_t texel = inside ? texels[(size_t)((y - 2) % 4) * 8 + (x - 1) % 8] : 0;
            const uint32_t seen = (uint32_t)p[2] << 16 | p[1] << 8 | p[0];
            if (texel >> 24)
                EXPECT_EQ(seen, texel & 0xFFFFFF) << x << ", " << y;
            else
                EXPECT_EQ(seen, 0x5A5A5Au) << x << ", " << y;  // the surface stays
        }
}

TEST(AlertToolkit, CentreRectCentresAndStaysInside) {
    struct Case {
        const char* name;
        OsRect area;
        AlertSize size;
        AlertSize bounds;
        OsRect expected;
    };
    // The size is centred on the area first, then moved into the bounds. In the third case the
    // left edge would be 900 + (200 - 300) / 2 = 850 and the right one 1150, so it moves back to
    // 1024 - 300 = 724. When the size exceeds the bounds, the left and top edges win and the rest
    // hangs over.
    const Case cases[] = {
        {"centred", {100, 50, 500, 350}, {200, 100}, {1024, 768}, {200, 150, 400, 250}},
        {"odd leftover rounds towards the top left", {0, 0, 11, 11}, {4, 4}, {100, 100},
         {3, 3, 7, 7}},
        {"pushed in from the right and bottom", {900, 700, 1100, 800}, {300, 200}, {1024, 768},
         {724, 568, 1024, 768}},
        {"pushed in from the left and top", {-200, -100, 0, 0}, {100, 60}, {640, 480},
         {0, 0, 100, 60}},
        {"larger than the bounds starts at 0", {0, 0, 800, 600}, {1000, 700}, {640, 480},
         {0, 0, 1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected edge is -1, so an edge left unwritten fails its check.
        OsRect out = {-1, -1, -1, -1};
        EXPECT_EQ(AlertWindowCentreRect(&out, c.area, c.size, c.bounds), &out);
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.top, c.expected.top);
        EXPECT_EQ(out.right, c.expected.right);
        EXPECT_EQ(out.bottom, c.expected.bottom);
    }
}

// A window whose clicks the test reads.
class CClickWindow : public AlertWindow {
public:
    CClickWindow() : AlertWindow("toolkit", 200, 100, true) {}
    // Only records the id, so the window stays as it is and the order of clicks can be checked.
    void OnClick(uint32_t id) override { clicks.push_back(id); }
    std::vector<uint32_t> clicks;
};

// A key message carries the key in the member where a mouse message carries the button.
OsMsg Key(uint32_t kind, uint32_t key) {
    return OsMsg{kind, 0, 0, key, 0, nullptr};
}
OsMsg Mouse(uint32_t kind, int x, int y) {
    return OsMsg{kind, x, y, OS_BUTTON_LEFT, 0, nullptr};
}

std::string Marks(const AlertWindow& window) {
    // Per control: F focused, D default mark, P pressed, H hovered, - none.
    std::string out;
    // Writes the controls in the order they were added, parted by spaces, with the letters in the
    // fixed order F, D, P, H. One string comparison thus also catches a flag left behind on
    // another control.
    for (unsigned i = 0; i < window.m_controls.Count(); ++i) {
        const uint32_t f = window.m_controls[i]->m_flags;
        std::string m;
        if (f & ALERT_CTL_FOCUSED)
            m += 'F';
        if (f & ALERT_CTL_DEFAULT_MARK)
            m += 'D';
        if (f & ALERT_CTL_PRESSED)
            m += 'P';
        if (f & ALERT_CTL_HOVERED)
            m += 'H';
        out += (i ? " " : "") + (m.empty() ? std::string("-") : m);
    }
    return out;
}

// Text, button A (default), a link, button B.
void AddFour(AlertWindow* window) {
    // Tab follows this order and not the positions: the link lies above button A but comes after
    // it. The text has id 0 and is no tab stop. The null pointer ends the argument list and must
    // stay last.
    AlertWindowAddControls(window, new CAlertText(0, OsRect{0, 0, 200, 20}, 0, 0xFF000000, "text"),
                           new CAlertButton(10, OsRect{10, 60, 60, 80}, ALERT_CTL_DEFAULT, 0,
                                            0xFFECE9D8, 0xFF000000, "A"),
                           new CAlertLink(11, OsRect{10, 30, 190, 45}, 0, 0, 0xFF003399,
                                          0xFFFF3300, "link"),
                           new CAlertButton(12, OsRect{70, 60, 120, 80}, 0, 0, 0xFFECE9D8,
                                            0xFF000000, "B"),
                           nullptr);
}

TEST(AlertToolkit, KeysMoveTheFocusAndPressTheFocusedControl) {
    CClickWindow window;
    AddFour(&window);
    // Added: the first tab stop takes the focus and, activating, the mark.
    EXPECT_EQ(Marks(window), "- FD - -");
    struct Step {
        OsMsg msg;
        const char* marks;
    };
    // Each step starts from the state the one before left, so the order matters. Shift has its own
    // down and up messages, and the window remembers it between them. Right and Down go forward
    // like Tab; Left and Up go back.
    const Step steps[] = {
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- - FD -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- - - FD"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- FD - -"},  // from the last back to the first
        {Key(OSMSG_KEY_DOWN, OS_KEY_SHIFT), "- FD - -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- - - FD"},  // Shift+Tab goes back, wrapping
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- - FD -"},
        {Key(OSMSG_KEY_UP, OS_KEY_SHIFT), "- - FD -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_RIGHT), "- - - FD"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_UP), "- - FD -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_LEFT), "- FD - -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_DOWN), "- - FD -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_SPACE), "- - FDP -"},
        {Key(OSMSG_KEY_DOWN, OS_KEY_TAB), "- - FDP -"},  // no move while pressed
        {Key(OSMSG_KEY_UP, OS_KEY_SPACE), "- - FD -"},
    };
    for (const Step& s : steps) {
        window.OnInput(s.msg);
        EXPECT_EQ(Marks(window), s.marks) << "after key " << s.msg.value << " kind " << s.msg.kind;
    }
    // One press of Space gives one click, on the link, even though Tab came while it was held.
    EXPECT_EQ(window.clicks, std::vector<uint32_t>({11}));
    // Adding controls keeps the focus where it is.
    AlertWindowAddControls(&window, new CAlertFill(0, OsRect{0, 0, 5, 5}, 0xFF000000), nullptr);
    EXPECT_EQ(Marks(window), "- - FD - -");
}

TEST(AlertToolkit, TheConfirmKeyPressesTheDefaultWhenTheFocusCannotActivate) {
    CClickWindow window;
    // A tab stop that does not activate: the default button keeps the mark.
    auto* stop = new CAlertText(0, OsRect{0, 0, 10, 10}, 0, 0xFF000000, "x");
    // A text is no tab stop by itself. Set before the control is added, the flag lets it take the
    // first focus.
    stop->m_flags |= ALERT_CTL_TAB_STOP;
    AlertWindowAddControls(&window, stop,
                           new CAlertButton(5, OsRect{10, 60, 60, 80}, 0, 0, 0xFFECE9D8,
                                            0xFF000000, "plain"),
                           new CAlertButton(6, OsRect{70, 60, 120, 80}, ALERT_CTL_DEFAULT, 0,
                                            0xFFECE9D8, 0xFF000000, "default"),
                           nullptr);
    EXPECT_EQ(Marks(window), "F - D");
    window.OnInput(Key(OSMSG_KEY_DOWN, OS_KEY_SPACE));  // Space presses only the focused
    EXPECT_EQ(Marks(window), "F - D");
    window.OnInput(Key(OSMSG_KEY_DOWN, OS_KEY_ENTER));
    EXPECT_EQ(Marks(window), "F - DP");
    window.OnInput(Key(OSMSG_KEY_UP, OS_KEY_ENTER));
    EXPECT_EQ(Marks(window), "F - D");
    // The plain button comes earlier in the list but is passed over: the default flag decides, not
    // the order.
    EXPECT_EQ(window.clicks, std::vector<uint32_t>({6}));
}

TEST(AlertToolkit, APressReleasedOverAnotherControlClicksNothing) {
    struct Case {
        const char* name;
        int downX, downY, upX, upY;
        std::vector<uint32_t> clicks;
    };
    // The points refer to the rectangles in AddFour: (20, 70) is in A, (80, 70) in B, (15, 35) and
    // (100, 40) in the link, and (150, 95) is in the window but in no control.
    const std::vector<Case> cases = {
        {"press A, release over B", 20, 70, 80, 70, {}},
        {"press A, release outside", 20, 70, 150, 95, {}},
        {"press and release over A", 20, 70, 30, 75, {10}},
        {"press and release over the link", 15, 35, 100, 40, {11}},
        {"a control of id 0 reports nothing", 5, 5, 6, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CClickWindow window;
        AddFour(&window);
        window.OnInput(Mouse(OSMSG_MOUSE_DOWN, c.downX, c.downY));
        window.OnInput(Mouse(OSMSG_MOUSE_UP, c.upX, c.upY));
        EXPECT_EQ(window.clicks, c.clicks);
        // The pressed flag must go wherever the button is released, or the control would go on
        // looking held down.
        for (unsigned i = 0; i < window.m_controls.Count(); ++i)
            EXPECT_FALSE(window.m_controls[i]->m_flags & ALERT_CTL_PRESSED) << i;
    }
}

TEST(AlertToolkit, HoverFollowsThePointerAndTheTimerFocuses) {
    CClickWindow window;
    AddFour(&window);
    window.OnInput(Mouse(OSMSG_MOUSE_MOVE, 80, 70));
    // Hovering alone leaves the focus and the default mark where they were.
    EXPECT_EQ(Marks(window), "- FD - H");
    window.OnInput(Mouse(OSMSG_MOUSE_MOVE, 5, 5));  // the text does not hover
    EXPECT_EQ(Marks(window), "- FD - -");
    EXPECT_EQ(window.m_hovered, nullptr);
    window.OnInput(Mouse(OSMSG_MOUSE_MOVE, 100, 40));
    EXPECT_EQ(Marks(window), "- FD H -");
    // The timer message gives the focus, and with it the default mark, to the control under the
    // pointer; its position plays no part, as the hovered control is already known.
    window.OnInput(OsMsg{OSMSG_TIMER, 0, 0, 0, 0, nullptr});
    EXPECT_EQ(Marks(window), "- - FDH -");
}

// A window that keeps a copy of what it painted.
class CPaintedWindow : public AlertWindow {
public:
    CPaintedWindow() : AlertWindow("painted", 200, 60, true) {}
    void OnPaint(uint8_t* pixels, int width) override {
        // The base class paints first, or the copy would lack the controls.
        AlertWindow::OnPaint(pixels, width);
        painted.assign(pixels, pixels + (size_t)width * m_height * 3);
        // Measures the text during the paint, and only once control 1 exists; until then textWidth
        // stays 0, which the test rejects.
        for (unsigned i = 0; i < m_controls.Count(); ++i)
            if (m_controls[i]->m_id == 1)
                textWidth = GetTextWidth(AlertStyleFont(ALERT_STYLE_BOLD), expected.c_str());
    }
    std::vector<uint8_t> painted;
    std::string expected;
    int textWidth = 0;
};

TEST(AlertToolkit, APercentBarShowsItsValueBoldAndCentred) {
    // White frame and bar on black; the text in pure red.
    const struct {
        // A value above 100 must show as 100%, hence 250.
        uint32_t value;
        const char* text;
    } cases[] = {{37, "37%"}, {100, "100%"}, {250, "100%"}, {0, "0%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CPaintedWindow window;
        window.expected = c.text;
        auto* bar = new CAlertPercent(1, OsRect{20, 10, 180, 50}, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFF0000);
        AlertWindowAddControls(&window, new CAlertFill(0, OsRect{0, 0, 200, 60}, 0xFF000000), bar,
                               nullptr);
        AlertWindowSetControlValue(&window, 1, &c.value, sizeof(c.value));
        window.Redraw();
        // 36000 bytes. Stops here if no full paint was kept, since the loops below index the whole
        // surface.
        ASSERT_EQ(window.painted.size(), 200u * 60u * 3u);
        // Starts as an empty box; without any red pixel maxX stays -1 and the test stops before it
        // averages.
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t* p = &window.painted[((size_t)y * 200 + x) * 3];
                // White fails on green and blue and black fails on red, so neither the bar nor the
                // background counts as ink.
                if (p[2] > 128 && p[1] < 64 && p[0] < 64) {  // red ink, anti-aliased or not
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        ASSERT_GE(maxX, 0) << "no text";
        ASSERT_GT(window.textWidth, 0);
        // Centred both ways in the bar's rectangle, as wide as the bold text.
        EXPECT_NEAR((minX + maxX + 1) / 2.0, 100.0, 3.0);
        // The 1 is added because the largest coordinate is itself inked: ink from row 20 to row 39
        // has its middle at (20 + 39 + 1) / 2 = 30.
        EXPECT_NEAR((minY + maxY + 1) / 2.0, 30.0, 4.0);
        EXPECT_NEAR(maxX + 1 - minX, window.textWidth, 3.0);
    }
}

TEST(AlertToolkit, ValuesAndTextsReplaceTheFirstControlOfTheId) {
    CClickWindow window;
    // Both texts share id 4, and only the one added first may change.
    auto* first = new CAlertText(4, OsRect{0, 0, 10, 10}, 0, 0xFF000000, "first");
    auto* second = new CAlertText(4, OsRect{0, 0, 10, 10}, 0, 0xFF000000, "second");
    auto* bar = new CAlertProgress(9, OsRect{0, 0, 10, 10}, 0xFF000000);
    AlertWindowAddControls(&window, first, second, bar, nullptr);
    // Adding controls may have marked the window already; cleared here, the flag shows what the
    // text change does.
    window.m_dirty = false;
    AlertWindowSetControlText(&window, 4, "new text");
    EXPECT_STREQ(first->m_text, "new text");
    // Eight characters and the terminating zero.
    EXPECT_EQ(first->m_textBytes, 9u);
    EXPECT_STREQ(second->m_text, "second");
    EXPECT_TRUE(window.m_dirty);
    const uint32_t value = 1234;
    AlertWindowSetControlValue(&window, 9, &value, sizeof(value));
    EXPECT_EQ(bar->m_value, 1234u);
    EXPECT_ASSERTS(AlertWindowSetControlText(&window, 5, "none"), "control");
    // Comes last because the checks above still read the controls through their pointers.
    AlertWindowClearControls(&window);
    EXPECT_EQ(window.m_controls.Count(), 0u);
}

TEST(AlertToolkit, EmbeddedPicturesHaveTheirSizes) {
    const struct {
        uint32_t id, width, height;
    } sizes[] = {
        {ALERT_PICTURE_SPLASH, 512, 128}, {ALERT_PICTURE_SPLASH_LOCAL, 512, 128},
        {ALERT_PICTURE_LOGO, 128, 32},    {ALERT_PICTURE_PATTERN, 32, 32},
        {ALERT_PICTURE_ICON_OK, 16, 16},  {ALERT_PICTURE_ICON_ERROR, 16, 16},
    };
    for (const auto& s : sizes) {
        const AlertPicture* picture = AlertPictureGet(s.id);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, s.width) << s.id;
        EXPECT_EQ(picture->height, s.height) << s.id;
        EXPECT_EQ(AlertPictureGet(s.id), picture);  // kept
    }
    // The count is itself the first id out of range.
    EXPECT_ASSERTS(AlertPictureGet(ALERT_PICTURES), "picture < ALERT_PICTURES");
}

// For tools/checks/check_alert_pictures.py: each picture's blocks and the
// program's decoding of them, which Pillow then reads on its own.
TEST(AlertToolkit, EmbeddedPicturesAreWrittenForTheReadback) {
    for (uint32_t id = 0; id < ALERT_PICTURES; ++id) {
        const AlertPicture* picture = AlertPictureGet(id);
        std::vector<uint32_t> decoded((size_t)picture->width * picture->height);
        AlertDxt1Decode(*picture, decoded.data());
        const std::string path = VH_ALERT_PICTURE_DIR "/picture" + std::to_string(id) + ".bin";
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_TRUE(file) << path;
        // The file holds two 32-bit sizes, then the blocks at half a byte per texel, then the
        // decoded texels at four bytes each. A 16 x 16 icon gives 8 + 128 + 1024 = 1160 bytes. The
        // reader depends on this order.
        const uint32_t size[2] = {picture->width, picture->height};
        fwrite(size, sizeof(size), 1, file);
        fwrite(picture->blocks, 1, (size_t)picture->width * picture->height / 2, file);
        fwrite(decoded.data(), sizeof(uint32_t), decoded.size(), file);
        // Buffered data may reach the disk only here, so a failed write can show up in this
        // result.
        EXPECT_EQ(fclose(file), 0);
        // The three-colour blocks' transparent texels are in the icons.
        if (id == ALERT_PICTURE_ICON_OK) {
            // The icon's top left texel must decode with alpha 0.
            EXPECT_EQ(decoded[0] >> 24, 0u);
        }
    }
}

}  // namespace
