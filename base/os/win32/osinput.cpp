// Keyboard and mouse translation: the raw input queue, the translator of
// window messages into OS input records, the key-code table, relative mouse
// mode and the locale queries.
#include "base/os/osinput.h"

#include <windows.h>

#include <algorithm>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/osfpu.h"
#include "base/os/win32/osinput_int.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned QUEUE_GROWTH = 4096;
constexpr UINT DEVICE_ARRIVAL = 0x8000;          // DBT_DEVICEARRIVAL
constexpr UINT DEVICE_REMOVE_COMPLETE = 0x8004;  // DBT_DEVICEREMOVECOMPLETE

// The key table: every physical key the program names, as the US English
// layout reads its scan code. Keypad keys read without Num Lock (the
// navigation keys without the extended flag) map to the keypad codes, so a
// keypad key keeps its code whatever the Num Lock state.
const OsKeyRow s_keyRows[] = {
    {VK_MENU, OS_KEY_ALT},
    {VK_CONTROL, OS_KEY_CTRL},
    {VK_SHIFT, OS_KEY_SHIFT},
    {VK_OEM_7, OS_KEY_APOSTROPHE},
    {VK_OEM_5, OS_KEY_BACKSLASH},
    {VK_CAPITAL, OS_KEY_CAPS_LOCK},
    {VK_OEM_COMMA, OS_KEY_COMMA},
    {VK_OEM_MINUS, OS_KEY_MINUS},
    {VK_OEM_PLUS, OS_KEY_EQUALS},
    {VK_ESCAPE, OS_KEY_ESCAPE},
    {VK_OEM_4, OS_KEY_LEFT_BRACKET},
    {VK_NUMLOCK | VK_EXTENDED, OS_KEY_NUM_LOCK},
    {VK_OEM_PERIOD, OS_KEY_PERIOD},
    {VK_OEM_6, OS_KEY_RIGHT_BRACKET},
    {VK_OEM_1, OS_KEY_SEMICOLON},
    {VK_OEM_2, OS_KEY_SLASH},
    {VK_OEM_3, OS_KEY_GRAVE},
    {VK_BACK, OS_KEY_BACKSPACE},
    {VK_DELETE | VK_EXTENDED, OS_KEY_DELETE},
    {VK_RETURN, OS_KEY_ENTER},
    {VK_SPACE, OS_KEY_SPACE},
    {VK_TAB, OS_KEY_TAB},
    {VK_END | VK_EXTENDED, OS_KEY_END},
    {VK_HOME | VK_EXTENDED, OS_KEY_HOME},
    {VK_INSERT | VK_EXTENDED, OS_KEY_INSERT},
    {VK_NEXT | VK_EXTENDED, OS_KEY_PAGE_DOWN},
    {VK_PRIOR | VK_EXTENDED, OS_KEY_PAGE_UP},
    {VK_DOWN | VK_EXTENDED, OS_KEY_DOWN},
    {VK_LEFT | VK_EXTENDED, OS_KEY_LEFT},
    {VK_RIGHT | VK_EXTENDED, OS_KEY_RIGHT},
    {VK_UP | VK_EXTENDED, OS_KEY_UP},
    {VK_F1, 32}, {VK_F2, 33}, {VK_F3, 34}, {VK_F4, 35}, {VK_F5, 36}, {VK_F6, 37},
    {VK_F7, 38}, {VK_F8, 39}, {VK_F9, 40}, {VK_F10, 41}, {VK_F11, 42}, {VK_F12, 43},
    {'0', 48}, {'1', 49}, {'2', 50}, {'3', 51}, {'4', 52},
    {'5', 53}, {'6', 54}, {'7', 55}, {'8', 56}, {'9', 57},
    {'A', 65}, {'B', 66}, {'C', 67}, {'D', 68}, {'E', 69}, {'F', 70}, {'G', 71},
    {'H', 72}, {'I', 73}, {'J', 74}, {'K', 75}, {'L', 76}, {'M', 77}, {'N', 78},
    {'O', 79}, {'P', 80}, {'Q', 81}, {'R', 82}, {'S', 83}, {'T', 84}, {'U', 85},
    {'V', 86}, {'W', 87}, {'X', 88}, {'Y', 89}, {'Z', 90},
    {VK_ADD, OS_KEY_NUMPAD_ADD},
    {VK_DECIMAL, OS_KEY_NUMPAD_DECIMAL},
    {VK_DELETE, OS_KEY_NUMPAD_DECIMAL},
    {VK_DIVIDE, OS_KEY_NUMPAD_DIVIDE},
    {VK_OEM_2 | VK_EXTENDED, OS_KEY_NUMPAD_DIVIDE},
    {VK_MULTIPLY, OS_KEY_NUMPAD_MULTIPLY},
    {VK_NUMPAD0, 95}, {VK_NUMPAD1, 96}, {VK_NUMPAD2, 97}, {VK_NUMPAD3, 98}, {VK_NUMPAD4, 99},
    {VK_NUMPAD5, 100}, {VK_NUMPAD6, 101}, {VK_NUMPAD7, 102}, {VK_NUMPAD8, 103}, {VK_NUMPAD9, 104},
    {VK_INSERT, 95}, {VK_END, 96}, {VK_DOWN, 97}, {VK_NEXT, 98}, {VK_LEFT, 99},
    {VK_CLEAR, 100}, {VK_RIGHT, 101}, {VK_HOME, 102}, {VK_UP, 103}, {VK_PRIOR, 104},
    {VK_RETURN | VK_EXTENDED, OS_KEY_NUMPAD_ENTER},
    {VK_SUBTRACT, OS_KEY_NUMPAD_SUBTRACT},
    {VK_KANA, OS_KEY_KANA},
    {VK_KANJI, OS_KEY_KANJI},
    {VK_MENU | VK_EXTENDED, OS_KEY_RIGHT_ALT},
    {VK_CONTROL | VK_EXTENDED, OS_KEY_RIGHT_CTRL},
};
constexpr unsigned KEY_ROWS = sizeof(s_keyRows) / sizeof(s_keyRows[0]);
static_assert(KEY_ROWS == 111, "one row per named key and remap");

// Two sorted copies of the same rows: by virtual key for TranslateKey, by key code for
// OsKeyCodeToChar. Both are searched by halving, so they must not be read before
// OsInputInitKeyTables has run.
OsKeyRow s_byVKey[KEY_ROWS];
OsKeyRow s_byCode[KEY_ROWS];
bool s_keyTablesBuilt;

struct InputState {
    uint32_t heldButtons;  // bit n: button n held
    bool trackingLeave;    // a WM_MOUSELEAVE notification is requested
    bool relative;         // relative mouse mode
    OsPoint basis;         // the point the cursor was last centred at
    POINT savedCursor;     // the cursor position before relative mode
    HKL usLayout;          // "00000409", loaded on first use
};
InputState s_input;

// Built on the first call, so it can be used from other start-up code whatever the order of
// initialisation.
COsMsgQueue& Queue() {
    static COsMsgQueue s_queue;
    return s_queue;
}

// Runs before the main function with the platform layer's initialisers.
const struct KeyTablesInit {
    KeyTablesInit() { OsInputInitKeyTables(); }
} s_keyTablesInit;

HKL UsLayout() {
    // A failed load leaves the handle null and is tried again on the next call. Flags of 0 load
    // the layout without asking to make it the active one.
    if (!s_input.usLayout)
        s_input.usLayout = LoadKeyboardLayoutA("00000409", 0);
    return s_input.usLayout;
}

// Bit 30 tells whether the key was already down before the message. Windows sets it in every
// key-up message, so key-up records carry the flag too.
uint32_t RepeatFlag(intptr_t lParam) {
    return (lParam & 0x40000000) ? OSMSG_FLAG_REPEAT : 0;
}

// Sign extension matters because coordinates can be negative, with the mouse captured and left of
// the window for example: 0xFFF6 gives -10, not 65526.
int32_t LowWord(intptr_t value) {
    return (int16_t)(value & 0xFFFF);
}

int32_t HighWord(intptr_t value) {
    return (int16_t)((value >> 16) & 0xFFFF);
}

// The key code of a key message, or -1 when the message gives no record.
int TranslateKey(const OsQueuedMsg& input) {
    uint32_t code;
    // Print Screen has no row in the table, so it is recognised by the virtual key of the message.
    if (input.wParam == VK_SNAPSHOT) {
        code = OS_KEY_PRINT_SCREEN;
    } else {
        OsInputInitKeyTables();
        // Bits 16 to 23 hold the scan code. Going from there through the US layout makes the
        // result depend on the place of the key and not on the player's layout, which wParam would
        // reflect.
        const UINT scan = (UINT)((input.lParam >> 16) & 0xFF);
        uint32_t vKey = MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, UsLayout());
        ASSERT(!(vKey & VK_EXTENDED));
        // Bit 24 tells twin keys apart: right Ctrl has the scan code of left Ctrl with this bit
        // set, so it finds the row for VK_CONTROL | VK_EXTENDED and gives OS_KEY_RIGHT_CTRL.
        if (input.lParam & 0x01000000)
            vKey |= VK_EXTENDED;
        const OsKeyRow* begin = s_byVKey;
        const OsKeyRow* end = s_byVKey + KEY_ROWS;
        const OsKeyRow* row = std::lower_bound(
            begin, end, vKey, [](const OsKeyRow& r, uint32_t key) { return r.vKey < key; });
        code = (row != end && row->vKey == vKey) ? row->code : OS_KEY_OTHER;
    }
    // Alt+Enter and Alt+F4 belong to the system.
    if (input.message == WM_SYSKEYDOWN && (code == OS_KEY_ENTER || code == OS_KEY_F4))
        return -1;
    // The input method is composing.
    if (input.wParam == VK_PROCESSKEY)
        return -1;
    return (int)code;
}

int MouseButton(const OsQueuedMsg& input) {
    switch (input.message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP:
            return OS_BUTTON_LEFT;
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_MBUTTONUP:
            return OS_BUTTON_MIDDLE;
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_RBUTTONUP:
            return OS_BUTTON_RIGHT;
        default:
            // Called for button messages only, so what remains are the X buttons, which share one
            // message and name the button in the high word of wParam.
            return ((input.wParam >> 16) & 0xFFFF) == XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
    }
}

// Drops control characters such as Backspace (8), Enter (13) and Delete (127); those keys are
// reported through key records only.
bool IsCharacter(uintptr_t wParam) {
    const uint32_t ch = (uint32_t)(wParam & 0xFFFF);
    return ch >= 32 && ch != 127;
}

}  // namespace

// ---------------------------------------------------------------- raw queue

COsMsgQueue::COsMsgQueue() {
    m_bytes.SetChunkSize(QUEUE_GROWTH);
}

// The first write fixes the record size for the queue, and later reads and writes must use the
// same one. Only the offset of the latest close record is remembered.
void COsMsgQueue::Write(unsigned size, const void* record, bool markClose) {
    ASSERT(size);
    ASSERT(!m_size || (size == m_size));
    m_size = size;
    const unsigned offset = m_bytes.Count();
    m_bytes.SetCount(offset + size, offset + size);
    MemCopy(m_bytes.Ptr() + offset, record, size);
    if (markClose)
        m_closeOffset = (int)offset;
}

// Copies out the next record, which passes its payload to the caller. Reading the last one clears
// the buffer; Clear frees nothing then, because the read offset already stands at the end.
int COsMsgQueue::Read(unsigned size, void* record) {
    ASSERT(!m_size || (size == m_size));
    const unsigned count = m_bytes.Count();
    if (m_readOffset + size > count)
        return 0;
    MemCopy(record, m_bytes.Ptr() + m_readOffset, size);
    m_readOffset += size;
    if (m_readOffset == count)
        Clear();
    return 1;
}

// Frees the payloads of the records from the read offset up to end. Records before the read offset
// are left alone, since their payloads went to whoever read them.
void COsMsgQueue::FreeUnread(unsigned end) {
    if (end <= m_readOffset)
        return;
    ASSERT(m_size == sizeof(OsQueuedMsg));
    for (unsigned offset = m_readOffset; offset + m_size <= end; offset += m_size) {
        OsQueuedMsg record;
        MemCopy(&record, m_bytes.Ptr() + offset, sizeof(record));
        MemFree(record.payload);
    }
}

void COsMsgQueue::Clear() {
    FreeUnread(m_bytes.Count());
    m_bytes.Truncate(0);
    m_closeOffset = -1;
    m_readOffset = 0;
    m_marks[0] = m_marks[1] = 0;
}

// Drops what has been read and what was already queued two calls ago, so an unread record outlives
// one compaction and goes at the second. The two marks hold the queue sizes seen by the last two
// calls. With nothing read and sizes of 100, 160 and 200 bytes at three calls, the third cuts 100
// bytes, and the marks become 100 and 60. The result is true when the remembered close record lay
// in the part cut off.
bool COsMsgQueue::Compact() {
    m_toggle ^= 1;
    const unsigned cut = std::max(m_marks[m_toggle], m_readOffset);
    const unsigned count = m_bytes.Count();
    m_marks[m_toggle] = count;
    if (!cut)
        return false;
    // The dropped records that nobody read still own their payloads.
    FreeUnread(cut);
    m_bytes.Move(0, cut, count - cut);
    m_bytes.Truncate(count - cut);
    // Offsets count from the start of the buffer, so each moves down by the cut; one that lay
    // inside the removed part becomes 0.
    auto lower = [cut](unsigned value) { return value > cut ? value - cut : 0; };
    m_readOffset = lower(m_readOffset);
    m_marks[0] = lower(m_marks[0]);
    m_marks[1] = lower(m_marks[1]);
    if (m_closeOffset < 0)
        return false;
    // A close record that starts at the cut is the first one kept.
    if ((unsigned)m_closeOffset >= cut) {
        m_closeOffset -= (int)cut;
        return false;
    }
    m_closeOffset = -1;
    return true;
}

// ---------------------------------------------------------------- writing

int OsInputPost(OsWindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    OsQueuedMsg queued = {window, message, wParam, lParam, nullptr};
    // The filter gets the record before it is queued, so whatever it changes there is what the
    // reader sees.
    const int answer = ImeFilterMessage(&queued);
    Queue().Write(sizeof(queued), &queued, message == WM_CLOSE);
    return answer;
}

int OsInputPostRaw(const OsQueuedMsg& queuedMsg) {
    // Queues the record without the input method filter and without marking a close, even if it
    // holds WM_CLOSE.
    Queue().Write(sizeof(queuedMsg), &queuedMsg, false);
    return 1;
}

void OsInputCompact(OsWindowHandle window) {
    // A WM_CLOSE normally destroys the window when OsInputTranslate handles it. If nobody read it
    // in time, the request is carried out here instead of being lost with the record.
    if (Queue().Compact())
        DestroyWindow(window);
}

// ---------------------------------------------------------------- reading

int OsInputPumpMessage(int* quit) {
    MSG msg;
    // Returns 0 only when no message is waiting, so a caller can loop until then. The quit flag is
    // set on WM_QUIT but never cleared, so the caller must start it at 0.
    if (!ImePeekMessage(&msg))
        return 0;
    int consumed = 0;
    const BOOL got = ImeGetMessage(&msg, &consumed);
    if (got == -1)
        return 1;
    if (msg.message == WM_QUIT) {
        *quit = 1;
        return 1;
    }
    if (!consumed) {
        // Some input methods switch the x87 unit's precision while they
        // handle a message.
        const uint16_t precision = FpuGetPrecision();
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        FpuSetPrecision(precision);
    }
    return 1;
}

int OsInputGet(OsMsg* osMsg) {
    ASSERT(osMsg);
    OsQueuedMsg queued;
    while (Queue().Read(sizeof(queued), &queued)) {
        // Translation works on a copy, so messages that give no record leave the caller's
        // structure untouched. Fields that a message kind does not set keep the values the caller
        // passed in.
        OsMsg record = *osMsg;
        if (OsInputTranslate(queued, &record)) {
            *osMsg = record;
            return 1;
        }
    }
    return 0;
}

// Returns 1 when the message filled in a record and 0 when it did not. Some messages also act at
// once, by destroying the window, changing the mouse capture or moving the cursor, so each queued
// message should be translated once and in order.
int OsInputTranslate(const OsQueuedMsg& input, OsMsg* osMsg) {
    HWND window = input.window;
    switch (input.message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;

        case WM_CHAR:
            if (!IsCharacter(input.wParam))
                return 0;
            osMsg->kind = OSMSG_CHAR;
            osMsg->value = (uint32_t)(input.wParam & 0xFFFF);
            osMsg->flag = RepeatFlag(input.lParam);
            return 1;

        case WM_APP + 3:
            if (!IsCharacter(input.wParam))
                return 0;
            osMsg->kind = OSMSG_IME_CHAR;
            osMsg->value = (uint32_t)(input.wParam & 0xFFFF);
            osMsg->flag = RepeatFlag(input.lParam);
            return 1;

        case WM_DEVICECHANGE:
            if (input.wParam != DEVICE_ARRIVAL && input.wParam != DEVICE_REMOVE_COMPLETE)
                return 0;
            osMsg->kind = OSMSG_DEVICE_CHANGE;
            osMsg->value = input.wParam == DEVICE_ARRIVAL ? 1 : 0;
            return 1;

        case WM_APP:
            osMsg->kind = OSMSG_APP0;
            return 1;

        case WM_APP + 1:
            osMsg->kind = OSMSG_APP1;
            return 1;

        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
        case WM_APP + 2:
            return ImeTranslateMessage(input, osMsg);

        case WM_APP + 4: case WM_APP + 5: case WM_APP + 6: case WM_APP + 7:
        case WM_APP + 8: case WM_APP + 9: case WM_APP + 10:
            return ImeTranslatePosted(input, osMsg);

        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            // A negative code means the key is left to the system or the input method.
            const int code = TranslateKey(input);
            if (code < 0)
                return 0;
            switch (input.message) {
                case WM_KEYDOWN:
                case WM_SYSKEYDOWN:
                    osMsg->kind = OSMSG_KEY_DOWN;
                    break;
                case WM_KEYUP:
                case WM_SYSKEYUP:
                    osMsg->kind = OSMSG_KEY_UP;
                    break;
                default:
                    ASSERT_TEXT(false, "No valid case for switch variable 'input.message'");
            }
            osMsg->value = (uint32_t)code;
            osMsg->flag = RepeatFlag(input.lParam);
            return 1;
        }

        case WM_KILLFOCUS:
            ImeFocusLost(window);
            osMsg->kind = OSMSG_KILL_FOCUS;
            return 1;

        case WM_SETFOCUS:
            ImeFocusGained(window);
            osMsg->kind = OSMSG_SET_FOCUS;
            return 1;

        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
        case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: {
            const int button = MouseButton(input);
            // Captured on the first button only, so a drag that leaves the window still delivers
            // its moves and releases. The capture lasts until the last held button is up.
            if (!s_input.heldButtons)
                SetCapture(window);
            s_input.heldButtons |= 1u << button;
            osMsg->kind = OSMSG_MOUSE_DOWN;
            osMsg->x = LowWord(input.lParam);
            osMsg->y = HighWord(input.lParam);
            osMsg->value = (uint32_t)button;
            osMsg->flag = (input.message == WM_LBUTTONDBLCLK || input.message == WM_MBUTTONDBLCLK ||
                           input.message == WM_RBUTTONDBLCLK || input.message == WM_XBUTTONDBLCLK)
                              ? 1 : 0;
            return 1;
        }

        case WM_LBUTTONUP: case WM_MBUTTONUP: case WM_RBUTTONUP: case WM_XBUTTONUP: {
            const int button = MouseButton(input);
            s_input.heldButtons &= ~(1u << button);
            // Releasing the capture sends WM_CAPTURECHANGED, which finds the
            // mask already empty and gives no record.
            if (!s_input.heldButtons)
                ReleaseCapture();
            osMsg->kind = OSMSG_MOUSE_UP;
            osMsg->x = LowWord(input.lParam);
            osMsg->y = HighWord(input.lParam);
            osMsg->value = (uint32_t)button;
            osMsg->flag = 0;
            return 1;
        }

        case WM_CAPTURECHANGED:
            // With buttons still held, the capture was taken away from outside. One record then
            // stands for all of them, and the mask is emptied so that the next press captures
            // again.
            if (!s_input.heldButtons)
                return 0;
            s_input.heldButtons = 0;
            osMsg->kind = OSMSG_CAPTURE_LOST;
            return 1;

        case WM_MOUSELEAVE:
            // Windows ends the tracking when it sends this message, so the next mouse move has to
            // ask for it again.
            s_input.trackingLeave = false;
            // Clears the whole record, unlike the other cases, which keep the fields they do not
            // set.
            MemZero(osMsg, sizeof(*osMsg));
            osMsg->kind = OSMSG_MOUSE_LEAVE;
            return 1;

        case WM_MOUSEMOVE: {
            if (!s_input.trackingLeave) {
                TRACKMOUSEEVENT track = {};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window;
                // If the request fails the flag stays false, and the next move tries again.
                s_input.trackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            POINT point = {LowWord(input.lParam), HighWord(input.lParam)};
            // In relative mode x and y are the distance from the point the cursor was last put at.
            // With the basis at 400, 300, a move to screen position 407, 298 gives 7 and -2. The
            // cursor is then put back, so it does not run into the edge of the screen.
            if (s_input.relative) {
                if (!ClientToScreen(window, &point))
                    return 0;
                osMsg->kind = OSMSG_MOUSE_MOVE;
                osMsg->x = point.x - s_input.basis.x;
                osMsg->y = point.y - s_input.basis.y;
                OsInputCenterCursor(&s_input.basis);
                return 1;
            }
            osMsg->kind = OSMSG_MOUSE_MOVE;
            osMsg->x = point.x;
            osMsg->y = point.y;
            return 1;
        }

        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike the button and move messages, so
            // they are converted to match.
            POINT point = {LowWord(input.lParam), HighWord(input.lParam)};
            if (!ScreenToClient(window, &point))
                return 0;
            osMsg->kind = OSMSG_MOUSE_WHEEL;
            osMsg->x = point.x;
            osMsg->y = point.y;
            // The wheel distance is signed: one notch towards the user is -120, stored as
            // 0xFFFFFF88, and the reader must cast the value back to a signed number.
            osMsg->value = (uint32_t)(int32_t)(int16_t)((input.wParam >> 16) & 0xFFFF);
            return 1;
        }

        case WM_MOVE:
            osMsg->kind = OSMSG_MOVE;
            osMsg->x = LowWord(input.lParam);
            osMsg->y = HighWord(input.lParam);
            return 1;

        case WM_ACTIVATEAPP:
            osMsg->kind = OSMSG_ACTIVATE_APP;
            osMsg->value = (uint32_t)input.wParam;
            return 1;

        case WM_ACTIVATE:
            osMsg->kind = OSMSG_ACTIVATE;
            // The low word is 1 or 2 depending on how the window was activated, and both count as
            // active. The high word, which tells of a minimised window, is ignored.
            osMsg->value = (input.wParam & 0xFFFF) ? 1 : 0;
            return 1;

        case WM_SIZE:
            osMsg->kind = OSMSG_SIZE;
            osMsg->x = LowWord(input.lParam);
            osMsg->y = HighWord(input.lParam);
            return 1;

        case WM_TIMER:
            osMsg->kind = OSMSG_TIMER;
            return 1;

        default:
            return 0;
    }
}

// ---------------------------------------------------------------- keys

void OsInputInitKeyTables() {
    // Repeated calls cost only this test, so each user of the tables can call it first without
    // relying on the start-up order.
    if (s_keyTablesBuilt)
        return;
    MemCopy(s_byVKey, s_keyRows, sizeof(s_keyRows));
    MemCopy(s_byCode, s_keyRows, sizeof(s_keyRows));
    std::stable_sort(s_byVKey, s_byVKey + KEY_ROWS,
                     [](const OsKeyRow& a, const OsKeyRow& b) { return a.vKey < b.vKey; });
    // The sort must be stable, since several rows share a code. OsKeyCodeToChar takes the first of
    // them, so VK_DECIMAL, listed before VK_DELETE, stands for OS_KEY_NUMPAD_DECIMAL.
    std::stable_sort(s_byCode, s_byCode + KEY_ROWS,
                     [](const OsKeyRow& a, const OsKeyRow& b) { return a.code < b.code; });
    s_keyTablesBuilt = true;
}

int OsKeyIsDownAsync(uint32_t key) {
    int vKey = 0;
    switch (key) {
        case OS_KEY_ALT: vKey = VK_MENU; break;
        case OS_KEY_CTRL: vKey = VK_CONTROL; break;
        case OS_KEY_SHIFT: vKey = VK_SHIFT; break;
        case OS_KEY_SPACE: vKey = VK_SPACE; break;
        case OS_KEY_RIGHT: vKey = VK_RIGHT; break;
        default: ASSERT_TEXT(false, "No valid case for switch variable 'key'");
    }
    // The top bit is the state at the moment of the call, whatever messages are still waiting. The
    // other bits are masked off.
    return (GetAsyncKeyState(vKey) & 0x8000) ? 1 : 0;
}

int OsKeyIsDown(uint32_t key) {
    switch (key) {
        case OS_KEY_SHIFT:
            // GetKeyState follows the messages this thread has taken from its queue, so the answer
            // fits the message being handled, unlike OsKeyIsDownAsync.
            return (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'key'");
            return 0;
    }
}

int OsKeyIsToggled(uint32_t key) {
    switch (key) {
        case OS_KEY_CAPS_LOCK:
            // The low bit is the toggle state; the high bit would tell whether the key is held.
            return GetKeyState(VK_CAPITAL) & 1;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'key'");
            return 0;
    }
}

// Gives the character that the current layout prints on the key at this place, or 0 for a code
// without a row. The row's virtual key becomes a scan code through the US layout, then a virtual
// key of the current layout. On a French keyboard the code for Q gives A, since that key sits
// where the US layout has Q.
unsigned OsKeyCodeToChar(uint32_t code) {
    OsInputInitKeyTables();
    const OsKeyRow* begin = s_byCode;
    const OsKeyRow* end = s_byCode + KEY_ROWS;
    const OsKeyRow* row = std::lower_bound(
        begin, end, code, [](const OsKeyRow& r, uint32_t c) { return r.code < c; });
    if (row == end || row->code != code)
        return 0;
    const UINT scan = MapVirtualKeyExA(row->vKey & ~VK_EXTENDED, MAPVK_VK_TO_VSC, UsLayout());
    const HKL current = GetKeyboardLayout(0);
    const UINT vKey = MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, current);
    // The mask removes the high bit that marks a dead key and leaves its plain character.
    return MapVirtualKeyExW(vKey, MAPVK_VK_TO_CHAR, current) & 0xFFFF;
}

// ---------------------------------------------------------------- cursor

int OsInputLockCursor() {
    // A second call must not save the cursor position again, or the centre point would replace the
    // place to return to.
    if (s_input.relative)
        return 1;
    if (!GetCursorPos(&s_input.savedCursor) || !OsInputCenterCursor(&s_input.basis))
        return 0;
    // Reached only when both calls above worked. ShowCursor counts, so each hide here is matched
    // by one show in OsInputUnlockCursor.
    ShowCursor(FALSE);
    s_input.relative = true;
    return 1;
}

// The centre is taken from the window with the keyboard focus. Without one it returns 0 and leaves
// the basis as it was. The same point is stored and given to SetCursorPos, so later moves are
// measured from where the cursor was put.
int OsInputCenterCursor(OsPoint* basis) {
    RECT client;
    if (!GetClientRect(GetFocus(), &client))
        return 0;
    ASSERT(basis);
    basis->x = (client.left + client.right) / 2;
    basis->y = (client.top + client.bottom) / 2;
    SetCursorPos(basis->x, basis->y);
    return 1;
}

void OsInputUnlockCursor() {
    if (!s_input.relative)
        return;
    SetCursorPos(s_input.savedCursor.x, s_input.savedCursor.y);
    s_input.relative = false;
    ShowCursor(TRUE);
}

// ---------------------------------------------------------------- locale

int OsLanguageFromLcid(uint32_t lcid) {
    // The low 10 bits hold the primary language and the next 6 the sublanguage. 0x0804 splits into
    // 4 and 2 and gives 7, while 0x0404 splits into 4 and 1 and gives 6. Languages not listed give
    // 0.
    const unsigned primary = lcid & 0x3FF;
    const unsigned sub = (lcid >> 10) & 0x3F;
    switch (primary) {
        case 3: case 10: case 45: case 86:
            return 5;
        case 4:
            if (sub == 1 || sub == 3 || sub == 5)
                return 6;
            if (sub == 2 || sub == 4)
                return 7;
            return 0;
        case 7: return 3;
        case 12: return 2;
        case 16: return 4;
        case 17: return 8;
        case 18: return 1;
        case 21: return 9;
        case 25: return 10;
        default: return 0;
    }
}

int OsCodePageClassFrom(uint32_t codePage) {
    switch (codePage) {
        case 1252: return 1;
        case 949: return 2;
        case 950: return 3;
        case 936: return 4;
        case 932: return 5;
        case 1250: return 6;
        case 1251: return 7;
        default: return 0;
    }
}

int OsTerritoryFromCountryText(const char* text) {
    // The text is a decimal country code: "82" gives 1, "1" and "2" give 0, and other numbers give
    // -1.
    const int country = StrToIntA(text, nullptr, 10);
    if (country == 1 || country == 2)
        return 0;
    if (country == 82)
        return 1;
    return -1;
}

namespace {
// While set, it replaces the system's answer for language and code page class; the territory does
// not consult it. Only the pointer is kept, so the structure must stay valid until it is replaced
// or set to null.
const OsInputTestHooks* s_osInputTestHooks;
}  // namespace

int OsGetDefaultLanguage() {
    if (s_osInputTestHooks)
        return s_osInputTestHooks->language;
    return OsLanguageFromLcid(GetUserDefaultLCID());
}

int OsGetCodePageClass() {
    if (s_osInputTestHooks)
        return s_osInputTestHooks->codePageClass;
    return OsCodePageClassFrom(GetACP());
}

void OsInputSetTestHooks(const OsInputTestHooks* hooks) {
    s_osInputTestHooks = hooks;
}

int OsGetDefaultTerritory() {
    char text[16] = {};
    // Failure gives -1, the same answer as a country that is not listed.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCOUNTRY, text, sizeof(text)))
        return -1;
    text[sizeof(text) - 1] = 0;
    return OsTerritoryFromCountryText(text);
}

// ---------------------------------------------------------------- IME forwarders

void OsImeCandidatePageDown() {
    ImePageDown();
}

void OsImeCandidatePageUp() {
    ImePageUp();
}

void OsImeSetEditText(const wchar_t* text, unsigned count) {
    ImeSetEditText(text, count);
}

void OsImeSetTextRect(int left, int top, int right, int bottom) {
    ImeSetTextRect(left, top, right, bottom);
}

void OsImeSetSelection(int caret, int selectionStart, int selectionEnd) {
    ImeSetSelection(caret, selectionStart, selectionEnd);
}

// ---------------------------------------------------------------- test seams

COsMsgQueue& OsInputQueueForTest() {
    return Queue();
}

void OsInputResetForTest() {
    s_input.heldButtons = 0;
    s_input.trackingLeave = false;
    s_input.relative = false;
    // Also frees the payloads of records nobody has read. The loaded layout and the key tables are
    // kept.
    Queue().Clear();
}

uint32_t OsInputHeldButtonsForTest() {
    return s_input.heldButtons;
}

const OsKeyRow* OsInputKeysByVKeyForTest(unsigned* count) {
    OsInputInitKeyTables();
    *count = KEY_ROWS;
    return s_byVKey;
}

const OsKeyRow* OsInputKeysByCodeForTest(unsigned* count) {
    OsInputInitKeyTables();
    *count = KEY_ROWS;
    return s_byCode;
}
