/*
 * Exercises the input layer from both ends: raw window messages go in through OsInputPost or a
 * real window procedure, and the records that OsInputGet makes of them are compared field by
 * field. The fixture tests share one window and the process's raw queue, so that queue, the held
 * buttons and the mouse capture are reset around each of them. The queue tests build their own
 * COsMsgQueue instead, and follow its bytes, offsets and payload frees across compactions. The
 * rest check the key table, the key state queries and the locale rules, partly against the live
 * system.
 */
#include "base/os/osinput.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/win32/osalloc_int.h"
#include "base/os/win32/osinput_int.h"
#include "testsupport/vh_test.h"

namespace {

// No message in these tests carries these values, so finding one in a record after a read means
// that the translator left the field alone.
constexpr int32_t KEEP_XY = -999;
constexpr uint32_t KEEP_VALUE = 0xDEAD;
constexpr uint32_t KEEP_FLAG = 0xBEEF;

// A record whose fields show which ones the translator wrote.
OsMsg Sentinel() {
    OsMsg msg = {};
    // 0x77 is 119, while the highest kind the sequence cases expect is 27, so an unwritten kind
    // can't pass for a real one.
    msg.kind = 0x77;
    msg.x = KEEP_XY;
    msg.y = KEEP_XY;
    msg.value = KEEP_VALUE;
    msg.flag = KEEP_FLAG;
    msg.payload = nullptr;
    return msg;
}

// Builds the lParam of a key message: the scan code from bit 16, the extended flag in bit 24, the
// previous-state flag in bit 30 and a repeat count of 1. KeyParam(0x1C, true) gives 0x011C0001,
// the keypad Enter. Bit 31, which Windows sets on a real key-up, is not set here; a caller that
// needs it adds it.
LPARAM KeyParam(unsigned scan, bool extended, bool repeat = false) {
    return (LPARAM)((scan << 16) | (extended ? 0x01000000u : 0) | (repeat ? 0x40000000u : 0) | 1);
}

// Packs client or screen coordinates the way mouse messages do, y in the high word. The casts to
// 16 bits keep the sign bits of a negative x out of the y half: Point(-5, -7) is 0xFFF9FFFB.
LPARAM Point(int x, int y) {
    return (LPARAM)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
}

LRESULT CALLBACK PostingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OsInputPost(window, message, wParam, lParam))
        return 0;
    // DefWindowProcA would answer WM_CLOSE by destroying the window at once, before the queued
    // record is read or dropped.
    if (message == WM_CLOSE)
        return 0;  // the translator destroys the window when it reads the record
    return DefWindowProcA(window, message, wParam, lParam);
}

// A visible window of the test thread. Plain windows answer with the default
// procedure; posting windows hand every message to the raw queue.
HWND MakeWindow(bool posting, bool visible = true) {
    // A class name can be registered only once per process, and the window is made several times,
    // so both classes are registered on the first call. The second registration reuses the same
    // structure with only the procedure and the name changed.
    static bool registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "OsInputTestPlain";
        RegisterClassA(&wc);
        wc.lpfnWndProc = PostingProc;
        wc.lpszClassName = "OsInputTestPosting";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND window = CreateWindowA(posting ? "OsInputTestPosting" : "OsInputTestPlain", "input",
                                WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 50, 60, 320, 240, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    // An ASSERT can't be used in a function that returns a value, so after a failure the caller
    // goes on with a null window.
    EXPECT_TRUE(window);
    return window;
}

// One shown window serves the whole suite: showing a window costs Wine
// seconds without a window manager.
class OsInputTest : public ::testing::Test {
protected:
    // The shared window is of the plain class, so messages the system sends to it go to
    // DefWindowProcA and don't enter the raw queue. The tests put their messages there by hand
    // with Post.
    static void SetUpTestSuite() { s_window = MakeWindow(false); }
    static void TearDownTestSuite() {
        DestroyWindow(s_window);
        DrainThreadQueue();
    }
    void SetUp() override {
        m_window = s_window;
        // Draining comes before the reset because dispatching can run PostingProc, which may add
        // records to the raw queue.
        DrainThreadQueue();
        OsInputResetForTest();
    }
    void TearDown() override {
        // The capture is system state that outlives a test which stopped with a button still held,
        // so it is given back explicitly.
        ReleaseCapture();
        DrainThreadQueue();
        OsInputResetForTest();
    }
    static inline HWND s_window = nullptr;
    // Removes and dispatches whatever waits for any window of this thread. Dispatching is needed
    // for the loop to end: PeekMessageA doesn't take a WM_PAINT off the queue while the window has
    // an update region, and DefWindowProcA clears that region.
    static void DrainThreadQueue() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    void Post(UINT message, WPARAM wParam, LPARAM lParam) {
        OsInputPost(m_window, message, wParam, lParam);
    }
    // Reads until OsInputGet answers 0. The sentinel is set up afresh before each read, otherwise
    // a value written for one record would show up in the next one that leaves that field alone.
    std::vector<OsMsg> Records() {
        std::vector<OsMsg> out;
        OsMsg msg = Sentinel();
        while (OsInputGet(&msg)) {
            out.push_back(msg);
            msg = Sentinel();
        }
        return out;
    }
    HWND m_window = nullptr;
};

struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The fields compared for each record. The payload is not among them.
struct Expected {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t flag;
};

// Steps and records need not pair up one to one: a step that gives no record simply has no entry
// in records, and the sizes are compared as a whole.
struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expected> records;
};

constexpr LPARAM ALT_DOWN = 0x20000000;  // context code: Alt held

TEST_F(OsInputTest, MessageSequencesGiveTheirRecords) {
    // The helpers start from the sentinel values, so a case also fails when the translator writes
    // a field that its kind of record should leave alone.
    const Expected keep = {0, KEEP_XY, KEEP_XY, KEEP_VALUE, KEEP_FLAG};
    auto only = [&](uint32_t kind) { Expected e = keep; e.kind = kind; return e; };
    // A key or character record must have its flag written, as 0 or as 0x4000 for a repeat. That
    // is bit 30 of the lParam moved down by 16: the character with lParam 0x40000001 is expected
    // with flag 0x4000.
    auto key = [&](uint32_t kind, uint32_t code, uint32_t flag = 0) {
        Expected e = keep; e.kind = kind; e.value = code; e.flag = flag; return e;
    };
    // Values are expected in reduced form. WM_ACTIVATE with WA_CLICKACTIVE (2) in the low word and
    // 1 in the high word must give 1, not 0x00010002, and device changes give 1 for 0x8000, 0 for
    // 0x8004 and no record for 7.
    auto value = [&](uint32_t kind, uint32_t v) { Expected e = keep; e.kind = kind; e.value = v; return e; };
    auto xy = [&](uint32_t kind, int32_t x, int32_t y) { Expected e = keep; e.kind = kind; e.x = x; e.y = y; return e; };
    // Sets all the fields: the button number is 0 for left, 1 for middle, 2 for right, 3 and 4 for
    // the two X buttons, and the flag is 1 only on a press that came as a double click.
    auto button = [&](uint32_t kind, int32_t x, int32_t y, uint32_t b, uint32_t flag) {
        return Expected{kind, x, y, b, flag};
    };

    // Each list is posted whole and only then read. In the first case four messages give three
    // records: Enter pressed with Alt held is left to the system, but its release is still
    // reported as kind 14. In the capture case the second WM_CAPTURECHANGED gives nothing, since
    // no button is held any more.
    const SequenceCase cases[] = {
        {"Alt+Enter reaches the system; its key-ups still come",
         {{WM_SYSKEYDOWN, VK_MENU, KeyParam(0x38, false) | ALT_DOWN},
          {WM_SYSKEYDOWN, VK_RETURN, KeyParam(0x1C, false) | ALT_DOWN},
          {WM_SYSKEYUP, VK_RETURN, KeyParam(0x1C, false) | ALT_DOWN},
          {WM_KEYUP, VK_MENU, KeyParam(0x38, false)}},
         {key(13, OS_KEY_ALT), key(14, OS_KEY_ENTER), key(14, OS_KEY_ALT)}},
        {"Alt+F4 reaches the system",
         {{WM_SYSKEYDOWN, VK_MENU, KeyParam(0x38, false) | ALT_DOWN},
          {WM_SYSKEYDOWN, VK_F4, KeyParam(0x3E, false) | ALT_DOWN},
          {WM_SYSKEYUP, VK_F4, KeyParam(0x3E, false) | ALT_DOWN}},
         {key(13, OS_KEY_ALT), key(14, OS_KEY_F4)}},
        {"Enter and F4 without Alt, and Alt+keypad Enter, are keys",
         {{WM_KEYDOWN, VK_RETURN, KeyParam(0x1C, false)},
          {WM_KEYDOWN, VK_F4, KeyParam(0x3E, false, true)},
          {WM_SYSKEYDOWN, VK_RETURN, KeyParam(0x1C, true) | ALT_DOWN}},
         {key(13, OS_KEY_ENTER), key(13, OS_KEY_F4, 0x4000), key(13, OS_KEY_NUMPAD_ENTER)}},
        {"a key the input method is composing gives nothing",
         {{WM_KEYDOWN, VK_PROCESSKEY, KeyParam(0x1E, false)},
          {WM_KEYUP, 'A', KeyParam(0x1E, false)}},
         {key(14, OS_KEY_A)}},
        {"Print Screen by its virtual key; unknown keys give 116",
         {{WM_KEYDOWN, VK_SNAPSHOT, KeyParam(0x37, true)},
          {WM_KEYDOWN, VK_LWIN, KeyParam(0x5B, true)},
          {WM_KEYUP, VK_F13, KeyParam(0x64, false)}},
         {key(13, OS_KEY_PRINT_SCREEN), key(13, OS_KEY_OTHER), key(14, OS_KEY_OTHER)}},
        {"characters: controls and DEL give nothing",
         {{WM_CHAR, 'a', 1}, {WM_CHAR, 8, 1}, {WM_CHAR, 127, 1}, {WM_CHAR, 31, 1},
          {WM_CHAR, 0x00E9, 0x40000001}, {WM_APP + 3, 0x4E2D, 1}, {WM_APP + 3, 13, 1}},
         {key(0, 'a'), key(0, 0xE9, 0x4000), key(7, 0x4E2D)}},
        {"device changes, application messages",
         {{WM_DEVICECHANGE, 0x8000, 0}, {WM_DEVICECHANGE, 0x8004, 0}, {WM_DEVICECHANGE, 7, 0},
          {WM_APP, 1, 2}, {WM_APP + 1, 3, 4}},
         {value(1, 1), value(1, 0), only(2), only(3)}},
        {"buttons and double clicks",
         {{WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 20)},
          {WM_LBUTTONUP, 0, Point(11, 21)},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, Point(12, 22)},
          {WM_LBUTTONUP, 0, Point(12, 22)},
          {WM_MBUTTONDOWN, 0, Point(-5, -7)},
          {WM_MBUTTONUP, 0, Point(-5, -7)},
          {WM_RBUTTONDBLCLK, 0, Point(1, 2)},
          {WM_RBUTTONUP, 0, Point(1, 2)},
          {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), Point(3, 4)},
          {WM_XBUTTONDBLCLK, MAKEWPARAM(0, XBUTTON2), Point(3, 4)},
          {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), Point(3, 4)},
          {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), Point(3, 4)}},
         {button(16, 10, 20, 0, 0), button(19, 11, 21, 0, 0), button(16, 12, 22, 0, 1),
          button(19, 12, 22, 0, 0), button(16, -5, -7, 1, 0), button(19, -5, -7, 1, 0),
          button(16, 1, 2, 2, 1), button(19, 1, 2, 2, 0), button(16, 3, 4, 3, 0),
          button(16, 3, 4, 4, 1), button(19, 3, 4, 4, 0), button(19, 3, 4, 3, 0)}},
        {"losing the capture while a button is held, and with none",
         {{WM_RBUTTONDOWN, 0, Point(1, 1)},
          {WM_CAPTURECHANGED, 0, 0},
          {WM_CAPTURECHANGED, 0, 0}},
         {button(16, 1, 1, 2, 0), only(20)}},
        {"window state",
         {{WM_MOVE, 0, Point(-30, 40)}, {WM_SIZE, SIZE_RESTORED, Point(640, 480)},
          {WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATEAPP, 0, 0},
          {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), 0}, {WM_ACTIVATE, WA_INACTIVE, 0},
          {WM_SETFOCUS, 0, 0}, {WM_KILLFOCUS, 0, 0}, {WM_TIMER, 1, 0}, {WM_PAINT, 0, 0}},
         {xy(22, -30, 40), xy(26, 640, 480), value(23, 1), value(23, 0), value(24, 1),
          value(24, 0), only(25), only(15), only(27)}},
        {"mouse movement and leaving",
         {{WM_MOUSEMOVE, 0, Point(7, -8)}, {WM_MOUSELEAVE, 0, 0}},
         {xy(18, 7, -8), Expected{17, 0, 0, 0, 0}}},
    };

    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Held buttons and unread records would otherwise carry over from a case that failed
        // halfway.
        OsInputResetForTest();
        for (const Step& step : c.steps)
            Post(step.message, step.wParam, step.lParam);
        const std::vector<OsMsg> got = Records();
        // The loop below indexes both lists by the same i, so unequal sizes must end the test
        // here.
        ASSERT_EQ(got.size(), c.records.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, c.records[i].kind);
            EXPECT_EQ(got[i].x, c.records[i].x);
            EXPECT_EQ(got[i].y, c.records[i].y);
            EXPECT_EQ(got[i].value, c.records[i].value);
            EXPECT_EQ(got[i].flag, c.records[i].flag);
        }
        // Each case must leave no button held. For the capture case this shows that losing the
        // capture clears the held set although no button-up message came.
        EXPECT_EQ(OsInputHeldButtonsForTest(), 0u);
    }
}

// The three messages are posted before the first read, and the checks between the reads show that
// the capture and the held buttons follow the records as they are read, not as they are posted.
TEST_F(OsInputTest, CaptureIsHeldWhileAnyButtonIs) {
    Post(WM_LBUTTONDOWN, 0, Point(1, 1));
    Post(WM_RBUTTONDOWN, 0, Point(1, 1));
    Post(WM_LBUTTONUP, 0, Point(1, 1));
    OsMsg msg = Sentinel();
    ASSERT_TRUE(OsInputGet(&msg));
    EXPECT_EQ(GetCapture(), m_window);
    EXPECT_EQ(OsInputHeldButtonsForTest(), 1u);
    ASSERT_TRUE(OsInputGet(&msg));
    // The held set has one bit per button number: left is 1 << 0 and right is 1 << 2, so both
    // together give 5.
    EXPECT_EQ(OsInputHeldButtonsForTest(), 5u);
    ASSERT_TRUE(OsInputGet(&msg));
    EXPECT_EQ(msg.kind, (uint32_t)OSMSG_MOUSE_UP);
    EXPECT_EQ(GetCapture(), m_window);  // right still held
    Post(WM_RBUTTONUP, 0, Point(1, 1));
    ASSERT_TRUE(OsInputGet(&msg));
    EXPECT_EQ(msg.value, (uint32_t)OS_BUTTON_RIGHT);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(OsInputHeldButtonsForTest(), 0u);
}

// Wheel messages carry screen coordinates, unlike the other mouse messages, so the points are
// built from the screen position of the client origin. The second lies 2 to the left of the client
// area and must come out as -2, which needs signed handling of both halves.
TEST_F(OsInputTest, WheelPositionIsConvertedToClientCoordinates) {
    POINT origin = {0, 0};
    ASSERT_TRUE(ClientToScreen(m_window, &origin));
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(-240)), Point(origin.x + 3, origin.y + 4));
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), Point(origin.x - 2, origin.y + 9));
    const std::vector<OsMsg> got = Records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, (uint32_t)OSMSG_MOUSE_WHEEL);
    EXPECT_EQ(got[0].x, 3);
    EXPECT_EQ(got[0].y, 4);
    // The delta is the signed high word of wParam: -240 travels as 0xFF10 and must be
    // sign-extended to 0xFFFFFF10 in the unsigned value field.
    EXPECT_EQ((int32_t)got[0].value, -240);
    EXPECT_EQ(got[1].x, -2);
    EXPECT_EQ(got[1].y, 9);
    EXPECT_EQ(got[1].value, 120u);
    EXPECT_EQ(got[1].flag, KEEP_FLAG);
}

TEST_F(OsInputTest, GetOnAnEmptyQueueLeavesTheRecord) {
    OsMsg msg = Sentinel();
    EXPECT_EQ(OsInputGet(&msg), 0);
    EXPECT_EQ(msg.kind, 0x77u);
    EXPECT_EQ(msg.value, KEEP_VALUE);
    // Messages that give no record are read and skipped.
    Post(WM_PAINT, 0, 0);
    // Character 9 is a control character. A single OsInputGet has to pass over both this and the
    // paint message and then answer 0, with the caller's record untouched.
    Post(WM_CHAR, 9, 1);
    EXPECT_EQ(OsInputGet(&msg), 0);
    EXPECT_EQ(msg.kind, 0x77u);
    // Reading the last record releases the queue's bytes even when the record gave no result.
    EXPECT_EQ(OsInputQueueForTest().Bytes(), 0u);
    EXPECT_ASSERTS(OsInputGet(nullptr), "osMsg");
}

TEST_F(OsInputTest, KeysAreNamedByTheirUsEnglishPosition) {
    struct KeyCase {
        unsigned scan;
        bool extended;
        uint32_t code;
    };
    // Scan codes of the IBM set 1, which every layout shares.
    const KeyCase keys[] = {
        {0x38, false, OS_KEY_ALT}, {0x38, true, OS_KEY_RIGHT_ALT},
        {0x1D, false, OS_KEY_CTRL}, {0x1D, true, OS_KEY_RIGHT_CTRL},
        {0x2A, false, OS_KEY_SHIFT}, {0x36, false, OS_KEY_SHIFT},
        {0x28, false, OS_KEY_APOSTROPHE}, {0x2B, false, OS_KEY_BACKSLASH},
        {0x3A, false, OS_KEY_CAPS_LOCK}, {0x33, false, OS_KEY_COMMA},
        {0x0C, false, OS_KEY_MINUS}, {0x0D, false, OS_KEY_EQUALS},
        {0x01, false, OS_KEY_ESCAPE}, {0x1A, false, OS_KEY_LEFT_BRACKET},
        {0x45, true, OS_KEY_NUM_LOCK}, {0x34, false, OS_KEY_PERIOD},
        {0x1B, false, OS_KEY_RIGHT_BRACKET}, {0x27, false, OS_KEY_SEMICOLON},
        {0x35, false, OS_KEY_SLASH}, {0x29, false, OS_KEY_GRAVE},
        {0x0E, false, OS_KEY_BACKSPACE}, {0x53, true, OS_KEY_DELETE},
        {0x1C, false, OS_KEY_ENTER}, {0x39, false, OS_KEY_SPACE}, {0x0F, false, OS_KEY_TAB},
        {0x4F, true, OS_KEY_END}, {0x47, true, OS_KEY_HOME}, {0x52, true, OS_KEY_INSERT},
        {0x51, true, OS_KEY_PAGE_DOWN}, {0x49, true, OS_KEY_PAGE_UP},
        {0x50, true, OS_KEY_DOWN}, {0x4B, true, OS_KEY_LEFT}, {0x4D, true, OS_KEY_RIGHT},
        {0x48, true, OS_KEY_UP},
        {0x3B, false, 32}, {0x3E, false, 35}, {0x44, false, 41}, {0x57, false, 42},
        {0x58, false, 43},
        {0x0B, false, 48}, {0x02, false, 49}, {0x0A, false, 57},
        {0x1E, false, 65}, {0x10, false, 81}, {0x11, false, 87}, {0x2C, false, 90},
        {0x32, false, 77},
        {0x4E, false, OS_KEY_NUMPAD_ADD}, {0x53, false, OS_KEY_NUMPAD_DECIMAL},
        // Keypad multiply (scan 0x37) is left out: Wine reads that scan code as
        // Print Screen.
        {0x35, true, OS_KEY_NUMPAD_DIVIDE},
        {0x52, false, 95}, {0x4F, false, 96}, {0x50, false, 97}, {0x51, false, 98},
        {0x4B, false, 99}, {0x4C, false, 100}, {0x4D, false, 101}, {0x47, false, 102},
        {0x48, false, 103}, {0x49, false, 104},
        {0x1C, true, OS_KEY_NUMPAD_ENTER}, {0x4A, false, OS_KEY_NUMPAD_SUBTRACT},
    };
    // The virtual key is passed as 0, so the code can come only from the scan code and the
    // extended flag. The flag decides between keys that share a scan code: 0x53 is the keypad
    // decimal without it and Delete with it, while both shift keys, 0x2A and 0x36, give the same
    // code.
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.scan);
        SCOPED_TRACE(k.extended);
        Post(WM_KEYDOWN, 0, KeyParam(k.scan, k.extended));
        OsMsg msg = Sentinel();
        ASSERT_EQ(OsInputGet(&msg), 1);
        EXPECT_EQ(msg.kind, (uint32_t)OSMSG_KEY_DOWN);
        EXPECT_EQ(msg.value, k.code);
    }
}

// Both copies must hold the same number of rows, because one loop walks them together. Virtual
// keys are strictly increasing, while codes may repeat, since several virtual keys can name one
// physical key. VK_EXTENDED is the top bit, so a row with it sorts after the rows without it, and
// VK_OEM_2 with the flag is the last.
TEST(OsInputKeyTable, HoldsEveryNamedKeyAndTheRemaps) {
    unsigned count = 0;
    const OsKeyRow* byVKey = OsInputKeysByVKeyForTest(&count);
    ASSERT_EQ(count, 111u);
    unsigned codeCount = 0;
    const OsKeyRow* byCode = OsInputKeysByCodeForTest(&codeCount);
    ASSERT_EQ(codeCount, 111u);

    std::set<uint32_t> vKeys;
    std::set<uint32_t> codes;
    for (unsigned i = 0; i < count; ++i) {
        if (i) {
            EXPECT_LT(byVKey[i - 1].vKey, byVKey[i].vKey);  // unique and sorted
            EXPECT_LE(byCode[i - 1].code, byCode[i].code);
        }
        vKeys.insert(byVKey[i].vKey);
        codes.insert(byCode[i].code);
    }
    // Extended keys sort last.
    EXPECT_EQ(byVKey[count - 1].vKey, (uint32_t)VK_OEM_2 | VK_EXTENDED);

    std::set<uint32_t> expected;
    // Builds the set of codes the table must name: those below OS_KEY_OTHER except three unused
    // ranges and Print Screen, which is recognised without a row here. The sets are compared for
    // equality, so a missing code and an unexpected one both fail.
    for (uint32_t code = 0; code < OS_KEY_OTHER; ++code) {
        const bool unnamed = code == OS_KEY_PRINT_SCREEN || (code >= 44 && code <= 47) ||
                             (code >= 58 && code <= 64) || (code >= 107 && code <= 111);
        if (!unnamed)
            expected.insert(code);
    }
    EXPECT_EQ(codes, expected);

    // The remap rows: a second virtual key for the same physical key.
    struct Remap {
        uint32_t vKey;
        uint32_t code;
    };
    // Without the extended flag, the cursor and editing keys are those of the keypad with Num Lock
    // off. VK_DELETE must therefore give the same code as VK_DECIMAL, 92, and VK_PRIOR the same as
    // VK_NUMPAD9, 104.
    const Remap remaps[] = {
        {VK_DELETE, 92}, {VK_OEM_2 | VK_EXTENDED, 93}, {VK_INSERT, 95}, {VK_END, 96},
        {VK_DOWN, 97}, {VK_NEXT, 98}, {VK_LEFT, 99}, {VK_CLEAR, 100}, {VK_RIGHT, 101},
        {VK_HOME, 102}, {VK_UP, 103}, {VK_PRIOR, 104}, {VK_DECIMAL, 92}, {VK_DIVIDE, 93},
        {VK_NUMPAD0, 95}, {VK_NUMPAD9, 104},
    };
    for (const Remap& r : remaps) {
        SCOPED_TRACE(r.vKey);
        bool found = false;
        for (unsigned i = 0; i < count; ++i)
            found |= byVKey[i].vKey == r.vKey && byVKey[i].code == r.code;
        EXPECT_TRUE(found);
    }
}

// Zero means that there is no character: 45 lies in a gap of the code range and 500 is beyond it.
// The first three expectations hold only on a layout where these keys produce A, 0 and the minus
// sign.
TEST(OsInputKeyTable, CodeToCharacterOnTheCurrentLayout) {
    EXPECT_EQ(OsKeyCodeToChar(65), (unsigned)'A');
    EXPECT_EQ(OsKeyCodeToChar(48), (unsigned)'0');
    EXPECT_EQ(OsKeyCodeToChar(OS_KEY_MINUS), (unsigned)'-');
    EXPECT_EQ(OsKeyCodeToChar(OS_KEY_PRINT_SCREEN), 0u);
    EXPECT_EQ(OsKeyCodeToChar(45), 0u);
    EXPECT_EQ(OsKeyCodeToChar(OS_KEY_OTHER), 0u);
    EXPECT_EQ(OsKeyCodeToChar(500), 0u);
}

TEST(OsInputKeyState, AsyncStateForTheAllowedKeys) {
    const struct {
        uint32_t code;
        BYTE vKey;
    } allowed[] = {
        {OS_KEY_ALT, VK_MENU}, {OS_KEY_CTRL, VK_CONTROL}, {OS_KEY_SHIFT, VK_SHIFT},
        {OS_KEY_SPACE, VK_SPACE}, {OS_KEY_RIGHT, VK_RIGHT},
    };
    // keybd_event changes the key state of the whole desktop session, so each key is released
    // again before the next. The first check relies on nobody holding the key while the test runs.
    for (const auto& key : allowed) {
        SCOPED_TRACE(key.code);
        EXPECT_EQ(OsKeyIsDownAsync(key.code), 0);
        keybd_event(key.vKey, 0, 0, 0);
        EXPECT_EQ(OsKeyIsDownAsync(key.code), 1);
        keybd_event(key.vKey, 0, KEYEVENTF_KEYUP, 0);
        EXPECT_EQ(OsKeyIsDownAsync(key.code), 0);
    }
    for (uint32_t code : {3u, 9u, 20u, 29u, 31u, 65u, 114u, 116u}) {
        SCOPED_TRACE(code);
        EXPECT_ASSERTS(OsKeyIsDownAsync(code), "No valid case for switch variable 'key'");
    }
    // The three state queries accept different keys: Ctrl and Shift pass in OsKeyIsDownAsync
    // above, yet Ctrl is refused by OsKeyIsDown and Shift by OsKeyIsToggled.
    EXPECT_ASSERTS(OsKeyIsDown(OS_KEY_CTRL), "No valid case for switch variable 'key'");
    EXPECT_ASSERTS(OsKeyIsToggled(OS_KEY_SHIFT), "No valid case for switch variable 'key'");
}

// ---- the raw queue

OsQueuedMsg Numbered(uintptr_t n) {
    // The number travels in lParam, where Drain picks it up. The payload is null, so dropping such
    // a record unread frees nothing.
    return OsQueuedMsg{nullptr, WM_APP, 0, (intptr_t)n, nullptr};
}

// Reads the queue to its end and returns the numbers in order. It doesn't free payloads, which
// belong to the reader once read, so it suits only records without one.
std::vector<intptr_t> Drain(COsMsgQueue& queue) {
    std::vector<intptr_t> out;
    OsQueuedMsg msg;
    while (queue.Read(sizeof(msg), &msg))
        out.push_back(msg.lParam);
    return out;
}

TEST(OsMsgQueue, AnUnreadQueueKeepsAtMostTwoFrames) {
    // Frames of varying sizes; after each compaction the queue holds exactly
    // the records of the last two frames, in order.
    const unsigned frames[] = {3, 2, 4, 1, 0, 5, 2, 7};
    COsMsgQueue queue;
    std::vector<std::vector<intptr_t>> written;
    uintptr_t next = 0;
    for (unsigned f = 0; f < sizeof(frames) / sizeof(frames[0]); ++f) {
        std::vector<intptr_t> frame;
        for (unsigned i = 0; i < frames[f]; ++i) {
            OsQueuedMsg msg = Numbered(next);
            queue.Write(sizeof(msg), &msg, false);
            frame.push_back((intptr_t)next++);
        }
        written.push_back(frame);
        // No close record was ever queued, so the answer stays false. Nothing is read in between
        // either, so only compaction removes records: the first three frames leave 3, then 5, then
        // 6 records, the last being 2 + 4 after the first frame is dropped.
        EXPECT_FALSE(queue.Compact());
        std::vector<intptr_t> expected;
        // The sizes are unsigned, so after the first frame, when there is no second one, the start
        // must be 0 rather than 1 - 2.
        for (size_t k = written.size() >= 2 ? written.size() - 2 : 0; k < written.size(); ++k)
            expected.insert(expected.end(), written[k].begin(), written[k].end());
        EXPECT_EQ(queue.Bytes(), expected.size() * sizeof(OsQueuedMsg)) << "frame " << f;
    }
    // What is left reads in order.
    std::vector<intptr_t> expected = written[written.size() - 2];
    expected.insert(expected.end(), written.back().begin(), written.back().end());
    // The frames hold 24 records in all and the last two 2 + 7 of them, so the numbers 15 to 23
    // come out.
    EXPECT_EQ(Drain(queue), expected);
    EXPECT_EQ(queue.Bytes(), 0u);
}

TEST(OsMsgQueue, ReadRecordsAreCutAtOnce) {
    COsMsgQueue queue;
    for (uintptr_t i = 0; i < 4; ++i) {
        OsQueuedMsg msg = Numbered(i);
        queue.Write(sizeof(msg), &msg, false);
    }
    OsQueuedMsg msg;
    ASSERT_TRUE(queue.Read(sizeof(msg), &msg));
    ASSERT_TRUE(queue.Read(sizeof(msg), &msg));
    queue.Compact();
    // The two records already read are cut by the first compaction, without waiting for a second
    // one, and the next unread record moves to the front of the buffer.
    EXPECT_EQ(queue.ReadOffset(), 0u);
    EXPECT_EQ(Drain(queue), (std::vector<intptr_t>{2, 3}));
}

TEST(OsMsgQueue, GrowsInStepsOf4096Bytes) {
    COsMsgQueue queue;
    unsigned last = 0;
    std::vector<unsigned> steps;
    for (uintptr_t i = 0; queue.Bytes() < 40000; ++i) {
        OsQueuedMsg msg = Numbered(i);
        queue.Write(sizeof(msg), &msg, false);
        if (queue.Allocated() != last) {
            // Only growth that starts from at least 8192 bytes is measured; the first allocations
            // may take other sizes.
            if (last >= 8192)
                steps.push_back(queue.Allocated() - last);
            last = queue.Allocated();
        }
    }
    // Without this the loop below would pass with no step seen at all.
    ASSERT_FALSE(steps.empty());
    for (unsigned step : steps)
        EXPECT_EQ(step, 4096u);
}

// The heap while it lives: every block freed is noted (in a fixed table: the
// note itself must not allocate).
class FreeRecorder {
public:
    FreeRecorder() {
        s_count = 0;
        // The heap functions are lambdas without captures, so that they convert to plain function
        // pointers, and the notes must be static for the same reason. Only one recorder can
        // therefore be in use at a time. The table itself is static so that its address stays
        // valid after the constructor returns.
        static const MemHeapOps ops = {
            [](size_t bytes, bool zero) { return MemGetProcessHeapOps()->alloc(bytes, zero); },
            [](void* block, size_t bytes, bool inPlace) {
                return MemGetProcessHeapOps()->resize(block, bytes, inPlace);
            },
            [](void* block) {
                // Frees beyond the 64th are still carried out but no longer noted.
                if (s_count < std::size(s_freed))
                    s_freed[s_count++] = block;
                MemGetProcessHeapOps()->free(block);
            },
            [](const void* block) { return MemGetProcessHeapOps()->size(block); },
        };
        MemSetHeapOps(&ops);
    }
    ~FreeRecorder() { MemSetHeapOps(nullptr); }
    // A copy would put the normal heap back when destroyed, while the original still counts on its
    // own table.
    FreeRecorder(const FreeRecorder&) = delete;
    FreeRecorder& operator=(const FreeRecorder&) = delete;

    // Counts by address. If the heap hands a freed address out again, a later free of the new
    // block counts as well.
    unsigned TimesFreed(const void* block) const {
        return (unsigned)std::count(s_freed, s_freed + s_count, block);
    }

private:
    static inline void* s_freed[64];
    static inline unsigned s_count;
};

TEST(OsMsgQueue, RecordsDroppedUnreadFreeTheirPayloads) {
    // Declared before the queue and so destroyed after it, which keeps the recorder installed
    // while the queue's destructor runs.
    FreeRecorder heap;
    COsMsgQueue queue;
    void* payloads[4];
    for (void*& payload : payloads)
        payload = MEM_ALLOC(32, 0);
    auto write = [&queue](uintptr_t n, void* payload) {
        OsQueuedMsg msg = {nullptr, WM_APP + 4, 0, (intptr_t)n, payload};
        queue.Write(sizeof(msg), &msg, false);
    };
    // Frame 1: three records with payloads and one without; the reader takes
    // the first, and with it its payload.
    write(0, payloads[0]);
    write(1, payloads[1]);
    write(2, nullptr);
    write(3, payloads[2]);
    OsQueuedMsg read;
    ASSERT_TRUE(queue.Read(sizeof(read), &read));
    EXPECT_EQ(read.payload, payloads[0]);
    queue.Compact();  // frame 1 ends
    // Frame 2: one more.
    write(4, payloads[3]);
    queue.Compact();  // frame 2 ends: the last two frames stay
    EXPECT_EQ(heap.TimesFreed(payloads[1]), 0u);
    queue.Compact();  // drops what is left of frame 1
    EXPECT_EQ(heap.TimesFreed(payloads[0]), 0u);  // the reader's
    EXPECT_EQ(heap.TimesFreed(payloads[1]), 1u);
    EXPECT_EQ(heap.TimesFreed(payloads[2]), 1u);
    EXPECT_EQ(heap.TimesFreed(payloads[3]), 0u);  // still queued
    queue.Compact();  // drops frame 2
    EXPECT_EQ(heap.TimesFreed(payloads[3]), 1u);
    EXPECT_EQ(queue.Bytes(), 0u);
    // The first record was read, so the queue has given up its payload and the test must free it.
    MemFree(read.payload);
}

TEST(OsMsgQueue, ClearingFreesTheUnreadPayloads) {
    FreeRecorder heap;
    COsMsgQueue queue;
    void* payloads[2] = {MEM_ALLOC(8, 0), MEM_ALLOC(8, 0)};
    for (void* payload : payloads) {
        OsQueuedMsg msg = {nullptr, WM_APP + 4, 0, 0, payload};
        queue.Write(sizeof(msg), &msg, false);
    }
    OsQueuedMsg read;
    ASSERT_TRUE(queue.Read(sizeof(read), &read));
    queue.Clear();
    EXPECT_EQ(heap.TimesFreed(payloads[0]), 0u);
    EXPECT_EQ(heap.TimesFreed(payloads[1]), 1u);
    MemFree(read.payload);
}

// The first successful write fixes the record size for both writing and reading, so a size of 8 is
// refused by each of them afterwards.
TEST(OsMsgQueue, RecordSizeIsFixed) {
    COsMsgQueue queue;
    OsQueuedMsg msg = Numbered(1);
    EXPECT_ASSERTS(queue.Write(0, &msg, false), "size");
    queue.Write(sizeof(msg), &msg, false);
    EXPECT_ASSERTS(queue.Write(8, &msg, false), "!m_size || (size == m_size)");
    EXPECT_ASSERTS(queue.Read(8, &msg), "!m_size || (size == m_size)");
}

TEST_F(OsInputTest, UnreadCloseDestroysTheWindowWhenItIsDropped) {
    // A plain window keeps its own creation and destruction messages out of the raw queue, so the
    // queue holds just the two records posted here and the close offset can be checked exactly.
    HWND closing = MakeWindow(false, false);
    Post(WM_APP, 0, 0);
    OsInputCompact(closing);  // frame 1: the WM_APP record
    OsInputPost(closing, WM_CLOSE, 0, 0);
    OsInputCompact(closing);  // frame 2: the close record
    EXPECT_TRUE(IsWindow(closing));
    OsInputCompact(closing);  // drops frame 1; the close record is now first
    EXPECT_TRUE(IsWindow(closing));
    // The close record was written after the WM_APP record. Dropping that one moves the close
    // record to the front, and its stored offset must move with it.
    EXPECT_EQ(OsInputQueueForTest().CloseOffset(), 0);
    OsInputCompact(closing);  // drops frame 2
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(OsInputQueueForTest().CloseOffset(), -1);
}

TEST_F(OsInputTest, ReadCloseDestroysTheWindow) {
    HWND closing = MakeWindow(false, false);
    OsInputPost(closing, WM_CLOSE, 0, 0);
    OsMsg msg = Sentinel();
    // Reading the close record destroys the window within the call and gives no record, hence the
    // 0.
    EXPECT_EQ(OsInputGet(&msg), 0);
    EXPECT_FALSE(IsWindow(closing));
}

// ---- real windows, real messages

TEST_F(OsInputTest, PostedInputReachesTheQueueThroughTheWindowProcedure) {
    HWND window = MakeWindow(true, false);
    DrainThreadQueue();
    // Creating a posting window already sends messages through PostingProc, so the raw queue is
    // emptied before the input under test is posted.
    OsInputResetForTest();
    PostMessageA(window, WM_KEYDOWN, 'Q', KeyParam(0x10, false));
    // A real key-up has bits 30 and 31 set; bit 30 is what gives the flag 0x4000 checked below.
    PostMessageA(window, WM_KEYUP, 'Q', KeyParam(0x10, false) | 0xC0000000);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(30, 40));
    PostMessageA(window, WM_LBUTTONUP, 0, Point(31, 41));
    // WM_QUIT is handed out only when no other posted message waits, so the four input messages
    // are pumped before the loop ends.
    PostQuitMessage(0);
    int quit = 0;
    int pumped = 0;
    while (!quit && OsInputPumpMessage(&quit))
        ++pumped;
    EXPECT_TRUE(quit);
    // The system may add messages of its own, so the count is only a lower bound, and the loop
    // below keeps just the key and button records.
    EXPECT_GE(pumped, 4);

    std::vector<OsMsg> got;
    OsMsg msg = Sentinel();
    while (OsInputGet(&msg))
        if (msg.kind == OSMSG_KEY_DOWN || msg.kind == OSMSG_KEY_UP || msg.kind == OSMSG_MOUSE_DOWN || msg.kind == OSMSG_MOUSE_UP)
            got.push_back(msg);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, (uint32_t)OSMSG_KEY_DOWN);
    EXPECT_EQ(got[0].value, 81u);
    EXPECT_EQ(got[1].kind, (uint32_t)OSMSG_KEY_UP);
    EXPECT_EQ(got[1].flag, 0x4000u);
    EXPECT_EQ(got[2].kind, (uint32_t)OSMSG_MOUSE_DOWN);
    EXPECT_EQ(got[2].x, 30);
    EXPECT_EQ(got[2].y, 40);
    EXPECT_EQ(got[3].kind, (uint32_t)OSMSG_MOUSE_UP);
    EXPECT_EQ(got[3].x, 31);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(window);
}

TEST_F(OsInputTest, RelativeModeReportsMovementFromTheCentre) {
    SetForegroundWindow(m_window);
    SetFocus(m_window);
    ASSERT_EQ(GetFocus(), m_window);
    POINT before;
    ASSERT_TRUE(GetCursorPos(&before));
    ASSERT_EQ(OsInputLockCursor(), 1);
    // Locking again also answers 1, and the single unlock below must still bring the cursor back
    // to where it was before the first lock.
    EXPECT_EQ(OsInputLockCursor(), 1);
    RECT client;
    GetClientRect(m_window, &client);
    const int cx = client.right / 2;
    const int cy = client.bottom / 2;
    // The client point whose screen position is 5 right and 3 above the basis.
    POINT p = {cx + 5, cy - 3};
    // WM_MOUSEMOVE carries client coordinates, so the screen position has to be converted before
    // it is packed.
    ScreenToClient(m_window, &p);
    Post(WM_MOUSEMOVE, 0, Point(p.x, p.y));
    OsMsg msg = Sentinel();
    ASSERT_EQ(OsInputGet(&msg), 1);
    EXPECT_EQ(msg.kind, (uint32_t)OSMSG_MOUSE_MOVE);
    EXPECT_EQ(msg.x, 5);
    EXPECT_EQ(msg.y, -3);
    OsInputUnlockCursor();
    POINT after;
    ASSERT_TRUE(GetCursorPos(&after));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

TEST(OsInputLocale, LanguageCodePageAndTerritoryRules) {
    // Catalan, Basque and Galician (0x0403, 0x042D, 0x0456) share answer 5 with Spanish. Chinese
    // is split by region, 0x0404, 0x0C04 and 0x1404 giving 6 and 0x0804 and 0x1004 giving 7, while
    // the neutral 0x7C04 falls back to 0, as Dutch (0x0413) does.
    const struct {
        uint32_t lcid;
        int language;
    } languages[] = {
        {0x0409, 0}, {0x0412, 1}, {0x040C, 2}, {0x0407, 3}, {0x0410, 4}, {0x0C0A, 5},
        {0x0403, 5}, {0x042D, 5}, {0x0456, 5}, {0x0404, 6}, {0x0C04, 6}, {0x1404, 6},
        {0x0804, 7}, {0x1004, 7}, {0x7C04, 0}, {0x0411, 8}, {0x0415, 9}, {0x0419, 10},
        {0x0413, 0},
    };
    for (const auto& l : languages)
        EXPECT_EQ(OsLanguageFromLcid(l.lcid), l.language) << std::hex << l.lcid;
    const struct {
        uint32_t codePage;
        int cls;
    } pages[] = {{1252, 1}, {949, 2}, {950, 3}, {936, 4}, {932, 5}, {1250, 6}, {1251, 7},
                 {437, 0}, {65001, 0}};
    for (const auto& p : pages)
        EXPECT_EQ(OsCodePageClassFrom(p.codePage), p.cls) << p.codePage;
    EXPECT_EQ(OsTerritoryFromCountryText("1"), 0);
    EXPECT_EQ(OsTerritoryFromCountryText("2"), 0);
    EXPECT_EQ(OsTerritoryFromCountryText("82"), 1);
    EXPECT_EQ(OsTerritoryFromCountryText("49"), -1);
    EXPECT_EQ(OsTerritoryFromCountryText(""), -1);
    // The live queries agree with the rules.
    EXPECT_EQ(OsGetCodePageClass(), OsCodePageClassFrom(GetACP()));
    // Both live comparisons hold only while no OsInputTestHooks table is installed, since such a
    // table answers in place of the system.
    EXPECT_EQ(OsGetDefaultLanguage(), OsLanguageFromLcid(GetUserDefaultLCID()));
}

}  // namespace
