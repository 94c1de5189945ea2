/*
 * Tests the alert calls from the outside, mostly against the real native window. A test stores a
 * callback in s_onOpen; the opened hook runs it with the shown window before the modal loop
 * starts, and it feeds input straight to the window or posts system messages. The alert call then
 * returns, and the test checks its answer, the addresses recorded in s_opened and the values the
 * callback copied. The fixture installs and clears the hook tables and resets this shared state
 * around each test. One test compares the painted window with a stored picture, which it rewrites
 * instead when VH_ALERT_UPDATE is set.
 */
#include "game/alert/alert.h"

#include <windows.h>
#undef DrawText

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/services/url.h"
#include "game/alert/alertctl.h"
#include "game/const/const.h"
#include "testsupport/vh_test.h"

namespace {

// What a test does with the window once it is shown.
std::function<void(AlertWindow*)> s_onOpen;
// What the mainWindow hook of WINDOW_HOOKS answers; null leaves the link with nothing to minimise.
void* s_mainWindow;
std::vector<std::wstring> s_opened;  // addresses handed to the shell

// With show and ask null the alert calls open the real window, and with mainWindow set the link
// does not query the graphics device.
const AlertTestHooks WINDOW_HOOKS = {
    nullptr,
    nullptr,
    [](AlertWindow* window) {
        // Calling an empty std::function throws, so a test that sets no callback must be let
        // through here.
        if (s_onOpen)
            s_onOpen(window);
    },
    []() { return s_mainWindow; },
};
// The real device query (no device exists in this program).
const AlertTestHooks DEVICE_HOOKS = {
    nullptr,
    nullptr,
    [](AlertWindow* window) {
        if (s_onOpen)
            s_onOpen(window);
    },
    nullptr,
};

// Records the address in s_opened and reports success, so a test can count and compare link
// openings without a browser.
const UrlTestHooks URL_HOOKS = {
    [](const wchar_t* address) {
        s_opened.push_back(address);
        return true;
    },
};

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        UrlSetLanguage(0);
        UrlSetTestHooks(&URL_HOOKS);
        AlertSetTestHooks(&WINDOW_HOOKS);
        s_opened.clear();
        s_mainWindow = nullptr;
        s_onOpen = nullptr;
    }
    // Both tables go back to null so that later tests start from the defaults. The callback is
    // dropped too, because the lambdas capture locals of the test body by reference and those are
    // gone by now.
    void TearDown() override {
        AlertSetTestHooks(nullptr);
        UrlSetTestHooks(nullptr);
        s_onOpen = nullptr;
    }
};

// Asks UrlGet with the same buffer size as the alert's own GetAddress, so expected values follow
// the address table and are not spelled out in the tests.
std::wstring Address(unsigned urlId) {
    wchar_t address[URL_CHARS];
    UrlGet(urlId, URL_CHARS, address);
    return address;
}

// The fourth field of the message carries the key here and the mouse button in AlertMouse;
// position is unused for keys.
OsMsg AlertKey(uint32_t kind, uint32_t key) {
    return OsMsg{kind, 0, 0, key, 0, nullptr};
}
// x and y are in the client coordinates of the control rectangles: (230, 170) lies in the "Yes"
// button at 220..296 by 167..190.
OsMsg AlertMouse(uint32_t kind, int x, int y) {
    return OsMsg{kind, x, y, OS_BUTTON_LEFT, 0, nullptr};
}

HWND Handle(AlertWindow* window) {
    return (HWND)window->GetHandle();
}

// Builds the lParam as Windows does: repeat count 1 in the low word, the scan code from bit 16,
// and for the release bits 30 and 31 (was down, now going up). Scan code 0x1C gives 0x001C0001 and
// 0xC01C0001.
void PostKey(HWND window, UINT vk, unsigned scan) {
    PostMessageA(window, WM_KEYDOWN, vk, (LPARAM)((scan << 16) | 1));
    PostMessageA(window, WM_KEYUP, vk, (LPARAM)((scan << 16) | 0xC0000001u));
}

// Returns the first match. The fill and the texts share id 0, so the lookup is useful for the link
// (1) and the buttons (2 and 3); an id without a control gives null.
CAlertControl* ControlOf(AlertWindow* window, uint32_t id) {
    for (unsigned i = 0; i < window->m_controls.Count(); ++i)
        if (window->m_controls[i]->m_id == id)
            return window->m_controls[i];
    return nullptr;
}

// Runs one complete AlertAsk per case. The script goes through OnInput before the modal loop
// starts, so a case that answers has already destroyed the window when the loop is reached, and
// the others need the close message to end it.
TEST_F(AlertTest, AskAnswersAsTheScriptedInputSays) {
    using Script = std::vector<OsMsg>;
    struct Case {
        const char* name;
        Script input;
        bool close;  // then the close box
        bool answer;
        unsigned linkOpens;
    };
    const OsMsg enterDown = AlertKey(OSMSG_KEY_DOWN, OS_KEY_ENTER);
    const OsMsg enterUp = AlertKey(OSMSG_KEY_UP, OS_KEY_ENTER);
    const OsMsg tab = AlertKey(OSMSG_KEY_DOWN, OS_KEY_TAB);
    // Tab follows the order in which the controls were added: Yes, No, link, then Yes again. The
    // clicks rely on the question layout: Yes at x 220..296, No at 304..380, both at y 167..190,
    // and the link at y 96..128.
    const std::vector<Case> cases = {
        {"the confirm key right after opening answers yes", {enterDown, enterUp}, false, true, 0},
        {"Tab to No, confirm", {tab, enterDown, enterUp}, false, false, 0},
        {"Tab to the link, confirm opens it; closed", {tab, tab, enterDown, enterUp}, true, false, 1},
        {"Tab from the last stop wraps to Yes", {tab, tab, tab, enterDown, enterUp}, false, true, 0},
        {"Shift+Tab from Yes goes back to the link",
         {AlertKey(OSMSG_KEY_DOWN, OS_KEY_SHIFT), tab, AlertKey(OSMSG_KEY_UP, OS_KEY_SHIFT), enterDown,
          enterUp},
         true, false, 1},
        {"Space presses the focused Yes", {AlertKey(OSMSG_KEY_DOWN, OS_KEY_SPACE),
                                           AlertKey(OSMSG_KEY_UP, OS_KEY_SPACE)}, false, true, 0},
        {"closing answers no", {}, true, false, 0},
        {"a click on Yes", {AlertMouse(OSMSG_MOUSE_DOWN, 230, 170), AlertMouse(OSMSG_MOUSE_UP, 290, 185)},
         false, true, 0},
        {"a click on No", {AlertMouse(OSMSG_MOUSE_DOWN, 310, 170), AlertMouse(OSMSG_MOUSE_UP, 379, 189)},
         false, false, 0},
        {"Yes pressed, released over No: nothing, then closed",
         {AlertMouse(OSMSG_MOUSE_DOWN, 230, 170), AlertMouse(OSMSG_MOUSE_UP, 310, 170)}, true, false, 0},
        {"a click on the link", {AlertMouse(OSMSG_MOUSE_DOWN, 20, 100), AlertMouse(OSMSG_MOUSE_UP, 20, 100)},
         true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of link openings is checked per case, so the addresses of the previous case
        // must go first.
        s_opened.clear();
        bool released = true;
        s_onOpen = [&](AlertWindow* window) {
            for (const OsMsg& msg : c.input)
                window->OnInput(msg);
            // No control may be left pressed after the script, whether it was released on itself
            // or elsewhere. The controls can be read even after an answer closed the window,
            // because the alert object lives until AlertAsk returns.
            for (unsigned i = 0; i < window->m_controls.Count(); ++i)
                released = released && !(window->m_controls[i]->m_flags & ALERT_CTL_PRESSED);
            // Posting to a null window handle would put a stray WM_CLOSE in the thread's own
            // queue, hence the check that the window still exists.
            if (c.close && window->GetHandle())
                PostMessageA(Handle(window), WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(AlertAsk("Your graphics adapter may not run the game well.",
                           "Do you want to continue?", 2),
                  c.answer);
        EXPECT_TRUE(released);
        EXPECT_EQ(s_opened.size(), c.linkOpens);
        if (c.linkOpens) {
            EXPECT_EQ(s_opened[0], Address(2));
        }
        // No window may stay behind, or the next case would not start from a clean state.
        EXPECT_EQ(OsWindowGetCurrent(), nullptr);
    }
}

// The message window as a request: "OK" (key or click) agrees, the close
// box turns it down.
TEST_F(AlertTest, ConfirmTellsOkFromTheCloseBox) {
    const OsMsg enterDown = AlertKey(OSMSG_KEY_DOWN, OS_KEY_ENTER);
    const OsMsg enterUp = AlertKey(OSMSG_KEY_UP, OS_KEY_ENTER);
    // The click presses at x 270 and releases at 330, two different points inside the "OK" button
    // at 262..338, which must still count as one click.
    const struct {
        const char* name;
        std::vector<OsMsg> input;
        bool close;
        bool answer;
    } cases[] = {
        {"the confirm key", {enterDown, enterUp}, false, true},
        {"a click on OK", {AlertMouse(OSMSG_MOUSE_DOWN, 270, 170), AlertMouse(OSMSG_MOUSE_UP, 330, 185)}, false, true},
        {"the close box", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_onOpen = [&](AlertWindow* window) {
            for (const OsMsg& msg : c.input)
                window->OnInput(msg);
            if (c.close && window->GetHandle())
                PostMessageA(Handle(window), WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(AlertConfirm("Please insert disc 2.", URL_ID_NONE), c.answer);
        EXPECT_EQ(OsWindowGetCurrent(), nullptr);
    }
}

// Pins the layout of the three forms: message with link, question with link, and message without
// link. Moving a control in alert.cpp means changing the rectangles here and the click points of
// the other tests.
TEST_F(AlertTest, TheWindowsHaveTheirSizesRectanglesAndTexts) {
    struct Seen {
        int width = 0, height = 0;
        std::string title;
        std::vector<std::string> texts;
        std::vector<OsRect> rects;
        std::vector<uint32_t> ids;
    } seen;
    // Everything is copied out here because the alert and its controls are locals of the alert
    // call and no longer exist when it returns.
    s_onOpen = [&](AlertWindow* window) {
        RECT client;
        GetClientRect(Handle(window), &client);
        seen.width = client.right;
        seen.height = client.bottom;
        char title[64] = {};
        GetWindowTextA(Handle(window), title, sizeof(title));
        seen.title = title;
        for (unsigned i = 0; i < window->m_controls.Count(); ++i) {
            const CAlertControl* control = window->m_controls[i];
            // The background fill may have no text, and a std::string must not be built from null.
            seen.texts.push_back(control->m_text ? control->m_text : "");
            seen.rects.push_back(control->m_rect);
            seen.ids.push_back(control->m_id);
        }
        // Nothing in this callback answers the alert, so this posted close is what ends the modal
        // loop; it also makes AlertAsk below return false.
        PostMessageA(Handle(window), WM_CLOSE, 0, 0);
    };
    auto rectIs = [](const OsRect& r, OsRect e) {
        return r.left == e.left && r.top == e.top && r.right == e.right && r.bottom == e.bottom;
    };
    // Narrowed character by character, which is enough because the addresses are ASCII.
    std::string address;
    for (wchar_t ch : Address(6))
        address += (char)ch;

    AlertShow("The graphics driver failed.", 6);
    EXPECT_EQ(seen.width, 600);
    EXPECT_EQ(seen.height, 200);
    EXPECT_EQ(seen.title, ConstTxtEmbGetText(52));
    // An assertion, not an expectation: the indexed reads below need these four entries in this
    // order.
    ASSERT_EQ(seen.ids, std::vector<uint32_t>({0, 2, 0, 1}));  // fill, OK, text, link
    EXPECT_TRUE(rectIs(seen.rects[0], {0, 0, 600, 200}));
    EXPECT_TRUE(rectIs(seen.rects[1], {262, 167, 338, 190}));
    EXPECT_EQ(seen.texts[1], ConstTxtEmbGetText(55));
    EXPECT_EQ(seen.texts[1], "OK");
    // Without a question the text may reach down to 128 and the link takes the strip 128..144;
    // with a question the text ends at 96, the link has 96..128 and the question gets that lower
    // strip.
    EXPECT_TRUE(rectIs(seen.rects[2], {16, 16, 584, 128}));
    EXPECT_EQ(seen.texts[2], "The graphics driver failed.");
    EXPECT_TRUE(rectIs(seen.rects[3], {16, 128, 584, 144}));
    EXPECT_EQ(seen.texts[3], address);

    // The callback appends to the vectors, so without this reset the second window's controls
    // would follow the four of the first.
    seen = Seen();
    EXPECT_FALSE(AlertAsk("Text", "Question?", 6));
    EXPECT_EQ(seen.width, 600);
    EXPECT_EQ(seen.height, 200);
    // Fill, Yes, No, text, link, question: the buttons come before the link so that the first tab
    // stop, and with it the initial focus, is "Yes".
    ASSERT_EQ(seen.ids, std::vector<uint32_t>({0, 2, 3, 0, 1, 0}));
    EXPECT_TRUE(rectIs(seen.rects[1], {220, 167, 296, 190}));
    EXPECT_EQ(seen.texts[1], "Yes");
    EXPECT_TRUE(rectIs(seen.rects[2], {304, 167, 380, 190}));
    EXPECT_EQ(seen.texts[2], "No");
    EXPECT_TRUE(rectIs(seen.rects[3], {16, 16, 584, 96}));
    EXPECT_TRUE(rectIs(seen.rects[4], {16, 96, 584, 128}));
    EXPECT_EQ(seen.texts[4], address);
    EXPECT_TRUE(rectIs(seen.rects[5], {16, 128, 584, 144}));
    EXPECT_EQ(seen.texts[5], "Question?");

    // Without a URL id there is no link.
    seen = Seen();
    AlertShow("No link.", URL_ID_NONE);
    EXPECT_EQ(seen.ids, std::vector<uint32_t>({0, 2, 0}));
}

TEST_F(AlertTest, ShowsOkCloses) {
    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse);
        bool wasOpen = false;
        s_onOpen = [&](AlertWindow* window) {
            // Read before the input, since the answer below destroys the window and clears the
            // handle.
            wasOpen = window->GetHandle() != nullptr;
            if (byMouse) {
                window->OnInput(AlertMouse(OSMSG_MOUSE_DOWN, 300, 180));
                window->OnInput(AlertMouse(OSMSG_MOUSE_UP, 300, 180));
            } else {
                window->OnInput(AlertKey(OSMSG_KEY_DOWN, OS_KEY_ENTER));
                window->OnInput(AlertKey(OSMSG_KEY_UP, OS_KEY_ENTER));
            }
            // "OK" destroys the window inside OnInput itself, so the modal loop finds no handle
            // and ends without pumping a message.
            EXPECT_EQ(window->GetHandle(), nullptr);
        };
        AlertShow("Shown.", 1);
        EXPECT_TRUE(wasOpen);
        EXPECT_EQ(OsWindowGetCurrent(), nullptr);
    }
}

// A window standing for the game's main window.
class CMainWindow : public COsWindow {
public:
    CMainWindow() : COsWindow("main", 100, 60, true) {}
};

// Follows the three ways the link looks for a window to minimise: the device query, a hook
// answering null and a hook answering a window. The address must be opened in each case.
TEST_F(AlertTest, TheLinkMinimisesTheMainWindowOnlyWithADevice) {
    CMainWindow main;
    ASSERT_TRUE(main.GetHandle());
    struct Case {
        const char* name;
        const AlertTestHooks* hooks;
        bool device;
        bool minimised;
    };
    const Case cases[] = {
        {"the program's own query: no device", &DEVICE_HOOKS, false, false},
        {"a device without a window", &WINDOW_HOOKS, false, false},
        {"a device with its window", &WINDOW_HOOKS, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with the main window not minimised, whatever the case before it
        // did.
        OsWindowRestore(main.GetHandle());
        // Replaces the table the fixture installed; TearDown clears whichever one is set.
        AlertSetTestHooks(c.hooks);
        s_mainWindow = c.device ? (void*)main.GetHandle() : nullptr;
        s_opened.clear();
        s_onOpen = [](AlertWindow* window) {
            // (100, 135) lies in the link of the message layout, at y 128..144. In the question
            // layout that point would belong to the question.
            window->OnInput(AlertMouse(OSMSG_MOUSE_DOWN, 100, 135));
            window->OnInput(AlertMouse(OSMSG_MOUSE_UP, 100, 135));
            // Opening the link does not answer the alert, so the window has to be closed
            // separately.
            PostMessageA(Handle(window), WM_CLOSE, 0, 0);
        };
        AlertShow("Linked.", 1);
        ASSERT_EQ(s_opened.size(), 1u);
        EXPECT_EQ(s_opened[0], Address(1));
        EXPECT_EQ(IsIconic((HWND)main.GetHandle()) != 0, c.minimised);
    }
}

TEST_F(AlertTest, TheHooksAnswerWithoutAWindow) {
    // Static, because the hooks are plain function pointers and their lambdas therefore cannot
    // capture a local.
    static std::string s_seen;
    static const AlertTestHooks answering = {
        [](const char* text, uint32_t urlId) { s_seen = std::string(text) + ":" + std::to_string(urlId); },
        [](const char* text, const char* question, uint32_t urlId) {
            s_seen = std::string(text) + "|" + question + ":" + std::to_string(urlId);
            return true;
        },
        nullptr, nullptr};
    AlertSetTestHooks(&answering);
    // AlertShow has no hook check of its own; it reaches the show hook through AlertConfirm.
    AlertShow("shown", 6);
    EXPECT_EQ(s_seen, "shown:6");
    EXPECT_TRUE(AlertAsk("asked", "really?", 2));
    EXPECT_EQ(s_seen, "asked|really?:2");
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);
}

// ---- The real window under Wine.

// The window's client area as GDI holds it: 3 bytes a pixel (blue, green,
// red), rows top-down.
std::vector<uint8_t> ClientPixels(HWND window, int width, int height) {
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    HDC dc = GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first row in memory is the top row of
    // the window.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    // Bitmap rows are padded to 4 bytes. At width 600 a row is 1800 bytes and needs no padding, so
    // one copy does; width 601 would give 1803 bytes padded to 1804 and need a copy row by row.
    memcpy(pixels.data(), bits, pixels.size());  // width x 3 is a multiple of 4 here
    // The bitmap must be out of the device context before it is deleted, and its memory in bits is
    // gone after that, so the pixels are copied first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    return pixels;
}

// The reference: "VHAR", width, height, raw bytes, block bytes (u32 each),
// then the pixels as one block of the program's compressor.
const char REFERENCE[] = VH_ALERT_TESTDATA "/alertask.vhar";

// Gives false for a missing file, a short header or block, a wrong tag or a failed decompression.
// The outputs are not touched until header and block have been read.
bool ReadReference(std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) {
    FILE* file = fopen(REFERENCE, "rb");
    if (!file)
        return false;
    uint32_t header[5] = {};
    std::vector<uint8_t> block;
    bool ok = fread(header, sizeof(header), 1, file) == 1 && !memcmp(header, "VHAR", 4);
    if (ok) {
        block.resize(header[4]);
        ok = fread(block.data(), 1, block.size(), file) == block.size();
    }
    fclose(file);
    if (!ok)
        return false;
    *width = header[1];
    *height = header[2];
    // The decompressor writes into this buffer, so it gets the raw size from the header
    // beforehand.
    pixels->resize(header[3]);
    return CmpDecompress(pixels->data(), header[3], block.data(), header[4], nullptr, 0) == 1;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. Such a failure ends
// this function but not the calling test.
void WriteReference(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> block(pixels.size());
    uint32_t blockBytes = 0;
    CmpCompress(block.data(), &blockBytes, pixels.data(), (uint32_t)pixels.size(), nullptr, 0, 0);
    // The first number is "VHAR" as stored in little-endian order: bytes 56 48 41 52, which
    // ReadReference compares as text. The field order must match its header indexes.
    const uint32_t header[5] = {0x52414856, width, height, (uint32_t)pixels.size(), blockBytes};
    FILE* file = fopen(REFERENCE, "wb");
    ASSERT_TRUE(file) << REFERENCE;
    fwrite(header, sizeof(header), 1, file);
    fwrite(block.data(), 1, blockBytes, file);
    fclose(file);
    // A bitmap beside the test program, for the developer to look at.
    if (FILE* bmp = fopen("alertask.bmp", "wb")) {
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof(ih);
        ih.biWidth = (LONG)width;
        ih.biHeight = -(LONG)height;
        ih.biPlanes = 1;
        ih.biBitCount = 24;
        fh.bfType = 0x4D42;
        // The pixels follow the two headers of 14 and 40 bytes, so they start at 54; for 600 x 200
        // the file has 54 + 360000 bytes.
        fh.bfOffBits = sizeof(fh) + sizeof(ih);
        fh.bfSize = fh.bfOffBits + (DWORD)pixels.size();
        fwrite(&fh, sizeof(fh), 1, bmp);
        fwrite(&ih, sizeof(ih), 1, bmp);
        fwrite(pixels.data(), 1, pixels.size(), bmp);
        fclose(bmp);
    }
}

// Unlike the scripted tests, the answer here travels as posted key messages through the system
// queue and the modal loop.
TEST_F(AlertTest, ARealWindowAnsweredByAPostedEnterSaysYesAndShowsTheReference) {
    std::vector<uint8_t> shown;
    s_onOpen = [&](AlertWindow* window) {
        HWND handle = Handle(window);
        // The modal loop has not run yet, so the window is painted explicitly before its pixels
        // are read.
        window->Redraw();
        shown = ClientPixels(handle, 600, 200);
        // Only queued here; the loop handles it after the callback returns, so the picture is
        // taken before the answer.
        PostKey(handle, VK_RETURN, 0x1C);
    };
    EXPECT_TRUE(AlertAsk("Your graphics adapter may not run Varnholt well. A longer text wraps "
                         "over more than one line of the window, at a blank between two words, "
                         "so that the whole message can be read.",
                         "Do you want to continue?", 2));
    ASSERT_EQ(shown.size(), 600u * 200u * 3u);
    // In update mode the fresh picture becomes the reference and the test is reported as skipped,
    // since comparing it with itself would prove nothing.
    if (getenv("VH_ALERT_UPDATE")) {
        WriteReference(shown, 600, 200);
        GTEST_SKIP() << "reference written to " << REFERENCE;
    }
    std::vector<uint8_t> reference;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadReference(&reference, &width, &height)) << REFERENCE;
    ASSERT_EQ(width, 600u);
    ASSERT_EQ(height, 200u);
    int wrong = 0;
    // Steps by whole pixels and stops after five differences to keep the report short. Byte index
    // 3603 is pixel 1201, reported as (1, 2).
    for (size_t i = 0; i < shown.size() && wrong < 5; i += 3)
        if (memcmp(&shown[i], &reference[i], 3)) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << (i / 3) % 600 << ", " << (i / 3) / 600 << ") differs";
        }
}

// Whether timer 1 of the window runs; stops it.
bool TakeTimer(HWND window) {
    // KillTimer gives nonzero only when the timer existed. As asking also stops it, a second call
    // gives false until something starts the timer again.
    return KillTimer(window, 1) != 0;
}

// Checks the timer first with direct input, where TakeTimer stops it before it can tick, and then
// with a posted move whose tick must move the focus. Results are collected in seen and judged
// after the window has closed.
TEST_F(AlertTest, TheHoverTimerRunsOnlyWhileTheHoveredControlChanges) {
    struct Seen {
        bool pointerOutside = false;
        bool afterChange = false, afterSame = false, afterLeave = false;
        uint32_t yesFlags = 0, noFlagsBefore = 0, noFlagsAfter = 0;
        long long waitedMs = 0;
    } seen;
    s_onOpen = [&](AlertWindow* window) {
        HWND h = Handle(window);
        // The window away from the X server's pointer (the screen's centre),
        // whose own moves would hover the link; its moves so far are served.
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const auto settle = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - settle < std::chrono::milliseconds(300)) {
            MSG msg;
            // PeekMessage does not wait, so this loop ends after 300 ms even when no message
            // arrives. Null takes messages for any window of the thread.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(10);
        }
        POINT cursor = {};
        GetCursorPos(&cursor);
        RECT rect = {};
        GetWindowRect(h, &rect);
        // A precondition of the test: with the pointer over the window, real mouse moves could
        // change the hovered control between the steps.
        seen.pointerOutside = !PtInRect(&rect, cursor);
        window->OnInput(AlertMouse(OSMSG_MOUSE_MOVE, 230, 175));  // onto Yes: a change
        seen.afterChange = TakeTimer(h);
        window->OnInput(AlertMouse(OSMSG_MOUSE_MOVE, 320, 175));  // onto No: started again
        // One pixel further but still inside "No", so the hovered control is unchanged and the
        // timer started by the previous move must be gone.
        window->OnInput(AlertMouse(OSMSG_MOUSE_MOVE, 321, 176));  // still No: stopped
        seen.afterSame = TakeTimer(h);
        window->OnInput(AlertMouse(OSMSG_MOUSE_MOVE, 5, 5));      // onto nothing: a change
        seen.afterLeave = TakeTimer(h);
        // Through the system: a posted move onto No; its timer's tick
        // focuses No.
        CAlertControl* no = ControlOf(window, 3);
        // The direct moves above must not have focused "No"; this shows that the focus seen later
        // comes from the tick.
        seen.noFlagsBefore = no->m_flags;
        PostMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(330, 180));
        const auto start = std::chrono::steady_clock::now();
        // Pumps until the tick sets the focus flag; the 20 second limit, tested between pumps,
        // lets a missing tick fail the test.
        while (!(no->m_flags & ALERT_CTL_FOCUSED) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            OsWindowPumpMessages(true);
        seen.waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        seen.noFlagsAfter = no->m_flags;
        // "Yes" had the focus as the first tab stop, so its flag must be cleared when "No" takes
        // over.
        seen.yesFlags = ControlOf(window, 2)->m_flags;
        PostMessageA(h, WM_CLOSE, 0, 0);
    };
    EXPECT_FALSE(AlertAsk("Hover.", "Really?", 2));
    ASSERT_TRUE(seen.pointerOutside);
    EXPECT_TRUE(seen.afterChange);
    EXPECT_FALSE(seen.afterSame);
    EXPECT_TRUE(seen.afterLeave);
    EXPECT_FALSE(seen.noFlagsBefore & ALERT_CTL_FOCUSED);
    EXPECT_TRUE(seen.noFlagsAfter & ALERT_CTL_FOCUSED);
    EXPECT_TRUE(seen.noFlagsAfter & ALERT_CTL_HOVERED);
    EXPECT_FALSE(seen.yesFlags & ALERT_CTL_FOCUSED);
    // A system timer never ticks early; the slack covers its coarse clock.
    EXPECT_GE(seen.waitedMs, (long long)ALERT_HOVER_MS - 50);
}

}  // namespace
