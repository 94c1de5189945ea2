// Keyboard focus and key routing: which frame receives each key down, key
// up, character and input-method event, the focus, hot-key registrations,
// character hooks, modal frames and the key remap table.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

// Stored as the key of each hook node, and passed to Beats when hooks are compared. It lies
// outside the function-key range, so the function-key rule does not apply to hooks.
constexpr uint32_t HOOK_KEY = 0xFFFFFFFFu;
constexpr uint32_t KEY_ESCAPE = 9;
// Beats tests the function keys as one closed range, 32 to 43, so these two codes must stay the
// ends of a contiguous run.
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;
constexpr uint32_t KEY_ALT = 0;
constexpr uint32_t KEY_CTRL = 1;
constexpr uint32_t KEY_SHIFT = 2;

// The nodes of one key code: registrations, or the dispatches of a key down.
struct FrameKeyRecord : THashKeyVal<uint32_t> {
    // Nodes hang in a record through recordLink and in their frame's list through frameLink, so
    // one node can sit in both lists at once and be found from either side.
    FrameKeyRecord() { nodes.SetLinkOffset(LIST_LINK_OFFSET(FrameKeyNode, recordLink)); }
    TList<FrameKeyNode> nodes;
    THashLink<FrameKeyRecord> hashLink;
};
using KeyTable = THash<FrameKeyRecord, THashKeyVal<uint32_t>>;

// State behind all routing. A registration node links a key's record, or the hook list, with the
// frame's m_registerList. A routed press adds a node that links the key's record in keysDown with
// the frame's m_dispatchList. The key up is sent by following that second node, not by routing
// again, so it reaches the frame that got the press even if the focus has moved.
struct KeyTables {
    KeyTables() {
        registrations.Init(HASH_LINK_OFFSET(FrameKeyRecord, hashLink), 8);
        keysDown.Init(HASH_LINK_OFFSET(FrameKeyRecord, hashLink), 8);
        hooks.SetLinkOffset(LIST_LINK_OFFSET(FrameKeyNode, recordLink));
    }
    KeyTable registrations;  // records stay when their list empties
    KeyTable keysDown;       // from a key's first routed press to its release
    TList<FrameKeyNode> hooks;
    TArray<Frame*> modalStack;  // oldest first
    // Runs parallel to modalStack: entry i belongs to modal frame i, so both arrays must grow and
    // shrink together. An entry is null when there was no focus, or when the saved frame has since
    // been released.
    TArray<Frame*> savedFocus;  // the focus when each modal frame opened
};

// Built on first use by FrameKeyTables. IFrameKeyReset empties the tables but keeps the object.
KeyTables* s_frameKeyTables;
// May point to a disabled frame, because SetFocus checks visibility but not the disabled state.
// Callers that route input therefore test it with CanTakeKeys first.
Frame* s_focus;
uint32_t s_imeLanguage;

struct RemapTable {
    // Starts as the identity, where each key maps to itself and OnKeyDown skips the remapped
    // lookup.
    RemapTable() {
        for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
            entries[k] = k;
    }
    uint32_t entries[FRAME_KEY_REMAP_COUNT];
};
RemapTable s_remapTable;

KeyTables& FrameKeyTables() {
    if (!s_frameKeyTables)
        s_frameKeyTables = new (MEM_ALLOC(sizeof(KeyTables), 0)) KeyTables;
    return *s_frameKeyTables;
}

FrameKeyRecord* FindRecord(const KeyTable& table, uint32_t key) {
    return HashFind32(table, key);
}

// A record is created with an empty node list, so finding a record does not mean that a frame is
// registered or has received the key.
FrameKeyRecord* FindOrAddRecord(KeyTable& table, uint32_t key) {
    if (FrameKeyRecord* record = FindRecord(table, key))
        return record;
    FrameKeyRecord* record = new (MEM_ALLOC(sizeof(FrameKeyRecord), 0)) FrameKeyRecord;
    record->SetValue(key);
    table.Add(record, record->GetHash());
    return record;
}

void FreeRecord(FrameKeyRecord* record) {
    record->~FrameKeyRecord();  // unlinks it from its table and its nodes from it
    MemFree(record);
}

FrameKeyNode* NewNode(uint32_t key, uint32_t flags, Frame* frame) {
    FrameKeyNode* node = new (MEM_ALLOC(sizeof(FrameKeyNode), 0)) FrameKeyNode;
    node->key = key;
    node->flags = flags;
    node->frame = frame;
    return node;
}

void FreeNode(FrameKeyNode* node) {
    node->~FrameKeyNode();  // both links unlink themselves
    MemFree(node);
}

// Compares the pointer without dereferencing it, so it can be asked about a frame that a message
// handler may have destroyed. The id must have been read from the frame before the message was
// sent.
bool Alive(const Frame* frame, uint32_t id) {
    return IFrameFind(id) == frame;
}

bool CanTakeKeys(Frame* frame) {
    if (!frame)
        return false;
    const uint32_t id = frame->msg.frameId;
    if (!FrameIsVisible(id) || !FrameIsEnabledInTree(id))
        return false;
    // The focus frame passes before the modal test, so it keeps the keyboard even when it lies
    // outside the topmost modal frame.
    if (frame == s_focus)
        return true;
    const KeyTables& tables = FrameKeyTables();
    if (!tables.modalStack.Count())
        return true;
    // Just the newest modal frame counts. Frames inside an older modal frame are shut out until
    // the newer one goes.
    Frame* modal = tables.modalStack[tables.modalStack.Count() - 1];
    return FrameContains(modal->msg.frameId, id);
}

// Does candidate c (flags cf) replace the best b (flags bf) for key?
bool Beats(Frame* c, uint32_t cf, Frame* b, uint32_t bf, uint32_t key) {
    // A candidate that cannot take keys never wins, and the next test lets a usable one replace a
    // null or unusable best. Callers can therefore start from a null best.
    if (!CanTakeKeys(c))
        return false;
    if (!CanTakeKeys(b))
        return true;
    // Holds the flags in which the two differ. A rule below that tests a bit of x is skipped when
    // both sides agree on it, and the next rule decides.
    const uint32_t x = bf ^ cf;
    // For a function key a registration beats the bare focus, whose flags are 0. With key 36 and
    // the focus as b, x contains FRAME_KEY_REGISTERED and the registered candidate wins without
    // needing priority.
    if (key >= KEY_F1 && key <= KEY_F12 && (x & FRAME_KEY_REGISTERED))
        return (cf & FRAME_KEY_REGISTERED) != 0;
    if (x & FRAME_KEY_PRIORITY)
        return (cf & FRAME_KEY_PRIORITY) != 0;
    // Reached when priority is equal: the focus frame holds its place as the best, and takes the
    // place when it is the candidate.
    if (b == s_focus)
        return false;
    if (c == s_focus)
        return true;
    // The registration with exact modifiers wins: if the flag is set in bf it is clear in cf, and
    // the candidate replaces the best.
    if (x & FRAME_KEY_ANY_MODS)
        return (bf & FRAME_KEY_ANY_MODS) != 0;
    // Drawn above: the draw order of the render cache, made current first.
    IFrameRenderGetDrawList();
    // A strict comparison, so at equal depth the best found earlier stays.
    return c->renderNode.depth > b->renderNode.depth;
}

// A modifier key counts as its own modifier, because its key down arrives with that modifier
// already set. A registration of key 1 with flags 0 therefore requires EVENT_MOD_CTRL.
uint32_t RequiredModifiers(uint32_t key, uint32_t flags) {
    uint32_t required = 0;
    if ((flags & FRAME_KEY_ALT) || key == KEY_ALT)
        required |= EVENT_MOD_ALT;
    if ((flags & FRAME_KEY_CTRL) || key == KEY_CTRL)
        required |= EVENT_MOD_CTRL;
    if ((flags & FRAME_KEY_SHIFT) || key == KEY_SHIFT)
        required |= EVENT_MOD_SHIFT;
    return required;
}

// The best registration of code under the modifiers; precedence is judged
// for key (the pressed key, which differs from code for a remapped lookup).
const FrameKeyNode* BestRegistration(uint32_t code, uint32_t modifiers, uint32_t key) {
    const FrameKeyRecord* record = FindRecord(FrameKeyTables().registrations, code);
    if (!record)
        return nullptr;
    const FrameKeyNode* best = nullptr;
    for (const FrameKeyNode* node = record->nodes.Head(); node; node = record->nodes.Next(node)) {
        // The match is exact in both directions: a missing modifier and an extra one both rule the
        // node out, unless it accepts any modifiers.
        if (!(node->flags & FRAME_KEY_ANY_MODS) && RequiredModifiers(code, node->flags) != modifiers)
            continue;
        if (Beats(node->frame, node->flags, best ? best->frame : nullptr, best ? best->flags : 0, key))
            best = node;
    }
    return best;
}

// Hooks are ranked by the same rules as registrations, except that modifiers are not matched
// first. The result is null when no hooking frame can take keys.
const FrameKeyNode* BestHook() {
    const TList<FrameKeyNode>& hooks = FrameKeyTables().hooks;
    const FrameKeyNode* best = nullptr;
    for (const FrameKeyNode* node = hooks.Head(); node; node = hooks.Next(node)) {
        if (Beats(node->frame, node->flags, best ? best->frame : nullptr, best ? best->flags : 0, HOOK_KEY))
            best = node;
    }
    return best;
}

void Send(Frame* frame, uint32_t msgId, void* param) {
    IFrameSend(frame, msgId, param, nullptr);
}

void SendFocus(Frame* frame, uintptr_t gained) {
    Send(frame, FRAME_MSG_FOCUS, reinterpret_cast<void*>(gained));
}

// Takes the focus from its frame (none afterwards).
void ClearFocus() {
    Frame* old = s_focus;
    if (!old)
        return;
    // Cleared before the state change and the message, so that a handler sees no focus and may
    // give it to another frame. SetFocus looks for exactly that after this call.
    s_focus = nullptr;
    IFrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
    SendFocus(old, 0);
}

// Returns 1 when the focus was changed. It returns 0 when the frame already has it, is not
// visible, was destroyed by the old focus frame's handler, or lost out to a focus that handler
// set. A null frame takes the focus away.
int SetFocus(Frame* frame) {
    if (frame == s_focus)
        return 0;
    if (frame && !FrameIsVisible(frame->msg.frameId))
        return 0;
    Frame* old = s_focus;
    // Read now because the message sent by ClearFocus may destroy the frame, after which Alive
    // needs the id.
    const uint32_t id = frame ? frame->msg.frameId : 0;
    ClearFocus();
    if (old && frame) {
        // The old frame's handler has already moved the focus, and its choice stands.
        if (s_focus)
            return 0;
        if (!Alive(frame, id))
            return 0;
    }
    s_focus = frame;
    if (frame) {
        IFrameSetState(frame, FRAME_STATE_FOCUS, 0, 0);
        SendFocus(frame, 1);
    }
    return 1;
}

// The keys down routed to the frame are taken back: each answered with a
// key up, their records kept until the real key up.
void ReleaseKeysDown(Frame* frame) {
    const uint32_t id = frame->msg.frameId;
    // The list head is read afresh on each pass, since the handler of a key up may add or remove
    // nodes.
    while (FrameKeyNode* node = frame->keyState.m_dispatchList.Head()) {
        FrameMsgKey msg = {node->key, 0, 0};
        // Freed before the send, with the key already copied into the message, so a handler that
        // gets back here cannot release the same press twice.
        FreeNode(node);
        Send(frame, FRAME_MSG_KEY_UP, &msg);
        // The list lives inside the frame, so the loop must not touch it again once a handler has
        // destroyed the frame.
        if (!Alive(frame, id))
            return;
    }
}

void RemoveModal(Frame* frame) {
    KeyTables& tables = FrameKeyTables();
    ASSERT_TEXT(tables.modalStack.Count(), "s_modalStack.Count()");
    unsigned index = (unsigned)-1;
    // Searched from the newest entry down. The frame need not be the topmost one, as modal frames
    // can close out of order.
    for (unsigned i = tables.modalStack.Count(); i-- > 0;) {
        if (tables.modalStack[i] == frame) {
            index = i;
            break;
        }
    }
    ASSERT_TEXT(index != (unsigned)-1, "index != (unsigned)-1");
    // Taken out before the entries are deleted. Both arrays use the ordered delete at the same
    // index, which keeps the remaining pairs aligned.
    Frame* saved = tables.savedFocus[index];
    tables.modalStack.DeleteOrdered(index);
    tables.savedFocus.DeleteOrdered(index);
    if (saved)
        SetFocus(saved);
    else
        ClearFocus();
}

void OnKeyDown(const EventKey& evt) {
    // Escape is offered to the mouse code first. If it is consumed there, no record is made and
    // the frames see nothing.
    if (evt.code == KEY_ESCAPE && IFrameMouseOnEscape())
        return;
    KeyTables& tables = FrameKeyTables();
    FrameKeyRecord* record = nullptr;
    if (!evt.repeat) {
        // A fresh press of a key still recorded as down is ignored, so a press is routed once
        // until its key up.
        if (FindRecord(tables.keysDown, evt.code))
            return;
        // Recorded before a receiver is known. A press that nobody takes still leaves an empty
        // record, which OnKeyUp later removes.
        record = FindOrAddRecord(tables.keysDown, evt.code);
    }
    // The focus is the starting candidate with flags 0, and each lookup below must beat the winner
    // so far.
    Frame* target = CanTakeKeys(s_focus) ? s_focus : nullptr;
    uint32_t flags = 0;
    uint32_t routed = evt.code;
    if (const FrameKeyNode* r = BestRegistration(evt.code, evt.modifiers, evt.code)) {
        if (Beats(r->frame, r->flags, target, flags, evt.code)) {
            target = r->frame;
            flags = r->flags;
        }
    }
    // Codes beyond the table stand for themselves, which also keeps the index in range.
    const uint32_t remapped = evt.code < FRAME_KEY_REMAP_COUNT ? s_remapTable.entries[evt.code] : evt.code;
    if (remapped != evt.code) {
        // Looks up the remapped code but passes the pressed key for precedence. A function key
        // remapped to another code thus keeps the function-key rule.
        if (const FrameKeyNode* r = BestRegistration(remapped, evt.modifiers, evt.code)) {
            // Must beat the winner so far, so the key's own registration wins when the two are
            // otherwise equal.
            if (Beats(r->frame, r->flags, target, flags, evt.code)) {
                target = r->frame;
                flags = r->flags;
                // The receiver is told the remapped code. The node stores it as well, so the key
                // up carries the same code as the key down.
                routed = remapped;
            }
        }
    }
    if (!target)
        return;
    // Repeats reach the focus frame, or a registration that asked for them. Otherwise they are
    // dropped and not offered to the next best frame.
    if (evt.repeat && target != s_focus && !(flags & FRAME_KEY_REPEAT))
        return;
    // Repeats have no record and add no node. A first press is linked before the send, so a
    // handler that disables or releases the frame already finds the key to give back.
    if (record) {
        FrameKeyNode* node = NewNode(routed, flags, target);
        record->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
        target->keyState.m_dispatchList.Link(node, LIST_LINK_BEFORE, nullptr);
    }
    FrameMsgKey msg = {routed, evt.repeat, evt.modifiers};
    Send(target, FRAME_MSG_KEY_DOWN, &msg);
}

// The repeat and modifier values come from the release itself, while the frame and key code come
// from the stored press. The node list is empty if nobody took the press or ReleaseKeysDown has
// already answered it. The record is freed either way, so that the key can be pressed again.
void OnKeyUp(const EventKey& evt) {
    FrameKeyRecord* record = FindRecord(FrameKeyTables().keysDown, evt.code);
    if (!record)
        return;
    while (FrameKeyNode* node = record->nodes.Head()) {
        Frame* frame = node->frame;
        FrameMsgKey msg = {node->key, evt.repeat, evt.modifiers};
        FreeNode(node);
        Send(frame, FRAME_MSG_KEY_UP, &msg);
    }
    FreeRecord(record);
}

void OnChar(const EventKey& evt) {
    if (const FrameKeyNode* hook = BestHook()) {
        // A winning hook owns the character even when it lacks the repeat flag: the repeat is then
        // dropped, not passed to another hook or to the focus.
        if (!evt.repeat || (hook->flags & FRAME_KEY_REPEAT)) {
            FrameMsgKey msg = {evt.code, evt.repeat, evt.modifiers};
            Send(hook->frame, FRAME_MSG_CHAR, &msg);
        }
        return;
    }
    // The focus frame gets characters while it holds at least one routed key down. A press taken
    // by a hot key puts nothing in its list, so that key's character does not turn into typed
    // text.
    if (CanTakeKeys(s_focus) && s_focus->keyState.m_dispatchList.Head()) {
        FrameMsgKey msg = {evt.code, evt.repeat, evt.modifiers};
        Send(s_focus, FRAME_MSG_CHAR, &msg);
    }
}

const EventKey& KeyPayload(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == sizeof(EventKey), "hdr.bytes == sizeof(*data)");
    return *static_cast<const EventKey*>(data);
}

// Checks a minimum size, not an exact one, because some events carry text or strings after their
// fixed words.
const uint32_t* Words(const EventHdr* hdr, const void* data, uint32_t minWords) {
    ASSERT_TEXT(hdr->bytes >= minWords * sizeof(uint32_t), "hdr.bytes >= sizeof(*data)");
    return static_cast<const uint32_t*>(data);
}

// The input method's events, for a focus frame that can take keys.
void OnIme(const EventHdr* hdr, const void* data) {
    // Recorded before the focus test, so the language stays current while no frame can take keys.
    if (hdr->id == EVENT_IME_STATE)
        s_imeLanguage = Words(hdr, data, 3)[2];
    if (!CanTakeKeys(s_focus))
        return;
    Frame* focus = s_focus;
    switch (hdr->id) {
    case EVENT_IME_CANDIDATE:
    case EVENT_IME_CANDIDATE_OPEN: {
        const uint32_t* words = Words(hdr, data, 8);
        FrameMsgImeCandidate msg;
        for (unsigned i = 0; i < 8; ++i)
            msg.head[i] = words[i];
        // Points into the event's own data just after the eight header words. Nothing is copied
        // here, so the handler must use it while the event is being delivered.
        msg.strings = words + 8;
        Send(focus, hdr->id == EVENT_IME_CANDIDATE ? FRAME_MSG_IME_CANDIDATE_CHANGE : FRAME_MSG_IME_CANDIDATE_OPEN,
             &msg);
        break;
    }
    case EVENT_IME_CANDIDATE_CLOSE:
        Send(focus, FRAME_MSG_IME_CANDIDATE_CLOSE, nullptr);
        break;
    case EVENT_IME_CHAR: {
        const EventKey& evt = KeyPayload(hdr, data);
        FrameMsgKey msg = {evt.code, evt.repeat, evt.modifiers};
        Send(focus, FRAME_MSG_CHAR, &msg);
        break;
    }
    case EVENT_IME_STATE: {
        const uint32_t* words = Words(hdr, data, 3);
        FrameMsgImeState msg = {words[1], words[2]};
        Send(focus, FRAME_MSG_IME_STATE, &msg);
        break;
    }
    case EVENT_IME_READING: {
        const uint32_t* words = Words(hdr, data, 4);
        // A zero in word 1 means there is no reading to show, and is reported as a close.
        if (!words[1]) {
            Send(focus, FRAME_MSG_IME_READING_CLOSE, nullptr);
            break;
        }
        FrameMsgImeReading msg;
        for (unsigned i = 0; i < 4; ++i)
            msg.head[i] = words[i];
        msg.chars = words + 4;
        Send(focus, FRAME_MSG_IME_READING, &msg);
        break;
    }
    case EVENT_IME_READING_CLOSE:
        Send(focus, FRAME_MSG_IME_READING_CLOSE, nullptr);
        break;
    case EVENT_IME_SELECTION: {
        const uint32_t* words = Words(hdr, data, 3);
        FrameMsgImeSelection msg = {words[0], words[1], words[2]};
        Send(focus, FRAME_MSG_IME_SELECTION, &msg);
        break;
    }
    case EVENT_IME_COMPOSITION: {
        const uint32_t* words = Words(hdr, data, 9);
        FrameMsgImeComposition msg;
        for (unsigned i = 0; i < 5; ++i)
            msg.head[i] = words[i];
        // The nine header words take 36 bytes, and the text starts right behind them.
        const uint8_t* text = reinterpret_cast<const uint8_t*>(data) + 36;
        msg.text = reinterpret_cast<const wchar_t*>(text);
        // Word 6 is the text's size in bytes, at two bytes a character: 4 gives a length of 2. The
        // attributes follow the text, at offset 36 + 4 = 40 in that case, and are present when
        // word 5 is nonzero.
        msg.length = words[6] / 2;
        msg.attributes = words[5] ? text + words[6] : nullptr;
        msg.attributeWord = words[5];
        Send(focus, FRAME_MSG_IME_COMPOSITION, &msg);
        break;
    }
    default:
        break;
    }
}

}  // namespace

FrameKeyState::FrameKeyState() {
    // Both lists use frameLink, which works because a node is put in one or the other: NewNode is
    // called once for each registration, hook or routed press.
    m_dispatchList.SetLinkOffset(LIST_LINK_OFFSET(FrameKeyNode, frameLink));
    m_registerList.SetLinkOffset(LIST_LINK_OFFSET(FrameKeyNode, frameLink));
}

void IFrameKeyOnEvent(const EventHdr* hdr, const void* data) {
    switch (hdr->id) {
    case EVENT_KEY_DOWN:
        OnKeyDown(KeyPayload(hdr, data));
        break;
    case EVENT_KEY_UP:
        OnKeyUp(KeyPayload(hdr, data));
        break;
    case EVENT_CHAR:
        OnChar(KeyPayload(hdr, data));
        break;
    default:
        // Every other event id ends up here, and OnIme ignores those it does not know.
        OnIme(hdr, data);
        break;
    }
}

uint32_t IFrameKeyGetImeLanguage() {
    return s_imeLanguage;
}

// Opens the modal state for a frame with the dimming style. The focus must be saved before it is
// cleared, and a null is stored when there was none, to keep the two arrays the same length.
void IFrameKeyApplyStyles(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_DIM_SCREEN))
        return;
    KeyTables& tables = FrameKeyTables();
    tables.modalStack.Add(frame);
    tables.savedFocus.Add(s_focus);
    ClearFocus();
}

// Detaches a frame from all keyboard state. The steps send messages whose handlers may destroy the
// frame, hence the id taken first and the checks between them.
void IFrameKeyRelease(Frame* frame) {
    KeyTables& tables = FrameKeyTables();
    const uint32_t id = frame->msg.frameId;
    if (frame->styles & FRAME_STYLE_DIM_SCREEN)
        RemoveModal(frame);
    else if (frame == s_focus)
        ClearFocus();
    if (!Alive(frame, id))
        return;
    // Other modal frames may still hold this frame as the focus to restore. Nulling those entries
    // keeps RemoveModal from using a dead pointer, and the focus is simply cleared then.
    for (unsigned i = 0; i < tables.savedFocus.Count(); ++i) {
        if (tables.savedFocus[i] == frame)
            tables.savedFocus[i] = nullptr;
    }
    // Hook nodes are on this list too, so this ends the frame's hook as well as its hot keys.
    while (FrameKeyNode* node = frame->keyState.m_registerList.Head())
        FreeNode(node);
    ReleaseKeysDown(frame);
    if (!Alive(frame, id))
        return;
    ASSERT_TEXT(frame != s_focus, "Frame::FromKey(this)!= s_focus");
    ASSERT_TEXT(!frame->keyState.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(!frame->keyState.m_registerList.Head(), "!m_registerList.Head()");
}

void IFrameKeyOnState(Frame* frame, uint32_t oldState, uint32_t newState) {
    const bool wasHidden = (oldState & FRAME_STATE_HIDING_MASK) != 0;
    const bool isHidden = (newState & FRAME_STATE_HIDING_MASK) != 0;
    // Any frame's hiding change can hide the focus through its ancestors, so the focus frame's own
    // visibility is tested, not the changed frame's.
    if (wasHidden != isHidden && s_focus && !FrameIsVisible(s_focus->msg.frameId))
        ClearFocus();
    // True on the change from enabled to disabled, not while the frame stays disabled.
    if ((newState & ~oldState) & FRAME_STATE_DISABLED)
        ReleaseKeysDown(frame);
}

// Returns to the starting state without sending any focus or key up messages. Freeing a node also
// unlinks it from its frame's list, so frames that live on keep no pointers to it.
void IFrameKeyReset() {
    if (s_frameKeyTables) {
        KeyTables& tables = *s_frameKeyTables;
        while (FrameKeyRecord* record = tables.registrations.Head()) {
            while (FrameKeyNode* node = record->nodes.Head())
                FreeNode(node);
            FreeRecord(record);
        }
        while (FrameKeyRecord* record = tables.keysDown.Head()) {
            while (FrameKeyNode* node = record->nodes.Head())
                FreeNode(node);
            FreeRecord(record);
        }
        while (FrameKeyNode* node = tables.hooks.Head())
            FreeNode(node);
        tables.modalStack.Truncate(0);
        tables.savedFocus.Truncate(0);
    }
    s_focus = nullptr;
    s_imeLanguage = 0;
    s_remapTable = RemapTable();
}

int FrameSetFocus(uint32_t frameId) {
    return SetFocus(frameId ? FrameFromId(frameId) : nullptr);
}

uint32_t FrameGetFocus() {
    return s_focus ? s_focus->msg.frameId : 0;
}

bool FrameHasFocus(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    // Reads the state bit that SetFocus and ClearFocus maintain, not s_focus itself.
    return (FrameFromId(frameId)->state & FRAME_STATE_FOCUS) != 0;
}

// Keeps a frame's registrations of one key free of overlap. The same flags again, or an existing
// registration for any modifiers, make the call a no-op, and a new one for any modifiers replaces
// the frame's narrower ones.
void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    FrameKeyRecord* record = FindOrAddRecord(FrameKeyTables().registrations, key);
    const uint32_t nodeFlags = flags | FRAME_KEY_REGISTERED;
    for (FrameKeyNode* node = record->nodes.Head(); node;) {
        // Fetched first, because the node may be freed below.
        FrameKeyNode* next = record->nodes.Next(node);
        if (node->frame == frame) {
            if (node->flags == nodeFlags || (node->flags & FRAME_KEY_ANY_MODS))
                return;
            if (flags & FRAME_KEY_ANY_MODS)
                FreeNode(node);
        }
        node = next;
    }
    FrameKeyNode* node = NewNode(key, nodeFlags, frame);
    record->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
    frame->keyState.m_registerList.Link(node, LIST_LINK_BEFORE, nullptr);
}

void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    ASSERT(frameId);
    TList<FrameKeyNode>& list = FrameFromId(frameId)->keyState.m_registerList;
    for (FrameKeyNode* node = list.Head(); node;) {
        FrameKeyNode* next = list.Next(node);
        // The internal registered flag is masked from the node but not from the argument, so
        // callers must pass the same flags they registered with.
        if (node->key == key && (node->flags & ~FRAME_KEY_REGISTERED) == flags)
            FreeNode(node);
        node = next;
    }
}

// Removes the frame's key hook as well, since both kinds of node share this list. Keys already
// down stay routed and still get their key up.
void FrameUnregisterAllKeys(uint32_t frameId) {
    ASSERT(frameId);
    TList<FrameKeyNode>& list = FrameFromId(frameId)->keyState.m_registerList;
    while (FrameKeyNode* node = list.Head())
        FreeNode(node);
}

void FrameRegisterKeyHook(uint32_t frameId, uint32_t flags) {
    ASSERT(frameId);
    // A frame has one hook at most: a second call replaces the first, including its flags.
    FrameUnregisterKeyHook(frameId);
    Frame* frame = FrameFromId(frameId);
    FrameKeyNode* node = NewNode(HOOK_KEY, flags & ~FRAME_KEY_REGISTERED, frame);
    FrameKeyTables().hooks.Link(node, LIST_LINK_BEFORE, nullptr);
    frame->keyState.m_registerList.Link(node, LIST_LINK_BEFORE, nullptr);
}

void FrameUnregisterKeyHook(uint32_t frameId) {
    ASSERT(frameId);
    TList<FrameKeyNode>& list = FrameFromId(frameId)->keyState.m_registerList;
    for (FrameKeyNode* node = list.Head(); node; node = list.Next(node)) {
        // A hook is told from a hot key by its key value together with the missing registered
        // flag, which is why FrameRegisterKeyHook strips that flag.
        if (node->key == HOOK_KEY && !(node->flags & FRAME_KEY_REGISTERED)) {
            FreeNode(node);
            return;
        }
    }
}

void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table) {
    ASSERT_TEXT(count == FRAME_KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    ASSERT(table);
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        s_remapTable.entries[k] = table[k];
    // Sent after the whole table has been copied, so listeners that read it back get the new
    // entries. It goes out even if nothing changed.
    IFrameBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemapTable(uint32_t count, uint32_t* table) {
    ASSERT_TEXT(count == FRAME_KEY_REMAP_COUNT, "count == arrsize(s_remapTable)");
    ASSERT(table);
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        table[k] = s_remapTable.entries[k];
}

// Steps through the keys that map to the given code. Start with an index of 0 and repeat until
// false. With entries 10 and 70 set to the code, the calls yield 10 (index 11), then 70 (index
// 71), then false, which leaves osKey unchanged.
bool FrameEnumRemappedKeys(uint32_t key, uint32_t* enumIndex, uint32_t* osKey) {
    ASSERT_TEXT(enumIndex, "enumIndex");
    ASSERT_TEXT(osKey, "osKey");
    for (uint32_t k = *enumIndex; k < FRAME_KEY_REMAP_COUNT; ++k) {
        if (s_remapTable.entries[k] == key) {
            *osKey = k;
            *enumIndex = k + 1;
            return true;
        }
    }
    *enumIndex = FRAME_KEY_REMAP_COUNT;
    return false;
}
