// The edit box's internals, shared by its files (ctledit.cpp, ctleditdraw.cpp,
// ctleditinput.cpp, ctleditml.cpp): the instance record, the input method's
// window commands and the operations one file calls in another. Only those
// files include this header. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctledit.h"

constexpr float CTL_EDIT_UNBOUNDED = 1.0e6f;
constexpr float CTL_EDIT_SCROLL_STEP = 80.0f;
constexpr float CTL_EDIT_CAPS_FADE_SECONDS = 0.15f;

// Window commands of the device window's input method.
enum : uint32_t {
    CTL_EDIT_IME_CMD_OFF = 0,
    CTL_EDIT_IME_CMD_ON = 1,
    CTL_EDIT_IME_CMD_CLOSE_CANDIDATES = 2,
    CTL_EDIT_IME_CMD_CANCEL = 5,
    CTL_EDIT_IME_CMD_COMPLETE = 6,
};

constexpr uint32_t CTL_EDIT_IME_LANGUAGE_ON_FOCUS = 5;

// A clause of the composition in progress and its attribute.
struct CtlEditImeClause {
    uint32_t min, max, attribute;
};

// An edit box's instance: made on FRAME_MSG_CREATE, freed on FRAME_MSG_DESTROY.
struct CtlEditBox {
    CtlEditBox() {
        text.SetAlloc(64, 1);
        textAlloc = 64;
        text[0] = 0;
        hint.SetChunkSize(64);
        marks.SetChunkSize(64);
    }
    uint32_t frameId = 0;
    uint32_t cursorIndex = 0;
    uint32_t selectionTermIndex = 0;
    TArray<CtlEditImeClause> clauses;
    uint32_t composing = 0;
    uint32_t imeActive = 0;
    uint32_t blinkSelection = 0;
    uint32_t imeLanguage = 0;
    uint32_t imeMode = 0;
    FramePoint imeCaret = {0, 0};
    float scroll = 0;
    uint32_t m_maxCharCount = 0xffff;
    uint32_t readOnly = 0;
    TArray<wchar_t> text;    // the text and its 0; never empty
    unsigned textAlloc = 0;  // what text holds room for
    TArray<wchar_t> hint;    // coded hint with its 0, then the decoded one
    int32_t decodedIndex = -1;
    TArray<uint32_t> marks;
    FramePoint press = {0, 0};
    bool passwordMarked = false;  // this box set the event layer's password mark

    // The multi-line box's view, recomputed by every paint. Ranges are in
    // characters of the display text.
    struct Range {
        uint32_t min, max;
        bool operator==(const Range& other) const { return min == other.min && max == other.max; }
    };
    Range m_displayedChars = {0, 0};
    Range lineUpView = {0, 0}, lineDownView = {0, 0}, pageUpView = {0, 0}, pageDownView = {0, 0};
    Range caretView = {0, 0};
    Range caretLine = {0, 0}, prevLine = {0, 0}, nextLine = {0, 0};
    // The characters those lines draw (without the break that ends them).
    uint32_t caretLineDrawn = 0, prevLineDrawn = 0, nextLineDrawn = 0;
    int32_t requestedFirstLine = -1;
    float desiredX = 0;
    uint32_t takeDesiredX = 0;
    FrameRect textArea = {0, 0, 0, 0};
};

// A range of characters of the display text (the multi-line box's lines and views).
using CtlEditRange = CtlEditBox::Range;

// What a paint shows of the caret and the selection (CtlEditGetVisualState).
struct CtlEditVisualState {
    uint32_t primary, secondary, cursorIndex, selectionIndex, blinkSelection, showCaret;
};

// ctledit.cpp: the text, its filters and limit, and what the box reports.
bool CtlEditIsMultiLine(uint32_t styles);

// The box the input method's reports go to; 0 when none has the focus.
extern uint32_t g_ctlEditImeTarget;

void CtlEditWipeArray(TArray<wchar_t>* array);
bool CtlEditIsSpace(wchar_t c);
uint32_t CtlEditLength(const CtlEditBox* inst);
void CtlEditReplaceText(CtlEditBox* inst, const wchar_t* text, unsigned chars);
void CtlEditInsertText(CtlEditBox* inst, uint32_t index, const wchar_t* text, unsigned chars);

// Removes the characters between a and b (either order); the lower index
// becomes the caret and the selection end.
uint32_t CtlEditDeleteRange(CtlEditBox* inst, uint32_t a, uint32_t b);

// While a composition is in progress the text may pass the maximum by the
// composed range (the selection), which the input method still replaces:
// such a text leaves no room. The ended composition is cut by CtlEditRefilter.
uint32_t CtlEditInsertRoom(const CtlEditBox* inst);

void CtlEditWindowCommand(uint32_t command);
bool CtlEditImeReports(uint32_t id, uint32_t styles);
void CtlEditReportSelection(uint32_t id, uint32_t styles, const CtlEditBox* inst);
void CtlEditReportText(uint32_t id, uint32_t styles, const CtlEditBox* inst);
void CtlEditCompleteComposition(uint32_t id, const CtlEditBox* inst);
void CtlEditRepaint(uint32_t id);
void CtlEditRepaintAndLayout(uint32_t id);

// Notification 6 (and the others); false when the box died meanwhile.
bool CtlEditNotify(uint32_t id, uint32_t notifyId);

// Filters the whole text again (or only for the case and multi-word styles
// with wholePassOnAnyStyle) and applies the length limit.
void CtlEditRefilter(uint32_t id, uint32_t styles, CtlEditBox* inst, bool wholePassOnAnyStyle, bool report);

// ctleditdraw.cpp: the shown text, its measures, hit test and word steps, and
// the single-line paint.
bool CtlEditHintShown(const CtlEditBox* inst);

// The shown text with its 0: the hint, '*' per character, or the text.
void CtlEditGetDisplayText(const CtlEditBox* inst, uint32_t styles, TArray<wchar_t>* displayText);

CtlEditVisualState CtlEditGetVisualState(uint32_t id, const CtlEditBox* inst, const TArray<wchar_t>& displayText);

// The width of the first chars characters, one line.
float CtlEditMeasureWidth(uint32_t id, const wchar_t* text, uint32_t chars);

float CtlEditIndicatorWidth(uint32_t id, const CtlEditBox* inst);

// How many characters fit into width, one line.
uint32_t CtlEditCharsThatFit(uint32_t id, const wchar_t* text, float width);

uint32_t CtlEditHitTest(uint32_t id, uint32_t styles, const CtlEditBox* inst, float x);
uint32_t CtlEditNextWord(const CtlEditBox* inst, uint32_t i);
uint32_t CtlEditPrevWord(const CtlEditBox* inst, uint32_t i);
void CtlEditAddPart(uint32_t id, const FrameMsgPaint& paint, uint32_t kind, uint32_t layer, const FrameRect& rect);
void CtlEditPaint(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgPaint& paint);

// The default looks: one flat colour per part kind.
int CtlEditDrawPart(uint32_t id, const CtlEditBox* inst, const FrameMsgLayerRect& record);

void CtlEditStoreHint(uint32_t id, CtlEditBox* inst, const wchar_t* coded);

// The coded part of the hint: its characters and the 0.
unsigned CtlEditCodedHintCount(const CtlEditBox* inst);

// ctleditinput.cpp: composition in place, the caps-lock warning, the
// clipboard, and typed characters, keys, focus and mouse.
void CtlEditPlaceImeWindows(uint32_t id, uint32_t styles, const CtlEditBox* inst, float contentWidth);

CtlEditChildProcs CtlEditGetChildProcs(uint32_t id);

// Gives a record to an IME window, making the window first when asked.
void CtlEditFeedImeWindow(uint32_t id, uint32_t code, bool create, void* record);

void CtlEditSetSelectionFromIme(CtlEditBox* inst, uint32_t caret, uint32_t start, uint32_t end);
void CtlEditOnComposition(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgImeComposition& msg);
void CtlEditOnChar(uint32_t id, uint32_t styles, CtlEditBox* inst, wchar_t c);

// The single-line keys; true when the key was taken.
bool CtlEditOnKey(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgKey& key);

void CtlEditOnFocus(uint32_t id, uint32_t styles, CtlEditBox* inst, bool gained);
void CtlEditOnMouseDown(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgMouse& mouse);
void CtlEditOnMouseMove(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgMouse& mouse);

// ctleditml.cpp: the multi-line box.
void CtlEditShowView(uint32_t id, CtlEditBox* inst, const CtlEditRange& view);
void CtlEditPaintMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgPaint& paint);
uint32_t CtlEditHitTestMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, FramePoint at);
bool CtlEditOnKeyMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgKey& key);
void CtlEditCreatedMultiLine(uint32_t id, uint32_t styles);
void CtlEditSetTextMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const wchar_t* text);
void CtlEditOnScrollNotify(uint32_t id, CtlEditBox* inst, const FrameMsgNotify& notify);
