// Frames: the retained tree of UI elements that every window of the game is
// built from.
//
// A frame is a record owned by the frame system; everything outside it names
// a frame only by its frame id (0 is no frame, the root frame is id 1). A
// frame has no behaviour of its own: it carries a stack of frame procedures
// (classes), base class first, and everything that happens to it arrives as a
// message to that stack. A procedure passes what it does not handle to
// FrameDefProc, which hands the message to the class below.
//
// Every function here runs on the game thread only; nothing locks. Misuse by
// a caller (a null id where a frame is required, a dead id where a live one
// is required, a code out of range) is a fatal assertion.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

// ---------------------------------------------------------------------------
// Messages.

// The header every procedure receives first.
struct FrameMsgHdr {
    uint32_t frameId;     // the frame; 0 for the class messages 4, 5 and 6
    uint32_t msgId;
    void** param;         // the called class's instance slot (its own data)
    uint32_t styles;      // the frame's styles word
    uint32_t classFlags;  // the called class's flags word
    uint32_t reserved;    // the called class's index (0 for messages 9 and 11)
};

// A frame procedure: returns what it computed, or FrameDefProc(hdr, param, out).
using FrameProc = int (*)(const FrameMsgHdr* hdr, void* param, void* out);

// Bit 31 of a class's flags: the class receives sent messages. The frame
// system sets and clears it; the other bits belong to the class.
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000u;

enum FrameMsgId : uint32_t {
    FRAME_MSG_LAYER_RECT = 1,
    FRAME_MSG_ACTIVATE = 2,            // param: 1 activated, 0 deactivated
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_INFO = 4,          // param: FrameMsgClassInfo
    FRAME_MSG_CLASS_REGISTER = 5,      // first use of a procedure
    FRAME_MSG_CLASS_UNREGISTER = 6,    // the last frame of the program is freed
    FRAME_MSG_QUERY_CLOSE = 7,         // out: int veto
    FRAME_MSG_PAINT = 8,
    FRAME_MSG_CREATE = 9,              // param: address of the class's create parameter
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_GET_INSETS = 19,
    FRAME_MSG_HIT_TEST_CLIENT = 20,
    FRAME_MSG_HIT_TEST_FRAME = 21,
    FRAME_MSG_IME_CANDIDATE_CHANGE = 22,
    FRAME_MSG_IME_CANDIDATE_CLOSE = 23,
    FRAME_MSG_IME_CANDIDATE_OPEN = 24,
    FRAME_MSG_IME_STATE = 25,
    FRAME_MSG_IME_READING_CLOSE = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_SELECTION = 28,
    FRAME_MSG_IME_COMPOSITION = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_HOVER = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG_TARGET = 39,
    FRAME_MSG_DRAG_QUERY = 40,
    FRAME_MSG_NONCLIENT = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_MOTION = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_NOTIFY = 46,             // to the parent; param: FrameMsgNotify
    FRAME_MSG_NOTIFY_SELF = 47,        // to the notifier first; param: FrameMsgNotify, out: int handled
    FRAME_MSG_PLACED = 48,
    FRAME_MSG_RENDER = 49,
    FRAME_MSG_SHOW = 50,
    FRAME_MSG_LAYOUT = 51,
    FRAME_MSG_MEASURE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT = 54,
    FRAME_MSG_TIMER = 55,              // param: FrameMsgTimer
    FRAME_MSG_MOVE_START = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_SIZE_START = 58,
    FRAME_MSG_SIZE_END = 59,
    // Broadcasts: reach only frames registered with FrameRegisterBroadcast.
    FRAME_MSG_UPDATE = 60,             // param: FrameMsgUpdate
    FRAME_MSG_TICK = 61,               // param: FrameMsgTick
    FRAME_MSG_IME_LANGUAGE = 62,
    FRAME_MSG_KEY_REMAP = 63,
    FRAME_MSG_LANGUAGE = 64,
    FRAME_MSG_MOUSE_FOCUS = 65,
    FRAME_MSG_EVENT_MESSAGE = 66,
    FRAME_MSG_PRE_RENDER = 67,
    FRAME_MSG_POST_RENDER = 68,
    FRAME_MSG_SCREEN_SIZE = 69,
    // The classes' own codes start here; the game's UI broadcasts are
    // 0x10000000 + n.
    FRAME_MSG_EX = 70,
};

enum FrameNotifyId : uint32_t {
    FRAME_NOTIFY_CLOSE = 1,       // out: int veto
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_EX = 6,          // the classes' own notifications start here
};

// Parameter of FRAME_MSG_CLASS_INFO, sent to each class while the class
// stack is built. A class names its base class through baseProc.
struct FrameMsgClassInfo {
    uint32_t parentFrameId;   // 0 when none
    uint32_t* styles;         // the new frame's styles word; the class may change it
    void* createParam;        // this class's create parameter
    FrameProc* baseProc;      // out: the base class, preset null (none)
    uint32_t* baseFlags;      // out: the base class's flags, preset 0
    void** baseCreateParam;   // out: the base class's create parameter, preset createParam
};

// Parameter of FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_SELF.
struct FrameMsgNotify {
    uint32_t frameId;    // the notifying frame
    uint32_t childCode;  // its child code
    uint32_t notifyId;
    void* param;
    void* out;           // the parent answers or vetoes through it
    int handled;         // set by the notifier's own classes to keep it from the parent
};

// Parameter of FRAME_MSG_TIMER.
struct FrameMsgTimer {
    uint32_t code;
    float seconds;  // the timer's elapsed time when it expired (at least its delay)
};

// Parameter of FRAME_MSG_TICK.
struct FrameMsgTick {
    float step;     // smoothed seconds
    float elapsed;  // raw seconds of the tick
};

// Parameter of FRAME_MSG_UPDATE.
struct FrameMsgUpdate {
    float step;
    float elapsed;
    uint32_t* updateResult;  // the update event's result words
};

// ---------------------------------------------------------------------------
// State and styles.

enum : uint32_t {
    FRAME_STATE_CLIP = 0x1,
    FRAME_STATE_CLIPPED_OUT = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_FOCUS = 0x20,
    FRAME_STATE_HOVER = 0x40,
    FRAME_STATE_DRAG_TARGET = 0x80,
    FRAME_STATE_TEXT = 0x100,
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_OPACITY_NOTIFY = 0x400,
    FRAME_STATE_LAID_OUT = 0x800,
    FRAME_STATE_NO_RENDER_MSG = 0x1000,
    FRAME_STATE_LAYOUT_PENDING = 0x2000,
    FRAME_STATE_HIDE_WITH_UI = 0x4000,
    FRAME_STATE_MOVING = 0x8000,
    FRAME_STATE_SIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,

    FRAME_STATE_INITIAL = 0x4100,
    // A frame is visible when neither it nor an ancestor has one of these.
    FRAME_STATE_HIDING_MASK = FRAME_STATE_CLIPPED_OUT | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT,
};

// Styles given at creation. Bits 0x4 and 0x800 and up belong to the classes.
enum : uint32_t {
    FRAME_STYLE_HIDDEN = 0x1,
    FRAME_STYLE_DISABLED = 0x2,
    FRAME_STYLE_EPHEMERAL = 0x8,
    FRAME_STYLE_DIM_SCREEN = 0x10,
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_VIEWPORT = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_PARENT_LAYOUT = 0x100,
    FRAME_STYLE_PARENT_SIZE = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
};

// ---------------------------------------------------------------------------
// Content.

enum : uint32_t {
    FRAME_CONTENT_LAYERS = 10,
    FRAME_CARET_LAYER = 7,
};

// ---------------------------------------------------------------------------
// Creation and destruction.

// Makes a frame under parentFrameId (0: the root) and returns its id. The
// class stack is built from frameProc down through the base classes each
// class names; name (or null) keys the frame by name under its parent.
// Messages in order: 5 to procedures new to the program, 4 to each class,
// 9 to each class base first, notification 2 to the parent, 10 to the frame.
// Never fails short of an assertion.
uint32_t FrameCreate(uint32_t parentFrameId, uint32_t styles, uint32_t childCode,
                     FrameProc frameProc, void* createParam, const wchar_t* name);

// Destroys the frame and all its descendants (last child first). 0 is
// fatal ("frameId"); an id that is no longer valid is ignored. The id stays
// unusable until the next tick with a positive time step.
void FrameDestroy(uint32_t frameId);

// Destroys every child of the frame (last first); the frame stays.
void FrameDestroyChildren(uint32_t frameId);

// Asks the frame (FRAME_MSG_QUERY_CLOSE) and then its parent
// (FRAME_NOTIFY_CLOSE), and destroys the frame unless one of them vetoed.
void FrameClose(uint32_t frameId);

bool FrameIsValid(uint32_t frameId);
void FrameAssertValid(uint32_t frameId);
bool FrameIsDestroying(uint32_t frameId);

// ---------------------------------------------------------------------------
// Messages, notifications and broadcasts.

// Default processing: hands the message to the next class below the caller.
// Creation and destruction (9, 11) and messages of no frame end here with 0.
int FrameDefProc(const FrameMsgHdr* hdr, void* param, void* out);

// Sends msgId (FRAME_MSG_EX or above) to the frame's top dispatchable class
// and returns its result; 0 when the frame has none.
int FrameSendMessage(uint32_t frameId, uint32_t msgId, void* param, void* out);

// Notification from a frame to its parent: the frame's own classes see it
// first (FRAME_MSG_NOTIFY_SELF) and may keep it back; then the parent gets
// FRAME_MSG_NOTIFY. notifyId is FRAME_NOTIFY_EX or above.
void FrameNotifyParent(uint32_t childId, uint32_t notifyId, void* param, void* out);

// Registers the frame for broadcasts of msgId (once; a second registration
// does nothing) or removes that registration. A destroyed frame's
// registrations go with it.
void FrameRegisterBroadcast(uint32_t frameId, uint32_t msgId);
void FrameUnregisterBroadcast(uint32_t frameId, uint32_t msgId);

// Sends msgId (FRAME_MSG_EX or above) to every frame registered for it, in
// registration order. Frames registered during the broadcast do not get it;
// frames unregistered or destroyed before their turn are skipped.
void FrameBroadcastMessage(uint32_t msgId, void* param, void* out);

// Pushes a new top class and returns its index (it receives FRAME_MSG_CREATE
// with a create parameter of 0).
uint32_t FrameSubclass(uint32_t frameId, FrameProc subclassFrameProc, uint32_t classFlags);

// Replaces the class at index (which must hold no instance data): the old
// class gets FRAME_MSG_DESTROY, the new one FRAME_MSG_CREATE, whose result
// is returned (0 for a null procedure).
int FrameSetSubclass(uint32_t frameId, uint32_t index, FrameProc frameProc, uint32_t classFlags);

// Removes the top class (index must be the top index) without a message.
void FrameUnsubclass(uint32_t frameId, uint32_t index);

// Every class of the frame with that procedure gets
// flags = set | (flags & ~clear). Neither mask may hold the dispatchable bit.
void FrameSetClassFlags(uint32_t frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear);

bool FrameHasClass(uint32_t frameId, FrameProc frameProc);

// ---------------------------------------------------------------------------
// The tree.

enum FrameRelative : uint32_t {
    FRAME_REL_FIRST_DEPTH = 0,   // first child in depth order
    FRAME_REL_FIRST_CHILD = 1,   // first child in child order
    FRAME_REL_NEXT_DEPTH = 2,    // next in depth order after the marker
    FRAME_REL_LAST_CHILD = 3,    // last child in child order
    FRAME_REL_PREV_DEPTH = 4,    // previous in depth order before the marker
    FRAME_REL_NEXT_CHILD = 5,    // next in child order after the marker
    FRAME_REL_PREV_CHILD = 6,    // previous in child order before the marker
    FRAME_REL_LAST_DEPTH = 7,    // last child in depth order
};

enum : uint32_t {
    FRAME_ORDER_AFTER = 0,   // after the sibling; with no sibling, the front
    FRAME_ORDER_BEFORE = 1,  // before the sibling; with no sibling, the end
};

uint32_t FrameGetParent(uint32_t frameId);                 // 0 for the root
uint32_t FrameGetChild(uint32_t frameId, uint32_t code);   // frameId 0: the root; 0 when none
uint32_t FrameGetCode(uint32_t frameId);
// A relative of frameId (relations 0, 1, 3, 7) or of the marker, a child of
// frameId (2, 4, 5, 6); 0 when there is none.
uint32_t FrameGetRelative(uint32_t frameId, uint32_t relation, uint32_t markerFrameId);
// True when otherFrameId is frameId or one of its descendants.
bool FrameContains(uint32_t frameId, uint32_t otherFrameId);
// Re-sorts the frame among its siblings in depth order (layers ascending;
// the frame goes last among its equals). Nothing when the layer is unchanged.
void FrameSetLayer(uint32_t frameId, int32_t layer);
int32_t FrameGetLayer(uint32_t frameId);
// Moves the frame in its parent's child order (FRAME_ORDER_); depth order stays.
void FrameSetChildOrder(uint32_t frameId, uint32_t where, uint32_t siblingFrameId);
// Activates the popup that holds the frame: it goes above every other
// ordinary popup, below the tool tip and the drag frame.
void FrameActivate(uint32_t frameId);
// False when the frame or an ancestor up to the nearest popup or overlay is disabled.
bool FrameIsEnabledInTree(uint32_t frameId);
// False when the frame or any ancestor is hidden, clipped out or transparent.
bool FrameIsVisible(uint32_t frameId);

// ---------------------------------------------------------------------------
// Shown and enabled state, styles and the user word.

// Shows (non-zero) or hides the frame itself (FRAME_STATE_HIDDEN; ancestors
// are not looked at). When the frame already is so, returns 1 for shown, 0
// for hidden and sends nothing; otherwise returns what its classes answer
// FRAME_MSG_SHOW {param: the new state}.
int FrameShow(uint32_t frameId, int show);
// The same with FRAME_STATE_DISABLED and FRAME_MSG_ENABLE.
int FrameEnable(uint32_t frameId, int enable);
// The frame's own state; ancestors are not looked at (FrameIsVisible,
// FrameIsEnabledInTree do).
bool FrameIsShown(uint32_t frameId);
bool FrameIsEnabled(uint32_t frameId);
// FRAME_STATE_HOVER: the mouse rests on the frame.
uint32_t FrameIsMouseOver(uint32_t frameId);
// The frame's styles AND mask.
uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask);
// A word of the caller's, 0 at creation.
uint32_t FrameGetUserData(uint32_t frameId);
void FrameSetUserData(uint32_t frameId, uint32_t userData);
// Sets (non-zero) or clears FRAME_STATE_HIDE_WITH_UI.
void FrameSetHideWithUi(uint32_t frameId, int flag);
// Whether the frame gets FRAME_MSG_RENDER while drawn (on at creation).
void FrameEnableRenderMessage(uint32_t frameId, int enable);

// ---------------------------------------------------------------------------
// Timers.

// After `seconds` (finite, not negative) of UI time the frame gets
// FRAME_MSG_TIMER once. Setting a code that is running adds a second timer;
// kill the old one first for a restart.
void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds);

// Removes every timer of the frame with that code; none of them fires.
void FrameKillTimer(uint32_t frameId, uint32_t code);

// ---------------------------------------------------------------------------
// Geometry.
//
// Frame units, one screen-wide space: the origin is the bottom-left corner
// of the screen, x grows to the right and y upwards. A rectangle is
// {x0, y0, x1, y1} with y0 the bottom edge; it is valid when x1 >= x0 and
// y1 >= y0. Nothing is recomputed when a setter runs: the frame is put on
// the pending-layout list, and the next layout pass (once per update)
// computes and applies the rectangles of every pending frame, parents first.

struct FrameRect {
    float x0, y0, x1, y1;
};

struct FramePoint {
    float x, y;
};

struct FrameSize {
    float width, height;
};

struct FrameDims {
    uint32_t width, height;
};

// The nonclient margins a frame answers FRAME_MSG_GET_INSETS with.
struct FrameInsets {
    float left, bottom, right, top;
};

// Where a frame wants to be, relative to its parent's client area. c0 and c2
// are horizontal, c1 and c3 vertical:
//   left and right: c0, c2 are the margins from the left and right edges;
//   left only:      x0 = c0, x1 = c2;
//   right only:     distances c0 (left edge), c2 (right edge) from the right;
//   neither:        x0 = centre - c0, x1 = centre + c2.
// Vertically the same with bottom (like left) and top (like right).
// FRAME_POS_FORM: a form control places the frame where the position gives
// no size or no place.
enum : uint32_t {
    FRAME_POS_FORM = 0x1,
    FRAME_POS_LEFT = 0x2,
    FRAME_POS_BOTTOM = 0x4,
    FRAME_POS_RIGHT = 0x8,
    FRAME_POS_TOP = 0x10,
};

struct FramePosition {
    uint32_t flags;
    float c0, c1, c2, c3;
};

// Parameter of FRAME_MSG_MEASURE: the client size a frame wants within the
// available client size. size is preset to (0, 0); a dimension left 0 is
// decided by the frame's form and layout items.
struct FrameMsgMeasure {
    float availWidth, availHeight;
    FrameSize* size;
};

// Parameter of FRAME_MSG_LAYOUT: the client size and the frame rectangle
// relative to the client origin.
struct FrameMsgLayout {
    float clientWidth, clientHeight;
    FrameRect frameRect;
};

// Parameter of FRAME_MSG_PLACED: the frame rectangle relative to the
// parent's client origin, and the parent's client size.
struct FrameMsgPlaced {
    float x, y, width, height;
    float parentWidth, parentHeight;
};

// Parameter of FRAME_MSG_HIT_TEST_FRAME (point relative to the frame
// rectangle, frame size) and FRAME_MSG_HIT_TEST_CLIENT (relative to the
// client rectangle, client size). *result is 1 inside, 0 outside; a
// procedure may change it (a nonclient part code, say).
struct FrameMsgHitTest {
    float x, y, width, height;
    int* result;
};

void FrameGetPosition(uint32_t frameId, FramePosition* position);
void FrameSetPosition(uint32_t frameId, const FramePosition& position);
// Lower-left corner and size in the parent's client coordinates, anchored to
// the parent's left and bottom edges (FrameSetRect) or to the edges `flags`
// name (FRAME_POS_LEFT ... FRAME_POS_TOP). Nothing happens to the root.
void FrameSetRect(uint32_t frameId, FramePoint pos, FrameSize size);
void FrameSetAnchoredRect(uint32_t frameId, FramePoint pos, FrameSize size, uint32_t flags);
// Keeps the size, anchors to the left and bottom edges at pos.
void FrameMove(uint32_t frameId, FramePoint pos);
// A negative size counts as 1. An axis anchored to both edges keeps its size.
void FrameSetSize(uint32_t frameId, FrameSize size);
void FrameSetWidth(uint32_t frameId, float width);
void FrameSetHeight(uint32_t frameId, float height);
// Size limits (the low 16 bits of each value; 0 = none). The layout applies
// the minimum; the maximum is for interactive resizing.
void FrameSetMinSize(uint32_t frameId, const FrameDims* size);
void FrameSetMaxSize(uint32_t frameId, const FrameDims* size);
// The minimum size; where it is 0, the form control's minimum.
FrameSize FrameGetMinSize(uint32_t frameId);
FrameSize FrameGetMaxSize(uint32_t frameId);
// Scrolls the children by (x, y) (rounded to whole units) and turns on
// clipping of the children to the client rectangle.
void FrameSetChildOffset(uint32_t frameId, FramePoint offset);
// The frame rectangle relative to the parent's client origin, its size, the
// parent's client size and the position flags; each out may be null.
// frameId 0: the root.
void FrameGetPlacement(uint32_t frameId, FramePoint* pos, FrameSize* size, FrameSize* parentSize,
                       uint32_t* flags);
FrameInsets FrameGetInsets(uint32_t frameId);
// The area the frame's children are visible in (screen coordinates).
FrameRect FrameGetClientRect(uint32_t frameId);
// The screen in frame units.
FrameSize FrameGetScreenSize();
// point in srcFrameId's client coordinates, in dstFrameId's (0: the root).
FramePoint FrameMapPoint(uint32_t srcFrameId, FramePoint point, uint32_t dstFrameId);
// A point in -1..1 over the client area, in client coordinates.
FramePoint FrameMapNormalizedPoint(uint32_t frameId, FramePoint point);
// Loads the perspective projection of a frame that draws 3-D content in its
// viewport: fov (converted from kind `flags` when not 0), zFar and the
// aspect of the frame's clip rectangle.
void FrameSetProjection(uint32_t frameId, float fov, float zFar, uint32_t flags);
// The result of the hit test at a screen point: 0 outside, 1 inside, or what
// the frame's procedures answered.
int FrameHitTest(uint32_t frameId, FramePoint point);

// The size of one screen pixel in frame units, and snapping to the pixel grid
// (values and rectangles upwards, points to the nearest pixel).
float FrameGetPixelSize();
float FrameSnapValue(float value);
FrameRect FrameSnapRect(const FrameRect& rect);
FramePoint FrameSnapPoint(FramePoint point);

// The font height of a text style at the current text scale, in frame units
// (FRAME_TEXT_STYLE_DEFAULT is fatal).
float FrameGetTextStyleHeight(uint32_t style);

// ---------------------------------------------------------------------------
// Tool tips.
//
// Any frame can carry a tool tip: a frame procedure with create data, made
// into a tip frame (a popup under the root that never takes the mouse) while
// the mouse rests on the frame, and placed beside it. One tip frame at a
// time; moving onto a frame inside the tip frame keeps it.

// Edge flags: which point of the frame the tip attaches to, and which point
// of the tip goes there. On an axis without a flag the middle is used.
enum : uint32_t {
    FRAME_TIP_BOTTOM = 0x1,
    FRAME_TIP_LEFT = 0x2,
    FRAME_TIP_RIGHT = 0x4,
    FRAME_TIP_TOP = 0x8,
};

// Sets the frame's tip: the tip frame gets styles | FRAME_STYLE_POPUP, the
// procedure and the create parameter (createBytes > 0: a copy of that many
// bytes, else the caller's pointer as it is). A tip showing for the frame is
// replaced at once.
void FrameSetTip(uint32_t frameId, uint32_t styles, FrameProc frameProc, const void* createParam,
                 uint32_t createBytes);
// Where the tip goes: by default (FRAME_TIP_TOP | FRAME_TIP_RIGHT,
// FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {0, 0}) its lower-left corner on the
// frame's upper-right corner, then moved by offset. The layout keeps the
// tip on the screen as it keeps every popup.
void FrameSetTipPlacement(uint32_t frameId, uint32_t frameEdgeFlags, uint32_t tipEdgeFlags, FramePoint offset);
// Removes the tip (the placement stays); a tip showing for it goes.
void FrameClearTip(uint32_t frameId);
bool FrameHasTip(uint32_t frameId);

// ---------------------------------------------------------------------------
// Nonclient areas: titles, hotkey labels, moving and sizing.
//
// A frame's classes report nonclient elements from their hit test
// (FRAME_MSG_HIT_TEST_FRAME); a press with the left button alone on one
// starts its action: the caption moves the frame, edges and corners size it
// (from 4 frame units of mouse travel on; at least 10 units, within the
// frame's minimum and maximum size), the close button closes it when the
// button comes up over it. The frame hears of the pressed (click) and
// hovered (track) elements through FRAME_MSG_NONCLIENT and finds them in
// FrameMsgPaint.

enum : uint32_t {
    FRAME_NC_NONE = 0,
    FRAME_NC_CLOSE = 2,
    FRAME_NC_TOP_LEFT = 4,
    FRAME_NC_TOP_RIGHT = 5,
    FRAME_NC_BOTTOM_RIGHT = 6,
    FRAME_NC_BOTTOM_LEFT = 7,
    FRAME_NC_TOP = 8,
    FRAME_NC_RIGHT = 9,
    FRAME_NC_BOTTOM = 10,
    FRAME_NC_LEFT = 11,
    FRAME_NC_CAPTION = 12,
    // Other values are the classes' own hover states: tracked, no action.
};

// Parameter of FRAME_MSG_NONCLIENT.
struct FrameMsgNonclient {
    uint32_t value;         // the mouse record's flag word (1: a double-click)
    uint32_t changedMask;   // bit e for every element that was or became the click or track element
    uint32_t clickElement;
    uint32_t trackElement;
};

// The frame's title and hotkey label as coded text (beginning with a text
// id); the decoded text arrives later and invalidates the frame's content.
// A new text cancels the decoding still pending for the old one.
void FrameSetTitle(uint32_t frameId, const wchar_t* encodedTitle);
void FrameSetHotkey(uint32_t frameId, const wchar_t* encodedHotkey);
// The decoded text; empty while none has arrived. Valid until the text is
// set again or the frame is destroyed.
const wchar_t* FrameGetTitle(uint32_t frameId);
const wchar_t* FrameGetHotkeyText(uint32_t frameId);

// ---------------------------------------------------------------------------
// Layout.

// Puts the frame on the pending-layout list with FRAME_STATE_LAYOUT_PENDING:
// the next pass sends it FRAME_MSG_LAYOUT even when its size did not change.
void FrameInvalidateLayout(uint32_t frameId);
// The frame's wanted size may have changed: the parent lays out again when
// the frame asks for it (FRAME_STYLE_PARENT_SIZE, _PARENT_LAYOUT), the frame
// is notified (FRAME_NOTIFY_SIZE) and, unless its size is fixed, laid out.
void FrameInvalidateSize(uint32_t frameId);
// The outer size the frame wants within `available` (a dimension <= 0: no
// limit): FRAME_MSG_MEASURE, then the applied form's design size, then the
// layout items; insets included.
FrameSize FrameMeasure(uint32_t frameId, FrameSize available);
FrameSize FrameGetPreferredSize(uint32_t frameId);
// Runs the layout pass now (the update runs it once per update).
void FrameLayoutPass();

// Layout items: rules that place a frame's children against one another.
enum : uint32_t {
    FRAME_LAYOUT_ABOVE = 0x1,
    FRAME_LAYOUT_RIGHT_OF = 0x2,
    FRAME_LAYOUT_LEFT_OF = 0x4,
    FRAME_LAYOUT_BELOW = 0x8,
    FRAME_LAYOUT_SIBLING_REGION = 0x10,
    FRAME_LAYOUT_SPACED = 0x20,
    FRAME_LAYOUT_ALIGN_BOTTOM = 0x40,
    FRAME_LAYOUT_ALIGN_CENTRE = 0x80,
    FRAME_LAYOUT_ALIGN_LEFT = 0x100,
    FRAME_LAYOUT_ALIGN_RIGHT = 0x200,
    FRAME_LAYOUT_ALIGN_TOP = 0x400,
    FRAME_LAYOUT_FIRST = 0x800,
    FRAME_LAYOUT_FILL_WIDTH = 0x10000,
    FRAME_LAYOUT_FILL_HEIGHT = 0x20000,
    FRAME_LAYOUT_MEASURE_NO_HEIGHT = 0x40000,
    FRAME_LAYOUT_MEASURE_NO_WIDTH = 0x80000,
    FRAME_LAYOUT_SIBLING_SIZE = 0x100000,
    FRAME_LAYOUT_MAX_SIBLING = 0x200000,
    FRAME_LAYOUT_MIN_SIBLING = 0x400000,
    FRAME_LAYOUT_MAX_SIZE = 0x800000,
    FRAME_LAYOUT_MIN_SIZE = 0x1000000,
    FRAME_LAYOUT_OFFSET = 0x2000000,
    FRAME_LAYOUT_COLLAPSE_HIDDEN = 0x4000000,
};

// Adds an item placing the child with childCode against the item of
// siblingCode (-1: the item added before it). The frame's first item gets
// FRAME_LAYOUT_FIRST. The item's sizes start at 0. Returns its index.
uint32_t FrameAddLayoutItem(uint32_t frameId, int32_t childCode, uint32_t flags, int32_t siblingCode);
// Sets the sizes of item `index`: (a0, a1) is a fixed size, or with
// FRAME_LAYOUT_MAX_SIZE, _MIN_SIZE or _OFFSET the limit or offset; (b0, b1)
// the maximum when both _MAX_SIZE and _MIN_SIZE are set.
void FrameSetLayoutItemSizes(uint32_t frameId, uint32_t index, float a0, float a1, float b0, float b1);

// ---------------------------------------------------------------------------
// Margin placement: children placed by hand against the edges of the space
// still free, which then shrinks.

enum : uint32_t {
    FRAME_MARGINS_BOTTOM = 0x1,
    FRAME_MARGINS_CENTER = 0x2,
    FRAME_MARGINS_LEFT = 0x4,
    FRAME_MARGINS_RIGHT = 0x8,
    FRAME_MARGINS_TOP = 0x10,
    FRAME_MARGINS_FILL_H = 0x20,
    FRAME_MARGINS_FILL_V = 0x40,
    FRAME_MARGINS_ADVANCE_H = 0x80,
    FRAME_MARGINS_ADVANCE_V = 0x100,
    FRAME_MARGINS_HORIZONTAL_MASK = 0x2e,
    FRAME_MARGINS_VERTICAL_MASK = 0x53,
    FRAME_MARGINS_EDGE_FLAGS = 0x1d,
};

struct FrameMarginsParams {
    // inputMask: 0x1 width given, 0x2 width at most `width`, 0x4 width at
    // least `width`; 0x8, 0x10, 0x20 the same for the height.
    static constexpr uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;
    uint32_t inputMask;
    float width, height;
    // Out: where the frame went.
    float outX, outY, outWidth, outHeight;
};

// Places the frame (lower-left corner and size relative to its parent,
// anchored left and bottom) in margins by flags, and shrinks margins.
void FrameMarginsPlace(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params);
// The same without moving the frame; adds what it took to occupied.
void FrameMarginsMeasure(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameSize* occupied,
                         FrameMarginsParams* params);
// Moves the edges that edgeFlags name inwards by amount; an edge never
// passes the opposite one.
void FrameMarginsAdvance(float amount, uint32_t edgeFlags, FrameRect* margins);
// The same, adding what was really consumed to occupied.
void FrameMarginsAdvanceMeasure(float amount, uint32_t edgeFlags, FrameRect* margins, FrameSize* occupied);

// ---------------------------------------------------------------------------
// Forms: window layouts from a data file (one profile section per form,
// "DefSize=w,h" and "Control=x,y,w,h,letters,minW,minH" in top-down design
// units; letters B L R T anchor to edges, S to the screen).

enum : uint32_t {
    FRAME_FORM_BOTTOM = 0x1,
    FRAME_FORM_LEFT = 0x2,
    FRAME_FORM_RIGHT = 0x4,
    FRAME_FORM_TOP = 0x8,
    FRAME_FORM_SCREEN = 0x10,
    FRAME_FORM_CODE = 0x80000000u,
};

// A control of a form registered from code, matched by child code.
struct FrameFormControl {
    uint32_t code;
    int32_t x, y;
    uint32_t w, h;
    uint32_t flags;
    uint32_t minW, minH;
};

// Adds the forms of a file (disk path or archive file id path). A file that
// cannot be read is logged and adds nothing; malformed entries are logged
// and skipped or read as 0.
void FrameLoadForms(const wchar_t* filename);
// Applies the form to the frame's children (frameId 0: the root): each child
// whose name or code matches a control is placed by it. An unknown name
// changes nothing.
void FrameApplyForm(uint32_t frameId, const wchar_t* formName);
// Registers a form (unless one of that name exists) and applies it.
void FrameRegisterForm(uint32_t frameId, const wchar_t* formName, FrameDims defSize,
                       uint32_t formControlCount, const FrameFormControl* formControls);

// ---------------------------------------------------------------------------
// Content: the models a frame shows, in up to FRAME_CONTENT_LAYERS layers
// (0-3 and 9 clipped like the frame itself, 4-8 like its children; 7 is the
// caret layer, shown only while the frame has the focus, blinking). A
// frame's procedures build them when asked (FRAME_MSG_PAINT) and they stay
// until invalidated.

enum : uint32_t {
    FRAME_FADE_DESTROY = 0x1,      // the frame is destroyed when the fade ends
    FRAME_FADE_FOCUS = 0x2,        // the frame takes the keyboard focus when it ends
    FRAME_FADE_FROM_SOURCE = 0x4,  // the fade starts at the source opacity
};

// Parameter of FRAME_MSG_PAINT: the procedures add models to the layers in
// `layers` (FrameAddModels and the adders built on it).
struct FrameMsgPaint {
    uint32_t layers;
    float clientWidth, clientHeight;
    FrameRect clientRect;  // {0, 0, width, height}
    FrameRect frameRect;   // relative to the client origin
    uint32_t clickElement, trackElement;
};

// Parameter of FRAME_MSG_LAYER_RECT: a rectangle (client coordinates) for a
// layer; outModel (or null) gets the model added.
struct FrameMsgLayerRect {
    uint32_t layer;
    uint32_t value;
    FrameRect rect;
    uint32_t flags;
    HGrModel* outModel;
};

// Parameter of FRAME_MSG_RENDER: the render time and the viewport in force
// (fractions of the screen).
struct FrameMsgRender {
    float seconds;
    FrameRect viewport;
};

// Adds models to a layer during the frame's paint of that layer; each
// handle is duplicated (the caller keeps its references).
void FrameAddModels(uint32_t frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer);
// Sends FRAME_MSG_LAYER_RECT; FrameRootProc answers with a flat quad of the
// layer's colour.
int FrameAddLayerRect(uint32_t frameId, uint32_t layer, uint32_t value, const FrameRect& rect, uint32_t flags,
                      HGrModel* outModel);
// The adders below build one model and add it to a layer during the
// frame's paint of that layer. With outModel null the layer takes the only
// reference; with outModel given the layer keeps a reference of its own and
// *outModel gets one that the caller closes. Rectangles are in client
// coordinates (y up).

// A quad of a material over the texture region at uvPos (top-left) of size
// uvSize; the rectangle is snapped to the pixel grid first.
void FrameAddMaterial(uint32_t frameId, const FrameRect& rect, HGrMaterial material, FramePoint uvSize,
                      FramePoint uvPos, uint32_t layer, HGrModel* outModel);
// A quad of the region texSize at texPos (pixels from the top-left) of the
// art sheet artFilename (artDims, powers of two, at least as wide as high).
// textureOp and stageFlags go to the art's material. An empty rectangle
// (x0 >= x1 or y0 >= y1) adds nothing and sets *outModel to null.
void FrameAddArt(uint32_t frameId, const FrameRect& rect, const wchar_t* artFilename, FrameDims artDims,
                 FramePoint texPos, FramePoint texSize, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                 HGrModel* outModel);
// The whole art sheet stretched over the rectangle with its border bands
// (in art pixels) kept at their size: corners fixed, edges and middle
// stretched. Checks and an empty rectangle as FrameAddArt.
void FrameAddArtNineSlice(uint32_t frameId, const FrameRect& rect, const FrameInsets& border,
                          const wchar_t* artFilename, FrameDims artDims, uint32_t textureOp, uint32_t stageFlags,
                          uint32_t layer, HGrModel* outModel);
// FrameAddArtNineSlice with every border a third of the sheet.
void FrameAddArtNineSliceThirds(uint32_t frameId, const FrameRect& rect, const wchar_t* artFilename,
                                FrameDims artDims, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                                HGrModel* outModel);

// An outline of a rectangle: its four edges in the colour, dashed by the
// bits of dashMask (bit i set: unit i of every 32 drawn; ~0 a solid line).
struct FrameRectModel {
    uint32_t frameId;
    FrameRect rect;
    GrColor color;
    uint32_t dashMask;
    uint32_t layer;
    HGrModel* outModel;  // or null
};
// Adds the outline of record.rect, snapped to the pixel grid.
void FrameAddRectModel(const FrameRectModel& record);

// Every layer (or the layers of the mask) is rebuilt at the next paint.
void FrameInvalidate(uint32_t frameId);
void FrameInvalidateLayers(uint32_t frameId, uint32_t layerFlags);

// Opacity 0..1 of the frame; its subtree up to popups and overlays is drawn
// with the product of the opacities. A frame whose alpha rounds to 0 is
// transparent (not drawn, not hit).
float FrameGetOpacity(uint32_t frameId);
void FrameSetOpacity(uint32_t frameId, float opacity);
// Fades from source to target over seconds (from the current opacity's
// point of the fade unless FRAME_FADE_FROM_SOURCE).
void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);
// With the flag the frame gets FRAME_MSG_OPACITY instead of its models
// taking the alpha.
void FrameSetOpacityNotify(uint32_t frameId, bool notify);

// The base class of the engine's controls: answers FRAME_MSG_LAYER_RECT with
// a flat quad of the layer's colour, snapped to the pixel grid.
int FrameRootProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Image lists: equally sized images (cells) in texture pages, addressed by
// index; loaded from one art sheet or created empty and filled by blits.
// Reference-counted handles (HandleClose releases). A cell's texture
// coordinates are inset by half a texel on every side.

HANDLE_DECLARE(HFrameImageList);

// A list over the sheet artFilename (artDims, loaded asynchronously) cut into
// imgDims cells; indexes below imageCount are in use.
HFrameImageList FrameImageListLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims,
                                   FrameDims artDims, const wchar_t* artFilename, uint32_t imageCount);
// An empty list; its pages are the cell size rounded up to a power of two.
// Cells are at most 512 in either dimension.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims);
// A second texture layer (of two at most).
void FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t textureOp, uint32_t stageFlags);
// Material flags and sort order of the materials made afterwards.
void FrameImageListSetParams(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder);
// The most recently freed index, else a new one.
uint32_t FrameImageListAlloc(HFrameImageList list);
void FrameImageListFree(HFrameImageList list, uint32_t index);
FrameSize FrameImageListGetImageDims(HFrameImageList list);
// The material of the cell's page (a new reference) and the cell's texture
// coordinates.
HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, FramePoint* uvSize, FramePoint* uvPos);
// Blits the source rectangle {x0, y0, x1, y1} into the cell at offset;
// flags bit 1 picks the layer.
void FrameImageListBlt(HFrameImageList list, uint32_t index, const int32_t offset[2], HGrTexture source,
                       const int32_t sourceRect[4], uint32_t mode, uint32_t flags);
// Blits a cell-sized area at sourcePos into the cell.
void FrameImageListBltCell(HFrameImageList list, uint32_t index, HGrTexture source, const int32_t sourcePos[2],
                           uint32_t mode, uint32_t flags);
// Copies a cell of another list of the same cell size.
void FrameImageListCopy(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList, uint32_t srcIndex,
                        uint32_t flags);
// A new texture holding the cell with its layers combined.
HGrTexture FrameImageListCreateTexture(HFrameImageList list, uint32_t index, FramePoint* uvSize, FramePoint* uvPos);
// Where cell `index` sits on its page (top-left, from the top) and its page.
void FrameImageListGetCellPos(HFrameImageList list, uint32_t index, uint32_t* page, int32_t pos[2]);

// A quad of cell imageIndex of the list (see FrameAddMaterial for the
// rectangle, the layer and outModel). The cell's page must have been written.
void FrameAddImage(uint32_t frameId, const FrameRect& rect, HFrameImageList imgList, uint32_t imageIndex,
                   uint32_t layer, HGrModel* outModel);

// ---------------------------------------------------------------------------
// Start-up, the update and the screen.
//
// The frame system runs on the events of the interactive context: FrameInit
// registers its handlers there. Each tick (event 1) smooths the time step and
// broadcasts FRAME_MSG_TICK; each update (event 2) broadcasts
// FRAME_MSG_UPDATE, runs the frame timers and, while the window has a size,
// lays out, paints and draws the tree between FRAME_MSG_PRE_RENDER and
// FRAME_MSG_POST_RENDER. The window's pixel size becomes the screen in frame
// units: at least 792 x 536 of them, larger windows scaled by their diagonal
// and the text scale.

// Starts the frame system (once; "!s_initialized", "device"): gives the
// event side its device, registers the event handlers on the calling
// thread's context, computes the screen metrics and makes the root frame.
// During playback with a folder "Capture" in the working folder, every drawn
// update is also written there as a 640 x 480 BMP file.
void FrameInit(GrDevice* device);
// Destroys every frame, frees the capture buffers, the held art and the
// fonts with their definitions and the text styles. Nothing when not started.
void FrameShutdown();
// Releases the art the content models hold (every cached art texture);
// later uses load it again.
void FrameFreeHeldObjects();

// Raises (show true) or lowers the whole-UI show counter; the UI is shown
// while it is 0 or more, and frames with FRAME_STATE_HIDE_WITH_UI are drawn
// only then. Returns whether the UI is shown now.
bool FrameShowUi(bool show);
bool FrameIsUiShown();

// The text scale step (above -10): fonts are flushed, the screen metrics
// computed again and the whole tree laid out again. Nothing is broadcast.
void FrameSetTextScale(int32_t step);
int32_t FrameGetTextScale();
// Always false: the step is the one set last.
bool FrameIsTextScaleAuto();
// 1 + 0.1 x step for negative steps; else the height of font 0 at the
// current font set and step over its height at font set 0, step 0.
float FrameGetTextScaleFactor();

// Unless bit 0 of use is set: selects the language's font set, flushes the
// fonts, computes the screen metrics again and lays out the whole tree
// again. Always broadcasts FRAME_MSG_LANGUAGE {language, use bit 1}.
void FrameSetLanguage(uint32_t language, uint32_t use);

// Parameter of FRAME_MSG_PRE_RENDER: the render seconds (at most 1).
struct FrameMsgPreRender {
    float seconds;
};

// Parameter of FRAME_MSG_EVENT_MESSAGE: a message posted to the game thread
// (the data is valid during the broadcast only).
struct FrameMsgEventMessage {
    uint32_t code;
    uint32_t tag;
    uint32_t bytes;
    const void* data;
};

// Parameter of FRAME_MSG_LANGUAGE. FrameSetLanguage always sends it; a
// frame may also be sent the message without it (ask for the texts again),
// which receivers take as the text layer's language with use 0.
struct FrameMsgLanguage {
    uint32_t language;
    uint32_t use;  // bit 1 of FrameSetLanguage's use (0 or 1)
};

// Parameter of FRAME_MSG_IME_LANGUAGE.
struct FrameMsgImeLanguage {
    uint32_t oldLanguage;
    uint32_t newLanguage;
};

// ---------------------------------------------------------------------------
// Fonts and text.
//
// Fonts are defined per font set (one per language) and text scale step,
// and created from the graphics layer when first used. A text style names a
// font, render flags and a colour; a frame draws with its own style (a new
// frame takes its parent's, the root has 0) unless a call names another.

constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

// Layout flags.
enum : uint32_t {
    FRAME_TEXT_CENTRE = 0x1,
    FRAME_TEXT_RIGHT = 0x2,
    FRAME_TEXT_VCENTRE = 0x4,
    FRAME_TEXT_BOTTOM = 0x8,
    FRAME_TEXT_SINGLE_LINE = 0x10,
};

// Which optional outputs of FrameTextParams a layout fills.
enum : uint32_t {
    FRAME_TEXT_PARAM_BOUNDS = 0x1,
    FRAME_TEXT_PARAM_CHARS = 0x2,
    FRAME_TEXT_PARAM_LINE_DATA = 0x4,
    FRAME_TEXT_PARAM_CONTINUATION = 0x8,
};

// One laid-out line.
struct FrameTextLine {
    const wchar_t* text;     // where the line starts in the caller's text
    uint32_t charsDrawn;
    uint32_t charsConsumed;  // drawn plus the skipped break characters
    FrameRect box;
};

struct FrameTextParams {
    uint32_t flags;                     // FRAME_TEXT_PARAM_
    FrameRect* bounds;                  // the union of the line boxes (inverted when none)
    uint32_t* chars;                    // characters consumed in all
    TArray<FrameTextLine>* lineData;    // lines appended
    // In: the end of the text before, {x, y} relative to the rectangle's
    // left and top: the first line starts x further right, the rectangle's
    // top moves down to y. Out: where this text ended.
    FramePoint* continuation;
};

// The parameter record of FrameAddTextParams.
struct FrameTextRecord {
    const wchar_t* text;
    int32_t count;              // -1: up to the terminating 0
    FrameRect rect;
    uint32_t layoutFlags;
    uint32_t renderFlags;       // added to the style's and the font's
    uint32_t spare;             // 0
    FrameTextParams* params;    // or null
    TArray<HGrModel>* models;   // or null
};

// Parameter of FRAME_MSG_TEXT: text asked for with FrameRequestText, valid
// during the message only.
struct FrameMsgText {
    uint32_t tag;
    const wchar_t* text;
};

// The characters first .. end - 1 of a font file.
struct FrameFontRange {
    uint32_t first;
    uint32_t end;
};

// Defines font fontIndex of a font set and scale step, once ("extents.y";
// "data->fileCount == 0"): fileCount files (0: the graphics layer's built-in
// font), each with its character range. The names and ranges are copied.
void FrameDefineFont(uint32_t fontSet, uint32_t scale, uint32_t fontIndex, uint32_t flags, FrameDims extents,
                     uint32_t fileCount, const wchar_t* const* filenames, const FrameFontRange* charRanges);
// The font of an index at the current font set and scale step (an index
// above the defined ones, or one of height 0, takes the highest defined one
// below it): a new reference the caller closes, its height in frame units
// and its render flags. Each out may be null.
void FrameGetFont(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags);
// Closes every created font; the next use creates them again.
void FrameFlushFonts();
// Defines (or replaces) a text style ("color.a != 0"); tagName, the markup
// font tag, is kept as a pointer and must outlive the style (or be null).
void FrameDefineTextStyle(uint32_t index, int32_t fontIndex, uint32_t renderFlags, GrColor color,
                          const wchar_t* tagName);
// The first style whose tag equals tagName ignoring case; -1 when none.
int32_t FrameFindTextStyle(const wchar_t* tagName);
// The frame's text style; setting it sends FRAME_MSG_TEXT_STYLE.
void FrameSetTextStyle(uint32_t frameId, int32_t style);
int32_t FrameGetTextStyle(uint32_t frameId);
// The font height of the frame's text style.
float FrameGetTextHeight(uint32_t frameId);

// Asks for the text of a coded string (beginning with a text id): the frame
// gets FRAME_MSG_TEXT {tag, text} once it is decoded, possibly before this
// returns. An earlier request of the same frame and tag is cancelled. The
// requests of a destroyed frame are cancelled.
void FrameRequestText(uint32_t frameId, const wchar_t* codedString, uint32_t tag);

// Text layout: count characters of text (-1: up to its 0) broken into lines
// within rect, in a style (FRAME_TEXT_STYLE_DEFAULT: the frame's), with extra
// render flags and a colour (alpha 0: the style's). Lines break at spaces and
// between ideographs, never before closing or after opening punctuation; a
// word longer than a line is cut. As many lines as the rectangle holds are
// laid out.

// Lays the text out and adds one model per line to the frame's layer
// (during its paint); the new models are also appended to outModels when
// given (references the caller closes).
void FrameAddText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect, uint32_t layoutFlags,
                  int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                  TArray<HGrModel>* outModels, uint32_t layer);
// FrameAddText from a record, in the frame's own style and colour, to layer 6.
void FrameAddTextParams(uint32_t frameId, const FrameTextRecord& record);
// Sends msgId (FRAME_MSG_EX or above) with a FrameTextRecord of the
// arguments (the rectangle copied in), so that the receiving class can hand
// it to FrameAddTextParams; the class's result.
int FrameSendTextMessage(uint32_t frameId, uint32_t msgId, const wchar_t* text, int32_t count, const FrameRect* rect,
                         uint32_t layoutFlags, uint32_t renderFlags, uint32_t spare, FrameTextParams* params,
                         TArray<HGrModel>* models);
// Lays the text out into models appended to the caller's array (references
// the caller closes) without adding them to the frame.
void FrameBuildText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect, uint32_t layoutFlags,
                    int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                    TArray<HGrModel>* models);
// The size of the laid-out text (its bounds); (0, 0) when nothing was laid out.
FrameSize FrameMeasureText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect,
                           uint32_t layoutFlags, int32_t style, FrameTextParams* params);

// ---------------------------------------------------------------------------
// Keyboard focus and key routing. Game thread only.
//
// One frame at a time holds the keyboard focus (FRAME_STATE_FOCUS). Beside
// it, frames register for single key codes (hot keys) or for all characters
// (a hook). A key down goes to the best of the focus and the registrations
// (FRAME_MSG_KEY_DOWN); its key up always goes to the frames that got the key
// down, with the same routed code, even when the focus moved in between
// (FRAME_MSG_KEY_UP); a character goes to a hook, else to the focus frame
// while it holds a routed key down (FRAME_MSG_CHAR). While a frame that dims
// the screen (FRAME_STYLE_DIM_SCREEN) is open, only it and its descendants
// take keys; it takes the focus away when it opens and gives it back when it
// closes. The focus moves only through FrameSetFocus, modal frames and the
// focus frame being hidden, disabled or destroyed.

// Registration flags.
enum : uint32_t {
    FRAME_KEY_PRIORITY  = 0x1,   // wins against candidates without it
    FRAME_KEY_ALT       = 0x2,   // requires Alt
    FRAME_KEY_ANY_MODS  = 0x4,   // ignores the modifiers; loses against candidates without it
    FRAME_KEY_CTRL      = 0x8,   // requires Ctrl
    FRAME_KEY_REPEAT    = 0x10,  // also takes auto-repeated key downs and characters
    FRAME_KEY_SHIFT     = 0x20,  // requires Shift
    FRAME_KEY_REGISTERED = 0x40, // set on every node FrameRegisterKey makes, never on hooks
};

// The remap table has one entry per key code of the keyboard.
constexpr uint32_t FRAME_KEY_REMAP_COUNT = 117;

// Parameter of FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP and FRAME_MSG_CHAR.
struct FrameMsgKey {
    uint32_t key;        // the routed key code, or the UTF-16 unit of a character
    uint32_t repeat;     // non-zero for an auto-repeat
    uint32_t modifiers;  // EVENT_MOD_ bits
};
static_assert(sizeof(FrameMsgKey) == 12);

// Parameter of FRAME_MSG_IME_CANDIDATE_CHANGE and _OPEN: the candidate
// list's head and its strings.
struct FrameMsgImeCandidate {
    uint32_t head[8];
    const void* strings;
};
// Parameter of FRAME_MSG_IME_STATE.
struct FrameMsgImeState {
    uint32_t status;
    uint32_t language;
};
// Parameter of FRAME_MSG_IME_READING: the reading head and its characters.
struct FrameMsgImeReading {
    uint32_t head[4];
    const void* chars;
};
// Parameter of FRAME_MSG_IME_SELECTION.
struct FrameMsgImeSelection {
    uint32_t caret;
    uint32_t selectionStart;
    uint32_t selectionEnd;
};
// Parameter of FRAME_MSG_IME_COMPOSITION.
struct FrameMsgImeComposition {
    uint32_t head[5];
    const wchar_t* text;
    uint32_t length;            // UTF-16 units
    const uint8_t* attributes;  // one per unit; null when there are none
    uint32_t attributeWord;     // the head's sixth word
};

// Gives the keyboard focus to the frame (0: to none). The old focus gets
// FRAME_MSG_FOCUS 0, the new one FRAME_MSG_FOCUS 1. 0 when the frame has it
// already, is not visible, or a message moved the focus elsewhere or
// destroyed the frame meanwhile; 1 otherwise.
int FrameSetFocus(uint32_t frameId);
uint32_t FrameGetFocus();  // 0 when none
bool FrameHasFocus(uint32_t frameId);
// Registers the frame for a key code (codes above the keyboard's are
// actions a remap entry may name) with FRAME_KEY_ flags. A registration
// equal to one the frame has, or any while it has one with
// FRAME_KEY_ANY_MODS, adds nothing; one with FRAME_KEY_ANY_MODS replaces
// the frame's others of that key.
void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
// Removes the frame's registrations of key whose flags (without
// FRAME_KEY_REGISTERED) equal flags; none is no error.
void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
// Removes all of the frame's registrations, its hook included.
void FrameUnregisterAllKeys(uint32_t frameId);
// Registers the frame for all characters; a second call replaces the first.
void FrameRegisterKeyHook(uint32_t frameId, uint32_t flags);
void FrameUnregisterKeyHook(uint32_t frameId);
// Entry k of the table is the code key k also acts as (k at start). count
// must be FRAME_KEY_REMAP_COUNT. Setting broadcasts FRAME_MSG_KEY_REMAP.
void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table);
void FrameGetKeyRemapTable(uint32_t count, uint32_t* table);
// From *enumIndex on, the next key code whose entry is key: stored in
// *osKey, *enumIndex moved past it. False at the end.
bool FrameEnumRemappedKeys(uint32_t key, uint32_t* enumIndex, uint32_t* osKey);
// The key state as dispatched (EventIsKeyDown, EventIsKeyToggled).
bool FrameIsKeyDown(uint32_t key);
bool FrameIsKeyToggled(uint32_t key);

// ---------------------------------------------------------------------------
// Mouse routing, capture, drag and drop. Game thread only.
//
// The frame under the cursor is found by hit-testing the frames from the
// topmost down; nothing below a frame that dims the screen is hit. The
// hover frame (FRAME_STATE_HOVER) gets the moves while no button is held; a
// button belongs to the frame it went down on until it comes up again. An
// ephemeral frame (FRAME_STYLE_EPHEMERAL) closes on a click outside it, its
// parent excepted, and on Escape. Positions reach a frame in its client
// coordinates; a frame with FRAME_STYLE_VIEWPORT gets them in its view
// space, -1..1 over its client area.

// Mouse flags: what a frame takes part in (a new frame has HOVER | LEFT).
enum : uint32_t {
    FRAME_MOUSE_LEFT   = 0x01,
    FRAME_MOUSE_MIDDLE = 0x02,
    FRAME_MOUSE_RIGHT  = 0x04,
    FRAME_MOUSE_DROP   = 0x08,  // drop target
    FRAME_MOUSE_HOVER  = 0x10,  // hover and movement
    FRAME_MOUSE_WHEEL  = 0x20,
};

// The button of a move message.
constexpr uint32_t FRAME_MOUSE_MOVE_BUTTON = 5;

// Parameter of FRAME_MSG_MOUSE_DOWN, _MOVE, _MOTION, _UP and _WHEEL.
struct FrameMsgMouse {
    uint32_t button;       // the button; 5 for moves; the signed wheel delta for FRAME_MSG_MOUSE_WHEEL
    uint32_t doubleClick;  // 1 for a double-click down
    float x, y;            // in the frame's coordinates (FRAME_MSG_MOUSE_MOTION: the movement in frame units)
    uint32_t over;         // 1 when it happened over this frame
    uint32_t buttonState;  // the frame's captured buttons after the change
    uint32_t modifiers;    // EVENT_MOD_ bits
};
static_assert(sizeof(FrameMsgMouse) == 28);

// Parameter of FRAME_MSG_DRAG_END and _DRAG_MOVE (to the source) and of
// FRAME_MSG_DROP and _DRAG_QUERY (to the target, which sets *result to
// accept the drop).
struct FrameMsgDrag {
    float x, y;  // in the receiver's coordinates
    uint32_t dragType;
    const void* data;
    uint32_t dropResult;  // to the source: the drop result
    uint32_t* result;     // to the target: where it sets the drop result; null to the source
    uint32_t modifiers;
    uint32_t doubleClick;
};

// Parameter of the broadcast FRAME_MSG_MOUSE_FOCUS.
struct FrameMsgMouseFocus {
    uint32_t newFrameId;  // 0: none
    uint32_t oldFrameId;  // 0: none, or it died meanwhile
};

// flags = set | (flags & ~clear).
void FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear);
uint32_t FrameGetMouseFocus();  // the hover frame, 0 when none
// The button state as dispatched (EventIsButtonDown).
bool FrameIsMouseButtonDown(uint32_t button);
// Captures the cursor for mouse-look while the button is held (EventCaptureCursor).
int FrameCaptureCursor(uint32_t button);
// Starts a drag from the source frame with a button: the drop comes when the
// button goes down (dropOnPress) or up (0). The data is copied when
// dataBytes > 0, else the pointer is passed as it is. A running drag ends
// first with drop result 0. Escape and FrameDragCancel end it with 0.
void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t dropOnPress, uint32_t dragType,
                    const void* data, uint32_t dataBytes);
void FrameDragCancel();

// ---------------------------------------------------------------------------
// Cursors. Game thread only.
//
// The cursor shows the hover frame's own image while it has one, else the
// system slot the nonclient handling selected (slot 0 over a hovered frame
// without an own image). It goes through the display adapter's hardware
// cursor when there is one, else it is a model drawn over the frame tree.
// Images are 32 x 32 pixels with a hotspot pixel that marks the position.

constexpr uint32_t FRAME_CURSORS = 6;

// System slot cursor gets the image of an art file (loaded once).
void FrameSetCursorArt(uint32_t cursor, const wchar_t* filename, const int32_t hotspot[2]);
// The frame's own image from system slot cursor's current image.
void FrameSetCursor(uint32_t frameId, uint32_t cursor);
// The frame's own image from a texture or an image file; its hotspot stays
// (slot 0's for a frame that had no own image).
void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture);
void FrameSetCursorFile(uint32_t frameId, const wchar_t* filename);
// The frame's own image from an art file with that hotspot, shown at once.
void FrameSetCursorArtFile(uint32_t frameId, const wchar_t* filename, const int32_t hotspot[2]);
// Frees the frame's own image.
void FrameClearCursor(uint32_t frameId);
// Raises (non-zero) or lowers (0) the show count; the cursor shows while the
// count is at least 0.
void FrameShowCursor(int show);
// A frame that follows the cursor during drag and drop, a popup under the
// root that never takes the mouse, its lower-left corner at the cursor
// minus the hotspot. One at a time; the end of a drag closes it.
uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, void* createParam, FrameSize size,
                              FramePoint hotspot);
void FrameDestroyDragFrame();
