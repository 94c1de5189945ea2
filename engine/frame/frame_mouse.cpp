// Mouse routing: the hit test, the hover frame, button capture, the wheel,
// ephemeral frames and drag and drop.
#include <cstring>
#include <limits>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

constexpr uint32_t KEY_BUTTON_3 = 110;  // buttons 3 and 4 route as these keys
// One bit per button, for telling whether a record has any button held.
constexpr uint32_t MOUSE_ANY_BUTTON = (1u << BUTTONS) - 1;

// Holds the captures of all frames in one list. A node sits in this list through globalLink and in
// its frame's own list through frameLink, so the link offset must be set before anything is
// linked.
struct MouseState {
    MouseState() { captures.SetLinkOffset(LIST_LINK_OFFSET(FrameCaptureNode, globalLink)); }
    TList<FrameCaptureNode> captures;  // oldest first
};

MouseState* s_mouse;
Frame* s_frameMouseFocus;  // the hover frame
// The frame that receives the nonclient mouse calls; it can be set while there is no hover frame,
// as when the mouse is over an element other than 1.
Frame* s_nonclientFocus;
// The innermost ephemeral frame; a press outside it destroys it.
Frame* s_ephemeral;
// Non-null exactly while a drag runs, which is how the rest of the code tests for one.
Frame* s_dragSource;
Frame* s_dragTarget;
uint32_t s_dragButton;
// Nonzero: the drop happens when s_dragButton goes down. Zero: when it goes up.
uint32_t s_dropOnPress;
uint32_t s_dragType;
const void* s_dragData;
uint32_t s_dragBytes;  // 0: the data is the caller's
// Set by the drag target through the pointer in its message; 0 means no drop.
uint32_t s_dropResult;
// The record of no position yet: it hits nothing.
EventMouse NoMouse() {
    EventMouse record = {};
    record.x = std::numeric_limits<float>::infinity();
    record.y = std::numeric_limits<float>::infinity();
    return record;
}
EventMouse s_lastMouse = NoMouse();
// Asks the next IFrameMouseUpdate to work out the roles again although the mouse has not moved.
bool s_dirty;
// The draw order's serial at the last Update; a different one means other frames may now lie under
// the mouse.
uint32_t s_drawOrderSerial;

// Created on first use. IFrameMouseReset empties the list but keeps the object.
MouseState& Mouse() {
    if (!s_mouse)
        s_mouse = new (MEM_ALLOC(sizeof(MouseState), 0)) MouseState;
    return *s_mouse;
}

// Tells whether a frame survived a message. The pointer is only compared, not followed, so it may
// already be stale; the id also catches a new frame placed at the same address.
bool FrameMouseAlive(const Frame* frame, uint32_t id) {
    return frame && IFrameFind(id) == frame;
}

// A position of +infinity is the captured cursor.
bool Captured(const EventMouse& record) {
    // The threshold lies just under the largest float, so infinity in either coordinate passes.
    // The NoMouse record does too, which is why it hits nothing.
    return record.x > 3.0e38f || record.y > 3.0e38f;
}

// Record positions are fractions of the screen: x = 0.5 on a screen 1600 wide is 800.
FramePoint RootPoint(const EventMouse& record) {
    const FrameSize screen = FrameGetScreenSize();
    return {record.x * screen.width, record.y * screen.height};
}

// A root point in the frame's own coordinates: its client area's, or the
// view space (-1..1 over the client area) of a viewport frame.
FramePoint LocalPoint(const Frame* frame, FramePoint point) {
    const FrameRect& c = frame->geometry.clientRect;
    const FramePoint local = {point.x - c.x0, point.y - c.y0};
    if (!(frame->styles & FRAME_STYLE_VIEWPORT))
        return local;
    const float w = c.x1 - c.x0, h = c.y1 - c.y0;
    // For a client area from 100 to 300, a point at 250 is 150 / 200 * 2 - 1 = 0.5. An area
    // without width or height gives 0 instead of dividing by zero.
    return {w > 0 ? local.x / w * 2 - 1 : 0, h > 0 ? local.y / h * 2 - 1 : 0};
}

// The button state sent is the frame's own, meaning the buttons it has captured, not the ones held
// in the record. over tells whether the mouse is on the frame.
FrameMsgMouse MouseMsg(const Frame* frame, const EventMouse& record, uint32_t button, uint32_t over) {
    const FramePoint p = LocalPoint(frame, RootPoint(record));
    return {button, record.flag, p.x, p.y, over, frame->mouseState.m_buttonState, record.modifiers};
}

bool EnabledInTree(const Frame* frame) {
    return frame && FrameIsEnabledInTree(frame->msg.frameId);
}

void FrameMouseSend(Frame* frame, uint32_t msgId, void* param) {
    IFrameSend(frame, msgId, param, nullptr);
}

// Moves a role slot (hover, drag target) to frame with its state bit and
// message.
void SetRole(Frame** slot, Frame* frame, uint32_t stateBit, uint32_t msgId) {
    ASSERT_TEXT(*slot != frame, "currFocus[0] != nextFocus");
    Frame* old = *slot;
    // Read before any message goes out, since the old frame's handler may destroy the new one.
    const uint32_t id = frame ? frame->msg.frameId : 0;
    *slot = nullptr;
    // The slot is empty while the old frame is told, so its handler finds nobody in the role.
    if (old) {
        IFrameSetState(old, 0, stateBit, 0);
        FrameMouseSend(old, msgId, reinterpret_cast<void*>(uintptr_t{0}));
    }
    // If that handler filled the slot itself or destroyed the new frame, its outcome stands and
    // the requested change is dropped.
    if (old && frame) {
        if (*slot || !FrameMouseAlive(frame, id))
            return;
    }
    *slot = frame;
    if (frame) {
        IFrameSetState(frame, stateBit, 0, 0);
        FrameMouseSend(frame, msgId, reinterpret_cast<void*>(uintptr_t{1}));
    }
}

// Returns early for the current frame, which SetRole's assertion depends on. Afterwards the other
// frames and the cursor are told of the change.
void SetHover(Frame* frame) {
    if (frame == s_frameMouseFocus)
        return;
    Frame* old = s_frameMouseFocus;
    const uint32_t oldId = old ? old->msg.frameId : 0;
    SetRole(&s_frameMouseFocus, frame, FRAME_STATE_HOVER, FRAME_MSG_MOUSE_HOVER);
    // Reports the frame that holds the hover now, which may differ from the one requested if a
    // handler stepped in. The old id is given only while that frame still exists.
    FrameMsgMouseFocus change = {s_frameMouseFocus ? s_frameMouseFocus->msg.frameId : 0, FrameMouseAlive(old, oldId) ? oldId : 0};
    IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, &change, nullptr);
    IFrameCursorActivate(s_frameMouseFocus);
}

// The nonclient handling follows the frame whose nonclient area the mouse
// works on; the old one's interaction ends first.
void SetNonclientFocus(Frame* frame) {
    if (frame == s_nonclientFocus)
        return;
    // Cleared before the release, so the old frame is no longer the focus while its interaction is
    // being ended.
    if (s_nonclientFocus) {
        s_nonclientFocus = nullptr;
        IFrameNonclientRelease();
    }
    s_nonclientFocus = frame;
    IFrameNonclientSetFocus(frame);
}

void SetDragTarget(Frame* frame) {
    if (frame != s_dragTarget)
        SetRole(&s_dragTarget, frame, FRAME_STATE_DRAG_TARGET, FRAME_MSG_DRAG_TARGET);
}

// Buttons 0, 1 and 2 become 1, 2 and 4. Button events from 3 up are sent on as keys before they
// reach this.
uint32_t ButtonFlag(uint32_t button) {
    return button < 3 ? 1u << button : 0;
}

// The node was built with placement new, hence the separate destructor call. Loops that free the
// head until the list is empty count on the destructor unlinking the node from both lists.
void FreeCapture(FrameCaptureNode* node) {
    node->~FrameCaptureNode();
    MemFree(node);
}

// Coordinates are local to the receiving frame. result is null for messages that only inform; the
// query and the drop pass a pointer the target can write to.
FrameMsgDrag DragMsg(const Frame* frame, const EventMouse& record, uint32_t* result) {
    const FramePoint p = LocalPoint(frame, RootPoint(record));
    return {p.x, p.y, s_dragType, s_dragData, s_dropResult, result, record.modifiers, record.flag};
}

// Ends a drag with the given result, whether dropped, cancelled or lost with its source.
void EndDrag(uint32_t result) {
    s_dropResult = result;
    Frame* source = s_dragSource;
    if (source) {
        // The source hears of the end while the drag data still exists, so its handler can read it
        // one last time.
        FrameMsgDrag msg = DragMsg(source, s_lastMouse, nullptr);
        FrameMouseSend(source, FRAME_MSG_DRAG_END, &msg);
    }
    // Only the copy made by FrameDragBegin is freed; with a size of 0 the data belongs to the
    // caller.
    if (s_dragBytes)
        MemFree(const_cast<void*>(s_dragData));
    s_dragData = nullptr;
    s_dragBytes = 0;
    s_dragSource = nullptr;
    IFrameDestroyDragFrame();
    if (s_dragTarget)
        SetDragTarget(nullptr);
    // Hover is not recomputed during a drag, so the next update has to find it again.
    s_dirty = true;
}

// Asks the target: the drop result it sets, 0 when none or it declines.
void QueryTarget(const EventMouse& record) {
    // Zeroed before asking, so a target that leaves the value alone has declined.
    s_dropResult = 0;
    if (!s_dragTarget)
        return;
    FrameMsgDrag msg = DragMsg(s_dragTarget, record, &s_dropResult);
    FrameMouseSend(s_dragTarget, FRAME_MSG_DRAG_QUERY, &msg);
}

// Drops when the drag button went down in press mode or up in release mode.
bool DropCheck(const EventMouse& record, bool down) {
    // Returns false for events that are not this drag's drop. With s_dropOnPress set, a release of
    // the drag button is ignored here; with it clear, a press is.
    if (!s_dragSource || record.button != s_dragButton || (s_dropOnPress != 0) != down)
        return false;
    // Asks again at this event's position instead of trusting the answer from the last move.
    QueryTarget(record);
    Frame* target = s_dragTarget;
    const uint32_t targetId = target ? target->msg.frameId : 0;
    // The query may have destroyed the target. The drop message also carries the result pointer,
    // so the target can still change what the source is told.
    if (s_dropResult && FrameMouseAlive(target, targetId)) {
        FrameMsgDrag msg = DragMsg(target, record, &s_dropResult);
        FrameMouseSend(target, FRAME_MSG_DROP, &msg);
    }
    // The drop handler may already have ended the drag.
    if (s_dragSource)
        EndDrag(s_dropResult);
    return true;
}

void Update(const EventMouse& record) {
    // Cleared and recorded before any message goes out, so a change made by a handler is noticed
    // and brings another update.
    s_dirty = false;
    s_drawOrderSerial = IFrameGetDrawOrderSerial();
    int element = 0;
    // During a drag, moves go only to the target and the source; hover and captures are left as
    // they are.
    if (s_dragSource) {
        Frame* hit = IFrameMouseHitTest(record, FRAME_MOUSE_DROP, &element);
        // The tip follows the raw hit, before disabled frames are filtered out, so it can follow a
        // disabled frame as well.
        IFrameTipFollow(hit);
        if (!EnabledInTree(hit))
            hit = nullptr;
        SetDragTarget(hit);
        QueryTarget(record);
        // Checked again because the messages to the target may have ended the drag.
        if (s_dragSource) {
            FrameMsgDrag msg = DragMsg(s_dragSource, record, nullptr);
            FrameMouseSend(s_dragSource, FRAME_MSG_DRAG_MOVE, &msg);
        }
        return;
    }
    Frame* hit = IFrameMouseHitTest(record, FRAME_MOUSE_HOVER, &element);
    IFrameTipFollow(hit);
    if (!EnabledInTree(hit))
        hit = nullptr;
    // While a button is held the hover frame does not change; moves go to the frames holding
    // captures, wherever the mouse is.
    if (record.buttonState & MOUSE_ANY_BUTTON) {
        // Each frame holding a held button hears of the move once.
        TArray<uint32_t> sent;
        TList<FrameCaptureNode>& captures = Mouse().captures;
        for (FrameCaptureNode* node = captures.Head(); node;) {
            FrameCaptureNode* next = captures.Next(node);
            Frame* frame = node->frame;
            bool seen = false;
            for (unsigned i = 0; i < sent.Count(); ++i)
                seen = seen || sent[i] == frame->msg.frameId;
            // Frames are remembered by id, so one holding two buttons gets a single message. over
            // is true only for the frame that was hit.
            if (!seen && (record.buttonState & (1u << node->button))) {
                sent.Add(frame->msg.frameId);
                FrameMsgMouse msg = MouseMsg(frame, record, FRAME_MOUSE_MOVE_BUTTON, frame == hit);
                FrameMouseSend(frame, FRAME_MSG_MOUSE_MOVE, &msg);
                // A message may change the list: start over, skipping the
                // frames already served.
                next = captures.Head();
            }
            node = next;
        }
    } else {
        SetNonclientFocus(hit);
        // Only element 1 gives hover; any other part of the frame gets just the nonclient
        // handling.
        SetHover(element == 1 ? hit : nullptr);
        // Read again, since the messages sent by SetHover may have changed it.
        if (s_frameMouseFocus) {
            FrameMsgMouse msg = MouseMsg(s_frameMouseFocus, record, FRAME_MOUSE_MOVE_BUTTON, 1);
            FrameMouseSend(s_frameMouseFocus, FRAME_MSG_MOUSE_MOVE, &msg);
        }
    }
    // The nonclient handler gets element 0 when the mouse is off its frame, so it can follow an
    // interaction that has left the frame.
    if (s_nonclientFocus)
        IFrameNonclientMouseMove(s_nonclientFocus, hit == s_nonclientFocus ? element : 0, record);
}

void ButtonAsKey(uint32_t eventId, const EventMouse& record) {
    // Button 3 becomes key 110 and button 4 becomes 111. The key handler's consumed answer is not
    // used.
    const EventKey key = {KEY_BUTTON_3 + record.button - 3, 0, record.modifiers};
    uint32_t consumed = 0;
    const EventHdr hdr = {0, eventId, sizeof(key), &consumed, nullptr};
    IFrameKeyOnEvent(&hdr, &key);
}

void OnButtonDown(const EventMouse& record) {
    if (record.button >= 3) {
        ButtonAsKey(EVENT_KEY_DOWN, record);
        return;
    }
    // A press that completes a drop goes no further: it activates nothing and captures nothing.
    if (s_dragSource && DropCheck(record, true))
        return;
    int element = 0;
    Frame* hit = IFrameMouseHitTest(record, ButtonFlag(record.button), &element);
    uint32_t hitId = hit ? hit->msg.frameId : 0;
    if (hit)
        FrameActivate(hitId);
    // A press outside the ephemeral frame closes it, including one that hits nothing. Its parent
    // and the frames inside it are exempt. Destroying it can take the hit frame along, hence the
    // check afterwards.
    if (s_ephemeral && hit != s_ephemeral && hit != IFrameGetParent(s_ephemeral) &&
        !(hit && FrameContains(s_ephemeral->msg.frameId, hitId))) {
        IFrameDestroy(s_ephemeral);
        if (hit && !FrameMouseAlive(hit, hitId)) {
            hit = nullptr;
            hitId = 0;
        }
    }
    // Only the first button down picks a new frame. Pressing button 1 while 0 is held gives state
    // 3, not 2, so the press goes to the frame that already has the hover.
    if (record.buttonState == (1u << record.button)) {
        if (!EnabledInTree(hit))
            hit = nullptr;
        SetNonclientFocus(hit);
        SetHover(hit && element == 1 ? hit : nullptr);
    }
    if (Frame* hover = s_frameMouseFocus) {
        const uint32_t id = hover->msg.frameId;
        // The capture makes this frame hear of the release wherever it happens. Linking at the end
        // keeps the list oldest first.
        FrameCaptureNode* node = new (MEM_ALLOC(sizeof(FrameCaptureNode), 0)) FrameCaptureNode;
        node->button = record.button;
        node->frame = hover;
        Mouse().captures.Link(node, LIST_LINK_BEFORE, nullptr);
        hover->mouseState.m_dispatchList.Link(node, LIST_LINK_BEFORE, nullptr);
        // Set before the message is built, so the frame sees the new button in its state.
        hover->mouseState.m_buttonState |= 1u << record.button;
        FrameMsgMouse msg = MouseMsg(hover, record, record.button, 1);
        FrameMouseSend(hover, FRAME_MSG_MOUSE_DOWN, &msg);
        // The handler may have destroyed the frame, and then there is nothing left to notify for.
        if (FrameMouseAlive(hover, id))
            IFrameNotify(hover, FRAME_NOTIFY_MOUSE_DOWN, &msg, nullptr);
    }
    if (s_nonclientFocus)
        IFrameNonclientMouseDown(s_nonclientFocus, element, record);
}

void OnButtonUp(const EventMouse& record) {
    if (record.button >= 3) {
        ButtonAsKey(EVENT_KEY_UP, record);
        return;
    }
    s_dropResult = 0;
    // The result is ignored: unlike a press, a release that drops must still reach the captures
    // below.
    if (s_dragSource)
        DropCheck(record, false);
    int element = 0;
    Frame* hit = IFrameMouseHitTest(record, ButtonFlag(record.button), &element);
    if (s_nonclientFocus)
        IFrameNonclientMouseUp(s_nonclientFocus, hit == s_nonclientFocus ? element : 0, record);
    TList<FrameCaptureNode>& captures = Mouse().captures;
    // Starts from the head after each message, because a handler may add or remove captures. It
    // ends because the node is freed before its frame is told.
    for (;;) {
        FrameCaptureNode* node = captures.Head();
        while (node && node->button != record.button)
            node = captures.Next(node);
        if (!node)
            break;
        Frame* frame = node->frame;
        FreeCapture(node);
        // A frame's state bit is set exactly while it holds a capture for that button; the two are
        // changed together.
        ASSERT_TEXT(frame->mouseState.m_buttonState & (1u << record.button), "m_buttonState & (1 << evt.button)");
        frame->mouseState.m_buttonState &= ~(1u << record.button);
        // The frame hears the release even when the mouse has left it; over tells it whether the
        // release counts as on the frame.
        FrameMsgMouse msg = MouseMsg(frame, record, record.button, frame == hit);
        FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, &msg);
    }
}

void OnRelative(const EventMouse& record) {
    // Relative motion goes to frames with a captured button, so one must be held.
    ASSERT_TEXT(record.buttonState, "evt->buttonState");
    const FrameSize screen = FrameGetScreenSize();
    TArray<uint32_t> sent;
    TList<FrameCaptureNode>& captures = Mouse().captures;
    for (FrameCaptureNode* node = captures.Head(); node;) {
        FrameCaptureNode* next = captures.Next(node);
        Frame* frame = node->frame;
        bool seen = false;
        for (unsigned i = 0; i < sent.Count(); ++i)
            seen = seen || sent[i] == frame->msg.frameId;
        if (!seen && (record.buttonState & (1u << node->button))) {
            sent.Add(frame->msg.frameId);
            // x and y are a distance rather than a position, so they are scaled to the screen but
            // not made local: 0.01 on a screen 1600 wide is 16.
            FrameMsgMouse msg = {record.button, record.flag, record.x * screen.width, record.y * screen.height, 1,
                                 frame->mouseState.m_buttonState, record.modifiers};
            FrameMouseSend(frame, FRAME_MSG_MOUSE_MOTION, &msg);
            next = captures.Head();
        }
        node = next;
    }
}

void OnWheel(const EventMouse& record) {
    int element = 0;
    Frame* hit = IFrameMouseHitTest(record, FRAME_MOUSE_WHEEL, &element);
    // A disabled frame swallows the wheel; the frame beneath it is not tried.
    if (hit && EnabledInTree(hit)) {
        FrameMsgMouse msg = MouseMsg(hit, record, record.button, 1);
        FrameMouseSend(hit, FRAME_MSG_MOUSE_WHEEL, &msg);
    }
}

// A frame destroyed or disabled lets go of the mouse: each capture is
// answered with a button up at the last position (stopping if the frame
// dies), a drag from it ends with result 0, and the roles naming it end.
void ReleaseRoles(Frame* frame) {
    const uint32_t id = frame->msg.frameId;
    s_dirty = true;
    while (FrameCaptureNode* node = frame->mouseState.m_dispatchList.Head()) {
        // Bit and node go before the message, so the handler sees the button as released and the
        // loop moves on to the next capture. over is 0, marking a release off the frame.
        frame->mouseState.m_buttonState &= ~(1u << node->button);
        const uint32_t button = node->button;
        FreeCapture(node);
        FrameMsgMouse msg = MouseMsg(frame, s_lastMouse, button, 0);
        FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, &msg);
        if (!FrameMouseAlive(frame, id))
            return;
    }
    if (frame == s_dragSource)
        EndDrag(0);
    // The end of the drag sent a message, which may have destroyed the frame.
    if (!FrameMouseAlive(frame, id))
        return;
    if (frame == s_dragTarget)
        SetDragTarget(nullptr);
    if (frame == s_frameMouseFocus)
        SetHover(nullptr);
    if (frame == s_nonclientFocus)
        SetNonclientFocus(nullptr);
}

// Checks the size before the cast, because the event's data arrives untyped.
const EventMouse& MousePayload(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == sizeof(EventMouse), "hdr.bytes == sizeof(*data)");
    return *static_cast<const EventMouse*>(data);
}

}  // namespace

// This list links the same nodes as MouseState's through their other link, so each list can drop a
// node without searching the other.
FrameMouseState::FrameMouseState() {
    m_dispatchList.SetLinkOffset(LIST_LINK_OFFSET(FrameCaptureNode, frameLink));
}

Frame* IFrameMouseHitTest(const EventMouse& record, uint32_t required, int* element) {
    ASSERT_TEXT(element, "element");
    *element = 0;
    // Covers the captured cursor and the time before the first move, when there is no position to
    // test.
    if (Captured(record))
        return nullptr;
    const FramePoint point = RootPoint(record);
    // The walk asks the frames' procedures, which may change the tree: it
    // runs over a copy of the draw order and skips frames that died.
    const TArray<Frame*>& drawList = IFrameRenderGetDrawList();
    TArray<Frame*> frames;
    TArray<uint32_t> ids;
    for (unsigned i = 0; i < drawList.Count(); ++i) {
        frames.Add(drawList[i]);
        ids.Add(drawList[i]->msg.frameId);
    }
    // Runs from the last drawn frame to the first, so the topmost one wins.
    for (unsigned i = frames.Count(); i-- > 0;) {
        Frame* frame = frames[i];
        if (!FrameMouseAlive(frame, ids[i]))
            continue;
        // All required bits must be set, not just one of them.
        if ((frame->mouseState.flags & required) == required) {
            const int hit = IFrameHitTest(frame, point);
            if (hit && FrameMouseAlive(frame, ids[i])) {
                *element = hit;
                return frame;
            }
        }
        // A dimming frame ends the search even if it lacks the flags, so the frames drawn before
        // it get no mouse input.
        if (frame->styles & FRAME_STYLE_DIM_SCREEN)
            return nullptr;
    }
    return nullptr;
}

void IFrameMouseOnEvent(const EventHdr* hdr, const void* data) {
    switch (hdr->id) {
    case EVENT_MOUSE_DOWN:
        OnButtonDown(MousePayload(hdr, data));
        break;
    case EVENT_MOUSE_UP:
        OnButtonUp(MousePayload(hdr, data));
        break;
    case EVENT_MOUSE_MOVE: {
        const EventMouse& record = MousePayload(hdr, data);
        IFrameCursorFollow(record.x, record.y);
        Update(record);
        // Of the events, only moves are remembered; IFrameMouseUpdate repeats this record, and
        // EndDrag and ReleaseRoles use its position.
        s_lastMouse = record;
        break;
    }
    case EVENT_MOUSE_RELATIVE:
        OnRelative(MousePayload(hdr, data));
        break;
    // Leaving the window drops only the hover; captures and a running drag go on.
    case EVENT_MOUSE_LEAVE:
        if (s_frameMouseFocus)
            SetHover(nullptr);
        break;
    case EVENT_MOUSE_WHEEL:
        OnWheel(MousePayload(hdr, data));
        break;
    default:
        break;
    }
}

// Repeats the last move when the frames changed under a resting mouse, so hover and drag target
// follow without real movement.
void IFrameMouseUpdate() {
    if (s_dirty || s_drawOrderSerial != IFrameGetDrawOrderSerial())
        Update(s_lastMouse);
}

void IFrameMouseSetDirty() {
    s_dirty = true;
}

// Returns true when the key was used up. A drag is cancelled first; the ephemeral frame goes only
// on a call with no drag running.
bool IFrameMouseOnEscape() {
    if (s_dragSource) {
        EndDrag(0);
        return true;
    }
    if (s_ephemeral) {
        IFrameDestroy(s_ephemeral);
        return true;
    }
    return false;
}

void IFrameMouseApplyStyles(Frame* frame) {
    s_dirty = true;
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    // An ephemeral frame opened inside the current one leaves it alive, so such frames can nest;
    // one opened elsewhere replaces it.
    if (s_ephemeral && !FrameContains(s_ephemeral->msg.frameId, frame->msg.frameId))
        IFrameDestroy(s_ephemeral);
    s_ephemeral = frame;
}

void IFrameMouseRelease(Frame* frame) {
    const uint32_t id = frame->msg.frameId;
    if (frame == s_ephemeral) {
        s_ephemeral = nullptr;
        // The nearest ephemeral ancestor takes the role back, undoing the nesting set up in
        // IFrameMouseApplyStyles.
        for (Frame* f = IFrameGetParent(frame); f; f = IFrameGetParent(f)) {
            if (f->styles & FRAME_STYLE_EPHEMERAL) {
                s_ephemeral = f;
                break;
            }
        }
    }
    ReleaseRoles(frame);
    if (!FrameMouseAlive(frame, id))
        return;
    // The frame must leave with no capture, button or role still naming it, or the statics would
    // point at a dead frame.
    ASSERT_TEXT(!frame->mouseState.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(!frame->mouseState.m_buttonState, "!m_buttonState");
    ASSERT_TEXT(frame != s_dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERT_TEXT(frame != s_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERT_TEXT(frame != s_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
    ASSERT_TEXT(frame != s_frameMouseFocus, "Frame::FromMouse(this) != s_focus");
    ASSERT_TEXT(frame != s_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
}

void IFrameMouseOnState(Frame* frame, uint32_t oldState, uint32_t newState) {
    // Only the change between hidden and shown matters; gaining a second hiding bit while hidden
    // changes nothing under the mouse.
    if (((oldState & FRAME_STATE_HIDING_MASK) != 0) != ((newState & FRAME_STATE_HIDING_MASK) != 0))
        s_dirty = true;
    // Tests for the bit being newly set, so a frame that was already disabled is not released
    // again.
    if ((newState & ~oldState) & FRAME_STATE_DISABLED)
        ReleaseRoles(frame);
}

// Drops everything without sending messages, unlike ReleaseRoles. The ephemeral frame is
// forgotten, not destroyed.
void IFrameMouseReset() {
    if (s_mouse) {
        while (FrameCaptureNode* node = s_mouse->captures.Head()) {
            node->frame->mouseState.m_buttonState = 0;
            FreeCapture(node);
        }
    }
    if (s_dragBytes)
        MemFree(const_cast<void*>(s_dragData));
    s_frameMouseFocus = s_nonclientFocus = s_ephemeral = s_dragSource = s_dragTarget = nullptr;
    IFrameNonclientReset();
    s_dragData = nullptr;
    s_dragBytes = 0;
    s_dropResult = 0;
    s_lastMouse = NoMouse();
    s_dirty = false;
}

void FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear) {
    ASSERT(frameId);
    FrameMouseState& state = FrameFromId(frameId)->mouseState;
    // set wins over clear when both name a bit. Flags 6 with set 1 and clear 2 become 5.
    state.flags = set | (state.flags & ~clear);
    s_dirty = true;
}

uint32_t FrameGetMouseFocus() {
    return s_frameMouseFocus ? s_frameMouseFocus->msg.frameId : 0;
}

void FrameDragBegin(uint32_t sourceFrameId, uint32_t button, uint32_t dropOnPress, uint32_t dragType,
                    const void* data, uint32_t dataBytes) {
    ASSERT_TEXT(sourceFrameId, "sourceFrameId");
    Frame* source = IFrameFind(sourceFrameId);
    ASSERT_TEXT(source, "sourceFrame");
    // A running drag is cancelled first; its messages may destroy the new source, which is why the
    // source is looked up again.
    if (s_dragSource)
        EndDrag(0);
    if (!FrameMouseAlive(source, sourceFrameId))
        return;
    s_dragButton = button;
    s_dropOnPress = dropOnPress;
    s_dragSource = source;
    s_dragType = dragType;
    s_dropResult = 0xFFFFFFFFu;
    // With a size, the data is copied and the caller's buffer can go. Without one the pointer is
    // kept as given and must stay valid until the drag ends.
    if (dataBytes) {
        void* copy = MEM_ALLOC(dataBytes, 0);
        std::memcpy(copy, data, dataBytes);
        s_dragData = copy;
    } else {
        s_dragData = data;
    }
    s_dragBytes = dataBytes;
    // Hover is moved to the source now, because Update leaves it alone while the drag runs.
    if (s_frameMouseFocus != source)
        SetHover(source);
    // The hover messages may have ended the drag. If not, the first target is found at the last
    // known position without waiting for a move.
    if (s_dragSource)
        Update(s_lastMouse);
}

// Ends the drag with result 0; harmless when none is running.
void FrameDragCancel() {
    if (s_dragSource)
        EndDrag(0);
}
