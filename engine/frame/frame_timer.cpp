// Frame timers: one-shot delays in UI seconds, counted by the update step and
// delivered as FRAME_MSG_TIMER. Handlers may set and kill timers and destroy
// frames while the timers run: the walks hold their place with cursors.
#include <cmath>
#include <limits>
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/spare.h"
#include "engine/frame/frame_int.h"

namespace {

constexpr float CURSOR_SECONDS = std::numeric_limits<float>::infinity();

CSpareAlloc s_nodePool;

// Frames with at least one timer, in the order they last set one.
TList<FrameTimers>& Frames() {
    static TList<FrameTimers> s_frames(LIST_LINK_OFFSET(FrameTimers, link));
    return s_frames;
}

// Counts the timer passes, so that a node is counted once per pass even
// when its frame moves behind the walk's cursor by setting a timer, and a
// node set during a pass is not counted in it.
uint32_t s_pass;
// The pass being run; 0 between passes.
uint32_t s_runningPass;

bool IsCursor(const FrameTimerNode* node) {
    return node->seconds == CURSOR_SECONDS;
}

bool HasTimers(const FrameTimers* timers) {
    for (FrameTimerNode* n = timers->nodes.Head(); n; n = timers->nodes.Next(n)) {
        if (!IsCursor(n))
            return true;
    }
    return false;
}

void FrameTimerFreeNode(FrameTimerNode* node) {
    node->link.Unlink();
    node->~FrameTimerNode();
    s_nodePool.Free(node);
}

void RunFrame(FrameTimers* timers, float elapsed) {
    FrameTimerNode cursor = {0, CURSOR_SECONDS, 0.0f, 0, {}};
    timers->nodes.Link(&cursor, LIST_LINK_AFTER, nullptr);
    while (FrameTimerNode* node = timers->nodes.Next(&cursor)) {
        timers->nodes.Link(&cursor, LIST_LINK_AFTER, node);
        if (IsCursor(node) || node->pass == s_pass)
            continue;
        node->pass = s_pass;
        node->elapsed += elapsed;
        if (node->seconds > node->elapsed)
            continue;
        FrameMsgTimer record = {node->code, node->elapsed};
        FrameTimerFreeNode(node);
        if (!HasTimers(timers))
            timers->link.Unlink();
        Frame* frame = timers->frame;
        IFrameSend(frame, FRAME_MSG_TIMER, &record, nullptr);
        if (!cursor.link.IsLinked())
            return;  // the frame's timers were freed: it is gone
    }
    cursor.link.Unlink();
}

}  // namespace

FrameTimers::FrameTimers() {
    nodes.SetLinkOffset(LIST_LINK_OFFSET(FrameTimerNode, link));
}

void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds) {
    ASSERT(frameId);
    ASSERT(seconds >= 0);
    ASSERT_TEXT(seconds < std::numeric_limits<float>::infinity(),
                "seconds < (float)((double)((float)(1e+300 * 1e+300)))");
    FrameTimers* timers = &FrameFromId(frameId)->timers;
    ASSERT(seconds >= 0);
    ASSERT_TEXT(seconds < CURSOR_SECONDS, "seconds < (float)HUGE_VAL");
    void* memory = s_nodePool.Alloc(sizeof(FrameTimerNode), "IFrame::CTimer::Node");
    // A timer set while the timers run (a handler restarting its own) counts
    // from the next pass: the time of this one went by before it was set.
    FrameTimerNode* node = new (memory) FrameTimerNode{code, seconds, 0.0f, s_runningPass, {}};
    timers->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
    Frames().Link(timers, LIST_LINK_BEFORE, nullptr);
}

void FrameKillTimer(uint32_t frameId, uint32_t code) {
    ASSERT(frameId);
    FrameTimers* timers = &FrameFromId(frameId)->timers;
    FrameTimerNode* node = timers->nodes.Head();
    while (node) {
        FrameTimerNode* next = timers->nodes.Next(node);
        if (!IsCursor(node) && node->code == code)
            FrameTimerFreeNode(node);
        node = next;
    }
    if (!HasTimers(timers))
        timers->link.Unlink();
}

void IFrameRunTimers(float elapsed) {
    if (!++s_pass)
        s_pass = 1;  // 0 is the pass of a node not yet counted
    s_runningPass = s_pass;
    TList<FrameTimers>& frames = Frames();
    FrameTimers cursor;
    frames.Link(&cursor, LIST_LINK_AFTER, nullptr);
    while (FrameTimers* timers = frames.Next(&cursor)) {
        frames.Link(&cursor, LIST_LINK_AFTER, timers);
        if (timers->frame)
            RunFrame(timers, elapsed);
    }
    cursor.link.Unlink();
    s_runningPass = 0;
}

void IFrameFreeTimers(Frame* frame) {
    FrameTimers* timers = &frame->timers;
    while (FrameTimerNode* node = timers->nodes.Head()) {
        if (IsCursor(node))
            node->link.Unlink();
        else
            FrameTimerFreeNode(node);
    }
    timers->link.Unlink();
}
