// Tool tips: a frame procedure and its create data per frame, made into a
// tip frame (a popup child of the root with child code -1) beside the frame
// the mouse rests on. One tip frame at a time.
#include <cstddef>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

// One block per frame that ever set a tip or a placement; the create data
// is copied in after the fixed part.
struct FrameTip {
    uint32_t styles;
    FrameProc proc;  // null: no tip
    const void* createParam;
    uint32_t createBytes;  // bytes of create data copied, and the block's capacity
    uint32_t frameEdgeFlags;
    uint32_t tipEdgeFlags;
    float offsetX, offsetY;
    // createBytes bytes of create data follow.
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr uint32_t DEFAULT_FRAME_EDGES = FRAME_TIP_TOP | FRAME_TIP_RIGHT;
constexpr uint32_t DEFAULT_TIP_EDGES = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;

// The frame whose tip is meant to show. It names the owner, not its block,
// so that a new block does not lose it.
Frame* s_active;

FrameTip* NewBlock(uint32_t createBytes) {
    void* block = MEM_ALLOC(sizeof(FrameTip) + createBytes, 0);
    std::memset(block, 0, sizeof(FrameTip) + createBytes);
    return static_cast<FrameTip*>(block);
}

Frame* TipFrame() {
    Frame* root = IFrameGetRoot();
    return root ? IFrameGetChild(root, FRAME_CODE_TOOLTIP) : nullptr;
}

void DestroyTipFrame() {
    Frame* tip = TipFrame();
    if (tip && !(tip->state & FRAME_STATE_DESTROYING))
        IFrameDestroy(tip);
}

void FrameTipShow(Frame* owner) {
    FrameTip* block = owner->m_tip;
    if (!block || !block->proc)
        return;
    ASSERT_TEXT(owner == s_active, "this == s_active");
    // The record is not touched after the creation: a tip that destroyed
    // itself meanwhile is found gone by its child code.
    Frame* made = IFrameCreate(IFrameGetRoot(), block->styles | FRAME_STYLE_POPUP, FRAME_CODE_TOOLTIP, block->proc,
                               const_cast<void*>(block->createParam), nullptr);
    ASSERT_TEXT(made, "frame");
    Frame* tip = TipFrame();
    if (tip)
        FrameSetMouseFlags(tip->msg.frameId, 0, ~0u);
    ASSERT_TEXT(owner == s_active, "this == s_active");
    if (!tip || TipFrame() != tip)
        return;
    const uint32_t tipId = tip->msg.frameId;
    block = owner->m_tip;
    ASSERT_TEXT(block, "m_tip");
    const FrameSize size = IFrameMeasure(tip, {0, 0});
    const FrameRect& r = owner->geometry.frameRect;
    const uint32_t fe = block->frameEdgeFlags;
    const float ax = fe & FRAME_TIP_LEFT ? r.x0 : fe & FRAME_TIP_RIGHT ? r.x1 : (r.x0 + r.x1) / 2;
    const float ay = fe & FRAME_TIP_BOTTOM ? r.y0 : fe & FRAME_TIP_TOP ? r.y1 : (r.y0 + r.y1) / 2;
    const uint32_t te = block->tipEdgeFlags;
    float x = te & FRAME_TIP_LEFT ? ax : te & FRAME_TIP_RIGHT ? ax - size.width : ax - size.width / 2;
    float y = te & FRAME_TIP_BOTTOM ? ay : te & FRAME_TIP_TOP ? ay - size.height : ay - size.height / 2;
    x += block->offsetX;
    y += block->offsetY;
    FrameMove(tipId, {x, y});
}

// The owner's tip changed: a tip showing for it is made again.
void Refresh(Frame* owner) {
    if (owner != s_active)
        return;
    DestroyTipFrame();
    if (s_active == owner)
        FrameTipShow(owner);
}

}  // namespace

void IFrameTipFollow(Frame* frame) {
    if (frame == s_active)
        return;
    Frame* tip = TipFrame();
    if (tip && frame && FrameContains(tip->msg.frameId, frame->msg.frameId))
        return;
    const uint32_t id = frame ? frame->msg.frameId : 0;
    DestroyTipFrame();
    s_active = frame;
    if (!frame)
        return;
    ASSERT_TEXT(IFrameFind(id) == frame, "CMsg::Validate(id)");
    FrameTipShow(frame);
}

void IFrameTipFree(Frame* frame) {
    if (frame == s_active) {
        DestroyTipFrame();
        s_active = nullptr;
    }
    if (frame->m_tip) {
        MemFree(frame->m_tip);
        frame->m_tip = nullptr;
    }
}

void IFrameTipReset() {
    s_active = nullptr;
}

void FrameSetTip(uint32_t frameId, uint32_t styles, FrameProc frameProc, const void* createParam,
                 uint32_t createBytes) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(frameProc, "frameProc");
    ASSERT_TEXT(!createBytes || createParam, "!createBytes || createParam");
    Frame* frame = FrameFromId(frameId);
    FrameTip* old = frame->m_tip;
    if (!old || old->createBytes < createBytes) {
        // A larger block; the placement moves over.
        FrameTip* block = NewBlock(createBytes);
        if (old) {
            block->frameEdgeFlags = old->frameEdgeFlags;
            block->tipEdgeFlags = old->tipEdgeFlags;
            block->offsetX = old->offsetX;
            block->offsetY = old->offsetY;
            MemFree(old);
        } else {
            block->frameEdgeFlags = DEFAULT_FRAME_EDGES;
            block->tipEdgeFlags = DEFAULT_TIP_EDGES;
        }
        frame->m_tip = block;
    }
    FrameTip* block = frame->m_tip;
    block->styles = styles;
    block->proc = frameProc;
    block->createBytes = createBytes;
    if (createBytes) {
        std::memcpy(block->Data(), createParam, createBytes);
        block->createParam = block->Data();
    } else {
        block->createParam = createParam;
    }
    Refresh(frame);
}

void FrameSetTipPlacement(uint32_t frameId, uint32_t frameEdgeFlags, uint32_t tipEdgeFlags, FramePoint offset) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* frame = FrameFromId(frameId);
    if (!frame->m_tip)
        frame->m_tip = NewBlock(0);
    FrameTip* block = frame->m_tip;
    block->frameEdgeFlags = frameEdgeFlags;
    block->tipEdgeFlags = tipEdgeFlags;
    block->offsetX = offset.x;
    block->offsetY = offset.y;
    Refresh(frame);
}

void FrameClearTip(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* frame = FrameFromId(frameId);
    if (FrameTip* block = frame->m_tip) {
        block->styles = 0;
        block->proc = nullptr;
        block->createParam = nullptr;
        block->createBytes = 0;
    }
    if (frame == s_active)
        DestroyTipFrame();
}

bool FrameHasTip(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    const FrameTip* block = FrameFromId(frameId)->m_tip;
    return block && block->proc;
}
