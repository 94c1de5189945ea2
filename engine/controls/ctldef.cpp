// The default procedures of controls and dialogs, the Tab order walk and
// the shared send wrappers.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"

namespace {

// Gives controls and dialogs their default handling of Tab, mouse focus and enabling, and offers
// thin wrappers that send numbered control messages. CtlDefProc turns Tab into a call of
// CtlDefFocusNext, which walks the frames around the start and offers the qualifying ones to a
// callback until one accepts. CtlDefDlgProc uses the same walk to put the focus on its first tab
// stop. The nearest dialog above the start bounds the walk, which wraps round at its ends.
enum VisitResult { VISIT_GO_ON, VISIT_END };

struct Walk {
    bool backward;
    CtlFocusCandidateFn candidate;
    uintptr_t user;
    uint32_t stop;  // reaching it ends the walk; 0: none
};

// Backward swaps first for last and next for previous, but children still come before their
// parent. For A holding A1 and A2, forward offers A1, A2, A and backward A2, A1, A.
uint32_t First(const Walk& walk, uint32_t frameId) {
    return FrameGetRelative(frameId, walk.backward ? FRAME_REL_LAST_CHILD : FRAME_REL_FIRST_CHILD, 0);
}

uint32_t Next(const Walk& walk, uint32_t parentId, uint32_t frameId) {
    return FrameGetRelative(parentId, walk.backward ? FRAME_REL_PREV_CHILD : FRAME_REL_NEXT_CHILD, frameId);
}

// Tests only the frame itself; the walk still goes down into the children of a frame that fails
// here.
bool Qualifies(uint32_t frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) && FrameIsVisible(frameId);
}

VisitResult Offer(const Walk& walk, uint32_t frameId) {
    if (Qualifies(frameId) && walk.candidate(frameId, walk.user))
        return VISIT_END;
    return VISIT_GO_ON;
}

VisitResult VisitChildren(const Walk& walk, uint32_t frameId);

// Children first, then the frame itself.
VisitResult Visit(const Walk& walk, uint32_t frameId) {
    // Meeting the start frame again means the walk has come full circle, so this ends it just as
    // an accepted candidate does.
    if (frameId == walk.stop)
        return VISIT_END;
    if (VisitChildren(walk, frameId) == VISIT_END)
        return VISIT_END;
    return Offer(walk, frameId);
}

VisitResult VisitChildren(const Walk& walk, uint32_t frameId) {
    for (uint32_t child = First(walk, frameId); child; child = Next(walk, frameId, child)) {
        if (Visit(walk, child) == VISIT_END)
            return VISIT_END;
    }
    return VISIT_GO_ON;
}

// The search begins at the parent, so a dialog does not count as its own dialog.
uint32_t FindDialog(uint32_t frameId) {
    for (uint32_t p = FrameGetParent(frameId); p; p = FrameGetParent(p)) {
        if (FrameHasClass(p, CtlDefDlgProc))
            return p;
    }
    return 0;
}

void FocusFirstTabStop(uint32_t dialog) {
    CtlDefFocusNext(FrameGetRelative(dialog, FRAME_REL_FIRST_CHILD, 0), 0, CtlFocusTabStop, 0);
}

// Enables or disables every descendant but the popups and what is below them.
void EnableChildren(uint32_t frameId, int enable) {
    for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child)) {
        // Skipping the popup here also skips its whole subtree, since the recursion below is not
        // reached.
        if (FrameTestStyles(child, FRAME_STYLE_POPUP))
            continue;
        FrameEnable(child, enable);
        // Enabling can run handlers that destroy the child, so it is checked before going down
        // into it.
        if (FrameIsValid(child))
            EnableChildren(child, enable);
    }
}

}  // namespace

// Tries the start's own subtree first unless told to skip it, then the later siblings, climbing a
// level whenever they run out. Returns 0 without a start frame, at a root, or on coming back to
// the start among its siblings. Returns 1 when a candidate accepts, but also when the start is met
// again deeper inside a sibling, so 1 alone does not prove that the focus moved.
int CtlDefFocusNext(uint32_t startFrameId, uint32_t flags, CtlFocusCandidateFn candidate, uintptr_t user) {
    if (!startFrameId)
        return 0;
    ASSERT_TEXT(candidate, "candidate");
    Walk walk = {(flags & CTL_FOCUS_BACKWARD) != 0, candidate, user, 0};
    if (!(flags & CTL_FOCUS_SKIP_START) && Visit(walk, startFrameId) == VISIT_END)
        return 1;
    // Set only now, because a stop equal to the start would have ended the visit above at once.
    walk.stop = startFrameId;
    uint32_t e = startFrameId;
    for (;;) {
        const uint32_t p = FrameGetParent(e);
        if (!p)
            return 0;
        uint32_t sibling = Next(walk, p, e);
        if (!sibling) {
            // Below the dialog, climb and go on with the parent's siblings; in the dialog itself,
            // wrap to its other end. With children A, B, C and start C, forward goes on with A,
            // then B, and ends at C.
            if (!FrameHasClass(p, CtlDefDlgProc)) {
                e = p;
                continue;
            }
            sibling = First(walk, p);
            // The dialog has at least the child the walk came from, so there must be a first one.
            ASSERT_TEXT(sibling, "frameId");
        }
        if (sibling == startFrameId)
            return 0;
        if (VisitChildren(walk, sibling) == VISIT_END)
            return 1;
        if (Offer(walk, sibling) == VISIT_END)
            return 1;
        e = sibling;
    }
}

// Accepting a frame has a side effect: it takes the focus before the walk ends.
bool CtlFocusTabStop(uint32_t frameId, uintptr_t) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return false;
    FrameSetFocus(frameId);
    return true;
}

int CtlDefProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT:
        if (static_cast<const FrameMsgLayerRect*>(param)->layer == CTL_PART_BACKGROUND)
            return 1;
        break;
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = FrameRootProc;
        break;
    case FRAME_MSG_CREATE:
        // The walk offers only frames of this class, so a control that fails this could not be
        // reached by Tab.
        ASSERT_TEXT(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        if (key->key != CTL_KEY_TAB || !FindDialog(hdr->frameId))
            break;
        // Other modifier bits are masked off. Tab with Alt or Ctrl moves nothing, and in every
        // case the key still goes on to FrameDefProc.
        const uint32_t mods = key->modifiers & (CTL_MOD_ALT | CTL_MOD_CTRL | CTL_MOD_SHIFT);
        if (mods == 0)
            CtlDefFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START, CtlFocusTabStop, 0);
        else if (mods == CTL_MOD_SHIFT)
            CtlDefFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START | CTL_FOCUS_BACKWARD, CtlFocusTabStop, 0);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0 && (hdr->styles & CTL_STYLE_TAB_STOP))
            FrameSetFocus(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int CtlDefDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_ACTIVATE:
    case FRAME_MSG_MOUSE_DOWN:
        if (hdr->msgId == FRAME_MSG_ACTIVATE && !param)
            break;
        // A focus already inside the dialog is kept, so activating or clicking it does not throw
        // the user back to the first tab stop.
        if (!FrameContains(dialog, FrameGetFocus()))
            FocusFirstTabStop(dialog);
        break;
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(FrameHasClass(dialog, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        EnableChildren(dialog, param != nullptr);
        break;
    case FRAME_MSG_FOCUS:
        if (param) {
            FocusFirstTabStop(dialog);
            // If no tab stop took the focus, the dialog gives it up rather than keep it. The
            // validity check comes first because moving the focus can run handlers that destroy
            // the dialog.
            if (FrameIsValid(dialog) && FrameHasFocus(dialog))
                FrameSetFocus(0);
        }
        break;
    default:
        break;
    }
    // The handlers run above may have destroyed the dialog, and a dead frame must not reach
    // FrameDefProc.
    if (!FrameIsValid(dialog))
        return 1;
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Shared send wrappers.

namespace {

// Carries the number in the pointer itself, so the receiver must not dereference it. A value of 0
// becomes null, the same as sending no parameter.
void* Value(uint32_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

void SendParam(uint32_t frameId, uint32_t msgId, const void* param) {
    FrameSendMessage(frameId, msgId, const_cast<void*>(param), nullptr);
}

uint32_t SendOut(uint32_t frameId, uint32_t msgId) {
    // Starts at 0 so that a receiver that writes nothing reads as 0.
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, nullptr, &value);
    return value;
}

}  // namespace

// Message numbers take their meaning from the receiving class: a button answers 70 with a click,
// unless it is disabled or held down.
void CtlTextMlClearInput(uint32_t frameId) {
    FrameSendMessage(frameId, 70, nullptr, nullptr);
}
// Changes the state without the notifications to the parent that a click brings.
void CtlBtnSetChecked(uint32_t frameId, uint32_t value) {
    FrameSendMessage(frameId, 71, Value(value), nullptr);
}
uint32_t CtlBtnIsChecked(uint32_t frameId) {
    return SendOut(frameId, 72);
}
uint32_t CtlBtnIsPushed(uint32_t frameId) {
    return SendOut(frameId, 73);
}
// Shares its number with CtlBtnIsChecked but passes a value in and no place for a result, so it is
// not for buttons, which assert without one.
void CtlMsgSend72(uint32_t frameId, uint32_t value) {
    FrameSendMessage(frameId, 72, Value(value), nullptr);
}
void CtlMsgSend72NoParam(uint32_t frameId) {
    FrameSendMessage(frameId, 72, nullptr, nullptr);
}
void CtlTextSetColor(uint32_t frameId, const void* param) {
    SendParam(frameId, 74, param);
}
void CtlMsgSend75(uint32_t frameId, const void* param) {
    SendParam(frameId, 75, param);
}
void CtlMsgSend76(uint32_t frameId, const void* param) {
    SendParam(frameId, 76, param);
}
void CtlTextMlSetSecondaryColor(uint32_t frameId, const void* param) {
    SendParam(frameId, 77, param);
}
void CtlTextMlSetTextColor(uint32_t frameId, const void* param) {
    SendParam(frameId, 78, param);
}
void CtlTextMlSetInputMode(uint32_t frameId, const void* param) {
    SendParam(frameId, 79, param);
}
void CtlTextMlSetFlags(uint32_t frameId, uint32_t flags) {
    FrameSendMessage(frameId, 80, Value(flags), nullptr);
}
void CtlDropListSetSelection(uint32_t frameId, uint32_t index) {
    FrameSendMessage(frameId, 81, Value(index), nullptr);
}
void CtlDropListSetSortFunc(uint32_t frameId, const void* func) {
    SendParam(frameId, 82, func);
}
void CtlFrameListSetMeasureFunc(uint32_t frameId, const void* func) {
    SendParam(frameId, 83, func);
}
