// The edit box's input: composition in place, the caps-lock warning, the clipboard, and typed
// characters, keys, focus and mouse.
#include "engine/controls/ctledit.h"

#include <algorithm>

#include "base/os/osclipboard.h"
#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit_int.h"
#include "engine/controls/ctlime.h"
#include "engine/event/event.h"

// ---------------------------------------------------------------- IME

void CtlEditPlaceImeWindows(uint32_t id, uint32_t styles, const CtlEditBox* inst, float contentWidth) {
    // The two IME windows stand side by side from the caret: the reading window comes first, and
    // the candidate window starts at its right edge. A missing child is skipped and takes up no
    // width.
    float caretX = inst->imeCaret.x;
    for (uint32_t code : {CTL_EDIT_CHILD_IME_READING, CTL_EDIT_CHILD_IME_CANDIDATES}) {
        const uint32_t child = FrameGetChild(id, code);
        if (!child)
            continue;
        const FrameSize size = FrameMeasure(child, {0, 0});
        // The window is pulled left until it fits, but never past 0, so one wider than the content
        // starts at the left edge. With contentWidth 300 and the caret at 250, a window 80 wide
        // goes to 220. Its top is at imeCaret.y, the bottom of the caret's line, so it hangs below
        // the text.
        const float x = std::max(0.0f, std::min(caretX, contentWidth - size.width));
        FrameSetRect(child, {x, inst->imeCaret.y - size.height}, size);
        caretX = x + size.width;
    }
    if (!CtlEditImeReports(id, styles))
        return;
    const float px = FrameGetPixelSize();
    const float textHeight = FrameGetTextHeight(id);
    // Both corners are mapped to frame 0 and divided by the pixel size. The y axis here points up
    // while the rectangle passed on counts down from the top, so y is subtracted from the screen
    // height. With a height of 600 after the division, a top edge at 200 becomes 400.
    const FramePoint bottom = FrameMapPoint(id, inst->imeCaret, 0);
    const FramePoint top = FrameMapPoint(id, {inst->imeCaret.x + px, inst->imeCaret.y + textHeight}, 0);
    const float screenHeight = FrameGetScreenSize().height / px;
    OsImeSetTextRect((int)(bottom.x / px), (int)(screenHeight - top.y / px), (int)(top.x / px),
                     (int)(screenHeight - bottom.y / px + 0.5f));
}

namespace {

// Takes the box out of input-method mode, and does nothing when it is not in it. imeMode is kept
// and sent along with language 0, while clearing imeLanguage makes CtlEditOnComposition ignore any
// composition that still arrives.
void EndIme(uint32_t id, uint32_t styles, CtlEditBox* inst, bool notify) {
    if (!inst->imeActive)
        return;
    if (inst->composing) {
        inst->composing = 0;
        inst->clauses.Truncate(0);
        CtlEditWindowCommand(CTL_EDIT_IME_CMD_CANCEL);
        // What was composed stays, within the maximum.
        CtlEditRefilter(id, styles, inst, true, false);
    }
    if (const uint32_t candidates = FrameGetChild(id, CTL_EDIT_CHILD_IME_CANDIDATES)) {
        FrameDestroy(candidates);
        CtlEditWindowCommand(CTL_EDIT_IME_CMD_CLOSE_CANDIDATES);
    }
    if (const uint32_t reading = FrameGetChild(id, CTL_EDIT_CHILD_IME_READING))
        FrameDestroy(reading);
    inst->imeActive = 0;
    CtlEditWindowCommand(CTL_EDIT_IME_CMD_OFF);
    EventSetImeState({inst->imeMode, 0});
    inst->imeLanguage = 0;
    CtlEditRepaint(id);
    // This comes last because a handler may destroy the frame; CtlEditOnFocus checks the id after
    // this call for the same reason.
    if (notify)
        CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

}  // namespace

// Asks the frame itself which procedures to use for its child windows. The struct starts zeroed,
// so each one that the message leaves unset gets the standard control, and a frame that does not
// answer gets all three standards.
CtlEditChildProcs CtlEditGetChildProcs(uint32_t id) {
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
void CtlEditFeedImeWindow(uint32_t id, uint32_t code, bool create, void* record) {
    // Without a window and without create the record is dropped. The layout is invalidated even
    // then.
    uint32_t child = FrameGetChild(id, code);
    if (!child && create) {
        const CtlEditChildProcs procs = CtlEditGetChildProcs(id);
        child = FrameCreate(id, 0x120, code,
                            code == CTL_EDIT_CHILD_IME_CANDIDATES ? procs.candidateProc : procs.readingProc, nullptr,
                            nullptr);
    }
    if (child)
        FrameSendMessage(child, CTL_IME_MSG_SET_RECORD, record, nullptr);
    FrameInvalidateLayout(id);
}

// The input method gives a range and a caret, while the box keeps a caret and an opposite end, so
// the end that is not the caret becomes the opposite one. Range 2 to 5 with caret 5 gives 2; with
// caret 2 it gives 5. Both results are limited to the current length, so the new text must be in
// place before the call.
void CtlEditSetSelectionFromIme(CtlEditBox* inst, uint32_t caret, uint32_t start, uint32_t end) {
    const uint32_t length = CtlEditLength(inst);
    inst->cursorIndex = std::min(caret, length);
    inst->selectionTermIndex = std::min(end == caret ? start : end, length);
}

// Each message carries the full new content of the box, not a change to it. In head, entries 0 and
// 1 are the selection range, 2 is the caret, 3 says whether composition goes on and 4 whether the
// selection blinks. A read-only box, or one with no input language set, ignores the message.
void CtlEditOnComposition(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgImeComposition& msg) {
    if (inst->readOnly || !inst->imeLanguage)
        return;
    // The text arrives from the input method: its count and runs are taken
    // as far as they make sense, never trusted.
    unsigned chars = 0;
    // Counting stops at the stated length or at a null character, whichever comes first. A null
    // text counts as 0 characters and empties the box.
    if (msg.text) {
        while (chars < msg.length && msg.text[chars])
            ++chars;
    }
    CtlEditReplaceText(inst, msg.text ? msg.text : L"", chars);
    CtlEditSetSelectionFromIme(inst, msg.head[2], msg.head[0], msg.head[1]);
    inst->composing = msg.head[3] ? 1 : 0;
    inst->blinkSelection = msg.head[4] ? 1 : 0;
    // The old clauses go first, so a message without attributes leaves none behind to be painted
    // over the new text.
    inst->clauses.Truncate(0);
    if (msg.attributes) {
        const auto* runs = reinterpret_cast<const ImeAttrRun*>(msg.attributes);
        for (uint32_t i = 0; i < msg.attributeWord; ++i) {
            // Both ends are cut to the text, then empty or reversed runs are dropped. With 10
            // characters, a run 8 to 14 becomes 8 to 10, while 12 to 15 becomes 10 to 10 and is
            // left out. The limit on attr matters because painting adds it to
            // CTL_EDIT_PART_CLAUSE_FIRST to pick the part to draw.
            const uint32_t lo = std::min(runs[i].start, chars), hi = std::min(runs[i].end, chars);
            if (lo < hi && runs[i].attr <= IME_ATTR_OTHER)
                inst->clauses.Add({lo, hi, runs[i].attr});
        }
    }
    CtlEditRefilter(id, styles, inst, true, false);
    CtlEditRepaint(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

namespace {

// ---------------------------------------------------------------- caps lock

void ShowCapsLock(uint32_t id, uint32_t styles, bool show) {
    // Only password boxes have this warning, so callers may call this for any box.
    if (!(styles & CTL_EDIT_STYLE_PASSWORD))
        return;
    uint32_t child = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_LOCK);
    if (!show) {
        // The child is destroyed by the end of the fade, not here. Until then FrameGetChild can
        // still find it, and a new request to show it fades the same child back in instead of
        // making a second one.
        if (child)
            FrameFadeOpacity(child, 1, 0, CTL_EDIT_CAPS_FADE_SECONDS, FRAME_FADE_DESTROY);
        return;
    }
    if (!child) {
        CtlEditCapsLockInfo info = {};
        FrameSendMessage(id, CTL_EDIT_MSG_CAPS_LOCK_INFO, nullptr, &info);
        // The frame supplies the warning's text. Without one, no warning appears.
        if (!info.codedText)
            return;
        child = FrameCreate(id, 0x120, CTL_EDIT_CHILD_CAPS_LOCK, CtlTextProc, const_cast<wchar_t*>(info.codedText),
                            nullptr);
        if (info.subclassProc)
            FrameSubclass(child, info.subclassProc, 0);
        // A new child starts invisible, so it does not flash at full opacity before the fade
        // begins.
        FrameSetOpacity(child, 0);
    }
    FrameFadeOpacity(child, 0, 1, CTL_EDIT_CAPS_FADE_SECONDS, 0);
}

// ---------------------------------------------------------------- clipboard

bool Copy(uint32_t styles, const CtlEditBox* inst) {
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        return false;
    if (CtlEditHintShown(inst)) {
        OsClipboardSetText(inst->hint.Ptr() + inst->decodedIndex);
        return true;
    }
    // With nothing selected the clipboard keeps what it had.
    if (inst->cursorIndex == inst->selectionTermIndex)
        return false;
    // The caret can be at either end of the selection, so the ends are sorted first. Caret 7 and
    // opposite end 3 copy characters 3 to 6.
    const uint32_t lo = std::min(inst->cursorIndex, inst->selectionTermIndex);
    const uint32_t hi = std::max(inst->cursorIndex, inst->selectionTermIndex);
    TArray<wchar_t> selected;
    selected.SetCount(hi - lo + 1, 0);
    for (uint32_t i = lo; i < hi; ++i)
        selected.Add(inst->text[i]);
    // The selection is usually a slice from the middle of the text, so the copy needs a terminator
    // of its own.
    selected.Add(0);
    OsClipboardSetText(selected.Ptr());
    return true;
}

// Returns false when nothing was done. It sends no change notice itself; the caller does that on a
// true result.
bool Paste(uint32_t id, uint32_t styles, CtlEditBox* inst) {
    if (inst->readOnly || (styles & CTL_EDIT_STYLE_NO_PASTE))
        return false;
    // Completing the composition can change the text, so it is done before the room is measured
    // and the selection is read.
    CtlEditCompleteComposition(id, inst);
    const uint32_t room = CtlEditInsertRoom(inst);
    if (!room)
        return false;
    // The clipboard read keeps one place for its terminator: room + 1 gives
    // room characters.
    TArray<wchar_t> pasted;
    // The test keeps room + 1 from wrapping to 0 when room is the largest 32-bit value.
    OsClipboardGetText(room < 0xffffffffu ? room + 1 : room, &pasted);
    const uint32_t insertLength = pasted.Count() ? StrLen(pasted.Ptr()) : 0;
    // The deletion returns the place where the removed range began, and the new text goes in
    // there. This way pasting replaces the selection, and the caret ends just after the pasted
    // characters.
    const uint32_t lo = CtlEditDeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
    ASSERT_TEXT(CtlEditLength(inst) + insertLength < inst->m_maxCharCount, "(sourceLen + insertLen) < maxCharCount");
    CtlEditInsertText(inst, lo, pasted.Ptr(), insertLength);
    inst->cursorIndex = inst->selectionTermIndex = lo + insertLength;
    // The clipboard text is now part of a password, so this temporary copy is wiped before its
    // memory is released.
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CtlEditWipeArray(&pasted);
    CtlEditRefilter(id, styles, inst, false, true);
    CtlEditRepaint(id);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- input

void CtlEditOnChar(uint32_t id, uint32_t styles, CtlEditBox* inst, wchar_t c) {
    // Typing dismisses the caps-lock warning. This stands before the other checks, so it also
    // happens when the character is refused.
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        ShowCapsLock(id, styles, false);
    if (inst->readOnly)
        return;
    if (!CtlEditInsertRoom(inst))
        return;
    const wchar_t prev = inst->cursorIndex ? inst->text[inst->cursorIndex - 1] : 0;
    // The filter sees both neighbours of the caret, with 0 for the left one at the start of the
    // text. The right one is read without a bounds check, so the text must have an element at
    // cursorIndex even when the caret is at the end. The filter may put another character in place
    // of c, or refuse it by returning 0.
    const wchar_t f = CtlEditFilterChar(styles, c, prev, inst->text[inst->cursorIndex]);
    if (!f)
        return;
    // This waits until the character has been accepted, so a refused one leaves a running
    // composition alone.
    if (inst->imeActive)
        CtlEditCompleteComposition(id, inst);
    const uint32_t lo = CtlEditDeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
    ASSERT_TEXT(CtlEditLength(inst) + 1 < inst->m_maxCharCount, "(sourceLen + 1) < maxCharCount");
    CtlEditInsertText(inst, lo, &f, 1);
    inst->cursorIndex = inst->selectionTermIndex = lo + 1;
    CtlEditRefilter(id, styles, inst, true, true);
    CtlEditRepaintAndLayout(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
}

// The single-line keys; true when the key was taken.
bool CtlEditOnKey(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgKey& key) {
    if (key.modifiers & CTL_MOD_ALT)
        return false;
    const bool shift = (key.modifiers & CTL_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & CTL_MOD_CTRL) != 0;
    const uint32_t length = CtlEditLength(inst);
    bool caretMoved = false;
    switch (key.key) {
    case CTL_KEY_CAPS_LOCK:
        // The toggle state is queried instead of flipped, so the warning follows the real state of
        // the key.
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
        // A read-only box still takes the key, so that it goes no further.
        if (inst->readOnly)
            return true;
        if (inst->cursorIndex != inst->selectionTermIndex)
            CtlEditDeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
        else if (key.key == CTL_KEY_BACKSPACE && inst->cursorIndex > 0)
            CtlEditDeleteRange(inst, inst->cursorIndex - 1, inst->cursorIndex);
        else if (key.key == CTL_KEY_DELETE && inst->cursorIndex < length)
            CtlEditDeleteRange(inst, inst->cursorIndex, inst->cursorIndex + 1);
        CtlEditRefilter(id, styles, inst, true, true);
        CtlEditRepaintAndLayout(id);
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
            // The search starts one character before the caret, so a caret already at the start of
            // a word moves on to the word before. Ctrl+Right steps one forward for the same
            // reason.
            if (inst->cursorIndex > 0)
                inst->cursorIndex = CtlEditPrevWord(inst, inst->cursorIndex - 1);
        } else if (inst->cursorIndex == inst->selectionTermIndex || shift) {
            if (inst->cursorIndex > 0)
                --inst->cursorIndex;
        } else {
            // Without Shift, an arrow key first collapses a selection to the end it points at.
            // With characters 2 to 6 selected, Left puts the caret at 2 and Right at 6, whichever
            // end it was on.
            inst->cursorIndex = std::min(inst->cursorIndex, inst->selectionTermIndex);
        }
        caretMoved = true;
        break;
    case CTL_KEY_RIGHT:
        if (ctrl) {
            if (inst->cursorIndex < length)
                inst->cursorIndex = CtlEditNextWord(inst, inst->cursorIndex + 1);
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
        // This returns directly instead of setting caretMoved, since the shared code below would
        // collapse the selection when Shift is up.
        inst->cursorIndex = length;
        inst->selectionTermIndex = 0;
        CtlEditRepaint(id);
        return true;
    // The letter keys are numbered in alphabetical order from CTL_KEY_A, so C is 2 further on, V
    // 21 and X 23.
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
            // Copy also succeeds on the hint, where there may be no selection, so its true result
            // does not prove that there is something to delete.
            if (inst->cursorIndex != inst->selectionTermIndex)
                CtlEditDeleteRange(inst, inst->cursorIndex, inst->selectionTermIndex);
            CtlEditRefilter(id, styles, inst, true, true);
            CtlEditRepaintAndLayout(id);
            CtlEditNotify(id, CTL_EDIT_NOTIFY_CHANGED);
        }
        return true;
    default:
        return false;
    }
    if (caretMoved) {
        // Without Shift the opposite end follows the caret and the selection is empty. With Shift
        // it stays: caret and end at 3, then Shift+Right, gives caret 4 and end 3, which selects
        // character 3.
        if (!shift)
            inst->selectionTermIndex = inst->cursorIndex;
        CtlEditRepaint(id);
        CtlEditReportSelection(id, styles, inst);
    }
    return true;
}

void CtlEditOnFocus(uint32_t id, uint32_t styles, CtlEditBox* inst, bool gained) {
    if (gained) {
        g_ctlEditImeTarget = id;
        ShowCapsLock(id, styles, FrameIsKeyToggled(CTL_KEY_CAPS_LOCK));
        if (styles & CTL_EDIT_STYLE_PASSWORD) {
            // What is typed now is a password: the recording masks it, and
            // no input method sees it.
            EventSetPasswordInput(true);
            // Records that this box turned the masking on, so that losing the focus turns it off
            // once and only if this box had set it.
            inst->passwordMarked = true;
            CtlEditWindowCommand(CTL_EDIT_IME_CMD_OFF);
        }
        // Gaining the focus selects the whole text with the caret at its end, so typing replaces
        // it.
        if (!inst->readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            inst->selectionTermIndex = 0;
            inst->cursorIndex = CtlEditLength(inst);
        }
        CtlEditRepaint(id);
        // A false result ends the work here, before inst is used again.
        if (!CtlEditNotify(id, CTL_EDIT_NOTIFY_FOCUS_GAINED))
            return;
        if (styles & CTL_EDIT_STYLE_ENABLE_IME) {
            if (!inst->imeActive) {
                inst->imeActive = 1;
                CtlEditWindowCommand(CTL_EDIT_IME_CMD_ON);
                EventSetImeState({inst->imeMode, CTL_EDIT_IME_LANGUAGE_ON_FOCUS});
            }
            CtlEditReportText(id, styles, inst);
        }
        return;
    }
    // Another box may already have made itself the target, so only this box's own entry is
    // cleared.
    if (g_ctlEditImeTarget == id)
        g_ctlEditImeTarget = 0;
    if (styles & CTL_EDIT_STYLE_PASSWORD) {
        ShowCapsLock(id, styles, false);
        if (inst->passwordMarked) {
            EventSetPasswordInput(false);
            inst->passwordMarked = false;
        }
    }
    EndIme(id, styles, inst, true);
    // Ending the input method notifies the owner, which may have destroyed this frame; inst must
    // not be touched after that.
    if (!FrameIsValid(id))
        return;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        inst->selectionTermIndex = inst->cursorIndex;
    CtlEditRepaint(id);
    CtlEditNotify(id, CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void CtlEditOnMouseDown(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgMouse& mouse) {
    // A press during composition only completes it. The caret does not move, whichever button was
    // pressed.
    if (inst->composing) {
        CtlEditCompleteComposition(id, inst);
        return;
    }
    if (mouse.button != 0)
        return;
    inst->press = {mouse.x, mouse.y};
    // A double click uses the caret that the first click placed, not the mouse position, and
    // widens it in both directions to a word.
    if (mouse.doubleClick) {
        const uint32_t caret = inst->cursorIndex;
        inst->selectionTermIndex = CtlEditPrevWord(inst, caret);
        inst->cursorIndex = CtlEditNextWord(inst, caret);
    } else {
        inst->cursorIndex = CtlEditIsMultiLine(styles) ? CtlEditHitTestMultiLine(id, styles, inst, {mouse.x, mouse.y})
                                                       : CtlEditHitTest(id, styles, inst, mouse.x);
        // With Shift held the opposite end stays where it was, so the click extends the selection.
        if (!(mouse.modifiers & CTL_MOD_SHIFT))
            inst->selectionTermIndex = inst->cursorIndex;
    }
    CtlEditRepaint(id);
    CtlEditReportSelection(id, styles, inst);
}

void CtlEditOnMouseMove(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgMouse& mouse) {
    if (!(mouse.buttonState & 1) || inst->composing)
        return;
    const float dx = mouse.x - inst->press.x, dy = mouse.y - inst->press.y;
    // A move event at the point of the press must not count as a drag: after a double click it
    // would set the caret back to the mouse and spoil the word selection. The distance is compared
    // squared, which avoids a square root.
    if (dx * dx + dy * dy <= 1.1920929e-7f)
        return;
    // Only the caret follows the mouse. The opposite end stays where the press put it, and this
    // makes the drag a selection.
    inst->cursorIndex = CtlEditIsMultiLine(styles) ? CtlEditHitTestMultiLine(id, styles, inst, {mouse.x, mouse.y})
                                                   : CtlEditHitTest(id, styles, inst, mouse.x);
    CtlEditRepaint(id);
    CtlEditReportSelection(id, styles, inst);
}
