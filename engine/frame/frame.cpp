// Frame records: the id table with its deferred recycling, and the fixed
// order in which a frame is made, destroyed and closed.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/spare.h"
#include "engine/frame/frame_int.h"

namespace {

// Slot value of an id whose frame is gone but which is not yet free.
Frame* const PARKED = reinterpret_cast<Frame*>(~(uintptr_t)0);

// The id table. Slot 0 holds null for good, so no frame gets id 0.
struct FrameIdTable {
    FrameIdTable() { slots.Add(nullptr); }
    TArray<Frame*> slots;      // frame of each id; null: free; PARKED: gone, not yet free
    TArray<uint32_t> freeIds;  // handed out last in, first out
    TArray<uint32_t> parked;   // freed since the last recycling pass
};

FrameIdTable* s_ids;
uint32_t s_frameCount;
FrameCreateHook s_frameCreateHook;

// Frame records: windows open and close all the time, and a pool spares the
// heap a call per frame.
CSpareAlloc s_framePool;
static_assert(sizeof(Frame) % alignof(Frame) == 0);

FrameIdTable& Ids() {
    if (!s_ids)
        s_ids = new (MEM_ALLOC(sizeof(FrameIdTable), 0)) FrameIdTable;
    return *s_ids;
}

bool Validate(uint32_t id) {
    if (!s_ids || id >= s_ids->slots.Count())
        return false;
    Frame* slot = s_ids->slots[id];
    return slot && slot != PARKED;
}

// The first child in child order that is a frame (iteration cursors skipped),
// from the end.
Frame* LastChild(Frame* frame) {
    const TList<FrameRelation>& list = frame->relation.m_childList;
    for (FrameRelation* rel = list.Tail(); rel; rel = list.Prev(rel)) {
        if (rel->frame)
            return rel->frame;
    }
    return nullptr;
}

// Creation step 2: every member in its order.
Frame* NewRecord(Frame* parent, uint32_t styles, uint32_t childCode, const wchar_t* name) {
    Frame* frame = new (s_framePool.Alloc(sizeof(Frame), "Frame")) Frame;
    ++s_frameCount;
    IFrameRenderNodeInit(frame);
    IFrameContentInit(frame);
    IFrameCursorInit(frame);
    IFrameMsgInit(&frame->msg, frame, childCode);
    IFrameGeomInit(frame);
    IFrameRelLink(frame, parent, childCode, name);
    IFrameTextInit(frame, parent);
    frame->state = FRAME_STATE_INITIAL;
    frame->styles = styles;
    frame->timers.frame = frame;
    return frame;
}

}  // namespace

uint32_t IFrameIdNew(Frame* frame) {
    FrameIdTable& ids = Ids();
    if (ids.freeIds.Count()) {
        const uint32_t id = ids.freeIds.Pop();
        ids.slots[id] = frame;
        return id;
    }
    return ids.slots.Add(frame);
}

void IFrameIdRelease(uint32_t frameId) {
    if (!frameId)
        return;
    FrameIdTable& ids = Ids();
    ids.slots[frameId] = PARKED;
    ids.parked.Add(frameId);
}

void IFrameRecycleIds() {
    if (!s_ids)
        return;
    FrameIdTable& ids = *s_ids;
    for (unsigned i = 0; i < ids.parked.Count(); ++i) {
        const uint32_t index = ids.parked[i];
        ASSERT(index < ids.slots.Count());
        ASSERT(ids.slots[index]);
        ids.slots[index] = nullptr;
        ids.freeIds.Add(index);
    }
    ids.parked.Truncate(0);
}

void IFrameResetIds() {
    ASSERT(!s_frameCount);
    if (s_ids) {
        s_ids->~FrameIdTable();
        MemFree(s_ids);
        s_ids = nullptr;
    }
}

uint32_t IFrameCount() {
    return s_frameCount;
}

bool FrameIsValid(uint32_t frameId) {
    return Validate(frameId);
}

void FrameAssertValid(uint32_t frameId) {
    ASSERT_TEXT(Validate(frameId), "Validate(id)");
}

Frame* FrameFromId(uint32_t frameId) {
    ASSERT_TEXT(Validate(frameId), "Validate(id)");
    return s_ids->slots[frameId];
}

Frame* IFrameFind(uint32_t frameId) {
    return Validate(frameId) ? s_ids->slots[frameId] : nullptr;
}

bool FrameIsDestroying(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return (FrameFromId(frameId)->state & FRAME_STATE_DESTROYING) != 0;
}

void IFrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    ASSERT(frame);
    const uint32_t old = frame->state;
    frame->state = (set | (old & ~clear)) ^ toggle;
    const uint32_t changed = old ^ frame->state;
    if (!changed)
        return;
    // The render cache, content, key state, mouse state and text members
    // learn of the changed bits, in that order (the key, mouse and text
    // members as their modules arrive).
    IFrameRenderOnState(frame, old, frame->state);
    IFrameContentOnState(frame, changed);
    IFrameKeyOnState(frame, old, frame->state);
    IFrameMouseOnState(frame, old, frame->state);
}

void IFrameSetCreateHook(FrameCreateHook hook) {
    s_frameCreateHook = hook;
}

Frame* IFrameCreateRoot() {
    Frame* root = NewRecord(nullptr, 0, 0, nullptr);
    IFrameSetState(root, FRAME_STATE_CREATED, 0, 0);
    return root;
}

Frame* IFrameCreate(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                    void* createParam, const wchar_t* name) {
    if (!parent)
        parent = IFrameGetRoot();
    Frame* frame = NewRecord(parent, styles, childCode, name);
    const uint32_t id = frame->msg.frameId;
    IFrameMsgBuildClasses(frame, frameProc, createParam);
    IFrameSetState(frame, FRAME_STATE_CREATED, 0, 0);
    if (s_frameCreateHook)
        s_frameCreateHook(id);
    IFrameNotify(frame, FRAME_NOTIFY_CREATED, nullptr, nullptr);
    if (IFrameFind(id) == frame)
        IFrameSend(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    return frame;
}

uint32_t FrameCreate(uint32_t parentFrameId, uint32_t styles, uint32_t childCode,
                     FrameProc frameProc, void* createParam, const wchar_t* name) {
    Frame* parent = parentFrameId ? FrameFromId(parentFrameId) : IFrameGetRoot();
    Frame* frame = IFrameCreate(parent, styles, childCode, frameProc, createParam, name);
    const uint32_t id = frame->msg.frameId;
    // A handler of the creation messages may have destroyed it already; the
    // id is still the one it had.
    return id;
}

void IFrameDestroy(Frame* frame) {
    ASSERT(frame);
    ASSERT_TEXT(frame->state & FRAME_STATE_CREATED, "frame->state.Test(FRAME_STATE_CREATED)");
    const bool wasDestroying = (frame->state & FRAME_STATE_DESTROYING) != 0;
    IFrameSetState(frame, FRAME_STATE_DESTROYING, 0, 0);
    const uint32_t id = frame->msg.frameId;
    if (!wasDestroying)
        IFrameNotify(frame, FRAME_NOTIFY_DESTROYING, nullptr, nullptr);
    // The root has id 1 for good; any other frame is checked through its id.
    if (IFrameFind(id) != frame)
        return;
    while (Frame* child = LastChild(frame)) {
        IFrameDestroy(child);
        if (IFrameFind(id) != frame)
            return;
    }
    IFrameRelRemoveTables(frame);
    IFrameMsgDestroyClasses(frame);
    // Keyboard and mouse roles are released here by their modules, then the
    // text settings and the tool tip; a message of a release may end the
    // frame.
    IFrameKeyRelease(frame);
    if (IFrameFind(id) != frame)
        return;
    IFrameMouseRelease(frame);
    if (IFrameFind(id) != frame)
        return;
    IFrameTextFree(frame);
    IFrameTipFree(frame);
    if (IFrameFind(id) != frame)
        return;
    IFrameFreeTimers(frame);
    Frame* parent = IFrameGetParent(frame);
    IFrameRelUnlink(frame);
    IFrameGeomFree(frame, parent);
    IFrameNonclientFree(frame);
    IFrameMsgFree(&frame->msg);
    // Mouse state, layout items and key state go with the record.
    IFrameCursorFree(frame);
    IFrameContentFree(frame);
    IFrameRenderNodeFree(frame);
    --s_frameCount;
    frame->~Frame();
    s_framePool.Free(frame);
}

void FrameDestroy(uint32_t frameId) {
    ASSERT(frameId);
    if (Frame* frame = IFrameFind(frameId))
        IFrameDestroy(frame);
}

void FrameDestroyChildren(uint32_t frameId) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    while (Frame* child = LastChild(frame)) {
        IFrameDestroy(child);
        if (IFrameFind(frameId) != frame)
            return;
    }
}

int IFrameClose(Frame* frame) {
    ASSERT(frame);
    const uint32_t id = frame->msg.frameId;
    int veto = 0;
    IFrameSend(frame, FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    if (IFrameFind(id) != frame)
        return 1;
    if (veto)
        return 0;
    IFrameNotify(frame, FRAME_NOTIFY_CLOSE, nullptr, &veto);
    if (IFrameFind(id) != frame)
        return 1;
    if (veto)
        return 0;
    IFrameDestroy(frame);
    return 1;
}

void FrameClose(uint32_t frameId) {
    ASSERT(frameId);
    IFrameClose(FrameFromId(frameId));
}
