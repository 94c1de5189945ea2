// Frame messages: class stacks, sending, notifications and broadcasts, and
// the registry of the procedures in use.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

// The distinct procedures in use, sorted by address, and the count of live
// message objects. Message 6 goes to every procedure when the count drops
// to 0, from the end of the registry to its start.
TArray<FrameProc>* s_registry;
uint32_t s_msgCount;

struct FrameBroadcastEntry : THashKeyVal<uint32_t> {
    // A node sits on two lists at once, so each list is told which of the node's links is its own:
    // entryLink here, frameLink in CMsg.
    FrameBroadcastEntry() { nodes.SetLinkOffset(LIST_LINK_OFFSET(FrameBroadcastNode, entryLink)); }
    THashLink<FrameBroadcastEntry> hashLink;
    TList<FrameBroadcastNode> nodes;  // in registration order
};

// Entries are never removed: an entry may have an empty list.
THash<FrameBroadcastEntry, THashKeyVal<uint32_t>>* s_broadcasts;

// Gives procedures an integer order for the binary search in RegisterProc, as C++ leaves < between
// unrelated function pointers unspecified.
uintptr_t ProcAddress(FrameProc proc) {
    return reinterpret_cast<uintptr_t>(proc);
}

// Adds proc to the registry when it is new there, and tells it so.
void RegisterProc(FrameProc proc) {
    if (!s_registry)
        s_registry = new (MEM_ALLOC(sizeof(TArray<FrameProc>), 0)) TArray<FrameProc>;
    TArray<FrameProc>& registry = *s_registry;
    unsigned lo = 0, hi = registry.Count();
    // Ends with lo at the first procedure whose address is not below proc. With addresses 10, 20,
    // 40 and proc at 30, lo ends at 2, so proc goes in before 40 and the order holds.
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (ProcAddress(registry[mid]) < ProcAddress(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < registry.Count() && registry[lo] == proc)
        return;
    // Inserted before it is called, so a procedure that creates frames while it handles the
    // message is found here and not registered twice.
    registry.Insert(lo, proc);
    const FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

// Calls the class at index and puts that index in the header's reserved field. FrameDefProc reads
// it there to know which classes lie below the caller.
int CallClass(Frame* frame, unsigned index, uint32_t msgId, void* param, void* out) {
    FrameClassEntry& entry = frame->msg.m_classes[index];
    ASSERT(entry.proc);
    FrameProc proc = entry.proc;
    const FrameMsgHdr hdr = {frame->msg.frameId, msgId, &entry.param, frame->styles,
                             entry.classFlags, index};
    return proc(&hdr, param, out);
}

// Tells one class that it ends. It stays dispatchable during the call, so messages it causes still
// reach it, and loses the flag afterwards, when IFrameSend passes over it to the next class down.
void SendDestroy(Frame* frame, unsigned index) {
    FrameClassEntry& entry = frame->msg.m_classes[index];
    const FrameMsgHdr hdr = {frame->msg.frameId, FRAME_MSG_DESTROY, &entry.param, frame->styles,
                             entry.classFlags, 0};
    entry.proc(&hdr, nullptr, nullptr);
    // The call may have grown the array; index the entry again.
    frame->msg.m_classes[index].classFlags &= ~CLASS_FLAG_DISPATCHABLE;
}

// Makes the class dispatchable first, so messages sent from inside its create handler already
// reach it. The handler gets the address of a local word that holds the parameter, not the
// parameter itself, and sees its class flags without the dispatchable bit.
int SendCreate(Frame* frame, unsigned index, uint32_t reserved, void* createParam) {
    FrameClassEntry& entry = frame->msg.m_classes[index];
    entry.classFlags |= CLASS_FLAG_DISPATCHABLE;
    void* createWord = createParam;
    const FrameMsgHdr hdr = {frame->msg.frameId, FRAME_MSG_CREATE, &entry.param, frame->styles,
                             entry.classFlags & ~CLASS_FLAG_DISPATCHABLE, reserved};
    return entry.proc(&hdr, &createWord, nullptr);
}

// Null both before the first registration of the program and for a message nobody has registered
// for.
FrameBroadcastEntry* FindEntry(uint32_t msgId) {
    return s_broadcasts ? HashFind32(*s_broadcasts, msgId) : nullptr;
}

}  // namespace

CMsg::CMsg() {
    registrations.SetLinkOffset(LIST_LINK_OFFSET(FrameBroadcastNode, frameLink));
}

// Gives the frame its id and counts it. Each call needs one IFrameMsgFree, since the unregister
// messages depend on the count coming back to 0.
void IFrameMsgInit(CMsg* msg, Frame* frame, uint32_t childCode) {
    msg->childCode = childCode;
    msg->frameId = IFrameIdNew(frame);
    ++s_msgCount;
}

// Walks from the most derived class to its bases by asking each procedure for the next one, then
// turns the stack round so that index 0 is the base and the last index the most derived class.
// IFrameSend and FrameDefProc both rely on that order.
void IFrameMsgBuildClasses(Frame* frame, FrameProc frameProc, void* createParam) {
    TArray<void*> createParams;
    FrameProc proc = frameProc;
    void* param = createParam;
    uint32_t flags = 0;
    const Frame* parent = IFrameGetParent(frame);
    const uint32_t parentId = parent ? parent->msg.frameId : 0;
    while (proc) {
        RegisterProc(proc);
        frame->msg.m_classes.Add(FrameClassEntry{proc, nullptr, flags});
        createParams.Add(param);
        FrameProc baseProc = nullptr;
        uint32_t baseFlags = 0;
        // A procedure that leaves this alone passes its own create parameter on to its base.
        void* baseCreateParam = param;
        FrameMsgClassInfo info = {parentId, &frame->styles, param, &baseProc, &baseFlags,
                                  &baseCreateParam};
        // Frame id 0 marks a question to the procedure rather than to a frame: FrameDefProc
        // returns 0 for it at once. The info holds a pointer to the styles, so each class can
        // change them before they are applied below.
        const FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_INFO, nullptr, 0, 0, 0};
        proc(&hdr, &info, nullptr);
        ASSERT(!(baseFlags & CLASS_FLAG_DISPATCHABLE));
        ASSERT(baseProc != proc);
        // The flags a class reports belong to its base, so they go into the next entry. The first
        // class starts with 0.
        proc = baseProc;
        param = baseCreateParam;
        flags = baseFlags;
    }
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    const unsigned count = classes.Count();
    // Only the classes are reversed. createParams keeps the order of the walk, which is why the
    // create loop reads it from the back: for a derived D on a base B the classes become B, D
    // while the parameters stay D, B, and B at 0 takes createParams[1].
    for (unsigned i = 0; i < count / 2; ++i) {
        const FrameClassEntry low = classes[i];
        classes[i] = classes[count - 1 - i];
        classes[count - 1 - i] = low;
    }

    // With the styles final: the content, key state, mouse state and
    // geometry take them (content, key and mouse state as their modules
    // arrive); then the tables and the start state.
    IFrameContentApplyStyles(frame);
    IFrameKeyApplyStyles(frame);
    IFrameMouseApplyStyles(frame);
    IFrameGeomApplyStyles(frame);
    IFrameRelAddTables(frame);
    uint32_t startState = 0;
    if (frame->styles & FRAME_STYLE_HIDDEN)
        startState |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        startState |= FRAME_STATE_DISABLED;
    // No class is dispatchable yet, so anything IFrameSend is given for this frame during the
    // change returns 0.
    if (startState)
        IFrameSetState(frame, startState, 0, 0);

    // Base class first. Each becomes dispatchable just before its create.
    for (unsigned i = 0; i < count; ++i)
        SendCreate(frame, i, 0, createParams[count - 1 - i]);
}

// Most derived class first, the reverse of creation, so each class can still use its bases while
// it ends.
void IFrameMsgDestroyClasses(Frame* frame) {
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    for (unsigned i = classes.Count(); i-- > 0;) {
        // Tested on every turn because a destroy handler can shorten the stack through
        // FrameUnsubclass, and because a slot may hold no procedure.
        if (i < classes.Count() && classes[i].proc)
            SendDestroy(frame, i);
    }
    classes.SetAlloc(0, 0);
}

void IFrameMsgFree(CMsg* msg) {
    IFrameIdRelease(msg->frameId);
    // The loop takes the head again each time: the node's destructor takes it off its lists, so a
    // frame that is gone gets no more broadcasts.
    while (FrameBroadcastNode* node = msg->registrations.Head()) {
        node->~FrameBroadcastNode();
        MemFree(node);
    }
    ASSERT(s_msgCount);
    if (--s_msgCount || !s_registry)
        return;
    // The last frame of the program: the procedures hear it from the end of
    // the registry to its start, and the registry starts over.
    TArray<FrameProc> registry;
    // The walk uses a copy, as a procedure that creates a frame in its handler registers again and
    // would change the array under the loop.
    for (unsigned i = 0; i < s_registry->Count(); ++i)
        registry.Add((*s_registry)[i]);
    s_registry->SetAlloc(0, 0);
    for (unsigned i = registry.Count(); i-- > 0;) {
        const FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_UNREGISTER, nullptr, 0, 0, 0};
        registry[i](&hdr, nullptr, nullptr);
    }
}

// Only the topmost dispatchable class is called, and its result is the result of the send. Lower
// classes hear the message only if that procedure passes it to FrameDefProc. Create and destroy
// are barred because SendCreate and SendDestroy give them to each class separately.
int IFrameSend(Frame* frame, uint32_t msgId, void* param, void* out) {
    ASSERT(frame);
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    const TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    for (unsigned i = classes.Count(); i-- > 0;) {
        if (classes[i].proc && (classes[i].classFlags & CLASS_FLAG_DISPATCHABLE))
            return CallClass(frame, i, msgId, param, out);
    }
    return 0;
}

// For message ids from FRAME_MSG_EX up; lower ids go through IFrameSend directly.
int FrameSendMessage(uint32_t frameId, uint32_t msgId, void* param, void* out) {
    ASSERT(frameId);
    ASSERT(msgId >= FRAME_MSG_EX);
    return IFrameSend(FrameFromId(frameId), msgId, param, out);
}

// Hands the message to the nearest class below the caller, so a chain of such calls runs from the
// most derived class to the base. Called from index 2 with slot 1 empty, it goes to slot 0. Below
// the base, or when the frame no longer exists, the result is 0.
int FrameDefProc(const FrameMsgHdr* hdr, void* param, void* out) {
    ASSERT(hdr);
    if (!hdr->frameId || hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    Frame* frame = IFrameFind(hdr->frameId);
    if (!frame)
        return 0;
    const TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    ASSERT_TEXT(hdr->reserved < classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    for (unsigned i = hdr->reserved; i-- > 0;) {
        if (classes[i].proc) {
            FrameClassEntry& entry = frame->msg.m_classes[i];
            const FrameMsgHdr next = {hdr->frameId, hdr->msgId, &entry.param, hdr->styles,
                                      entry.classFlags, i};
            return entry.proc(&next, param, out);
        }
    }
    return 0;
}

// Offers the notification to the frame's own classes first and to its parent only if they leave
// handled at 0. A frame without a parent sends neither message.
void IFrameNotify(Frame* frame, uint32_t notifyId, void* param, void* out) {
    Frame* parent = IFrameGetParent(frame);
    if (!parent)
        return;
    const uint32_t id = frame->msg.frameId;
    FrameMsgNotify record = {id, frame->msg.childCode, notifyId, param, out, 0};
    IFrameSend(frame, FRAME_MSG_NOTIFY_SELF, &record, &record.handled);
    // Looked up by id, because the handler may have destroyed the frame and the pointer alone
    // cannot show that.
    if (IFrameFind(id) != frame || record.handled)
        return;
    // The notifier's handler may have re-linked it; the parent is read again.
    parent = IFrameGetParent(frame);
    if (parent)
        IFrameSend(parent, FRAME_MSG_NOTIFY, &record, nullptr);
}

void FrameNotifyParent(uint32_t childId, uint32_t notifyId, void* param, void* out) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    IFrameNotify(FrameFromId(childId), notifyId, param, out);
}

// Registering twice for the same message changes nothing, so a frame hears each broadcast once.
void FrameRegisterBroadcast(uint32_t frameId, uint32_t msgId) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    TList<FrameBroadcastNode>& mine = frame->msg.registrations;
    for (FrameBroadcastNode* node = mine.Head(); node; node = mine.Next(node)) {
        if (node->msgId == msgId)
            return;
    }
    if (!s_broadcasts) {
        s_broadcasts = new (MEM_ALLOC(sizeof(*s_broadcasts), 0))
            THash<FrameBroadcastEntry, THashKeyVal<uint32_t>>;
        s_broadcasts->Init(HASH_LINK_OFFSET(FrameBroadcastEntry, hashLink), 8);
    }
    FrameBroadcastEntry* entry = FindEntry(msgId);
    if (!entry) {
        entry = new (MEM_ALLOC(sizeof(FrameBroadcastEntry), 0)) FrameBroadcastEntry;
        entry->SetValue(msgId);
        s_broadcasts->Add(entry, entry->GetHash());
    }
    FrameBroadcastNode* node = new (MEM_ALLOC(sizeof(FrameBroadcastNode), 0)) FrameBroadcastNode;
    node->msg = &frame->msg;
    node->msgId = msgId;
    // Linked at the end of both lists: the entry's gives the order of delivery, the frame's lets
    // IFrameMsgFree find what has to go with the frame.
    entry->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
    mine.Link(node, LIST_LINK_BEFORE, nullptr);
}

void FrameUnregisterBroadcast(uint32_t frameId, uint32_t msgId) {
    ASSERT(frameId);
    TList<FrameBroadcastNode>& mine = FrameFromId(frameId)->msg.registrations;
    for (FrameBroadcastNode* node = mine.Head(); node; node = mine.Next(node)) {
        if (node->msgId == msgId) {
            node->~FrameBroadcastNode();
            MemFree(node);
            // Must leave here, as the loop would read its next link from the freed node. One match
            // is enough, since registering keeps a single node per message.
            return;
        }
    }
}

void IFrameBroadcast(uint32_t msgId, void* param, void* out) {
    FrameBroadcastEntry* entry = FindEntry(msgId);
    if (!entry || !entry->nodes.Head())
        return;
    // Only the frames registered now are served: each goes back to the
    // entry as its turn comes, and one that leaves before its turn simply
    // drops out of the local list.
    TList<FrameBroadcastNode> pending(entry->nodes.LinkOffset());
    pending.Splice(&entry->nodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (FrameBroadcastNode* node = pending.Head()) {
        // Put back before the send, so a handler that unregisters or destroys its own frame finds
        // the node on a proper list and the loop never touches it again. With A, B, C registered,
        // the entry ends as A, B, C once more.
        entry->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
        ASSERT_TEXT(node->msgId == entry->GetValue(), "node->id == GetValue()");
        Frame* frame = IFrameFind(node->msg->frameId);
        ASSERT(frame);
        IFrameSend(frame, msgId, param, out);
    }
}

void FrameBroadcastMessage(uint32_t msgId, void* param, void* out) {
    ASSERT(msgId >= FRAME_MSG_EX);
    IFrameBroadcast(msgId, param, out);
}

// Replaces the procedure in one slot without moving the others: the old one gets its destroy, the
// new one its create, whose result is returned. A null procedure leaves an empty slot that sends
// pass over. The slot's class word must be null on entry, or the new class would take over the old
// one's data.
int FrameSetSubclass(uint32_t frameId, uint32_t index, FrameProc frameProc, uint32_t classFlags) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    ASSERT_TEXT(index < frame->msg.m_classes.Count(), "index < m_classes.Count()");
    ASSERT_TEXT(!frame->msg.m_classes[index].param, "!m_classes[index].param");
    if (frame->msg.m_classes[index].proc)
        SendDestroy(frame, index);
    FrameClassEntry& entry = frame->msg.m_classes[index];
    entry.proc = frameProc;
    entry.classFlags = classFlags | CLASS_FLAG_DISPATCHABLE;
    if (!frameProc)
        return 0;
    RegisterProc(frameProc);
    const int result = SendCreate(frame, index, index, nullptr);
    frame->msg.m_classes[index].classFlags |= CLASS_FLAG_DISPATCHABLE;
    return result;
}

uint32_t FrameSubclass(uint32_t frameId, FrameProc subclassFrameProc, uint32_t classFlags) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    // Starts as an empty slot with a null class word, which is what FrameSetSubclass needs, and
    // has no old class to destroy.
    const uint32_t index = frame->msg.m_classes.Add(FrameClassEntry{nullptr, nullptr, 0});
    FrameSetSubclass(frameId, index, subclassFrameProc, classFlags);
    return index;
}

// Only the top slot can go, so the indices that FrameSubclass gave out for the slots below stay
// right.
void FrameUnsubclass(uint32_t frameId, uint32_t index) {
    ASSERT(frameId);
    TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
    ASSERT_TEXT(classes.Count() && index == classes.Count() - 1, "index == m_classes.Count() - 1");
    classes.Truncate(index);
}

// Changes every slot that holds the procedure. The clear mask is applied before the set mask, so a
// bit in both ends up set: flags 6 with set 1 and clear 2 become 5. The dispatchable bit is
// barred, as creation and destruction keep it.
void FrameSetClassFlags(uint32_t frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    ASSERT(subclassFrameProc);
    TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == subclassFrameProc)
            classes[i].classFlags = set | (classes[i].classFlags & ~clear);
    }
}

// Finds a class at any level of the stack, the bases included, whether or not it is dispatchable
// at the moment.
bool FrameHasClass(uint32_t frameId, FrameProc frameProc) {
    ASSERT_TEXT(frameId, "frameId");
    const TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == frameProc)
            return true;
    }
    return false;
}
