// Edit box: a line of text typed by the user with a caret and a selection,
// a length limit, filters chosen by style, password masking, a hint shown
// while it is empty, copy, cut and paste through the system clipboard, and
// Input Method Editor composition in place. The look comes from part kinds
// asked of the frame itself (FrameAddLayerRect) and the text from message
// CTL_EDIT_MSG_DRAW_TEXT sent to the top class, so that a skin above the box
// can answer both. Base CtlDefProc. No create parameter.
//
// A password box never shows, copies or keeps its text in the clear beyond
// the box's own buffer (wiped when it is cut, moved or freed); while it has
// the focus the event recording masks what is typed and the input method
// stays off.
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

enum : uint32_t {
    CTL_EDIT_STYLE_ALPHA = 0x2000,             // letters are accepted
    CTL_EDIT_STYLE_LOWERCASE = 0x4000,         // A-Z become a-z
    CTL_EDIT_STYLE_UPPERCASE = 0x8000,         // a-z become A-Z
    CTL_EDIT_STYLE_CAPITALIZE = 0xc000,        // the first letter of each word upper case, the rest lower
    CTL_EDIT_STYLE_NO_PASTE = 0x10000,         // Ctrl+V does nothing
    CTL_EDIT_STYLE_ENABLE_IME = 0x20000,       // the IME is on while the box has the focus
    CTL_EDIT_STYLE_HIDE_SCROLLBAR = 0x40000,   // multi-line only
    CTL_EDIT_STYLE_MULTILINE = 0x80000,        // the multi-line variant
    CTL_EDIT_STYLE_MULTIWORD = 0x100000,       // words apart by single spaces; trailing space dropped on read
    CTL_EDIT_STYLE_NO_NEWLINE = 0x200000,      // line feeds are refused
    CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000,   // whitespace is refused
    CTL_EDIT_STYLE_NUMERIC = 0x800000,         // digits are accepted
    CTL_EDIT_STYLE_PASSWORD = 0x1000000,       // shown as '*'; no copy or cut; caps-lock warning
    CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000, // the focus leaves the selection alone
    CTL_EDIT_STYLE_AUTOCOMPLETE_ON_FOCUS = 0x4000000,
};

enum : uint32_t {
    CTL_EDIT_CHILD_SCROLLBAR = 0,
    CTL_EDIT_CHILD_IME_CANDIDATES = 1,
    CTL_EDIT_CHILD_IME_READING = 2,
    CTL_EDIT_CHILD_CAPS_LOCK = 3,
};

// Parameter of CTL_EDIT_MSG_SET_MARKS.
struct CtlEditMarks {
    uint32_t count;
    const uint32_t* values;
};
// Parameter of CTL_EDIT_MSG_SET_SELECTION.
struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};
// Out record of CTL_EDIT_MSG_CAPS_LOCK_INFO (answered by skins).
struct CtlEditCapsLockInfo {
    const wchar_t* codedText;  // null: no warning
    FrameProc subclassProc;    // or null
};
// Out record of CTL_EDIT_MSG_CHILD_PROCS (answered by skins).
struct CtlEditChildProcs {
    FrameProc candidateProc;
    FrameProc readingProc;
    FrameProc scrollProc;
};

enum : uint32_t {
    CTL_EDIT_MSG_GET_READ_ONLY = 70,     // out: uint32_t
    CTL_EDIT_MSG_GET_TEXT = 71,          // param: the buffer's characters as a value; out: wchar_t buffer
    CTL_EDIT_MSG_GET_TEXT_LENGTH = 72,   // out: uint32_t
    CTL_EDIT_MSG_SET_MARKS = 73,         // param: const CtlEditMarks*
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,     // param: the count (NUL included) as a value
    CTL_EDIT_MSG_SET_READ_ONLY = 75,     // param: flag as a value
    CTL_EDIT_MSG_SET_HINT = 76,          // param: coded text or null
    CTL_EDIT_MSG_SET_SELECTION = 77,     // param: const CtlEditSelection*
    CTL_EDIT_MSG_SET_TEXT = 78,          // param: text
    CTL_EDIT_MSG_DRAW_TEXT = 79,         // param: FrameTextRecord*; answered with FrameAddTextParams
    CTL_EDIT_MSG_CAPS_LOCK_INFO = 80,    // out: CtlEditCapsLockInfo
    CTL_EDIT_MSG_CHILD_PROCS = 81,       // out: CtlEditChildProcs
};

enum : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = FRAME_NOTIFY_EX,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = FRAME_NOTIFY_EX + 1,
    CTL_EDIT_NOTIFY_FOCUS_LOST = FRAME_NOTIFY_EX + 2,
    CTL_EDIT_NOTIFY_ENTER = FRAME_NOTIFY_EX + 3,
    CTL_EDIT_NOTIFY_ESCAPE = FRAME_NOTIFY_EX + 4,
    CTL_EDIT_NOTIFY_TAB = FRAME_NOTIFY_EX + 5,
};

// Part kinds asked of the frame (FrameAddLayerRect).
enum : uint32_t {
    CTL_EDIT_PART_BACKGROUND = 0,  // layer 0
    CTL_EDIT_PART_CARET = 1,       // layer 7
    CTL_EDIT_PART_MARK_FIRST = 3,  // mark value v: kind v + 2, layer 4
    CTL_EDIT_PART_CLAUSE_FIRST = 5,// IME clause attribute a: kind a + 5, layer 4
    CTL_EDIT_PART_IME_INDICATOR = 12,  // layer 9
    CTL_EDIT_PART_SELECTION = 13,  // layer 8 (7 while the composition blinks)
};

int CtlEditProc(const FrameMsgHdr* hdr, void* param, void* out);

uint32_t CtlEditGetReadOnly(uint32_t frameId);
// Copies at most maxChars - 1 characters and a 0.
void CtlEditGetText(uint32_t frameId, wchar_t* buffer, uint32_t maxChars);
uint32_t CtlEditGetTextLength(uint32_t frameId);
void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxChars);
void CtlEditSetReadOnly(uint32_t frameId, bool readOnly);
void CtlEditSetHint(uint32_t frameId, const wchar_t* codedText);
void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void CtlEditSetText(uint32_t frameId, const wchar_t* text);

// The filter of typed characters: the character to insert for c between
// prev (0 at the start) and next (0 at the end), or 0 when it is refused.
wchar_t CtlEditFilterChar(uint32_t styles, wchar_t c, wchar_t prev, wchar_t next);

// ---------------------------------------------------------------------------
// Auto-completion: a procedure pushed on a single-line edit box (base
// CtlEditProc) that keeps a set of candidate strings, shows those that begin
// with the typed text in a drop-down under the box (child code 0), completes
// the typed text with the first of them (the completed part selected) and
// lets the arrow keys walk them. With CTL_EDIT_STYLE_AUTOCOMPLETE_ON_FOCUS
// the drop-down opens with the focus and stays open on an empty text.

enum : uint32_t {
    CTL_EDIT_AUTOCOMPLETE_CHILD_LIST = 0,
};

// Parameter of CTL_EDIT_MSG_SET_CANDIDATES.
struct CtlEditCandidates {
    const wchar_t* strings;  // 0-terminated strings one after another
    uint32_t reserved;
    uint32_t totalChars;     // characters of the block, terminators included
};
// Out record of CTL_EDIT_MSG_AUTOCOMPLETE_METRICS (answered by skins); a
// null procedure or an all-zero size set takes the defaults.
struct CtlEditAutoCompleteMetrics {
    FrameProc itemProc;
    FrameProc dropDownProc;
    float xOffset, widthExtra, gapAbove, yOffset, maxHeight;
};

enum : uint32_t {
    CTL_EDIT_MSG_SET_CANDIDATES = 82,        // param: const CtlEditCandidates*
    CTL_EDIT_MSG_AUTOCOMPLETE_METRICS = 83,  // out: CtlEditAutoCompleteMetrics
};

int CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, void* param, void* out);
// Replaces the candidates with the count strings.
void CtlEditSetCandidates(uint32_t frameId, const wchar_t* const* strings, uint32_t count);
