/*
 * Checks COsWindow and the functions around it against real windows on the desktop: geometry,
 * painting, text layout, input, the message pump, the application title and minimising. Most tests
 * build a CTestWindow and many of them hang a lambda on its paint or input member, which then runs
 * inside Redraw or the pump. What the lambda saw is kept in locals and checked after the call
 * returns. The text tests draw in pure red and use FindInk to turn the painted buffer into the
 * bounds of the drawn text.
 */
#include "base/os/oswindow.h"

#include <windows.h>
// The system's DrawText macro would rename COsWindow::DrawText.
#undef DrawText

#include <functional>
#include <string>
#include <thread>

#include "base/os/win32/osinput_int.h"
#include "testsupport/vh_test.h"

namespace {

// A native window whose paint and input operations the test supplies.
class CTestWindow : public COsWindow {
public:
    CTestWindow(int width, int height, bool closable = true)
        : COsWindow("test", width, height, closable) {}
    void OnIdle() override { ++idles; }
    void OnInput(const OsMsg& osMsg) override {
        // A test may leave the operation unset, and calling an empty std::function would throw.
        if (input)
            input(osMsg);
    }
    void OnPaint(uint8_t* pixels, int width) override {
        ++paints;
        if (paint)
            paint(pixels, width);
    }
    std::function<void(const OsMsg&)> input;
    std::function<void(uint8_t*, int)> paint;
    int idles = 0;
    int paints = 0;
};

// Handles what is already queued without causing an idle turn. PM_NOREMOVE only looks, so the
// message stays for OsWindowPumpMessages to take, and the loop ends before a call would find the
// queue empty. It also ends once no window is left.
void PumpPending() {
    while (OsWindowGetCurrent()) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            break;
        OsWindowPumpMessages(false);
    }
}

TEST(OsWindow, ClientAreaIsRoundedUpAndCentred) {
    CTestWindow window(301, 199);
    HWND handle = window.GetHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(OsWindowGetCurrent(), handle);
    RECT client;
    ASSERT_TRUE(GetClientRect(handle, &client));
    // 301 goes up to 304 and 199 to 200; steps of 4 and of 8 would both give these sizes.
    EXPECT_EQ(client.right - client.left, 304);
    EXPECT_EQ(client.bottom - client.top, 200);
    POINT origin = {0, 0};
    // The client area is what gets centred here, not the frame: on a screen 1920 pixels wide its
    // left edge lies at (1920 - 304) / 2 = 808.
    ClientToScreen(handle, &origin);
    EXPECT_EQ(origin.x, (GetSystemMetrics(SM_CXSCREEN) - 304) >> 1);
    EXPECT_EQ(origin.y, (GetSystemMetrics(SM_CYSCREEN) - 200) >> 1);
    const LONG style = GetWindowLongA(handle, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_VISIBLE);

    // The first window still exists, so this also shows that the newest window becomes the current
    // one.
    CTestWindow fixed(100, 40, false);
    EXPECT_FALSE(GetWindowLongA(fixed.GetHandle(), GWL_STYLE) & WS_SYSMENU);
    EXPECT_EQ(OsWindowGetCurrent(), fixed.GetHandle());
}

TEST(OsWindow, PaintFillsTheButtonFaceAndShowsThePixels) {
    CTestWindow window(64, 32);
    // A blue pixel at (2, 1).
    const uint8_t* seen = nullptr;
    COLORREF firstPixel = 0;
    window.paint = [&](uint8_t* pixels, int width) {
        seen = pixels;
        // Read before anything is written, so it holds the background fill. The buffer stores
        // blue, green, red, while RGB takes red first, hence the reversed indices.
        firstPixel = RGB(pixels[2], pixels[1], pixels[0]);
        // Rows run from the top and pixels take 3 bytes: with a width of 64, pixel (2, 1) starts
        // at byte (64 + 2) * 3 = 198.
        uint8_t* p = pixels + (1 * width + 2) * 3;
        p[0] = 0xFF;
        p[1] = 0;
        p[2] = 0;
    };
    window.Redraw();
    ASSERT_TRUE(seen);
    EXPECT_EQ(firstPixel, GetSysColor(COLOR_BTNFACE));
    HDC dc = GetDC(window.GetHandle());
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 0xFF));
    // The right-hand neighbour keeps the background, so the blue pixel was neither widened nor
    // shifted.
    EXPECT_EQ(GetPixel(dc, 3, 1), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window.GetHandle(), dc);
}

// The columns that hold text-coloured pixels after one DrawText.
struct Ink {
    // The limits start inverted, so the first matching pixel sets all four. A maxX still at -1
    // means that no ink was found.
    int minX = 1 << 30;
    int maxX = -1;
    int minY = 1 << 30;
    int maxY = -1;
};

Ink FindInk(const uint8_t* pixels, int width, int height) {
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (y * width + x) * 3;
            // Only the exact colour counts; a glyph edge blended with the background is ignored.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0xFF) {  // pure red
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
        }
    return ink;
}

const uint8_t RED[3] = {0, 0, 0xFF};

TEST(OsWindow, DrawTextOutsidePaintingDrawsNothing) {
    CTestWindow window(200, 40);
    const unsigned font = window.AddFont(-16, false, false);
    EXPECT_EQ(window.GetFontHeight(font), 16);
    const char* text = "outside";
    const char* next = nullptr;
    // Outside painting nothing is consumed: next is set to the start of the text, and widths
    // measure as 0.
    window.DrawText(font, RED, OsRect{0, 0, 200, 40}, 0, text, &next);
    EXPECT_EQ(next, text);
    EXPECT_EQ(window.GetTextWidth(font, text), 0);
}

TEST(OsWindow, DrawTextTakesOneLineAndWraps) {
    CTestWindow window(400, 80);
    const unsigned font = window.AddFont(-16, false, false);
    const unsigned bold = window.AddFont(-24, true, true);
    EXPECT_EQ(window.GetFontHeight(bold), 24);
    EXPECT_EQ(window.GetLineGap(font), 0);  // an English system

    // Widths can be measured only while painting, so each case holds a function that derives the
    // rectangle's width from a measuring function passed in later.
    struct Case {
        const char* name;
        std::string text;
        unsigned flags;
        // The rectangle's width, from the widths of pieces of text.
        std::function<int(const std::function<int(const char*)>&)> width;
        size_t nextOffset;          // where the rest begins
        const char* drawn;          // the text whose width the ink spans
    };
    // The offsets count characters consumed, including skipped blanks and the line feed: "one",
    // two blanks and the line feed make 6. In the first case "hello wo" would fit, but the break
    // goes back to the blank, so the rest starts at 6 and only "hello" is drawn.
    const Case cases[] = {
        {"the first word with its blank; next at the second word", "hello world", OS_TEXT_WRAP,
         [](auto w) { return w("hello wo"); }, 6, "hello"},
        {"a line that fits is drawn whole", "hello world", OS_TEXT_WRAP,
         [](auto w) { return w("hello world") + 4; }, 11, "hello world"},
        {"a word longer than the line is cut where it stops fitting", "abcdefghij", OS_TEXT_WRAP,
         [](auto w) { return w("abcde"); }, 5, "abcde"},
        {"a line feed ends the line; next is after it", "first\nsecond", 0,
         [](auto) { return 400; }, 6, "first"},
        {"blanks before the line feed are skipped", "one  \nsecond", OS_TEXT_WRAP,
         [](auto) { return 400; }, 6, "one"},
        {"a rectangle narrower than a character still moves on", "wide", OS_TEXT_WRAP,
         [](auto) { return 1; }, 1, "w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* next = nullptr;
        int rectWidth = 0;
        int drawnWidth = 0;
        Ink ink;
        window.paint = [&](uint8_t* pixels, int width) {
            auto measure = [&](const char* s) { return window.GetTextWidth(font, s); };
            rectWidth = c.width(measure);
            drawnWidth = measure(c.drawn);
            // The rectangle is 70 pixels high, room for four lines of 16, so a single drawn line
            // is not due to lack of space.
            window.DrawText(font, RED, OsRect{10, 5, 10 + rectWidth, 75}, c.flags, c.text.c_str(),
                            &next);
            ink = FindInk(pixels, width, 80);
        };
        window.Redraw();
        ASSERT_TRUE(next);
        EXPECT_EQ((size_t)(next - c.text.c_str()), c.nextOffset);
        // Stops here when nothing was drawn, since the untouched limits would pass the next two
        // checks.
        ASSERT_GE(ink.maxX, 0);
        EXPECT_GE(ink.minX, 10);
        EXPECT_LE(ink.maxX, 10 + drawnWidth);
        // More than half of the expected width must be covered, which catches text cut too short;
        // the check above catches text that runs on.
        EXPECT_GT(ink.maxX, 10 + drawnWidth / 2);
        EXPECT_LT(ink.maxY, 5 + 16 + 2);  // one line at the top
    }
}

TEST(OsWindow, EastAsianSystemsWrapAtAnyCharacter) {
    CTestWindow window(400, 80);
    const unsigned font = window.AddFont(-16, false, false);
    struct Case {
        int codePageClass;
        int language;
        size_t nextOffset;
    };
    // "hello world" in a rectangle as wide as "hello wo".
    const Case cases[] = {
        {2, 1, 8}, {5, 8, 8}, {3, 6, 8}, {4, 7, 8},  // Korean, Japanese, Chinese: any boundary
        {2, 0, 6}, {1, 1, 6}, {1, 0, 6},             // otherwise after the blank
    };
    static OsInputTestHooks locale;  // static: a failed check leaves it installed
    OsInputSetTestHooks(&locale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePageClass * 100 + c.language);
        // The hooks were installed by pointer, so assigning to the object changes the locale
        // without installing it again.
        locale = {c.codePageClass, c.language};
        const char* text = "hello world";
        const char* next = nullptr;
        window.paint = [&](uint8_t*, int) {
            // Eight characters fit: a break at any character leaves the rest at 8, a break after
            // the blank leaves it at 6.
            const int width = window.GetTextWidth(font, "hello wo");
            window.DrawText(font, RED, OsRect{0, 0, width, 40}, OS_TEXT_WRAP, text, &next);
        };
        window.Redraw();
        ASSERT_TRUE(next);
        EXPECT_EQ((size_t)(next - text), c.nextOffset);
    }
    // The line gap needs both a known code page and a known language.
    const struct {
        // The nonzero gaps agree with height / 6 rounded down: 11 gives 1, 12 and 17 give 2, 18
        // gives 3.
        int codePageClass, language, height, gap;
    } gaps[] = {{1, 1, 11, 1}, {1, 1, 12, 2}, {1, 1, 17, 2}, {1, 1, 18, 3},
                {0, 1, 11, 0}, {1, 0, 18, 0}};
    for (const auto& g : gaps) {
        locale = {g.codePageClass, g.language};
        const unsigned f = window.AddFont(-g.height, false, false);
        EXPECT_EQ(window.GetLineGap(f), g.gap) << g.height;
    }
    // Later tests must see the system's own locale again.
    OsInputSetTestHooks(nullptr);
}

TEST(OsWindow, DrawTextAlignsByItsFlags) {
    CTestWindow window(200, 100);
    const unsigned font = window.AddFont(-16, false, false);
    struct Case {
        unsigned flags;
        int minX, maxX, minY, maxY;  // bounds the ink must lie in
    };
    // Rectangle {20, 10, 180, 90}; the text is about 20 pixels wide.
    const Case cases[] = {
        {0, 20, 60, 10, 10 + 17},
        {OS_TEXT_RIGHT, 140, 180, 10, 10 + 17},
        {OS_TEXT_CENTER, 80, 120, 10, 10 + 17},
        {OS_TEXT_VCENTER, 20, 60, 42, 42 + 17},
        {OS_TEXT_BOTTOM, 20, 60, 90 - 17, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Ink ink;
        int textWidth = 0;
        window.paint = [&](uint8_t* pixels, int width) {
            textWidth = window.GetTextWidth(font, "HH");
            const char* next;
            window.DrawText(font, RED, OsRect{20, 10, 180, 90}, c.flags, "HH", &next);
            ink = FindInk(pixels, width, 100);
        };
        window.Redraw();
        ASSERT_GE(ink.maxX, 0);
        // The horizontal bounds are 40 pixels apart, so wider text could fail them even when
        // aligned correctly.
        ASSERT_LT(textWidth, 40);
        EXPECT_GE(ink.minX, c.minX);
        EXPECT_LE(ink.maxX, c.maxX);
        EXPECT_GE(ink.minY, c.minY);
        EXPECT_LE(ink.maxY, c.maxY);
    }
}

// A question window: Enter answers yes, Escape no, a click on its button
// area presses the button, the close box closes it without an answer.
class CQuestion : public CTestWindow {
public:
    enum Result { NONE, YES, NO, BUTTON };
    CQuestion() : CTestWindow(240, 120) {
        input = [this](const OsMsg& msg) {
            // Each timer message is counted, but the close is posted only at the second. Posting
            // lets this handler return before the window closes.
            if (msg.kind == OSMSG_TIMER && ++ticks == 2 && closeOnTick)
                PostMessageA(GetHandle(), WM_CLOSE, 0, 0);
            if (msg.kind == OSMSG_KEY_DOWN && msg.value == OS_KEY_ENTER)
                Finish(YES);
            if (msg.kind == OSMSG_KEY_DOWN && msg.value == OS_KEY_ESCAPE)
                Finish(NO);
            // In this 240 by 120 window the button area is the lower right 80 by 40 pixels. Only
            // the place of release counts.
            if (msg.kind == OSMSG_MOUSE_UP && msg.value == OS_BUTTON_LEFT && msg.x >= 160 &&
                msg.y >= 80)
                Finish(BUTTON);
        };
    }
    // Stores the answer before destroying the window; closing by other means leaves the result at
    // NONE.
    void Finish(Result r) {
        result = r;
        Destroy();
    }
    Result result = NONE;
    int ticks = 0;
    bool closeOnTick = false;
};

// Builds the lParam of a key message: the scan code from bit 16 up and a repeat count of 1 in the
// low word, so 0x1C gives 0x001C0001.
LPARAM OswindowKeyParam(unsigned scan) {
    return (LPARAM)((scan << 16) | 1);
}

TEST(OsWindow, QuestionWindowIsDrivenToEachResult) {
    struct Case {
        const char* name;
        std::function<void(CQuestion&)> drive;
        CQuestion::Result result;
    };
    const Case cases[] = {
        {"Enter", [](CQuestion& q) { PostMessageA(q.GetHandle(), WM_KEYDOWN, VK_RETURN, OswindowKeyParam(0x1C)); },
         CQuestion::YES},
        {"Escape from another thread",
         [](CQuestion& q) {
             HWND handle = q.GetHandle();
             // The message goes to the queue of the thread that created the window; join makes
             // sure it is there before pumping starts.
             std::thread([handle] { PostMessageA(handle, WM_KEYDOWN, VK_ESCAPE, OswindowKeyParam(0x01)); }).join();
         },
         CQuestion::NO},
        {"a click outside the button, then on it",
         [](CQuestion& q) {
             HWND h = q.GetHandle();
             // The click at (10, 10) misses the button area and must leave the window open for the
             // second one at (200, 100).
             PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
             PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
             PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 100));
             PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(200, 100));
         },
         CQuestion::BUTTON},
        {"the close box, from the window's timer",
         [](CQuestion& q) {
             q.closeOnTick = true;
             q.SetTimer(10);
         },
         CQuestion::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuestion question;
        ASSERT_TRUE(question.GetHandle());
        c.drive(question);
        int turns = 0;
        // The pump returns 0 once no native window is left, so the loop ends when the question is
        // closed.
        while (OsWindowPumpMessages(true))
            ++turns;
        EXPECT_EQ(question.result, c.result);
        EXPECT_EQ(question.GetHandle(), nullptr);
        EXPECT_EQ(OsWindowGetCurrent(), nullptr);
        EXPECT_EQ(question.Destroy(), 0);
        if (c.result == CQuestion::NONE) {
            // Windows delivers timer messages only when no posted ones wait, so the close comes
            // before a third tick.
            EXPECT_EQ(question.ticks, 2);
        }
    }
    EXPECT_EQ(GetCapture(), nullptr);
    OsInputResetForTest();
}

TEST(OsWindow, PumpRunsIdleWhenNothingWaits) {
    EXPECT_EQ(OsWindowPumpMessages(false), 0);  // no native window
    CTestWindow first(50, 50);
    CTestWindow second(60, 60);
    // Messages left from creating the windows would otherwise keep the next call from being an
    // idle turn.
    PumpPending();
    first.idles = second.idles = 0;
    EXPECT_EQ(OsWindowPumpMessages(false), 1);
    EXPECT_EQ(first.idles, 1);
    EXPECT_EQ(second.idles, 1);
    // A destroyed window is idle no more.
    first.Destroy();
    PumpPending();
    first.idles = second.idles = 0;
    EXPECT_EQ(OsWindowPumpMessages(false), 1);
    EXPECT_EQ(first.idles, 0);
    EXPECT_EQ(second.idles, 1);
    EXPECT_EQ(second.paints > 0, true);
}

TEST(OsWindow, TheAppTitleIsCopiedCutAndGivenBackToErrorWhenCleared) {
    EXPECT_STREQ(OsGetAppTitle(), "Error");
    char title[16] = "Varnholt";
    OsSetAppTitle(title, 0);
    title[0] = 'X';  // the caller's buffer may go
    EXPECT_STREQ(OsGetAppTitle(), "Varnholt");
    const std::string longTitle(300, 't');
    OsSetAppTitle(longTitle.c_str(), 1);
    // 300 characters are cut to 127, which with the terminator fill 128 bytes.
    EXPECT_EQ(std::string(OsGetAppTitle()), longTitle.substr(0, 127));
    OsSetAppTitle("", 0);
    EXPECT_STREQ(OsGetAppTitle(), "Error");
    // Sets a title again so that the null call has something to clear.
    OsSetAppTitle("Varnholt", 0);
    OsSetAppTitle(nullptr, 0);
    EXPECT_STREQ(OsGetAppTitle(), "Error");
}

TEST(OsWindow, MinimiseRestoreAndCentre) {
    CTestWindow window(120, 80);
    HWND handle = window.GetHandle();
    OsWindowMinimize(handle);
    EXPECT_TRUE(IsIconic(handle));
    OsWindowRestore(handle);
    EXPECT_FALSE(IsIconic(handle));
    // Moves the window off centre first, so the position checked below must come from
    // OsWindowCenter. The flags make the null order and zero size ignored.
    SetWindowPos(handle, nullptr, 5, 7, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    OsWindowCenter(handle);
    RECT rect;
    GetWindowRect(handle, &rect);
    // Here the whole window with its frame is centred, unlike the client area at creation.
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2);
    window.Destroy();
    OsWindowMinimize(handle);  // gone: nothing happens
    OsWindowRestore(handle);
}

}  // namespace
