// The list controls: the multi-column list, the drop list that opens one as
// its pop-up, the selectable text entry with its natural-order compare, and
// the frame list whose items are whole child frames. Game thread only; the
// conventions of ctl.h hold.
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

// ---------------------------------------------------------------------------
// Multi-column list: rows of text-and-image fields in proportional columns,
// an optional header row, one selected row and a vertical scroll bar (child
// code 0) that scrolls by whole rows. Base CtlDefProc. Create parameter: a
// CtlListCreate, or null for one column.

// How callers give, change, read and find a field.
struct CtlListItem {
    enum : uint32_t {
        FIELD_DATA = 0x01,
        FIELD_FLAGS = 0x02,
        FIELD_IMAGES = 0x04,
        FIELD_INSERT = 0x08,  // index names the insertion row
        FIELD_PARAM = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_COLORS = 0x40,
    };
    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data;
    uint32_t flags;  // CTL_LIST_FIELD_
    uint32_t imageCount;
    uint32_t* images;  // indices into the list's image list
    uint32_t index;    // row; reads: -1 the selection; finds: out, the row or -1
    uint32_t column;
    uint32_t param;
    uint32_t textCapacity;  // reads: characters room at text
    wchar_t* text;          // writes: coded text; reads: the decoded text
    uint32_t color;         // ARGB; alpha 0: the text style's colour
    uint32_t effects;       // text effect flags
};

// Field flags.
enum : uint32_t {
    CTL_LIST_FIELD_DISABLED = 0x1,     // on a row's first field: the row cannot be selected
    CTL_LIST_FIELD_SINGLE_LINE = 0x2,
};

struct CtlListCreate {
    uint32_t columns;
    const float* widths;                 // fractions of the inner width; the last takes what remains
    const CtlListItem* headerItems;      // one per column, CTL_LIST_STYLE_HEADER only
};

// Out record of CTL_LIST_MSG_GET_METRICS, zeroed; answered by skins.
struct CtlListMetrics {
    FrameProc scrollProc;  // pushed on the scroll bar; null none
    float leftBorder, bottomBorder, rightBorder, topBorder;
    float rowGap, columnGap;
};

enum : uint32_t {
    CTL_LIST_STYLE_HEADER = 0x2000,
    CTL_LIST_STYLE_SCROLL_ON_LEFT = 0x4000,
    CTL_LIST_STYLE_NO_SELECT = 0x8000,
    CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000,
    CTL_LIST_STYLE_OWNER_DRAW = 0x20000,
    CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000,
};

constexpr uint32_t CTL_LIST_INDEX_NULL = 0xffffffffu;
constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_CHILD_SCROLL = 0;

struct CtlListFieldAddr {
    uint32_t row;     // -1: all rows (or the selection where noted)
    uint32_t column;  // -1: all columns
};
struct CtlListHitTest {
    float x, y;  // list coordinates
    uint32_t* row;
    uint32_t* column;
};
struct CtlListRowPoint {
    uint32_t row;  // -1: the selection
    uint32_t unused;
    float x, y;
};
struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

enum : uint32_t {
    CTL_LIST_MSG_INSERT = 70,        // param: CtlListItem[columns]
    CTL_LIST_MSG_CLEAR = 71,
    CTL_LIST_MSG_DELETE = 72,        // param: row or -1 as a value
    CTL_LIST_MSG_INVALIDATE = 73,    // param: const CtlListFieldAddr*
    CTL_LIST_MSG_FIND = 74,          // param: CtlListItem* (index out)
    CTL_LIST_MSG_HIT_TEST = 75,      // param: CtlListHitTest*
    CTL_LIST_MSG_GET_ITEM = 76,      // param: CtlListItem*
    CTL_LIST_MSG_GET_COUNT = 77,     // param: uint32_t*
    CTL_LIST_MSG_GET_METRICS = 78,   // out: CtlListMetrics
    CTL_LIST_MSG_GET_FIRST = 79,     // param: int32_t*
    CTL_LIST_MSG_GET_SELECTION = 80, // param: int32_t*
    CTL_LIST_MSG_RELEASE = 81,       // param: const CtlListRowPoint*; notification 10
    CTL_LIST_MSG_MOVE = 82,          // param: const CtlListMove*
    CTL_LIST_MSG_RELEASE_RIGHT = 83, // param: const CtlListRowPoint*; notification 16
    CTL_LIST_MSG_SET_IMAGES = 84,    // param: HFrameImageList or null
    CTL_LIST_MSG_SET_ITEM = 85,      // param: const CtlListItem*
    CTL_LIST_MSG_SET_FIRST = 86,     // param: row as a value
    CTL_LIST_MSG_SUBCLASS_SCROLL = 87,  // param: FrameProc
    CTL_LIST_MSG_SELECT = 88,        // param: row or -1 as a value; no notification
    CTL_LIST_MSG_DRAW_TEXT = 89,     // param: FrameTextRecord*
    CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90,
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,
};

// Records of the notifications.
struct CtlListNotifyPoint {  // 6, 10, 16
    uint32_t row, column;
    float x, y;  // in the parent
};
struct CtlListNotifyPress {  // 8
    uint32_t row, column, param;
    float x, y;            // in the parent
    float fieldX, fieldY;  // in the field
    float fieldWidth, fieldHeight;
    uint32_t buttons;
    uint32_t mouseWord;
};
struct CtlListNotifyDraw {  // 9
    uint32_t row, column;
    FrameRect rect;  // {0, 0, column width, row height}
    FramePoint position;
    TArray<HGrModel>* models;  // the parent appends models built at the field's position
};
struct CtlListNotifyDrag {  // 12 to 15
    uint32_t row, param;
    float x, y, fieldX, fieldY;
    const FrameMsgDrag* drag;
};
struct CtlListNotifyMeasure {  // 11
    uint32_t row, column;
    float availWidth, availHeight;
    FrameSize* size;
};
struct CtlListNotifyHover {  // 18, 19
    uint32_t row, column, param;
    float x, y, fieldX, fieldY;
};

enum : uint32_t {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,
    CTL_LIST_NOTIFY_ROW_DESTROYED = 7,
    CTL_LIST_NOTIFY_PRESS = 8,
    CTL_LIST_NOTIFY_DRAW = 9,
    CTL_LIST_NOTIFY_RELEASE = 10,
    CTL_LIST_NOTIFY_MEASURE = 11,
    CTL_LIST_NOTIFY_DRAG_END = 12,
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_QUERY = 15,
    CTL_LIST_NOTIFY_RELEASE_RIGHT = 16,
    CTL_LIST_NOTIFY_SELECT = 17,
    CTL_LIST_NOTIFY_HOVER_ENTER = 18,
    CTL_LIST_NOTIFY_HOVER_LEAVE = 19,
};

int CtlListProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Drop list: a closed box showing the selected item of a list of coded
// texts; it opens a one-column list (child code 0) below itself, or above
// when there is no room below. Base CtlDefProc. Create parameter: coded
// texts one after another, each with its 0, ended by an empty text; or null.
// Such items are enabled and carry the value 0.

// Non-zero when item a belongs after item b.
using CtlDropListSortFunc = int (*)(const wchar_t* textA, uint32_t valueA, const wchar_t* textB, uint32_t valueB);

struct CtlDropListAdd {
    const wchar_t* text;
    uint32_t value;
};
struct CtlDropListGet {
    uint32_t index;
    uint32_t capacity;
    wchar_t* buffer;
};
struct CtlDropListValue {
    uint32_t index;  // 83: -1 the last item
    uint32_t value;  // 78: out
};
// Out record of CTL_DROPLIST_MSG_GET_POPUP, zeroed; answered by skins.
struct CtlDropListPopup {
    FrameProc proc;  // null: the default pop-up
    float xOffset, extraWidth, offsetBelow, offsetAbove;
};

enum : uint32_t {
    CTL_DROPLIST_STYLE_ONE_LINE = 0x2000,
};

enum : uint32_t {
    CTL_DROPLIST_MSG_ADD = 70,           // param: const CtlDropListAdd*
    CTL_DROPLIST_MSG_ADD_DISABLED = 71,  // param: const CtlDropListAdd*
    CTL_DROPLIST_MSG_CLEAR = 72,
    CTL_DROPLIST_MSG_CLOSE = 73,
    CTL_DROPLIST_MSG_GET_COUNT = 74,     // param: uint32_t*
    CTL_DROPLIST_MSG_GET_POPUP = 75,     // out: CtlDropListPopup
    CTL_DROPLIST_MSG_GET_SELECTION = 76, // param: uint32_t*
    CTL_DROPLIST_MSG_GET_ITEM = 77,      // param: CtlDropListGet*
    CTL_DROPLIST_MSG_GET_VALUE = 78,     // param: CtlDropListValue*
    CTL_DROPLIST_MSG_OPEN = 79,
    CTL_DROPLIST_MSG_SET_LIST_SIZE = 80, // param: const float*
    CTL_DROPLIST_MSG_SET_SELECTION = 81, // param: index or -1 (the last) as a value
    CTL_DROPLIST_MSG_SET_SORT = 82,      // param: CtlDropListSortFunc or null
    CTL_DROPLIST_MSG_SET_VALUE = 83,     // param: const CtlDropListValue*
    CTL_DROPLIST_MSG_DRAW_TEXT = 84,     // param: FrameTextRecord*
};

enum : uint32_t {
    CTL_DROPLIST_NOTIFY_SELECT = 6,  // param: the new selection
    CTL_DROPLIST_NOTIFY_CLOSED = 7,
    CTL_DROPLIST_NOTIFY_OPENED = 8,
};

constexpr uint32_t CTL_DROPLIST_CHILD_LIST = 0;

int CtlDropListProc(const FrameMsgHdr* hdr, void* param, void* out);
void CtlDropListAddItem(uint32_t frameId, const wchar_t* text, uint32_t value);
void CtlDropListAddItemData(uint32_t frameId, const wchar_t* text, uint32_t value);
void CtlDropListClose(uint32_t frameId);
uint32_t CtlDropListGetCount(uint32_t frameId);
uint32_t CtlDropListGetSelection(uint32_t frameId);
void CtlDropListGetItem(uint32_t frameId, uint32_t index, uint32_t capacity, wchar_t* buffer);
uint32_t CtlDropListGetItemValue(uint32_t frameId, uint32_t index);
void CtlDropListOpen(uint32_t frameId);
void CtlDropListSetListSize(uint32_t frameId, float size);
void CtlDropListSetItemValue(uint32_t frameId, uint32_t index, uint32_t value);
bool CtlDropListIsOpen(uint32_t frameId);

// ---------------------------------------------------------------------------
// Selectable text: a one-line entry that can be shown selected, asks its
// parent to select or activate it on mouse actions, and may show a number
// in a column before its text. Base CtlDefProc. Create parameter: a coded
// text or null.

enum : uint32_t {
    CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE = 0x2000,
    CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE = 0x4000,
    CTL_TEXTSELECTABLE_STYLE_SELECT_ON_HOVER = 0x8000,
};

struct CtlTextSelectableNumber {
    int32_t number;  // -1: none
    float width;
};

enum : uint32_t {
    CTL_TEXTSELECTABLE_MSG_DESELECT = 70,
    CTL_TEXTSELECTABLE_MSG_SELECT = 71,
    CTL_TEXTSELECTABLE_MSG_GET_NUMBER = 72,     // out: CtlTextSelectableNumber
    CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE = 73,  // out: uint32_t
    CTL_TEXTSELECTABLE_MSG_IS_SELECTED = 74,    // out: uint32_t
    CTL_TEXTSELECTABLE_MSG_GET_TEXT = 75,       // out: TArray<wchar_t>
    CTL_TEXTSELECTABLE_MSG_SET_NUMBER = 76,     // param: const CtlTextSelectableNumber*
    CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE = 77, // param: flag as a value
    CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT = 78, // param: coded text or null
    CTL_TEXTSELECTABLE_MSG_SET_TEXT = 79,       // param: plain text or null
    CTL_TEXTSELECTABLE_MSG_DRAW_TEXT = 80,      // param: FrameTextRecord*
    CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER = 81,    // param: FrameTextRecord*
    CTL_TEXTSELECTABLE_MSG_DRAW_HIGHLIGHT = 82, // param: const FrameMsgPaint*
};

enum : uint32_t {
    CTL_TEXTSELECTABLE_NOTIFY_DESELECT = 6,
    CTL_TEXTSELECTABLE_NOTIFY_SELECT = 7,
    CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE = 8,  // param: the FrameMsgMouse
    CTL_TEXTSELECTABLE_NOTIFY_DECODED = 9,   // param: the tag
};

struct CtlTextComparePair {
    const wchar_t* str1;
    const wchar_t* str2;
};

int CtlTextSelectableProc(const FrameMsgHdr* hdr, void* param, void* out);
uint32_t CtlTextSelectableIsSelectable(uint32_t frameId);
uint32_t CtlTextSelectableIsSelected(uint32_t frameId);
void CtlTextSelectableGetText(uint32_t frameId, TArray<wchar_t>* unencodedText);
void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width);
// Frame-list sort handler: whether entry A belongs after entry B.
int CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB);
// -1, 0 or 1: numbers inside the strings compare by value.
int CtlTextCompareNatural(const CtlTextComparePair& pair);

// ---------------------------------------------------------------------------
// Frame list: items are whole child frames (child code = item code) stacked
// from the top down in child order, optionally kept sorted. No base class;
// what it does not handle is dropped. CtlFrameListSelectProc pushed above it
// adds one selected item. No create parameter.

enum : uint32_t {
    CTL_FRAMELIST_STYLE_KEEP_HIDDEN = 0x2000,
    CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000,
    CTL_FRAMELIST_STYLE_KEEP_SELECTION = 0x8000,
    CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000,
};

enum : uint32_t {
    CTL_FRAMELIST_REL_AFTER = 0,
    CTL_FRAMELIST_REL_BEFORE = 1,
    CTL_FRAMELIST_REL_FIRST = 2,
    CTL_FRAMELIST_REL_LAST = 3,
};

// Non-zero when item frame a belongs after item frame b.
using CtlFrameListSortFunc = int (*)(uint32_t itemA, uint32_t itemB);
// Lays out or measures all items in place of the list's rules.
using CtlFrameListLayoutFunc = void (*)(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgLayout* msg);
using CtlFrameListMeasureFunc = void (*)(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgMeasure* msg);

struct CtlFrameListAdd {
    uint32_t styles;
    uint32_t code;
    FrameProc proc;
    void* createParam;
};
struct CtlFrameListFind {
    uint32_t relation;
    uint32_t siblingCode;
    uint32_t* frameId;  // or null
    uint32_t* code;     // or null
};
struct CtlFrameListMove {
    uint32_t code;
    uint32_t relation;
    uint32_t siblingCode;
};
struct CtlFrameListShow {
    uint32_t code;
    uint32_t show;
};
struct CtlFrameListSelection {
    uint32_t hasSelection;
    uint32_t code;
};
// Notification 6 to the list's parent: an item's notification.
struct CtlFrameListNotify {
    uint32_t itemFrameId;
    uint32_t itemCode;
    uint32_t notifyId;
    void* param;
    void* out;
};

enum : uint32_t {
    CTL_FRAMELIST_MSG_CLEAR = 70,
    CTL_FRAMELIST_MSG_ADD = 71,           // param: const CtlFrameListAdd*; out: uint32_t frame id
    CTL_FRAMELIST_MSG_DESTROY = 72,       // param: code as a value
    CTL_FRAMELIST_MSG_FIND = 73,          // param: CtlFrameListFind*
    CTL_FRAMELIST_MSG_FIND_SHOWN = 74,    // param: CtlFrameListFind*
    CTL_FRAMELIST_MSG_GET_FRAME = 75,     // param: code as a value; out: uint32_t
    CTL_FRAMELIST_MSG_GET_RECT = 76,      // param: code as a value; out: FrameRect
    CTL_FRAMELIST_MSG_IS_EMPTY = 77,      // out: uint32_t
    CTL_FRAMELIST_MSG_IS_SHOWN = 78,      // param: code as a value; out: uint32_t
    CTL_FRAMELIST_MSG_MOVE = 79,          // param: const CtlFrameListMove*
    CTL_FRAMELIST_MSG_SORT = 80,
    CTL_FRAMELIST_MSG_RESORT_ITEM = 81,   // param: code as a value
    CTL_FRAMELIST_MSG_SET_LAYOUT = 82,    // param: CtlFrameListLayoutFunc
    CTL_FRAMELIST_MSG_SET_MEASURE = 83,   // param: CtlFrameListMeasureFunc
    CTL_FRAMELIST_MSG_SET_SORT = 84,      // param: CtlFrameListSortFunc
    CTL_FRAMELIST_MSG_SHOW_ITEM = 85,     // param: const CtlFrameListShow*
    CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86,
    CTL_FRAMELIST_MSG_GET_SELECTION = 87, // out: CtlFrameListSelection
    CTL_FRAMELIST_MSG_SELECT = 88,        // param: code as a value
};

enum : uint32_t {
    CTL_FRAMELIST_NOTIFY_ITEM = 6,        // param: CtlFrameListNotify*
    CTL_FRAMELIST_NOTIFY_DESELECTED = 7,  // param: code
    CTL_FRAMELIST_NOTIFY_SELECTED = 8,    // param: code
};

// What the selection layer sends to items, and what it hears from them.
enum : uint32_t {
    CTL_FRAMELIST_ITEM_MSG_DESELECT = 70,
    CTL_FRAMELIST_ITEM_MSG_SELECT = 71,
    CTL_FRAMELIST_ITEM_NOTIFY_DESELECT = 6,
    CTL_FRAMELIST_ITEM_NOTIFY_SELECT = 7,
};

int CtlFrameListProc(const FrameMsgHdr* hdr, void* param, void* out);
int CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* param, void* out);
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t code, FrameProc proc, void* param);
void CtlFrameListFindItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode, uint32_t* itemFrameId,
                          uint32_t* code);
void CtlFrameListFindShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode, uint32_t* itemFrameId,
                               uint32_t* code);
uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code);
void CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRect* rect);
uint32_t CtlFrameListIsEmpty(uint32_t frameId);
uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code);
void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation, uint32_t siblingCode);
void CtlFrameListSort(uint32_t frameId);
void CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc handler);
void CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t show);
void CtlFrameListClearSelection(uint32_t frameId);
// Whether an item is selected; its code goes to *selectedCode.
bool CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode);
void CtlFrameListSelectItem(uint32_t frameId, uint32_t code);
// The list's items in order, all or only the shown ones.
void CtlFrameListGetItems(uint32_t frameId, TArray<uint32_t>* itemFrameIdArray, bool all);
