// The edit box.
#include "engine/controls/ctledit.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "base/os/osclipboard.h"
#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctlinstance.h"
#include "engine/event/event.h"

namespace {

constexpr float CTL_EDIT_UNBOUNDED = 1.0e6f;
constexpr float SCROLL_STEP = 80.0f;
constexpr float CAPS_FADE_SECONDS = 0.15f;

// Window commands of the device window's input method.
enum : uint32_t {
    IME_CMD_OFF = 0,
    IME_CMD_ON = 1,
    IME_CMD_CLOSE_CANDIDATES = 2,
    IME_CMD_CANCEL = 5,
    IME_CMD_COMPLETE = 6,
};

constexpr uint32_t IME_LANGUAGE_ON_FOCUS = 5;

struct ImeClause {
    uint32_t min, max, attribute;
};

struct EditInstance {
    EditInstance() {
        text.SetAlloc(64, 1);
        textAlloc = 64;
        text[0] = 0;
        hint.SetChunkSize(64);
        marks.SetChunkSize(64);
    }
    uint32_t frameId = 0;
    uint32_t cursorIndex = 0;
    uint32_t selectionTermIndex = 0;
    TArray<ImeClause> clauses;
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

using Range = EditInstance::Range;

bool Multi(uint32_t styles) {
    return (styles & CTL_EDIT_STYLE_MULTILINE) != 0;
}
uint32_t HitTestMultiLine(uint32_t id, uint32_t styles, EditInstance* inst, FramePoint at);

// The box the input method's reports go to; 0 when none has the focus.
uint32_t s_imeTarget;

EditInstance* CtlEditInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<EditInstance>(hdr);
}

void Wipe(void* data, size_t bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (bytes--)
        *p++ = 0;
}

void WipeArray(TArray<wchar_t>* array) {
    if (array->Count())
        Wipe(array->Ptr(), array->Bytes());
}

bool CtlEditIsSpace(wchar_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

bool IsLetter(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))
        return true;
    if (c < 0x80)
        return false;
    return std::iswalpha((wint_t)c) != 0;
}

uint32_t Length(const EditInstance* inst) {
    return inst->text.Count() - 1;
}

// Makes room for count characters. Growing moves the text into a new block:
// the old one is wiped first, so no copy of the text stays in freed memory.
void Reserve(EditInstance* inst, unsigned count) {
    if (count <= inst->textAlloc)
        return;
    const unsigned alloc = std::max({count, inst->textAlloc * 2, 64u});
    const unsigned n = inst->text.Count();
    TArray<wchar_t> keep;
    keep.SetAlloc(n, n);
    for (unsigned i = 0; i < n; ++i)
        keep[i] = inst->text[i];
    WipeArray(&inst->text);
    inst->text.SetAlloc(alloc, n);
    for (unsigned i = 0; i < n; ++i)
        inst->text[i] = keep[i];
    WipeArray(&keep);
    inst->textAlloc = alloc;
}

// Cuts the text array to count entries, wiping what goes.
void CutText(EditInstance* inst, unsigned count) {
    const unsigned n = inst->text.Count();
    if (count >= n)
        return;
    Wipe(inst->text.Ptr() + count, (size_t)(n - count) * sizeof(wchar_t));
    inst->text.Truncate(count);
}

void ReplaceText(EditInstance* inst, const wchar_t* text, unsigned chars) {
    Reserve(inst, chars + 1);
    WipeArray(&inst->text);
    inst->text.SetCount(0, chars + 1);
    for (unsigned i = 0; i < chars; ++i)
        inst->text[i] = text[i];
    inst->text[chars] = 0;
}

void InsertText(EditInstance* inst, uint32_t index, const wchar_t* text, unsigned chars) {
    const unsigned n = inst->text.Count();
    ASSERT_TEXT(index <= n - 1, "index <= sourceLen");
    Reserve(inst, n + chars);
    inst->text.SetCount(0, n + chars);
    wchar_t* data = inst->text.Ptr();
    for (unsigned i = n; i-- > index;)
        data[i + chars] = data[i];
    for (unsigned i = 0; i < chars; ++i)
        data[index + i] = text[i];
}

// Removes the characters between a and b (either order); the lower index
// becomes the caret and the selection end.
uint32_t DeleteRange(EditInstance* inst, uint32_t a, uint32_t b) {
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    const uint32_t length = Length(inst);
    ASSERT_TEXT(lo <= hi, "clip.min <= clip.max");
    ASSERT_TEXT(hi <= length, "clip.max <= length");
    wchar_t* data = inst->text.Ptr();
    const unsigned n = inst->text.Count();
    for (unsigned i = hi; i < n; ++i)
        data[i - (hi - lo)] = data[i];
    CutText(inst, n - (hi - lo));
    inst->cursorIndex = inst->selectionTermIndex = lo;
    return lo;
}

uint32_t SelectionLength(const EditInstance* inst) {
    return inst->cursorIndex > inst->selectionTermIndex ? inst->cursorIndex - inst->selectionTermIndex
                                                        : inst->selectionTermIndex - inst->cursorIndex;
}

// While a composition is in progress the text may pass the maximum by the
// composed range (the selection), which the input method still replaces:
// such a text leaves no room. The ended composition is cut by Refilter.
uint32_t InsertRoom(const EditInstance* inst) {
    const uint32_t selLength = SelectionLength(inst);
    ASSERT_TEXT(selLength < inst->text.Count(), "selLength < m_text.Count()");
    const uint64_t limit = uint64_t{inst->m_maxCharCount} + selLength;
    return limit > inst->text.Count() ? (uint32_t)(limit - inst->text.Count()) : 0;
}

void WindowCommand(uint32_t command) {
    GrDeviceWindowCommand(nullptr, command, 0, 0);
}

bool ImeReports(uint32_t id, uint32_t styles) {
    return (styles & CTL_EDIT_STYLE_ENABLE_IME) && s_imeTarget == id && FrameHasFocus(id);
}

void ReportSelection(uint32_t id, uint32_t styles, const EditInstance* inst) {
    if (ImeReports(id, styles))
        OsImeSetSelection((int)inst->cursorIndex, (int)inst->cursorIndex, (int)inst->selectionTermIndex);
}

void ReportText(uint32_t id, uint32_t styles, const EditInstance* inst) {
    if (!ImeReports(id, styles))
        return;
    OsImeSetEditText(inst->text.Ptr(), inst->text.Count());
    OsImeSetSelection((int)inst->cursorIndex, (int)inst->cursorIndex, (int)inst->selectionTermIndex);
}

void CompleteComposition(uint32_t id, const EditInstance* inst) {
    if (inst->composing && FrameHasFocus(id))
        WindowCommand(IME_CMD_COMPLETE);
}

void CtlEditRepaint(uint32_t id) {
    FrameInvalidate(id);
}

void RepaintAndLayout(uint32_t id) {
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
}

// Notification 6 (and the others); false when the box died meanwhile.
bool CtlEditNotify(uint32_t id, uint32_t notifyId) {
    FrameNotifyParent(id, notifyId, nullptr, nullptr);
    return FrameIsValid(id);
}

// Filters the whole text again (or only for the case and multi-word styles
// with wholePassOnAnyStyle) and applies the length limit.
void Refilter(uint32_t id, uint32_t styles, EditInstance* inst, bool wholePassOnAnyStyle, bool report) {
    bool changed = false;
    const uint32_t passStyles = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_CAPITALIZE;
    if (!inst->composing && (!wholePassOnAnyStyle || (styles & passStyles))) {
        wchar_t* data = inst->text.Ptr();
        const uint32_t length = Length(inst);
        const uint32_t cursor = inst->cursorIndex, term = inst->selectionTermIndex;
        uint32_t kept = 0;
        wchar_t prev = 0;
        for (uint32_t r = 0; r < length; ++r) {
            const wchar_t c = data[r];
            const wchar_t f = CtlEditFilterChar(styles, c, prev, data[r + 1]);
            if (f) {
                data[kept++] = f;
                prev = f;
                changed |= f != c;
                continue;
            }
            changed = true;
            if (r < cursor)
                --inst->cursorIndex;
            if (r < term)
                --inst->selectionTermIndex;
        }
        if (kept != length) {
            data[kept] = 0;
            CutText(inst, kept + 1);
        }
    }
    uint32_t counted = inst->text.Count();
    if (inst->composing)
        counted -= SelectionLength(inst);
    if (inst->m_maxCharCount < counted) {
        CutText(inst, inst->m_maxCharCount);
        inst->text[inst->m_maxCharCount - 1] = 0;
        inst->cursorIndex = std::min(inst->cursorIndex, Length(inst));
        inst->selectionTermIndex = std::min(inst->selectionTermIndex, Length(inst));
        changed = true;
    }
    if (changed || report)
        ReportText(id, styles, inst);
}

// ---------------------------------------------------------------- display

bool HintShown(const EditInstance* inst) {
    return inst->text.Count() == 1 && !inst->composing && inst->decodedIndex >= 0 &&
           (uint32_t)inst->decodedIndex < inst->hint.Count();
}

// The shown text with its 0: the hint, '*' per character, or the text.
void GetDisplayText(const EditInstance* inst, uint32_t styles, TArray<wchar_t>* displayText) {
    ASSERT_TEXT(displayText, "displayText");
    displayText->Truncate(0);
    if (HintShown(inst)) {
        for (const wchar_t* p = inst->hint.Ptr() + inst->decodedIndex; *p; ++p)
            displayText->Add(*p);
    } else if (styles & CTL_EDIT_STYLE_PASSWORD) {
        const uint32_t length = Length(inst);
        displayText->SetCount(length + 1, length);
        for (uint32_t i = 0; i < length; ++i)
            (*displayText)[i] = L'*';
    } else {
        for (uint32_t i = 0; i < Length(inst); ++i)
            displayText->Add(inst->text[i]);
    }
    displayText->Add(0);
}

struct VisualState {
    uint32_t primary, secondary, cursorIndex, selectionIndex, blinkSelection, showCaret;
};

VisualState GetVisualState(uint32_t id, const EditInstance* inst, const TArray<wchar_t>& displayText) {
    VisualState v;
    v.primary = v.secondary = v.cursorIndex = inst->cursorIndex;
    v.selectionIndex = inst->selectionTermIndex;
    v.blinkSelection = 0;
    v.showCaret = !(inst->readOnly || inst->cursorIndex != inst->selectionTermIndex);
    if (HintShown(inst)) {
        if (FrameHasFocus(id)) {
            v.primary = v.secondary = 0;
            v.cursorIndex = displayText.Count() - 1;
            v.selectionIndex = 0;
            v.showCaret = 0;
        } else {
            v.primary = v.secondary = v.cursorIndex = v.selectionIndex = 0;
        }
    } else if (inst->composing && inst->blinkSelection) {
        v.cursorIndex = inst->selectionTermIndex;
        v.selectionIndex = inst->cursorIndex;
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
        v.blinkSelection = 1;
        v.showCaret = 0;
    } else if (inst->composing) {
        bool first = true;
        for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
            const ImeClause& clause = inst->clauses[i];
            if (clause.attribute != 1 && clause.attribute != 3)
                continue;
            if (first)
                v.cursorIndex = clause.min;
            first = false;
            v.selectionIndex = clause.max;
        }
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
    }
    const uint32_t last = displayText.Count() - 1;
    v.primary = std::min(v.primary, last);
    v.secondary = std::min(v.secondary, last);
    v.cursorIndex = std::min(v.cursorIndex, last);
    v.selectionIndex = std::min(v.selectionIndex, last);
    return v;
}

// The width of the first chars characters, one line.
float MeasureWidth(uint32_t id, const wchar_t* text, uint32_t chars) {
    if (!chars)
        return 0;
    return FrameMeasureText(id, text, (int32_t)chars, {0, 0, CTL_EDIT_UNBOUNDED, CTL_EDIT_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, nullptr)
        .width;
}

float IndicatorWidth(uint32_t id, const EditInstance* inst) {
    return inst->imeLanguage ? 1.2f * FrameGetTextHeight(id) : 0.0f;
}

// How many characters fit into width, one line.
uint32_t CharsThatFit(uint32_t id, const wchar_t* text, float width) {
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameMeasureText(id, text, -1, {0, 0, width, CTL_EDIT_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                     &params);
    return chars;
}

uint32_t CtlEditHitTest(uint32_t id, uint32_t styles, const EditInstance* inst, float x) {
    if (HintShown(inst))
        return 0;
    TArray<wchar_t> displayText;
    GetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    const FrameRect client = FrameGetClientRect(id);
    const float contentWidth = client.x1 - client.x0;
    const float xr = x - inst->scroll;
    if (xr <= 0)
        return 0;
    if (x > contentWidth)
        return length;
    uint32_t n = CharsThatFit(id, displayText.Ptr(), xr);
    ASSERT_TEXT(n < displayText.Count(), "charCount < displayText.Count()");
    if (n < length) {
        const float end = MeasureWidth(id, displayText.Ptr(), n);
        const float next = MeasureWidth(id, displayText.Ptr(), n + 1);
        if (next - xr < xr - end)
            ++n;
    }
    return n;
}

uint32_t NextWord(const EditInstance* inst, uint32_t i) {
    const uint32_t length = Length(inst);
    while (i < length && !CtlEditIsSpace(inst->text[i]))
        ++i;
    while (i < length && CtlEditIsSpace(inst->text[i]))
        ++i;
    return std::min(i, length);
}

uint32_t PrevWord(const EditInstance* inst, uint32_t i) {
    i = std::min(i, Length(inst));
    while (i > 0 && CtlEditIsSpace(inst->text[i]))
        --i;
    while (i > 0 && !CtlEditIsSpace(inst->text[i - 1]))
        --i;
    return i;
}

// ---------------------------------------------------------------- IME

void PlaceImeWindows(uint32_t id, uint32_t styles, const EditInstance* inst, float contentWidth) {
    float caretX = inst->imeCaret.x;
    for (uint32_t code : {CTL_EDIT_CHILD_IME_READING, CTL_EDIT_CHILD_IME_CANDIDATES}) {
        const uint32_t child = FrameGetChild(id, code);
        if (!child)
            continue;
        const FrameSize size = FrameMeasure(child, {0, 0});
        const float x = std::max(0.0f, std::min(caretX, contentWidth - size.width));
        FrameSetRect(child, {x, inst->imeCaret.y - size.height}, size);
        caretX = x + size.width;
    }
    if (!ImeReports(id, styles))
        return;
    const float px = FrameGetPixelSize();
    const float textHeight = FrameGetTextHeight(id);
    const FramePoint bottom = FrameMapPoint(id, inst->imeCaret, 0);
    const FramePoint top = FrameMapPoint(id, {inst->imeCaret.x + px, inst->imeCaret.y + textHeight}, 0);
    const float screenHeight = FrameGetScreenSize().height / px;
    OsImeSetTextRect((int)(bottom.x / px), (int)(screenHeight - top.y / px), (int)(top.x / px),
                     (int)(screenHeight - bottom.y / px + 0.5f));
}

void EndIme(uint32_t id, uint32_t styles, EditInstance* inst, bool notify) {
    if (!inst->imeActive)
        return;
    if (inst->composing) {
        inst->composing = 0;
        inst->clauses.Truncate(0);
        WindowCommand(IME_CMD_CANCEL);
        // What was composed stays, within the maximum.
        Refilter(id, styles, inst, true, false);
    }
    if (const uint32_t candidates = FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES)) {
        FrameDestroy(candidates);
        WindowCommand(IME_CMD_CLOSE_CANDIDATES);
    }
    if (const uint32_t reading = FrameGetChild(id, CTL_EDIT_CHILD_IME_READING))
        FrameDestroy(reading);
    inst->imeActive = 0;
    WindowCommand(IME_CMD_OFF);
    EventSetImeState({inst->imeMode, 0});
    inst->imeLanguage = 0;
    CtlEditRepaint(id);
    if (notify)
        CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

CtlEditChildProcs ChildProcs(uint32_t id) {
    CtlEditChildProcs procs = {};
    FrameSendMessage(id, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
    if (!procs.candidateProc)
        procs.candidateProc = CtlImeCandProc;
    if (!procs.readingProc)
        procs.readingProc = CtlImeReadingProc;
    if (!procs.scrollProc)
        procs.scrollProc = CtlScrollProc;
    return procs;
}

// Gives a record to an IME window, making the window first when asked.
void FeedImeWindow(uint32_t id, uint32_t code, bool create, void* record) {
    uint32_t child = FrameGetChild(id, code);
    if (!child && create) {
        const CtlEditChildProcs procs = ChildProcs(id);
        child = FrameCreate(id, 0x120, code,
                            code == CTL_EDIT_CHILD_IME_CANDIDATES ? procs.candidateProc : procs.readingProc, nullptr,
                            nullptr);
    }
    if (child)
        FrameSendMessage(child, CTL_IME_MSG_SET_RECORD, record, nullptr);
    FrameInvalidateLayout(id);
}

void SetSelectionFromIme(EditInstance* inst, uint32_t caret, uint32_t start, uint32_t end) {
    const uint32_t length = Length(inst);
    inst->cursorIndex = std::min(caret, length);
    inst->selectionTermIndex = std::min(end == caret ? start : end, length);
}

void OnComposition(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgImeComposition& msg) {
    if (inst->readOnly || !inst->imeLanguage)
        return;
    // The text arrives from the input method: its count and runs are taken
    // as far as they make sense, never trusted.
    unsigned chars = 0;
    if (msg.text) {
        while (chars < msg.length && msg.text[chars])
            ++chars;
    }
    ReplaceText(inst, msg.text ? msg.text : L"", chars);
    SetSelectionFromIme(inst, msg.head[2], msg.head[0], msg.head[1]);
    inst->composing = msg.head[3] ? 1 : 0;
    inst->blinkSelection = msg.head[4] ? 1 : 0;
    inst->clauses.Truncate(0);
    if (msg.attributes) {
        const auto* runs = reinterpret_cast<const ImeAttrRun*>(msg.attributes);
        for (uint32_t i = 0; i < msg.attributeWord; ++i) {
            const uint32_t lo = std::min(runs[i].start, chars), hi = std::min(runs[i].end, chars);
            if (lo < hi && runs[i].attr <= IME_ATTR_OTHER)
                inst->clauses.Add({lo, hi, runs[i].attr});
        }
    }
    Refilter(id, styles, inst, true, false);
    CtlEditRepaint(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

// ---------------------------------------------------------------- caps lock

void ShowCapsLock(uint32_t id, uint32_t styles, bool show) {
    if (!(styles & CTL_EDIT_STYLE_PASSWORD))
        return;
    uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_LOCK);
    if (!show) {
        if (child)
            FrameFadeOpacity(child, 1, 0, CAPS_FADE_SECONDS, FRAME_FADE_DESTROY);
        return;
    }
    if (!child) {
        CtlEditCapsLockInfo info = {};
        FrameSendMessage(id, CTL_EDIT_MSG_CAPS_LOCK_INFO, nullptr, &info);
        if (!info.codedText)
            return;
        child = FrameCreate(id, 0x120, CTL_EDIT_CHILD_CAPS_LOCK, CtlTextProc, const_cast<wchar_t*>(info.codedText),
                            nullptr);
        if (info.subclassProc)
            FrameSubclass(child, info.subclassProc, 0);
        FrameSetOpacity(child, 0);
    }
    FrameFadeOpacity(child, 0, 1, CAPS_FADE_SECONDS, 0);
}

// ---------------------------------------------------------------- clipboard

bool Copy(uint32_t styles, const EditInstance* inst) {
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return false;
    if (HintShown(inst)) {
        OsClipboardSetText(inst->hint.Ptr() + inst->decodedIndex);
        return true;
    }
    if (inst->cursorIndex == inst->selectionTermIndex)
        return false;
    const uint32_t lo = std::min(inst->cursorIndex, inst->selectionTermIndex);
    const uint32_t hi = std::max(inst->cursorIndex, inst->selectionTermIndex);
    TArray<wchar_t> selected;
    selected.SetCount(hi - lo + 1, 0);
    for (uint32_t i = lo; i < hi; ++i)
        selected.Add(inst->text[i]);
    selected.Add(0);
    OsClipboardSetText(selected.Ptr());
    return true;
}

bool Paste(uint32_t id, uint32_t styles, EditInstance* inst) {
    if (inst->readOnly || (styles & CTL_EDIT_STYLE_NO_PASTE))
        return false;
    CompleteComposition(id, inst);
    const uint32_t room = InsertRoom(inst);
    if (!room)
        return false;
    // The clipboard read keeps one place for its terminator: room + 1 gives
    // room characters.
    TArray<wchar_t> pasted;
    OsClipboardGetText(room < 0xffffffffu ? room + 1 : room, &pasted);
    const uint32_t insertLength = pasted.Count() ? StrLen(pasted.Ptr()) : 0;
    const uint32_t lo = DeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
    ASSERT_TEXT(Length(inst) + insertLength < inst->m_maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    InsertText(inst, lo, pasted.Ptr(), insertLength);
    inst->cursorIndex = inst->selectionTermIndex = lo + insertLength;
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        WipeArray(&pasted);
    Refilter(id, styles, inst, false, true);
    CtlEditRepaint(id);
    return true;
}

// ---------------------------------------------------------------- input

void OnChar(uint32_t id, uint32_t styles, EditInstance* inst, wchar_t c) {
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        ShowCapsLock(id, styles, false);
    if (inst->readOnly)
        return;
    if (!InsertRoom(inst))
        return;
    const wchar_t prev = inst->cursorIndex ? inst->text[inst->cursorIndex - 1] : 0;
    const wchar_t f = CtlEditFilterChar(styles, c, prev, inst->text[inst->cursorIndex]);
    if (!f)
        return;
    if (inst->imeActive)
        CompleteComposition(id, inst);
    const uint32_t lo = DeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
    ASSERT_TEXT(Length(inst) + 1 < inst->m_maxCharCount, "(sourceLen + 1) < maxCharCount");
    InsertText(inst, lo, &f, 1);
    inst->cursorIndex = inst->selectionTermIndex = lo + 1;
    Refilter(id, styles, inst, true, true);
    RepaintAndLayout(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

// The single-line keys; true when the key was taken.
bool OnKey(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgKey& key) {
    if (key.modifiers & CTL_MOD_ALT)
        return false;
    const bool shift = (key.modifiers & CTL_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & CTL_MOD_CTRL) != 0;
    const uint32_t length = Length(inst);
    bool caretMoved = false;
    switch (key.key) {
    case CTL_KEY_CAPS_LOCK:
        ShowCapsLock(id, styles, FrameIsKeyToggled(CTL_KEY_CAPS_LOCK));
        CtlEditRepaint(id);
        return true;
    case CTL_KEY_ESCAPE:
        CtlEditNotify(id, CTL_EDIT_NOTIFY_ESCAPE);
        return true;
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        CtlEditNotify(id, CTL_EDIT_NOTIFY_ENTER);
        return true;
    case CTL_KEY_TAB:
        CtlEditNotify(id, CTL_EDIT_NOTIFY_TAB);
        return false;  // CtlDefProc moves the focus
    case CTL_KEY_BACKSPACE:
    case CTL_KEY_DELETE:
        if (inst->readOnly)
            return true;
        if (inst->cursorIndex != inst->selectionTermIndex)
            DeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
        else if (key.key == CTL_KEY_BACKSPACE && inst->cursorIndex > 0)
            DeleteRange(inst, inst->cursorIndex - 1, inst->cursorIndex);
        else if (key.key == CTL_KEY_DELETE && inst->cursorIndex < length)
            DeleteRange(inst, inst->cursorIndex, inst->cursorIndex + 1);
        Refilter(id, styles, inst, true, true);
        RepaintAndLayout(id);
        CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
        return true;
    case CTL_KEY_END:
        inst->cursorIndex = length;
        caretMoved = true;
        break;
    case CTL_KEY_HOME:
        inst->cursorIndex = 0;
        caretMoved = true;
        break;
    case CTL_KEY_LEFT:
        if (ctrl) {
            if (inst->cursorIndex > 0)
                inst->cursorIndex = PrevWord(inst, inst->cursorIndex - 1);
        } else if (inst->cursorIndex == inst->selectionTermIndex || shift) {
            if (inst->cursorIndex > 0)
                --inst->cursorIndex;
        } else {
            inst->cursorIndex = std::min(inst->cursorIndex, inst->selectionTermIndex);
        }
        caretMoved = true;
        break;
    case CTL_KEY_RIGHT:
        if (ctrl) {
            if (inst->cursorIndex < length)
                inst->cursorIndex = NextWord(inst, inst->cursorIndex + 1);
        } else if (inst->cursorIndex == inst->selectionTermIndex || shift) {
            if (inst->cursorIndex < length)
                ++inst->cursorIndex;
        } else {
            inst->cursorIndex = std::max(inst->cursorIndex, inst->selectionTermIndex);
        }
        caretMoved = true;
        break;
    case CTL_KEY_A:
        if (!ctrl)
            return false;
        inst->cursorIndex = length;
        inst->selectionTermIndex = 0;
        CtlEditRepaint(id);
        return true;
    case CTL_KEY_A + 2:  // C
        if (!ctrl)
            return false;
        Copy(styles, inst);
        return true;
    case CTL_KEY_A + 21:  // V
        if (!ctrl)
            return false;
        if (Paste(id, styles, inst))
            CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
        return true;
    case CTL_KEY_A + 23:  // X
        if (!ctrl)
            return false;
        if (!inst->readOnly && Copy(styles, inst)) {
            if (inst->cursorIndex != inst->selectionTermIndex)
                DeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
            Refilter(id, styles, inst, true, true);
            RepaintAndLayout(id);
            CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
        }
        return true;
    default:
        return false;
    }
    if (caretMoved) {
        if (!shift)
            inst->selectionTermIndex = inst->cursorIndex;
        CtlEditRepaint(id);
        ReportSelection(id, styles, inst);
    }
    return true;
}

void OnFocus(uint32_t id, uint32_t styles, EditInstance* inst, bool gained) {
    if (gained) {
        s_imeTarget = id;
        ShowCapsLock(id, styles, FrameIsKeyToggled(CTL_KEY_CAPS_LOCK));
        if (styles & CTL_EDIT_STYLE_PASSWORD) {
            // What is typed now is a password: the recording masks it, and
            // no input method sees it.
            EventSetPasswordInput(true);
            inst->passwordMarked = true;
            WindowCommand(IME_CMD_OFF);
        }
        if (!inst->readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            inst->selectionTermIndex = 0;
            inst->cursorIndex = Length(inst);
        }
        CtlEditRepaint(id);
        if (!CtlEditNotify(id, CTL_EDIT_NOTIFY_FOCUS_GAINED))
            return;
        if (styles & CTL_EDIT_STYLE_ENABLE_IME) {
            if (!inst->imeActive) {
                inst->imeActive = 1;
                WindowCommand(IME_CMD_ON);
                EventSetImeState({inst->imeMode, IME_LANGUAGE_ON_FOCUS});
            }
            ReportText(id, styles, inst);
        }
        return;
    }
    if (s_imeTarget == id)
        s_imeTarget = 0;
    if (styles & CTL_EDIT_STYLE_PASSWORD) {
        ShowCapsLock(id, styles, false);
        if (inst->passwordMarked) {
            EventSetPasswordInput(false);
            inst->passwordMarked = false;
        }
    }
    EndIme(id, styles, inst, true);
    if (!FrameIsValid(id))
        return;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        inst->selectionTermIndex = inst->cursorIndex;
    CtlEditRepaint(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void OnMouseDown(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgMouse& mouse) {
    if (inst->composing) {
        CompleteComposition(id, inst);
        return;
    }
    if (mouse.button != 0)
        return;
    inst->press = {mouse.x, mouse.y};
    if (mouse.doubleClick) {
        const uint32_t caret = inst->cursorIndex;
        inst->selectionTermIndex = PrevWord(inst, caret);
        inst->cursorIndex = NextWord(inst, caret);
    } else {
        inst->cursorIndex = Multi(styles) ? HitTestMultiLine(id, styles, inst, {mouse.x, mouse.y})
                                          : CtlEditHitTest(id, styles, inst, mouse.x);
        if (!(mouse.modifiers & CTL_MOD_SHIFT))
            inst->selectionTermIndex = inst->cursorIndex;
    }
    CtlEditRepaint(id);
    ReportSelection(id, styles, inst);
}

void OnMouseMove(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgMouse& mouse) {
    if (!(mouse.buttonState & 1) || inst->composing)
        return;
    const float dx = mouse.x - inst->press.x, dy = mouse.y - inst->press.y;
    if (dx * dx + dy * dy <= 1.1920929e-7f)
        return;
    inst->cursorIndex = Multi(styles) ? HitTestMultiLine(id, styles, inst, {mouse.x, mouse.y})
                                      : CtlEditHitTest(id, styles, inst, mouse.x);
    CtlEditRepaint(id);
    ReportSelection(id, styles, inst);
}

// ---------------------------------------------------------------- paint

void AddPart(uint32_t id, const FrameMsgPaint& paint, uint32_t kind, uint32_t layer, const FrameRect& rect) {
    if (paint.layers & (1u << layer))
        FrameAddLayerRect(id, kind, 0, rect, layer, nullptr);
}

void DrawRange(uint32_t id, const FrameMsgPaint& paint, const TArray<wchar_t>& displayText, float scroll,
               uint32_t kind, uint32_t lo, uint32_t hi, float inset) {
    const uint32_t length = displayText.Count() - 1;
    lo = std::min(lo, length);
    hi = std::min(hi, length);
    if (lo >= hi)
        return;
    const float x0 = scroll + MeasureWidth(id, displayText.Ptr(), lo) + inset;
    const float x1 = scroll + MeasureWidth(id, displayText.Ptr(), hi) - inset;
    AddPart(id, paint, kind, CTL_LAYER_BOX, {x0, -1, x1, paint.clientHeight + 1});
}

void DrawMarks(uint32_t id, const FrameMsgPaint& paint, const EditInstance* inst,
               const TArray<wchar_t>& displayText, float scroll) {
    ASSERT_TEXT(inst->text.Count(), "m_text.Count()");
    const uint32_t covered = std::min(inst->marks.Count(), displayText.Count() - 1);
    uint32_t start = 0;
    while (start < covered) {
        const uint32_t value = inst->marks[start];
        uint32_t end = start + 1;
        while (end < covered && inst->marks[end] == value)
            ++end;
        if (value)
            DrawRange(id, paint, displayText, scroll, value + 2, start, end, 0);
        start = end;
    }
    for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
        const ImeClause& clause = inst->clauses[i];
        DrawRange(id, paint, displayText, scroll, clause.attribute + CTL_EDIT_PART_CLAUSE_FIRST, clause.min,
                  clause.max, 1);
    }
}

float KeepVisible(float s, float x, float width, float indicator, bool ceilBoth) {
    if (s + x > width)
        s -= std::ceil((s + x - width) / SCROLL_STEP) * SCROLL_STEP;
    else if (s + x < indicator)
        s += (ceilBoth ? std::ceil((indicator - s - x) / SCROLL_STEP) : std::floor((indicator - s - x) / SCROLL_STEP)) *
             SCROLL_STEP;
    return s;
}

void CtlEditPaint(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgPaint& paint) {
    TArray<wchar_t> displayText;
    GetDisplayText(inst, styles, &displayText);
    const VisualState v = GetVisualState(id, inst, displayText);
    const float width = paint.clientWidth, height = paint.clientHeight;
    const float u = IndicatorWidth(id, inst);
    const float textWidth = MeasureWidth(id, displayText.Ptr(), displayText.Count() - 1);
    const float xp = MeasureWidth(id, displayText.Ptr(), v.primary);
    const float xs = MeasureWidth(id, displayText.Ptr(), v.secondary);
    const float xc = MeasureWidth(id, displayText.Ptr(), v.cursorIndex);
    const float xsel = MeasureWidth(id, displayText.Ptr(), v.selectionIndex);
    float s = inst->scroll;
    if (textWidth >= width - u) {
        s = KeepVisible(s, xs, width, u, false);
        s = KeepVisible(s, xp, width, u, true);
        s = std::max(s, width - textWidth);
        if (s >= u)
            s = u;
    } else {
        s = u;
    }
    inst->scroll = s;

    if ((paint.layers & CTL_LAYER_BIT_TEXT) && displayText.Count() > 1) {
        const FrameRect rect = {s, 0, width, height};
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, displayText.Ptr(), -1, &rect,
                             FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTRE, 0, 0, nullptr, nullptr);
    }
    if (v.cursorIndex != v.selectionIndex) {
        const float x0 = std::max(0.0f, s + std::min(xc, xsel));
        const float x1 = std::min(width, s + std::max(xc, xsel));
        AddPart(id, paint, CTL_EDIT_PART_SELECTION, v.blinkSelection ? (uint32_t)FRAME_CARET_LAYER : 8u, {x0, 0, x1, height});
    }
    if (v.showCaret) {
        const float px = FrameGetPixelSize();
        float x0 = s + xc - px, x1 = s + xc + px;
        if (x0 < paint.clientRect.x0) {
            x0 += px;
            x1 += px;
        } else if (x1 > paint.clientRect.x1) {
            x0 -= px;
            x1 -= px;
        }
        AddPart(id, paint, CTL_EDIT_PART_CARET, FRAME_CARET_LAYER, {x0, 0, x1, height});
    }
    if (inst->imeLanguage) {
        const float side = std::max(16 * FrameGetPixelSize(), FrameGetTextHeight(id));
        const float x0 = paint.frameRect.x0 + 1, y0 = (height - side) / 2;
        AddPart(id, paint, CTL_EDIT_PART_IME_INDICATOR, 9, {x0, y0, x0 + side, y0 + side});
        inst->imeCaret = {s + xc, 0};
        PlaceImeWindows(id, styles, inst, width);
    }
    DrawMarks(id, paint, inst, displayText, s);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        WipeArray(&displayText);
}

// The default looks: one flat colour per part kind.
int CtlEditDrawPart(uint32_t id, const EditInstance* inst, const FrameMsgLayerRect& record) {
    static const uint32_t CLAUSE_COLORS[7] = {0x80c8c832, 0xff64c864, 0x8064c864, 0xff32c8c8,
                                              0x80fa3232, 0x4032c8c8, 0x40c8c832};
    FrameRect rect = record.rect;
    uint32_t color = 0;
    switch (record.layer) {
    case CTL_EDIT_PART_BACKGROUND:
        color = FrameHasFocus(id) && !inst->readOnly ? 0xff555555 : 0xff464646;
        rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
        break;
    case CTL_EDIT_PART_CARET:
        color = 0xfff0f0f0;
        break;
    case 2:
        ASSERT_TEXT(false, "");
        break;
    case CTL_EDIT_PART_MARK_FIRST:
        color = 0x80fa3232;
        break;
    case CTL_EDIT_PART_MARK_FIRST + 1:
    case CTL_EDIT_PART_IME_INDICATOR:
        break;
    case CTL_EDIT_PART_SELECTION:
        color = 0x60a096dc;
        break;
    default:
        if (record.layer < CTL_EDIT_PART_CLAUSE_FIRST || record.layer > CTL_EDIT_PART_CLAUSE_FIRST + 6)
            return -1;
        color = CLAUSE_COLORS[record.layer - CTL_EDIT_PART_CLAUSE_FIRST];
        break;
    }
    if (record.outModel)
        *record.outModel = nullptr;
    if (!color)
        return 1;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
    HandleClose(material);
    return 1;
}

void SetHint(uint32_t id, EditInstance* inst, const wchar_t* coded) {
    inst->decodedIndex = -1;
    inst->hint.Truncate(0);
    if (coded && *coded) {
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        do
            inst->hint.Add(*coded);
        while (*coded++);
        FrameRequestText(id, inst->hint.Ptr(), 0);
    }
    CtlEditRepaint(id);
}

// The coded part of the hint: its characters and the 0.
unsigned CodedHintCount(const EditInstance* inst) {
    return inst->decodedIndex >= 0 ? (unsigned)inst->decodedIndex : inst->hint.Count();
}

// ---------------------------------------------------------------- multi-line

constexpr float FAR_BELOW = -1.0e6f;

// The display text laid out in the text area: one record per line, the
// line's first character and where the next line begins.
struct LineLayout {
    TArray<FrameTextLine> lines;
    TArray<uint32_t> starts;
    TArray<uint32_t> ends;
    float Top(uint32_t i) const { return lines[i].box.y1; }
    float Bottom(uint32_t i) const { return lines[i].box.y0; }
    uint32_t Count() const { return lines.Count(); }
    // The line that holds character c (the last line for c at the end).
    uint32_t LineOf(uint32_t c) const {
        for (uint32_t i = 0; i + 1 < Count(); ++i) {
            if (c < ends[i])
                return i;
        }
        return Count() ? Count() - 1 : 0;
    }
};

void LayOutLines(uint32_t id, const wchar_t* text, int32_t count, const FrameRect& area, LineLayout* layout) {
    FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &layout->lines, nullptr};
    FrameMeasureText(id, text, count, {area.x0, FAR_BELOW, area.x1, 0}, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
    const uint32_t length = count < 0 ? StrLen(text) : (uint32_t)count;
    for (uint32_t i = 0; i < layout->lines.Count(); ++i) {
        const uint32_t start = (uint32_t)(layout->lines[i].text - text);
        layout->starts.Add(start);
        layout->ends.Add(std::min(length, start + layout->lines[i].charsConsumed));
    }
    if (layout->ends.Count())
        layout->ends[layout->ends.Count() - 1] = length;
}

float ScrollBarWidth(uint32_t id, float height) {
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    if (!bar || !FrameIsShown(bar))
        return 0;
    return FrameMeasure(bar, {0, height}).width;
}

FrameRect TextArea(uint32_t id, const EditInstance* inst, float width, float height) {
    FrameRect area = {std::min(width, IndicatorWidth(id, inst)), 0, width, height};
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    if (bar && FrameIsShown(bar)) {
        area.x1 = std::max(area.x0, width - ScrollBarWidth(id, height));
        area.x1 = std::max(area.x0, area.x1 - FrameGetTextHeight(id) / 4);
    }
    return area;
}

// The view whose first line is `first`: the lines from it that fit.
Range ViewFrom(const LineLayout& layout, uint32_t first, float areaHeight, uint32_t* lastLine = nullptr) {
    uint32_t last = first;
    while (last + 1 < layout.Count() && layout.Top(first) - layout.Bottom(last + 1) <= areaHeight)
        ++last;
    if (lastLine)
        *lastLine = last;
    return {layout.starts[first], layout.ends[last]};
}

void ShowView(uint32_t id, EditInstance* inst, const Range& view) {
    if (!inst->text.Count() || inst->m_displayedChars == view)
        return;
    inst->m_displayedChars = view;
    CtlEditRepaint(id);
}

bool ViewHolds(const Range& view, uint32_t c) {
    return c >= view.min && c <= view.max;
}

// A range of characters under the displayed lines, one rectangle per line.
void DrawLinesRange(uint32_t id, const FrameMsgPaint& paint, const wchar_t* display, const LineLayout& layout,
                    uint32_t first, uint32_t term, float dx, float dy, uint32_t kind, uint32_t layer, uint32_t lo,
                    uint32_t hi, float inset) {
    for (uint32_t i = first; i < term; ++i) {
        const uint32_t start = layout.starts[i];
        const uint32_t end = start + layout.lines[i].charsDrawn;
        const uint32_t a = std::max(lo, start), b = std::min(hi, end);
        if (a >= b)
            continue;
        const float x0 = dx + MeasureWidth(id, display + start, a - start) + inset;
        const float x1 = dx + MeasureWidth(id, display + start, b - start) - inset;
        const FrameTextLine& line = layout.lines[i];
        AddPart(id, paint, kind, layer, {x0, line.box.y0 + dy - 1, x1, line.box.y1 + dy + 1});
    }
}

void PaintMultiLine(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgPaint& paint) {
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    ASSERT_TEXT(bar, "scrollFrameId");
    TArray<wchar_t> displayText;
    GetDisplayText(inst, styles, &displayText);
    const VisualState v = GetVisualState(id, inst, displayText);
    const float width = paint.clientWidth, height = paint.clientHeight;
    const FrameRect area = TextArea(id, inst, width, height);
    inst->textArea = area;
    const float areaHeight = area.y1 - area.y0;
    const uint32_t length = displayText.Count() - 1;

    LineLayout layout;
    LayOutLines(id, displayText.Ptr(), -1, area, &layout);
    if (!layout.Count()) {
        // Nothing laid out (an empty text): one empty line at the top.
        FrameTextLine line = {displayText.Ptr(), 0, 0, {area.x0, -FrameGetTextHeight(id), area.x0, 0}};
        layout.lines.Add(line);
        layout.starts.Add(0);
        layout.ends.Add(0);
    }
    const uint32_t count = layout.Count();
    const float textHeight = layout.Top(0) - layout.Bottom(count - 1);
    const Range whole = {0, length};
    uint32_t first = 0, lastShown = count - 1;
    if (areaHeight >= textHeight) {
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{count}), nullptr);
        const CtlScrollRange range = {0, (int32_t)std::max(count, 1u) - 1};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        inst->m_displayedChars = inst->lineUpView = inst->lineDownView = whole;
        inst->pageUpView = inst->pageDownView = inst->caretView = whole;
    } else {
        uint32_t i = count - 1;
        while (i > 0 && layout.Top(i - 1) - layout.Top(count - 1) < areaHeight)
            --i;
        const uint32_t maxFirst = std::min(count - 1, i + 1);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        const CtlScrollRange range = {0, (int32_t)maxFirst};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        if (inst->requestedFirstLine >= 0) {
            first = std::min((uint32_t)inst->requestedFirstLine, count - 1);
            inst->requestedFirstLine = -1;
        } else {
            first = layout.LineOf(inst->m_displayedChars.min);
        }
        first = std::min(first, maxFirst);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, reinterpret_cast<void*>((uintptr_t)first), nullptr);
        inst->m_displayedChars = ViewFrom(layout, first, areaHeight, &lastShown);
        const Range current = inst->m_displayedChars;
        inst->lineUpView = first > 0 ? ViewFrom(layout, first - 1, areaHeight) : current;
        inst->lineDownView = first < maxFirst ? ViewFrom(layout, first + 1, areaHeight) : current;
        if (first > 0) {
            uint32_t k = first;
            while (k > 0 && layout.Bottom(k - 1) - layout.Bottom(first) <= areaHeight)
                --k;
            k = std::min(k, first - 1);
            inst->pageUpView = {layout.starts[k], layout.starts[first]};
        } else {
            inst->pageUpView = current;
        }
        inst->pageDownView =
            first < maxFirst ? ViewFrom(layout, std::min(lastShown + 1, count - 1), areaHeight) : current;
        if (v.cursorIndex <= length) {
            const uint32_t c = layout.LineOf(inst->cursorIndex);
            uint32_t lo = c, hi = c;
            for (bool grew = true; grew;) {
                grew = false;
                if (lo > 0 && layout.Top(lo - 1) - layout.Bottom(hi) <= areaHeight) {
                    --lo;
                    grew = true;
                }
                if (hi + 1 < count && layout.Top(lo) - layout.Bottom(hi + 1) <= areaHeight) {
                    ++hi;
                    grew = true;
                }
            }
            inst->caretView = {layout.starts[lo], layout.ends[hi]};
        }
    }
    // The caret's line and its neighbours.
    uint32_t caretLineIndex = lastShown;
    for (uint32_t j = first; j <= lastShown; ++j) {
        if (layout.starts[j] <= inst->cursorIndex && inst->cursorIndex < layout.ends[j]) {
            caretLineIndex = j;
            break;
        }
    }
    inst->caretLine = {layout.starts[caretLineIndex], layout.ends[caretLineIndex]};
    inst->prevLine = caretLineIndex > 0 ? Range{layout.starts[caretLineIndex - 1],
                                                layout.starts[caretLineIndex] ? layout.starts[caretLineIndex] - 1 : 0}
                                        : inst->caretLine;
    inst->nextLine = caretLineIndex + 1 < count
                         ? Range{layout.starts[caretLineIndex + 1], layout.ends[caretLineIndex + 1]}
                         : inst->caretLine;
    inst->caretLineDrawn = layout.lines[caretLineIndex].charsDrawn;
    inst->prevLineDrawn = caretLineIndex > 0 ? layout.lines[caretLineIndex - 1].charsDrawn : inst->caretLineDrawn;
    inst->nextLineDrawn =
        caretLineIndex + 1 < count ? layout.lines[caretLineIndex + 1].charsDrawn : inst->caretLineDrawn;

    const Range shown = inst->m_displayedChars;
    ASSERT_TEXT(shown.min <= displayText.Count(), "m_displayedChars.min <= displayText.Count()");
    ASSERT_TEXT(shown.max <= displayText.Count(), "m_displayedChars.max <= displayText.Count()");
    const uint32_t displayedLinesTerm = lastShown + 1;
    ASSERT_TEXT(displayedLinesTerm, "displayedLinesTerm");
    // The displayed lines are drawn from the area's top: line boxes move by dy.
    const float dy = area.y1 - layout.Top(first);
    if ((paint.layers & CTL_LAYER_BIT_TEXT) && shown.max > shown.min)
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, displayText.Ptr() + shown.min,
                             (int32_t)(shown.max - shown.min), &area, 0, 0, 0, nullptr, nullptr);
    if (v.cursorIndex != v.selectionIndex)
        DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy,
                       CTL_EDIT_PART_SELECTION, v.blinkSelection ? (uint32_t)FRAME_CARET_LAYER : 8u,
                       std::min(v.cursorIndex, v.selectionIndex), std::max(v.cursorIndex, v.selectionIndex), 0);
    const FrameTextLine& caretLine = layout.lines[caretLineIndex];
    const float caretX = MeasureWidth(id, displayText.Ptr() + inst->caretLine.min,
                                      std::min(inst->cursorIndex, length) - std::min(inst->caretLine.min, length));
    const bool caretShown = ViewHolds(shown, inst->cursorIndex);
    if (v.showCaret && caretShown)
        AddPart(id, paint, CTL_EDIT_PART_CARET, FRAME_CARET_LAYER,
                {area.x0 + caretX - 1, caretLine.box.y0 + dy, area.x0 + caretX + 1, caretLine.box.y1 + dy});
    if (inst->imeLanguage) {
        const float side = std::max(16 * FrameGetPixelSize(), FrameGetTextHeight(id));
        AddPart(id, paint, CTL_EDIT_PART_IME_INDICATOR, 9,
                {paint.frameRect.x0, height - side, paint.frameRect.x0 + side, height});
        inst->imeCaret = {area.x0 + caretX,
                          caretShown ? caretLine.box.y1 + dy - FrameGetTextHeight(id) : area.y0};
        PlaceImeWindows(id, styles, inst, width);
    }
    const uint32_t covered = std::min(inst->marks.Count(), length);
    for (uint32_t start = 0; start < covered;) {
        const uint32_t value = inst->marks[start];
        uint32_t end = start + 1;
        while (end < covered && inst->marks[end] == value)
            ++end;
        if (value)
            DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy, value + 2,
                           CTL_LAYER_BOX, start, end, 0);
        start = end;
    }
    for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
        const ImeClause& clause = inst->clauses[i];
        DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy,
                       clause.attribute + CTL_EDIT_PART_CLAUSE_FIRST, CTL_LAYER_BOX, clause.min, clause.max, 1);
    }
    if (inst->takeDesiredX) {
        inst->desiredX = caretX;
        inst->takeDesiredX = 0;
    }
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        WipeArray(&displayText);
}

// The characters of a line that fit within the desired x.
uint32_t FitInLine(uint32_t id, const EditInstance* inst, uint32_t styles, const Range& line, uint32_t drawn,
                   float x) {
    TArray<wchar_t> displayText;
    GetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    const uint32_t lo = std::min(line.min, length), hi = std::min({line.max, lo + drawn, length});
    TArray<wchar_t> lineText;
    for (uint32_t i = lo; i < hi; ++i)
        lineText.Add(displayText[i]);
    lineText.Add(0);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        WipeArray(&displayText);
    if (x <= 0 || hi == lo)
        return lo;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameMeasureText(id, lineText.Ptr(), -1, {0, 0, x, CTL_EDIT_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, &params);
    return std::min(lo + chars, hi);
}

uint32_t HitTestMultiLine(uint32_t id, uint32_t styles, EditInstance* inst, FramePoint at) {
    ASSERT_TEXT(inst->m_displayedChars.min <= inst->m_displayedChars.max,
                "m_displayedChars.min <= m_displayedChars.max");
    if (HintShown(inst)) {
        inst->takeDesiredX = 1;
        return 0;
    }
    TArray<wchar_t> displayText;
    GetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    const Range shown = {std::min(inst->m_displayedChars.min, length), std::min(inst->m_displayedChars.max, length)};
    const FrameRect area = inst->textArea;
    LineLayout layout;
    LayOutLines(id, displayText.Ptr() + shown.min, (int32_t)(shown.max - shown.min), area, &layout);
    uint32_t result = inst->cursorIndex;
    const float dy = area.y1;
    for (uint32_t i = 0; i < layout.Count(); ++i) {
        if (layout.Bottom(i) + dy >= at.y)
            continue;
        const wchar_t* line = displayText.Ptr() + shown.min + layout.starts[i];
        const uint32_t drawn = layout.lines[i].charsDrawn;
        const float x = at.x - area.x0;
        uint32_t n = 0;
        if (x > 0) {
            TArray<wchar_t> lineText;
            for (uint32_t c = 0; c < drawn; ++c)
                lineText.Add(line[c]);
            lineText.Add(0);
            n = CharsThatFit(id, lineText.Ptr(), x);
            n = std::min(n, drawn);
            if (n < drawn) {
                const float end = MeasureWidth(id, line, n), next = MeasureWidth(id, line, n + 1);
                if (next - x < x - end)
                    ++n;
            }
            if (styles & CTL_EDIT_STYLE_PASSWORD)
                WipeArray(&lineText);
        }
        result = shown.min + layout.starts[i] + n;
        inst->takeDesiredX = 1;
        break;
    }
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        WipeArray(&displayText);
    return std::min(result, Length(inst));
}

// After a caret move by key: the view follows the caret.
void FollowCaret(uint32_t id, EditInstance* inst, const Range& preferred) {
    if (ViewHolds(inst->m_displayedChars, inst->cursorIndex))
        return;
    ShowView(id, inst, ViewHolds(preferred, inst->cursorIndex) ? preferred : inst->caretView);
}

bool OnKeyMultiLine(uint32_t id, uint32_t styles, EditInstance* inst, const FrameMsgKey& key) {
    if (key.modifiers & CTL_MOD_ALT)
        return false;
    const bool shift = (key.modifiers & CTL_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & CTL_MOD_CTRL) != 0;
    const uint32_t length = Length(inst);
    switch (key.key) {
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        OnChar(id, styles, inst, L'\n');
        if (!FrameIsValid(id) || !CtlEditNotify(id, CTL_EDIT_NOTIFY_ENTER))
            return true;
        CtlEditRepaint(id);
        return true;
    case CTL_KEY_END:
        inst->desiredX = inst->textArea.x1 - inst->textArea.x0;
        // The end of what the line draws: the caret stays on this line
        // rather than going past its line feed into the next one.
        inst->cursorIndex = ctrl ? length : std::min(inst->caretLine.min + inst->caretLineDrawn, length);
        break;
    case CTL_KEY_HOME:
        inst->desiredX = 0;
        inst->cursorIndex = ctrl ? 0 : std::min(inst->caretLine.min, length);
        break;
    case CTL_KEY_PAGE_DOWN:
        if (inst->cursorIndex == length)
            return true;
        ShowView(id, inst, inst->pageDownView);
        inst->cursorIndex = std::min(inst->pageDownView.min, length);
        break;
    case CTL_KEY_PAGE_UP:
        if (inst->cursorIndex == 0)
            return true;
        ShowView(id, inst, inst->pageUpView);
        inst->cursorIndex = std::min(inst->pageUpView.min, length);
        break;
    case CTL_KEY_DOWN:
        inst->cursorIndex = FitInLine(id, inst, styles, inst->nextLine, inst->nextLineDrawn, inst->desiredX);
        FollowCaret(id, inst, inst->lineDownView);
        break;
    case CTL_KEY_UP:
        if (inst->prevLine == inst->caretLine && inst->cursorIndex == 0)
            return true;
        inst->cursorIndex = FitInLine(id, inst, styles, inst->prevLine, inst->prevLineDrawn, inst->desiredX);
        FollowCaret(id, inst, inst->lineUpView);
        break;
    default: {
        const bool taken = OnKey(id, styles, inst, key);
        if (!FrameIsValid(id))
            return true;
        if (ViewHolds(inst->m_displayedChars, inst->cursorIndex))
            inst->takeDesiredX = 1;
        else
            FollowCaret(id, inst, inst->lineDownView);
        return taken;
    }
    }
    if (!shift)
        inst->selectionTermIndex = inst->cursorIndex;
    CtlEditRepaint(id);
    ReportSelection(id, styles, inst);
    return true;
}

void CreatedMultiLine(uint32_t id, uint32_t styles) {
    const CtlEditChildProcs procs = ChildProcs(id);
    const uint32_t bar = FrameCreate(id, 0, CTL_EDIT_CHILD_SCROLLBAR, procs.scrollProc, nullptr, nullptr);
    if (styles & CTL_EDIT_STYLE_HIDE_SCROLLBAR)
        FrameShow(bar, 0);
    FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    FrameSetChildOffset(id, {0, 0});
}

void SetTextMultiLine(uint32_t id, uint32_t styles, EditInstance* inst, const wchar_t* text) {
    inst->m_displayedChars = inst->lineUpView = inst->lineDownView = {0, 0};
    inst->pageUpView = inst->pageDownView = inst->caretView = {0, 0};
    inst->caretLine = inst->prevLine = inst->nextLine = {0, 0};
    inst->requestedFirstLine = -1;
    inst->desiredX = 0;
    ReplaceText(inst, text, StrLen(text));
    inst->cursorIndex = inst->selectionTermIndex = 0;
    CompleteComposition(id, inst);
    Refilter(id, styles, inst, false, true);
    RepaintAndLayout(id);
}

void OnScrollNotify(uint32_t id, EditInstance* inst, const FrameMsgNotify& notify) {
    switch (notify.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        ShowView(id, inst, inst->lineDownView);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        ShowView(id, inst, inst->lineUpView);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        ShowView(id, inst, inst->pageDownView);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        ShowView(id, inst, inst->pageUpView);
        break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        const int32_t position = (int32_t)(intptr_t)notify.param;
        ASSERT_TEXT(0 <= position, "0<=(int)msg.notifyData");
        inst->requestedFirstLine = position;
        CtlEditRepaint(id);
        break;
    }
    default:
        break;
    }
}

}  // namespace

wchar_t CtlEditFilterChar(uint32_t styles, wchar_t c, wchar_t prev, wchar_t next) {
    if ((c < 32 || c == 127) && !(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        c = 32;
    const uint32_t caseStyles = styles & CTL_EDIT_STYLE_CAPITALIZE;
    if (caseStyles == CTL_EDIT_STYLE_LOWERCASE) {
        if (c >= L'A' && c <= L'Z')
            c += 32;
    } else if (caseStyles == CTL_EDIT_STYLE_UPPERCASE) {
        if (c >= L'a' && c <= L'z')
            c -= 32;
    } else if (caseStyles == CTL_EDIT_STYLE_CAPITALIZE) {
        if (!prev || CtlEditIsSpace(prev)) {
            if (c >= L'a' && c <= L'z')
                c -= 32;
        } else if (c >= L'A' && c <= L'Z') {
            c += 32;
        }
    }
    const uint32_t filterStyles = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
                                  CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
    if (!(styles & filterStyles))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && CtlEditIsSpace(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsSpace(c)) {
        if (prev && !CtlEditIsSpace(prev) && !CtlEditIsSpace(next))
            return 32;
        return 0;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= L'0' && c <= L'9')
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && IsLetter(c))
        return c;
    return 0;
}

int CtlEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const int result = CtlEditDrawPart(id, CtlEditInstance(hdr), *static_cast<const FrameMsgLayerRect*>(param));
        if (result >= 0)
            return result;
        break;
    }
    case FRAME_MSG_CHAR:
        OnChar(id, styles, CtlEditInstance(hdr), (wchar_t) static_cast<const FrameMsgKey*>(param)->key);
        break;
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        const uint32_t* msgStyles = info->styles;
        ASSERT_TEXT(!((*msgStyles & CTL_EDIT_STYLE_ENABLE_IME) && (*msgStyles & CTL_EDIT_STYLE_PASSWORD)),
                    "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
        ASSERT_TEXT(
            !((*msgStyles & CTL_EDIT_STYLE_MULTIWORD) && !(*msgStyles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
            "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
            "CTL_EDIT_STYLE_NUMERIC)) )");
        ASSERT_TEXT(!((*msgStyles & CTL_EDIT_STYLE_MULTIWORD) && (*msgStyles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
        *info->baseProc = CtlDefProc;
        *info->styles |= CTL_STYLE_TAB_STOP;
        break;
    }
    case FRAME_MSG_PAINT:
        if (Multi(styles))
            PaintMultiLine(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        else
            CtlEditPaint(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        EditInstance* inst = CtlInstanceCreate<EditInstance>(hdr);
        inst->frameId = id;
        break;
    }
    case FRAME_MSG_CREATED:
        if (Multi(styles))
            CreatedMultiLine(id, styles);
        else
            FrameSetChildOffset(id, {0, 0});
        break;
    case FRAME_MSG_MOUSE_WHEEL: {
        if (!Multi(styles))
            break;
        EditInstance* inst = CtlEditInstance(hdr);
        const int32_t delta = (int32_t) static_cast<const FrameMsgMouse*>(param)->button;
        ShowView(id, inst, delta < 0 ? inst->lineDownView : inst->lineUpView);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (!Multi(styles) || notify->childCode != CTL_EDIT_CHILD_SCROLLBAR)
            break;
        OnScrollNotify(id, CtlEditInstance(hdr), *notify);
        return 1;
    }
    case FRAME_MSG_DESTROY: {
        ASSERT_TEXT(*hdr->param, "obj");
        EditInstance* inst = CtlEditInstance(hdr);
        if (inst->passwordMarked)
            EventSetPasswordInput(false);
        if (s_imeTarget == id)
            s_imeTarget = 0;
        WipeArray(&inst->text);
        CtlInstanceDestroy<EditInstance>(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        ASSERT_TEXT(out, "param");
        *static_cast<FrameInsets*>(out) = {4, 4, 4, 4};
        return 1;
    case FRAME_MSG_IME_CANDIDATE_CHANGE:
        if (FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES))
            FeedImeWindow(id, CTL_EDIT_CHILD_IME_CANDIDATES, false, param);
        break;
    case FRAME_MSG_IME_CANDIDATE_CLOSE:
        if (const uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES))
            FrameDestroy(child);
        break;
    case FRAME_MSG_IME_CANDIDATE_OPEN:
        FeedImeWindow(id, CTL_EDIT_CHILD_IME_CANDIDATES, true, param);
        break;
    case FRAME_MSG_IME_STATE: {
        const auto* state = static_cast<const FrameMsgImeState*>(param);
        EditInstance* inst = CtlEditInstance(hdr);
        if (state->status != inst->imeMode || state->language != inst->imeLanguage) {
            inst->imeMode = state->status;
            inst->imeLanguage = state->language;
            RepaintAndLayout(id);
        }
        break;
    }
    case FRAME_MSG_IME_READING_CLOSE:
        if (const uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_IME_READING))
            FrameDestroy(child);
        break;
    case FRAME_MSG_IME_READING:
        FeedImeWindow(id, CTL_EDIT_CHILD_IME_READING, true, param);
        break;
    case FRAME_MSG_IME_SELECTION: {
        const auto* selection = static_cast<const FrameMsgImeSelection*>(param);
        SetSelectionFromIme(CtlEditInstance(hdr), selection->caret, selection->selectionStart, selection->selectionEnd);
        CtlEditRepaint(id);
        break;
    }
    case FRAME_MSG_IME_COMPOSITION:
        OnComposition(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgImeComposition*>(param));
        break;
    case FRAME_MSG_KEY_DOWN:
        if (Multi(styles) ? OnKeyMultiLine(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgKey*>(param))
                          : OnKey(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgKey*>(param)))
            return 1;
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_FOCUS:
        OnFocus(id, styles, CtlEditInstance(hdr), reinterpret_cast<uintptr_t>(param) != 0);
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        if (const uint32_t bar = Multi(styles) ? FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR) : 0) {
            // Docked at the right edge over the full height.
            const float barWidth = FrameMeasure(bar, {0, layout->clientHeight}).width;
            FrameSetRect(bar, {layout->clientWidth - barWidth, 0}, {barWidth, layout->clientHeight});
        }
        if (const uint32_t caps = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_LOCK)) {
            const FrameSize size = FrameMeasure(caps, {200, 0});
            FrameSetRect(caps, {layout->clientWidth - size.width - 16, layout->clientHeight - size.height}, size);
        }
        PlaceImeWindows(id, styles, CtlEditInstance(hdr), layout->clientWidth);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        TArray<wchar_t> displayText;
        GetDisplayText(CtlEditInstance(hdr), styles, &displayText);
        const float textHeight = FrameGetTextHeight(id);
        if (displayText.Count() < 2) {
            *measure->size = {textHeight, textHeight};
        } else {
            const float width = measure->availWidth > 0 ? measure->availWidth : CTL_EDIT_UNBOUNDED;
            const float height = measure->availHeight > 0 ? measure->availHeight : CTL_EDIT_UNBOUNDED;
            *measure->size = FrameMeasureText(id, displayText.Ptr(), -1, {0, 0, width, height},
                                              FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        }
        if (styles & CTL_EDIT_STYLE_PASSWORD)
            WipeArray(&displayText);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        RepaintAndLayout(id);
        break;
    case FRAME_MSG_TEXT: {
        const auto* msg = static_cast<const FrameMsgText*>(param);
        EditInstance* inst = CtlEditInstance(hdr);
        if (msg->tag != 0 || !inst->hint.Count())
            return 1;
        inst->hint.Truncate(CodedHintCount(inst));
        inst->decodedIndex = (int32_t)inst->hint.Count();
        const wchar_t* text = msg->text;
        do
            inst->hint.Add(*text);
        while (*text++);
        if (inst->text.Count() == 1)
            CtlEditRepaint(id);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        EditInstance* inst = CtlEditInstance(hdr);
        if (!inst->hint.Count())
            break;
        inst->hint.Truncate(CodedHintCount(inst));
        inst->decodedIndex = -1;
        FrameRequestText(id, inst->hint.Ptr(), 0);
        break;
    }
    case CTL_EDIT_MSG_GET_READ_ONLY:
        ASSERT_TEXT(out, "readOnly");
        *static_cast<uint32_t*>(out) = CtlEditInstance(hdr)->readOnly;
        return 1;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERT_TEXT(out, "text");
        const uint32_t maxChars = (uint32_t) reinterpret_cast<uintptr_t>(param);
        auto* buffer = static_cast<wchar_t*>(out);
        if (!maxChars)
            return 1;
        StrCopy(buffer, CtlEditInstance(hdr)->text.Ptr(), maxChars);
        const unsigned length = StrLen(buffer);
        if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsSpace(buffer[length - 1]))
            buffer[length - 1] = 0;
        return 1;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
        ASSERT_TEXT(out, "textLen");
        const EditInstance* inst = CtlEditInstance(hdr);
        ASSERT_TEXT(inst->text.Count(), "m_text.Count()");
        uint32_t length = Length(inst);
        if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsSpace(inst->text[length - 1]))
            --length;
        *static_cast<uint32_t*>(out) = length;
        return 1;
    }
    case CTL_EDIT_MSG_SET_MARKS: {
        const auto* marks = static_cast<const CtlEditMarks*>(param);
        ASSERT_TEXT(marks, "marks");
        EditInstance* inst = CtlEditInstance(hdr);
        bool same = marks->count == inst->marks.Count();
        for (uint32_t i = 0; same && i < marks->count; ++i)
            same = marks->values[i] == inst->marks[i];
        if (same)
            return 1;
        inst->marks.Truncate(0);
        for (uint32_t i = 0; i < marks->count; ++i)
            inst->marks.Add(marks->values[i]);
        CtlEditRepaint(id);
        return 1;
    }
    case CTL_EDIT_MSG_SET_MAX_CHARS: {
        const uint32_t charCount = (uint32_t) reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(charCount >= 1, "charCount >= 1");
        EditInstance* inst = CtlEditInstance(hdr);
        inst->m_maxCharCount = charCount;
        Refilter(id, styles, inst, true, true);
        RepaintAndLayout(id);
        return 1;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY: {
        EditInstance* inst = CtlEditInstance(hdr);
        CompleteComposition(id, inst);
        inst->readOnly = param ? 1 : 0;
        CtlEditRepaint(id);
        return 1;
    }
    case CTL_EDIT_MSG_SET_HINT:
        SetHint(id, CtlEditInstance(hdr), static_cast<const wchar_t*>(param));
        return 1;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const auto* selection = static_cast<const CtlEditSelection*>(param);
        EditInstance* inst = CtlEditInstance(hdr);
        ASSERT_TEXT(selection, "selection");
        ASSERT_TEXT(selection->cursorIndex < inst->text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERT_TEXT(selection->selectionTermIndex < inst->text.Count(),
                    "selection.selectionTermIndex < m_text.Count()");
        inst->cursorIndex = selection->cursorIndex;
        inst->selectionTermIndex = selection->selectionTermIndex;
        CtlEditRepaint(id);
        ReportSelection(id, styles, inst);
        return 1;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const auto* text = static_cast<const wchar_t*>(param);
        ASSERT_TEXT(text, "text");
        EditInstance* inst = CtlEditInstance(hdr);
        if (Multi(styles)) {
            SetTextMultiLine(id, styles, inst, text);
            return 1;
        }
        ReplaceText(inst, text, StrLen(text));
        inst->cursorIndex = inst->selectionTermIndex = Length(inst);
        CompleteComposition(id, inst);
        Refilter(id, styles, inst, false, true);
        RepaintAndLayout(id);
        return 1;
    }
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameAddTextParams(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t CtlEditGetReadOnly(uint32_t frameId) {
    uint32_t readOnly = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_READ_ONLY, nullptr, &readOnly);
    return readOnly;
}

void CtlEditGetText(uint32_t frameId, wchar_t* buffer, uint32_t maxChars) {
    ASSERT_TEXT(buffer, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT, reinterpret_cast<void*>(uintptr_t{maxChars}), buffer);
}

uint32_t CtlEditGetTextLength(uint32_t frameId) {
    uint32_t length = 0;
    FrameSendMessage(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxChars) {
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_MAX_CHARS, reinterpret_cast<void*>(uintptr_t{maxChars}), nullptr);
}

void CtlEditSetReadOnly(uint32_t frameId, bool readOnly) {
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_READ_ONLY, reinterpret_cast<void*>(uintptr_t{readOnly}), nullptr);
}

void CtlEditSetHint(uint32_t frameId, const wchar_t* codedText) {
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_HINT, const_cast<wchar_t*>(codedText), nullptr);
}

void CtlEditSetSelection(uint32_t frameId, uint32_t cursorIndex, uint32_t selectionTermIndex) {
    CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(uint32_t frameId, const wchar_t* text) {
    ASSERT_TEXT(text, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
}
