// Keyboard and mouse translation: the seam between the window procedures of
// the program's windows and the event layer.
//
// Window procedures hand every window message to OsInputPost, which keeps it
// on the raw input queue. Once per tick the event layer pumps the thread's
// message queue (OsInputPumpMessage) and drains the raw queue (OsInputGet);
// each raw message that matters becomes one OsMsg. Keys are named by a
// layout-independent key code (OsKey), read from the key's scan code as the
// US English layout would, so a key keeps its code on every national layout.
//
// Threads: the raw queue, the held-button mask and the relative mouse mode
// belong to the one thread that owns the game window; nothing here locks.
#pragma once

#include <cstdint>

// The system's window handle type, declared without the system headers.
struct HWND__;
using OsWindowHandle = HWND__*;

// OS input record kinds.
enum OsMsgKind : uint32_t {
    OSMSG_CHAR                = 0,   // value = UTF-16 unit, flag = 0x4000 on repeat
    OSMSG_DEVICE_CHANGE       = 1,   // value = 1 arrival, 0 removal
    OSMSG_APP0                = 2,   // WM_APP
    OSMSG_APP1                = 3,   // WM_APP + 1
    OSMSG_IME_CANDIDATE       = 4,   // kinds 4 to 12 other than 7: the IME layer's
    OSMSG_IME_CANDIDATE_OPEN  = 5,
    OSMSG_IME_CANDIDATE_CLOSE = 6,
    OSMSG_IME_CHAR            = 7,   // IME result character, as OSMSG_CHAR
    OSMSG_IME_STATE           = 8,
    OSMSG_IME_READING         = 9,
    OSMSG_IME_10              = 10,
    OSMSG_IME_11              = 11,
    OSMSG_IME_COMPOSITION     = 12,
    OSMSG_KEY_DOWN            = 13,  // value = key code, flag = 0x4000 on repeat
    OSMSG_KEY_UP              = 14,
    OSMSG_KILL_FOCUS          = 15,
    OSMSG_MOUSE_DOWN          = 16,  // x, y; value = button; flag = 1 double click
    OSMSG_MOUSE_LEAVE         = 17,  // whole record zeroed
    OSMSG_MOUSE_MOVE          = 18,  // x, y (relative mode: movement)
    OSMSG_MOUSE_UP            = 19,  // x, y; value = button
    OSMSG_CAPTURE_LOST        = 20,  // capture lost while a button was held
    OSMSG_MOUSE_WHEEL         = 21,  // x, y client; value = signed delta
    OSMSG_MOVE                = 22,  // x, y
    OSMSG_ACTIVATE_APP        = 23,  // value = wParam
    OSMSG_ACTIVATE            = 24,  // value = 1 active, 0 inactive
    OSMSG_SET_FOCUS           = 25,
    OSMSG_SIZE                = 26,  // x, y = client width, height
    OSMSG_TIMER               = 27,
};

// The repeat flag of key and character records (lParam bit 30).
constexpr uint32_t OSMSG_FLAG_REPEAT = 0x4000;

// Mouse buttons: value of kinds 16 and 19; bit n of the held mask.
enum OsMouseButton : uint32_t {
    OS_BUTTON_LEFT   = 0,
    OS_BUTTON_MIDDLE = 1,
    OS_BUTTON_RIGHT  = 2,
    OS_BUTTON_X1     = 3,
    OS_BUTTON_X2     = 4,
};

// One OS input record. The translator writes only the fields its kind names;
// the others keep what the caller's record held. payload (kinds 4, 5, 9 and
// 12) is a block built by the IME layer that the reader frees with MemFree.
struct OsMsg {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t flag;
    void* payload;
};

// Layout-independent key codes 0 to 116. Codes 44-47, 58-64 and 107-111 name
// no key; OS_KEY_OTHER stands for any key the table does not know.
enum OsKey : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_APOSTROPHE = 3,
    OS_KEY_BACKSLASH = 4,
    OS_KEY_CAPS_LOCK = 5,
    OS_KEY_COMMA = 6,
    OS_KEY_MINUS = 7,
    OS_KEY_EQUALS = 8,
    OS_KEY_ESCAPE = 9,
    OS_KEY_LEFT_BRACKET = 10,
    OS_KEY_NUM_LOCK = 11,
    OS_KEY_PERIOD = 12,
    OS_KEY_RIGHT_BRACKET = 13,
    OS_KEY_SEMICOLON = 14,
    OS_KEY_SLASH = 15,
    OS_KEY_PRINT_SCREEN = 16,
    OS_KEY_GRAVE = 17,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_DELETE = 19,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_TAB = 22,
    OS_KEY_END = 23,
    OS_KEY_HOME = 24,
    OS_KEY_INSERT = 25,
    OS_KEY_PAGE_DOWN = 26,
    OS_KEY_PAGE_UP = 27,
    OS_KEY_DOWN = 28,
    OS_KEY_LEFT = 29,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32,    // to OS_KEY_F1 + 11 = F12
    OS_KEY_F4 = 35,
    OS_KEY_F12 = 43,
    OS_KEY_0 = 48,     // to OS_KEY_0 + 9
    OS_KEY_A = 65,     // to OS_KEY_A + 25 = Z
    OS_KEY_NUMPAD_ADD = 91,
    OS_KEY_NUMPAD_DECIMAL = 92,
    OS_KEY_NUMPAD_DIVIDE = 93,
    OS_KEY_NUMPAD_MULTIPLY = 94,
    OS_KEY_NUMPAD_0 = 95,  // to OS_KEY_NUMPAD_0 + 9
    OS_KEY_NUMPAD_ENTER = 105,
    OS_KEY_NUMPAD_SUBTRACT = 106,
    OS_KEY_KANA = 112,
    OS_KEY_KANJI = 113,
    OS_KEY_RIGHT_ALT = 114,
    OS_KEY_RIGHT_CTRL = 115,
    OS_KEY_OTHER = 116,
    OS_KEY_CODES = 117,
};

// One window message as the raw queue keeps it: five word-sized fields.
// payload is null for messages that come from a window procedure.
struct OsQueuedMsg {
    OsWindowHandle window;
    uintptr_t message;
    uintptr_t wParam;
    intptr_t lParam;
    void* payload;
};
static_assert(sizeof(OsQueuedMsg) == 5 * sizeof(void*), "five words");

// ---- Writing side: window procedures of the owning thread.

// Queues a window message after the IME layer's filter has seen it; a
// WM_CLOSE becomes the queue's close record. Returns the filter's answer:
// non-zero means the window procedure must return 0 at once.
int OsInputPost(OsWindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Queues a record built by the IME layer as it stands, without filtering.
// Returns 1.
int OsInputPostRaw(const OsQueuedMsg& queuedMsg);

// Called by the graphics back end once per presented frame with its window:
// drops what was queued before the previous compaction and is still unread,
// so an unread queue holds at most the messages of the last two frames. When
// the queued WM_CLOSE is dropped, `window` is destroyed.
void OsInputCompact(OsWindowHandle window);

// ---- Reading side: the event layer, once per tick, on the owning thread.

// 0 when no message waits; else takes one, sets *quit when it was WM_QUIT
// and, unless the IME layer consumed it, translates and dispatches it;
// returns 1.
int OsInputPumpMessage(int* quit);

// Reads raw records until one yields an OS input record (1), or the queue is
// exhausted (0, *osMsg untouched). osMsg must not be null.
int OsInputGet(OsMsg* osMsg);

// Translates one window message into *osMsg; 1 when a record was written.
// Also used directly by the native windows for their own messages.
int OsInputTranslate(const OsQueuedMsg& input, OsMsg* osMsg);

// ---- Keys, cursor.

// Asynchronous key state; only OS_KEY_ALT, OS_KEY_CTRL, OS_KEY_SHIFT,
// OS_KEY_SPACE and OS_KEY_RIGHT. Other codes are fatal.
int OsKeyIsDownAsync(uint32_t key);
// Message-synchronised key state; only OS_KEY_SHIFT.
int OsKeyIsDown(uint32_t key);
// The toggle state; only OS_KEY_CAPS_LOCK.
int OsKeyIsToggled(uint32_t key);
// The character the key produces on the user's current layout; 0 for a code
// that names no key.
unsigned OsKeyCodeToChar(uint32_t code);

// Builds the two sorted key tables; run once from the start-up initialisers
// (the tables also build themselves on first use).
void OsInputInitKeyTables();

// Relative mouse mode: while on, the cursor is hidden, kept at the centre of
// the focus window, and mouse-move records carry the movement since the last
// centring. Lock returns 0 (and stays off) when the cursor cannot be placed.
int OsInputLockCursor();
void OsInputUnlockCursor();

struct OsPoint {
    int32_t x;
    int32_t y;
};
// Stores the centre of the focus window's client rectangle (client
// coordinates) in *basis and places the cursor at that point taken as a
// screen position, which is the window's centre for a full-screen window.
// Relative mouse-move records are measured from the same point. 0 when there
// is no focus window or client rectangle; basis must not be null.
int OsInputCenterCursor(OsPoint* basis);

// ---- Locale.

// 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6
// Traditional Chinese, 7 Simplified Chinese, 8 Japanese, 9 Polish, 10 Russian.
int OsGetDefaultLanguage();
// 1 for ANSI code page 1252, 2 for 949, 3 for 950, 4 for 936, 5 for 932, 6
// for 1250, 7 for 1251, else 0.
int OsGetCodePageClass();
// 0 for country codes 1 and 2, 1 for 82, else -1.
int OsGetDefaultTerritory();

// ---- Forwarders from the edit and candidate controls to the IME layer.
void OsImeCandidatePageDown();
void OsImeCandidatePageUp();
void OsImeSetEditText(const wchar_t* text, unsigned count);
void OsImeSetTextRect(int left, int top, int right, int bottom);
void OsImeSetSelection(int caret, int selectionStart, int selectionEnd);

// ---- Input method payloads (kinds 4, 5, 9 and 12) and life cycle.
//
// The blocks below are built by the IME layer on the thread that owns the
// game window and freed by the reader of the record with MemFree.

// The language of the current input method, the flag of kind-8 records.
enum ImeLang : uint32_t {
    IME_LANG_NONE = 0,  // any other language, or Chinese of another sublanguage
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,   // Traditional Chinese
    IME_LANG_CHS = 3,   // Simplified Chinese
    IME_LANG_JPN = 4,
};

// Kind 12: the whole edit text with the composition in it. One allocated
// block: this header, then textBytes of UTF-16 text (its terminating 0
// included), then runBytes of ImeAttrRun.
struct ImeCompositionInfo {
    uint32_t start;       // composition start (while composing) or selection start
    uint32_t end;         // composition end or selection end
    uint32_t caret;
    uint32_t composing;   // 1 while a composition is open
    uint32_t blockCaret;  // 1 when the composing character shows as a block
    uint32_t runCount;
    uint32_t textBytes;   // 2 x characters, the terminating 0 included
    uint32_t runBytes;    // 12 x runCount
};
static_assert(sizeof(ImeCompositionInfo) == 32, "eight u32");

// Attribute values of composition runs.
enum ImeAttr : uint32_t {
    IME_ATTR_INPUT = 0,
    IME_ATTR_TARGET_CONVERTED = 1,
    IME_ATTR_CONVERTED = 2,
    IME_ATTR_TARGET_NOTCONVERTED = 3,
    IME_ATTR_INPUT_ERROR = 4,
    IME_ATTR_FIXEDCONVERTED = 5,
    IME_ATTR_OTHER = 6,
};

// One attribute run of a composition; positions in the edit text.
struct ImeAttrRun {
    uint32_t start;
    uint32_t end;
    uint32_t attr;  // ImeAttr
};
static_assert(sizeof(ImeAttrRun) == 12, "three u32");

// Candidates of one page: at most 10 strings of at most 255 characters and
// their terminators.
constexpr unsigned IME_CANDIDATE_PAGE_MAX = 10;
constexpr unsigned IME_CANDIDATE_CHARS_MAX = 255;

// Kinds 4 and 5: a zeroed block of 5152 bytes.
struct ImeCandidateInfo {
    uint32_t listStyle;    // 1: the control draws a numbered vertical list
    uint32_t count;        // total number of candidates
    uint32_t labelFlag;    // 0: the candidates carry no number labels
    uint32_t selection;    // selected candidate, 0xFFFFFFFF when none is given
    uint32_t pageStart;    // first candidate of the page
    uint32_t pageSize;
    uint32_t curPageSize;  // candidates copied into strings
    uint32_t stringBytes;
    // The page's candidates, each a 0-terminated UTF-16 string.
    wchar_t strings[IME_CANDIDATE_PAGE_MAX * (IME_CANDIDATE_CHARS_MAX + 1)];
};
static_assert(sizeof(ImeCandidateInfo) == 5152, "candidate block");

// Kind 9: one allocated block: this header, then readingBytes of entries
// {u16 character, u16 0}.
struct ImeReadingInfo {
    uint32_t horizontal;    // 1 when the reading window is laid out horizontally
    uint32_t count;         // reading characters
    uint32_t errorIndex;    // first character at or after the error, 0xFFFFFFFF for none
    uint32_t readingBytes;  // 4 x count
};
static_assert(sizeof(ImeReadingInfo) == 16, "four u32");

// Start-up, before the game window exists: starts the Text Services
// Framework where the system has it, else loads IMM32 (by name; without it
// input arrives as plain characters).
void ImeInit();
// After the game window is created; the IME stays disabled until ImeEnable.
void ImeAttachWindow(OsWindowHandle window);
// When the game window is destroyed: gives the window its own input context
// back, stops the framework and frees IMM32.
void ImeShutdown();
// Told by the graphics back end at each device reset.
void ImeSetFullscreen(int fullscreen);

// The IME commands of the edit and candidate controls, run by the graphics
// back end on the thread that owns the game window.
void ImeDisable(OsWindowHandle window);
void ImeEnable(OsWindowHandle window);
void ImeCandidateClose(uint32_t index);
void ImeCandidateSelect(uint32_t list, uint32_t candidate);
void ImeCandidateSelectPage(uint32_t list, uint32_t candidate);
void ImeCompositionCancel();
void ImeCompositionComplete();
