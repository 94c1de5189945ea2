// The edit box: its text, filters and length limit, what it reports to the input method, its
// procedure and calls.
#include "engine/controls/ctledit.h"

#include <algorithm>
#include <cwctype>

#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit_int.h"
#include "engine/controls/ctlinstance.h"
#include "engine/event/event.h"

bool CtlEditIsMultiLine(uint32_t styles) {
    return (styles & CTL_EDIT_STYLE_MULTILINE) != 0;
}

// The box the input method's reports go to; 0 when none has the focus.
uint32_t g_ctlEditImeTarget;

namespace {

CtlEditBox* CtlEditInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<CtlEditBox>(hdr);
}

// The writes go through a volatile pointer because a compiler may drop plain stores to memory that
// is about to be freed, and the text would then survive in the heap.
void Wipe(void* data, size_t bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (bytes--)
        *p++ = 0;
}

}  // namespace

// Overwrites the entries but leaves the count as it is, so the array then holds Count() zeros.
// Callers refill it, cut it or let it go afterwards.
void CtlEditWipeArray(TArray<wchar_t>* array) {
    if (array->Count())
        Wipe(array->Ptr(), array->Bytes());
}

// Tab to carriage return (9 to 13) and the plain space. Wide spaces such as U+3000 do not count,
// so the filter does not treat them as word breaks.
bool CtlEditIsSpace(wchar_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

namespace {

// ASCII letters are settled here without the C library; for characters from 0x80 up the answer of
// iswalpha depends on the current C locale.
bool IsLetter(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))
        return true;
    if (c < 0x80)
        return false;
    return std::iswalpha((wint_t)c) != 0;
}

}  // namespace

// The text array always keeps its terminating 0 as the last entry, so an empty box has Count() 1
// and length 0. With no entries at all the subtraction would wrap to the largest uint32_t.
uint32_t CtlEditLength(const CtlEditBox* inst) {
    return inst->text.Count() - 1;
}

namespace {

// Makes room for count characters. Growing moves the text into a new block:
// the old one is wiped first, so no copy of the text stays in freed memory.
void Reserve(CtlEditBox* inst, unsigned count) {
    if (count <= inst->textAlloc)
        return;
    // At least doubles the room, so that typing one character at a time seldom moves the text.
    // With textAlloc 64, a need of 65 gives 128 and a need of 200 gives 200; the first block has
    // at least 64.
    const unsigned alloc = std::max({count, inst->textAlloc * 2, 64u});
    const unsigned n = inst->text.Count();
    // The text waits in a second array while its own block is wiped and replaced, since the array
    // cannot be relied on to wipe a block that it gives up while growing.
    TArray<wchar_t> keep;
    keep.SetAlloc(n, n);
    for (unsigned i = 0; i < n; ++i)
        keep[i] = inst->text[i];
    CtlEditWipeArray(&inst->text);
    inst->text.SetAlloc(alloc, n);
    for (unsigned i = 0; i < n; ++i)
        inst->text[i] = keep[i];
    // The temporary copy is just as sensitive and is freed at the end of this function, so it is
    // wiped as well.
    CtlEditWipeArray(&keep);
    inst->textAlloc = alloc;
}

// Cuts the text array to count entries, wiping what goes.
void CutText(CtlEditBox* inst, unsigned count) {
    const unsigned n = inst->text.Count();
    // Nothing lies beyond the cut. The test also keeps n - count below from wrapping.
    if (count >= n)
        return;
    // The wipe must come before Truncate: afterwards the tail lies outside Count(), and a later
    // CtlEditWipeArray would not reach it.
    Wipe(inst->text.Ptr() + count, (size_t)(n - count) * sizeof(wchar_t));
    inst->text.Truncate(count);
}

}  // namespace

// Stores the characters unfiltered and leaves the caret and selection alone, so the caller must
// set both and then run CtlEditRefilter. The source must not point into the box's own text, which
// is wiped before the copy.
void CtlEditReplaceText(CtlEditBox* inst, const wchar_t* text, unsigned chars) {
    Reserve(inst, chars + 1);
    // Needed even when Reserve has moved nothing: if "secret" is replaced by "ab", the new count
    // is 3 and the old letters behind it would otherwise stay in the block.
    CtlEditWipeArray(&inst->text);
    inst->text.SetCount(0, chars + 1);
    for (unsigned i = 0; i < chars; ++i)
        inst->text[i] = text[i];
    inst->text[chars] = 0;
}

// Inserts in front of index, which may equal the length to append. The caret and the selection are
// not moved, and neither the filter nor the limit is applied; CtlEditInsertRoom tells how much
// fits.
void CtlEditInsertText(CtlEditBox* inst, uint32_t index, const wchar_t* text, unsigned chars) {
    const unsigned n = inst->text.Count();
    ASSERT_TEXT(index <= n - 1, "index <= sourceLen");
    Reserve(inst, n + chars);
    inst->text.SetCount(0, n + chars);
    // Fetched only after Reserve and SetCount, because either may move the block.
    wchar_t* data = inst->text.Ptr();
    // Runs from the end so that no entry is overwritten before it has been moved. The terminator
    // moves too: inserting "c" at 2 in "abd" shifts entries 3 and 2 up by one, and no new 0 has to
    // be written.
    for (unsigned i = n; i-- > index;)
        data[i + chars] = data[i];
    for (unsigned i = 0; i < chars; ++i)
        data[index + i] = text[i];
}

// Removes the characters between a and b (either order); the lower index
// becomes the caret and the selection end.
uint32_t CtlEditDeleteRange(CtlEditBox* inst, uint32_t a, uint32_t b) {
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    const uint32_t length = CtlEditLength(inst);
    ASSERT_TEXT(lo <= hi, "clip.min <= clip.max");
    ASSERT_TEXT(hi <= length, "clip.max <= length");
    wchar_t* data = inst->text.Ptr();
    const unsigned n = inst->text.Count();
    // Closes the gap from the front, terminator included. For "abcde" with the range 1 to 4,
    // entries 4 and 5 move to 1 and 2 and the array is cut to 3 entries, which leaves "ae". An
    // empty range changes only the caret and the selection.
    for (unsigned i = hi; i < n; ++i)
        data[i - (hi - lo)] = data[i];
    CutText(inst, n - (hi - lo));
    inst->cursorIndex = inst->selectionTermIndex = lo;
    return lo;
}

namespace {

// The caret may stand on either side of the selection end, so the smaller index is subtracted from
// the larger to keep the unsigned result from wrapping.
uint32_t SelectionLength(const CtlEditBox* inst) {
    return inst->cursorIndex > inst->selectionTermIndex ? inst->cursorIndex - inst->selectionTermIndex
                                                        : inst->selectionTermIndex - inst->cursorIndex;
}

}  // namespace

// While a composition is in progress the text may pass the maximum by the
// composed range (the selection), which the input method still replaces:
// such a text leaves no room. The ended composition is cut by CtlEditRefilter.
uint32_t CtlEditInsertRoom(const CtlEditBox* inst) {
    // Selected characters count as room because the insertion replaces them. With a maximum of 10,
    // "hello" (6 entries) and 2 characters selected, 10 + 2 - 6 = 6 more fit: 3 kept, 6 new and
    // the terminator make 10.
    const uint32_t selLength = SelectionLength(inst);
    ASSERT_TEXT(selLength < inst->text.Count(), "selLength < m_text.Count()");
    // Added in 64 bits, since a maximum near the top of uint32_t plus the selection would wrap.
    const uint64_t limit = uint64_t{inst->m_maxCharCount} + selLength;
    return limit > inst->text.Count() ? (uint32_t)(limit - inst->text.Count()) : 0;
}

void CtlEditWindowCommand(uint32_t command) {
    GrDeviceWindowCommand(nullptr, command, 0, 0);
}

// The style, the report target and the focus must all agree; otherwise a box could overwrite what
// the input method knows about another one.
bool CtlEditImeReports(uint32_t id, uint32_t styles) {
    return (styles & CTL_EDIT_STYLE_ENABLE_IME) && g_ctlEditImeTarget == id && FrameHasFocus(id);
}

void CtlEditReportSelection(uint32_t id, uint32_t styles, const CtlEditBox* inst) {
    if (CtlEditImeReports(id, styles))
        OsImeSetSelection((int)inst->cursorIndex, (int)inst->cursorIndex, (int)inst->selectionTermIndex);
}

void CtlEditReportText(uint32_t id, uint32_t styles, const CtlEditBox* inst) {
    if (!CtlEditImeReports(id, styles))
        return;
    // The text goes first so that the indices sent next refer to the text the input method already
    // has. The count passed includes the terminator.
    OsImeSetEditText(inst->text.Ptr(), inst->text.Count());
    OsImeSetSelection((int)inst->cursorIndex, (int)inst->cursorIndex, (int)inst->selectionTermIndex);
}

void CtlEditCompleteComposition(uint32_t id, const CtlEditBox* inst) {
    // A composition belongs to the window's input, not to this box alone, so the command is sent
    // only while this box is composing and has the focus. The composing flag is not changed here.
    if (inst->composing && FrameHasFocus(id))
        CtlEditWindowCommand(CTL_EDIT_IME_CMD_COMPLETE);
}

void CtlEditRepaint(uint32_t id) {
    FrameInvalidate(id);
}

void CtlEditRepaintAndLayout(uint32_t id) {
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
}

// Notification 6 (and the others); false when the box died meanwhile.
bool CtlEditNotify(uint32_t id, uint32_t notifyId) {
    // The parent's handler may destroy the box. After a false result the caller must use neither
    // the instance nor the frame.
    FrameNotifyParent(id, notifyId, nullptr, nullptr);
    return FrameIsValid(id);
}

// Filters the whole text again (or only for the case and multi-word styles
// with wholePassOnAnyStyle) and applies the length limit.
void CtlEditRefilter(uint32_t id, uint32_t styles, CtlEditBox* inst, bool wholePassOnAnyStyle, bool report) {
    bool changed = false;
    // These styles judge a character by its neighbours or change its case, so an edit can make
    // text that was already accepted wrong. CTL_EDIT_STYLE_CAPITALIZE has both case bits set, so
    // the mask also catches the lower-case and upper-case styles.
    const uint32_t passStyles = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_CAPITALIZE;
    // Text under composition stays unfiltered, because the input method is still replacing it.
    if (!inst->composing && (!wholePassOnAnyStyle || (styles & passStyles))) {
        wchar_t* data = inst->text.Ptr();
        const uint32_t length = CtlEditLength(inst);
        // The loop compares with these starting values, since r counts positions in the old text
        // while the members shrink as it goes. In "a1b" with only letters allowed and the caret at
        // 3, dropping entry 1 moves the caret to 2.
        const uint32_t cursor = inst->cursorIndex, term = inst->selectionTermIndex;
        uint32_t kept = 0;
        // The last character kept, not the raw neighbour. With letters and multi-word, the first
        // space of "a  b" is refused because another follows; the second still sees "a" before it
        // and "b" after it and stays, giving "a b".
        wchar_t prev = 0;
        for (uint32_t r = 0; r < length; ++r) {
            const wchar_t c = data[r];
            // Filtering in place works because kept never passes r, so data[r + 1] is still
            // unfiltered. For the last character it is the terminator, which the filter takes as
            // the end of the text.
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
    // The count includes the terminator, as m_maxCharCount does, so the two compare directly.
    uint32_t counted = inst->text.Count();
    if (inst->composing)
        counted -= SelectionLength(inst);
    if (inst->m_maxCharCount < counted) {
        // With a maximum of 4, "hello" keeps 4 entries and the last becomes the terminator,
        // leaving "hel". This relies on a maximum of at least 1; with 0 the index below would
        // wrap.
        CutText(inst, inst->m_maxCharCount);
        inst->text[inst->m_maxCharCount - 1] = 0;
        // The cut may have removed the places these two pointed at, and later edits need both
        // within the length.
        inst->cursorIndex = std::min(inst->cursorIndex, CtlEditLength(inst));
        inst->selectionTermIndex = std::min(inst->selectionTermIndex, CtlEditLength(inst));
        changed = true;
    }
    // Callers that have already changed the text themselves pass report, since this pass may then
    // find nothing left to change.
    if (changed || report)
        CtlEditReportText(id, styles, inst);
}

wchar_t CtlEditFilterChar(uint32_t styles, wchar_t c, wchar_t prev, wchar_t next) {
    // Control characters become spaces before any other rule sees them, so a tab is later judged
    // as whitespace. A line feed survives only in a multi-line box; in a single-line box it is
    // already a space when CTL_EDIT_STYLE_NO_NEWLINE is tested.
    if ((c < 32 || c == 127) && !(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        c = 32;
    // The case styles form one two-bit field: both bits together mean capitalize. The field must
    // therefore be compared as a whole, not tested bit by bit. Only ASCII letters change case.
    const uint32_t caseStyles = styles & CTL_EDIT_STYLE_CAPITALIZE;
    if (caseStyles == CTL_EDIT_STYLE_LOWERCASE) {
        if (c >= L'A' && c <= L'Z')
            c += 32;
    } else if (caseStyles == CTL_EDIT_STYLE_UPPERCASE) {
        if (c >= L'a' && c <= L'z')
            c -= 32;
    } else if (caseStyles == CTL_EDIT_STYLE_CAPITALIZE) {
        // A word begins at the start of the text or after whitespace, so "o'NEIL" becomes
        // "O'neil".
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
        // A space needs a word before it and no whitespace after it. At the end of the text next
        // is 0, so the space just typed is kept and the user can begin the next word;
        // CTL_EDIT_MSG_GET_TEXT leaves it out.
        if (prev && !CtlEditIsSpace(prev) && !CtlEditIsSpace(next))
            return 32;
        return 0;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    // Letters and digits are separate permissions: with both styles either kind passes, and
    // whatever matches neither falls through to the refusal at the end.
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= L'0' && c <= L'9')
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && IsLetter(c))
        return c;
    return 0;
}

// A case that breaks still passes the message on to FrameDefProc, while a return ends it here.
int CtlEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const int result = CtlEditDrawPart(id, CtlEditInstance(hdr), *static_cast<const FrameMsgLayerRect*>(param));
        // A negative result means the part was not handled, and the request goes on to
        // FrameDefProc.
        if (result >= 0)
            return result;
        break;
    }
    case FRAME_MSG_CHAR:
        CtlEditOnChar(id, styles, CtlEditInstance(hdr), (wchar_t) static_cast<const FrameMsgKey*>(param)->key);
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
        // The whitespace refusal is tested first in CtlEditFilterChar and would remove the very
        // spaces that keep the words apart.
        ASSERT_TEXT(!((*msgStyles & CTL_EDIT_STYLE_MULTIWORD) && (*msgStyles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                    "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
        *info->baseProc = CtlDefProc;
        *info->styles |= CTL_STYLE_TAB_STOP;
        break;
    }
    case FRAME_MSG_PAINT:
        if (CtlEditIsMultiLine(styles))
            CtlEditPaintMultiLine(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        else
            CtlEditPaint(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        CtlEditBox* inst = CtlInstanceCreate<CtlEditBox>(hdr);
        inst->frameId = id;
        break;
    }
    case FRAME_MSG_CREATED:
        if (CtlEditIsMultiLine(styles))
            CtlEditCreatedMultiLine(id, styles);
        else
            FrameSetChildOffset(id, {0, 0});
        break;
    case FRAME_MSG_MOUSE_WHEEL: {
        if (!CtlEditIsMultiLine(styles))
            break;
        CtlEditBox* inst = CtlEditInstance(hdr);
        // The wheel's movement arrives in the button field and is read as signed. Only its sign
        // matters: negative goes to the line-down view, anything else to the line-up view.
        const int32_t delta = (int32_t) static_cast<const FrameMsgMouse*>(param)->button;
        CtlEditShowView(id, inst, delta < 0 ? inst->lineDownView : inst->lineUpView);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (!CtlEditIsMultiLine(styles) || notify->childCode != CTL_EDIT_CHILD_SCROLLBAR)
            break;
        CtlEditOnScrollNotify(id, CtlEditInstance(hdr), *notify);
        return 1;
    }
    case FRAME_MSG_DESTROY: {
        ASSERT_TEXT(*hdr->param, "obj");
        CtlEditBox* inst = CtlEditInstance(hdr);
        // The password mark belongs to the event recording, not to the box, so it would outlast a
        // box destroyed while it has the focus.
        if (inst->passwordMarked)
            EventSetPasswordInput(false);
        if (g_ctlEditImeTarget == id)
            g_ctlEditImeTarget = 0;
        // Must come before the instance is destroyed, which frees the text's block.
        CtlEditWipeArray(&inst->text);
        CtlInstanceDestroy<CtlEditBox>(hdr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        ASSERT_TEXT(out, "param");
        *static_cast<FrameInsets*>(out) = {4, 4, 4, 4};
        return 1;
    case FRAME_MSG_IME_CANDIDATE_CHANGE:
        if (FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES))
            CtlEditFeedImeWindow(id, CTL_EDIT_CHILD_IME_CANDIDATES, false, param);
        break;
    case FRAME_MSG_IME_CANDIDATE_CLOSE:
        if (const uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES))
            FrameDestroy(child);
        break;
    case FRAME_MSG_IME_CANDIDATE_OPEN:
        CtlEditFeedImeWindow(id, CTL_EDIT_CHILD_IME_CANDIDATES, true, param);
        break;
    case FRAME_MSG_IME_STATE: {
        const auto* state = static_cast<const FrameMsgImeState*>(param);
        CtlEditBox* inst = CtlEditInstance(hdr);
        // A repeated report of the same state costs neither a repaint nor a layout.
        if (state->status != inst->imeMode || state->language != inst->imeLanguage) {
            inst->imeMode = state->status;
            inst->imeLanguage = state->language;
            CtlEditRepaintAndLayout(id);
        }
        break;
    }
    case FRAME_MSG_IME_READING_CLOSE:
        if (const uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_IME_READING))
            FrameDestroy(child);
        break;
    case FRAME_MSG_IME_READING:
        CtlEditFeedImeWindow(id, CTL_EDIT_CHILD_IME_READING, true, param);
        break;
    case FRAME_MSG_IME_SELECTION: {
        const auto* selection = static_cast<const FrameMsgImeSelection*>(param);
        CtlEditSetSelectionFromIme(CtlEditInstance(hdr), selection->caret, selection->selectionStart,
                                   selection->selectionEnd);
        CtlEditRepaint(id);
        break;
    }
    case FRAME_MSG_IME_COMPOSITION:
        CtlEditOnComposition(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgImeComposition*>(param));
        break;
    case FRAME_MSG_KEY_DOWN:
        if (CtlEditIsMultiLine(styles)
                ? CtlEditOnKeyMultiLine(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgKey*>(param))
                : CtlEditOnKey(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgKey*>(param)))
            return 1;
        // The key may have led to a notification in which the parent destroyed the box; the
        // message must not reach FrameDefProc for a frame that is gone.
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_FOCUS:
        CtlEditOnFocus(id, styles, CtlEditInstance(hdr), reinterpret_cast<uintptr_t>(param) != 0);
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        CtlEditOnMouseDown(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        CtlEditOnMouseMove(id, styles, CtlEditInstance(hdr), *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // A single-line box never looks for a scroll bar.
        if (const uint32_t bar = CtlEditIsMultiLine(styles) ? FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR) : 0) {
            // Docked at the right edge over the full height.
            const float barWidth = FrameMeasure(bar, {0, layout->clientHeight}).width;
            FrameSetRect(bar, {layout->clientWidth - barWidth, 0}, {barWidth, layout->clientHeight});
        }
        if (const uint32_t caps = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_LOCK)) {
            const FrameSize size = FrameMeasure(caps, {200, 0});
            FrameSetRect(caps, {layout->clientWidth - size.width - 16, layout->clientHeight - size.height}, size);
        }
        CtlEditPlaceImeWindows(id, styles, CtlEditInstance(hdr), layout->clientWidth);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        TArray<wchar_t> displayText;
        CtlEditGetDisplayText(CtlEditInstance(hdr), styles, &displayText);
        const float textHeight = FrameGetTextHeight(id);
        // Only the terminator or nothing at all: there is no text to measure, so the box asks for
        // a square one text line high.
        if (displayText.Count() < 2) {
            *measure->size = {textHeight, textHeight};
        } else {
            // An available size of 0 or less means that the direction is not limited.
            const float width = measure->availWidth > 0 ? measure->availWidth : CTL_EDIT_UNBOUNDED;
            const float height = measure->availHeight > 0 ? measure->availHeight : CTL_EDIT_UNBOUNDED;
            *measure->size = FrameMeasureText(id, displayText.Ptr(), -1, {0, 0, width, height},
                                              FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        }
        // The copy is freed when this block ends, so for a password box it is wiped first.
        if (styles & CTL_EDIT_STYLE_PASSWORD)
            CtlEditWipeArray(&displayText);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        CtlEditRepaintAndLayout(id);
        break;
    case FRAME_MSG_TEXT: {
        const auto* msg = static_cast<const FrameMsgText*>(param);
        CtlEditBox* inst = CtlEditInstance(hdr);
        // Only answers with tag 0, the one used when the hint is requested, are taken. The hint
        // may also have been removed since the request.
        if (msg->tag != 0 || !inst->hint.Count())
            return 1;
        // The hint array holds the coded text followed by the decoded one, which starts at
        // decodedIndex. Cutting back to the coded part first keeps a second answer from piling up
        // behind the first.
        inst->hint.Truncate(CtlEditCodedHintCount(inst));
        inst->decodedIndex = (int32_t)inst->hint.Count();
        const wchar_t* text = msg->text;
        do
            inst->hint.Add(*text);
        while (*text++);
        // The hint shows only while the box is empty, so its arrival changes nothing visible
        // otherwise.
        if (inst->text.Count() == 1)
            CtlEditRepaint(id);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        CtlEditBox* inst = CtlEditInstance(hdr);
        if (!inst->hint.Count())
            break;
        inst->hint.Truncate(CtlEditCodedHintCount(inst));
        // Marks the hint as not decoded until the answer arrives. It is set before the request so
        // that an answer given during the call is not overwritten.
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
        // With no room even for a terminator the buffer is left untouched.
        if (!maxChars)
            return 1;
        StrCopy(buffer, CtlEditInstance(hdr)->text.Ptr(), maxChars);
        const unsigned length = StrLen(buffer);
        // Looks at the copy, not the stored text, so a space at which the copy was cut off goes
        // too: "ab cd" read with maxChars 4 gives "ab".
        if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsSpace(buffer[length - 1]))
            buffer[length - 1] = 0;
        return 1;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
        ASSERT_TEXT(out, "textLen");
        const CtlEditBox* inst = CtlEditInstance(hdr);
        ASSERT_TEXT(inst->text.Count(), "m_text.Count()");
        uint32_t length = CtlEditLength(inst);
        // Leaves out the same trailing space as CTL_EDIT_MSG_GET_TEXT, so a buffer of this length
        // plus one holds the whole result.
        if ((styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsSpace(inst->text[length - 1]))
            --length;
        *static_cast<uint32_t*>(out) = length;
        return 1;
    }
    case CTL_EDIT_MSG_SET_MARKS: {
        const auto* marks = static_cast<const CtlEditMarks*>(param);
        ASSERT_TEXT(marks, "marks");
        CtlEditBox* inst = CtlEditInstance(hdr);
        // Equal marks in the same order need no repaint. Otherwise the values are copied, and the
        // caller's array need not outlive the call.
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
        // The terminator counts, so 1 allows only an empty text.
        ASSERT_TEXT(charCount >= 1, "charCount >= 1");
        CtlEditBox* inst = CtlEditInstance(hdr);
        inst->m_maxCharCount = charCount;
        // Existing text already passed the filter, so only the neighbour and case styles run
        // again; the length limit is applied in any case and the text is reported even if
        // unchanged.
        CtlEditRefilter(id, styles, inst, true, true);
        CtlEditRepaintAndLayout(id);
        return 1;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY: {
        CtlEditBox* inst = CtlEditInstance(hdr);
        CtlEditCompleteComposition(id, inst);
        inst->readOnly = param ? 1 : 0;
        CtlEditRepaint(id);
        return 1;
    }
    case CTL_EDIT_MSG_SET_HINT:
        CtlEditStoreHint(id, CtlEditInstance(hdr), static_cast<const wchar_t*>(param));
        return 1;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const auto* selection = static_cast<const CtlEditSelection*>(param);
        CtlEditBox* inst = CtlEditInstance(hdr);
        ASSERT_TEXT(selection, "selection");
        // An index may equal the length, which places the caret behind the last character, on the
        // terminator.
        ASSERT_TEXT(selection->cursorIndex < inst->text.Count(), "selection.cursorIndex < m_text.Count()");
        ASSERT_TEXT(selection->selectionTermIndex < inst->text.Count(),
                    "selection.selectionTermIndex < m_text.Count()");
        inst->cursorIndex = selection->cursorIndex;
        inst->selectionTermIndex = selection->selectionTermIndex;
        CtlEditRepaint(id);
        CtlEditReportSelection(id, styles, inst);
        return 1;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const auto* text = static_cast<const wchar_t*>(param);
        ASSERT_TEXT(text, "text");
        CtlEditBox* inst = CtlEditInstance(hdr);
        if (CtlEditIsMultiLine(styles)) {
            CtlEditSetTextMultiLine(id, styles, inst, text);
            return 1;
        }
        CtlEditReplaceText(inst, text, StrLen(text));
        // Set before CtlEditRefilter, which moves both back for each character it refuses and so
        // leaves them at the end of the filtered text.
        inst->cursorIndex = inst->selectionTermIndex = CtlEditLength(inst);
        CtlEditCompleteComposition(id, inst);
        // The new text never went through the typing filter, so outside a composition each
        // character is checked whatever the styles.
        CtlEditRefilter(id, styles, inst, false, true);
        CtlEditRepaintAndLayout(id);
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
    // Stays 0 if no procedure answers, so the caller gets a defined result.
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
    // The record can live on the stack because the message is handled before FrameSendMessage
    // returns.
    CtlEditSelection selection = {cursorIndex, selectionTermIndex};
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_SELECTION, &selection, nullptr);
}

void CtlEditSetText(uint32_t frameId, const wchar_t* text) {
    // Null is not taken as an empty text; pass an empty string to clear the box.
    ASSERT_TEXT(text, "text");
    FrameSendMessage(frameId, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
}
