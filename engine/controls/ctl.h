// UI controls: the generic controls that dialogs are built from. Each is a
// frame procedure stacked on a frame (a skin procedure may sit above it);
// none is a class of its own kind. Game thread only.
//
// Conventions every control follows:
// - Its own messages are numbered from FRAME_MSG_EX (70) and its
//   notifications to the parent from FRAME_NOTIFY_EX (6), per control: 70
//   means something different to each. Messages go to the frame's top
//   procedure (FrameSendMessage), so a skin sees them first; a message that
//   nobody handles leaves the out record as the sender filled it.
// - Style bits up to 0x800 are the frame system's, CTL_STYLE_TAB_STOP marks
//   a Tab stop, 0x2000 and above are the control's own.
// - Looks are asked for by part kind through FrameAddLayerRect on the
//   control's own frame: the record's first word (FrameMsgLayerRect::layer)
//   is the part kind, its flags word the content layer to draw into. A skin
//   answers the kinds it draws; kind 0 is the background.
// - Content layers: 0 backgrounds and highlights, 4 tracks, fills, boxes and
//   selection bars, 5 thumbs and pictures, 6 text and images.
// - Misuse by a caller (a null out pointer, an index out of range, a
//   forbidden style combination) is a fatal assertion naming the condition.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// Shared conventions.

enum : uint32_t {
    // The control takes the focus when pressed with the first mouse button
    // and is a candidate of the Tab order.
    CTL_STYLE_TAB_STOP = 0x1000,
};

// Key codes the controls read (the input layer's).
enum : uint32_t {
    CTL_KEY_ALT = 0,
    CTL_KEY_CTRL = 1,
    CTL_KEY_SHIFT = 2,
    CTL_KEY_CAPS_LOCK = 5,
    CTL_KEY_ESCAPE = 9,
    CTL_KEY_BACKSPACE = 18,
    CTL_KEY_DELETE = 19,
    CTL_KEY_ENTER = 20,
    CTL_KEY_SPACE = 21,
    CTL_KEY_TAB = 22,
    CTL_KEY_END = 23,
    CTL_KEY_HOME = 24,
    CTL_KEY_INSERT = 25,
    CTL_KEY_PAGE_DOWN = 26,
    CTL_KEY_PAGE_UP = 27,
    CTL_KEY_DOWN = 28,
    CTL_KEY_LEFT = 29,
    CTL_KEY_RIGHT = 30,
    CTL_KEY_UP = 31,
    CTL_KEY_A = 65,  // to CTL_KEY_A + 25 = Z
    CTL_KEY_NUMPAD_ENTER = 105,
};

// Modifier word of the key messages.
enum : uint32_t {
    CTL_MOD_ALT = 1,
    CTL_MOD_CTRL = 2,
    CTL_MOD_SHIFT = 4,
};

// Content layers and their bits in FrameMsgPaint::layers.
enum : uint32_t {
    CTL_LAYER_BACKGROUND = 0,
    CTL_LAYER_BOX = 4,
    CTL_LAYER_THUMB = 5,
    CTL_LAYER_TEXT = 6,
    CTL_LAYER_BIT_BOX = 1u << CTL_LAYER_BOX,
    CTL_LAYER_BIT_THUMB = 1u << CTL_LAYER_THUMB,
    CTL_LAYER_BIT_TEXT = 1u << CTL_LAYER_TEXT,
};

// Part kinds of FrameAddLayerRect.
enum : uint32_t {
    CTL_PART_BACKGROUND = 0,
    CTL_PART_BOX = 1,
};

// ---------------------------------------------------------------------------
// Default procedures and the focus order.

// The base of every focusable control: consumes the background part (kind
// 0: a control without a skin draws no background), takes the focus on a
// first-button press with CTL_STYLE_TAB_STOP, and moves the focus on Tab
// (forwards) and Shift+Tab (backwards) within the innermost enclosing
// dialog; other modifiers move nothing. Its base is FrameRootProc.
int CtlDefProc(const FrameMsgHdr* hdr, void* param, void* out);
// The base of dialogs: a dialog that is activated, pressed or given the
// focus while the focus is not inside it gives the focus to its first Tab
// stop (none: the focus is cleared); enabling or disabling it does the same
// to every descendant except popups and what is below them.
int CtlDefDlgProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    CTL_FOCUS_BACKWARD = 0x1,    // last child and previous sibling first
    CTL_FOCUS_SKIP_START = 0x2,  // the start frame's own subtree is not visited
};
// Offered each frame that qualifies (CtlDefProc on its stack, enabled with
// its ancestors, visible); true ends the walk.
using CtlFocusCandidateFn = bool (*)(uint32_t frameId, uintptr_t user);
// Walks the frames after (or before) startFrameId in Tab order, children
// before their parent, wrapping at the innermost enclosing dialog and never
// leaving it. 1 when a candidate or the start frame ended the walk, 0 when
// the walk ran out (or startFrameId is 0).
int CtlDefFocusNext(uint32_t startFrameId, uint32_t flags, CtlFocusCandidateFn candidate, uintptr_t user);
// The candidate of Tab and of dialogs: a frame with CTL_STYLE_TAB_STOP takes
// the focus.
bool CtlFocusTabStop(uint32_t frameId, uintptr_t user);

// ---------------------------------------------------------------------------
// Shared send wrappers: each fixes a message number and the shape of its
// argument, and serves every control whose message of that number has that
// shape.

void CtlTextMlClearInput(uint32_t frameId);                    // 70, none (button: click)
void CtlBtnSetChecked(uint32_t frameId, uint32_t value);       // 71, 32-bit value
uint32_t CtlBtnIsChecked(uint32_t frameId);                    // 72, out 32-bit (scroll bar: page size)
uint32_t CtlBtnIsPushed(uint32_t frameId);                     // 73, out 32-bit (scroll bar: position)
void CtlMsgSend72(uint32_t frameId, uint32_t value);           // 72, 32-bit value
void CtlMsgSend72NoParam(uint32_t frameId);                    // 72, none
void CtlTextSetColor(uint32_t frameId, const void* param);     // 74, value or pointer (text: ARGB pointer)
void CtlMsgSend75(uint32_t frameId, const void* param);        // 75, value or pointer
void CtlMsgSend76(uint32_t frameId, const void* param);        // 76, pointer
void CtlTextMlSetSecondaryColor(uint32_t frameId, const void* param);  // 77
void CtlTextMlSetTextColor(uint32_t frameId, const void* param);       // 78
void CtlTextMlSetInputMode(uint32_t frameId, const void* param);       // 79
void CtlTextMlSetFlags(uint32_t frameId, uint32_t flags);              // 80
void CtlDropListSetSelection(uint32_t frameId, uint32_t index);        // 81
void CtlDropListSetSortFunc(uint32_t frameId, const void* func);       // 82
void CtlFrameListSetMeasureFunc(uint32_t frameId, const void* func);   // 83

// ---------------------------------------------------------------------------
// Static text: a coded game text (decoded in the background, shown when it
// arrives, decoded again on a language change) or a plain string. Takes no
// mouse and no focus. Create parameter: the coded text, or null.

enum : uint32_t {
    CTLTEXT_STYLE_CENTER = 0x4000,       // layout flag 1
    CTLTEXT_STYLE_RIGHT = 0x8000,        // 2
    CTLTEXT_STYLE_BOTTOM = 0x10000,      // 8
    CTLTEXT_STYLE_VCENTER = 0x20000,     // 4
    CTLTEXT_STYLE_SINGLE_LINE = 0x80000, // 16; an empty control still measures one line high
    CTLTEXT_STYLE_MODEL = 0x100000,      // keeps its text models: colour changes without a layout
};

enum : uint32_t {
    CTLTEXT_MSG_GET_CODED_TEXT = 70,  // out: TArray<wchar_t>, the coded text with its 0
    CTLTEXT_MSG_GET_COLOR = 71,       // out: GrColor
    CTLTEXT_MSG_GET_TEXT = 72,        // out: TArray<wchar_t>, the displayed text with its 0
    CTLTEXT_MSG_SET_MODEL_COLOR = 73, // param: const GrColor*; CTLTEXT_STYLE_MODEL only
    CTLTEXT_MSG_SET_COLOR = 74,       // param: const GrColor* (alpha 0: the text style's colour)
    CTLTEXT_MSG_SET_EFFECTS = 75,     // param: the text effect flags as a value
    CTLTEXT_MSG_SET_CODED_TEXT = 76,  // param: coded text
    CTLTEXT_MSG_SET_TEXT = 77,        // param: plain text
};

enum : uint32_t {
    CTLTEXT_NOTIFY_TEXT_DECODED = FRAME_NOTIFY_EX,  // param: the tag
};

int CtlTextProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlTextGetCodedText(uint32_t frameId, TArray<wchar_t>* codedText);
// Empties the array and fills it with the displayed text and its 0.
void CtlTextGetText(uint32_t frameId, TArray<wchar_t>* decodedText);
void CtlTextSetCodedText(uint32_t frameId, const wchar_t* codedText);
void CtlTextSetText(uint32_t frameId, const wchar_t* text);

// ---------------------------------------------------------------------------
// Push, check and radio button. Clicks come from the mouse, from its keys
// (Enter, Space, Escape by style, the '_' hotkey of its text) and from
// CTL_BTN_MSG_CLICK. Consecutive radio siblings form a group. Create
// parameter: the coded text, or null.

enum : uint32_t {
    CTL_BTN_STYLE_CANCEL = 0x2000,          // Escape clicks (priority)
    CTL_BTN_STYLE_DEFAULT = 0x4000,         // Enter and numpad Enter (priority) and Space click
    CTL_BTN_STYLE_CHECK = 0x8000,           // a click toggles the checked state
    CTL_BTN_STYLE_CLICK_ON_PRESS = 0x10000, // the click comes with the press, not the release
    CTL_BTN_STYLE_NO_BOX = 0x20000,         // a check or radio button laid out like a push button
    CTL_BTN_STYLE_RADIO = 0x40000,
    CTL_BTN_STYLE_GROUP = 0x80000,          // starts a new radio group
    CTL_BTN_STYLE_MIN_WIDTH_MASK = 0x300000,  // width at least 3, 4.5 or 6 times the height
    CTL_BTN_STYLE_ENTER = 0x400000,         // Enter, numpad Enter and Space click
};

enum : uint32_t {
    CTL_BTN_MSG_CLICK = 70,            // a click, unless the button is held down
    CTL_BTN_MSG_SET_CHECKED = 71,      // param: non-zero checks (no notification)
    CTL_BTN_MSG_GET_CHECKED = 72,      // out: uint32_t
    CTL_BTN_MSG_GET_PUSHED = 73,       // out: uint32_t
    CTL_BTN_MSG_SET_IMAGE_INDEX = 74,  // param: the index as a value
    CTL_BTN_MSG_SET_IMAGE_LIST = 75,   // param: HFrameImageList or null (the button keeps a reference)
    CTL_BTN_MSG_SET_CODED_TEXT = 76,   // param: coded text
    CTL_BTN_MSG_SET_BLINK = 77,        // param: const float* period in seconds, or null to stop
    CTL_BTN_MSG_SET_TEXT = 78,         // param: plain text
    CTL_BTN_MSG_DRAW_TEXT = 79,        // param: FrameTextRecord (spare: 1 while blinked out)
    CTL_BTN_MSG_GET_BOX_METRICS = 80,  // out: CtlBtnBoxMetrics, zeroed; answered by skins
};

enum : uint32_t {
    CTL_BTN_NOTIFY_CLICKED = FRAME_NOTIFY_EX,
    CTL_BTN_NOTIFY_CHECKED = FRAME_NOTIFY_EX + 1,
    CTL_BTN_NOTIFY_UNCHECKED = FRAME_NOTIFY_EX + 2,
};

// Out record of CTL_BTN_MSG_GET_BOX_METRICS.
struct CtlBtnBoxMetrics {
    float boxHeight;
    float boxWidth;
    float gap;  // between the box and the text
};

int CtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlBtnSetCodedText(uint32_t frameId, const wchar_t* codedText);
void CtlBtnSetText(uint32_t frameId, const wchar_t* text);

// ---------------------------------------------------------------------------
// Image-list picture: one cell of an image list stretched over the frame
// (content layer 5). Transparent to the mouse when made; no base class.
// Create parameter: a CtlImageListRecord, or null.

struct CtlImageListRecord {
    HFrameImageList imageList;
    uint32_t imageIndex;
};

enum : uint32_t {
    CTL_IMAGELIST_MSG_GET_IMAGE = 70,  // out: CtlImageListRecord (a new reference, null when none)
    CTL_IMAGELIST_MSG_GET_INDEX = 71,  // out: uint32_t
    CTL_IMAGELIST_MSG_SET_INDEX = 72,  // param: the index as a value; a list must be set
    CTL_IMAGELIST_MSG_SET_IMAGE = 73,  // param: const CtlImageListRecord*
};

enum : uint32_t {
    CTL_IMAGELIST_NOTIFY_HOVER = FRAME_NOTIFY_EX,           // param: the frame message's record
    CTL_IMAGELIST_NOTIFY_MOUSE_DOWN = FRAME_NOTIFY_EX + 1,
    CTL_IMAGELIST_NOTIFY_DRAG = FRAME_NOTIFY_EX + 2,
};

int CtlImageListProc(const FrameMsgHdr* hdr, void* param, void* out);
// Either out may be null; a list handed out is a reference the caller closes.
void CtlImageListGetImage(uint32_t frameId, HFrameImageList* imageList, uint32_t* imageIndex);
uint32_t CtlImageListGetIndex(uint32_t frameId);
void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, uint32_t imageIndex);

// ---------------------------------------------------------------------------
// Image control: one textured quad (content layer 5) of a material's
// texture window, stretched over the frame or fitted keeping the image's
// aspect, with optional texture transforms. Converts points between the
// image (0..1, y = 0 at the top) and the frame. Transparent to the mouse
// when made; no base class, and nothing is passed on. Create parameter: a
// CtlImageRecord, or null.

enum : uint32_t {
    CTL_IMG_STYLE_CROP_CENTER = 0x2000,  // cover the frame, cropped equally on both sides
    CTL_IMG_STYLE_CROP_ORIGIN = 0x4000,  // cover the frame, the window's start kept
    CTL_IMG_STYLE_FIT = 0x8000,          // the whole image inside the frame, centred
};

// The image: a material's texture window and the image's size.
struct CtlImageRecord {
    HGrMaterial material;    // or null; the control keeps its own reference
    FramePoint windowSize;   // texture coordinates of the window: size
    FramePoint windowOrigin; // and top-left corner
    FrameSize imageSize;
};

// Parameter of CTL_IMG_MSG_SET_TRANSFORMS: copies are kept.
struct CtlImgTransform {
    uint32_t number;  // the model's texture transform slot
    float x[4], y[4], z[4];
};
struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTransform* transforms;
};

// Parameter of the point conversions.
struct CtlImgPoint {
    float x, y;
    FramePoint* out;
};

enum : uint32_t {
    CTL_IMG_MSG_IMAGE_TO_FRAME = 70,  // param: CtlImgPoint, from image to frame coordinates
    CTL_IMG_MSG_FRAME_TO_IMAGE = 71,  // param: CtlImgPoint; (0, 0) before the image has a place
    CTL_IMG_MSG_SET_IMAGE = 72,       // param: const CtlImageRecord*
    CTL_IMG_MSG_SET_TRANSFORMS = 73,  // param: const CtlImgTransforms*
};

enum : uint32_t {
    CTL_IMG_NOTIFY_HOVER = FRAME_NOTIFY_EX,
    CTL_IMG_NOTIFY_MOUSE_DOWN = FRAME_NOTIFY_EX + 1,
    CTL_IMG_NOTIFY_DRAG = FRAME_NOTIFY_EX + 2,
};

int CtlImgProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlImgSetImage(uint32_t frameId, HGrMaterial material, FrameSize imageSize, FramePoint windowSize,
                    FramePoint windowOrigin);

// ---------------------------------------------------------------------------
// Scroll bar: a position within an inclusive integer range with a visible
// page, shown as two arrows, a track and a proportional thumb along one
// axis. It moves nothing itself: every press, key, drag and smooth-scroll
// step is a notification to the parent, which sets the position it decides
// on with CTL_SCROLL_MSG_SET_POS. On a vertical bar the decrease arrow is
// the top one (frame y grows upward). Base CtlDefProc; no create parameter.

enum : uint32_t {
    CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,   // else vertical
    CTL_SCROLL_STYLE_REVERSED = 0x4000,     // the position grows toward the left or top
    CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000,  // no track and no thumb; only as long as the arrows
};

// The elements of the hit test and of CTL_SCROLL_MSG_GET_ELEMENT.
enum : uint32_t {
    CTL_SCROLL_ELEMENT_NONE = 0,
    CTL_SCROLL_ELEMENT_INC_ARROW = 1,  // right, or bottom
    CTL_SCROLL_ELEMENT_DEC_ARROW = 2,  // left, or top
    CTL_SCROLL_ELEMENT_INC_TRACK = 3,  // between the thumb and the increase arrow
    CTL_SCROLL_ELEMENT_DEC_TRACK = 4,  // between the decrease arrow and the thumb
    CTL_SCROLL_ELEMENT_THUMB = 5,
};

// Part kinds the bar asks its own frame to draw (FrameAddLayerRect).
enum : uint32_t {
    CTL_SCROLL_PART_INC_ARROW = 1,  // layer 4
    CTL_SCROLL_PART_DEC_ARROW = 2,  // layer 4
    CTL_SCROLL_PART_TRACK = 3,      // layer 4
    CTL_SCROLL_PART_THUMB = 4,      // layer 5
};

struct CtlScrollMetrics {
    float thickness;    // 0: 12
    float arrowLength;  // 0: the thickness
};
struct CtlScrollRange {
    int32_t min, max;  // inclusive
};
struct CtlScrollSpan {
    int32_t first, end;  // the units [first, end)
};

enum : uint32_t {
    CTL_SCROLL_MSG_METRICS = 70,        // out: CtlScrollMetrics, zeroed; answered by skins
    CTL_SCROLL_MSG_GET_ELEMENT = 71,    // out: uint32_t, the pressed element
    CTL_SCROLL_MSG_GET_PAGE_SIZE = 72,  // out: uint32_t
    CTL_SCROLL_MSG_GET_POS = 73,        // out: int32_t
    CTL_SCROLL_MSG_GET_RANGE = 74,      // out: CtlScrollRange
    CTL_SCROLL_MSG_SCROLL_SMOOTH = 75,  // param: the int32_t distance as a value
    CTL_SCROLL_MSG_SHOW_SPAN = 76,      // param: const CtlScrollSpan*
    CTL_SCROLL_MSG_SET_PAGE_SIZE = 77,  // param: the uint32_t size as a value (at least 1)
    CTL_SCROLL_MSG_SET_POS = 78,        // param: the int32_t position as a value
    CTL_SCROLL_MSG_SET_RANGE = 79,      // param: const CtlScrollRange*
};

enum : uint32_t {
    CTL_SCROLL_NOTIFY_LINE_INC = FRAME_NOTIFY_EX,
    CTL_SCROLL_NOTIFY_LINE_DEC = FRAME_NOTIFY_EX + 1,
    CTL_SCROLL_NOTIFY_PAGE_INC = FRAME_NOTIFY_EX + 2,
    CTL_SCROLL_NOTIFY_PAGE_DEC = FRAME_NOTIFY_EX + 3,
    CTL_SCROLL_NOTIFY_POSITION = FRAME_NOTIFY_EX + 4,  // param: the int32_t position asked for, as a value
};

int CtlScrollProc(const FrameMsgHdr* hdr, void* param, void* out);
// Reads the range into *range and returns range.
CtlScrollRange* CtlScrollGetRange(CtlScrollRange* range, uint32_t frameId);
// Whether the page is smaller than the range.
bool CtlScrollCanScroll(uint32_t frameId);

// ---------------------------------------------------------------------------
// Scrolling view: shows a page frame larger than itself through a clip
// frame, with an optional header above it and scroll bars that exist only
// while the page does not fit (or always, by style). A vertical position
// counts units down from the page's top. Control messages it does not
// handle (70 and up) go on to the page, so a page's messages can be sent to
// the view; the page's notifications reach the view's parent as the view's.
// No base class. Create parameter: a CtlViewFrameDesc for the page, or null.

// A page or a header: created with these styles (0x300 added), procedure
// and create parameter.
struct CtlViewFrameDesc {
    uint32_t styles;
    FrameProc proc;
    void* createParam;
};

// A bar's state; all zero when the bar does not exist.
struct CtlViewScrollData {
    uint32_t pageSize;
    int32_t rangeMin, rangeMax;
    int32_t pos;
};

// Parameter of CTL_VIEW_NOTIFY_PAGE_RESIZED.
struct CtlViewPageResized {
    FrameSize oldPageSize;
    CtlViewScrollData oldH, oldV;
    FrameSize newPageSize;
    CtlViewScrollData newH, newV;
};

enum : uint32_t {
    CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000,     // a page lower than the view sits at the bottom
    CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000,      // a page narrower than the view sits at the right
    CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000, // horizontal scrolling, the bar at the bottom
    CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000,  // vertical scrolling, the bar at the left
    CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000, // vertical scrolling, the bar at the right
    CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000,   // horizontal scrolling, the bar at the top
    CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000,   // the enabled axes' bars exist even when the page fits
};

enum : uint32_t {
    CTL_VIEW_CHILD_CLIP = 0,  // the page is child 0 of the clip frame
    CTL_VIEW_CHILD_HEADER = 1,
    CTL_VIEW_CHILD_SCROLL_H = 2,
    CTL_VIEW_CHILD_SCROLL_V = 3,
};

enum : uint32_t {
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,      // param: show flag as a value
    CTL_VIEW_MSG_SET_SCROLL_POS_V = 0x7ffffff4, // param: int32_t as a value
    CTL_VIEW_MSG_CREATE_PAGE = 0x7ffffff5,      // param: const CtlViewFrameDesc*
    CTL_VIEW_MSG_SET_SCROLL_STEP = 0x7ffffff6,  // param: int32_t as a value (32 at creation)
    CTL_VIEW_MSG_SET_SCROLL_POS_H = 0x7ffffff7, // param: int32_t as a value
    CTL_VIEW_MSG_CREATE_HEADER = 0x7ffffff8,    // param: const CtlViewFrameDesc*
    CTL_VIEW_MSG_SCROLL_TO_RECT = 0x7ffffff9,   // param: const FrameRect* in page coordinates
    CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7ffffffa, // param: show flag as a value
    CTL_VIEW_MSG_GET_SCROLL_DATA_V = 0x7ffffffb,// out: CtlViewScrollData
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,         // out: uint32_t
    CTL_VIEW_MSG_GET_SCROLL_PROC = 0x7ffffffd,  // out: FrameProc pushed on new bars; answered by skins
    CTL_VIEW_MSG_GET_SCROLL_DATA_H = 0x7ffffffe,// out: CtlViewScrollData
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,       // out: uint32_t
};

enum : uint32_t {
    CTL_VIEW_NOTIFY_PAGE_RESIZED = 0x7fffffff,  // param: CtlViewPageResized*
};

int CtlViewProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlViewShowHeader(uint32_t frameId, bool show);
void CtlViewSetScrollPosV(uint32_t frameId, int32_t pos);
void CtlViewCreatePage(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam);
void CtlViewSetScrollStep(uint32_t frameId, int32_t step);
void CtlViewSetScrollPosH(uint32_t frameId, int32_t pos);
void CtlViewCreateHeader(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam);
void CtlViewScrollToRect(uint32_t frameId, const FrameRect& rect);
void CtlViewShowScrollBars(uint32_t frameId, bool show);
void CtlViewGetScrollDataV(uint32_t frameId, CtlViewScrollData* scrollData);
uint32_t CtlViewGetPage(uint32_t frameId);
void CtlViewGetScrollDataH(uint32_t frameId, CtlViewScrollData* scrollData);
uint32_t CtlViewGetHeader(uint32_t frameId);

// ---------------------------------------------------------------------------
// Text button: a clickable line of text in one colour, in another while the
// mouse is over it. Clicks come from the left button, Enter, Space and
// numpad Enter, and message 70. Base CtlDefProc. Create parameter: the
// coded text, or null.

enum : uint32_t {
    CTL_TEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000,  // the click comes with the press, not the release
    CTL_TEXTBTN_STYLE_TINT = 0x4000,            // the drawn models are kept and tinted
};

// Parameter of CTL_TEXTBTN_MSG_GET_TEXT.
struct CtlTextBtnBuffer {
    wchar_t* buffer;
    uint32_t capacity;  // characters, the terminating 0 included
};
// Parameter of CTL_TEXTBTN_MSG_SET_TEXT.
struct CtlTextBtnPlainText {
    const wchar_t* text;
    uint32_t maxChars;  // at most this many characters of text are kept
};

enum : uint32_t {
    CTL_TEXTBTN_MSG_CLICK = 70,           // a click, unless the button is held down
    CTL_TEXTBTN_MSG_GET_COLOR = 71,       // param: uint32_t*, the normal colour
    CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72, // param: uint32_t*
    CTL_TEXTBTN_MSG_GET_TEXT = 73,        // param: const CtlTextBtnBuffer*; empty while pending
    CTL_TEXTBTN_MSG_GET_TEXT_LENGTH = 74, // out: uint32_t, 0 while pending
    CTL_TEXTBTN_MSG_SET_COLOR = 75,       // param: const uint32_t*
    CTL_TEXTBTN_MSG_SET_EFFECTS = 76,     // param: const uint32_t*, text effect flags (256 at creation)
    CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77, // param: const uint32_t*
    CTL_TEXTBTN_MSG_SET_TINT = 78,        // param: const uint32_t*; CTL_TEXTBTN_STYLE_TINT's models
    CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,  // param: const wchar_t* const*
    CTL_TEXTBTN_MSG_SET_TEXT = 80,        // param: const CtlTextBtnPlainText*; shown as it is
};

enum : uint32_t {
    // out: with CTL_TEXTBTN_STYLE_CLICK_ON_PRESS and the mouse, the press's
    // double-click flag as a value; else 0.
    CTL_TEXTBTN_NOTIFY_CLICKED = FRAME_NOTIFY_EX,
    CTL_TEXTBTN_NOTIFY_HOVER = FRAME_NOTIFY_EX + 1,         // param: 1 entering, 0 leaving, as a value
    CTL_TEXTBTN_NOTIFY_TEXT_DECODED = FRAME_NOTIFY_EX + 2,  // param: the tag
};

int CtlTextBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// Copies the decoded text (at most capacity - 1 characters and a 0).
void CtlTextBtnGetText(uint32_t frameId, wchar_t* buffer, uint32_t capacity);
void CtlTextBtnSetTextParam(uint32_t frameId, uint32_t flags);
void CtlTextBtnSetCodedText(uint32_t frameId, const wchar_t* codedText);
void CtlTextBtnSetText(uint32_t frameId, const wchar_t* text, uint32_t maxChars);

// ---------------------------------------------------------------------------
// Markup text: a coded game text whose decoded text carries markup
// (engine/controls/ctltextml.h has the language), typeset into the frame,
// with inline images as image controls and links (anchors) as text buttons
// among its children. A complete class: no base class, and messages below
// 8 and those it does not handle are dropped. Create parameter: the coded
// text, or null.

enum : uint32_t {
    CTLTEXTML_STYLE_SINGLE_LINE = 0x2000,       // every snippet is laid out as one line
    CTLTEXTML_STYLE_HIDE_ANCHORS = 0x4000,      // links are not shown; notification 6 lists them
    CTLTEXTML_STYLE_ANCHOR_BTN_STYLE = 0x8000,  // link buttons get CTL_TEXTBTN_STYLE_CLICK_ON_PRESS
};

// Child codes: link buttons 2, images 1 inside a link, 0 outside.
enum : uint32_t {
    CTLTEXTML_CHILD_IMAGE = 0,
    CTLTEXTML_CHILD_ANCHOR_IMAGE = 1,
    CTLTEXTML_CHILD_ANCHOR = 2,
};

// Parameter of messages 71 and 72.
struct CtlTextMlAnchorQuery {
    uint32_t anchorValue;
    uint32_t capacity;  // characters of the out buffer, the terminating 0 included
};
// Parameter of message 83.
struct CtlTextMlCodedTextImages {
    const wchar_t* codedText;
    uint32_t imageCount;
    const wchar_t* const* imageFilenames;  // the images "<img=n" names, in order
};
// One entry of notification 6's list.
struct CtlTextMlAnchor {
    uint32_t anchorValue;
    TArray<wchar_t> text;  // the snippet's characters and a 0
};
// Parameter of notification 6.
struct CtlTextMlAnchorList {
    const CtlTextMlAnchor* anchors;  // null when there are none
    uint32_t count;
};

enum : uint32_t {
    CTLTEXTML_MSG_CLEAR_INPUT = 70,            // input mode: the coded text is decoded again
    CTLTEXTML_MSG_GET_ANCHOR_SHOWN_TEXT = 71,  // param: const CtlTextMlAnchorQuery*, out: wchar_t buffer
    CTLTEXTML_MSG_GET_ANCHOR_TEXT = 72,        // the same; the link's "text=" parameter
    CTLTEXTML_MSG_GET_INPUT_TEXT = 73,         // out: TArray<wchar_t>, the shown text and its 0
    CTLTEXTML_MSG_GET_CODED_TEXT = 74,         // out: TArray<wchar_t>, the coded text
    CTLTEXTML_MSG_SET_ANCHOR_COLOR = 75,       // param: const uint32_t*
    CTLTEXTML_MSG_SET_ANCHOR_PARAM = 76,       // param: the link buttons' effect flags as a value
    CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR = 77, // param: const uint32_t*
    CTLTEXTML_MSG_SET_TEXT_COLOR = 78,         // param: const uint32_t* (alpha 0: the text style's)
    CTLTEXTML_MSG_SET_INPUT_MODE = 79,         // param: the mode as a value (0 off)
    CTLTEXTML_MSG_SET_EFFECTS = 80,            // param: the text effect flags as a value
    CTLTEXTML_MSG_SET_CODED_TEXT = 82,         // param: coded text
    CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES = 83,  // param: const CtlTextMlCodedTextImages*
};

enum : uint32_t {
    CTLTEXTML_NOTIFY_ANCHORS = FRAME_NOTIFY_EX,             // param: const CtlTextMlAnchorList*
    CTLTEXTML_NOTIFY_ANCHOR_CLICKED = FRAME_NOTIFY_EX + 1,  // param: the link's value; out: the child's out
    CTLTEXTML_NOTIFY_EDIT_INPUT = FRAME_NOTIFY_EX + 2,      // out: TArray<wchar_t>* the parent may change
    CTLTEXTML_NOTIFY_TEXT_DECODED = FRAME_NOTIFY_EX + 3,    // param: the tag of the decode
};

enum : uint32_t {
    CTL_NOTIFY_VIEW_LINK = CTLTEXTML_NOTIFY_ANCHOR_CLICKED,  // a link in a view's markup text page
};

int CtlTextMlProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlTextMlSetCodedText(uint32_t frameId, const wchar_t* codedText);
void CtlTextMlSetCodedTextImages(uint32_t frameId, const wchar_t* codedText, uint32_t imageCount,
                                 const wchar_t* const* imageFilenames);
// The shown text of every link button of the value, concatenated; the
// link's "text=" parameter. Both end the buffer with a 0.
void CtlTextMlGetAnchorShownText(uint32_t frameId, uint32_t anchorValue, wchar_t* buffer, uint32_t capacity);
void CtlTextMlGetAnchorText(uint32_t frameId, uint32_t anchorValue, wchar_t* buffer, uint32_t capacity);
void CtlTextMlGetInputText(uint32_t frameId, TArray<wchar_t>* decodedText);
void CtlTextMlGetCodedText(uint32_t frameId, TArray<wchar_t>* codedText);

// The bullet of list items ("<li"), process-wide: an archive image file
// (path, or null to release it), the artwork's size, the shown part's
// origin and size (the size is also the bullet's default placement size)
// and an offset added to its place. Game thread.
void CtlTextMlSetBulletImage(const wchar_t* filename, FramePoint artSize, FramePoint viewPos, FramePoint viewSize,
                             FramePoint offset);
